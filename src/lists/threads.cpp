#include "lists/threads.hpp"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <cstring>
#include <string>

#include "core/messages.hpp"

namespace maskery {

unsigned list_threads() noexcept {
  // The cores this process may run on (taskset narrows them), not those the machine has: a
  // second thread on one core only takes turns with the first.
  static const unsigned threads = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 2u;
    return CPU_COUNT(&set) > 1 ? 2u : 1u;
  }();
  return threads;
}

ThreadFailure::ThreadFailure(int error)
    : Failure(Form::named, std::string(msg::cannot_start_thread) + std::strerror(error)) {}

void FirstError::keep() noexcept {
  std::lock_guard lock(m_);
  if (!first_) first_ = std::current_exception();
  failed_.store(true, std::memory_order_release);
}

void FirstError::rethrow() const {
  if (failed()) std::rethrow_exception(first_);
}

namespace {

std::atomic<std::size_t> started{0};
std::atomic<unsigned> working{0}, most_working{0};
// This thread runs the work of a parallel call: a call it makes runs here.
thread_local bool in_parallel = false;

// This thread counted as a worker, and marked as inside a parallel call, while it lives;
// once only, however the calls nest.
class Working {
 public:
  Working() noexcept : outermost_(!in_parallel) {
    if (!outermost_) return;
    in_parallel = true;
    const unsigned now = ++working;
    unsigned most = most_working;
    while (now > most && !most_working.compare_exchange_weak(most, now)) {
    }
  }
  Working(const Working&) = delete;
  Working& operator=(const Working&) = delete;
  ~Working() {
    if (!outermost_) return;
    --working;
    in_parallel = false;
  }

 private:
  bool outermost_;
};

// The helper thread: started by the first parallel call, then parked between calls.
//
// One job at a time: the caller that holds `owner` hands over `job` under m and waits under m
// for `done`; the helper waits under m for a job, runs it without the lock, and sets done.
// Each side notifies after changing what the other waits on, and each wait rechecks its
// predicate, so no hand-over is lost.
class Helper {
 public:
  std::mutex owner;  // held by the parallel call that uses the helper

  // Runs job on the helper thread, starting it if need be; what job throws is kept in error.
  // The caller holds owner and calls wait() before job or error go.
  void start(const std::function<void()>& job, FirstError& error) {
    if (!running_) launch();
    {
      std::lock_guard lock(m_);
      job_ = &job;
      error_ = &error;
      done_ = false;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(m_);
    changed_.wait(lock, [this] { return done_; });
  }

 private:
  // Started on another core than the one the caller runs on: Linux puts a new thread on its
  // parent's core, where it waited for a turn while the parent worked and the other core
  // idled. Once started it may run anywhere this process may.
  void launch() {
    pthread_attr_t attr;
    if (const int rc = pthread_attr_init(&attr); rc != 0) throw ThreadFailure(rc);
    CPU_ZERO(&cores_);
    placed_ = false;
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof cores_, &cores_) == 0 &&
        CPU_ISSET(here, &cores_) && CPU_COUNT(&cores_) > 1) {
      cpu_set_t others = cores_;
      CPU_CLR(here, &others);
      placed_ = pthread_attr_setaffinity_np(&attr, sizeof others, &others) == 0;
    }
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, main, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw ThreadFailure(rc);
    (void)pthread_detach(thread);  // it lives as long as the process
    running_ = true;
    ++started;
  }
  static void* main(void* self) {
    static_cast<Helper*>(self)->serve();
    return nullptr;
  }
  [[noreturn]] void serve() {
    if (placed_) (void)sched_setaffinity(0, sizeof cores_, &cores_);
    for (;;) {
      std::unique_lock lock(m_);
      changed_.wait(lock, [this] { return job_ != nullptr; });
      const std::function<void()>& job = *job_;
      FirstError& error = *error_;
      lock.unlock();
      {
        const Working counted;
        try {
          job();
        } catch (...) {
          error.keep();
        }
      }
      lock.lock();
      job_ = nullptr;
      error_ = nullptr;
      done_ = true;
      lock.unlock();
      changed_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable changed_;
  const std::function<void()>* job_ = nullptr;  // the job handed over, until it is done
  FirstError* error_ = nullptr;
  bool done_ = true;
  bool running_ = false;  // the thread was started (by the caller holding owner)
  cpu_set_t cores_;       // where the process may run, for the thread once started
  bool placed_ = false;   // the thread was started elsewhere than on cores_
};

// Never destroyed: the helper thread waits on it until the process ends. A child made by
// fork has no helper thread, and starts its own when it needs one.
Helper*& the_helper() {
  static Helper* helper = [] {
    (void)pthread_atfork(nullptr, nullptr, [] { the_helper() = new Helper; });
    return new Helper;
  }();
  return helper;
}

// Both on this thread, here first, each to its end whatever the other throws (as on two).
void run_here(const std::function<void()>& here, const std::function<void()>& there) {
  const Working counted;
  FirstError error;
  for (const auto* f : {&here, &there}) {
    try {
      (*f)();
    } catch (...) {
      error.keep();
    }
  }
  error.rethrow();
}

}  // namespace

void run_both(const std::function<void()>& here, const std::function<void()>& there) {
  if (in_parallel || list_threads() <= 1) {
    run_here(here, there);
    return;
  }
  Helper& helper = *the_helper();
  std::unique_lock owned(helper.owner, std::try_to_lock);
  if (!owned) {  // another thread, outside any parallel call, has it
    run_here(here, there);
    return;
  }
  FirstError error;
  helper.start(there, error);
  {
    const Working counted;
    try {
      here();
    } catch (...) {
      error.keep();
    }
  }
  helper.wait();
  error.rethrow();
}

ThreadCounts thread_counts() noexcept {
  return {started.load(), most_working.load()};
}

}  // namespace maskery
