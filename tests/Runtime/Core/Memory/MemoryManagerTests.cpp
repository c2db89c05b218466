#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(MemoryManager, RoundsSizeAndAlignmentBeforeTheAllocatorSeesThem) {
  CustomLabelScope custom;
  struct Case {
    size_t alignment, expected;
  };
  for (Case c : {Case{0, 16}, Case{1, 16}, Case{4, 16}, Case{8, 16}, Case{16, 16}, Case{24, 32}, Case{64, 64},
                 Case{48, 64}, Case{4096, 4096}}) {
    void* p = AllocateMemory(0, custom.Label(), c.alignment, "", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(custom.Allocator().m_LastSize, 1u) << "a size of 0 becomes 1";
    EXPECT_EQ(custom.Allocator().m_LastAlignment, c.expected) << "alignment " << c.alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.expected, 0u);
    FreeMemory(p, custom.Label());
  }
  EXPECT_TRUE(custom.Allocator().m_Blocks.empty());
}

TEST(MemoryManager, ZeroSizedBlocksAreDistinct) {
  void* a = AllocateMemory(0, kMemDefault, 1, "", 0);
  void* b = AllocateMemory(0, kMemDefault, 1, "", 0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  FreeMemory(a, kMemDefault);
  FreeMemory(b, kMemDefault);
}

TEST(MemoryManager, SizesWithinTheOverflowMarginFailWithAWarningOrAnError) {
  CustomLabelScope custom;
  custom.Allocator().m_Fail = true;
  const size_t largestServable = SIZE_MAX - 65536 - 16;

  LogCapture capture;
  EXPECT_EQ(AllocateMemoryWithOptions(largestServable, 16, custom.Label(), 1, "", 0), nullptr);
  EXPECT_EQ(custom.Allocator().m_LastSize, largestServable) << "still reaches the allocator";
  EXPECT_TRUE(capture.Lines().empty());

  custom.Allocator().m_LastSize = 0;
  EXPECT_EQ(AllocateMemoryWithOptions(largestServable + 1, 16, custom.Label(), 1, "", 0), nullptr);
  EXPECT_EQ(AllocateMemoryWithOptions(largestServable + 1, 16, custom.Label(), 0, "", 0), nullptr);
  EXPECT_EQ(custom.Allocator().m_LastSize, 0u) << "refused before any allocator";
  ASSERT_EQ(capture.Lines().size(), 2u);
  EXPECT_TRUE(StartsWith(capture.Lines()[0], "Overflow in memory allocator.\n"));
  EXPECT_TRUE(StartsWith(capture.Lines()[1], "Overflow in memory allocator.\n"));
  EXPECT_EQ(capture.Levels()[0], 2) << "a warning when the caller may take a failure";
  EXPECT_EQ(capture.Levels()[1], 0) << "an error otherwise";

  void* block = AllocateMemory(16, kMemDefault, 16, "", 0);
  EXPECT_EQ(ReallocateMemory(block, largestServable + 1, 16, kMemDefault, 1, "", 0), nullptr);
  EXPECT_EQ(AllocatorNamed("ALLOC_DEFAULT")->GetPtrSize(block), 16u) << "the old block stays valid";
  FreeMemory(block, kMemDefault);
}

TEST(MemoryManager, RoutesEachLabelToItsAllocator) {
  struct Case {
    MemoryLabel label;
    const char* allocator;
  };
  const Case cases[] = {
      {kMemTempLabels, "ALLOC_DEFAULT"},
      {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
      {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
      {kMemTempOverflow, "ALLOC_DEFAULT"},
      {kMemRegularLabels, "ALLOC_DEFAULT"},
      {kMemDefault, "ALLOC_DEFAULT"},
      {kMemNewDelete, "IOS new_delete"},
      {kMemManager, "ALLOC_DEFAULT"},
      {kMemDynamicGeometry, "ALLOC_GFX"},
      {kMemVertexData, "ALLOC_GFX"},
      {kMemImmediateGeometry, "ALLOC_GFX"},
      {kMemGeometry, "ALLOC_GFX"},
      {kMemBatchedGeometry, "ALLOC_GFX"},
      {kMemParticles, "ALLOC_DEFAULT"},
      {kMemTexture, "ALLOC_GFX"},
      {kMemShader, "ALLOC_DEFAULT"},
      {kMemBaseObject, "ALLOC_GAMEOBJECT"},
      {kMemProfiler, "ALLOC_PROFILER"},
      {kMemMemoryProfiler, "ALLOC_PROFILER"},
      {kMemMemoryProfilerString, "ALLOC_PROFILER"},
      {kMemString, "ALLOC_DEFAULT"},
      {kMemEditorMetric, "ALLOC_DEFAULT"},
  };
  MemoryManager& manager = GetMemoryManager();
  std::vector<int> liveBefore;
  for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    liveBefore.push_back(manager.GetAllocatorAt(i)->GetNumberOfAllocations());
  for (const Case& c : cases) {
    SCOPED_TRACE(GetMemoryLabelName(c.label));
    EXPECT_STREQ(manager.GetAllocator(c.label)->GetName(), c.allocator);
    void* p = AllocateMemory(48, c.label, 16, "", 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(manager.GetAllocator(c.label)->Contains(p));
    if (c.label != kMemTempAlloc && c.label != kMemTempJobAlloc) {
      EXPECT_STREQ(OwnerName(p), c.allocator);
    }
    FreeMemory(p, c.label);
  }
  for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    EXPECT_EQ(manager.GetAllocatorAt(i)->GetNumberOfAllocations(), liveBefore[i])
        << manager.GetAllocatorAt(i)->GetName();
}

TEST(MemoryManager, JobBlocksFreedUnderARegularLabelAreFoundByTheOwnershipSearch) {
  BaseAllocator* job = GetMemoryManager().GetAllocator(kMemTempJobAlloc);
  void* inBlock = AllocateMemory(64, kMemTempJobAlloc, 16, "", 0);
  void* overflowed = AllocateMemory(300000, kMemTempJobAlloc, 64, "", 0);
  EXPECT_STREQ(OwnerName(inBlock), "ALLOC_TEMP_JOB");
  EXPECT_STREQ(OwnerName(overflowed), "ALLOC_TEMP_JOB");
  LogCapture capture;
  FreeMemory(inBlock, kMemDefault);
  FreeMemory(overflowed, kMemDefault);
  EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
  EXPECT_EQ(job->GetNumberOfAllocations(), 0);
}

TEST(MemoryManager, CustomLabelWithAnEmptySlotIsServedByTheDefaultAllocator) {
  void* p = AllocateMemory(32, kMemFirstCustomLabel + 500, 16, "", 0);
  EXPECT_STREQ(OwnerName(p), "ALLOC_DEFAULT");
  FreeMemory(p, kMemFirstCustomLabel + 500);
  EXPECT_STREQ(OwnerName(p), "none");
}

TEST(MemoryManager, OverviewListsTheSevenAllocatorsInRegistrationOrder) {
  std::string text;
  AppendMemoryOverview(text);
  const char* names[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete",   "ALLOC_GAMEOBJECT",
                         "ALLOC_GFX",     "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
  const std::string heading = "Memory overview\n\n";
  ASSERT_EQ(text.substr(0, heading.size()), heading);
  size_t at = heading.size();
  for (const char* name : names) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    char parsed[64];
    unsigned long long used, peak, reserved;
    char tail = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "[ %63[^]] ] used: %lluB | peak: %lluB | reserved: %lluB %c", parsed, &used,
                          &peak, &reserved, &tail),
              4)
        << line;
    EXPECT_EQ(std::string(parsed), std::string(name) + " ");
    EXPECT_EQ(line.back(), ' ') << "each line ends in a space before the newline";
    at = end + 1;
  }
  EXPECT_EQ(at, text.size());
  // The temporary job allocator starts with one 256 KB block.
  EXPECT_NE(text.find("[ ALLOC_TEMP_JOB ] used: 0B | peak: 0B | reserved: 262144B \n"), std::string::npos);
}

TEST(MemoryManager, BlocksOfTheFallbackHeapAreFreedAndMovedByIt) {
  BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
  EXPECT_STREQ(fallback->GetName(), "ALLOC_FALLBACK");
  const int before = fallback->GetNumberOfAllocations();

  void* freed = fallback->Allocate(64, 16);
  FreeMemory(freed, kMemBaseObject);
  EXPECT_EQ(fallback->GetNumberOfAllocations(), before);

  char* moved = static_cast<char*>(fallback->Allocate(64, 16));
  for (int i = 0; i < 64; ++i) moved[i] = static_cast<char>(i);
  char* now = static_cast<char*>(ReallocateMemory(moved, 128, 16, kMemDefault, 0, "", 0));
  EXPECT_STREQ(OwnerName(now), "ALLOC_DEFAULT");
  for (int i = 0; i < 64; ++i) ASSERT_EQ(now[i], static_cast<char>(i));
  EXPECT_EQ(fallback->GetNumberOfAllocations(), before);
  FreeMemory(now, kMemDefault);
}

TEST(MemoryManager, ReallocatingUnderAnotherLabelMovesTheBlockAndKeepsItsLeadingBytes) {
  BaseAllocator* defaults = AllocatorNamed("ALLOC_DEFAULT");
  for (size_t newSize : {size_t{256}, size_t{32}}) {
    const int before = defaults->GetNumberOfAllocations();
    unsigned char* p = static_cast<unsigned char*>(AllocateMemory(64, kMemDefault, 16, "", 0));
    for (int i = 0; i < 64; ++i) p[i] = static_cast<unsigned char>(i * 7);
    unsigned char* q = static_cast<unsigned char*>(ReallocateMemory(p, newSize, 16, kMemBaseObject, 0, "", 0));
    EXPECT_STREQ(OwnerName(q), "ALLOC_GAMEOBJECT");
    EXPECT_EQ(AllocatorNamed("ALLOC_GAMEOBJECT")->GetPtrSize(q), newSize);
    for (size_t i = 0; i < std::min<size_t>(64, newSize); ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7));
    EXPECT_EQ(defaults->GetNumberOfAllocations(), before) << "the old block is freed";
    FreeMemory(q, kMemBaseObject);
  }
}

TEST(MemoryManager, SameLabelReallocationStaysWithTheLabelsAllocator) {
  char* p = static_cast<char*>(AllocateMemory(10, kMemTexture, 16, "", 0));
  std::memcpy(p, "texturedat", 10);
  p = static_cast<char*>(ReallocateMemory(p, 100000, 64, kMemTexture, 0, "", 0));
  EXPECT_STREQ(OwnerName(p), "ALLOC_GFX");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  EXPECT_EQ(std::memcmp(p, "texturedat", 10), 0);
  EXPECT_EQ(ReallocateMemory(p, 0, 16, kMemTexture, 0, "", 0), nullptr) << "size 0 frees";
  EXPECT_EQ(AllocatorNamed("ALLOC_GFX")->GetNumberOfAllocations(), 0);
}

TEST(MemoryManager, TempAllocOnAThreadWithoutStackAllocatorUsesTempOverflow) {
  BaseAllocator* defaults = AllocatorNamed("ALLOC_DEFAULT");
  std::thread([defaults] {
    EXPECT_FALSE(GetMemoryManager().GetThreadTempAllocator()->IsAssigned());
    const int before = defaults->GetNumberOfAllocations();
    void* p = AllocateMemory(100, kMemTempAlloc, 16, "", 0);
    EXPECT_TRUE(defaults->Contains(p));
    p = ReallocateMemory(p, 200, 16, kMemTempAlloc, 0, "", 0);
    EXPECT_TRUE(defaults->Contains(p));
    FreeMemory(p, kMemTempAlloc);
    EXPECT_EQ(defaults->GetNumberOfAllocations(), before);
  }).join();
}

TEST(MemoryManager, EachThreadGetsItsOwnStackAllocatorUntilItCleansUp) {
  StackAllocator* mainStack = TLSAllocator::GetCurrentStackAllocator();
  ASSERT_NE(mainStack, nullptr);
  EXPECT_EQ(mainStack->GetBufferSize(), 1048576u);
  EXPECT_EQ(mainStack->GetOverflowLabel(), kMemTempJobAlloc);

  TLSAllocator* threadTemp = GetMemoryManager().GetThreadTempAllocator();
  const size_t reservedBefore = threadTemp->GetReservedMemorySize();
  std::thread([threadTemp, reservedBefore, mainStack] {
    GetMemoryManager().ThreadInitialize(0);
    StackAllocator* stack = TLSAllocator::GetCurrentStackAllocator();
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(stack, mainStack);
    EXPECT_EQ(stack->GetBufferSize(), 65536u);
    EXPECT_EQ(stack->GetOverflowLabel(), kMemTempOverflow);
    EXPECT_EQ(threadTemp->GetReservedMemorySize(), reservedBefore + 65536);
    GetMemoryManager().ThreadInitialize(4096);  // a second call keeps the first
    EXPECT_EQ(TLSAllocator::GetCurrentStackAllocator(), stack);

    void* small = AllocateMemory(1000, kMemTempAlloc, 16, "", 0);
    void* large = AllocateMemory(70000, kMemTempAlloc, 16, "", 0);
    EXPECT_TRUE(stack->InBuffer(small));
    EXPECT_FALSE(stack->InBuffer(large));
    EXPECT_STREQ(OwnerName(large), "ALLOC_DEFAULT");
    FreeMemory(large, kMemTempAlloc);
    FreeMemory(small, kMemTempAlloc);
    GetMemoryManager().ThreadCleanup();
    EXPECT_EQ(TLSAllocator::GetCurrentStackAllocator(), nullptr);
  }).join();
  EXPECT_EQ(threadTemp->GetReservedMemorySize(), reservedBefore);
  EXPECT_EQ(TLSAllocator::GetCurrentStackAllocator(), mainStack);
}

TEST(MemoryManager, ThreadFrameMaintenanceGrowsOnlyTheCallingThreadsBuffer) {
  StackAllocator* mainStack = TLSAllocator::GetCurrentStackAllocator();
  std::thread([mainStack] {
    GetMemoryManager().ThreadInitialize(0);
    SetThreadTempAllocatorSize(262144);
    StackAllocator* stack = TLSAllocator::GetCurrentStackAllocator();
    EXPECT_EQ(stack->GetBufferSize(), 262144u);
    FreeMemory(AllocateMemory(300000, kMemTempAlloc, 16, "", 0), kMemTempAlloc);
    GetMemoryManager().ThreadFrameMaintenance();
    EXPECT_EQ(stack->GetBufferSize(), 1048576u) << "262144 + 300000 rounds up to 1 MB";
    EXPECT_EQ(mainStack->GetBufferSize(), 1048576u);
    GetMemoryManager().ThreadCleanup();
  }).join();
}

TEST(MemoryManager, FailureWithTheMayFailOptionReturnsNullWithoutAReport) {
  CustomLabelScope custom;
  custom.Allocator().m_Fail = true;
  LogCapture capture;
  EXPECT_EQ(AllocateMemoryWithOptions(100, 16, custom.Label(), kAllocateOptionReturnNullIfOutOfMemory, "", 0), nullptr);
  EXPECT_EQ(custom.Allocator().m_LastSize, 100u);

  void* block = AllocateMemory(8, kMemDefault, 16, "", 0);
  EXPECT_EQ(ReallocateMemory(block, 100, 16, custom.Label(), kAllocateOptionReturnNullIfOutOfMemory, "", 0), nullptr);
  EXPECT_STREQ(OwnerName(block), "ALLOC_DEFAULT") << "the old block stays valid";
  FreeMemory(block, kMemDefault);
  EXPECT_TRUE(capture.Lines().empty()) << capture.Text();
}

TEST(MemoryManager, OutOfMemoryReportNamesTheRequestThenListsTheAllocators) {
  struct Case {
    MemoryLabel label;
    const char* name;
  };
  for (Case c : {Case{kMemFirstCustomLabel + 3, "Custom"}, Case{kMemTexture, "Texture"}}) {
    LogCapture capture;
    ReportOutOfMemory(100, 32, c.label, 7, "Foo.cpp");
    std::string overview;
    AppendMemoryOverview(overview);
    const std::string report = std::string("Could not allocate memory: System out of memory!\n") +
                               "Trying to allocate: 100B with 32 alignment. MemoryLabel: " + c.name + "\n" +
                               "Allocation happend at: Line:7 in Foo.cpp\n";
    // Printed to the console, then logged as a serious error.
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].substr(0, report.size()), report);
    EXPECT_NE(capture.Lines()[0].find("Memory overview\n\n[ ALLOC_DEFAULT ] used: "), std::string::npos);
    EXPECT_TRUE(StartsWith(capture.Lines()[1], capture.Lines()[0]));
    EXPECT_EQ(capture.Levels()[1], 0) << "logged as an error";
  }
}

