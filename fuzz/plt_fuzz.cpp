// The design-file reader on arbitrary bytes. Whatever it delivers must be a
// whole record, and a refused file must deliver nothing.
#include <cstdlib>
#include <span>

#include "files/design_file.h"
#include "model/object_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orv::HandleHeap heap;
  int delivered = 0;
  const int result =
      orv::EnumerateDesignBytes(heap, std::span<const uint8_t>(data, size), [&](orv::ObjectHandle h) {
        const auto b = heap.Bytes(h);
        if (b.empty()) std::abort();
        if (b[0] != 0 && !orv::IsWellFormedRecord(b)) std::abort();
        ++delivered;
        if (b[0] != 0) heap.Free(h);
        return true;
      });
  if (result != orv::kDesignOk && delivered != 0) std::abort();
  if (heap.LiveCount() != 0) std::abort();
  return 0;
}
