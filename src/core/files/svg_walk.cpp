// The SVG walk on svgpp: the only file that includes it (it compiles slowly).
// svgpp resolves lengths, transforms and viewports and turns the basic shapes
// into absolute path events; we collect those sub-paths in user space per
// element and map them to world units when the element ends, because its
// transform may come after its geometry in the attribute list. Arcs are
// converted here rather than by svgpp, whose quarter-turn pieces are too
// coarse for large radii.
//
// <path> elements carry nearly all of a real drawing. The walk only notes
// each one with the transform of its container and a key in document order;
// the reader then has them read in parallel (ReadPathJob: svgpp for their
// own attributes, our reader for the data) and puts the results back in key
// order, so the outcome is the same on any number of threads.
#include "files/svg_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <new>
#include <optional>
#include <span>

// svgpp trips our conversion, shadowing and cast warnings; they are its own
// and not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <svgpp/policy/xml/rapidxml_ns.hpp>
#include <svgpp/svgpp.hpp>
#include <svgpp/utility/arc_endpoint_to_center.hpp>
#include <svgpp/utility/arc_to_bezier.hpp>
#pragma GCC diagnostic pop

namespace orv::svgwalk {

namespace {

constexpr double kWorldPerPx = 1000.0 / 96.0;
// Work limits against hostile input: expansion through nested references
// (the total geometry is kMaxSegments).
constexpr size_t kMaxUseDepth = 16;
constexpr size_t kMaxUseExpansions = 20000;
// References read again for clip paths and measured boxes: each capture
// starts afresh on the drawing's budget above (a clip path holding a <use>
// is common), but together they stay within this.
constexpr size_t kMaxCaptureExpansions = 50 * kMaxUseExpansions;
constexpr double kMinArcPiece = 3.14159265358979323846 / 256;
// An outline of at most this many segments fits one record, whatever they are.
constexpr size_t kSurelyFits = (rec::kMaxSize - rec::kHeaderSize - 2 * kNodeSize) / kCurveNodeSize;
constexpr size_t kNoFrame = static_cast<size_t>(-1);

XmlElement NextSvgElement(XmlElement e) {
  while (e && !IsSvgElement(e)) e = e->next_sibling();
  return e;
}
bool IsPathElement(XmlElement e) { return NameOf(e) == "path" && IsSvgElement(e); }

constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

Matrix Multiply(const Matrix& m, const Matrix& n) { return svgpath::Compose(m, n); }

// One element's computed style: its attributes and the sheets' rules over
// what it inherits.
SvgStyle StyleOf(XmlElement e, const SvgStyle& parent, const SvgStyleSheet* sheet) {
  SvgStyleResolver resolver(parent, sheet);
  for (auto* a = e->first_attribute(); a; a = a->next_attribute()) {
    if (a->namespace_uri_size() == 0)
      resolver.Attribute({a->local_name(), a->local_name_size()}, {a->value(), a->value_size()});
  }
  return resolver.Finish(NameOf(e));
}

// The drawing elements under `e` (shapes, paths, references), for telling
// how many a hidden group keeps from view.
size_t CountDrawing(XmlElement e) {
  size_t count = 0;
  for (XmlElement c = e->first_node(); c; c = c->next_sibling()) {
    if (c->type() != rapidxml_ns::node_element || !IsSvgElement(c)) continue;
    const std::string_view name = NameOf(c);
    if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
        name == "polyline" || name == "polygon" || name == "use") {
      ++count;
    } else if (name == "g" || name == "svg" || name == "a" || name == "switch") {
      count += CountDrawing(c);
    }
  }
  return count;
}

// A box in an element's user space.
struct UserBox {
  double minX, minY, maxX, maxY;
};

// While outlines are gathered for a clip or a box, the elements read say
// nothing: they are read again for every element they measure or clip, or
// are read once more when drawn. Restores all when done, even on a throw.
class CaptureScope {
 public:
  CaptureScope(ReadState& st, Capture& capture)
      : st_(st),
        saved_(st.capture),
        broken_(st.brokenValues),
        unknown_(st.unknownElements),
        unresolved_(st.unresolvedUses),
        invisible_(st.invisible),
        clipped_(st.clipped),
        closed_(st.closedAsFilled),
        expansions_(st.useExpansions) {
    st.capture = &capture;
  }
  ~CaptureScope() {
    st_.capture = saved_;
    st_.brokenValues = broken_;
    st_.unknownElements = unknown_;
    st_.unresolvedUses = unresolved_;
    st_.invisible = invisible_;
    st_.clipped = clipped_;
    st_.closedAsFilled = closed_;
    st_.useExpansions = expansions_;
  }
  CaptureScope(const CaptureScope&) = delete;
  CaptureScope& operator=(const CaptureScope&) = delete;

 private:
  ReadState& st_;
  Capture* saved_;
  size_t broken_, unknown_, unresolved_, invisible_, clipped_, closed_, expansions_;
};

class BaseContext {
 public:
  explicit BaseContext(ReadState& state) : state_(&state) {
    lengthFactory_.set_absolute_units_coefficient(96, svgpp::tag::length_units::in());
  }
  // A child inherits the transform, viewport and state, not the child walk.
  BaseContext(const BaseContext& parent)
      : state_(parent.state_),
        ctm_(parent.ctm_),
        lengthFactory_(parent.lengthFactory_),
        refWidth_(parent.refWidth_),
        refHeight_(parent.refHeight_),
        disabled_(parent.disabled_),
        style_(parent.style_),
        clip_(parent.clip_) {}
  // A container (svg, g, a, symbol): notes its <path> children as the walk
  // passes them. A viewport takes no transform of its own.
  BaseContext(const BaseContext& parent, XmlElement element) : BaseContext(parent) {
    container_ = element;
    style_ = StyleOf(element, parent.style_, State().sheet);
    const std::string_view name = NameOf(element);
    if (name != "svg" && name != "symbol") ReadTransform(element);
  }
  BaseContext& operator=(const BaseContext&) = delete;

  void on_exit_element() {}

