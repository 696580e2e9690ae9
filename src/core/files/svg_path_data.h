#pragma once
// SVG path data ("d") read by hand: it holds nearly all the numbers of a real
// drawing, and a general parser spends most of an import on them. Relative
// commands and shorthands come out absolute, quadratics as cubics; arcs stay
// arcs for the caller to convert. Parsing stops at the first fault, keeping
// every command that was complete before it, as renderers do.
//
// Transform lists are read here too, with the same numbers: minified files
// write "translate(10-5)", which only the path grammar's rules read right.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace orv::svgpath {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Skips white space and at most one comma between arguments.
inline void SkipSeparator(const char*& p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  if (p < end && *p == ',') {
    ++p;
    while (p < end && IsSpace(*p)) ++p;
  }
}

// One number of the path grammar: sign, digits with an optional fraction
// (either part may be empty, not both), optional exponent. Short decimals —
// nearly all of them — are exact in a double after one rounding, so they skip
// the general conversion.
inline bool ParseNumber(const char*& p, const char* end, double& value) {
  const char* s = p;
  bool negative = false;
  if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
  const char* digitsStart = s;
  uint64_t mantissa = 0;
  int digits = 0, fractionDigits = 0;
  while (s < end && *s >= '0' && *s <= '9') {
    if (digits < 19) mantissa = mantissa * 10 + static_cast<uint64_t>(*s - '0');
    ++digits;
    ++s;
  }
  if (s < end && *s == '.') {
    ++s;
    while (s < end && *s >= '0' && *s <= '9') {
      if (digits < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(*s - '0');
        ++fractionDigits;
      }
      ++digits;
      ++s;
    }
  }
  if (digits == 0) return false;
  int exponent = 0;
  bool hasExponent = false;
  if (s < end && (*s == 'e' || *s == 'E')) {
    const char* e = s + 1;
    bool expNegative = false;
    if (e < end && (*e == '+' || *e == '-')) expNegative = *e++ == '-';
    if (e < end && *e >= '0' && *e <= '9') {
      hasExponent = true;
      while (e < end && *e >= '0' && *e <= '9') {
        if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      if (expNegative) exponent = -exponent;
      s = e;
    }
    // An "e" not followed by digits is not part of the number.
  }
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int scale = exponent - fractionDigits;
  if (digits <= 15 && scale >= -22 && scale <= 22) {
    const double m = static_cast<double>(mantissa);
    value = scale < 0 ? m / kPow10[-scale] : m * kPow10[scale];
  } else {
    // Long or far-out numbers: the exact conversion (it takes no leading sign).
    double v = 0;
    const auto r = std::from_chars(digitsStart, s, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      v = hasExponent && exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();  // underflow, overflow
    } else if (r.ec != std::errc() || r.ptr != s) {
      return false;
    }
    value = v;
  }
  if (negative) value = -value;
  p = s;
  return true;
}

// An arc flag: a single 0 or 1, which may run straight into the next number.
inline bool ParseFlag(const char*& p, const char* end, bool& flag) {
  if (p >= end || (*p != '0' && *p != '1')) return false;
  flag = *p++ == '1';
  return true;
}

// Reads `d` and calls on the sink, in absolute coordinates:
//   MoveTo(x, y), LineTo(x, y), CubicTo(x1, y1, x2, y2, x, y),
//   ArcTo(rx, ry, rotationDeg, largeArc, sweep, x, y), Close().
// Returns false when the data breaks off at a fault (the commands before it
// have been delivered).
template <class Sink>
bool ParsePathData(std::string_view d, Sink& sink) {
  const char* p = d.data();
  const char* const end = p + d.size();
  double cx = 0, cy = 0;          // current point
  double sx = 0, sy = 0;          // start of the sub-path
  double lastCx = 0, lastCy = 0;  // second control point of the last cubic
  double lastQx = 0, lastQy = 0;  // control point of the last quadratic
  char previous = 0;              // previous command, upper case
  char command = 0;
  bool first = true;

  auto number = [&](double& v) {
    SkipSeparator(p, end);
    return ParseNumber(p, end, v);
  };
  while (true) {
    while (p < end && IsSpace(*p)) ++p;
    if (p >= end) return true;
    const char c = *p;
    const bool isCommand = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (isCommand) {
      ++p;
      command = c;
    } else if (command == 0 || command == 'Z' || command == 'z') {
      return false;  // numbers without a command, or after a close
    } else if (*p == ',') {
      return false;
    }
    // Otherwise the numbers repeat the last command (after a move: line-to).
    if (first && command != 'M' && command != 'm') return false;
    first = false;
    const bool relative = command >= 'a';
    const char upper = static_cast<char>(relative ? command - ('a' - 'A') : command);
    const double bx = relative ? cx : 0, by = relative ? cy : 0;
    switch (upper) {
      case 'M': {
        double x, y;
        if (!number(x) || !number(y)) return false;
        cx = sx = bx + x;
        cy = sy = by + y;
        sink.MoveTo(cx, cy);
        command = relative ? 'l' : 'L';  // pairs after a move draw lines
        break;
      }
      case 'Z':
        sink.Close();
        cx = sx;
        cy = sy;
        previous = 'Z';
        continue;
      case 'L': {
        double x, y;
        if (!number(x) || !number(y)) return false;
        cx = bx + x;
        cy = by + y;
        sink.LineTo(cx, cy);
        break;
      }
      case 'H': {
        double x;
        if (!number(x)) return false;
        cx = bx + x;
        sink.LineTo(cx, cy);
        break;
      }
      case 'V': {
        double y;
        if (!number(y)) return false;
        cy = by + y;
        sink.LineTo(cx, cy);
        break;
      }
      case 'C':
      case 'S': {
        double x1, y1, x2, y2, x, y;
        if (upper == 'C') {
          if (!number(x1) || !number(y1)) return false;
          x1 += bx;
          y1 += by;
        } else if (previous == 'C' || previous == 'S') {
          x1 = 2 * cx - lastCx;
          y1 = 2 * cy - lastCy;
        } else {
          x1 = cx;
          y1 = cy;
        }
        if (!number(x2) || !number(y2) || !number(x) || !number(y)) return false;
        x2 += bx;
        y2 += by;
        x += bx;
        y += by;
        sink.CubicTo(x1, y1, x2, y2, x, y);
        lastCx = x2;
        lastCy = y2;
        cx = x;
        cy = y;
        break;
      }
      case 'Q':
      case 'T': {
        double qx, qy, x, y;
        if (upper == 'Q') {
          if (!number(qx) || !number(qy)) return false;
          qx += bx;
          qy += by;
        } else if (previous == 'Q' || previous == 'T') {
          qx = 2 * cx - lastQx;
          qy = 2 * cy - lastQy;
        } else {
          qx = cx;
          qy = cy;
        }
        if (!number(x) || !number(y)) return false;
        x += bx;
        y += by;
        sink.CubicTo(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy), x + 2.0 / 3 * (qx - x),
                     y + 2.0 / 3 * (qy - y), x, y);
        lastQx = qx;
        lastQy = qy;
        cx = x;
        cy = y;
        break;
      }
      case 'A': {
        double rx, ry, rotation, x, y;
        bool large, sweep;
        if (!number(rx) || !number(ry) || !number(rotation)) return false;
        SkipSeparator(p, end);
        if (!ParseFlag(p, end, large)) return false;
        SkipSeparator(p, end);
        if (!ParseFlag(p, end, sweep)) return false;
        if (!number(x) || !number(y)) return false;
        cx = bx + x;
        cy = by + y;
        sink.ArcTo(rx, ry, rotation, large, sweep, cx, cy);
        break;
      }
      default:
        return false;  // not a path command
    }
    previous = upper;
    SkipSeparator(p, end);
  }
}

