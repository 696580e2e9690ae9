/*
 * Builds three modal setup dialogs, each a thin view over a model that owns the choices. Widgets
 * carry the model's numeric ids, and user actions become model calls with those ids. Run clears
 * the stored outcome, executes the dialog and returns what the Ok or reject path stored, so each
 * path must store its outcome before closing. The helpers at the top give the dialogs the same
 * caption, help and button handling.
 */
#include "setup_views.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "checked_field.h"
#include "dialogs/setup_dialogs.h"
#include "help_window.h"
#include "palette_widget.h"

namespace orv::gui {

namespace {

constexpr QSize kButtonPicture(32, 24);
constexpr QSize kLargePicture(64, 48);

// Where each position code sits in its group's three-by-three grid (row,
// column): the left column top to bottom, the middle one's top and bottom,
// then the right column. The centre shows the chosen place larger.
struct Place {
  int row, column;
  const char* name;
};
// The index is the position code, used both for the button ids and for the picture's file name.
// Code 4, for example, is row 2, column 1, "Bottom middle". Reordering the entries would change
// what each code means on screen; cell (1, 1) must stay free for the large picture.
constexpr std::array<Place, 8> kPlaces = {{{0, 0, "Top left"},
                                           {1, 0, "Middle left"},
                                           {2, 0, "Bottom left"},
                                           {0, 1, "Top middle"},
                                           {2, 1, "Bottom middle"},
                                           {0, 2, "Top right"},
                                           {1, 2, "Middle right"},
                                           {2, 2, "Bottom right"}}};

// Callers pass the model's dialog number as the help context.
void Prepare(QDialog* dialog, const char* caption, int helpContext) {
  dialog->setWindowTitle(QString::fromUtf8(caption));
  dialog->setProperty(kHelpContextProperty, helpContext);
  GuardCheckedFields(dialog);
}

// The row has no parent yet; the layout it is added to takes ownership. The stretch pushes the
// second list to the right edge, even when the first is empty.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> left, std::initializer_list<QPushButton*> right) {
  auto* row = new QHBoxLayout;
  for (QPushButton* b : left) row->addWidget(b);
  row->addStretch();
  for (QPushButton* b : right) row->addWidget(b);
  return row;
}

}  // namespace

QPixmap PositionPicture(int code, QSize size) {
  // Refresh subtracts a group's first id from the checked id, so an id outside the group arrives
  // here as an out-of-range code. The empty pixmap then leaves the centre blank.
  if (code < 0 || code >= static_cast<int>(kPlaces.size())) return {};
  const QString file = PaletteIconDirectory() + QStringLiteral("/position_%1.svg").arg(code);
  return QIcon(file).pixmap(size);
}

// Enter presses the default button without moving the focus, so the field being typed in may not
// have been checked yet. Passes when the focus is elsewhere or in another window; otherwise the
// field's own check decides.
bool FocusedFieldPasses(const QWidget* dialog) {
  auto* field = qobject_cast<CheckedField*>(QApplication::focusWidget());
  return !field || field->window() != dialog || field->CheckNow();
}

QPushButton* DialogButton(int id, const char* text, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::number(id));
  // Qt makes push buttons in a dialog auto-default, so a focused one would take over the Enter
  // key. With this off, Enter in a field goes to the button marked as default.
  b->setAutoDefault(false);
  return b;
}

// Start/End Position.

