// Whether an IPv4 address lies in a union of ranges, asked for every address of a file: grep's
// question when it selects lines.
//
// Input:     a union (SortedRanges<Range4>), made once; then addresses, one at a time.
// Output:    holds(a): whether a lies in one of the union's ranges.
// Invariant: every /16 is marked all, none or some; the pieces of the union's ranges in a
//            /16 marked some are kept there in order, their firsts then their lasts, each
//            followed by kShort lows that may be read and never count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__) && !defined(MASKERY_PORTABLE)
#include <emmintrin.h>
#endif

#include "lists/mapped_array.hpp"
#include "lists/ranges.hpp"
#include "lists/sorted_search.hpp"

namespace maskery {

// IPv4 ranges, indexed: whether an address is inside. Each /16 is first looked up in a
// table of a few bits a /16, which says whether the set holds all of it, none of it, or some: only
// for some are its ranges looked at. Those are kept by /16, as the low halves of their pieces
// there: the firsts, then the lasts, each less 0x8000 so that a signed compare orders them.
// A /16 of a few ranges is answered by comparing the address with all of them at once, where
// a binary search of the ranges would wait on memory at each step.
// Memory: two 16-bit halves a range at most, and the fixed tables (README, performance).
class IndexedRanges4 {
 public:
  IndexedRanges4() = default;
  explicit IndexedRanges4(SortedRanges<Range4> set) : whole_(65536 / 4, 0) {
    const std::span<const Range4> v = set.view();
    empty_ = v.empty();
    const auto mark = [this](std::uint32_t top, unsigned state) {
      // A /16 that one range holds whole no other range touches; where two touch it, some.
      whole_[top / 4] = static_cast<std::uint8_t>(whole_[top / 4] | state << (top % 4 * 2));
    };
    for (const Range4& r : v) {
      const std::uint32_t first = r.first >> 16, last = r.last >> 16;
      mark(first,
           (r.first & 0xffff) == 0 && (first < last || (r.last & 0xffff) == 0xffff) ? kAll : kSome);
      if (last == first) continue;
      for (std::uint32_t top = first + 1; top < last; ++top) mark(top, kAll);
      mark(last, (r.last & 0xffff) == 0xffff ? kAll : kSome);
    }
    // A range has a piece in two /16s at most, and a piece two lows.
    place_.reserve(65537);
    lows_.reserve(4 * v.size() + kShort);
    std::uint32_t top = 0;            // the /16 being gathered: its firsts go to lows_ at once,
    std::vector<std::int16_t> lasts;  // its lasts here until it is closed
    place_.push_back(0);
    const auto close = [&](std::uint32_t next) {  // the /16s up to next
      if (state(top) == kSome) {
        lows_.append(lasts.data(), lasts.data() + lasts.size());
      } else {  // the piece of a whole /16, never looked at
        lows_.shrink(place_.back());
      }
      lasts.clear();
      while (place_.size() <= next) place_.push_back(static_cast<std::uint32_t>(lows_.size()));
      top = next;
    };
    const auto piece = [&](std::uint32_t at, std::uint32_t first, std::uint32_t last) {
      if (at != top) close(at);
      lows_.push_back(low(first));
      lasts.push_back(low(last));
    };
    // The ranges are sorted and apart, so their pieces come by /16 and in order within it.
    for (const Range4& r : v) {
      const std::uint32_t first = r.first >> 16, last = r.last >> 16;
      piece(first, r.first & 0xffff, first == last ? r.last & 0xffff : 0xffff);
      if (last != first) piece(last, 0, r.last & 0xffff);
    }
    close(65536);
    // The reads of within() reach kShort past a /16's firsts, and as far past its lasts.
    lows_.append_fill(kShort, 0);
  }
  bool holds(std::uint32_t a) const noexcept {
    if (empty_) return false;
    const unsigned whole = state(a >> 16);
    if (whole != kSome) return whole == kAll;
    const std::uint32_t b = place_[a >> 16];
    const std::uint32_t n = (place_[(a >> 16) + 1] - b) / 2;
    const std::int16_t* firsts = lows_.data() + b;
    const std::int16_t q = low(a & 0xffff);
    if (n <= kShort) return within(firsts, n, q);
    // The last piece that starts at or below a; its last follows n lows on.
    const std::int16_t* at = last_at_or_below(firsts, firsts + n, a & 0xffff, [](std::int16_t x) {
      return static_cast<std::uint32_t>(x + 0x8000);
    });
    return at != firsts + n && q <= at[n];
  }

 private:
  static constexpr unsigned kAll = 1, kSome = 3;  // none is 0; some marked over all is some
  static constexpr std::uint32_t kShort = 16;
  unsigned state(std::uint32_t top) const noexcept { return whole_[top / 4] >> (top % 4 * 2) & 3; }
  static std::int16_t low(std::uint32_t x) noexcept {
    return static_cast<std::int16_t>(static_cast<int>(x) - 0x8000);
  }
  // Whether q lies in one of the n (at most kShort) pieces whose firsts start at p, their
  // lasts following them.
  static bool within(const std::int16_t* p, std::uint32_t n, std::int16_t q) noexcept {
    std::uint32_t first_above = 0, last_below = 0;  // a bit each piece
#if defined(__SSE2__) && !defined(MASKERY_PORTABLE)
    const __m128i v = _mm_set1_epi16(q);
    const auto load = [](const std::int16_t* x) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    };
    first_above = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_cmpgt_epi16(load(p), v), _mm_cmpgt_epi16(load(p + 8), v))));
    last_below = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_cmpgt_epi16(v, load(p + n)), _mm_cmpgt_epi16(v, load(p + n + 8)))));
#else
    for (std::uint32_t i = 0; i < n; ++i) {
      first_above |= std::uint32_t{p[i] > q} << i;
      last_below |= std::uint32_t{p[n + i] < q} << i;
    }
#endif
    // The pieces whose first is at or below q, and those whose last is below it: both run
    // from the lowest piece up, and differ by the piece that holds q.
    const std::uint32_t pieces = (std::uint32_t{1} << n) - 1;
    return ((~first_above ^ last_below) & pieces) != 0;
  }

  bool empty_ = true;
  std::vector<std::uint8_t> whole_;  // two bits a /16
  // The lows of the pieces in /16 t are lows_[place_[t], place_[t + 1]), for the /16s that
  // the set holds some of: their firsts, then their lasts.
  MappedArray<std::uint32_t> place_;
  MappedArray<std::int16_t> lows_;
};

}  // namespace maskery
