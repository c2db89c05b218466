#include "Runtime/Core/Streams/BlockCacheReader.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"

// Stands in for blocks that a source hands out as null, so pointer arithmetic stays defined.
static uint8_t g_EmptyBlock[4];

static uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

void BlockCacheReader::Init(CacheReaderBase* cacher, uint64_t windowStart, uint64_t windowSize) {
  m_Cacher = cacher;
  m_BlockSize = cacher->GetCacheSize();
  if (m_BlockSize == 0) m_BlockSize = 4;
  m_WindowStart = windowStart;
  m_WindowEnd = SaturatingAdd(windowStart, windowSize);
  m_OutOfBounds = false;
  m_Excess = 0;
  // What SetPosition(windowStart) does, with the block it picks locked first: one division
  // and one bounds check for the reader that a read of each object sets up.
  const int64_t index = BlockIndexOf(windowStart);
  LockBlock(index);
  CheckBounds(windowStart, 0);
  if (!m_OutOfBounds) PlaceCursor(windowStart - uint64_t(index) * m_BlockSize);
}

int64_t BlockCacheReader::BlockIndexOf(uint64_t position) const {
  // A 32-bit division is several times quicker where 64-bit ones are slow; serialized files
  // and their blocks fit in 32 bits.
  if ((position | m_BlockSize) <= UINT32_MAX) return int64_t(uint32_t(position) / uint32_t(m_BlockSize));
  return int64_t(position / m_BlockSize);
}

void BlockCacheReader::PlaceCursor(uint64_t offset) {
  uint64_t length = uint64_t(m_BlockEnd - m_BlockStart);
  if (offset <= length) {
    m_Cursor = m_BlockStart + offset;
    m_Excess = 0;
  } else {
    m_Cursor = m_BlockEnd;
    m_Excess = offset - length;
  }
}

void BlockCacheReader::LockBlock(int64_t index) {
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  m_Cacher->LockCacheBlock(index, &start, &end);
  if (!start || end < start) start = end = g_EmptyBlock;
  // Clip to the window, so that every byte outside it goes through the bounds check.
  uint64_t base = uint64_t(index) * m_BlockSize;
  uint64_t length = uint64_t(end - start);
  uint64_t limit = m_WindowEnd > base ? m_WindowEnd - base : 0;
  if (length > limit) end = start + limit;
  m_BlockIndex = index;
  m_BlockStart = start;
  m_BlockEnd = end;
  m_Cursor = start;
  m_Excess = 0;
}

bool BlockCacheReader::CheckBounds(uint64_t position, uint64_t n) {
  if (m_OutOfBounds) return false;
  uint64_t last = SaturatingAdd(position, n);
  bool ok = true;
  auto report = [&]() {
    CoreString message("The file '");
    message += m_Cacher->GetPathName();
    message += "' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";
    EmitLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeSeriousErrorReport, 0, 0, 0);
    m_OutOfBounds = true;
    ok = false;
  };
  if (last > m_Cacher->GetFileLength()) report();
  if (last > m_WindowEnd) report();
  if (position < m_WindowStart) report();
  return ok;
}

uint64_t BlockCacheReader::GetRemainingBytes() const {
  uint64_t end = std::min(m_WindowEnd, m_Cacher ? m_Cacher->GetFileLength() : 0);
  uint64_t position = GetPosition();
  return position < end ? end - position : 0;
}

void BlockCacheReader::SetPosition(uint64_t position) {
  CheckBounds(position, 0);
  if (m_OutOfBounds) return;
  int64_t index = BlockIndexOf(position);
  if (index != m_BlockIndex) {
    if (m_BlockIndex >= 0) m_Cacher->UnlockCacheBlock(m_BlockIndex);
    LockBlock(index);
  }
  PlaceCursor(position - uint64_t(index) * m_BlockSize);
}

// Copies up to n bytes at an absolute position from the block that holds it; what the block
// cannot provide reads as zero. Answers the bytes consumed (always n).
size_t BlockCacheReader::CopyFromBlockAt(uint8_t* destination, uint64_t position, size_t n) {
  SetPosition(position);
  size_t available = m_Excess ? 0 : size_t(m_BlockEnd - m_Cursor);
  size_t take = std::min(available, n);
  if (take) memcpy(destination, m_Cursor, take);
  if (take < n) memset(destination + take, 0, n - take);
  m_Cursor += take;
  return n;
}

void BlockCacheReader::ReadAcrossBlocks(void* destination, size_t n) {
  if (n == 0) return;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint64_t position = GetPosition();
  if (!CheckBounds(position, n)) {
    memset(out, 0, n);
    return;
  }
  uint64_t remaining = n;
  uint64_t inBlock = position % m_BlockSize;
  if (inBlock) {
    size_t take = size_t(std::min<uint64_t>(remaining, m_BlockSize - inBlock));
    CopyFromBlockAt(out, position, take);
    out += take;
    position += take;
    remaining -= take;
  }
  if (remaining >= m_BlockSize) {
    uint64_t bytes = (remaining / m_BlockSize) * m_BlockSize;
    m_Cacher->DirectRead(out, position, bytes);
    out += bytes;
    position += bytes;
    remaining -= bytes;
  }
  if (remaining) {
    CopyFromBlockAt(out, position, size_t(remaining));
    position += remaining;
  }
  SetPosition(position);
}

void BlockCacheReader::Skip(uint64_t n) {
  if (!m_Excess && n <= uint64_t(m_BlockEnd - m_Cursor)) {
    m_Cursor += n;
    return;
  }
  SetPosition(SaturatingAdd(GetPosition(), n));
}

void BlockCacheReader::Align4() {
  uint64_t pad = (4 - GetPosition() % 4) % 4;
  if (pad) Skip(pad);
}

uint64_t BlockCacheReader::End() {
  uint64_t position = GetPosition();
  CheckBounds(position, 0);
  if (m_Cacher && m_BlockIndex >= 0) m_Cacher->UnlockCacheBlock(m_BlockIndex);
  m_BlockIndex = -1;
  m_BlockStart = m_BlockEnd = m_Cursor = g_EmptyBlock;
  m_Excess = 0;
  return position;
}
