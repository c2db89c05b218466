/*
 * Decodes type trees, type entries, strings and object identifiers from file metadata. The readers
 * move a cursor toward a fixed end. ReadTypeTreeBlob picks the form by file version: the compact
 * form is copied in bulk and validated afterwards, while the recursive form is checked node by
 * node as the tree grows. Apart from the string reader, the exported readers work on a copy of the
 * cursor and store it back only on success, so a failed read leaves the caller's position
 * unchanged.
 */
#include "Runtime/Serialization/TypeTreeBlob.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Serialization/ByteSwap.h"

namespace {

constexpr uint32_t kMaxChildren = 5000;
constexpr int kMaxRecursiveDepth = 50;
constexpr const char* kInvalidHeader = "Fatal error while reading file. Header is invalid!";

// Fails without moving the cursor when too few bytes remain. The cursor must not be past the end,
// since the difference is turned into an unsigned size. memcpy allows values at unaligned
// addresses.
template <class T>
bool ReadValue(T& value, const uint8_t*& cursor, const uint8_t* end, bool swap) {
  if (size_t(end - cursor) < sizeof(T)) return false;
  memcpy(&value, cursor, sizeof(T));
  cursor += sizeof(T);
  if constexpr (sizeof(T) > 1)
    if (swap) SwapEndianBytes(value);
  return true;
}

// A common-block reference only has to lie inside the block. A buffer reference also needs a zero
// byte somewhere after it, or GetString would hand out a text that runs past the buffer.
bool IsValidReference(uint32_t reference, const dynamic_array<char>& buffer) {
  if (reference & kCommonStringReferenceBit) return (reference & ~kCommonStringReferenceBit) < kCommonStringBufferSize;
  if (reference >= buffer.size()) return false;
  return memchr(buffer.data() + reference, 0, buffer.size() - reference) != nullptr;
}

// Node 0 is the only root; each later node lies at most one level below its predecessor;
// names resolve inside the block or the buffer; sizes are -1 or non-negative; an array node
// has its "size" and "data" children.
bool ValidateCompactTree(const TypeTree& tree) {
  const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
  if (nodes.empty() || nodes[0].m_Level != 0) return false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TypeTreeNode& n = nodes[i];
    // Levels 0 1 2 1 pass; 0 2 fails because a level is skipped, and a second 0 fails as another
    // root. The iterators depend on this to find parents and children.
    if (i > 0 && (n.m_Level == 0 || n.m_Level > nodes[i - 1].m_Level + 1)) return false;
    if (n.m_ByteSize < -1) return false;
    if (!IsValidReference(n.m_TypeStrOffset, tree.StringBuffer()) ||
        !IsValidReference(n.m_NameStrOffset, tree.StringBuffer()))
      return false;
    if (n.m_IsArray) {
      // Only the presence of two children is checked here, not their names.
      TypeTreeIterator size = TypeTreeIterator(&tree, i).FirstChild();
      if (!size || !size.NextSibling()) return false;
    }
  }
  return true;
}

bool ReadCompact(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, bool swap) {
  const uint8_t* p = cursor;
  uint32_t nodeCount = 0, stringSize = 0;
  if (!ReadValue(nodeCount, p, end, swap) || !ReadValue(stringSize, p, end, swap)) return false;
  // Computed in 64 bits so that a huge node count cannot wrap around to a small total. For 3 nodes
  // and 10 string bytes, 3 * 24 + 10 = 82 bytes must remain. This comes before the arrays are
  // sized.
  uint64_t needed = uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize;
  if (uint64_t(end - p) < needed || nodeCount == 0) return false;

  dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
  nodes.resize_uninitialized(nodeCount);
  memcpy(nodes.data(), p, size_t(nodeCount) * sizeof(TypeTreeNode));
  p += size_t(nodeCount) * sizeof(TypeTreeNode);
  dynamic_array<char>& strings = tree.StringBuffer();
  strings.resize_uninitialized(stringSize);
  if (stringSize) memcpy(strings.data(), p, stringSize);
  p += stringSize;
  // The level and array flag are single bytes and need no swap. Swapping has to precede
  // validation, which reads the string references and sizes.
  if (swap) {
    for (TypeTreeNode& n : nodes) {
      SwapEndianBytes(n.m_Version);
      SwapEndianBytes(n.m_TypeStrOffset);
      SwapEndianBytes(n.m_NameStrOffset);
      SwapEndianBytes(n.m_ByteSize);
      SwapEndianBytes(n.m_Index);
      SwapEndianBytes(n.m_MetaFlag);
    }
  }
  // The nodes are already in the tree when validation fails; ReadTypeTreeBlob resets it in that
  // case.
  if (ErrorStringIf(!ValidateCompactTree(tree), kInvalidHeader)) return false;
  cursor = p;
  return true;
}

