// Comparing unions of ranges: the parts in one and not the other, and exact counts.
//
// Input:     ranges sorted, apart and maximal (ranges.hpp), of one family.
// Output:    walk_pair hands out the parts only in a, only in b and in both, in address order;
//            the counts are exact: AddressCount holds any sum of address counts of both
//            families (2^128 and more), and writes it in full decimal.
// Invariant: each walk reads its inputs once, in order. In walk_pair, ra and rb are what is
//            left of a[i] and b[j]: neither starts below an address already handed out, so
//            every part is handed out in order; the parts of one side are apart (two of them
//            are parted by a part of the other side or by a gap of that side's own list).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "lists/ranges.hpp"

namespace maskery {

// A count of addresses: below 2^192, so that the sizes of every union of both families
// add up without loss.
struct AddressCount {
  u128 low = 0;
  std::uint64_t high = 0;

  void add(u128 v) noexcept {
    low += v;
    if (low < v) ++high;
  }
  void add(const AddressCount& c) noexcept {
    add(c.low);
    high += c.high;
  }
  // The addresses of r: last - first + 1, which for the whole IPv6 space is 2^128.
  template <class R>
  void add_range(const R& r) noexcept {
    add(u128{r.last - r.first});
    add(u128{1});
  }
  // This count less c, which is no larger.
  AddressCount minus(const AddressCount& c) const noexcept {
    AddressCount d;
    d.low = low - c.low;
    d.high = high - c.high - (low < c.low ? 1 : 0);
    return d;
  }
  friend bool operator==(const AddressCount&, const AddressCount&) = default;

  // Full decimal digits, by long division of the three 64-bit limbs by 10^19.
  std::string decimal() const {
    std::uint64_t limb[3] = {high, static_cast<std::uint64_t>(low >> 64),
                             static_cast<std::uint64_t>(low)};
    constexpr std::uint64_t kChunk = 10'000'000'000'000'000'000u;
    std::string out;
    for (;;) {
      u128 rest = 0;
      bool zero = true;
      for (std::uint64_t& l : limb) {
        const u128 cur = rest << 64 | l;
        l = static_cast<std::uint64_t>(cur / kChunk);
        rest = cur % kChunk;
        zero = zero && l == 0;
      }
      auto chunk = static_cast<std::uint64_t>(rest);
      // Digits of this chunk, lowest first; a full 19 unless it is the last.
      for (int d = 0; d < 19 && (chunk != 0 || !zero); ++d) {
        out.push_back(static_cast<char>('0' + chunk % 10));
        chunk /= 10;
      }
      if (zero) break;
    }
    if (out.empty()) out.push_back('0');
    std::reverse(out.begin(), out.end());
    return out;
  }
};

// The addresses of a union.
template <class R>
AddressCount count_addresses(std::span<const R> set) noexcept {
  AddressCount c;
  for (const R& r : set) c.add_range(r);
  return c;
}

// The prefixes the union is written as (the largest aligned blocks of each range).
template <class R>
std::uint64_t count_prefixes(std::span<const R> set) noexcept {
  std::uint64_t n = 0;
  for (const R& r : set) prefixes_of(r, [&n](Num<R>, unsigned) { ++n; });
  return n;
}

// The parts of two unions: only_a(r), only_b(r) and both(r) for each part, in address order.
template <class R, class OnlyA, class OnlyB, class Both>
void walk_pair(std::span<const R> a, std::span<const R> b, OnlyA&& only_a, OnlyB&& only_b,
               Both&& both) {
  std::size_t i = 0, j = 0;
  R ra{}, rb{};
  if (!a.empty()) ra = a[0];
  if (!b.empty()) rb = b[0];
  while (i < a.size() && j < b.size()) {
    if (ra.last < rb.first) {
      only_a(ra);
      if (++i < a.size()) ra = a[i];
      continue;
    }
    if (rb.last < ra.first) {
      only_b(rb);
      if (++j < b.size()) rb = b[j];
      continue;
    }
    // They overlap: the part before the later start is one side's alone.
    if (ra.first < rb.first) {
      only_a(R{ra.first, rb.first - 1});
      ra.first = rb.first;
    } else if (rb.first < ra.first) {
      only_b(R{rb.first, ra.first - 1});
      rb.first = ra.first;
    }
    const Num<R> last = std::min(ra.last, rb.last);
    both(R{ra.first, last});
    // What reaches past the common part is left to compare with the other's next range
    // (last is below the longer one's end, so last + 1 does not wrap).
    if (ra.last > last) {
      ra.first = last + 1;
    } else if (++i < a.size()) {
      ra = a[i];
    }
    if (rb.last > last) {
      rb.first = last + 1;
    } else if (++j < b.size()) {
      rb = b[j];
    }
  }
  if (i < a.size()) {
    only_a(ra);
    for (++i; i < a.size(); ++i) only_a(a[i]);
  }
  if (j < b.size()) {
    only_b(rb);
    for (++j; j < b.size(); ++j) only_b(b[j]);
  }
}

// The addresses in both unions, counted without making their intersection.
template <class R>
AddressCount count_common(std::span<const R> a, std::span<const R> b) noexcept {
  AddressCount c;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const Num<R> first = std::max(a[i].first, b[j].first);
    const Num<R> last = std::min(a[i].last, b[j].last);
    if (first <= last) c.add_range(R{first, last});
    if (a[i].last < b[j].last) {
      ++i;
    } else {
      ++j;
    }
  }
  return c;
}

}  // namespace maskery
