/*
 * Holds file contents in memory in two layouts: a table of separately allocated blocks, and one
 * contiguous buffer that may start out as the caller's memory. Both clip reads to the current size
 * and fill gaps with zeros. Each operation takes the store's mutex, and LockData keeps it held
 * until the matching UnlockData, so the two calls must be paired on the same thread.
 */
#include "Runtime/Files/MemoryFileData.h"

#include <cstring>

// --- MultiBlocksMemoryFileData -------------------------------------------------------------------

namespace {

/// Splits [offset, offset + size) at block boundaries and calls fn(block index, offset in the
/// block, length, bytes before this piece) for each piece, in order.
template <class Fn>
void ForEachBlockPiece(uint64_t blockSize, uint64_t offset, uint64_t size, Fn&& fn) {
  // With 8192-byte blocks, 500 bytes at offset 8000 become 192 bytes at 8000 in block 0, then 308
  // bytes at 0 in block 1, with done at 0 and 192.
  uint64_t done = 0;
  while (done < size) {
    uint64_t index = (offset + done) / blockSize;
    uint64_t within = (offset + done) % blockSize;
    uint64_t n = blockSize - within;
    if (n > size - done) n = size - done;
    fn(size_t(index), within, n, done);
    done += n;
  }
}

}  // namespace

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize ? blockSize : kDefaultBlockSize), m_Blocks(label) {
  m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData() {
  for (uint8_t* block : m_Blocks) FreeMemory(block, GetMemoryLabel());
}

uint8_t* MultiBlocksMemoryFileData::NewBlock() {
  uint8_t* block = static_cast<uint8_t*>(AllocateMemory(size_t(m_BlockSize), GetMemoryLabel(), 16, __FILE__, __LINE__));
  // Read copies unwritten bytes of a block as they are, so a new block has to start as zeros.
  memset(block, 0, size_t(m_BlockSize));
  return block;
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t offset, uint64_t size, void* buffer) {
  MutexLock lock(m_Mutex);
  if (offset >= m_Size) return 0;
  // Comparing with the remainder avoids offset + size, which could wrap for a huge size.
  if (size > m_Size - offset) size = m_Size - offset;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  ForEachBlockPiece(m_BlockSize, offset, size, [&](size_t index, uint64_t within, uint64_t n, uint64_t done) {
    const uint8_t* block = index < m_Blocks.size() ? m_Blocks[index] : nullptr;
    if (block)
      memcpy(out + done, block + within, size_t(n));
    else
      memset(out + done, 0, size_t(n));
  });
  return size;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t offset, uint64_t size, const void* buffer) {
  MutexLock lock(m_Mutex);
  // A range whose end wraps past 64 bits is refused before it can produce a small table size.
  if (size == 0 || offset + size < offset) return 0;
  // The table may get one spare null entry: a write ending exactly at 8192 asks for two entries,
  // though only block 0 is allocated.
  uint64_t needed = (offset + size) / m_BlockSize + 1;
  if (m_Blocks.size() < needed) m_Blocks.resize_initialized(size_t(needed), nullptr);
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  ForEachBlockPiece(m_BlockSize, offset, size, [&](size_t index, uint64_t within, uint64_t n, uint64_t done) {
    uint8_t*& block = m_Blocks[index];
    if (!block) block = NewBlock();
    memcpy(block + within, in + done, size_t(n));
  });
  if (offset + size > m_Size) m_Size = offset + size;
  return size;
}

void MultiBlocksMemoryFileData::SetSize(uint64_t size) {
  MutexLock lock(m_Mutex);
  // Rounds up to whole blocks: size 10000 keeps 2 blocks of 8192, and the bytes from 1808 on in
  // the second are cleared below. The surplus blocks must be freed before the table shrinks, since
  // it holds the only pointers to them.
  uint64_t keep = (size + m_BlockSize - 1) / m_BlockSize;
  for (size_t i = size_t(keep); i < m_Blocks.size(); ++i) FreeMemory(m_Blocks[i], GetMemoryLabel());
  if (size < m_Size && keep > 0 && keep <= m_Blocks.size()) {
    // Bytes cut off inside the last kept block must not come back if the file grows.
    uint8_t* last = m_Blocks[size_t(keep - 1)];
    uint64_t within = size - (keep - 1) * m_BlockSize;
    if (last) memset(last + within, 0, size_t(m_BlockSize - within));
  }
  m_Blocks.resize_initialized(size_t(keep), nullptr);
  m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize() {
  MutexLock lock(m_Mutex);
  return m_Size;
}

bool MultiBlocksMemoryFileData::LockData(void** data) {
  m_Mutex.Lock();
  if (m_Size == 0) {
    *data = nullptr;
  } else if (m_Size <= m_BlockSize) {
    // A size set without any write leaves this entry null, but the caller needs real memory to
    // look at.
    if (!m_Blocks[0]) m_Blocks[0] = NewBlock();
    *data = m_Blocks[0];
  } else {
    // Content spanning several blocks is handed out as a temporary copy, so changes made through
    // the pointer don't reach the store, unlike in the single-block case.
    void* copy = AllocateMemory(size_t(m_Size), GetMemoryLabel(), 16, __FILE__, __LINE__);
    // Read locks m_Mutex again on this thread, so the mutex has to allow nested locking.
    Read(0, m_Size, copy);
    *data = copy;
  }
  return true;
}

void MultiBlocksMemoryFileData::UnlockData(void* data) {
  // Anything other than block 0 is the temporary copy from LockData. The test needs the table
  // unchanged, so it runs before the unlock.
  if (data && (m_Blocks.empty() || data != m_Blocks[0])) FreeMemory(data, GetMemoryLabel());
  m_Mutex.Unlock();
}

// --- SingleBlockMemoryFileData -------------------------------------------------------------------

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Buffer(label) {
  if (data && size) {
    // A caller's block counts as full from the start, while a bare size below only reserves room
    // and leaves the length at 0.
    m_Buffer.assign_external(static_cast<uint8_t*>(data), size_t(size), size_t(size));
    if (takeOwnership) m_HandedOver = data;
  } else if (size) {
    m_Buffer.reserve(size_t(size));
  }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData() {
  if (m_HandedOver) FreeMemory(m_HandedOver, GetMemoryLabel());
}

void SingleBlockMemoryFileData::GrowTo(uint64_t capacity) {
  bool wasExternal = !m_Buffer.owns_data();
  m_Buffer.reserve(size_t(capacity));  // caller memory is copied into an owned buffer
  // The handed-over block can go only after reserve has copied from it. Clearing the pointer keeps
  // the destructor from freeing it again.
  if (wasExternal && m_Buffer.owns_data() && m_HandedOver) {
    FreeMemory(m_HandedOver, GetMemoryLabel());
    m_HandedOver = nullptr;
  }
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t offset, uint64_t size, void* buffer) {
  MutexLock lock(m_Mutex);
  uint64_t length = m_Buffer.size();
  if (offset >= length) return 0;
  if (size > length - offset) size = length - offset;
  memcpy(buffer, m_Buffer.data() + offset, size_t(size));
  return size;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t offset, uint64_t size, const void* buffer) {
  MutexLock lock(m_Mutex);
  if (size == 0 || offset + size < offset) return 0;
  uint64_t capacity = m_Buffer.capacity();
  if (!m_Buffer.owns_data()) {
    if (offset >= capacity) return 0;
    // Writing 30 bytes at offset 90 of a 100-byte caller block stores 10 and returns 10.
    if (size > capacity - offset) size = capacity - offset;
  } else if (offset + size > capacity) {
    uint64_t twice = capacity * 2;
    // From capacity 64, a write ending at 70 grows to 128 and one ending at 200 grows to 200.
    GrowTo(offset + size > twice ? offset + size : twice);
  }
  uint64_t length = m_Buffer.size();
  if (offset + size > length) {
    m_Buffer.resize_uninitialized(size_t(offset + size));
    // The resize leaves new bytes undefined, so the gap is cleared: with length 10, writing 5
    // bytes at 20 zeroes 10 to 19.
    if (offset > length) memset(m_Buffer.data() + length, 0, size_t(offset - length));
  }
  memcpy(m_Buffer.data() + offset, buffer, size_t(size));
  return size;
}

void SingleBlockMemoryFileData::SetSize(uint64_t size) {
  MutexLock lock(m_Mutex);
  // Unlike Write, this can outgrow a caller's block, which moves the content into an owned buffer.
  if (size > m_Buffer.capacity()) GrowTo(size);
  uint64_t length = m_Buffer.size();
  m_Buffer.resize_uninitialized(size_t(size));
  if (size > length) memset(m_Buffer.data() + length, 0, size_t(size - length));
}

uint64_t SingleBlockMemoryFileData::GetSize() {
  MutexLock lock(m_Mutex);
  return m_Buffer.size();
}

uint64_t SingleBlockMemoryFileData::GetCapacity() {
  MutexLock lock(m_Mutex);
  return m_Buffer.capacity();
}

bool SingleBlockMemoryFileData::LockData(void** data) {
  // The pointer leads straight into the buffer, so edits through it change the store. It holds
  // only until the buffer is reallocated.
  m_Mutex.Lock();
  *data = m_Buffer.empty() ? nullptr : m_Buffer.data();
  return true;
}

void SingleBlockMemoryFileData::UnlockData(void*) { m_Mutex.Unlock(); }
