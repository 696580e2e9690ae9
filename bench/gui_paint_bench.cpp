// Speed of the art window's painting: the core's paint pass drawing into a
// 1920 x 1080 image, as the desktop program draws its picture, on two
// generated designs: (0) a sign job of 20 000 tool paths with their letters,
// (1) a design of 20 000 letter shapes (the start-up benchmark's). A full
// repaint of everything; an ordinary paint of a small damaged area, which the
// records' boxes cull; the partial repaint after selecting one letter, which
// draws only the records that changed; and a partial repaint with nothing
// changed, the pass over the records' flags alone.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <vector>

#include "app/session.h"
#include "art_widget.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "support/job_generator.h"
#include "support/sign_generator.h"
#include "views/art_paint.h"

namespace orv {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Counts what a pass hands over, for the figures beside the times.
class CountingCanvas : public ArtCanvas {
 public:
  void SetPen(uint32_t) override {}
  void Polyline(std::span<const LogicalPoint> points) override {
    ++polylines;
    segments += points.size() - 1;
  }
  void Mark(const ArtMark&) override {}
  PixelPoint TextBox(std::string_view) override { return {20, 12}; }
  size_t polylines = 0, segments = 0;
};

// 20 000 letter outlines, one shape each, in the design list alone.
void AddLetterShapes(Session& s) {
  signgen::SignOptions o;
  o.letters = 20000;
  o.columns = 150;
  std::vector<Outline> outlines = signgen::SignOutlines(o);
  outlines.resize(std::min<size_t>(outlines.size(), 20000));
  ObjectLists& lists = s.doc.lists;
  ResetObjectLists(lists);
  for (const Outline& outline : outlines)
    AppendToList(lists, kDesignList, BuildRecord(lists.heap, {outline}, PT_SHAPE, OF_VISIBLE, CONTOUR_OUTER));
  WorldBox box;
  LiveRecordsBox(lists, box);
  s.doc.extents = DesignExtents::FromWorld(box.minX, box.minY, box.maxX, box.maxY);
}

struct SignSession {
  explicit SignSession(int design) : session(services, ConfigPathsFor("/nonexistent-orvane-bench")) {
    if (design == 0) {
      bench::SignJobSpec spec;
      spec.targetPaths = 20000;
      bench::GenerateSignJob(session, spec);
    } else {
      AddLetterShapes(session);
    }
    // Every record shown, as after a generation that shows all it made.
    ObjectLists& lists = session.doc.lists;
    for (const uint16_t kind : {kDesignList, kPathList})
      for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i)
        RecordRef(lists.heap.Data(lists.At(kind, i))).Set(OF_VISIBLE);
    RecomputeLayout(session.doc);
    const JobLayout& l = session.doc.layout;
    view.view = {l.displayOriginX, l.displayOriginY, l.displayExtentX, l.displayExtentY};
    view.viewportWidth = kWidth;
    view.viewportHeight = kHeight;
    view.pixelInches = LogicalPerPixel(view) * 0.001;
    // The first ordinary paint marks every record painted; full repaints draw only those.
    session.shell.paint = {};
    CountingCanvas counting;
    PaintArtScene(session.doc, session, view, session.shell.paint, session.shell.moveDrag.phase, kWhole,
                  counting);
    polylines = counting.polylines;
    segments = counting.segments;
    records = lists.design.count + lists.path.count;
  }
  static constexpr DeviceRect kWhole{0, 0, kWidth - 1, kHeight - 1};
  bench::SilentServices services;
  Session session;
  ArtView view;
  size_t polylines = 0, segments = 0, records = 0;
};

SignSession& Sign(const benchmark::State& state) {
  static SignSession job(0), shapes(1);
  return state.range(0) == 0 ? job : shapes;
}

void Figures(benchmark::State& state, const SignSession& s) {
  state.counters["records"] = static_cast<double>(s.records);
  state.counters["polylines"] = static_cast<double>(s.polylines);
  state.counters["segments"] = static_cast<double>(s.segments);
}

void BM_FullRepaint(benchmark::State& state) {
  SignSession& s = Sign(state);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  std::vector<ArtMark> marks;
  for (auto _ : state) {
    image.fill(Qt::white);
    marks.clear();
    s.session.shell.paint.fullRepaint = true;
    gui::PaintIntoImage(image, s.session, s.view, SignSession::kWhole, marks);
  }
  Figures(state, s);
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A window uncovered at the middle: 200 x 200 pixels painted anew.
void BM_OrdinaryPaintOfASmallArea(benchmark::State& state) {
  SignSession& s = Sign(state);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::vector<ArtMark> marks;
  const DeviceRect area{860, 440, 1059, 639};
  for (auto _ : state) {
    marks.clear();
    gui::PaintIntoImage(image, s.session, s.view, area, marks);
  }
  Figures(state, s);
}
BENCHMARK(BM_OrdinaryPaintOfASmallArea)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One letter selected and deselected in turn, with its paths, as a click of
// the select tool does; each time only what changed is drawn.
void BM_PartialRepaintAfterSelectingOneLetter(benchmark::State& state) {
  SignSession& s = Sign(state);
  ObjectLists& lists = s.session.doc.lists;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::vector<ArtMark> marks;
  const ObjectHandle letter = lists.At(kDesignList, lists.design.count / 2);
  size_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed = 0;
    for (const uint16_t kind : {kDesignList, kPathList}) {
      for (uint32_t i = 0; i < lists.ListOf(kind)->count; ++i) {
        const ObjectHandle h = lists.At(kind, i);
        RecordRef r(lists.heap.Data(h));
        if (h != letter && (kind == kDesignList || r.Source() != letter)) continue;
        r.SetState(static_cast<uint8_t>(r.State() ^ OF_SELECTED));
        r.Set(OF_ERASE | OF_VISIBLE | OF_REDRAW);
        ++changed;
      }
    }
    s.session.shell.paint.partialRepaint = true;
    state.ResumeTiming();
    gui::PaintIntoImage(image, s.session, s.view, SignSession::kWhole, marks);
  }
  Figures(state, s);
  state.counters["changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_PartialRepaintAfterSelectingOneLetter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PartialRepaintWithNothingChanged(benchmark::State& state) {
  SignSession& s = Sign(state);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  std::vector<ArtMark> marks;
  for (auto _ : state) {
    s.session.shell.paint.partialRepaint = true;
    gui::PaintIntoImage(image, s.session, s.view, SignSession::kWhole, marks);
  }
  Figures(state, s);
}
BENCHMARK(BM_PartialRepaintWithNothingChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
