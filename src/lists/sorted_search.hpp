// Searching sorted keys: the branch-free halving, written once, and an index of sorted IPv4
// keys by their top bits that narrows the halving to a few keys.
//
// Input:     keys in ascending order (equal keys allowed), and an address.
// Output:    the last key at or below the address, or none.
// Invariant: TopIndex's counts are those of the keys it was made from; it is made again when
//            they change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lists/mapped_array.hpp"

namespace maskery {

// The last of the keys [b, e) at or below a, or e when there is none. Halves with no branch
// on the keys: in a crowded network the keys are many, and which half holds a is a guess the
// processor would miss at half the steps.
template <class It, class A, class Key>
It last_at_or_below(It b, It e, const A& a, Key&& key) noexcept {
  if (b == e) return e;
  It base = b;  // the answer, if any, is in [base, base + n)
  for (auto n = e - b; n > 1;) {
    const auto half = n / 2;
    base = key(base[half]) <= a ? base + half : base;
    n -= half;
  }
  return key(*base) <= a ? base : e;
}

// An index of sorted IPv4 keys by their top 16 bits: where the last key at or below an
// address can be, a few keys rather than all (a binary search over a large set misses the
// cache at most of its steps). A /16 that holds more than kDense keys is indexed again by
// its /24s, so that a list crowded into a few networks is searched as fast. Its size: a
// slot for each /16, and one for each /24 of a crowded /16.
class TopIndex {
 public:
  static constexpr std::size_t kDense = 32;
  TopIndex() = default;
  template <class Key>
  TopIndex(std::size_t n, Key&& key) {
    below_.resize_for_overwrite(65537);
    std::size_t i = 0;
    for (std::uint32_t top = 0; top < 65536; ++top) {
      while (i < n && key(i) < top << 16) ++i;
      below_[top] = static_cast<std::uint32_t>(i);  // the keys below the /16
    }
    below_[65536] = static_cast<std::uint32_t>(n);
    for (std::uint32_t top = 0; top < 65536; ++top) {
      const std::uint32_t end = below_[top + 1];
      i = below_[top];
      if (end - i <= kDense) continue;
      dense_.push_back(top);
      for (std::uint32_t mid = 0; mid < 256; ++mid) {
        while (i < end && key(i) < (top << 16 | mid << 8)) ++i;
        sub_.push_back(static_cast<std::uint32_t>(i));  // the keys below the /24
      }
      sub_.push_back(end);
    }
  }
  // The keys from the first on, up to the second, hold the last key at or below a: those in
  // a's /16 (or /24, in a crowded /16) and the last one before them.
  std::pair<std::size_t, std::size_t> span(std::uint32_t a) const noexcept {
    const std::uint32_t top = a >> 16;
    std::uint32_t k = below_[top], end = below_[top + 1];
    if (end - k > kDense) {
      const auto d = std::lower_bound(dense_.begin(), dense_.end(), top) - dense_.begin();
      const std::uint32_t* sub = sub_.data() + d * 257 + (a >> 8 & 255);
      k = sub[0];
      end = sub[1];
    }
    return {k == 0 ? 0 : k - 1, end};
  }
  bool empty() const noexcept { return below_.empty(); }
  // Asks for the memory that span(a) reads first.
  void prefetch(std::uint32_t a) const noexcept { __builtin_prefetch(&below_[a >> 16]); }

 private:
  MappedArray<std::uint32_t> below_;
  std::vector<std::uint32_t> dense_;  // the crowded /16s, ascending
  std::vector<std::uint32_t> sub_;    // 257 counts for each: the keys below each /24, and all
};

}  // namespace maskery
