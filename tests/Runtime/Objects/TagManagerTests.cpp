/*
 * Checks the tag manager's built-in names, its handling of duplicates, and how it reads and writes
 * stored data. StoredTags plays the file: a case fills its fields, picks a layout version and may
 * leave fields out, and the result is read into the fixture's manager. BinaryRead suits data laid
 * out as the manager itself expects, while SafeReadFrom goes through the stored type tree and so
 * copes with older or incomplete layouts. Each case starts from a new manager reset to its
 * defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Writes the stored forms a global managers file may hold.
class StoredTags : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(StoredTags, GlobalGameManager, 15)

 public:
  StoredTags() : GlobalGameManager(kMemBaseObject, kCreateObjectDefault) {}
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    // The version selects the layout below: 1 writes one separately named string per layer, while
    // other values write a single layers array.
    transfer.SetVersion(m_Version);
    // A cleared flag leaves the field out of the data and the type tree altogether, which is
    // different from storing an empty array.
    if (m_WithTags) transfer.Transfer(m_Tags, "tags", kMetaManagedField);
    if (m_Version == 1) {
      for (size_t i = 0; i < m_Fields.size(); ++i) transfer.Transfer(m_Fields[i].second, m_Fields[i].first.c_str());
    } else {
      transfer.Transfer(m_Layers, "layers", kMetaManagedField);
    }
    if (m_WithSortingLayers) transfer.Transfer(m_SortingLayers, "m_SortingLayers");
  }
  int32_t m_Version = 2;
  bool m_WithTags = true;
  bool m_WithSortingLayers = true;
  std::vector<AlignedString> m_Tags;
  std::vector<AlignedString> m_Layers;
  // Field name and text of each version 1 layer, such as "User Layer 8" and "Ground"; not written
  // for version 2.
  std::vector<std::pair<std::string, AlignedString>> m_Fields;
  std::vector<SortingLayerEntry> m_SortingLayers;
};

SortingLayerEntry Layer(const char* name, uint32_t id) {
  SortingLayerEntry entry;
  entry.name = name;
  entry.uniqueID = id;
  return entry;
}

std::vector<AlignedString> Texts(std::initializer_list<const char*> texts) {
  std::vector<AlignedString> out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

class TagManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The classes must be registered before an object can be created from its class ID.
    InitializeClassesForTests();
    m_Tags =
        static_cast<TagManager*>(CreateObjectFromClassID(kTagManagerClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(m_Tags, nullptr);
    // Installs the built-in tags and layers that the cases take as their starting point.
    m_Tags->ResetToDefaults();
  }
  void TearDown() override { DestroyAllObjectsForTests(); }

  /// Reads the stored form through the binary read, as a file of the current layout.
  void BinaryRead(StoredTags& stored) {
    // The bytes carry no type tree, so this works only while StoredTags writes the fields in the
    // order and version the manager reads. A failed ASSERT leaves just this helper, not the
    // calling case.
    SerializedByteBuffer buffer;
    ASSERT_TRUE(WriteObjectToBuffer(stored, buffer, 0));
    ASSERT_TRUE(ReadObjectFromBuffer(*m_Tags, buffer, 0));
  }
  TagManager* m_Tags = nullptr;
};

}  // namespace

VELTO_IMPLEMENT_TRANSFER_SLOTS(StoredTags)

TEST_F(TagManagerTest, DefaultsAreTheBuiltInVocabulary) {
  struct Tag {
    uint32_t tag;
    const char* name;
  } tags[] = {{0, "Untagged"},   {1, "Respawn"}, {2, "Finish"},        {3, "EditorOnly"},
              {5, "MainCamera"}, {6, "Player"},  {7, "GameController"}};
  for (const Tag& t : tags) {
    EXPECT_EQ(m_Tags->TagNameToTag(t.name), int32_t(t.tag));
    EXPECT_STREQ(m_Tags->TagToName(t.tag), t.name);
  }
  // Number 4 is a gap among the built-in tags: it gives an empty string rather than null, while an
  // unknown name gives -1.
  EXPECT_STREQ(m_Tags->TagToName(4), "");
  EXPECT_EQ(m_Tags->TagNameToTag("Enemy"), -1);

  const char* layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", ""};
  for (int32_t i = 0; i < 8; ++i) EXPECT_STREQ(m_Tags->LayerToName(i), layers[i]) << i;
  EXPECT_EQ(m_Tags->LayerNameToNumber("Ignore Raycast"), 2);
  EXPECT_EQ(m_Tags->LayerNameToNumber("Ground"), -1);
  EXPECT_STREQ(m_Tags->LayerToName(31), "");

  // 31 is the last valid layer, and its empty name above is no error. 32 and -1 also return an
  // empty string but log a message each, hence the count of 2.
  LogCapture log;
  EXPECT_STREQ(m_Tags->LayerToName(32), "");
  EXPECT_STREQ(m_Tags->LayerToName(-1), "");
  EXPECT_EQ(log.Count("Layer index out of bounds"), 2u);

  ASSERT_EQ(m_Tags->GetSortingLayerCount(), 1u);
  EXPECT_EQ(m_Tags->GetSortingLayer(0).name, CoreString("Default"));
  EXPECT_STREQ(m_Tags->SortingLayerIDToName(0), "Default");
  EXPECT_TRUE(m_Tags->SkipInUnusedAssetScan());
}

TEST_F(TagManagerTest, DuplicateRegistrationsKeepTheFirst) {
  LogCapture log;
  // Name and number are checked separately. Player is taken but 20000 is free, so the number gains
  // the name while the name keeps 6; the next call is the reverse, a new name for a taken number.
  m_Tags->RegisterDefaultTag(20000, "Player");
  m_Tags->RegisterDefaultTag(1, "Again");
  // Both sides clash here, as layer 2 has a name and Water is already 4, so this one call logs two
  // messages. Ground on 9 logs none, which makes 1 + 1 + 2 + 0 = 4 lines.
  m_Tags->RegisterDefaultLayer(2, "Water");
  m_Tags->RegisterDefaultLayer(9, "Ground");
  EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1u);
  EXPECT_EQ(log.Count("Default GameObject Tag for name: Again already registered"), 1u);
  EXPECT_EQ(log.Count("Default GameObject BitMask: Water already registered"), 1u);
  EXPECT_EQ(log.Count("Default GameObject BitMask for name: Water already registered"), 1u);
  EXPECT_EQ(log.Lines().size(), 4u);
  EXPECT_EQ(m_Tags->TagNameToTag("Player"), 6);
  EXPECT_STREQ(m_Tags->TagToName(20000), "Player");
  EXPECT_STREQ(m_Tags->TagToName(1), "Respawn");
  EXPECT_STREQ(m_Tags->LayerToName(2), "Ignore Raycast");
  EXPECT_EQ(m_Tags->LayerNameToNumber("Water"), 4);
  EXPECT_EQ(m_Tags->LayerNameToNumber("Ground"), 9);
}

TEST_F(TagManagerTest, StoredTagsAreNumberedFromTwentyThousandAndWrittenBack) {
  StoredTags stored;
  // The empty tag is skipped without using up a number, so Boss gets 20001 and not 20002.
  stored.m_Tags = Texts({"Enemy", "", "Boss"});
  // x0 to x7 sit on the eight built-in layers and must be ignored; Ground and Sky land on 8 and
  // 10.
  stored.m_Layers = Texts({"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "Ground", "", "Sky"});
  stored.m_SortingLayers = {Layer("Back", 17), Layer("Default", 0), Layer("Front", 99)};
  BinaryRead(stored);

  EXPECT_EQ(m_Tags->TagNameToTag("Enemy"), 20000);
  EXPECT_EQ(m_Tags->TagNameToTag("Boss"), 20001);
  EXPECT_STREQ(m_Tags->LayerToName(0), "Default") << "built-in layer names never come from the file";
  EXPECT_STREQ(m_Tags->LayerToName(8), "Ground");
  EXPECT_STREQ(m_Tags->LayerToName(10), "Sky");
  // The index is relative to Default, which sits at position 1 here: Back is 0 - 1 = -1 and Front
  // 2 - 1 = 1. An unknown ID also gives 0, so only IsValidSortingLayerID tells it from Default.
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(17), -1);
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(99), 1);
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(0), 0);
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(5), 0);
  EXPECT_STREQ(m_Tags->SortingLayerIDToName(5), "<unknown layer>");
  EXPECT_STREQ(m_Tags->SortingLayerIDToName(99), "Front");
  EXPECT_EQ(m_Tags->SortingLayerNameToID("Back"), 17u);
  // Empty and unknown names both fall back to 0, the ID of Default.
  EXPECT_EQ(m_Tags->SortingLayerNameToID(""), 0u);
  EXPECT_EQ(m_Tags->SortingLayerNameToID("Nowhere"), 0u);
  EXPECT_TRUE(m_Tags->IsValidSortingLayerID(99));
  EXPECT_FALSE(m_Tags->IsValidSortingLayerID(5));

  // Written back: the user tags only, all 32 layers, the sorting layers in order.
  SerializedByteBuffer written;
  ASSERT_TRUE(WriteObjectToBuffer(*m_Tags, written, 0));
  StoredTags expected;
  expected.m_Tags = Texts({"Enemy", "Boss"});
  expected.m_Layers =
      Texts({"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Ground", "", "Sky"});
  // Texts supplies 11 names; the other 21 layers are written as empty strings.
  expected.m_Layers.resize(32);
  expected.m_SortingLayers = stored.m_SortingLayers;
  SerializedByteBuffer expectedBytes;
  ASSERT_TRUE(WriteObjectToBuffer(expected, expectedBytes, 0));
  EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
            std::vector<uint8_t>(expectedBytes.begin(), expectedBytes.end()));
}

TEST_F(TagManagerTest, StoredBuiltInTagNameNamesItsNumberToo) {
  StoredTags stored;
  stored.m_Tags = Texts({"Player"});
  LogCapture log;
  // The stored Player would be tag 20000, but the name already means 6. The lookup by name keeps
  // 6, and both numbers now give the same name.
  BinaryRead(stored);
  EXPECT_EQ(log.Count("Default GameObject Tag: Player already registered"), 1u);
  EXPECT_EQ(m_Tags->TagNameToTag("Player"), 6);
  EXPECT_STREQ(m_Tags->TagToName(20000), "Player");
}

TEST_F(TagManagerTest, SortingLayersWithoutDefaultGetOneFirst) {
  StoredTags stored;
  stored.m_SortingLayers = {Layer("Back", 17), Layer("Front", 99)};
  BinaryRead(stored);
  ASSERT_EQ(m_Tags->GetSortingLayerCount(), 3u);
  EXPECT_EQ(m_Tags->GetSortingLayer(0).name, CoreString("Default"));
  EXPECT_EQ(m_Tags->GetSortingLayer(0).uniqueID, 0u);
  EXPECT_EQ(m_Tags->GetDefaultSortingLayerIndex(), 0);
  // The added Default moves the others down, giving Default 0, Back 1 and Front 2.
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(99), 2);
}

TEST_F(TagManagerTest, VersionOneLayerFieldsNameUserLayersOnly) {
  StoredTags stored;
  stored.m_Version = 1;
  stored.m_Fields = {{"Builtin Layer 2", AlignedString("Swamp")},
                     {"User Layer 8", AlignedString("Ground")},
                     {"User Layer 31", AlignedString("Last")}};
  stored.m_SortingLayers = {Layer("Back", 17)};
  // Version 1 fields are matched by name, which needs the stored type tree; a plain binary read
  // would take these bytes for the current layout.
  SafeReadFrom(stored, *m_Tags);
  EXPECT_STREQ(m_Tags->LayerToName(2), "Ignore Raycast");
  EXPECT_STREQ(m_Tags->LayerToName(8), "Ground");
  EXPECT_STREQ(m_Tags->LayerToName(31), "Last");
  EXPECT_EQ(m_Tags->LayerNameToNumber("Swamp"), -1);
  EXPECT_EQ(m_Tags->SortingLayerIndexFromID(17), 1);
}

TEST_F(TagManagerTest, SafeReadOfTheCurrentLayoutAndOfMissingFields) {
  StoredTags stored;
  stored.m_Tags = Texts({"Enemy"});
  stored.m_Layers = Texts({"", "", "", "", "", "", "", "", "Ground"});
  stored.m_SortingLayers = {Layer("Front", 99), Layer("Default", 0)};
  SafeReadFrom(stored, *m_Tags);
  EXPECT_EQ(m_Tags->TagNameToTag("Enemy"), 20000);
  EXPECT_STREQ(m_Tags->LayerToName(8), "Ground");
  EXPECT_EQ(m_Tags->GetDefaultSortingLayerIndex(), 1);

  // Data without tags or sorting layers: the defaults stay.
  StoredTags sparse;
  sparse.m_WithTags = false;
  sparse.m_WithSortingLayers = false;
  // The manager still holds Enemy and two sorting layers from the first read. Absent fields must
  // bring the defaults back, not keep those values, so Enemy becomes unknown and the layer count
  // drops from 2 to 1.
  SafeReadFrom(sparse, *m_Tags);
  EXPECT_EQ(m_Tags->TagNameToTag("Enemy"), -1);
  EXPECT_EQ(m_Tags->TagNameToTag("Untagged"), 0);
  ASSERT_EQ(m_Tags->GetSortingLayerCount(), 1u);
  EXPECT_EQ(m_Tags->GetSortingLayer(0).name, CoreString("Default"));
}

TEST_F(TagManagerTest, TypeTreeIsVersionTwo) {
  TypeTree tree;
  BuildTypeTreeForObject(*m_Tags, tree, 0);
  EXPECT_STREQ(tree.Root().GetTypeName(), "TagManager");
  EXPECT_EQ(tree.Root().Node().m_Version, 2);
  TypeTreeIterator tags = tree.Root().FirstChild();
  EXPECT_STREQ(tags.GetName(), "tags");
  EXPECT_STREQ(tags.GetTypeName(), "vector");
  EXPECT_EQ(tags.Node().m_MetaFlag & kMetaManagedField, kMetaManagedField);
  EXPECT_STREQ(tags.NextSibling().GetName(), "layers");
  TypeTreeIterator sorting = tags.NextSibling().NextSibling();
  EXPECT_STREQ(sorting.GetName(), "m_SortingLayers");
  // The vector node has an array child whose first child comes before the element node, so the
  // element is reached as that child's next sibling.
  TypeTreeIterator entry = sorting.FirstChild().FirstChild().NextSibling();
  EXPECT_STREQ(entry.GetTypeName(), "SortingLayerEntry");
  EXPECT_STREQ(entry.FirstChild().GetName(), "name");
  EXPECT_STREQ(entry.FirstChild().NextSibling().GetName(), "uniqueID");
  EXPECT_STREQ(entry.FirstChild().NextSibling().GetTypeName(), "unsigned int");
}
