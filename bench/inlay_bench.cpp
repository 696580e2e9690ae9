// Speed of an inlay cut with finish pass and shoulder (six offsets) against
// its floor, the plain male cut of the same letters (one offset), timed one
// after the other in each iteration. The letters are those of the example
// sign "BOAT" (curves, sharp and concave corners, holes), 2.56 in tall, in
// rows of words on a sheet; basic tool 1/4 in, finish tool 1/8 in, gap and
// finish amount 0.01 in, shoulder 0.05 in. Argument: 0 male, 1 female.
// Figures: both times and the ratio inlay / plain.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "files/design_file.h"
#include "job_generator.h"
#include "model/object_lists.h"
#include "toolpaths/generation.h"

namespace orv {
namespace {

constexpr int kWordColumns = 8;
constexpr int kWordRows = 16;

// The example sign's letters, one word per cell of 10.5 x 3 in (user unit
// 0.01 in), without its mounting holes.
std::string Sheet() {
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"84in\" height=\"48in\" viewBox=\"0 0 8400 4800\">\n";
  char cell[128];
  for (int row = 0; row < kWordRows; ++row)
    for (int col = 0; col < kWordColumns; ++col) {
      std::snprintf(cell, sizeof cell, "<g transform=\"translate(%d %d) scale(0.85333)\">\n", col * 1050,
                    row * 300);
      s += cell;
      s += "<path d=\"M50 50 H200 C250 50 270 80 270 120 C270 150 255 170 235 180"
           " C265 190 280 215 280 260 C280 315 250 350 200 350 H50 Z"
           " M100 95 V155 H190 C210 155 220 145 220 125 C220 105 210 95 190 95 Z"
           " M100 200 V305 H195 C220 305 230 285 230 250 C230 215 220 200 195 200 Z\"/>\n"
           "<path d=\"M320 200 A130 150 0 1 0 580 200 A130 150 0 1 0 320 200 Z"
           " M370 200 A80 100 0 1 1 530 200 A80 100 0 1 1 370 200 Z\"/>\n"
           "<path d=\"M620 350 L715 50 H785 L880 350 H825 L805 280 H695 L675 350 Z M710 235 H790 L750 105 "
           "Z\"/>\n"
           "<polygon points=\"900,50 1150,50 1150,100 1050,100 1050,350 1000,350 1000,100 900,100\"/>\n"
           "</g>\n";
    }
  return s + "</svg>\n";
}

struct SheetRun {
  bench::SilentServices services;
  Session session{services, ConfigPaths{}};
  bool ok = false;
  SheetRun() {
    ResetObjectLists(session.doc.lists);
    const std::string svg = Sheet();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(svg.data()), svg.size());
    HandleHeap& heap = session.doc.lists.heap;
    ok = EnumerateDesignBytes(heap, bytes, [&](ObjectHandle h) {
           if (heap.Bytes(h)[0] == 0) return true;  // the header stays the reader's
           RecordRef(heap.Data(h)).Set(OF_VISIBLE | OF_SELECTED);
           return AppendToList(session.doc.lists, kDesignList, h);
         }) == kDesignOk;
  }

  // Seconds for one run of `p` on every letter; the paths made are counted
  // into `paths`, then taken away with the run's group.
  double Time(const ToolpathParams& p, uint32_t& paths) {
    ObjectLists& l = session.doc.lists;
    ToolpathParams run = p;
    const auto t0 = std::chrono::steady_clock::now();
    const int made = RunGeneration(session.doc, session.shell, session.services, session.settings, run, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(made);
    paths = l.path.count;
    for (uint32_t i = 0; i < l.path.count; ++i) RecordOf(l.heap, l.At(kPathList, i))->Set(OF_DELETED);
    PurgeDeleted(l, kPathList);
    l.heap.Free(LoadU16(run.bytes.data() + tp::kSourceObjects));
    for (uint32_t i = 0; i < l.group.count; ++i) l.heap.Free(l.At(kGroupList, i));
    l.group.count = 0;
    return seconds;
  }
};

void BM_InlayAgainstPlainCut(benchmark::State& state) {
  SheetRun sheet;
  if (!sheet.ok) {
    state.SkipWithError("the sheet did not import");
    return;
  }
  ToolpathParams plain;
  plain.SetKind(static_cast<int16_t>(state.range(0) == 0 ? tp::KIND_MALE : tp::KIND_FEMALE));
  plain.SetBasicTool({"1/4", 0.25});
  ToolpathParams inlay = plain;
  inlay.SetFinishTool({"1/8", 0.125});
  inlay.SetFinishCut(true);
  inlay.SetFinishAmount(0.01);
  inlay.SetInlay(true);
  inlay.SetGap(0.01);
  inlay.SetLipWidth(0.05);

  double plainSeconds = 0, inlaySeconds = 0;
  uint32_t plainPaths = 0, inlayPaths = 0;
  for (auto _ : state) {
    plainSeconds += sheet.Time(plain, plainPaths);
    inlaySeconds += sheet.Time(inlay, inlayPaths);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["shapes"] = static_cast<double>(sheet.session.doc.lists.design.count);
  state.counters["plain_ms"] = plainSeconds / n * 1000;
  state.counters["inlay_ms"] = inlaySeconds / n * 1000;
  state.counters["ratio"] = inlaySeconds / plainSeconds;
  state.counters["plain_paths"] = plainPaths;
  state.counters["inlay_paths"] = inlayPaths;
}
BENCHMARK(BM_InlayAgainstPlainCut)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
