/*
 * Works out the paint, stroke, clip and visibility style of SVG elements. SvgStyleSheet::Add turns
 * CSS text into selectors and declarations filed under id, class or type, and Match finds those
 * that fit an element, weakest first. SvgStyleResolver builds one element's style: presentation
 * attributes go in as they come, then Finish lays the sheet's rules and the style attribute over
 * them, so it has to run after the last attribute. Every value ends in Apply, where a later call
 * overwrites an earlier one and a value it cannot read leaves the property as it was.
 */
#include "files/svg_style.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace orv {

namespace {

// Zero has to stay the "not read here" value: Presentation tests the result of PropertyOf as a
// condition. The type is uint8_t because that is how a property travels through PropertyOf, the
// declarations and Apply.
enum Property : uint8_t {
  kNoProperty = 0,
  kFill,
  kStroke,
  kVisibility,
  kDisplay,
  kOpacity,
  kFillOpacity,
  kStrokeOpacity,
  kStrokeWidth,
  kFillRule,
  kClipRule,
  kClipPath,
  kStrokeLineCap,
  kStrokeLineJoin,
  kStrokeMiterLimit,
  kOverflow,
};

// Spelled out rather than taken from the C library, so that the locale has no say in what
// separates tokens.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case-insensitive; `lower` is in lower case.
bool Is(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (Lower(s[i]) != lower[i]) return false;
  }
  return true;
}
bool StartsWithCaseless(std::string_view s, std::string_view lower) {
  return s.size() >= lower.size() && Is(s.substr(0, lower.size()), lower);
}

// The CSS-wide keywords, which Apply handles before it looks at a property's own values; kNone
// means an ordinary value.
enum class Keyword { kNone, kInherit, kInitial, kUnset };
Keyword KeywordOf(std::string_view v) {
  // Runs for every applied value, so the first letter rules out most of them before any full
  // comparison.
  if (v.empty() || (Lower(v[0]) != 'i' && Lower(v[0]) != 'u')) return Keyword::kNone;
  if (Is(v, "inherit")) return Keyword::kInherit;
  if (Is(v, "initial")) return Keyword::kInitial;
  if (Is(v, "unset")) return Keyword::kUnset;
  return Keyword::kNone;
}

// A number, optionally followed by a unit or '%' (`percent` tells which).
std::optional<double> Number(std::string_view v, std::string_view* unit = nullptr) {
  // std::from_chars takes a minus sign but no plus sign, which CSS allows.
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
  // from_chars also reads "inf" and "nan", which are no CSS numbers; a number too large for a
  // double fails here as well. `unit` is then left unwritten.
  if (ec != std::errc() || !std::isfinite(x)) return std::nullopt;
  const std::string_view rest(end, static_cast<size_t>(v.data() + v.size() - end));
  // With `unit` the caller judges what follows the number: "2.5mm" gives 2.5 and "mm". Without it
  // anything left over makes the whole value invalid.
  if (unit) {
    *unit = rest;
  } else if (!rest.empty()) {
    return std::nullopt;
  }
  return x;
}

// User units per unit of a length (px being the user unit; a percentage
// stays a percentage); nothing for a unit that is not one. Font-relative
// units take the initial font size, 16 px.
std::optional<double> UserUnitsPer(std::string_view unit) {
  if (unit.empty() || unit == "%" || Is(unit, "px")) return 1.0;
  if (Is(unit, "in")) return 96.0;
  if (Is(unit, "cm")) return 96 / 2.54;
  if (Is(unit, "mm")) return 96 / 25.4;
  if (Is(unit, "pt")) return 96 / 72.0;
  if (Is(unit, "pc")) return 16.0;
  if (Is(unit, "em")) return 16.0;
  if (Is(unit, "ex")) return 8.0;
  return std::nullopt;
}

