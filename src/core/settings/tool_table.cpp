#include "settings/tool_table.h"

#include <cmath>
#include <cstdio>

#include "model/object_lists.h"
#include "settings/toolpath_params.h"
#include "base/ini_file.h"
#include "base/services.h"
#include "app/session.h"

namespace orv {

namespace {

constexpr const char* kToolsSection = "Tools";
constexpr const char* kCountKey = "NoOfTools";
constexpr size_t kToolLineChars = 127;

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTool(const ToolEntry& t, std::string_view description, double size) {
  return std::fabs(t.size - size) <= kToolSizeTolerance && EqualIgnoringCase(t.description, description);
}

std::string FormatSizeForFile(double inches) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%f", inches);
  return buf;
}

// Trims a record's description field in the record and returns it.
std::string TrimDescriptionInRecord(uint8_t* field) {
  const std::string trimmed = TrimTrailingBlanks(DescriptionAt(field));
  StoreDescription(field, trimmed);
  return trimmed;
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
      t.description = CutToBytes(TrimTrailingBlanks(std::string_view(line).substr(0, comma)), kToolDescriptionChars);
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

bool MergeJobTools(Session& s) {
  ReadToolTable(s.prog, s.tools);
  ObjectLists& lists = s.doc.lists;
  bool failed = false;
  // Adds one tool unless the table has it; false when it does not fit.
  auto merge = [&](const std::string& description, double size) {
    if (!std::isfinite(size) || size <= 0) return true;  // no tool named
    if (FindTool(s.tools, description, size)) return true;
    if (s.tools.count >= kToolAddLimit) {
      ShowMessage(s.services, 0, kToolListFullMessage, MessageStyle{Buttons::kOk, Icon::kHand, false});
      return false;
    }
    return s.tools.Append({description, size});
  };
  for (uint32_t i = 0; i < lists.group.count; ++i) {
    const ObjectHandle h = lists.At(kGroupList, i);
    if (lists.heap.Size(h) < tp::kRecordSize) continue;
    uint8_t* rec = lists.heap.Data(h);
    const std::string basic = TrimDescriptionInRecord(rec + tp::kBasicToolDesc);
    if (!merge(basic, LoadF64(rec + tp::kBasicToolSize))) failed = true;
    if (LoadI16(rec + tp::kFinishCut) != 0) {
      const std::string finish = TrimDescriptionInRecord(rec + tp::kFinishToolDesc);
      if (!merge(finish, LoadF64(rec + tp::kFinishToolSize))) failed = true;
    }
  }
  if (failed) return false;
  // A table that cannot be saved still serves this run; the job opens.
  if (s.settingsWritable) WriteToolTable(s.prog, s.tools.entries.data(), s.tools.count);
  return true;
}

// Tool Information.

ToolInfoDialog::ToolInfoDialog(Session& session) : s_(session) {
  ReadToolTable(s_.prog, s_.tools);
  working_ = s_.tools;
  if (working_.count > 0 && s_.toolInfoCurrentIndex < working_.count) selected_ = s_.toolInfoCurrentIndex;
}

std::string ToolInfoDialog::Line(size_t index) const {
  return index < working_.count ? FormatToolLine(working_.entries[index], DisplayUnitsOf(s_.settings)) : "";
}

size_t ToolInfoDialog::CurrentIndex() const { return s_.toolInfoCurrentIndex; }

void ToolInfoDialog::Choose(size_t index) {
  if (index >= working_.count) return;
  s_.toolInfoCurrentIndex = index;
  selected_ = index;
}

std::optional<ToolEditDialog> ToolInfoDialog::Add() {
  if (!AddEnabled()) return std::nullopt;
  return ToolEditDialog(working_, std::nullopt, DisplayUnitsOf(s_.settings), s_.services);
}

std::optional<ToolEditDialog> ToolInfoDialog::Change() {
  if (s_.toolInfoCurrentIndex >= working_.count) return std::nullopt;
  return ToolEditDialog(working_, s_.toolInfoCurrentIndex, DisplayUnitsOf(s_.settings), s_.services);
}

bool ToolInfoDialog::Delete() {
  if (s_.toolInfoCurrentIndex >= working_.count) return false;
  working_.Erase(s_.toolInfoCurrentIndex);
  selected_.reset();
  return true;
}

bool ToolInfoDialog::Continue() {
  s_.tools = working_;
  if (!s_.settingsWritable) return true;
  return WriteToolTable(s_.prog, s_.tools.entries.data(), s_.tools.count);
}

void ToolInfoDialog::Cancel() { s_.tools = working_; }

// Tool Edit.

ToolEditDialog::ToolEditDialog(ToolTable& working, std::optional<size_t> index, const DisplayUnits& du,
                               Services& services)
    : working_(working), index_(index), du_(du), services_(services) {
  if (index_ && *index_ < working_.count) {
    const ToolEntry& t = working_.entries[*index_];
    acceptedSize_ = t.size;
    acceptedDescription_ = t.description;
    sizeText_ = FormatFixed3(LengthToDisplay(t.size, du_));
    descriptionText_ = t.description;
  } else {
    index_.reset();
  }
}

bool ToolEditDialog::DuplicateOfOther(double size, std::string_view description) const {
  for (size_t i = 0; i < working_.count; ++i) {
    if (index_ && *index_ == i) continue;
    if (SameTool(working_.entries[i], description, size)) return true;
  }
  return false;
}

bool ToolEditDialog::CheckSize() {
  bool ok = false;
  if (IsRealText(sizeText_)) {
    const double v = LengthFromDisplay(NumberOfText(sizeText_), du_);
    if (v >= kMinToolSize && v <= kMaxToolSize && !DuplicateOfOther(v, acceptedDescription_)) {
      acceptedSize_ = v;
      ok = true;
    }
  }
  sizeText_ = FormatFixed3(LengthToDisplay(acceptedSize_, du_));
  return ok;
}

bool ToolEditDialog::CheckDescription() {
  if (!IsAcceptableFreeText(descriptionText_) || CharacterCount(descriptionText_) > kToolEditDescriptionChars ||
      descriptionText_.size() > kToolDescriptionChars)
    return false;
  descriptionText_ = TrimTrailingBlanks(descriptionText_);
  if (DuplicateOfOther(acceptedSize_, descriptionText_)) return false;
  acceptedDescription_ = descriptionText_;
  return true;
}

bool ToolEditDialog::Leave(Field focused) {
  const bool ok = focused == Field::kSize ? CheckSize() : CheckDescription();
  if (ok) {
    selectAll_.reset();
  } else {
    selectAll_ = focused;
    services_.Beep();
  }
  return ok;
}

ToolEditDialog::End ToolEditDialog::Enter(Field focused) { return Leave(focused) ? Continue() : End::kOpen; }

ToolEditDialog::End ToolEditDialog::Continue() {
  if (ended_ != End::kOpen) return ended_;
  if (!(acceptedSize_ > 0)) return End::kOpen;
  const ToolEntry entry{TrimTrailingBlanks(acceptedDescription_), acceptedSize_};
  if (index_) {
    working_.entries[*index_] = entry;
  } else if (!working_.Append(entry)) {
    return End::kOpen;  // no room; the Information dialog never lets it come to this
  }
  ended_ = End::kContinue;
  return ended_;
}

ToolEditDialog::End ToolEditDialog::Cancel() {
  if (ended_ == End::kOpen) ended_ = End::kCancel;
  return ended_;
}

}  // namespace orv
