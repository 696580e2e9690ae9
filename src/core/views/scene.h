#pragma once
// What the art window draws, as plain data for a front end to paint: every
// visible record as move/line/cubic segments in job coordinates (thousandths
// of an inch on the router, y up) with its colour, and the cutlines. The same
// records and colours the SVG drawing shows.
#include <cstdint>
#include <vector>

#include "geometry/bounds.h"

namespace orv {

struct Document;
struct Program;

struct ScenePoint {
  double x = 0, y = 0;
};

struct SceneRecord {
  enum Op : uint8_t { kMove, kLine, kCubic };
  uint8_t type = 0;
  uint32_t colour = 0;  // red | green << 8 | blue << 16; the "Select" colour while selected
  bool selected = false;
  bool open = false;  // an open contour: followed, not gone round
  // A kMove or kLine takes one point, a kCubic three (two controls, the end).
  std::vector<Op> ops;
  std::vector<ScenePoint> points;
};

struct SceneLine {
  ScenePoint from, to;
  uint32_t colour = 0;
};

struct Scene {
  std::vector<SceneRecord> records;  // shapes first, then paths, in list order
  std::vector<SceneLine> cutlines;
  Bounds bounds;  // of everything above; empty for an empty document
};

Scene BuildScene(const Document& doc, const Program& program);

}  // namespace orv
