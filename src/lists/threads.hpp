// The threads of the list engine, with one owner: this module decides how many there are,
// keeps the one helper thread and runs every parallel call of the process on it.
//
// A parallel call runs its work on the calling thread and on the helper at once. A parallel
// call made from inside one (a task that drains a set, say) runs on the thread that makes it,
// as nested parallel loops do in most runtimes: however the calls nest, the process never
// runs more workers than list_threads(). The helper is started by the first parallel call
// and then kept, parked between calls, for the life of the process.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

#include "core/failure.hpp"

namespace maskery {

// How many threads list work runs on: two where this process may use two cores or more (the
// work is split in two throughout), one where it may use one. The one place this is decided.
unsigned list_threads() noexcept;

// The helper thread could not be started. Its own type, so that no caller can take it for
// an error of the file it was reading.
class ThreadFailure final : public Failure {
 public:
  explicit ThreadFailure(int error);
};

// The first exception thrown by any of the threads of a parallel call, kept to be thrown
// again once they have all stopped. The others are dropped: one failure is reported.
class FirstError {
 public:
  // Keeps the exception being handled, unless one was kept before; call it in a handler.
  void keep() noexcept;
  // Whether an exception was kept: a worker may stop early.
  bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
  // Throws the kept exception, if any.
  void rethrow() const;

 private:
  std::mutex m_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

// Runs here on this thread and there on the helper thread at the same time, and returns when
// both have; the first exception either threw is thrown then. On one list thread, inside
// another parallel call, or while another thread has the helper, both run on this thread,
// here first.
void run_both(const std::function<void()>& here, const std::function<void()>& there);

// Runs work on every list thread at once: work takes its own tasks from what the threads
// share, and returns when none are left.
template <class F>
void run_on_list_threads(const F& work) {
  const std::function<void()> f = [&work] { work(); };
  run_both(f, f);
}

// Runs f(0) to f(n - 1), each once, on the list threads; the first exception any of them
// throws is thrown here once all have stopped, and no task starts after it.
template <class F>
void for_each_task(std::size_t n, F&& f) {
  std::atomic<std::size_t> next{0};
  FirstError error;
  const auto work = [&] {
    try {
      for (std::size_t i; !error.failed() && (i = next++) < n;) f(i);
    } catch (...) {
      error.keep();
    }
  };
  if (n > 1) {
    run_on_list_threads(work);
  } else {
    work();
  }
  error.rethrow();
}

// What the threads of this process have done so far, for the tests: the threads started, and
// the most workers that ran list work at one time.
struct ThreadCounts {
  std::size_t started = 0;
  unsigned most_at_once = 0;
};
ThreadCounts thread_counts() noexcept;

}  // namespace maskery
