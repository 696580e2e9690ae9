#pragma once
// Cutlines placed and moved by the user: a horizontal cutline at a chosen
// height divides the row band it falls in, and a cutline grabbed in the art
// window is dragged within the limits of the router bed, merging bands when
// it is dragged onto its neighbour.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "layout/job_layout.h"
#include "settings/routing_params.h"

namespace orv {

struct Document;

// Entering cutline placing. A job cut in panels starts at the bottom left
// and ends at the bottom left (paneling type 1, or a job divided already)
// or at the bottom right; when start or end differ they are moved there and
// the job is divided afresh for them. False when the row table is full.
bool BeginCutlinePlacing(Document& doc);

enum class CutlinePlacement {
  kPlaced,
  kOutsideJob,  // not strictly between the job's bottom and top
  kOnCutline,   // on a cutline, or in the overlap of two bands
  kTableFull,
};

// A click while placing, at height y (world units, job coordinates).
CutlinePlacement PlaceCutline(Document& doc, int32_t y);

// A cutline: the end of one band of the rows (a horizontal cutline) or of
// the columns (a vertical one) that has a band after it.
struct CutlineRef {
  PanelAxis axis = PanelAxis::kRows;
  size_t band = 0;
  bool operator==(const CutlineRef&) const = default;
};

// The cutline within `tolerance` of the point (world units, job
// coordinates): the row cutlines by y first, then the column cutlines by x;
// the first found wins. None when the job is a single panel.
std::optional<CutlineRef> FindCutline(const Document& doc, int32_t x, int32_t y, double tolerance);

// The longest band the bed takes on an axis: its height (rows) or length
// (columns), or the job's when the bed has no limit, less twice the border.
int32_t MaxBandLength(const Document& doc, PanelAxis axis);

enum class CutlineDrag {
  kGoesOn,
  kEnded,  // the cutline went (dragged past the job's edge, or one band is
           // left): end the drag with EndCutlineDrag
};

// Drags `cutline` to `at` (world units along its axis). Neither band beside
// it grows beyond MaxBandLength: the cutline stops where one would. Dragged
// onto or past a neighbouring cutline, the two bands become one, and the
// dragged cutline may then be the end of the band below (`cutline` follows).
CutlineDrag DragCutline(Document& doc, CutlineRef& cutline, int32_t at);

// The end of a drag: an axis left with one band has it span the job box.
void EndCutlineDrag(Document& doc);

// Where a cutline is drawn, logical units: across the job box at the band's
// end, horizontal for a row band.
struct CutlineMark {
  bool horizontal = true;
  double at = 0;            // y of a horizontal line, x of a vertical one
  double from = 0, to = 0;  // along the line
};
CutlineMark CutlineMarkOf(const Document& doc, const PanelBand& band);

}  // namespace orv
