#pragma once
// Writes stored type trees and type entries as serialized files hold them: the compact form
// (file version 10, or 12 and later) and the older recursive form (other versions), in either
// byte order. The inverse of the engine's readers, for fixtures.

#include <cstdint>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBlob.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"

/// Appends the tree in the form its file version uses.
void WriteTypeTreeBlob(const TypeTree& tree, int32_t fileVersion, ByteStreamWriter& out);
std::vector<uint8_t> TypeTreeBlobBytes(const TypeTree& tree, int32_t fileVersion, ByteOrder order);

/// A type entry of file version 13 and later, without the class id before it: script id (for
/// negative class ids), type hash, then the tree when `tree` is given.
void WriteTypeEntry(int32_t classID, const Hash128& scriptID, const Hash128& typeHash, const TypeTree* tree,
                    int32_t fileVersion, ByteStreamWriter& out);

/// Builds trees node by node in pre-order: Add(level, type, name, byteSize, metaFlags).
class TypeTreeFixture {
 public:
  TypeTreeFixture() : m_Tree(kMemTypeTree) {}
  /// The first call describes the root (level 0); later calls append one node each.
  TypeTreeFixture& Add(int level, const char* type, const char* name, int32_t byteSize, uint32_t metaFlags = 0,
                       bool isArray = false, int16_t version = 1);
  /// An array node at `level` with its "size" child and a "data" element of the given type.
  TypeTreeFixture& AddArray(int level, const char* name, const char* elementType, int32_t elementSize,
                            uint32_t arrayFlags = 0, const char* arrayType = "Array");
  TypeTree& Tree() { return m_Tree; }

 private:
  TypeTree m_Tree;
  bool m_HasRoot = false;
};
