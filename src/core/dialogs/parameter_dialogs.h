#pragma once
// Models of the five tool-path parameter dialogs (Engrave, Male, Female,
// Cleanout, Drill). A model holds what the dialog shows (field texts, slider
// ranges and positions, check boxes, tool choices, caption) and does what
// its buttons do; a front end binds controls to it by their ids.
//
// The seam to generation: Generate() returns ParamDialogResult::kGenerate
// with the run's parameters, the kind's fields in a clean record. The model
// never generates anything itself; the command that opened the dialog runs
// the generation driver on those parameters (and removes the run's paths on
// kDelete).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/handle_heap.h"
#include "settings/display_units.h"
#include "settings/router_limits.h"
#include "settings/run_name.h"
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
struct Program;
class Services;

enum class ParamDialogResult : int { kOpen = 0, kCancel = 2, kGenerate = 1014, kDelete = 1018 };

// How the dialog ended, or a press of Generate: with kGenerate, the
// parameters of the run to make; kOpen while the dialog stays open.
struct ParamDialogOutcome {
  ParamDialogResult result = ParamDialogResult::kOpen;
  std::optional<ToolpathParams> params;
};

// Numeric fields, by control id.
enum class ParamField : int {
  kTotalDepth = 1115,
  kDepthPerPass = 1019,
  kBasicFeed = 1007,
  kBasicPlunge = 1005,
  kFinishFeed = 1040,
  kFinishPlunge = 1037,
  kWebAmount = 1120,
  kFinishAmount = 1034,
  kLipWidth = 1060,
  kLipHeight = 1058,
  kGap = 1046,
  kDwellTime = 1168,
  kOverlap = 1013,
  kSafetyDistance = 1092,
};

enum class ParamSlider : int {
  kBasicFeed = 1141,
  kBasicPlunge = 1142,
  kFinishFeed = 1143,
  kFinishPlunge = 1144
};

enum class ParamCheckBox : int {
  kClimbMilling = 1134,
  kLeadInOut = 1135,
  kFinishCut = 1036,
  kInlay = 1050,
  kUseDiagonals = 1170,
};

enum class FieldCheck {
  kPassed,
  kEmpty,       // fails with no other sign
  kNotANumber,  // the text is selected, a beep sounds, the field gets the focus back
  kReplaced,    // out of range: the field now shows the replacement
};

struct SliderRange {
  int min = 0;  // whole display units
  int max = 0;
};

// Asked on Generate when a depth is set and no depth per pass: Yes cuts the
// whole depth in one pass (the depth per pass becomes the depth), No keeps
// the dialog open at the depth per pass.
inline constexpr int kOnePassQuestion = 2050;

// Controls shown exactly while "Finish &Cut" (Male, Female) is on, and
// while "Inla&y" (Male, Female) is on.
inline constexpr std::array<int, 13> kFinishControls = {1120, 1034, 1040, 1037, 1147, 1148, 1143,
                                                        1144, 1039, 1038, 1110, 1121, 1035};
inline constexpr std::array<int, 7> kInlayControls = {1051, 1061, 1060, 1059, 1058, 1047, 1046};
// Shown by no dialog: "Auto Slowdown" and the cleanout overlap and safety fields.
inline constexpr std::array<int, 5> kHiddenControls = {1153, 1093, 1092, 1066, 1013};

class ParameterDialog {
 public:
  // Default mode for a kind 101-105: the kind's defaults from the settings.
  // nullopt for another kind.
  static std::optional<ParameterDialog> OpenDefault(Services& services, Program& program, int kind);
  // Current mode for the group record of a run: its speeds are brought
  // within the router's limits in the record itself. nullopt when the handle
  // is not a group record of a known kind.
  static std::optional<ParameterDialog> OpenCurrent(Document& doc, Services& services, Program& program,
                                                    ObjectHandle group);

