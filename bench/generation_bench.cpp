// Speed of a male generation run on a sign of 300 letters (outlines and holes
// as shapes of their own): the driver with its bookkeeping, with inlay and
// finish cut (six offsets), and with lead-in/out, beside the floor of the
// same single offset called on the engine directly. The ratio driver / floor
// of the one-pass run is what the driver adds around the engine.
//
// Beside the sign, one large outline: a star of 12 000 nodes (6000 narrow
// points 2 inches deep on a 10-inch circle), cut male with and without
// lead-in/out. Its offset overlaps itself some fifty times over, and its
// contour needs a working form of more than 64 KB for the lead's side test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "job_generator.h"
#include "model/object_lists.h"
#include "sign_generator.h"
#include "toolpaths/generation.h"
#include "toolpaths/offset_engine.h"

namespace orv {
namespace {

// A star of `points` narrow points: outer radius 5 in, inner 3 in.
Outline Star(int points) {
  Outline o;
  o.closed = true;
  const auto at = [&](int i) {
    const double a = std::numbers::pi * i / points, r = i % 2 ? 3000.0 : 5000.0;
    return WorldPoint{std::round(6000 + r * std::cos(a)), std::round(6000 + r * std::sin(a))};
  };
  o.start = at(0);
  for (int i = 1; i <= 2 * points; ++i) o.segments.push_back({false, {}, {}, at(i % (2 * points))});
  return o;
}

struct Sign {
  bench::SilentServices services;
  Session session{services, ConfigPaths{}};
  explicit Sign(bool star = false) {
    ResetObjectLists(session.doc.lists);
    for (const Outline& o : star ? std::vector<Outline>{Star(6000)} : signgen::SignOutlines({})) {
      const ObjectHandle h = BuildRecord(session.doc.lists.heap, {o}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, 0);
      if (h) AppendToList(session.doc.lists, kDesignList, h);
    }
  }
};

enum Variant { kOnePass, kInlayFinish, kLeads };

void RunMale(benchmark::State& state, Variant v, bool star = false) {
  Sign sign(star);
  Session& s = sign.session;
  ToolpathParams p;
  p.SetKind(static_cast<int16_t>(tp::KIND_MALE));
  p.SetBasicTool({"1/4", 0.25});
  p.SetFinishTool({"1/8", 0.125});
  p.SetFinishCut(v == kInlayFinish);
  p.SetInlay(v == kInlayFinish);
  p.SetGap(0.01);
  p.SetFinishAmount(0.01);
  p.SetLipWidth(0.05);
  p.SetLeadInOut(v == kLeads);
  uint32_t made = 0;
  ToolpathParams run;
  for (auto _ : state) {
    state.PauseTiming();
    run = p;
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunGeneration(s.doc, s.shell, s.services, s.settings, run, true));
    state.PauseTiming();
    // Next round from the same sign: the run's paths, group and member list go.
    ObjectLists& l = s.doc.lists;
    made = l.path.count;
    for (uint32_t i = 0; i < l.path.count; ++i) RecordOf(l.heap, l.At(kPathList, i))->Set(OF_DELETED);
    l.heap.Free(LoadU16(run.bytes.data() + tp::kSourceObjects));
    PurgeDeleted(l, kPathList);
    for (uint32_t i = 0; i < l.group.count; ++i) l.heap.Free(l.At(kGroupList, i));
    l.group.count = 0;
    state.ResumeTiming();
  }
  state.counters["shapes"] = static_cast<double>(s.doc.lists.design.count);
  state.counters["paths"] = static_cast<double>(made);
}

void BM_DriverMaleOnePass(benchmark::State& state) { RunMale(state, kOnePass); }
void BM_DriverMaleInlayFinishShoulder(benchmark::State& state) { RunMale(state, kInlayFinish); }
void BM_DriverMaleWithLeads(benchmark::State& state) { RunMale(state, kLeads); }
void BM_StarMaleOnePass(benchmark::State& state) { RunMale(state, kOnePass, true); }
void BM_StarMaleWithLeads(benchmark::State& state) { RunMale(state, kLeads, true); }

// The floor: the one offset of the one-pass run, on the engine directly.
void BM_EngineOffsetOnly(benchmark::State& state) {
  Sign sign;
  HandleHeap& heap = sign.session.doc.lists.heap;
  const ObjectHandle work = SelectedSublist(heap, sign.session.doc.lists.design.block);
  for (auto _ : state) {
    OffsetRequest r;
    r.input = work;
    r.distance = 0.125;
    benchmark::DoNotOptimize(OffsetContours(heap, r));
    state.PauseTiming();
    FreeHandleList(heap, r.output);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_EngineOffsetOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverMaleOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverMaleWithLeads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriverMaleInlayFinishShoulder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarMaleOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarMaleWithLeads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
