// The hatch clipping and joining in their plain form: every pair of records,
// every contour for every test point, every available piece at every step.
// Quadratic, and kept only so that tests and benchmarks can hold the indexed
// code in hatch_clip.cpp and hatch_join.cpp against it.
#include <numeric>

#include "toolpaths/hatch_clip.h"
#include "toolpaths/hatch_common.h"
#include "toolpaths/hatch_join.h"

namespace orv::reference {

namespace {

std::vector<uint32_t> AllEntries(const HandleHeap& heap, ObjectHandle list) {
  std::vector<uint32_t> all(HandleCount(heap, list));
  std::iota(all.begin(), all.end(), 0u);
  return all;
}

}  // namespace

int SplitPair(HandleHeap& heap, ObjectHandle clipSet, uint32_t i, uint32_t j) {
  hatch::WorkMeter work;
  return hatch::SplitPairCounted(heap, clipSet, i, j, work);
}

int SplitAtCrossings(HandleHeap& heap, ObjectHandle clipSet, Services& services) {
  const uint64_t n = HandleCount(heap, clipSet);
  const uint64_t total = n * (n - (n > 0 ? 1 : 0)) / 2;
  uint64_t done = 0;
  int shown = 0;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = i + 1; j < n; ++j) {
      if (!reference::SplitPair(heap, clipSet, i, j)) return 0;
      ++done;
      const int percent = static_cast<int>(done * 100 / total);
      if (percent != shown) {
        shown = percent;
        services.StepProgress(percent);
      }
      if (services.ProgressStopRequested()) return 0;
    }
  }
  return 1;
}

int RegionSide(const HandleHeap& heap, ObjectHandle clipSet, double x, double y, uint32_t mark) {
  return hatch::RegionSideOf(heap, clipSet, AllEntries(heap, clipSet), x, y, mark);
}

void ClassifyHatchLine(HandleHeap& heap, ObjectHandle clipSet, uint32_t lineIndex, int wanted) {
  const ObjectHandle line = HandleAt(heap, clipSet, lineIndex);
  if (!line) return;
  hatch::ClassifyLineWith(heap, line, wanted, [&](double x, double y) {
    return reference::RegionSide(heap, clipSet, x, y, CM_LINE);
  });
}

void ClassifyHatchLines(HandleHeap& heap, ObjectHandle clipSet, int wanted) {
  const uint32_t n = HandleCount(heap, clipSet);
  for (uint32_t i = 0; i < n; ++i)
    if (CleanoutMark(heap.Bytes(HandleAt(heap, clipSet, i))) == CM_LINE)
      reference::ClassifyHatchLine(heap, clipSet, i, wanted);
}

bool NearestPieceStart(HandleHeap& heap, PointXY p, ObjectHandle lines, PointXY& start, PointXY& end) {
  const std::vector<hatch::Piece> pieces = hatch::AvailablePieces(heap, lines);
  const hatch::Piece* best = nullptr;
  double bestD = 0;
  for (const hatch::Piece& pc : pieces) {
    const double d = hatch::DistSq(pc.p, p);
    if (!best || d < bestD) {
      best = &pc;
      bestD = d;
    }
  }
  if (!best) return false;
  hatch::TakePiece(heap, lines, *best);
  start = best->p;
  end = best->q;
  return true;
}

bool LinkCrossesBoundary(HandleHeap& heap, PointXY a, PointXY b, ObjectHandle boundary,
                         const LineScales& scales) {
  const ObjectHandle link = hatch::LinkRecord(heap, a, b, scales);
  if (!link) return true;
  const WorldRect box = hatch::WorkingBox(heap.Bytes(link));
  const std::vector<hatch::BaseSegment> segs = hatch::BaseSegments(ReadWorkingNodes(heap.Bytes(link)));
  heap.Free(link);
  hatch::WorkMeter work;
  const uint32_t n = HandleCount(heap, boundary);
  for (uint32_t i = 0; i < n; ++i) {
    const std::span<const uint8_t> bytes = heap.Bytes(HandleAt(heap, boundary, i));
    if (!IsWellFormedWorking(bytes)) continue;
    if (hatch::SegmentsMeet(box, segs, hatch::WorkingBox(bytes), hatch::BaseSegments(ReadWorkingNodes(bytes)),
                            work))
      return true;
  }
  return false;
}

bool NextPiece(HandleHeap& heap, const JoinSettings& settings, bool horizontal, PointXY s, PointXY e,
               ObjectHandle lines, ObjectHandle boundary, PointXY& nearEnd, PointXY& farEnd) {
  const std::vector<hatch::Piece> pieces = hatch::AvailablePieces(heap, lines);
  const hatch::Piece* best = nullptr;
  hatch::NextChoice choice;
  for (const hatch::Piece& pc : pieces) {
    if (!RangesOverlap(horizontal, s, e, pc.p, pc.q)) continue;
    const hatch::NextChoice ch = hatch::ChooseEnd(e, pc.p, pc.q);
    if (!best || ch.d < choice.d) {
      best = &pc;
      choice = ch;
    }
  }
  if (!best) return false;
  const PointXY n1 = choice.backwards ? best->q : best->p;
  if (!hatch::ShortLink(choice.d, settings.toolSizeInches) &&
      !(settings.useDiagonals && !reference::LinkCrossesBoundary(heap, e, n1, boundary, settings.scales)))
    return false;
  hatch::TakePiece(heap, lines, *best);
  nearEnd = n1;
  farEnd = choice.backwards ? best->p : best->q;
  return true;
}

JoinResult JoinHatchPieces(ObjectLists& lists, Services& services, const JoinSettings& settings,
                           bool horizontal, ObjectHandle lines, ObjectHandle group, ObjectHandle boundary) {
  HandleHeap& heap = lists.heap;
  hatch::TakenProgress progress(services, hatch::AvailablePieces(heap, lines).size());
  hatch::PathBuilder path(lists, settings, group);
  JoinResult result = kJoinDone;
  PointXY s, e;
  while (result == kJoinDone && reference::NearestPieceStart(heap, {0, 0}, lines, s, e)) {
    progress.Took();
    if (!path.Start(s, e)) {
      result = kJoinNoMemory;
      break;
    }
    PointXY n1, n2;
    while (reference::NextPiece(heap, settings, horizontal, s, e, lines, boundary, n1, n2)) {
      progress.Took();
      if (!path.Append(n1, n2)) {
        path.Finish();
        result = kJoinNoMemory;
        break;
      }
      s = n1;
      e = n2;
      if (services.ProgressStopRequested()) {
        path.Discard();
        result = kJoinStopped;
        break;
      }
    }
    if (result == kJoinDone && !path.Finish()) result = kJoinNoMemory;
  }
  hatch::FreeLines(heap, lines);
  return result;
}

}  // namespace orv::reference
