#include "base/parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace orv {
namespace {

// Restores the machine's thread count whatever a test did.
struct Threads {
  explicit Threads(size_t limit) { SetWorkerLimit(limit); }
  ~Threads() { SetWorkerLimit(0); }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;
};

TEST(ParallelFor, EveryIndexOnceInRangesOfAtMostTheGrain) {
  struct Case {
    size_t n, grain, threads;
  };
  for (const Case c : {Case{0, 4, 0}, Case{1, 4, 0}, Case{5, 5, 0}, Case{1000, 7, 0}, Case{1000, 7, 1},
                       Case{1000, 1, 3}, Case{100000, 64, 0}}) {
    const Threads threads(c.threads);
    std::vector<std::atomic<int>> seen(c.n);
    std::atomic<bool> tooLong{false};
    ParallelFor(c.n, c.grain, [&](size_t begin, size_t end) {
      if (end - begin > c.grain || end <= begin) tooLong = true;
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    EXPECT_FALSE(tooLong) << c.n << " by " << c.grain;
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(seen[i], 1) << "index " << i << " of " << c.n;
  }
}

TEST(ParallelFor, AnExceptionReachesTheCallerAndThePoolGoesOn) {
  EXPECT_THROW(ParallelFor(1000, 10,
                           [](size_t begin, size_t) {
                             if (begin == 500) throw std::runtime_error("range failed");
                           }),
               std::runtime_error);
  std::atomic<size_t> sum{0};
  ParallelFor(1000, 10, [&](size_t begin, size_t end) { sum += end - begin; });
  EXPECT_EQ(sum, 1000u);
}

TEST(ParallelFor, ALoopInsideARangeRunsInLine) {
  std::vector<std::atomic<int>> seen(100 * 50);
  ParallelFor(100, 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      ParallelFor(50, 5, [&](size_t b, size_t e) {
        for (size_t j = b; j < e; ++j) ++seen[i * 50 + j];
      });
  });
  for (const auto& s : seen) ASSERT_EQ(s, 1);
}

TEST(ParallelForOrdered, FollowUpsComeInOrderEachAfterItsRange) {
  for (const size_t threads : {size_t{0}, size_t{1}, size_t{2}}) {
    const Threads limit(threads);
    constexpr size_t kN = 997;
    std::vector<std::atomic<bool>> done(kN);
    std::vector<size_t> followed;
    bool outOfOrder = false;
    ParallelForOrdered(
        kN, 3,
        [&](size_t begin, size_t end) {
          for (size_t i = begin; i < end; ++i) done[i] = true;
        },
        [&](size_t begin, size_t end) {
          if (!followed.empty() && followed.back() != begin) outOfOrder = true;
          for (size_t i = begin; i < end; ++i)
            if (!done[i]) outOfOrder = true;
          followed.push_back(end);
          return true;
        });
    EXPECT_FALSE(outOfOrder) << threads << " threads";
    ASSERT_FALSE(followed.empty());
    EXPECT_EQ(followed.back(), kN);
  }
}

TEST(ParallelForOrdered, ALoopInsideAFollowUpRunsInLine) {
  // The follow-ups run while the loop holds the pool: a loop started there
  // must not wait for it, on one thread or many.
  for (const size_t threads : {size_t{0}, size_t{1}}) {
    const Threads limit(threads);
    std::atomic<size_t> inner{0};
    ParallelForOrdered(
        20, 1, [](size_t, size_t) {},
        [&](size_t, size_t) {
          ParallelFor(100, 10, [&](size_t begin, size_t end) { inner += end - begin; });
          return true;
        });
    EXPECT_EQ(inner, 20u * 100u) << threads << " threads";
  }
}

TEST(ParallelForOrdered, FalseStopsTheFollowUpsAndAnExceptionReachesTheCaller) {
  for (const size_t threads : {size_t{0}, size_t{1}}) {
    const Threads limit(threads);
    size_t calls = 0;
    ParallelForOrdered(
        100, 1, [](size_t, size_t) {},
        [&](size_t begin, size_t) {
          ++calls;
          return begin < 9;
        });
    EXPECT_EQ(calls, 10u) << threads << " threads";
    EXPECT_THROW(ParallelForOrdered(
                     100, 1,
                     [](size_t begin, size_t) {
                       if (begin == 40) throw std::runtime_error("range failed");
                     },
                     [](size_t, size_t) { return true; }),
                 std::runtime_error);
  }
}

TEST(WorkerCount, FollowsTheCpusTheProcessMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // Masks of the first one, two and three of the CPUs allowed now.
  cpu_set_t some;
  CPU_ZERO(&some);
  int allowed = 0;
  for (size_t cpu = 0; cpu < CPU_SETSIZE && allowed < 3; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &some);
    ++allowed;
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(WorkerCount(), static_cast<size_t>(allowed));
    {
      const Threads limited(2);  // a limit is taken as given
      EXPECT_EQ(WorkerCount(), 2u);
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(WorkerCount(), std::min<size_t>(16, static_cast<size_t>(CPU_COUNT(&all))));
}

}  // namespace
}  // namespace orv
