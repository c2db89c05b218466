#pragma once
// Writes a tree of structures into one contiguous, relocatable byte block: scalar fields in
// place, pointer fields as offset pointers (distance from the pointer's own position to its
// target), targets appended later in the same block. The block's byte order and pointer width
// follow the target it is written for.

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/TransferFlags.h"

class OffsetBlobWriter {
 public:
  using Buffer = dynamic_array<uint8_t, 16>;

  /// Target -2 is the device this runs on; -2, 19, 24 and 25 take 8-byte offset pointers.
  OffsetBlobWriter(Buffer& output, TransferOptions options, int32_t targetPlatform);
  ~OffsetBlobWriter() { DestroyStack(); }
  OffsetBlobWriter(const OffsetBlobWriter&) = delete;
  OffsetBlobWriter& operator=(const OffsetBlobWriter&) = delete;

  /// Starts a block of `size` zero bytes for a structure at the next multiple of `alignment`.
  void Push(uint64_t size, const void* source, uint64_t alignment);
  /// Removes the top block once its structure is complete.
  void Pop();
  void DestroyStack() { m_Stack.clear_dealloc(); }

  /// Grows the top block's written count to a multiple of `alignment` of its position.
  void Align(uint64_t alignment);
  /// Stores n bytes at the top block's position (byte-swapped when swapping).
  template <class T>
  void Write(const T& value) {
    T copy = value;
    if constexpr (sizeof(T) > 1)
      if (m_Swap) SwapEndianBytes(copy);
    WriteBytes(&copy, sizeof(T));
  }
  /// One offset pointer to where a target aligned to `targetAlignment` will start (0 for none).
  void WriteOffsetPointer(bool hasTarget, uint64_t targetAlignment);

  bool NeedsNewBlock() const { return m_NewBlock; }
  bool HasWidePointers() const { return m_WidePointers; }
  bool IsSwapping() const { return m_Swap; }
  TransferOptions GetOptions() const { return m_Options; }
  size_t GetStackDepth() const { return m_Stack.size(); }
  int32_t GetTargetPlatform() const { return m_TargetPlatform; }

 private:
  struct Block {
    uint64_t start;
    uint64_t written;
    const void* source;
    uint64_t size;
  };
  void WriteBytes(const void* bytes, size_t n);
  static uint64_t RoundUp(uint64_t value, uint64_t alignment) {
    if (alignment <= 1) return value;
    return (value + alignment - 1) / alignment * alignment;
  }

  TransferOptions m_Options;
  Buffer& m_Output;
  int32_t m_TargetPlatform;
  bool m_NewBlock = true;
  bool m_WidePointers;
  bool m_Swap;
  dynamic_array<Block> m_Stack = dynamic_array<Block>(kMemTempAlloc);
};
