// Big jobs, whole generation runs through the driver:
//
//   BM_MaleCutOnCores, BM_CleanoutOnCores: a male cut of 16 000 letters and a
//   cleanout of 4000, each run on one thread and on all the process may use,
//   in the same iteration. `speedup` (one thread / all) stands beside its
//   floor `floor` = 0.6 x threads (threads capped at 8).
//   BM_Cleanout4x8Feet: a 4 x 8 ft sign of 6912 letters hatched with a
//   1/16 in tool; BM_InlaySheet: a 192 x 96 in sheet of 6144 letters cut male
//   with inlay, finish pass and shoulder. Both report seconds and the peak
//   memory the run added (MB), so that regressions show.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/parallel.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "sign_generator.h"
#include "support/recording_services.h"
#include "toolpaths/generation.h"

namespace orv {
namespace {

// Rows of letters `columns` wide; sizes in world units (thousandths of an inch).
signgen::SignOptions Letters(int letters, int columns, double width, double height, double gap) {
  signgen::SignOptions o;
  o.letters = letters;
  o.columns = columns;
  o.letterWidth = width;
  o.letterHeight = height;
  o.gap = gap;
  return o;
}

ToolpathParams MaleCut() {
  ToolpathParams p;
  p.SetKind(static_cast<int16_t>(tp::KIND_MALE));
  p.SetBasicTool({"1/4", 0.25});
  return p;
}

ToolpathParams InlayCut() {
  ToolpathParams p = MaleCut();
  p.SetFinishTool({"1/8", 0.125});
  p.SetFinishCut(true);
  p.SetInlay(true);
  p.SetGap(0.01);
  p.SetFinishAmount(0.01);
  p.SetLipWidth(0.05);
  return p;
}

ToolpathParams Cleanout(double tool) {
  ToolpathParams p;
  p.SetKind(static_cast<int16_t>(tp::KIND_CLEANOUT));
  p.SetBasicTool({"cleanout", tool});
  p.SetOverlap(10);
  p.SetSafetyDistance(10);
  p.SetDirection(kDirectionHorizontal);
  p.SetUseDiagonals(true);
  return p;
}

// A document holding the sign, every contour a selected shape of its own.
struct Job {
  explicit Job(const signgen::SignOptions& o) : session(services, ConfigPaths{}) {
    ResetObjectLists(session.doc.lists);
    for (const Outline& contour : signgen::SignOutlines(o)) {
      const ObjectHandle h =
          BuildRecord(session.doc.lists.heap, {contour}, PT_SHAPE, OF_VISIBLE | OF_SELECTED, 0);
      if (h) AppendToList(session.doc.lists, kDesignList, h);
    }
  }
  // Seconds for one new run of `p`.
  double Run(ToolpathParams p) {
    const auto t0 = std::chrono::steady_clock::now();
    const int made = RunGeneration(session.doc, session.shell, session.services, session.settings, p, true);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(made);
    paths = session.doc.lists.path.count;
    return std::chrono::duration<double>(t1 - t0).count();
  }
  testing::RecordingServices services;
  Session session;
  uint32_t paths = 0;
};

// Kilobytes of the process's peak resident memory since the last reset.
double PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}
double ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}
// Starts a new peak at the memory resident now, once what earlier runs freed
// has gone back to the system.
void ResetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void OnCores(benchmark::State& state, const signgen::SignOptions& sign, const ToolpathParams& p) {
  const size_t threads = std::min<size_t>(WorkerCount(), 8);
  for (auto _ : state) {
    Job one(sign), many(sign);
    SetWorkerLimit(1);
    const double t1 = one.Run(p);
    SetWorkerLimit(threads);
    const double tn = many.Run(p);
    SetWorkerLimit(0);
    state.counters["one_thread_s"] = t1;
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["all_threads_s"] = tn;
    state.counters["speedup"] = t1 / tn;
    state.counters["floor"] = 0.6 * static_cast<double>(threads);
    state.counters["paths"] = many.paths;
    state.counters["same_path_count"] = one.paths == many.paths ? 1 : 0;
  }
}

void BM_MaleCutOnCores(benchmark::State& state) {
  OnCores(state, Letters(16000, 160, 1400, 2000, 300), MaleCut());
}
BENCHMARK(BM_MaleCutOnCores)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CleanoutOnCores(benchmark::State& state) {
  OnCores(state, Letters(4000, 80, 1400, 2000, 300), Cleanout(0.0625));
}
BENCHMARK(BM_CleanoutOnCores)->Iterations(1)->Unit(benchmark::kSecond);

void BigJob(benchmark::State& state, const signgen::SignOptions& sign, const ToolpathParams& p) {
  for (auto _ : state) {
    Job job(sign);
    ResetPeak();
    const double before = ResidentKb();
    state.counters["seconds"] = job.Run(p);
    state.counters["peak_mb"] = (PeakKb() - before) / 1024;
    state.counters["letters"] = sign.letters;
    state.counters["paths"] = job.paths;
  }
}

// 128 x 54 letters of 0.6 x 0.8 in, 0.1 in apart: about 90 x 48 in.
void BM_Cleanout4x8Feet(benchmark::State& state) {
  BigJob(state, Letters(6912, 128, 600, 800, 100), Cleanout(0.0625));
}
BENCHMARK(BM_Cleanout4x8Feet)->Iterations(1)->Unit(benchmark::kSecond);

// 96 x 64 letters of 1.5 x 1.2 in, 0.3 in apart: about 173 x 96 in.
void BM_InlaySheet(benchmark::State& state) { BigJob(state, Letters(6144, 96, 1500, 1200, 300), InlayCut()); }
BENCHMARK(BM_InlaySheet)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