  void transform_matrix(const boost::array<double, 6>& m) {
    ctm_ = Multiply(ctm_, Matrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  }

  void set_viewport(double x, double y, double width, double height) {
    // The root's viewport is in px of the page: the height y is turned about.
    if (!state_->rootSeen) {
      state_->rootSeen = true;
      state_->rootHeightPx = height;
      return;
    }
    // A nested <svg> or a placed <symbol> shows only what lies in its
    // viewport, unless its overflow is visible.
    if (!state_->capture && !style_.overflowVisible) ClipToViewport(x, y, width, height);
  }
  void set_viewbox_size(double width, double height) { lengthFactory_.set_viewport_size(width, height); }
  void get_reference_viewport_size(double& width, double& height) const {
    if (refWidth_) width = *refWidth_;
    if (refHeight_) height = *refHeight_;
  }
  void disable_rendering() { disabled_ = true; }

  using length_factory_type = svgpp::factory::length::unitless<>;
  const length_factory_type& length_factory() const { return lengthFactory_; }
  void SetViewportSize(double width, double height) { lengthFactory_.set_viewport_size(width, height); }
  void SetMatrix(const Matrix& m) { ctm_ = m; }
  void SetFrame(const Frame& f) {
    ctm_ = f.matrix;
    style_ = f.style;
    clip_ = f.clip;
  }
  // The root's style, from the initial one.
  void SetRootStyle(XmlElement root) { style_ = StyleOf(root, SvgStyle(), State().sheet); }
  // The element's `transform`, read here with the numbers of path data
  // (svgpp's grammar wants separators that minified files leave out). A
  // broken transform counts as none.
  void ReadTransform(XmlElement e) {
    for (auto* a = e->first_attribute(); a; a = a->next_attribute()) {
      if (a->namespace_uri_size() != 0 ||
          std::string_view(a->local_name(), a->local_name_size()) != "transform")
        continue;
      svgpath::Affine m;
      if (svgpath::ParseTransformList(std::string_view(a->value(), a->value_size()), m)) {
        ctm_ = Multiply(ctm_, m);
      } else {
        ++State().brokenValues;
      }
    }
  }
  void SetContainer(XmlElement element) { container_ = element; }
  // The resolved paint of this element: whether its inside is filled (its
  // sub-paths then close) or it is a line, and the fill rule.
  SvgPaint Paint() const { return style_.Paint(isLine_); }
  // How the outlines this element gives paint. An outlined stroke's rings
  // (its fill united in) no longer overlap: even-odd reads them right.
  OutlineFill FillOf(bool strokeOutlined) const {
    if (strokeOutlined) return {true, true};
    const SvgPaint p = Paint();
    return {p.fillRule == kSvgEvenOdd, p.filled};
  }
  const SvgStyle& Style() const { return style_; }
  // Whether this drawing element is read: gathered for a clip, only display
  // and visibility count; drawn, it must leave a mark.
  bool Drawn() const {
    if (State().capture) return !style_.displayNone && !style_.hidden;
    return style_.Visible(isLine_);
  }
  // Called by the walk once the attributes are read (the transform is final)
  // and after each child element, processed or not, in the order svgpp
  // visits them: the cursor follows, and a <path> child becomes a job.
  // False when nothing of the content is drawn.
  bool EnterContent() {
    ReadState& st = State();
    if (container_) {
      if (st.capture ? style_.displayNone : style_.HidesSubtree()) {
        if (!st.capture) st.invisible += CountDrawing(container_);
        return false;
      }
      if (!st.capture && !style_.clipPath.empty()) ClipContainer();
      cursor_ = NextSvgElement(container_->first_node());
    }
    return true;
  }
  void NextChild() {
    if (!cursor_) return;
    if (!disabled_ && IsPathElement(cursor_)) {
      ReadState& st = State();
      if (st.capture) {
        ReadCaptured(cursor_);  // gathered now: there is no job to wait for
      } else {
        if (frame_ == kNoFrame) frame_ = PushFrame();
        st.AddJob(cursor_, frame_);
      }
    }
    cursor_ = NextSvgElement(cursor_->next_sibling());
  }

  ReadState& State() const { return *state_; }

  // The <clipPath> a clip-path value names; null for none or a name that is
  // not one.
  XmlElement ClipElement(std::string_view id) const {
    const ReadState& st = State();
    if (id.empty() || !st.clips) return nullptr;
    const auto found = st.clips->find(id);
    return found == st.clips->end() ? nullptr : found->second;
  }
  // The clip this element's own clip-path makes within the one it inherits.
  // `box` (its user space) is what objectBoundingBox units measure.
  const SvgClipRegion* OwnClip(XmlElement clip, const std::optional<UserBox>& box);
  // The box, in this element's user space, of outlines in world units.
  std::optional<UserBox> UserBoxOf(std::span<const Outline> outlines) const;
  // Cuts an element's outlines to its clips, the inherited one and its own
  // (`own`, null for none); counts the element when that changes anything.
  // `asArea`: the outlines are a region (a stroke's outline), whatever the
  // element's paint.
  void ApplyClips(std::vector<Outline>& outlines, XmlElement own, bool asArea = false);
  // Whether this element's stroke is read as the outline of its width, and
  // the element counted when it is read as its centre line instead.
  bool OutlinesStroke() const {
    const ReadState& st = State();
    if (st.capture) return false;
    const SvgPaint p = Paint();
    if (st.strokeOutlines) return p.stroked;
    if (p.stroked && !p.filled) ++State().centreLines;
    return false;
  }
  // The stroke's width in world units under the current transform, with
  // its caps and joins.
  SvgStrokeShape StrokeShape() const;
  // The element's outlines as its stroke's outline (united with its fill
  // when filled); `lines` are its sub-paths as drawn, `fill` as filled.
  std::vector<Outline> Stroked(std::span<const Outline> lines, std::span<const Outline> fill) const {
    const SvgPaint p = Paint();
    return SvgStrokeOutlines(lines, StrokeShape(), p.filled ? fill : std::span<const Outline>(), p.fillRule);
  }
  // Reads one element into the capture under way, as a child of this one.
  void ReadCaptured(XmlElement child);

 protected:
  // User units to world units, y up.
  WorldPoint ToWorld(double x, double y) const {
    const double px = ctm_[0] * x + ctm_[2] * y + ctm_[4];
    const double py = ctm_[1] * x + ctm_[3] * y + ctm_[5];
    return {px * kWorldPerPx, (State().rootHeightPx - py) * kWorldPerPx};
  }
  double LargestScale() const {
    // The larger singular value of the linear part.
    const double a = ctm_[0], b = ctm_[1], c = ctm_[2], d = ctm_[3];
    const double s = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    const double root = std::sqrt(std::max(0.0, s * s / 4 - det * det));
    return std::sqrt(std::max(0.0, s / 2 + root)) * kWorldPerPx;
  }

  // An elliptical arc from (x0, y0) as cubics in world units (a line when
  // the radii are zero); nothing when it ends where it starts.
  void AppendArc(std::vector<OutlineSegment>& out, double x0, double y0, double rx, double ry,
                 double rotationDeg, bool largeArc, bool sweep, double x, double y) const {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    auto line = [&] { out.push_back({false, {}, {}, ToWorld(x, y)}); };
    if (x == x0 && y == y0) return;
    if (rx == 0 || ry == 0) return line();
    const double phi = rotationDeg * 3.14159265358979323846 / 180;
    double cx = 0, cy = 0, theta1 = 0, theta2 = 0;
    svgpp::arc_endpoint_to_center(x0, y0, x, y, rx, ry, phi, largeArc, sweep, cx, cy, theta1, theta2);
    constexpr double kTwoPi = 2 * 3.14159265358979323846;
    if (sweep) {
      if (theta2 < theta1) theta2 += kTwoPi;
    } else if (theta2 > theta1) {
      theta2 -= kTwoPi;
    }
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(theta2))
      return line();
    // A cubic over a quarter turn strays about 2.7e-4 of the radius; the error
    // falls with the sixth power of the angle.
    const double radiusWorld = std::max(rx, ry) * LargestScale();
    double piece = 3.14159265358979323846 / 2;
    if (radiusWorld > 0) {
      const double ratio = kSvgArcToleranceWorld / (2.7e-4 * radiusWorld);
      if (ratio < 1) piece *= std::pow(ratio, 1.0 / 6);
    }
    piece = std::max(piece, kMinArcPiece);
    using A2B = svgpp::arc_to_bezier<double>;
    const size_t before = out.size();
    // svgpp's iterator fills its points on construction; GCC cannot see that.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    A2B a2b(cx, cy, rx, ry, phi, A2B::circle_angle_tag(), theta1, theta2, A2B::max_angle_tag(), piece);
    for (A2B::iterator it(a2b); !it.eof(); it.advance()) {
      out.push_back(
          {true, ToWorld(it.p1x(), it.p1y()), ToWorld(it.p2x(), it.p2y()), ToWorld(it.p3x(), it.p3y())});
    }
#pragma GCC diagnostic pop
    // The last piece ends exactly where the command said.
    if (out.size() > before) out.back().end = ToWorld(x, y);
  }

