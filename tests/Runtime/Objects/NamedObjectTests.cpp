/*
 * Checks how the name of an asset is stored, described and read back. Two small classes share one
 * class id but have different fields, so one can supply stored data that the other reads. The
 * tests cover the exact bytes, the type tree, reassigning an equal name, and a safe read that
 * matches fields by their description.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"

namespace {

// A concrete named asset for the tests (NamedObject itself is abstract).
class TestAsset : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(TestAsset, NamedObject, 16)

 public:
  TestAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    // Adds no fields of its own, so the bytes and the type tree hold the name alone.
    Super::Transfer(transfer);
  }
};

// The same class id's stored layout without a name.
class NamelessAsset : public EditorExtension {
  // Deriving from EditorExtension instead of NamedObject is what leaves m_Name out of the stored
  // layout.
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(NamelessAsset, EditorExtension, 16)

 public:
  NamelessAsset() : EditorExtension(kMemBaseObject, kCreateObjectDefault) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(m_Value, "m_Value");
  }
  int32_t m_Value = 3;
};

}  // namespace

VELTO_IMPLEMENT_TRANSFER_SLOTS(TestAsset)
VELTO_IMPLEMENT_TRANSFER_SLOTS(NamelessAsset)

TEST(NamedObject, NameIsWrittenWithLengthAndPadding) {
  TestAsset asset(kMemBaseObject, kCreateObjectDefault);
  EXPECT_STREQ(asset.GetName(), "");
  asset.SetName("Stone");
  EXPECT_STREQ(asset.GetName(), "Stone");

  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(asset, buffer, 0));
  // A 32-bit little-endian length of 5, the five characters without a terminator, then three zero
  // bytes: 4 + 5 = 9 is padded to 12, the next multiple of four.
  const uint8_t expected[] = {5, 0, 0, 0, 'S', 't', 'o', 'n', 'e', 0, 0, 0};
  ASSERT_EQ(buffer.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(buffer.data(), expected, sizeof expected), 0);

  TestAsset copy(kMemBaseObject, kCreateObjectDefault);
  ASSERT_TRUE(ReadObjectFromBuffer(copy, buffer, 0));
  EXPECT_STREQ(copy.GetName(), "Stone");
}

TEST(NamedObject, TypeTreeHasAnAlignedStringName) {
  TestAsset asset(kMemBaseObject, kCreateObjectDefault);
  TypeTree tree;
  BuildTypeTreeForObject(asset, tree, 0);
  EXPECT_STREQ(tree.Root().GetTypeName(), "TestAsset");
  TypeTreeIterator name = tree.Root().FirstChild();
  ASSERT_TRUE(name);
  EXPECT_STREQ(name.GetName(), "m_Name");
  EXPECT_STREQ(name.GetTypeName(), "string");
  EXPECT_EQ(name.Node().m_MetaFlag & 0x1u, 0x1u);
  TypeTreeIterator array = name.FirstChild();
  EXPECT_STREQ(array.GetName(), "Array");
  // The alignment flag is expected on the Array node inside the string, which is where the padding
  // after the characters comes from.
  EXPECT_EQ(array.Node().m_MetaFlag & (0x1u | kMetaAlignBytes), 0x1u | kMetaAlignBytes);
  // The element type is the second child of the Array node, hence the step to the next sibling.
  EXPECT_STREQ(array.FirstChild().NextSibling().GetTypeName(), "char");
  EXPECT_EQ(array.FirstChild().NextSibling().Node().m_ByteSize, 1);
  EXPECT_FALSE(name.NextSibling()) << "no further fields";
}

TEST(NamedObject, SettingTheSameNameKeepsTheStoredText) {
  TestAsset asset(kMemBaseObject, kCreateObjectDefault);
  asset.SetName("A name longer than the common strings have");
  // Keeps the address and not a copy of the text, because the check below is about the storage
  // staying in place.
  const char* stored = asset.GetName();
  asset.SetName("A name longer than the common strings have");
  EXPECT_EQ(asset.GetName(), stored) << "an equal text is not assigned again";
  // A null name is accepted and clears the name, so GetName still returns a valid empty string.
  asset.SetName(nullptr);
  EXPECT_STREQ(asset.GetName(), "");
}

TEST(NamedObject, SafeReadWithoutANameFieldLeavesTheName) {
  NamelessAsset stored;
  TestAsset asset(kMemBaseObject, kCreateObjectDefault);
  // The stored data has m_Value but no m_Name. The field missing from the source is skipped, and
  // the target keeps the name it had.
  SafeReadFrom(stored, asset);
  EXPECT_STREQ(asset.GetName(), "");

  // The counterpart: with m_Name present in the source, the same kind of read does carry the name
  // over.
  TestAsset named(kMemBaseObject, kCreateObjectDefault);
  named.SetName("Rock");
  TestAsset read(kMemBaseObject, kCreateObjectDefault);
  SafeReadFrom(named, read);
  EXPECT_STREQ(read.GetName(), "Rock");
}
