#include "output/organiser_rules.h"

#include <unordered_map>

#include "layout/job_layout.h"
#include "model/document.h"
#include "model/object_lists.h"
#include "model/path_links.h"

namespace orv::organiser {

uint8_t FinishCompanion(uint8_t rough) {
  switch (rough) {
    case 1:
      return 12;
    case 2:
      return 10;
    case 3:
      return 11;
    case 4:
      return 13;
    case 5:
      return 14;
    case 6:
      return 15;
    case 7:
      return 16;
    case 8:
      return 17;
    case 9:
      return 18;
    default:
      return 0;
  }
}

uint8_t RoughCompanion(uint8_t finish) {
  for (uint8_t rough = 1; rough <= 9; ++rough)
    if (FinishCompanion(rough) == finish) return rough;
  return 0;
}

ToolpathParams GroupParams(HandleHeap& heap, ObjectHandle group) {
  if (group == 0 || heap.Size(group) < tp::kRecordSize) return {};
  return ToolpathParams::FromBytes(heap.Bytes(group));
}

uint16_t ToolIndexOf(const ToolTable& tools, uint8_t type, const ToolpathParams& params) {
  const ToolEntry tool = IsFinishType(type) ? params.FinishTool() : params.BasicTool();
  const auto row = FindTool(tools, tool.description, tool.size);
  return static_cast<uint16_t>(row ? *row : tools.count);
}

void StoreToolIndex(RecordRef r, uint16_t index) {
  uint8_t* p = r.Bytes();
  const uint16_t word = LoadU16(p + rec::kAttr);
  StoreU16(p + rec::kAttr, static_cast<uint16_t>((word & 0x7F) | ((index & 0x1FF) << 7)));
}

PathEnds EndsOf(HandleHeap& heap, ObjectHandle path) {
  PathEnds ends;
  auto r = RecordOf(heap, path);
  if (!r) return ends;
  ends.first = ends.last = PointXY{static_cast<double>(r->XOffset()), static_cast<double>(r->YOffset())};
  const auto bytes = heap.Bytes(path);
  if (!IsWellFormedRecord(bytes) || r->NodeCount() == 0) return ends;
  const uint8_t* p = bytes.data();
  size_t at = rec::kHeaderSize, lastAt = at;
  for (uint16_t i = 0; i < r->NodeCount(); ++i) {
    lastAt = at;
    at += (p[at] & NF_CURVE) ? kCurveNodeSize : kNodeSize;
  }
  const Node first = DecodeNodeAt(p, rec::kHeaderSize);
  const Node last = DecodeNodeAt(p, lastAt);
  ends.first = WorldOf(*r, first.x, first.y);
  ends.last = WorldOf(*r, last.x, last.y);
  ends.contour = first.flags & NF_CONTOUR_MASK;
  return ends;
}

std::vector<ObjectHandle> ReadCandidates(HandleHeap& heap, ObjectHandle candidates) {
  std::vector<ObjectHandle> out;
  std::vector<bool> seen(size_t{1} << 16, false);
  const uint32_t count = HandleCount(heap, candidates);
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectHandle h = HandleAt(heap, candidates, i);
    if (seen[h] || !RecordOf(heap, h)) continue;
    seen[h] = true;
    out.push_back(h);
  }
  return out;
}

ObjectHandle MakeHandleBlock(HandleHeap& heap, const std::vector<ObjectHandle>& handles) {
  const ObjectHandle block = heap.Alloc((handles.size() + 1) * sizeof(ObjectHandle));
  if (!block) return 0;
  uint8_t* p = heap.Data(block);
  for (size_t i = 0; i < handles.size(); ++i) StoreU16(p + 2 * i, handles[i]);
  return block;
}

void RunLinkPass(ObjectLists& lists, const std::vector<ObjectHandle>& candidates) {
  HandleHeap& heap = lists.heap;
  auto pass = [&](const std::vector<ObjectHandle>& list) {
    const ObjectHandle block = MakeHandleBlock(heap, list);
    if (!block) return;
    OrganiseLibrary(heap, block);
    heap.Free(block);
  };
  std::unordered_map<ObjectHandle, std::vector<ObjectHandle>> byGroup;
  std::vector<ObjectHandle> allButLines;
  for (ObjectHandle h : candidates) {
    const RecordRef r(heap.Data(h));
    byGroup[r.Group()].push_back(h);
    if (r.Type() != PT_CLEAN_LINE) allButLines.push_back(h);
  }
  for (uint32_t i = 0; i < lists.group.count; ++i) {
    const ObjectHandle g = lists.At(kGroupList, i);
    auto members = byGroup.find(g);
    if (members == byGroup.end() || GroupParams(heap, g).Kind() != kKindCleanout) continue;
    pass(members->second);
  }
  pass(allButLines);
}

PointXY StartPoint(const Document& doc) {
  const DesignExtents& e = doc.extents;
  const double xmin = e.xmin * 1000, ymin = e.ymin * 1000, xmax = e.xmax * 1000, ymax = e.ymax * 1000;
  const double xmid = (xmin + xmax) * 0.5, ymid = (ymin + ymax) * 0.5;
  switch (doc.routing.Flag(LayoutFlags::kStart)) {
    case kTopLeft:
      return {xmin, ymax};
    case kMiddleLeft:
      return {xmin, ymid};
    case kBottomLeft:
      return {xmin, ymin};
    case kTopCentre:
      return {xmid, ymax};
    case kBottomCentre:
      return {xmid, ymin};
    case kTopRight:
      return {xmax, ymax};
    case kMiddleRight:
      return {xmax, ymid};
    default:
      return {xmax, ymin};
  }
}

}  // namespace orv::organiser
