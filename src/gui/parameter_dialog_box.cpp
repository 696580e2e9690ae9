#include "parameter_dialog_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "checked_field.h"
#include "help_window.h"

namespace orv::gui {

namespace {

using F = ParamField;
using S = ParamSlider;
using C = ParamCheckBox;

QString Id(int id) { return QString::number(id); }

// Rows of a label and its control. A grid, not a form layout: a form
// layout gives up the room of a hidden row even where it is to be kept.
class Rows {
 public:
  Rows() : grid_(new QGridLayout) { grid_->setColumnStretch(2, 1); }
  void Add(QWidget* label, QWidget* control) {
    grid_->addWidget(label, rows_, 0);
    grid_->addWidget(control, rows_++, 1, Qt::AlignLeft);
  }
  QGridLayout* Layout() const { return grid_; }

 private:
  QGridLayout* grid_;
  int rows_ = 0;
};

}  // namespace

ParameterDialogBox::ParameterDialogBox(ParameterDialog& model, ToolpathParams laidOver, QWidget* parent)
    : QDialog(parent), model_(model), laidOver_(std::move(laidOver)) {
  outcome_.result = ParamDialogResult::kCancel;
  setObjectName(Id(model_.DialogNumber()));
  setWindowTitle(QString::fromStdString(model_.Caption()));
  // F1 shows the dialog's topic.
  setProperty(kHelpContextProperty, model_.DialogNumber());

  auto* body = new QHBoxLayout;
  body->addWidget(BasicColumn());
  if (model_.HasField(F::kFinishFeed))
    body->addWidget(ContourColumn());
  else if (model_.Kind() == tp::KIND_CLEANOUT)
    body->addWidget(CleanoutColumn());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  Button(buttons, 1014, "&Generate", &ParameterDialogBox::Generate)->setDefault(true);
  Button(buttons, 2, "Cancel", &ParameterDialogBox::reject);
  Button(buttons, 1080, "Pr&eference", &ParameterDialogBox::Preference);
  Button(buttons, 1018, "Delete", &ParameterDialogBox::Delete);

  auto* top = new QVBoxLayout(this);
  top->addLayout(body);
  top->addLayout(buttons);
  GuardCheckedFields(this);
  Refresh();
}

ParamDialogOutcome ParameterDialogBox::Run() {
  exec();
  return outcome_;
}

// Tool, depths, the kind's own field and the basic speeds.
QWidget* ParameterDialogBox::BasicColumn() {
  auto* column = new QWidget(this);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  Rows form;
  basicTools_ = ToolList(1006, false);
  form.Add(Label(1116, "&Tool :", basicTools_), basicTools_);
  CheckedField* total = Field(F::kTotalDepth);
  form.Add(Label(0, "T&otal Depth :", total), total);
  CheckedField* perPass = Field(F::kDepthPerPass);
  form.Add(Label(0, "Depth Per Pas&s :", perPass), perPass);
  if (model_.HasField(F::kDwellTime)) {
    CheckedField* dwell = Field(F::kDwellTime);
    form.Add(Label(1169, "&Dwell time(sec)", dwell), dwell);
  }
  v->addLayout(form.Layout());
  auto* speeds = new QHBoxLayout;
  if (model_.HasField(F::kBasicFeed))
    speeds->addWidget(SpeedGroup(1145, F::kBasicFeed, S::kBasicFeed, Qt::Horizontal), 1);
  speeds->addWidget(SpeedGroup(1146, F::kBasicPlunge, S::kBasicPlunge, Qt::Vertical));
  v->addLayout(speeds);
  if (model_.HasCheckBox(C::kClimbMilling)) {
    // A contour cut's switches; the finish and inlay groups beside them.
    auto* checks = new QGridLayout;
    checks->addWidget(CheckBox(C::kClimbMilling, "Climb &Milling"), 0, 0);
    checks->addWidget(CheckBox(C::kLeadInOut, "Lead &In/Out"), 0, 1);
    checks->addWidget(CheckBox(C::kFinishCut, "Finish &Cut"), 1, 0);
    checks->addWidget(CheckBox(C::kInlay, "Inla&y"), 1, 1);
    auto* slowdown = new QCheckBox(QStringLiteral("Auto Slowdown"), column);
    slowdown->setObjectName(Id(1153));
    checks->addWidget(slowdown, 2, 0);
    v->addLayout(checks);
  }
  v->addStretch();
  return column;
}

// The finish and inlay groups of a contour cut.
QWidget* ParameterDialogBox::ContourColumn() {
  auto* column = new QWidget(this);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  auto* finish = new QGroupBox(QStringLiteral("FINISH CUT"), column);
  finish->setObjectName(Id(1038));
  auto* fv = new QVBoxLayout(finish);
  Rows form;
  finishTools_ = ToolList(1039, true);
  form.Add(Label(1110, "Too&l :", finishTools_), finishTools_);
  CheckedField* web = Field(F::kWebAmount);
  form.Add(Label(1121, "We&b Amount :", web), web);
  CheckedField* amount = Field(F::kFinishAmount);
  form.Add(Label(1035, "Finish &Amount :", amount), amount);
  fv->addLayout(form.Layout());
  auto* speeds = new QHBoxLayout;
  speeds->addWidget(SpeedGroup(1147, F::kFinishFeed, S::kFinishFeed, Qt::Horizontal), 1);
  speeds->addWidget(SpeedGroup(1148, F::kFinishPlunge, S::kFinishPlunge, Qt::Vertical));
  fv->addLayout(speeds);
  v->addWidget(finish);

  auto* inlay = new QGroupBox(QStringLiteral("INLAY"), column);
  inlay->setObjectName(Id(1051));
  Rows inlayForm;
  inlay->setLayout(inlayForm.Layout());
  CheckedField* width = Field(F::kLipWidth);
  inlayForm.Add(Label(1061, "Shoulder &Width:", width), width);
  CheckedField* height = Field(F::kLipHeight);
  inlayForm.Add(Label(1059, "Shoulder &Height :", height), height);
  CheckedField* gap = Field(F::kGap);
  inlayForm.Add(Label(1047, "Ga&p:", gap), gap);
  v->addWidget(inlay);

  // The dialog keeps its size while a group comes and goes.
  for (std::span<const int> ids :
       {std::span<const int>(kFinishControls), std::span<const int>(kInlayControls)})
    for (int id : ids) {
      QWidget* control = findChild<QWidget*>(Id(id));
      QSizePolicy keep = control->sizePolicy();
      keep.setRetainSizeWhenHidden(true);
      control->setSizePolicy(keep);
    }
  v->addStretch();
  return column;
}

QWidget* ParameterDialogBox::CleanoutColumn() {
  auto* column = new QWidget(this);
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  auto* direction = new QGroupBox(QStringLiteral("Direction"), column);
  auto* dv = new QVBoxLayout(direction);
  dv->addWidget(Radio(kDirectionHorizontal, "&Horizontal"));
  dv->addWidget(Radio(kDirectionVertical, "&Vertical"));
  v->addWidget(direction);
  v->addWidget(CheckBox(C::kUseDiagonals, "Use &Diagonals"));
  v->addWidget(CheckBox(C::kInlay, "Inla&y"));
  Rows form;
  CheckedField* overlap = Field(F::kOverlap);
  form.Add(Label(1066, "Overlap % :", overlap), overlap);
  CheckedField* safety = Field(F::kSafetyDistance);
  form.Add(Label(1093, "Safety Dist % :", safety), safety);
  v->addLayout(form.Layout());
  v->addStretch();
  return column;
}

QGroupBox* ParameterDialogBox::SpeedGroup(int groupId, F field, S slider, Qt::Orientation orientation) {
  auto* group = new QGroupBox(QString::fromStdString(model_.GroupText(groupId)), this);
  group->setObjectName(Id(groupId));
  auto* h = new QHBoxLayout(group);
  h->addWidget(Field(field), 0, Qt::AlignVCenter);
  auto* bar = new QSlider(orientation, group);
  bar->setObjectName(Id(static_cast<int>(slider)));
  const SliderRange range = model_.Range(slider);
  bar->setRange(range.min, range.max);
  bar->setPageStep(std::max(1, (range.max - range.min) / 10));
  if (orientation == Qt::Vertical)
    bar->setMinimumHeight(fontMetrics().height() * 5);
  else
    bar->setMinimumWidth(fontMetrics().averageCharWidth() * 16);
  connect(bar, &QSlider::valueChanged, this, [this, slider](int position) {
    if (refreshing_) return;
    model_.MoveSlider(slider, position);
    Refresh();
  });
  h->addWidget(bar);
  if (orientation == Qt::Vertical) h->addStretch();
  sliders_[slider] = bar;
  return group;
}

CheckedField* ParameterDialogBox::Field(F f) {
  auto* field = new CheckedField(static_cast<int>(f), this);
  // Room for the longest shown value ("%.3f" of a metric depth) and a little more.
  field->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + fontMetrics().height());
  field->Bind([this, f](const std::string& text) { model_.SetFieldText(f, text); },
              [this, f] {
                const FieldCheck result = model_.Check(f);
                // A check may rewrite another field and move a slider.
                Refresh();
                return result == FieldCheck::kPassed || result == FieldCheck::kReplaced;
              },
              [this, f] { return model_.FieldText(f); });
  fields_[f] = field;
  return field;
}

