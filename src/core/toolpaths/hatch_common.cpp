#include "toolpaths/hatch_common.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "files/design_file.h"
#include "geometry/transform.h"
#include "model/record_builder.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"

namespace orv {

uint32_t CleanoutMark(std::span<const uint8_t> bytes) {
  if (bytes.size() < rec::kWorkWords + 4) return 0;
  const uint8_t* p = bytes.data() + rec::kWorkWords;
  return static_cast<uint32_t>(LoadU16(p)) | (static_cast<uint32_t>(LoadU16(p + 2)) << 16);
}

void SetCleanoutMark(HandleHeap& heap, ObjectHandle h, uint32_t mark) {
  if (heap.Size(h) < rec::kWorkWords + 4) return;
  uint8_t* p = heap.Data(h) + rec::kWorkWords;
  StoreU16(p, static_cast<uint16_t>(mark & 0xFFFF));
  StoreU16(p + 2, static_cast<uint16_t>(mark >> 16));
}

namespace hatch {

namespace {

bool Near(PointXY a, PointXY b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }

bool IsBaseNode(const WorkingNode& n, size_t index) {
  return index == 0 || (n.flags & NF_CONTOUR_MASK) != (kSplitNodeFlags & NF_CONTOUR_MASK);
}

// Two or more points: the repeats (within kEps on both axes) go. More than
// three left: the segments run along each other, and the ends of the shared
// stretch stand for them.
std::vector<PointXY> CrossingPoints(const IntersectionResult& k, const Segment& a, const Segment& b) {
  std::vector<PointXY> pts;
  const int count = std::clamp<int>(k.count, 0, kMaxIntersections);
  for (int i = 0; i < count; ++i) {
    const PointXY p = k.points[i];
    if (count >= 2 && std::any_of(pts.begin(), pts.end(), [&](PointXY q) { return Near(p, q); })) continue;
    pts.push_back(p);
  }
  if (pts.size() <= 3) return pts;

  std::vector<PointXY> taken;
  const PointXY pairs[4][2] = {{a.start, b.start}, {a.start, b.end}, {a.end, b.start}, {a.end, b.end}};
  for (const auto& pr : pairs) {
    if (Near(pr[0], pr[1])) {
      taken.push_back(pr[0]);
      break;
    }
  }
  struct End {
    PointXY p;
    const Segment* own;
    const Segment* other;
    double param;
  };
  const End ends[4] = {
      {a.start, &a, &b, 0.0}, {a.end, &a, &b, 1.0}, {b.start, &b, &a, 0.0}, {b.end, &b, &a, 1.0}};
  for (const End& e : ends) {
    if (taken.size() >= 2) break;
    double t = 0;
    if (!PointOnSegment(*e.other, e.p.x, e.p.y, 0.0, t)) continue;
    if (taken.size() == 1) {
      double u = 0;
      if (PointOnSegment(*e.own, taken[0].x, taken[0].y, 0.0, u) && std::fabs(u - e.param) <= kEps) continue;
    }
    taken.push_back(e.p);
  }
  return taken;
}

}  // namespace

WorldRect SegmentBox(const Segment& s) {
  WorldRect b{std::min(s.start.x, s.end.x), std::min(s.start.y, s.end.y), std::max(s.start.x, s.end.x),
              std::max(s.start.y, s.end.y)};
  if (s.kind == Segment::kCubic) {
    b.xmin = std::min({b.xmin, s.c1.x, s.c2.x});
    b.ymin = std::min({b.ymin, s.c1.y, s.c2.y});
    b.xmax = std::max({b.xmax, s.c1.x, s.c2.x});
    b.ymax = std::max({b.ymax, s.c1.y, s.c2.y});
  }
  return b;
}

WorldRect WorkingBox(std::span<const uint8_t> working) {
  if (working.size() < wrk::kHeaderSize) return {};
  const uint8_t* p = working.data();
  return {LoadF64(p + wrk::kBoxXMin), LoadF64(p + wrk::kBoxYMin), LoadF64(p + wrk::kBoxXMax),
          LoadF64(p + wrk::kBoxYMax)};
}

std::vector<BaseSegment> BaseSegments(const std::vector<WorkingNode>& nodes) {
  std::vector<BaseSegment> segs;
  if (nodes.empty()) return segs;
  segs.reserve(nodes.size() - 1);
  size_t from = 0;
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (!IsBaseNode(nodes[i], i)) continue;
    // The curve's controls belong to its end node, which is a base node.
    const Segment s = SegmentBetween(nodes[from], nodes[i]);
    segs.push_back({s, SegmentBox(s)});
    from = i;
  }
  return segs;
}

Outlined OutlineOf(std::span<const uint8_t> working) {
  return {WorkingBox(working), BaseSegments(ReadWorkingNodes(working))};
}

LineCutter::LineCutter(std::span<const uint8_t> working) {
  const std::vector<WorkingNode> nodes = ReadWorkingNodes(working);
  if (nodes.size() < 2 || !IsBaseNode(nodes.back(), nodes.size() - 1)) return;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (IsBaseNode(nodes[i], i)) {
      base_.push_back(nodes[i]);
      if (i + 1 < nodes.size()) splits_.emplace_back();
      continue;
    }
    Splits& s = splits_.back();
    s.p.push_back(nodes[i].p);
    s.flags.push_back(nodes[i].flags);
  }
  // Split nodes the line came with are taken as they are, searched plainly.
  for (Splits& s : splits_) s.ordered = s.p.empty();
  shape_.box = WorkingBox(working);
  shape_.segs = BaseSegments(nodes);
  usable_ = true;
}

