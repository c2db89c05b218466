/*
 * Carries a byte stream from one writer to one reader through a shared buffer. Each side tracks
 * its own position, lap base and limit, and a commit publishes a running total from which the
 * other side works out how far it may go. In threaded mode a side that runs out spins first and
 * then sleeps on its semaphore until the other commits. Growable mode enlarges the buffer for
 * writes, and the remaining cases report an error rather than wait. Both sides must request the
 * same sizes and alignments in the same order, or they would wrap at different places.
 */
#include "Runtime/Core/Threads/CommandRingBuffer.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/TaggedPtr.h"

void CommandRingBuffer::Create(Mode mode, uint32_t size) {
  ReleaseResources();
  m_Mode = mode;
  m_Size = size;
  if (size != 0) {
    m_Buffer = static_cast<uint8_t*>(AllocateMemoryWithOptions(size, 64, kMemUtility, 0, __FILE__, __LINE__));
    m_OwnsBuffer = true;
  }
  // Must follow the size assignment, because the writer's limit is taken from m_Size.
  ResetWritePosition();
  // Other modes return before they would sleep and never raise a waiting flag, so they do without
  // semaphores.
  if (mode == kModeThreaded) {
    m_WriterSemaphore = NewWithLabel<Semaphore>(kMemUtility);
    m_ReaderSemaphore = NewWithLabel<Semaphore>(kMemUtility);
  }
}

void CommandRingBuffer::InitWithBuffer(void* memory, uint32_t size) {
  ReleaseResources();
  m_Mode = kModeNotOwned;
  m_Buffer = static_cast<uint8_t*>(memory);
  m_Size = size;
  ResetWritePosition();
  // The memory counts as already filled: the reader may go through all of it without a commit from
  // a writer.
  m_Reader.limit = size;
  m_WrittenTotal.value.store(size, std::memory_order_seq_cst);
}

void CommandRingBuffer::ReleaseResources() {
  // Memory passed to InitWithBuffer stays with the caller; only buffers allocated here are freed.
  if (m_OwnsBuffer) FreeMemory(m_Buffer, kMemUtility);
  m_OwnsBuffer = false;
  m_Buffer = nullptr;
  m_Size = 0;
  DeleteWithLabel(m_WriterSemaphore, kMemUtility);
  DeleteWithLabel(m_ReaderSemaphore, kMemUtility);
  m_WriterSemaphore = m_ReaderSemaphore = nullptr;
}

void CommandRingBuffer::Destroy() {
  ReleaseResources();
  m_Mode = kModeNotOwned;
  m_GrowStep = kDefaultGrowStep;
  m_SpinCount = kDefaultSpinCount;
  m_WriterWaiting.store(0);
  m_ReaderWaiting.store(0);
  m_ReaderWaitTime = m_WriterWaitTime = 0;
  m_ReaderWaitCallback = m_WriterWaitCallback = nullptr;
  m_ReaderPollCallback = nullptr;
  ResetWritePosition();
}

void CommandRingBuffer::ResetWritePosition() {
  // Lap bases and totals must restart together, since limits are computed from their difference.
  m_Reader = SideState();
  m_Writer = SideState();
  m_Writer.limit = m_Size;
  m_ReadTotal.value.store(0, std::memory_order_seq_cst);
  m_WrittenTotal.value.store(0, std::memory_order_seq_cst);
}

uint32_t CommandRingBuffer::WriterSpace(uint32_t readTotal) const {
  // The result is an end offset within the writer's current lap, not a count of free bytes. With
  // size 100, lap base 100 and 40 bytes read, it is 100 + 40 - 100 = 40: the writer may fill up to
  // offset 40. The signed 32-bit difference stays right when the totals overflow, as long as they
  // lie less than 2^31 apart.
  int64_t space = int64_t(m_Size) + int32_t(readTotal - m_Writer.lapBase);
  return uint32_t(std::clamp<int64_t>(space, 0, m_Size));
}