TEST(MemoryManagerDeathTest, OutOfMemoryWithoutTheMayFailOptionStopsAfterTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CustomLabelScope custom;
        custom.Allocator().m_Fail = true;
        AllocateMemory(100, custom.Label(), 16, "", 0);
        std::exit(0);  // reached only if the failure returned
      },
      testing::KilledBySignal(SIGABRT), "");
  EXPECT_EXIT(
      {
        CustomLabelScope custom;
        void* p = AllocateMemory(100, custom.Label(), 16, "", 0);
        custom.Allocator().m_Fail = true;
        ReallocateMemory(p, 200, 16, custom.Label(), 0, "", 0);
        std::exit(0);
      },
      testing::KilledBySignal(SIGABRT), "");
}

TEST(MemoryManager, PointerThatNoAllocatorOwnsIsLoggedAndLeftAlone) {
  int onStack = 0;
  void* fromSystem = std::malloc(64);
  LogCapture capture;
  FreeMemory(&onStack, kMemDefault);
  FreeMemory(fromSystem, kMemNewDelete);
  FreeMemory(fromSystem, kMemBaseObject);
  EXPECT_EQ(ReallocateMemory(fromSystem, 128, 16, kMemDefault, 1, "", 0), nullptr);
  ASSERT_EQ(capture.Lines().size(), 4u) << capture.Text();
  EXPECT_NE(capture.Lines()[0].find("Could not free the memory block"), std::string::npos);
  EXPECT_NE(capture.Lines()[3].find("Could not reallocate the memory block"), std::string::npos);
  std::memset(fromSystem, 0, 64);  // still ours to use and free
  std::free(fromSystem);
}

