#include "toolpaths/drill.h"

#include <algorithm>
#include <cmath>

#include "base/services.h"
#include "edit/editing.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "toolpaths/run_work.h"

namespace orv {
namespace {

constexpr int kShapesTooBigMessage = 844;
// A shape may be this much wider than the drill (inches) and still be drilled.
constexpr double kDrillSlackInches = 0.01;

struct BoxInches {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The shape's stored box in inches, ordered so that x1 <= x2 and y1 <= y2
// (a mirrored shape has a negative scale and its local box turned over).
BoxInches ShapeBoxInches(const RecordRef& r) {
  const Box16 b = r.Box();
  const double ax = (b.xmin * r.XScale() + r.XOffset()) * 0.001;
  const double bx = (b.xmax * r.XScale() + r.XOffset()) * 0.001;
  const double ay = (b.ymin * r.YScale() + r.YOffset()) * 0.001;
  const double by = (b.ymax * r.YScale() + r.YOffset()) * 0.001;
  return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// One arm of a drill cross, appended to the PathList. False when handles or
// memory are short.
bool AppendArm(ObjectLists& lists, double x1, double y1, double x2, double y2, uint8_t type,
               ObjectHandle shape, ObjectHandle group) {
  // Drill arms are drawn at scale 1: they are never longer than a tool.
  const ObjectHandle arm = MakeLineRecord(lists.heap, x1, y1, x2, y2, 1.0, 1.0);
  if (!arm) return false;
  RecordRef r(lists.heap.Data(arm));
  r.SetType(type);
  r.SetSource(shape);
  r.SetGroup(group);
  r.SetState(static_cast<uint8_t>((r.State() & OF_LIBRARY_BIT) | OF_VISIBLE | OF_REDRAW));
  if (!AppendToList(lists, kPathList, arm)) {
    lists.heap.Free(arm);
    return false;
  }
  return true;
}

}  // namespace

int GenerateDrill(Document& doc, EditState& edit, Services& services, ToolpathParams& params, bool newRun) {
  const double toolInches = params.BasicTool().size;
  RunWork work;
  if (!BeginRunWork(doc, params, newRun, work)) return FailRunWork(doc, services, params, work);

  HandleHeap& heap = doc.lists.heap;
  bool skipped = false;
  const uint32_t n = HandleCount(heap, work.list);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle shape = HandleAt(heap, work.list, i);
    const auto ref = RecordOf(heap, shape);
    if (!ref || !IsWellFormedRecord(heap.Bytes(shape))) continue;
    BoxInches box = ShapeBoxInches(*ref);
    const double w = box.x2 - box.x1;
    const double h = box.y2 - box.y1;
    if (!(toolInches - w >= -kDrillSlackInches || toolInches - h >= -kDrillSlackInches)) {
      skipped = true;
      continue;
    }
    // The cross is a square of the tool's size centred on the shape's box,
    // whichever way the shape differs from the tool.
    box.x1 += -0.5 * (toolInches - w);
    box.x2 += 0.5 * (toolInches - w);
    box.y1 += -0.5 * (toolInches - h);
    box.y2 += 0.5 * (toolInches - h);
    const double cx = (box.x1 + box.x2) * 0.5;
    const double cy = (box.y1 + box.y2) * 0.5;
    if (!AppendArm(doc.lists, box.x1, cy, box.x2, cy, PT_DRILL, shape, work.group) ||
        !AppendArm(doc.lists, cx, box.y1, cx, box.y2, PT_DRILL_ALT, shape, work.group))
      return TakeBackShortRun(doc, services, params, work);
  }
  if (skipped) ShowMessage(services, 0, kShapesTooBigMessage, {Buttons::kOk, Icon::kNone, false});
  RelayoutOrDefer(doc, edit);
  FinishRunWork(doc, params, work);
  return 1;
}

}  // namespace orv
