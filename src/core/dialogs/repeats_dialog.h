#pragma once
// The Repeats dialog's model (step and repeat of the selection) and the
// command that shows it.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "edit/repeats.h"
#include "settings/display_units.h"

namespace orv {

enum class RepeatsResult : int { kOpen = 0, kRepeat = 1, kCancel = 2, kNoMemory = -811 };

enum class RepeatsField : int { kXRepeats = 6004, kYRepeats = 6006, kXValue = 6008, kYValue = 6010 };
inline constexpr int kDistanceRadio = 6001;
inline constexpr int kGapRadio = 6002;
inline constexpr int kXValueLabel = 6007;
inline constexpr int kYValueLabel = 6009;
inline constexpr int kPreferencesButton = 6013;

class RepeatsDialog {
 public:
  // Opens for the shapes of `selectedShapes` (a handle block) and counts the
  // selected live records of both lists. With more than 999 of them message
  // 2013 is shown and Result() is kCancel from the start. The settings start
  // as `kept`, when set, else as the program's; Repeat sets `kept`.
  RepeatsDialog(const Document& doc, Services& services, Program& program,
                std::optional<RepeatSettings>& kept, ObjectHandle selectedShapes);

  // kOpen while the dialog is up; what it ended with afterwards.
  RepeatsResult Result() const { return result_; }
  uint32_t SelectedCount() const { return count_; }
  const WorldBox& SelectionBox() const { return box_; }

  bool GapMode() const { return settings_.GapMode(); }
  int CheckedRadio() const { return GapMode() ? kGapRadio : kDistanceRadio; }
  // The user picks a mode: the values change so that the copies stay put.
  void ChooseRadio(int radioId);
  // Texts of the labels 6007 and 6009.
  std::string Label(int labelId) const;

  const std::string& FieldText(RepeatsField f) const { return texts_[Index(f)]; }
  void SetFieldText(RepeatsField f, std::string text) { texts_[Index(f)] = std::move(text); }
  // The field lost the focus: a valid text is shown again in the dialog's
  // format; an invalid one beeps, shows the old value again, selected, and
  // asks for the focus back. False then.
  bool Check(RepeatsField f);
  std::optional<RepeatsField> FocusRequest() const { return focusRequest_; }
  std::optional<RepeatsField> SelectAllRequest() const { return selectAllRequest_; }

  // "&Repeat": every field checked; both counts 1 counts as Cancel. The
  // settings are kept for the rest of the run.
  RepeatsResult Repeat();
  RepeatsResult Cancel();
  // "Pr&eferences": asks, then writes the six keys. True when written.
  bool Preferences();

  const RepeatSettings& Settings() const { return settings_; }

 private:
  static size_t Index(RepeatsField f);
  void Show(RepeatsField f);
  double ValueFactor() const;
  bool Refuse(RepeatsField f);

  Services* services_;
  Program* program_;
  std::optional<RepeatSettings>* kept_;
  RepeatSettings settings_;
  DisplayUnits du_;
  WorldBox box_;
  uint32_t count_ = 0;
  RepeatsResult result_ = RepeatsResult::kOpen;
  std::array<std::string, 4> texts_;
  std::optional<RepeatsField> focusRequest_;
  std::optional<RepeatsField> selectAllRequest_;
};

// Command 139: the dialog (shown by `runDialog`, which returns what the user
// ended it with), then RepeatSelection. On Cancel everything is deselected.
bool RepeatCommand(Document& doc, EditState& edit, Services& services, Program& program,
                   std::optional<RepeatSettings>& kept,
                   const std::function<RepeatsResult(RepeatsDialog&)>& runDialog);

}  // namespace orv
