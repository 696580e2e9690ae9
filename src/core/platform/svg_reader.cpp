// The SVG walk on svgpp: the only file that includes it (it compiles slowly).
// svgpp turns relative commands, shorthands, quadratics and the basic shapes
// into absolute path events and resolves lengths, transforms and viewports;
// we collect the sub-paths in user space per element and map them to world
// units when the element ends, because its transform may come after its
// geometry in the attribute list. Arcs are converted here rather than by
// svgpp, whose quarter-turn pieces are too coarse for large radii.
#include "platform/svg_reader.h"

#include "platform/svg_path_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

// svgpp and rapidxml_ns trip our conversion, shadowing and cast warnings;
// they are theirs and not ours to fix.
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
#include <rapidxml_ns/rapidxml_ns.hpp>
#include <svgpp/policy/xml/rapidxml_ns.hpp>
#include <svgpp/svgpp.hpp>
#include <svgpp/utility/arc_endpoint_to_center.hpp>
#include <svgpp/utility/arc_to_bezier.hpp>
#pragma GCC diagnostic pop

namespace orv {

namespace {

using XmlNode = rapidxml_ns::xml_node<char>;
using XmlElement = const XmlNode*;

constexpr double kWorldPerPx = 1000.0 / 96.0;
// Work limits against hostile input: expansion through nested references and
// the total geometry one file may produce.
constexpr size_t kMaxUseDepth = 16;
constexpr size_t kMaxUseExpansions = 20000;
constexpr size_t kMaxSegments = 8u << 20;
constexpr double kMinArcPiece = 3.14159265358979323846 / 256;

std::string_view NameOf(XmlElement e) { return {e->local_name(), e->local_name_size()}; }

const rapidxml_ns::xml_attribute<char>* AttributeOf(XmlElement e, std::string_view localName) {
  for (auto* a = e->first_attribute(); a; a = a->next_attribute()) {
    if (std::string_view(a->local_name(), a->local_name_size()) == localName) return a;
  }
  return nullptr;
}

// What the walk gathers and what went wrong, shared by all contexts.
struct ReadState {
  std::vector<Outline> outlines;
  std::unordered_map<std::string_view, XmlElement> ids;
  std::vector<XmlElement> useChain;  // referenced elements being expanded
  int failure = kDesignOk;
  std::string failureText;
  double rootHeightPx = 0;
  bool rootSeen = false;
  size_t segments = 0;
  size_t useExpansions = 0;
  size_t brokenValues = 0;
  size_t unknownElements = 0;
  size_t unresolvedUses = 0;

