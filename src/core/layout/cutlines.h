#pragma once
// Cutlines placed by the user: a horizontal cutline at a chosen height
// divides the row band it falls in, as a click in the art window's cutline
// mode does.
#include <cstdint>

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

}  // namespace orv
