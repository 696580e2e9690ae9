// The SVG reader through the design-file enumeration, as Open uses it. Every
// record delivered must be whole; the heap must be empty afterwards.
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "files/design_file.h"
#include "files/svg_reader.h"
#include "model/object_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::HandleHeap heap;
  std::vector<std::string> warnings;
  const std::span<const uint8_t> bytes(data, size);
  // Through the SVG reader even without the leading marks, so that mutations
  // of the prolog do not leave it.
  const auto check = [&](orv::ObjectHandle h) {
    const auto b = heap.Bytes(h);
    if (b.empty()) std::abort();
    if (b[0] != 0 && !orv::IsWellFormedRecord(b)) std::abort();
    if (b[0] != 0) heap.Free(h);
    return true;
  };
  orv::EnumerateSvgBytes(heap, bytes, check, &warnings);
  if (heap.LiveCount() != 0) std::abort();
  return 0;
}