// An opacity: a number or a percentage.
std::optional<double> Opacity(std::string_view v) {
  std::string_view unit;
  const std::optional<double> x = Number(v, &unit);
  if (!x) return std::nullopt;
  // "50%" gives 0.5. The result is not clamped to 0..1, as callers only ask whether it is above
  // zero.
  if (unit == "%") return *x / 100;
  if (!unit.empty()) return std::nullopt;
  return *x;
}

// Returns -1 for a character that is no hex digit. Paints compares with 0 only, so such a
// character counts as a visible alpha.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whether a paint value paints at all: none and fully transparent colours
// do not; nothing for a value that is not one.
std::optional<bool> Paints(std::string_view v) {
  if (v.empty()) return std::nullopt;
  if (Is(v, "none") || Is(v, "transparent")) return false;
  // Only the lengths with an alpha need their digits read: "#f000" ends in alpha 0 and does not
  // paint, "#ff000080" has alpha 80 and does. The other lengths are opaque.
  if (v[0] == '#') {
    // #rgba and #rrggbbaa carry an alpha.
    if (v.size() == 5) return HexDigit(v[4]) != 0;
    if (v.size() == 9) return HexDigit(v[7]) != 0 || HexDigit(v[8]) != 0;
    return true;
  }
  for (std::string_view f : {"rgba(", "rgb(", "hsla(", "hsl("}) {
    if (!StartsWithCaseless(v, f)) continue;
    const size_t close = v.rfind(')');
    if (close == std::string_view::npos || close < f.size()) return std::nullopt;
    const std::string_view args = v.substr(f.size(), close - f.size());
    // The alpha comes after a slash, or as the fourth of four comma-separated values.
    size_t at = args.rfind('/');
    // "rgba(255,0,0,0)" has three commas, so the text after the last one is the alpha;
    // "rgb(255,0,0)" has two and is opaque. The slash is looked for first, as in "rgb(255 0 0 /
    // 0%)".
    if (at == std::string_view::npos && std::count(args.begin(), args.end(), ',') == 3) at = args.rfind(',');
    if (at == std::string_view::npos) return true;
    const std::optional<double> alpha = Opacity(svgstyle::Trim(args.substr(at + 1)));
    // An alpha that cannot be read counts as painting, so a shape is left out only when its colour
    // is known to be clear.
    return !alpha || *alpha > 0;
  }
  return true;  // a colour, currentColor, a paint server
}

// The id of a local reference url(#id), with or without quotes.
std::optional<std::string_view> LocalUrl(std::string_view v) {
  // The prefix test comes first: it proves the value is not empty, which back() needs. A value
  // with anything after the closing bracket is not taken.
  if (!StartsWithCaseless(v, "url(") || v.back() != ')') return std::nullopt;
  std::string_view inner = svgstyle::Trim(v.substr(4, v.size() - 5));
  if (inner.size() >= 2 && (inner[0] == '"' || inner[0] == '\'') && inner.back() == inner[0])
    inner = inner.substr(1, inner.size() - 2);
  // Refuses references into other documents and a bare "#", so an id returned from here is never
  // empty.
  if (inner.size() < 2 || inner[0] != '#') return std::nullopt;
  return inner.substr(1);
}

std::optional<uint8_t> Rule(std::string_view v) {
  if (Is(v, "nonzero")) return kSvgNonZero;
  if (Is(v, "evenodd")) return kSvgEvenOdd;
  return std::nullopt;
}

// Bytes from 0x80 up belong to UTF-8 sequences, so names outside ASCII stay in one piece. The cast
// matters where char is signed and those bytes are negative.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether the white-space separated list holds `token`.
bool HasToken(std::string_view list, std::string_view token) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && IsSpace(list[i])) ++i;
    size_t j = i;
    while (j < list.size() && !IsSpace(list[j])) ++j;
    // Whole tokens are compared, case included: the list "ab c" holds "ab" but not "a".
    if (j > i && list.substr(i, j - i) == token) return true;
    i = j;
  }
  return false;
}

