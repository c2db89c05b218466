#pragma once
// Reads every field through a BlockCacheReader, in the device's byte order
// (BinaryReadTransfer) or reversing every multi-byte value (SwappedBinaryReadTransfer, for
// data of the other byte order). Counts and lengths read from the stream are bounded by the
// bytes that remain: a larger one marks the data damaged and reads as 0, so no stream can
// size an allocation beyond its own length.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Streams/BlockCacheReader.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"

template <class Derived, bool kSwap>
class BinaryReadTransferBase {
 public:
  explicit BinaryReadTransferBase(TransferOptions options = 0, MemoryLabel label = kMemDefault)
      : m_Options(options), m_MemoryLabel(label) {}

  static constexpr bool IsReading() { return true; }
  static constexpr bool IsWriting() { return false; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return kSwap; }

  TransferOptions GetOptions() const { return m_Options; }
  void SetOptions(TransferOptions options) { m_Options = options; }
  MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
  void SetMemoryLabel(MemoryLabel label) { m_MemoryLabel = label; }
  BlockCacheReader& GetCache() { return m_Cache; }

  template <class T>
  void Transfer(T& data, const char* /*name*/, TransferMetaFlags /*flags*/ = 0) {
    SerializeTraits<T>::Transfer(data, Self());
  }
  template <class T>
  void TransferBasicData(T& data) {
    if constexpr (std::is_same_v<T, bool>) {
      uint8_t byte = 0;  // any nonzero byte is true; a bool never holds another value
      m_Cache.ReadValue(byte);
      data = byte != 0;
    } else {
      m_Cache.ReadValue(data);
      if constexpr (kSwap && sizeof(T) > 1) SwapEndianBytes(data);
    }
  }
  /// Copies raw bytes from the cursor.
  void ReadDirect(void* destination, size_t length) { m_Cache.Read(destination, length); }

  /// A count or length from the stream: 0 and the damage report when negative or larger
  /// than the remaining bytes allow for elements of at least `minElementSize` bytes.
  uint32_t ReadBoundedCount(uint64_t minElementSize) {
    int32_t count = 0;
    TransferBasicData(count);
    return BoundCount(count, minElementSize);
  }
  uint32_t BoundCount(int64_t count, uint64_t minElementSize) {
    if (count < 0) {
      m_Cache.CheckBounds(m_Cache.GetPosition(), UINT64_MAX);
      return 0;
    }
    uint64_t remaining = m_Cache.GetRemainingBytes();
    if (uint64_t(count) > remaining / minElementSize) {
      m_Cache.CheckBounds(m_Cache.GetPosition(), uint64_t(count) * minElementSize);
      return 0;
    }
    return uint32_t(count);
  }

  template <class Container>
  void TransferSTLStyleArray(Container& data, TransferMetaFlags flags = 0) {
    using Element = typename SerializeTraits<Container>::value_type;
    uint32_t count = ReadBoundedCount(MinSerializedElementSize<Element>());
    ResizeSerializedContainer(data, count);
    if constexpr (IsBlockCopyable<Element>()) {
      if (count) {
        m_Cache.Read(&data[0], size_t(count) * sizeof(Element));
        if constexpr (kSwap && sizeof(Element) > 1)
          for (uint32_t i = 0; i < count; ++i) SwapEndianBytes(data[i]);
      }
    } else {
      for (auto& element : data) Transfer(element, CommonString::data, flags);
    }
  }

  template <class String>
  void TransferCoreString(String& text) {
    TransferSTLStyleArray(text);
  }

  void Align() { m_Cache.Align4(); }
  void SetVersion(int32_t) {}

  void TransferTypelessDataHeader(uint32_t& size, const char* /*name*/, TransferMetaFlags = 0) {
    size = ReadBoundedCount(1);
  }
  /// Copies the bytes into `destination`, or skips them when it is null; then aligns.
  void TransferTypelessDataBody(uint32_t size, void* destination) {
    if (destination)
      m_Cache.Read(destination, size);
    else
      m_Cache.Skip(size);
    Align();
  }

  void TransferStreamingInfo(const char* /*name*/, StreamingInfo& info) {
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    TransferCoreString(info.path);
    Align();
  }

  /// An object reference: 4-byte file id and 8-byte path id. Outside persistent files the
  /// file-id slot holds the instance id and the path id is ignored.
  void TransferPPtr(int32_t& instanceID) {
    LocalIdentifier stored;
    TransferBasicData(stored.fileID);
    TransferBasicData(stored.pathID);
    if (m_Options & kTransferPersistentFile)
      instanceID = LocalIdentifierToInstanceID(stored);
    else
      instanceID = stored.fileID;
  }

 protected:
  Derived& Self() { return static_cast<Derived&>(*this); }

  TransferOptions m_Options;
  MemoryLabel m_MemoryLabel;
  BlockCacheReader m_Cache;
};

class BinaryReadTransfer : public BinaryReadTransferBase<BinaryReadTransfer, false> {
 public:
  using BinaryReadTransferBase::BinaryReadTransferBase;
};

class SwappedBinaryReadTransfer : public BinaryReadTransferBase<SwappedBinaryReadTransfer, true> {
 public:
  using BinaryReadTransferBase::BinaryReadTransferBase;
};
