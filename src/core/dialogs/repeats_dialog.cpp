#include "dialogs/repeats_dialog.h"

#include <cmath>
#include <string>

#include "base/services.h"
#include "base/string_table.h"
#include "edit/editing.h"
#include "model/object_lists.h"

namespace orv {
namespace {

constexpr int kSavePreferencesCaption = 2005;
constexpr int kSavePreferencesQuestion = 2006;
constexpr int kXGapLabel = 2007, kYGapLabel = 2008, kXDistanceLabel = 2009, kYDistanceLabel = 2010;
constexpr double kTolerance = 1e-6;

}  // namespace

RepeatsDialog::RepeatsDialog(const Document& doc, Services& services, Program& program,
                             std::optional<RepeatSettings>& kept, ObjectHandle selectedShapes)
    : services_(&services), program_(&program), kept_(&kept), du_(DisplayUnitsOf(program.settings)) {
  // The box of everything that is copied, paths included: the command steps
  // by the same box, so switching the mode keeps the copies where they were.
  SelectionBoxOf(doc.lists, box_);
  settings_ = kept ? *kept : ReadRepeatSettings(program);
  settings_.list = selectedShapes;
  count_ = CountLiveSelected(doc.lists);
  if (uint64_t{count_} * settings_.xRepeats * settings_.yRepeats > kMaxRepeatRecords) {
    settings_.xRepeats = 1;
    settings_.yRepeats = 1;
  }
  if (count_ > kMaxRepeatRecords) {
    services.messageBuffer = std::string(StringById(kTooManyShapesMessage)) + "\n";
    ShowMessage(services, 0, -kTooManyShapesMessage, MessageStyle{Buttons::kOk, Icon::kHand});
    result_ = RepeatsResult::kCancel;
  }
  for (RepeatsField f :
       {RepeatsField::kXRepeats, RepeatsField::kYRepeats, RepeatsField::kXValue, RepeatsField::kYValue})
    Show(f);
}

size_t RepeatsDialog::Index(RepeatsField f) {
  switch (f) {
    case RepeatsField::kXRepeats:
      return 0;
    case RepeatsField::kYRepeats:
      return 1;
    case RepeatsField::kXValue:
      return 2;
    case RepeatsField::kYValue:
      return 3;
  }
  return 0;
}

double RepeatsDialog::ValueFactor() const { return du_.metric ? du_.Factor() : 1.0; }

void RepeatsDialog::Show(RepeatsField f) {
  char buf[64];
  switch (f) {
    case RepeatsField::kXRepeats:
      std::snprintf(buf, sizeof buf, "%u", unsigned{settings_.xRepeats});
      break;
    case RepeatsField::kYRepeats:
      std::snprintf(buf, sizeof buf, "%u", unsigned{settings_.yRepeats});
      break;
    case RepeatsField::kXValue:
    case RepeatsField::kYValue: {
      const double inches = f == RepeatsField::kXValue ? settings_.xValueInches : settings_.yValueInches;
      std::snprintf(buf, sizeof buf, "%.*f", du_.metric ? 2 : 3, inches * ValueFactor());
      break;
    }
  }
  texts_[Index(f)] = buf;
}

std::string RepeatsDialog::Label(int labelId) const {
  const bool x = labelId == kXValueLabel;
  if (GapMode()) return StringById(x ? kXGapLabel : kYGapLabel);
  return StringById(x ? kXDistanceLabel : kYDistanceLabel);
}

void RepeatsDialog::ChooseRadio(int radioId) {
  const bool toGap = radioId == kGapRadio;
  if (radioId != kGapRadio && radioId != kDistanceRadio) return;
  if (toGap == GapMode()) return;
  const double w = (static_cast<double>(box_.maxX) - box_.minX) * 0.001;
  const double h = (static_cast<double>(box_.maxY) - box_.minY) * 0.001;
  if (toGap) {
    settings_.xValueInches -= w;
    settings_.yValueInches -= h;
    if (settings_.xValueInches < -kTolerance) settings_.xValueInches = 0;
    if (settings_.yValueInches < -kTolerance) settings_.yValueInches = 0;
    settings_.flags = static_cast<uint8_t>(settings_.flags | kRepeatGapMode);
  } else {
    settings_.xValueInches += w;
    settings_.yValueInches += h;
    settings_.flags = static_cast<uint8_t>(settings_.flags & ~kRepeatGapMode);
  }
  Show(RepeatsField::kXValue);
  Show(RepeatsField::kYValue);
}

bool RepeatsDialog::Refuse(RepeatsField f) {
  services_->Beep();
  Show(f);
  selectAllRequest_ = f;
  focusRequest_ = f;
  return false;
}

bool RepeatsDialog::Check(RepeatsField f) {
  focusRequest_.reset();
  selectAllRequest_.reset();
  const std::string& text = texts_[Index(f)];
  switch (f) {
    case RepeatsField::kXRepeats:
    case RepeatsField::kYRepeats: {
      if (!IsIntegerText(text)) return Refuse(f);
      const double b = NumberOfText(text);
      const bool x = f == RepeatsField::kXRepeats;
      const double other = x ? settings_.yRepeats : settings_.xRepeats;
      if (!(b > 0 && b < kMaxRepeatRecords + 1) || b * count_ * other >= kMaxRepeatRecords + 1)
        return Refuse(f);
      (x ? settings_.xRepeats : settings_.yRepeats) = static_cast<uint16_t>(b);
      Show(f);  // as the dialog writes it: "007" is 7
      return true;
    }
    case RepeatsField::kXValue:
    case RepeatsField::kYValue: {
      if (!IsRealText(text)) return Refuse(f);
      const double inches = NumberOfText(text) / ValueFactor();
      if (!std::isfinite(inches) || inches < -kTolerance) return Refuse(f);
      (f == RepeatsField::kXValue ? settings_.xValueInches : settings_.yValueInches) = inches;
      Show(f);
      return true;
    }
  }
  return false;
}

RepeatsResult RepeatsDialog::Repeat() {
  if (result_ != RepeatsResult::kOpen) return result_;
  for (RepeatsField f :
       {RepeatsField::kXRepeats, RepeatsField::kYRepeats, RepeatsField::kXValue, RepeatsField::kYValue})
    if (!Check(f)) return RepeatsResult::kOpen;
  if (settings_.xRepeats == 1 && settings_.yRepeats == 1) return result_ = RepeatsResult::kCancel;
  *kept_ = settings_;
  return result_ = RepeatsResult::kRepeat;
}

RepeatsResult RepeatsDialog::Cancel() {
  if (result_ == RepeatsResult::kOpen) result_ = RepeatsResult::kCancel;
  return result_;
}

bool RepeatsDialog::Preferences() {
  const MessageStyle style{Buttons::kOkCancel, Icon::kQuestion, false};
  if (ShowMessage(*services_, kSavePreferencesCaption, kSavePreferencesQuestion, style) == Answer::kCancel)
    return false;
  return WriteRepeatSettings(*program_, settings_);
}

bool RepeatCommand(Document& doc, EditState& edit, Services& services, Program& program,
                   std::optional<RepeatSettings>& kept,
                   const std::function<RepeatsResult(RepeatsDialog&)>& runDialog) {
  ObjectLists& lists = doc.lists;
  const ObjectHandle list = SelectedSublist(lists.heap, lists.design.block);
  RepeatsResult result = RepeatsResult::kCancel;
  RepeatSettings settings;
  if (list) {
    RepeatsDialog dialog(doc, services, program, kept, list);
    result = dialog.Result() == RepeatsResult::kOpen ? runDialog(dialog) : dialog.Result();
    settings = dialog.Settings();
    lists.heap.Free(list);  // the block only: it names the selected shapes
  }
  if (result != RepeatsResult::kRepeat || !RepeatSelection(doc, edit, services, settings)) {
    DeselectAll(lists, kDesignList);
    DeselectAll(lists, kPathList);
    edit.menu.SetSelectionEntries(false);
    edit.repaintRequested = true;
    return false;
  }
  return true;
}

}  // namespace orv
