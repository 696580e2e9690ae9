#pragma once
// ObjectRecord: one design shape or tool path, a 68-byte header then nodes.
// The layout is a file format (design files, job files, the clipboard), so it
// is fixed here once, little-endian, and reached only through these accessors.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/handle_heap.h"

namespace orv {

namespace rec {
inline constexpr size_t kType = 0;
inline constexpr size_t kSource = 1;
inline constexpr size_t kLink = 3;
inline constexpr size_t kState = 5;
inline constexpr size_t kGroup = 6;
inline constexpr size_t kNodeCount = 8;
inline constexpr size_t kXScale = 10;
inline constexpr size_t kYScale = 18;
inline constexpr size_t kXOffset = 26;
inline constexpr size_t kYOffset = 30;
inline constexpr size_t kAttr = 34;
inline constexpr size_t kReserved35 = 35;
inline constexpr size_t kWorkCounters = 36;  // 2 words
inline constexpr size_t kReserved40 = 40;    // 4 bytes
inline constexpr size_t kWorkWords = 44;     // 2 words
inline constexpr size_t kBox = 48;           // 4 int16: xmin, ymin, xmax, ymax
inline constexpr size_t kBox2 = 56;
inline constexpr size_t kUsedSize = 64;
inline constexpr size_t kAllocSize = 66;
inline constexpr size_t kHeaderSize = 68;
inline constexpr size_t kMaxSize = 0xFFFF;  // used and allocated size are words
}  // namespace rec

inline constexpr size_t kNodeSize = 5;
inline constexpr size_t kCurveNodeSize = 13;

// Node flag bits.
inline constexpr uint8_t NF_MOVE = 0x80;
inline constexpr uint8_t NF_CURVE = 0x08;
inline constexpr uint8_t NF_CONTOUR_MASK = 0x03;
inline constexpr uint8_t CONTOUR_INNER = 1;
inline constexpr uint8_t CONTOUR_OUTER = 2;
inline constexpr uint8_t CONTOUR_OPEN = 3;

// State flags, byte 5.
inline constexpr uint8_t OF_LIBRARY_BIT = 0x01;
inline constexpr uint8_t OF_PAINTED = 0x02;
inline constexpr uint8_t OF_DELETED = 0x04;
inline constexpr uint8_t OF_VISIBLE = 0x08;
inline constexpr uint8_t OF_ERASE = 0x10;
inline constexpr uint8_t OF_NEW = 0x20;
inline constexpr uint8_t OF_SELECTED = 0x40;
inline constexpr uint8_t OF_REDRAW = 0x80;

// Attribute byte, byte 34.
inline constexpr uint8_t AM_LINE_CLEAR = 0x01;  // cleared on lines made from scratch
inline constexpr uint8_t AM_LINE_SET = 0x04;    // set on lines made from scratch
inline constexpr uint8_t AM_MARK = 0x08;
inline constexpr uint8_t AM_CLEANOUT = 0x40;

// Path types, byte 0 of a record in the PathList. 0 is a design shape.
enum PathType : uint8_t {
  PT_SHAPE = 0,
  PT_ENGRAVE = 1,
  PT_MALE_BASIC = 2,
  PT_FEMALE_BASIC = 3,
  PT_MALE_INLAY_BASIC = 4,
  PT_FEMALE_INLAY_BASIC = 5,
  PT_MALE_LIP_ROUGH = 7,
  PT_FEMALE_LIP_ROUGH = 8,
  PT_MALE_FINISH = 10,
  PT_FEMALE_FINISH = 11,
  PT_MALE_INLAY_FINISH = 13,
  PT_FEMALE_INLAY_FINISH = 14,
  PT_MALE_LIP_FINISH = 16,
  PT_FEMALE_LIP_FINISH = 17,
  PT_CLEAN_LINE = 19,
  PT_CLEAN_FINISH = 20,
  PT_DRILL = 21,
  PT_DRILL_ALT = 23,
  PT_MATERIAL_BOX = 24,
};
// In records exchanged with the design-file reader a shape has type 1.
inline constexpr uint8_t kFileShapeType = 1;

// Key of section "Colors" that draws a record of this type.
const char* PathTypeColourKey(uint8_t type);
// Types 1-18 are made from a shape whose source is meaningful.
inline bool IsDerivedPath(uint8_t type) { return type >= 1 && type <= 18; }

struct Box16 {
  int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  bool operator==(const Box16&) const = default;
};

struct Node {
  size_t offset = 0;  // byte offset of the node in its record
  uint8_t flags = 0;
  int16_t x = 0, y = 0;
  // Inner control points of a cubic ending at this node, when NF_CURVE is set.
  int16_t c1x = 0, c1y = 0, c2x = 0, c2y = 0;
  bool IsCurve() const { return (flags & NF_CURVE) != 0; }
  size_t Size() const { return IsCurve() ? kCurveNodeSize : kNodeSize; }
};

// Typed access to the bytes of one record. Holds a raw pointer: make one, use
// it, drop it before anything allocates.
class RecordRef {
 public:
  explicit RecordRef(uint8_t* p) : p_(p) {}

