#pragma once
// The move tool: the first press takes up the selection, the mouse and the
// move keys carry, turn and mirror it (the art window shows the selected
// outlines where they would go), the second press puts down moved copies
// and keeps the records as they were for Undo.
#include <cstdint>
#include <vector>

#include "geometry/transform.h"
#include "views/art_view.h"
#include "views/move_transform.h"
#include "views/selection.h"

namespace orv {

struct Document;
struct EditState;
struct ObjectLists;
class Services;

// The outlines of the selection as they were when the move started, logical
// units: counts[i] points of `points` make the i-th polyline.
struct MoveFeedback {
  std::vector<LogicalPoint> points;
  std::vector<uint32_t> counts;
};

enum class MovePhase {
  kIdle,
  kStarting,  // pressed; the art window's next paint begins the drag (PaintArtScene)
  kDragging,  // until the second press; commands wait meanwhile
};

struct MoveDrag {
  MovePhase phase = MovePhase::kIdle;
  MoveFeedback feedback;
};

// Sets AM_MARK on the records that the start of a move shows as highlights
// where they are rather than carries in the feedback: the source shapes of
// selected derived paths, selected finish and cleanout paths themselves,
// and beside a selected inlay shoulder the basic paths of its shape and run.
void MarkMoveHighlights(ObjectLists& lists);
// Clears AM_MARK on every record of both lists.
void ClearMoveHighlights(ObjectLists& lists);

// The polylines of the live, visible, selected records without AM_MARK, in
// drawing order, as the art window draws them.
MoveFeedback CollectMoveFeedback(Document& doc, const ArtView& view);

// p -> c + R(p - s): translate by -s, turn by the transform's angle, scale
// by its factors, translate by +c.
Matrix MoveMatrix(const MoveTransform& t, PointXY s, PointXY c);

// The feedback carried by the transform from its press point to its current
// point (both pixels, taken to logical units through `view`), each point
// truncated to whole logical units, the segments clipped to the view. What
// the art window draws over the scene while dragging.
std::vector<std::vector<PointXY>> MovedFeedbackLines(const MoveFeedback& feedback, const MoveTransform& t,
                                                     const ArtView& view);

// First press: the transform starts afresh at the press, the document is
// committed and the feedback collected from the selection less its
// highlights (the marks go again once it is collected). Asks for a full
// repaint, after which the drag is under way.
ArtRepaint StartMove(MoveDrag& drag, MoveTransform& t, Document& doc, EditState& edit, Services& services,
                     const ArtView& view, PixelPoint at);
// The mouse moved: it is remembered for the move keys and, during a move,
// becomes the current point. True when the feedback is to be drawn anew.
bool MoveToolMouseMove(MoveDrag& drag, MoveTransform& t, PixelPoint at);

// Moves every live selected record of both lists by `worldMove` (world
// units): node and control points, the first node of a closed contour set
// to its last, the contour code and the boxes recomputed. The records are
// marked visible and for redraw.
void ApplyMoveToSelection(ObjectLists& lists, const Matrix& worldMove);

// Second press: the selected records are replaced by moved copies (the
// originals stay, deleted, for Undo), mirrored paths reversed so they cut as
// before, everything deselected; the move becomes the command Undo takes
// back, and extents and layout follow (later, while zoomed). The transform
// is reset. Asks for a full repaint, or a partial one while zoomed.
ArtRepaint FinishMove(MoveDrag& drag, MoveTransform& t, Document& doc, EditState& edit, Services& services,
                      const ArtView& view);

}  // namespace orv
