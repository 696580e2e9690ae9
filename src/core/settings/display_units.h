#pragma once
// Lengths and speeds as the user sees them. Records and settings hold inches
// and inches per minute; the dialogs show inches and inches per minute, or,
// with the metric measuring system, display units (the "Units" factor per
// inch, millimetres in practice) and display units per second.
#include <string>
#include <string_view>

namespace orv {

struct ProgramSettings;

struct DisplayUnits {
  bool metric = false;
  double units = 0;  // display units per inch, used only when metric

  // The factor actually applied. "Units" defaults to 0 when zeb.ini does not
  // set it, which would show every length as 0 and turn typed values into
  // infinities; a metric display without a usable factor shows millimetres.
  double Factor() const;
};
inline constexpr double kMillimetresPerInch = 25.4;

DisplayUnits DisplayUnitsOf(const ProgramSettings& settings);

// Rounds |x| half up, keeping the sign: mode 1 to 2 decimals, otherwise to 5
// decimals with a metric display and to 3 decimals with an inch display.
double RoundForUnits(double x, int mode, const DisplayUnits& du);
double LengthToDisplayExact(double inches, const DisplayUnits& du);
double LengthFromDisplayExact(double shown, const DisplayUnits& du);
double LengthToDisplay(double inches, const DisplayUnits& du);
double LengthFromDisplay(double shown, const DisplayUnits& du);
// Inches per minute to display units (per second when metric) and back.
double SpeedToDisplay(double inchesPerMinute, const DisplayUnits& du);
double SpeedFromDisplay(double shown, const DisplayUnits& du);
// Half away from zero, then truncated; clamped to int, non-finite values give 0.
int RoundToInt(double x);

// Number texts of the dialog fields. Both accept leading and trailing blanks
// (speed fields show "%4d") and an optional sign. A real is digits with at
// most one decimal point and at least one digit ("2", "2.", ".5", "-0.1");
// exponents, thousands separators and a decimal comma are refused. An
// integer is digits only.
bool IsRealText(std::string_view text);
bool IsIntegerText(std::string_view text);
// The value of a text the tests above accepted (the longest leading number;
// 0 when there is none).
double NumberOfText(std::string_view text);

// Characters that may not be typed into a text field: the control characters
// (C0, DEL and C1), which the settings file cannot keep on one line. Every
// printable character, quotes, commas and non-ASCII letters included, passes.
bool IsRejectedChar(char32_t c);
// The text has no rejected character (decoded as UTF-8; malformed bytes are
// refused as well).
bool IsAcceptableFreeText(std::string_view text);
// Characters of a UTF-8 text (continuation bytes not counted).
size_t CharacterCount(std::string_view utf8);

// "%.3f", and "%*d" with the given width ("%4d", "%3d"; 0 for "%d").
std::string FormatFixed3(double value);
std::string FormatInt(int width, int value);

}  // namespace orv
