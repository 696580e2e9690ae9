// Speed of the desktop program's view: one full repaint of a generated sign
// of 20 000 paths at 1920 x 1080, into an offscreen image, split into the
// core's drawing data and the painting of it.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "app/session.h"
#include "design_view.h"
#include "layout/job_layout.h"
#include "model/object_record.h"
#include "support/job_generator.h"
#include "views/scene.h"

namespace orv {
namespace {

struct SignSession {
  SignSession() : session(services, ConfigPathsFor("/nonexistent-orvane-bench")) {
    bench::SignJobSpec spec;
    spec.targetPaths = 20000;
    bench::GenerateSignJob(session, spec);
    // Every record painted, as after a generation that shows all it made.
    ObjectLists& lists = session.doc.lists;
    for (const uint16_t kind : {kDesignList, kPathList})
      for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i)
        RecordRef(lists.heap.Data(lists.At(kind, i))).Set(OF_VISIBLE);
    RecomputeLayout(session.doc);
  }
  bench::SilentServices services;
  Session session;
};

SignSession& Sign() {
  static SignSession sign;
  return sign;
}

void BM_BuildScene(benchmark::State& state) {
  Session& s = Sign().session;
  size_t records = 0;
  for (auto _ : state) {
    const Scene scene = BuildScene(s.doc, s);
    records = scene.records.size();
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);

void BM_PaintScene(benchmark::State& state) {
  Session& s = Sign().session;
  const Scene scene = BuildScene(s.doc, s);
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    gui::PaintScene(painter, scene, image.rect());
  }
}
BENCHMARK(BM_PaintScene)->Unit(benchmark::kMillisecond);

// What a repaint after a command costs: both together.
void BM_FullRepaint(benchmark::State& state) {
  Session& s = Sign().session;
  QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    gui::PaintScene(painter, BuildScene(s.doc, s), image.rect());
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