// Past the block whose '{' is at `at`, nested blocks and strings included.
size_t PastBlock(std::string_view s, size_t at) {
  int depth = 0;
  size_t i = at;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      // A brace inside a string must not change the depth, or the block would end in the wrong
      // place.
      i = svgstyle::PastString(s, i);
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return i + 1;
    ++i;
  }
  // An unclosed block runs to the end of the text; Add allows for the absent '}' when it cuts out
  // the body.
  return s.size();
}

}  // namespace

namespace svgstyle {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

uint8_t PropertyOf(std::string_view name, bool caseless) {
  // Property names in CSS are ASCII case-insensitive; attribute names are not.
  char buffer[24];
  if (caseless) {
    // Also keeps the copy below within the buffer. The longest name known here has 17 characters,
    // so nothing readable is lost.
    if (name.size() > sizeof buffer) return kNoProperty;
    for (size_t i = 0; i < name.size(); ++i) buffer[i] = Lower(name[i]);
    name = std::string_view(buffer, name.size());
  }
  // Switching on the length first leaves at most three comparisons for a name, and none for most
  // unknown ones. A new property goes under the case of its exact length, or it is never found.
  switch (name.size()) {
    case 4:
      return name == "fill" ? kFill : kNoProperty;
    case 6:
      return name == "stroke" ? kStroke : kNoProperty;
    case 7:
      return name == "display" ? kDisplay : name == "opacity" ? kOpacity : kNoProperty;
    case 8:
      return name == "overflow" ? kOverflow : kNoProperty;
    case 9:
      return name == "fill-rule"   ? kFillRule
             : name == "clip-rule" ? kClipRule
             : name == "clip-path" ? kClipPath
                                   : kNoProperty;
    case 10:
      return name == "visibility" ? kVisibility : kNoProperty;
    case 12:
      return name == "fill-opacity" ? kFillOpacity : name == "stroke-width" ? kStrokeWidth : kNoProperty;
    case 14:
      return name == "stroke-opacity"   ? kStrokeOpacity
             : name == "stroke-linecap" ? kStrokeLineCap
                                        : kNoProperty;
    case 15:
      return name == "stroke-linejoin" ? kStrokeLineJoin : kNoProperty;
    case 17:
      return name == "stroke-miterlimit" ? kStrokeMiterLimit : kNoProperty;
    default:
      return kNoProperty;
  }
}

// Cuts a trailing "!important" off the value and tells whether there was one; white space after
// the '!' is allowed, as in "red ! important". On false the value is untouched; on true, spaces
// that stood before the '!' remain at its end.
bool StripImportant(std::string_view& value) {
  const size_t bang = value.rfind('!');
  if (bang == std::string_view::npos || !Is(Trim(value.substr(bang + 1)), "important")) return false;
  value = value.substr(0, bang);
  return true;
}

// `at` must be the position of the opening quote; the result is the position after the matching
// closing one, or the end of the text if there is none.
size_t PastString(std::string_view s, size_t at) {
  const char q = s[at];
  size_t i = at + 1;
  while (i < s.size() && s[i] != q) i += s[i] == '\\' ? size_t{2} : size_t{1};
  // A backslash as the last character steps i beyond the end, so the result is held to the size.
  return std::min(i + 1, s.size());
}

}  // namespace svgstyle