  // A filled sub-path is closed whether it says so or not: the fill closes
  // it. One straight segment encloses nothing and stays as drawn.
  void CloseIfFilled(Outline& o) const {
    if (o.closed || o.segments.empty() || !Paint().filled) return;
    if (o.segments.size() == 1 && !o.segments[0].curve) return;
    o.closed = true;
    if (!SvgEndsMeet(o.start, o.segments.back().end)) ++State().closedAsFilled;
  }

  // Finite and within range; a failure is recorded.
  bool Check(const WorldPoint& start, std::span<const OutlineSegment> segments) const {
    auto bad = [&](const WorldPoint& w) {
      if (!std::isfinite(w.x) || !std::isfinite(w.y)) {
        State().Fail(kDesignSvgBadNumber, "SVG: a coordinate is not a finite number");
        return true;
      }
      if (std::fabs(w.x) > kSvgMaxWorld || std::fabs(w.y) > kSvgMaxWorld) {
        State().Fail(kDesignSvgOutOfRange, "SVG: a coordinate lies beyond 100000 inches");
        return true;
      }
      return false;
    };
    if (bad(start)) return false;
    for (const OutlineSegment& s : segments) {
      if (bad(s.end) || (s.curve && (bad(s.c1) || bad(s.c2)))) return false;
    }
    return true;
  }

  size_t PushFrame() {
    ReadState& st = State();
    st.frames.push_back({ctm_, style_, clip_});
    return st.frames.size() - 1;
  }
  // A container's own clip-path, measured on its content when it needs a box.
  void ClipContainer();
  // Cuts what follows to the viewport x, y, width, height of the user space.
  void ClipToViewport(double x, double y, double width, double height);

  ReadState* state_;
  Matrix ctm_ = kIdentity;
  length_factory_type lengthFactory_;
  std::optional<double> refWidth_, refHeight_;
  bool disabled_ = false;
  SvgStyle style_;
  const SvgClipRegion* clip_ = nullptr;  // what this element's drawing is cut to
  bool isLine_ = false;

 private:
  XmlElement container_ = nullptr;
  XmlElement cursor_ = nullptr;
  size_t frame_ = kNoFrame;
};

// One sub-path as the path events gave it, in user units.
struct RawSegment {
  enum Kind : uint8_t { kLine, kCubic, kArc } kind;
  bool largeArc = false, sweep = false;
  double v[7];  // line: x y; cubic: x1 y1 x2 y2 x y; arc: rx ry rotation(deg) x y
};
struct RawPath {
  double startX = 0, startY = 0;
  std::vector<RawSegment> segments;
  bool closed = false;
};

// The basic shapes (rect, circle, ...), read during the walk.
class ShapeContext : public BaseContext {
 public:
  ShapeContext(const BaseContext& parent, XmlElement element) : BaseContext(parent) {
    style_ = StyleOf(element, parent.Style(), State().sheet);
    isLine_ = NameOf(element) == "line";
    ReadTransform(element);
  }

  void path_move_to(double x, double y, svgpp::tag::coordinate::absolute) {
    EndSubpath();
    Begin(x, y);
  }
  void path_line_to(double x, double y, svgpp::tag::coordinate::absolute) {
    Add({RawSegment::kLine, false, false, {x, y, 0, 0, 0, 0, 0}}, x, y);
  }
  void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                            svgpp::tag::coordinate::absolute) {
    Add({RawSegment::kCubic, false, false, {x1, y1, x2, y2, x, y, 0}}, x, y);
  }
  void path_elliptical_arc_to(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x,
                              double y, svgpp::tag::coordinate::absolute) {
    Add({RawSegment::kArc, largeArc, sweep, {rx, ry, rotationDeg, x, y, 0, 0}}, x, y);
  }
  void path_close_subpath() {
    if (open_) {
      open_->closed = true;
      EndSubpath();
    }
    curX_ = startX_;
    curY_ = startY_;
  }
  void path_exit() { EndSubpath(); }

  void on_exit_element() {
    EndSubpath();
    if (disabled_) return;
    if (!Drawn()) {
      if (!State().capture) ++State().invisible;
      return;
    }
    Emit();
  }

