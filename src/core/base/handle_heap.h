#pragma once
// Blocks named by 16-bit handles: the storage of every record and list.
//
// A handle is nonzero and unique among live blocks; 0 means "none". Blocks are
// zero-filled when allocated and when grown. Data() pointers are valid only
// until the next call that allocates, resizes or frees: reach a record through
// its handle each time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv {

using ObjectHandle = uint16_t;

class HandleHeap {
 public:
  static constexpr size_t kMaxHandles = 65535;
  // Records keep their sizes in 16-bit words, but lists of handles may be larger;
  // this bound only keeps a corrupt length from asking for gigabytes.
  static constexpr size_t kMaxBlockSize = 16u << 20;

  HandleHeap() = default;
  HandleHeap(const HandleHeap&) = delete;
  HandleHeap& operator=(const HandleHeap&) = delete;

  // A zero-filled block of `size` bytes, or 0 when no handle or memory is left.
  ObjectHandle Alloc(size_t size);
  // A block holding a copy of `bytes` (filled once, not zeroed first), or 0
  // as for Alloc.
  ObjectHandle AllocCopy(std::span<const uint8_t> bytes);
  // Changes the size keeping the contents (new bytes are zero). False, with the
  // block unchanged, when the handle is not live or memory is short.
  bool Resize(ObjectHandle h, size_t size);
  // Freeing 0 or a dead handle does nothing.
  void Free(ObjectHandle h);

  bool IsLive(ObjectHandle h) const;
  // 0 for a handle that is not live.
  size_t Size(ObjectHandle h) const;
  // nullptr for a handle that is not live.
  uint8_t* Data(ObjectHandle h);
  const uint8_t* Data(ObjectHandle h) const;
  std::span<uint8_t> Bytes(ObjectHandle h);
  std::span<const uint8_t> Bytes(ObjectHandle h) const;

  size_t LiveCount() const { return liveCount_; }
  // Allocations refused so far because every handle was taken, and because
  // memory (or the block size limit) was short. A caller compares them
  // before and after a piece of work to tell why it failed.
  size_t HandleShortages() const { return handleShortages_; }
  size_t MemoryShortages() const { return memoryShortages_; }
  // Lowers the number of handles that may be live at once, so that exhaustion
  // can be reached in tests. At most kMaxHandles.
  void SetHandleLimit(size_t limit);
  // Test hook: Alloc and Resize beyond `limit` bytes fail, to reach growth failures.
  void SetBlockSizeLimit(size_t limit) { blockLimit_ = limit < kMaxBlockSize ? limit : kMaxBlockSize; }

 private:
  struct Block {
    bool live = false;
    std::vector<uint8_t> bytes;
  };
  // A handle for a block of `size` bytes that `fill` sets.
  template <class Fill>
  ObjectHandle Take(size_t size, Fill&& fill);

  std::vector<Block> blocks_{1};  // index 0 is never handed out
  std::vector<ObjectHandle> freeHandles_;
  size_t liveCount_ = 0;
  size_t handleShortages_ = 0;
  size_t memoryShortages_ = 0;
  size_t limit_ = kMaxHandles;
  size_t blockLimit_ = kMaxBlockSize;
};

}  // namespace orv
