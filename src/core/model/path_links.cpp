/*
 * Links each readable path of a list to the smallest closed path around it. OrganiseLibrary first
 * reads all records into world-unit Path values, then builds an EncloserGrid over the closed ones,
 * and finally asks the grid for each path's encloser and writes the answer into the record. Two
 * indexes keep this fast: grid cells narrow the candidate contours, and horizontal slabs within a
 * contour narrow the edges a point is tested against. Both are widened by kOnTolerance, so that
 * they miss nothing the exact test would accept.
 */
#include "model/path_links.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/bezier_flattener.h"
#include "geometry/bounds.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_nodes.h"

namespace orv {
namespace {

// Curves become chords within this (world units) for the inside test.
constexpr double kFlattenTolerance = 1.0;
// A node this close to a contour counts as on it (world units).
constexpr double kOnTolerance = 0.5;

struct Edge {
  PointXY a, b;
};

// One listed path: its nodes, and for a closed one the flattened contour
// with its edges sorted into horizontal slabs, so that a point test looks at
// the few edges near the point's height only.
struct Path {
  ObjectHandle handle = 0;
  uint32_t order = 0;  // position in the list
  bool closed = false;
  double area = 0;  // of the flattened contour, world units squared
  Bounds box;
  std::vector<PointXY> nodes;
  std::vector<Edge> edges;
  double slabHeight = 1;
  std::vector<uint32_t> slabStart;  // edges of slab i: slabEdges[slabStart[i] .. slabStart[i + 1])
  std::vector<uint32_t> slabEdges;

  // Needs slabStart at its final size, because the last slab is size - 2. Heights outside the box
  // go to the first or last slab, and the negated test also sends NaN to slab 0.
  size_t SlabOf(double y) const {
    const double s = std::floor((y - box.minY) / slabHeight);
    if (!(s > 0)) return 0;
    return std::min(static_cast<size_t>(s), slabStart.size() - 2);
  }
  // Ranks paths for "smaller than": area, then list position.
  bool SmallerThan(const Path& o) const { return area < o.area || (area == o.area && order < o.order); }
};

double DistanceToEdgeSq(const PointXY& p, const Edge& e) {
  const double ex = e.b.x - e.a.x, ey = e.b.y - e.a.y;
  const double len = ex * ex + ey * ey;
  // Here len is the squared length. Clamping t keeps the nearest point on the segment instead of
  // its endless line; an edge of no length is measured from its start.
  double t = len > 0 ? ((p.x - e.a.x) * ex + (p.y - e.a.y) * ey) / len : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = e.a.x + t * ex - p.x, dy = e.a.y + t * ey - p.y;
  return dx * dx + dy * dy;
}

// -1 inside, 0 on the contour, +1 outside (even-odd over all sub-paths).
int Side(const Path& c, const PointXY& p) {
  if (p.x < c.box.minX - kOnTolerance || p.x > c.box.maxX + kOnTolerance || p.y < c.box.minY - kOnTolerance ||
      p.y > c.box.maxY + kOnTolerance)
    return 1;
  const size_t slab = c.SlabOf(p.y);
  bool inside = false;
  // An edge may be listed in several slabs but only once in each, so one slab holds each crossing
  // at this height exactly once and the parity stays right.
  for (uint32_t k = c.slabStart[slab]; k < c.slabStart[slab + 1]; ++k) {
    const Edge& e = c.edges[c.slabEdges[k]];
    if (DistanceToEdgeSq(p, e) <= kOnTolerance * kOnTolerance) return 0;
    // An end exactly at p.y counts as not above, so a corner shared by two edges is not counted
    // twice. Horizontal edges never pass, which keeps the division below from dividing by zero.
    // For the square 0 to 10 and the point (5, 5), only the edge at x = 0 lies to the left, so one
    // flip gives inside.
    if ((e.a.y > p.y) != (e.b.y > p.y)) {
      const double x = e.a.x + (p.y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y);
      if (x < p.x) inside = !inside;
    }
  }
  return inside ? -1 : 1;
}

bool Encloses(const Path& c, const Path& p) {
  if (!p.box.Within(c.box, kOnTolerance)) return false;
  for (const PointXY& q : p.nodes)
    if (Side(c, q) > 0) return false;
  return true;
}

// Reads a record's nodes and, when it is closed, its flattened contour.
bool ReadPath(HandleHeap& heap, ObjectHandle h, Path& path) {
  const auto bytes = heap.Bytes(h);
  const std::vector<Node> nodes = ReadNodes(bytes);
  if (nodes.empty()) return false;
  const RecordRef r(heap.Data(h));
  const double sx = r.XScale(), sy = r.YScale();
  const double ox = r.XOffset(), oy = r.YOffset();
  auto world = [&](int16_t x, int16_t y) { return PointXY{x * sx + ox, y * sy + oy}; };
  path.closed = ContourCode(heap, h) != CONTOUR_OPEN;

  std::vector<PointXY> ring;
  // Joins the last point back to the first, so a sub-path needs no repeated start node; if it has
  // one, the zero-length edge is skipped. The area gathers twice the signed area: a 10 by 10
  // square adds 200 or -200, and sub-paths of opposite direction subtract.
  auto closeRing = [&] {
    if (ring.size() >= 2) {
      for (size_t i = 0; i < ring.size(); ++i) {
        const PointXY& a = ring[i];
        const PointXY& b = ring[(i + 1) % ring.size()];
        if (a == b) continue;
        path.edges.push_back({a, b});
        path.area += a.x * b.y - b.x * a.y;
      }
    }
    ring.clear();
  };
  PointXY at;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    const PointXY p = world(n.x, n.y);
    path.nodes.push_back(p);
    path.box.Take(p);
    if (!path.closed) continue;
    // The first node starts a sub-path even without NF_MOVE, and a starting node's curve flag is
    // ignored, as there is no previous point to curve from.
    if (i == 0 || (n.flags & NF_MOVE)) {
      closeRing();
    } else if (n.IsCurve()) {
      BezierFlattener f;
      f.p0 = at;
      f.p1 = world(n.c1x, n.c1y);
      f.p2 = world(n.c2x, n.c2y);
      f.p3 = p;
      if (BezierFlattenBegin(f, kFlattenTolerance) > 0)
        while (BezierFlattenNext(f) > 0) {
          ring.push_back(f.out);
          path.box.Take(f.out);
        }
    }
    ring.push_back(p);
    at = p;
  }
  // No move node follows the last sub-path, so it is closed here, before the area is halved.
  closeRing();
  path.area = std::fabs(path.area) * 0.5;
  if (path.closed && path.edges.empty()) path.closed = false;  // a contour without extent holds nothing
  // Open paths leave without slabs, so they must never be passed to Side as the contour.
  if (!path.closed) return true;

