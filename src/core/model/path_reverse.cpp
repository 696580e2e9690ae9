#include "model/path_reverse.h"

#include <algorithm>
#include <vector>

#include "model/object_record.h"

namespace orv {

namespace {

// Bits that describe where a node stands rather than the point itself: kept
// at their position in the record.
constexpr uint8_t kPositionBits = NF_CONTOUR_MASK;
// Bits the reversal rebuilds from the structure.
constexpr uint8_t kStructureBits = NF_MOVE | NF_CURVE;

}  // namespace

bool ReversePath(HandleHeap& heap, ObjectHandle record) {
  if (!heap.IsLive(record)) return false;
  return ReverseRecordBytes(heap.Bytes(record));
}

bool ReverseRecordBytes(std::span<uint8_t> record) {
  const std::span<const uint8_t> bytes = record;
  if (!IsWellFormedRecord(bytes)) return false;
  // The buffers are reused: an import turns records by the ten thousand.
  thread_local std::vector<Node> nodes, out;
  thread_local std::vector<std::pair<size_t, size_t>> runs;
  nodes.clear();
  out.clear();
  runs.clear();
  const uint16_t count = LoadU16(bytes.data() + rec::kNodeCount);
  for (size_t i = 0, at = rec::kHeaderSize; i < count; ++i) {
    nodes.push_back(DecodeNodeAt(bytes.data(), at));
    at += nodes.back().Size();
  }
  const size_t n = nodes.size();
  if (n < 2) return true;

  // Sub-paths as [first, last] node indices.
  for (size_t i = 0; i < n; ++i) {
    const bool starts = i == 0 || (nodes[i].flags & NF_MOVE) != 0;
    if (starts) {
      if (nodes[i].IsCurve()) return false;
      runs.push_back({i, i});
    } else {
      runs.back().second = i;
    }
  }

  for (size_t r = runs.size(); r-- > 0;) {
    const auto [first, last] = runs[r];
    for (size_t k = last + 1; k-- > first;) {
      Node m = nodes[k];
      m.flags = static_cast<uint8_t>(nodes[k].flags & ~(kPositionBits | kStructureBits));
      if (k == last) {
        if (!out.empty()) m.flags |= NF_MOVE;
      } else {
        // The segment from point k + 1 back to point k.
        const Node& seg = nodes[k + 1];
        if (seg.IsCurve()) {
          m.flags |= NF_CURVE;
          m.c1x = seg.c2x;
          m.c1y = seg.c2y;
          m.c2x = seg.c1x;
          m.c2y = seg.c1y;
        }
      }
      out.push_back(m);
    }
  }
  out[0].flags = static_cast<uint8_t>(out[0].flags | (nodes[0].flags & NF_MOVE));
  for (size_t i = 0; i < n; ++i)
    out[i].flags = static_cast<uint8_t>(out[i].flags | (nodes[i].flags & kPositionBits));

  RecordRef ref(record.data());
  size_t at = rec::kHeaderSize;
  for (Node& m : out) {
    if (!m.IsCurve()) m.c1x = m.c1y = m.c2x = m.c2y = 0;
    m.offset = at;
    ref.StoreNode(m);
    at += m.Size();
  }
  return true;
}

}  // namespace orv
