// The stages of a RangeSet's drain on the ordered pipeline (ordered_pipeline.hpp): internal to
// the set.
//
// Input:     leaves in ascending order (bucket_split.hpp) grouped into pieces of about a
//            piece's size, and the wide ranges held apart, sorted and apart.
// Output:    the union, as sorted, apart, maximal ranges, rendered and emitted piece by piece
//            in order.
// Invariant: a piece holds exactly the items whose first address lies from its floor up to
//            the next piece's floor, and the wide ranges that start there; the carry is the
//            last range of the pieces joined so far, which later pieces may still extend, and
//            is written by the piece where it ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "lists/fold.hpp"
#include "lists/held_items.hpp"
#include "lists/piece_text.hpp"
#include "lists/range_set.hpp"
#include "lists/range_storage.hpp"

namespace maskery::storage {

// Folds sorted held items into maximal ranges at out, and with them the ranges [wide,
// wide_end) (sorted and apart), each where it comes in order. The range being grown is kept
// in a local while a run of items is folded, not read back from the output: that would be a
// store and a load on the path from each item to the next.
template <class R>
class HeldFold {
 public:
  HeldFold(R* out, const R* wide, const R* wide_end) noexcept
      : out_(out), wide_(wide), wide_end_(wide_end) {
    next_wide_ = wide_ != wide_end_ ? wide_->first : ~Num<R>{0};
  }
  // The held items [b, e) of one bucket, sorted, and after those folded before.
  void add(const Held<R>* b, const Held<R>* e, std::size_t bucket) noexcept {
    Fold<R> fold = fold_;
    R* out = out_;
    const auto put = [&out](const R& r) { *out++ = r; };
    for (; b != e; ++b) {
      const R r = Packing<R>::unpack(*b, bucket);
      if (r.first >= next_wide_) [[unlikely]] {
        for (; wide_ != wide_end_ && wide_->first <= r.first; ++wide_) fold.add(*wide_, put);
        next_wide_ = wide_ != wide_end_ ? wide_->first : ~Num<R>{0};
      }
      fold.add(r, put);
    }
    fold_ = fold;
    out_ = out;
  }
  // The end of the ranges written, the wide ones that are left included.
  R* end() noexcept {
    const auto put = [this](const R& r) { *out_++ = r; };
    for (; wide_ != wide_end_; ++wide_) fold_.add(*wide_, put);
    fold_.finish(put);
    return out_;
  }

 private:
  R* out_;
  const R* wide_;
  const R* wide_end_;
  Num<R> next_wide_;
  Fold<R> fold_;
};

// Pieces: runs of consecutive leaves of about `piece` items together.
struct PiecePlan {
  std::vector<std::size_t> starts;  // the first leaf of each piece, then the number of leaves
  std::vector<std::size_t> items;   // the items of each piece
  std::size_t pieces() const noexcept { return items.size(); }
};
template <class R>
PiecePlan plan_pieces(const std::vector<Blocks<R>>& leaves, std::size_t piece) {
  PiecePlan plan;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const std::size_t n = count<R>(leaves[i]);
    if (plan.starts.empty() || plan.items.back() + n > piece) {
      plan.starts.push_back(i);
      plan.items.push_back(0);
    }
    plan.items.back() += n;
  }
  plan.starts.push_back(leaves.size());
  return plan;
}

// A piece's ranges and its text.
template <class R>
struct Made {
  std::unique_ptr<R[]> v;  // its ranges, from v[begin] to v[end]
  std::size_t room = 0;
  std::size_t begin = 0, end = 0;
  std::size_t n = 0;     // the ranges folded, from v[1]
  std::size_t wide = 0;  // the wide ranges folded in
  TextBuffer text;
};

template <class R>
class DrainStages {
 public:
  using Render = typename RangeSet<R>::Render;
  using Emit = typename RangeSet<R>::Emit;
  // Room for a piece as held and for its sort, a thread's own, not cleared first: every item
  // is written before it is read.
  struct Worker {
    std::unique_ptr<Held<R>[]> held, tmp;
    std::size_t room = 0;
  };

  DrainStages(const std::vector<Blocks<R>>& leaves, const PiecePlan& plan, std::span<const R> wide,
              const Render& render, const Emit& emit) noexcept
      : leaves_(leaves), plan_(plan), wide_(wide), render_(render), emit_(emit) {}