 private:
  void Begin(double x, double y) {
    open_.emplace();
    open_->startX = startX_ = curX_ = x;
    open_->startY = startY_ = curY_ = y;
  }
  void Add(const RawSegment& s, double x, double y) {
    // A drawing command right after a close starts at the closed path's start.
    if (!open_) Begin(curX_, curY_);
    if (++State().segments > kMaxSegments) {
      State().Fail(kDesignSvgTooComplex, "SVG: the drawing has more geometry than can be imported");
      return;
    }
    open_->segments.push_back(s);
    curX_ = x;
    curY_ = y;
  }
  void EndSubpath() {
    if (open_ && !open_->segments.empty()) paths_.push_back(std::move(*open_));
    open_.reset();
  }

  void Emit() {
    ReadState& st = State();
    const size_t first = st.outlines.size();
    const bool stroking = OutlinesStroke();
    std::vector<Outline> lines;  // the sub-paths as the stroke follows them
    for (const RawPath& p : paths_) {
      if (st.failure != kDesignOk) break;
      Outline o;
      o.start = ToWorld(p.startX, p.startY);
      o.closed = p.closed;
      o.segments.reserve(p.segments.size() + 1);  // room for an explicit closing line
      double x0 = p.startX, y0 = p.startY;
      for (const RawSegment& s : p.segments) {
        switch (s.kind) {
          case RawSegment::kLine:
            o.segments.push_back({false, {}, {}, ToWorld(s.v[0], s.v[1])});
            x0 = s.v[0];
            y0 = s.v[1];
            break;
          case RawSegment::kCubic:
            o.segments.push_back(
                {true, ToWorld(s.v[0], s.v[1]), ToWorld(s.v[2], s.v[3]), ToWorld(s.v[4], s.v[5])});
            x0 = s.v[4];
            y0 = s.v[5];
            break;
          case RawSegment::kArc:
            AppendArc(o.segments, x0, y0, s.v[0], s.v[1], s.v[2], s.largeArc, s.sweep, s.v[3], s.v[4]);
            x0 = s.v[3];
            y0 = s.v[4];
            break;
        }
      }
      if (!Check(o.start, o.segments)) break;
      if (o.segments.empty()) continue;
      if (stroking) lines.push_back(o);
      CloseIfFilled(o);
      st.outlines.push_back(std::move(o));
    }
    if (stroking && st.failure == kDesignOk) {
      std::vector<Outline> outline = Stroked(lines, std::span(st.outlines).subspan(first));
      st.outlines.resize(first);
      std::move(outline.begin(), outline.end(), std::back_inserter(st.outlines));
    }
    const auto from = st.outlines.begin() + static_cast<std::ptrdiff_t>(first);
    if (st.capture) {
      for (auto o = from; o != st.outlines.end(); ++o) {
        st.capture->outlines.push_back(std::move(*o));
        st.capture->rules.push_back(style_.clipRule);
      }
      st.outlines.resize(first);
      return;
    }
    const XmlElement own = ClipElement(style_.clipPath);
    if ((clip_ || own) && st.failure == kDesignOk && st.outlines.size() > first) {
      std::vector<Outline> mine(std::make_move_iterator(from), std::make_move_iterator(st.outlines.end()));
      st.outlines.resize(first);
      ApplyClips(mine, own, stroking);
      std::move(mine.begin(), mine.end(), std::back_inserter(st.outlines));
    }
    // Counted once clipped: what the clip removes takes no room.
    for (size_t k = first; k < st.outlines.size(); ++k) {
      if (st.outlines[k].segments.size() <= kSurelyFits && ++st.fitting > st.capacity) {
        st.Fail(kDesignSvgTooManyShapes, {});
        st.outlines.resize(k);
        break;
      }
    }
    if (st.outlines.size() > first)
      st.batches.push_back({st.nextKey, first, st.outlines.size() - first, FillOf(stroking)});
    ++st.nextKey;
  }

  std::vector<RawPath> paths_;
  std::optional<RawPath> open_;
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

// A <path>, read from a job: its transform and style first, then its data,
// straight into world units since the transform is known.
class PathContext : public BaseContext {
 public:
  PathContext(const BaseContext& parent, XmlElement element) : BaseContext(parent), element_(element) {
    style_ = StyleOf(element, parent.Style(), State().sheet);
  }

  void on_exit_element() {
    ReadState& st = State();
    // A clipped path is cut as a whole once read.
    const XmlElement own = st.capture ? nullptr : ClipElement(style_.clipPath);
    clipping_ = !st.capture && (clip_ || own);
    // An outlined stroke is made of the whole element, as a clip is.
    stroking_ = OutlinesStroke();
    for (auto* a = element_->first_attribute(); a; a = a->next_attribute()) {
      if (a->local_name_size() != 1 || *a->local_name() != 'd' || a->namespace_uri_size() != 0) continue;
      if (!svgpath::ParsePathData(std::string_view(a->value(), a->value_size()), *this))
        ++State().brokenValues;
      break;
    }
    EndSubpath();
    if (stroking_ && !stopped_ && !lines_.empty()) pending_ = Stroked(lines_, pending_);
    if ((clipping_ || stroking_) && !stopped_ && !pending_.empty()) {
      if (clipping_) ApplyClips(pending_, own, stroking_);
      const OutlineFill fill = FillOf(stroking_);
      for (Outline& o : pending_) {
        st.Emit(o, fill);
        if (st.failure == kDesignSvgTooManyShapes) break;
      }
    }
  }

