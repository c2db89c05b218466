#pragma once
// Writes every field in the device's byte order through a BlockCacheWriter.

#include <cstdint>

#include "Runtime/Core/Streams/BlockCacheWriter.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"

class BinaryWriteTransfer {
 public:
  explicit BinaryWriteTransfer(TransferOptions options = 0) : m_Options(options) {}

  static constexpr bool IsReading() { return false; }
  static constexpr bool IsWriting() { return true; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }

  TransferOptions GetOptions() const { return m_Options; }
  void SetOptions(TransferOptions options) { m_Options = options; }
  BlockCacheWriter& GetCache() { return m_Cache; }

  template <class T>
  void Transfer(T& data, const char* /*name*/, TransferMetaFlags /*flags*/ = 0) {
    SerializeTraits<T>::Transfer(data, *this);
  }
  template <class T>
  void TransferBasicData(const T& data) {
    m_Cache.WriteValue(data);
  }

  template <class Container>
  void TransferSTLStyleArray(Container& data, TransferMetaFlags flags = 0) {
    using Element = typename SerializeTraits<Container>::value_type;
    int32_t count = int32_t(data.size());
    m_Cache.WriteValue(count);
    if constexpr (IsBlockCopyable<Element>()) {
      if (count) m_Cache.WriteBytes(data.data(), size_t(count) * sizeof(Element));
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

  void TransferTypelessDataHeader(uint32_t size, const char* /*name*/, TransferMetaFlags = 0) {
    m_Cache.WriteValue(size);
  }
  void TransferTypelessDataBody(uint32_t size, const void* source) {
    if (size) m_Cache.WriteBytes(source, size);
    Align();
  }

  void TransferStreamingInfo(const char* /*name*/, StreamingInfo& info) {
    m_Cache.WriteValue(info.offset);
    m_Cache.WriteValue(info.size);
    TransferCoreString(info.path);
    Align();
  }

  /// An object reference: 4-byte file id and 8-byte path id, no padding between them.
  void TransferPPtr(int32_t& instanceID) {
    LocalIdentifier stored;
    if (m_Options & kTransferPersistentFile)
      stored = InstanceIDToLocalIdentifier(instanceID);
    else
      stored.fileID = instanceID;
    m_Cache.WriteValue(stored.fileID);
    m_Cache.WriteValue(stored.pathID);
  }

 private:
  TransferOptions m_Options;
  BlockCacheWriter m_Cache;
};