QLabel* ParameterDialogBox::Label(int id, const char* text, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  if (id != 0) label->setObjectName(Id(id));
  label->setBuddy(buddy);
  return label;
}

QComboBox* ParameterDialogBox::ToolList(int id, bool finish) {
  auto* list = new QComboBox(this);
  list->setObjectName(Id(id));
  for (size_t i = 0; i < model_.Tools().count; ++i) list->addItem(QString::fromStdString(model_.ToolLine(i)));
  list->setMinimumContentsLength(16);
  connect(list, &QComboBox::activated, this, [this, finish](int index) {
    if (index < 0) return;
    if (finish)
      model_.ChooseFinishTool(static_cast<size_t>(index));
    else
      model_.ChooseBasicTool(static_cast<size_t>(index));
    Refresh();
  });
  return list;
}

QCheckBox* ParameterDialogBox::CheckBox(C c, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), this);
  box->setObjectName(Id(static_cast<int>(c)));
  // The model decides the state (and which groups show); the box follows it.
  connect(box, &QCheckBox::clicked, this, [this, c] {
    model_.Click(c);
    Refresh();
  });
  checkBoxes_[c] = box;
  return box;
}

QRadioButton* ParameterDialogBox::Radio(int id, const char* text) {
  auto* radio = new QRadioButton(QString::fromUtf8(text), this);
  radio->setObjectName(Id(id));
  connect(radio, &QRadioButton::clicked, this, [this, id] {
    model_.ChooseDirection(id);
    Refresh();
  });
  radios_[id] = radio;
  return radio;
}