  // The sink of svgpath::ParsePathData.
  void MoveTo(double x, double y) {
    EndSubpath();
    Begin(x, y);
  }
  void LineTo(double x, double y) {
    if (!Open()) return;
    State().work.segments.push_back({false, {}, {}, ToWorld(x, y)});
    curX_ = x;
    curY_ = y;
  }
  void CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    if (!Open()) return;
    State().work.segments.push_back({true, ToWorld(x1, y1), ToWorld(x2, y2), ToWorld(x, y)});
    curX_ = x;
    curY_ = y;
  }
  void ArcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x, double y) {
    if (!Open()) return;
    AppendArc(State().work.segments, curX_, curY_, rx, ry, rotationDeg, largeArc, sweep, x, y);
    curX_ = x;
    curY_ = y;
  }
  void Close() {
    if (open_) {
      closed_ = true;
      EndSubpath();
    }
    curX_ = startX_;
    curY_ = startY_;
  }

 private:
  void Begin(double x, double y) {
    open_ = true;
    closed_ = false;
    commands_ = 0;
    startX_ = curX_ = x;
    startY_ = curY_ = y;
    State().work.segments.clear();
  }
  // A drawing command right after a close starts at the closed path's start.
  bool Open() {
    if (stopped_) return false;
    if (!open_) Begin(curX_, curY_);
    if (++State().segments > kMaxSegments) {
      State().Fail(kDesignSvgTooComplex, "SVG: the drawing has more geometry than can be imported");
      stopped_ = true;
      return false;
    }
    ++commands_;
    return true;
  }
  void EndSubpath() {
    if (!open_) return;
    open_ = false;
    if (commands_ == 0 || stopped_) return;
    ReadState& st = State();
    Outline& o = st.work;
    o.start = ToWorld(startX_, startY_);
    o.closed = closed_;
    if (!Check(o.start, o.segments)) {
      stopped_ = true;
      return;
    }
    if (o.segments.empty()) return;
    if (stroking_) lines_.push_back(o);
    CloseIfFilled(o);
    if (st.capture) {
      st.capture->outlines.push_back(o);
      st.capture->rules.push_back(style_.clipRule);
    } else if (clipping_ || stroking_) {
      pending_.push_back(o);
    } else {
      st.Emit(o, FillOf(false));
      if (st.failure == kDesignSvgTooManyShapes) stopped_ = true;
    }
  }

  XmlElement element_;
  std::vector<Outline> pending_;  // the sub-paths of a clipped or outlined path
  std::vector<Outline> lines_;    // those of an outlined stroke, as drawn
  bool clipping_ = false, stroking_ = false;
  bool open_ = false, closed_ = false, stopped_ = false;
  size_t commands_ = 0;
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

class UseContext : public BaseContext {
 public:
  // The size of an outer use is not this one's.
  UseContext(const BaseContext& parent, XmlElement element) : BaseContext(parent), element_(element) {
    refWidth_.reset();
    refHeight_.reset();
    style_ = StyleOf(element, parent.Style(), State().sheet);
    ReadTransform(element);
  }

  void set(svgpp::tag::attribute::x, double v) { x_ = v; }
  void set(svgpp::tag::attribute::y, double v) { y_ = v; }
  void set(svgpp::tag::attribute::width, double v) { refWidth_ = v; }
  void set(svgpp::tag::attribute::height, double v) { refHeight_ = v; }

  void on_exit_element();

 private:
  void PlaceSymbol(XmlElement symbol);
  void LoadTarget(XmlElement target);

  XmlElement element_;
  double x_ = 0, y_ = 0;
};

struct ContextFactories {
  template <class ParentContext, class ElementTag, class Enable = void>
  struct apply {
    using type = svgpp::factory::context::on_stack_with_xml_element<BaseContext>;
  };
};
template <class ParentContext, class ElementTag>
struct ContextFactories::apply<
    ParentContext, ElementTag,
    typename boost::enable_if<
        boost::mpl::and_<boost::mpl::has_key<svgpp::traits::shape_elements, ElementTag>,
                         boost::mpl::not_<boost::is_same<ElementTag, svgpp::tag::element::path>>>>::type> {
  using type = svgpp::factory::context::on_stack_with_xml_element<ShapeContext>;
};
template <class ParentContext>
struct ContextFactories::apply<ParentContext, svgpp::tag::element::use_> {
  using type = svgpp::factory::context::on_stack_with_xml_element<UseContext>;
};

// The walk tells every context when its content starts and after each child.
struct TraversalControl {
  static bool proceed_to_element_content(BaseContext& c) { return c.EnterContent(); }
  // Past the sink's room nothing more is wanted.
  static bool proceed_to_next_child(BaseContext& c) {
    c.NextChild();
    return c.State().failure != kDesignSvgTooManyShapes;
  }
  template <class XMLElement>
  static bool process_child(BaseContext&, XMLElement&) {
    return true;
  }
};

// Faults in values are counted and the walk goes on; everything else keeps
// svgpp's own handling (exceptions, caught at the top).
struct ErrorPolicy : svgpp::policy::error::raise_exception<BaseContext> {
  using context_type = BaseContext;

  template <class XMLElement, class ElementName>
  static bool unknown_element(const BaseContext& c, const XMLElement&, const ElementName&) {
    ++c.State().unknownElements;
    return true;
  }
  template <class XMLAttribute, class AttributeName, class Source>
  static bool unknown_attribute(const BaseContext&, const XMLAttribute&, const AttributeName&,
                                BOOST_SCOPED_ENUM(svgpp::detail::namespace_id), Source) {
    return true;
  }
  template <class XMLAttribute, class AttributeName>
  static bool unknown_attribute(const BaseContext&, const XMLAttribute&, const AttributeName&,
                                svgpp::tag::source::css) {
    return true;
  }
  static bool unexpected_attribute(const BaseContext&, svgpp::detail::attribute_id,
                                   svgpp::tag::source::attribute) {
    return true;
  }
  template <class AttributeTag>
  static bool required_attribute_not_found(const BaseContext&, AttributeTag) {
    return true;
  }
  template <class AttributeTag, class AttributeValue>
  static bool parse_failed(const BaseContext& c, AttributeTag, const AttributeValue&) {
    ++c.State().brokenValues;
    return true;
  }
  template <class XMLElement>
  static bool unexpected_element(const BaseContext& c, const XMLElement&) {
    ++c.State().unknownElements;
    return true;
  }
  template <class AttributeTag>
  static bool negative_value(const BaseContext& c, AttributeTag) {
    ++c.State().brokenValues;
    return true;
  }
};

using ProcessedElements =
    boost::mpl::set<svgpp::tag::element::svg, svgpp::tag::element::g, svgpp::tag::element::a,
                    svgpp::tag::element::use_, svgpp::tag::element::path, svgpp::tag::element::rect,
                    svgpp::tag::element::circle, svgpp::tag::element::ellipse, svgpp::tag::element::line,
                    svgpp::tag::element::polyline, svgpp::tag::element::polygon>::type;
// The walk passes <path> elements by (their containers note them as jobs).
using WalkedElements = boost::mpl::erase_key<ProcessedElements, svgpp::tag::element::path>::type;

using ProcessedAttributes = boost::mpl::fold<
    boost::mpl::protect<boost::mpl::joint_view<svgpp::traits::shapes_attributes_by_element,
                                               svgpp::traits::viewport_attributes>>,
    boost::mpl::set<boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::x>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::y>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::width>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::height>>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;
