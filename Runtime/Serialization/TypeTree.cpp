/*
 * Builds, walks and compares a tree held as a flat pre-order array, where a node's position and
 * m_Level alone encode its parent, children and siblings. Building appends nodes and interns their
 * texts into string references; iterators later turn those references back into text. An iterator
 * holds a tree pointer and an index, so it survives array growth, while references to nodes and
 * pointers into the string buffer may not. The tree must stay at its address while iterators to it
 * are in use.
 */
#include "Runtime/Serialization/TypeTree.h"

#include <cstring>

#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Serialization/TransferFlags.h"

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label) {
  // The root exists from the start, so Root() is valid on a new or reset tree.
  m_Nodes.push_back(TypeTreeNode());
}

void TypeTree::Reset() {
  m_Nodes.clear_dealloc();
  m_StringBuffer.clear_dealloc();
  m_ByteOffsets.clear_dealloc();
  m_Nodes.push_back(TypeTreeNode());
}

// The node goes at the end of the array, not next to the parent. A subtree must therefore be
// finished before a sibling of one of its ancestors is added, or the new node ends up under the
// wrong parent.
TypeTreeIterator TypeTree::AddChild(TypeTreeIterator parent) {
  // Read the level before push_back, which may move the nodes.
  uint8_t level = uint8_t(m_Nodes[parent.GetIndex()].m_Level + 1);
  TypeTreeNode& node = m_Nodes.push_back(TypeTreeNode());
  node.m_Level = level;
  return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t TypeTree::InternString(const char* text) {
  const char* common = GetCommonStringInTable(GetCommonStringTable(), text);
  if (common) return uint32_t(common - kCommonStringBuffer) | kCommonStringReferenceBit;
  size_t length = strlen(text);
  // Linear search over the zero-terminated texts, stepping by length plus one. With "ab" and "cde"
  // stored, looking up "cde" skips from offset 0 to 3 and returns 3.
  for (size_t offset = 0; offset < m_StringBuffer.size();) {
    const char* s = m_StringBuffer.data() + offset;
    size_t l = strnlen(s, m_StringBuffer.size() - offset);
    if (l == length && memcmp(s, text, length) == 0) return uint32_t(offset);
    offset += l + 1;
  }
  uint32_t offset = uint32_t(m_StringBuffer.size());
  size_t needed = m_StringBuffer.size() + length + 1;
  if (needed > m_StringBuffer.capacity()) {
    // Doubling keeps repeated additions from reallocating each time: with capacity 8, 7 bytes used
    // and a 3-character text, 11 bytes are needed and 16 are reserved.
    size_t twice = m_StringBuffer.capacity() * 2;
    m_StringBuffer.reserve(twice > needed ? twice : needed);
  }
  m_StringBuffer.resize_uninitialized(needed);
  memcpy(m_StringBuffer.data() + offset, text, length + 1);
  return offset;
}

void TypeTree::SetByteOffset(TypeTreeIterator it, int32_t offset) {
  // The table grows only as far as the highest index set; skipped entries hold -1, the same answer
  // GetByteOffset gives for an index beyond the table.
  if (m_ByteOffsets.size() <= it.GetIndex()) m_ByteOffsets.resize_initialized(it.GetIndex() + 1, -1);
  m_ByteOffsets[it.GetIndex()] = offset;
}

const char* TypeTree::GetString(uint32_t reference) const {
  // Clearing bit 31 leaves the offset into the common block.
  if (reference & kCommonStringReferenceBit) return kCommonStringBuffer + (reference & ~kCommonStringReferenceBit);
  return m_StringBuffer.data() + reference;
}

const TypeTreeNode& TypeTreeIterator::Node() const { return m_Tree->Nodes()[m_Index]; }
const char* TypeTreeIterator::GetName() const { return m_Tree->GetString(Node().m_NameStrOffset); }
const char* TypeTreeIterator::GetTypeName() const { return m_Tree->GetString(Node().m_TypeStrOffset); }

int32_t TypeTreeIterator::GetByteOffset() const {
  const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
  return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::FirstChild() const {
  const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
  size_t next = m_Index + 1;
  // In pre-order a first child can only be the very next node, one level deeper.
  if (next < nodes.size() && nodes[next].m_Level == nodes[m_Index].m_Level + 1) return TypeTreeIterator(m_Tree, next);
  return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::NextSibling() const {
  const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
  int level = nodes[m_Index].m_Level;
  for (size_t i = m_Index + 1; i < nodes.size(); ++i) {
    if (nodes[i].m_Level == level) return TypeTreeIterator(m_Tree, i);
    // A shallower node ends the parent's subtree, so later nodes of the same level belong to
    // another parent. For levels 0 1 2 1, the node at index 1 skips index 2 and finds index 3.
    if (nodes[i].m_Level < level) break;
  }
  return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const {
  const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
  int level = nodes[m_Index].m_Level;
  // The nearest earlier node one level up is the parent. The root has no earlier node and gets a
  // null iterator.
  for (size_t i = m_Index; i-- > 0;)
    if (nodes[i].m_Level == level - 1) return TypeTreeIterator(m_Tree, i);
  return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const {
  TypeTreeIterator last = *this;
  for (TypeTreeIterator it = NextSibling(); it; it = it.NextSibling()) last = it;
  return last;
}

TypeTreeIterator TypeTreeIterator::FindPath(const char* path) const {
  TypeTreeIterator current = *this;
  while (current) {
    const char* dot = strchr(path, '.');
    size_t length = dot ? size_t(dot - path) : strlen(path);
    TypeTreeIterator found;
    for (TypeTreeIterator child = current.FirstChild(); child; child = child.NextSibling()) {
      const char* name = child.GetName();
      // The zero check demands a whole-name match: the component "m_Size" does not match a child
      // named "m_SizeX". Among children with the same name the first one wins, and the search does
      // not come back to try another.
      if (strncmp(name, path, length) == 0 && name[length] == 0) {
        found = child;
        break;
      }
    }
    if (!found || !dot) return found;
    current = found;
    path = dot + 1;
  }
  return TypeTreeIterator();
}

bool TypeTreeStringEquals(const char* a, const char* b) {
  if (!a || !b) return a == b;
  // Comparing by identity is right only while the common block holds each text once.
  if (IsCommonStringPointer(a) && IsCommonStringPointer(b)) return a == b;
  return strcmp(a, b) == 0;
}

// Subtrees are contiguous in pre-order, so two subtrees are equal exactly when their node
// sequences agree node by node, with the same relative levels.
bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b) {
  if (!a || !b) return !a && !b;
  const dynamic_array<TypeTreeNode>& na = a.GetTree()->Nodes();
  const dynamic_array<TypeTreeNode>& nb = b.GetTree()->Nodes();
  const int baseA = na[a.GetIndex()].m_Level;
  const int baseB = nb[b.GetIndex()].m_Level;
  size_t i = a.GetIndex();
  size_t j = b.GetIndex();
  for (bool first = true;; first = false) {
    // `first` lets the starting node in, whose level equals the base; after it, the subtree lasts
    // while levels stay deeper than the base.
    bool inA = i < na.size() && (first || na[i].m_Level > baseA);
    bool inB = j < nb.size() && (first || nb[j].m_Level > baseB);
    // Equal only if both subtrees end together; one that ends early has fewer nodes.
    if (!inA || !inB) return inA == inB;
    const TypeTreeNode& x = na[i];
    const TypeTreeNode& y = nb[j];
    // Levels are compared relative to the starting nodes, so a subtree at level 3 can equal one
    // that starts at level 0.
    if (x.m_Level - baseA != y.m_Level - baseB) return false;
    if (x.m_ByteSize != y.m_ByteSize || x.m_Version != y.m_Version) return false;
    // Of the meta flags only the alignment bit counts here; the running index is not compared
    // either.
    if ((x.m_MetaFlag & kMetaAlignBytes) != (y.m_MetaFlag & kMetaAlignBytes)) return false;
    TypeTreeIterator ia(a.GetTree(), i);
    TypeTreeIterator ib(b.GetTree(), j);
    if (!TypeTreeStringEquals(ia.GetName(), ib.GetName())) return false;
    if (!TypeTreeStringEquals(ia.GetTypeName(), ib.GetTypeName())) return false;
    ++i;
    ++j;
  }
}
