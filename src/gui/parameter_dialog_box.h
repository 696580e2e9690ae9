#pragma once
// The five tool-path parameter dialogs (Engrave, Male, Female, Cleanout,
// Drill) over the core's ParameterDialog model: one dialog laid out for the
// model's kind, every control named by its id and bound to the model. The
// model checks, replaces and writes; after every change the dialog shows
// what the model holds (texts, slider positions, tool choices, check boxes,
// which groups are shown).
#include <QDialog>
#include <map>
#include <span>

#include "dialogs/parameter_dialogs.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;

namespace orv::gui {

class CheckedField;

class ParameterDialogBox : public QDialog {
  Q_OBJECT

 public:
  // Generate writes the kind's fields over `laidOver` (what the command
  // keeps of the last run; a clean record for a run's own dialog).
  ParameterDialogBox(ParameterDialog& model, ToolpathParams laidOver, QWidget* parent = nullptr);

  // Shows the dialog modally until the user ends it.
  ParamDialogOutcome Run();
  // How it ended: Cancel until Generate or Delete ended it.
  const ParamDialogOutcome& Outcome() const { return outcome_; }

  // Shows what the model holds now.
  void Refresh();

 protected:
  // Cancel, Escape and the window's close button.
  void reject() override;

 private:
  QWidget* BasicColumn();
  QWidget* ContourColumn();   // Male, Female: the finish and inlay groups
  QWidget* CleanoutColumn();  // Cleanout
  QGroupBox* SpeedGroup(int groupId, ParamField field, ParamSlider slider, Qt::Orientation orientation);
  CheckedField* Field(ParamField f);
  QLabel* Label(int id, const char* text, QWidget* buddy);
  QComboBox* ToolList(int id, bool finish);
  QCheckBox* CheckBox(ParamCheckBox c, const char* text);
  QRadioButton* Radio(int id, const char* text);
  QPushButton* Button(QBoxLayout* row, int id, const char* text, void (ParameterDialogBox::*press)());
  void Generate();
  void Preference();
  void Delete();
  // After a press the model refused: the field it asks for gets the focus.
  void TakeRequestedFocus();
  void ShowControls(std::span<const int> ids, bool shown);

  ParameterDialog& model_;
  ToolpathParams laidOver_;
  ParamDialogOutcome outcome_;
  bool refreshing_ = false;
  std::map<ParamField, CheckedField*> fields_;
  std::map<ParamSlider, QSlider*> sliders_;
  std::map<ParamCheckBox, QCheckBox*> checkBoxes_;
  std::map<int, QRadioButton*> radios_;
  QComboBox* basicTools_ = nullptr;
  QComboBox* finishTools_ = nullptr;
};

}  // namespace orv::gui
