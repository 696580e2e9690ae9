#pragma once
// The Tool Information and Tool Edit dialogs over their models: the list of
// the tool table with Add, Change and Delete, and the size and description
// of one tool.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace orv {
class ToolInfoDialog;
class ToolEditDialog;
}  // namespace orv

namespace orv::gui {

class CheckedField;

class ToolEditBox : public QDialog {
  Q_OBJECT

 public:
  explicit ToolEditBox(ToolEditDialog& model, QWidget* parent = nullptr);

  CheckedField* SizeField() const { return size_; }
  CheckedField* DescriptionField() const { return description_; }

  // Esc, Cancel and closing the window: the model's Cancel.
  void reject() override;

 private:
  // Continue, by a click or by Enter in a field: the field is checked first.
  void ContinuePressed();

  ToolEditDialog& model_;
  CheckedField* size_;
  CheckedField* description_;
};

class ToolInfoBox : public QDialog {
  Q_OBJECT

 public:
  explicit ToolInfoBox(ToolInfoDialog& model, QWidget* parent = nullptr);

  QListWidget* List() const { return list_; }
  QPushButton* AddButton() const { return add_; }

  void accept() override;  // Continue: the table is saved
  void reject() override;  // Cancel: the table is kept unsaved

 private:
  void Fill();
  // Runs Tool Edit over a new or the current entry; then shows the list again.
  void Edit(ToolEditDialog& edit);

  ToolInfoDialog& model_;
  QListWidget* list_;
  QPushButton* add_;
};

// Runs Tool Information modally; the model has ended when it returns.
void RunToolInfoBox(ToolInfoDialog& model, QWidget* parent);

}  // namespace orv::gui
