#include "base/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

namespace {

constexpr size_t kMaxWorkers = 16;
thread_local bool inRange = false;

// The CPUs this process may run on: fewer than the machine has under
// taskset or a container's limit, where more threads would only take turns.
size_t UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
  return std::max<unsigned>(1, std::thread::hardware_concurrency());
}

// Marks the thread as inside a range, also when the range throws, and
// restores what it was (ranges may run inside ranges).
struct InRange {
  InRange() : was_(inRange) { inRange = true; }
  ~InRange() { inRange = was_; }
  InRange(const InRange&) = delete;
  InRange& operator=(const InRange&) = delete;

 private:
  bool was_;
};

// An ordered loop on the calling thread alone: each range, then its
// follow-up. Both count as inside a range, so loops they start run in line
// (the pool may be held by this loop).
void RunInLine(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f,
               const std::function<bool(size_t, size_t)>& then) {
  const InRange mark;
  for (size_t begin = 0; begin < n; begin += grain) {
    const size_t end = std::min(n, begin + grain);
    f(begin, end);
    if (!then(begin, end)) return;
  }
}

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  size_t Count() {
    std::lock_guard lock(mutex_);
    return Wanted();
  }
  void SetLimit(size_t count) {
    std::lock_guard lock(runMutex_);
    std::lock_guard inner(mutex_);
    limit_ = count;
  }

  void Run(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f) {
    std::lock_guard run(runMutex_);  // one parallel loop at a time
    Start(n, grain, f, /*callerTakes=*/true, nullptr);
    const size_t mine = Pull();
    std::unique_lock lock(mutex_);
    done_ += mine;
    Finish(lock);
  }

  void RunOrdered(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f,
                  const std::function<bool(size_t, size_t)>& then) {
    std::lock_guard run(runMutex_);
    grain = std::max<size_t>(grain, 1);
    const size_t chunks = (n + grain - 1) / grain;
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[chunks]);
    for (size_t c = 0; c < chunks; ++c) ready[c].store(false);
    if (!Start(n, grain, f, /*callerTakes=*/false, ready.get())) {
      // No helper to be had.
      {
        std::unique_lock lock(mutex_);
        Finish(lock);
      }
      RunInLine(n, grain, f, then);
      return;
    }
    std::exception_ptr thenFailure;
    for (size_t c = 0; c < chunks; ++c) {
      {
        std::unique_lock lock(mutex_);
        progress_.wait(lock, [&] { return ready[c].load() || failure_; });
        if (failure_) break;
      }
      const size_t begin = c * grain, end = std::min(n, begin + grain);
      bool goOn = false;
      try {
        const InRange mark;  // work started from `then` runs in line: the pool is busy
        goOn = then(begin, end);
      } catch (...) {
        thenFailure = std::current_exception();
      }
      if (!goOn) {
        next_.store(chunks_);  // the rest is not wanted
        break;
      }
    }
    std::unique_lock lock(mutex_);
    Finish(lock);  // helpers must be out of `f` before its captures go
    if (thenFailure) std::rethrow_exception(thenFailure);
  }

 private:
  size_t Wanted() const {
    const size_t count = limit_ == 0 ? UsableCpus() : limit_;
    return std::clamp<size_t>(count, 1, kMaxWorkers);
  }

  // Sets up a loop and wakes its helpers; false when there are none.
  bool Start(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f, bool callerTakes,
             std::atomic<bool>* ready) {
    grain = std::max<size_t>(grain, 1);
    const size_t chunks = (n + grain - 1) / grain;
    size_t helpers = 0;
    {
      std::unique_lock lock(mutex_);
      // A helper that woke late for the last loop may still be looking at it.
      finished_.wait(lock, [&] { return active_ == 0; });
      helpers = std::min(Wanted() - (callerTakes ? 1 : 0), chunks - (callerTakes ? 1 : 0));
      if (Wanted() == 1) helpers = 0;
      try {
        while (threads_.size() < helpers) threads_.emplace_back([this, id = threads_.size()] { Work(id); });
      } catch (const std::exception&) {
        helpers = threads_.size();  // no more threads to be had: use those there are
      }
      task_ = &f;
      ready_ = ready;
      n_ = n;
      grain_ = grain;
      chunks_ = helpers > 0 || callerTakes ? chunks : 0;
      next_.store(0);
      done_ = 0;
      failure_ = nullptr;
      helpers_ = helpers;
      ++generation_;
    }
    if (helpers > 0) wake_.notify_all();
    return helpers > 0;
  }

  void Finish(std::unique_lock<std::mutex>& lock) {
    // Helpers still inside Pull would read the next loop's fields.
    finished_.wait(lock, [&] { return (done_ == chunks_ || next_.load() >= chunks_) && active_ == 0; });
    task_ = nullptr;
    ready_ = nullptr;
    if (failure_) {
      std::exception_ptr e = failure_;
      failure_ = nullptr;
      std::rethrow_exception(e);
    }
  }

  // Takes ranges until none is left; returns how many it took.
  size_t Pull() {
    size_t taken = 0;
    const InRange mark;
    for (;;) {
      const size_t c = next_.fetch_add(1);
      if (c >= chunks_) break;
      ++taken;
      const size_t begin = c * grain_;
      const size_t end = std::min(n_, begin + grain_);
      try {
        (*task_)(begin, end);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        next_.store(chunks_);  // skip what is left
      }
      if (ready_) {
        {
          std::lock_guard lock(mutex_);
          ready_[c].store(true);
        }
        progress_.notify_all();
      }
    }
    return taken;
  }

  void Work(size_t id) {
    size_t seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && id < helpers_); });
      if (stopping_) return;
      seen = generation_;
      ++active_;
      lock.unlock();
      const size_t taken = Pull();
      lock.lock();
      done_ += taken;
      --active_;
      if (active_ == 0) finished_.notify_all();
    }
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, finished_, progress_;
  std::vector<std::thread> threads_;
  size_t limit_ = 0;
  bool stopping_ = false;
  const std::function<void(size_t, size_t)>* task_ = nullptr;
  std::atomic<bool>* ready_ = nullptr;
  size_t n_ = 0, grain_ = 1, chunks_ = 0, done_ = 0, helpers_ = 0, generation_ = 0, active_ = 0;
  std::atomic<size_t> next_{0};
  std::exception_ptr failure_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

size_t WorkerCount() { return ThePool().Count(); }

void SetWorkerLimit(size_t count) { ThePool().SetLimit(count); }

size_t GrainFor(size_t n, size_t least) {
  const size_t parts = WorkerCount() * 8;
  return std::max(least, (n + parts - 1) / parts);
}

void ParallelFor(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f) {
  if (n == 0) return;
  grain = std::max<size_t>(grain, 1);
  if (inRange || n <= grain) {
    for (size_t begin = 0; begin < n; begin += grain) f(begin, std::min(n, begin + grain));
    return;
  }
  ThePool().Run(n, grain, f);
}

void ParallelForOrdered(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f,
                        const std::function<bool(size_t, size_t)>& then) {
  if (n == 0) return;
  grain = std::max<size_t>(grain, 1);
  if (inRange) return RunInLine(n, grain, f, then);
  ThePool().RunOrdered(n, grain, f, then);
}

}  // namespace orv
