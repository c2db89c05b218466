#pragma once
// A CacheReaderBase over a list of memory blocks of one size (the last may be short).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Streams/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase {
 public:
  /// `blocks` holds ceil(totalSize / blockSize) pointers; they are copied, not owned.
  MemoryCacherReadBlocks(uint8_t* const* blocks, uint64_t totalSize, uint64_t blockSize);

  void DirectRead(void* destination, uint64_t position, uint64_t size) override;
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override;
  void UnlockCacheBlock(int64_t) override {}
  uint64_t GetCacheSize() const override { return m_BlockSize; }
  CoreString GetPathName() const override { return CoreString("none"); }
  uint64_t GetFileLength() const override { return m_TotalSize; }
  void* GetAddressOfMemory() override { return m_Blocks.empty() ? nullptr : m_Blocks[0]; }

 private:
  dynamic_array<uint8_t*> m_Blocks;
  uint64_t m_TotalSize;
  uint64_t m_BlockSize;
};
