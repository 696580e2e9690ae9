// Speed of ContourSide: calls per second against one contour of 200
// segments, for points spread over the contour's box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "model/object_lists.h"
#include "model/record_builder.h"
#include "toolpaths/working_form.h"

namespace orv {
namespace {

// A wavy closed outline of 200 segments around a letter-sized box (2000 world
// units), every `curveEvery`-th segment a cubic (0: lines only).
std::vector<uint8_t> Contour(int curveEvery) {
  constexpr int kSegments = 200;
  std::vector<WorldPoint> v;
  for (int i = 0; i < kSegments; ++i) {
    const double a = 2 * std::numbers::pi * i / kSegments;
    const double r = 800 + 150 * std::sin(7 * a) + 60 * std::cos(23 * a);
    v.push_back({std::round(1000 + r * std::cos(a)), std::round(1000 + r * std::sin(a))});
  }
  Outline o;
  o.closed = true;
  o.start = v[0];
  for (int i = 0; i < kSegments; ++i) {
    const WorldPoint a = v[static_cast<size_t>(i)], b = v[static_cast<size_t>((i + 1) % kSegments)];
    OutlineSegment s;
    s.end = b;
    if (curveEvery > 0 && i % curveEvery == 0) {
      s.curve = true;
      const double dx = b.x - a.x, dy = b.y - a.y;
      s.c1 = {std::round(a.x + dx / 3 - dy * 0.3), std::round(a.y + dy / 3 + dx * 0.3)};
      s.c2 = {std::round(a.x + 2 * dx / 3 + dy * 0.3), std::round(a.y + 2 * dy / 3 - dx * 0.3)};
    }
    o.segments.push_back(s);
  }
  HandleHeap heap;
  const ObjectHandle h = BuildRecord(heap, {o}, PT_MALE_FINISH, OF_VISIBLE, 0);
  const ObjectHandle list = heap.Alloc(2 * sizeof(ObjectHandle));
  StoreU16(heap.Data(list), h);
  ToWorkingForm(heap, list);
  const auto bytes = heap.Bytes(HandleAt(heap, list, 0));
  return {bytes.begin(), bytes.end()};
}

void RunContourSide(benchmark::State& state, int curveEvery) {
  const std::vector<uint8_t> working = Contour(curveEvery);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> coord(-50, 2050);
  std::vector<PointXY> points(1024);
  for (PointXY& p : points) p = {coord(rng), coord(rng)};
  size_t i = 0;
  for (auto _ : state) {
    const PointXY& p = points[i++ & 1023];
    benchmark::DoNotOptimize(ContourSide(p.x, p.y, working));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ContourSide200Mixed(benchmark::State& state) { RunContourSide(state, 2); }
void BM_ContourSide200Lines(benchmark::State& state) { RunContourSide(state, 0); }
BENCHMARK(BM_ContourSide200Mixed);
BENCHMARK(BM_ContourSide200Lines);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
