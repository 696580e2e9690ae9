#include "base/handle_heap.h"

#include <new>

namespace orv {

template <class Fill>
ObjectHandle HandleHeap::Take(size_t size, Fill&& fill) {
  if (size > blockLimit_) {
    ++memoryShortages_;
    return 0;
  }
  if (liveCount_ >= limit_) {
    ++handleShortages_;
    return 0;
  }
  ObjectHandle h = 0;
  try {
    if (!freeHandles_.empty()) {
      h = freeHandles_.back();
      fill(blocks_[h].bytes);
      freeHandles_.pop_back();
    } else {
      if (blocks_.size() > kMaxHandles) {
        ++handleShortages_;
        return 0;
      }
      Block b;
      fill(b.bytes);
      blocks_.push_back(std::move(b));
      h = static_cast<ObjectHandle>(blocks_.size() - 1);
    }
  } catch (const std::bad_alloc&) {
    ++memoryShortages_;
    return 0;
  }
  blocks_[h].live = true;
  ++liveCount_;
  return h;
}

ObjectHandle HandleHeap::Alloc(size_t size) {
  return Take(size, [&](std::vector<uint8_t>& bytes) { bytes.assign(size, 0); });
}

ObjectHandle HandleHeap::AllocCopy(std::span<const uint8_t> bytes) {
  return Take(bytes.size(), [&](std::vector<uint8_t>& to) { to.assign(bytes.begin(), bytes.end()); });
}

bool HandleHeap::Resize(ObjectHandle h, size_t size) {
  if (!IsLive(h)) return false;
  if (size > blockLimit_) {
    ++memoryShortages_;
    return false;
  }
  try {
    blocks_[h].bytes.resize(size, 0);
  } catch (const std::bad_alloc&) {
    ++memoryShortages_;
    return false;
  }
  return true;
}

void HandleHeap::Free(ObjectHandle h) {
  if (!IsLive(h)) return;
  Block& b = blocks_[h];
  b.live = false;
  std::vector<uint8_t>().swap(b.bytes);
  --liveCount_;
  try {
    freeHandles_.push_back(h);
  } catch (const std::bad_alloc&) {
    // The handle is lost for reuse but nothing else breaks.
  }
}

bool HandleHeap::IsLive(ObjectHandle h) const { return h != 0 && h < blocks_.size() && blocks_[h].live; }

size_t HandleHeap::Size(ObjectHandle h) const { return IsLive(h) ? blocks_[h].bytes.size() : 0; }

uint8_t* HandleHeap::Data(ObjectHandle h) { return IsLive(h) ? blocks_[h].bytes.data() : nullptr; }

const uint8_t* HandleHeap::Data(ObjectHandle h) const {
  return IsLive(h) ? blocks_[h].bytes.data() : nullptr;
}

std::span<uint8_t> HandleHeap::Bytes(ObjectHandle h) {
  if (!IsLive(h)) return {};
  return {blocks_[h].bytes.data(), blocks_[h].bytes.size()};
}

std::span<const uint8_t> HandleHeap::Bytes(ObjectHandle h) const {
  if (!IsLive(h)) return {};
  return {blocks_[h].bytes.data(), blocks_[h].bytes.size()};
}

void HandleHeap::SetHandleLimit(size_t limit) { limit_ = limit < kMaxHandles ? limit : kMaxHandles; }

}  // namespace orv