StartEndView::StartEndView(StartEndDialog& model, QWidget* parent) : QDialog(parent), model_(model) {
  Prepare(this, "Start/End Position", StartEndDialog::kDialogNumber);
  auto* groups = new QHBoxLayout;
  // Both groups are built by the same code; only the caption, the first id and the picture member
  // differ.
  for (const bool start : {true, false}) {
    auto* box =
        new QGroupBox(start ? QStringLiteral("Start Position") : QStringLiteral("End Position"), this);
    auto* grid = new QGridLayout(box);
    // One group per box, so that each side keeps its own single choice.
    auto* exclusive = new QButtonGroup(box);
    const int first = start ? kFirstStartButton : kFirstEndButton;
    for (int code = 0; code < static_cast<int>(kPlaces.size()); ++code) {
      const Place& place = kPlaces[static_cast<size_t>(code)];
      auto* button = new QRadioButton(box);
      button->setObjectName(QString::number(first + code));
      button->setIcon(QIcon(PositionPicture(code, kButtonPicture)));
      button->setIconSize(kButtonPicture);
      // The button shows only a picture, so the place's name is given as a tooltip and to screen
      // readers.
      button->setToolTip(QString::fromUtf8(place.name));
      button->setAccessibleName(QString::fromUtf8(place.name));
      exclusive->addButton(button);
      grid->addWidget(button, place.row, place.column);
      // clicked is emitted for user actions but not for setChecked, so Refresh can set the buttons
      // without calling the model again. The id is computed at capture because code changes with
      // each pass.
      connect(button, &QRadioButton::clicked, this, [this, id = first + code] {
        model_.Click(id);
        Refresh();
      });
      positions_[first + code] = button;
    }
    auto* picture = new QLabel(box);
    // Both pictures carry this same name, so a search by name has to start from the group box to
    // find the right one.
    picture->setObjectName(QStringLiteral("1161"));
    picture->setFrameShape(QFrame::StyledPanel);
    picture->setAlignment(Qt::AlignCenter);
    // The extra 8 pixels each way leave room for the frame around the picture.
    picture->setMinimumSize(kLargePicture + QSize(8, 8));
    grid->addWidget(picture, 1, 1);
    (start ? startPicture_ : endPicture_) = picture;
    groups->addWidget(box);
  }
  QPushButton* ok = DialogButton(1, "&Ok", this);
  QPushButton* cancel = DialogButton(2, "Cancel", this);
  QPushButton* preference = DialogButton(kSetupPreference, "Pr&eference", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // Stored before accept, because Run returns it once exec ends. The dialog closes whether or
    // not the model reports a change.
    changed_ = model_.Ok();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &StartEndView::reject);
  connect(preference, &QPushButton::clicked, this, [this] { model_.Preference(); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(ButtonRow({preference}, {ok, cancel}));
  // Must follow the loop, since it uses both pictures and the filled button map.
  Refresh();
  ok->setFocus();
}

void StartEndView::Refresh() {
  const int start = model_.CheckedStart(), end = model_.CheckedEnd();
  // One map holds both sides, so the start and end ids must not overlap. An exclusive group
  // ignores unchecking its checked button; checking the new one clears the old, so the order of
  // the walk does not matter.
  for (const auto& [id, button] : positions_) button->setChecked(id == start || id == end);
  startPicture_->setPixmap(PositionPicture(start - kFirstStartButton, kLargePicture));
  endPicture_->setPixmap(PositionPicture(end - kFirstEndButton, kLargePicture));
}

bool StartEndView::Run() {
  // Cleared so that the outcome of an earlier run cannot be returned again.
  changed_ = false;
  exec();
  return changed_;
}

// Esc ends up here as well as the Cancel button, because QDialog calls the virtual reject.
void StartEndView::reject() {
  model_.Cancel();
  changed_ = false;
  QDialog::reject();
}

// Router Select.

RouterSelectView::RouterSelectView(RouterSelectDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  Prepare(this, "Router Select", RouterSelectDialog::kDialogNumber);
  list_ = new QListWidget(this);
  list_->setObjectName(QString::number(kRouterListBox));
  for (const std::string& name : model_.Names()) list_->addItem(QString::fromStdString(name));
  // Set before the signal is connected, so showing the model's own selection does not call Select.
  list_->setCurrentRow(model_.Selected());
  // Qt passes -1 when no row is current, so the model can receive that too.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { model_.Select(row); });
  // The first click of the pair has already made the row current, so Select has run before Ok.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Ok(); });
  auto* label = new QLabel(QStringLiteral("&Routers:"), this);
  label->setBuddy(list_);
  QPushButton* ok = DialogButton(1, "&Ok", this);
  QPushButton* cancel = DialogButton(2, "Cancel", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &RouterSelectView::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addLayout(ButtonRow({}, {ok, cancel}));
  list_->setFocus();
}

void RouterSelectView::Ok() {
  result_ = model_.Ok();
  accept();
}

bool RouterSelectView::Run() {
  result_ = false;
  exec();
  return result_;
}

void RouterSelectView::reject() {
  // The model decides what a cancelled run returns; it is not assumed to be false.
  result_ = model_.Cancel();
  QDialog::reject();
}

// Material Size.

MaterialSizeView::MaterialSizeView(MaterialSizeDialog& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  Prepare(this, "Material Size", MaterialSizeDialog::kDialogNumber);
  length_ = MakeField(kMaterialLengthField);
  height_ = MakeField(kMaterialHeightField);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Length:"), length_);
  form->addRow(QStringLiteral("&Height:"), height_);
  QPushButton* ok = DialogButton(1, "&Ok", this);
  QPushButton* cancel = DialogButton(2, "Cancel", this);
  QPushButton* preference = DialogButton(kSetupPreference, "Pr&eference", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
  connect(cancel, &QPushButton::clicked, this, &MaterialSizeView::reject);
  // Preferences stay closed while the field with the focus fails its check.
  connect(preference, &QPushButton::clicked, this, [this] {
    if (FocusedFieldPasses(this)) model_.Preference();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({preference}, {ok, cancel}));
  length_->setFocus();
}

// The id ties the field to one of the model's texts: typing stores it, the check judges it and a
// refresh reads it back. The dialog is the field's parent, so the captured this outlives the
// field's use of it.
CheckedField* MaterialSizeView::MakeField(int id) {
  auto* field = new CheckedField(id, this);
  field->Bind([this, id](const std::string& text) { model_.SetText(id, text); },
              [this, id] { return model_.CheckField(id); }, [this, id] { return model_.Text(id); });
  return field;
}

// Any id other than the height's yields the length field, never null.
CheckedField* MaterialSizeView::Field(int id) const { return id == kMaterialHeightField ? height_ : length_; }

void MaterialSizeView::Ok() {
  // A failed check keeps the dialog open and the model's Ok uncalled. Only the field with the
  // focus is checked here.
  if (!FocusedFieldPasses(this)) return;
  result_ = model_.Ok();
  accept();
}

bool MaterialSizeView::Run() {
  result_ = false;
  exec();
  return result_;
}

// No field is checked on this path, so the dialog can be left with unfinished text in a field.
void MaterialSizeView::reject() {
  result_ = model_.Cancel();
  QDialog::reject();
}

}  // namespace orv::gui
