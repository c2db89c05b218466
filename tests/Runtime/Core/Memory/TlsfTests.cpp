#include "Runtime/Core/Memory/Tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "tests/TestSupport/LogCapture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct Block {
  void* p;
  size_t size;
  bool used;
};

// Pool memory owned by a test; 16-byte aligned like the system heap's blocks.
class PoolMemory {
 public:
  explicit PoolMemory(size_t bytes)
      : m_Bytes(bytes), m_Memory(static_cast<char*>(aligned_alloc(16, (bytes + 15) & ~size_t(15)))) {}
  ~PoolMemory() {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(m_Memory, m_Bytes);
#endif
    free(m_Memory);
  }
  PoolMemory(const PoolMemory&) = delete;
  PoolMemory& operator=(const PoolMemory&) = delete;
  char* Get() const { return m_Memory; }
  size_t Size() const { return m_Bytes; }

 private:
  size_t m_Bytes;
  char* m_Memory;
};

std::vector<Block> Walk(TlsfControl control, int* faults = nullptr) {
  std::vector<Block> blocks;
  int f = TlsfWalkHeap(
      control,
      [](void* p, size_t size, bool used, void* ud) {
        static_cast<std::vector<Block>*>(ud)->push_back({p, size, used});
      },
      &blocks);
  if (faults) *faults = f;
  return blocks;
}

}  // namespace

TEST(Tlsf, PoolBelowTheMinimumIsRefusedWithTheMessage) {
  PoolMemory memory(kTlsfMinPoolSize);
  LogCapture log;
  EXPECT_EQ(TlsfCreate(memory.Get(), 6575), nullptr);
  EXPECT_EQ(log.Text(), "tlsf_create: Pool size must be at least 6576 bytes.\n");

  TlsfControl control = TlsfCreate(memory.Get(), 6576);
  ASSERT_NE(control, nullptr);
  void* p = TlsfMalloc(control, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TlsfBlockSize(p), 24u);
  EXPECT_EQ(TlsfMalloc(control, 1), nullptr);
  TlsfFree(control, p);
  EXPECT_EQ(TlsfCheck(control), 0);
}

TEST(Tlsf, NewPoolHoldsOneFreeBlockOfThePoolLessOverhead) {
  struct Case {
    size_t poolBytes;
    size_t firstBlock;
  };
  for (Case c : {Case{6576, 24}, Case{6583, 24}, Case{6584, 32}, Case{1048576, 1042024}}) {
    PoolMemory memory(c.poolBytes);
    TlsfControl control = TlsfCreate(memory.Get(), c.poolBytes);
    ASSERT_NE(control, nullptr) << c.poolBytes;
    std::vector<Block> blocks = Walk(control);
    ASSERT_EQ(blocks.size(), 1u) << c.poolBytes;
    EXPECT_EQ(blocks[0].size, c.firstBlock) << c.poolBytes;
    EXPECT_FALSE(blocks[0].used);
    // The block lies wholly inside the memory given.
    EXPECT_GE(static_cast<char*>(blocks[0].p), memory.Get() + kTlsfControlSize);
    EXPECT_LE(static_cast<char*>(blocks[0].p) + blocks[0].size, memory.Get() + c.poolBytes);
  }
}

TEST(Tlsf, RequestsAreRoundedToEightBytesWithATwentyFourByteMinimum) {
  PoolMemory memory(65536);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  struct Case {
    size_t request;
    size_t blockSize;
  };
  for (Case c : {Case{1, 24}, Case{24, 24}, Case{25, 32}, Case{100, 104}, Case{1000, 1000}}) {
    void* p = TlsfMalloc(control, c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TlsfBlockSize(p), c.blockSize) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
  }
  EXPECT_EQ(TlsfMalloc(control, 0), nullptr);
  EXPECT_EQ(TlsfMalloc(control, kTlsfMaxBlockSize), nullptr);
  EXPECT_EQ(TlsfBlockSize(nullptr), 0u);
  EXPECT_EQ(TlsfCheck(control), 0);
}

TEST(Tlsf, FreedNeighboursMergeBackIntoOneBlock) {
  PoolMemory memory(16384);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  const size_t whole = Walk(control)[0].size;
  void* a = TlsfMalloc(control, 100);
  void* b = TlsfMalloc(control, 200);
  void* c = TlsfMalloc(control, 300);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Walk(control).size(), 4u);  // three used and the rest

  TlsfFree(control, b);
  EXPECT_EQ(TlsfCheck(control), 0);
  TlsfFree(control, a);  // merges with b's free block
  std::vector<Block> blocks = Walk(control);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_FALSE(blocks[0].used);
  EXPECT_EQ(blocks[0].size, 104u + 200u + 8u);
  TlsfFree(control, c);
  blocks = Walk(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, whole);
  EXPECT_EQ(TlsfCheck(control), 0);
}

