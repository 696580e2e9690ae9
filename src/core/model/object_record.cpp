/*
 * Converts records between raw bytes and Node values, and decides whether bytes may be read as a
 * record at all. A node's flag byte fixes its length, so nodes can only be found by walking on
 * from the header. Decoding and storing check no bounds; ReadNodes therefore has
 * IsWellFormedRecord prove that the walk stays inside the used size, then repeats that walk to
 * decode.
 */
#include "model/object_record.h"

#include <cmath>

namespace orv {

const char* PathTypeColourKey(uint8_t type) {
  // Types 0, 9, 18 and those above 24 have no case and share the default key.
  switch (type) {
    case 1:
    case 6:
      return "CenterLineRough";
    case 2:
    case 4:
      return "MaleRough";
    case 3:
    case 5:
      return "FemaleRough";
    case 7:
      return "MaleLipRough";
    case 8:
      return "FemaleLipRough";
    case 10:
    case 13:
      return "MaleFinish";
    case 11:
    case 14:
      return "FemaleFinish";
    case 12:
    case 15:
      return "CenterLineFinish";
    case 16:
      return "MaleLipFinish";
    case 17:
      return "FemaleLipFinish";
    case 19:
      return "CleanLine";
    case 20:
      return "CleanFinish";
    case 21:
    case 23:
      return "CenterDrill";
    case 22:
      return "PathDrill";
    case 24:
      return "MaterialBox";
    default:
      return "Source";
  }
}

Node DecodeNodeAt(const uint8_t* record, size_t offset) {
  const uint8_t* q = record + offset;
  Node n;
  n.offset = offset;
  n.flags = q[0];
  n.x = LoadI16(q + 1);
  n.y = LoadI16(q + 3);
  if (n.IsCurve()) {
    n.c1x = LoadI16(q + 5);
    n.c1y = LoadI16(q + 7);
    n.c2x = LoadI16(q + 9);
    n.c2y = LoadI16(q + 11);
  }
  return n;
}

Node RecordRef::NodeAt(size_t offset) const { return DecodeNodeAt(p_, offset); }

// Overwrites the node in place and shifts nothing behind it, so NF_CURVE must stay as it was: 13
// bytes written where a 5-byte node stood would run into the next node.
void RecordRef::StoreNode(const Node& n) {
  uint8_t* q = p_ + n.offset;
  q[0] = n.flags;
  StoreI16(q + 1, n.x);
  StoreI16(q + 3, n.y);
  if (n.IsCurve()) {
    StoreI16(q + 5, n.c1x);
    StoreI16(q + 7, n.c1y);
    StoreI16(q + 9, n.c2x);
    StoreI16(q + 11, n.c2y);
  }
}

namespace {

// Walks the nodes; returns the byte offset just past the last one, or 0 when
// a node runs past `used`.
size_t EndOfNodes(const uint8_t* p, size_t used, uint16_t count) {
  size_t at = rec::kHeaderSize;
  for (uint16_t i = 0; i < count; ++i) {
    // Five bytes must fit before the flag byte is read, and the full size once it is known. A
    // straight node and a curve end at 68 + 5 + 13 = 86.
    if (at + kNodeSize > used) return 0;
    const size_t size = (p[at] & NF_CURVE) ? kCurveNodeSize : kNodeSize;
    if (at + size > used) return 0;
    at += size;
  }
  return at;
}

// Negative scales pass, so mirrored records are accepted.
bool UsableScale(double s) { return std::isfinite(s) && s != 0.0; }

}  // namespace

bool IsWellFormedRecord(std::span<const uint8_t> bytes) {
  if (bytes.size() < rec::kHeaderSize) return false;
  const uint8_t* p = bytes.data();
  const size_t used = LoadU16(p + rec::kUsedSize);
  if (used < rec::kHeaderSize || used > bytes.size()) return false;
  if (!UsableScale(LoadF64(p + rec::kXScale)) || !UsableScale(LoadF64(p + rec::kYScale))) return false;
  // The 0 for an overrun cannot match, since used is at least 68 here. A record without nodes
  // passes when its used size is exactly 68.
  return EndOfNodes(p, used, LoadU16(p + rec::kNodeCount)) == used;
}

std::vector<Node> ReadNodes(std::span<const uint8_t> bytes) {
  std::vector<Node> nodes;
  if (!IsWellFormedRecord(bytes)) return nodes;
  const uint16_t count = LoadU16(bytes.data() + rec::kNodeCount);
  nodes.reserve(count);
  size_t at = rec::kHeaderSize;
  for (uint16_t i = 0; i < count; ++i) {
    nodes.push_back(DecodeNodeAt(bytes.data(), at));
    at += nodes.back().Size();
  }
  return nodes;
}

std::optional<RecordRef> RecordOf(HandleHeap& heap, ObjectHandle h) {
  if (heap.Size(h) < rec::kHeaderSize) return std::nullopt;
  return RecordRef(heap.Data(h));
}

std::vector<uint8_t> EncodeNode(const Node& n) {
  std::vector<uint8_t> out(n.Size());
  out[0] = n.flags;
  StoreI16(&out[1], n.x);
  StoreI16(&out[3], n.y);
  if (n.IsCurve()) {
    StoreI16(&out[5], n.c1x);
    StoreI16(&out[7], n.c1y);
    StoreI16(&out[9], n.c2x);
    StoreI16(&out[11], n.c2y);
  }
  return out;
}

}  // namespace orv
