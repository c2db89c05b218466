/*
 * Checks how a buffer made of fixed-size blocks gives up blocks behind a moving base offset, and
 * how a blocking writer on a second thread is held up and let go again. Data is written and read
 * at file offsets; the writer is joined before the ring is released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Files/RingBufferMemoryFileData.h"
#include "tests/Runtime/Files/FilesTestSupport.h"

namespace {
RingBufferMemoryFileData* NewRing(uint64_t blockSize) {
  return NewWithLabel<RingBufferMemoryFileData>(kMemFile, kMemFile, blockSize);
}
}  // namespace

TEST(RingBufferMemoryFileData, ReleaseKeepsTheBlockThatEndsAtTheOffset) {
  RingBufferMemoryFileData* ring = NewRing(100);
  std::vector<uint8_t> data = RandomBytes(350);
  ASSERT_EQ(ring->Write(0, data.size(), data.data()), 350u);
  // 350 bytes in blocks of 100 make four blocks, the last one holding 50 bytes.
  EXPECT_EQ(ring->GetLiveBlockCount(), 4u);
  // Block 0 covers offsets 0 to 99 and ends exactly at 100, so it is kept; the call with 101 lets
  // it go.
  ring->ReleaseBefore(100);
  EXPECT_EQ(ring->GetBaseOffset(), 0u);
  ring->ReleaseBefore(101);
  EXPECT_EQ(ring->GetBaseOffset(), 100u);
  EXPECT_EQ(ring->GetFreeBlockCount(), 1u);
  uint8_t buffer[60];
  EXPECT_EQ(ring->Read(50, 10, buffer), 0u);  // below the base offset
  EXPECT_EQ(ring->Read(320, 60, buffer), 30u);
  EXPECT_EQ(memcmp(buffer, data.data() + 320, 30), 0);
  EXPECT_EQ(ring->GetSize(), 350u);
  ring->ReleaseBefore(1000);  // a partly written last block stays
  EXPECT_EQ(ring->GetBaseOffset(), 300u);
  EXPECT_EQ(ring->Read(300, 60, buffer), 50u);
  EXPECT_EQ(ring->Write(350, 60, data.data()), 60u);  // recycles a released block
  // Three blocks were free. The 60 bytes fill the last 50 of the block at 300 and put 10 into a
  // new one at 400, which takes one of the three.
  EXPECT_EQ(ring->GetFreeBlockCount(), 2u);
  EXPECT_EQ(ring->Write(100, 1, data.data()), 0u);  // below the base offset
  ring->Release();
}

TEST(RingBufferMemoryFileData, BlockingWriterContinuesOnceTheReaderGivesBlocksBack) {
  constexpr uint64_t kBlock = 65536;
  RingBufferMemoryFileData* ring = NewRing(kBlock);
  ring->SetBlocking(true);
  std::vector<uint8_t> data = RandomBytes(size_t(kBlock * 10), 3);
  std::thread writer([&] { EXPECT_EQ(ring->Write(0, data.size(), data.data()), data.size()); });
  // More than 7 blocks (458752 bytes) are held before the writer has to wait.
  while (ring->GetSize() < 8 * kBlock) std::this_thread::yield();
  std::vector<uint8_t> back(static_cast<size_t>(kBlock));
  uint64_t offset = 0;
  while (offset < data.size()) {
    uint64_t n = ring->Read(offset, kBlock, back.data());
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(memcmp(back.data(), data.data() + offset, size_t(n)), 0);
    offset += n;
    // The one extra byte matters: after the first block offset is 65536, and releasing before
    // 65536 would keep the block that ends there.
    ring->ReleaseBefore(offset + 1);
  }
  writer.join();
  ring->Release();
}

TEST(RingBufferMemoryFileData, TurningBlockingOffLetsAWaitingWriterGo) {
  RingBufferMemoryFileData* ring = NewRing(1024);
  ring->SetBlocking(true);
  std::vector<uint8_t> data = RandomBytes(20 * 1024, 4);
  std::thread writer([&] { EXPECT_EQ(ring->Write(0, data.size(), data.data()), data.size()); });
  while (ring->GetSize() < 8 * 1024) std::this_thread::yield();
  // Has to come before the join: nobody releases blocks here, so a writer still waiting would
  // never finish.
  ring->SetBlocking(false);
  writer.join();
  EXPECT_EQ(ring->GetSize(), data.size());
  ring->Release();
}
