#pragma once
// Selecting with the mouse and the selection commands. Selection lives in
// the records' state flags: what changes gets OF_REDRAW, so that a partial
// repaint draws only that. Tool paths follow the shapes they were made from,
// and the paths and shapes of one cleanout run go together.
//
// Points come in pixels of the art window's drawing area (y down) and are
// taken to logical units through the ArtView; records reach logical units
// through the layout's view matrix. The distances the user judges by eye
// (the search square, a click's slip) are screen pixels, more of the
// drawing area's on a high-density screen.
#include <cstdint>

#include "base/handle_heap.h"
#include "geometry/transform.h"
#include "views/art_view.h"
#include "views/move_transform.h"

namespace orv {

struct Document;
struct EditState;
struct ObjectLists;
class Services;

// What a mouse action asks of the art window.
enum class ArtRepaint {
  kNone,
  kPartial,  // only the records that carry OF_REDRAW
  kFull,     // every visible record
};

// The live painted record of a list (100 or 101) whose outline passes
// nearest the point, among those whose box meets the square of
// `searchDist` screen pixels (DevicePixels) around it; the first in list order on equal
// distances. Drill marks of the second kind and the material box are never
// found. 0 when none.
ObjectHandle NearestRecord(ObjectLists& lists, uint16_t kind, const Matrix& viewMatrix, const ArtView& view,
                           int searchDist, PixelPoint at);

// NearestRecord, with the winner's selection inverted (and OF_REDRAW set)
// and the paths made from it toggled along.
ObjectHandle PickRecord(ObjectLists& lists, uint16_t kind, const Matrix& viewMatrix, const ArtView& view,
                        int searchDist, PixelPoint at);

// Toggles every live painted shape whose box lies inside the rectangle of
// the two corners (logical units, in any order; edges included), and the
// paths made from it. True when any shape changed.
bool SelectInRectangle(ObjectLists& lists, const Matrix& viewMatrix, LogicalPoint a, LogicalPoint b,
                       Services& services);

// Once a click or a band has changed the selection: where it reached the
// outline pass of a cleanout run, the run's other paths and the shapes it
// was made for follow, run by run until nothing more changes.
void PropagateCleanoutGroups(ObjectLists& lists);

// Select All (145): every live shape and every live path but the material
// box. Without any shape in the design it greys the selection entries and
// beeps; it beeps too when no record was live. True when anything was
// selected.
bool SelectAll(ObjectLists& lists, EditState& edit, Services& services);
// Reverse Select (140): inverts the selection of every live shape and of
// every live path but the material box; the selection entries follow
// whether some record became selected.
void ReverseSelection(ObjectLists& lists, EditState& edit);
// Deselects every shape and path and greys the selection entries.
void DeselectEverything(ObjectLists& lists, EditState& edit);

// The select tool's rubber band, from the press to the mouse.
struct RubberBand {
  LogicalPoint anchor;
  PixelPoint anchorPixel;
  PixelPoint corner;  // the band's other corner, pixels
  bool started = false;
};

// A press and release closer than this in both directions is a click;
// screen pixels (DevicePixels).
inline constexpr int kClickSlopPixels = 4;

// Left button down: the band starts at the press.
void SelectToolPress(RubberBand& band, const ArtView& view, PixelPoint at);
// The mouse moved: true when a started band is now to be drawn to `at`.
bool SelectToolDrag(RubberBand& band, PixelPoint at);
// Left button up: a click picks the nearest shape, a band toggles the
// shapes inside it; cleanout runs follow and the selection entries show
// whether a live shape is selected. When nothing changed: a beep and
// kNone. Without a started band nothing happens.
ArtRepaint SelectToolRelease(RubberBand& band, Document& doc, EditState& edit, Services& services,
                             const ArtView& view, int searchDist, PixelPoint at);

}  // namespace orv
