// The stored form of a GUI style: every member written and read back in its place, the
// layout and sizes of its nodes, and a safe read through its own tree.
#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIStyleTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Wraps the record so that it is transferred as a named field, which is why the node paths below
// start with m_Style. The one Transfer template serves writing, reading, building the tree and the
// safe read.
struct StyleHolder {
  GUIStyleRecord style;
  static const char* GetTypeString() { return "StyleHolder"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(style, "m_Style");
  }
};

// Neighbouring members get different values, so that two swapped in the stream do not compare
// equal. The flags in each stored pair are opposites, and the tops are negative to check the sign:
// the first offset is 1, 2, -3, 4. The clip offset is set to 7 so that its absence after a read
// can be seen.
GUIStyleRecord DistinctStyle() {
  GUIStyleRecord style;
  style.name = "button";
  for (int i = 0; i < 8; ++i) {
    style.states[i].background = 100 + i;
    style.states[i].textColor = ColorRGBAf{0.1f * float(i), 0.5f, 0.25f, 1.0f};
  }
  for (int i = 0; i < 4; ++i) style.offsets[i] = GUIRectOffset{i + 1, i + 2, -(i + 3), i + 4};
  style.font = 42;
  style.fontSize = 14;
  style.fontStyle = 1;
  style.alignment = 4;
  style.wordWrap = true;
  style.richText = false;
  style.clipping = 1;
  style.imagePosition = 2;
  style.contentOffset = Vector2f(3.0f, -2.0f);
  style.clipOffset = Vector2f(7.0f, 7.0f);
  style.fixedWidth = 120.0f;
  style.fixedHeight = 24.0f;
  style.stretchWidth = false;
  style.stretchHeight = true;
  return style;
}

// Floats are compared exactly, because storing them involves no arithmetic that could round. The
// clip offset is left out here, since it differs after a read by design.
void ExpectSameStoredMembers(const GUIStyleRecord& read, const GUIStyleRecord& written) {
  EXPECT_EQ(read.name, written.name);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(read.states[i].background, written.states[i].background) << i;
    EXPECT_EQ(read.states[i].textColor.r, written.states[i].textColor.r) << i;
    EXPECT_EQ(read.states[i].textColor.a, written.states[i].textColor.a) << i;
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(read.offsets[i].left, written.offsets[i].left) << i;
    EXPECT_EQ(read.offsets[i].right, written.offsets[i].right) << i;
    EXPECT_EQ(read.offsets[i].top, written.offsets[i].top) << i;
    EXPECT_EQ(read.offsets[i].bottom, written.offsets[i].bottom) << i;
  }
  EXPECT_EQ(read.font, written.font);
  EXPECT_EQ(read.fontSize, written.fontSize);
  EXPECT_EQ(read.fontStyle, written.fontStyle);
  EXPECT_EQ(read.alignment, written.alignment);
  EXPECT_EQ(read.wordWrap, written.wordWrap);
  EXPECT_EQ(read.richText, written.richText);
  EXPECT_EQ(read.clipping, written.clipping);
  EXPECT_EQ(read.imagePosition, written.imagePosition);
  EXPECT_EQ(read.contentOffset.x, written.contentOffset.x);
  EXPECT_EQ(read.contentOffset.y, written.contentOffset.y);
  EXPECT_EQ(read.fixedWidth, written.fixedWidth);
  EXPECT_EQ(read.fixedHeight, written.fixedHeight);
  EXPECT_EQ(read.stretchWidth, written.stretchWidth);
  EXPECT_EQ(read.stretchHeight, written.stretchHeight);
}

TEST(GUIStyleTransfer, EveryStoredMemberReadsBackAndTheClipOffsetIsNotStored) {
  StyleHolder written{DistinctStyle()};
  // The parts add up to 356 bytes: 12 for the name and 344 for the rest, whose size does not
  // depend on the values. A name of another length changes just the first part.
  const std::vector<uint8_t> bytes = TransferTest::WriteNative(written);
  // The name (4 + 6 bytes, padded to 12), 8 states of 28, 4 offsets of 16, the font reference,
  // three ints, two flags padded to 4, two ints, the offset, two floats, two flags padded.
  EXPECT_EQ(bytes.size(), 12u + 8 * 28 + 4 * 16 + 12 + 12 + 4 + 8 + 8 + 8 + 4);
  StyleHolder read;
  // The returned count must equal the stream's size, so a read that stops early fails even if the
  // members seen so far match.
  EXPECT_EQ(TransferTest::Read(read, bytes), bytes.size());
  ExpectSameStoredMembers(read.style, written.style);
  EXPECT_EQ(read.style.clipOffset.x, 0.0f) << "held in the record, never stored";

  // A safe read through the style's own tree gives the same members.
  const TypeTree tree = TransferTest::BuildTree(written);
  // A fresh holder starts from the defaults, so values left by the plain read cannot hide a member
  // that the safe read misses.
  StyleHolder safe;
  TransferTest::SafeRead(safe, tree, bytes);
  ExpectSameStoredMembers(safe.style, written.style);
}

TEST(GUIStyleTransfer, TheNodesAreNamedAndSizedAsStored) {
  StyleHolder holder;
  // A default style is enough, as the nodes describe the layout and not the values.
  const TypeTree tree = TransferTest::BuildTree(holder);
  struct Row {
    const char* path;
    const char* type;
    int32_t size;
  };
  // A size of -1 marks a node of variable length: the string, and therefore the style that
  // contains it. Fixed nodes hold the sum of their children, so a state is 12 + 16 = 28 and an
  // offset is 4 * 4 = 16. A bool stays at 1, because padding is not part of its size.
  const Row rows[] = {
      {"m_Style", "GUIStyle", -1},
      {"m_Style.m_Name", "string", -1},
      {"m_Style.m_Normal", "GUIStyleState", 28},
      {"m_Style.m_OnFocused.m_Background", "PPtr<Texture2D>", 12},
      {"m_Style.m_OnFocused.m_TextColor", "ColorRGBA", 16},
      {"m_Style.m_Overflow", "RectOffset", 16},
      {"m_Style.m_Overflow.m_Bottom", "int", 4},
      {"m_Style.m_Font", "PPtr<Font>", 12},
      {"m_Style.m_RichText", "bool", 1},
      {"m_Style.m_TextClipping", "int", 4},
      {"m_Style.m_ContentOffset", "Vector2f", 8},
      {"m_Style.m_StretchHeight", "bool", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    TypeTreeIterator it = tree.Root().FindPath(row.path);
    // Node() and GetTypeName() need a node that was found, so a missing path stops the test here,
    // with the path in the trace.
    ASSERT_FALSE(it.IsNull());
    EXPECT_STREQ(it.GetTypeName(), row.type);
    EXPECT_EQ(it.Node().m_ByteSize, row.size);
  }
  // The two flag pairs and the name carry the aligned mark.
  EXPECT_NE(tree.Root().FindPath("m_Style.m_RichText").Node().m_MetaFlag & kMetaAlignBytes, 0u);
  // The mark belongs on the second flag of a pair. With none on m_WordWrap, m_RichText follows it
  // directly and the two bytes are then padded to 4; a mark on the first flag would pad each to 4
  // and make the pair 8.
  EXPECT_NE(tree.Root().FindPath("m_Style.m_StretchHeight").Node().m_MetaFlag & kMetaAlignBytes, 0u);
  EXPECT_EQ(tree.Root().FindPath("m_Style.m_WordWrap").Node().m_MetaFlag & kMetaAlignBytes, 0u);
}

}  // namespace
