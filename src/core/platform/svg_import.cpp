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
//
// A large drawing's outlines take more memory than the caches hold, so the
// import never keeps them: each is closed, flattened, measured and written as
// a record on the reading thread while it is fresh, and only its polygon and
// record stay. Nesting then sets the records' codes and turns those that run
// the wrong way. All of it runs over the pool's threads into slots of their
// own, so the result does not depend on how many there are.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "model/design_header.h"
#include "model/object_record.h"
#include "platform/numeric.h"
#include "platform/parallel.h"
#include "platform/path_reverse.h"
#include "platform/svg_reader.h"
#include "platform/transform.h"

namespace orv {

namespace {

using Points = std::span<const WorldPoint>;

// A flattened closed outline: its points (in the block of the range that
// flattened it) and its box.
struct Polygon {
  size_t outline = 0;
  const WorldPoint* points = nullptr;
  size_t first = 0, count = 0;  // within the range's block, until `points` is set
  WorldBounds box;
  double area = 0;  // twice the signed area
  Points Pts() const { return {points, count}; }
};

WorldPoint LastPoint(const Outline& o) { return o.segments.empty() ? o.start : o.segments.back().end; }

// Curves are cut into a few chords: enough to tell inside from outside for
// outlines that do not cross each other.
constexpr int kFlattenSteps = 4;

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

bool Contains(const Polygon& outer, const Polygon& inner) {
  const Points outerPoints = outer.Pts(), innerPoints = inner.Pts();
  const WorldBounds &in = inner.box, &out = outer.box;
  if (in.minX < out.minX || in.maxX > out.maxX || in.minY < out.minY || in.maxY > out.maxY)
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
  // From the box of every point and control point, as a record plan has it.
  explicit LocalFrame(const WorldBounds& b) {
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

// Appends the outline's points to `points` and returns its polygon (the box
// set, `points` not yet).
Polygon Flatten(const Outline& o, std::vector<WorldPoint>& points) {
  Polygon p;
  p.first = points.size();
  // Room for every point at once, growing geometrically (an exact reserve
  // per outline would copy the block each time).
  const size_t need = points.size() + 1 + o.segments.size() * kFlattenSteps;
  if (points.capacity() < need) points.reserve(std::max(need, points.capacity() * 2));
  points.push_back(o.start);
  WorldPoint from = o.start;
  p.box.Take(o.start);
  auto put = [&](const WorldPoint& w) {
    points.push_back(w);
    p.box.Take(w);
  };
  // The Bernstein weights at t = 1/4, 2/4, 3/4, the same for every curve.
  struct Weights {
    double a, b, c, d;
  };
  static constexpr auto kWeights = [] {
    std::array<Weights, kFlattenSteps - 1> w{};
    for (int k = 1; k < kFlattenSteps; ++k) {
      const double t = k / static_cast<double>(kFlattenSteps), u = 1 - t;
      w[static_cast<size_t>(k - 1)] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    }
    return w;
  }();
  for (const OutlineSegment& s : o.segments) {
    if (s.curve) {
      for (const Weights& w : kWeights)
        put({w.a * from.x + w.b * s.c1.x + w.c * s.c2.x + w.d * s.end.x,
             w.a * from.y + w.b * s.c1.y + w.c * s.c2.y + w.d * s.end.y});
    }
    put(s.end);
    from = s.end;
  }
  p.count = points.size() - p.first;
  p.area = SignedArea2(Points(points.data() + p.first, p.count));
  return p;
}

// Makes "ends where it starts" exact as the record will read it, or adds the
// closing line of a closed outline that does not; true when closed. Ends
// that meet before rounding close even where rounding would part them.
// `movedLast`, when given, tells whether the last point was moved.
bool CloseOutline(Outline& o, const LocalFrame& frame, bool* movedLast = nullptr) {
  if (o.segments.empty()) return false;
  const WorldPoint last = LastPoint(o);
  if (SvgEndsMeet(o.start, last) || frame.SameLocal(o.start, last)) {
    if (movedLast) *movedLast = last.x != o.start.x || last.y != o.start.y;
    o.segments.back().end = o.start;
    o.closed = true;
  } else if (o.closed) {
    o.segments.push_back({false, {}, {}, o.start});  // the closing line, explicit
  }
  return o.closed;
}

// The polygons one range of outlines gave, and their points.
struct RangeFacts {
  std::vector<WorldPoint> points;
  std::vector<Polygon> polys;
};

// Gives the polygons their points and joins the ranges' lists in outline order.
std::vector<Polygon> JoinPolygons(std::vector<RangeFacts>& ranges) {
  size_t total = 0;
  for (const RangeFacts& r : ranges) total += r.polys.size();
  std::vector<Polygon> polys;
  polys.reserve(total);
  for (RangeFacts& r : ranges) {
    for (Polygon& p : r.polys) {
      p.points = r.points.data() + p.first;
      polys.push_back(p);
    }
  }
  return polys;
}

// The polygons in a grid of boxes: each sits in the cells its box covers,
// or, when that is many cells, in a list every query looks at. The cells are
// one block indexed by per-cell starts.
class NestGrid {
 public:
  // A grid for `m` polygons whose boxes lie within `bounds`. Each polygon is
  // then placed, from any thread (each k once), and the cells indexed.
  NestGrid(size_t m, const WorldBounds& bounds) : polys_(m), spans_(m), bounds_(bounds) {
    if (m == 0) return;
    side_ = std::clamp<size_t>(static_cast<size_t>(std::sqrt(static_cast<double>(m))), 1, 256);
    cellW_ = std::max((bounds_.maxX - bounds_.minX) / static_cast<double>(side_), 1e-9);
    cellH_ = std::max((bounds_.maxY - bounds_.minY) / static_cast<double>(side_), 1e-9);
  }

  void Place(size_t k, const Polygon* p) {
    polys_[k] = p;
    spans_[k] = {static_cast<uint16_t>(CellX(p->box.minX)), static_cast<uint16_t>(CellX(p->box.maxX)),
                 static_cast<uint16_t>(CellY(p->box.minY)), static_cast<uint16_t>(CellY(p->box.maxY))};
  }

  void Index() {
    const size_t m = polys_.size();
    cellStart_.assign(side_ * side_ + 1, 0);
    for (size_t k = 0; k < m; ++k) {
      if (!ForCells(spans_[k], [&](size_t c) { ++cellStart_[c + 1]; })) wide_.push_back(static_cast<uint32_t>(k));
    }
    for (size_t c = 0; c < side_ * side_; ++c) cellStart_[c + 1] += cellStart_[c];
    cellItems_.resize(cellStart_.back());
    std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (size_t k = 0; k < m; ++k)
      ForCells(spans_[k], [&](size_t c) { cellItems_[fill[c]++] = static_cast<uint32_t>(k); });
    std::vector<Span>().swap(spans_);
  }

  // Inner (1) or outer (2) code of polygon k by the number of polygons round it.
  uint8_t Code(size_t k) const {
    const Polygon& p = *polys_[k];
    const WorldPoint& q = p.points[0];
    const size_t cell = CellY(q.y) * side_ + CellX(q.x);
    int depth = 0;
    for (size_t at = cellStart_[cell]; at < cellStart_[cell + 1]; ++at) {
      const size_t other = cellItems_[at];
      if (other != k && Contains(*polys_[other], p)) ++depth;
    }
    for (size_t other : wide_) {
      if (other != k && Contains(*polys_[other], p)) ++depth;
    }
    return depth % 2 == 1 ? CONTOUR_INNER : CONTOUR_OUTER;
  }

 private:
  static constexpr size_t kWideCells = 64;
  size_t CellX(double x) const {
    return std::min(side_ - 1, static_cast<size_t>(std::max(0.0, (x - bounds_.minX) / cellW_)));
  }
  size_t CellY(double y) const {
    return std::min(side_ - 1, static_cast<size_t>(std::max(0.0, (y - bounds_.minY) / cellH_)));
  }
  // Cells x0..x1 by y0..y1 of the grid.
  struct Span {
    uint16_t x0, x1, y0, y1;
  };
  template <class F>
  bool ForCells(const Span& r, F&& f) const {
    if (static_cast<size_t>(r.x1 - r.x0 + 1) * static_cast<size_t>(r.y1 - r.y0 + 1) > kWideCells) return false;
    for (size_t y = r.y0; y <= r.y1; ++y)
      for (size_t x = r.x0; x <= r.x1; ++x) f(y * side_ + x);
    return true;
  }

  std::vector<const Polygon*> polys_;
  std::vector<Span> spans_;
  WorldBounds bounds_;
  size_t side_ = 1;
  double cellW_ = 1, cellH_ = 1;
  std::vector<uint32_t> cellStart_, cellItems_, wide_;
};

// Whether an outline of this code and turning must be turned so that outer
// ones run counter-clockwise and inner ones clockwise.
bool MustTurn(uint8_t code, double area) {
  return (code == CONTOUR_OUTER && area < 0) || (code == CONTOUR_INNER && area > 0);
}

}  // namespace

std::vector<uint8_t> ClassifyOutlines(std::vector<Outline>& outlines) {
  const size_t n = outlines.size();
  std::vector<uint8_t> codes(n, CONTOUR_OPEN);
  const size_t grain = GrainFor(n, 256);
  std::vector<RangeFacts> ranges((n + grain - 1) / grain);
  ParallelFor(n, grain, [&](size_t begin, size_t end) {
    RangeFacts& r = ranges[begin / grain];
    for (size_t i = begin; i < end; ++i) {
      const LocalFrame frame(PlanRecord(std::span<const Outline>(&outlines[i], 1)).bounds);
      if (!CloseOutline(outlines[i], frame)) continue;
      r.polys.push_back(Flatten(outlines[i], r.points));
      r.polys.back().outline = i;
    }
  });
  const std::vector<Polygon> polys = JoinPolygons(ranges);
  WorldBounds bounds;
  for (const Polygon& poly : polys) bounds.Take(poly.box);
  NestGrid grid(polys.size(), bounds);
  for (size_t k = 0; k < polys.size(); ++k) grid.Place(k, &polys[k]);
  grid.Index();
  ParallelFor(polys.size(), GrainFor(polys.size(), 256), [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const size_t i = polys[k].outline;
      codes[i] = grid.Code(k);
      if (MustTurn(codes[i], polys[k].area)) Reverse(outlines[i]);
    }
  });
  return codes;
}

namespace {

// One outline as the import keeps it: where its record lies in its part's
// block, or that it was left out.
struct RecordSlot {
  size_t offset = 0, size = 0;
  bool kept = false, written = false;
};

// Each part's outlines become records in a block of the part's own.
class RecordSink : public SvgOutlineSink {
 public:
  // Parts are written by different threads at once: each on cache lines of
  // its own.
  struct alignas(64) Part {
    std::vector<uint8_t> block;
    std::vector<RecordSlot> slots;
    std::vector<WorldPoint> points;
    std::vector<Polygon> polys;  // `outline`: the slot, until numbered
    WorldBounds drawn;
    WorldBounds polyBounds;  // of the polygons' boxes
    size_t dropped = 0;
  };
  std::vector<Part> parts;
  // Shapes the design has room for. The parts' kept outlines are added up
  // in steps, which keeps the threads off one counter: it can lag the true
  // count, never pass it.
  size_t capacity = static_cast<size_t>(-1);
  static constexpr size_t kCountStep = 64;
  alignas(64) std::atomic<size_t> counted{0};