uint32_t CommandRingBuffer::ReaderData(uint32_t writtenTotal) const {
  // Also an offset in the current lap: with size 100 and 130 bytes written, a reader at lap base
  // 100 may read up to 30, and one still at lap base 0 up to 100.
  int64_t data = int32_t(writtenTotal - m_Reader.lapBase);
  return uint32_t(std::clamp<int64_t>(data, 0, m_Size));
}

void CommandRingBuffer::SleepUntilSignalled(Semaphore* semaphore, WaitCallback callback, double& waitTime) {
  // The callback gets 1 before the sleep and 0 after it; the second time, the total in seconds
  // includes this wait.
  if (callback) callback(1, waitTime);
  auto begin = std::chrono::steady_clock::now();
  semaphore->WaitForSignal();
  waitTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (callback) callback(0, waitTime);
}

void CommandRingBuffer::AcquireWriteSpace(uint32_t& start, uint32_t& end) {
  if (m_Mode == kModeGrowable) {
    // Nothing wraps and nobody waits: grow by at least one step (an aligned start may lie a
    // little past the old end, so make sure the request fits).
    uint32_t size = std::max(m_Size + std::max(end - start, m_GrowStep), end);
    // Growing may move the buffer, so pointers into it obtained earlier must not be used
    // afterwards.
    m_Buffer = static_cast<uint8_t*>(ReallocateMemory(m_Buffer, size, 16, kMemUtility, 0, __FILE__, __LINE__));
    m_OwnsBuffer = true;
    m_Size = size;
    m_Writer.limit = size;
    return;
  }
  // A request is never split across the end. With size 100, the range 90 to 110 becomes 0 to 20
  // and the lap base grows by 100, so the skipped ten bytes count as used in the totals.
  if (end > m_Size) {
    end -= start;
    start = 0;
    m_Writer.position = 0;
    m_Writer.lapBase += m_Size;
  }
  int32_t spins = m_SpinCount;
  for (;;) {
    uint32_t readTotal = m_ReadTotal.value.load(std::memory_order_seq_cst);
    m_Writer.limit = WriterSpace(readTotal);
    if (m_Writer.limit >= end) return;
    if (m_Mode != kModeThreaded) {
      // No reader thread to wait for: overwrite rather than hang.
      ErrorString("Command ring buffer is full and has no reader to wait for");
      m_Writer.limit = std::min(end, m_Size);
      return;
    }
    if (spins-- > 0) {
      CpuYield();
      continue;
    }
    // Announce the wait, then re-check: a reader that committed in between either sees the
    // flag (and signals) or we see its commit and cancel the wait ourselves.
    m_WriterWaiting.store(1, std::memory_order_seq_cst);
    if (m_ReadTotal.value.load(std::memory_order_seq_cst) != readTotal) {
      int32_t expected = 1;
      // If the exchange fails, the reader has already cleared the flag and its signal is due. The
      // writer then has to go on to the sleep and consume it, or it would be left over for a later
      // wait.
      if (m_WriterWaiting.compare_exchange_strong(expected, 0)) {
        spins = m_SpinCount;
        continue;
      }
    }
    // A reader still flagged as waiting is woken first, so that the two sides do not sleep on each
    // other.
    WakeReader();
    SleepUntilSignalled(m_WriterSemaphore, m_WriterWaitCallback, m_WriterWaitTime);
    // A wake-up only means that something was read, so the loop measures the space again.
    spins = m_SpinCount;
  }
}

