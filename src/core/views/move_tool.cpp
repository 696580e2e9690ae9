/*
 * Carries a move from the first press to the second. StartMove turns the selection into polylines
 * in logical units, using AM_MARK as a passing note of which records to leave out. While the mouse
 * moves, only the transform changes, and MovedFeedbackLines maps the unchanged polylines afresh
 * for each picture. FinishMove builds the same kind of matrix from the same two pixels, but in
 * world units, and applies it to the stored points of duplicated records. The drag's phase decides
 * whether mouse positions count.
 */
#include "views/move_tool.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "base/services.h"
#include "edit/editing.h"
#include "geometry/segment_clipper.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"
#include "toolpaths/generation.h"
#include "views/record_polylines.h"

namespace orv {

namespace {

// The art window draws polylines of at most this many points.
constexpr size_t kDrawPolylinePoints = 1600;

bool IsFinishPath(uint8_t type) { return type >= 10 && type <= 18; }
bool IsCleanoutPath(uint8_t type) { return type == PT_CLEAN_LINE || type == PT_CLEAN_FINISH; }
bool IsInlayShoulder(uint8_t type) { return type >= 7 && type <= 9; }
bool IsBasicPath(uint8_t type) { return type >= 1 && type <= 6; }

// A handle that yields no record is passed over, so callers may hand in a path's source unchecked.
void Mark(HandleHeap& heap, ObjectHandle h) {
  if (auto r = RecordOf(heap, h)) r->SetAttr(static_cast<uint8_t>(r->Attr() | AM_MARK));
}

template <typename F>
void ForEachRecord(ObjectLists& lists, uint16_t kind, F f) {
  const uint32_t n = lists.ListOf(kind)->count;
  // The count is taken once, so records that `f` might append to the list are not visited.
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle h = lists.At(kind, i);
    if (auto r = RecordOf(lists.heap, h)) f(h, *r);
  }
}

bool LiveSelected(const RecordRef& r) { return r.Has(OF_SELECTED) && !r.Has(OF_DELETED); }

// The coordinates of a node's point (0) or of its control points (1, 2).
std::pair<int16_t*, int16_t*> PointOf(Node& n, int which) {
  if (which == 1) return {&n.c1x, &n.c1y};
  if (which == 2) return {&n.c2x, &n.c2y};
  return {&n.x, &n.y};
}

// Maps every point of one record through `m` in world units. The point
// operation may make the record coarser on the way (its scales grow and
// every stored point shrinks), so each point is read afresh.
void MoveRecordPoints(HandleHeap& heap, ObjectHandle h, const Matrix& m) {
  // This copy serves only for the node offsets and the curve test; its coordinates go stale as
  // soon as a point operation rescales the record.
  const std::vector<Node> nodes = ReadNodes(heap.Bytes(h));
  if (nodes.empty()) return;
  for (const Node& walked : nodes) {
    for (int which = 0; which < (walked.IsCurve() ? 3 : 1); ++which) {
      RecordRef r(heap.Data(h));
      Node n = r.NodeAt(walked.offset);
      auto [px, py] = PointOf(n, which);
      // Local to world, through `m`, then back to local. With scale 2 and offset 100, local 50 is
      // world 200; a shift of 30 gives 230, which is local 65 again.
      const PointXY w = MatApplyCopy(m, *px * r.XScale() + r.XOffset(), *py * r.YScale() + r.YOffset());
      double lx = (w.x - r.XOffset()) / r.XScale(), ly = (w.y - r.YOffset()) / r.YScale();
      AdjustMovedPoint(heap, h, lx, ly);
      // The record is fetched and the node read again because the adjustment may have rescaled it.
      // Storing the earlier copy `n` would put the node's other points back in the old scale.
      RecordRef after(heap.Data(h));
      Node moved = after.NodeAt(walked.offset);
      auto [mx, my] = PointOf(moved, which);
      *mx = RoundToInt16(lx);
      *my = RoundToInt16(ly);
      after.StoreNode(moved);
    }
  }
  RecordRef r(heap.Data(h));
  Node first = r.NodeAt(nodes.front().offset);
  // Each point was rounded by itself, perhaps at different scales, so the two ends of a closed
  // contour could come out a unit apart; copying the last point keeps them equal.
  if ((first.flags & NF_CONTOUR_MASK) != CONTOUR_OPEN) {
    const Node last = r.NodeAt(nodes.back().offset);
    first.x = last.x;
    first.y = last.y;
    r.StoreNode(first);
  }
  // The code is worked out from the record in the heap, so the closing point has to be stored
  // before this. Only the contour bits of the flags are replaced.
  const uint8_t code = ContourCode(heap, h);
  first.flags = static_cast<uint8_t>((first.flags & ~NF_CONTOUR_MASK) | code);
  RecordRef(heap.Data(h)).StoreNode(first);
  UpdateExtents(heap, h);
}

PointXY ToWorld(const Document& doc, const ArtView& view, PixelPoint p) {
  const LogicalPoint l = DeviceToLogical(view, p.x, p.y);
  return MatApplyCopy(doc.layout.viewInverse, l.x, l.y);
}

void ResetTransform(MoveTransform& t) {
  t.angleDegrees = 0;
  t.xFactor = 1;
  t.yFactor = 1;
}

}  // namespace

