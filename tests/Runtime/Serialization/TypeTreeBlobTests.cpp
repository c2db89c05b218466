/*
 * Tests the reader of stored type trees against blobs that writer helpers produce from known
 * trees. Format versions are crossed with both byte orders, then exceeded limits and damaged bytes
 * must make the read fail. A read moves a cursor it gets by reference, so several tests also check
 * where it stops. Type entries, which put hashes ahead of a tree, and two small metadata readers
 * are covered as well, and the last test feeds saved inputs through the same function as the fuzz
 * target.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/TypeTreeBlob.h"
#include "tests/Runtime/Serialization/Fuzz/TypeTreeBlobFuzzInput.h"
#include "tests/Runtime/Serialization/SerializationTestTypes.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"

namespace {

// The consumed distance is reported for a failed read too, from wherever the reader left cursor.
bool Read(TypeTree& tree, const std::vector<uint8_t>& bytes, int32_t version, bool swap, size_t* consumed = nullptr) {
  const uint8_t* cursor = bytes.data();
  bool ok = ReadTypeTreeBlob(tree, cursor, bytes.data() + bytes.size(), version, swap);
  if (consumed) *consumed = size_t(cursor - bytes.data());
  return ok;
}

// A root with `children` int children, or a chain `depth` levels below the root.
TypeTree Wide(int children) {
  TypeTreeFixture f;
  f.Add(0, "T", "Base", -1);
  for (int i = 0; i < children; ++i) f.Add(1, "int", "c", 4);
  return f.Tree();
}
TypeTree Deep(int depth) {
  TypeTreeFixture f;
  f.Add(0, "T", "Base", -1);
  for (int i = 1; i <= depth; ++i) f.Add(i, "Node", "n", -1);
  return f.Tree();
}

}  // namespace

TEST(TypeTreeBlob, CompactAndRecursiveFormsReadBackInBothByteOrders) {
  Sample sample;
  TypeTree built = TransferTest::BuildTree(sample);
  built.Nodes()[3].m_Version = 3;
  for (int32_t version : {2, 3, 9, 10, 11, 12, 17}) {
    for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      SCOPED_TRACE(testing::Message() << "version " << version << (order == ByteOrder::kBig ? " big" : " little"));
      std::vector<uint8_t> bytes = TypeTreeBlobBytes(built, version, order);
      bytes.push_back(0xEE);  // whatever follows the tree stays unread
      TypeTree read;
      size_t consumed = 0;
      ASSERT_TRUE(Read(read, bytes, version, order == ByteOrder::kBig, &consumed));
      EXPECT_EQ(consumed, bytes.size() - 1);
      EXPECT_EQ(TypeTreesEqual(read.Root(), built.Root()), version != 3) << "version 3 stores no meta flags";
      ASSERT_EQ(read.GetNodeCount(), built.GetNodeCount());
      for (size_t i = 0; i < built.GetNodeCount(); ++i) {
        const TypeTreeNode& a = read.Nodes()[i];
        const TypeTreeNode& b = built.Nodes()[i];
        EXPECT_EQ(a.m_Level, b.m_Level);
        EXPECT_EQ(a.m_IsArray, b.m_IsArray);
        // Version 3 stores neither index nor flags, so the reader fills in -1 and 0.
        EXPECT_EQ(a.m_Index, version == 3 ? -1 : b.m_Index);
        EXPECT_EQ(a.m_MetaFlag, version == 3 ? 0u : b.m_MetaFlag);
      }
    }
  }
}

TEST(TypeTreeBlob, SingleCommonNodeNeedsNoStringBuffer) {
  ByteStreamWriter w;
  // Header of the compact form: one node, then a string buffer of zero bytes. The node that
  // follows is a 24-byte record: version, level, array flag, type, name, size, index and meta
  // flags.
  w.U32(1);
  w.U32(0);
  w.I16(1);
  w.U8(0);
  w.U8(0);
  // The high bit makes the offset point into the shared block of common strings; without it the
  // offset is into the tree's own buffer.
  w.U32(0x80000000u | 222);  // "int"
  w.U32(0x80000000u | 55);   // "Base"
  w.I32(4);
  w.I32(0);
  w.U32(0);
  TypeTree tree;
  ASSERT_TRUE(Read(tree, w.Bytes(), 17, false));
  EXPECT_EQ(tree.Root().GetTypeName(), CommonString::int_);
  EXPECT_EQ(tree.Root().GetName(), CommonString::Base);
  EXPECT_TRUE(tree.StringBuffer().empty());
}

TEST(TypeTreeBlob, RecursiveFormMapsOldIntegerNames) {
  TypeTreeFixture old;
  // The stored type names SInt32 and UInt32 must come back as int and unsigned int, so the result
  // equals the second tree.
  old.Add(0, "T", "Base", 8).Add(1, "SInt32", "a", 4).Add(1, "UInt32", "b", 4);
  TypeTreeFixture current;
  current.Add(0, "T", "Base", 8).Add(1, "int", "a", 4).Add(1, "unsigned int", "b", 4);
  TypeTree read;
  ASSERT_TRUE(Read(read, TypeTreeBlobBytes(old.Tree(), 9, ByteOrder::kLittle), 9, false));
  EXPECT_TRUE(TypeTreesEqual(read.Root(), current.Tree().Root()));
}

TEST(TypeTreeBlob, RecursiveFormLimitsChildrenAndDepth) {
  TypeTree read;
  // Both accepted trees sit exactly on the limit: 5000 children under one node, and 49 levels
  // below the root.
  EXPECT_TRUE(Read(read, TypeTreeBlobBytes(Wide(5000), 9, ByteOrder::kLittle), 9, false));
  EXPECT_TRUE(Read(read, TypeTreeBlobBytes(Deep(49), 9, ByteOrder::kLittle), 9, false));
  // Starts after the accepted reads, so the two lines counted below belong to the two refusals.
  LogCapture log;
  EXPECT_FALSE(Read(read, TypeTreeBlobBytes(Wide(5001), 9, ByteOrder::kLittle), 9, false));
  EXPECT_FALSE(Read(read, TypeTreeBlobBytes(Deep(50), 9, ByteOrder::kLittle), 9, false));
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Count("Fatal error while reading file. Header is invalid!"), 2u);
  // The last accepted tree had 50 nodes, so a count of 1 shows that a refusal drops the earlier
  // content.
  EXPECT_EQ(read.GetNodeCount(), 1u) << "a refused tree is left freshly initialised";
}

TEST(TypeTreeBlob, CorruptBlobsAreRefused) {
  Sample sample;
  TypeTree built = TransferTest::BuildTree(sample);
  std::vector<uint8_t> compact = TypeTreeBlobBytes(built, 17, ByteOrder::kLittle);
  std::vector<uint8_t> recursive = TypeTreeBlobBytes(built, 9, ByteOrder::kLittle);
  LogCapture log;
  TypeTree read;
  // Nothing at all, a header one byte short of its eight, and a string buffer missing its final
  // byte.
  for (size_t cut : {size_t(0), size_t(7), compact.size() - 1}) {
    std::vector<uint8_t> truncated(compact.begin(), compact.begin() + cut);
    EXPECT_FALSE(Read(read, truncated, 17, false)) << cut;
  }
  for (size_t cut : {size_t(0), size_t(3), recursive.size() / 2, recursive.size() - 1}) {
    std::vector<uint8_t> truncated(recursive.begin(), recursive.begin() + cut);
    EXPECT_FALSE(Read(read, truncated, 9, false)) << cut;
  }
  // Copies the good blob and overwrites one field: 8 bytes of header, 24 per node, then the
  // field's offset. Offset 2 is the one-byte level, 4 the type, 8 the name and 12 the size. The
  // name of node 1 is at 8 + 24 + 8 = 40.
  auto patched = [&](size_t node, size_t field, uint32_t value) {
    std::vector<uint8_t> b = compact;
    memcpy(b.data() + 8 + node * 24 + field, &value, field == 2 ? 1 : 4);
    return b;
  };
  EXPECT_FALSE(Read(read, patched(1, 4, 0x80000000u | 5000), 17, false)) << "name outside the block";
  EXPECT_FALSE(Read(read, patched(1, 8, 100000), 17, false)) << "name outside the buffer";
  EXPECT_FALSE(Read(read, patched(1, 2, 5), 17, false)) << "level jump";
  EXPECT_FALSE(Read(read, patched(3, 2, 0), 17, false)) << "second root";
  // A size of -1 is accepted for variable-length nodes, but -7 is not.
  EXPECT_FALSE(Read(read, patched(2, 12, uint32_t(-7)), 17, false)) << "negative size";
  std::vector<uint8_t> noNodes = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Read(read, noNodes, 17, false));
  // Claims 0xFFFFFFFF nodes with nothing behind the header. At 24 bytes a node the total does not
  // fit in 32 bits, so it must not wrap to something small.
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(Read(read, huge, 17, false));
  // A buffer whose last string has no terminator.
  std::vector<uint8_t> unterminated = compact;
  unterminated.back() = 'x';
  EXPECT_FALSE(Read(read, unterminated, 17, false));
}

TEST(TypeTreeBlob, TypeEntriesCarryScriptIdOnlyForScriptClasses) {
  Hash128 script(0x2222222211111111ull, 0x4444444433333333ull);
  Hash128 hash(0xA0000001A0000000ull, 0xA0000003A0000002ull);
  TypeTree tree = Wide(2);
  for (ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    bool swap = order == ByteOrder::kBig;
    for (int32_t classID : {-1, 114}) {
      ByteStreamWriter w(order);
      WriteTypeEntry(classID, script, hash, &tree, 17, w);
      std::vector<uint8_t> bytes = w.Bytes();
      // A hash takes 16 bytes. Class -1 stores the script ID and the type hash, 32 in all; class
      // 114 stores just the type hash.
      EXPECT_EQ(bytes.size(), (classID < 0 ? 32u : 16u) + TypeTreeBlobBytes(tree, 17, order).size());
      SerializedTypeEntry entry;
      const uint8_t* cursor = bytes.data();
      ASSERT_TRUE(ReadTypeEntry(entry, 17, true, classID, cursor, bytes.data() + bytes.size(), swap));
      EXPECT_EQ(cursor, bytes.data() + bytes.size());
      EXPECT_TRUE(entry.m_TypeHash == hash);
      EXPECT_TRUE(entry.m_ScriptID == (classID < 0 ? script : Hash128()));
      ASSERT_NE(entry.m_OldType, nullptr);
      entry.CompareWithCurrent(&tree);
      EXPECT_FALSE(entry.m_LayoutDiffers);
      entry.CompareWithCurrent(nullptr);
      EXPECT_TRUE(entry.m_LayoutDiffers);

      // Dropping the last byte damages the tree, not the hashes, and the entry must then hold no
      // tree.
      std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
      cursor = cut.data();
      SerializedTypeEntry broken;
      EXPECT_FALSE(ReadTypeEntry(broken, 17, true, classID, cursor, cut.data() + cut.size(), swap));
      EXPECT_EQ(broken.m_OldType, nullptr);
    }
  }
}

TEST(TypeTreeBlob, MetadataStringsAndLocalIdentifiers) {
  // The second string has no terminator; the end of the data ends it and the cursor stops there.
  std::vector<uint8_t> text = {'a', 'b', 0, 'c'};
  const uint8_t* cursor = text.data();
  CoreString s;
  EXPECT_TRUE(ReadMetadataString(s, cursor, text.data() + text.size()));
  EXPECT_EQ(s, CoreString("ab"));
  EXPECT_TRUE(ReadMetadataString(s, cursor, text.data() + text.size()));
  EXPECT_EQ(s, CoreString("c"));
  EXPECT_EQ(cursor, text.data() + text.size());

  ByteStreamWriter w(ByteOrder::kBig);
  // The cursor is rounded up from 1 to 4, measured from the start of the metadata, and the
  // eight-byte id follows.
  w.U8(0);  // cursor starts 1 byte into the metadata
  w.U8(0);
  w.U8(0);
  w.U8(0);
  w.I64(-5);
  std::vector<uint8_t> meta = w.Bytes();
  int64_t id = 0;
  cursor = meta.data() + 1;
  ASSERT_TRUE(ReadLocalIdentifier(id, 14, meta.data(), cursor, meta.data() + meta.size(), true));
  EXPECT_EQ(id, -5);
  ByteStreamWriter old;
  // Version 13 stores the id in four bytes. Version 14 needs eight, so the last call below refuses
  // this same data.
  old.I32(-3);
  std::vector<uint8_t> o = old.Bytes();
  cursor = o.data();
  ASSERT_TRUE(ReadLocalIdentifier(id, 13, o.data(), cursor, o.data() + o.size(), false));
  EXPECT_EQ(id, -3) << "sign-extended";
  cursor = o.data();
  EXPECT_FALSE(ReadLocalIdentifier(id, 14, o.data(), cursor, o.data() + o.size(), false));
}

// Every input the fuzzer kept is read again: none may crash or trip a sanitizer.
TEST(TypeTreeBlob, FuzzCorpusReplaysCleanly) {
  // The safe read inside the replayed function relies on registered converters; the fuzz target
  // registers them at start-up.
  RegisterSafeReadConversions();
  LogCapture log;  // corrupt inputs log; keep the output quiet
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VELTO_TYPE_TREE_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    RunTypeTreeBlobFuzzInput(bytes.data(), bytes.size());
    ++count;
    log.Clear();
  }
  // Without this an empty corpus directory would pass with nothing replayed.
  EXPECT_GT(count, 0u);
  ClearSafeReadConverters();
}