void LineCutter::CutWith(const Outlined& contour, bool lineFirst, WorkMeter& work) {
  if (!usable_) return;
  const Outlined& a = lineFirst ? shape_ : contour;
  const Outlined& b = lineFirst ? contour : shape_;
  if (!BoxesMeet(a.box, b.box)) return;
  const WorldRect common{std::max(a.box.xmin, b.box.xmin), std::max(a.box.ymin, b.box.ymin),
                         std::min(a.box.xmax, b.box.xmax), std::min(a.box.ymax, b.box.ymax)};
  for (size_t ka = 0; ka < a.segs.size(); ++ka) {
    ++work.units;
    if (!BoxesMeet(a.segs[ka].box, common)) continue;
    for (size_t kb = 0; kb < b.segs.size(); ++kb) {
      ++work.units;
      if (!BoxesMeet(b.segs[kb].box, a.segs[ka].box)) continue;
      IntersectionResult k;
      IntersectSegments(k, a.segs[ka].seg, b.segs[kb].seg);
      work.units += 8;
      std::vector<PointXY> pts = CrossingPoints(k, a.segs[ka].seg, b.segs[kb].seg);
      if (pts.empty()) continue;
      Insert(lineFirst ? ka : kb, std::move(pts));
      changed_ = true;
    }
  }
}

