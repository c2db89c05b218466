#pragma once
// Reads object data laid out by a type tree stored with the data, which may differ from the
// class's current layout: fields may be missing, added, reordered, renamed or of another
// type. The class asks for each field by name and type; the transfer finds it among the
// stored node's children, computes its absolute position from the stored sizes, and lets the
// class read it there, descend into it, or convert it. Fields not found keep their values.
// Positions and counts are 64-bit and bounded by the data: nothing read from the stream can
// move a read outside it or size an allocation beyond the bytes that remain.

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Streams/BlockCacheReader.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeTree.h"

class SafeReadTransfer {
 public:
  /// Results of BeginField.
  enum : int {
    kNotFound = 0,
    kMatchesType = 1,
    kFastReadable = 2,  // as kMatchesType, and the field's bytes are one flat block
    kNeedsConversion = -1,
  };

  SafeReadTransfer();
  SafeReadTransfer(const SafeReadTransfer&) = delete;
  SafeReadTransfer& operator=(const SafeReadTransfer&) = delete;

  /// Before the object's transfer: the stored tree, where the object's data starts, options
  /// and label. The caller attaches the cursor (GetCache().Init).
  void SetupReading(TypeTreeIterator storedRoot, uint64_t startPosition, TransferOptions options,
                    MemoryLabel label = kMemDefault);
  /// Both steps at once over [start, start + size) of a source.
  void SetupReading(const TypeTree& storedTree, CacheReaderBase* source, uint64_t start, uint64_t size,
                    TransferOptions options, MemoryLabel label = kMemDefault);
  /// Ends the cursor; answers the bytes consumed from the start position.
  uint64_t FinishReading();

  static constexpr bool IsReading() { return true; }
  static constexpr bool IsWriting() { return false; }
  static constexpr bool IsTypeTreeBuild() { return false; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return true; }
  static constexpr bool IsSwappedRead() { return false; }

  TransferOptions GetOptions() const { return m_Options; }
  MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
  BlockCacheReader& GetCache() { return m_Cache; }
  bool NeedsSwap() const { return (m_Options & kTransferSwapEndianness) != 0; }

  int BeginField(const char* name, const char* expectedType, SafeReadConverter* converter, bool force);
  void EndField();
  bool BeginArray(const char* name, const char* expectedType, int32_t* count);
  void EndArray();
  /// Set by EndField and EndArray, cleared by BeginField.
  bool DidReadLastField() const { return m_FieldRead; }

  void SetVersion(int32_t version) {
    if (!m_Frames.empty()) m_Frames.back().version = version;
  }
  void SetFrameTypeName(const char* typeName) {
    if (!m_Frames.empty()) m_Frames.back().expectedType = typeName;
  }
  bool VersionIsCurrent() const;
  bool VersionEquals(int32_t version) const;
  bool VersionAtMost(int32_t version) const;

  /// The stored node and absolute position of the open field.
  TypeTreeIterator GetCurrentNode() const { return m_Frames.empty() ? TypeTreeIterator() : m_Frames.back().node; }
  int64_t GetCurrentPosition() const { return m_Frames.empty() ? m_StartPosition : m_Frames.back().position; }

  /// Reads the width of T at the open field's position, byte-swapped on swapped data.
  template <class T>
  void ReadValueAtCurrent(T& value) {
    if constexpr (std::is_same_v<T, bool>) {
      uint8_t byte = 0;
      ReadRaw(GetCurrentPosition(), &byte, 1);
      value = byte != 0;
    } else {
      ReadRaw(GetCurrentPosition(), &value, sizeof(T));
      if constexpr (sizeof(T) > 1)
        if (NeedsSwap()) SwapEndianBytes(value);
    }
  }
  /// Copies bytes at an absolute position; outside the data they read as zero and the data
  /// is reported damaged once.
  void ReadRaw(int64_t position, void* destination, size_t size);

  template <class T>
  void Transfer(T& data, const char* name, TransferMetaFlags /*flags*/ = 0) {
    SafeReadConverter converter = nullptr;
    int result = BeginField(name, SerializeTraits<T>::GetTypeString(), &converter, false);
    if (result == kNotFound) return;
    if (result < 0) {
      if (converter) converter(&data, *this);
    } else {
      SerializeTraits<T>::Transfer(data, *this);
    }
    EndField();
  }
  template <class T>
  void TransferBasicData(T& data) {
    ReadValueAtCurrent(data);
  }

