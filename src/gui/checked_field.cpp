#include "checked_field.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace orv::gui {

CheckedField::CheckedField(int controlId, QWidget* parent) : QLineEdit(parent) {
  setObjectName(QString::number(controlId));
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (typed_) typed_(text.toStdString());
  });
}

void CheckedField::Bind(std::function<void(const std::string&)> typed, std::function<bool()> check,
                        std::function<std::string()> shown) {
  typed_ = std::move(typed);
  check_ = std::move(check);
  shown_ = std::move(shown);
  Refresh();
}

void CheckedField::Refresh() {
  if (!shown_) return;
  const QString text = QString::fromStdString(shown_());
  if (text != this->text()) setText(text);
}

bool CheckedField::CheckNow() {
  if (!check_ || checking_) return true;
  checking_ = true;
  const bool good = check_();
  checking_ = false;
  failing_ = !good;
  Refresh();
  if (!good) {
    // Taken back once the focus change under way has settled.
    QTimer::singleShot(0, this, [this] {
      setFocus(Qt::OtherFocusReason);
      selectAll();
    });
  }
  return good;
}

bool CheckedField::event(QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !CheckNow()) return true;
  }
  return QLineEdit::event(e);
}

void CheckedField::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Another window coming up (a question, a message box) is no leaving of
  // the field; the field is checked when the user moves on within the dialog.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  CheckNow();
}

namespace {

constexpr char kPastGuardProperty[] = "orvanePastFieldGuard";

class FieldGuard : public QObject {
 public:
  explicit FieldGuard(QDialog* dialog) : QObject(dialog), dialog_(dialog) {}

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) return false;
    // The press has moved the focus already, and the field that lost it has
    // been checked: the press goes only where no field failed.
    auto* target = qobject_cast<QWidget*>(watched);
    if (!target || target->window() != dialog_ || target->property(kPastGuardProperty).toBool()) return false;
    for (const CheckedField* field : dialog_->findChildren<CheckedField*>())
      if (field->Failing() && field != target) return true;
    return false;
  }

 private:
  QDialog* dialog_;
};

}  // namespace

void GuardCheckedFields(QDialog* dialog) { qApp->installEventFilter(new FieldGuard(dialog)); }

void LetPastFieldGuard(QWidget* control) {
  control->setFocusPolicy(Qt::TabFocus);
  control->setProperty(kPastGuardProperty, true);
}

}  // namespace orv::gui