  void Fail(int code, std::string text) {
    if (failure != kDesignOk) return;
    failure = code;
    failureText = std::move(text);
  }
};

// An affine map [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

Matrix Multiply(const Matrix& m, const Matrix& n) {
  return {m[0] * n[0] + m[2] * n[1],        m[1] * n[0] + m[3] * n[1],
          m[0] * n[2] + m[2] * n[3],        m[1] * n[2] + m[3] * n[3],
          m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

class BaseContext {
 public:
  explicit BaseContext(ReadState& state) : state_(&state) {
    lengthFactory_.set_absolute_units_coefficient(96, svgpp::tag::length_units::in());
  }
  BaseContext(const BaseContext& parent) = default;
  BaseContext& operator=(const BaseContext&) = delete;

  void on_exit_element() {}

  void transform_matrix(const boost::array<double, 6>& m) {
    ctm_ = Multiply(ctm_, Matrix{m[0], m[1], m[2], m[3], m[4], m[5]});
  }

  void set_viewport(double, double, double, double height) {
    // The root's viewport is in px of the page: the height y is turned about.
    if (!state_->rootSeen) {
      state_->rootSeen = true;
      state_->rootHeightPx = height;
    }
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

  ReadState& State() const { return *state_; }

 protected:
  ReadState* state_;
  Matrix ctm_ = kIdentity;
  length_factory_type lengthFactory_;
  std::optional<double> refWidth_, refHeight_;
  bool disabled_ = false;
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

class ShapeContext : public BaseContext {
 public:
  explicit ShapeContext(const BaseContext& parent) : BaseContext(parent) {}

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

  // Path data is read by our own reader (svgpath), which calls these.
  void MoveTo(double x, double y) {
    EndSubpath();
    Begin(x, y);
  }
  void LineTo(double x, double y) { Add({RawSegment::kLine, false, false, {x, y, 0, 0, 0, 0, 0}}, x, y); }
  void CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
    Add({RawSegment::kCubic, false, false, {x1, y1, x2, y2, x, y, 0}}, x, y);
  }
  void ArcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, double x, double y) {
    Add({RawSegment::kArc, largeArc, sweep, {rx, ry, rotationDeg, x, y, 0, 0}}, x, y);
  }
  void Close() { path_close_subpath(); }

  void on_exit_element() {
    EndSubpath();
    if (!disabled_) Emit();
  }

 protected:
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

  void AddArc(Outline& o, double x0, double y0, const RawSegment& s) const {
    const double x = s.v[3], y = s.v[4];
    double rx = std::fabs(s.v[0]), ry = std::fabs(s.v[1]);
    auto line = [&] { o.segments.push_back({false, {}, {}, ToWorld(x, y)}); };
    if (x == x0 && y == y0) return;
    if (rx == 0 || ry == 0) return line();
    const double phi = s.v[2] * 3.14159265358979323846 / 180;
    double cx = 0, cy = 0, theta1 = 0, theta2 = 0;
    svgpp::arc_endpoint_to_center(x0, y0, x, y, rx, ry, phi, s.largeArc, s.sweep, cx, cy, theta1, theta2);
    constexpr double kTwoPi = 2 * 3.14159265358979323846;
    if (s.sweep) {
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
    // svgpp's iterator fills its points on construction; GCC cannot see that.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    A2B a2b(cx, cy, rx, ry, phi, A2B::circle_angle_tag(), theta1, theta2, A2B::max_angle_tag(), piece);
    for (A2B::iterator it(a2b); !it.eof(); it.advance()) {
      o.segments.push_back({true, ToWorld(it.p1x(), it.p1y()), ToWorld(it.p2x(), it.p2y()),
                            ToWorld(it.p3x(), it.p3y())});
    }
#pragma GCC diagnostic pop
    // The last piece ends exactly where the command said.
    if (!o.segments.empty()) o.segments.back().end = ToWorld(x, y);
  }

  void Emit() {
    ReadState& st = State();
    for (const RawPath& p : paths_) {
      if (st.failure != kDesignOk) return;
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
            o.segments.push_back({true, ToWorld(s.v[0], s.v[1]), ToWorld(s.v[2], s.v[3]), ToWorld(s.v[4], s.v[5])});
            x0 = s.v[4];
            y0 = s.v[5];
            break;
          case RawSegment::kArc:
            AddArc(o, x0, y0, s);
            x0 = s.v[3];
            y0 = s.v[4];
            break;
        }
      }
      if (!Check(o)) return;
      if (o.segments.empty()) continue;
      st.outlines.push_back(std::move(o));
    }
  }

  bool Check(const Outline& o) const {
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
    if (bad(o.start)) return false;
    for (const OutlineSegment& s : o.segments) {
      if (bad(s.end) || (s.curve && (bad(s.c1) || bad(s.c2)))) return false;
    }
    return true;
  }

  std::vector<RawPath> paths_;
  std::optional<RawPath> open_;
  double curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
};

// A <path>: its data is left out of the walk and read here, by hand, when
// the element ends (its transform is known by then).
class PathContext : public ShapeContext {
 public:
  PathContext(const BaseContext& parent, XmlElement element) : ShapeContext(parent), element_(element) {}

  void on_exit_element() {
    for (auto* a = element_->first_attribute(); a; a = a->next_attribute()) {
      if (a->local_name_size() != 1 || *a->local_name() != 'd' || a->namespace_uri_size() != 0) continue;
      if (!svgpath::ParsePathData(std::string_view(a->value(), a->value_size()), *this)) ++State().brokenValues;
      break;
    }
    ShapeContext::on_exit_element();
  }

 private:
  XmlElement element_;
};

class UseContext : public BaseContext {
 public:
  UseContext(const BaseContext& parent, XmlElement element) : BaseContext(parent), element_(element) {}

  void set(svgpp::tag::attribute::x, double v) { x_ = v; }
  void set(svgpp::tag::attribute::y, double v) { y_ = v; }
  void set(svgpp::tag::attribute::width, double v) { refWidth_ = v; }
  void set(svgpp::tag::attribute::height, double v) { refHeight_ = v; }

  void on_exit_element();

 private:
  XmlElement element_;
  double x_ = 0, y_ = 0;
};

struct ContextFactories {
  template <class ParentContext, class ElementTag, class Enable = void>
  struct apply {
    using type = svgpp::factory::context::on_stack<BaseContext>;
  };
};
template <class ParentContext, class ElementTag>
struct ContextFactories::apply<ParentContext, ElementTag,
                               typename boost::enable_if<boost::mpl::and_<
                                   boost::mpl::has_key<svgpp::traits::shape_elements, ElementTag>,
                                   boost::mpl::not_<boost::is_same<ElementTag, svgpp::tag::element::path>>>>::type> {
  using type = svgpp::factory::context::on_stack<ShapeContext>;
};
template <class ParentContext>
struct ContextFactories::apply<ParentContext, svgpp::tag::element::path> {
  using type = svgpp::factory::context::on_stack_with_xml_element<PathContext>;
};
template <class ParentContext>
struct ContextFactories::apply<ParentContext, svgpp::tag::element::use_> {
  using type = svgpp::factory::context::on_stack_with_xml_element<UseContext>;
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
  static bool unexpected_attribute(const BaseContext&, svgpp::detail::attribute_id, svgpp::tag::source::attribute) {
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

using ProcessedElements = boost::mpl::set<svgpp::tag::element::svg, svgpp::tag::element::g,
                                          svgpp::tag::element::a, svgpp::tag::element::use_,
                                          svgpp::tag::element::path, svgpp::tag::element::rect,
                                          svgpp::tag::element::circle, svgpp::tag::element::ellipse,
                                          svgpp::tag::element::line, svgpp::tag::element::polyline,
                                          svgpp::tag::element::polygon>::type;

using ProcessedAttributes = boost::mpl::fold<
    boost::mpl::protect<
        boost::mpl::joint_view<svgpp::traits::shapes_attributes_by_element, svgpp::traits::viewport_attributes>>,
    boost::mpl::set<svgpp::tag::attribute::transform,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::x>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::y>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::width>,
                    boost::mpl::pair<svgpp::tag::element::use_, svgpp::tag::attribute::height>>::type,
    boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;
// Path data is read by hand (PathContext), not by the walk.
using WalkedAttributes =
    boost::mpl::erase_key<ProcessedAttributes, boost::mpl::pair<svgpp::tag::element::path, svgpp::tag::attribute::d>>::type;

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
}  // namespace orv

// svgpp's named parameters are few; the path policy is chosen by context.
template <>
struct svgpp::policy::path::by_context<orv::ShapeContext> {
  using type = orv::PathPolicy;
};

namespace orv {
namespace {

using Traversal = svgpp::document_traversal<
    svgpp::processed_elements<ProcessedElements>, svgpp::processed_attributes<WalkedAttributes>,
    svgpp::context_factories<ContextFactories>, svgpp::attribute_traversal_policy<AttributeTraversal>,
    svgpp::length_policy<svgpp::policy::length::forward_to_method<BaseContext>>,
    svgpp::viewport_policy<svgpp::policy::viewport::as_transform>,
    svgpp::error_policy<ErrorPolicy>>;  // basic shapes become paths by default

void UseContext::on_exit_element() {
  ReadState& st = State();
  if (disabled_ || st.failure != kDesignOk) return;
  const auto* href = AttributeOf(element_, "href");
  std::string_view ref = href ? std::string_view(href->value(), href->value_size()) : std::string_view();
  if (ref.size() < 2 || ref[0] != '#') {
    ++st.unresolvedUses;
    return;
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
  if (++st.useExpansions > kMaxUseExpansions) {
    st.Fail(kDesignSvgTooComplex, "SVG: references expand to too many elements");
    return;
  }
  transform_matrix(boost::array<double, 6>{{1, 0, 0, 1, x_, y_}});
  st.useChain.push_back(target);
  Traversal::load_referenced_element<
      svgpp::referencing_element<svgpp::tag::element::use_>,
      svgpp::expected_elements<svgpp::traits::reusable_elements>,
      svgpp::processed_elements<ProcessedElements>>::load(target, *this);
  st.useChain.pop_back();
}

// Skips an optional UTF-8 byte-order mark and white space.
size_t ContentStart(std::span<const uint8_t> b) {
  size_t i = 0;
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;
  while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
  return i;
}

bool StartsWith(std::span<const uint8_t> b, size_t at, std::string_view s) {
  return b.size() - at >= s.size() && std::memcmp(b.data() + at, s.data(), s.size()) == 0;
}

// A rough depth of the element tree, read before the parser recurses into it:
// it counts start tags against end tags and skips comments, CDATA, processing
// instructions and declarations. It can overestimate a strange file, never
// underestimate one.
int MaxElementDepth(std::string_view t) {
  int depth = 0, deepest = 0;
  size_t i = 0;
  auto skipPast = [&](std::string_view end) {
    const size_t at = t.find(end, i);
    i = at == std::string_view::npos ? t.size() : at + end.size();
  };
  while ((i = t.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = t.substr(i);
    if (rest.starts_with("<!--")) {
      skipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      skipPast("]]>");
    } else if (rest.starts_with("<?")) {
      skipPast("?>");
    } else if (rest.starts_with("<!")) {
      skipPast(">");
    } else if (rest.starts_with("</")) {
      --depth;
      skipPast(">");
    } else {
      const size_t close = t.find('>', i);
      if (close == std::string_view::npos) break;
      if (close == 0 || t[close - 1] != '/') deepest = std::max(deepest, ++depth);
      i = close + 1;
    }
  }
  return deepest;
}

struct DomScan {
  size_t textElements = 0;
};

// Collects ids and counts text elements (a text inside another counts once).
void ScanDom(XmlElement e, ReadState& st, DomScan& scan, bool inText) {
  for (XmlElement c = e->first_node(); c; c = c->next_sibling()) {
    if (c->type() != rapidxml_ns::node_element) continue;
    if (const auto* id = AttributeOf(c, "id")) st.ids.emplace(std::string_view(id->value(), id->value_size()), c);
    const bool text = NameOf(c) == "text";
    if (text && !inText) ++scan.textElements;
    ScanDom(c, st, scan, inText || text);
  }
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

void Note(std::vector<std::string>* warnings, size_t count, const char* what) {
  if (!warnings || count == 0) return;
  char line[200];
  std::snprintf(line, sizeof line, "SVG: %zu %s", count, what);
  warnings->push_back(line);
}

int Fail(std::vector<std::string>* warnings, int code, std::string text) {
  if (warnings) warnings->push_back(std::move(text));
  return code;
}

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

}  // namespace

bool LooksLikeSvg(std::span<const uint8_t> bytes) {
  const size_t at = ContentStart(bytes);
  return StartsWith(bytes, at, "<?xml") || StartsWith(bytes, at, "<svg") || StartsWith(bytes, at, "<!--") ||
         StartsWith(bytes, at, "<!DOCTYPE");
}

int ReadSvgOutlines(std::span<const uint8_t> bytes, std::vector<Outline>& outlines,
                    std::vector<std::string>* warnings) {
  outlines.clear();
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (MaxElementDepth(text) > kSvgMaxDepth)
    return Fail(warnings, kDesignSvgTooComplex, "SVG: elements are nested more than 256 deep");

  // The parser works in place on a terminated copy; a drawing written without
  // its namespace gets it, since svgpp only looks at SVG-namespace elements.
  std::vector<char> buffer;
  rapidxml_ns::xml_document<char> doc;
  XmlElement root = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    try {
      doc.clear();
      doc.parse<rapidxml_ns::parse_validate_closing_tags>(buffer.data());
    } catch (const rapidxml_ns::parse_error& e) {
      const char* where = e.where<char>();
      std::string message = std::string("SVG: not well-formed XML: ") + e.what();
      if (where && where >= buffer.data() && where <= buffer.data() + buffer.size())
        message += " at byte " + std::to_string(where - buffer.data());
      return Fail(warnings, kDesignSvgMalformed, message);
    }
    root = doc.first_node();
    while (root && root->type() != rapidxml_ns::node_element) root = root->next_sibling();
    if (!root || NameOf(root) != "svg")
      return Fail(warnings, kDesignSvgNotSvg, "SVG: the outermost element is not <svg>");
    const std::string_view ns(root->namespace_uri(), root->namespace_uri_size());
    if (ns == kSvgNamespace) break;
    if (pass == 1 || !ns.empty())
      return Fail(warnings, kDesignSvgNotSvg, "SVG: the <svg> element is not in the SVG namespace");
    const size_t nameAt = static_cast<size_t>(root->name() - buffer.data()) + root->name_size();
    text.insert(nameAt, " xmlns=\"http://www.w3.org/2000/svg\"");
  }

  ReadState st;
  DomScan scan;
  ScanDom(root, st, scan, false);
  BaseContext context(st);
  // Percentages of an unsized root refer to its viewBox, else to a page of
  // 1000 px: there is no window to take them from.
  const auto viewBox = RootViewBox(root);
  if (viewBox) {
    context.SetViewportSize((*viewBox)[2], (*viewBox)[3]);
  } else {
    context.SetViewportSize(1000, 1000);
  }
  try {
    Traversal::load_document(root, context);
  } catch (const std::exception& e) {
    st.Fail(kDesignSvgMalformed, std::string("SVG: ") + e.what());
  } catch (const boost::exception&) {
    st.Fail(kDesignSvgMalformed, "SVG: the drawing could not be read");
  }

  Note(warnings, scan.textElements, "text element(s) skipped: convert text to paths to import it");
  Note(warnings, st.brokenValues, "broken attribute value(s): the shapes before each fault were kept");
  Note(warnings, st.unknownElements, "unknown element(s) skipped");
  Note(warnings, st.unresolvedUses, "<use> reference(s) that could not be resolved were skipped");
  if (st.failure != kDesignOk) return Fail(warnings, st.failure, st.failureText);
  outlines = std::move(st.outlines);
  return kDesignOk;
}

}  // namespace orv
