// Speed of a male generation run on a sign of 300 letters (outlines and holes
// as shapes of their own): the driver with its bookkeeping, with inlay and
// finish cut (six offsets), and with lead-in/out, beside the floor of the
// same single offset called on the engine directly. The ratio driver / floor
// of the one-pass run is what the driver adds around the engine.
#include <benchmark/benchmark.h>

#include <vector>

#include "job_generator.h"
#include "model/object_lists.h"
#include "platform/offset_engine.h"
#include "sign_generator.h"
#include "toolpaths/generation.h"

namespace orv {
namespace {

struct Sign {
  bench::SilentServices services;
  Session session{services, ConfigPaths{}};
  Sign() {
    ResetObjectLists(session.doc.lists);
    for (const Outline& o : signgen::SignOutlines({})) {
      const ObjectHandle h = BuildRecord(session.doc.lists.heap, {o}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, 0);
      if (h) AppendToList(session.doc.lists, kDesignList, h);
    }
  }
};

enum Variant { kOnePass, kInlayFinish, kLeads };

void RunMale(benchmark::State& state, Variant v) {
  Sign sign;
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
  for (auto _ : state) {
    state.PauseTiming();
    s.generationParams = p;
    state.ResumeTiming();
    benchmark::DoNotOptimize(RunGeneration(s, true));
    state.PauseTiming();
    // Next round from the same sign: the run's paths, group and member list go.
    ObjectLists& l = s.doc.lists;
    for (uint32_t i = 0; i < l.path.count; ++i) RecordOf(l.heap, l.At(kPathList, i))->Set(OF_DELETED);
    l.heap.Free(LoadU16(s.generationParams.bytes.data() + tp::kSourceObjects));
    PurgeDeleted(l, kPathList);
    for (uint32_t i = 0; i < l.group.count; ++i) l.heap.Free(l.At(kGroupList, i));
    l.group.count = 0;
    state.ResumeTiming();
  }
  state.counters["shapes"] = static_cast<double>(s.doc.lists.design.count);
}

void BM_DriverMaleOnePass(benchmark::State& state) { RunMale(state, kOnePass); }
void BM_DriverMaleInlayFinishShoulder(benchmark::State& state) { RunMale(state, kInlayFinish); }
void BM_DriverMaleWithLeads(benchmark::State& state) { RunMale(state, kLeads); }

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

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
