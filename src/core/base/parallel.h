#pragma once
// Work spread over the machine's cores: one pool of threads for the whole
// program, used for large imports and for offsetting. The caller takes part
// and waits; results are written to per-index slots, so the outcome never
// depends on how the work was split.
#include <cstddef>
#include <functional>

namespace orv {

// How many threads parallel work uses, the caller included (at least 1).
size_t WorkerCount();
// `count` threads, the caller included (up to 16), taken as given, so that
// tests can compare one thread with many on any machine; 0 restores as many
// as the process may run on (its CPU affinity).
void SetWorkerLimit(size_t count);

// Calls f(begin, end) on disjoint ranges that together cover [0, n), each at
// most `grain` long, on the pool's threads and the caller's. Returns when all
// are done; an exception from any range is rethrown here (the other ranges
// may then not have run). Called from inside a range, it runs in line.
void ParallelFor(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f);

// As ParallelFor, but the caller takes no range: it calls then(begin, end)
// for each range in order, each as soon as it is done, while the others go
// on. `then` returning false stops the loop (ranges not begun are dropped).
// An exception from `f` ends the loop and is rethrown here.
void ParallelForOrdered(size_t n, size_t grain, const std::function<void(size_t, size_t)>& f,
                        const std::function<bool(size_t, size_t)>& then);

// A grain giving each thread several ranges of [0, n), none below `least`.
size_t GrainFor(size_t n, size_t least = 64);

}  // namespace orv
