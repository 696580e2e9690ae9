#include "toolpaths/lead_in_out.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/numeric.h"
#include "files/design_file.h"
#include "geometry/transform.h"
#include "model/object_lists.h"
#include "model/object_record.h"
#include "model/record_extents.h"
#include "model/record_nodes.h"
#include "settings/toolpath_params_layout.h"
#include "toolpaths/working_form.h"

// Both leads of a contour run along one direction g through its start point
// (which is also its end point on a closed contour): the bisector of the
// start and end tangents, so that at a corner the lead comes in along the
// corner's diagonal, and the left normal at a smooth start. Of the two
// points at the lead's length along +g and -g, the first that lies on the
// waste side is taken: outside an outer contour of a male piece (the
// material is kept inside it), inside the holes; the reverse for a female
// pocket. A point on the contour itself is never taken.

namespace orv {

namespace {

constexpr double kTiny = 1e-6;
constexpr double kWorldPerInch = 1000;

struct Geometry {
  PointXY start, startToward;  // first point, and the next point along the contour
  PointXY end, endFrom;        // last point, and the point before it along the contour
  uint8_t contourCode = 0;
};

// What the leads are computed from, read from a working form; nullopt for a
// record of fewer than two nodes.
std::optional<Geometry> ReadGeometry(std::span<const uint8_t> working) {
  const std::vector<WorkingNode> nodes = ReadWorkingNodes(working);
  if (nodes.size() < 2) return std::nullopt;
  const WorkingNode& second = nodes[1];
  const WorkingNode& last = nodes.back();
  Geometry g;
  g.start = nodes.front().p;
  g.startToward = second.IsCurve() ? second.c1 : second.p;
  g.end = last.p;
  g.endFrom = last.IsCurve() ? last.c2 : nodes[nodes.size() - 2].p;
  g.contourCode = nodes.front().flags & NF_CONTOUR_MASK;
  return g;
}

std::optional<PointXY> UnitVector(PointXY from, PointXY to) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double len = std::hypot(dx, dy);
  if (!(len > kTiny)) return std::nullopt;
  return PointXY{dx / len, dy / len};
}

// -1 when the waste lies inside the contour, +1 when outside.
int WasteSide(int kind, uint8_t contourCode) {
  const bool inner = contourCode == CONTOUR_INNER;
  if (kind == tp::KIND_FEMALE) return inner ? +1 : -1;
  return inner ? -1 : +1;
}

// The first of base ± length·g that lies on the waste side, in world units.
std::optional<PointXY> LeadPoint(std::span<const uint8_t> working, PointXY base, PointXY g,
                                 double lengthInches, int wanted) {
  for (const double sign : {1.0, -1.0}) {
    const PointXY p{base.x + sign * lengthInches * g.x, base.y + sign * lengthInches * g.y};
    if (ContourSide(p.x, p.y, working) == wanted) return p;
  }
  return std::nullopt;
}

struct Leads {
  std::optional<PointXY> in, out;
  uint8_t contourCode = 0;
};

// The record rebuilt through its working form (rescaled where its locals run
// close to the 16-bit limit) and the lead points found on that working form.
// The original record is left alone. 0 when it gets no leads or memory ran
// short (`outOfMemory` tells which).
ObjectHandle RebuildAndFindLeads(HandleHeap& heap, ObjectHandle record, int kind, const LeadLengths& lengths,
                                 Leads& leads, bool& outOfMemory) {
  outOfMemory = false;
  if (!IsWellFormedRecord(heap.Bytes(record))) return 0;
  const size_t used = RecordRef(heap.Data(record)).UsedSize();
  const ObjectHandle copy = heap.Alloc(used);
  const ObjectHandle one = copy ? heap.Alloc(2 * sizeof(ObjectHandle)) : 0;
  if (!one) {
    heap.Free(copy);
    outOfMemory = true;
    return 0;
  }
  std::copy_n(heap.Data(record), used, heap.Data(copy));
  RecordRef(heap.Data(copy)).SetAllocSize(static_cast<uint16_t>(heap.Size(copy)));
  StoreU16(heap.Data(one), copy);

  const auto giveUp = [&](bool memory) {
    FreeHandleList(heap, one);  // whichever form the entry holds
    outOfMemory = memory;
    return ObjectHandle{0};
  };
  if (!ToWorkingForm(heap, one)) return giveUp(true);
  const ObjectHandle working = HandleAt(heap, one, 0);
  const std::span<const uint8_t> w = heap.Bytes(working);
  const std::optional<Geometry> geo = ReadGeometry(w);
  if (!geo) return giveUp(false);
  const std::optional<PointXY> dS = UnitVector(geo->start, geo->startToward);
  const std::optional<PointXY> dE = UnitVector(geo->end, geo->endFrom);
  if (!dS || !dE) return giveUp(false);

  PointXY g{dS->x + dE->x, dS->y + dE->y};
  const double len = std::hypot(g.x, g.y);
  if (len > kTiny) {
    g = {g.x / len, g.y / len};
  } else {
    g = {-dS->y, dS->x};
  }
  g = {g.x * kWorldPerInch, g.y * kWorldPerInch};

  const int wanted = WasteSide(kind, geo->contourCode);
  leads.contourCode = geo->contourCode;
  leads.in = LeadPoint(w, geo->start, g, lengths.inInches, wanted);
  leads.out = LeadPoint(w, geo->end, g, lengths.outInches, wanted);
  if (!leads.in && !leads.out) return giveUp(false);

  if (!FromWorkingForm(heap, one)) return giveUp(true);
  const ObjectHandle rebuilt = HandleAt(heap, one, 0);
  heap.Free(one);
  return rebuilt;
}

// A plain node at a world point in the record's locals; nullopt when the
// point falls outside the 16-bit locals.
std::optional<Node> LocalNode(HandleHeap& heap, ObjectHandle record, PointXY world, uint8_t flags) {
  const RecordRef r(heap.Data(record));
  const double lx = (world.x - r.XOffset()) / r.XScale();
  const double ly = (world.y - r.YOffset()) / r.YScale();
  if (!FitsInt16(lx) || !FitsInt16(ly)) return std::nullopt;
  Node n;
  n.flags = flags;
  n.x = RoundToInt16(lx);
  n.y = RoundToInt16(ly);
  return n;
}

// Puts the leads into the rebuilt record; returns its handle afterwards.
ObjectHandle InsertLeads(HandleHeap& heap, ObjectHandle record, const Leads& leads) {
  if (leads.in) {
    if (const std::optional<Node> n = LocalNode(heap, record, *leads.in, leads.contourCode)) {
      uint8_t* first = heap.Data(record) + rec::kHeaderSize;
      const uint8_t oldFlags = *first;
      *first = static_cast<uint8_t>(oldFlags & ~NF_CONTOUR_MASK);
      if (const ObjectHandle h = InsertNodeBytes(heap, record, rec::kHeaderSize, EncodeNode(*n))) {
        record = h;
      } else {
        heap.Data(record)[rec::kHeaderSize] = oldFlags;
      }
    }
  }
  if (leads.out) {
    if (const std::optional<Node> n = LocalNode(heap, record, *leads.out, 0)) {
      if (const ObjectHandle h = AppendNodeBytes(heap, record, EncodeNode(*n))) record = h;
    }
  }
  UpdateExtents(heap, record);
  return record;
}

}  // namespace

bool AddLeadInOut(HandleHeap& heap, ObjectHandle list, int kind, const LeadLengths& lengths,
                  uint32_t* withoutRoom) {
  const uint32_t count = HandleCount(heap, list);
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectHandle record = HandleAt(heap, list, i);
    if (IsWellFormedRecord(heap.Bytes(record)) &&
        RecordRef(heap.Data(record)).NodeCount() > kMaxNodesForLeads) {
      if (withoutRoom) ++*withoutRoom;
      continue;
    }
    Leads leads;
    bool outOfMemory = false;
    const ObjectHandle rebuilt = RebuildAndFindLeads(heap, record, kind, lengths, leads, outOfMemory);
    if (outOfMemory) return false;
    if (!rebuilt) continue;
    const ObjectHandle done = InsertLeads(heap, rebuilt, leads);
    heap.Free(record);
    StoreU16(heap.Data(list) + size_t{i} * sizeof(ObjectHandle), done);
  }
  return true;
}

}  // namespace orv
