// Speed of the editing commands on large documents: Undo over a generated
// sign of 20 000 paths (one pass per list against deleting each new record
// by handle, in the same run; the last line prints the ratio), a step and
// repeat up to the 999-record limit, and a copy and paste of a stream near
// the clipboard's 64 KB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "edit/clipboard.h"
#include "edit/editing.h"
#include "edit/repeats.h"
#include "support/job_generator.h"

namespace orv {
namespace {

std::map<std::string, double>& SecondsPerRun() {
  static std::map<std::string, double> seconds;
  return seconds;
}

// Every path of the sign selected and marked new: what an Undo of a large
// paste or generation finds.
void MarkAllPathsNew(Session& s) {
  ObjectLists& l = s.doc.lists;
  for (uint32_t i = 0; i < l.path.count; ++i) RecordRef(l.heap.Data(l.At(kPathList, i))).Set(OF_NEW);
}

// The plain form: each new record selected and deleted by handle.
void UndoByHandle(Document& doc) {
  ObjectLists& l = doc.lists;
  for (uint16_t kind : {kDesignList, kPathList})
    for (uint32_t i = 0; i < l.ListOf(kind)->count; ++i) {
      const ObjectHandle h = l.At(kind, i);
      RecordRef r(l.heap.Data(h));
      if (!r.Has(OF_NEW)) continue;
      r.Set(OF_SELECTED);
      DeleteSelected(l, kind, h);
    }
}

void RunUndo(benchmark::State& state, void (*undo)(Document&), const char* name) {
  bench::SilentServices services;
  bench::SignJobSpec spec;
  spec.targetPaths = static_cast<size_t>(state.range(0));
  double total = 0;
  size_t paths = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
    paths = bench::GenerateSignJob(session, spec).paths;
    MarkAllPathsNew(session);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    undo(session.doc);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["paths"] = static_cast<double>(paths);
  SecondsPerRun()[name + std::to_string(state.range(0))] = total / static_cast<double>(state.iterations());
}

void BM_UndoOnePass(benchmark::State& state) { RunUndo(state, &Undo, "one pass "); }
void BM_UndoByHandle(benchmark::State& state) { RunUndo(state, &UndoByHandle, "by handle "); }
BENCHMARK(BM_UndoOnePass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoByHandle)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// 111 letters of a sign in a 3 x 3 grid: 999 records, the limit.
void BM_RepeatToTheLimit(benchmark::State& state) {
  bench::SilentServices services;
  bench::SignJobSpec spec;
  spec.targetPaths = 2000;
  size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
    bench::GenerateSignJob(session, spec);
    ObjectLists& l = session.doc.lists;
    DeselectAll(l, kDesignList);
    DeselectAll(l, kPathList);
    for (uint32_t i = 0; i < l.design.count && i < 111; ++i)
      RecordRef(l.heap.Data(l.At(kDesignList, i))).Set(OF_SELECTED);
    RepeatSettings r;
    r.xRepeats = 3;
    r.yRepeats = 3;
    const uint32_t before = l.design.count;
    state.ResumeTiming();
    benchmark::DoNotOptimize(RepeatSelection(session.doc, session.shell, session.services, r));
    made = l.design.count - before;
  }
  state.counters["copies"] = static_cast<double>(made);
}
BENCHMARK(BM_RepeatToTheLimit)->Unit(benchmark::kMillisecond);

// A clipboard that keeps what it is given.
class ClipServices : public bench::SilentServices {
 public:
  bool PutClipboard(std::string_view, std::span<const uint8_t> b) override {
    block.assign(b.begin(), b.end());
    return true;
  }
  std::optional<std::vector<uint8_t>> GetClipboard(std::string_view) override { return block; }
  std::vector<uint8_t> block;
};

void BM_CopyAndPaste(benchmark::State& state) {
  ClipServices services;
  Session session(services, ConfigPathsFor("/nonexistent-orvane-bench"));
  bench::SignJobSpec spec;
  spec.targetPaths = 20000;
  bench::GenerateSignJob(session, spec);
  ObjectLists& l = session.doc.lists;
  // Select paths in list order while the stream stays below 64 KB.
  DeselectAll(l, kDesignList);
  DeselectAll(l, kPathList);
  for (uint32_t i = 0; i < l.path.count; ++i) {
    RecordRef r(l.heap.Data(l.At(kPathList, i)));
    r.Set(OF_SELECTED);
    if (ClipboardStreamSize(l) >= 60000) break;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CopyToClipboard(session.doc, session.shell, session.services));
    bytes = services.block.size();
    const PasteResult r = PasteStream(l, services.block);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    Undo(session.doc);
    PurgeDeleted(l, kDesignList);
    PurgeDeleted(l, kPathList);
    state.ResumeTiming();
  }
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CopyAndPaste)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& s = orv::SecondsPerRun();
  for (const char* n : {"2000", "20000"}) {
    const auto fast = s.find(std::string("one pass ") + n), plain = s.find(std::string("by handle ") + n);
    if (fast != s.end() && plain != s.end() && fast->second > 0)
      std::printf("undo of %s paths: by handle / one pass = %.1f\n", n, plain->second / fast->second);
  }
  return 0;
}