// Puts the crossing points into base segment number `segment`, in order
// along it, merged with the split nodes it already has: a point goes in front
// of the first split node lying beyond it by more than kEps, and a point
// within kEps of a split node already there is left out. While the split
// nodes stay in order along the segment both questions are answered by
// binary search, with the same answers as a walk from the start.
void LineCutter::Insert(size_t segment, std::vector<PointXY> pts) {
  WorkingNode& start = base_[segment];
  WorkingNode& end = base_[segment + 1];
  Splits& s = splits_[segment];
  const PointXY d{end.p.x - start.p.x, end.p.y - start.p.y};
  const bool keyY = std::fabs(d.y) - std::fabs(d.x) >= -kEps;
  const double dir = (keyY ? d.y : d.x) >= -kEps ? 1.0 : -1.0;
  // How far a lies beyond b along the segment.
  const auto ahead = [&](PointXY a, PointXY b) { return dir * (keyY ? a.y - b.y : a.x - b.x); };
  // Stable: points whose keys are within kEps keep the order they came in.
  for (size_t i = 1; i < pts.size(); ++i)
    for (size_t j = i; j > 0 && ahead(pts[j - 1], pts[j]) > kEps; --j) std::swap(pts[j - 1], pts[j]);

  for (const PointXY& p : pts) {
    // A crossing at the segment's start is already a piece boundary: the
    // line's first node, or the end of the segment before, split there. A
    // split node on top of it would only make a piece of no length.
    if (Near(p, start.p)) {
      if (segment > 0) start.flags |= WF_SPLIT;
      continue;
    }
    if (Near(p, end.p)) {
      end.flags |= WF_SPLIT;
      continue;
    }
    size_t at = s.p.size(), from = 0;
    if (s.ordered) {
      const auto firstWhere = [&](auto pred) {
        size_t lo = 0, hi = s.p.size();
        while (lo < hi) {
          const size_t mid = lo + (hi - lo) / 2;
          if (pred(ahead(s.p[mid], p)))
            hi = mid;
          else
            lo = mid + 1;
        }
        return lo;
      };
      at = firstWhere([](double v) { return v > kEps; });
      from = firstWhere([](double v) { return v >= -kEps; });
    } else {
      for (size_t k = 0; k < s.p.size(); ++k)
        if (ahead(s.p[k], p) > kEps) {
          at = k;
          break;
        }
    }
    const size_t to = s.ordered ? at : s.p.size();
    bool repeat = false;
    for (size_t k = from; k < to && !repeat; ++k) repeat = Near(s.p[k], p);
    if (repeat) continue;
    if (s.ordered && at > 0 && ahead(p, s.p[at - 1]) < 0) s.ordered = false;
    s.p.insert(s.p.begin() + static_cast<std::ptrdiff_t>(at), p);
    s.flags.insert(s.flags.begin() + static_cast<std::ptrdiff_t>(at),
                   static_cast<uint8_t>(kSplitNodeFlags | (end.flags & NF_MOVE)));
  }
}

bool LineCutter::Store(HandleHeap& heap, ObjectHandle line) const {
  if (!usable_ || !changed_) return true;
  size_t size = wrk::kHeaderSize, count = base_.size();
  for (const WorkingNode& n : base_) size += n.Size();
  for (const Splits& s : splits_) {
    size += s.p.size() * wrk::kLineNodeSize;
    count += s.p.size();
  }
  if (count > 0xFFFF) return false;
  if (heap.Size(line) < size && !heap.Resize(line, size)) return false;
  WorkingRef w(heap.Data(line));
  size_t at = wrk::kHeaderSize;
  for (size_t i = 0; i < base_.size(); ++i) {
    WorkingNode n = base_[i];
    n.offset = at;
    w.StoreNode(n);
    at += n.Size();
    if (i >= splits_.size()) break;
    for (size_t k = 0; k < splits_[i].p.size(); ++k) {
      WorkingNode sn;
      sn.offset = at;
      sn.flags = splits_[i].flags[k];
      sn.p = splits_[i].p[k];
      w.StoreNode(sn);
      at += wrk::kLineNodeSize;
    }
  }
  w.SetNodeCount(static_cast<uint16_t>(count));
  w.SetSizes(size, heap.Size(line));
  return true;
}

int SplitPairCounted(HandleHeap& heap, ObjectHandle clipSet, uint32_t i, uint32_t j, WorkMeter& work) {
  const ObjectHandle ha = HandleAt(heap, clipSet, i), hb = HandleAt(heap, clipSet, j);
  if (!ha || !hb || ha == hb) return 1;
  const uint32_t ma = CleanoutMark(heap.Bytes(ha)), mb = CleanoutMark(heap.Bytes(hb));
  if (ma == mb) return 1;
  // Only a line is cut, and only by a contour.
  bool lineIsA = false;
  if (ma == CM_LINE && mb == CM_CONTOUR)
    lineIsA = true;
  else if (!(ma == CM_CONTOUR && mb == CM_LINE))
    return 1;
  const ObjectHandle line = lineIsA ? ha : hb, contour = lineIsA ? hb : ha;
  if (!IsWellFormedWorking(heap.Bytes(contour))) return 1;
  LineCutter cutter(heap.Bytes(line));
  cutter.CutWith(OutlineOf(heap.Bytes(contour)), lineIsA, work);
  return cutter.Store(heap, line) ? 1 : 0;
}

