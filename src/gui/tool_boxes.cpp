#include "tool_boxes.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

#include "checked_field.h"
#include "dialogs/tool_dialogs.h"
#include "help_window.h"

namespace orv::gui {

namespace {

// Control ids of the dialog templates.
constexpr int kToolList = 1113;
constexpr int kAddButton = 1001;
constexpr int kDeleteButton = 1088;
constexpr int kChangeButton = 1024;
constexpr int kContinueButton = 1;
constexpr int kCancelButton = 2;

// Drops a typed character that the model refuses.
class CharacterFilter : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    for (const char32_t c : input.toStdU32String())
      if (!ToolEditDialog::AcceptsChar(c)) return Invalid;
    return Acceptable;
  }
};

QPushButton* Button(const QString& text, int id, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  return b;
}

// Continue and Cancel at the foot of a dialog, Continue the default.
QHBoxLayout* ContinueCancel(QPushButton* ok, QPushButton* cancel) {
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

ToolEditBox::ToolEditBox(ToolEditDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Tool Edit"));
  setProperty(kHelpContextProperty, ToolEditDialog::kDialogNumber);
  using Field = ToolEditDialog::Field;
  size_ = new CheckedField(static_cast<int>(Field::kSize), this);
  description_ = new CheckedField(static_cast<int>(Field::kDescription), this);
  for (CheckedField* f : {size_, description_}) f->setValidator(new CharacterFilter(f));
  description_->setMaxLength(static_cast<int>(kToolEditDescriptionChars));
  size_->Bind([this](const std::string& t) { model_.SetSizeText(t); },
              [this] { return model_.Leave(Field::kSize); }, [this] { return model_.SizeText(); });
  description_->Bind([this](const std::string& t) { model_.SetDescriptionText(t); },
                     [this] { return model_.Leave(Field::kDescription); },
                     [this] { return model_.DescriptionText(); });
  const int letter = fontMetrics().averageCharWidth();
  size_->setMaximumWidth(12 * letter);
  description_->setMinimumWidth(36 * letter);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Tool &Size"), size_);
  form->addRow(QStringLiteral("Tool &Description"), description_);
  auto* ok = Button(QStringLiteral("Con&tinue"), kContinueButton, this);
  auto* cancel = Button(QStringLiteral("Cancel"), kCancelButton, this);
  connect(ok, &QPushButton::clicked, this, &ToolEditBox::ContinuePressed);
  connect(cancel, &QPushButton::clicked, this, &ToolEditBox::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ContinueCancel(ok, cancel));
  GuardCheckedFields(this);
  size_->setFocus();
}

void ToolEditBox::ContinuePressed() {
  // Enter leaves the field through its check, as Tab would.
  if (auto* field = qobject_cast<CheckedField*>(focusWidget()); field && !field->CheckNow()) return;
  if (model_.Continue() == ToolEditDialog::End::kContinue) QDialog::accept();
}

void ToolEditBox::reject() {
  model_.Cancel();
  QDialog::reject();
}

ToolInfoBox::ToolInfoBox(ToolInfoDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Tool Information"));
  setProperty(kHelpContextProperty, ToolInfoDialog::kDialogNumber);
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(kToolList));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  const int letter = fontMetrics().averageCharWidth();
  list_->setMinimumWidth(44 * letter);
  list_->setMinimumHeight(12 * fontMetrics().height());
  auto* label = new QLabel(QStringLiteral("Available T&ools"), this);
  label->setBuddy(list_);

  add_ = Button(QStringLiteral("&Add"), kAddButton, this);
  auto* change = Button(QStringLiteral("&Change"), kChangeButton, this);
  auto* remove = Button(QStringLiteral("&Delete"), kDeleteButton, this);
  auto* ok = Button(QStringLiteral("Con&tinue"), kContinueButton, this);
  auto* cancel = Button(QStringLiteral("Cancel"), kCancelButton, this);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (auto edit = model_.Add()) Edit(*edit);
  });
  connect(change, &QPushButton::clicked, this, [this] {
    if (auto edit = model_.Change()) Edit(*edit);
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    if (model_.Delete()) Fill();
  });
  // A choice by the user; the list taking the focus chooses nothing.
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> chosen = list_->selectedItems();
    if (!chosen.isEmpty()) model_.Choose(static_cast<size_t>(list_->row(chosen.front())));
  });
  connect(ok, &QPushButton::clicked, this, &ToolInfoBox::accept);
  connect(cancel, &QPushButton::clicked, this, &ToolInfoBox::reject);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(add_);
  buttons->addWidget(change);
  buttons->addWidget(remove);
  buttons->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(list_, 1);
  middle->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(middle, 1);
  layout->addLayout(ContinueCancel(ok, cancel));
  Fill();
}

void ToolInfoBox::Fill() {
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (size_t i = 0; i < model_.Working().count; ++i) list_->addItem(QString::fromStdString(model_.Line(i)));
  if (const std::optional<size_t> selected = model_.Selected())
    list_->setCurrentRow(static_cast<int>(*selected));
  add_->setEnabled(model_.AddEnabled());
}

void ToolInfoBox::Edit(ToolEditDialog& edit) {
  ToolEditBox box(edit, this);
  box.exec();
  Fill();
}

void ToolInfoBox::accept() {
  model_.Continue();
  QDialog::accept();
}

void ToolInfoBox::reject() {
  model_.Cancel();
  QDialog::reject();
}

void RunToolInfoBox(ToolInfoDialog& model, QWidget* parent) {
  ToolInfoBox box(model, parent);
  box.exec();
}

}  // namespace orv::gui
