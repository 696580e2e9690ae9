#pragma once
// One open document: its lists with their heap, the design header and extents.
#include "model/design_header.h"
#include "model/object_lists.h"

namespace orv {

struct Document {
  ObjectLists lists;
  DesignHeader header;
  DesignExtents extents;
  // "Use Material": the material rectangle and its size in inches.
  bool useMaterial = false;
  double materialHeightInches = 0;
  double materialLengthInches = 0;
};

}  // namespace orv
