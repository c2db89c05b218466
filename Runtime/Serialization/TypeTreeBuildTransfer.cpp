/*
 * Builds the tree from nested begin and end calls, with m_Current as the cursor: BeginNode moves
 * it down to a new node and EndNode moves it back to the parent, so the calls must pair up. Meta
 * flags pass down as nodes open, while byte sizes and the alignment mark pass up as nodes close. A
 * size of -1 stands for variable length and spreads to the enclosing nodes as they close.
 */
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TransferOptions options, TypeTree& tree, const void* object,
                                             int32_t objectSize)
    : m_Options(options), m_Tree(tree), m_PrimaryBase(static_cast<const uint8_t*>(object)), m_PrimarySize(objectSize) {}

void TypeTreeBuildTransfer::BeginNode(const char* name, const char* typeName, const void* data,
                                      TransferMetaFlags flags) {
  TypeTreeIterator node;
  if (!m_Current) {
    node = m_Tree.Root();
    m_Tree.NodeAt(node).m_MetaFlag = flags;
  } else {
    TransferMetaFlags inherited = m_Tree.NodeAt(m_Current).m_MetaFlag;
    node = m_Tree.AddChild(m_Current);
    // The parent's flags carry over to the child except kMetaAnyChildAligned, which describes what
    // lies below a node and is raised from there by EndNode.
    m_Tree.NodeAt(node).m_MetaFlag = (flags | inherited) & ~TransferMetaFlags(kMetaAnyChildAligned);
  }
  m_Tree.SetTypeName(node, typeName);
  m_Tree.SetName(node, name);
  TypeTreeNode& n = m_Tree.NodeAt(node);
  n.m_ByteSize = 0;
  // A flagged node gets -1 without using up a number, so the other nodes stay numbered
  // consecutively in opening order.
  if ((n.m_MetaFlag & kMetaNoRunningIndex) && (m_Options & kTransferNoRunningIndexForFlagged))
    n.m_Index = -1;
  else
    n.m_Index = m_NodeCounter++;

  if (data) {
    const uint8_t* address = static_cast<const uint8_t*>(data);
    if (m_PrimaryBase && address >= m_PrimaryBase && address < m_PrimaryBase + m_PrimarySize) {
      m_Tree.SetByteOffset(node, int32_t(address - m_PrimaryBase));
    } else if (m_SecondaryBase && address >= m_SecondaryBase && address < m_SecondaryBase + m_SecondarySize) {
      // Bit 31 tells the second block from the first: 8 bytes into it gives 0x80000008, while 8
      // bytes into the first gives 8. An address in neither block sets no offset.
      m_Tree.SetByteOffset(node, int32_t(uint32_t(address - m_SecondaryBase) | 0x80000000u));
    }
  }
  m_Current = node;
}

void TypeTreeBuildTransfer::EndNode() {
  TypeTreeIterator child = m_Current;
  TypeTreeIterator parent = child.Parent();
  m_Current = parent;
  // Closing the root leaves m_Current null, and there is no parent to add to.
  if (!parent) return;
  const TypeTreeNode& c = m_Tree.NodeAt(child);
  TypeTreeNode& p = m_Tree.NodeAt(parent);
  // Children of 4 and 8 bytes make 12; a single -1 makes the parent -1, and later fixed-size
  // children cannot undo it.
  p.m_ByteSize = (p.m_ByteSize == -1 || c.m_ByteSize == -1) ? -1 : p.m_ByteSize + c.m_ByteSize;
  if (c.m_MetaFlag & kMetaAnyChildAligned) p.m_MetaFlag |= kMetaAnyChildAligned;
}

void TypeTreeBuildTransfer::AddFixedNode(const char* name, const char* typeName, int32_t size,
                                         TransferMetaFlags flags) {
  BeginNode(name, typeName, nullptr, flags);
  CurrentNode().m_ByteSize = size;
  EndNode();
}

void TypeTreeBuildTransfer::BeginArray(const char* name, const char* typeName, const void* count,
                                       TransferMetaFlags flags) {
  BeginNode(name, typeName, nullptr, flags);
  CurrentNode().m_IsArray = 1;
  BeginNode(CommonString::size, CommonString::int_, count, 0);
  CurrentNode().m_ByteSize = 4;
  EndNode();
}

void TypeTreeBuildTransfer::EndArray() {
  // Replaces the sum gathered so far, such as 4 for the size plus 1 for a char element, because
  // the real length depends on the element count.
  CurrentNode().m_ByteSize = -1;
  EndNode();
}

void TypeTreeBuildTransfer::Align() {
  if (!m_Current) return;
  TypeTreeIterator first = m_Current.FirstChild();
  if (!first) return;
  m_Tree.NodeAt(first.LastSibling()).m_MetaFlag |= kMetaAlignBytes;
  // EndNode carries this mark on to the ancestors.
  CurrentNode().m_MetaFlag |= kMetaAnyChildAligned;
}

void TypeTreeBuildTransfer::TransferTypelessDataHeader(uint32_t, const char* name, TransferMetaFlags flags) {
  BeginArray(name, CommonString::TypelessData, nullptr, flags);
  AddFixedNode(CommonString::data, CommonString::UInt8, 1, flags);
  CurrentNode().m_ByteSize = -1;
  EndNode();
  // The array is closed by now, so it is itself the last child of the enclosing node and takes the
  // padding mark.
  Align();
}

void TypeTreeBuildTransfer::TransferStreamingInfo(const char* name, StreamingInfo&) {
  BeginNode(name, "StreamingInfo", nullptr, 0);
  AddFixedNode("offset", CommonString::unsigned_int, 4, 0);
  AddFixedNode(CommonString::size, CommonString::unsigned_int, 4, 0);
  BeginNode("path", CommonString::string, nullptr, 0);
  BeginArray(CommonString::Array, CommonString::Array, nullptr, kMetaReferenceField);
  AddFixedNode(CommonString::data, CommonString::char_, 1, 0);
  EndArray();
  // Must run before the string node closes, so that the mark lands on its Array child.
  Align();
  EndNode();
  EndNode();
}

void TypeTreeBuildTransfer::TransferPPtr(int32_t&) {
  AddFixedNode("m_FileID", CommonString::int_, 4, kMetaReferenceField);
  AddFixedNode("m_PathID", CommonString::SInt64, 8, kMetaReferenceField);
}
