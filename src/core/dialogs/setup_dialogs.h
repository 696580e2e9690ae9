#pragma once
// Models of the three set-up dialogs: where the router starts and ends on
// the material, which installed router the job is for, and the size of the
// material. Each keeps what it needs to undo on Cancel.
#include <string>
#include <vector>

#include "edit/edit_state.h"
#include "model/document.h"
#include "settings/display_units.h"
#include "settings/program.h"
#include "settings/routing_params.h"

namespace orv {

class Services;

inline constexpr int kSaveStartEndQuestion = 826;
inline constexpr int kSaveMaterialQuestion = 2012;
inline constexpr int kFirstStartButton = 3001;
inline constexpr int kFirstEndButton = 4001;
inline constexpr int kMaterialHeightField = 1173;
inline constexpr int kMaterialLengthField = 1172;
inline constexpr int kRouterListBox = 1152;
// "Pr&eference" of Start/End Position and Material Size.
inline constexpr int kSetupPreference = 1080;
inline constexpr double kSmallestMaterialInches = 0.001;

// Start/End Position: two groups of eight buttons, code = button - 3001
// (start) or - 4001 (end).
class StartEndDialog {
 public:
  static constexpr int kDialogNumber = 7008;  // also the help context

  StartEndDialog(Document& doc, Services& services, Program& program);
  int CheckedStart() const;  // the checked button of each group
  int CheckedEnd() const;
  // A click on a button of either group; other ids are ignored.
  void Click(int button);
  // Ok: true when a code differs from the one at opening.
  bool Ok();
  void Cancel();
  // Asks, then stores the codes as the defaults. True when written.
  bool Preference();

 private:
  Document& doc_;
  Services& services_;
  Program& program_;
  unsigned start_, end_;
};

// Router Select: the job's router out of the router table.
class RouterSelectDialog {
 public:
  static constexpr int kDialogNumber = 7012;

  RouterSelectDialog(Document& doc, EditState& edit, ProgramSettings& settings);
  // The router names in table order, and the entry shown selected.
  std::vector<std::string> Names() const;
  int Selected() const;
  // Selecting an entry makes it the job's router; false for no entry.
  bool Select(int entry);
  // Both end the dialog: true when a router is selected.
  bool Ok();
  bool Cancel();

 private:
  Document& doc_;
  EditState& edit_;
  ProgramSettings& settings_;
  RoutingParams saved_;
};

// With one router installed the job takes it without a dialog (true).
// With several, false: the front end runs a RouterSelectDialog.
bool ChooseRouter(Document& doc, ProgramSettings& settings);

// Material Size: height and length in inches, shown in display units.
class MaterialSizeDialog {
 public:
  static constexpr int kDialogNumber = 7014;

  MaterialSizeDialog(Document& doc, EditState& edit, Services& services, Program& program);
  const std::string& Text(int field) const;
  void SetText(int field, std::string text);
  // A good value (a number of at least 0.001 inch) is stored; the field
  // shows the stored value again either way, and a bad one beeps.
  bool CheckField(int field);
  // Ok: the material box is built and "Use Material" switched on.
  bool Ok();
  bool Cancel();
  // Asks, then stores the size (inches) as the default. True when written.
  bool Preference();

 private:
  void Show(int field);
  double& ValueOf(int field);

  Document& doc_;
  EditState& edit_;
  Services& services_;
  Program& program_;
  DisplayUnits du_;
  double savedHeight_ = 0, savedLength_ = 0;
  std::string heightText_, lengthText_;
};

}  // namespace orv
