#include "settings/tool_table.h"

#include <cmath>
#include <cstdio>

#include "base/ini_file.h"
#include "base/services.h"
#include "settings/toolpath_params.h"

namespace orv {

namespace {

constexpr const char* kToolsSection = "Tools";
constexpr const char* kCountKey = "NoOfTools";
constexpr size_t kToolLineChars = 127;

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FormatSizeForFile(double inches) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%f", inches);
  return buf;
}

}  // namespace

bool ToolTable::Append(const ToolEntry& t) {
  if (count >= entries.size()) return false;
  entries[count++] = t;
  return true;
}

void ToolTable::Erase(size_t index) {
  if (index >= count) return;
  for (size_t i = index; i + 1 < count; ++i) entries[i] = entries[i + 1];
  entries[--count] = ToolEntry{};
}

std::string TrimTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsTrailingBlank(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::string CutToBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t cut = maxBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void ReadToolTable(const IniFile& prog, ToolTable& table) {
  const int n = prog.ReadInt(kToolsSection, kCountKey, 0);
  table.count = n <= 0 ? 0 : std::min(static_cast<size_t>(n), kToolTableCapacity);
  for (size_t i = 0; i < table.count; ++i) {
    const std::string line = prog.ReadString(kToolsSection, std::to_string(i + 1), "", kToolLineChars);
    if (line.empty()) continue;  // keeps what the entry held
    const size_t comma = line.rfind(',');
    ToolEntry& t = table.entries[i];
    if (comma == std::string::npos) {
      t.description = CutToBytes(TrimTrailingBlanks(line), kToolDescriptionChars);
      t.size = 0;
    } else {
      t.description =
          CutToBytes(TrimTrailingBlanks(std::string_view(line).substr(0, comma)), kToolDescriptionChars);
      t.size = NumberOfText(std::string_view(line).substr(comma + 1));
    }
  }
}

bool WriteToolTable(IniFile& prog, const ToolEntry* entries, size_t count) {
  count = std::min(count, kToolTableCapacity);
  bool ok = prog.DeleteSection(kToolsSection);
  ok = prog.WriteInt(kToolsSection, kCountKey, static_cast<int>(count)) && ok;
  for (size_t i = 0; i < count; ++i) {
    const std::string value = entries[i].description + "," + FormatSizeForFile(entries[i].size);
    ok = prog.WriteString(kToolsSection, std::to_string(i + 1), value) && ok;
  }
  return ok;
}

std::optional<size_t> FindTool(const ToolTable& table, std::string_view description, double size) {
  for (size_t i = 0; i < table.count; ++i)
    if (SameTool(table.entries[i], description, size)) return i;
  return std::nullopt;
}

std::vector<size_t> ToolsOfShownSize(const ToolTable& table, double typed, const DisplayUnits& du) {
  // Half the last decimal the list shows, and what the doubles of "1.588"
  // and 1.5875 may add to it.
  constexpr double kHalfShownStep = 0.0005 + 1e-9;
  std::vector<size_t> exact, shown;
  const double inches = LengthFromDisplayExact(typed, du);
  for (size_t i = 0; i < table.count; ++i) {
    const double size = table.entries[i].size;
    if (std::fabs(inches - size) <= kToolSizeTolerance) {
      exact.push_back(i);
    } else if (std::fabs(LengthToDisplay(size, du) - typed) <= kHalfShownStep) {
      shown.push_back(i);
    }
  }
  return exact.empty() ? shown : exact;
}

std::string FormatToolLine(const ToolEntry& entry, const DisplayUnits& du) {
  return FormatFixed3(LengthToDisplay(entry.size, du)) + ": " + entry.description;
}

bool SameTool(const ToolEntry& t, std::string_view description, double size) {
  return std::fabs(t.size - size) <= kToolSizeTolerance && EqualIgnoringCase(t.description, description);
}

}  // namespace orv
