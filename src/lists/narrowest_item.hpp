// Which item of a list holds an address: the narrowest (fewest addresses), the first
// given on a tie. grep --which's question.
//
// Input:     the items of one family, in the order given (item i is number i); then
//            addresses, one at a time.
// Output:    find(a): the number of the item that holds a, or kNone.
// Invariant: the address line is cut where the answer changes: each cut is a start and the
//            item that holds the addresses from there to the next cut (or none); the cuts are
//            in ascending order, and no two in a row name the same item. Memory: two cuts an
//            item at most.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lists/mapped_array.hpp"
#include "lists/radix_sort.hpp"
#include "lists/ranges.hpp"
#include "lists/sorted_search.hpp"

namespace maskery {

template <class R>
class NarrowestItem {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  explicit NarrowestItem(std::span<const R> items) {
    sweep(items, sorted_starts(items), sorted_ends(items));
    if constexpr (kFour) {
      index_ = TopIndex(cuts_.size(), [this](std::size_t k) { return cuts_[k].at; });
    } else {
      sample_.reserve((cuts_.size() + kStride - 1) / kStride);
      for (std::size_t k = 0; k < cuts_.size(); k += kStride) sample_.push_back(cuts_[k].at);
    }
  }
  // For many addresses at once (IPv4): the index that find(a) reads first, asked for. (Asking
  // for the cuts too, once the index has come, made no difference.)
  void prefetch_index(std::uint32_t a) const noexcept {
    static_assert(kFour);
    if (!cuts_.empty()) index_.prefetch(a);
  }
  // The item that holds a, or kNone.
  std::uint32_t find(Num<R> a) const noexcept {
    if (cuts_.empty()) return kNone;
    std::size_t b, e;  // the cuts to search: the last at or below a is among them
    if constexpr (kFour) {
      std::tie(b, e) = index_.span(a);
    } else {
      b = segment(a);
      if (b == kBelow) return kNone;
      e = std::min(b + kStride, cuts_.size());
    }
    const Cut* c =
        last_at_or_below(cuts_.data() + b, cuts_.data() + e, a, [](const Cut& x) { return x.at; });
    return c == cuts_.data() + e ? kNone : c->item;
  }
  // For many addresses at once (IPv6): the cuts that find(a) reads, asked for.
  void prefetch_segment(u128 a) const noexcept {
    static_assert(!kFour);
    const std::size_t b = segment(a);
    if (b == kBelow) return;
    const char* p = reinterpret_cast<const char*>(cuts_.data() + b);
    const char* e =
        reinterpret_cast<const char*>(cuts_.data() + std::min(b + kStride, cuts_.size()));
    for (; p < e; p += 64) __builtin_prefetch(p);
  }

 private:
  static constexpr bool kFour = std::is_same_v<Num<R>, std::uint32_t>;
  struct Cut {
    Num<R> at;
    std::uint32_t item;
  };
  struct Start {
    Num<R> at;
    std::uint32_t item;
  };

  // Where items start, by address; equal starts in the order of their numbers.
  static MappedArray<Start> sorted_starts(std::span<const R> items) {
    MappedArray<Start> starts;
    starts.reserve(items.size());
    for (std::uint32_t i = 0; i < items.size(); ++i) starts.push_back({items[i].first, i});
    if constexpr (kFour) {
      radix_sort32(starts, [](const Start& s) { return s.at; });  // stable: in item order
    } else {
      std::sort(starts.begin(), starts.end(), [](const Start& x, const Start& y) {
        return x.at != y.at ? x.at < y.at : x.item < y.item;
      });
    }
    return starts;
  }
  // Where items end, one past their last, in order; an item that reaches the top of the
  // space never ends.
  static MappedArray<Num<R>> sorted_ends(std::span<const R> items) {
    MappedArray<Num<R>> ends;
    ends.reserve(items.size());
    for (const R& r : items) {
      if (r.last != std::numeric_limits<Num<R>>::max()) ends.push_back(r.last + 1);
    }
    if constexpr (kFour) {
      radix_sort32(ends, [](std::uint32_t e) { return e; });
    } else {
      std::sort(ends.begin(), ends.end());
    }
    return ends;
  }
  // The cuts: a sweep over the starts and the ends, with the items open at each point in a
  // heap, best on top; an item that has ended leaves the heap only when it comes to the top,
  // where it would be wrong.
  void sweep(std::span<const R> items, const MappedArray<Start>& starts,
             const MappedArray<Num<R>>& ends) {
    using Open = std::pair<Num<R>, std::uint32_t>;  // (size less one, item): the least is best
    std::vector<Open> open;
    open.reserve(items.size());
    cuts_.reserve(2 * items.size());
    const auto worse = [](const Open& x, const Open& y) { return y < x; };
    std::size_t i = 0, j = 0;
    while (i < starts.size() || j < ends.size()) {
      const Num<R> at = j == ends.size() || (i < starts.size() && starts[i].at < ends[j])
                            ? starts[i].at
                            : ends[j];
      for (; i < starts.size() && starts[i].at == at; ++i) {
        const R& r = items[starts[i].item];
        open.push_back({r.last - r.first, starts[i].item});
        std::push_heap(open.begin(), open.end(), worse);
      }
      while (j < ends.size() && ends[j] == at) ++j;
      while (!open.empty() && items[open.front().second].last < at) {
        std::pop_heap(open.begin(), open.end(), worse);
        open.pop_back();
      }
      const std::uint32_t best = open.empty() ? kNone : open.front().second;
      if (cuts_.empty() ? best != kNone : cuts_.back().item != best) cuts_.push_back({at, best});
    }
  }

  // IPv6: the cuts are searched in two steps, first among every kStride-th cut's start (few
  // enough to stay in the cache, where a search of all of them would miss it at most of its
  // steps), then among the kStride cuts from there. Returns where those begin, or kBelow when
  // a lies below every cut.
  static constexpr std::size_t kStride = 8;
  static constexpr std::size_t kBelow = std::numeric_limits<std::size_t>::max();
  std::size_t segment(Num<R> a) const noexcept {
    const Num<R>* b = sample_.data();
    const Num<R>* e = b + sample_.size();
    const Num<R>* s = last_at_or_below(b, e, a, [](const Num<R>& x) { return x; });
    return s == e ? kBelow : static_cast<std::size_t>(s - b) * kStride;
  }

  MappedArray<Cut> cuts_;
  TopIndex index_;              // IPv4 only
  std::vector<Num<R>> sample_;  // IPv6 only
};

}  // namespace maskery
