/*
 * Holds a sliding window of a byte stream in equal blocks. Write appends at the end, Read copies
 * from the window, and ReleaseBefore moves consumed blocks to a free list for reuse. m_BaseOffset
 * is the stream offset of the first live block and m_Buffered counts the bytes from there. In
 * blocking mode a writer over the bound waits on the semaphore until a release, a wake or a switch
 * to non-blocking signals it.
 */
#include "Runtime/Files/RingBufferMemoryFileData.h"

#include <cstring>

RingBufferMemoryFileData::RingBufferMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_Live(label), m_Free(label), m_BlockSize(blockSize ? blockSize : 65536) {
  m_Live.reserve(8);
  m_Free.reserve(8);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData() {
  {
    MutexLock lock(m_Mutex);
    m_Closed = true;
    m_NonBlocking.store(true);
  }
  m_Semaphore.Signal();
  for (uint8_t* block : m_Live) FreeMemory(block, GetMemoryLabel());
  for (uint8_t* block : m_Free) FreeMemory(block, GetMemoryLabel());
}

uint8_t* RingBufferMemoryFileData::GetWritePosition(uint64_t offset, uint64_t& room) {
  m_Mutex.Lock();
  if (!m_NonBlocking.load() && IsOverBound()) {
    // The lock is dropped for the wait because ReleaseBefore needs it to make space. The bound is
    // not tested again after waking, so one signal lets one piece through.
    m_Mutex.Unlock();
    if (!m_NonBlocking.load()) m_Semaphore.WaitForSignal();
    m_Mutex.Lock();
  }
  uint8_t* position = nullptr;
  if (offset >= m_BaseOffset) {
    uint64_t relative = offset - m_BaseOffset;
    uint64_t index = relative / m_BlockSize, within = relative % m_BlockSize;
    // Cuts the piece at the block's end. With blocks of 100, base 200, offset 350 and room 80, the
    // index is 1, within is 50 and room becomes 50.
    if (room > m_BlockSize - within) room = m_BlockSize - within;
    if (index < m_Live.size()) {
      position = m_Live[size_t(index)] + within;
    } else if (index == m_Live.size()) {
      uint8_t* block;
      if (!m_Free.empty()) {
        block = m_Free.back();
        m_Free.pop_back();
      } else {
        block = static_cast<uint8_t*>(AllocateMemory(size_t(m_BlockSize), GetMemoryLabel(), 16, __FILE__, __LINE__));
      }
      m_Live.push_back(block);
      position = block + within;
    }
  }
  m_Mutex.Unlock();
  return position;
}

uint64_t RingBufferMemoryFileData::Write(uint64_t offset, uint64_t size, const void* buffer) {
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  uint64_t written = 0;
  while (written < size) {
    uint64_t room = size - written;
    uint8_t* position = GetWritePosition(offset + written, room);
    if (!position) break;
    memcpy(position, in + written, size_t(room));
    written += room;
    MutexLock lock(m_Mutex);
    // Counted after the copy, so Read does not reach bytes still being written. The length is
    // added without looking at the offset, so each write must continue where the last ended.
    m_Buffered += room;
  }
  return written;
}

uint64_t RingBufferMemoryFileData::Read(uint64_t offset, uint64_t size, void* buffer) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < size) {
    const uint8_t* source;
    uint64_t n;
    {
      MutexLock lock(m_Mutex);
      if (offset + done < m_BaseOffset) break;
      uint64_t relative = offset + done - m_BaseOffset;
      uint64_t index = relative / m_BlockSize, within = relative % m_BlockSize;
      // Stops at the end of the data, giving a short read. With blocks of 100, base 200 and 150
      // buffered, reading 100 at 280 copies 20, then 50, and returns 70.
      if (index >= m_Live.size() || relative >= m_Buffered) break;
      source = m_Live[size_t(index)] + within;
      n = m_BlockSize - within;
      if (n > m_Buffered - relative) n = m_Buffered - relative;
      if (n > size - done) n = size - done;
    }
    // Copied outside the lock: only this reader gives blocks back, so the block stays.
    memcpy(out + done, source, size_t(n));
    done += n;
  }
  return done;
}

uint64_t RingBufferMemoryFileData::GetSize() {
  MutexLock lock(m_Mutex);
  // This is the end offset of the stream, including bytes already released, not the amount held in
  // memory.
  return m_BaseOffset + m_Buffered;
}

void RingBufferMemoryFileData::ReleaseBefore(uint64_t offset) {
  size_t moved = 0;
  {
    MutexLock lock(m_Mutex);
    // Only full blocks ending strictly before offset go: with base 200 and blocks of 100, offset
    // 300 keeps the first block and 301 releases it.
    while (moved < m_Live.size() && m_Buffered >= m_BlockSize && m_BaseOffset + m_BlockSize < offset) {
      m_Free.push_back(m_Live[moved++]);
      m_BaseOffset += m_BlockSize;
      m_Buffered -= m_BlockSize;
    }
    if (moved) m_Live.erase(m_Live.begin(), m_Live.begin() + moved);
  }
  if (moved && !m_NonBlocking.load()) m_Semaphore.Signal();
}

void RingBufferMemoryFileData::SetBlocking(bool blocking) {
  if (!blocking) {
    m_NonBlocking.store(true);
    m_Semaphore.Signal();
    return;
  }
  // Clears old signals, which would otherwise let the next full writer pass without waiting.
  m_Semaphore.Reset();
  MutexLock lock(m_Mutex);
  if (!m_Closed) m_NonBlocking.store(false);
}

// Lets a waiting writer exceed the bound by a piece without any block being released.
void RingBufferMemoryFileData::WakeWriterIfFull() {
  bool wake;
  {
    MutexLock lock(m_Mutex);
    wake = !m_NonBlocking.load() && IsOverBound();
  }
  if (wake) m_Semaphore.Signal();
}

uint64_t RingBufferMemoryFileData::GetBaseOffset() {
  MutexLock lock(m_Mutex);
  return m_BaseOffset;
}

size_t RingBufferMemoryFileData::GetLiveBlockCount() {
  MutexLock lock(m_Mutex);
  return m_Live.size();
}

size_t RingBufferMemoryFileData::GetFreeBlockCount() {
  MutexLock lock(m_Mutex);
  return m_Free.size();
}
