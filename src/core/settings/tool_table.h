#pragma once
// The tool table: the router bits the parameter dialogs offer, kept in
// section "Tools" of the program's settings file, and the models of the
// Tool Information and Tool Edit dialogs that edit it.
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
struct Session;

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

// The message a job brings when the table has no room for its tools.
inline constexpr int kToolListFullMessage = 2041;

// Reads the table, then adds the basic tool of every group of the open job
// (and its finish tool where the finish cut is on) that the table lacks,
// trimming the descriptions in the records. Message 2041 for every tool that
// does not fit; false then, with nothing written. A record whose tool size is
// not a positive number names no tool and adds none.
bool MergeJobTools(Session& session);

class ToolEditDialog;

// Tool Information (dialog 7010). Works on a copy of the table; Continue
// makes it the table and saves it, Cancel makes it the table unsaved.
class ToolInfoDialog {
 public:
  static constexpr int kDialogNumber = 7010;
  explicit ToolInfoDialog(Session& session);  // reads the table
  // The Tool Edit dialogs it hands out work on its working copy in place.
  ToolInfoDialog(const ToolInfoDialog&) = delete;
  ToolInfoDialog& operator=(const ToolInfoDialog&) = delete;

  const ToolTable& Working() const { return working_; }
  std::string Line(size_t index) const;  // of the working copy
  // The entry shown selected, if any.
  std::optional<size_t> Selected() const { return selected_; }
  size_t CurrentIndex() const;
  bool AddEnabled() const { return working_.count < kToolAddLimit; }

  void Choose(size_t index);  // an entry of the list
  // Tool Edit for a new entry; nullopt while "&Add" is disabled.
  std::optional<ToolEditDialog> Add();
  // Tool Edit for the current entry; nullopt unless it designates one.
  std::optional<ToolEditDialog> Change();
  bool Delete();     // false when the current index designates no entry
  bool Continue();   // false when saving failed (the table in memory is the copy all the same)
  void Cancel();

 private:
  Session& s_;
  ToolTable working_;
  std::optional<size_t> selected_;
};

// Tool Edit (dialog 7009) over the working copy of Tool Information: a new
// entry (appended on Continue) or the entry at an index (replaced).
class ToolEditDialog {
 public:
  static constexpr int kDialogNumber = 7009;
  enum class Field { kSize = 1114, kDescription = 1112 };
  enum class End { kOpen, kContinue, kCancel };

  ToolEditDialog(ToolTable& working, std::optional<size_t> index, const DisplayUnits& du, Services& services);

  const std::string& SizeText() const { return sizeText_; }
  const std::string& DescriptionText() const { return descriptionText_; }
  void SetSizeText(std::string text) { sizeText_ = std::move(text); }
  void SetDescriptionText(std::string text) { descriptionText_ = std::move(text); }
  double AcceptedSize() const { return acceptedSize_; }
  const std::string& AcceptedDescription() const { return acceptedDescription_; }

  // The checks; each rewrites its field as it says.
  bool CheckSize();
  bool CheckDescription();
  // Tab, Shift+Tab, a click on another control or losing the focus: runs the
  // field's check; on failure beeps and asks for the text to be selected.
  // True when the focus may move.
  bool Leave(Field focused);
  // A typed character: false when it is dropped.
  static bool AcceptsChar(char32_t c) { return !IsRejectedChar(c); }
  // Enter in a field: Continue once the field's check passes.
  End Enter(Field focused);
  // Stores the entry and ends, unless no size was accepted yet.
  End Continue();
  End Cancel();  // also Esc

  std::optional<Field> SelectAllRequest() const { return selectAll_; }
  End Ended() const { return ended_; }

 private:
  bool DuplicateOfOther(double size, std::string_view description) const;

  ToolTable& working_;
  std::optional<size_t> index_;
  DisplayUnits du_;
  Services& services_;
  std::string sizeText_;
  std::string descriptionText_;
  double acceptedSize_ = 0;
  std::string acceptedDescription_;
  std::optional<Field> selectAll_;
  End ended_ = End::kOpen;
};

}  // namespace orv
