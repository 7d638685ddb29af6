// Questions to a union of ranges (SortedRanges) and to the items it was made of.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__) && !defined(MASKERY_PORTABLE)
#include <emmintrin.h>
#endif

#include "core/prefault.hpp"
#include "lists/radix_sort.hpp"
#include "lists/ranges.hpp"

namespace maskery {

// The range of sorted, apart ranges that holds a, or null.
template <class R>
const R* find_range(std::span<const R> set, Num<R> a) noexcept {
  // The last range that starts at or below a.
  const auto it =
      std::upper_bound(set.begin(), set.end(), a, [](Num<R> x, const R& r) { return x < r.first; });
  if (it == set.begin()) return nullptr;
  const R& r = *(it - 1);
  return a <= r.last ? &r : nullptr;
}

// An index of sorted IPv4 keys by their top 16 bits: where the last key at or below an
// address can be, a few keys rather than all (a binary search over 100,000 ranges missed the
// cache at most of its 17 steps). A /16 that holds more than kDense keys is indexed again by
// its /24s, so that a list crowded into a few networks is searched as fast. 256 KiB, and
// about 1 KiB a crowded /16.
class TopIndex {
 public:
  static constexpr std::size_t kDense = 32;
  TopIndex() = default;
  template <class Key>
  TopIndex(std::size_t n, Key&& key) {
    // Its 256 KiB mapped at once rather than faulted a page at a time.
    below_.reserve(65537);
    prefault(below_.data(), 65537 * sizeof(std::uint32_t));
    below_.resize(65537);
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
  std::vector<std::uint32_t> below_;
  std::vector<std::uint32_t> dense_;  // the crowded /16s, ascending
  std::vector<std::uint32_t> sub_;    // 257 counts for each: the keys below each /24, and all
};

// The last of the keys [b, e) at or below a, or e when there is none. Halves with no branch
// on the keys: in a crowded network the keys are many, and which half holds a was a guess
// the processor missed at half the steps.
template <class It, class Key>
It last_at_or_below(It b, It e, std::uint32_t a, Key&& key) noexcept {
  if (b == e) return e;
  It base = b;  // the answer, if any, is in [base, base + n)
  for (auto n = e - b; n > 1;) {
    const auto half = n / 2;
    base = key(base[half]) <= a ? base + half : base;
    n -= half;
  }
  return key(*base) <= a ? base : e;
}

// IPv4 ranges, indexed: whether an address is inside. Each /16 is first looked up in a
// table of 16 KiB, which says whether the set holds all of it, none of it, or some: only
// for some are its ranges looked at (half the /16s, with 47,000 ranges spread over them all).
// Those are kept by /16, as the low halves of their pieces there: the firsts, then the lasts,
// each less 0x8000 so that a signed compare orders them. A /16 of a few ranges is answered by
// comparing the address with all of them at once, where a binary search of the ranges waited
// on memory at each step (grep of a list of addresses in 0.95 of the time).
// Memory: 8 bytes a range at most, and 272 KiB.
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
    // Mapped at once rather than faulted a page at a time. A range has a piece in two /16s
    // at most, and a piece two lows.
    place_.reserve(65537);
    prefault(place_.data(), 65537 * sizeof(std::uint32_t));
    const std::size_t most = 4 * v.size() + kShort;
    lows_.reserve(most);
    prefault(lows_.data(), most * sizeof(std::int16_t));
    std::uint32_t top = 0;            // the /16 being gathered: its firsts go to lows_ at once,
    std::vector<std::int16_t> lasts;  // its lasts here until it is closed
    place_.push_back(0);
    const auto close = [&](std::uint32_t next) {  // the /16s up to next
      if (state(top) == kSome) {
        lows_.insert(lows_.end(), lasts.begin(), lasts.end());
      } else {  // the piece of a whole /16, never looked at
        lows_.resize(place_.back());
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
    lows_.resize(lows_.size() + kShort, 0);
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
  std::vector<std::uint32_t> place_;
  std::vector<std::int16_t> lows_;
};

// Whether r lies wholly inside the union: within one of its ranges, since they are apart.
template <class R>
bool covers(std::span<const R> set, const R& r) noexcept {
  const R* at = find_range(set, r.first);
  return at != nullptr && r.last <= at->last;
}

// The addresses in both unions, sorted and apart.
template <class R>
SortedRanges<R> intersect(std::span<const R> a, std::span<const R> b) {
  std::vector<R> out;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Num<R> first = std::max(a[i].first, b[j].first);
    const Num<R> last = std::min(a[i].last, b[j].last);
    if (first <= last) out.push_back({first, last});
    // The range that ends first has nothing more in common with the other list.
    if (a[i].last < b[j].last) {
      ++i;
    } else {
      ++j;
    }
  }
  return SortedRanges<R>::adopt(std::move(out));
}

// The addresses in either union, sorted and apart: the two merged by first address and
// folded.
template <class R>
SortedRanges<R> unite(std::span<const R> a, std::span<const R> b) {
  std::vector<R> out;
  out.reserve(a.size() + b.size());
  prefault(out.data(), (a.size() + b.size()) * sizeof(R));
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const R& r = j == b.size() || (i < a.size() && a[i].first <= b[j].first) ? a[i++] : b[j++];
    if (!out.empty() && joins(out.back(), r)) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  return SortedRanges<R>::adopt(std::move(out));
}

// Which item holds an address: the most specific (fewest addresses), the first given on a
// tie. Made once from the items, as the address line cut where the answer changes: each cut
// is a start and the item that holds the addresses from there to the next cut (or none).
// Memory: two cuts an item at most.
template <class R>
class MostSpecific {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  // items[i] is item number i.
  explicit MostSpecific(std::span<const R> items) {
    // A sweep over the starts and the ends, with the items open at each point in a heap,
    // best on top; an item that has ended leaves the heap only when it comes to the top,
    // where it would be wrong.
    // Every array is mapped ahead of its first use (prefault.hpp): page by page, the faults
    // were a third of the time of making the sets of 100,000 items.
    std::vector<std::pair<Num<R>, std::uint32_t>> starts;  // (first, item)
    starts.reserve(items.size());
    prefault(starts.data(), items.size() * sizeof starts[0]);
    for (std::uint32_t i = 0; i < items.size(); ++i) starts.emplace_back(items[i].first, i);
    if constexpr (std::is_same_v<Num<R>, std::uint32_t>) {
      // In the order of the items already: equal starts stay in the order of their numbers.
      radix_sort32(starts, [](const auto& s) { return s.first; });
    } else {
      std::sort(starts.begin(), starts.end());
    }
    std::vector<Num<R>> ends;    // where items end, one past their last; an item that reaches
    ends.reserve(items.size());  // the top of the space never ends
    prefault(ends.data(), items.size() * sizeof(Num<R>));
    for (const R& r : items) {
      if (r.last != std::numeric_limits<Num<R>>::max()) ends.push_back(r.last + 1);
    }
    if constexpr (std::is_same_v<Num<R>, std::uint32_t>) {
      radix_sort32(ends, [](std::uint32_t e) { return e; });
    } else {
      std::sort(ends.begin(), ends.end());
    }
    using Open = std::pair<Num<R>, std::uint32_t>;  // (size less one, item): the least is best
    // Room for all at once, taken as it is used: grown step by step, each copy touched new
    // pages, and a new page costs as much as a few hundred items here.
    std::vector<Open> open;
    open.reserve(items.size());
    cuts_.reserve(2 * items.size());
    std::size_t mapped = 0;  // cuts_ mapped ahead, as far as this
    const auto worse = [](const Open& x, const Open& y) { return y < x; };
    std::size_t i = 0, j = 0;
    while (i < starts.size() || j < ends.size()) {
      const Num<R> at = j == ends.size() || (i < starts.size() && starts[i].first < ends[j])
                            ? starts[i].first
                            : ends[j];
      for (; i < starts.size() && starts[i].first == at; ++i) {
        const R& r = items[starts[i].second];
        open.push_back({r.last - r.first, starts[i].second});
        std::push_heap(open.begin(), open.end(), worse);
      }
      while (j < ends.size() && ends[j] == at) ++j;
      while (!open.empty() && items[open.front().second].last < at) {
        std::pop_heap(open.begin(), open.end(), worse);
        open.pop_back();
      }
      const std::uint32_t best = open.empty() ? kNone : open.front().second;
      if (cuts_.empty() ? best != kNone : cuts_.back().item != best) {
        map_ahead(cuts_, mapped);
        cuts_.push_back({at, best});
      }
    }
    if constexpr (std::is_same_v<Num<R>, std::uint32_t>) {
      index_ = TopIndex(cuts_.size(), [this](std::size_t k) { return cuts_[k].at; });
    } else {
      sample_.reserve((cuts_.size() + kStride - 1) / kStride);
      for (std::size_t k = 0; k < cuts_.size(); k += kStride) sample_.push_back(cuts_[k].at);
    }
  }
  // For many addresses at once (IPv4): the index that find(a) reads first, asked for. (Asking
  // for the cuts too, once the index has come, made no difference.)
  void prefetch_index(std::uint32_t a) const noexcept {
    static_assert(std::is_same_v<Num<R>, std::uint32_t>);
    if (!cuts_.empty()) index_.prefetch(a);
  }
  // The item that holds a, or kNone.
  std::uint32_t find(Num<R> a) const noexcept {
    if constexpr (std::is_same_v<Num<R>, std::uint32_t>) {
      if (cuts_.empty()) return kNone;
      const auto [first, end] = index_.span(a);
      const auto b = cuts_.begin() + static_cast<std::ptrdiff_t>(first);
      const auto e = cuts_.begin() + static_cast<std::ptrdiff_t>(end);
      const auto c = last_at_or_below(b, e, a, [](const Cut& x) { return x.at; });
      return c == e ? kNone : c->item;
    } else {
      const std::size_t b = segment(a);
      if (b == kBelow) return kNone;
      const auto first = cuts_.begin() + static_cast<std::ptrdiff_t>(b);
      const auto end =
          cuts_.begin() + static_cast<std::ptrdiff_t>(std::min(b + kStride, cuts_.size()));
      // cuts_[b] starts at or below a: the last such cut of the segment holds a.
      const auto it =
          std::upper_bound(first, end, a, [](Num<R> x, const Cut& c) { return x < c.at; });
      return (it - 1)->item;
    }
  }
  // For many addresses at once (IPv6): the cuts that find(a) reads, asked for.
  void prefetch_segment(u128 a) const noexcept {
    static_assert(std::is_same_v<Num<R>, u128>);
    const std::size_t b = segment(a);
    if (b == kBelow) return;
    const char* p = reinterpret_cast<const char*>(cuts_.data() + b);
    const char* e =
        reinterpret_cast<const char*>(cuts_.data() + std::min(b + kStride, cuts_.size()));
    for (; p < e; p += 64) __builtin_prefetch(p);
  }

 private:
  struct Cut {
    Num<R> at;
    std::uint32_t item;
  };
  // IPv6: the cuts are searched in two steps, first among every kStride-th cut's start (few
  // enough to stay in the cache; a search of all of them missed it at most of its steps),
  // then among the kStride cuts from there. Returns where those begin, or kBelow when a lies
  // below every cut.
  static constexpr std::size_t kStride = 8;
  static constexpr std::size_t kBelow = std::numeric_limits<std::size_t>::max();
  std::size_t segment(Num<R> a) const noexcept {
    if (sample_.empty() || a < sample_.front()) return kBelow;
    // The last sample at or below a, halving with no branch on the keys.
    const Num<R>* base = sample_.data();
    for (std::size_t n = sample_.size(); n > 1;) {
      const std::size_t half = n / 2;
      base = base[half] <= a ? base + half : base;
      n -= half;
    }
    return static_cast<std::size_t>(base - sample_.data()) * kStride;
  }

  std::vector<Cut> cuts_;
  TopIndex index_;              // IPv4 only
  std::vector<Num<R>> sample_;  // IPv6 only
};

}  // namespace maskery
