#include "dialogs/parameter_dialogs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/services.h"
#include "base/string_table.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "settings/program.h"

namespace orv {

namespace {

using F = ParamField;

constexpr double kMaxDepthInches = 5.0;
constexpr double kHalf = 0.5;
constexpr double kSpeedFloor = 0.1;
constexpr int kSaveSettingsQuestion = 2011;

constexpr std::array<F, 14> kAllFields = {F::kTotalDepth, F::kDepthPerPass,  F::kBasicFeed, F::kBasicPlunge,
                                          F::kFinishFeed, F::kFinishPlunge,  F::kWebAmount, F::kFinishAmount,
                                          F::kLipWidth,   F::kLipHeight,     F::kGap,       F::kDwellTime,
                                          F::kOverlap,    F::kSafetyDistance};

size_t FieldIndex(F f) {
  for (size_t i = 0; i < kAllFields.size(); ++i)
    if (kAllFields[i] == f) return i;
  return 0;
}

size_t SliderIndex(ParamSlider sl) { return static_cast<size_t>(static_cast<int>(sl) - 1141); }

bool IsSpeed(F f) {
  return f == F::kBasicFeed || f == F::kBasicPlunge || f == F::kFinishFeed || f == F::kFinishPlunge;
}
bool IsFeed(F f) { return f == F::kBasicFeed || f == F::kFinishFeed; }
bool IsIntegerField(F f) { return IsSpeed(f) || f == F::kOverlap || f == F::kSafetyDistance; }

ParamSlider SliderOf(F f) {
  switch (f) {
    case F::kBasicFeed:
      return ParamSlider::kBasicFeed;
    case F::kBasicPlunge:
      return ParamSlider::kBasicPlunge;
    case F::kFinishFeed:
      return ParamSlider::kFinishFeed;
    default:
      return ParamSlider::kFinishPlunge;
  }
}

F FieldOf(ParamSlider sl) {
  switch (sl) {
    case ParamSlider::kBasicFeed:
      return F::kBasicFeed;
    case ParamSlider::kBasicPlunge:
      return F::kBasicPlunge;
    case ParamSlider::kFinishFeed:
      return F::kFinishFeed;
    default:
      return F::kFinishPlunge;
  }
}

bool IsKnownKind(int kind) { return kind >= tp::KIND_ENGRAVE && kind <= tp::KIND_DRILL; }

const char* KindName(int kind) {
  switch (kind) {
    case tp::KIND_ENGRAVE:
      return "Engraving";
    case tp::KIND_MALE:
      return "Male";
    case tp::KIND_FEMALE:
      return "Female";
    case tp::KIND_CLEANOUT:
      return "Cleanout";
    default:
      return "Drill";
  }
}

bool IsBlankText(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t'; });
}

int16_t ClampToI16(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int16_t>(std::clamp(std::trunc(v),
                                         static_cast<double>(std::numeric_limits<int16_t>::min()),
                                         static_cast<double>(std::numeric_limits<int16_t>::max())));
}

// Within the router's maximum and at least a tenth of it. A value that is not
// a number takes the floor: slower is the safe side.
double ClampSpeed(double v, double max) {
  if (std::isnan(v)) return kSpeedFloor * max;
  return std::max(std::min(v, max), kSpeedFloor * max);
}

}  // namespace

ParameterDialog::ParameterDialog(Services& services, Program& program, int kind)
    : services_(&services), program_(&program), kind_(kind), du_(DisplayUnitsOf(program.settings)) {}

std::optional<ParameterDialog> ParameterDialog::OpenDefault(Services& services, Program& program, int kind) {
  if (!IsKnownKind(kind)) return std::nullopt;
  ParameterDialog d(services, program, kind);
  ReadDefaults(program.prog, program.settings.metric, kind, d.own_, &d.dwell_);
  d.caption_ = std::string("Default ") + KindName(kind) + " Info";
  d.Open(d.own_);
  return d;
}

std::optional<ParameterDialog> ParameterDialog::OpenCurrent(Document& doc, Services& services,
                                                            Program& program, ObjectHandle group) {
  HandleHeap& heap = doc.lists.heap;
  if (group == 0 || heap.Size(group) < tp::kRecordSize) return std::nullopt;
  const ToolpathParams record = ToolpathParams::FromBytes(heap.Bytes(group));
  if (!IsKnownKind(record.Kind())) return std::nullopt;
  ParameterDialog d(services, program, record.Kind());
  d.group_ = group;
  // A run's dwell limits come from the metric keys whatever the units.
  d.dwell_ = ReadDwellLimits(program.prog, true);
  d.caption_ = std::string("Current ") + KindName(d.kind_) + " Info";
  d.Open(record);
  // The slowed-down speeds stay in the run even if the dialog is cancelled.
  uint8_t* rec = heap.Data(group);
  for (size_t off :
       {tp::kBasicTravelSpeed, tp::kBasicPlungeSpeed, tp::kFinishTravelSpeed, tp::kFinishPlungeSpeed})
    std::copy_n(d.accepted_.bytes.begin() + static_cast<std::ptrdiff_t>(off), 8, rec + off);
  return d;
}

void ParameterDialog::Open(const ToolpathParams& shown) {
  limits_ = RouterLimitsOf(program_->settings);
  feedRange_.max = RoundToInt(SpeedToDisplay(limits_.maxFeed, du_));
  feedRange_.min = feedRange_.max / 10;
  plungeRange_.max = RoundToInt(SpeedToDisplay(limits_.maxPlunge, du_));
  plungeRange_.min = plungeRange_.max / 10;
  // Hand-edited limits the wrong way round would refuse every dwell time.
  if (dwell_.lowest > dwell_.highest) std::swap(dwell_.lowest, dwell_.highest);

  accepted_ = shown;
  accepted_.SetBasicPlungeSpeed(ClampSpeed(accepted_.BasicPlungeSpeed(), limits_.maxPlunge));
  if (kind_ != tp::KIND_DRILL)
    accepted_.SetBasicTravelSpeed(ClampSpeed(accepted_.BasicTravelSpeed(), limits_.maxFeed));
  if (IsMaleOrFemale()) {
    accepted_.SetFinishTravelSpeed(ClampSpeed(accepted_.FinishTravelSpeed(), limits_.maxFeed));
    accepted_.SetFinishPlungeSpeed(ClampSpeed(accepted_.FinishPlungeSpeed(), limits_.maxPlunge));
  }

  ReadToolTable(program_->prog, program_->tools);
  const ToolEntry basic = accepted_.BasicTool();
  const ToolEntry finish = accepted_.FinishTool();
  for (size_t i = 0; i < program_->tools.count; ++i) {
    // Exact: a tool that differs in letter case is not the record's tool.
    if (!basicTool_ && program_->tools.entries[i] == basic) basicTool_ = i;
    if (IsMaleOrFemale() && !finishTool_ && program_->tools.entries[i] == finish) finishTool_ = i;
  }

  ShowLength(F::kTotalDepth, accepted_.TotalDepth());
  ShowLength(F::kDepthPerPass, accepted_.DepthPerPass());
  ShowSpeed(F::kBasicPlunge, accepted_.BasicPlungeSpeed());
  if (kind_ != tp::KIND_DRILL) ShowSpeed(F::kBasicFeed, accepted_.BasicTravelSpeed());
  if (IsMaleOrFemale()) {
    ShowSpeed(F::kFinishFeed, accepted_.FinishTravelSpeed());
    ShowSpeed(F::kFinishPlunge, accepted_.FinishPlungeSpeed());
    ShowLength(F::kWebAmount, accepted_.WebAmount());
    ShowLength(F::kFinishAmount, accepted_.FinishAmount());
    ShowLength(F::kLipWidth, accepted_.LipWidth());
    ShowLength(F::kLipHeight, accepted_.LipHeight());
    ShowLength(F::kGap, accepted_.Gap());
  }
  if (kind_ == tp::KIND_DRILL) texts_[FieldIndex(F::kDwellTime)] = FormatFixed3(accepted_.DwellTime());
  if (kind_ == tp::KIND_CLEANOUT) {
    const int d = accepted_.Direction();
    checkedDirection_ = d == kDirectionHorizontal || d == kDirectionVertical ? d : 0;
    texts_[FieldIndex(F::kOverlap)] = FormatInt(0, accepted_.Overlap());
    texts_[FieldIndex(F::kSafetyDistance)] = FormatInt(0, accepted_.SafetyDistance());
  }
}

bool ParameterDialog::IsMaleOrFemale() const { return kind_ == tp::KIND_MALE || kind_ == tp::KIND_FEMALE; }

int ParameterDialog::DialogNumber() const {
  switch (kind_) {
    case tp::KIND_ENGRAVE:
      return 7004;
    case tp::KIND_MALE:
      return 7006;
    case tp::KIND_FEMALE:
      return 7005;
    case tp::KIND_CLEANOUT:
      return 7002;
    default:
      return 7003;
  }
}

std::string ParameterDialog::GroupText(int groupId) const {
  const bool m = du_.metric;
  switch (groupId) {
    case 1145:
      return StringById(m ? 849 : 851);
    case 1146:
      return StringById(m ? 850 : 852);
    case 1147:
      return StringById(m ? 858 : 860);
    case 1148:
      return StringById(m ? 859 : 861);
    default:
      return "";
  }
}

bool ParameterDialog::FinishControlsShown() const { return IsMaleOrFemale() && accepted_.FinishCut(); }
bool ParameterDialog::InlayControlsShown() const { return IsMaleOrFemale() && accepted_.Inlay(); }

bool ParameterDialog::HasField(F f) const {
  switch (f) {
    case F::kTotalDepth:
    case F::kDepthPerPass:
    case F::kBasicPlunge:
      return true;
    case F::kBasicFeed:
      return kind_ != tp::KIND_DRILL;
    case F::kFinishFeed:
    case F::kFinishPlunge:
    case F::kWebAmount:
    case F::kFinishAmount:
    case F::kLipWidth:
    case F::kLipHeight:
    case F::kGap:
      return IsMaleOrFemale();
    case F::kDwellTime:
      return kind_ == tp::KIND_DRILL;
    case F::kOverlap:
    case F::kSafetyDistance:
      return kind_ == tp::KIND_CLEANOUT;
  }
  return false;
}

const std::string& ParameterDialog::FieldText(F f) const { return texts_[FieldIndex(f)]; }

void ParameterDialog::SetFieldText(F f, std::string text) {
  if (HasField(f)) texts_[FieldIndex(f)] = std::move(text);
}

void ParameterDialog::ShowLength(F f, double inches) {
  texts_[FieldIndex(f)] = FormatFixed3(LengthToDisplay(inches, du_));
}

void ParameterDialog::ShowSpeed(F f, double inchesPerMinute) {
  const int shown = RoundToInt(SpeedToDisplay(inchesPerMinute, du_));
  texts_[FieldIndex(f)] = FormatInt(4, shown);
  positions_[SliderIndex(SliderOf(f))] = shown;
}

void ParameterDialog::SetSpeedFromDisplay(F f, double shown) {
  const double v = SpeedFromDisplay(shown, du_);
  switch (f) {
    case F::kBasicFeed:
      accepted_.SetBasicTravelSpeed(v);
      break;
    case F::kBasicPlunge:
      accepted_.SetBasicPlungeSpeed(v);
      break;
    case F::kFinishFeed:
      accepted_.SetFinishTravelSpeed(v);
      break;
    default:
      accepted_.SetFinishPlungeSpeed(v);
      break;
  }
}

// What a length field holds, in inches, typed and not yet checked; its
// accepted value while the text is not a number.
double ParameterDialog::PendingLength(F f, double acceptedInches) const {
  const std::string& text = texts_[FieldIndex(f)];
  if (!HasField(f) || !IsRealText(text)) return acceptedInches;
  return LengthFromDisplay(NumberOfText(text), du_);
}

double ParameterDialog::ToolSizeBound() const {
  return basicTool_ && *basicTool_ < program_->tools.count ? program_->tools.entries[*basicTool_].size : -1.0;
}

FieldCheck ParameterDialog::Check(F f) {
  if (!HasField(f)) return FieldCheck::kPassed;
  std::string& text = texts_[FieldIndex(f)];
  if (IsBlankText(text)) return FieldCheck::kEmpty;
  if (IsIntegerField(f) ? !IsIntegerText(text) : !IsRealText(text)) {
    selectAllRequest_ = f;
    focusRequest_ = f;
    services_->Beep();
    return FieldCheck::kNotANumber;
  }
  selectAllRequest_.reset();
  focusRequest_.reset();
  const double typed = NumberOfText(text);

  if (IsSpeed(f)) {
    const SliderRange r = Range(SliderOf(f));
    const double v = std::clamp(typed, static_cast<double>(r.min), static_cast<double>(r.max));
    const int shown = RoundToInt(v);
    text = FormatInt(4, shown);
    positions_[SliderIndex(SliderOf(f))] = shown;
    SetSpeedFromDisplay(f, v);
    return v == typed ? FieldCheck::kPassed : FieldCheck::kReplaced;
  }
  if (f == F::kDwellTime) {
    const double v = std::clamp(typed, dwell_.lowest, dwell_.highest);
    accepted_.SetDwellTime(v);
    text = FormatFixed3(v);
    return v == typed ? FieldCheck::kPassed : FieldCheck::kReplaced;
  }
  if (f == F::kOverlap || f == F::kSafetyDistance) {
    if (f == F::kOverlap)
      accepted_.SetOverlap(ClampToI16(typed));
    else
      accepted_.SetSafetyDistance(ClampToI16(typed));
    return FieldCheck::kPassed;
  }

  const double v = LengthFromDisplay(typed, du_);
  const double total = accepted_.TotalDepth();
  double kept = v;
  switch (f) {
    case F::kTotalDepth: {
      if (!(v >= 0 && v <= kMaxDepthInches)) kept = kMaxDepthInches;
      accepted_.SetTotalDepth(kept);
      if (kept != v) ShowLength(f, kept);
      // Measured against the depth per pass the field holds: on Generate
      // that field is checked next, and what the user typed into it, not the
      // value it held before, is what must fit under the new depth.
      if (PendingLength(F::kDepthPerPass, accepted_.DepthPerPass()) > kept) {
        accepted_.SetDepthPerPass(kept);
        ShowLength(F::kDepthPerPass, kept);
        return FieldCheck::kReplaced;
      }
      break;
    }
    case F::kDepthPerPass:
      if (!(v >= 0 && v <= kMaxDepthInches)) kept = kMaxDepthInches;
      if (kept > total) kept = total;
      accepted_.SetDepthPerPass(kept);
      break;
    case F::kWebAmount:
      if (!(v >= 0 && v <= kHalf * total)) kept = kHalf * total;
      accepted_.SetWebAmount(kept);
      break;
    case F::kFinishAmount: {
      // Bounded by the basic tool, the same size the replacement is taken
      // from, so a replaced amount passes the next press. Without a chosen
      // tool only the lower bound applies.
      const double size = ToolSizeBound();
      if (size >= 0) {
        if (!(v >= 0 && v <= kHalf * size)) kept = kHalf * size;
      } else if (!(v >= 0)) {
        kept = 0;
      }
      accepted_.SetFinishAmount(kept);
      break;
    }
    case F::kLipWidth: {
      const double size = ToolSizeBound();
      if (size >= 0) {
        if (!(v >= 0 && v <= size)) kept = size;
      } else if (!(v >= 0)) {
        kept = 0;
      }
      accepted_.SetLipWidth(kept);
      break;
    }
    case F::kLipHeight:
      // With no depth at all a height of 0 is the only sensible one; refusing
      // it would block Generate for good.
      if (!(v >= 0 && (v < total || (total <= 0 && v == 0)))) kept = kHalf * total;
      accepted_.SetLipHeight(kept);
      break;
    case F::kGap:
      accepted_.SetGap(v);
      return FieldCheck::kPassed;
    default:
      return FieldCheck::kPassed;
  }
  if (kept != v) {
    ShowLength(f, kept);
    return FieldCheck::kReplaced;
  }
  return FieldCheck::kPassed;
}

bool ParameterDialog::HasSlider(ParamSlider sl) const { return HasField(FieldOf(sl)); }

SliderRange ParameterDialog::Range(ParamSlider sl) const {
  return IsFeed(FieldOf(sl)) ? feedRange_ : plungeRange_;
}

int ParameterDialog::Position(ParamSlider sl) const { return positions_[SliderIndex(sl)]; }

void ParameterDialog::MoveSlider(ParamSlider sl, int position) {
  if (!HasSlider(sl)) return;
  const SliderRange r = Range(sl);
  const int p = std::clamp(position, r.min, r.max);
  positions_[SliderIndex(sl)] = p;
  const F f = FieldOf(sl);
  texts_[FieldIndex(f)] = FormatInt(IsFeed(f) ? 4 : 3, p);
  SetSpeedFromDisplay(f, p);
}

const ToolTable& ParameterDialog::Tools() const { return program_->tools; }

std::string ParameterDialog::ToolLine(size_t index) const {
  return index < program_->tools.count ? FormatToolLine(program_->tools.entries[index], du_) : "";
}

void ParameterDialog::ChooseBasicTool(size_t index) {
  if (index < program_->tools.count) basicTool_ = index;
}

void ParameterDialog::ChooseFinishTool(size_t index) {
  if (IsMaleOrFemale() && index < program_->tools.count) finishTool_ = index;
}

bool ParameterDialog::HasCheckBox(ParamCheckBox c) const {
  switch (c) {
    case ParamCheckBox::kClimbMilling:
    case ParamCheckBox::kLeadInOut:
    case ParamCheckBox::kFinishCut:
      return IsMaleOrFemale();
    case ParamCheckBox::kInlay:
      return IsMaleOrFemale() || kind_ == tp::KIND_CLEANOUT;
    case ParamCheckBox::kUseDiagonals:
      return kind_ == tp::KIND_CLEANOUT;
  }
  return false;
}

bool ParameterDialog::Checked(ParamCheckBox c) const {
  if (!HasCheckBox(c)) return false;
  switch (c) {
    case ParamCheckBox::kClimbMilling:
      return accepted_.ReverseCut();
    case ParamCheckBox::kLeadInOut:
      return accepted_.LeadInOut();
    case ParamCheckBox::kFinishCut:
      return accepted_.FinishCut();
    case ParamCheckBox::kInlay:
      return accepted_.Inlay();
    case ParamCheckBox::kUseDiagonals:
      return accepted_.UseDiagonals();
  }
  return false;
}

void ParameterDialog::Click(ParamCheckBox c) {
  if (!HasCheckBox(c)) return;
  const bool on = !Checked(c);
  switch (c) {
    case ParamCheckBox::kClimbMilling:
      accepted_.SetReverseCut(on);
      break;
    case ParamCheckBox::kLeadInOut:
      accepted_.SetLeadInOut(on);
      break;
    case ParamCheckBox::kFinishCut:
      accepted_.SetFinishCut(on);
      break;
    case ParamCheckBox::kInlay:
      accepted_.SetInlay(on);
      break;
    case ParamCheckBox::kUseDiagonals:
      accepted_.SetUseDiagonals(on);
      break;
  }
}

void ParameterDialog::ChooseDirection(int radioId) {
  if (kind_ == tp::KIND_CLEANOUT && (radioId == kDirectionHorizontal || radioId == kDirectionVertical))
    checkedDirection_ = radioId;
}

bool ParameterDialog::CheckAll() {
  std::vector<F> order;
  switch (kind_) {
    case tp::KIND_DRILL:
      order = {F::kTotalDepth, F::kDepthPerPass, F::kBasicPlunge, F::kDwellTime};
      break;
    case tp::KIND_MALE:
    case tp::KIND_FEMALE:
      order = {F::kTotalDepth, F::kDepthPerPass, F::kBasicFeed, F::kBasicPlunge};
      if (accepted_.FinishCut())
        order.insert(order.end(), {F::kFinishFeed, F::kFinishPlunge, F::kWebAmount, F::kFinishAmount});
      if (accepted_.Inlay()) order.insert(order.end(), {F::kLipWidth, F::kLipHeight, F::kGap});
      break;
    case tp::KIND_CLEANOUT:
      order = {F::kTotalDepth,  F::kDepthPerPass, F::kBasicFeed,
               F::kBasicPlunge, F::kOverlap,      F::kSafetyDistance};
      break;
    default:
      order = {F::kTotalDepth, F::kDepthPerPass, F::kBasicFeed, F::kBasicPlunge};
      break;
  }
  for (F f : order)
    if (Check(f) != FieldCheck::kPassed) return false;
  return true;
}

void ParameterDialog::ReadDirection() {
  if (kind_ == tp::KIND_CLEANOUT && checkedDirection_ != 0)
    accepted_.SetDirection(static_cast<int16_t>(checkedDirection_));
}

void ParameterDialog::PutOwnedFields(ToolpathParams& t) const {
  const ToolpathParams& a = accepted_;
  if (basicTool_ && *basicTool_ < program_->tools.count) t.SetBasicTool(program_->tools.entries[*basicTool_]);
  t.SetTotalDepth(a.TotalDepth());
  t.SetDepthPerPass(a.DepthPerPass());
  t.SetKind(static_cast<int16_t>(kind_));
  t.SetBasicPlungeSpeed(a.BasicPlungeSpeed());
  switch (kind_) {
    case tp::KIND_ENGRAVE:
      t.SetBasicTravelSpeed(a.BasicTravelSpeed());
      break;
    case tp::KIND_MALE:
    case tp::KIND_FEMALE:
      if (finishTool_ && *finishTool_ < program_->tools.count)
        t.SetFinishTool(program_->tools.entries[*finishTool_]);
      t.SetReverseCut(a.ReverseCut());
      t.SetFinishCut(a.FinishCut());
      t.SetLeadInOut(a.LeadInOut());
      t.SetWebAmount(a.WebAmount());
      t.SetFinishAmount(a.FinishAmount());
      t.SetInlay(a.Inlay());
      t.SetLipWidth(a.LipWidth());
      t.SetLipHeight(a.LipHeight());
      t.SetGap(a.Gap());
      t.SetBasicTravelSpeed(a.BasicTravelSpeed());
      t.SetFinishTravelSpeed(a.FinishTravelSpeed());
      t.SetFinishPlungeSpeed(a.FinishPlungeSpeed());
      break;
    case tp::KIND_CLEANOUT:
      // Without a checked radio button the direction is left alone.
      if (checkedDirection_ != 0) t.SetDirection(a.Direction());
      t.SetInlay(a.Inlay());
      t.SetUseDiagonals(a.UseDiagonals());
      t.SetSafetyDistance(a.SafetyDistance());
      t.SetOverlap(a.Overlap());
      t.SetBasicTravelSpeed(a.BasicTravelSpeed());
      break;
    case tp::KIND_DRILL:
      t.SetDwellTime(a.DwellTime());
      break;
    default:
      break;
  }
}

// A depth with no depth per pass would be cut in one pass at its full
// depth; only the user can say that this is meant. Yes makes the depth per
// pass the depth, so the run records what it will cut.
bool ParameterDialog::ConfirmOnePass(const ToolpathParams& laidOver) {
  if (!LacksDepthPerPass(accepted_.TotalDepth(), accepted_.DepthPerPass())) return true;
  ToolpathParams run = laidOver;
  PutOwnedFields(run);
  Services& services = *services_;
  services.messageBuffer =
      FormatStringById(kOnePassQuestion, NameOfRun(run, du_).c_str(),
                       FormatFixed3(LengthToDisplay(accepted_.TotalDepth(), du_)).c_str());
  if (ShowMessage(services, 0, -kOnePassQuestion, {Buttons::kYesNo, Icon::kQuestion, false}) !=
      Answer::kYes) {
    focusRequest_ = F::kDepthPerPass;
    return false;
  }
  accepted_.SetDepthPerPass(accepted_.TotalDepth());
  ShowLength(F::kDepthPerPass, accepted_.DepthPerPass());
  return true;
}

ParamDialogOutcome ParameterDialog::Generate(const ToolpathParams& laidOver) {
  if (!CheckAll()) return {ParamDialogResult::kOpen, std::nullopt};
  ReadDirection();
  if (!ConfirmOnePass(laidOver)) return {ParamDialogResult::kOpen, std::nullopt};
  ToolpathParams run = laidOver;
  PutOwnedFields(run);
  return {ParamDialogResult::kGenerate, run};
}

bool ParameterDialog::Preference() {
  if (!CheckAll()) return false;
  ReadDirection();
  if (!AskPreference(*services_, kSaveSettingsQuestion)) return false;
  if (group_ != 0) {
    // A run's dialog has no defaults of its own: start from the saved ones,
    // so that what it does not set (a tool not chosen, the cleanout's finish
    // tool) keeps its saved value.
    own_ = ToolpathParams{};
    ReadDefaults(program_->prog, du_.metric, kind_, own_);
  }
  PutOwnedFields(own_);
  if (!program_->settingsWritable) return true;
  return WriteDefaults(program_->prog, du_.metric, kind_, own_);
}

ParamDialogResult ParameterDialog::Delete() {
  return CurrentMode() ? ParamDialogResult::kDelete : ParamDialogResult::kOpen;
}

}  // namespace orv
