#pragma once
// The models of the Tool Information and Tool Edit dialogs, which edit the
// program's tool table.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/display_units.h"
#include "settings/program.h"
#include "settings/tool_table.h"

namespace orv {

class Services;

class ToolEditDialog;

// Tool Information (dialog 7010). Works on a copy of the table; Continue
// makes it the table and saves it, Cancel makes it the table unsaved. The
// current entry is the caller's, so that it lasts from one opening to the
// next.
class ToolInfoDialog {
 public:
  static constexpr int kDialogNumber = 7010;
  ToolInfoDialog(Services& services, Program& program, size_t& currentIndex);  // reads the table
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
  bool Delete();    // false when the current index designates no entry
  bool Continue();  // false when saving failed (the table in memory is the copy all the same)
  void Cancel();

 private:
  Services& services_;
  Program& program_;
  size_t& currentIndex_;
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
