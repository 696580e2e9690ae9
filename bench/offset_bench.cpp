// Speed of the offset engine on a sign of 1000 letter shapes with curves
// (outlines and their holes as records of their own, as SVG import makes
// them), grown by 0.125 inch, beside the floor: the same offset done directly
// with ClipperOffset on the already flattened integer polygons, letter by
// letter, as the engine may group them (one ClipperOffset over the whole sign
// costs far more than either). One run reports both times per offset and
// their ratio (engine on one thread / floor), and the engine on all threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <polyclipping/clipper.hpp>
#include <random>
#include <vector>

#include "base/bytes.h"
#include "base/parallel.h"
#include "clipper_path.h"
#include "geometry/bezier_flattener.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "toolpaths/offset_engine.h"

namespace orv {
namespace {

constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr double kPitch = 1300;  // world units between letters: 0.3 inch gaps
constexpr double kDistance = 0.125;

// A closed blob of eight cubic arcs around (cx, cy): radius r(a) varies per
// letter so that no two letters are alike. Clockwise for holes.
Outline Blob(double cx, double cy, double rx, double ry, std::mt19937& rng, bool clockwise) {
  std::uniform_real_distribution<double> wobble(0.85, 1.0);
  constexpr int kArcs = 8;
  const double step = (clockwise ? -2 : 2) * std::numbers::pi / kArcs;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  std::vector<double> scale(kArcs);
  for (double& s : scale) s = wobble(rng);
  const auto at = [&](int i) {
    const double a = i * step, s = scale[static_cast<size_t>(i % kArcs)];
    return WorldPoint{cx + s * rx * std::cos(a), cy + s * ry * std::sin(a)};
  };
  const auto tangent = [&](int i) {
    const double a = i * step, s = scale[static_cast<size_t>(i % kArcs)];
    return WorldPoint{-s * rx * std::sin(a) * k, s * ry * std::cos(a) * k};
  };
  Outline o;
  o.closed = true;
  o.start = at(0);
  for (int i = 0; i < kArcs; ++i) {
    const WorldPoint p0 = at(i), p1 = at(i + 1), t0 = tangent(i), t1 = tangent(i + 1);
    o.segments.push_back(
        {true, {p0.x + t0.x, p0.y + t0.y}, {p1.x - t1.x, p1.y - t1.y}, i + 1 == kArcs ? o.start : p1});
  }
  return o;
}

// A B-like letter: a straight stem on the left, two bowls on the right.
Outline Stem(double x, double y) {
  Outline o;
  o.closed = true;
  o.start = {x, y};
  o.segments = {{false, {}, {}, {x + 300, y}},
                {true, {x + 700, y}, {x + 700, y + 500}, {x + 300, y + 500}},
                {true, {x + 700, y + 500}, {x + 700, y + 1000}, {x + 300, y + 1000}},
                {false, {}, {}, {x, y + 1000}},
                {false, {}, {}, {x, y}}};
  return o;
}

// A D-like letter: a straight stem and one bowl.
Outline Bowl(double x, double y) {
  Outline o;
  o.closed = true;
  o.start = {x, y};
  o.segments = {{false, {}, {}, {x + 300, y}},
                {true, {x + 800, y}, {x + 800, y + 1000}, {x + 300, y + 1000}},
                {false, {}, {}, {x, y + 1000}},
                {false, {}, {}, {x, y}}};
  return o;
}

struct Sign {
  HandleHeap heap;
  ObjectHandle list = 0;
  // The same contours as integer polygons, oriented, letter by letter.
  std::vector<ClipperLib::Paths> letters;
};

void MakeSign(Sign& s) {
  std::mt19937 rng(11);
  std::vector<ObjectHandle> records;
  const auto add = [&](const Outline& o) {
    records.push_back(BuildRecord(s.heap, {o}, PT_SHAPE, OF_VISIBLE | OF_LIBRARY_BIT, 0));
    s.letters.back().push_back(bench::FlattenedPath(s.heap, records.back(), false));
  };
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      s.letters.emplace_back();
      const double x = col * kPitch, y = row * kPitch * 1.2;
      switch ((row * kColumns + col) % 4) {
        case 0:  // an O: outline and one hole
          add(Blob(x + 500, y + 500, 480, 520, rng, false));
          add(Blob(x + 500, y + 500, 250, 300, rng, true));
          break;
        case 1:  // a B-like letter: stem outline and two holes
          add(Stem(x, y));
          add(Blob(x + 280, y + 260, 120, 130, rng, true));
          add(Blob(x + 280, y + 740, 120, 130, rng, true));
          break;
        case 2:  // an S-like blob without a hole
          add(Blob(x + 500, y + 500, 450, 500, rng, false));
          break;
        default:  // a D-like letter: bowl outline and one hole
          add(Bowl(x, y));
          add(Blob(x + 300, y + 500, 150, 300, rng, true));
          break;
      }
    }
  }
  s.list = s.heap.Alloc((records.size() + 1) * sizeof(ObjectHandle));
  for (size_t i = 0; i < records.size(); ++i) StoreU16(s.heap.Data(s.list) + 2 * i, records[i]);
}

// Seconds for one offset of the sign by the engine.
double EngineSeconds(Sign& sign, size_t& contours) {
  OffsetRequest request;
  request.input = sign.list;
  request.distance = kDistance;
  const auto t0 = std::chrono::steady_clock::now();
  const int16_t status = OffsetContours(sign.heap, request);
  const auto t1 = std::chrono::steady_clock::now();
  if (status != kOffsetOk) return -1;
  contours = HandleCount(sign.heap, request.output);
  FreeHandleList(sign.heap, request.output);
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_OffsetSign(benchmark::State& state) {
  Sign sign;
  MakeSign(sign);
  using Clock = std::chrono::steady_clock;
  double engineSeconds = 0, allThreadsSeconds = 0, floorSeconds = 0;
  size_t engineContours = 0, floorContours = 0;
  for (auto _ : state) {
    SetWorkerLimit(1);
    const double one = EngineSeconds(sign, engineContours);
    SetWorkerLimit(0);
    const double all = EngineSeconds(sign, engineContours);
    if (one < 0 || all < 0) {
      state.SkipWithError("the engine failed");
      return;
    }

    const auto t2 = Clock::now();
    floorContours = 0;
    for (const ClipperLib::Paths& letter : sign.letters) {
      ClipperLib::ClipperOffset offsetter(2.0, 50);
      offsetter.AddPaths(letter, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
      ClipperLib::Paths grown;
      offsetter.Execute(grown, kDistance * 100000);
      floorContours += grown.size();
      benchmark::DoNotOptimize(grown.data());
    }
    const auto t3 = Clock::now();

    engineSeconds += one;
    allThreadsSeconds += all;
    floorSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engineSeconds / n * 1000;
  state.counters["all_threads_ms"] = allThreadsSeconds / n * 1000;
  state.counters["floor_ms"] = floorSeconds / n * 1000;
  state.counters["ratio"] = engineSeconds / floorSeconds;
  state.counters["contours"] = static_cast<double>(engineContours);
  state.counters["floor_contours"] = static_cast<double>(floorContours);
}
BENCHMARK(BM_OffsetSign)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