// The text is not copied: the pointer refers to the metadata bytes and lasts only as long as they
// do.
bool ReadRecursiveString(const char*& text, const uint8_t*& cursor, const uint8_t* end) {
  const void* terminator = memchr(cursor, 0, size_t(end - cursor));
  if (!terminator) return false;
  text = reinterpret_cast<const char*>(cursor);
  cursor = static_cast<const uint8_t*>(terminator) + 1;
  return true;
}

// Remembers what each text interned to, so that a tree with many names reads in linear time;
// the references are those the tree's own interning gives.
using InternCache = std::unordered_map<std::string_view, uint32_t>;

// Keys view the metadata bytes rather than the tree's string buffer, which can move as it grows.
// The metadata must therefore outlive the cache.
uint32_t InternCached(TypeTree& tree, InternCache& cache, const char* text) {
  auto found = cache.find(std::string_view(text));
  if (found != cache.end()) return found->second;
  uint32_t reference = tree.InternString(text);
  cache.emplace(std::string_view(text), reference);
  return reference;
}

// Fills an existing node, then appends and fills its children depth first, which yields the
// pre-order that AddChild needs. On failure the cursor and tree are left partly advanced, and
// ReadTypeTreeBlob discards both.
bool ReadRecursiveNode(TypeTree& tree, TypeTreeIterator node, const uint8_t*& cursor, const uint8_t* end,
                       int32_t version, bool swap, int level, InternCache& cache) {
  const char* typeName;
  const char* name;
  if (!ReadRecursiveString(typeName, cursor, end) || !ReadRecursiveString(name, cursor, end)) {
    ErrorString(kInvalidHeader);
    return false;
  }
  uint32_t typeRef = InternCached(tree, cache, typeName);
  // The type names "SInt32" and "UInt32" become "int" and "unsigned int", so TypeTreesEqual, which
  // compares type names as text, treats them as the same type. Field names are not changed.
  if (typeRef == (uint32_t(CommonStringOffset("SInt32")) | kCommonStringReferenceBit))
    typeRef = tree.InternString(CommonString::int_);
  else if (typeRef == (uint32_t(CommonStringOffset("UInt32")) | kCommonStringReferenceBit))
    typeRef = tree.InternString(CommonString::unsigned_int);
  tree.NodeAt(node).m_TypeStrOffset = typeRef;
  tree.NodeAt(node).m_NameStrOffset = InternCached(tree, cache, name);

  int32_t byteSize = 0, index = -1, isArray = 0, nodeVersion = 1, ignored = 0, childCount = 0;
  uint32_t metaFlags = 0;
  bool ok;
  // The stored words differ by version. Version 3 has no index or meta flags, so these keep the
  // defaults -1 and 0; version 2 has an extra word after the byte size that is read only to step
  // over it.
  if (version == 3) {
    ok = ReadValue(byteSize, cursor, end, swap) && ReadValue(isArray, cursor, end, swap) &&
         ReadValue(nodeVersion, cursor, end, swap) && ReadValue(childCount, cursor, end, swap);
  } else if (version == 2) {
    ok = ReadValue(byteSize, cursor, end, swap) && ReadValue(ignored, cursor, end, swap) &&
         ReadValue(index, cursor, end, swap) && ReadValue(isArray, cursor, end, swap) &&
         ReadValue(nodeVersion, cursor, end, swap) && ReadValue(metaFlags, cursor, end, swap) &&
         ReadValue(childCount, cursor, end, swap);
  } else {
    ok = ReadValue(byteSize, cursor, end, swap) && ReadValue(index, cursor, end, swap) &&
         ReadValue(isArray, cursor, end, swap) && ReadValue(nodeVersion, cursor, end, swap) &&
         ReadValue(metaFlags, cursor, end, swap) && ReadValue(childCount, cursor, end, swap);
  }
  if (ErrorStringIf(!ok || byteSize < -1, kInvalidHeader)) return false;
  // This reference is valid only until the first AddChild below, which may move the node array.
  TypeTreeNode& n = tree.NodeAt(node);
  n.m_ByteSize = byteSize;
  n.m_Index = index;
  n.m_IsArray = uint8_t(isArray & 0xFF);
  n.m_Version = int16_t(nodeVersion & 0xFFFF);
  n.m_MetaFlag = metaFlags;

  // The unsigned cast turns a negative count into a huge one, so a single comparison refuses both.
  // The root is level 0, so levels 0 to 49 pass and a node at level 50 is refused even without
  // children.
  if (ErrorStringIf(uint32_t(childCount) > kMaxChildren || level >= kMaxRecursiveDepth, kInvalidHeader)) return false;
  uint32_t children = uint32_t(childCount);
  // Same rule as in the compact form: an array node needs at least two children.
  if (ErrorStringIf(n.m_IsArray && children < 2, kInvalidHeader)) return false;
  for (uint32_t i = 0; i < children; ++i) {
    TypeTreeIterator child = tree.AddChild(node);
    if (!ReadRecursiveNode(tree, child, cursor, end, version, swap, level + 1, cache)) return false;
  }
  return true;
}

