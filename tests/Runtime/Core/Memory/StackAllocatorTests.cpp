#include "Runtime/Core/Memory/StackAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(StackAllocator, FreedBlocksBelowTheTopReturnOnlyWithTheTop) {
  StackAllocator stack(4096, kMemTempOverflow, "test");
  void* a = stack.Allocate(100, 16);
  void* b = stack.Allocate(100, 16);
  void* c = stack.Allocate(100, 16);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  stack.Deallocate(b);
  void* d = stack.Allocate(16, 16);
  EXPECT_GT(d, c) << "b's space is not reused while c lives";
  stack.Deallocate(d);
  stack.Deallocate(c);  // pops c and the already freed b
  EXPECT_EQ(stack.Allocate(100, 16), b);
  EXPECT_EQ(stack.GetNumberOfAllocations(), 2);
  EXPECT_EQ(stack.GetAllocatedMemorySize(), 200u);
  EXPECT_EQ(stack.GetBookKeepingMemorySize(), 32u);
}

TEST(StackAllocator, AlignedBlocksStayInTheBufferWithTheirRequestedSize) {
  StackAllocator stack(65536, kMemTempOverflow, "test");
  for (size_t alignment : {16u, 32u, 64u, 256u, 4096u}) {
    void* p = stack.Allocate(24, alignment);
    EXPECT_TRUE(stack.InBuffer(p));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
    EXPECT_EQ(stack.GetPtrSize(p), 24u);
    EXPECT_TRUE(stack.Contains(p));
  }
}

TEST(StackAllocator, OverflowGoesToTheOverflowLabelAndTheBufferGrowsOnceItIsEmpty) {
  struct Case {
    size_t buffer, request, grown;
  };
  for (Case c : {Case{65536, 102400, 262144}, Case{65536, 66536, 262144}, Case{4096, 5000, 16384},
                 Case{1048576, 1572864, 3145728}, Case{2097152, 2097152, 4194304}}) {
    SCOPED_TRACE(c.request);
    StackAllocator stack(c.buffer, kMemTempOverflow, "test");
    void* inBuffer = stack.Allocate(64, 16);
    void* p = stack.Allocate(c.request, 16);
    EXPECT_FALSE(stack.InBuffer(p));
    EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
    EXPECT_TRUE(stack.Contains(p));
    EXPECT_EQ(stack.GetOverflowPeak(), static_cast<int64_t>(c.request));
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 64u) << "overflow blocks are not counted here";
    stack.Deallocate(p);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBufferSize(), c.buffer) << "a block is still live";
    stack.Deallocate(inBuffer);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBufferSize(), c.grown);
    EXPECT_EQ(stack.GetReservedMemorySize(), c.grown);
    EXPECT_EQ(stack.GetOverflowPeak(), 0);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBufferSize(), c.grown) << "grows only after an overflow";
  }
}

TEST(StackAllocator, ReallocationGrowsTheTopInPlaceAndMovesAnyOtherGrowingBlock) {
  StackAllocator stack(8192, kMemTempOverflow, "test");
  char* a = static_cast<char*>(stack.Allocate(64, 16));
  char* b = static_cast<char*>(stack.Allocate(64, 16));
  std::memset(a, 'a', 64);
  EXPECT_EQ(stack.Reallocate(b, 1024, 16), b) << "the top grows in place";
  EXPECT_EQ(stack.GetPtrSize(b), 1024u);
  EXPECT_EQ(stack.Reallocate(a, 32, 16), a) << "shrinking stays in place";
  char* moved = static_cast<char*>(stack.Reallocate(a, 128, 16));
  EXPECT_GT(moved, b);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(moved[i], 'a');
  EXPECT_EQ(stack.GetAllocatedMemorySize(), 1024u + 128u);
  char* outside = static_cast<char*>(stack.Reallocate(moved, 100000, 16));
  EXPECT_FALSE(stack.InBuffer(outside));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(outside[i], 'a');
  stack.Deallocate(outside);
  stack.Deallocate(b);
  EXPECT_EQ(stack.GetNumberOfAllocations(), 0);
  EXPECT_EQ(stack.GetOverflowBytes(), 0);
}

TEST(StackAllocator, ResizingIsRefusedWhileBlocksAreLive) {
  StackAllocator stack(4096, kMemTempOverflow, "test");
  void* p = stack.Allocate(16, 16);
  {
    LogCapture capture;
    EXPECT_FALSE(stack.SetBufferSize(262144));
    EXPECT_EQ(capture.Lines().size(), 1u);
  }
  stack.Deallocate(p);
  EXPECT_TRUE(stack.SetBufferSize(262144));
  EXPECT_EQ(stack.GetBufferSize(), 262144u);
  EXPECT_EQ(stack.GetReservedMemorySize(), 262144u);
  EXPECT_TRUE(stack.InBuffer(stack.Allocate(200000, 16)));
}

}  // namespace
