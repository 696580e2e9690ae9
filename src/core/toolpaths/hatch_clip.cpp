#include "toolpaths/hatch_clip.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "model/object_lists.h"
#include "toolpaths/hatch_common.h"

// Clipping the hatch of a large sign.
//
// Read plainly, the clipping visits every pair of records of the clip set and
// tests every piece's midpoint against every contour. A sign of a few hundred
// letters has a thousand contours and a thousand hatch lines, and that is
// millions of pairs for a few thousand that meet. Here the contours go into a
// grid by their boxes, and each line asks the grid which contours its box may
// meet; a piece's test point asks the cell it lies in.
//
// The result is the same node for node, because nothing depends on pairs the
// grid leaves out: a pair whose boxes miss does nothing, and a contour whose
// box misses a point adds no crossings. Order does matter (crossings that
// fall within 1e-6 of each other merge with whichever came first), so each
// line takes its contours in list order, which is the order in which the
// all-pairs walk meets them: pair (i, j) with i < j comes before (i, k) and
// (j, k) for j < k, so a line at index l sees the contours before it, in
// order, and then those after it. Lines never touch lines, and contours
// never change, so lines can be done one at a time.
//
// The stop button is asked after every pair that meets, and by work done
// (segment tests, lines) in between, so neither a line crossing many
// contours nor a long run of lines that meet nothing is a deaf stretch. The
// bar moves by lines.

