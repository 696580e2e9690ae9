#pragma once
// The set-up dialogs over their models: Start/End Position, Router Select
// and Material Size. Each runs modally and returns what its model's Ok or
// Cancel returned; the rules are the models'.
#include <QDialog>
#include <QPixmap>
#include <map>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace orv {
class MaterialSizeDialog;
class RouterSelectDialog;
class StartEndDialog;
}  // namespace orv

namespace orv::gui {

class CheckedField;

// The picture of the material with position `code` (0-7) marked.
QPixmap PositionPicture(int code, QSize size);

// Before a button acts: the focused field of `dialog`, if any, is checked
// (Enter reaches the default button without the field losing the focus).
bool FocusedFieldPasses(const QWidget* dialog);

// A dialog's push button with its control id as object name.
QPushButton* DialogButton(int id, const char* text, QWidget* parent);

class StartEndView : public QDialog {
  Q_OBJECT

 public:
  explicit StartEndView(StartEndDialog& model, QWidget* parent = nullptr);
  // True when Ok changed a code.
  bool Run();
  // A button of either group (3001-3008, 4001-4008).
  QRadioButton* Position(int id) const { return positions_.at(id); }

  void reject() override;

 private:
  void Refresh();

  StartEndDialog& model_;
  std::map<int, QRadioButton*> positions_;
  QLabel* startPicture_ = nullptr;
  QLabel* endPicture_ = nullptr;
  bool changed_ = false;
};

class RouterSelectView : public QDialog {
  Q_OBJECT

 public:
  explicit RouterSelectView(RouterSelectDialog& model, QWidget* parent = nullptr);
  // True when the job has a router (Ok or Cancel alike).
  bool Run();
  QListWidget* List() const { return list_; }

  void reject() override;

 private:
  void Ok();

  RouterSelectDialog& model_;
  QListWidget* list_ = nullptr;
  bool result_ = false;
};

class MaterialSizeView : public QDialog {
  Q_OBJECT

 public:
  explicit MaterialSizeView(MaterialSizeDialog& model, QWidget* parent = nullptr);
  // True when ended with Ok.
  bool Run();
  // Height (1173) or length (1172).
  CheckedField* Field(int id) const;

  void reject() override;

 private:
  void Ok();
  CheckedField* MakeField(int id);

  MaterialSizeDialog& model_;
  CheckedField* height_ = nullptr;
  CheckedField* length_ = nullptr;
  bool result_ = false;
};

}  // namespace orv::gui
