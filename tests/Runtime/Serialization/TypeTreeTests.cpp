/*
 * Builds type trees, by hand through TypeTreeFixture or from objects through
 * TransferTest::BuildTree, and compares their nodes with expected ones. A tree is a flat list in
 * depth-first order in which m_Level gives the nesting, so the tests reach nodes both by position
 * and by path. Names are kept apart from the nodes and are read back through TypeTreeIterator.
 * During a build, BeginNode and EndNode must pair up, since they decide the level of whatever is
 * added between them.
 */
#include <gtest/gtest.h>

#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "tests/Runtime/Serialization/SerializationTestTypes.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {

// Takes the name before the type, the reverse of TypeTreeFixture::Add. A size of -1 stands for a
// node whose length varies with its content.
struct NodeRow {
  int level;
  const char* name;
  const char* type;
  int32_t size;
  uint32_t meta;
};

void ExpectNodes(const TypeTree& tree, const std::vector<NodeRow>& rows) {
  // A count mismatch leaves the helper here, so the loop never indexes past the end of the tree.
  ASSERT_EQ(tree.GetNodeCount(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    TypeTreeIterator it(&tree, i);
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(it.Node().m_Level, rows[i].level);
    EXPECT_STREQ(it.GetName(), rows[i].name);
    EXPECT_STREQ(it.GetTypeName(), rows[i].type);
    EXPECT_EQ(it.Node().m_ByteSize, rows[i].size);
    EXPECT_EQ(it.Node().m_MetaFlag, rows[i].meta);
  }
}

// The one-byte c sits before the eight-byte d, so memory has padding there that the serialized
// size leaves out: 4 + 4 + 1 + 8 = 17.
struct Fixed {
  int32_t a = 0;
  float b = 0;
  uint8_t c = 0;
  int64_t d = 0;
  static const char* GetTypeString() { return "Fixed"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.Transfer(a, "a");
    t.Transfer(b, "b");
    t.Transfer(c, "c");
    t.Transfer(d, "d");
  }
};

struct WithStreamingInfo {
  StreamingInfo info;
  static const char* GetTypeString() { return "W"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& t) {
    t.TransferStreamingInfo("m_StreamData", info);
  }
};

}  // namespace

TEST(TypeTree, InterningUsesCommonStringsAndSharesOthers) {
  TypeTree tree;
  EXPECT_EQ(tree.InternString("int"), 0x800000DEu);
  EXPECT_TRUE(tree.StringBuffer().empty());
  uint32_t first = tree.InternString("m_Health");
  uint32_t other = tree.InternString("m_Mana");
  EXPECT_EQ(tree.InternString("m_Health"), first);
  // Offsets include the terminating zero: "m_Health" takes 8 + 1 bytes, so "m_Mana" starts at 9
  // and its 6 + 1 bytes end the buffer at 16. The repeated request adds nothing.
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(other, 9u);
  EXPECT_EQ(tree.StringBuffer().size(), 16u);
  EXPECT_STREQ(tree.GetString(other), "m_Mana");
}

TEST(TypeTree, WalksChildrenSiblingsParentsAndPaths) {
  TypeTreeFixture f;
  // Arguments run level, type, name, size. Nodes get positions 0 to 6 in this order, so x is 3, xy
  // is 4 and m_Last is 6.
  f.Add(0, "Thing", "Base", -1)
      .Add(1, "AABB", "m_Bounds", 24)
      .Add(2, "Vector3f", "m_Center", 12)
      .Add(3, "float", "x", 4)
      .Add(3, "float", "xy", 4)
      .Add(2, "Vector3f", "m_Extent", 12)
      .Add(1, "int", "m_Last", 4);
  const TypeTree& tree = f.Tree();
  TypeTreeIterator root = tree.Root();
  TypeTreeIterator bounds = root.FirstChild();
  EXPECT_STREQ(bounds.GetName(), "m_Bounds");
  // A sibling is the next node at the same level: from position 1 the deeper nodes 2 to 5 are
  // passed over to reach 6.
  EXPECT_STREQ(bounds.NextSibling().GetName(), "m_Last");
  EXPECT_STREQ(bounds.FirstChild().LastSibling().GetName(), "m_Extent");
  EXPECT_FALSE(bounds.NextSibling().FirstChild()) << "FirstChild of the last node";
  EXPECT_FALSE(TypeTreeIterator(&tree, 4).NextSibling()) << "no sibling before the level drops";
  EXPECT_EQ(TypeTreeIterator(&tree, 4).Parent().GetIndex(), 2u);
  EXPECT_FALSE(root.Parent());
  // x stands before xy, so accepting a node name that is only the start of the component would
  // give 3 here, not 4.
  EXPECT_EQ(root.FindPath("m_Bounds.m_Center.xy").GetIndex(), 4u);
  EXPECT_EQ(root.FindPath("m_Bounds.m_Center.x").GetIndex(), 3u);
  EXPECT_FALSE(root.FindPath("m_Bounds.m_Cen")) << "a component must match a whole name";
  EXPECT_FALSE(root.FindPath("m_Bounds.m_Center.x.y"));
}

