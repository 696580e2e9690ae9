// SVG outlines to design records: nesting, orientation and the delivery
// through the design-file callback. Kept apart from svg_reader.cpp so that
// this part compiles without svgpp.
//
// Nesting is even-odd among the closed outlines: an outline inside an odd
// number of others is a hole. "Inside" is decided on flattened polygons by
// three sample points of the inner candidate and a majority vote, so that a
// shared vertex or a touching edge does not decide alone. A coarse grid of
// bounding boxes keeps the search near linear for drawings of many separate
// shapes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "model/design_header.h"
#include "model/object_record.h"
#include "platform/numeric.h"
#include "platform/svg_reader.h"

namespace orv {

namespace {

// A flattened closed outline: a run of points in one shared block (tens of
// thousands of outlines, one allocation) and its box.
struct Polygon {
  size_t first = 0, count = 0;
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
};
using Points = std::span<const WorldPoint>;

WorldPoint LastPoint(const Outline& o) { return o.segments.empty() ? o.start : o.segments.back().end; }

// Curves are cut into a few chords: enough to tell inside from outside for
// outlines that do not cross each other.
constexpr int kFlattenSteps = 4;

Polygon Flatten(const Outline& o, std::vector<WorldPoint>& points) {
  Polygon p;
  p.first = points.size();
  points.push_back(o.start);
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    if (s.curve) {
      for (int k = 1; k < kFlattenSteps; ++k) {
        const double t = k / static_cast<double>(kFlattenSteps), u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        points.push_back({a * from.x + b * s.c1.x + c * s.c2.x + d * s.end.x,
                          a * from.y + b * s.c1.y + c * s.c2.y + d * s.end.y});
      }
    }
    points.push_back(s.end);
    from = s.end;
  }
  p.count = points.size() - p.first;
  p.minX = p.maxX = o.start.x;
  p.minY = p.maxY = o.start.y;
  for (size_t i = p.first; i < points.size(); ++i) {
    const WorldPoint& q = points[i];
    p.minX = std::min(p.minX, q.x);
    p.maxX = std::max(p.maxX, q.x);
    p.minY = std::min(p.minY, q.y);
    p.maxY = std::max(p.maxY, q.y);
  }
  return p;
}

double SignedArea2(Points q) {
  double a = 0;
  for (size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) a += q[j].x * q[i].y - q[i].x * q[j].y;
  return a;
}

bool Inside(Points p, WorldPoint q) {
  bool in = false;
  const size_t n = p.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const WorldPoint& a = p[i];
    const WorldPoint& b = p[j];
    if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

bool Contains(const Polygon& outer, Points outerPoints, const Polygon& inner, Points innerPoints) {
  if (inner.minX < outer.minX || inner.maxX > outer.maxX || inner.minY < outer.minY || inner.maxY > outer.maxY)
    return false;
  const size_t n = innerPoints.size();
  const WorldPoint samples[3] = {innerPoints[0], innerPoints[n / 3], innerPoints[(2 * n) / 3]};
  int votes = 0;
  for (const WorldPoint& s : samples) votes += Inside(outerPoints, s) ? 1 : 0;
  return votes >= 2;
}

// Runs the outline the other way, in place: segment i of the reversed
// outline ends where segment i + 1 of the original ended, control points
// swapped.
void Reverse(Outline& o) {
  std::vector<OutlineSegment>& g = o.segments;
  if (g.empty()) return;
  const WorldPoint oldStart = o.start;
  std::reverse(g.begin(), g.end());
  o.start = g.front().end;
  for (size_t j = 0; j + 1 < g.size(); ++j) g[j].end = g[j + 1].end;
  g.back().end = oldStart;
  for (OutlineSegment& s : g) std::swap(s.c1, s.c2);
}

// The local coordinates BuildRecord will give a point of this outline, so
// that "ends where it starts" is decided as the record will read it.
struct LocalFrame {
  double offX = 0, offY = 0, sx = 1, sy = 1;
  explicit LocalFrame(const Outline& o) {
    WorldBounds b;
    b.Take(o.start);
    for (const OutlineSegment& s : o.segments) {
      b.Take(s.end);
      if (s.curve) {
        b.Take(s.c1);
        b.Take(s.c2);
      }
    }
    offX = std::floor(b.minX);
    offY = std::floor(b.minY);
    sx = ScaleForSpan(b.maxX - offX);
    sy = ScaleForSpan(b.maxY - offY);
  }
  bool SameLocal(const WorldPoint& a, const WorldPoint& b) const {
    return RoundToInt16((a.x - offX) / sx) == RoundToInt16((b.x - offX) / sx) &&
           RoundToInt16((a.y - offY) / sy) == RoundToInt16((b.y - offY) / sy);
  }
};

size_t RecordBytes(const Outline& o, size_t& nodes) {
  size_t bytes = rec::kHeaderSize + kNodeSize;
  nodes = 1 + o.segments.size();
  for (const OutlineSegment& s : o.segments) bytes += s.curve ? kCurveNodeSize : kNodeSize;
  return bytes + kNodeSize;  // room for a closing node
}

WorldPoint CubicPoint(const WorldPoint& p0, const OutlineSegment& s, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * s.c1.x + c * s.c2.x + d * s.end.x, a * p0.y + b * s.c1.y + c * s.c2.y + d * s.end.y};
}

// Parameters in (0, 1) where one coordinate of a cubic turns: at most two.
struct Extremes {
  double t[2];
  int n = 0;
  const double* begin() const { return t; }
  const double* end() const { return t + n; }
};
Extremes CubicExtremes(double p0, double p1, double p2, double p3) {
  // Derivative / 3: a t^2 + b t + c.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
  Extremes ts;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) ts.t[ts.n++] = t;
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) keep(-c / b);
    return ts;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return ts;
  const double r = std::sqrt(disc);
  keep((-b + r) / (2 * a));
  keep((-b - r) / (2 * a));
  return ts;
}

}  // namespace

