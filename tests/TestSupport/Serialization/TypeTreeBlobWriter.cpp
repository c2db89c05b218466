/*
 * Turns an in-memory type tree into stored bytes, with the file version choosing between a flat
 * node table and a depth-first recursion. All numbers go through the ByteStreamWriter, so its byte
 * order applies to the whole result. TypeTreeFixture builds the input trees, finding each new
 * node's parent from its level alone.
 */
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

#include <cstring>

static void WriteRecursiveNode(const TypeTree& tree, TypeTreeIterator it, int32_t version, ByteStreamWriter& out) {
  const TypeTreeNode& n = it.Node();
  out.CString(it.GetTypeName());
  out.CString(it.GetName());
  // The count is stored ahead of the children, so they are walked once to count and again to
  // write.
  int32_t children = 0;
  for (TypeTreeIterator c = it.FirstChild(); c; c = c.NextSibling()) ++children;
  // The versions differ in their integers after the two strings: version 3 has four, without index
  // and meta flags; version 2 has seven, with a zero after the byte size; the others have six.
  if (version == 3) {
    out.I32(n.m_ByteSize);
    out.I32(n.m_IsArray);
    out.I32(n.m_Version);
    out.I32(children);
  } else if (version == 2) {
    out.I32(n.m_ByteSize);
    out.I32(0);
    out.I32(n.m_Index);
    out.I32(n.m_IsArray);
    out.I32(n.m_Version);
    out.U32(n.m_MetaFlag);
    out.I32(children);
  } else {
    out.I32(n.m_ByteSize);
    out.I32(n.m_Index);
    out.I32(n.m_IsArray);
    out.I32(n.m_Version);
    out.U32(n.m_MetaFlag);
    out.I32(children);
  }
  for (TypeTreeIterator c = it.FirstChild(); c; c = c.NextSibling()) WriteRecursiveNode(tree, c, version, out);
}

void WriteTypeTreeBlob(const TypeTree& tree, int32_t fileVersion, ByteStreamWriter& out) {
  if (!UsesCompactTypeTreeFormat(fileVersion)) {
    WriteRecursiveNode(tree, tree.Root(), fileVersion, out);
    return;
  }
  // Both sizes come first, since the node records and the string bytes follow without any
  // terminator. Nodes hold offsets for their type and name, not text.
  out.U32(uint32_t(tree.GetNodeCount()));
  out.U32(uint32_t(tree.StringBuffer().size()));
  for (const TypeTreeNode& n : tree.Nodes()) {
    out.I16(n.m_Version);
    out.U8(n.m_Level);
    out.U8(n.m_IsArray);
    out.U32(n.m_TypeStrOffset);
    out.U32(n.m_NameStrOffset);
    out.I32(n.m_ByteSize);
    out.I32(n.m_Index);
    out.U32(n.m_MetaFlag);
  }
  out.Raw(tree.StringBuffer().data(), tree.StringBuffer().size());
}

std::vector<uint8_t> TypeTreeBlobBytes(const TypeTree& tree, int32_t fileVersion, ByteOrder order) {
  ByteStreamWriter out(order);
  WriteTypeTreeBlob(tree, fileVersion, out);
  return out.Bytes();
}

void WriteTypeEntry(int32_t classID, const Hash128& scriptID, const Hash128& typeHash, const TypeTree* tree,
                    int32_t fileVersion, ByteStreamWriter& out) {
  // Each group of four hash bytes is loaded as a native word and written in the stream's order. On
  // a little-endian device, little order keeps the bytes as they are and big order reverses each
  // group.
  auto words = [&](const Hash128& hash) {
    for (int i = 0; i < 4; ++i) {
      uint32_t word;
      memcpy(&word, hash.Bytes() + 4 * i, 4);
      out.U32(word);
    }
  };
  if (classID < 0) words(scriptID);
  words(typeHash);
  if (tree) WriteTypeTreeBlob(*tree, fileVersion, out);
}

TypeTreeFixture& TypeTreeFixture::Add(int level, const char* type, const char* name, int32_t byteSize,
                                      uint32_t metaFlags, bool isArray, int16_t version) {
  TypeTreeIterator it;
  if (!m_HasRoot) {
    it = m_Tree.Root();
    m_HasRoot = true;
  } else {
    // The parent is the last node one level up.
    size_t parent = m_Tree.GetNodeCount();
    // Searches backwards for the nearest node one level up. With levels 0, 1, 2, 1 already added,
    // a new level 2 node goes under index 3, not index 1. An earlier node at level - 1 must exist.
    while (parent-- > 0)
      if (m_Tree.Nodes()[parent].m_Level == level - 1) break;
    it = m_Tree.AddChild(TypeTreeIterator(&m_Tree, parent));
  }
  m_Tree.SetTypeName(it, type);
  m_Tree.SetName(it, name);
  TypeTreeNode& n = m_Tree.NodeAt(it);
  n.m_ByteSize = byteSize;
  n.m_MetaFlag = metaFlags;
  n.m_IsArray = isArray ? 1 : 0;
  n.m_Version = version;
  n.m_Index = int32_t(it.GetIndex());
  return *this;
}

TypeTreeFixture& TypeTreeFixture::AddArray(int level, const char* name, const char* elementType, int32_t elementSize,
                                           uint32_t arrayFlags, const char* arrayType) {
  // For level 2 the array sits at 2 and its children at 3. Adding "data" steps back over "size" to
  // the same array, and a later Add at level 4 goes under "data".
  Add(level, arrayType, name, -1, arrayFlags, true);
  Add(level + 1, "int", "size", 4);
  Add(level + 1, elementType, "data", elementSize);
  return *this;
}
