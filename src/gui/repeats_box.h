#pragma once
// The Repeats dialog over its model: the counts of copies across and up,
// and the gap or distance between them.
#include <QDialog>
#include <array>

class QButtonGroup;
class QLabel;

namespace orv {
class RepeatsDialog;
enum class RepeatsResult : int;
}  // namespace orv

namespace orv::gui {

class CheckedField;

class RepeatsBox : public QDialog {
  Q_OBJECT

 public:
  explicit RepeatsBox(RepeatsDialog& model, QWidget* parent = nullptr);

  // Esc, Cancel and closing the window: the model's Cancel, the fields as
  // they are.
  void reject() override;

 private:
  void RepeatPressed();
  void ModeChosen(int radioId);
  void ShowModel();

  RepeatsDialog& model_;
  std::array<CheckedField*, 4> fields_{};  // x and y repeats, x and y values
  std::array<QLabel*, 2> valueLabels_{};
  QButtonGroup* mode_;
};

// Runs the dialog modally; returns what the model ended with.
RepeatsResult RunRepeatsBox(RepeatsDialog& model, QWidget* parent);

}  // namespace orv::gui