void CommandRingBuffer::AcquireReadData(uint32_t& start, uint32_t& end) {
  // Mirrors the writer's wrap, skipping the same unused bytes at the end of the buffer.
  if (end > m_Size) {
    end -= start;
    start = 0;
    m_Reader.position = 0;
    m_Reader.lapBase += m_Size;
  }
  int32_t spins = m_SpinCount;
  for (;;) {
    uint32_t writtenTotal = m_WrittenTotal.value.load(std::memory_order_seq_cst);
    m_Reader.limit = ReaderData(writtenTotal);
    if (m_Reader.limit >= end) return;
    if (m_Mode != kModeThreaded) {
      ErrorString("Command ring buffer read past the written data");
      m_Reader.limit = std::min(end, m_Size);
      return;
    }
    if (spins-- > 0) {
      // A callback returning true refills the spin budget, so the reader does not sleep while it
      // keeps doing so; false uses up one spin and yields the processor.
      if (m_ReaderPollCallback) {
        if (m_ReaderPollCallback())
          spins = m_SpinCount;
        else
          sched_yield();
      } else {
        CpuYield();
      }
      continue;
    }
    // The same handshake as on the writer's side: raise the flag, re-check the total, and sleep
    // only if nothing new arrived or a signal is already due.
    m_ReaderWaiting.store(1, std::memory_order_seq_cst);
    if (m_WrittenTotal.value.load(std::memory_order_seq_cst) != writtenTotal) {
      int32_t expected = 1;
      if (m_ReaderWaiting.compare_exchange_strong(expected, 0)) {
        spins = m_SpinCount;
        continue;
      }
    }
    WakeWriter();
    SleepUntilSignalled(m_ReaderSemaphore, m_ReaderWaitCallback, m_ReaderWaitTime);
    spins = m_SpinCount;
  }
}

// The flag is read before it is exchanged: a compare-and-swap takes its cache line for
// writing even when it fails, and that line also holds the buffer pointer and size both
// sides read on every value, so an unconditional exchange per commit would pull it away
// from the other side each time. A plain (sequentially consistent) read after the commit's
// store still sees a flag raised before the other side's re-check.
void CommandRingBuffer::WakeReader() {
  int32_t expected = 1;
  if (m_ReaderWaiting.load(std::memory_order_seq_cst) == 1 && m_ReaderWaiting.compare_exchange_strong(expected, 0))
    m_ReaderSemaphore->Signal();
}

void CommandRingBuffer::WakeWriter() {
  int32_t expected = 1;
  if (m_WriterWaiting.load(std::memory_order_seq_cst) == 1 && m_WriterWaiting.compare_exchange_strong(expected, 0))
    m_WriterSemaphore->Signal();
}

void CommandRingBuffer::CommitWrite() {
  // The total must be stored before the flag is looked at. In the other order, a reader could
  // raise its flag and re-check the old total in between, then sleep through this commit.
  m_WrittenTotal.value.store(m_Writer.lapBase + m_Writer.position, std::memory_order_seq_cst);
  WakeReader();
}

void CommandRingBuffer::CommitRead() {
  m_ReadTotal.value.store(m_Reader.lapBase + m_Reader.position, std::memory_order_seq_cst);
  WakeWriter();
}

// The stream holds the size, then each chunk followed by a marker. Committing after every chunk
// lets the reader free space meanwhile, so data larger than the buffer can pass in threaded mode
// if each chunk fits. 2500 bytes in chunks of 1000 go as 1000, 1000 and 500; a chunk size of 0
// sends everything at once.
void CommandRingBuffer::WriteLargeData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize) {
  WriteValue<uint32_t>(size);
  const uint8_t* source = static_cast<const uint8_t*>(data);
  for (uint32_t remaining = size; remaining > 0;) {
    uint32_t chunk = chunkSize ? std::min(chunkSize, remaining) : remaining;
    void* target = GetWriteDataPointer(chunk, alignment);
    memcpy(target, source, chunk);
    WriteValue<uint32_t>(kLargeDataMarker);
    CommitWrite();
    source += chunk;
    remaining -= chunk;
  }
  // With a size of 0 the loop does not run, and this commit is what publishes the size value.
  CommitWrite();
}

// The size in the stream is read and dropped, so the caller must pass the same size, alignment and
// chunk size as the writer. A null destination skips the data but still consumes it.
void CommandRingBuffer::ReadLargeData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize) {
  (void)ReadValue<uint32_t>();
  uint8_t* target = static_cast<uint8_t*>(destination);
  for (uint32_t remaining = size; remaining > 0;) {
    uint32_t chunk = chunkSize ? std::min(chunkSize, remaining) : remaining;
    const void* source = GetReadDataPointer(chunk, alignment);
    if (target) {
      memcpy(target, source, chunk);
      target += chunk;
    }
    (void)ReadValue<uint32_t>();
    // Comes after the copy, because the writer may overwrite the chunk as soon as its space is
    // released.
    CommitRead();
    remaining -= chunk;
  }
}
