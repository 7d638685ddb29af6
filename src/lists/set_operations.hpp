// Operations on unions of ranges (SortedRanges): where an address lies, whether a range is
// inside, the intersection and the union of two.
//
// Input:     ranges sorted, apart and maximal (ranges.hpp), of one family.
// Output:    an answer, or a union in the same form.
// Invariant: each operation reads its inputs once, in order, and writes its result in order;
//            the results of intersect and unite are sorted, apart and maximal as they are
//            written, so they need no sort.
#pragma once

#include <algorithm>
#include <span>

#include "lists/fold.hpp"
#include "lists/mapped_array.hpp"
#include "lists/ranges.hpp"

namespace maskery {

// The range of set that holds a, or null.
template <class R>
const R* find_range(std::span<const R> set, Num<R> a) noexcept {
  // The last range that starts at or below a.
  const auto it =
      std::upper_bound(set.begin(), set.end(), a, [](Num<R> x, const R& r) { return x < r.first; });
  if (it == set.begin()) return nullptr;
  const R& r = *(it - 1);
  return a <= r.last ? &r : nullptr;
}

// Whether r lies wholly inside the union: within one of its ranges, since they are apart.
template <class R>
bool covers(std::span<const R> set, const R& r) noexcept {
  const R* at = find_range(set, r.first);
  return at != nullptr && r.last <= at->last;
}

// The addresses in both unions. Two ranges written one after the other come from different
// ranges of a or of b, between which lies an address that one of them lacks: they are apart.
template <class R>
SortedRanges<R> intersect(std::span<const R> a, std::span<const R> b) {
  MappedArray<R> out;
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

// The addresses in either union: the two merged by first address and folded.
template <class R>
SortedRanges<R> unite(std::span<const R> a, std::span<const R> b) {
  MappedArray<R> out;
  out.reserve(a.size() + b.size());
  Fold<R> fold;
  const auto put = [&out](const R& r) { out.push_back(r); };
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const R& r = j == b.size() || (i < a.size() && a[i].first <= b[j].first) ? a[i++] : b[j++];
    fold.add(r, put);
  }
  fold.finish(put);
  return SortedRanges<R>::adopt(std::move(out));
}

}  // namespace maskery
