#pragma once
// The pieces of the cutting-order rules that the organiser and its plain
// scan (path_organiser_reference.h) share, so that the two can only differ
// in how they search, never in what a rule says.
#include <cstdint>
#include <vector>

#include "base/handle_heap.h"
#include "geometry/transform.h"
#include "model/object_record.h"
#include "settings/tool_table.h"
#include "settings/toolpath_params.h"

namespace orv {

struct Document;
struct ObjectLists;

namespace organiser {

// A path deeper than the job's deepest rough cut less this is cut to full depth.
inline constexpr double kDepthSlack = 1e-6;

// Group kinds the release rules look at.
inline constexpr uint16_t kKindMale = 102;
inline constexpr uint16_t kKindFemale = 103;
inline constexpr uint16_t kKindCleanout = 104;

inline constexpr bool IsFinishType(uint8_t t) { return t >= 10 && t <= 18; }
// Types the organiser can take from the start; finish passes and clean lines
// come in through the release rules.
inline constexpr bool StartsAvailable(uint8_t t) {
  return t == PT_CLEAN_FINISH || (t >= 1 && t <= 9) || t == 21 || t == 22;
}
// Types whose group depth sets the job's deepest cut.
inline constexpr bool SetsMaxDepth(uint8_t t) { return (t >= 1 && t <= 9) || t == 21 || t == 22; }

// Finish pass of a rough type (0: none) and the rough type of a finish pass.
uint8_t FinishCompanion(uint8_t rough);
uint8_t RoughCompanion(uint8_t finish);

// The parameters of a path's group; all zero when the handle names no group.
ToolpathParams GroupParams(HandleHeap& heap, ObjectHandle group);

// The row of the path's tool in the table (finish tool for the finish
// types), or the table's count when the table lacks it.
uint16_t ToolIndexOf(const ToolTable& tools, uint8_t type, const ToolpathParams& params);
// Keeps the index in bits 7-15 of the word at byte 34; bits 0-6 stay.
void StoreToolIndex(RecordRef r, uint16_t index);

// World point of a node: local x scale + offset.
inline PointXY WorldOf(const RecordRef& r, int16_t x, int16_t y) {
  return {x * r.XScale() + r.XOffset(), y * r.YScale() + r.YOffset()};
}
inline double DistanceSq(const PointXY& p, const PointXY& s) {
  const double dx = p.x - s.x;
  const double dy = p.y - s.y;
  return dx * dx + dy * dy;
}

// First and last node of a path in world units, and the contour code bits of
// its first node. A record without nodes (or not whole) stands at its offset.
struct PathEnds {
  PointXY first, last;
  uint8_t contour = 0;
};
PathEnds EndsOf(HandleHeap& heap, ObjectHandle path);

// The candidates that name path records, each once, in candidate order.
std::vector<ObjectHandle> ReadCandidates(HandleHeap& heap, ObjectHandle candidates);
// The path-organiser library's link pass over a region: once for the
// candidates of every cleanout group, then for all candidates but clean lines.
// A list that cannot be allocated is left out; the links stay as they are.
void RunLinkPass(ObjectLists& lists, const std::vector<ObjectHandle>& candidates);
// A new zero-terminated handle block; 0 when memory is short.
ObjectHandle MakeHandleBlock(HandleHeap& heap, const std::vector<ObjectHandle>& handles);

// Where the router starts: the start position code applied to the design box
// (world units).
PointXY StartPoint(const Document& doc);

}  // namespace organiser
}  // namespace orv
