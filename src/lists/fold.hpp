// Folding sorted ranges into maximal ones: the one place it is written.
//
// Input:     ranges in ascending order of first address, overlapping or touching in any way.
// Output:    the same addresses as sorted, apart, maximal ranges (ranges.hpp), handed to out
//            in order.
// Invariant: cur, while open, is the range being grown: it starts no lower than every range
//            added, and every range handed out before it ends at least one address below
//            its first.
#pragma once

#include <type_traits>

#include "lists/ranges.hpp"

namespace maskery {

template <class R>
struct Fold {
  R cur{};
  bool open = false;

  // r, which starts no lower than every range added before, extends the range being grown,
  // or closes it (handed to out) and starts the next.
  template <class Out>
  void add(const R& r, Out&& out) {
    if (open && joins(cur, r)) {
      if (r.last > cur.last) cur.last = r.last;
    } else {
      if (open) out(cur);
      cur = r;
      open = true;
    }
  }
  // Hands out the range being grown, if any.
  template <class Out>
  void finish(Out&& out) {
    if (open) out(cur);
    open = false;
  }
};

// Folds the sorted ranges of v in place: each is read before its place is written.
template <class V>
void fold_in_place(V& v) noexcept {
  using R = std::remove_cvref_t<decltype(*v.begin())>;
  Fold<R> fold;
  R* out = v.begin();
  const auto put = [&out](const R& r) { *out++ = r; };
  for (const R r : v) fold.add(r, put);  // a copy: its place may be written next
  fold.finish(put);
  v.shrink(static_cast<std::size_t>(out - v.begin()));
}

}  // namespace maskery
