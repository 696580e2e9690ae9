#include "files/svg_clip.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

using ClipperLib::cInt;
using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Clip units per world unit: fine enough that rounding is far below the
// flattening tolerance, coarse enough that drawings of some hundred inches
// stay in Clipper's fast range.
constexpr double kScale = 1024;
// Slivers this thin (clip units) between a box and the region are rounding,
// not geometry.
constexpr double kSliver = 2;
// Lines and points get boxes at least this wide (clip units), so that a
// box of no area can still be seen to cross the region's edge.
constexpr cInt kLeastHalfWidth = 4;

IntPoint ToClip(const WorldPoint& p) {
  return {static_cast<cInt>(std::llround(p.x * kScale)), static_cast<cInt>(std::llround(p.y * kScale))};
}
WorldPoint FromClip(const IntPoint& p) {
  return {static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale};
}

void Put(Path& out, const WorldPoint& w) {
  const IntPoint p = ToClip(w);
  if (out.empty() || out.back() != p) out.push_back(p);
}

// The outline as points within the tolerance of its curves.
void Flatten(const Outline& o, Path& out) {
  out.clear();
  Put(out, o.start);
  WorldPoint from = o.start;
  for (const OutlineSegment& s : o.segments) {
    if (s.curve) {
      // A uniform cut into n pieces strays at most an eighth of the largest
      // second difference, scaled by 6 / n^2.
      const double d1 = std::hypot(from.x - 2 * s.c1.x + s.c2.x, from.y - 2 * s.c1.y + s.c2.y);
      const double d2 = std::hypot(s.c1.x - 2 * s.c2.x + s.end.x, s.c1.y - 2 * s.c2.y + s.end.y);
      const double pieces = std::ceil(std::sqrt(0.75 * std::max(d1, d2) / kSvgClipToleranceWorld));
      const int n = static_cast<int>(std::clamp(pieces, 1.0, 4096.0));
      for (int k = 1; k < n; ++k) {
        const double t = k / static_cast<double>(n), u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        Put(out, {a * from.x + b * s.c1.x + c * s.c2.x + d * s.end.x,
                  a * from.y + b * s.c1.y + c * s.c2.y + d * s.end.y});
      }
    }
    Put(out, s.end);
    from = s.end;
  }
}

// The box of every point and control point, in clip units, rounded outwards.
ClipperLib::IntRect BoxOf(const Outline& o) {
  double minX = o.start.x, minY = o.start.y, maxX = o.start.x, maxY = o.start.y;
  auto take = [&](const WorldPoint& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  };
  for (const OutlineSegment& s : o.segments) {
    if (s.curve) {
      take(s.c1);
      take(s.c2);
    }
    take(s.end);
  }
  ClipperLib::IntRect r;
  r.left = static_cast<cInt>(std::floor(minX * kScale));
  r.bottom = static_cast<cInt>(std::floor(minY * kScale));
  r.right = static_cast<cInt>(std::ceil(maxX * kScale));
  r.top = static_cast<cInt>(std::ceil(maxY * kScale));
  for (auto [lo, hi] : {std::pair{&r.left, &r.right}, std::pair{&r.bottom, &r.top}}) {
    if (*hi - *lo < 2 * kLeastHalfWidth) {
      const cInt mid = *lo + (*hi - *lo) / 2;
      *lo = mid - kLeastHalfWidth;
      *hi = mid + kLeastHalfWidth;
    }
  }
  return r;
}

// Whether every piece is a sliver: twice its area over its perimeter.
bool AllSlivers(const Paths& pieces) {
  for (const Path& p : pieces) {
    double perimeter = 0;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
      perimeter += std::hypot(static_cast<double>(p[i].X - p[j].X), static_cast<double>(p[i].Y - p[j].Y));
    if (perimeter > 0 && 2 * std::fabs(ClipperLib::Area(p)) / perimeter > kSliver) return false;
  }
  return true;
}

ClipperLib::PolyFillType FillType(uint8_t rule) {
  return rule == kSvgEvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

}  // namespace