  void Parts(size_t count) override { parts.resize(count); }
  size_t Capacity() const override { return capacity; }
  bool Full() const override { return counted.load(std::memory_order_relaxed) > capacity; }

  // Records take about two and a half bytes, polygons a fifth of a point,
  // per byte of path data: room for a little more saves copying the blocks
  // as they grow.
  void Expect(size_t part, size_t pathDataBytes) override {
    Part& p = parts[part];
    p.block.reserve(pathDataBytes * 3 + 256);
    p.points.reserve(pathDataBytes / 4 + 16);
  }

  void Take(size_t part, Outline& o) override {
    Part& p = parts[part];
    RecordSlot& slot = p.slots.emplace_back();
    // One pass gives the record's size and box, and the frame that decides
    // whether the outline closes; closing changes neither unless it moves
    // the last point.
    const std::span<const Outline> one(&o, 1);
    RecordPlan plan = PlanRecord(one);
    const WorldPoint last = LastPoint(o);
    const bool closingCounted = o.closed && (last.x != o.start.x || last.y != o.start.y);
    // A sub-path too long for one record's 16-bit sizes is left out (counted
    // with room for a closing node).
    if (plan.bytes + (closingCounted ? 0 : kNodeSize) > rec::kMaxSize || o.segments.size() + 2 > 0xFFFF) {
      ++p.dropped;
      return;
    }
    slot.kept = true;
    if ((p.slots.size() - p.dropped) % kCountStep == 0) counted.fetch_add(kCountStep, std::memory_order_relaxed);
    bool movedLast = false;
    if (CloseOutline(o, LocalFrame(plan.bounds), &movedLast)) {
      p.polys.push_back(Flatten(o, p.points));
      p.polys.back().outline = p.slots.size() - 1;
      p.polyBounds.Take(p.polys.back().box);
      // Written counter-clockwise, as outer ones stay: only holes are turned later.
      if (p.polys.back().area < 0) Reverse(o);
    }
    if (movedLast) plan = PlanRecord(one);
    if (!plan.ok) return;
    slot.offset = p.block.size();
    slot.size = plan.bytes;
    p.block.resize(p.block.size() + plan.bytes);
    // Closed records get their inner/outer code once nesting is known.
    WriteRecord(one, plan, p.block.data() + slot.offset, kFileShapeType, OF_LIBRARY_BIT, CONTOUR_OUTER);
    slot.written = true;
    // The design's box unites the records' own boxes, as every other box does.
    WorldBox box;
    RecordBytesExtents({p.block.data() + slot.offset, slot.size}, box);
    p.drawn.Take(WorldPoint{static_cast<double>(box.minX), static_cast<double>(box.minY)});
    p.drawn.Take(WorldPoint{static_cast<double>(box.maxX), static_cast<double>(box.maxY)});
  }
};

}  // namespace

namespace {

// Every shape needs a handle while it is listed, beside the header and the
// lists themselves.
constexpr size_t kReservedHandles = 16;

int EnumerateSvg(HandleHeap& heap, std::span<const uint8_t> bytes, const DesignRecordCallback& cb,
                 std::vector<std::string>* warnings, const SvgReadOptions& options) {
  RecordSink sink;
  const size_t free = HandleHeap::kMaxHandles - std::min(HandleHeap::kMaxHandles, heap.LiveCount());
  sink.capacity = free > kReservedHandles ? free - kReservedHandles : 0;
  std::vector<SvgRun> order;
  const size_t warningsBefore = warnings ? warnings->size() : 0;
  if (const int r = ReadSvgParts(bytes, sink, order, warnings, options); r != kDesignOk) return r;

  size_t tooLong = 0;
  WorldBounds bounds;
  for (const RecordSink::Part& p : sink.parts) {
    tooLong += p.dropped;
    bounds.Take(p.drawn);
  }
  char line[200];
  if (tooLong > 0 && warnings) {
    std::snprintf(line, sizeof line, "SVG: %zu path(s) with too many nodes for one shape were left out", tooLong);
    warnings->push_back(line);
  }
  size_t count = 0;
  for (const RecordSink::Part& p : sink.parts) count += p.slots.size() - p.dropped;
  if (count == 0) {
    if (warnings) warnings->push_back("SVG: the drawing holds no shapes that can be imported");
    return kDesignSvgNoShapes;
  }
  // Refuse before delivering any rather than stop half way. The reading
  // stops as soon as its count is past the room; one just past may be found
  // only here, and is told the same way.
  if (count > sink.capacity) {
    if (warnings) {
      warnings->resize(warningsBefore);
      std::snprintf(line, sizeof line, "SVG: the drawing holds more shapes than a design can (%zu)", sink.capacity);
      warnings->push_back(line);
    }
    return kDesignSvgTooManyShapes;
  }

  // All parts' polygons in one grid, numbered part by part.
  std::vector<size_t> polyStart(sink.parts.size() + 1, 0);
  WorldBounds polyBounds;
  for (size_t k = 0; k < sink.parts.size(); ++k) {
    polyStart[k + 1] = polyStart[k] + sink.parts[k].polys.size();
    polyBounds.Take(sink.parts[k].polyBounds);
  }
  NestGrid grid(polyStart.back(), polyBounds);
  ParallelFor(sink.parts.size(), 1, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      RecordSink::Part& p = sink.parts[k];
      for (size_t j = 0; j < p.polys.size(); ++j) {
        p.polys[j].points = p.points.data() + p.polys[j].first;
        grid.Place(polyStart[k] + j, &p.polys[j]);
      }
    }
  });
  grid.Index();

