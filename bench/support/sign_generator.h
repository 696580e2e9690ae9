#pragma once
// Generated signs for the cleanout benchmarks and tests: rows of letter-like
// shapes (holes, islands, thin slivers, curves, vertices that sit on hatch
// lines), and the clip set the hatch clipping works on.
//
// Shared by bench/hatch_bench.cpp, the end-to-end cleanout benchmark and
// tests/core/toolpaths/hatch_test.cpp: use SignOutlines for the shapes of a
// sign (world units, one outline per contour) rather than writing another
// generator. Header-only; include it as "sign_generator.h" with bench/support
// on the include path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "toolpaths/cleanout.h"
#include "toolpaths/hatch_clip.h"
#include "toolpaths/working_form.h"

namespace orv::signgen {

struct SignOptions {
  int letters = 300;
  int columns = 30;
  double letterWidth = 1400;  // world units
  double letterHeight = 2000;
  double gap = 300;                       // between letters and rows
  uint32_t seed = 1;                      // picks the letters and their small shifts
  bool jitter = true;                     // shift letters by up to 37 world units
  bool curves = true;                     // include round letters made of cubics
  double originX = 1000, originY = 1000;  // lower left of the first letter
};

// Outline of a polygon; `hole` reverses it so holes turn the other way.
inline Outline Polygon(std::vector<WorldPoint> pts, bool hole = false) {
  if (hole) std::reverse(pts.begin(), pts.end());
  Outline o;
  o.closed = true;
  o.start = pts.front();
  for (size_t i = 1; i <= pts.size(); ++i) o.segments.push_back({false, {}, {}, pts[i % pts.size()]});
  return o;
}

// An ellipse of four cubics around (cx, cy).
inline Outline Ellipse(double cx, double cy, double rx, double ry, bool hole = false) {
  constexpr double k = 0.5522847498;
  Outline o;
  o.closed = true;
  o.start = {cx + rx, cy};
  const double sy = hole ? -1 : 1;
  const WorldPoint q[4] = {{cx, cy + sy * ry}, {cx - rx, cy}, {cx, cy - sy * ry}, {cx + rx, cy}};
  WorldPoint from = o.start;
  for (const WorldPoint& to : q) {
    OutlineSegment s;
    s.curve = true;
    s.end = to;
    // Tangents: along y at the x extremes, along x at the y extremes.
    if (from.y == cy) {
      s.c1 = {from.x, from.y + (to.y - from.y) * k};
      s.c2 = {to.x + (from.x - to.x) * k, to.y};
    } else {
      s.c1 = {from.x + (to.x - from.x) * k, from.y};
      s.c2 = {to.x, to.y + (from.y - to.y) * k};
    }
    s.c1 = {std::round(s.c1.x), std::round(s.c1.y)};
    s.c2 = {std::round(s.c2.x), std::round(s.c2.y)};
    o.segments.push_back(s);
    from = to;
  }
  return o;
}

// The contours of one letter of kind `kind` with its lower left at (x, y),
// in a cell of w x h.
inline void Letter(int kind, double x, double y, double w, double h, std::vector<Outline>& out) {
  const auto P = [&](double fx, double fy) {
    return WorldPoint{std::round(x + fx * w), std::round(y + fy * h)};
  };
  switch (kind) {
    case 0:  // a box with a hole
      out.push_back(Polygon({P(0, 0), P(1, 0), P(1, 1), P(0, 1)}));
      out.push_back(Polygon({P(0.25, 0.15), P(0.75, 0.15), P(0.75, 0.85), P(0.25, 0.85)}, true));
      break;
    case 1:  // L
      out.push_back(Polygon({P(0, 0), P(1, 0), P(1, 0.15), P(0.25, 0.15), P(0.25, 1), P(0, 1)}));
      break;
    case 2:  // T
      out.push_back(Polygon(
          {P(0, 0.85), P(0.4, 0.85), P(0.4, 0), P(0.6, 0), P(0.6, 0.85), P(1, 0.85), P(1, 1), P(0, 1)}));
      break;
    case 3:  // a thin sliver
      out.push_back(Polygon({P(0.47, 0), P(0.53, 0), P(0.53, 1), P(0.47, 1)}));
      break;
    case 4:  // A: notched foot and a triangular hole
      out.push_back(Polygon(
          {P(0, 0), P(0.3, 0), P(0.37, 0.25), P(0.63, 0.25), P(0.7, 0), P(1, 0), P(0.6, 1), P(0.4, 1)}));
      out.push_back(Polygon({P(0.42, 0.4), P(0.58, 0.4), P(0.5, 0.7)}, true));
      break;
    case 5:  // a diamond: vertices on the quarter lines
      out.push_back(Polygon({P(0.5, 0), P(1, 0.5), P(0.5, 1), P(0, 0.5)}));
      break;
    case 6:  // B: two holes
      out.push_back(Polygon({P(0, 0), P(0.9, 0), P(1, 0.5), P(0.9, 1), P(0, 1)}));
      out.push_back(Polygon({P(0.25, 0.15), P(0.7, 0.15), P(0.7, 0.4), P(0.25, 0.4)}, true));
      out.push_back(Polygon({P(0.25, 0.6), P(0.7, 0.6), P(0.7, 0.85), P(0.25, 0.85)}, true));
      break;
    case 7:  // a ring with an island in its hole
      out.push_back(Polygon({P(0, 0), P(1, 0), P(1, 1), P(0, 1)}));
      out.push_back(Polygon({P(0.15, 0.1), P(0.85, 0.1), P(0.85, 0.9), P(0.15, 0.9)}, true));
      out.push_back(Polygon({P(0.35, 0.3), P(0.65, 0.3), P(0.65, 0.7), P(0.35, 0.7)}));
      break;
    case 8:  // O of cubics
      out.push_back(Ellipse(x + 0.5 * w, y + 0.5 * h, 0.5 * w, 0.5 * h));
      out.push_back(Ellipse(x + 0.5 * w, y + 0.5 * h, 0.25 * w, 0.35 * h, true));
      break;
    default:  // S-like zig-zag
      out.push_back(Polygon({P(0, 0), P(1, 0), P(1, 0.55), P(0.25, 0.55), P(0.25, 0.85), P(1, 0.85), P(1, 1),
                             P(0, 1), P(0, 0.45), P(0.75, 0.45), P(0.75, 0.15), P(0, 0.15)}));
      break;
  }
}

// Every contour of the sign, letter by letter, row by row from the origin
// up (the sign sits above and to the right of the origin).
inline std::vector<Outline> SignOutlines(const SignOptions& o) {
  std::vector<Outline> out;
  uint32_t state = o.seed * 2654435761u + 12345u;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const int kinds = o.curves ? 10 : 8;
  for (int i = 0; i < o.letters; ++i) {
    const int col = i % o.columns, row = i / o.columns;
    int kind = static_cast<int>(next() % static_cast<uint32_t>(kinds));
    if (!o.curves && kind >= 8) kind = 9;
    double x = o.originX + col * (o.letterWidth + o.gap), y = o.originY + row * (o.letterHeight + o.gap);
    if (o.jitter) {
      x += static_cast<double>(next() % 75) - 37;
      y += static_cast<double>(next() % 75) - 37;
    }
    Letter(kind, x, y, o.letterWidth, o.letterHeight, out);
  }
  return out;
}

// The clip set of a hatch: the contours (CM_CONTOUR), then lines `step`
// apart (world units) from `first` across the contours' box, reaching 10 %
// beyond it (CM_LINE); in working form. `scales` receives the lines' record
// scales, chosen so that the lines fit the 16-bit locals. 0 when memory is
// short.
inline ObjectHandle MakeClipSet(HandleHeap& heap, const std::vector<Outline>& contours, bool horizontal,
                                double step, double first, LineScales& scales) {
  std::vector<ObjectHandle> contourRecords, lineRecords;
  WorldBounds box;
  for (const Outline& c : contours) {
    const ObjectHandle h = BuildRecord(heap, {c}, PT_CLEAN_FINISH, 0, 0);
    if (!h) return 0;
    SetCleanoutMark(heap, h, CM_CONTOUR);
    contourRecords.push_back(h);
    box.Take(c.start);
    for (const OutlineSegment& s : c.segments) box.Take(s.end);
  }
  const double lo = horizontal ? box.minY : box.minX, hi = horizontal ? box.maxY : box.maxX;
  const double a = horizontal ? box.minX : box.minY, b = horizontal ? box.maxX : box.maxY;
  const double reach = 0.1 * (b - a);
  const double along = std::trunc(1.2 * (b - a)), across = std::trunc(hi - lo);
  scales.x = ScaleForSpan(horizontal ? along : across);
  scales.y = ScaleForSpan(horizontal ? across : along);
  for (double v = first; step > 0 && v < hi; v += step) {
    if (v <= lo) continue;
    const ObjectHandle h = horizontal ? MakeLineRecord(heap, (a - reach) * 0.001, v * 0.001,
                                                       (b + reach) * 0.001, v * 0.001, scales.x, scales.y)
                                      : MakeLineRecord(heap, v * 0.001, (a - reach) * 0.001, v * 0.001,
                                                       (b + reach) * 0.001, scales.x, scales.y);
    if (!h) return 0;
    SetCleanoutMark(heap, h, CM_LINE);
    lineRecords.push_back(h);
  }
  const size_t n = contourRecords.size() + lineRecords.size();
  const ObjectHandle list = heap.Alloc((n + 1) * sizeof(ObjectHandle));
  if (!list) return 0;
  size_t k = 0;
  for (const ObjectHandle h : contourRecords) StoreU16(heap.Data(list) + 2 * k++, h);
  for (const ObjectHandle h : lineRecords) StoreU16(heap.Data(list) + 2 * k++, h);
  if (!ToWorkingForm(heap, list)) return 0;
  return list;
}

}  // namespace orv::signgen
