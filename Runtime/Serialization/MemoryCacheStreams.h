#pragma once
// Present a byte array as the block-cached stream that the cursors expect, 256 bytes a block:
// objects are written into memory and read back from it (object copies, instancing).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Streams/CacheReaderBase.h"

using SerializedByteBuffer = dynamic_array<uint8_t>;

class MemoryCacheWriter : public CacheWriterBase {
 public:
  static constexpr uint64_t kBlockSize = 256;
  explicit MemoryCacheWriter(SerializedByteBuffer& buffer) : m_Buffer(buffer) {}

  /// Sets the buffer's size to the final size and, for owned storage, shrinks it to fit.
  bool CompleteWriting(uint64_t size) override;
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override;
  void UnlockCacheBlock(int64_t) override { --m_LockCount; }
  uint64_t GetCacheSize() const override { return kBlockSize; }
  CoreString GetPathName() const override { return CoreString("MemoryStream"); }
  uint64_t GetFileLength() const override { return m_Buffer.size(); }
  int32_t GetLockCount() const { return m_LockCount; }

 private:
  SerializedByteBuffer& m_Buffer;
  int32_t m_LockCount = 0;
};

class MemoryCacheReader : public CacheReaderBase {
 public:
  static constexpr uint64_t kBlockSize = 256;
  explicit MemoryCacheReader(const SerializedByteBuffer& buffer) : m_Buffer(buffer) {}

  void DirectRead(void* destination, uint64_t position, uint64_t size) override;
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override;
  void UnlockCacheBlock(int64_t) override { --m_LockCount; }
  uint64_t GetCacheSize() const override { return kBlockSize; }
  CoreString GetPathName() const override { return CoreString("MemoryStream"); }
  uint64_t GetFileLength() const override { return m_Buffer.size(); }
  void* GetAddressOfMemory() override { return const_cast<uint8_t*>(m_Buffer.data()); }
  int32_t GetLockCount() const { return m_LockCount; }

 private:
  const SerializedByteBuffer& m_Buffer;
  int32_t m_LockCount = 0;
};
