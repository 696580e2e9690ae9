/*
 * Converts lengths and speeds between stored inches and the shown units, and checks, parses and
 * formats dialog texts. The Exact functions only scale by the factor; the plain length functions
 * add rounding, and the speed functions build on those, changing between minutes and seconds last.
 * Text should pass IsRealText or IsIntegerText before NumberOfText, whose 0 for unreadable text
 * looks like a typed zero.
 */
#include "settings/display_units.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/ini_file.h"
#include "settings/settings.h"

namespace orv {

namespace {

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// Blanks, sign and the number's body; `allowPoint` for reals.
bool IsNumberText(std::string_view text, bool allowPoint) {
  size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigitChar(text[i])) {
      ++digits;
    } else if (allowPoint && text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  // A scan that stopped early fails here: "1.2.3" ends at its second point, and "." has no digit.
  return digits > 0 && i == text.size();
}

// Rounds |x| half up to 1/scale steps. Dividing by the scale (rather than
// multiplying by its inverse) gives the double nearest the decimal value.
double RoundHalfUp(double x, double scale) {
  // Working on the magnitude makes both signs round alike: -0.125 at scale 100 gives 12.5, then
  // 13, and returns -0.13.
  const double r = std::floor(std::fabs(x) * scale + 0.5) / scale;
  return x < 0 ? -r : r;
}

}  // namespace

double DisplayUnits::Factor() const {
  if (!metric) return 1.0;
  return std::isfinite(units) && units > 0 ? units : kMillimetresPerInch;
}

DisplayUnits DisplayUnitsOf(const ProgramSettings& settings) {
  return DisplayUnits{settings.metric, settings.unitsFactor};
}

double RoundForUnits(double x, int mode, const DisplayUnits& du) {
  if (mode == 1) return RoundHalfUp(x, 100.0);
  return RoundHalfUp(x, du.metric ? 100000.0 : 1000.0);
}

double LengthToDisplayExact(double inches, const DisplayUnits& du) {
  return du.metric ? inches * du.Factor() : inches;
}

double LengthFromDisplayExact(double shown, const DisplayUnits& du) {
  return du.metric ? shown / du.Factor() : shown;
}

double LengthToDisplay(double inches, const DisplayUnits& du) {
  return RoundForUnits(LengthToDisplayExact(inches, du), 0, du);
}

double LengthFromDisplay(double shown, const DisplayUnits& du) {
  return RoundForUnits(LengthFromDisplayExact(shown, du), 0, du);
}

double SpeedToDisplay(double inchesPerMinute, const DisplayUnits& du) {
  // Rounding comes before the division, so the quotient itself is not rounded: 60 inches per
  // minute at 25.4 gives 1524, then 25.4 per second.
  const double v = LengthToDisplay(inchesPerMinute, du);
  return du.metric ? v / 60.0 : v;
}

double SpeedFromDisplay(double shown, const DisplayUnits& du) {
  const double v = LengthFromDisplay(shown, du);
  return du.metric ? v * 60.0 : v;
}

int RoundToInt(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = std::trunc(x > 0 ? x + 0.5 : x - 0.5);
  // The limits are tested as doubles because casting an out-of-range double to int is undefined.
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

bool IsRealText(std::string_view text) { return IsNumberText(text, true); }
bool IsIntegerText(std::string_view text) { return IsNumberText(text, false); }

double NumberOfText(std::string_view text) {
  double v = 0;
  return ScanDecimal(text, v) ? v : 0.0;
}

bool IsRejectedChar(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsAcceptableFreeText(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    char32_t c = b;
    if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07u;
    } else if (b >= 0xE0) {
      len = 3;
      c = b & 0x0Fu;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1Fu;
    } else if (b >= 0x80) {
      // Stray continuation bytes end here, as do C0 and C1, which could only begin an overlong
      // form of ASCII.
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C2 85 gives 0x02, then 0x85, a control character
      // that is rejected below.
      c = (c << 6) | (cb & 0x3Fu);
    }
    if (IsRejectedChar(c)) return false;
    i += len;
  }
  return true;
}

size_t CharacterCount(std::string_view utf8) {
  size_t n = 0;
  for (char ch : utf8)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

std::string FormatFixed3(double value) {
  // The longest result needs 315 bytes: sign, 309 digits, point, three decimals and the
  // terminator.
  char buf[400];  // room for the largest double
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

std::string FormatInt(int width, int value) {
  char buf[32];
  // The width is a minimum: 7 at width 4 gets three leading blanks, while longer numbers are not
  // cut.
  std::snprintf(buf, sizeof buf, "%*d", width, value);
  return buf;
}

}  // namespace orv
