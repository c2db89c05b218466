#include "Runtime/Serialization/OffsetBlobWriter.h"

#include <cassert>

OffsetBlobWriter::OffsetBlobWriter(Buffer& output, TransferOptions options, int32_t targetPlatform)
    : m_Options(options), m_Output(output), m_TargetPlatform(targetPlatform) {
  m_Swap = (options & kTransferSwapEndianness) != 0;
  m_WidePointers = targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
}

void OffsetBlobWriter::Push(uint64_t size, const void* source, uint64_t alignment) {
  uint64_t start = RoundUp(m_Output.size(), alignment);
  m_Stack.push_back(Block{start, 0, source, size});
  m_Output.resize_initialized(size_t(start + size), 0);
  m_NewBlock = false;
}

void OffsetBlobWriter::Pop() {
  assert(!m_Stack.empty());
  if (!m_Stack.empty()) m_Stack.pop_back();
}

void OffsetBlobWriter::Align(uint64_t alignment) {
  if (m_Stack.empty()) return;
  Block& top = m_Stack.back();
  top.written = RoundUp(top.start + top.written, alignment) - top.start;
}

void OffsetBlobWriter::WriteBytes(const void* bytes, size_t n) {
  assert(!m_Stack.empty());
  if (m_Stack.empty()) return;
  Block& top = m_Stack.back();
  uint64_t at = top.start + top.written;
  // Writing past the reserved size is the caller's fault; never past the buffer.
  assert(top.written + n <= top.size);
  if (at + n > m_Output.size()) m_Output.resize_initialized(size_t(at + n), 0);
  memcpy(m_Output.data() + at, bytes, n);
  top.written += n;
}

void OffsetBlobWriter::WriteOffsetPointer(bool hasTarget, uint64_t targetAlignment) {
  m_NewBlock = hasTarget;
  if (m_Stack.empty()) return;
  const Block& top = m_Stack.back();
  uint64_t p = top.start + top.written;
  uint64_t t = RoundUp(m_Output.size(), targetAlignment);
  int64_t distance = hasTarget ? int64_t(t - p) : 0;
  if (m_WidePointers)
    Write(distance);
  else
    Write(int32_t(distance));
}
