#include "toolpaths/skipped_shapes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/services.h"
#include "base/string_table.h"
#include "model/object_record.h"
#include "model/record_extents.h"
#include "toolpaths/generation.h"
#include "toolpaths/offset_engine.h"

namespace orv {

namespace {

// Square world units: what rounding the result nodes to their locals may
// change in an area that is otherwise the same.
constexpr double kSameAreaSlack = 1.0;
// World units beyond the offsets' reach within which shapes count as
// neighbours: the flattening of curves and the rounding of result nodes.
constexpr double kNeighbourSlack = 10.0;

// The signed area the records of a list enclose (square world units):
// outlines count positive, holes negative. Offset results are polygons.
double ListArea(const HandleHeap& heap, ObjectHandle list) {
  double area = 0;
  const uint32_t n = HandleCount(heap, list);
  for (uint32_t i = 0; i < n; ++i) {
    const std::span<const uint8_t> bytes = heap.Bytes(HandleAt(heap, list, i));
    const std::vector<Node> nodes = ReadNodes(bytes);
    if (nodes.empty()) continue;
    const double sx = LoadF64(bytes.data() + rec::kXScale), sy = LoadF64(bytes.data() + rec::kYScale);
    const double ox = LoadI32(bytes.data() + rec::kXOffset), oy = LoadI32(bytes.data() + rec::kYOffset);
    size_t start = 0;
    const auto close = [&](size_t end) {  // the sub-path from start to end, closed back to its start
      for (size_t k = start; k < end; ++k) {
        const Node& a = nodes[k];
        const Node& b = nodes[k + 1 < end ? k + 1 : start];
        area += ((a.x * sx + ox) * (b.y * sy + oy) - (b.x * sx + ox) * (a.y * sy + oy)) * 0.5;
      }
    };
    for (size_t k = 1; k < nodes.size(); ++k) {
      if (nodes[k].flags & NF_MOVE) {
        close(k);
        start = k;
      }
    }
    close(nodes.size());
  }
  return area;
}

// The area the chain of offsets leaves of the shapes; nullopt when the
// engine failed for another reason than leaving nothing (memory), so that
// nothing can be told.
std::optional<double> AreaAfter(HandleHeap& heap, std::span<const ObjectHandle> shapes,
                                std::span<const double> chain) {
  if (shapes.empty()) return 0.0;
  ObjectHandle current = heap.Alloc((shapes.size() + 1) * sizeof(ObjectHandle));
  if (!current) return std::nullopt;
  for (size_t i = 0; i < shapes.size(); ++i)
    StoreU16(heap.Data(current) + i * sizeof(ObjectHandle), shapes[i]);
  // The first input names the shapes, which stay; every later one is a result of ours.
  bool owned = false;
  const auto release = [&] {
    if (owned)
      FreeHandleList(heap, current);
    else
      heap.Free(current);
  };
  for (const double distance : chain) {
    OffsetRequest request;
    request.input = current;
    request.distance = distance;
    const int16_t status = OffsetContours(heap, request);
    ClearWorkMarks(heap, current);
    release();
    if (status == kOffsetNothingLeft) return 0.0;
    if (status != kOffsetOk) return std::nullopt;
    current = request.output;
    owned = true;
  }
  const double area = ListArea(heap, current);
  release();
  return area;
}

std::vector<ObjectHandle> ShapesWithout(const HandleHeap& heap, ObjectHandle work,
                                        std::span<const ObjectHandle> leftOut) {
  std::vector<ObjectHandle> out;
  const uint32_t n = HandleCount(heap, work);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjectHandle h = HandleAt(heap, work, i);
    if (std::find(leftOut.begin(), leftOut.end(), h) == leftOut.end()) out.push_back(h);
  }
  return out;
}

}  // namespace

