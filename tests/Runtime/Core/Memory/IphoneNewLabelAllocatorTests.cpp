#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/SystemCalloc.h"
#include "Runtime/Core/Memory/VeltoDefaultAllocator.h"
#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(IphoneNewLabelAllocator, AnswersOnlyForItsOwnBlocksAndKeepsNoCounts) {
  IphoneNewLabelAllocator allocator;
  EXPECT_STREQ(allocator.GetName(), "IOS new_delete");
  VeltoDefaultAllocator defaults("test");
  void* own = allocator.Allocate(40, 16);
  void* fromSystem = std::malloc(40);
  void* fromDefault = defaults.Allocate(40, 16);
  int local = 0;
  EXPECT_TRUE(allocator.Contains(own));
  EXPECT_GE(allocator.GetPtrSize(own), 40u);
  for (const void* foreign : {fromSystem, fromDefault, static_cast<void*>(&local)}) {
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_EQ(allocator.GetPtrSize(foreign), 0u);
  }
  EXPECT_FALSE(allocator.TryDeallocate(fromSystem));
  EXPECT_EQ(allocator.GetNumberOfAllocations(), 0);
  EXPECT_EQ(allocator.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(allocator.GetBookKeepingMemorySize(), 0u);
  EXPECT_TRUE(allocator.TryDeallocate(own));
  EXPECT_FALSE(allocator.Contains(own));
  std::free(fromSystem);
  defaults.Deallocate(fromDefault);
}

TEST(IphoneNewLabelAllocator, ReallocationKeepsDataAndAlignment) {
  IphoneNewLabelAllocator allocator;
  char* p = static_cast<char*>(allocator.Allocate(32, 64));
  std::memcpy(p, "new and delete through one label", 32);
  for (size_t size : {size_t{4000}, size_t{16}, size_t{100000}}) {
    p = static_cast<char*>(allocator.Reallocate(p, size, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_TRUE(allocator.Contains(p));
    EXPECT_EQ(std::memcmp(p, "new and delete t", 16), 0);
  }
  EXPECT_EQ(allocator.Reallocate(p, 0, 16), nullptr);
  EXPECT_FALSE(allocator.Contains(p));
}

TEST(NewDelete, GlobalOperatorsAreServedUnderTheNewDeleteLabel) {
  struct alignas(64) Wide {
    char bytes[64];
  };
  int* single = new int(5);
  char* empty1 = new char[0];
  char* empty2 = new char[0];
  Wide* wide = new Wide;
  int* quiet = new (std::nothrow) int(6);
  EXPECT_STREQ(OwnerName(single), "IOS new_delete");
  EXPECT_STREQ(OwnerName(empty1), "IOS new_delete");
  EXPECT_NE(empty1, empty2);
  EXPECT_STREQ(OwnerName(wide), "IOS new_delete");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
  EXPECT_STREQ(OwnerName(quiet), "IOS new_delete");
  EXPECT_GE(GetMemoryManager().GetAllocator(kMemNewDelete)->GetPtrSize(empty1), 4u);
  delete single;
  delete[] empty1;
  delete[] empty2;
  delete wide;
  delete quiet;
}

TEST(SystemCalloc, GivesZeroedBlocksAndRefusesOverflowingCounts) {
  unsigned char* p = static_cast<unsigned char*>(SystemCalloc(100, 3));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0);
  std::free(p);
  LogCapture capture;
  EXPECT_EQ(SystemCalloc(SIZE_MAX / 2, 3), nullptr);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_TRUE(StartsWith(capture.Lines()[0], "Overflow in memory allocator.\n")) << capture.Lines()[0];
}

}  // namespace
