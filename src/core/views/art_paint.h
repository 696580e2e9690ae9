#pragma once
// The art window's paint pass: the shapes, then the tool paths, then the
// cutlines, the panel numbers and the start and end markers, drawn through a
// small canvas. The pass decides what is drawn, in which colour and where;
// the canvas only puts it on a picture. The marks (markers, cutlines, panel
// numbers) are handed over as data, for the front end to draw above its
// picture of the records.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/routing_params.h"
#include "views/art_view.h"
#include "views/move_tool.h"
#include "views/move_transform.h"  // PixelPoint: pixels of the drawing area, y down
#include "views/record_polylines.h"

namespace orv {

struct Document;
struct Program;

// What kind of paint comes next; program-wide, set by the commands and
// tools, cleared by the pass that carries them out.
struct PaintSwitches {
  bool fullRepaint = false;     // every visible record, not only those in the damaged area
  bool partialRepaint = false;  // only the records marked OF_REDRAW
  bool zoomRepaint = false;     // the first paint of a zoomed view
  bool scrolled = false;        // the view was scrolled since the last paint
};

// Something drawn above the records.
struct ArtMark {
  enum Kind : uint8_t { kStartMarker, kEndMarker, kCutline, kPanelNumber };
  Kind kind = kStartMarker;
  uint32_t colour = 0;  // red | green << 8 | blue << 16
  // Polylines in pixels: the marker's strokes, the cutline. Empty for a number.
  std::vector<std::vector<PixelPoint>> strokes;
  // The panel number ("%3d") and the lower left corner of its box; the
  // marker's centre.
  std::string text;
  PixelPoint at;
};

// The colours the pass draws with that the settings do not give.
inline constexpr uint32_t kEraseColour = 0xFFFFFF;  // white
inline constexpr uint32_t kStartMarkerColour = 0 | 255u << 8 | 17u << 16;
inline constexpr uint32_t kEndMarkerColour = 255;
inline constexpr uint32_t kPanelNumberColour = 0;

// A polyline handed to the canvas holds at most this many points; a longer
// outline goes on in a new one from the last point.
inline constexpr size_t kPaintPolylinePoints = 1600;

class ArtCanvas {
 public:
  virtual ~ArtCanvas() = default;
  // The colour of the one-pixel pen the next polylines are drawn with.
  virtual void SetPen(uint32_t colour) = 0;
  // A polyline in logical units; the canvas maps them with the view.
  virtual void Polyline(std::span<const LogicalPoint> points) = 0;
  virtual void Mark(const ArtMark& mark) = 0;
  // Width (x) and height (y) in pixels of `text` as the panel numbers are drawn.
  virtual PixelPoint TextBox(std::string_view text) = 0;
};

struct PaintHooks {
  // Called before each record: gives the front end its chance to run other
  // work, and says whether an Escape press was waiting (and takes it). True
  // stops the drawing of the current list.
  std::function<bool()> takeEscape;
};

struct PaintOutcome {
  bool stopped = false;  // Escape stopped a list; what was drawn stays
  // A fault ended the pass: `again` is to be painted anew, the switches are
  // left as they were.
  bool failed = false;
  DeviceRect again;
};

// The empty rectangle: nothing is painted.
constexpr bool IsEmpty(const DeviceRect& r) { return r.right < r.left || r.bottom < r.top; }

// One paint of the art window into `damaged` (pixels, edges included):
// the records in list order, culled by their stored boxes (all of them in a
// full repaint), then the marks unless only changed records are drawn. While
// a move is dragged only the shapes are drawn (the move tool shows the rest
// as its feedback); a move just started is dragged from this paint on. Sets
// and clears the records' OF_PAINTED, OF_REDRAW and OF_ERASE as it goes, and
// the switches at the end.
PaintOutcome PaintArtScene(Document& doc, const Program& program, const ArtView& view,
                           PaintSwitches& switches, MovePhase& move, const DeviceRect& damaged,
                           ArtCanvas& canvas, const PaintHooks& hooks = {});

// The mark of one cutline: the end of `band` across the job box,
// horizontal for a row band, vertical for a column band. For the cutline
// being placed or dragged.
ArtMark CutlineArtMark(const Document& doc, const ArtView& view, const PanelBand& band);

}  // namespace orv
