#include "files/design_import.h"

#include <algorithm>

#include "base/string_table.h"

namespace orv {

namespace {
constexpr int kObjectsReadText = 814;
}

bool DesignRecordSink::operator()(ObjectHandle h) {
  HandleHeap& heap = doc_.lists.heap;
  const std::span<uint8_t> b = heap.Bytes(h);
  const uint8_t kind = b.empty() ? 0xFF : b[0];
  if (kind == 0 && b.size() >= hdr::kSize) {
    std::copy_n(b.data(), hdr::kSize, doc_.header.bytes.data());
    total_ = doc_.header.ObjectCount();
    doc_.extents = DesignExtents::FromHeader(doc_.header);
  } else if (kind == kFileShapeType && b.size() >= rec::kHeaderSize) {
    RecordRef r(b.data());
    if (r.Attr() & AM_MARK) {
      heap.Free(h);
    } else {
      if (r.NodeCount() >= 2) {
        // The second node's contour bits mean nothing in memory.
        const size_t second = rec::kHeaderSize + r.NodeAt(rec::kHeaderSize).Size();
        b[second] = static_cast<uint8_t>(b[second] & ~NF_CONTOUR_MASK);
      }
      if (!AppendToList(doc_.lists, kDesignList, h)) {
        heap.Free(h);
        return false;
      }
      RecordRef listed(heap.Data(h));
      listed.SetState(static_cast<uint8_t>((listed.State() & OF_LIBRARY_BIT) | OF_VISIBLE | OF_REDRAW));
      listed.SetType(PT_SHAPE);
    }
  } else if (kind != 0) {
    heap.Free(h);
  }
  ++recordsRead_;
  if (progress_) {
    progress_(FormatStringById(kObjectsReadText, static_cast<int>(recordsRead_), static_cast<int>(total_)));
  }
  return true;
}

}  // namespace orv
