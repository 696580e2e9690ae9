#pragma once
// Where a router cuts and drills when it runs a decoded router file: per
// body, panel and repeat, the box of the cuts and the places drilled, in
// router units. A copy is the repeated body in the frame its step moved to;
// a panel is in the frame of the material as it lies for that panel.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "files/router_file.h"
#include "files/router_file_decode.h"

namespace orv::testing {

using RouterPoint = std::pair<int32_t, int32_t>;

struct CutRegion {
  uint16_t block = 0;   // BLK_BODY, BLK_PANEL, BLK_REPEAT_BODY (the first repeat) or BLK_COPY
  uint16_t number = 0;  // the block's parameter: panel or copy number
  size_t cuts = 0;      // cut records
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // of every cut's start and end; 0 without cuts
  std::vector<RouterPoint> drills;                 // one per drill record, sorted

  bool operator==(const CutRegion&) const = default;
};

inline std::vector<CutRegion> TraceCuts(const DecodedRouterFile& f) {
  std::vector<CutRegion> regions;
  CutRegion* current = nullptr;
  int32_t x = 0, y = 0;
  auto take = [](CutRegion& r, int32_t px, int32_t py) {
    if (r.cuts == 0) {
      r.xmin = r.xmax = px;
      r.ymin = r.ymax = py;
    }
    r.xmin = std::min(r.xmin, px);
    r.xmax = std::max(r.xmax, px);
    r.ymin = std::min(r.ymin, py);
    r.ymax = std::max(r.ymax, py);
  };
  RouterPoint frame{0, 0};  // where the current copy's frame lies
  size_t body = 0;          // index of the repeated body
  for (const DecodedBlock& b : f.blocks) {
    const uint16_t type = b.type;
    if (type == BLK_BODY || type == BLK_PANEL || type == BLK_REPEAT_BODY) {
      CutRegion fresh;
      fresh.block = type;
      fresh.number = b.parameter;
      regions.push_back(fresh);
      current = &regions.back();
      if (type == BLK_REPEAT_BODY) body = regions.size() - 1;
    } else if (type == ContinuationOf(BLK_PANEL) || type == ContinuationOf(BLK_REPEAT_BODY) ||
               (type == BLK_CONTINUED && current && current->block == BLK_BODY)) {
      // The body goes on in the next block (a job's finish block shares the
      // continuation's type but holds no cut).
    } else if (type == BLK_COPY) {
      for (const DecodedRecord& r : b.records)
        if (r.opcode == REC_MOVE) frame = {frame.first + r.a, frame.second + r.b};
      CutRegion copy = regions.at(body);
      copy.block = BLK_COPY;
      copy.number = b.parameter;
      copy.xmin += frame.first;
      copy.xmax += frame.first;
      copy.ymin += frame.second;
      copy.ymax += frame.second;
      for (RouterPoint& d : copy.drills) d = {d.first + frame.first, d.second + frame.second};
      regions.push_back(copy);
      current = nullptr;
      continue;
    } else {
      current = nullptr;
      continue;
    }
    if (!current) continue;
    for (const DecodedRecord& r : b.records) {
      switch (r.opcode) {
        case REC_MOVE:
          x = r.a, y = r.b;
          break;
        case REC_CUT:
        case REC_CUT_BY:
          take(*current, x, y);
          if (r.opcode == REC_CUT) {
            x = r.a, y = r.b;
          } else {
            x += r.a, y += r.b;
          }
          ++current->cuts;
          take(*current, x, y);
          break;
        case REC_DRILL:
          current->drills.push_back({x, y});
          break;
        default:
          break;
      }
    }
  }
  for (CutRegion& r : regions) std::sort(r.drills.begin(), r.drills.end());
  return regions;
}

}  // namespace orv::testing