bool ReadHash(Hash128& hash, const uint8_t*& cursor, const uint8_t* end, bool swap) {
  for (int i = 0; i < 4; ++i) {
    uint32_t word = 0;
    // Words are swapped one by one, so their order in the hash stays as stored.
    if (!ReadValue(word, cursor, end, swap)) return false;
    memcpy(hash.Bytes() + 4 * i, &word, 4);
  }
  return true;
}

}  // namespace

bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap) {
  // Also supplies the single root node that the recursive form fills in.
  tree.Reset();
  if (!cursor || end < cursor) return false;
  if (UsesCompactTypeTreeFormat(fileVersion)) {
    if (ReadCompact(tree, cursor, end, swap)) return true;
    tree.Reset();
    return false;
  }
  const uint8_t* p = cursor;
  InternCache cache;
  if (!ReadRecursiveNode(tree, tree.Root(), p, end, fileVersion, swap, 0, cache)) {
    tree.Reset();
    return false;
  }
  cursor = p;
  return true;
}

SerializedTypeEntry::~SerializedTypeEntry() { DestroyTree(); }

void SerializedTypeEntry::DestroyTree() {
  // Clearing the pointer keeps the destructor from deleting the same tree again after an explicit
  // DestroyTree.
  DeleteWithLabel(m_OldType, kMemTypeTree);
  m_OldType = nullptr;
}

void SerializedTypeEntry::CompareWithCurrent(const TypeTree* current) {
  // The null tests come first because Root() is called on both trees.
  m_LayoutDiffers = !m_OldType || !current || !TypeTreesEqual(m_OldType->Root(), current->Root());
}

// On failure the cursor stays put, but the class id and any hash already read remain in the entry.
// m_LayoutDiffers is not updated here; CompareWithCurrent does that.
bool ReadTypeEntry(SerializedTypeEntry& entry, int32_t fileVersion, bool typeTreesPresent, int32_t classID,
                   const uint8_t*& cursor, const uint8_t* end, bool swap) {
  (void)fileVersion;
  entry.m_ClassID = classID;
  const uint8_t* p = cursor;
  if (!p || end < p) return false;
  // A script id is stored only for negative class ids. Skipping or adding this read would shift
  // the fields that follow.
  if (classID < 0 && !ReadHash(entry.m_ScriptID, p, end, swap)) return false;
  if (!ReadHash(entry.m_TypeHash, p, end, swap)) return false;
  // An entry can be read into again: the earlier tree is freed first, and m_OldType stays null if
  // no tree is present or the new one is refused.
  entry.DestroyTree();
  if (typeTreesPresent) {
    TypeTree* tree = NewWithLabel<TypeTree>(kMemTypeTree, kMemTypeTree);
    if (!ReadTypeTreeBlob(*tree, p, end, fileVersion, swap)) {
      DeleteWithLabel(tree, kMemTypeTree);
      return false;
    }
    // Ownership passes to the entry only after a complete read.
    entry.m_OldType = tree;
  }
  cursor = p;
  return true;
}

// A missing terminator is no error: the text then takes the remaining bytes and the cursor stops
// at the end. The result is true in either case.
bool ReadMetadataString(CoreString& text, const uint8_t*& cursor, const uint8_t* end) {
  const uint8_t* p = cursor;
  while (p < end && *p != 0) ++p;
  text.assign(reinterpret_cast<const char*>(cursor), size_t(p - cursor));
  cursor = p < end ? p + 1 : end;
  return true;
}

bool ReadLocalIdentifier(int64_t& identifier, int32_t fileVersion, const uint8_t* metadataStart, const uint8_t*& cursor,
                         const uint8_t* end, bool swap) {
  const uint8_t* p = cursor;
  if (fileVersion < 14) {
    int32_t value = 0;
    if (!ReadValue(value, p, end, swap)) return false;
    // The 32-bit value is signed, so a negative identifier stays negative when widened.
    identifier = value;
  } else {
    size_t offset = size_t(p - metadataStart);
    // Padding counts from the metadata start, not from the memory address. Offset 5 gives (4 - 1)
    // % 4 = 3 and moves to 8; offset 8 gives 4 % 4 = 0 and stays.
    size_t pad = (4 - offset % 4) % 4;
    if (size_t(end - p) < pad) return false;
    p += pad;
    if (!ReadValue(identifier, p, end, swap)) return false;
  }
  cursor = p;
  return true;
}
