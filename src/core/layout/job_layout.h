#pragma once
// The layout of the job on the router bed: scaled, mirrored and turned,
// bordered, moved so that its start position lies at the router's origin,
// and divided into panels when the bed is too small for it.
#include <cstdint>

#include "model/layout_result.h"

namespace orv {

struct Document;
class Services;

// Position codes of the bordered job box.
enum PositionCode : unsigned {
  kTopLeft = 0,
  kMiddleLeft = 1,
  kBottomLeft = 2,
  kTopCentre = 3,
  kBottomCentre = 4,
  kTopRight = 5,
  kMiddleRight = 6,
  kBottomRight = 7,
};
// An end position on the right leaves the gap to the right of the job.
constexpr bool IsRightPosition(unsigned code) { return code >= kTopRight && code <= kBottomRight; }

struct PanelCounts {
  uint16_t columns = 1;
  uint16_t rows = 1;
};

// Bits of PanelBoundsResult::neighbours: which sides of a panel border
// another panel.
enum PanelNeighbour : unsigned {
  kColumnBefore = 1,
  kColumnAfter = 2,
  kRowBefore = 4,
  kRowAfter = 8,
};

struct PanelBoundsResult {
  bool found = false;
  double columnStart = 0, columnEnd = 0, rowStart = 0, rowEnd = 0;  // world units
  unsigned neighbours = 0;                                          // PanelNeighbour bits
};

struct MaterialPoint {
  double x = 0, y = 0;  // world units
};

enum class PanelAxis {
  kColumns,
  kRows,
};

void BuildJobLayout(Document& doc);
// How many bed-sized bands cover the laid-out job on each axis; the tables
// are left as they are.
PanelCounts CountPanels(const Document& doc);
// Counts the bands and fills both band tables. Several panels move start and
// end to bottom left. The caller stores the counts.
PanelCounts DividePanels(Document& doc);
// Divides one axis into `bands` equal bands (1 to 90) and fills only its
// table; the other axis is counted but its table left as it is. Start and
// end move as above.
PanelCounts DividePanels(Document& doc, PanelAxis axis, uint16_t bands);
PanelBoundsResult PanelBounds(const Document& doc, int panel);
double PanelLength(const Document& doc, int panel);  // inches
double PanelHeight(const Document& doc, int panel);

enum class MaterialMeasure {
  kLowCorner,
  kHighCorner,
  kSize,
};
MaterialPoint MaterialUsed(const Document& doc, MaterialMeasure measure);

// What CheckJobFits found; each state but kFits names the repeats field to
// correct.
enum class JobFit {
  kFits,
  kXRepeats,            // too many for the bed, or x repeats with panels
  kYRepeats,            // too many for the bed, or y repeats with panels
  kLongerThanMaterial,  // the x repeats to correct
  kHigherThanMaterial,  // the y repeats to correct
};
constexpr bool CorrectsXRepeats(JobFit fit) {
  return fit == JobFit::kXRepeats || fit == JobFit::kLongerThanMaterial;
}
// Anything but kFits: the message has been shown.
JobFit CheckJobFits(const Document& doc, Services& services);

// The design box of the routing parameters taken from the document.
void TakeDesignBox(Document& doc);
// Builds the layout, divides the panels automatically and stores the
// counts; a division into several panels moves start and end to bottom
// left, and the layout is then built again for them.
void LayoutJob(Document& doc);
// After the document's extents changed (material box, import, generation).
void RecomputeLayout(Document& doc);

}  // namespace orv