  // Gathers the piece's items, sorts them and folds them, with the wide ranges that start
  // from its floor on and below the next piece's.
  void make(std::size_t p, Made<R>& made, Worker& w) {
    const auto [wa, wb] = wide_of(p);
    const std::size_t size = 1 + plan_.items[p];  // v[0] is free for the carry, should it end here
    make_room(made, w, size, static_cast<std::size_t>(wb - wa));
    HeldFold<R> fold(made.v.get() + 1, wa, wb);
    Held<R>* to = w.held.get();
    for (std::size_t i = plan_.starts[p]; i < plan_.starts[p + 1]; ++i) {
      to = sort_and_fold(leaves_[i], to, w, fold);
    }
    made.n = static_cast<std::size_t>(fold.end() - made.v.get());
  }
  // A piece's first ranges may extend the carry; its last range may be extended by the pieces
  // after it, so it becomes the carry, written out by the piece where it ends.
  void join(std::size_t p, Made<R>& made) {
    const bool final = p + 1 == plan_.pieces();
    R* const v = made.v.get();
    const std::size_t n = made.n;
    std::size_t i = 1;
    while (open_ && i < n && joins(carry_, v[i])) {
      if (v[i].last > carry_.last) carry_.last = v[i].last;
      ++i;
    }
    made.begin = i;
    if (open_ && (i < n || final)) v[--made.begin] = carry_;  // the carry ends here
    if (i < n) {
      carry_ = v[n - 1];
      open_ = true;
      made.end = final ? n : n - 1;
    } else {
      open_ = open_ && !final;
      made.end = i;  // nothing of this piece's own is left
    }
  }
  // A piece with many wide ranges (each may be hundreds of prefixes) is made into text a
  // slice at a time, each emitted before the next is made, so that the text held stays small.
  bool streams(const Made<R>& made) const noexcept { return made.wide > RangeSet<R>::kSlice; }
  void stream(std::size_t, Made<R>& made) {
    maskery::emit_in_slices<R>(ranges(made), render_, emit_, made.text);
    made.begin = made.end;
  }
  void render(std::size_t, Made<R>& made) {
    made.text.clear();
    if (made.end > made.begin) render_(ranges(made), made.text);
  }
  void emit(std::size_t, Made<R>& made) {
    if (made.end > made.begin) emit_(ranges(made), made.text);
  }

 private:
  static std::span<const R> ranges(const Made<R>& made) noexcept {
    return {made.v.get() + made.begin, made.end - made.begin};
  }
  // The wide ranges folded in with piece p: those that start from its floor on, and below
  // the next piece's.
  std::pair<const R*, const R*> wide_of(std::size_t p) const noexcept {
    const auto below = [](const R& r, const Num<R>& a) { return r.first < a; };
    const R* b = wide_.data();
    const R* e = b + wide_.size();
    const R* from = p == 0 ? b : std::lower_bound(b, e, floor(p), below);
    const R* to = p + 1 == plan_.pieces() ? e : std::lower_bound(b, e, floor(p + 1), below);
    return {from, to};
  }
  Num<R> floor(std::size_t p) const noexcept { return leaves_[plan_.starts[p]].front().floor; }
  static void make_room(Made<R>& made, Worker& w, std::size_t size, std::size_t wide) {
    if (size > w.room) {
      w.room = std::max(size, 2 * w.room);
      w.held = std::make_unique_for_overwrite<Held<R>[]>(w.room);
      w.tmp = std::make_unique_for_overwrite<Held<R>[]>(w.room);
    }
    made.wide = wide;
    const std::size_t most = size + wide;  // ranges
    if (most > made.room) {
      made.room = std::max(most, 2 * made.room);
      made.v = std::make_unique_for_overwrite<R[]>(made.room);
    }
  }
  // Each leaf is sorted on its own, and within it each bucket: they are in order, and the
  // held form orders items only within a bucket. Returns where the next leaf's items go.
  static Held<R>* sort_and_fold(const Blocks<R>& leaf, Held<R>* to, Worker& w, HeldFold<R>& fold) {
    for (std::size_t j = 0; j < leaf.size();) {
      Held<R>* const from = to;
      const std::size_t bucket = leaf[j].bucket;
      for (; j < leaf.size() && leaf[j].bucket == bucket; ++j) {
        to = std::copy(leaf[j].items, leaf[j].items + leaf[j].size, to);
      }
      // A sorted list comes sorted: one look spares the passes.
      if (!std::is_sorted(
              from, to, [](const Held<R>& a, const Held<R>& b) { return key_of(a) < key_of(b); })) {
        sort_piece(from, to, w.tmp.get() + (from - w.held.get()));
      }
      fold.add(from, to, bucket);
    }
    return to;
  }

  const std::vector<Blocks<R>>& leaves_;
  const PiecePlan& plan_;
  std::span<const R> wide_;
  const Render& render_;
  const Emit& emit_;
  R carry_{};  // the last range so far, which the next pieces may extend (joined in order)
  bool open_ = false;
};

}  // namespace maskery::storage