QPushButton* ParameterDialogBox::Button(QBoxLayout* row, int id, const char* text,
                                        void (ParameterDialogBox::*press)()) {
  auto* button = new QPushButton(QString::fromUtf8(text), this);
  button->setObjectName(Id(id));
  connect(button, &QPushButton::clicked, this, press);
  row->addWidget(button);
  return button;
}

void ParameterDialogBox::ShowControls(std::span<const int> ids, bool shown) {
  for (int id : ids)
    if (auto* w = findChild<QWidget*>(Id(id))) w->setVisible(shown);
}

void ParameterDialogBox::Refresh() {
  refreshing_ = true;
  for (auto& [f, field] : fields_) field->Refresh();
  for (auto& [s, bar] : sliders_) bar->setValue(model_.Position(s));
  auto choose = [](QComboBox* list, std::optional<size_t> chosen) {
    if (list) list->setCurrentIndex(chosen ? static_cast<int>(*chosen) : -1);
  };
  choose(basicTools_, model_.BasicTool());
  choose(finishTools_, model_.FinishTool());
  for (auto& [c, box] : checkBoxes_) box->setChecked(model_.Checked(c));
  for (auto& [id, radio] : radios_) {
    const bool on = model_.CheckedDirection() == id;
    if (radio->isChecked() == on) continue;
    // Neither button is checked when the record holds no direction of theirs.
    radio->setAutoExclusive(false);
    radio->setChecked(on);
    radio->setAutoExclusive(true);
  }
  ShowControls(kFinishControls, model_.FinishControlsShown());
  ShowControls(kInlayControls, model_.InlayControlsShown());
  ShowControls(kHiddenControls, false);
  findChild<QPushButton*>(Id(1018))->setVisible(model_.DeleteShown());
  refreshing_ = false;
}

void ParameterDialogBox::TakeRequestedFocus() {
  const std::optional<F> f = model_.FocusRequest();
  if (!f) return;
  const auto it = fields_.find(*f);
  if (it == fields_.end()) return;
  it->second->setFocus(Qt::OtherFocusReason);
  if (model_.SelectAllRequest() == f) it->second->selectAll();
}

void ParameterDialogBox::Generate() {
  ParamDialogOutcome pressed = model_.Generate(laidOver_);
  Refresh();
  if (pressed.result != ParamDialogResult::kGenerate) {
    TakeRequestedFocus();
    return;
  }
  outcome_ = std::move(pressed);
  done(static_cast<int>(outcome_.result));
}

void ParameterDialogBox::Preference() {
  model_.Preference();
  Refresh();
  TakeRequestedFocus();
}

void ParameterDialogBox::Delete() {
  if (model_.Delete() != ParamDialogResult::kDelete) return;
  outcome_ = {ParamDialogResult::kDelete, std::nullopt};
  done(static_cast<int>(outcome_.result));
}

void ParameterDialogBox::reject() {
  outcome_ = {model_.Cancel(), std::nullopt};
  QDialog::reject();
}

}  // namespace orv::gui
