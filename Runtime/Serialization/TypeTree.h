#pragma once
// The serialized layout of one class: a flat pre-order array of nodes (one per field) with
// field name, type name, byte size, version and meta flags; names live in the tree's own
// string buffer or, for common names, in the common-string block. An optional byte-offset
// table gives each field's offset inside the described object.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

struct TypeTreeNode {
  int16_t m_Version = 1;
  uint8_t m_Level = 0;
  uint8_t m_IsArray = 0;
  uint32_t m_TypeStrOffset = 0;  // bit 31: offset into the common-string block
  uint32_t m_NameStrOffset = 0;
  int32_t m_ByteSize = -1;  // -1: variable size
  int32_t m_Index = -1;
  uint32_t m_MetaFlag = 0;
};
static_assert(sizeof(TypeTreeNode) == 24, "nodes are stored in files as 24-byte records");

inline constexpr uint32_t kCommonStringReferenceBit = 0x80000000u;

class TypeTree;

/// A position in a tree; a null iterator has no tree. Stays valid while nodes are appended.
class TypeTreeIterator {
 public:
  TypeTreeIterator() = default;
  TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

  bool IsNull() const { return m_Tree == nullptr; }
  explicit operator bool() const { return m_Tree != nullptr; }
  bool operator==(const TypeTreeIterator& o) const { return m_Tree == o.m_Tree && m_Index == o.m_Index; }

  const TypeTree* GetTree() const { return m_Tree; }
  size_t GetIndex() const { return m_Index; }
  const TypeTreeNode& Node() const;
  const char* GetName() const;
  const char* GetTypeName() const;
  int32_t GetByteOffset() const;

  TypeTreeIterator FirstChild() const;
  TypeTreeIterator NextSibling() const;
  TypeTreeIterator Parent() const;
  TypeTreeIterator LastSibling() const;
  /// Walks children by a dotted path ("m_Center.x"); each component matches a whole name.
  TypeTreeIterator FindPath(const char* path) const;

 private:
  const TypeTree* m_Tree = nullptr;
  size_t m_Index = 0;
};

class TypeTree {
 public:
  /// One root node, empty string buffer and byte-offset table, all under the label.
  explicit TypeTree(MemoryLabel label = kMemTypeTree);
  TypeTree(const TypeTree& other) = default;
  TypeTree& operator=(const TypeTree& other) = default;

  /// Back to a freshly initialised tree; the arrays keep their labels.
  void Reset();

  TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
  TypeTreeIterator AddChild(TypeTreeIterator parent);
  void SetTypeName(TypeTreeIterator it, const char* text) { NodeAt(it).m_TypeStrOffset = InternString(text); }
  void SetName(TypeTreeIterator it, const char* text) { NodeAt(it).m_NameStrOffset = InternString(text); }
  /// Reference for a text: a common string, an equal string already held, or a new one.
  uint32_t InternString(const char* text);
  void SetByteOffset(TypeTreeIterator it, int32_t offset);

  /// Text of a string reference (no bounds check: references come from the tree's own
  /// building or from a validated stored tree).
  const char* GetString(uint32_t reference) const;

  TypeTreeNode& NodeAt(TypeTreeIterator it) { return m_Nodes[it.GetIndex()]; }
  const TypeTreeNode& NodeAt(TypeTreeIterator it) const { return m_Nodes[it.GetIndex()]; }

  size_t GetNodeCount() const { return m_Nodes.size(); }
  dynamic_array<TypeTreeNode>& Nodes() { return m_Nodes; }
  const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
  dynamic_array<char>& StringBuffer() { return m_StringBuffer; }
  const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
  const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }

 private:
  dynamic_array<TypeTreeNode> m_Nodes;
  dynamic_array<char> m_StringBuffer;
  dynamic_array<int32_t> m_ByteOffsets;
};

/// Null pointers compare by identity; two pointers into the common block by identity; other
/// texts byte by byte.
bool TypeTreeStringEquals(const char* a, const char* b);
/// Same byte size, version, names, 0x4000 meta bit, and children pairwise equal in order.
bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b);
