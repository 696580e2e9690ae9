#include "edit/repeats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <vector>

#include "base/services.h"
#include "base/string_table.h"
#include "edit/editing.h"
#include "model/record_extents.h"

namespace orv {
namespace {

constexpr const char* kSection = "RepeatInfo";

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

}  // namespace

uint32_t CountLiveSelected(const ObjectLists& lists) {
  return static_cast<uint32_t>(LiveSelected(lists, kDesignList).size() +
                               LiveSelected(lists, kPathList).size());
}

namespace {

double ReadValue(const IniFile& prog, const char* key) {
  const std::string text = prog.ReadString(kSection, key, "0.1");
  return IsRealText(text) ? NumberOfText(text) : 0.1;
}

uint16_t ReadCount(const IniFile& prog, const char* key) {
  return static_cast<uint16_t>(
      std::clamp(prog.ReadInt(kSection, key, 1), 1, static_cast<int>(kMaxRepeatRecords)));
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

RepeatSettings ReadRepeatSettings(const Program& program) {
  const IniFile& prog = program.prog;
  const bool metric = program.settings.metric;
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

bool WriteRepeatSettings(Program& program, const RepeatSettings& r) {
  const bool metric = program.settings.metric;
  bool ok = program.WriteProgramString(kSection, "gap", r.GapMode() ? "1" : "0");
  ok &= program.WriteProgramString(kSection, "diagonal", (r.flags & kRepeatDiagonal) ? "1" : "0");
  ok &= program.WriteProgramString(kSection, "xrepeats", std::to_string(r.xRepeats));
  ok &= program.WriteProgramString(kSection, "yrepeats", std::to_string(r.yRepeats));
  ok &= program.WriteProgramString(kSection, metric ? "xvaluem" : "xvalue", DecimalText(r.xValueInches));
  ok &= program.WriteProgramString(kSection, metric ? "yvaluem" : "yvalue", DecimalText(r.yValueInches));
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

bool RepeatSelection(Document& doc, EditState& shell, Services& services, const RepeatSettings& settings) {
  ObjectLists& lists = doc.lists;
  const uint32_t count = CountLiveSelected(lists);
  if (count == 0 || settings.xRepeats == 0 || settings.yRepeats == 0) return false;
  if (uint64_t{count} * settings.xRepeats * settings.yRepeats > kMaxRepeatRecords) return false;

  WaitCursor wait(services);
  Commit(doc, shell);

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

  DeleteSelection(doc);
  for (uint32_t i = 0; i < lists.group.count; ++i)
    if (auto g = GroupOf(heap, lists.At(kGroupList, i))) g->Clear(GF_MARK);
  shell.panelSelection = StringById(803);  // "All"
  DeselectAll(lists, kDesignList);
  DeselectAll(lists, kPathList);
  EndEdit(doc, shell, cmd::kRepeat, SelectionEntries::kGreyed);
  return true;
}

}  // namespace orv