TEST(MemoryManager, TotalsSumTheRegisteredAllocatorsAndTheFilledCustomSlots) {
  const size_t allocated = GetTotalAllocatedMemory();
  const size_t reserved = GetTotalReservedMemory();
  void* p = AllocateMemory(4096, kMemDefault, 16, "", 0);
  EXPECT_EQ(GetTotalAllocatedMemory(), allocated + 4096);
  EXPECT_EQ(GetTotalReservedMemory(), reserved + 4096 + 23);
  FreeMemory(p, kMemDefault);
  {
    CustomLabelScope custom;
    custom.Allocator().m_ReportedAllocated = 1000;
    custom.Allocator().m_ReportedReserved = 5000;
    EXPECT_EQ(GetTotalAllocatedMemory(), allocated + 1000);
    EXPECT_EQ(GetTotalReservedMemory(), reserved + 5000);
  }
  EXPECT_EQ(GetTotalAllocatedMemory(), allocated);
}

TEST(MemoryManager, CustomSlotsAreReusedAfterRemoval) {
  MemoryManager& manager = GetMemoryManager();
  RecordingAllocator a, b;
  const MemoryLabel first = manager.AddCustomAllocator(&a);
  const MemoryLabel second = manager.AddCustomAllocator(&b);
  EXPECT_EQ(first, kMemFirstCustomLabel);
  EXPECT_EQ(second, kMemFirstCustomLabel + 1);
  EXPECT_EQ(manager.GetAllocator(second), &b);
  manager.RemoveCustomAllocator(first);
  EXPECT_EQ(manager.GetAllocator(first), nullptr);
  EXPECT_EQ(manager.AddCustomAllocator(&a), first);
  manager.RemoveCustomAllocator(first);
  manager.RemoveCustomAllocator(second);
}

