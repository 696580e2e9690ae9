#pragma once
// Pocket cleanout by hatching, for the shapes of a generation run.
#include "base/handle_heap.h"
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
class Services;

// 1 done, 0 nothing made, failure or stopped by the user.
int GenerateCleanout(Document& doc, Services& services, ToolpathParams& params, bool newRun);

// Which clipping and joining the cleanout runs: the indexed production code,
// or the plain all-pairs reference that tests and benchmarks hold it against.
enum class HatchAlgorithms { kProduction, kReference };
int GenerateCleanoutUsing(Document& doc, Services& services, ToolpathParams& params, bool newRun,
                          HatchAlgorithms algorithms);

// The share of the tool width one hatch step advances: 1 - overlap / 100.
double HatchFactor(int overlapPercent);

// The record scales every line of one cleanout is built with, chosen so that
// the longest hatch line fits the 16-bit locals.
struct LineScales {
  double x = 1.0;
  double y = 1.0;
};

// Parallel hatch lines across a box (inches) one step (2 r x hatchFactor)
// apart, from its bottom (horizontal) or left (vertical) edge, the edge
// itself left out; each line reaches 10 % of the box beyond it on both
// sides. Returns a zero-terminated list of line records (an empty list when
// the box is narrower than one step), 0 when memory is short or the step is
// not positive. `scales` receives the scales the lines were made with.
ObjectHandle MakeHatchLines(HandleHeap& heap, bool horizontal, double xmin, double ymin, double xmax,
                            double ymax, double r, double hatchFactor, LineScales& scales);

}  // namespace orv
