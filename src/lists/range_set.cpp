// The set of ranges of one family that the list modes fill: see range_set.hpp for what it
// promises. Here: adding items (flat while few or sorted, else in buckets), taking over
// another set's, and draining the union, in named steps; the steps' work is in
// held_items.hpp (sorting), bucket_split.hpp (splitting large buckets) and drain_stages.hpp
// (the pieces on the ordered pipeline).
#include "lists/range_set.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "lists/bucket_split.hpp"
#include "lists/drain_stages.hpp"
#include "lists/fold.hpp"
#include "lists/held_items.hpp"
#include "lists/ordered_pipeline.hpp"
#include "lists/threads.hpp"

namespace maskery {

template <class R>
void RangeSet<R>::add(const R& r) {
  if (bucketed_) {
    add_to_bucket(r);
    return;
  }
  // As in a bucket, an item that extends the one before is folded into it.
  if (!flat_.empty()) {
    R& back = flat_.back();
    if (back.first <= r.first && joins(back, r)) {
      if (r.last > back.last) back.last = r.last;
      return;
    }
    if (r.first < back.first) {
      if (flat_.size() >= flat_limit_) {  // past the limit only while in order
        leave_flat();
        add_to_bucket(r);
        return;
      }
      flat_sorted_ = false;
    }
  }
  if (flat_.size() < flat_limit_ || flat_sorted_) {
    flat_.push_back(r);
    return;
  }
  leave_flat();
  add_to_bucket(r);
}

template <class R>
void RangeSet<R>::leave_flat() {
  bucketed_ = true;
  MappedArray<R> flat = std::move(flat_);
  if (flat_sorted_ && flat.size() > flat_limit_ && wide_.empty()) {
    // A sorted array too large to copy stays as it is, folded, apart.
    fold_in_place(flat);
    wide_ = std::move(flat);
    return;
  }
  for (const R& r : flat) add_to_bucket(r);
}

template <class R>
void RangeSet<R>::add_to_bucket(const R& r) {
  using P = storage::Packing<R>;
  if (!P::fits(r)) {
    // A wide range that is no prefix is held as it is, apart: as its prefixes it could take
    // hundreds of items.
    wide_.push_back(r);
    return;
  }
  if (cursors_.empty()) {
    cursors_.resize(kBuckets);
    buckets_.resize(kBuckets);
  }
  const std::size_t k = P::bucket(r.first);
  // Only while the buckets come in order: afterwards nothing is given back.
  if (ordered_ && k != current_) [[unlikely]] {
    if (k > current_) leave(current_);
    ordered_ = k > current_;
    current_ = k;
  }
  auto& c = cursors_[k];
  // An item that extends the one added just before to this bucket is folded into it: a list
  // in order, or an address given again and again, takes little memory.
  // The cursor keeps a copy of that item: reading it from the block missed the cache.
  if (c.tail != c.begin && c.back.first <= r.first && joins(c.back, r)) {
    if (r.last <= c.back.last) return;
    const R joined{c.back.first, r.last};
    if (P::fits(joined)) {
      c.back = joined;
      c.tail[-1] = P::pack(joined);
      return;
    }
  }
  if (c.tail == c.end) storage::open_block<R>(buckets_[k], c, k, slabs_, nullptr, &small_);
  // The lines a little ahead in the block are asked for before they are written: they are
  // new memory, and waiting for each is a stall on every line. (An address
  // past the block is only a hint, so it is made as a number.)
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(c.tail) + 128),
                     1);
  *c.tail++ = P::pack(r);
  c.back = r;
}

template <class R>
void RangeSet<R>::leave(std::size_t bucket) noexcept {
  // Its open block was the last one carved: no other bucket has had an item since.
  storage::BucketTail<R>& c = cursors_[bucket];
  if (c.tail != c.end && (slabs_.give_back(c.tail, c.end) || small_.give_back(c.tail, c.end))) {
    c.end = c.tail;
  }
}

template <class R>
void RangeSet<R>::seal() noexcept {
  for (std::size_t k = 0; k < cursors_.size(); ++k) {
    if (cursors_[k].begin != nullptr) {
      buckets_[k].back().size = static_cast<std::size_t>(cursors_[k].tail - cursors_[k].begin);
    }
  }
}

