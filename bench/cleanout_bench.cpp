// Speed of a whole cleanout run (offsets, hatch lines, clipping, joining,
// storing the paths) on a generated sign: about 300 letter shapes, tool
// 1/16 in, overlap 10 %, safety distance 10 %, horizontal hatching.
//
// BM_CleanoutAgainstClipper is the floor of the whole run: a sign of 1000
// letters 2.56 in high cleared with a 1/4 in tool, beside bare Clipper
// clipping the same hatch lines to the same clip contours (flattened to
// integer polygons beforehand, outside the time), in one run.
//
// BM_CleanoutAgainstReference runs the production clipping and joining and
// the plain all-pairs reference on the same sign in one iteration and
// reports both times and their ratio. BM_CleanoutProduction times the
// production code alone on the sign and on one 4 x as large (twice the
// columns, twice the rows), for the growth from one to the other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/bytes.h"
#include "clipper_path.h"
#include "geometry/bezier_flattener.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"
#include "sign_generator.h"
#include "support/recording_services.h"
#include "toolpaths/cleanout.h"
#include "toolpaths/offset_engine.h"

namespace orv {
namespace {

signgen::SignOptions Sign(int scale) {
  signgen::SignOptions o;
  o.letters = 300 * scale * scale;
  o.columns = 30 * scale;
  return o;
}

// 1000 letters 2.56 in high (the generator's letters scaled by 1.28), 40 to a row.
signgen::SignOptions LargeLetters() {
  signgen::SignOptions o;
  o.letters = 1000;
  o.columns = 40;
  o.letterWidth = 1400 * 1.28;
  o.letterHeight = 2000 * 1.28;
  o.gap = 300 * 1.28;
  return o;
}

// A document holding the sign, every contour a selected shape of its own
// (the offset engine finds the holes by their nesting), and the cleanout's
// parameters.
struct SignRun {
  explicit SignRun(const signgen::SignOptions& o, double toolInches = 0.0625)
      : session(services, ConfigPaths{}) {
    ResetObjectLists(session.doc.lists);
    for (const Outline& contour : signgen::SignOutlines(o)) {
      const ObjectHandle h =
          BuildRecord(session.doc.lists.heap, {contour}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, 0);
      if (h) AppendToList(session.doc.lists, kDesignList, h);
    }
    ToolpathParams& p = params;
    p.SetKind(static_cast<int16_t>(tp::KIND_CLEANOUT));
    p.SetBasicTool({"straight", toolInches});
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

  // A 32-bit FNV-1a hash of the bytes of every path, in list order: two
  // builds that print the same made the same paths.
  uint32_t PathsHash() const {
    uint32_t hash = 2166136261u;
    const ObjectLists& lists = session.doc.lists;
    for (uint32_t i = 0; i < lists.path.count; ++i)
      for (const uint8_t b : lists.heap.Bytes(lists.At(kPathList, i))) hash = (hash ^ b) * 16777619u;
    return hash;
  }
  std::string HashLabel() const {
    char text[32];
    std::snprintf(text, sizeof text, "paths_hash=%08x", PathsHash());
    return text;
  }

  testing::RecordingServices services;
  Session session;
  ToolpathParams params;
};

// The floor's input: the run's clip contours (the shapes shrunk by the tool
// radius, then by the safety distance) and its hatch lines, as Clipper paths.
struct ClipperHatch {
  ClipperLib::Paths contours, lines;
};

ClipperHatch HatchForClipper(SignRun& run) {
  HandleHeap& heap = run.session.doc.lists.heap;
  const double r = run.params.BasicTool().size / 2;
  const double safety = r * run.params.SafetyDistance() * 0.02;
  const ObjectHandle shapes = heap.Alloc((run.session.doc.lists.design.count + 1) * sizeof(ObjectHandle));
  for (uint32_t i = 0; i < run.session.doc.lists.design.count; ++i)
    StoreU16(heap.Data(shapes) + 2 * i, run.session.doc.lists.At(kDesignList, i));
  OffsetRequest request;
  request.input = shapes;
  request.distance = -r;
  OffsetContours(heap, request);
  const ObjectHandle boundary = request.output;
  request = {};
  request.input = boundary;
  request.distance = -safety;
  OffsetContours(heap, request);
  const ObjectHandle clip = request.output;
  ClipperHatch out;
  for (uint32_t i = 0; i < HandleCount(heap, clip); ++i)
    out.contours.push_back(bench::FlattenedPath(heap, HandleAt(heap, clip, i)));
  WorldBox box;
  ListExtents(heap, clip, box);
  LineScales scales;
  const ObjectHandle lines = MakeHatchLines(heap, true, box.minX * 0.001, box.minY * 0.001, box.maxX * 0.001,
                                            box.maxY * 0.001, r, HatchFactor(run.params.Overlap()), scales);
  for (uint32_t i = 0; i < HandleCount(heap, lines); ++i)
    out.lines.push_back(bench::FlattenedPath(heap, HandleAt(heap, lines, i)));
  FreeHandleList(heap, lines);
  FreeHandleList(heap, clip);
  FreeHandleList(heap, boundary);
  heap.Free(shapes);
  return out;
}

// Each side is timed three times in the run and its fastest time kept, so
// that a busy machine disturbs the ratio less.
void BM_CleanoutAgainstClipper(benchmark::State& state) {
  for (auto _ : state) {
    double cleanout = INFINITY, floor = INFINITY;
    uint32_t paths = 0;
    size_t pieces = 0;
    std::string label;
    for (int round = 0; round < 3; ++round) {
      state.PauseTiming();
      SignRun run(LargeLetters(), 0.25);
      const ClipperHatch hatch = HatchForClipper(run);
      state.ResumeTiming();
      cleanout = std::min(cleanout, run.Time(HatchAlgorithms::kProduction, paths));
      label = run.HashLabel();
      const auto t0 = std::chrono::steady_clock::now();
      ClipperLib::Clipper clipper;
      clipper.AddPaths(hatch.lines, ClipperLib::ptSubject, false);
      clipper.AddPaths(hatch.contours, ClipperLib::ptClip, true);
      ClipperLib::PolyTree tree;
      clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
      ClipperLib::Paths cut;
      ClipperLib::OpenPathsFromPolyTree(tree, cut);
      floor = std::min(floor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      benchmark::DoNotOptimize(cut.data());
      pieces = cut.size();
    }
    state.counters["cleanout_s"] = cleanout;
    state.counters["floor_s"] = floor;
    state.counters["ratio"] = cleanout / floor;
    state.counters["paths"] = paths;
    state.counters["floor_pieces"] = static_cast<double>(pieces);
    state.SetLabel(label);
  }
}
BENCHMARK(BM_CleanoutAgainstClipper)->Iterations(1)->Unit(benchmark::kSecond);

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
    state.SetLabel(run.HashLabel());
  }
}
BENCHMARK(BM_CleanoutProduction)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