// An affine map [a b c d e f]: x' = a x + c y + e, y' = b x + d y + f.
using Affine = std::array<double, 6>;

// m then n: the map that applies n first, then m.
inline Affine Compose(const Affine& m, const Affine& n) {
  return {m[0] * n[0] + m[2] * n[1], m[1] * n[0] + m[3] * n[1],        m[0] * n[2] + m[2] * n[3],
          m[1] * n[2] + m[3] * n[3], m[0] * n[4] + m[2] * n[5] + m[4], m[1] * n[4] + m[3] * n[5] + m[5]};
}

// Reads a transform list (matrix, translate, scale, rotate with an optional
// centre, skewX, skewY; white space or commas between them, arguments
// separated as in path data) into one map, the first transform outermost.
// False for any fault: a broken list counts as none at all.
inline bool ParseTransformList(std::string_view text, Affine& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  constexpr double kDegree = 3.14159265358979323846 / 180;
  Affine m{1, 0, 0, 1, 0, 0};
  auto skipSpace = [&] {
    while (p < end && IsSpace(*p)) ++p;
  };
  bool first = true;
  while (true) {
    skipSpace();
    if (!first) {
      while (p < end && (*p == ',' || IsSpace(*p))) ++p;
    }
    if (p >= end) break;
    first = false;
    const char* nameStart = p;
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) ++p;
    const std::string_view name(nameStart, static_cast<size_t>(p - nameStart));
    skipSpace();
    if (p >= end || *p != '(') return false;
    ++p;
    skipSpace();
    double v[6] = {};
    int count = 0;
    while (p < end && *p != ')') {
      if (count == 6) return false;
      if (count > 0) SkipSeparator(p, end);
      if (!ParseNumber(p, end, v[count])) return false;
      ++count;
      skipSpace();
    }
    if (p >= end) return false;
    ++p;  // ')'
    Affine t;
    if (name == "matrix" && count == 6) {
      t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (count == 1 || count == 2)) {
      t = {1, 0, 0, 1, v[0], count == 2 ? v[1] : 0};
    } else if (name == "scale" && (count == 1 || count == 2)) {
      t = {v[0], 0, 0, count == 2 ? v[1] : v[0], 0, 0};
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      const double c = std::cos(v[0] * kDegree), s = std::sin(v[0] * kDegree);
      t = {c, s, -s, c, 0, 0};
      if (count == 3) t = Compose(Compose({1, 0, 0, 1, v[1], v[2]}, t), {1, 0, 0, 1, -v[1], -v[2]});
    } else if (name == "skewX" && count == 1) {
      t = {1, 0, std::tan(v[0] * kDegree), 1, 0, 0};
    } else if (name == "skewY" && count == 1) {
      t = {1, std::tan(v[0] * kDegree), 0, 1, 0, 0};
    } else {
      return false;
    }
    m = Compose(m, t);
  }
  out = m;
  return true;
}

}  // namespace orv::svgpath
