#pragma once
// Turns a class's field walk into a TypeTree: one node per field, byte sizes summed bottom-up,
// alignment recorded in the meta flags, and, when the described object's address range is
// known, each field's byte offset inside it.

#include <cstdint>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypeTree.h"

class TypeTreeBuildTransfer {
 public:
  TypeTreeBuildTransfer(TransferOptions options, TypeTree& tree, const void* object = nullptr, int32_t objectSize = 0);
  /// A second memory block whose fields are described too (offsets get bit 31).
  void SetSecondaryBlock(const void* base, int32_t size) {
    m_SecondaryBase = static_cast<const uint8_t*>(base);
    m_SecondarySize = size;
  }

  static constexpr bool IsReading() { return false; }
  static constexpr bool IsWriting() { return false; }
  static constexpr bool IsTypeTreeBuild() { return true; }
  static constexpr bool IsRemapTransfer() { return false; }
  static constexpr bool IsSafeRead() { return false; }
  static constexpr bool IsSwappedRead() { return false; }

  TransferOptions GetOptions() const { return m_Options; }
  TypeTree& GetTree() { return m_Tree; }
  /// The node being built; null before the root opens and after it closes.
  TypeTreeIterator GetCurrentNode() const { return m_Current; }
  TypeTreeNode& CurrentNode() { return m_Tree.NodeAt(m_Current); }

  void BeginNode(const char* name, const char* typeName, const void* data, TransferMetaFlags flags);
  void EndNode();
  /// Opens an array node with its "size" child; the caller then adds the "data" element.
  void BeginArray(const char* name, const char* typeName, const void* count, TransferMetaFlags flags);
  void EndArray();
  void SetVersion(int32_t version) { CurrentNode().m_Version = int16_t(version); }
  /// Marks the last closed child of the current node as followed by padding.
  void Align();
  /// ORs meta flags into the current node.
  void AddMetaFlag(TransferMetaFlags flags) { CurrentNode().m_MetaFlag |= flags; }

  template <class T>
  void Transfer(T& data, const char* name, TransferMetaFlags flags = 0) {
    BeginNode(name, SerializeTraits<T>::GetTypeString(), &data, flags);
    SerializeTraits<T>::Transfer(data, *this);
    EndNode();
  }
  template <class T>
  void TransferBasicData(T&) {
    CurrentNode().m_ByteSize = int32_t(sizeof(T));
  }

  template <class Container>
  void TransferSTLStyleArray(Container&, TransferMetaFlags flags = 0) {
    using Element = typename SerializeTraits<Container>::value_type;
    BeginArray(CommonString::Array, CommonString::Array, nullptr, flags);
    Element element{};
    Transfer(element, CommonString::data, flags);
    EndArray();
  }

  template <class String>
  void TransferCoreString(String& text) {
    TransferSTLStyleArray(text, kMetaReferenceField);
  }

  void TransferTypelessDataHeader(uint32_t size, const char* name, TransferMetaFlags flags = 0);
  void TransferTypelessDataBody(uint32_t, const void*) {}
  void TransferStreamingInfo(const char* name, StreamingInfo& info);

  /// An object reference's two children; the caller has opened the "PPtr<...>" node.
  void TransferPPtr(int32_t&);

 private:
  void AddFixedNode(const char* name, const char* typeName, int32_t size, TransferMetaFlags flags);

  TransferOptions m_Options;
  TypeTree& m_Tree;
  TypeTreeIterator m_Current;
  const uint8_t* m_PrimaryBase;
  int32_t m_PrimarySize;
  const uint8_t* m_SecondaryBase = nullptr;
  int32_t m_SecondarySize = 0;
  int32_t m_NodeCounter = 0;
};