void MarkMoveHighlights(ObjectLists& lists) {
  HandleHeap& heap = lists.heap;
  ForEachRecord(lists, kPathList, [&](ObjectHandle h, RecordRef r) {
    if (!LiveSelected(r) || (r.Attr() & AM_MARK)) return;
    const uint8_t type = r.Type();
    const ObjectHandle source = r.Source(), group = r.Group();
    if (IsDerivedPath(type)) Mark(heap, source);
    if (IsFinishPath(type) || IsCleanoutPath(type)) Mark(heap, h);
    if (!IsInlayShoulder(type)) return;
    // Source and group must both agree, so basic paths of the same shape from another group are
    // not marked.
    ForEachRecord(lists, kPathList, [&](ObjectHandle other, RecordRef o) {
      if (IsBasicPath(o.Type()) && o.Source() == source && o.Group() == group) Mark(heap, other);
    });
  });
}

// Walks everything rather than the selection, since marks may sit on source shapes and basic paths
// that are not selected themselves.
void ClearMoveHighlights(ObjectLists& lists) {
  for (uint16_t kind : {kDesignList, kPathList})
    ForEachRecord(lists, kind,
                  [](ObjectHandle, RecordRef r) { r.SetAttr(static_cast<uint8_t>(r.Attr() & ~AM_MARK)); });
}

// Relies on MarkMoveHighlights having run just before: without the marks, records shown as
// highlights would be carried along too.
MoveFeedback CollectMoveFeedback(Document& doc, const ArtView& view) {
  MoveFeedback out;
  ObjectLists& lists = doc.lists;
  const int flatness = ArtFlatness(view);
  for (uint16_t kind : {kDesignList, kPathList}) {
    ForEachRecord(lists, kind, [&](ObjectHandle h, RecordRef r) {
      if (!LiveSelected(r) || !r.Has(OF_VISIBLE) || (r.Attr() & AM_MARK)) return;
      if (r.Type() == PT_MATERIAL_BOX && !doc.useMaterial) return;
      const std::span<const uint8_t> bytes = lists.heap.Bytes(h);
      if (!IsWellFormedRecord(bytes)) return;
      WalkRecordPolylines(bytes, doc.layout.viewMatrix, flatness, kDrawPolylinePoints,
                          [&](std::span<const LogicalPoint> line) {
                            // Points of all records lie in one flat array, and the count pushed
                            // beside them is the only boundary between polylines, so the two must
                            // grow together.
                            out.points.insert(out.points.end(), line.begin(), line.end());
                            out.counts.push_back(static_cast<uint32_t>(line.size()));
                          });
    });
  }
  return out;
}

// The press point lands on `c` whatever the angle and factors. With s (10, 0), c (100, 50), no
// turn and an x factor of -1, the point (15, 0) becomes (5, 0), then (-5, 0), then (95, 50).
// Scaling after turning makes the mirror axes those of the picture, not of the turned shape.
Matrix MoveMatrix(const MoveTransform& t, PointXY s, PointXY c) {
  Matrix m;
  MatIdentity(m);
  MatTranslate(m, -s.x, -s.y);
  MatRotate(m, t.angleDegrees, 1);
  MatScale(m, t.xFactor, t.yFactor);
  MatTranslate(m, c.x, c.y);
  return m;
}

