#include "edit/material_box.h"

#include "base/numeric.h"
#include "layout/job_layout.h"
#include "model/object_lists.h"
#include "model/record_builder.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"

namespace orv {

void BuildMaterialBox(Document& doc, EditState& edit, bool on) {
  ObjectLists& lists = doc.lists;
  HandleHeap& heap = lists.heap;

  for (uint32_t i = 0; i < lists.path.count; ++i) {
    const ObjectHandle p = lists.At(kPathList, i);
    auto r = RecordOf(heap, p);
    if (!r || r->Type() != PT_MATERIAL_BOX || r->Has(OF_DELETED)) continue;
    r->Set(OF_SELECTED);
    DeleteSelected(lists, kPathList, p);
  }

  const size_t live = size_t{CountLive(heap, lists.design.block)} + CountLive(heap, lists.path.block);
  if (live == 0) return;
  const ObjectHandle all = heap.Alloc((live + 1) * sizeof(ObjectHandle));
  if (!all) return;
  AppendLive(heap, lists.design.block, all);
  AppendLive(heap, lists.path.block, all);
  WorldBox world;
  const bool any = ListExtents(heap, all, world);
  heap.Free(all);
  if (!any) return;
  double xmin = world.minX * 0.001, ymin = world.minY * 0.001;
  double xmax = world.maxX * 0.001, ymax = world.maxY * 0.001;

  if (on) {
    xmin -= 0.5;
    ymin -= 0.5;
    const double length = doc.materialLengthInches, height = doc.materialHeightInches;
    if (xmin + length > xmax) xmax = xmin + length;
    if (ymin + height > ymax) ymax = ymin + height;
    const double sx = ScaleForSpan((xmax - xmin) * 1000);
    const double sy = ScaleForSpan((ymax - ymin) * 1000);
    ObjectHandle box = MakeLineRecord(heap, xmin, ymin, xmin + length, ymin, sx, sy);
    if (box) {
      const RecordRef r(heap.Data(box));
      const double ox = r.XOffset(), oy = r.YOffset();
      const double corners[3][2] = {{xmin + length, ymin + height}, {xmin, ymin + height}, {xmin, ymin}};
      for (const auto& c : corners) {
        Node n;
        n.x = RoundToInt16((c[0] * 1000 - ox) / sx);
        n.y = RoundToInt16((c[1] * 1000 - oy) / sy);
        box = AppendNodeBytes(heap, box, EncodeNode(n));
        if (!box) break;
      }
    }
    if (box) {
      UpdateExtents(heap, box);
      RecordRef r(heap.Data(box));
      r.SetType(PT_MATERIAL_BOX);
      uint8_t* first = heap.Data(box) + rec::kHeaderSize;
      *first = static_cast<uint8_t>((*first & ~NF_CONTOUR_MASK) | CONTOUR_OUTER);
      r.SetSource(0);
      r.SetState(static_cast<uint8_t>((r.State() & OF_LIBRARY_BIT) | OF_VISIBLE | OF_REDRAW));
      if (!AppendToList(lists, kPathList, box)) heap.Free(box);
    }
  }

  DesignExtents& e = doc.extents;
  if (xmin != e.xmin || ymin != e.ymin || xmax != e.xmax || ymax != e.ymax) {
    e.xmin = xmin;
    e.ymin = ymin;
    e.xmax = xmax;
    e.ymax = ymax;
    e.worldXMin = TruncToInt32(xmin * 1000);
    e.worldYMin = TruncToInt32(ymin * 1000);
    e.worldXMax = TruncToInt32(xmax * 1000);
    e.worldYMax = TruncToInt32(ymax * 1000);
  }
  e.height = ymax - ymin;
  e.width = xmax - xmin;
  e.widthCopy = e.width;
  RecomputeLayout(doc);
  edit.repaintRequested = true;
}

}  // namespace orv