  // Aims at about four edges per slab: 40 edges give 10 slabs. The minimum height below avoids
  // dividing by zero for a flat contour.
  const size_t slabs = std::clamp<size_t>(path.edges.size() / 4, 1, 512);
  path.slabHeight = std::max((path.box.maxY - path.box.minY) / static_cast<double>(slabs), 1e-9);
  std::vector<uint32_t> fill(slabs + 1, 0);
  auto range = [&](const Edge& e) {
    return std::pair{path.SlabOf(std::min(e.a.y, e.b.y) - kOnTolerance),
                     path.SlabOf(std::max(e.a.y, e.b.y) + kOnTolerance)};
  };
  path.slabStart.assign(slabs + 1, 0);
  for (const Edge& e : path.edges) {
    const auto [lo, hi] = range(e);
    // Counts are stored one place ahead so that the running sum turns them into start positions:
    // slabs with 2 and 3 entries give 0, 2, 5.
    for (size_t s = lo; s <= hi; ++s) ++path.slabStart[s + 1];
  }
  for (size_t s = 0; s < slabs; ++s) path.slabStart[s + 1] += path.slabStart[s];
  path.slabEdges.resize(path.slabStart[slabs]);
  for (uint32_t k = 0; k < path.edges.size(); ++k) {
    const auto [lo, hi] = range(path.edges[k]);
    for (size_t s = lo; s <= hi; ++s) path.slabEdges[path.slabStart[s] + fill[s]++] = k;
  }
  return true;
}

// The closed paths in a grid of cells, each cell listing the paths whose box
// covers it, smallest first.
class EncloserGrid {
 public:
  // Sorting before the cells are filled leaves every cell in rank order, which lets
  // SmallestEncloser stop at its first hit.
  EncloserGrid(const std::vector<Path>& paths, std::vector<uint32_t> enclosers) : paths_(paths) {
    std::sort(enclosers.begin(), enclosers.end(),
              [&](uint32_t a, uint32_t b) { return paths_[a].SmallerThan(paths_[b]); });
    for (uint32_t i : enclosers) bounds_.Take(paths_[i].box);
    // Roughly one cell per encloser: 10 of them give a 4 by 4 grid. With none, a single empty cell
    // remains.
    const double side = std::ceil(std::sqrt(static_cast<double>(enclosers.size())));
    cols_ = rows_ = std::clamp<size_t>(static_cast<size_t>(side), 1, 256);
    cellW_ = std::max((bounds_.maxX - bounds_.minX) / static_cast<double>(cols_), 1e-9);
    cellH_ = std::max((bounds_.maxY - bounds_.minY) / static_cast<double>(rows_), 1e-9);
    cells_.resize(cols_ * rows_);
    for (uint32_t i : enclosers) {
      const Bounds& b = paths_[i].box;
      const size_t c0 = Col(b.minX - kOnTolerance), c1 = Col(b.maxX + kOnTolerance);
      const size_t r0 = Row(b.minY - kOnTolerance), r1 = Row(b.maxY + kOnTolerance);
      for (size_t r = r0; r <= r1; ++r)
        for (size_t c = c0; c <= c1; ++c) cells_[r * cols_ + c].push_back(i);
    }
  }

