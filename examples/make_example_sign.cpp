// Writes the bundled example design: a 12 x 6 inch sign reading "OAK" inside a
// rounded border, with four mounting holes small enough to drill. It has
// closed outlines with holes (O, A), curves (O, border corners, holes),
// straight edges (A, K) and outer/inner contour codes.
//
//   make_example_sign OUT.plt
#include <cmath>
#include <cstdio>
#include <vector>

#include "files/design_file.h"
#include "model/design_header.h"
#include "model/object_record.h"
#include "model/record_builder.h"

namespace {

using orv::Outline;
using orv::OutlineSegment;
using orv::WorldPoint;

// Cubic handle length for a quarter circle.
constexpr double kKappa = 0.5522847498307936;

OutlineSegment Line(double x, double y) { return {false, {}, {}, {x, y}}; }
OutlineSegment Curve(WorldPoint c1, WorldPoint c2, WorldPoint end) { return {true, c1, c2, end}; }

// An ellipse as four cubics, counter-clockwise from its rightmost point, or
// clockwise when asked (a hole).
Outline Ellipse(double cx, double cy, double rx, double ry, bool clockwise) {
  const double kx = rx * kKappa, ky = ry * kKappa;
  Outline o;
  o.closed = true;
  o.start = {cx + rx, cy};
  if (!clockwise) {
    o.segments = {Curve({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}),
                  Curve({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}),
                  Curve({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}),
                  Curve({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy})};
  } else {
    o.segments = {Curve({cx + rx, cy - ky}, {cx + kx, cy - ry}, {cx, cy - ry}),
                  Curve({cx - kx, cy - ry}, {cx - rx, cy - ky}, {cx - rx, cy}),
                  Curve({cx - rx, cy + ky}, {cx - kx, cy + ry}, {cx, cy + ry}),
                  Curve({cx + kx, cy + ry}, {cx + rx, cy + ky}, {cx + rx, cy})};
  }
  return o;
}

// A rectangle with quarter-circle corners, counter-clockwise.
Outline RoundedRect(double x0, double y0, double x1, double y1, double r) {
  const double k = r * kKappa;
  Outline o;
  o.closed = true;
  o.start = {x0 + r, y0};
  o.segments = {Line(x1 - r, y0), Curve({x1 - r + k, y0}, {x1, y0 + r - k}, {x1, y0 + r}),
                Line(x1, y1 - r), Curve({x1, y1 - r + k}, {x1 - r + k, y1}, {x1 - r, y1}),
                Line(x0 + r, y1), Curve({x0 + r - k, y1}, {x0, y1 - r + k}, {x0, y1 - r}),
                Line(x0, y0 + r), Curve({x0, y0 + r - k}, {x0 + r - k, y0}, {x0 + r, y0})};
  return o;
}

Outline Polygon(const std::vector<WorldPoint>& pts) {
  Outline o;
  o.closed = true;
  o.start = pts.front();
  for (size_t i = 1; i < pts.size(); ++i) o.segments.push_back(Line(pts[i].x, pts[i].y));
  return o;
}

struct Shape {
  Outline outline;
  uint8_t code;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example_sign OUT.plt\n");
    return 2;
  }
  // World units: thousandths of an inch.
  const std::vector<Shape> shapes = {
      {RoundedRect(500, 500, 12500, 6500, 500), orv::CONTOUR_OUTER},
      {Ellipse(3000, 3500, 1400, 2000, false), orv::CONTOUR_OUTER},
      {Ellipse(3000, 3500, 800, 1400, true), orv::CONTOUR_INNER},
      {Polygon({{4800, 1500},
                {5500, 1500},
                {5750, 2300},
                {6750, 2300},
                {7000, 1500},
                {7700, 1500},
                {6650, 5500},
                {5850, 5500}}),
       orv::CONTOUR_OUTER},
      {Polygon({{5950, 2900}, {6250, 4500}, {6550, 2900}}), orv::CONTOUR_INNER},
      {Polygon({{8300, 1500},
                {8900, 1500},
                {8900, 3000},
                {9900, 1500},
                {10650, 1500},
                {9400, 3400},
                {10550, 5500},
                {9850, 5500},
                {8900, 3800},
                {8900, 5500},
                {8300, 5500}}),
       orv::CONTOUR_OUTER},
      {Ellipse(1100, 1100, 75, 75, false), orv::CONTOUR_OUTER},
      {Ellipse(11900, 1100, 75, 75, false), orv::CONTOUR_OUTER},
      {Ellipse(1100, 5900, 75, 75, false), orv::CONTOUR_OUTER},
      {Ellipse(11900, 5900, 75, 75, false), orv::CONTOUR_OUTER},
  };

  orv::HandleHeap heap;
  orv::PlotFileWriter writer;
  if (writer.Create(argv[1]) != orv::kDesignOk) {
    std::fprintf(stderr, "make_example_sign: cannot create %s\n", argv[1]);
    return 1;
  }
  int32_t xmin = INT32_MAX, ymin = INT32_MAX, xmax = INT32_MIN, ymax = INT32_MIN;
  for (const Shape& s : shapes) {
    const orv::ObjectHandle h =
        orv::BuildRecord(heap, {s.outline}, orv::kFileShapeType, orv::OF_LIBRARY_BIT, s.code);
    if (!h) return 1;
    orv::RecordRef r(heap.Data(h));
    const orv::Box16 b = r.Box();
    // Scale is 1 for shapes this small, so the box plus the offset is world units.
    xmin = std::min(xmin, r.XOffset() + b.xmin);
    ymin = std::min(ymin, r.YOffset() + b.ymin);
    xmax = std::max(xmax, r.XOffset() + b.xmax);
    ymax = std::max(ymax, r.YOffset() + b.ymax);
    if (writer.Append(heap, h) != orv::kDesignOk) return 1;
    heap.Free(h);
  }
  const orv::ObjectHandle header = heap.Alloc(orv::hdr::kSize);
  orv::DesignHeader dh;
  dh.PrepareForPlotFile(static_cast<uint16_t>(shapes.size()), xmin, ymin, xmax, ymax);
  std::copy(dh.bytes.begin(), dh.bytes.end(), heap.Data(header));
  if (writer.Append(heap, header) != orv::kDesignOk || writer.Finish() != orv::kDesignOk) {
    std::fprintf(stderr, "make_example_sign: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
