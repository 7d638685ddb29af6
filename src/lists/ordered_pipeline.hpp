// Make pieces in parallel, emit them in order: the two-thread pipeline of the list engine.
//
// clang-format off
//
// The stages. Piece p (0 to n - 1) goes through them on whichever list thread took it:
//
//   make(p, slot, worker)  in parallel, in any order; at most kAhead pieces are taken and
//                          not yet emitted, so the memory held is a few slots whatever n is
//   join(p, slot)          in the order of p, one at a time, under the lock: where a piece
//                          learns what the pieces before it left open
//   then, if streams(slot) is false after the join:
//     render(p, slot)      in parallel
//     emit(p, slot)        later, in the order of p, one at a time, by whichever thread
//                          holds the turn to emit when the piece is next
//   or, if it is true:
//     stream(p, slot)      once every piece before it is emitted, holding the turn to
//                          emit: it emits as it goes; emit(p, slot) then finds nothing left
//
// A slot is a piece's working memory, reused for a later piece once emitted; a worker
// (Stages::Worker) is one thread's own for the whole run.
//
// What runs beside what. make, render and stream run outside the lock, so on the other
// thread at the same time as any stage, emit included: they touch only their slot, their
// worker and what no stage changes. join runs under the lock, so never beside another
// join; emit and stream run only while their thread holds the turn to emit, so never
// beside one another. State of the stages' own carried from piece to piece (what is left
// open, a count of lines) is therefore safe when only the joins touch it, or only the
// emits and streams; a join may run beside an emit, so no state may be shared by both.
//
// The shared state, all under the one lock m:
//   next       pieces taken
//   joined     pieces joined
//   emitted    pieces emitted
//   emitting   a thread holds the turn to emit (the sink is its own meanwhile)
//   ready[p]   piece p made (rendered, or streamed), waiting for its turn to be emitted
//   spare      the slots of emitted pieces, to reuse
//   stop       a stage threw (the exception is kept in error): every thread leaves at its
//              next wait, and run_ordered throws it once both have
//
// The waits, all on the one condition variable `changed`:
//   to take a piece      stop || next == n || next - emitted < kAhead
//   to join piece p      stop || joined == p
//   to stream piece p    stop || (emitted == p && !emitting)
// and who notifies (notify_all, after the change, made under m):
//   joined     the thread that joined
//   emitted    the thread holding the turn, after each piece it emits
//   emitting   that thread again, when it gives the turn back
//   stop       the thread whose stage threw
// next only grows, and every wait it could end (next == n) also ends when the pieces
// taken are emitted, which is notified.
//
// Why no hand-over is lost: every wait rechecks its predicate under m, and every change
// that can make one true is made under m and notified to every waiter, so a waiter
// either sees the change when it checks or is waiting when the notification comes. A
// piece finished while the other thread holds the turn is put in ready[p] under m; the
// holder looks at ready[emitted] under m before it gives the turn back, so it emits that
// piece or has not yet looked.
//
// clang-format on
#pragma once

#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lists/threads.hpp"

namespace maskery {

// The stages of a pipeline over slots of type Slot, as described above.
template <class S, class Slot>
concept OrderedStages = std::default_initializable<Slot> &&
    std::default_initializable<typename S::Worker> &&
    requires(S& s, const S& cs, std::size_t p, Slot& slot, typename S::Worker& worker) {
  s.make(p, slot, worker);
  s.join(p, slot);
  { cs.streams(std::as_const(slot)) } -> std::convertible_to<bool>;
  s.stream(p, slot);
  s.render(p, slot);
  s.emit(p, slot);
};

template <class Slot, class Stages>
requires OrderedStages<Stages, Slot>
void run_ordered(std::size_t n, Stages& stages) {
  constexpr std::size_t kAhead = 4;
  std::mutex m;
  std::condition_variable changed;
  std::size_t next = 0, joined = 0, emitted = 0;
  bool stop = false, emitting = false;
  std::vector<std::unique_ptr<Slot>> ready(n), spare;
  FirstError error;

  const auto work = [&] {
    typename Stages::Worker worker;
    try {
      for (;;) {
        std::size_t p;
        std::unique_ptr<Slot> slot;
        {
          std::unique_lock lock(m);
          changed.wait(lock, [&] { return stop || next == n || next - emitted < kAhead; });
          if (stop || next == n) return;
          p = next++;
          if (!spare.empty()) {
            slot = std::move(spare.back());
            spare.pop_back();
          }
        }
        if (!slot) slot = std::make_unique<Slot>();
        stages.make(p, *slot, worker);
        {
          std::unique_lock lock(m);
          changed.wait(lock, [&] { return stop || joined == p; });
          if (stop) return;
          stages.join(p, *slot);
          ++joined;
          changed.notify_all();
        }
        bool mine = false;  // this thread holds the turn to emit
        if (stages.streams(std::as_const(*slot))) {
          {
            std::unique_lock lock(m);
            changed.wait(lock, [&] { return stop || (emitted == p && !emitting); });
            if (stop) return;
            emitting = mine = true;
          }
          stages.stream(p, *slot);
        } else {
          stages.render(p, *slot);
        }
        std::unique_lock lock(m);
        ready[p] = std::move(slot);
        if (emitting && !mine) continue;  // the thread holding the turn will find it
        emitting = true;
        while (!stop && emitted < n && ready[emitted]) {
          const std::size_t q = emitted;
          std::unique_ptr<Slot> e = std::move(ready[q]);
          lock.unlock();
          stages.emit(q, *e);
          lock.lock();
          spare.push_back(std::move(e));
          ++emitted;
          changed.notify_all();
        }
        emitting = false;
        changed.notify_all();
      }
    } catch (...) {
      error.keep();
      {
        std::lock_guard lock(m);
        stop = true;
      }
      changed.notify_all();
    }
  };
  if (n > 1) {
    run_on_list_threads(work);
  } else {
    work();
  }
  error.rethrow();
}

}  // namespace maskery
