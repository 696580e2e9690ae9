#include "toolpaths/skipped_shapes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/services.h"
#include "base/string_table.h"
#include "model/object_record.h"
#include "toolpaths/generation.h"
#include "toolpaths/offset_engine.h"

namespace orv {

namespace {

// Square world units: what rounding the result nodes to their locals may
// change in an area that is otherwise the same.
constexpr double kSameAreaSlack = 1.0;

}  // namespace

// Offset results are polygons.
double RegionArea(const HandleHeap& heap, ObjectHandle list) {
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

namespace {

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
  const double area = RegionArea(heap, current);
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
                                 std::span<const double> chain, double toolRadius,
                                 std::optional<double> fullArea) {
  SkippedShapes s;
  s.selected = HandleCount(heap, work);
  std::vector<ObjectHandle> narrow;  // closed, no path, and the tool does not fit inside
  for (uint32_t i = 0; i < s.selected; ++i) {
    const ObjectHandle h = HandleAt(heap, work, i);
    if (std::find(madeFrom.begin(), madeFrom.end(), h) != madeFrom.end()) continue;
    if (!HasClosedContour(heap.Bytes(h))) {
      ++s.open;
      continue;
    }
    const double shrink[] = {-toolRadius};
    const std::optional<double> inside = AreaAfter(heap, {&h, 1}, shrink);
    if (inside && std::fabs(*inside) <= kSameAreaSlack) narrow.push_back(h);
  }
  if (narrow.empty()) return s;

  // A narrow shape may still have added to another's outline (a thin serif
  // on a stem): it was too small only when the run's region is the same
  // without it. Usually none of them added anything, and one offset tells.
  const std::optional<double> full =
      fullArea ? fullArea : AreaAfter(heap, ShapesWithout(heap, work, {}), chain);
  if (!full) return s;
  const auto same = [&](const std::optional<double>& area) {
    return area && std::fabs(*area - *full) <= kSameAreaSlack + 1e-9 * std::fabs(*full);
  };
  if (same(AreaAfter(heap, ShapesWithout(heap, work, narrow), chain))) {
    s.tooSmall += static_cast<uint32_t>(narrow.size());
    return s;
  }
  for (const ObjectHandle h : narrow)
    if (same(AreaAfter(heap, ShapesWithout(heap, work, {&h, 1}), chain))) ++s.tooSmall;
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