// The sheet's lookup keys are views into the string kept here, so texts_ must not move its strings
// as more are added, and a string must not change once its selectors are read. Rules from several
// calls add up, the later ones counting as later in the cascade.
void SvgStyleSheet::Add(std::string_view css) {
  // Comments go first: they may stand anywhere, even inside a selector.
  std::string& text = texts_.emplace_back();
  text.reserve(css.size());
  for (size_t i = 0; i < css.size();) {
    if (css[i] == '"' || css[i] == '\'') {
      const size_t end = svgstyle::PastString(css, i);
      text.append(css.substr(i, end - i));
      i = end;
    } else if (css.substr(i, 2) == "/*") {
      const size_t end = css.find("*/", i + 2);
      i = end == std::string_view::npos ? css.size() : end + 2;
      text += ' ';
    } else {
      text += css[i++];
    }
  }
  const std::string_view s = text;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i >= s.size()) break;
    // HTML comment marks may wrap a style sheet. Only the marks are skipped; the rules between
    // them count.
    if (s.substr(i, 4) == "<!--") {
      i += 4;
      continue;
    }
    if (s.substr(i, 3) == "-->") {
      i += 3;
      continue;
    }
    // A stray closing brace would otherwise become part of the next selector and spoil it.
    if (s[i] == '}') {
      ++i;
      continue;
    }
    // An at-rule ends at its ';' or with its block.
    size_t k = i;
    // Finds the '{' that ends the prelude. A ';' ends it only for an at-rule, such as an @import
    // without a block. Strings are stepped over, as they may hold either character.
    while (k < s.size() && s[k] != '{' && !(s[i] == '@' && s[k] == ';')) {
      k = s[k] == '"' || s[k] == '\'' ? svgstyle::PastString(s, k) : k + 1;
    }
    if (k >= s.size()) break;
    if (s[k] == ';') {
      i = k + 1;
      continue;
    }
    const size_t end = PastBlock(s, k);
    const bool atRule = s[i] == '@';
    const std::string_view prelude = s.substr(i, k - i);
    // Leaves out both braces: in "a{b}" k is 1 and end is 4, so the body is the one character at
    // 2. The closing brace is taken off only if it is there, and the test on `end` keeps the '{'
    // of an empty unclosed block from being counted.
    const std::string_view body = s.substr(k + 1, end - k - 1 - (end > k + 1 && s[end - 1] == '}' ? 1 : 0));
    i = end;
    // At-rules are dropped with their whole block, so rules nested in @media have no effect.
    if (atRule) continue;
    // The selectors of one rule share this run of declarations: "a,b{fill:none}" stores the
    // declaration once and points both selectors at it.
    const size_t declFirst = decls_.size();
    ForEachSvgDeclaration(body, [&](uint8_t property, std::string_view value, bool important) {
      decls_.push_back({property, important, value});
    });
    const uint32_t order = rules_++;
    if (decls_.size() == declFirst) continue;  // nothing this import reads
    size_t from = 0;
    // The comparison includes the size so that an empty prelude or the empty piece after a last
    // comma is still visited and refused. The loop ends because `from` then lands one past the
    // size.
    while (from <= prelude.size()) {
      size_t comma = prelude.find(',', from);
      if (comma == std::string_view::npos) comma = prelude.size();
      const std::string_view sel = svgstyle::Trim(prelude.substr(from, comma - from));
      from = comma + 1;
      Selector out;
      out.order = order;
      out.declFirst = static_cast<uint32_t>(declFirst);
      out.declCount = static_cast<uint32_t>(decls_.size() - declFirst);
      out.classFirst = static_cast<uint32_t>(classes_.size());
      size_t p = 0;
      bool ok = !sel.empty();
      // Reads the name at p and moves past it; the result is empty if no name character stands
      // there.
      auto name = [&] {
        const size_t start = p;
        while (p < sel.size() && IsNameChar(sel[p])) ++p;
        return sel.substr(start, p - start);
      };
      if (ok && sel[0] == '*') {
        p = 1;
      } else if (ok && IsNameChar(sel[0])) {
        out.type = name();
      }
      // Each round takes one mark and the name behind it: "g.a.b#c" gives type g, classes a and b,
      // and id c. A second id or any other mark makes the selector unusable here.
      while (ok && p < sel.size()) {
        const char c = sel[p++];
        const std::string_view n = name();
        if (n.empty()) {
          ok = false;
        } else if (c == '.') {
          classes_.push_back(n);
        } else if (c == '#' && out.id.empty()) {
          out.id = n;
        } else {
          ok = false;  // combinators, attributes, pseudo-classes, escapes
        }
      }
      out.classCount = static_cast<uint32_t>(classes_.size() - out.classFirst);
      if (!ok) {
        // Takes back the class names already stored for the refused selector; the other selectors
        // of the list are still read.
        classes_.resize(out.classFirst);
        continue;
      }
      // Ids outweigh classes and classes outweigh types: "g.a.b" gives 2 * 256 + 1 = 513, while
      // "#c" alone gives 65536.
      out.specificity =
          (out.id.empty() ? 0u : 1u << 16) + (out.classCount << 8) + (out.type.empty() ? 0u : 1u);
      const uint32_t index = static_cast<uint32_t>(selectors_.size());
      selectors_.push_back(out);
      // Each selector is filed in one place only, under its id, else its first class, else its
      // type. Match therefore looks at few candidates, and Matches checks the parts that were not
      // the key.
      if (!out.id.empty()) {
        byId_[out.id].push_back(index);
      } else if (out.classCount > 0) {
        byClass_[classes_[out.classFirst]].push_back(index);
      } else if (!out.type.empty()) {
        byType_[out.type].push_back(index);
      } else {
        any_.push_back(index);
      }
    }
  }
}