TEST(MemoryManager, TeardownHandsEveryLabelBackToTheFallbackHeap) {
  // The runtime is torn down once per process, so this runs in a process of its own.
  RunInFreshProcess([] {
    BaseAllocator* defaults = AllocatorNamed("ALLOC_DEFAULT");
    void* survivor = AllocateMemory(64, kMemDefault, 16, "", 0);
    int* newed = new int(3);
    CleanupRuntime();
    const int live = defaults->GetNumberOfAllocations();
    MemoryManager& manager = GetMemoryManager();
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_EQ(manager.GetAllocatorCount(), 0);
    EXPECT_EQ(manager.GetAllocator(kMemTempAlloc), manager.GetFallbackAllocator());
    EXPECT_EQ(manager.GetAllocator(kMemNewDelete), manager.GetFallbackAllocator());
    std::string overview;
    AppendMemoryOverview(overview);
    EXPECT_EQ(overview, "Memory overview\n\n");

    void* p = AllocateMemory(64, kMemTempAlloc, 16, "", 0);
    EXPECT_STREQ(OwnerName(p), "ALLOC_FALLBACK");
    FreeMemory(p, kMemTempAlloc);
    // Blocks that outlive the runtime still go back through their allocator.
    LogCapture capture;
    FreeMemory(survivor, kMemDefault);
    EXPECT_EQ(defaults->GetNumberOfAllocations(), live - 1);
    delete newed;
    int onStack = 0;
    FreeMemory(&onStack, kMemDefault);  // unowned: left alone quietly once torn down
    EXPECT_TRUE(capture.Lines().empty());
    std::thread([] {
      GetMemoryManager().ThreadInitialize(0);
      EXPECT_EQ(TLSAllocator::GetCurrentStackAllocator(), nullptr);
      FreeMemory(AllocateMemory(64, kMemTempAlloc, 16, "", 0), kMemTempAlloc);
      GetMemoryManager().ThreadCleanup();
    }).join();
  });
}

}  // namespace