// Path data is read by hand (PathContext), not by the walk; transforms by
// ReadTransform.
using WalkedAttributes =
    boost::mpl::erase_key<ProcessedAttributes,
                          boost::mpl::pair<svgpp::tag::element::path, svgpp::tag::attribute::d>>::type;

struct PathPolicy {
  static const bool absolute_coordinates_only = true;
  static const bool no_ortho_line_to = true;
  static const bool no_quadratic_bezier_shorthand = true;
  static const bool no_cubic_bezier_shorthand = true;
  static const bool quadratic_bezier_as_cubic = true;
  static const bool arc_as_cubic_bezier = false;
};

// Only geometry is read: the style attribute (paint, stroke) is not parsed.
struct AttributeTraversal : svgpp::policy::attribute_traversal::default_policy {
  static const bool parse_style = false;
  static const bool css_hides_presentation_attribute = false;
};

}  // namespace
}  // namespace orv::svgwalk

// svgpp's named parameters are few; the path policy is chosen by context.
template <>
struct svgpp::policy::path::by_context<orv::svgwalk::ShapeContext> {
  using type = orv::svgwalk::PathPolicy;
};
template <>
struct svgpp::policy::document_traversal_control::default_policy<orv::svgwalk::BaseContext>
    : orv::svgwalk::TraversalControl {};
template <>
struct svgpp::policy::document_traversal_control::default_policy<orv::svgwalk::ShapeContext>
    : orv::svgwalk::TraversalControl {};
template <>
struct svgpp::policy::document_traversal_control::default_policy<orv::svgwalk::UseContext>
    : orv::svgwalk::TraversalControl {};