// All parts of the selector have to hold; a part it does not have is no condition, so "*" fits
// every element.
bool SvgStyleSheet::Matches(const Selector& s, std::string_view type, std::string_view id,
                            std::string_view classes) const {
  if (!s.type.empty() && s.type != type) return false;
  if (!s.id.empty() && s.id != id) return false;
  for (uint32_t k = 0; k < s.classCount; ++k) {
    if (!HasToken(classes, classes_[s.classFirst + k])) return false;
  }
  return true;
}

// Fills `out` with pointers into selectors_, in the order in which Finish has to apply them. They
// should not be kept across a later Add, which appends to that container.
void SvgStyleSheet::Match(std::string_view type, std::string_view id, std::string_view classes,
                          std::vector<const Selector*>& out) const {
  out.clear();
  auto consider = [&](const std::vector<uint32_t>& list) {
    for (uint32_t index : list) {
      const Selector& s = selectors_[index];
      // The same list is visited twice when an element repeats a class, as in class="a a", hence
      // the search for one already taken.
      if (Matches(s, type, id, classes) && std::find(out.begin(), out.end(), &s) == out.end())
        out.push_back(&s);
    }
  };
  auto lookUp = [&](const std::unordered_map<std::string_view, std::vector<uint32_t>>& map,
                    std::string_view key) {
    if (map.empty() || key.empty()) return;
    const auto found = map.find(key);
    if (found != map.end()) consider(found->second);
  };
  consider(any_);
  lookUp(byType_, type);
  lookUp(byId_, id);
  if (!byClass_.empty()) {
    size_t i = 0;
    while (i < classes.size()) {
      while (i < classes.size() && IsSpace(classes[i])) ++i;
      size_t j = i;
      while (j < classes.size() && !IsSpace(classes[j])) ++j;
      if (j > i) lookUp(byClass_, classes.substr(i, j - i));
      i = j;
    }
  }
  // Weakest first, since each applied value overwrites the one before: at equal specificity the
  // rule that comes later in the sheets wins.
  std::stable_sort(out.begin(), out.end(), [](const Selector* a, const Selector* b) {
    return a->specificity != b->specificity ? a->specificity < b->specificity : a->order < b->order;
  });
}

// Writes straight into the style, which gives attributes the lowest rank: whatever Finish applies
// later overrides them. Unknown attribute names are ignored.
void SvgStyleResolver::Presentation(std::string_view name, std::string_view value) {
  if (const uint8_t property = svgstyle::PropertyOf(name, false)) Apply(property, svgstyle::Trim(value));
}

