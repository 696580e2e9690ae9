// Speed of IntersectSegments on pairs of cubics, and on hatch lines against
// cubics.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/segments.h"

namespace orv {
namespace {

struct Pair {
  Segment a, b;
};

Segment RandomCubic(std::mt19937& rng, double size) {
  std::uniform_real_distribution<double> coord(0, size);
  Segment s;
  s.kind = Segment::kCubic;
  for (PointXY* p : {&s.start, &s.c1, &s.c2, &s.end}) *p = {coord(rng), coord(rng)};
  return s;
}

// Curves of a letter-sized box (1000 world units), at random.
std::vector<Pair> RandomPairs() {
  std::mt19937 rng(1);
  std::vector<Pair> pairs(1024);
  for (Pair& p : pairs) p = {RandomCubic(rng, 1000), RandomCubic(rng, 1000)};
  return pairs;
}

// A curve and a copy squeezed towards its tangent at one point and lifted by
// a little: tangent-near pairs that cross twice or graze.
std::vector<Pair> NearTangentPairs() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Pair> pairs(256);
  for (Pair& p : pairs) {
    p.a = RandomCubic(rng, 1000);
    const double t = 0.1 + 0.8 * unit(rng);
    PointXY o, q, m;
    CurvePoint(o, p.a, t);
    CurvePoint(q, p.a, t + 1e-6);
    CurvePoint(m, p.a, t - 1e-6);
    const double len = std::hypot(q.x - m.x, q.y - m.y);
    const double tx = (q.x - m.x) / len, ty = (q.y - m.y) / len;
    const double squeeze = 0.5 + unit(rng), lift = (unit(rng) - 0.5) * 1e-3;
    p.b = p.a;
    for (PointXY* v : {&p.b.start, &p.b.c1, &p.b.c2, &p.b.end}) {
      const double along = (v->x - o.x) * tx + (v->y - o.y) * ty;
      const double across = ((v->y - o.y) * tx - (v->x - o.x) * ty) * squeeze + lift;
      *v = {o.x + along * tx - across * ty, o.y + along * ty + across * tx};
    }
  }
  return pairs;
}

// Horizontal lines across a box of random cubics, as hatching lays them.
std::vector<Pair> HatchPairs() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> height(0, 1000);
  std::vector<Pair> pairs(1024);
  for (Pair& p : pairs) {
    const double y = height(rng);
    p.a.kind = Segment::kLine;
    p.a.start = {-100, y};
    p.a.end = {1100, y};
    p.b = RandomCubic(rng, 1000);
  }
  return pairs;
}

void Run(benchmark::State& state, const std::vector<Pair>& pairs) {
  size_t i = 0;
  int64_t points = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i];
    i = i + 1 == pairs.size() ? 0 : i + 1;
    IntersectionResult r;
    points += IntersectSegments(r, p.a, p.b);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["points/call"] =
      benchmark::Counter(static_cast<double>(points) / static_cast<double>(state.iterations()));
}

void BM_IntersectCubicsRandom(benchmark::State& state) {
  static const std::vector<Pair> pairs = RandomPairs();
  Run(state, pairs);
}
BENCHMARK(BM_IntersectCubicsRandom);

void BM_IntersectCubicsNearTangent(benchmark::State& state) {
  static const std::vector<Pair> pairs = NearTangentPairs();
  Run(state, pairs);
}
BENCHMARK(BM_IntersectCubicsNearTangent);

void BM_IntersectHatchLineCubic(benchmark::State& state) {
  static const std::vector<Pair> pairs = HatchPairs();
  Run(state, pairs);
}
BENCHMARK(BM_IntersectHatchLineCubic);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