std::vector<uint8_t> ClassifyOutlines(std::vector<Outline>& outlines) {
  std::vector<uint8_t> codes(outlines.size(), CONTOUR_OPEN);
  std::vector<size_t> closed;
  for (size_t i = 0; i < outlines.size(); ++i) {
    Outline& o = outlines[i];
    if (o.segments.empty()) continue;
    const LocalFrame frame(o);
    const bool meets = frame.SameLocal(o.start, LastPoint(o));
    if (meets) {
      o.segments.back().end = o.start;
      o.closed = true;
    } else if (o.closed) {
      o.segments.push_back({false, {}, {}, o.start});  // the closing line, explicit
    }
    if (o.closed) closed.push_back(i);
  }
  if (closed.empty()) return codes;

  std::vector<Polygon> polys;
  std::vector<WorldPoint> points;
  polys.reserve(closed.size());
  size_t pointCount = 0;
  for (size_t i : closed) {
    pointCount += 1;
    for (const OutlineSegment& s : outlines[i].segments) pointCount += s.curve ? kFlattenSteps : 1;
  }
  points.reserve(pointCount);
  double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
  for (size_t i : closed) {
    polys.push_back(Flatten(outlines[i], points));
    const Polygon& p = polys.back();
    minX = std::min(minX, p.minX);
    minY = std::min(minY, p.minY);
    maxX = std::max(maxX, p.maxX);
    maxY = std::max(maxY, p.maxY);
  }
  auto pointsOf = [&](const Polygon& p) { return Points(points.data() + p.first, p.count); };

  // Grid of boxes: each polygon sits in the cells its box covers, or, when
  // that is many cells, in a list every query looks at. The cells are one
  // block indexed by per-cell starts.
  const size_t side = std::clamp<size_t>(static_cast<size_t>(std::sqrt(static_cast<double>(polys.size()))), 1, 256);
  const double cellW = std::max((maxX - minX) / static_cast<double>(side), 1e-9);
  const double cellH = std::max((maxY - minY) / static_cast<double>(side), 1e-9);
  auto cellX = [&](double x) { return std::min(side - 1, static_cast<size_t>(std::max(0.0, (x - minX) / cellW))); };
  auto cellY = [&](double y) { return std::min(side - 1, static_cast<size_t>(std::max(0.0, (y - minY) / cellH))); };
  constexpr size_t kWideCells = 64;
  std::vector<size_t> cellStart(side * side + 1, 0);
  std::vector<size_t> wide;
  auto forCells = [&](const Polygon& p, auto&& f) {
    const size_t x0 = cellX(p.minX), x1 = cellX(p.maxX), y0 = cellY(p.minY), y1 = cellY(p.maxY);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kWideCells) return false;
    for (size_t y = y0; y <= y1; ++y)
      for (size_t x = x0; x <= x1; ++x) f(y * side + x);
    return true;
  };
  for (size_t k = 0; k < polys.size(); ++k) {
    if (!forCells(polys[k], [&](size_t c) { ++cellStart[c + 1]; })) wide.push_back(k);
  }
  for (size_t c = 0; c < side * side; ++c) cellStart[c + 1] += cellStart[c];
  std::vector<size_t> cellItems(cellStart.back());
  std::vector<size_t> fill(cellStart.begin(), cellStart.end() - 1);
  for (size_t k = 0; k < polys.size(); ++k) forCells(polys[k], [&](size_t c) { cellItems[fill[c]++] = k; });

  for (size_t k = 0; k < polys.size(); ++k) {
    const Polygon& p = polys[k];
    const Points pp = pointsOf(p);
    const size_t cell = cellY(pp[0].y) * side + cellX(pp[0].x);
    int depth = 0;
    for (size_t at = cellStart[cell]; at < cellStart[cell + 1]; ++at) {
      const size_t other = cellItems[at];
      if (other != k && Contains(polys[other], pointsOf(polys[other]), p, pp)) ++depth;
    }
    for (size_t other : wide) {
      if (other != k && Contains(polys[other], pointsOf(polys[other]), p, pp)) ++depth;
    }
    const uint8_t code = depth % 2 == 1 ? CONTOUR_INNER : CONTOUR_OUTER;
    const size_t i = closed[k];
    codes[i] = code;
    const double area = SignedArea2(pp);
    if ((code == CONTOUR_OUTER && area < 0) || (code == CONTOUR_INNER && area > 0)) Reverse(outlines[i]);
  }
  return codes;
}

