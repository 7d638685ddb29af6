// The held items of a RangeSet as numbers, and their sort: internal to the set's drain.
//
// Input:     held items of one bucket (range_storage.hpp), in any order.
// Output:    the same items in order of first address (the order of their keys).
// Invariant: within a bucket, the key of a held item orders it by first address.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "lists/radix_sort.hpp"
#include "lists/range_storage.hpp"

namespace maskery::storage {

// The highest set bit of v, or -1 when v is 0.
inline int top_bit(std::uint32_t v) noexcept {
  return v == 0 ? -1 : 31 - std::countl_zero(v);
}
inline int top_bit(u128 v) noexcept {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  const auto lo = static_cast<std::uint64_t>(v);
  if (hi != 0) return 127 - std::countl_zero(hi);
  return lo != 0 ? 63 - std::countl_zero(lo) : -1;
}

// An item as held, as a number that orders the items of a bucket by first address.
inline std::uint32_t key_of(const Range4& r) noexcept {
  return Packing<Range4>::key(r);
}
inline u128 key_of(const Packed6& h) noexcept {
  return Packing<Range6>::key(h);
}
inline u128 key_of(const Range6& r) noexcept {
  return r.first;
}

// The highest bit in which the keys of [b, e) differ, or -1 when they are equal.
template <class T>
int top_differing_bit(const T* b, const T* e) noexcept {
  const auto base = key_of(*b);
  decltype(key_of(*b)) differ = 0;
  for (const T* r = b; r != e; ++r) differ |= key_of(*r) ^ base;
  return top_bit(differ);
}

// Sorts [b, e) by first address, with t (as long) to spare: by insertion when small, else
// by one counting pass on the `Bits` bits below those that all its items share, and each
// bucket again, on 12 bits while it is large and then on 8. A piece fits in the second-level
// cache, so every pass runs there. Items of a list gather in networks of a few thousand, and
// 12 bits leave such a network mostly to insertion after one more pass.
template <unsigned Bits = 8, class R>
void sort_span(R* b, R* e, R* t) noexcept {
  if (e - b <= 32) {
    for (R* i = b + 1; i < e; ++i) {
      const R x = *i;
      R* j = i;
      for (; j != b && key_of(x) < key_of(j[-1]); --j) *j = j[-1];
      *j = x;
    }
    return;
  }
  const int top = top_differing_bit(b, e);
  if (top < 0) return;
  const int shift = std::max(top - static_cast<int>(Bits) + 1, 0);
  constexpr std::size_t mask = (std::size_t{1} << Bits) - 1;
  const auto digit = [&](const R& r) {
    return static_cast<std::size_t>(key_of(r) >> shift) & mask;
  };
  std::array<std::uint32_t, mask + 2> start{};
  for (const R* r = b; r != e; ++r) ++start[digit(*r) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::array<std::uint32_t, mask + 2> at = start;
  for (const R* r = b; r != e; ++r) t[at[digit(*r)]++] = *r;
  std::copy(t, t + (e - b), b);
  for (std::size_t k = 0; k + 1 < start.size(); ++k) {
    const std::uint32_t n = start[k + 1] - start[k];
    if (n > 2048) {
      sort_span<12>(b + start[k], b + start[k + 1], t + start[k]);
    } else if (n > 1) {
      sort_span<8>(b + start[k], b + start[k + 1], t + start[k]);
    }
  }
}

// IPv4: by first address, a byte a pass; the result is left in [b, e).
inline void sort_piece(Range4* b, Range4* e, Range4* t) noexcept {
  radix_sort32(b, e, t, [](const Range4& r) { return r.first; });
}
inline void sort_piece(Packed6* b, Packed6* e, Packed6* t) noexcept {
  sort_span<12>(b, e, t);
}

template <class R>
std::size_t count(const Blocks<R>& blocks) noexcept {
  std::size_t n = 0;
  for (const auto& b : blocks) n += b.size;
  return n;
}

}  // namespace maskery::storage
