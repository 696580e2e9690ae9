#include "output/path_organiser.h"

#include <cstring>

namespace orv {

ObjectHandle OrganisePaths(Session& session, ObjectHandle candidates) {
  HandleHeap& heap = session.doc.lists.heap;
  size_t size = heap.Size(candidates);
  ObjectHandle out = heap.Alloc(size ? size : 2);
  if (out && size) std::memcpy(heap.Data(out), heap.Data(candidates), size);
  return out;
}

}  // namespace orv
