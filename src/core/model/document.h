#pragma once
// One open document: its lists with their heap, the design header and extents.
#include "model/design_header.h"
#include "model/object_lists.h"

namespace orv {

struct Document {
  ObjectLists lists;
  DesignHeader header;
  DesignExtents extents;
};

}  // namespace orv
