/*
 * Gives a reference-counted byte store a current position and an access mode, so that it works as
 * an open file. Read and Write pass m_Position to ReadAt and WriteAt, which move it even when
 * called directly. Once Close has dropped the store, reads, writes and length changes fail and the
 * size is 0.
 */
#include "Runtime/Files/MemoryFile.h"

#include "Runtime/Files/MemoryFileData.h"

MemoryFile::MemoryFile(MemoryLabel label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label) {
  // A new store starts with one reference, which becomes this file's own, so only a store passed
  // in needs AddRef.
  if (m_Data)
    m_Data->AddRef();
  else
    m_Data = NewWithLabel<MultiBlocksMemoryFileData>(label, label);
}

MemoryFile::~MemoryFile() { Close(); }

bool MemoryFile::Close() {
  if (m_Data) m_Data->Release();
  // With the pointer cleared, a second Close, such as the destructor's, releases nothing.
  m_Data = nullptr;
  return true;
}

bool MemoryFile::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  if (!m_Data || (m_Mode != kFileOpenRead && m_Mode != kFileOpenReadWrite)) return false;
  if (offset >= m_Data->GetSize()) return true;
  uint64_t n = m_Data->Read(offset, size, buffer);
  if (count) *count = n;
  m_Position = offset + n;
  return true;
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool MemoryFile::WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) {
  if (count) *count = 0;
  if (!m_Data || m_Mode == kFileOpenRead) return false;
  uint64_t n = m_Data->Write(offset, size, buffer);
  if (count) *count = n;
  // A short write moves the position by the bytes stored and still returns true, so only count
  // reveals it.
  m_Position = offset + n;
  return true;
}

bool MemoryFile::Write(uint64_t size, const void* buffer, uint64_t* count) {
  return WriteAt(m_Position, size, buffer, count);
}

bool MemoryFile::Seek(int64_t offset, SeekOrigin origin) {
  uint64_t target;
  if (!ComputeSeekTarget(m_Position, Size(), offset, origin, target)) return false;
  m_Position = target;
  return true;
}

bool MemoryFile::SetLength(uint64_t size) {
  if (!m_Data || m_Mode == kFileOpenRead) return false;
  m_Data->SetSize(size);
  return true;
}

uint64_t MemoryFile::Size() { return m_Data ? m_Data->GetSize() : 0; }