int RegionSideOf(const HandleHeap& heap, ObjectHandle clipSet, std::span<const uint32_t> candidates, double x,
                 double y, uint32_t mark) {
  int total = 0;
  for (const uint32_t index : candidates) {
    const ObjectHandle h = HandleAt(heap, clipSet, index);
    if (!h) continue;
    const std::span<const uint8_t> bytes = heap.Bytes(h);
    if (bytes.size() < wrk::kHeaderSize || CleanoutMark(bytes) == mark) continue;
    if (!BoxHoldsPoint(WorkingBox(bytes), x, y)) continue;
    const ContourCount c = CountContourCrossings(x, y, bytes);
    if (c.onContour) return 0;
    total += c.crossings;
  }
  return (total % 2) ? -1 : 1;
}

// ---------------------------------------------------------------------------
// BoxGrid

BoxGrid::BoxGrid(std::span<const WorldRect> boxes, std::span<const uint32_t> ids) {
  const size_t n = std::min(boxes.size(), ids.size());
  if (n == 0) {
    start_.assign(2, 0);
    return;
  }
  double xmin = boxes[0].xmin, ymin = boxes[0].ymin, xmax = boxes[0].xmax, ymax = boxes[0].ymax;
  double sum = 0;
  for (size_t k = 0; k < n; ++k) {
    xmin = std::min(xmin, boxes[k].xmin);
    ymin = std::min(ymin, boxes[k].ymin);
    xmax = std::max(xmax, boxes[k].xmax);
    ymax = std::max(ymax, boxes[k].ymax);
    sum += (boxes[k].xmax - boxes[k].xmin) + (boxes[k].ymax - boxes[k].ymin);
  }
  x0_ = xmin - kEps;
  y0_ = ymin - kEps;
  const double w = xmax - xmin + 2 * kEps, h = ymax - ymin + 2 * kEps;
  // About one box per cell, and never many more cells than boxes.
  cell_ = std::max({sum / (2.0 * static_cast<double>(n)), std::max(w, h) / 1024.0, 1e-3});
  if (!std::isfinite(cell_) || !std::isfinite(w) || !std::isfinite(h)) {
    cell_ = 1;
    x0_ = y0_ = 0;
  }
  const double maxCells = 4.0 * static_cast<double>(n) + 64.0;
  for (;;) {
    const double cx = std::floor(w / cell_) + 1, cy = std::floor(h / cell_) + 1;
    if (!(cx * cy > maxCells)) {
      nx_ = std::isfinite(cx) ? static_cast<size_t>(cx) : 1;
      ny_ = std::isfinite(cy) ? static_cast<size_t>(cy) : 1;
      break;
    }
    cell_ *= 1.5;
  }
  std::vector<uint32_t> count(nx_ * ny_ + 1, 0);
  const auto eachCell = [&](const WorldRect& b, auto fn) {
    const size_t x1 = CellX(b.xmin - kEps), x2 = CellX(b.xmax + kEps);
    const size_t y1 = CellY(b.ymin - kEps), y2 = CellY(b.ymax + kEps);
    for (size_t cy = y1; cy <= y2; ++cy)
      for (size_t cx = x1; cx <= x2; ++cx) fn(cy * nx_ + cx);
  };
  for (size_t k = 0; k < n; ++k) eachCell(boxes[k], [&](size_t c) { ++count[c + 1]; });
  for (size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
  start_ = count;
  ids_.resize(start_.back());
  for (size_t k = 0; k < n; ++k) eachCell(boxes[k], [&](size_t c) { ids_[count[c]++] = ids[k]; });
}

size_t BoxGrid::CellX(double x) const {
  const double v = (x - x0_) / cell_;
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(nx_)) return nx_ - 1;
  return static_cast<size_t>(v);
}