  uint8_t Type() const { return p_[rec::kType]; }
  void SetType(uint8_t v) { p_[rec::kType] = v; }
  ObjectHandle Source() const { return LoadU16(p_ + rec::kSource); }
  void SetSource(ObjectHandle v) { StoreU16(p_ + rec::kSource, v); }
  ObjectHandle Link() const { return LoadU16(p_ + rec::kLink); }
  void SetLink(ObjectHandle v) { StoreU16(p_ + rec::kLink, v); }
  uint8_t State() const { return p_[rec::kState]; }
  void SetState(uint8_t v) { p_[rec::kState] = v; }
  bool Has(uint8_t flag) const { return (p_[rec::kState] & flag) != 0; }
  void Set(uint8_t flags) { p_[rec::kState] = static_cast<uint8_t>(p_[rec::kState] | flags); }
  void Clear(uint8_t flags) { p_[rec::kState] = static_cast<uint8_t>(p_[rec::kState] & ~flags); }
  ObjectHandle Group() const { return LoadU16(p_ + rec::kGroup); }
  void SetGroup(ObjectHandle v) { StoreU16(p_ + rec::kGroup, v); }
  uint16_t NodeCount() const { return LoadU16(p_ + rec::kNodeCount); }
  void SetNodeCount(uint16_t v) { StoreU16(p_ + rec::kNodeCount, v); }
  double XScale() const { return LoadF64(p_ + rec::kXScale); }
  void SetXScale(double v) { StoreF64(p_ + rec::kXScale, v); }
  double YScale() const { return LoadF64(p_ + rec::kYScale); }
  void SetYScale(double v) { StoreF64(p_ + rec::kYScale, v); }
  int32_t XOffset() const { return LoadI32(p_ + rec::kXOffset); }
  void SetXOffset(int32_t v) { StoreI32(p_ + rec::kXOffset, v); }
  int32_t YOffset() const { return LoadI32(p_ + rec::kYOffset); }
  void SetYOffset(int32_t v) { StoreI32(p_ + rec::kYOffset, v); }
  uint8_t Attr() const { return p_[rec::kAttr]; }
  void SetAttr(uint8_t v) { p_[rec::kAttr] = v; }
  uint16_t WorkCounter(int i) const { return LoadU16(p_ + rec::kWorkCounters + 2 * static_cast<size_t>(i)); }
  void SetWorkCounter(int i, uint16_t v) {
    StoreU16(p_ + rec::kWorkCounters + 2 * static_cast<size_t>(i), v);
  }
  uint16_t WorkWord(int i) const { return LoadU16(p_ + rec::kWorkWords + 2 * static_cast<size_t>(i)); }
  void SetWorkWord(int i, uint16_t v) { StoreU16(p_ + rec::kWorkWords + 2 * static_cast<size_t>(i), v); }
  Box16 Box() const { return LoadBox(rec::kBox); }
  void SetBox(const Box16& b) { StoreBox(rec::kBox, b); }
  Box16 Box2() const { return LoadBox(rec::kBox2); }
  void SetBox2(const Box16& b) { StoreBox(rec::kBox2, b); }
  uint16_t UsedSize() const { return LoadU16(p_ + rec::kUsedSize); }
  void SetUsedSize(uint16_t v) { StoreU16(p_ + rec::kUsedSize, v); }
  uint16_t AllocSize() const { return LoadU16(p_ + rec::kAllocSize); }
  void SetAllocSize(uint16_t v) { StoreU16(p_ + rec::kAllocSize, v); }

  // Node access by byte offset; the offset must come from a validated walk.
  Node NodeAt(size_t offset) const;
  void StoreNode(const Node& n);
  uint8_t* Bytes() const { return p_; }

 private:
  Box16 LoadBox(size_t at) const {
    return {LoadI16(p_ + at), LoadI16(p_ + at + 2), LoadI16(p_ + at + 4), LoadI16(p_ + at + 6)};
  }
  void StoreBox(size_t at, const Box16& b) {
    StoreI16(p_ + at, b.xmin);
    StoreI16(p_ + at + 2, b.ymin);
    StoreI16(p_ + at + 4, b.xmax);
    StoreI16(p_ + at + 6, b.ymax);
  }
  uint8_t* p_;
};

// Decodes the node at `offset` of a record's bytes (offset from a validated walk).
Node DecodeNodeAt(const uint8_t* record, size_t offset);

// Checks that `bytes` hold a whole record: header present, used size within
// the bytes, node count nodes that end exactly at the used size, and the
// scales finite and nonzero. Everything that reads outside bytes calls this
// before it trusts a record.
bool IsWellFormedRecord(std::span<const uint8_t> bytes);

// The nodes of a record that IsWellFormedRecord accepted. Empty when the
// bytes do not hold a whole record.
std::vector<Node> ReadNodes(std::span<const uint8_t> bytes);

// The record of a live block, or nullopt when the handle is dead or the block
// is too small for a header.
std::optional<RecordRef> RecordOf(HandleHeap& heap, ObjectHandle h);

// Encodes one node into its 5 or 13 bytes.
std::vector<uint8_t> EncodeNode(const Node& n);

}  // namespace orv