  int Kind() const { return kind_; }
  int DialogNumber() const;  // also the help context
  bool CurrentMode() const { return group_ != 0; }
  const std::string& Caption() const { return caption_; }
  bool DeleteShown() const { return CurrentMode(); }
  // Text of a speed group box (1145-1148) for the current units.
  std::string GroupText(int groupId) const;
  bool FinishControlsShown() const;
  bool InlayControlsShown() const;

  bool HasField(ParamField f) const;
  const std::string& FieldText(ParamField f) const;
  void SetFieldText(ParamField f, std::string text);  // the user typed
  // The field's check; runs when the field loses the focus. Out-of-range
  // values are replaced in the field and in the accepted values.
  FieldCheck Check(ParamField f);
  std::optional<ParamField> FocusRequest() const { return focusRequest_; }
  std::optional<ParamField> SelectAllRequest() const { return selectAllRequest_; }

  bool HasSlider(ParamSlider sl) const;
  SliderRange Range(ParamSlider sl) const;
  int Position(ParamSlider sl) const;
  // The user moved the slider: its field shows the position and the speed
  // is taken from it.
  void MoveSlider(ParamSlider sl, int position);

  // The tool lists show the table in its order.
  const ToolTable& Tools() const;
  std::string ToolLine(size_t index) const;
  std::optional<size_t> BasicTool() const { return basicTool_; }
  std::optional<size_t> FinishTool() const { return finishTool_; }
  void ChooseBasicTool(size_t index);
  void ChooseFinishTool(size_t index);  // Male, Female

  bool HasCheckBox(ParamCheckBox c) const;
  bool Checked(ParamCheckBox c) const;
  void Click(ParamCheckBox c);

  // Cleanout: the checked radio button, 1149, 1150 or 0 for none.
  int CheckedDirection() const { return checkedDirection_; }
  void ChooseDirection(int radioId);

  // The accepted values in record units, with flags and direction.
  const ToolpathParams& Accepted() const { return accepted_; }
  const DwellLimits& Dwell() const { return dwell_; }

  // Checks every field of the kind; with a depth and no depth per pass it
  // then asks kOnePassQuestion. kGenerate comes with the run's parameters,
  // kOpen (the dialog stays open) without: the fields the kind owns written
  // over `laidOver`, so a default dialog's run keeps what the last run set
  // and the kind does not (a run's own dialog starts from a clean record).
  ParamDialogOutcome Generate(const ToolpathParams& laidOver = {});
  // Saves the kind's defaults after the user confirms; the dialog stays open.
  // True when they were written.
  bool Preference();
  ParamDialogResult Delete();  // current mode only; kOpen otherwise
  ParamDialogResult Cancel() { return ParamDialogResult::kCancel; }

 private:
  ParameterDialog(Services& services, Program& program, int kind);
  void Open(const ToolpathParams& shown);
  bool IsMaleOrFemale() const;
  bool CheckAll();
  bool ConfirmOnePass(const ToolpathParams& laidOver);
  double PendingLength(ParamField f, double acceptedInches) const;
  void ReadDirection();
  void PutOwnedFields(ToolpathParams& target) const;
  void ShowLength(ParamField f, double inches);
  void ShowSpeed(ParamField f, double inchesPerMinute);
  void SetSpeedFromDisplay(ParamField f, double shown);
  double ToolSizeBound() const;  // the chosen basic tool's size, or -1

  Services* services_;
  Program* program_;
  int kind_;
  ObjectHandle group_ = 0;
  DisplayUnits du_;
  RouterLimits limits_;
  SliderRange feedRange_;
  SliderRange plungeRange_;
  ToolpathParams own_;       // default mode: the defaults as read
  ToolpathParams accepted_;  // what the fields hold, in record units
  DwellLimits dwell_;
  std::array<std::string, 14> texts_;
  std::array<int, 4> positions_{};
  std::optional<size_t> basicTool_;
  std::optional<size_t> finishTool_;
  int checkedDirection_ = 0;
  std::string caption_;
  std::optional<ParamField> focusRequest_;
  std::optional<ParamField> selectAllRequest_;
};

}  // namespace orv
