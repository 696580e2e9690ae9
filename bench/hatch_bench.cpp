// Speed of the hatch clipping and joining on a generated sign: about 300
// letter shapes, tool 1/16 in, overlap 10 % (step 0.05625 in), diagonals on
// against a boundary just beyond the letters.
//
// BM_HatchAgainstReference runs the indexed code and the plain all-pairs one
// on the same sign in one iteration and reports both times and their ratio;
// BM_HatchProduction times the indexed code alone on the sign and on one
// 4 x as large (twice the columns and twice the rows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "model/object_lists.h"
#include "sign_generator.h"
#include "support/recording_services.h"
#include "toolpaths/hatch_clip.h"
#include "toolpaths/hatch_join.h"

namespace orv {
namespace {

constexpr double kToolInches = 0.0625;
constexpr double kStep = kToolInches * 1000 * (1 - 0.10);

signgen::SignOptions Sign(int scale) {
  signgen::SignOptions o;
  o.letters = 300 * scale * scale;
  o.columns = 30 * scale;
  return o;
}

// The inputs of one run: the clip set in working form and the boundary.
struct Inputs {
  ObjectHandle clipSet = 0, boundary = 0;
  LineScales scales;
};

Inputs MakeInputs(ObjectLists& lists, const signgen::SignOptions& o) {
  Inputs in;
  in.clipSet = signgen::MakeClipSet(lists.heap, signgen::SignOutlines(o), true, kStep, 1000, in.scales);
  signgen::SignOptions grown = o;
  grown.letterWidth += 40;
  grown.letterHeight += 40;
  grown.gap -= 40;
  grown.originX -= 20;
  grown.originY -= 20;
  std::vector<ObjectHandle> bounds;
  for (const Outline& c : signgen::SignOutlines(grown))
    bounds.push_back(BuildRecord(lists.heap, {c}, 20, 0, 0));
  in.boundary = lists.heap.Alloc((bounds.size() + 1) * sizeof(ObjectHandle));
  for (size_t i = 0; i < bounds.size(); ++i) StoreU16(lists.heap.Data(in.boundary) + 2 * i, bounds[i]);
  ToWorkingForm(lists.heap, in.boundary);
  return in;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Outcome {
  size_t paths = 0;
  double clipSeconds = 0, joinSeconds = 0;
};

// Clipping with classification, then joining.
template <bool kReference>
Outcome Run(ObjectLists& lists, const Inputs& in) {
  testing::RecordingServices services;
  HandleHeap& heap = lists.heap;
  Outcome out;
  auto t = std::chrono::steady_clock::now();
  if constexpr (kReference) {
    reference::SplitAtCrossings(heap, in.clipSet, services);
    reference::ClassifyHatchLines(heap, in.clipSet);
  } else {
    SplitAtCrossings(heap, in.clipSet, services);
    ClassifyHatchLines(heap, in.clipSet);
  }
  out.clipSeconds = Seconds(t);
  std::vector<ObjectHandle> lines;
  const uint32_t n = HandleCount(heap, in.clipSet);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle h = HandleAt(heap, in.clipSet, i);
    if (CleanoutMark(heap.Bytes(h)) == CM_LINE) lines.push_back(h);
  }
  const ObjectHandle list = heap.Alloc((lines.size() + 1) * sizeof(ObjectHandle));
  for (size_t i = 0; i < lines.size(); ++i) StoreU16(heap.Data(list) + 2 * i, lines[i]);
  FromWorkingForm(heap, list);
  t = std::chrono::steady_clock::now();
  const JoinSettings settings{kToolInches, true, in.scales};
  if constexpr (kReference)
    reference::JoinHatchPieces(lists, services, settings, true, list, 1, in.boundary);
  else
    JoinHatchPieces(lists, services, settings, true, list, 1, in.boundary);
  out.joinSeconds = Seconds(t);
  out.paths = HandleCount(heap, lists.path.block);
  return out;
}

void BM_HatchAgainstReference(benchmark::State& state) {
  Outcome fast, plain;
  for (auto _ : state) {
    ObjectLists a, b;
    ResetObjectLists(a);
    ResetObjectLists(b);
    const Inputs ia = MakeInputs(a, Sign(1)), ib = MakeInputs(b, Sign(1));
    fast = Run<false>(a, ia);
    plain = Run<true>(b, ib);
    if (plain.paths != fast.paths) state.SkipWithError("the reference made other paths");
  }
  const double production = fast.clipSeconds + fast.joinSeconds;
  const double reference = plain.clipSeconds + plain.joinSeconds;
  state.counters["production_s"] = production;
  state.counters["reference_s"] = reference;
  state.counters["ratio"] = reference / production;
  state.counters["clip_ratio"] = plain.clipSeconds / fast.clipSeconds;
  state.counters["join_ratio"] = plain.joinSeconds / fast.joinSeconds;
  state.counters["paths"] = static_cast<double>(fast.paths);
}
BENCHMARK(BM_HatchAgainstReference)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HatchProduction(benchmark::State& state) {
  Outcome out;
  double clip = 0, join = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ObjectLists lists;
    ResetObjectLists(lists);
    const Inputs in = MakeInputs(lists, Sign(static_cast<int>(state.range(0))));
    state.ResumeTiming();
    out = Run<false>(lists, in);
    clip += out.clipSeconds;
    join += out.joinSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["clip_ms"] = 1000 * clip / n;
  state.counters["join_ms"] = 1000 * join / n;
  state.counters["paths"] = static_cast<double>(out.paths);
}
BENCHMARK(BM_HatchProduction)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