TEST(TypeTree, StringEqualityAndTreeEquality) {
  std::string a = "float", b = "float";
  EXPECT_TRUE(TypeTreeStringEquals(a.c_str(), b.c_str()));
  EXPECT_TRUE(TypeTreeStringEquals(a.c_str(), CommonString::float_));
  // Different positions inside the common block count as different strings, while the mixed case
  // above has to match by text.
  EXPECT_FALSE(TypeTreeStringEquals(CommonString::float_, kCommonStringBuffer + 162)) << "two block pointers";
  EXPECT_TRUE(TypeTreeStringEquals(nullptr, nullptr));
  EXPECT_FALSE(TypeTreeStringEquals(nullptr, a.c_str()));

  // The parameters vary the flag of a, its stored index and the number of trailing children. The
  // tree is returned by value, so it outlives the fixture.
  auto make = [](uint32_t childMeta, int32_t index, int extra) {
    TypeTreeFixture f;
    f.Add(0, "T", "Base", -1).Add(1, "int", "a", 4, childMeta).Add(1, "string", "s", -1);
    f.Tree().Nodes()[1].m_Index = index;
    for (int i = 0; i < extra; ++i) f.Add(1, "int", "more", 4);
    return f.Tree();
  };
  TypeTree base = make(0, 1, 0);
  // The any-child-aligned flag and m_Index do not affect equality, but kMetaAlignBytes and an
  // extra child do. Each temporary tree lives to the end of the full expression, which keeps its
  // iterator usable during the comparison.
  EXPECT_TRUE(TypeTreesEqual(base.Root(), make(kMetaAnyChildAligned, 1, 0).Root()));
  EXPECT_TRUE(TypeTreesEqual(base.Root(), make(0, 77, 0).Root()));
  EXPECT_FALSE(TypeTreesEqual(base.Root(), make(kMetaAlignBytes, 1, 0).Root()));
  EXPECT_FALSE(TypeTreesEqual(base.Root(), make(0, 1, 1).Root()));
  EXPECT_TRUE(TypeTreesEqual(base.Root().FirstChild(), make(0, 1, 1).Root().FirstChild()))
      << "subtrees compare on their own";
}

TEST(TypeTreeBuildTransfer, DescribesFieldsWithSizesAlignmentAndOffsets) {
  Sample sample;
  TypeTree tree = TransferTest::BuildTree(sample);
  const uint32_t str = kMetaReferenceField;
  // A node's size is the sum of its children, as in Item with 4 + 4 = 8, but is -1 once the node
  // is or holds an array, which spreads up to Base. Base has kMetaAnyChildAligned because some
  // fields carry kMetaAlignBytes. The nodes inside a string carry kMetaReferenceField, the string
  // node itself does not.
  ExpectNodes(tree, {
                        {0, "Base", "Sample", -1, kMetaAnyChildAligned},
                        {1, "m_Int", "int", 4, 0},
                        {1, "m_Flag", "bool", 1, 0},
                        {1, "m_Byte", "UInt8", 1, kMetaAlignBytes},
                        {1, "m_Short", "SInt16", 2, kMetaAlignBytes},
                        {1, "m_Name", "string", -1, kMetaAlignBytes},
                        {2, "Array", "Array", -1, str},
                        {3, "size", "int", 4, str},
                        {3, "data", "char", 1, str},
                        {1, "m_Floats", "vector", -1, 0},
                        {2, "Array", "Array", -1, 0},
                        {3, "size", "int", 4, 0},
                        {3, "data", "float", 4, 0},
                        {1, "m_Items", "vector", -1, 0},
                        {2, "Array", "Array", -1, 0},
                        {3, "size", "int", 4, 0},
                        {3, "data", "Item", 8, 0},
                        {4, "id", "int", 4, 0},
                        {4, "weight", "float", 4, 0},
                        {1, "m_Tags", "vector", -1, kMetaAlignBytes},
                        {2, "Array", "Array", -1, 0},
                        {3, "size", "int", 4, 0},
                        {3, "data", "string", -1, 0},
                        {4, "Array", "Array", -1, str},
                        {5, "size", "int", 4, str},
                        {5, "data", "char", 1, str},
                        {1, "m_Big", "UInt64", 8, 0},
                        {1, "m_Double", "double", 8, 0},
                        {1, "m_Signed", "SInt8", 1, kMetaAlignBytes},
                    });
  EXPECT_TRUE(tree.Nodes()[9].m_IsArray == 0 && tree.Nodes()[10].m_IsArray == 1);
  EXPECT_EQ(tree.Root().FindPath("m_Short").GetByteOffset(), int32_t(offsetof(Sample, m_Short)));
  EXPECT_EQ(tree.Root().FindPath("m_Double").GetByteOffset(), int32_t(offsetof(Sample, m_Double)));
  EXPECT_EQ(tree.Root().FindPath("m_Items.Array.data").GetByteOffset(), -1) << "a temporary element";
  for (size_t i = 0; i < tree.GetNodeCount(); ++i) EXPECT_EQ(tree.Nodes()[i].m_Index, int32_t(i));
}

