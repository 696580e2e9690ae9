#include "edit/repeats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "edit/editing.h"
#include "app/session.h"
#include "base/string_table.h"
#include "model/record_extents.h"

namespace orv {
namespace {

constexpr const char* kSection = "RepeatInfo";
constexpr int kSavePreferencesCaption = 2005;
constexpr int kSavePreferencesQuestion = 2006;
constexpr int kXGapLabel = 2007, kYGapLabel = 2008, kXDistanceLabel = 2009, kYDistanceLabel = 2010;
constexpr double kTolerance = 1e-6;

bool IsLiveSelected(const HandleHeap& heap, ObjectHandle h) {
  if (heap.Size(h) < rec::kHeaderSize) return false;
  const uint8_t state = heap.Data(h)[rec::kState];
  return (state & OF_SELECTED) && !(state & OF_DELETED);
}

std::vector<ObjectHandle> LiveSelected(const ObjectLists& lists, uint16_t kind) {
  std::vector<ObjectHandle> out;
  const uint32_t n = lists.ListOf(kind)->count;
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle h = lists.At(kind, i);
    if (IsLiveSelected(lists.heap, h)) out.push_back(h);
  }
  return out;
}

uint32_t CountLiveSelected(const ObjectLists& lists) {
  return static_cast<uint32_t>(LiveSelected(lists, kDesignList).size() + LiveSelected(lists, kPathList).size());
}

double ReadValue(const IniFile& prog, const char* key) {
  const std::string text = prog.ReadString(kSection, key, "0.1");
  return IsRealText(text) ? NumberOfText(text) : 0.1;
}

uint16_t ReadCount(const IniFile& prog, const char* key) {
  return static_cast<uint16_t>(std::clamp(prog.ReadInt(kSection, key, 1), 1, static_cast<int>(kMaxRepeatRecords)));
}

// Decimal text without an exponent, which the number fields would refuse.
std::string DecimalText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", value);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// World units, truncated and kept within the offsets' range.
int32_t ToOffset(double world) {
  if (!(world > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(world < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(world);
}

// A copy of a record's used bytes, shifted by (dx, dy) world units, appended
// to its list. 0 when memory is short.
ObjectHandle CopyShifted(ObjectLists& lists, uint16_t kind, ObjectHandle original, double dx, double dy) {
  HandleHeap& heap = lists.heap;
  const size_t used = std::min<size_t>(LoadU16(heap.Data(original) + rec::kUsedSize), heap.Size(original));
  if (used < rec::kHeaderSize) return 0;
  const ObjectHandle c = heap.Alloc(used);
  if (!c) return 0;
  std::copy_n(heap.Data(original), used, heap.Data(c));
  RecordRef r(heap.Data(c));
  r.SetAllocSize(static_cast<uint16_t>(used));
  // The same sum as (offset / 1000 + d inches) * 1000, without the round
  // trip through inches that can lose a unit.
  r.SetXOffset(ToOffset(r.XOffset() + dx));
  r.SetYOffset(ToOffset(r.YOffset() + dy));
  r.Set(OF_NEW | OF_VISIBLE | OF_REDRAW);
  if (!AppendToList(lists, kind, c)) {
    heap.Free(c);
    return 0;
  }
  return c;
}

bool MemberListHas(const HandleHeap& heap, ObjectHandle list, ObjectHandle h) {
  const uint32_t n = HandleCount(heap, list);
  for (uint32_t i = 0; i < n; ++i)
    if (HandleAt(heap, list, i) == h) return true;
  return false;
}

// Adds a shape copy to the member list of a path copy's group. The first
// change of a group in this command saves its list for Undo.
void AddMember(ObjectLists& lists, ObjectHandle group, ObjectHandle shape) {
  HandleHeap& heap = lists.heap;
  auto g = GroupOf(heap, group);
  if (!g) return;
  const ObjectHandle members = g->MemberList();
  if (MemberListHas(heap, members, shape)) return;  // two paths of one shape
  if (!g->Has(GF_MARK)) {
    if (members && !g->SavedMemberList()) {
      const size_t size = heap.Size(members);
      const ObjectHandle saved = heap.Alloc(size);
      if (!saved) return;  // without a copy for Undo the list stays as it was
      std::copy_n(heap.Data(members), size, heap.Data(saved));
      GroupOf(heap, group)->SetSavedMemberList(saved);
    }
    GroupOf(heap, group)->Set(GF_MARK);
  }
  const ObjectHandle grown = AddToMemberList(heap, members, shape);
  if (grown) GroupOf(heap, group)->SetMemberList(grown);
}

bool IsGroupOf(const ObjectLists& lists, ObjectHandle g) {
  for (uint32_t i = 0; i < lists.group.count; ++i)
    if (lists.At(kGroupList, i) == g) return true;
  return false;
}

}  // namespace

RepeatSettings ReadRepeatSettings(const Session& session) {
  const IniFile& prog = session.prog;
  const bool metric = session.settings.metric;
  RepeatSettings r;
  r.flags = 0;
  if (prog.ReadInt(kSection, "gap", 1) != 0) r.flags |= kRepeatGapMode;
  if (prog.ReadInt(kSection, "diagonal", 1) != 0) r.flags |= kRepeatDiagonal;
  r.xRepeats = ReadCount(prog, "xrepeats");
  r.yRepeats = ReadCount(prog, "yrepeats");
  r.xValueInches = ReadValue(prog, metric ? "xvaluem" : "xvalue");
  r.yValueInches = ReadValue(prog, metric ? "yvaluem" : "yvalue");
  return r;
}

bool WriteRepeatSettings(Session& session, const RepeatSettings& r) {
  const bool metric = session.settings.metric;
  bool ok = session.WriteProgramString(kSection, "gap", r.GapMode() ? "1" : "0");
  ok &= session.WriteProgramString(kSection, "diagonal", (r.flags & kRepeatDiagonal) ? "1" : "0");
  ok &= session.WriteProgramString(kSection, "xrepeats", std::to_string(r.xRepeats));
  ok &= session.WriteProgramString(kSection, "yrepeats", std::to_string(r.yRepeats));
  ok &= session.WriteProgramString(kSection, metric ? "xvaluem" : "xvalue", DecimalText(r.xValueInches));
  ok &= session.WriteProgramString(kSection, metric ? "yvaluem" : "yvalue", DecimalText(r.yValueInches));
  return ok;
}

bool SelectionBoxOf(const ObjectLists& lists, WorldBox& box) {
  bool any = false;
  for (uint16_t kind : {kDesignList, kPathList})
    for (ObjectHandle h : LiveSelected(lists, kind)) {
      WorldBox b;
      if (RecordExtents(lists.heap, h, b)) UniteBoxes(box, b, any);
    }
  return any;
}

RepeatsDialog::RepeatsDialog(Session& session, ObjectHandle selectedShapes)
    : s_(&session), du_(DisplayUnitsOf(session.settings)) {
  // The box of everything that is copied, paths included: the command steps
  // by the same box, so switching the mode keeps the copies where they were.
  SelectionBoxOf(session.doc.lists, box_);
  settings_ = session.keptRepeats ? *session.keptRepeats : ReadRepeatSettings(session);
  settings_.list = selectedShapes;
  count_ = CountLiveSelected(session.doc.lists);
  if (uint64_t{count_} * settings_.xRepeats * settings_.yRepeats > kMaxRepeatRecords) {
    settings_.xRepeats = 1;
    settings_.yRepeats = 1;
  }
  if (count_ > kMaxRepeatRecords) {
    session.services.messageBuffer = std::string(StringById(kTooManyShapesMessage)) + "\n";
    ShowMessage(session.services, 0, -kTooManyShapesMessage, MessageStyle{Buttons::kOk, Icon::kHand});
    result_ = RepeatsResult::kCancel;
  }
  for (RepeatsField f : {RepeatsField::kXRepeats, RepeatsField::kYRepeats, RepeatsField::kXValue, RepeatsField::kYValue})
    Show(f);
}

size_t RepeatsDialog::Index(RepeatsField f) {
  switch (f) {
    case RepeatsField::kXRepeats: return 0;
    case RepeatsField::kYRepeats: return 1;
    case RepeatsField::kXValue: return 2;
    case RepeatsField::kYValue: return 3;
  }
  return 0;
}

double RepeatsDialog::ValueFactor() const { return du_.metric ? du_.Factor() : 1.0; }

void RepeatsDialog::Show(RepeatsField f) {
  char buf[64];
  switch (f) {
    case RepeatsField::kXRepeats: std::snprintf(buf, sizeof buf, "%u", unsigned{settings_.xRepeats}); break;
    case RepeatsField::kYRepeats: std::snprintf(buf, sizeof buf, "%u", unsigned{settings_.yRepeats}); break;
    case RepeatsField::kXValue:
    case RepeatsField::kYValue: {
      const double inches = f == RepeatsField::kXValue ? settings_.xValueInches : settings_.yValueInches;
      std::snprintf(buf, sizeof buf, "%.*f", du_.metric ? 2 : 3, inches * ValueFactor());
      break;
    }
  }
  texts_[Index(f)] = buf;
}

std::string RepeatsDialog::Label(int labelId) const {
  const bool x = labelId == kXValueLabel;
  if (GapMode()) return StringById(x ? kXGapLabel : kYGapLabel);
  return StringById(x ? kXDistanceLabel : kYDistanceLabel);
}

void RepeatsDialog::ChooseRadio(int radioId) {
  const bool toGap = radioId == kGapRadio;
  if (radioId != kGapRadio && radioId != kDistanceRadio) return;
  if (toGap == GapMode()) return;
  const double w = (static_cast<double>(box_.maxX) - box_.minX) * 0.001;
  const double h = (static_cast<double>(box_.maxY) - box_.minY) * 0.001;
  if (toGap) {
    settings_.xValueInches -= w;
    settings_.yValueInches -= h;
    if (settings_.xValueInches < -kTolerance) settings_.xValueInches = 0;
    if (settings_.yValueInches < -kTolerance) settings_.yValueInches = 0;
    settings_.flags = static_cast<uint8_t>(settings_.flags | kRepeatGapMode);
  } else {
    settings_.xValueInches += w;
    settings_.yValueInches += h;
    settings_.flags = static_cast<uint8_t>(settings_.flags & ~kRepeatGapMode);
  }
  Show(RepeatsField::kXValue);
  Show(RepeatsField::kYValue);
}

bool RepeatsDialog::Refuse(RepeatsField f) {
  s_->services.Beep();
  Show(f);
  selectAllRequest_ = f;
  focusRequest_ = f;
  return false;
}

bool RepeatsDialog::Check(RepeatsField f) {
  focusRequest_.reset();
  selectAllRequest_.reset();
  const std::string& text = texts_[Index(f)];
  switch (f) {
    case RepeatsField::kXRepeats:
    case RepeatsField::kYRepeats: {
      if (!IsIntegerText(text)) return Refuse(f);
      const double b = NumberOfText(text);
      const bool x = f == RepeatsField::kXRepeats;
      const double other = x ? settings_.yRepeats : settings_.xRepeats;
      if (!(b > 0 && b < kMaxRepeatRecords + 1) || b * count_ * other >= kMaxRepeatRecords + 1) return Refuse(f);
      (x ? settings_.xRepeats : settings_.yRepeats) = static_cast<uint16_t>(b);
      return true;
    }
    case RepeatsField::kXValue:
    case RepeatsField::kYValue: {
      if (!IsRealText(text)) return Refuse(f);
      const double inches = NumberOfText(text) / ValueFactor();
      if (!std::isfinite(inches) || inches < -kTolerance) return Refuse(f);
      (f == RepeatsField::kXValue ? settings_.xValueInches : settings_.yValueInches) = inches;
      return true;
    }
  }
  return false;
}

RepeatsResult RepeatsDialog::Repeat() {
  if (result_ != RepeatsResult::kOpen) return result_;
  for (RepeatsField f : {RepeatsField::kXRepeats, RepeatsField::kYRepeats, RepeatsField::kXValue, RepeatsField::kYValue})
    if (!Check(f)) return RepeatsResult::kOpen;
  if (settings_.xRepeats == 1 && settings_.yRepeats == 1) return result_ = RepeatsResult::kCancel;
  s_->keptRepeats = settings_;
  return result_ = RepeatsResult::kRepeat;
}

RepeatsResult RepeatsDialog::Cancel() {
  if (result_ == RepeatsResult::kOpen) result_ = RepeatsResult::kCancel;
  return result_;
}

bool RepeatsDialog::Preferences() {
  const MessageStyle style{Buttons::kOkCancel, Icon::kQuestion, false};
  if (ShowMessage(s_->services, kSavePreferencesCaption, kSavePreferencesQuestion, style) == Answer::kCancel)
    return false;
  return WriteRepeatSettings(*s_, settings_);
}

bool RepeatSelection(Session& session, const RepeatSettings& settings) {
  ObjectLists& lists = session.doc.lists;
  const uint32_t count = CountLiveSelected(lists);
  if (count == 0 || settings.xRepeats == 0 || settings.yRepeats == 0) return false;
  if (uint64_t{count} * settings.xRepeats * settings.yRepeats > kMaxRepeatRecords) return false;

  WaitCursor wait(session.services);
  Commit(session);

  WorldBox box;
  SelectionBoxOf(lists, box);
  double stepX = settings.xValueInches * 1000.0;  // world units
  double stepY = settings.yValueInches * 1000.0;
  if (settings.GapMode()) {
    stepX += static_cast<double>(box.maxX) - box.minX;
    stepY += static_cast<double>(box.maxY) - box.minY;
  }

  HandleHeap& heap = lists.heap;
  const std::vector<ObjectHandle> shapes = LiveSelected(lists, kDesignList);
  const std::vector<ObjectHandle> paths = LiveSelected(lists, kPathList);
  // The newest copy of each shape, for the sources of the path copies.
  std::unordered_map<ObjectHandle, ObjectHandle> newest;
  for (uint32_t i = 0; i < settings.xRepeats; ++i) {
    const double dx = i * stepX;
    for (uint32_t j = 0; j < settings.yRepeats; ++j) {
      const double dy = j * stepY;
      newest.clear();
      for (ObjectHandle s : shapes) {
        const ObjectHandle c = CopyShifted(lists, kDesignList, s, dx, dy);
        if (!c) continue;  // a failed copy is skipped
        RecordRef copy(heap.Data(c));
        copy.SetState(static_cast<uint8_t>(copy.State() ^ OF_SELECTED));
        copy.SetLink(0);
        RecordRef(heap.Data(s)).SetLink(c);
        newest[s] = c;
      }
      for (ObjectHandle p : paths) {
        const ObjectHandle c = CopyShifted(lists, kPathList, p, dx, dy);
        if (!c) continue;
        RecordRef copy(heap.Data(c));
        copy.SetLink(p);
        copy.Clear(OF_SELECTED);
        const auto fresh = newest.find(copy.Source());
        if (fresh == newest.end()) continue;  // its shape stays where it is
        copy.SetSource(fresh->second);
        const ObjectHandle group = copy.Group();
        if (IsGroupOf(lists, group)) AddMember(lists, group, fresh->second);
      }
    }
  }

  DeleteSelection(session);
  for (uint32_t i = 0; i < lists.group.count; ++i)
    if (auto g = GroupOf(heap, lists.At(kGroupList, i))) g->Clear(GF_MARK);
  session.shell.panelSelection = StringById(803);  // "All"
  DeselectAll(lists, kDesignList);
  DeselectAll(lists, kPathList);
  EndEdit(session, cmd::kRepeat, SelectionEntries::kGreyed);
  return true;
}

bool RepeatCommand(Session& session, const std::function<RepeatsResult(RepeatsDialog&)>& runDialog) {
  ObjectLists& lists = session.doc.lists;
  const ObjectHandle list = SelectedSublist(lists.heap, lists.design.block);
  RepeatsResult result = RepeatsResult::kCancel;
  RepeatSettings settings;
  if (list) {
    RepeatsDialog dialog(session, list);
    result = dialog.Result() == RepeatsResult::kOpen ? runDialog(dialog) : dialog.Result();
    settings = dialog.Settings();
    lists.heap.Free(list);  // the block only: it names the selected shapes
  }
  if (result != RepeatsResult::kRepeat || !RepeatSelection(session, settings)) {
    DeselectAll(lists, kDesignList);
    DeselectAll(lists, kPathList);
    session.shell.menu.SetSelectionEntries(false);
    session.shell.repaintRequested = true;
    return false;
  }
  return true;
}

}  // namespace orv