namespace orv::svgwalk {
namespace {

using Traversal = svgpp::document_traversal<
    svgpp::processed_elements<WalkedElements>, svgpp::processed_attributes<WalkedAttributes>,
    svgpp::context_factories<ContextFactories>, svgpp::attribute_traversal_policy<AttributeTraversal>,
    svgpp::length_policy<svgpp::policy::length::forward_to_method<BaseContext>>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>,
    svgpp::error_policy<ErrorPolicy>>;  // basic shapes become paths by default

// Every element with an id, for <use> (the first of an id counts).
void CollectIds(XmlElement e, ReadState& st);
void NoteId(XmlElement c, ReadState& st) {
  if (const auto* id = AttributeOf(c, "id"))
    st.ids.emplace(std::string_view(id->value(), id->value_size()), c);
  CollectIds(c, st);
}
void CollectIds(XmlElement e, ReadState& st) {
  for (XmlElement c = e->first_node(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml_ns::node_element) NoteId(c, st);
  }
}
void ReadPath(XmlElement element, const BaseContext& parent);

void BaseContext::ReadCaptured(XmlElement child) {
  if (IsPathElement(child)) return ReadPath(child, *this);
  Traversal::load_referenced_element<svgpp::referencing_element<svgpp::tag::element::use_>,
                                     svgpp::expected_elements<svgpp::traits::reusable_elements>,
                                     svgpp::processed_elements<WalkedElements>>::load(child, *this);
}

std::optional<UserBox> BaseContext::UserBoxOf(std::span<const Outline> outlines) const {
  // World units back to page px, then through the inverse of the transform:
  // a cubic's control points map with it, so its extremes can be found there.
  const double a = ctm_[0], b = ctm_[1], c = ctm_[2], d = ctm_[3], e = ctm_[4], f = ctm_[5];
  const double det = a * d - b * c;
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  const double heightPx = State().rootHeightPx;
  auto user = [&](const WorldPoint& w, double& x, double& y) {
    const double px = w.x / kWorldPerPx - e, py = heightPx - w.y / kWorldPerPx - f;
    x = (d * px - c * py) / det;
    y = (a * py - b * px) / det;
  };
  std::optional<UserBox> box;
  auto take = [&](double x, double y) {
    if (!box) box = UserBox{x, y, x, y};
    box->minX = std::min(box->minX, x);
    box->minY = std::min(box->minY, y);
    box->maxX = std::max(box->maxX, x);
    box->maxY = std::max(box->maxY, y);
  };
  // Where one coordinate of a cubic has its extremes, between its ends.
  auto extremes = [&](double p0, double p1, double p2, double p3, auto&& at) {
    const double qa = -p0 + 3 * p1 - 3 * p2 + p3, qb = 2 * (p0 - 2 * p1 + p2), qc = p1 - p0;
    auto root = [&](double t) {
      if (t > 0 && t < 1) at(t);
    };
    if (std::fabs(qa) < 1e-12) {
      if (std::fabs(qb) > 1e-12) root(-qc / qb);
      return;
    }
    const double disc = qb * qb - 4 * qa * qc;
    if (disc < 0) return;
    const double sq = std::sqrt(disc);
    root((-qb + sq) / (2 * qa));
    root((-qb - sq) / (2 * qa));
  };
  for (const Outline& o : outlines) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    user(o.start, x0, y0);
    take(x0, y0);
    for (const OutlineSegment& s : o.segments) {
      user(s.end, x3, y3);
      if (s.curve) {
        user(s.c1, x1, y1);
        user(s.c2, x2, y2);
        auto point = [&](double t) {
          const double u = 1 - t;
          const double wa = u * u * u, wb = 3 * u * u * t, wc = 3 * u * t * t, wd = t * t * t;
          take(wa * x0 + wb * x1 + wc * x2 + wd * x3, wa * y0 + wb * y1 + wc * y2 + wd * y3);
        };
        extremes(x0, x1, x2, x3, point);
        extremes(y0, y1, y2, y3, point);
      }
      take(x3, y3);
      x0 = x3;
      y0 = y3;
    }
  }
  return box;
}

const SvgClipRegion* BaseContext::OwnClip(XmlElement clip, const std::optional<UserBox>& box) {
  ReadState& st = State();
  const auto* units = AttributeOf(clip, "clipPathUnits");
  const bool boxUnits = units && std::string_view(units->value(), units->value_size()) == "objectBoundingBox";
  // Elements side by side often share one clip in one place.
  if (!boxUnits) {
    for (const ReadState::CachedClip& c : st.clipCache) {
      if (c.element == clip && c.matrix == ctm_ && c.within == clip_) return c.region;
    }
  }
  SvgClipRegion& region = st.regions.emplace_back();
  BaseContext inside(*this);
  inside.clip_ = nullptr;
  // The clip path's transform, then the box its units measure.
  inside.ReadTransform(clip);
  bool empty = false;
  if (boxUnits) {
    if (box && box->maxX > box->minX && box->maxY > box->minY) {
      inside.transform_matrix(boost::array<double, 6>{
          {box->maxX - box->minX, 0, 0, box->maxY - box->minY, box->minX, box->minY}});
    } else {
      empty = true;  // nothing to measure: nothing shows
    }
  }
  // Clip paths take their style from where they stand, not from the element they clip.
  inside.style_ = StyleOf(clip, SvgStyle(), st.sheet);
  if (!empty) {
    Capture capture;
    CaptureScope scope(st, capture);
    for (XmlElement child = NextSvgElement(clip->first_node()); child;
         child = NextSvgElement(child->next_sibling())) {
      const size_t first = capture.outlines.size();
      inside.ReadCaptured(child);
      // Each child is filled by its own clip-rule; the children unite.
      for (size_t k = first; k < capture.outlines.size();) {
        size_t end = k + 1;
        while (end < capture.outlines.size() && capture.rules[end] == capture.rules[k]) ++end;
        region.AddShape(std::span<const Outline>(capture.outlines).subspan(k, end - k), capture.rules[k]);
        k = end;
      }
    }
  }
  region.Finish();
  if (clip_) region.IntersectWith(*clip_);
  if (!boxUnits) {
    constexpr size_t kCachedClips = 8;
    if (st.clipCache.size() >= kCachedClips) st.clipCache.erase(st.clipCache.begin());
    st.clipCache.push_back({clip, ctm_, clip_, &region});
  }
  return &region;
}

SvgStrokeShape BaseContext::StrokeShape() const {
  SvgStrokeShape shape;
  double width = style_.strokeWidth;
  if (style_.strokeWidthPercent)
    width = lengthFactory_.create_length(width, svgpp::tag::length_units::percent(),
                                         svgpp::tag::length_dimension::not_width_nor_height());
  // The width follows the transform's scale; one that differs by direction
  // would make the width vary along the line: its average is taken.
  const double a = ctm_[0], b = ctm_[1], c = ctm_[2], d = ctm_[3];
  const double largest = LargestScale() / kWorldPerPx;
  const double smallest = largest > 0 ? std::fabs(a * d - b * c) / largest : 0;
  if (largest - smallest > 1e-9 * largest) ++State().unevenStrokes;
  shape.width = width * (largest + smallest) / 2 * kWorldPerPx;
  shape.cap = style_.lineCap;
  shape.join = style_.lineJoin;
  shape.miterLimit = style_.miterLimit;
  return shape;
}

void BaseContext::ApplyClips(std::vector<Outline>& outlines, XmlElement own, bool asArea) {
  const SvgClipRegion* region = clip_;
  if (own) {
    const auto* units = AttributeOf(own, "clipPathUnits");
    const bool boxUnits =
        units && std::string_view(units->value(), units->value_size()) == "objectBoundingBox";
    region = OwnClip(own, boxUnits ? UserBoxOf(outlines) : std::nullopt);
  }
  if (!region) return;
  SvgPaint paint = Paint();
  if (asArea) paint = {true, false, kSvgNonZero};
  if (region->Clip(outlines, paint) != SvgClipRegion::Result::kUntouched) ++State().clipped;
}

void BaseContext::ClipContainer() {
  const XmlElement own = ClipElement(style_.clipPath);
  if (!own) return;
  const auto* units = AttributeOf(own, "clipPathUnits");
  std::optional<UserBox> box;
  if (units && std::string_view(units->value(), units->value_size()) == "objectBoundingBox") {
    Capture capture;
    {
      CaptureScope scope(State(), capture);
      for (XmlElement child = NextSvgElement(container_->first_node()); child;
           child = NextSvgElement(child->next_sibling()))
        ReadCaptured(child);
    }
    box = UserBoxOf(capture.outlines);
  }
  clip_ = OwnClip(own, box);
}

void BaseContext::ClipToViewport(double x, double y, double width, double height) {
  Outline box;
  box.start = ToWorld(x, y);
  box.closed = true;
  box.segments = {{false, {}, {}, ToWorld(x + width, y)},
                  {false, {}, {}, ToWorld(x + width, y + height)},
                  {false, {}, {}, ToWorld(x, y + height)}};
  SvgClipRegion& region = State().regions.emplace_back();
  region.AddShape(std::span<const Outline>(&box, 1), kSvgNonZero);
  region.Finish();
  if (clip_) region.IntersectWith(*clip_);
  clip_ = &region;
}

void UseContext::on_exit_element() {
  ReadState& st = State();
  if (disabled_ || st.failure != kDesignOk) return;
  if (st.capture ? style_.displayNone : style_.HidesSubtree()) {
    if (!st.capture) ++st.invisible;
    return;
  }
  const auto* href = AttributeOf(element_, "href");
  std::string_view ref = href ? std::string_view(href->value(), href->value_size()) : std::string_view();
  if (ref.size() < 2 || ref[0] != '#') {
    ++st.unresolvedUses;
    return;
  }
  if (!st.idsReady) {
    CollectIds(st.root, st);
    st.idsReady = true;
  }
  const auto found = st.ids.find(ref.substr(1));
  if (found == st.ids.end()) {
    ++st.unresolvedUses;
    return;
  }
  XmlElement target = found->second;
  if (std::find(st.useChain.begin(), st.useChain.end(), target) != st.useChain.end() ||
      std::find(st.useChain.begin(), st.useChain.end(), element_) != st.useChain.end()) {
    ++st.unresolvedUses;  // a reference to itself
    return;
  }
  if (st.useChain.size() >= kMaxUseDepth) {
    st.Fail(kDesignSvgTooComplex, "SVG: references inside references nest too deeply");
    return;
  }
  // References of references multiply; an empty group costs time too.
  if (++st.useExpansions > kMaxUseExpansions ||
      (st.capture && ++st.captureExpansions > kMaxCaptureExpansions)) {
    st.Fail(kDesignSvgTooComplex, "SVG: references expand to too many elements");
    return;
  }
  transform_matrix(boost::array<double, 6>{{1, 0, 0, 1, x_, y_}});
  const bool symbol = NameOf(target) == "symbol" && IsSvgElement(target);
  st.useChain.push_back(target);
  // The reference's own clip, in its space (the offset included; a symbol's
  // viewport lies within it).
  if (const XmlElement own = st.capture ? nullptr : ClipElement(style_.clipPath)) {
    const auto* units = AttributeOf(own, "clipPathUnits");
    std::optional<UserBox> box;
    if (units && std::string_view(units->value(), units->value_size()) == "objectBoundingBox") {
      Capture capture;
      {
        CaptureScope scope(st, capture);
        if (symbol) {
          UseContext placed(*this);
          placed.PlaceSymbol(target);
          placed.LoadTarget(target);
        } else {
          ReadCaptured(target);
        }
      }
      box = UserBoxOf(capture.outlines);
    }
    clip_ = OwnClip(own, box);
  }
  if (IsPathElement(target)) {
    if (st.capture) {
      ReadPath(target, *this);
    } else {
      st.AddJob(target, PushFrame());
    }
  } else {
    if (symbol) PlaceSymbol(target);
    LoadTarget(target);
  }
  st.useChain.pop_back();
}

// A symbol is drawn here only: the walk passes it by where it stands.
void UseContext::LoadTarget(XmlElement target) {
  Traversal::load_referenced_element<
      svgpp::referencing_element<svgpp::tag::element::use_>,
      svgpp::expected_elements<svgpp::traits::reusable_elements>,
      svgpp::processed_elements<boost::mpl::insert<WalkedElements, svgpp::tag::element::symbol>::type>>::
      load(target, *this);
}

// A symbol is a viewport as a nested <svg> is: of the use's size, else of
// its own, else of the viewport's, placed at its own x, y within the use.
// svgpp fits its viewBox; the size and place of its own are read here.
void UseContext::PlaceSymbol(XmlElement symbol) {
  using LengthPolicy = svgpp::policy::length::forward_to_method<BaseContext>;
  using LengthParser = svgpp::value_parser<svgpp::tag::type::length, svgpp::length_policy<LengthPolicy>,
                                           svgpp::error_policy<ErrorPolicy>>;
  const bool hasWidth = refWidth_.has_value(), hasHeight = refHeight_.has_value();
  x_ = y_ = 0;
  for (auto* a = symbol->first_attribute(); a; a = a->next_attribute()) {
    if (a->namespace_uri_size() != 0) continue;
    const std::string_view name(a->local_name(), a->local_name_size());
    const boost::iterator_range<const char*> value(a->value(), a->value() + a->value_size());
    if (name == "x") {
      LengthParser::parse(svgpp::tag::attribute::x(), *this, value, svgpp::tag::source::attribute());
    } else if (name == "y") {
      LengthParser::parse(svgpp::tag::attribute::y(), *this, value, svgpp::tag::source::attribute());
    } else if (name == "width" && !hasWidth) {
      LengthParser::parse(svgpp::tag::attribute::width(), *this, value, svgpp::tag::source::attribute());
    } else if (name == "height" && !hasHeight) {
      LengthParser::parse(svgpp::tag::attribute::height(), *this, value, svgpp::tag::source::attribute());
    }
  }
  if (x_ != 0 || y_ != 0) transform_matrix(boost::array<double, 6>{{1, 0, 0, 1, x_, y_}});
}

// The viewBox of the root as four numbers, when it has a usable one.
std::optional<std::array<double, 4>> RootViewBox(XmlElement root) {
  const auto* vb = AttributeOf(root, "viewBox");
  if (!vb) return std::nullopt;
  std::string text(vb->value(), vb->value_size());
  std::array<double, 4> v{};
  const char* p = text.c_str();
  for (double& x : v) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    char* end = nullptr;
    x = std::strtod(p, &end);
    if (end == p || !std::isfinite(x)) return std::nullopt;
    p = end;
  }
  if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
  return v;
}