// Applies either the normal or the important declarations of the style attribute. The normal pass
// has to come first: it is what sets styleImportant_, without which the important pass returns at
// once.
void SvgStyleResolver::ApplyStyleAttribute(bool important) {
  if (styleAttribute_.empty() || (important && !styleImportant_)) return;
  ForEachSvgDeclaration(styleAttribute_, [&](uint8_t property, std::string_view value, bool isImportant) {
    styleImportant_ |= isImportant;
    if (isImportant == important) Apply(property, value);
  });
}

SvgStyle SvgStyleResolver::Finish(std::string_view elementName) {
  // Without a sheet only the style attribute can override the presentation attributes, so matching
  // is skipped.
  if (!sheet_) {
    ApplyStyleAttribute(false);
    ApplyStyleAttribute(true);
    return style_;
  }
  // Reused: no allocation per element.
  thread_local std::vector<const SvgStyleSheet::Selector*> matched;
  // Match clears the list first, so pointers left from an earlier element are never used. Being
  // thread_local, the list is not shared by parts read on different threads.
  sheet_->Match(elementName, id_, classes_, matched);
  for (const auto* s : matched) {
    for (const SvgDeclaration& d : sheet_->Declarations(*s))
      if (!d.important) Apply(d.property, d.value);
  }
  ApplyStyleAttribute(false);
  // Important sheet declarations come after the normal style attribute and so beat it; only the
  // important ones of the style attribute, applied last, beat them in turn.
  for (const auto* s : matched) {
    for (const SvgDeclaration& d : sheet_->Declarations(*s))
      if (d.important) Apply(d.property, d.value);
  }
  ApplyStyleAttribute(true);
  return style_;
}