namespace orv {

namespace {

constexpr uint64_t kWorkPerStopQuery = 20000;

struct Roles {
  std::vector<uint32_t> lines;   // entries marked CM_LINE, in list order
  std::vector<uint32_t> others;  // entries with any other mark
  std::vector<WorldRect> boxes;  // of `others`
};

// `onlyContours`: others are the CM_CONTOUR entries only (they alone cut).
Roles SortRoles(const HandleHeap& heap, ObjectHandle clipSet, bool onlyContours) {
  Roles r;
  const uint32_t n = HandleCount(heap, clipSet);
  for (uint32_t i = 0; i < n; ++i) {
    const std::span<const uint8_t> bytes = heap.Bytes(HandleAt(heap, clipSet, i));
    if (bytes.size() < wrk::kHeaderSize) continue;
    const uint32_t mark = CleanoutMark(bytes);
    if (mark == CM_LINE) {
      r.lines.push_back(i);
    } else if (!onlyContours || mark == CM_CONTOUR) {
      r.others.push_back(i);
      r.boxes.push_back(hatch::WorkingBox(bytes));
    }
  }
  return r;
}

}  // namespace

int SplitPair(HandleHeap& heap, ObjectHandle clipSet, uint32_t i, uint32_t j) {
  hatch::WorkMeter work;
  return hatch::SplitPairCounted(heap, clipSet, i, j, work);
}

int SplitAtCrossings(HandleHeap& heap, ObjectHandle clipSet, Services& services) {
  const Roles roles = SortRoles(heap, clipSet, true);
  const hatch::BoxGrid grid(roles.boxes, roles.others);
  // Contours never change: their segments are read once.
  const uint32_t n = HandleCount(heap, clipSet);
  std::vector<hatch::Outlined> contours(roles.others.size());
  std::vector<int32_t> contourOf(n, -1);
  for (size_t k = 0; k < roles.others.size(); ++k) {
    const std::span<const uint8_t> bytes = heap.Bytes(HandleAt(heap, clipSet, roles.others[k]));
    if (!IsWellFormedWorking(bytes)) continue;
    contours[k] = hatch::OutlineOf(bytes);
    contourOf[roles.others[k]] = static_cast<int32_t>(k);
  }
  hatch::WorkMeter work;
  uint64_t nextQuery = kWorkPerStopQuery;
  int shown = 0;
  std::vector<uint32_t> candidates;
  const size_t total = roles.lines.size();
  for (size_t done = 0; done < total; ++done) {
    const uint32_t l = roles.lines[done];
    const ObjectHandle line = HandleAt(heap, clipSet, l);
    hatch::LineCutter cutter(heap.Bytes(line));
    if (cutter.Usable()) {
      grid.Query(hatch::WorkingBox(heap.Bytes(line)), candidates);
      for (const uint32_t c : candidates) {
        if (contourOf[c] < 0 || HandleAt(heap, clipSet, c) == line) continue;
        cutter.CutWith(contours[static_cast<size_t>(contourOf[c])], l < c, work);
        nextQuery = work.units + kWorkPerStopQuery;
        if (services.ProgressStopRequested()) return 0;
      }
      if (!cutter.Store(heap, line)) return 0;
    }
    // Lines that meet nothing are quick, but a long run of them still asks.
    work.units += 1 + candidates.size();
    if (work.units >= nextQuery) {
      nextQuery = work.units + kWorkPerStopQuery;
      if (services.ProgressStopRequested()) return 0;
    }
    const int percent = static_cast<int>((done + 1) * 100 / total);
    if (percent != shown) {
      shown = percent;
      services.StepProgress(percent);
    }
  }
  // Contours alone: nothing to cut, but the bar still ends full.
  if (total == 0 && n >= 2) services.StepProgress(100);
  return services.ProgressStopRequested() ? 0 : 1;
}

int RegionSide(const HandleHeap& heap, ObjectHandle clipSet, double x, double y, uint32_t mark) {
  std::vector<uint32_t> all(HandleCount(heap, clipSet));
  std::iota(all.begin(), all.end(), 0u);
  return hatch::RegionSideOf(heap, clipSet, all, x, y, mark);
}

void ClassifyHatchLine(HandleHeap& heap, ObjectHandle clipSet, uint32_t lineIndex, int wanted) {
  const ObjectHandle line = HandleAt(heap, clipSet, lineIndex);
  if (!line) return;
  std::vector<uint32_t> all(HandleCount(heap, clipSet));
  std::iota(all.begin(), all.end(), 0u);
  hatch::ClassifyLineWith(heap, line, wanted, [&](double x, double y) {
    return hatch::RegionSideOf(heap, clipSet, all, x, y, CM_LINE);
  });
}

void ClassifyHatchLines(HandleHeap& heap, ObjectHandle clipSet, int wanted) {
  const Roles roles = SortRoles(heap, clipSet, false);
  const hatch::BoxGrid grid(roles.boxes, roles.others);
  for (const uint32_t l : roles.lines) {
    hatch::ClassifyLineWith(heap, HandleAt(heap, clipSet, l), wanted, [&](double x, double y) {
      return hatch::RegionSideOf(heap, clipSet, grid.AtPoint(x, y), x, y, CM_LINE);
    });
  }
}

namespace {

// A working line of nodes [first, last] of `nodes`, opening with a plain
// first node; 0 when memory is short.
ObjectHandle LinePart(HandleHeap& heap, ObjectHandle line, const std::vector<WorkingNode>& nodes,
                      size_t first, size_t last) {
  const size_t size = wrk::kHeaderSize + (last - first + 1) * wrk::kLineNodeSize;
  const ObjectHandle h = heap.Alloc(size);
  if (!h) return 0;
  uint8_t* p = heap.Data(h);
  std::copy_n(heap.Data(line), wrk::kHeaderCopySize, p);
  WorkingRef w(p);
  w.SetNodeCount(static_cast<uint16_t>(last - first + 1));
  w.SetSizes(size, heap.Size(h));
  WorldRect box{nodes[first].p.x, nodes[first].p.y, nodes[first].p.x, nodes[first].p.y};
  size_t at = wrk::kHeaderSize;
  for (size_t k = first; k <= last; ++k) {
    WorkingNode n = nodes[k];
    n.offset = at;
    if (k == first) n.flags = CONTOUR_OPEN;
    w.StoreNode(n);
    at += wrk::kLineNodeSize;
    box = {std::min(box.xmin, n.p.x), std::min(box.ymin, n.p.y), std::max(box.xmax, n.p.x),
           std::max(box.ymax, n.p.y)};
  }
  w.SetBox(box);
  return h;
}

}  // namespace

bool PartLongHatchLines(HandleHeap& heap, ObjectHandle clipSet) {
  for (uint32_t i = 0; i < HandleCount(heap, clipSet); ++i) {
    const ObjectHandle line = HandleAt(heap, clipSet, i);
    if (CleanoutMark(heap.Bytes(line)) != CM_LINE) continue;
    const std::vector<WorkingNode> nodes = ReadWorkingNodes(heap.Bytes(line));
    if (nodes.size() <= kMaxLineNodes) continue;
    // Hatch lines are straight, so every node is a line node.
    std::vector<ObjectHandle> parts;
    for (size_t first = 0; first + 1 < nodes.size(); first += kMaxLineNodes - 1) {
      const ObjectHandle part =
          LinePart(heap, line, nodes, first, std::min(first + kMaxLineNodes - 1, nodes.size() - 1));
      if (!part) {
        for (const ObjectHandle h : parts) heap.Free(h);
        return false;
      }
      parts.push_back(part);
    }
    const uint32_t count = HandleCount(heap, clipSet);
    const size_t grown = (size_t{count} + parts.size()) * sizeof(ObjectHandle);
    if (heap.Size(clipSet) < grown && !heap.Resize(clipSet, grown)) {
      for (const ObjectHandle h : parts) heap.Free(h);
      return false;
    }
    uint8_t* set = heap.Data(clipSet);
    const size_t entry = size_t{i} * sizeof(ObjectHandle);
    std::memmove(set + entry + parts.size() * sizeof(ObjectHandle), set + entry + sizeof(ObjectHandle),
                 (size_t{count} - i) * sizeof(ObjectHandle));  // the rest and the terminating 0
    for (size_t k = 0; k < parts.size(); ++k) StoreU16(set + entry + k * sizeof(ObjectHandle), parts[k]);
    heap.Free(line);
    i += static_cast<uint32_t>(parts.size()) - 1;
  }
  return true;
}

}  // namespace orv
