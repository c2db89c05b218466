/*
 * Checks one ring buffer class in three roles: a ring shared by a writer and a reader thread, a
 * growable recording, and a replay over bytes recorded elsewhere. Written bytes reach the reader
 * through CommitWrite, and the space returns to the writer through CommitRead. The reader has to
 * ask for the same sizes, alignments and chunk sizes in the same order as the writer, because both
 * sides work out padding and wrapping on their own. The tests go from exact positions in tiny
 * rings to long two-thread runs, where the main thread reads and a helper thread writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "tests/TestSupport/LogCapture.h"

namespace {
// Sized to be larger than the 8 bytes left in a 64-byte ring after seven uint64_t values.
struct Sixteen {
  uint64_t a, b;
};
}  // namespace

TEST(CommandRingBuffer, AValueCrossingTheEndStartsTheNextLapOnBothSides) {
  CommandRingBuffer ring;
  ring.Create(CommandRingBuffer::kModeThreaded, 64);
  EXPECT_EQ(ring.GetMaxChunkSize(), 32u);
  for (uint64_t i = 0; i < 7; ++i) ring.WriteValue(i);  // 56 bytes
  ring.CommitWrite();
  for (uint64_t i = 0; i < 7; ++i) EXPECT_EQ(ring.ReadValue<uint64_t>(), i);
  // Gives the 56 bytes back. The next value lands on offsets 0 to 16, which the first two integers
  // occupied, so it needs this room.
  ring.CommitRead();

  ring.WriteValue(Sixteen{11, 22});  // 56 + 16 > 64: written at 0
  EXPECT_EQ(ring.GetWritePosition(), 16u);
  ring.CommitWrite();
  Sixteen got = ring.ReadValue<Sixteen>();
  // The reader skips the 8 unused bytes at the end by the same sum as the writer: 56 + 16 passes
  // 64, so it reads from 0 and stops at 16.
  EXPECT_EQ(ring.GetReadPosition(), 16u);
  EXPECT_EQ(got.a, 11u);
  EXPECT_EQ(got.b, 22u);
  uint64_t atZero;
  // Looks at the raw memory, since matching reads alone would not show where the value was placed.
  memcpy(&atZero, ring.GetBuffer(), 8);
  EXPECT_EQ(atZero, 11u);
  ring.CommitRead();
}

namespace {
// The wait callback receives just a flag and a number, so the test passes its semaphore through a
// global. It is set before the writer thread starts and cleared after that thread has been joined.
Semaphore* g_WriterAsleep = nullptr;
std::atomic<int> g_WriterWakeups{0};
// A nonzero flag announces that the writer is about to wait, and zero that it has come back. Both
// calls are counted on the writer's side, while the test thread waits on the semaphore or reads
// the counter.
void OnWriterWait(int waiting, double) {
  if (waiting)
    g_WriterAsleep->Signal();
  else
    g_WriterWakeups.fetch_add(1);
}
void* WriteNineValues(void* data) {
  CommandRingBuffer* ring = static_cast<CommandRingBuffer*>(data);
  for (uint64_t i = 0; i < 8; ++i) ring->WriteValue(i + 100);  // exactly the size
  // Publishes the eight values before the ninth write blocks, so that the reader has something to
  // consume and can free room.
  ring->CommitWrite();
  ring->WriteValue(uint64_t(108));  // no room until the reader commits
  ring->CommitWrite();
  return nullptr;
}
}  // namespace

TEST(CommandRingBuffer, AFullWriterSleepsUntilOneCommitReadFreesRoom) {
  Semaphore asleep;
  g_WriterAsleep = &asleep;
  CommandRingBuffer ring;
  ring.Create(CommandRingBuffer::kModeThreaded, 64);
  // Without spinning, a full writer goes on to its sleep, and so to the callback the test waits
  // for.
  ring.SetSpinCount(0);
  ring.SetWriterWaitCallback(&OnWriterWait);
  Thread writer;
  writer.Run(&WriteNineValues, &ring);
  asleep.WaitForSignal();  // the writer has filled 64 bytes and is going to sleep
  EXPECT_EQ(ring.ReadValue<uint64_t>(), 100u);
  // Frees 8 bytes, exactly what the value 108 needs; it goes into the slot that held 100.
  ring.CommitRead();
  // Joining first settles the wakeup counter. The check below asks for at least one wakeup, not an
  // exact number.
  writer.WaitForExit();
  EXPECT_GE(g_WriterWakeups.load(), 1);
  // Reads 101 to 107 from the first lap and then 108 from the start of the second.
  for (uint64_t i = 1; i < 9; ++i) EXPECT_EQ(ring.ReadValue<uint64_t>(), i + 100);
  ring.CommitRead();
  g_WriterAsleep = nullptr;
}

TEST(CommandRingBuffer, LargeDataIsFramedInChunksWithMarkers) {
  // 97 bytes make three full chunks and a last one of a single byte, which brings the padding into
  // play.
  constexpr uint32_t kChunk = 32, kSize = 3 * kChunk + 1;
  std::vector<uint8_t> block(kSize);
  // Multiplying by 7 gives 97 different byte values, so a swapped or shifted chunk cannot compare
  // equal.
  for (uint32_t i = 0; i < kSize; ++i) block[i] = uint8_t(i * 7 + 1);

  CommandRingBuffer recording;
  recording.CreateGrowable(CommandRingBuffer::kModeGrowable, 0);
  recording.WriteLargeData(block.data(), kSize, 4, kChunk);
  // size word, three chunks and their markers, the last byte padded to 4 and its marker
  ASSERT_EQ(recording.GetWrittenSize(), 4u + 3 * (kChunk + 4) + (4 + 4));

  LogCapture log;
  CommandRingBuffer replay;
  replay.InitWithBuffer(recording.GetBuffer(), recording.GetWrittenSize());
  EXPECT_EQ(replay.ReadValue<uint32_t>(), kSize);
  for (uint32_t c = 0; c < 4; ++c) {
    uint32_t n = c < 3 ? kChunk : 1;
    // Asking for 1 byte at alignment 4 moves the position on by 4, from 112 to 116, where the last
    // marker lies. The marker ends at 120, the whole recorded size.
    const void* chunk = replay.GetReadDataPointer(n, 4);
    EXPECT_EQ(memcmp(chunk, block.data() + c * kChunk, n), 0) << "chunk " << c;
    EXPECT_EQ(replay.ReadValue<uint32_t>(), CommandRingBuffer::kLargeDataMarker) << "chunk " << c;
  }
  EXPECT_EQ(replay.GetReadPosition(), recording.GetWrittenSize());

  std::vector<uint8_t> back(kSize);
  // Starts again at the first byte, because ReadLargeData consumes the size word itself.
  replay.InitWithBuffer(recording.GetBuffer(), recording.GetWrittenSize());
  replay.ReadLargeData(back.data(), kSize, 4, kChunk);
  EXPECT_EQ(back, block);
  EXPECT_TRUE(log.Lines().empty()) << "the recorded bytes are read without waiting";
  replay.Destroy();
  EXPECT_EQ(replay.GetBuffer(), nullptr) << "a replay buffer never frees the caller's memory";
  EXPECT_NE(recording.GetBuffer(), nullptr);

  // Alignment above 4 places each chunk at an aligned position.
  recording.ResetWritePosition();
  recording.WriteLargeData(block.data(), kSize, 16, kChunk);
  // 4 -> 16: chunk to 48, marker to 52; 64..96, marker to 100; 112..144, marker to 148;
  // 160..176 (one byte padded to 16), marker to 180.
  EXPECT_EQ(recording.GetWrittenSize(), 180u);
  // The third chunk holds source bytes 64 to 96 and follows the padding from 100 to 112.
  EXPECT_EQ(memcmp(recording.GetBuffer() + 112, block.data() + 64, kChunk), 0);
  EXPECT_EQ(recording.GetBuffer()[160], block[96]);
}

TEST(CommandRingBuffer, GrowableBufferGrowsByTheStepOrByTheValue) {
  CommandRingBuffer ring;
  ring.CreateGrowable(CommandRingBuffer::kModeGrowable, 0);
  EXPECT_EQ(ring.GetSize(), 0u);
  ring.WriteValue(Sixteen{1, 2});
  EXPECT_EQ(ring.GetSize(), 8192u);
  struct Big {
    uint8_t bytes[10000];
  };
  // Static storage keeps 10000 bytes off the stack and starts them as zeros.
  static Big big;
  big.bytes[9999] = 42;
  ring.WriteValue(big);
  // 16 + 10000 bytes do not fit in 8192. The value is larger than the 8192 step, so the buffer
  // grows by the value's size.
  EXPECT_EQ(ring.GetSize(), 8192u + 10000u);
  EXPECT_EQ(ring.GetWrittenSize(), 16u + 10000u);
  EXPECT_EQ(ring.GetBuffer()[16 + 9999], 42);
  Sixteen first;
  memcpy(&first, ring.GetBuffer(), sizeof first);
  EXPECT_EQ(first.b, 2u) << "growing keeps the bytes";
}

namespace {
// Bundles the arguments of WriteLarge, since a thread routine takes one pointer. The ring and the
// block are borrowed and have to outlive the writer, which the test joins before they go out of
// scope.
struct LargeTransfer {
  CommandRingBuffer* ring;
  const std::vector<uint8_t>* block;
  uint32_t alignment;
};
// Never calls CommitWrite: the test relies on WriteLargeData to publish its chunks together with
// the number written before them.
void* WriteLarge(void* data) {
  LargeTransfer* t = static_cast<LargeTransfer*>(data);
  for (int repeat = 0; repeat < 3; ++repeat) {
    t->ring->WriteValue(uint32_t(repeat));
    t->ring->WriteLargeData(t->block->data(), uint32_t(t->block->size()), t->alignment, t->ring->GetMaxChunkSize());
  }
  return nullptr;
}

// Variable-sized records with a checkable pattern; the reader spins briefly and then sleeps,
// so both sides go through their waits many times.
constexpr uint32_t kRecords = 60000;
uint8_t PatternByte(uint32_t record, uint32_t i) { return uint8_t(record * 31 + i); }
// Writes a number, a size from 0 to 96 and the payload. Every 97th record is empty, and every
// third is aligned to 16 instead of 4, so padding and wrap points keep shifting.
void* WriteRecords(void* data) {
  CommandRingBuffer* ring = static_cast<CommandRingBuffer*>(data);
  for (uint32_t r = 0; r < kRecords; ++r) {
    uint32_t size = r % 97;
    ring->WriteValue(r);
    ring->WriteValue(size);
    uint8_t* payload = static_cast<uint8_t*>(ring->GetWriteDataPointer(size, r % 3 == 0 ? 16 : 4));
    for (uint32_t i = 0; i < size; ++i) payload[i] = PatternByte(r, i);
    if (r % 5 == 0) ring->CommitWrite();
  }
  // The last record is 59999, and 59999 % 5 is 4, so records 59996 to 59999 are published here.
  // Without this call the reader would wait for them.
  ring->CommitWrite();
  return nullptr;
}
}  // namespace

TEST(CommandRingBuffer, LargeBlocksPassThroughARingSmallerThanThemselves) {
  for (uint32_t alignment : {4u, 16u}) {
    CommandRingBuffer ring;
    ring.Create(CommandRingBuffer::kModeThreaded, 256);
    ring.SetSpinCount(16);
    std::vector<uint8_t> block(5000);
    // Mixing in the higher bits makes each run of 256 bytes differ: offset 0 gives 0 and offset
    // 256 gives 1. Bytes from the wrong lap therefore show up.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i ^ (i >> 8));
    LargeTransfer transfer{&ring, &block, alignment};
    Thread writer;
    writer.Run(&WriteLarge, &transfer);
    for (uint32_t repeat = 0; repeat < 3; ++repeat) {
      EXPECT_EQ(ring.ReadValue<uint32_t>(), repeat);
      std::vector<uint8_t> back(block.size());
      if (repeat == 1) {
        // A null destination still consumes the whole block, which leaves the reader at the number
        // of repeat 2.
        ring.ReadLargeData(nullptr, uint32_t(block.size()), alignment, ring.GetMaxChunkSize());
        continue;  // skipped without a destination
      }
      ring.ReadLargeData(back.data(), uint32_t(block.size()), alignment, ring.GetMaxChunkSize());
      EXPECT_EQ(back, block) << "alignment " << alignment << " repeat " << repeat;
    }
    ring.CommitRead();
    writer.WaitForExit();
  }
}

TEST(CommandRingBuffer, ProducerAndConsumerStressKeepsEveryByteInOrder) {
  CommandRingBuffer ring;
  ring.Create(CommandRingBuffer::kModeThreaded, 1024);
  ring.SetSpinCount(50);
  Thread writer;
  writer.Run(&WriteRecords, &ring);
  for (uint32_t r = 0; r < kRecords; ++r) {
    ASSERT_EQ(ring.ReadValue<uint32_t>(), r);
    uint32_t size = ring.ReadValue<uint32_t>();
    ASSERT_EQ(size, r % 97);
    // Points into the ring itself, so the payload is compared before CommitRead lets the writer
    // reuse those bytes.
    const uint8_t* payload = static_cast<const uint8_t*>(ring.GetReadDataPointer(size, r % 3 == 0 ? 16 : 4));
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(payload[i], PatternByte(r, i)) << "record " << r;
    // The reader commits after every third record and the writer after every fifth, so the two
    // sides hand over at different points.
    if (r % 3 == 0) ring.CommitRead();
  }
  ring.CommitRead();
  writer.WaitForExit();
}