// A <path> as svgpp's walk would read it, without the walk: its style
// decides whether it is read at all, then its `transform` is read and the
// path data by hand.
void ReadPath(XmlElement element, const BaseContext& parent) {
  PathContext path(parent, element);
  if (!path.Drawn()) {
    if (!parent.State().capture) ++parent.State().invisible;
    return;
  }
  path.ReadTransform(element);
  path.on_exit_element();
}

// The walk's faults of the drawing are recorded; running short of memory
// is the import's own failure, not the drawing's.
template <class Read>
void Guarded(ReadState& st, Read&& read) {
  try {
    read();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    st.Fail(kDesignSvgMalformed, std::string("SVG: ") + e.what());
  } catch (const boost::exception&) {
    st.Fail(kDesignSvgMalformed, "SVG: the drawing could not be read");
  }
}

}  // namespace

void ReadState::Fail(int code, std::string text) {
  if (failure != kDesignOk) return;
  failure = code;
  failureText = std::move(text);
  failureKey = nextKey;
}

void FindSheetsAndClips(XmlElement e, SvgStyleSheet& sheet, ClipMap& clips) {
  for (XmlElement c = e->first_node(); c; c = c->next_sibling()) {
    if (c->type() != rapidxml_ns::node_element) continue;
    const std::string_view name = NameOf(c);
    if (name == "path" || !IsSvgElement(c)) continue;  // the most of a drawing
    if (name == "style") {
      const auto* type = AttributeOf(c, "type");
      const std::string_view t =
          type ? std::string_view(type->value(), type->value_size()) : std::string_view();
      if (!t.empty() && t.substr(0, 8) != "text/css") continue;
      std::string css;
      for (const XmlNode* d = c->first_node(); d; d = d->next_sibling()) {
        if (d->type() == rapidxml_ns::node_data || d->type() == rapidxml_ns::node_cdata)
          css.append(d->value(), d->value_size());
      }
      sheet.Add(css);
    } else if (name == "clipPath") {
      if (const auto* id = AttributeOf(c, "id"))
        clips.emplace(std::string_view(id->value(), id->value_size()), c);
    } else {
      FindSheetsAndClips(c, sheet, clips);
    }
  }
}

void WalkDrawing(ReadState& st) {
  BaseContext context(st);
  context.SetContainer(st.root);
  context.SetRootStyle(st.root);
  // Percentages of an unsized root refer to its viewBox, else to a page of
  // 1000 px: there is no window to take them from.
  const auto viewBox = RootViewBox(st.root);
  if (viewBox) {
    context.SetViewportSize((*viewBox)[2], (*viewBox)[3]);
  } else {
    context.SetViewportSize(1000, 1000);
  }
  Guarded(st, [&] { Traversal::load_document(st.root, context); });
}

void ReadPathJob(ReadState& st, const Frame& frame, XmlElement path) {
  BaseContext parent(st);
  parent.SetFrame(frame);
  Guarded(st, [&] { ReadPath(path, parent); });
}

}  // namespace orv::svgwalk
