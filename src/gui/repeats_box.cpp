/*
 * Shows a RepeatsDialog model as a modal dialog and passes what the user does back to it. Typed
 * text reaches the model through callbacks bound to the fields; a change of mode goes to the model
 * first, and ShowModel then reads labels and texts back. Pressing Repeat checks the fields before
 * the model is asked for its verdict. The box keeps no answer of its own: the caller reads the
 * model's result after the dialog has closed, so the model must outlive the box.
 */
#include "repeats_box.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "checked_field.h"
#include "dialogs/repeats_dialog.h"
#include "help_window.h"

namespace orv::gui {

namespace {

constexpr int kRepeatButton = 1;
constexpr int kCancelButton = 2;
// The order matters: both counts come first, then both values, so axis 0 owns entries 0 and 2 and
// axis 1 owns entries 1 and 3. The constructor's rows and the order of checking in RepeatPressed
// rest on it.
constexpr RepeatsField kFields[] = {RepeatsField::kXRepeats, RepeatsField::kYRepeats, RepeatsField::kXValue,
                                    RepeatsField::kYValue};

QPushButton* Button(const QString& text, int id, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::number(id));
  return b;
}

}  // namespace

RepeatsBox::RepeatsBox(RepeatsDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
  setWindowTitle(QStringLiteral("Repeats"));
  setProperty(kHelpContextProperty, kRepeatsDialog);
  const int letter = fontMetrics().averageCharWidth();
  for (size_t i = 0; i < fields_.size(); ++i) {
    const RepeatsField f = kFields[i];
    auto* field = new CheckedField(static_cast<int>(f), this);
    // The three callbacks store the typed text, check it and fetch the text to show. They capture
    // f by value because the loop variable is gone when they run.
    field->Bind([this, f](const std::string& t) { model_.SetFieldText(f, t); },
                [this, f] { return model_.Check(f); }, [this, f] { return model_.FieldText(f); });
    field->setMaximumWidth(12 * letter);
    fields_[i] = field;
  }

  mode_ = new QButtonGroup(this);
  auto* distance = new QRadioButton(QStringLiteral("&Distance"), this);
  auto* gap = new QRadioButton(QStringLiteral("&Gap"), this);
  // The group uses the model's own radio ids, so idToggled and CheckedRadio need no translation.
  for (auto [radio, id] : {std::pair{distance, kDistanceRadio}, std::pair{gap, kGapRadio}}) {
    radio->setObjectName(QString::number(id));
    mode_->addButton(radio, id);
  }
  connect(mode_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // One switch toggles two buttons, the old one off and the new one on; only the second report
    // counts.
    if (on) ModeChosen(id);
  });

  auto* grid = new QGridLayout;
  auto* modes = new QHBoxLayout;
  modes->addWidget(distance);
  modes->addWidget(gap);
  modes->addStretch();
  grid->addLayout(modes, 0, 0, 1, 4);
  const QString countLabels[] = {QStringLiteral("&X Repeats:"), QStringLiteral("&Y Repeats:")};
  const int valueLabelIds[] = {kXValueLabel, kYValueLabel};
  // Each row: the count, then the gap or distance, of one axis.
  for (size_t axis = 0; axis < 2; ++axis) {
    CheckedField* count = fields_[axis];
    CheckedField* value = fields_[axis + 2];
    auto* countLabel = new QLabel(countLabels[axis], this);
    countLabel->setBuddy(count);
    // Left without text here, because ShowModel takes the wording from the model.
    auto* valueLabel = new QLabel(this);
    valueLabel->setObjectName(QString::number(valueLabelIds[axis]));
    valueLabel->setBuddy(value);
    valueLabels_[axis] = valueLabel;
    const int row = static_cast<int>(axis) + 1;
    grid->addWidget(countLabel, row, 0);
    grid->addWidget(count, row, 1);
    grid->addWidget(valueLabel, row, 2);
    grid->addWidget(value, row, 3);
  }
  grid->setColumnMinimumWidth(1, 8 * letter);
  grid->setColumnMinimumWidth(3, 8 * letter);

  auto* repeat = Button(QStringLiteral("&Repeat"), kRepeatButton, this);
  auto* cancel = Button(QStringLiteral("Cancel"), kCancelButton, this);
  auto* preferences = Button(QStringLiteral("Pr&eferences"), kPreferencesButton, this);
  repeat->setDefault(true);
  // Cancel ends the dialog without checking the field being typed in.
  LetPastFieldGuard(cancel);
  connect(repeat, &QPushButton::clicked, this, &RepeatsBox::RepeatPressed);
  connect(cancel, &QPushButton::clicked, this, &RepeatsBox::reject);
  connect(preferences, &QPushButton::clicked, this, [this] { model_.Preferences(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(repeat);
  buttons->addWidget(cancel);
  buttons->addWidget(preferences);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  GuardCheckedFields(this);
  // Needs the radios, value labels and fields to exist already, as it uses them all.
  ShowModel();
  fields_[0]->setFocus();
}

void RepeatsBox::ShowModel() {
  {
    // Without the blocker, setChecked would emit idToggled and lead through ModeChosen back into
    // this method.
    const QSignalBlocker quiet(mode_);
    mode_->button(model_.CheckedRadio())->setChecked(true);
  }
  valueLabels_[0]->setText(QString::fromStdString(model_.Label(kXValueLabel)));
  valueLabels_[1]->setText(QString::fromStdString(model_.Label(kYValueLabel)));
  for (CheckedField* field : fields_) field->Refresh();
}

void RepeatsBox::ModeChosen(int radioId) {
  model_.ChooseRadio(radioId);
  ShowModel();
}

// Results other than the two handled cases leave the dialog open.
void RepeatsBox::RepeatPressed() {
  // Every field is checked, in order; the first that fails keeps the focus.
  for (CheckedField* field : fields_)
    if (!field->CheckNow()) return;
  switch (model_.Repeat()) {
    case RepeatsResult::kRepeat:
      QDialog::accept();
      break;
    case RepeatsResult::kCancel:  // one by one: nothing to repeat
      // Calls the base class directly: the model has already ended with kCancel, so its Cancel
      // must not run as well.
      QDialog::reject();
      break;
    default:
      break;
  }
}

void RepeatsBox::reject() {
  // The model is told before the dialog closes, so its result stands when exec returns.
  model_.Cancel();
  QDialog::reject();
}

RepeatsResult RunRepeatsBox(RepeatsDialog& model, QWidget* parent) {
  RepeatsBox box(model, parent);
  box.exec();
  return model.Result();
}

}  // namespace orv::gui
