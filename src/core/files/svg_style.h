#pragma once
// How an SVG element is painted, as far as cutting cares: the cascade of
// presentation attributes, simple <style> sheets and `style` attributes for
// the properties that decide whether an element is drawn at all, whether its
// inside is filled and by which rule, and what clips it.
//
// Sheets are read in their simple form: rules whose selectors are a type, a
// class, an id, or a compound of those (`rect.a#b`, `*`), in comma lists.
// A selector with combinators, attributes or pseudo-classes cannot be
// matched here and is left out (the other selectors of its rule still
// count); at-rules are passed over with their blocks. Precedence, lowest
// first: inherited, presentation attribute, sheet (by specificity, later
// wins on ties), `style` attribute; `!important` lifts a declaration above
// all plain ones.
//
// Nothing here knows XML: the caller hands over an element's attributes and
// the sheets' texts.
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv {

inline constexpr uint8_t kSvgNonZero = 0;
inline constexpr uint8_t kSvgEvenOdd = 1;

// stroke-linecap and stroke-linejoin.
enum class SvgLineCap : uint8_t { kButt, kRound, kSquare };
enum class SvgLineJoin : uint8_t { kMiter, kRound, kBevel };

// An element's resolved paint: a filled element's inside is material (its
// sub-paths close), an unfilled stroked one is drawn as a line.
struct SvgPaint {
  bool filled = true;
  bool stroked = false;
  uint8_t fillRule = kSvgNonZero;
};

// The computed values of the properties the import reads.
struct SvgStyle {
  // Inherited by children.
  bool fillNone = false;     // fill: none or a transparent colour
  bool fillClear = false;    // fill-opacity: 0
  bool strokeSet = false;    // stroke: neither none nor a transparent colour
  bool strokeClear = false;  // stroke-opacity: 0
  bool strokeThin = false;   // stroke-width: 0
  // stroke-width: in user units, or when `strokeWidthPercent` in percent of
  // the viewport's normalised diagonal (resolved where the viewport is known).
  bool strokeWidthPercent = false;
  double strokeWidth = 1;
  SvgLineCap lineCap = SvgLineCap::kButt;
  SvgLineJoin lineJoin = SvgLineJoin::kMiter;
  double miterLimit = 4;
  bool hidden = false;  // visibility: hidden or collapse
  uint8_t fillRule = kSvgNonZero;
  uint8_t clipRule = kSvgNonZero;
  // The element's own.
  bool displayNone = false;
  bool transparent = false;   // opacity: 0
  std::string_view clipPath;  // the id that clip-path refers to; empty for none
  // overflow: visible or auto. Otherwise a nested <svg> or a placed
  // <symbol> cuts its content to its viewport.
  bool overflowVisible = false;

  // A `line` has no inside to fill.
  SvgPaint Paint(bool isLine = false) const {
    SvgPaint p;
    p.filled = !isLine && !fillNone && !fillClear;
    p.stroked = strokeSet && !strokeClear && !strokeThin;
    p.fillRule = fillRule;
    return p;
  }
  // Whether a shape with this style leaves a mark.
  bool Visible(bool isLine = false) const {
    const SvgPaint p = Paint(isLine);
    return !displayNone && !transparent && !hidden && (p.filled || p.stroked);
  }
  // Whether nothing below an element with this style is drawn, whatever the
  // children say.
  bool HidesSubtree() const { return displayNone || transparent; }
  // What a child starts from.
  SvgStyle Inherited() const {
    SvgStyle s = *this;
    s.displayNone = false;
    s.transparent = false;
    s.clipPath = {};
    s.overflowVisible = false;
    return s;
  }
};

// The declarations of the properties above that a rule or attribute holds.
struct SvgDeclaration {
  uint8_t property = 0;
  bool important = false;
  std::string_view value;
};

class SvgStyleSheet {
 public:
  // Adds the rules of one sheet, after those added before.
  void Add(std::string_view css);
  bool Empty() const { return selectors_.empty(); }

  struct Selector {
    std::string_view type, id;  // empty: any
    uint32_t classFirst = 0, classCount = 0;
    uint32_t specificity = 0, order = 0;
    uint32_t declFirst = 0, declCount = 0;
  };
  // The selectors that match an element, in cascade order (lowest first),
  // into `out` (cleared first).
  void Match(std::string_view type, std::string_view id, std::string_view classes,
             std::vector<const Selector*>& out) const;
  std::span<const SvgDeclaration> Declarations(const Selector& s) const {
    return {decls_.data() + s.declFirst, s.declCount};
  }

 private:
  bool Matches(const Selector& s, std::string_view type, std::string_view id, std::string_view classes) const;

  std::deque<std::string> texts_;  // the sheets, which the views below point into
  std::vector<Selector> selectors_;
  std::vector<std::string_view> classes_;
  std::vector<SvgDeclaration> decls_;
  std::unordered_map<std::string_view, std::vector<uint32_t>> byId_, byClass_, byType_;
  std::vector<uint32_t> any_;
  uint32_t rules_ = 0;
};

// One element's style: its attributes are handed over one by one, then
// Finish gives the computed style.
class SvgStyleResolver {
 public:
  SvgStyleResolver(const SvgStyle& parent, const SvgStyleSheet* sheet)
      : parent_(parent), style_(parent.Inherited()), sheet_(sheet && !sheet->Empty() ? sheet : nullptr) {}
  // An attribute without a namespace. (Inline: it is called for every
  // attribute of every path.)
  void Attribute(std::string_view name, std::string_view value) {
    switch (name.size()) {
      case 2:
        if (name == "id") id_ = value;
        return;
      case 5:
        if (name == "style") {
          styleAttribute_ = value;
        } else if (name == "class") {
          classes_ = value;
        }
        return;
      case 4:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 12:
      case 14:
      case 15:
      case 17:
        Presentation(name, value);
        return;
      default:
        return;
    }
  }
  SvgStyle Finish(std::string_view elementName);

 private:
  void Presentation(std::string_view name, std::string_view value);
  void Apply(uint8_t property, std::string_view value);
  // The `style` attribute's plain declarations, or its important ones.
  void ApplyStyleAttribute(bool important);

  const SvgStyle& parent_;
  SvgStyle style_;
  const SvgStyleSheet* sheet_;
  std::string_view styleAttribute_, id_, classes_;
  bool styleImportant_ = false;  // the style attribute holds an !important
};

// Calls f(property, value, important) for each declaration of a CSS block
// (a `style` attribute or a rule's body) of a property listed above.
template <class F>
void ForEachSvgDeclaration(std::string_view block, F&& f);

// Internal, for ForEachSvgDeclaration.
namespace svgstyle {
// The property a CSS name stands for; 0 when it is none the import reads.
uint8_t PropertyOf(std::string_view name, bool caseless);
std::string_view Trim(std::string_view s);
// Splits off a trailing "!important".
bool StripImportant(std::string_view& value);
// Past the quoted string that starts at `at`.
size_t PastString(std::string_view s, size_t at);
}  // namespace svgstyle

template <class F>
void ForEachSvgDeclaration(std::string_view block, F&& f) {
  // One pass per declaration: its name up to ':', its value up to the next
  // ';' outside quotes and brackets (url(data:...;...) holds them).
  const size_t n = block.size();
  size_t i = 0;
  while (i < n) {
    const size_t nameStart = i;
    while (i < n && block[i] != ':' && block[i] != ';') ++i;
    if (i >= n || block[i] == ';') {
      ++i;
      continue;
    }
    const std::string_view name = block.substr(nameStart, i - nameStart);
    const size_t valueStart = ++i;
    int depth = 0;
    bool bang = false;
    while (i < n) {
      const char c = block[i];
      if (c == ';' && depth == 0) break;
      if (c == '"' || c == '\'') {
        i = svgstyle::PastString(block, i);
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      if (c == '!') bang = true;
      ++i;
    }
    std::string_view value = block.substr(valueStart, i - valueStart);
    ++i;
    const uint8_t property = svgstyle::PropertyOf(svgstyle::Trim(name), true);
    if (property == 0) continue;
    const bool important = bang && svgstyle::StripImportant(value);
    f(property, svgstyle::Trim(value), important);
  }
}

}  // namespace orv
