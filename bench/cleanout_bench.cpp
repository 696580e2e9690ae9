// Speed of a whole cleanout run (offsets, hatch lines, clipping, joining,
// storing the paths) on a generated sign: about 300 letter shapes, tool
// 1/16 in, overlap 10 %, safety distance 10 %, horizontal hatching.
//
// BM_CleanoutAgainstReference runs the production clipping and joining and
// the plain all-pairs reference on the same sign in one iteration and
// reports both times and their ratio. BM_CleanoutProduction times the
// production code alone on the sign and on one 4 x as large (twice the
// columns, twice the rows), for the growth from one to the other.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "app/session.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "sign_generator.h"
#include "support/recording_services.h"
#include "toolpaths/cleanout.h"

namespace orv {
namespace {

signgen::SignOptions Sign(int scale) {
  signgen::SignOptions o;
  o.letters = 300 * scale * scale;
  o.columns = 30 * scale;
  return o;
}

// A document holding the sign, every contour a selected shape of its own
// (the offset engine finds the holes by their nesting), and the cleanout's
// parameters.
struct SignRun {
  explicit SignRun(const signgen::SignOptions& o) : session(services, ConfigPaths{}) {
    ResetObjectLists(session.doc.lists);
    for (const Outline& contour : signgen::SignOutlines(o)) {
      const ObjectHandle h =
          BuildRecord(session.doc.lists.heap, {contour}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, 0);
      if (h) AppendToList(session.doc.lists, kDesignList, h);
    }
    ToolpathParams& p = params;
    p.SetKind(static_cast<int16_t>(tp::KIND_CLEANOUT));
    p.SetBasicTool({"1/16 straight", 0.0625});
    p.SetOverlap(10);
    p.SetSafetyDistance(10);
    p.SetDirection(kDirectionHorizontal);
    p.SetUseDiagonals(true);
  }

  // Seconds for one cleanout; the paths made are counted into `paths`.
  double Time(HatchAlgorithms algorithms, uint32_t& paths) {
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = GenerateCleanoutUsing(session.doc, session.services, params, true, algorithms);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ok);
    paths = session.doc.lists.path.count;
    return std::chrono::duration<double>(t1 - t0).count();
  }

  testing::RecordingServices services;
  Session session;
  ToolpathParams params;
};

void BM_CleanoutAgainstReference(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SignRun production(Sign(1)), reference(Sign(1));
    state.ResumeTiming();
    uint32_t pathsProduction = 0, pathsReference = 0;
    const double tp = production.Time(HatchAlgorithms::kProduction, pathsProduction);
    const double tr = reference.Time(HatchAlgorithms::kReference, pathsReference);
    state.counters["production_s"] = tp;
    state.counters["reference_s"] = tr;
    state.counters["ratio"] = tr / tp;
    state.counters["paths"] = pathsProduction;
    state.counters["same_path_count"] = pathsProduction == pathsReference ? 1 : 0;
  }
}
BENCHMARK(BM_CleanoutAgainstReference)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CleanoutProduction(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SignRun run(Sign(scale));
    state.ResumeTiming();
    uint32_t paths = 0;
    state.counters["seconds"] = run.Time(HatchAlgorithms::kProduction, paths);
    state.counters["paths"] = paths;
  }
}
BENCHMARK(BM_CleanoutProduction)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
