#include "Runtime/Core/Memory/TLSAllocator.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Runtime/Core/Memory/StackAllocator.h"
#include "tests/Runtime/Core/Memory/MemoryTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

TEST(TLSAllocator, ASecondInstanceLogsAndStillServesTheCallingThread) {
  LogCapture capture;
  TLSAllocator second("second");
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_TRUE(StartsWith(capture.Lines()[0],
                         "Only one instance of the TLS allocator is allowed because of TLS implementation\n"));
  void* p = second.Allocate(32, 16);
  EXPECT_TRUE(TLSAllocator::GetCurrentStackAllocator()->InBuffer(p));
  EXPECT_TRUE(second.Contains(p));
  EXPECT_TRUE(second.TryDeallocate(p));
}

TEST(TLSAllocator, AThreadsBlocksBelongToItsOwnStackAllocatorAndCountInTheTotals) {
  TLSAllocator* tls = GetMemoryManager().GetThreadTempAllocator();
  const size_t usedBefore = tls->GetAllocatedMemorySize();
  std::promise<void*> allocated;
  std::promise<void> checked;
  std::thread worker([&] {
    GetMemoryManager().ThreadInitialize(0);
    EXPECT_TRUE(tls->IsAssigned());
    void* p = AllocateMemory(500, kMemTempAlloc, 16, "", 0);
    allocated.set_value(p);
    checked.get_future().wait();
    FreeMemory(p, kMemTempAlloc);
    GetMemoryManager().ThreadCleanup();
  });
  void* p = allocated.get_future().get();
  EXPECT_FALSE(tls->Contains(p)) << "not the main thread's";
  EXPECT_EQ(tls->GetAllocatedMemorySize(), usedBefore + 500);
  EXPECT_EQ(tls->GetBookKeepingMemorySize() % 16, 0u);
  checked.set_value();
  worker.join();
  EXPECT_EQ(tls->GetAllocatedMemorySize(), usedBefore);

  std::thread([tls] {
    int notOurs = 0;
    EXPECT_FALSE(tls->IsAssigned());
    EXPECT_EQ(tls->Allocate(16, 16), nullptr);
    EXPECT_FALSE(tls->Contains(&notOurs));
    EXPECT_FALSE(tls->TryDeallocate(&notOurs));
  }).join();
}

}  // namespace