template <class R>
void RangeSet<R>::absorb(RangeSet&& other) {
  if (!other.bucketed_) {
    if (!bucketed_ && flat_.empty() && wide_.empty()) {
      // The first part of a file, say: taken as it is.
      flat_ = std::move(other.flat_);
      flat_sorted_ = other.flat_sorted_;
      wide_ = std::move(other.wide_);
    } else if (other.flat_sorted_ && other.flat_.size() > other.flat_limit_ && wide_.empty() &&
               other.wide_.empty()) {
      // The second part of a sorted file: held apart, folded, rather than copied.
      fold_in_place(other.flat_);
      wide_ = std::move(other.flat_);
    } else {
      for (const R& r : other.flat_) add(r);
      for (const R& r : other.wide_) add(r);
    }
    other = RangeSet(other.flat_limit_);
    return;
  }
  if (!bucketed_) leave_flat();
  wide_.append(other.wide_.begin(), other.wide_.end());
  other.wide_.clear();
  if (other.cursors_.empty()) return;
  if (cursors_.empty()) {
    MappedArray<R> wide = std::move(wide_);
    *this = std::move(other);
    wide_ = std::move(wide);
    return;
  }
  other.seal();
  bool moved = false;
  for (std::size_t k = 0; k < kBuckets; ++k) {
    auto& to = buckets_[k];
    for (auto& b : other.buckets_[k]) {
      if (b.size < storage::kBlock<R>) {
        // Items of a block not full are copied, so that many small lists (many files, say)
        // do not leave a block each, mostly empty, in every bucket.
        for (std::size_t i = 0; i < b.size; ++i)
          add(storage::Packing<R>::unpack(b.items[i], b.bucket));
      } else {
        // This set's open block stays last, where its cursor points.
        to.insert(cursors_[k].begin != nullptr ? to.end() - 1 : to.end(), std::move(b));
        moved = true;
      }
    }
  }
  // The slabs go with the blocks; a set that only had items to copy frees its own.
  if (moved) slabs_.take_over(std::move(other.slabs_));
  other = RangeSet();
}

namespace {

// A sorted run of a flat set's items.
template <class R>
struct Run {
  const R* at;
  const R* end;
};
// An unsorted flat set holds at most RangeSet<R>::kFlat items, sorted in runs of kRun: each
// run is sorted where the second-level cache holds it and its room to sort in (a sort
// in place, with no room, waits on memory at every step); the ranges held apart are one run
// more.
template <class R>
inline constexpr std::size_t kRun = (std::size_t{128} << 10) / sizeof(R);
template <class R>
using Runs = std::array<Run<R>, (RangeSet<R>::kFlat + kRun<R> - 1) / kRun<R> + 1>;

// Sorts [b, e) in runs, each added to runs at n.
template <class R>
void sort_in_runs(R* b, R* e, Runs<R>& runs, std::size_t& n) {
  if (std::is_sorted(b, e, [](const R& x, const R& y) { return x.first < y.first; })) {
    runs[n++] = {b, e};
    return;
  }
  const auto room =
      std::make_unique_for_overwrite<R[]>(std::min(kRun<R>, static_cast<std::size_t>(e - b)));
  for (R* c = b; c != e;) {
    R* const stop = c + std::min(kRun<R>, static_cast<std::size_t>(e - c));
    if constexpr (std::is_same_v<R, Range4>) {
      storage::sort_piece(c, stop, room.get());
    } else {
      storage::sort_span<12>(c, stop, room.get());
    }
    runs[n++] = {c, stop};
    c = stop;
  }
}

// The run whose next item starts lowest, or null when all are done.
template <class R>
Run<R>* least_of(Runs<R>& runs, std::size_t n) noexcept {
  Run<R>* least = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    if (runs[i].at != runs[i].end && (least == nullptr || runs[i].at->first < least->at->first)) {
      least = &runs[i];
    }
  }
  return least;
}

}  // namespace

template <class R>
void RangeSet<R>::drain_flat(const Render& render, const Emit& emit) {
  MappedArray<R> flat = std::move(flat_);
  const MappedArray<R> apart = std::move(wide_);
  Runs<R> runs;
  std::size_t n = 0;
  if (!apart.empty()) runs[n++] = {apart.begin(), apart.end()};
  sort_in_runs(flat.begin(), flat.end(), runs, n);
  // The runs merged and folded into a slice of ranges at a time, each made into text and
  // emitted when full.
  std::array<R, kSlice> slice;
  R* out = slice.data();
  TextBuffer text;
  const auto flush = [&] {
    const std::span<const R> done(slice.data(), out);
    text.clear();
    render(done, text);
    emit(done, text);
    out = slice.data();
  };
  const auto put = [&out](const R& r) { *out++ = r; };
  Fold<R> fold;
  while (Run<R>* least = least_of(runs, n)) {
    fold.add(*least->at++, put);
    if (out == slice.data() + kSlice) flush();
  }
  fold.finish(put);
  if (out != slice.data()) flush();
}

