// Splitting the large buckets of a RangeSet into leaves, for its drain: internal to the set.
//
// Input:     buckets (range_storage.hpp) in ascending order, each with its floor set.
// Output:    leaves in ascending order, each at most `limit` items or one range: every item
//            of a leaf has its first address from the leaf's floor up to the next leaf's.
// Invariant: a bucket is split by the 8 bits below those all its items share, so that its
//            parts are in address order; the parts' blocks are taken from the blocks read
//            (spare), so that the memory stays that of the items.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "lists/held_items.hpp"
#include "lists/range_storage.hpp"
#include "lists/threads.hpp"

namespace maskery::storage {

// What the items of blocks [b, e) (of one bucket) share: differ has a bit set where the key
// of one of them differs from base; last is the furthest last address.
template <class R>
void survey(const Block<R>* b, const Block<R>* e, Num<R> base, Num<R>& differ,
            Num<R>& last) noexcept {
  for (; b != e; ++b) {
    for (const Held<R>* h = b->items; h != b->items + b->size; ++h) {
      differ |= key_of(*h) ^ base;
      last = std::max(last, Packing<R>::unpack(*h, b->bucket).last);
    }
  }
}

// The range [first, last] as a leaf of its own, held as its prefixes, in order: those that
// start in a later bucket are in blocks of that bucket.
template <class R>
Blocks<R> one_range(Num<R> first, Num<R> last, Slabs<Held<R>>& slabs, Spare<R>& spare) {
  Blocks<R> one;
  BucketTail<R> c;
  constexpr unsigned width = kWidth<R>;
  prefixes_of(R{first, last}, [&](Num<R> a, unsigned len) {
    const std::size_t bucket = Packing<R>::bucket(a);
    if (c.tail == c.end || one.back().bucket != bucket)
      open_block<R>(one, c, bucket, slabs, &spare);
    *c.tail++ = Packing<R>::pack(R{a, a | low_ones<Num<R>>(width - len)});
  });
  one.back().size = static_cast<std::size_t>(c.tail - c.begin);
  one.front().floor = first;
  return one;
}

template <class R>
using Parts = std::array<Blocks<R>, 256>;

// The floor of the part for digit d when items whose keys share base's bits above shift + 8
// are distributed by the 8 bits from shift on: keys of that part are no lower than base's
// upper bits with d below them, and those of the parts before are lower.
template <class R>
Num<R> part_floor(Num<R> base, int shift, std::size_t d, std::size_t bucket) noexcept {
  constexpr int width = sizeof(Num<R>) * 8;
  const Num<R> upper = shift + 8 >= width ? Num<R>{0} : base >> (shift + 8) << (shift + 8);
  return Packing<R>::address(upper | static_cast<Num<R>>(d) << shift, bucket);
}

// Moves the items of blocks [b, e) into parts by the 8 bits of their first address from
// shift on. A block read is kept in spare for the parts, so that the memory stays that of
// the items: a thread's allocations do not use what another thread's blocks free, and the
// memory grew by half without this.
template <class R>
void distribute(Block<R>* b, Block<R>* e, int shift, Parts<R>& parts, Slabs<Held<R>>& slabs,
                Spare<R>& spare) {
  std::array<BucketTail<R>, 256> cursors;
  for (; b != e; ++b) {
    for (const Held<R>* h = b->items; h != b->items + b->size; ++h) {
      const auto d = static_cast<std::size_t>(key_of(*h) >> shift) & 255;
      BucketTail<R>& c = cursors[d];
      if (c.tail == c.end) open_block<R>(parts[d], c, b->bucket, slabs, &spare);
      *c.tail++ = *h;
    }
    if (b->size == kBlock<R>) spare.push_back(b->items);
  }
  for (std::size_t d = 0; d < 256; ++d) {
    if (!parts[d].empty()) {
      parts[d].back().size = static_cast<std::size_t>(cursors[d].tail - cursors[d].begin);
    }
  }
}

// Splits a bucket larger than limit by the 8 bits below those all its items share, and the
// parts again, until each is at most limit (or one range). The parts go to out in
// ascending order.
template <class R>
void refine(Blocks<R>&& bucket, std::size_t size, std::size_t limit, std::vector<Blocks<R>>& out,
            Slabs<Held<R>>& slabs, Spare<R>& spare) {
  if (size <= limit) {
    out.push_back(std::move(bucket));
    return;
  }
  const Block<R>& front = bucket.front();
  const Num<R> base = key_of(front.items[0]);
  Num<R> differ = 0, last = 0;
  survey<R>(bucket.data(), bucket.data() + bucket.size(), base, differ, last);
  const int top = top_bit(differ);
  if (top < 0) {  // all the same item: one range
    out.push_back(
        one_range<R>(Packing<R>::unpack(front.items[0], front.bucket).first, last, slabs, spare));
    return;
  }
  Parts<R> parts;
  const int shift = std::max(top - 7, 0);
  distribute<R>(bucket.data(), bucket.data() + bucket.size(), shift, parts, slabs, spare);
  bucket.clear();
  for (std::size_t d = 0; d < 256; ++d) {
    Blocks<R>& part = parts[d];
    if (part.empty()) continue;
    part.front().floor = part_floor<R>(base, shift, d, part.front().bucket);
    const std::size_t n = count<R>(part);
    refine<R>(std::move(part), n, limit, out, slabs, spare);
  }
}

// Splits a bucket by the 8 bits below those all its items share, with both cores, each
// taking half of its blocks; the parts go to out in ascending order, and their slabs to
// keep.
template <class R>
void split_on_both(Blocks<R>&& bucket, std::vector<Blocks<R>>& out,
                   std::vector<Slabs<Held<R>>>& keep) {
  Block<R>* const b = bucket.data();
  Block<R>* const e = b + bucket.size();
  Block<R>* const m = b + bucket.size() / 2;
  const Num<R> base = key_of(b->items[0]);
  std::array<Num<R>, 2> differ{}, last{};
  for_each_task(2, [&](std::size_t t) {
    survey<R>(t == 0 ? b : m, t == 0 ? m : e, base, differ[t], last[t]);
  });
  keep.resize(keep.size() + 2);
  const auto slabs = keep.end() - 2;
  std::array<Spare<R>, 2> spare;
  const int top = top_bit(differ[0] | differ[1]);
  if (top < 0) {  // all the same item: one range
    out.push_back(one_range<R>(Packing<R>::unpack(b->items[0], b->bucket).first,
                               std::max(last[0], last[1]), slabs[0], spare[0]));
    return;
  }
  std::array<Parts<R>, 2> parts;
  const int shift = std::max(top - 7, 0);
  for_each_task(2, [&](std::size_t t) {
    distribute<R>(t == 0 ? b : m, t == 0 ? m : e, shift, parts[t],
                  slabs[static_cast<std::ptrdiff_t>(t)], spare[t]);
  });
  const std::size_t bucket_of = b->bucket;
  bucket.clear();
  for (std::size_t d = 0; d < 256; ++d) {
    Blocks<R>& part = parts[0][d];
    for (auto& block : parts[1][d]) part.push_back(std::move(block));
    if (part.empty()) continue;
    part.front().floor = part_floor<R>(base, shift, d, bucket_of);
    out.push_back(std::move(part));
  }
}

// The buckets split into leaves of at most limit items (or one range), in ascending order;
// the parts' blocks are carved from slabs kept in keep. A bucket far larger (a list within
// one network, say) is split by both list threads at once, each taking half of its blocks,
// as often as it takes; the others each by one thread, to the end.
template <class R>
std::vector<Blocks<R>> split_large(std::vector<Blocks<R>>&& buckets, std::size_t limit,
                                   std::vector<Slabs<Held<R>>>& keep) {
  for (bool again = true; again;) {
    again = false;
    std::vector<Blocks<R>> next;
    for (auto& bucket : buckets) {
      if (count<R>(bucket) > 8 * limit) {
        split_on_both<R>(std::move(bucket), next, keep);
        again = true;
      } else {
        next.push_back(std::move(bucket));
      }
    }
    buckets.swap(next);
  }
  std::vector<std::size_t> sizes(buckets.size()), large;
  for (std::size_t k = 0; k < buckets.size(); ++k) {
    sizes[k] = count<R>(buckets[k]);
    if (sizes[k] > limit) large.push_back(k);
  }
  std::vector<std::vector<Blocks<R>>> split(large.size());
  const std::size_t first_large = keep.size();
  keep.resize(first_large + large.size());  // each thread carves from its own
  for_each_task(large.size(), [&](std::size_t i) {
    Spare<R> spare;
    refine<R>(std::move(buckets[large[i]]), sizes[large[i]], limit, split[i], keep[first_large + i],
              spare);
  });
  std::vector<Blocks<R>> leaves;
  for (std::size_t k = 0, i = 0; k < buckets.size(); ++k) {
    if (i < large.size() && large[i] == k) {
      for (auto& b : split[i++]) leaves.push_back(std::move(b));
    } else {
      leaves.push_back(std::move(buckets[k]));
    }
  }
  return leaves;
}

}  // namespace maskery::storage
