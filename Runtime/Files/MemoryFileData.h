#pragma once
// Byte stores behind memory files. A store is reference counted: every node and every
// open memory file over it holds one reference. Every operation is serialised by the
// store's own mutex, so one thread may read a store while another writes it.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class MemoryFileData : public ThreadSharedObject {
 public:
  explicit MemoryFileData(MemoryLabel label) : ThreadSharedObject(label) {}
  /// Pins the whole content as one contiguous block until UnlockData; null when empty.
  virtual bool LockData(void** data) = 0;
  virtual void UnlockData(void* data) = 0;
  /// Copies out what lies in [offset, offset + size); returns the count.
  virtual uint64_t Read(uint64_t offset, uint64_t size, void* buffer) = 0;
  /// Returns the count written.
  virtual uint64_t Write(uint64_t offset, uint64_t size, const void* buffer) = 0;
  virtual void SetSize(uint64_t size) = 0;
  virtual uint64_t GetSize() = 0;
};

/// A growable store of fixed-size blocks; blocks never written cost nothing and read as
/// zeros.
class MultiBlocksMemoryFileData : public MemoryFileData {
 public:
  static constexpr uint64_t kDefaultBlockSize = 8192;

  MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize = kDefaultBlockSize);
  ~MultiBlocksMemoryFileData() override;

  bool LockData(void** data) override;
  void UnlockData(void* data) override;
  uint64_t Read(uint64_t offset, uint64_t size, void* buffer) override;
  uint64_t Write(uint64_t offset, uint64_t size, const void* buffer) override;
  /// Frees the blocks past the new size; bytes past it read as zeros if the file grows again.
  void SetSize(uint64_t size) override;
  uint64_t GetSize() override;

 private:
  uint8_t* NewBlock();

  uint64_t m_BlockSize;
  dynamic_array<uint8_t*> m_Blocks;
  uint64_t m_Size = 0;
  Mutex m_Mutex;
};

/// One contiguous block: an owned growable buffer, or a caller's fixed block that is used
/// in place (and freed with the store's label when ownership was handed over).
class SingleBlockMemoryFileData : public MemoryFileData {
 public:
  SingleBlockMemoryFileData(MemoryLabel label, void* data, uint64_t size, bool takeOwnership);
  ~SingleBlockMemoryFileData() override;

  bool LockData(void** data) override;
  void UnlockData(void* data) override;
  uint64_t Read(uint64_t offset, uint64_t size, void* buffer) override;
  /// Into caller memory a write is cut at the block's end; an owned buffer grows to at
  /// least twice its capacity.
  uint64_t Write(uint64_t offset, uint64_t size, const void* buffer) override;
  void SetSize(uint64_t size) override;
  uint64_t GetSize() override;
  uint64_t GetCapacity();

 private:
  void GrowTo(uint64_t capacity);

  dynamic_array<uint8_t> m_Buffer;
  void* m_HandedOver = nullptr;  // caller memory this store must free
  Mutex m_Mutex;
};