SkippedShapes CountSkippedShapes(HandleHeap& heap, ObjectHandle work, std::span<const ObjectHandle> madeFrom,
                                 std::span<const double> chain, double toolRadius) {
  SkippedShapes s;
  s.selected = HandleCount(heap, work);
  // Sorted, so that a sign of thousands of shapes is not searched through
  // once per shape.
  std::vector<ObjectHandle> made(madeFrom.begin(), madeFrom.end());
  std::sort(made.begin(), made.end());
  std::vector<ObjectHandle> narrow;  // closed, no path, and the tool does not fit inside
  std::vector<uint32_t> narrowAt;    // their places in the work list
  for (uint32_t i = 0; i < s.selected; ++i) {
    const ObjectHandle h = HandleAt(heap, work, i);
    if (std::binary_search(made.begin(), made.end(), h)) continue;
    if (!HasClosedContour(heap.Bytes(h))) {
      ++s.open;
      continue;
    }
    const double shrink[] = {-toolRadius};
    const std::optional<double> inside = AreaAfter(heap, {&h, 1}, shrink);
    if (inside && std::fabs(*inside) <= kSameAreaSlack) {
      narrow.push_back(h);
      narrowAt.push_back(i);
    }
  }
  if (narrow.empty()) return s;

  // A narrow shape may still have added to another's outline (a thin serif
  // on a stem): it was too small only when the run's region is the same
  // without it. Usually none of them added anything, and one offset tells.
  const std::optional<double> full = AreaAfter(heap, ShapesWithout(heap, work, {}), chain);
  if (!full) return s;
  const auto same = [&](const std::optional<double>& area) {
    return area && std::fabs(*area - *full) <= kSameAreaSlack + 1e-9 * std::fabs(*full);
  };
  if (same(AreaAfter(heap, ShapesWithout(heap, work, narrow), chain))) {
    s.tooSmall += static_cast<uint32_t>(narrow.size());
    return s;
  }
  // One by one, each narrow shape is weighed among its neighbours alone:
  // what a shape adds to the region after the offsets lies within their
  // reach of it and depends on nothing farther than twice that, so a sign of
  // thousands of shapes is not offset whole once per narrow shape.
  double reach = kNeighbourSlack;
  for (const double d : chain) reach += 2 * std::fabs(d) * 1000;
  std::vector<WorldBox> boxes(s.selected);
  for (uint32_t i = 0; i < s.selected; ++i) RecordBytesExtents(heap.Bytes(HandleAt(heap, work, i)), boxes[i]);
  for (const uint32_t at : narrowAt) {
    const WorldBox& b = boxes[at];
    std::vector<ObjectHandle> with, without;  // in list order
    for (uint32_t i = 0; i < s.selected; ++i) {
      const WorldBox& o = boxes[i];
      const ObjectHandle h = HandleAt(heap, work, i);
      if (i == at) {
        with.push_back(h);
      } else if (o.minX - reach <= b.maxX && b.minX - reach <= o.maxX && o.minY - reach <= b.maxY &&
                 b.minY - reach <= o.maxY) {
        with.push_back(h);
        without.push_back(h);
      }
    }
    const std::optional<double> a = AreaAfter(heap, with, chain), c = AreaAfter(heap, without, chain);
    if (a && c && std::fabs(*a - *c) <= kSameAreaSlack + 1e-9 * std::fabs(*full)) ++s.tooSmall;
  }
  return s;
}

SkippedShapes CountAllSkipped(const HandleHeap& heap, ObjectHandle work) {
  SkippedShapes s;
  s.selected = HandleCount(heap, work);
  for (uint32_t i = 0; i < s.selected; ++i) {
    if (HasClosedContour(heap.Bytes(HandleAt(heap, work, i)))) {
      ++s.tooSmall;
    } else {
      ++s.open;
    }
  }
  return s;
}

std::vector<ObjectHandle> SourcesOfPathsFrom(const ObjectLists& lists, uint32_t firstIndex) {
  std::vector<ObjectHandle> out;
  for (uint32_t i = firstIndex; i < lists.path.count; ++i) {
    const std::span<const uint8_t> bytes = lists.heap.Bytes(lists.At(kPathList, i));
    if (bytes.size() >= rec::kHeaderSize) out.push_back(LoadU16(bytes.data() + rec::kSource));
  }
  return out;
}

bool ReportSkippedShapes(Services& services, const SkippedShapes& skipped) {
  if (skipped.Total() == 0) return false;
  services.messageBuffer = FormatStringById(
      kSkippedShapesMessage, static_cast<int>(skipped.Total()), static_cast<int>(skipped.selected),
      static_cast<int>(skipped.open), static_cast<int>(skipped.tooSmall));
  ShowMessage(services, 0, -kSkippedShapesMessage, {Buttons::kOk, Icon::kExclamation, false});
  return true;
}

}  // namespace orv
