#include "dialogs/setup_dialogs.h"

#include <cmath>
#include <cstdio>

#include "app/document_open.h"
#include "layout/job_layout.h"
#include "settings/material_size.h"
#include "dialogs/job_output_dialog.h"
#include "base/menu_state.h"
#include "app/session.h"
#include "base/string_table.h"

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

StartEndDialog::StartEndDialog(Session& session)
    : s_(session),
      start_(session.doc.routing.Flag(LayoutFlags::kStart)),
      end_(session.doc.routing.Flag(LayoutFlags::kEnd)) {}

int StartEndDialog::CheckedStart() const {
  return kFirstStartButton + static_cast<int>(s_.doc.routing.Flag(LayoutFlags::kStart));
}
int StartEndDialog::CheckedEnd() const {
  return kFirstEndButton + static_cast<int>(s_.doc.routing.Flag(LayoutFlags::kEnd));
}

void StartEndDialog::Click(int button) {
  RoutingParams& p = s_.doc.routing;
  if (button >= kFirstStartButton && button < kFirstStartButton + 8)
    p.SetFlag(LayoutFlags::kStart, static_cast<unsigned>(button - kFirstStartButton));
  else if (button >= kFirstEndButton && button < kFirstEndButton + 8)
    p.SetFlag(LayoutFlags::kEnd, static_cast<unsigned>(button - kFirstEndButton));
}

bool StartEndDialog::Ok() {
  const RoutingParams& p = s_.doc.routing;
  return p.Flag(LayoutFlags::kStart) != start_ || p.Flag(LayoutFlags::kEnd) != end_;
}

void StartEndDialog::Cancel() {
  RoutingParams& p = s_.doc.routing;
  p.SetFlag(LayoutFlags::kStart, start_);
  p.SetFlag(LayoutFlags::kEnd, end_);
}

bool StartEndDialog::Preference() {
  if (!AskPreference(s_.services, kSaveStartEndQuestion)) return false;
  const RoutingParams& p = s_.doc.routing;
  const std::string start = std::to_string(p.Flag(LayoutFlags::kStart));
  const std::string end = std::to_string(p.Flag(LayoutFlags::kEnd));
  const std::string own = ModeSection(s_.mode), info = StringById(kOutputInfoSection);
  bool ok = s_.WriteProgramString(own, "start", start);
  ok = s_.WriteProgramString(own, "end", end) && ok;
  ok = s_.WriteProgramString(info, "fStartPosition", start) && ok;
  ok = s_.WriteProgramString(info, "fEndPosition", end) && ok;
  return ok;
}

RouterSelectDialog::RouterSelectDialog(Session& session) : s_(session), saved_(session.doc.routing) {}

std::vector<std::string> RouterSelectDialog::Names() const {
  std::vector<std::string> names;
  for (const RouterEntry& r : s_.settings.routers.entries) names.push_back(r.name);
  return names;
}

int RouterSelectDialog::Selected() const { return s_.doc.routing.routerSelectIndex; }

bool RouterSelectDialog::Select(int entry) {
  const auto& entries = s_.settings.routers.entries;
  if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return false;
  TakeEntry(s_.doc.routing, entries[static_cast<size_t>(entry)], entry);
  return true;
}

bool RouterSelectDialog::Ok() {
  RoutingParams& p = s_.doc.routing;
  const auto& entries = s_.settings.routers.entries;
  if (p.routerIndex >= 0 && static_cast<size_t>(p.routerIndex) < entries.size()) {
    s_.settings.routers.current = p.routerIndex;
    s_.settings.plotterName = entries[static_cast<size_t>(p.routerIndex)].name;
  }
  // A new bed divides the job anew.
  LayoutJob(s_.doc);
  s_.shell.repaintRequested = true;
  return p.routerSelectIndex != -1;
}

bool RouterSelectDialog::Cancel() {
  s_.doc.routing = saved_;
  return s_.doc.routing.routerSelectIndex != -1;
}

bool ChooseRouter(Session& s) {
  const auto& entries = s.settings.routers.entries;
  if (entries.size() != 1) return false;
  TakeEntry(s.doc.routing, entries[0], 0);
  s.settings.routers.current = 0;
  s.settings.plotterName = entries[0].name;
  return true;
}

MaterialSizeDialog::MaterialSizeDialog(Session& session)
    : s_(session), du_(DisplayUnitsOf(session.settings)) {
  Document& doc = s_.doc;
  if (std::fabs(doc.materialHeightInches) <= 1e-6 || std::fabs(doc.materialLengthInches) <= 1e-6)
    ReadMaterialSize(s_.prog, s_.settings.metric, doc.materialHeightInches, doc.materialLengthInches);
  savedHeight_ = doc.materialHeightInches;
  savedLength_ = doc.materialLengthInches;
  Show(kMaterialHeightField);
  Show(kMaterialLengthField);
}

double& MaterialSizeDialog::ValueOf(int field) {
  return field == kMaterialHeightField ? s_.doc.materialHeightInches : s_.doc.materialLengthInches;
}

const std::string& MaterialSizeDialog::Text(int field) const {
  return field == kMaterialHeightField ? heightText_ : lengthText_;
}

void MaterialSizeDialog::SetText(int field, std::string text) {
  (field == kMaterialHeightField ? heightText_ : lengthText_) = std::move(text);
}

void MaterialSizeDialog::Show(int field) {
  (field == kMaterialHeightField ? heightText_ : lengthText_) = FormatFixed3(LengthToDisplay(ValueOf(field), du_));
}

bool MaterialSizeDialog::CheckField(int field) {
  const std::string& text = Text(field);
  const bool number = IsRealText(text);
  const double inches = number ? LengthFromDisplay(NumberOfText(text), du_) : 0.0;
  const bool good = number && std::isfinite(inches) && inches >= kSmallestMaterialInches;
  if (good) ValueOf(field) = inches;
  Show(field);
  if (!good) s_.services.Beep();
  return good;
}

bool MaterialSizeDialog::Ok() {
  BuildMaterialBox(s_, true);
  s_.doc.useMaterial = true;
  s_.shell.menu.Check(cmd::kUseMaterial, true);
  return true;
}

bool MaterialSizeDialog::Cancel() {
  s_.doc.materialHeightInches = savedHeight_;
  s_.doc.materialLengthInches = savedLength_;
  return false;
}

bool MaterialSizeDialog::Preference() {
  if (!AskPreference(s_.services, kSaveMaterialQuestion)) return false;
  const std::string section = StringById(kMaterialSizeSection);
  bool ok = s_.WriteProgramString(section, "Height", DoubleText(s_.doc.materialHeightInches));
  ok = s_.WriteProgramString(section, "Length", DoubleText(s_.doc.materialLengthInches)) && ok;
  return ok;
}

}  // namespace orv