  // The smallest path that encloses path `p` and ranks above it; -1 for none.
  int64_t SmallestEncloser(uint32_t p) const {
    const Path& path = paths_[p];
    // One node is enough to pick the cell, because an encloser must hold every node and is
    // therefore listed in the cell of the first. ReadPath rejects records without nodes, so
    // front() exists.
    const PointXY& q = path.nodes.front();
    if (q.x < bounds_.minX - kOnTolerance || q.x > bounds_.maxX + kOnTolerance ||
        q.y < bounds_.minY - kOnTolerance || q.y > bounds_.maxY + kOnTolerance)
      return -1;
    for (uint32_t c : cells_[Row(q.y) * cols_ + Col(q.x)]) {
      // Links lead only to higher-ranking paths, so following them can never loop.
      if (c == p || !path.SmallerThan(paths_[c])) continue;
      if (Encloses(paths_[c], path)) return c;
    }
    return -1;
  }

 private:
  size_t Col(double x) const { return Index((x - bounds_.minX) / cellW_, cols_); }
  size_t Row(double y) const { return Index((y - bounds_.minY) / cellH_, rows_); }
  static size_t Index(double v, size_t n) {
    const double f = std::floor(v);
    if (!(f > 0)) return 0;
    return std::min(static_cast<size_t>(f), n - 1);
  }

  // Held by reference: the vector must outlive the grid and stay unchanged, since the cells store
  // positions in it.
  const std::vector<Path>& paths_;
  Bounds bounds_;
  size_t cols_ = 1, rows_ = 1;
  double cellW_ = 1, cellH_ = 1;
  std::vector<std::vector<uint32_t>> cells_;
};

}  // namespace

void OrganiseLibrary(HandleHeap& heap, ObjectHandle list) {
  const uint32_t count = HandleCount(heap, list);
  std::vector<Path> paths;
  paths.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectHandle h = HandleAt(heap, list, i);
    auto r = RecordOf(heap, h);
    if (!r) continue;
    Path p;
    p.handle = h;
    p.order = i;
    if (ReadPath(heap, h, p)) {
      paths.push_back(std::move(p));
    } else {
      r->SetLink(0);
    }
  }

  std::vector<uint32_t> enclosers;
  for (uint32_t i = 0; i < paths.size(); ++i)
    if (paths[i].closed) enclosers.push_back(i);
  const EncloserGrid grid(paths, std::move(enclosers));

  for (uint32_t i = 0; i < paths.size(); ++i) {
    const int64_t c = grid.SmallestEncloser(i);
    const ObjectHandle link = c >= 0 ? paths[static_cast<size_t>(c)].handle : 0;
    RecordRef(heap.Data(paths[i].handle)).SetLink(link);
  }
}

}  // namespace orv
