// Speed of the cutting order: a generated sign of 20 000 paths (engraved,
// male with finish passes, cleared out with hatch lines) ordered by the
// organiser and by the plain scan, in the same run; and the same sign
// mounted (a hole drilled in every letter, a plaque outline cut through
// around them all, which must wait for everything). The jobs are generated
// afresh for every iteration, outside the timing, because organising
// reverses lines and rewrites link fields. The last line prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "model/path_links.h"
#include "output/path_organiser.h"
#include "output/path_organiser_reference.h"
#include "support/job_generator.h"

namespace orv {
namespace {

using Organise = ObjectHandle (*)(Document&, const ToolTable&, ObjectHandle);

std::map<std::string, double>& SecondsPerRun() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void Run(benchmark::State& state, Organise organise, const char* name, bool mounted = false) {
  bench::SilentServices services;
  bench::SignJobSpec spec;
  spec.targetPaths = static_cast<size_t>(state.range(0));
  spec.mounted = mounted;
  double total = 0;
  size_t paths = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
    paths = bench::GenerateSignJob(session, spec).paths;
    const ObjectHandle candidates = bench::PathCandidates(session);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const ObjectHandle ordered = organise(session.doc, session.tools, candidates);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(ordered);
  }
  state.counters["paths"] = static_cast<double>(paths);
  state.counters["paths_per_s"] =
      benchmark::Counter(static_cast<double>(paths), benchmark::Counter::kIsIterationInvariantRate);
  SecondsPerRun()[name + std::to_string(state.range(0))] = total / static_cast<double>(state.iterations());
}

// The link pass alone, which both of them run first.
void LinkPass(benchmark::State& state) {
  bench::SilentServices services;
  bench::SignJobSpec spec;
  spec.targetPaths = static_cast<size_t>(state.range(0));
  Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
  bench::GenerateSignJob(session, spec);
  const ObjectHandle candidates = bench::PathCandidates(session);
  for (auto _ : state) OrganiseLibrary(session.doc.lists.heap, candidates);
}

void Organiser(benchmark::State& state) { Run(state, &OrganisePaths, "organiser"); }
void PlainScan(benchmark::State& state) { Run(state, &reference::OrganisePaths, "scan"); }
void OrganiserMounted(benchmark::State& state) { Run(state, &OrganisePaths, "organisermounted", true); }
void PlainScanMounted(benchmark::State& state) { Run(state, &reference::OrganisePaths, "scanmounted", true); }

BENCHMARK(LinkPass)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(Organiser)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScan)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(OrganiserMounted)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainScanMounted)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& s = orv::SecondsPerRun();
  for (const char* n : {"2000", "20000", "mounted5000"}) {
    const auto fast = s.find(std::string("organiser") + n), plain = s.find(std::string("scan") + n);
    if (fast != s.end() && plain != s.end() && fast->second > 0)
      std::printf("%s paths: organiser %.4f s, plain scan %.4f s, %.1fx faster\n", n, fast->second,
                  plain->second, plain->second / fast->second);
  }
  return 0;
}
