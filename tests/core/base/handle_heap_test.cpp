#include "base/handle_heap.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace orv {
namespace {

TEST(HandleHeap, BlocksAreZeroFilledAndHandlesNonzeroAndUnique) {
  HandleHeap heap;
  std::set<ObjectHandle> seen;
  for (int i = 0; i < 100; ++i) {
    const ObjectHandle h = heap.Alloc(static_cast<size_t>(i + 1));
    ASSERT_NE(h, 0);
    EXPECT_TRUE(seen.insert(h).second);
    for (uint8_t b : heap.Bytes(h)) ASSERT_EQ(b, 0);
    heap.Data(h)[0] = 0xAB;  // dirty it, so reuse must clear
  }
  for (ObjectHandle h : seen) heap.Free(h);
  const ObjectHandle again = heap.Alloc(8);
  ASSERT_NE(again, 0);
  for (uint8_t b : heap.Bytes(again)) EXPECT_EQ(b, 0);
}

TEST(HandleHeap, ACopiedBlockHoldsExactlyItsBytesAndKeepsTheLimits) {
  HandleHeap heap;
  const ObjectHandle dirty = heap.Alloc(16);
  for (uint8_t& b : heap.Bytes(dirty)) b = 0xEE;
  heap.Free(dirty);  // the copy may reuse this handle: nothing of it may show
  const std::vector<uint8_t> bytes = {1, 2, 3, 0, 5};
  const ObjectHandle h = heap.AllocCopy(bytes);
  ASSERT_NE(h, 0);
  const auto got = heap.Bytes(h);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), bytes);

  heap.SetBlockSizeLimit(4);
  EXPECT_EQ(heap.AllocCopy(bytes), 0);
  heap.SetBlockSizeLimit(HandleHeap::kMaxBlockSize);
  heap.SetHandleLimit(1);
  EXPECT_EQ(heap.AllocCopy(bytes), 0);
  EXPECT_EQ(heap.LiveCount(), 1u);
}

TEST(HandleHeap, ResizeKeepsContentsAndZeroFillsGrowth) {
  HandleHeap heap;
  const ObjectHandle h = heap.Alloc(4);
  for (uint8_t i = 0; i < 4; ++i) heap.Data(h)[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(heap.Resize(h, 10));
  EXPECT_EQ(heap.Size(h), 10u);
  const uint8_t want[10] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(heap.Data(h)[i], want[i]) << i;
  ASSERT_TRUE(heap.Resize(h, 2));
  EXPECT_EQ(heap.Data(h)[1], 2);
}

TEST(HandleHeap, DeadHandlesAreHarmless) {
  HandleHeap heap;
  const ObjectHandle h = heap.Alloc(4);
  heap.Free(h);
  heap.Free(h);
  heap.Free(0);
  EXPECT_FALSE(heap.IsLive(h));
  EXPECT_FALSE(heap.IsLive(0));
  EXPECT_EQ(heap.Size(h), 0u);
  EXPECT_EQ(heap.Data(h), nullptr);
  EXPECT_FALSE(heap.Resize(h, 8));
  EXPECT_EQ(heap.Size(12345), 0u);
  EXPECT_EQ(heap.LiveCount(), 0u);
}

TEST(HandleHeap, ExhaustingTheHandleSpaceIsAFailureResult) {
  HandleHeap heap;
  size_t made = 0;
  while (heap.Alloc(1) != 0) ++made;
  EXPECT_EQ(made, HandleHeap::kMaxHandles);
  // One freed handle can be had again, and only one.
  heap.Free(777);
  EXPECT_EQ(heap.Alloc(1), 777);
  EXPECT_EQ(heap.Alloc(1), 0);
}

// Work that failed can tell whether the handles or the memory ran out.
TEST(HandleHeap, RefusalsAreCountedByWhatRanOut) {
  HandleHeap heap;
  heap.SetHandleLimit(2);
  const ObjectHandle h = heap.Alloc(4);
  ASSERT_NE(heap.Alloc(4), 0);
  EXPECT_EQ(heap.Alloc(4), 0);
  EXPECT_EQ(heap.AllocCopy(std::vector<uint8_t>{1}), 0);
  EXPECT_EQ(heap.HandleShortages(), 2u);
  EXPECT_EQ(heap.MemoryShortages(), 0u);
  heap.Free(h);
  heap.SetBlockSizeLimit(8);
  EXPECT_EQ(heap.Alloc(9), 0);
  EXPECT_FALSE(heap.Resize(heap.Alloc(8), 9));
  EXPECT_EQ(heap.HandleShortages(), 2u);
  EXPECT_EQ(heap.MemoryShortages(), 2u);
}

TEST(HandleHeap, OversizedRequestsFail) {
  HandleHeap heap;
  EXPECT_EQ(heap.Alloc(HandleHeap::kMaxBlockSize + 1), 0);
  const ObjectHandle h = heap.Alloc(4);
  EXPECT_FALSE(heap.Resize(h, HandleHeap::kMaxBlockSize + 1));
  EXPECT_EQ(heap.Size(h), 4u);
}

}  // namespace
}  // namespace orv