size_t BoxGrid::CellY(double y) const {
  const double v = (y - y0_) / cell_;
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(ny_)) return ny_ - 1;
  return static_cast<size_t>(v);
}

void BoxGrid::Query(const WorldRect& q, std::vector<uint32_t>& out) const {
  out.clear();
  if (ids_.empty()) return;
  const size_t x1 = CellX(q.xmin - kEps), x2 = CellX(q.xmax + kEps);
  const size_t y1 = CellY(q.ymin - kEps), y2 = CellY(q.ymax + kEps);
  for (size_t cy = y1; cy <= y2; ++cy)
    for (size_t cx = x1; cx <= x2; ++cx) {
      const size_t c = cy * nx_ + cx;
      out.insert(out.end(), ids_.begin() + start_[c], ids_.begin() + start_[c + 1]);
    }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::span<const uint32_t> BoxGrid::AtPoint(double x, double y) const {
  if (ids_.empty()) return {};
  const size_t c = CellY(y) * nx_ + CellX(x);
  return std::span<const uint32_t>(ids_).subspan(start_[c], start_[c + 1] - start_[c]);
}

// ---------------------------------------------------------------------------
// Joining

std::vector<Piece> AvailablePieces(const HandleHeap& heap, ObjectHandle lines) {
  std::vector<Piece> pieces;
  const uint32_t count = HandleCount(heap, lines);
  for (uint32_t li = 0; li < count; ++li) {
    const ObjectHandle h = HandleAt(heap, lines, li);
    if (!h) continue;
    const std::span<const uint8_t> bytes = heap.Bytes(h);
    const std::vector<Node> nodes = ReadNodes(bytes);
    if (nodes.size() < 2) continue;
    const uint8_t* p = bytes.data();
    const double sx = LoadF64(p + rec::kXScale), sy = LoadF64(p + rec::kYScale);
    const double ox = LoadI32(p + rec::kXOffset), oy = LoadI32(p + rec::kYOffset);
    for (size_t k = 1; k < nodes.size(); ++k) {
      if (nodes[k].flags & NF_MOVE) continue;
      pieces.push_back({WorldOf(nodes[k - 1], sx, sy, ox, oy), WorldOf(nodes[k], sx, sy, ox, oy), li,
                        static_cast<uint32_t>(nodes[k].offset)});
    }
  }
  return pieces;
}

void TakePiece(HandleHeap& heap, ObjectHandle lines, const Piece& piece) {
  const ObjectHandle h = HandleAt(heap, lines, piece.lineIndex);
  if (h && piece.nodeOffset < heap.Size(h)) heap.Data(h)[piece.nodeOffset] |= NF_MOVE;
}

bool ShortLink(double d, double toolSizeInches) { return std::sqrt(d) * 0.001 < toolSizeInches * 3.0 * 0.5; }

ObjectHandle LinkRecord(HandleHeap& heap, PointXY a, PointXY b, const LineScales& scales) {
  const ObjectHandle h =
      MakeLineRecord(heap, a.x * 0.001, a.y * 0.001, b.x * 0.001, b.y * 0.001, scales.x, scales.y);
  if (!h) return 0;
  const ObjectHandle list = heap.Alloc(2 * sizeof(ObjectHandle));
  if (!list) {
    heap.Free(h);
    return 0;
  }
  StoreU16(heap.Data(list), h);
  if (!ToWorkingForm(heap, list)) {
    FreeHandleList(heap, list);
    return 0;
  }
  const ObjectHandle w = HandleAt(heap, list, 0);
  heap.Free(list);
  return w;
}

bool SegmentsMeet(const WorldRect& boxA, const std::vector<BaseSegment>& segsA, const WorldRect& boxB,
                  const std::vector<BaseSegment>& segsB, WorkMeter& work) {
  if (!BoxesMeet(boxA, boxB)) return false;
  const WorldRect common{std::max(boxA.xmin, boxB.xmin), std::max(boxA.ymin, boxB.ymin),
                         std::min(boxA.xmax, boxB.xmax), std::min(boxA.ymax, boxB.ymax)};
  for (const BaseSegment& a : segsA) {
    ++work.units;
    if (!BoxesMeet(a.box, common)) continue;
    for (const BaseSegment& b : segsB) {
      ++work.units;
      if (!BoxesMeet(b.box, a.box)) continue;
      IntersectionResult k;
      work.units += 8;
      if (IntersectSegments(k, a.seg, b.seg) > 0) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// PathBuilder

PathBuilder::~PathBuilder() { Discard(); }

bool PathBuilder::Start(PointXY s, PointXY e) {
  Discard();
  path_ = MakeLineRecord(lists_.heap, s.x * 0.001, s.y * 0.001, e.x * 0.001, e.y * 0.001, settings_.scales.x,
                         settings_.scales.y);
  return path_ != 0;
}

bool PathBuilder::Append(PointXY nearEnd, PointXY farEnd) {
  HandleHeap& heap = lists_.heap;
  const RecordRef r(heap.Data(path_));
  const double ox = r.XOffset(), oy = r.YOffset(), sx = r.XScale(), sy = r.YScale();
  const double l[4] = {(nearEnd.x - ox) / sx, (nearEnd.y - oy) / sy, (farEnd.x - ox) / sx,
                       (farEnd.y - oy) / sy};
  const bool fits = std::all_of(std::begin(l), std::end(l), [](double v) { return FitsInt16(v); });
  if (!fits || r.UsedSize() + 2 * kNodeSize > rec::kMaxSize) {
    if (!Finish()) return false;
    return Start(nearEnd, farEnd);
  }
  Node a, b;
  a.x = RoundToInt16(l[0]);
  a.y = RoundToInt16(l[1]);
  b.x = RoundToInt16(l[2]);
  b.y = RoundToInt16(l[3]);
  std::vector<uint8_t> bytes = EncodeNode(a);
  const std::vector<uint8_t> second = EncodeNode(b);
  bytes.insert(bytes.end(), second.begin(), second.end());
  const ObjectHandle h = AppendNodeBytes(heap, path_, bytes, 2);
  if (!h) return false;
  path_ = h;
  return true;
}

bool PathBuilder::Finish() {
  if (!path_) return true;
  HandleHeap& heap = lists_.heap;
  {
    RecordRef r(heap.Data(path_));
    r.SetType(PT_CLEAN_LINE);
    r.SetGroup(group_);
    r.SetSource(0);
    r.SetState(static_cast<uint8_t>((r.State() & OF_LIBRARY_BIT) | OF_VISIBLE | OF_REDRAW));
    uint8_t& first = r.Bytes()[rec::kHeaderSize];
    first = static_cast<uint8_t>((first & ~NF_CONTOUR_MASK) | CONTOUR_OPEN);
  }
  UpdateExtents(heap, path_);
  const ObjectHandle h = path_;
  path_ = 0;
  if (!AppendToList(lists_, kPathList, h)) {
    heap.Free(h);
    return false;
  }
  return true;
}

void PathBuilder::Discard() {
  lists_.heap.Free(path_);
  path_ = 0;
}

void FreeLines(HandleHeap& heap, ObjectHandle lines) {
  const uint32_t count = HandleCount(heap, lines);
  for (uint32_t i = 0; i < count; ++i) heap.Free(HandleAt(heap, lines, i));
  if (heap.IsLive(lines)) std::fill_n(heap.Data(lines), std::min<size_t>(heap.Size(lines), count * 2u), 0);
}

void TakenProgress::Took() {
  ++taken_;
  if (total_ == 0) return;
  const int percent = static_cast<int>(std::min<size_t>(taken_ * 100 / total_, 100));
  if (percent == shown_) return;
  shown_ = percent;
  services_.StepProgress(percent);
}

}  // namespace hatch
}  // namespace orv
