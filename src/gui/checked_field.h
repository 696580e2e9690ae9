#pragma once
// The numeric fields of the dialogs. The dialog's model checks a field's
// value when the field loses the focus; a value that fails keeps the focus,
// with its text selected (the model beeps). Tab and Shift+Tab move on only
// from a good value, and a click elsewhere in the dialog while the focused
// field fails is swallowed, so a bad value is never left behind unseen.
#include <QLineEdit>
#include <functional>
#include <string>

class QDialog;

namespace orv::gui {

class CheckedField : public QLineEdit {
  Q_OBJECT

 public:
  // `controlId` names the field (its object name) for tests and help.
  CheckedField(int controlId, QWidget* parent = nullptr);

  // `typed` hands what the user typed to the model; `check` runs the
  // model's check and returns whether the value passed (a replaced value
  // passes); `shown` is the text the model shows afterwards.
  void Bind(std::function<void(const std::string&)> typed, std::function<bool()> check,
            std::function<std::string()> shown);

  // Checks the value now: true when it passed. A failure selects the text and
  // keeps (or takes back) the focus.
  bool CheckNow();
  // Shows the model's text.
  void Refresh();
  // The last check failed.
  bool Failing() const { return failing_; }

 protected:
  bool event(QEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  std::function<void(const std::string&)> typed_;
  std::function<bool()> check_;
  std::function<std::string()> shown_;
  bool checking_ = false;
  bool failing_ = false;
};

// Makes `dialog` swallow mouse presses outside the focused checked field
// while that field's value fails its check.
void GuardCheckedFields(QDialog* dialog);
// A press on `control` neither takes the focus from a field (so the field is
// not checked) nor is swallowed: a Cancel that ends the dialog as it is.
void LetPastFieldGuard(QWidget* control);

}  // namespace orv::gui