int EnumerateSvgBytes(HandleHeap& heap, std::span<const uint8_t> bytes, const DesignRecordCallback& cb,
                      std::vector<std::string>* warnings) {
  std::vector<Outline> outlines;
  if (const int r = ReadSvgOutlines(bytes, outlines, warnings); r != kDesignOk) return r;

  // A sub-path too long for one record's 16-bit sizes is left out, said once.
  size_t tooLong = 0;
  std::erase_if(outlines, [&](const Outline& o) {
    size_t nodes = 0;
    const bool drop = RecordBytes(o, nodes) > rec::kMaxSize || nodes + 1 > 0xFFFF;
    tooLong += drop ? 1 : 0;
    return drop;
  });
  char line[200];
  if (tooLong > 0 && warnings) {
    std::snprintf(line, sizeof line, "SVG: %zu path(s) with too many nodes for one shape were left out", tooLong);
    warnings->push_back(line);
  }
  if (outlines.empty()) {
    if (warnings) warnings->push_back("SVG: the drawing holds no shapes that can be imported");
    return kDesignSvgNoShapes;
  }
  // Every shape needs a handle while it is listed, beside the header and the
  // lists themselves: refuse before delivering any rather than stop half way.
  constexpr size_t kReservedHandles = 16;
  const size_t free = HandleHeap::kMaxHandles - std::min(HandleHeap::kMaxHandles, heap.LiveCount());
  if (outlines.size() + kReservedHandles > free) {
    if (warnings) {
      std::snprintf(line, sizeof line, "SVG: %zu shapes are more than a design can hold (%zu)", outlines.size(),
                    free > kReservedHandles ? free - kReservedHandles : 0);
      warnings->push_back(line);
    }
    return kDesignSvgTooManyShapes;
  }

  const std::vector<uint8_t> codes = ClassifyOutlines(outlines);

  // The header's box is the drawing's own, curves at their extremes rather
  // than their control points, so that the sign's size reads as drawn.
  WorldBounds bounds;
  auto take = [&](const WorldPoint& p) { bounds.Take(p); };
  for (const Outline& o : outlines) {
    take(o.start);
    WorldPoint from = o.start;
    for (const OutlineSegment& s : o.segments) {
      take(s.end);
      if (s.curve) {
        for (double t : CubicExtremes(from.x, s.c1.x, s.c2.x, s.end.x)) take(CubicPoint(from, s, t));
        for (double t : CubicExtremes(from.y, s.c1.y, s.c2.y, s.end.y)) take(CubicPoint(from, s, t));
      }
      from = s.end;
    }
  }
  DesignHeader header;
  header.PrepareForPlotFile(static_cast<uint16_t>(outlines.size()), RoundToInt32(std::floor(bounds.minX)),
                            RoundToInt32(std::floor(bounds.minY)), RoundToInt32(std::ceil(bounds.maxX)),
                            RoundToInt32(std::ceil(bounds.maxY)));
  const ObjectHandle h = heap.Alloc(hdr::kSize);
  if (!h) return kDesignNoMemory;
  std::copy(header.bytes.begin(), header.bytes.end(), heap.Data(h));
  const bool goOn = cb(h);
  heap.Free(h);
  if (!goOn) return kDesignStopped;

  std::vector<Outline> one(1);
  for (size_t i = 0; i < outlines.size(); ++i) {
    one[0] = std::move(outlines[i]);
    const ObjectHandle r = BuildRecord(heap, one, kFileShapeType, OF_LIBRARY_BIT, codes[i]);
    if (!r) return kDesignNoMemory;
    if (!cb(r)) return kDesignStopped;
  }
  return kDesignOk;
}

}  // namespace orv