  template <class Container>
  void TransferSTLStyleArray(Container& data, TransferMetaFlags flags = 0);

  template <class String>
  void TransferCoreString(String& text) {
    TransferSTLStyleArray(text, kMetaReferenceField);
  }

  void Align() {}

  /// Finds the typeless array and reads its "size"; 0 when absent.
  void TransferTypelessDataHeader(uint32_t& size, const char* name, TransferMetaFlags = 0);
  void TransferTypelessDataBody(uint32_t size, void* destination);
  void TransferStreamingInfo(const char* name, StreamingInfo& info);
  void TransferPPtr(int32_t& instanceID);

  /// A count read from the stored "size", bounded by the bytes after `dataPosition` for
  /// elements of at least `minElementSize` bytes; a larger one is reported and reads as 0.
  uint32_t BoundCount(int64_t count, int64_t dataPosition, uint64_t minElementSize);
  /// Position where the open array's elements start.
  int64_t GetArrayDataPosition() const;
  int64_t GetDataEnd() const { return m_DataEnd; }

 private:
  struct ReadFrame {
    TypeTreeIterator node;
    const char* expectedType;
    int64_t position;
    int32_t version;
    int64_t scanPosition;
    TypeTreeIterator scanNode;
  };
  struct ArrayFrame {
    int64_t elementIndex;
    int64_t cachedPosition;
    int64_t cachedIndex;
  };

  int64_t SkipNode(TypeTreeIterator node, int64_t position);
  int32_t ReadInt32At(int64_t position);
  void ReportDamaged(int64_t position, uint64_t size);
  void PushFrame(TypeTreeIterator node, const char* expectedType, int64_t position);

  TransferOptions m_Options = 0;
  MemoryLabel m_MemoryLabel = kMemDefault;
  BlockCacheReader m_Cache;
  int64_t m_StartPosition = 0;
  int64_t m_DataEnd = 0;
  TypeTreeIterator m_OldBaseType;
  dynamic_array<ReadFrame> m_Frames;
  dynamic_array<ArrayFrame> m_ArrayFrames;
  bool m_FieldRead = false;
  int64_t m_TypelessDataPosition = 0;
};

template <class Container>
void SafeReadTransfer::TransferSTLStyleArray(Container& data, TransferMetaFlags flags) {
  using Element = typename SerializeTraits<Container>::value_type;
  int32_t storedCount = 0;
  if (!BeginArray(CommonString::Array, CommonString::Array, &storedCount)) return;
  int64_t dataPosition = GetArrayDataPosition();
  TypeTreeIterator element = GetCurrentNode().FirstChild();
  if (element) element = element.NextSibling();
  const TypeTreeNode* stored = element ? &element.Node() : nullptr;
  bool flat = stored && stored->m_ByteSize >= 0 && !(stored->m_MetaFlag & (kMetaAlignBytes | kMetaAnyChildAligned));
  uint64_t minSize = flat && stored->m_ByteSize > 0 ? uint64_t(stored->m_ByteSize) : 1;
  uint32_t count = BoundCount(storedCount, dataPosition, minSize);
  ResizeSerializedContainer(data, count);
  if constexpr (IsBlockCopyable<Element>()) {
    // Elements stored as exactly this type, unpadded, are copied in one piece.
    if (flat && stored->m_ByteSize == int32_t(sizeof(Element)) &&
        TypeTreeStringEquals(element.GetTypeName(), SerializeTraits<Element>::GetTypeString())) {
      if (count) {
        ReadRaw(dataPosition, &data[0], size_t(count) * sizeof(Element));
        if constexpr (sizeof(Element) > 1)
          if (NeedsSwap())
            for (uint32_t i = 0; i < count; ++i) SwapEndianBytes(data[i]);
      }
      EndArray();
      return;
    }
  }
  for (auto& item : data) Transfer(item, CommonString::data, flags);
  EndArray();
}