std::vector<std::vector<PointXY>> MovedFeedbackLines(const MoveFeedback& feedback, const MoveTransform& t,
                                                     const ArtView& view) {
  const LogicalPoint s = DeviceToLogical(view, t.press.x, t.press.y);
  const LogicalPoint c = DeviceToLogical(view, t.current.x, t.current.y);
  const Matrix m = MoveMatrix(t, {static_cast<double>(s.x), static_cast<double>(s.y)},
                              {static_cast<double>(c.x), static_cast<double>(c.y)});
  ClipWindow clip;
  const ViewRect& v = view.view;
  // ClipWindow gets its corners in ascending order even if an extent is negative.
  clip.SetClipWindow(
      std::min<double>(v.originX, v.originX + v.extentX), std::min<double>(v.originY, v.originY + v.extentY),
      std::max<double>(v.originX, v.originX + v.extentX), std::max<double>(v.originY, v.originY + v.extentY));
  auto moved = [&](LogicalPoint p) {
    const PointXY q = MatApplyCopy(m, p.x, p.y);
    return PointXY{std::trunc(q.x), std::trunc(q.y)};
  };

  std::vector<std::vector<PointXY>> out;
  std::vector<PointXY> line;
  auto flush = [&] {
    // Clipping can leave a single point or none, which is no line; the clear makes `line` usable
    // again after the move.
    if (line.size() >= 2) out.push_back(std::move(line));
    line.clear();
  };
  size_t at = 0;
  for (uint32_t count : feedback.counts) {
    // `at` never exceeds the number of points, so the subtraction cannot wrap; a count that
    // reaches past the end stops the walk. Collected counts are at least 2, as the walker hands
    // over nothing shorter.
    if (count > feedback.points.size() - at) break;
    PointXY prev = moved(feedback.points[at]);
    for (uint32_t i = 1; i < count; ++i) {
      const PointXY next = moved(feedback.points[at + i]);
      double x1 = prev.x, y1 = prev.y, x2 = next.x, y2 = next.y;
      // Clipping changes the four coordinates in place. An outline that leaves the view and
      // returns thus yields two lines, with no stroke along the edge between them.
      if (clip.ClipSegment(kClipInPlace, x1, y1, x2, y2) & kClipOutside) {
        flush();
      } else {
        // A segment that does not go on from where the line ended (its start
        // was clipped) begins a line of its own.
        if (line.empty() || !(line.back() == PointXY{x1, y1})) {
          flush();
          line.push_back({x1, y1});
        }
        line.push_back({x2, y2});
      }
      // The unclipped point is kept; going on from the clipped end would bend the next segment.
      prev = next;
    }
    flush();
    at += count;
  }
  return out;
}

ArtRepaint StartMove(MoveDrag& drag, MoveTransform& t, Document& doc, EditState& edit, Services& services,
                     const ArtView& view, PixelPoint at) {
  WaitCursor wait(services);
  // Press and current point are equal and the transform is reset, so the first picture lies on the
  // outlines where they were.
  t.press = at;
  t.current = at;
  t.lastMouse = at;
  ResetTransform(t);
  drag.phase = MovePhase::kStarting;
  Commit(doc, edit);
  MarkMoveHighlights(doc.lists);
  drag.feedback = CollectMoveFeedback(doc, view);
  // The highlights stay on the screen as the selection is drawn; the marks
  // have done their work.
  ClearMoveHighlights(doc.lists);
  edit.repaintRequested = true;
  return ArtRepaint::kFull;
}

bool MoveToolMouseMove(MoveDrag& drag, MoveTransform& t, PixelPoint at) {
  t.lastMouse = at;
  // A move before the first paint counts as well: only where the mouse is
  // matters, and the paint shows it.
  if (drag.phase == MovePhase::kIdle) return false;
  t.current = at;
  return true;
}

void ApplyMoveToSelection(ObjectLists& lists, const Matrix& worldMove) {
  for (uint16_t kind : {kDesignList, kPathList}) {
    ForEachRecord(lists, kind, [&](ObjectHandle h, RecordRef r) {
      if (!LiveSelected(r)) return;
      r.Set(OF_VISIBLE | OF_REDRAW);
      // A malformed record still gets its flags above, but its points stay as they are.
      if (IsWellFormedRecord(lists.heap.Bytes(h))) MoveRecordPoints(lists.heap, h, worldMove);
    });
  }
}

ArtRepaint FinishMove(MoveDrag& drag, MoveTransform& t, Document& doc, EditState& edit, Services& services,
                      const ArtView& view) {
  WaitCursor wait(services);
  drag.phase = MovePhase::kIdle;
  drag.feedback = {};
  ObjectLists& lists = doc.lists;
  // Both pixels are converted before EndEdit, which may rebuild the layout whose inverse matrix is
  // used here.
  const PointXY s = ToWorld(doc, view, t.press);
  const PointXY c = ToWorld(doc, view, t.current);
  // Duplicating comes first, so that the live selected records found by the next call are the
  // copies and the originals keep their points for Undo.
  DuplicateSelection(doc);
  ApplyMoveToSelection(lists, MoveMatrix(t, s, c));
  // Negative only when exactly one axis is mirrored. Both factors at -1 give a product of 1: that
  // is a half turn, which keeps the direction of the contours.
  if (t.xFactor * t.yFactor < 0) {
    // Mirrored: the copies are turned round so that they cut as before.
    ReverseNewPaths(lists.heap, lists.design.block);
    ReverseNewPaths(lists.heap, lists.path.block);
  }
  // The selection is what tells the move which records to take, and the factors are still needed
  // for the mirror test, so both are cleared only now.
  DeselectEverything(lists, edit);
  ResetTransform(t);
  EndEdit(doc, edit, cmd::kMoveTool, SelectionEntries::kGreyed);
  return edit.zoom.Zoomed() ? ArtRepaint::kPartial : ArtRepaint::kFull;
}

}  // namespace orv
