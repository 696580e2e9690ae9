#pragma once
// The tool table: the router bits the parameter dialogs offer, kept in
// section "Tools" of the program's settings file. The dialogs that edit it
// are in dialogs/tool_dialogs.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/display_units.h"

namespace orv {

class IniFile;
class Services;

struct ToolEntry {
  std::string description;  // at most 80 bytes
  double size = 0;          // inches
  bool operator==(const ToolEntry&) const = default;
};

inline constexpr size_t kToolTableCapacity = 30;
// The program itself adds a tool only while fewer than this many exist.
inline constexpr size_t kToolAddLimit = 29;
inline constexpr size_t kToolDescriptionChars = 80;
inline constexpr size_t kToolEditDescriptionChars = 32;
inline constexpr double kToolSizeTolerance = 1e-6;  // inches
inline constexpr double kMinToolSize = 0.001;       // inches, through the dialog
inline constexpr double kMaxToolSize = 2.0;

struct ToolTable {
  std::array<ToolEntry, kToolTableCapacity> entries{};
  size_t count = 0;

  // False when the table is full.
  bool Append(const ToolEntry& t);
  void Erase(size_t index);  // later entries move up one place
  bool operator==(const ToolTable&) const = default;
};

// Removes trailing blanks, tabs and line ends.
std::string TrimTrailingBlanks(std::string_view text);
// At most maxBytes bytes, never cutting a UTF-8 character.
std::string CutToBytes(std::string_view text, size_t maxBytes);
// ASCII letters compared without regard to case, other bytes as they are.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Fills the table from section "Tools". Entries whose keys are missing or
// empty keep what they held. A value without a comma is all description
// with size 0; descriptions are cut to 80 bytes.
void ReadToolTable(const IniFile& prog, ToolTable& table);
// Rewrites section "Tools" from the first `count` entries.
bool WriteToolTable(IniFile& prog, const ToolEntry* entries, size_t count);
// Index of the first tool of the same size (within 1e-6) and description
// (ignoring case).
std::optional<size_t> FindTool(const ToolTable& table, std::string_view description, double size);
// The tools a size typed in display units names: those of that size (within
// 1e-6 inch), else those whose size the tool list shows as the typed value
// (to its three decimals, a half either way, so that 1.587 and 1.588 both
// name a 1/16 in tool shown in millimetres). More than one is for the caller
// to call ambiguous, never to pick from.
std::vector<size_t> ToolsOfShownSize(const ToolTable& table, double typed, const DisplayUnits& du);
// "%.3f: %s": the shown size, then the description.
std::string FormatToolLine(const ToolEntry& entry, const DisplayUnits& du);

// The same tool: sizes within kToolSizeTolerance, descriptions equal but for case.
bool SameTool(const ToolEntry& t, std::string_view description, double size);

}  // namespace orv
