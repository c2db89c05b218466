/*
 * Serializes fields into a block cache with multi-byte scalars reversed. Transfer hands each value
 * to SerializeTraits together with this object; arrays, strings, streaming info and object
 * references break down into TransferBasicData, the one place that swaps. The cache needs a writer
 * through Init before the first field and End after the last.
 */
#pragma once
// Writes a class's fields like BinaryWriteTransfer but in the other byte order: fixtures of
// data written on a device of the other endianness.

#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/ByteSwap.h"

class SwappedBinaryWriteTransfer {
 public:
  explicit SwappedBinaryWriteTransfer(TransferOptions options = 0) : m_Options(options) {}

  static constexpr bool IsReading() { return false; }
  static constexpr bool IsWriting() { return true; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }
  static constexpr bool IsSwappedWrite() { return true; }

  TransferOptions GetOptions() const { return m_Options; }
  BlockCacheWriter& GetCache() { return m_Cache; }

  template <class T>
  void Transfer(T& data, const char*, TransferMetaFlags = 0) {
    SerializeTraits<T>::Transfer(data, *this);
  }
  template <class T>
  void TransferBasicData(const T& data) {
    // Swapping a copy leaves the caller's object intact. Single bytes have no order, so they skip
    // the swap.
    T copy = data;
    if constexpr (sizeof(T) > 1) SwapEndianBytes(copy);
    m_Cache.WriteValue(copy);
  }
  template <class Container>
  void TransferSTLStyleArray(Container& data, TransferMetaFlags flags = 0) {
    // The element count is swapped as well: on a little-endian device, 3 elements start with 00 00
    // 00 03.
    TransferBasicData(int32_t(data.size()));
    for (auto& element : data) Transfer(element, "data", flags);
  }
  template <class String>
  void TransferCoreString(String& text) {
    // No padding follows here, so a caller that needs alignment after the characters calls Align
    // itself, as TransferStreamingInfo does.
    TransferSTLStyleArray(text);
  }
  void Align() { m_Cache.Align4(); }
  void SetVersion(int32_t) {}
  void TransferTypelessDataHeader(uint32_t size, const char*, TransferMetaFlags = 0) { TransferBasicData(size); }
  void TransferTypelessDataBody(uint32_t size, const void* source) {
    // The body is opaque bytes and goes out unswapped; the alignment after it runs even when the
    // size is 0.
    if (size) m_Cache.WriteBytes(source, size);
    Align();
  }
  void TransferStreamingInfo(const char*, StreamingInfo& info) {
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    TransferCoreString(info.path);
    Align();
  }
  void TransferPPtr(int32_t& instanceID) {
    LocalIdentifier stored;
    // Without the persistent-file option the instance ID itself takes the fileID place and pathID
    // keeps its initial value. Both fields are written either way, so the layout is the same.
    if (m_Options & kTransferPersistentFile)
      stored = InstanceIDToLocalIdentifier(instanceID);
    else
      stored.fileID = instanceID;
    TransferBasicData(stored.fileID);
    TransferBasicData(stored.pathID);
  }

 private:
  TransferOptions m_Options;
  BlockCacheWriter m_Cache;
};