TEST(TypeTreeBuildTransfer, FixedFieldsSumToTheRootSize) {
  Fixed fixed;
  TypeTree tree = TransferTest::BuildTree(fixed);
  EXPECT_EQ(tree.Nodes()[0].m_ByteSize, 17);
}

TEST(TypeTreeBuildTransfer, StreamingInfoSubtree) {
  WithStreamingInfo w;
  TypeTree tree = TransferTest::BuildTree(w);
  // The names still resolve after the erase because the string buffer is untouched; the loop then
  // lifts m_StreamData from level 1 to 0.
  tree.Nodes().erase(tree.Nodes().begin());  // drop the root to compare the subtree's levels
  for (TypeTreeNode& n : tree.Nodes()) --n.m_Level;
  ExpectNodes(tree, {
                        {0, "m_StreamData", "StreamingInfo", -1, kMetaAnyChildAligned},
                        {1, "offset", "unsigned int", 4, 0},
                        {1, "size", "unsigned int", 4, 0},
                        {1, "path", "string", -1, kMetaAnyChildAligned},
                        {2, "Array", "Array", -1, 0x4001},
                        {3, "size", "int", 4, 0x1},
                        {3, "data", "char", 1, 0x1},
                    });
}

TEST(TypeTreeBuildTransfer, AlignWithoutChildrenAndSkippedIndexes) {
  TypeTree tree;
  TypeTreeBuildTransfer t(kTransferNoRunningIndexForFlagged, tree, nullptr, 0);
  int32_t value = 0;
  t.BeginNode("Base", "T", nullptr, 0);
  t.BeginNode("empty", "E", nullptr, 0);
  t.Align();  // no children: nothing marked
  EXPECT_EQ(t.CurrentNode().m_MetaFlag, 0u);
  t.EndNode();
  t.BeginNode("hidden", "H", nullptr, kMetaNoRunningIndex);
  t.Transfer(value, "inner");  // inherits the flag
  t.EndNode();
  t.Transfer(value, "next");
  t.EndNode();
  EXPECT_EQ(tree.Nodes()[2].m_Index, -1);
  EXPECT_EQ(tree.Nodes()[3].m_Index, -1);
  // Base takes index 0 and empty takes 1; hidden and inner take none, so next gets 2 although its
  // position is 4.
  EXPECT_EQ(tree.Nodes()[4].m_Index, 2) << "indexes stay contiguous";
  EXPECT_EQ(TypeTreeIterator(&tree, 4).GetByteOffset(), -1) << "no blocks: no offsets";
}

TEST(TypeTreeBuildTransfer, OffsetsInTheSecondaryBlockCarryBit31) {
  Fixed primary, secondary;
  TypeTree tree;
  // A block is an address and a length, and a field's offset depends on where its address falls:
  // plain inside primary, with bit 31 set inside secondary, and -1 in neither.
  TypeTreeBuildTransfer t(0, tree, &primary, int32_t(sizeof primary));
  t.SetSecondaryBlock(&secondary, int32_t(sizeof secondary));
  t.BeginNode("Base", "Fixed", &primary, 0);
  t.Transfer(primary.b, "b");
  t.Transfer(secondary.d, "d");
  int32_t onStack = 0;
  t.Transfer(onStack, "temp");
  t.EndNode();
  EXPECT_EQ(TypeTreeIterator(&tree, 1).GetByteOffset(), int32_t(offsetof(Fixed, b)));
  EXPECT_EQ(uint32_t(TypeTreeIterator(&tree, 2).GetByteOffset()), 0x80000000u | uint32_t(offsetof(Fixed, d)));
  EXPECT_EQ(TypeTreeIterator(&tree, 3).GetByteOffset(), -1);
}

TEST(TypeTreeBuildTransfer, EmptyArrayStillDescribesItsElement) {
  Holder<std::vector<Fixed>> holder;
  TypeTree tree = TransferTest::BuildTree(holder);
  // The vector makes the root's size variable even while it is empty. The element's node is built
  // without an element to visit, hence the 17 below.
  EXPECT_EQ(tree.Nodes()[0].m_ByteSize, -1);
  EXPECT_EQ(tree.Root().FindPath("v").Node().m_ByteSize, -1);
  EXPECT_EQ(tree.Root().FindPath("v.Array.data").Node().m_ByteSize, 17);
}