void SvgClipRegion::AddShape(std::span<const Outline> outlines, uint8_t rule) {
  Paths shape;
  Path path;
  for (const Outline& o : outlines) {
    Flatten(o, path);
    if (path.size() >= 3) shape.push_back(path);
  }
  if (shape.empty()) return;
  ClipperLib::Clipper c;
  c.AddPaths(shape, ClipperLib::ptSubject, true);
  Paths united;
  c.Execute(ClipperLib::ctUnion, united, FillType(rule), FillType(rule));
  pending_.insert(pending_.end(), united.begin(), united.end());
}

void SvgClipRegion::Finish() {
  rings_.clear();
  if (!pending_.empty()) {
    ClipperLib::Clipper c;
    c.AddPaths(pending_, ClipperLib::ptSubject, true);
    c.Execute(ClipperLib::ctUnion, rings_, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  }
  Paths().swap(pending_);
  Bound();
}

void SvgClipRegion::IntersectWith(const SvgClipRegion& other) {
  if (Empty() || other.Empty()) return MakeEmpty();
  ClipperLib::Clipper c;
  c.AddPaths(rings_, ClipperLib::ptSubject, true);
  c.AddPaths(other.rings_, ClipperLib::ptClip, true);
  Paths both;
  c.Execute(ClipperLib::ctIntersection, both, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  rings_ = std::move(both);
  Bound();
}

void SvgClipRegion::MakeEmpty() {
  rings_.clear();
  pending_.clear();
  Bound();
}

void SvgClipRegion::Bound() {
  bounds_ = {0, 0, 0, 0};
  bool first = true;
  for (const Path& p : rings_) {
    for (const IntPoint& q : p) {
      if (first) {
        bounds_ = {q.X, q.Y, q.X, q.Y};
        first = false;
      }
      bounds_.left = std::min(bounds_.left, q.X);
      bounds_.right = std::max(bounds_.right, q.X);
      bounds_.bottom = std::min(bounds_.bottom, q.Y);
      bounds_.top = std::max(bounds_.top, q.Y);
    }
  }
}

std::vector<std::vector<WorldPoint>> SvgClipRegion::Rings() const {
  std::vector<std::vector<WorldPoint>> out;
  for (const Path& p : rings_) {
    std::vector<WorldPoint>& r = out.emplace_back();
    for (const IntPoint& q : p) r.push_back(FromClip(q));
  }
  return out;
}

bool SvgClipRegion::Inside(const Path& path, bool area) const {
  if (path.size() < 2) return false;
  ClipperLib::Clipper c;
  c.AddPaths(rings_, ClipperLib::ptClip, true);
  if (area) {
    if (path.size() < 3) return false;
    c.AddPath(path, ClipperLib::ptSubject, true);
    Paths outside;
    // Nonzero holds whatever even-odd fills: inside by it is inside by both.
    c.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return AllSlivers(outside);
  }
  c.AddPath(path, ClipperLib::ptSubject, false);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctDifference, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  Paths outside;
  ClipperLib::OpenPathsFromPolyTree(tree, outside);
  double length = 0;
  for (const Path& p : outside) {
    for (size_t i = 1; i < p.size(); ++i)
      length +=
          std::hypot(static_cast<double>(p[i].X - p[i - 1].X), static_cast<double>(p[i].Y - p[i - 1].Y));
  }
  return length <= kSliver;
}

SvgClipRegion::Result SvgClipRegion::Clip(std::vector<Outline>& outlines, const SvgPaint& paint) const {
  if (outlines.empty()) return Result::kUntouched;
  if (Empty()) {
    outlines.clear();
    return Result::kGone;
  }
  // Sub-paths inside the region stay exact, those beside it go; only the
  // rest are flattened and cut.
  std::vector<Outline> kept;
  Paths cut;
  bool dropped = false;
  Path path;
  for (Outline& o : outlines) {
    const ClipperLib::IntRect box = BoxOf(o);
    if (box.right < bounds_.left || box.left > bounds_.right || box.top < bounds_.bottom ||
        box.bottom > bounds_.top) {
      dropped = true;
      continue;
    }
    ClipperLib::Clipper c;
    c.AddPath(
        Path{{box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}, {box.left, box.top}},
        ClipperLib::ptSubject, true);
    c.AddPaths(rings_, ClipperLib::ptClip, true);
    Paths outside;
    c.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    if (AllSlivers(outside)) {
      kept.push_back(std::move(o));
      continue;
    }
    Flatten(o, path);
    // A line is cut as drawn: a closed one back to its start.
    if (!paint.filled && o.closed && path.front() != path.back()) path.push_back(path.front());
    // Its box reaches out (a turned region, a round one), the outline itself
    // may not.
    if (Inside(path, paint.filled)) {
      kept.push_back(std::move(o));
      continue;
    }
    cut.push_back(path);
  }
  if (cut.empty() && !dropped) {
    outlines = std::move(kept);
    return Result::kUntouched;
  }

  Paths pieces;
  if (!cut.empty()) {
    ClipperLib::Clipper c;
    c.AddPaths(rings_, ClipperLib::ptClip, true);
    if (paint.filled) {
      c.AddPaths(cut, ClipperLib::ptSubject, true);
      c.Execute(ClipperLib::ctIntersection, pieces, FillType(paint.fillRule), ClipperLib::pftNonZero);
    } else {
      for (const Path& p : cut) {
        if (p.size() >= 2) c.AddPath(p, ClipperLib::ptSubject, false);
      }
      ClipperLib::PolyTree tree;
      c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      ClipperLib::OpenPathsFromPolyTree(tree, pieces);
    }
  }
  outlines = std::move(kept);
  for (const Path& p : pieces) {
    if (p.size() < (paint.filled ? 3u : 2u)) continue;
    Outline& o = outlines.emplace_back();
    o.start = FromClip(p[0]);
    o.closed = paint.filled;
    o.segments.reserve(p.size());
    for (size_t k = 1; k < p.size(); ++k) o.segments.push_back({false, {}, {}, FromClip(p[k])});
  }
  return outlines.empty() ? Result::kGone : Result::kCut;
}

std::vector<Outline> SvgStrokeOutlines(std::span<const Outline> lines, const SvgStrokeShape& stroke,
                                       std::span<const Outline> fill, uint8_t fillRule) {
  using ClipperLib::EndType;
  using ClipperLib::JoinType;
  const JoinType join = stroke.join == SvgLineJoin::kRound   ? ClipperLib::jtRound
                        : stroke.join == SvgLineJoin::kBevel ? ClipperLib::jtSquare
                                                             : ClipperLib::jtMiter;
  const EndType openEnd = stroke.cap == SvgLineCap::kRound    ? ClipperLib::etOpenRound
                          : stroke.cap == SvgLineCap::kSquare ? ClipperLib::etOpenSquare
                                                              : ClipperLib::etOpenButt;
  // Clipper's miter limit is the tip's distance from the corner in half
  // widths, which is the same ratio as SVG's miter length over the width.
  ClipperLib::ClipperOffset offset(stroke.miterLimit, kSvgClipToleranceWorld * kScale);
  Path path;
  for (const Outline& o : lines) {
    Flatten(o, path);
    if (o.closed && path.size() > 2) {
      if (path.front() == path.back()) path.pop_back();
      offset.AddPath(path, join, ClipperLib::etClosedLine);
    } else {
      offset.AddPath(path, join, openEnd);
    }
  }
  Paths region;
  if (stroke.width > 0) offset.Execute(region, stroke.width / 2 * kScale);

  Paths filled;
  for (const Outline& o : fill) {
    Flatten(o, path);
    if (path.size() >= 3) filled.push_back(path);
  }
  Paths united;
  ClipperLib::Clipper c;
  c.AddPaths(filled, ClipperLib::ptSubject, true);
  c.AddPaths(region, ClipperLib::ptClip, true);
  c.Execute(ClipperLib::ctUnion, united, FillType(fillRule), ClipperLib::pftNonZero);

  std::vector<Outline> out;
  out.reserve(united.size());
  for (const Path& p : united) {
    if (p.size() < 3) continue;
    Outline& o = out.emplace_back();
    o.start = FromClip(p[0]);
    o.closed = true;
    o.segments.reserve(p.size() + 1);
    for (size_t k = 1; k < p.size(); ++k) o.segments.push_back({false, {}, {}, FromClip(p[k])});
  }
  return out;
}

}  // namespace orv
