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

struct PanelBoundsResult {
  bool found = false;
  double columnStart = 0, columnEnd = 0, rowStart = 0, rowEnd = 0;  // world units
  unsigned neighbours = 0;  // 1, 2: column band before, after; 4, 8: row band before, after
};

struct MaterialPoint {
  double x = 0, y = 0;  // world units
};

void BuildJobLayout(Document& doc);
// mode -1: counts only; 0: counts and both tables; n > 0: n bands on one
// axis (rows when axisFlag != 0, else columns), only that table filled.
// The caller stores the counts.
PanelCounts DividePanels(Document& doc, int16_t mode, int16_t axisFlag);
PanelBoundsResult PanelBounds(const Document& doc, int panel);
double PanelLength(const Document& doc, int panel);  // inches
double PanelHeight(const Document& doc, int panel);
// which 0: low corner, 1: high corner, 2: size.
MaterialPoint MaterialUsed(const Document& doc, int which);
// 0: the job fits; otherwise the message has been shown and the state names
// the field to correct (1, 3: x repeats; 2, 4: y repeats).
int CheckJobFits(const Document& doc, Services& services);

// The design box of the routing parameters taken from the document.
void TakeDesignBox(Document& doc);
// Builds the layout, divides the panels automatically and stores the
// counts; a division into several panels moves start and end to bottom
// left, and the layout is then built again for them.
void LayoutJob(Document& doc);
// After the document's extents changed (material box, import, generation).
void RecomputeLayout(Document& doc);

}  // namespace orv
