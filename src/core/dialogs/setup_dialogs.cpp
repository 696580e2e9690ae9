#include "dialogs/setup_dialogs.h"

#include <cmath>
#include <cstdio>

#include "base/menu_state.h"
#include "base/services.h"
#include "base/string_table.h"
#include "dialogs/job_output_dialog.h"
#include "edit/material_box.h"
#include "layout/job_layout.h"
#include "settings/material_size.h"

namespace orv {

namespace {

std::string DoubleText(double v) {
  char text[512];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

// The job's router becomes table entry `index`, dimensions in inches as
// the table holds them.
void TakeEntry(RoutingParams& p, const RouterEntry& r, int index) {
  p.routerSelectIndex = p.routerIndex = static_cast<int16_t>(index);
  p.bedLength = r.bedLength;
  p.bedHeight = r.bedHeight;
  p.routerId = r.routerType;
  p.routerKind = r.routerKind;
}

}  // namespace

StartEndDialog::StartEndDialog(Document& doc, Services& services, Program& program)
    : doc_(doc),
      services_(services),
      program_(program),
      start_(doc.routing.Flag(LayoutFlags::kStart)),
      end_(doc.routing.Flag(LayoutFlags::kEnd)) {}

int StartEndDialog::CheckedStart() const {
  return kFirstStartButton + static_cast<int>(doc_.routing.Flag(LayoutFlags::kStart));
}
int StartEndDialog::CheckedEnd() const {
  return kFirstEndButton + static_cast<int>(doc_.routing.Flag(LayoutFlags::kEnd));
}

void StartEndDialog::Click(int button) {
  RoutingParams& p = doc_.routing;
  if (button >= kFirstStartButton && button < kFirstStartButton + 8)
    p.SetFlag(LayoutFlags::kStart, static_cast<unsigned>(button - kFirstStartButton));
  else if (button >= kFirstEndButton && button < kFirstEndButton + 8)
    p.SetFlag(LayoutFlags::kEnd, static_cast<unsigned>(button - kFirstEndButton));
}

bool StartEndDialog::Ok() {
  const RoutingParams& p = doc_.routing;
  return p.Flag(LayoutFlags::kStart) != start_ || p.Flag(LayoutFlags::kEnd) != end_;
}

void StartEndDialog::Cancel() {
  RoutingParams& p = doc_.routing;
  p.SetFlag(LayoutFlags::kStart, start_);
  p.SetFlag(LayoutFlags::kEnd, end_);
}

bool StartEndDialog::Preference() {
  if (!AskPreference(services_, kSaveStartEndQuestion)) return false;
  const RoutingParams& p = doc_.routing;
  const std::string start = std::to_string(p.Flag(LayoutFlags::kStart));
  const std::string end = std::to_string(p.Flag(LayoutFlags::kEnd));
  const std::string own = ModeSection(program_.mode), info = StringById(kOutputInfoSection);
  bool ok = program_.WriteProgramString(own, "start", start);
  ok = program_.WriteProgramString(own, "end", end) && ok;
  ok = program_.WriteProgramString(info, "fStartPosition", start) && ok;
  ok = program_.WriteProgramString(info, "fEndPosition", end) && ok;
  return ok;
}

RouterSelectDialog::RouterSelectDialog(Document& doc, EditState& edit, ProgramSettings& settings)
    : doc_(doc), edit_(edit), settings_(settings), saved_(doc.routing) {}

std::vector<std::string> RouterSelectDialog::Names() const {
  std::vector<std::string> names;
  for (const RouterEntry& r : settings_.routers.entries) names.push_back(r.name);
  return names;
}

int RouterSelectDialog::Selected() const { return doc_.routing.routerSelectIndex; }

bool RouterSelectDialog::Select(int entry) {
  const auto& entries = settings_.routers.entries;
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return false;
  TakeEntry(doc_.routing, entries[static_cast<size_t>(entry)], entry);
  return true;
}

bool RouterSelectDialog::Ok() {
  RoutingParams& p = doc_.routing;
  const auto& entries = settings_.routers.entries;
  if (p.routerIndex >= 0 && static_cast<size_t>(p.routerIndex) < entries.size()) {
    settings_.routers.current = p.routerIndex;
    settings_.plotterName = entries[static_cast<size_t>(p.routerIndex)].name;
  }
  // A new bed divides the job anew.
  LayoutJob(doc_);
  edit_.repaintRequested = true;
  return p.routerSelectIndex != -1;
}

bool RouterSelectDialog::Cancel() {
  doc_.routing = saved_;
  return doc_.routing.routerSelectIndex != -1;
}

bool ChooseRouter(Document& doc, ProgramSettings& settings) {
  const auto& entries = settings.routers.entries;
  if (entries.size() != 1) return false;
  TakeEntry(doc.routing, entries[0], 0);
  settings.routers.current = 0;
  settings.plotterName = entries[0].name;
  return true;
}

MaterialSizeDialog::MaterialSizeDialog(Document& doc, EditState& edit, Services& services, Program& program)
    : doc_(doc), edit_(edit), services_(services), program_(program), du_(DisplayUnitsOf(program.settings)) {
  if (std::fabs(doc.materialHeightInches) <= 1e-6 || std::fabs(doc.materialLengthInches) <= 1e-6)
    ReadMaterialSize(program_.prog, program_.settings.metric, doc.materialHeightInches,
                     doc.materialLengthInches);
  savedHeight_ = doc.materialHeightInches;
  savedLength_ = doc.materialLengthInches;
  Show(kMaterialHeightField);
  Show(kMaterialLengthField);
}

double& MaterialSizeDialog::ValueOf(int field) {
  return field == kMaterialHeightField ? doc_.materialHeightInches : doc_.materialLengthInches;
}

const std::string& MaterialSizeDialog::Text(int field) const {
  return field == kMaterialHeightField ? heightText_ : lengthText_;
}

void MaterialSizeDialog::SetText(int field, std::string text) {
  (field == kMaterialHeightField ? heightText_ : lengthText_) = std::move(text);
}

void MaterialSizeDialog::Show(int field) {
  (field == kMaterialHeightField ? heightText_ : lengthText_) =
      FormatFixed3(LengthToDisplay(ValueOf(field), du_));
}

bool MaterialSizeDialog::CheckField(int field) {
  const std::string& text = Text(field);
  const bool number = IsRealText(text);
  const double inches = number ? LengthFromDisplay(NumberOfText(text), du_) : 0.0;
  const bool good = number && std::isfinite(inches) && inches >= kSmallestMaterialInches;
  if (good) ValueOf(field) = inches;
  Show(field);
  if (!good) services_.Beep();
  return good;
}

bool MaterialSizeDialog::Ok() {
  BuildMaterialBox(doc_, edit_, true);
  doc_.useMaterial = true;
  edit_.menu.Check(cmd::kUseMaterial, true);
  return true;
}

bool MaterialSizeDialog::Cancel() {
  doc_.materialHeightInches = savedHeight_;
  doc_.materialLengthInches = savedLength_;
  return false;
}

bool MaterialSizeDialog::Preference() {
  if (!AskPreference(services_, kSaveMaterialQuestion)) return false;
  const std::string section = StringById(kMaterialSizeSection);
  bool ok = program_.WriteProgramString(section, "Height", DoubleText(doc_.materialHeightInches));
  ok = program_.WriteProgramString(section, "Length", DoubleText(doc_.materialLengthInches)) && ok;
  return ok;
}

}  // namespace orv
