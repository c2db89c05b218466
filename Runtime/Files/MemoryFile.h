#pragma once
// An open file over a memory store.

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Files/IFile.h"

class MemoryFileData;

class MemoryFile : public IFile {
 public:
  /// Takes a reference on the store; without one it makes its own empty block store.
  MemoryFile(MemoryLabel label, MemoryFileData* data, FileOpenMode mode);
  ~MemoryFile() override;

  bool IsOpen() override { return m_Data != nullptr; }
  /// Drops the store reference.
  bool Close() override;
  /// Reading needs mode Read or ReadWrite; an offset at or past the end reads 0 bytes.
  bool ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(uint64_t size, void* buffer, uint64_t* count) override;
  /// Writing needs a mode other than Read.
  bool WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Write(uint64_t size, const void* buffer, uint64_t* count) override;
  bool Seek(int64_t offset, SeekOrigin origin) override;
  uint64_t Position() override { return m_Position; }
  bool SetLength(uint64_t size) override;
  uint64_t Size() override;

  MemoryFileData* GetData() const { return m_Data; }
  FileOpenMode GetMode() const { return m_Mode; }

 private:
  MemoryFileData* m_Data;
  FileOpenMode m_Mode;
  MemoryLabel m_Label;
  uint64_t m_Position = 0;
};