// Sets one property from a trimmed value. Each case handles the CSS-wide keywords first, then the
// property's own values.
void SvgStyleResolver::Apply(uint8_t property, std::string_view value) {
  const Keyword keyword = KeywordOf(value);
  SvgStyle& s = style_;
  const SvgStyle& p = parent_;
  // A default-constructed SvgStyle stands for the initial values, so changing a default member
  // value there also changes what `initial` means here.
  static const SvgStyle initial;
  // inherit takes the parent's value; initial the default; unset is either,
  // as the property is inherited or not.
  auto pick = [&](bool inherited) -> const SvgStyle& {
    return keyword == Keyword::kInherit || (keyword == Keyword::kUnset && inherited) ? p : initial;
  };
  // The argument of pick says whether the property is inherited: "unset" on fill takes the
  // parent's value, on display the default. A new property needs the right one.
  switch (property) {
    case kFill:
      if (keyword != Keyword::kNone) {
        s.fillNone = pick(true).fillNone;
      } else if (const auto paints = Paints(value)) {
        s.fillNone = !*paints;
      }
      break;
    case kStroke:
      if (keyword != Keyword::kNone) {
        s.strokeSet = pick(true).strokeSet;
      } else if (const auto paints = Paints(value)) {
        s.strokeSet = *paints;
      }
      break;
    case kVisibility:
      if (keyword != Keyword::kNone) {
        s.hidden = pick(true).hidden;
      } else if (Is(value, "visible")) {
        s.hidden = false;
      } else if (Is(value, "hidden") || Is(value, "collapse")) {
        s.hidden = true;
      }
      break;
    case kDisplay:
      if (keyword != Keyword::kNone) {
        s.displayNone = pick(false).displayNone;
      } else if (!value.empty()) {
        s.displayNone = Is(value, "none");
      }
      break;
    // Only full transparency matters to the import: 0.01 still counts as shown, while 0 and below
    // do not.
    case kOpacity:
      if (keyword != Keyword::kNone) {
        s.transparent = pick(false).transparent;
      } else if (const auto o = Opacity(value)) {
        s.transparent = *o <= 0;
      }
      break;
    // Kept apart from fillNone, so that the two properties override each other in no order:
    // fill-opacity 0 stays in force when a later rule sets the fill colour.
    case kFillOpacity:
      if (keyword != Keyword::kNone) {
        s.fillClear = pick(true).fillClear;
      } else if (const auto o = Opacity(value)) {
        s.fillClear = *o <= 0;
      }
      break;
    case kStrokeOpacity:
      if (keyword != Keyword::kNone) {
        s.strokeClear = pick(true).strokeClear;
      } else if (const auto o = Opacity(value)) {
        s.strokeClear = *o <= 0;
      }
      break;
    case kStrokeWidth:
      if (keyword != Keyword::kNone) {
        // The three width fields describe one value and have to be taken from the same style.
        const SvgStyle& from = pick(true);
        s.strokeThin = from.strokeThin;
        s.strokeWidth = from.strokeWidth;
        s.strokeWidthPercent = from.strokeWidthPercent;
      } else {
        std::string_view unit;
        const std::optional<double> w = Number(value, &unit);
        const std::optional<double> perUnit = UserUnitsPer(unit);
        // A failed number leaves `unit` empty, for which the factor is 1, so `w` has to be tested
        // too. "2mm" gives 2 * 96 / 25.4, about 7.56 user units; "5%" keeps 5 and sets the percent
        // flag. Negative widths and unknown units leave the earlier width.
        if (w && *w >= 0 && perUnit) {
          s.strokeThin = *w == 0;
          s.strokeWidthPercent = unit == "%";
          s.strokeWidth = *w * *perUnit;
        }
      }
      break;
    case kStrokeLineCap:
      if (keyword != Keyword::kNone) {
        s.lineCap = pick(true).lineCap;
      } else if (Is(value, "butt")) {
        s.lineCap = SvgLineCap::kButt;
      } else if (Is(value, "round")) {
        s.lineCap = SvgLineCap::kRound;
      } else if (Is(value, "square")) {
        s.lineCap = SvgLineCap::kSquare;
      }
      break;
    case kStrokeLineJoin:
      if (keyword != Keyword::kNone) {
        s.lineJoin = pick(true).lineJoin;
      } else if (Is(value, "miter") || Is(value, "miter-clip") || Is(value, "arcs")) {
        s.lineJoin = SvgLineJoin::kMiter;
      } else if (Is(value, "round")) {
        s.lineJoin = SvgLineJoin::kRound;
      } else if (Is(value, "bevel")) {
        s.lineJoin = SvgLineJoin::kBevel;
      }
      break;
    case kStrokeMiterLimit:
      if (keyword != Keyword::kNone) {
        // A limit below 1 is invalid in SVG and leaves the earlier one in place.
        s.miterLimit = pick(true).miterLimit;
      } else if (const auto m = Number(value); m && *m >= 1) {
        s.miterLimit = *m;
      }
      break;
    case kFillRule:
      if (keyword != Keyword::kNone) {
        s.fillRule = pick(true).fillRule;
      } else if (const auto r = Rule(value)) {
        s.fillRule = *r;
      }
      break;
    case kClipRule:
      if (keyword != Keyword::kNone) {
        s.clipRule = pick(true).clipRule;
      } else if (const auto r = Rule(value)) {
        s.clipRule = *r;
      }
      break;
    case kClipPath:
      if (keyword != Keyword::kNone) {
        s.clipPath = pick(false).clipPath;
      } else if (Is(value, "none")) {
        // "none" clears a clip path set by a weaker rule, whereas a value that is no local
        // reference leaves it.
        s.clipPath = {};
      } else if (const auto id = LocalUrl(value)) {
        s.clipPath = *id;
      }
      break;
    case kOverflow:
      if (keyword != Keyword::kNone) {
        s.overflowVisible = pick(false).overflowVisible;
      } else if (Is(value, "visible") || Is(value, "auto")) {
        s.overflowVisible = true;
      } else if (Is(value, "hidden") || Is(value, "scroll") || Is(value, "clip")) {
        s.overflowVisible = false;
      }
      break;
    default:
      break;
  }
}

}  // namespace orv
