/*
 * Tests a heap that serves small requests from shared pools and sends big ones to the system as
 * separate large blocks. The tests read its counters after each step to infer which route a
 * request took, since a pool adds its whole size to the reserved memory and a large block adds
 * only the requested size. Where system behaviour matters, FakeSystem is installed through hooks
 * before the first allocation, to refuse memory, choose addresses and record waits without really
 * sleeping. The last test runs several threads against one heap and expects all counters to return
 * to zero.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestSupport/LogCapture.h"

namespace {

constexpr size_t kMB = 1048576;

// System memory that can refuse requests above a limit, or every request, and records
// the sleeps asked for between refused attempts.
struct FakeSystem {
  // Requests strictly above the limit fail: the default refuses nothing, and 0 refuses any request
  // of at least one byte.
  size_t refuseAbove = SIZE_MAX;
  int mallocCalls = 0;
  std::vector<double> sleeps;
  std::vector<size_t> requests;
  // Returned blocks sit at this offset from a 4096-aligned address when set.
  size_t placeAtOffset = SIZE_MAX;
  // Called from inside the sleep hook, which lets a test act while an allocation is waiting. It is
  // a plain function pointer and cannot capture, so context carries what it needs.
  void (*onSleep)(FakeSystem*) = nullptr;
  void* context = nullptr;

  // The hooks keep a pointer to this object, so it has to stay in place and outlive the heap. The
  // tests declare it before the heap, which means it is destroyed after it.
  DynamicHeapSystemHooks Hooks() {
    return {[](void* ud, size_t size) -> void* {
              auto* self = static_cast<FakeSystem*>(ud);
              ++self->mallocCalls;
              self->requests.push_back(size);
              if (size > self->refuseAbove) return nullptr;
              if (self->placeAtOffset == SIZE_MAX) return malloc(size);
              // The size is rounded up to a multiple of 4096 to match the alignment passed to
              // aligned_alloc. For size 100 and offset 8, 100 + 8 + 4096 = 4204 becomes 8192.
              char* raw =
                  static_cast<char*>(aligned_alloc(4096, (size + self->placeAtOffset + 4096 + 4095) & ~size_t(4095)));
              char* p = raw + self->placeAtOffset;
              // The shifted address cannot be handed to free, so the original pointer is
              // remembered beside it.
              self->raw.push_back({p, raw});
              return p;
            },
            [](void* ud, void* p, size_t) {
              auto* self = static_cast<FakeSystem*>(ud);
              for (auto& r : self->raw) {
                if (r.first == p) {
                  free(r.second);
                  // Overwriting the entry with the last one and popping is enough, as order does
                  // not matter. The return right after it keeps the loop from using iterators that
                  // pop_back invalidated.
                  r = self->raw.back();
                  self->raw.pop_back();
                  return;
                }
              }
              free(p);
            },
            [](void* ud, double seconds) {
              auto* self = static_cast<FakeSystem*>(ud);
              self->sleeps.push_back(seconds);
              if (self->onSleep) self->onSleep(self);
            },
            this};
  }
  std::vector<std::pair<void*, void*>> raw;
};

bool IsAligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

}  // namespace

TEST(DynamicHeapAllocator, SmallRequestsShareAPoolThatIsReleasedWithItsLastBlock) {
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  EXPECT_STREQ(heap.GetName(), "ALLOC_TEST");
  void* a = heap.Allocate(100, 16);
  void* b = heap.Allocate(1100, 8);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(IsAligned(a, 16));
  EXPECT_EQ(heap.GetReservedMemorySize(), kMB);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 2);
  // 1100 is raised to the granularity of its list (32 bytes above 1024) before the search.
  EXPECT_EQ(heap.GetPtrSize(b), 1120u);
  const size_t sizeA = heap.GetPtrSize(a);
  EXPECT_EQ(sizeA, 112u);
  EXPECT_EQ(heap.GetAllocatedMemorySize(), sizeA + 1120u);
  EXPECT_TRUE(heap.Contains(a));
  EXPECT_TRUE(heap.CheckIntegrity());

  heap.Deallocate(a);
  // The pool still holds b, so freeing a leaves the reserved size unchanged; only the last block
  // gives the pool back.
  EXPECT_EQ(heap.GetReservedMemorySize(), kMB);
  heap.Deallocate(b);
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
  EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
  EXPECT_FALSE(heap.Contains(a));
  // The peak is kept after everything has been freed, unlike the current size checked above.
  EXPECT_EQ(heap.GetPeakAllocatedMemorySize(), sizeA + 1120u);
}

TEST(DynamicHeapAllocator, SizeThresholdsChooseBetweenPoolsAndLargeBlocks) {
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  // Largest quarter-pool request: three fit in a 1 MB pool, the fourth needs a new one.
  const size_t quarterLess = 262143;
  std::vector<void*> first;
  for (int i = 0; i < 3; ++i) first.push_back(heap.Allocate(quarterLess, 16));
  EXPECT_EQ(heap.GetReservedMemorySize(), kMB);
  std::vector<void*> second;
  for (int i = 0; i < 3; ++i) second.push_back(heap.Allocate(quarterLess, 16));
  EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kMB);
  for (void* p : first) EXPECT_EQ(heap.GetPtrSize(p), 262144u);  // TLSF block: a pool block

  // The older pool gets room at the back; the front (newer) pool is full.
  heap.Deallocate(first[0]);
  heap.Deallocate(first[1]);

  // A quarter of the pool tries the front pool only, then becomes a large block.
  void* large = heap.Allocate(262144, 16);
  // The older pool has two freed blocks by now, yet reserved memory grows: at exactly a quarter,
  // that pool is not searched.
  EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kMB + 262144);
  EXPECT_EQ(heap.GetPtrSize(large), 262144u);

  // Just below a quarter scans the pools from the back and reuses the older pool's room.
  void* scanned = heap.Allocate(quarterLess, 16);
  EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kMB + 262144);
  EXPECT_EQ(heap.GetPtrSize(scanned), 262144u);

  // A pool size or more goes straight to the system, whatever room the pools have.
  heap.Deallocate(second[0]);
  void* huge = heap.Allocate(kMB, 16);
  EXPECT_EQ(heap.GetPtrSize(huge), kMB);
  EXPECT_EQ(heap.GetReservedMemorySize(), 2 * kMB + 262144 + kMB);
  EXPECT_TRUE(IsAligned(huge, 16) && IsAligned(large, 16));
  EXPECT_TRUE(heap.CheckIntegrity());

  // Blocks from both pools and both large blocks are released in mixed order; each must be
  // recognised by its address alone.
  for (void* p : {large, scanned, huge, first[2], second[1], second[2]}) EXPECT_TRUE(heap.TryDeallocate(p));
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
  EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(heap.GetBookKeepingMemorySize(), 0u);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, LargeBlocksCarryTheDefaultAllocatorHeader) {
  struct Case {
    size_t alignment;
    size_t addressOffset;  // of the system block from a 4096-aligned address
    // Padding between the start of the system block and the header. The user address is the first
    // aligned one at least 8 bytes into the block: with alignment 64 and offset 16, 16 + 8 = 24
    // rounds up to 64, the header sits at 56 and the gap is 40.
    size_t gap;
  };
  for (Case c : {Case{16, 0, 8}, Case{16, 8, 0}, Case{64, 0, 56}, Case{64, 16, 40}, Case{8, 0, 0}}) {
    FakeSystem system;
    system.placeAtOffset = c.addressOffset;
    DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
    heap.SetSystemHooks(system.Hooks());
    const size_t size = 2 * kMB + 3;
    auto* p = static_cast<unsigned char*>(heap.Allocate(size, c.alignment));
    ASSERT_NE(p, nullptr);
    // The request covers the worst case of alignment - 1 padding bytes plus the 8-byte header,
    // because the address is not known in advance. For alignment 64 that is 71 bytes on top of the
    // size.
    ASSERT_EQ(system.requests.back(), size + c.alignment - 1 + 8);
    EXPECT_TRUE(IsAligned(p, c.alignment)) << c.alignment;
    unsigned char* header = p - 8;
    unsigned char* block = header - c.gap;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, c.addressOffset);
    uint64_t word;
    memcpy(&word, header, 8);
    // The header stores the size shifted left by one, and the low bit says whether a gap precedes
    // it.
    EXPECT_EQ(word, size * 2 + (c.gap ? 1 : 0)) << c.alignment << " " << c.addressOffset;
    if (c.gap) {
      uint32_t length;
      // The last 4 bytes of the gap hold its length, so the start of the system block can be found
      // from the user pointer; the rest is filled with 0xAA. A gap of 8 has 4 fill bytes and 4
      // length bytes.
      memcpy(&length, header - 4, 4);
      EXPECT_EQ(length, c.gap);
      for (size_t i = 0; i + 4 < c.gap; ++i) EXPECT_EQ(block[i], 0xAA);
    }
    EXPECT_EQ(heap.GetPtrSize(p), size);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), size);
    EXPECT_EQ(heap.GetReservedMemorySize(), size);
    // The full alignment allowance counts as bookkeeping, even when the actual gap is smaller or
    // absent.
    EXPECT_EQ(heap.GetBookKeepingMemorySize(), c.alignment - 1 + 8);
    heap.Deallocate(p);
    EXPECT_EQ(heap.GetBookKeepingMemorySize(), 0u);
    EXPECT_TRUE(system.raw.empty());
  }
}

TEST(DynamicHeapAllocator, RefusedPoolMemoryIsRetriedAtHalfTheSize) {
  struct Case {
    size_t refuseAbove;
    size_t request;
    size_t reserved;  // a pool of this size, or the request itself as a large block
  };
  // With a limit of 100000, the pool size is halved from 1048576 through 524288, 262144 and 131072
  // to 65536, which is kMB / 16. The 60000-byte request ends as a large block instead, although
  // the system would grant 65536. The limit of exactly kMB shows that a pool asks for nothing
  // beyond its own size.
  for (Case c :
       {Case{kMB, 1000, kMB}, Case{700000, 1000, kMB / 2}, Case{100000, 1000, kMB / 16}, Case{100000, 60000, 60000}}) {
    FakeSystem system;
    system.refuseAbove = c.refuseAbove;
    DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
    heap.SetSystemHooks(system.Hooks());
    void* p = heap.Allocate(c.request, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(heap.GetReservedMemorySize(), c.reserved) << c.refuseAbove << " " << c.request;
    heap.Deallocate(p);
  }
}

TEST(DynamicHeapAllocator, RefusedLargeBlockProbesFourTimesThenReportsOutOfMemory) {
  FakeSystem system;
  system.refuseAbove = 0;
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  heap.SetSystemHooks(system.Hooks());
  // The capture has to be in place before the allocation, since the messages are logged during the
  // call.
  LogCapture log;
  EXPECT_EQ(heap.Allocate(3 * kMB, 16), nullptr);
  ASSERT_EQ(log.Lines().size(), 5u);
  for (int probe = 1; probe <= 4; ++probe) {
    EXPECT_EQ(log.Lines()[probe - 1], "DynamicHeapAllocator allocation probe " + std::to_string(probe) +
                                          " failed - Could not get memory for large allocation 3145728.\n");
  }
  EXPECT_EQ(log.Lines()[4],
            "DynamicHeapAllocator out of memory - Could not get memory for large allocation 3145728!\n");
  // Five attempts have four waits between them. The waits grow by 0.05 s each, 0.05 + 0.10 + 0.15
  // + 0.20, for half a second in total.
  EXPECT_EQ(system.mallocCalls, 5);
  ASSERT_EQ(system.sleeps.size(), 4u);
  double total = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(system.sleeps[i], 0.05 * double(i + 1));
    total += system.sleeps[i];
  }
  EXPECT_DOUBLE_EQ(total, 0.5);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

// While a refused large request waits between probes, other threads can still use the
// heap: the waits are taken without its lock, also when Reallocate moves a block.
TEST(DynamicHeapAllocator, ProbeWaitsDoNotHoldTheHeapLock) {
  FakeSystem system;
  // The limit lets the 1 MB pools through but refuses the 3 MB request, so the helper thread below
  // can still be served.
  system.refuseAbove = 2 * kMB;
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  heap.SetSystemHooks(system.Hooks());
  void* old = heap.Allocate(100, 16);
  memset(old, 0x3C, 100);
  system.context = &heap;
  system.onSleep = [](FakeSystem* self) {
    auto* h = static_cast<DynamicHeapAllocator*>(self->context);
    // Would never finish if this thread held the lock across the wait.
    std::thread other([h] {
      void* p = h->Allocate(64, 16);
      h->Deallocate(p);
    });
    // Joining inside the sleep hook makes the waiting allocation depend on the other thread's
    // progress, which turns a held lock into a hang.
    other.join();
  };
  LogCapture log;
  EXPECT_EQ(heap.Reallocate(old, 3 * kMB, 16), nullptr);
  EXPECT_EQ(system.sleeps.size(), 4u);
  EXPECT_TRUE(log.Contains("out of memory"));
  // The old block stays valid and owned.
  EXPECT_TRUE(heap.Contains(old));
  // Failure follows the rule of realloc: null is returned and the old block keeps its contents, so
  // the caller still has to free it.
  EXPECT_EQ(static_cast<unsigned char*>(old)[99], 0x3C);
  heap.Deallocate(old);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
}

TEST(DynamicHeapAllocator, ReallocationKeepsTheBytesAcrossPoolsAndLargeBlocks) {
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  struct Step {
    size_t size;
    size_t alignment;
  };
  // pool -> larger pool -> large -> larger large -> pool -> pool at an alignment it misses
  std::vector<Step> steps = {{300, 16}, {5000, 16}, {2 * kMB, 16}, {3 * kMB, 32}, {4000, 16}, {4000, 8192}};
  // Starting from null makes the first Reallocate act as a plain allocation.
  unsigned char* p = nullptr;
  size_t size = 0;
  for (Step s : steps) {
    auto* n = static_cast<unsigned char*>(heap.Reallocate(p, s.size, s.alignment));
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(IsAligned(n, s.alignment)) << s.size;
    // Only the smaller of the old and new sizes is preserved. The pattern i * 7, cut to a byte,
    // repeats only every 256 bytes, so data shifted by a few bytes is noticed.
    for (size_t i = 0; i < std::min(size, s.size); ++i) ASSERT_EQ(n[i], static_cast<unsigned char>(i * 7)) << s.size;
    for (size_t i = 0; i < s.size; ++i) n[i] = static_cast<unsigned char>(i * 7);
    // The count stays at 1, so a move has released the old block as well as creating the new one.
    EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
    p = n;
    size = s.size;
  }
  // Size 0 frees the block and returns null, so null here does not mean failure.
  EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, ForeignAndOverflowingRequestsChangeNothing) {
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  void* mine = heap.Allocate(64, 16);
  int foreign = 0;
  // Null counts as released, whereas an address the heap does not own is reported as false and
  // left alone.
  EXPECT_TRUE(heap.TryDeallocate(nullptr));
  EXPECT_FALSE(heap.TryDeallocate(&foreign));
  EXPECT_FALSE(heap.Contains(&foreign));
  EXPECT_EQ(heap.GetPtrSize(&foreign), 0u);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 1);

  // An alignment no pool can meet becomes a large block and leaves no empty pool behind.
  void* wide = heap.Allocate(100, 512 * 1024);
  ASSERT_NE(wide, nullptr);
  EXPECT_TRUE(IsAligned(wide, 512 * 1024));
  // The pool that holds mine accounts for kMB; the wide block adds only its 100 requested bytes,
  // not the alignment allowance.
  EXPECT_EQ(heap.GetReservedMemorySize(), kMB + 100);
  heap.Deallocate(wide);

  LogCapture log;
  // Header and alignment allowance add 8 + 15 = 23 bytes, so the sum would wrap around to 2. The
  // request has to be rejected before such a tiny size reaches the system.
  EXPECT_EQ(heap.Allocate(SIZE_MAX - 20, 16), nullptr);
  EXPECT_TRUE(log.Contains("Size overflow in allocator."));
  EXPECT_EQ(heap.GetNumberOfAllocations(), 1);
  heap.Deallocate(mine);
}

TEST(DynamicHeapAllocator, CheckIntegrityFailsOnACorruptedPool) {
  DynamicHeapAllocator heap(kMB, 0, true, "ALLOC_TEST");
  void* a = heap.Allocate(100, 16);
  void* b = heap.Allocate(100, 16);
  EXPECT_TRUE(heap.CheckIntegrity());
  // The word directly before a pool pointer holds the block size, with its lowest bit used as the
  // free flag.
  size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(a) - sizeof(size_t));
  *sizeWord |= 1;  // a's header now claims the block is free
  EXPECT_FALSE(heap.CheckIntegrity());
  *sizeWord &= ~size_t(1);
  // The flag is restored before the blocks are freed, because deallocation relies on the same
  // header.
  EXPECT_TRUE(heap.CheckIntegrity());
  heap.Deallocate(a);
  heap.Deallocate(b);
}

TEST(DynamicHeapAllocator, SplitThresholdSendsSmallRequestsToTheirOwnPools) {
  DynamicHeapAllocator heap(65536, 256, true, "ALLOC_TEST");
  void* small = heap.Allocate(100, 16);
  EXPECT_EQ(heap.GetReservedMemorySize(), 65536u);
  // 1000 bytes would easily fit in the first pool. The second pool appears only because 100 lies
  // below the threshold of 256 and 1000 above it.
  void* medium = heap.Allocate(1000, 16);
  EXPECT_EQ(heap.GetReservedMemorySize(), 2 * 65536u);
  heap.Deallocate(small);
  EXPECT_EQ(heap.GetReservedMemorySize(), 65536u);
  heap.Deallocate(medium);
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, ConcurrentUseKeepsEveryBlockAndTheCountersExact) {
  DynamicHeapAllocator heap(65536, 0, true, "ALLOC_TEST");
  constexpr int kThreads = 6;
  std::atomic<bool> corrupted{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&heap, &corrupted, t] {
      // A fixed seed per thread makes each thread's random numbers repeatable, though the
      // interleaving of the threads still varies.
      std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
      std::vector<std::pair<unsigned char*, size_t>> live;
      for (int i = 0; i < 3000; ++i) {
        if (live.empty() || rng() % 3 != 0) {
          // About one request in fifty is 20000 to 79999 bytes. These lie above a quarter of the
          // 65536-byte pool, and some exceed the whole pool, so the large-block route is exercised
          // alongside the pools.
          size_t size = (rng() % 50 == 0) ? 20000 + rng() % 60000 : 1 + rng() % 2000;
          auto* p = static_cast<unsigned char*>(heap.Allocate(size, 16));
          if (!p) continue;
          // Blocks are filled with the owner's thread number, so memory handed to two threads at
          // once shows up as a foreign value at either end.
          memset(p, t, size);
          live.push_back({p, size});
        } else {
          size_t k = rng() % live.size();
          auto [p, size] = live[k];
          if (p[0] != t || p[size - 1] != t) corrupted = true;
          if (rng() % 4 == 0) {
            size_t newSize = 1 + rng() % 4000;
            auto* n = static_cast<unsigned char*>(heap.Reallocate(p, newSize, 16));
            if (n) {
              memset(n, t, newSize);
              // A successful move replaces the entry and skips the release below. If Reallocate
              // returned null, p is still valid and falls through to be freed as usual.
              live[k] = {n, newSize};
              continue;
            }
          }
          heap.Deallocate(p);
          live[k] = live.back();
          live.pop_back();
        }
      }
      for (auto [p, size] : live) heap.Deallocate(p);
    });
  }
  // All threads must have finished before the counters are read, since the exact zeros hold only
  // once each thread has freed its remaining blocks.
  for (auto& th : threads) th.join();
  EXPECT_FALSE(corrupted);
  EXPECT_EQ(heap.GetNumberOfAllocations(), 0);
  EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
  EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
  EXPECT_TRUE(heap.CheckIntegrity());
}