  DesignHeader header;
  header.PrepareForPlotFile(static_cast<uint16_t>(count), RoundToInt32(std::floor(bounds.minX)),
                            RoundToInt32(std::floor(bounds.minY)), RoundToInt32(std::ceil(bounds.maxX)),
                            RoundToInt32(std::ceil(bounds.maxY)));
  const ObjectHandle h = heap.Alloc(hdr::kSize);
  if (!h) return kDesignNoMemory;
  std::copy(header.bytes.begin(), header.bytes.end(), heap.Data(h));
  const bool goOn = cb(h);
  heap.Free(h);
  if (!goOn) return kDesignStopped;

  // Part by part, the closed records get their codes and holes are turned
  // clockwise; meanwhile the records of the parts done are delivered in
  // document order (a run can go once its part is done).
  int result = kDesignOk;
  size_t nextRun = 0;
  ParallelForOrdered(
      sink.parts.size(), 1,
      [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
          RecordSink::Part& p = sink.parts[k];
          for (size_t j = 0; j < p.polys.size(); ++j) {
            const Polygon& poly = p.polys[j];
            const RecordSlot& slot = p.slots[poly.outline];
            if (!slot.written) continue;
            const std::span<uint8_t> record(p.block.data() + slot.offset, slot.size);
            uint8_t& flags = record[rec::kHeaderSize];
            if ((flags & NF_CONTOUR_MASK) == CONTOUR_OPEN) continue;
            const uint8_t code = grid.Code(polyStart[k] + j);
            if (code == CONTOUR_INNER && poly.area != 0) ReverseRecordBytes(record);
            flags = static_cast<uint8_t>((flags & ~NF_CONTOUR_MASK) | code);
          }
        }
      },
      [&](size_t, size_t end) {
        for (; nextRun < order.size() && order[nextRun].part < end; ++nextRun) {
          const SvgRun& run = order[nextRun];
          const RecordSink::Part& p = sink.parts[run.part];
          for (size_t j = run.first; j < run.first + run.count; ++j) {
            const RecordSlot& slot = p.slots[j];
            if (!slot.kept) continue;
            const ObjectHandle r =
                slot.written ? heap.AllocCopy(std::span(p.block.data() + slot.offset, slot.size)) : 0;
            if (!r) {
              result = kDesignNoMemory;
              return false;
            }
            if (!cb(r)) {
              result = kDesignStopped;
              return false;
            }
          }
        }
        return true;
      });
  return result;
}

}  // namespace

int EnumerateSvgBytes(HandleHeap& heap, std::span<const uint8_t> bytes, const DesignRecordCallback& cb,
                      std::vector<std::string>* warnings, const SvgReadOptions& options) {
  try {
    return EnumerateSvg(heap, bytes, cb, warnings, options);
  } catch (const std::bad_alloc&) {
    return kDesignNoMemory;  // what the reading held is gone with the unwinding
  }
}

}  // namespace orv

