#pragma once
// A growable in-memory stream made of separately allocated 256-byte blocks: block i holds
// bytes [256 i, 256 i + 256). Read it back with MemoryCacherReadBlocks over GetBlocks().
// Cloning writes every copied object through one writer, each from position 0.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Streams/CacheReaderBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase {
 public:
  static constexpr uint64_t kBlockSize = 256;

  explicit BlockMemoryCacheWriter(MemoryLabel label);
  /// Frees every block, then the block array.
  ~BlockMemoryCacheWriter() override;
  BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
  BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

  /// Stores the length and keeps length / 256 + 1 blocks.
  bool CompleteWriting(uint64_t length) override;
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override;
  void UnlockCacheBlock(int64_t) override { --m_LockCount; }
  uint64_t GetCacheSize() const override { return kBlockSize; }
  CoreString GetPathName() const override { return CoreString("MemoryStream"); }
  uint64_t GetFileLength() const override { return m_Length; }

  uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
  size_t GetBlockCount() const { return m_Blocks.size(); }
  int32_t GetLockCount() const { return m_LockCount; }

 private:
  void ResizeBlocks(size_t count);

  uint64_t m_Length = 0;
  int32_t m_LockCount = 0;
  MemoryLabel m_Label;
  dynamic_array<uint8_t*> m_Blocks;
};
