/*
 * Changes which records are selected by rewriting their state flags. The mouse path runs from
 * press through drag to release on one RubberBand; the release either picks the nearest shape or
 * toggles those inside the band, lets cleanout groups follow, and then updates the menu entries.
 * OF_REDRAW does double duty: it marks records for repainting and tells the group step which ones
 * have already changed. The whole-document commands work on the lists directly and skip the group
 * step.
 */
#include "views/selection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>

#include "base/services.h"
#include "edit/edit_state.h"
#include "geometry/point_segment_distance.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "views/record_polylines.h"

namespace orv {

namespace {

// A hit test walks a record's polylines in pieces of this many points.
constexpr size_t kPickPolylinePoints = 8000;

// Narrowing without the clamp would wrap: 40000 would become -25536 and land on the other side of
// the design, while here it stops at 32767.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The smallest squared distance from `p` to the record's outline, logical
// units; nullopt when the record has no segment.
std::optional<double> OutlineDistanceSq(std::span<const uint8_t> bytes, const Matrix& viewMatrix,
                                        const ArtView& view, LogicalPoint p) {
  // Kept outside the callback because a long outline arrives in several pieces. The inner loop
  // starts at 1, so a piece with a single point adds nothing.
  std::optional<double> best;
  const int16_t px = Clamp16(p.x), py = Clamp16(p.y);
  WalkRecordPolylines(
      bytes, viewMatrix, ArtFlatness(view), kPickPolylinePoints, [&](std::span<const LogicalPoint> line) {
        for (size_t i = 1; i < line.size(); ++i) {
          const double d = PointSegmentDistanceSq(px, py, Clamp16(line[i - 1].x), Clamp16(line[i - 1].y),
                                                  Clamp16(line[i].x), Clamp16(line[i].y));
          if (!best || d < *best) best = d;
        }
      });
  return best;
}

bool IsLive(const RecordRef& r) { return !r.Has(OF_DELETED); }

// Inverts a record's selection and marks it for the partial repaint.
void Invert(RecordRef r) {
  // The XOR flips only the selection bit. A second call on the same record undoes the first, so
  // callers must reach each record once per gesture.
  r.SetState(static_cast<uint8_t>(r.State() ^ OF_SELECTED));
  r.Set(OF_REDRAW);
}

// Every live shape, and every live path but the material box.
template <typename F>
void ForEachSelectable(ObjectLists& lists, F f) {
  for (uint32_t i = 0; i < lists.design.count; ++i)
    if (auto r = RecordOf(lists.heap, lists.At(kDesignList, i)); r && IsLive(*r)) f(*r);
  for (uint32_t i = 0; i < lists.path.count; ++i)
    if (auto r = RecordOf(lists.heap, lists.At(kPathList, i));
        r && IsLive(*r) && r->Type() != PT_MATERIAL_BOX)
      f(*r);
}

}  // namespace

ObjectHandle NearestRecord(ObjectLists& lists, uint16_t kind, const Matrix& viewMatrix, const ArtView& view,
                           int searchDist, PixelPoint at) {
  const HandleList* list = lists.ListOf(kind);
  // Any list other than the shapes and paths gives 0, the same answer as finding nothing.
  if (!list || (kind != kDesignList && kind != kPathList)) return 0;
  const int reach = DevicePixels(view, searchDist);
  // A reach of 6 around (100, 50) gives the square from (94, 44) to (106, 56).
  const DeviceRect square{at.x - reach, at.y - reach, at.x + reach, at.y + reach};
  const LogicalPoint p = DeviceToLogical(view, at.x, at.y);
  ObjectHandle winner = 0;
  double best = std::numeric_limits<double>::infinity();
  for (uint32_t i = 0; i < list->count; ++i) {
    const ObjectHandle h = lists.At(kind, i);
    auto r = RecordOf(lists.heap, h);
    if (!r || !IsLive(*r) || !r->Has(OF_PAINTED)) continue;
    if (r->Type() == PT_DRILL_ALT || r->Type() == PT_MATERIAL_BOX) continue;
    const std::span<const uint8_t> bytes = lists.heap.Bytes(h);
    // The box test spares distant records the costly outline walk. It is also the only limit on
    // reach: a record whose box meets the square can win although its outline lies farther off.
    if (!IsWellFormedRecord(bytes) || !RecordDeviceBox(bytes, viewMatrix, view).Meets(square)) continue;
    // Strictly nearer only: on equal distances the earlier record stays.
    if (const auto d = OutlineDistanceSq(bytes, viewMatrix, view, p); d && *d < best) {
      best = *d;
      winner = h;
    }
  }
  return winner;
}

ObjectHandle PickRecord(ObjectLists& lists, uint16_t kind, const Matrix& viewMatrix, const ArtView& view,
                        int searchDist, PixelPoint at) {
  const ObjectHandle winner = NearestRecord(lists, kind, viewMatrix, view, searchDist, at);
  if (!winner) return 0;
  // Dereferenced unchecked because NearestRecord returns only handles it has itself resolved to a
  // record.
  Invert(*RecordOf(lists.heap, winner));
  ToggleRelated(lists, kDesignList, winner, kPathList);
  return winner;
}

bool SelectInRectangle(ObjectLists& lists, const Matrix& viewMatrix, LogicalPoint a, LogicalPoint b,
                       Services& services) {
  WaitCursor wait(services);
  // Sorting the corners lets the band be dragged in any direction.
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int bottom = std::min(a.y, b.y), top = std::max(a.y, b.y);
  bool changed = false;
  for (uint32_t i = 0; i < lists.design.count; ++i) {
    const ObjectHandle h = lists.At(kDesignList, i);
    auto r = RecordOf(lists.heap, h);
    if (!r || !IsLive(*r) || !r->Has(OF_PAINTED)) continue;
    const Box16 box = r->Box();
    // Box corners go from record units through scale and offset, and then through the view matrix,
    // to the logical units of the band.
    double x1 = box.xmin * r->XScale() + r->XOffset(), y1 = box.ymin * r->YScale() + r->YOffset();
    double x2 = box.xmax * r->XScale() + r->XOffset(), y2 = box.ymax * r->YScale() + r->YOffset();
    // Ordered after the mapping: a mirrored or turned job still has its
    // boxes' low corners at the lower left.
    MatApplyRect(viewMatrix, x1, y1, x2, y2);
    // The whole box must lie inside; touching is enough, so a box starting at 100 passes a left
    // edge of 100.
    if (x1 < left || y1 < bottom || x2 > right || y2 > top) continue;
    Invert(*r);
    ToggleRelated(lists, kDesignList, h, kPathList);
    changed = true;
  }
  return changed;
}

// Works in rounds. The first pass marks groups reached by a changed PT_CLEAN_FINISH path; the
// second toggles each marked group's paths, its unchanged member shapes and the paths of those
// shapes, which may reach further groups. A round that marks nothing ends the loop. It relies on
// OF_REDRAW meaning "changed by this gesture", so a flag left from earlier would count as a
// change.
void PropagateCleanoutGroups(ObjectLists& lists) {
  HandleHeap& heap = lists.heap;
  for (;;) {
    bool marked = false;
    for (uint32_t i = 0; i < lists.path.count; ++i) {
      auto r = RecordOf(heap, lists.At(kPathList, i));
      if (!r || !IsLive(*r) || r->Type() != PT_CLEAN_FINISH || !r->Has(OF_REDRAW)) continue;
      auto g = GroupOf(heap, r->Group());
      if (!g || g->Has(GF_VISITED)) continue;
      // GF_MARK is the work of this round, while GF_VISITED lasts for the whole call. As a visited
      // group is never marked again, groups that reach each other can't keep the loop going.
      g->Set(GF_MARK | GF_VISITED);
      marked = true;
    }
    if (!marked) break;
    for (uint32_t i = 0; i < lists.group.count; ++i) {
      const ObjectHandle gh = lists.At(kGroupList, i);
      auto g = GroupOf(heap, gh);
      if (!g || !g->Has(GF_MARK)) continue;
      ToggleRelated(lists, kGroupList, gh, kPathList);
      const ObjectHandle members = GroupOf(heap, gh)->MemberList();
      const uint32_t n = HandleCount(heap, members);
      for (uint32_t k = 0; k < n; ++k) {
        const ObjectHandle m = HandleAt(heap, members, k);
        auto shape = RecordOf(heap, m);
        // A shape with OF_REDRAW has already been toggled; inverting it again would put back its
        // old selection.
        if (!shape || !IsLive(*shape) || shape->Has(OF_REDRAW)) continue;
        Invert(*shape);
        ToggleRelated(lists, kDesignList, m, kPathList);
      }
      GroupOf(heap, gh)->Clear(GF_MARK);
    }
  }
  // Left set, these flags would make the next call pass over the same groups.
  for (uint32_t i = 0; i < lists.group.count; ++i)
    if (auto g = GroupOf(heap, lists.At(kGroupList, i))) g->Clear(GF_VISITED);
}

bool SelectAll(ObjectLists& lists, EditState& edit, Services& services) {
  if (lists.design.count == 0) {
    edit.menu.SetSelectionEntries(false);
    services.Beep();
    return false;
  }
  bool any = false;
  ForEachSelectable(lists, [&](RecordRef r) {
    // Sets the flag instead of inverting it, so records already selected stay selected.
    r.Set(OF_SELECTED | OF_REDRAW);
    any = true;
  });
  if (any) {
    edit.menu.SetSelectionEntries(true);
  } else {
    services.Beep();
  }
  return any;
}

void ReverseSelection(ObjectLists& lists, EditState& edit) {
  if (lists.design.count == 0) return;
  bool any = false;
  ForEachSelectable(lists, [&](RecordRef r) {
    Invert(r);
    // Read after the inversion, so it reports the new state.
    any = any || r.Has(OF_SELECTED);
  });
  edit.menu.SetSelectionEntries(any);
}

void DeselectEverything(ObjectLists& lists, EditState& edit) {
  DeselectAll(lists, kDesignList);
  DeselectAll(lists, kPathList);
  edit.menu.SetSelectionEntries(false);
}

void SelectToolPress(RubberBand& band, const ArtView& view, PixelPoint at) {
  // The anchor is kept in both units: logical for the rectangle test, pixels for telling a click
  // from a band. The logical one is fixed at the press, with the view of that moment.
  band.anchor = DeviceToLogical(view, at.x, at.y);
  band.anchorPixel = at;
  band.corner = at;
  band.started = true;
}

bool SelectToolDrag(RubberBand& band, PixelPoint at) {
  if (!band.started) return false;
  band.corner = at;
  return true;
}

ArtRepaint SelectToolRelease(RubberBand& band, Document& doc, EditState& edit, Services& services,
                             const ArtView& view, int searchDist, PixelPoint at) {
  if (!band.started) return ArtRepaint::kNone;
  // Cleared before the outcome is known, so a release that selects nothing ends the band as well.
  band.started = false;
  ObjectLists& lists = doc.lists;
  const Matrix& viewMatrix = doc.layout.viewMatrix;
  // Leaving the slop in one direction is enough for a band: with a slop of 4, a move of 4 pixels
  // is still a click and one of 5 is not.
  const int slop = DevicePixels(view, kClickSlopPixels);
  const bool isBand =
      std::abs(at.x - band.anchorPixel.x) > slop || std::abs(at.y - band.anchorPixel.y) > slop;
  const bool changed =
      isBand ? SelectInRectangle(lists, viewMatrix, band.anchor, DeviceToLogical(view, at.x, at.y), services)
             : PickRecord(lists, kDesignList, viewMatrix, view, searchDist, at) != 0;
  if (!changed) {
    services.Beep();
    return ArtRepaint::kNone;
  }
  // Has to run after the click or band has set OF_REDRAW, and before the menu check, because it
  // can change shapes too.
  PropagateCleanoutGroups(lists);
  // Asked afresh because a toggle may just have deselected the last shape.
  edit.menu.SetSelectionEntries(HasLiveSelectedShape(lists));
  edit.repaintRequested = true;
  return ArtRepaint::kPartial;
}

}  // namespace orv