TEST(Tlsf, AlignedAllocationsMeetTheirAlignmentAndSplitOffTheGap) {
  PoolMemory memory(262144);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  std::vector<void*> blocks;
  for (size_t alignment : {8, 16, 32, 64, 256, 4096}) {
    for (size_t size : {1, 24, 40, 1000}) {
      void* p = TlsfMemalign(control, alignment, size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment << " " << size;
      EXPECT_GE(TlsfBlockSize(p), size);
      memset(p, 0x5A, size);
      blocks.push_back(p);
    }
  }
  int faults = 0;
  Walk(control, &faults);
  EXPECT_EQ(faults, 0);
  EXPECT_EQ(TlsfCheck(control), 0);
  for (void* p : blocks) TlsfFree(control, p);
  EXPECT_EQ(Walk(control).size(), 1u);
}

TEST(Tlsf, ReallocationGrowsInPlaceIntoAFreeSuccessorAndMovesForAlignment) {
  PoolMemory memory(65536);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  char* p = static_cast<char*>(TlsfMalloc(control, 64));
  for (int i = 0; i < 64; ++i) p[i] = static_cast<char>(i);

  // The rest of the pool follows the block, so growing stays in place.
  char* grown = static_cast<char*>(TlsfRealloc(control, p, 8, 4000));
  EXPECT_EQ(grown, p);
  EXPECT_EQ(TlsfBlockSize(grown), 4000u);
  // Shrinking trims in place and gives the surplus back.
  EXPECT_EQ(TlsfRealloc(control, grown, 8, 100), grown);
  EXPECT_EQ(TlsfBlockSize(grown), 104u);

  // An alignment the address does not meet moves the block and keeps the bytes.
  size_t alignment = 4096;
  while (reinterpret_cast<uintptr_t>(grown) % alignment == 0) alignment *= 2;
  char* moved = static_cast<char*>(TlsfRealloc(control, grown, alignment, 64));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, grown);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % alignment, 0u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(moved[i], static_cast<char>(i));

  // A size that cannot fit fails and leaves the block as it was.
  EXPECT_EQ(TlsfRealloc(control, moved, 8, 1u << 20), nullptr);
  EXPECT_EQ(moved[63], 63);
  EXPECT_EQ(TlsfRealloc(control, moved, 8, 0), nullptr);  // frees
  EXPECT_EQ(Walk(control).size(), 1u);
  EXPECT_EQ(TlsfCheck(control), 0);
}

TEST(Tlsf, RandomWorkloadKeepsThePoolConsistentAndTheDataIntact) {
  PoolMemory memory(1 << 20);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  const size_t whole = Walk(control)[0].size;
  struct Live {
    unsigned char* p;
    size_t size;
    unsigned char fill;
  };
  std::vector<Live> live;
  std::mt19937 rng(12345);
  auto check = [](const Live& l) {
    for (size_t i = 0; i < l.size; ++i)
      if (l.p[i] != l.fill) return false;
    return true;
  };
  for (int step = 0; step < 20000; ++step) {
    unsigned op = rng() % 10;
    if (op < 5 || live.empty()) {
      size_t size = 1 + rng() % ((rng() % 8 == 0) ? 20000 : 300);
      size_t alignment = size_t(8) << (rng() % 5);
      auto* p = static_cast<unsigned char*>(TlsfMemalign(control, alignment, size));
      if (!p) continue;
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
      auto fill = static_cast<unsigned char>(rng());
      memset(p, fill, size);
      live.push_back({p, size, fill});
    } else if (op < 8) {
      size_t i = rng() % live.size();
      ASSERT_TRUE(check(live[i]));
      TlsfFree(control, live[i].p);
      live[i] = live.back();
      live.pop_back();
    } else {
      Live& l = live[rng() % live.size()];
      size_t size = 1 + rng() % 5000;
      auto* p = static_cast<unsigned char*>(TlsfRealloc(control, l.p, 16, size));
      if (!p) {
        ASSERT_TRUE(check(l));
        continue;
      }
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      for (size_t k = 0; k < std::min(size, l.size); ++k) ASSERT_EQ(p[k], l.fill);
      memset(p, l.fill, size);
      l.p = p;
      l.size = size;
    }
    if (step % 1000 == 0) {
      ASSERT_EQ(TlsfCheck(control), 0) << step;
      int faults = 0;
      size_t used = 0;
      for (const Block& b : Walk(control, &faults)) used += b.used ? 1 : 0;
      ASSERT_EQ(faults, 0);
      ASSERT_EQ(used, live.size());
    }
  }
  for (const Live& l : live) {
    ASSERT_TRUE(check(l));
    TlsfFree(control, l.p);
  }
  std::vector<Block> blocks = Walk(control);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].size, whole);
}

TEST(Tlsf, WalkReportsABrokenBlockChain) {
  PoolMemory memory(16384);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  void* a = TlsfMalloc(control, 100);
  void* b = TlsfMalloc(control, 100);
  ASSERT_EQ(TlsfCheck(control), 0);
  // Mark the used block a as free in its size word: the list and chain no longer agree.
  size_t* sizeWord = reinterpret_cast<size_t*>(static_cast<char*>(a) - sizeof(size_t));
  *sizeWord |= 1;
  int faults = 0;
  Walk(control, &faults);
  EXPECT_GT(faults, 0);
  *sizeWord &= ~size_t(1);
  EXPECT_EQ(TlsfCheck(control), 0);
  TlsfFree(control, a);
  TlsfFree(control, b);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(Tlsf, FreedPayloadIsPoisonedAndReusedPayloadIsNot) {
  PoolMemory memory(16384);
  TlsfControl control = TlsfCreate(memory.Get(), memory.Size());
  char* a = static_cast<char*>(TlsfMalloc(control, 256));
  char* guard = static_cast<char*>(TlsfMalloc(control, 16));
  EXPECT_EQ(__asan_region_is_poisoned(a, 256), nullptr);
  TlsfFree(control, a);
  EXPECT_TRUE(__asan_address_is_poisoned(a + 64));
  char* again = static_cast<char*>(TlsfMalloc(control, 256));
  EXPECT_EQ(again, a);
  EXPECT_EQ(__asan_region_is_poisoned(again, 256), nullptr);
  TlsfFree(control, again);
  TlsfFree(control, guard);
}
#endif