// The wide ranges held apart, sorted and folded: each is folded in with the piece whose floor
// (see storage::Block) is the last at or below its start.
template <class R>
MappedArray<R> RangeSet<R>::sorted_apart() {
  MappedArray<R> apart = std::move(wide_);
  const auto by_first = [](const R& a, const R& b) { return a.first < b.first; };
  if (!std::is_sorted(apart.begin(), apart.end(), by_first)) {
    std::sort(apart.begin(), apart.end(), by_first);
  }
  fold_in_place(apart);
  return apart;
}

// The buckets that hold items, in order, each with its floor set; the set keeps none.
template <class R>
auto RangeSet<R>::take_buckets() -> std::vector<Blocks> {
  seal();
  std::vector<storage::BucketTail<R>>().swap(cursors_);
  std::vector<Blocks> buckets;
  for (auto& bucket : buckets_) {
    if (bucket.empty()) continue;
    bucket.front().floor = storage::Packing<R>::floor(bucket.front().bucket);
    buckets.push_back(std::move(bucket));
  }
  std::vector<Blocks>().swap(buckets_);
  return buckets;
}

template <class R>
void RangeSet<R>::drain(const Render& render, const Emit& emit, std::size_t piece,
                        std::size_t serial_items) {
  if (!bucketed_) {
    drain_flat(render, emit);
    return;
  }
  const MappedArray<R> apart = sorted_apart();
  std::vector<Blocks> buckets = take_buckets();
  // A small set, or a single core, is drained on this thread alone, in smaller pieces whose
  // text goes out a slice at a time: the second thread, room for pieces of the size two
  // threads want and their whole text would be most of a small list's memory and time.
  std::size_t total = 0;
  for (const auto& bucket : buckets) total += storage::count<R>(bucket);
  const bool serial = list_threads() == 1 || total <= serial_items;
  if (total <= serial_items) piece = std::min(piece, kSmallPiece);

  std::vector<storage::Slabs<Held>> split_slabs;  // where the parts of split buckets are
  const std::vector<Blocks> leaves = storage::split_large<R>(
      std::move(buckets), std::max(2 * piece, storage::kBlock<R>), split_slabs);
  const storage::PiecePlan plan = storage::plan_pieces<R>(leaves, piece);
  // Each piece is gathered, sorted and folded, and made into text on its own; only joining it
  // to its neighbours (a range may reach into later pieces) and emitting it are done in order.
  storage::DrainStages<R> stages(leaves, plan, apart.view(), render, emit);
  if (serial) {
    storage::Made<R> made;
    typename storage::DrainStages<R>::Worker worker;
    for (std::size_t p = 0; p < plan.pieces(); ++p) {
      stages.make(p, made, worker);
      stages.join(p, made);
      stages.stream(p, made);
    }
  } else {
    run_ordered<storage::Made<R>>(plan.pieces(), stages);
  }
  slabs_ = storage::Slabs<Held>();
  small_ = storage::Slabs<Held>();
  if (plan.pieces() == 0 && !apart.empty()) {  // nothing but wide ranges
    TextBuffer text;
    emit_in_slices<R>(apart.view(), render, emit, text);
  }
}

template <class R>
SortedRanges<R> RangeSet<R>::take(std::size_t piece, std::size_t serial) {
  // Room for as many ranges as items are held, the most the union can have, reserved at once:
  // grown step by step, it would be copied to new pages again and again.
  seal();
  std::size_t most = flat_.size() + wide_.size();
  for (const Blocks& bucket : buckets_) {
    for (const auto& b : bucket) most += b.size;
  }
  MappedArray<R> out;
  out.reserve(most);
  drain([](std::span<const R>, TextBuffer&) {},
        [&](std::span<const R> ranges, const TextBuffer&) {
          out.append(ranges.data(), ranges.data() + ranges.size());
        },
        piece, serial);
  return SortedRanges<R>::adopt(std::move(out));
}

template <class R>
void emit_in_slices(std::span<const R> ranges, const typename RangeSet<R>::Render& render,
                    const typename RangeSet<R>::Emit& emit, TextBuffer& text) {
  for (std::size_t at = 0; at < ranges.size(); at += RangeSet<R>::kSlice) {
    const auto part = ranges.subspan(at, std::min(RangeSet<R>::kSlice, ranges.size() - at));
    text.clear();
    render(part, text);
    emit(part, text);
  }
}

template class RangeSet<Range4>;
template class RangeSet<Range6>;
template void emit_in_slices(std::span<const Range4>, const RangeSet<Range4>::Render&,
                             const RangeSet<Range4>::Emit&, TextBuffer&);
template void emit_in_slices(std::span<const Range6>, const RangeSet<Range6>::Render&,
                             const RangeSet<Range6>::Emit&, TextBuffer&);

}  // namespace maskery
