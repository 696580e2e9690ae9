#include "dialogs/tool_dialogs.h"

#include <cmath>

#include "base/ini_file.h"
#include "base/services.h"
#include "settings/tool_table.h"

namespace orv {

// Tool Information.

ToolInfoDialog::ToolInfoDialog(Services& services, Program& program, size_t& currentIndex)
    : services_(services), program_(program), currentIndex_(currentIndex) {
  ReadToolTable(program_.prog, program_.tools);
  working_ = program_.tools;
  if (working_.count > 0 && currentIndex_ < working_.count) selected_ = currentIndex_;
}

std::string ToolInfoDialog::Line(size_t index) const {
  return index < working_.count ? FormatToolLine(working_.entries[index], DisplayUnitsOf(program_.settings))
                                : "";
}

size_t ToolInfoDialog::CurrentIndex() const { return currentIndex_; }

void ToolInfoDialog::Choose(size_t index) {
  if (index >= working_.count) return;
  currentIndex_ = index;
  selected_ = index;
}

std::optional<ToolEditDialog> ToolInfoDialog::Add() {
  if (!AddEnabled()) return std::nullopt;
  return ToolEditDialog(working_, std::nullopt, DisplayUnitsOf(program_.settings), services_);
}

std::optional<ToolEditDialog> ToolInfoDialog::Change() {
  if (currentIndex_ >= working_.count) return std::nullopt;
  return ToolEditDialog(working_, currentIndex_, DisplayUnitsOf(program_.settings), services_);
}

bool ToolInfoDialog::Delete() {
  if (currentIndex_ >= working_.count) return false;
  working_.Erase(currentIndex_);
  selected_.reset();
  return true;
}

bool ToolInfoDialog::Continue() {
  program_.tools = working_;
  if (!program_.settingsWritable) return true;
  return WriteToolTable(program_.prog, program_.tools.entries.data(), program_.tools.count);
}

void ToolInfoDialog::Cancel() { program_.tools = working_; }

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
  if (!IsAcceptableFreeText(descriptionText_) ||
      CharacterCount(descriptionText_) > kToolEditDescriptionChars ||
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
