// The set that holds the items of a list, of one family: added in any order, drained as
// their union.
//
// What it promises: drain() and take() give the union of every range added, as sorted,
// apart, maximal ranges (SortedRanges), whatever the order and overlap of the items.
// Memory follows the items held (16 bytes an item at most, after folding), not the lines they
// came from, and is touched only as items arrive.
//
// How (range_storage.hpp): each item goes into a bucket by the top bits of its first address,
// in blocks of 2 KiB carved from slabs; an item that extends the last one added to its bucket
// is folded into it at once. At the end, buckets larger than a piece are split by the next
// bits below those all their items share, into leaves in address order (bucket_split.hpp);
// runs of leaves make pieces, which the list threads sort and fold on their own, and the
// ordered pipeline joins and emits in order (drain_stages.hpp).
// Why the fold across pieces is right: a piece holds exactly the items whose first address
// lies from its floor up to the next piece's floor, so it starts no lower than every item of
// the pieces before; a range that reaches past its piece is carried to the next pieces and
// extended there (join), and written by the piece where it ends. The prefixes that one_range
// places in a later bucket start in that bucket, so they too are in the piece of their first
// address.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "lists/mapped_array.hpp"
#include "lists/piece_text.hpp"
#include "lists/range_storage.hpp"
#include "lists/ranges.hpp"

namespace maskery {

// The union of ranges of one family. Items are added in any order. A few of them (up to a
// limit, kFlat unless given), or any number that come in order, are held in one array as they
// come, and sorted at the end: little else is allocated, so a list of tens of thousands of
// lines, or a sorted list of any size, touches little more memory than its items. Past the limit
// they are held compactly, in blocks of 2 KiB, in buckets by the top bits of their first address;
// at the end each bucket (split further where it is large) is sorted and folded on its own, so that
// every item is moved a few times and sorted where the cache holds it.
template <class R>
class RangeSet {
 public:
  static constexpr std::size_t kFlat = 65536;
  explicit RangeSet(std::size_t flat = kFlat)
      : flat_limit_(std::min(flat, kFlat)), flat_(flat_limit_) {}
  // Ranges in a piece of the result, about this many.
  static constexpr std::size_t kPiece = 32768;
  // Sets of at most kSerial items are drained on one thread, in pieces of kSmallPiece.
  static constexpr std::size_t kSerial = std::size_t{1} << 20;
  static constexpr std::size_t kSmallPiece = 4096;
  // Ranges made into text at once where the text is made as it is written.
  static constexpr std::size_t kSlice = 256;
  using Render = std::function<void(std::span<const R>, TextBuffer&)>;
  using Emit = std::function<void(std::span<const R>, const TextBuffer&)>;
  void add(const R& r);
  // The union of everything added, as sorted maximal ranges, in consecutive pieces of about
  // `piece` ranges: render turns each piece into text, on the list threads when there are
  // several pieces and more than `serial` items, and emit receives the pieces and their
  // texts in order. The set is emptied.
  void drain(const Render& render, const Emit& emit, std::size_t piece = kPiece,
             std::size_t serial = kSerial);
  // The union, collected.
  SortedRanges<R> take(std::size_t piece = kPiece, std::size_t serial = kSerial);
  // Takes over everything added to other.
  void absorb(RangeSet&& other);

 private:
  using Held = storage::Held<R>;
  using Blocks = storage::Blocks<R>;
  static constexpr std::size_t kBuckets = std::size_t{1} << storage::Packing<R>::kBucketBits;
  void seal() noexcept;
  void leave(std::size_t bucket) noexcept;
  void add_to_bucket(const R& r);
  void leave_flat();
  void drain_flat(const Render& render, const Emit& emit);
  MappedArray<R> sorted_apart();
  std::vector<Blocks> take_buckets();
  std::size_t flat_limit_;
  bool bucketed_ = false;  // the items are in buckets, no longer in flat_
  MappedArray<R> flat_;
  // Whether flat_ is in order of first address. A sorted list stays in flat_ past the limit,
  // as it comes, and is sorted already: it holds its items and nothing more.
  bool flat_sorted_ = true;
  std::vector<storage::BucketTail<R>> cursors_;  // both kBuckets long once anything is added
  // While items come in the order of their buckets (a sorted list), a bucket that is left
  // gets no more of them, and the room left in its open block is given back.
  bool ordered_ = true;
  std::size_t current_ = 0;  // the bucket of the last item added, while ordered_
  std::vector<Blocks> buckets_;
  storage::Slabs<Held> slabs_;
  storage::Slabs<Held> small_;  // the blocks of fewer than kBlock items
  // The ranges that the held form does not fit; or a sorted array that was flat_, folded,
  // when more items came out of order (or another set's, taken over): either way, ranges
  // held apart and folded in with the pieces they fall in.
  MappedArray<R> wide_;
};

// Ranges in slices of RangeSet<R>::kSlice, each made into text by render and handed to emit,
// in order, on this thread: the text held stays small however many ranges there are.
template <class R>
void emit_in_slices(std::span<const R> ranges, const typename RangeSet<R>::Render& render,
                    const typename RangeSet<R>::Emit& emit, TextBuffer& text);

}  // namespace maskery
