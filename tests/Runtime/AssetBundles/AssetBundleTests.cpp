/*
 * Pins down how an asset bundle object is stored, read back and searched. One test compares the
 * exact bytes it writes, while others check the field tree, and feed two hand-written older
 * layouts through the tree-based reader. The bundle keeps a preload table, and its container maps
 * keys to an asset plus a range (first index and count) in that table. Reading the bundle or
 * remapping its references must also rebuild the lookups by asset ID and by short name. Tests that
 * fill the container directly have to call RebuildLookups themselves before searching.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/AssetBundles/AssetBundleTestSupport.h"
#include "tests/Runtime/Objects/SerializationTestHelpers.h"

namespace {
// A bundle as the oldest builds stored it (version 1): keys to asset references and a main
// asset reference, nothing else.
class BundleVersion1 : public NamedObject {
  // Takes the class name and ID of the real bundle, so that what it stores is matched to
  // AssetBundle when read back.
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(AssetBundle, NamedObject, 142)

 public:
  BundleVersion1() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
  // One stored key and its value. The value is a bare reference here, where the current form holds
  // an AssetInfo with a preload range, so loading has to convert it.
  struct Pair {
    AlignedString first;
    PPtr<Object> second;
    static const char* GetTypeString() { return "pair"; }
    template <class T>
    void Transfer(T& transfer) {
      transfer.Transfer(first, "first");
      transfer.Transfer(second, "second");
    }
  };
  // A type of its own instead of a plain vector, so that the traits specialization further down
  // can name it "map" in the stored tree.
  struct Map : std::vector<Pair> {};
  template <class T>
  void Transfer(T& transfer) {
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
  }
  Map m_Container;
  PPtr<Object> m_MainAsset;
};

// Version 2: the current fields without the compatibility stamp.
class BundleVersion2 : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(AssetBundle, NamedObject, 142)

 public:
  BundleVersion2() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
  template <class T>
  void Transfer(T& transfer) {
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    // An empty list still puts the m_Container field into the stored tree, just with no entries.
    std::vector<BundleVersion1::Pair> none;
    transfer.Transfer(none, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_Name2, "m_AssetBundleName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_Streamed, "m_IsStreamedSceneAssetBundle");
    // Pads the one-byte flag before it to a 4-byte boundary.
    transfer.Align();
  }
  dynamic_array<PPtr<Object>> m_PreloadTable{kMemDynamicArray};
  AssetInfo m_MainAsset;
  // The name, dependency and flag carry recognisable values, which shows that they were really
  // read from this form.
  AlignedString m_Name2{"base"};
  std::vector<AlignedString> m_Dependencies{AlignedString("shared")};
  bool m_Streamed = true;
};
}  // namespace

// A specialization has to stand in the template's own namespace, hence outside the unnamed one,
// and before the first use that would instantiate these traits.
template <>
struct SerializeTraits<BundleVersion1::Map> : ContainerSerializeTraitsBase<BundleVersion1::Map, BundleVersion1::Pair> {
  static const char* GetTypeString() { return "map"; }
};

VELTO_IMPLEMENT_TRANSFER_SLOTS(BundleVersion1)
VELTO_IMPLEMENT_TRANSFER_SLOTS(BundleVersion2)

TEST(AssetBundleObject, NewBundleIsCompatibleHiddenAndEmpty) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  EXPECT_EQ(bundle.GetClassID(), 142);
  // A new bundle starts at 1, unlike a bundle read from version 1 or 2, which ends up with 0.
  EXPECT_EQ(bundle.m_RuntimeCompatibility, 1u);
  EXPECT_EQ(bundle.GetHideFlags(), 61u);
  EXPECT_TRUE(bundle.SkipInUnusedAssetScan());
  EXPECT_EQ(bundle.m_AssetLookup.bucket_count(), 32u);
  EXPECT_EQ(bundle.m_ArchiveReader, nullptr);
  EXPECT_FALSE(bundle.m_DataInCache);
}

TEST(AssetBundleObject, BinaryFormRoundTripsAndRebuildsTheLookups) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  bundle.SetName("b");
  for (int32_t id : {20, 22, 24}) bundle.m_PreloadTable.push_back(PPtr<Object>(id));
  // The arguments are the first preload index, the count and the asset's ID. Index 0 with count 2
  // covers table entries 20 and 22.
  bundle.m_Container.emplace("a/x.prefab", MakeAssetInfo(0, 2, 20));
  bundle.m_MainAsset = MakeAssetInfo(2, 1, 24);
  bundle.m_RuntimeCompatibility = 7;
  bundle.m_AssetBundleName.Assign("core");
  bundle.m_Dependencies.resize(1);
  bundle.m_Dependencies[0].Assign("ab");
  bundle.m_IsStreamedSceneAssetBundle = true;

  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(bundle, buffer, 0));
  // Little-endian words: name, preload table, one container entry, main asset, stamp, bundle
  // name, one dependency, the flag; strings padded to 4 bytes.
  std::vector<uint8_t> expected;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) expected.push_back(uint8_t(v >> (8 * i)));
  };
  // A reference takes twelve bytes: the ID in the first word, then two zero words.
  auto pptr = [&](int32_t id) {
    u32(uint32_t(id));
    u32(0);
    u32(0);
  };
  // The length counts the characters without padding. "a/x.prefab" writes 10, then its 10
  // characters, then two zeros, 16 bytes in all; "core" needs no padding.
  auto text = [&](const std::string& s) {
    u32(uint32_t(s.size()));
    expected.insert(expected.end(), s.begin(), s.end());
    while (expected.size() % 4) expected.push_back(0);
  };
  text("b");
  u32(3);
  pptr(20);
  pptr(22);
  pptr(24);
  u32(1);
  text("a/x.prefab");
  u32(0);
  u32(2);
  pptr(20);
  u32(2);
  u32(1);
  pptr(24);
  u32(7);
  text("core");
  u32(1);
  text("ab");
  expected.insert(expected.end(), {1, 0, 0, 0});
  // The sizes must agree before memcmp may read expected.size() bytes from the buffer. Both should
  // come to 136.
  ASSERT_EQ(buffer.size(), expected.size());
  EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), expected.size()), 0);

  AssetBundle copy(kMemBaseObject, kCreateObjectDefault);
  // An entry that the stored data lacks: reading must replace the container, not add to it, and ID
  // 90 must not be found afterwards.
  copy.m_Container.emplace("stale", MakeAssetInfo(0, 0, 90));
  ASSERT_TRUE(ReadObjectFromBuffer(copy, buffer, 0));
  EXPECT_STREQ(copy.GetName(), "b");
  ASSERT_EQ(copy.m_Container.size(), 1u);
  EXPECT_EQ(copy.m_Container.begin()->first, "a/x.prefab");
  EXPECT_EQ(copy.m_RuntimeCompatibility, 7u);
  EXPECT_STREQ(copy.m_AssetBundleName.c_str(), "core");
  ASSERT_EQ(copy.m_Dependencies.size(), 1u);
  EXPECT_STREQ(copy.m_Dependencies[0].c_str(), "ab");
  EXPECT_TRUE(copy.m_IsStreamedSceneAssetBundle);
  dynamic_array<int32_t> ids(kMemTempAlloc);
  EXPECT_TRUE(copy.CollectPreloadInstanceIDs(20, ids));
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{20, 22}));
  EXPECT_FALSE(copy.CollectPreloadInstanceIDs(90, ids));
  // The short name is the key without its folder and extension, so "a/x.prefab" is found as "x".
  EXPECT_EQ(copy.m_NameLookup.count("x"), 1u);
}

TEST(AssetBundleObject, LookupsFollowKeyOrder) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  bundle.m_PreloadTable.push_back(PPtr<Object>(50));
  bundle.m_Container.emplace("c/b.png", MakeAssetInfo(0, 0, 30));
  bundle.m_Container.emplace("a/b.prefab", MakeAssetInfo(0, 0, 32));
  bundle.m_Container.emplace("z/twice.asset", MakeAssetInfo(0, 0, 34));
  bundle.m_Container.emplace("m/twice.asset", MakeAssetInfo(0, 1, 34));  // the same asset, smaller key
  // The entries went straight into m_Container, so the lookups know nothing of them until this
  // call.
  bundle.RebuildLookups();

  auto [first, last] = bundle.m_NameLookup.equal_range("b");
  ASSERT_EQ(std::distance(first, last), 2);
  EXPECT_EQ(first->second.asset.GetInstanceID(), 32);  // a/b.prefab comes first
  EXPECT_EQ(std::next(first)->second.asset.GetInstanceID(), 30);
  // Both keys stay in the name lookup even though they lead to one asset; the lookup by ID settles
  // on the entry whose key sorts first.
  EXPECT_EQ(bundle.m_NameLookup.count("twice"), 2u);

  const AssetInfo* twice = bundle.FindAssetInfo(34);
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->preloadSize, 1);  // the entry of m/twice.asset
  dynamic_array<int32_t> ids(kMemTempAlloc);
  ids.push_back(1);
  EXPECT_TRUE(bundle.CollectPreloadInstanceIDs(32, ids));  // size 0: nothing appended
  EXPECT_EQ(ids.size(), 1u);
  // Collecting appends and does not clear: the 1 pushed earlier stays at index 0 and entry 50 of
  // the table follows it.
  EXPECT_TRUE(bundle.CollectPreloadInstanceIDs(34, ids));
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[1], 50);
}

TEST(AssetBundleObject, PreloadRangesFromTheDataNeverLeaveTheTable) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  bundle.m_PreloadTable.push_back(PPtr<Object>(2));
  bundle.m_PreloadTable.push_back(PPtr<Object>(4));
  // Starts inside the table of two but asks for 1000 entries. After reading, only the one at index
  // 1 is left, which is ID 4.
  bundle.m_Container.emplace("a", MakeAssetInfo(1, 1000, 10));
  bundle.m_Container.emplace("b", MakeAssetInfo(-5, 2, 12));
  // As 32-bit integers the sum of index and count would overflow, so a bounds check that adds them
  // first could let this range through.
  bundle.m_Container.emplace("c", MakeAssetInfo(0x7fffffff, 0x7fffffff, 14));
  // Index 2 is one past the last entry, so the range must become empty.
  bundle.m_MainAsset = MakeAssetInfo(2, 1, 10);
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(bundle, buffer, 0));
  AssetBundle copy(kMemBaseObject, kCreateObjectDefault);
  ASSERT_TRUE(ReadObjectFromBuffer(copy, buffer, 0));
  for (const auto& [key, info] : copy.m_Container) {
    EXPECT_GE(info.preloadIndex, 0) << key.c_str();
    EXPECT_GE(info.preloadSize, 0) << key.c_str();
    // Widened to 64 bits so that the check itself cannot overflow on a bad pair.
    EXPECT_LE(int64_t(info.preloadIndex) + info.preloadSize, 2) << key.c_str();
  }
  EXPECT_EQ(copy.m_MainAsset.preloadSize, 0);
  dynamic_array<int32_t> ids(kMemTempAlloc);
  // The main asset shares ID 10 but has an empty range; the 4 comes from the container entry "a".
  EXPECT_TRUE(copy.CollectPreloadInstanceIDs(10, ids));
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{4}));
}

TEST(AssetBundleObject, TypeTreeDescribesVersionThreeFields) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  TypeTree tree;
  BuildTypeTreeForObject(bundle, tree, 0);
  TypeTreeIterator root = tree.Root();
  EXPECT_STREQ(root.GetTypeName(), "AssetBundle");
  EXPECT_EQ(root.Node().m_Version, 3);
  std::vector<std::string> fields;
  for (TypeTreeIterator child = root.FirstChild(); child; child = child.NextSibling())
    fields.push_back(std::string(child.GetName()) + ":" + child.GetTypeName());
  EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_PreloadTable:vector", "m_Container:map",
                                              "m_MainAsset:AssetInfo", "m_RuntimeCompatibility:unsigned int",
                                              "m_AssetBundleName:string", "m_Dependencies:vector",
                                              "m_IsStreamedSceneAssetBundle:bool"}));
  // The path walks through the map's array and one element to the value, and then to the reference
  // inside its AssetInfo.
  TypeTreeIterator asset = root.FindPath("m_Container.Array.data.second.asset");
  ASSERT_TRUE(asset);
  EXPECT_STREQ(asset.GetTypeName(), "PPtr<Object>");
}

TEST(AssetBundleObject, OlderStoredVersionsLoadWithoutCompatibility) {
  BundleVersion1 old;
  old.SetName("old");
  old.m_Container.push_back({AlignedString("k/one.prefab"), PPtr<Object>(40)});
  old.m_MainAsset = PPtr<Object>(42);
  AssetBundle fromOne(kMemBaseObject, kCreateObjectDefault);
  // Put there beforehand to show what happens to a field that the stored tree does not have.
  fromOne.m_PreloadTable.push_back(PPtr<Object>(9));
  SafeReadFrom(old, fromOne);
  EXPECT_EQ(fromOne.m_RuntimeCompatibility, 0u);
  ASSERT_EQ(fromOne.m_Container.size(), 1u);
  // The bare reference of version 1 becomes the asset of an AssetInfo whose preload range is
  // empty.
  EXPECT_EQ(fromOne.m_Container.begin()->second.asset.GetInstanceID(), 40);
  EXPECT_EQ(fromOne.m_Container.begin()->second.preloadSize, 0);
  EXPECT_EQ(fromOne.m_MainAsset.asset.GetInstanceID(), 42);
  EXPECT_EQ(fromOne.m_PreloadTable.size(), 1u);  // not part of the old form: kept
  EXPECT_NE(fromOne.FindAssetInfo(40), nullptr);

  BundleVersion2 second;
  AssetBundle fromTwo(kMemBaseObject, kCreateObjectDefault);
  SafeReadFrom(second, fromTwo);
  EXPECT_EQ(fromTwo.m_RuntimeCompatibility, 0u);
  EXPECT_STREQ(fromTwo.m_AssetBundleName.c_str(), "base");
  ASSERT_EQ(fromTwo.m_Dependencies.size(), 1u);
  EXPECT_STREQ(fromTwo.m_Dependencies[0].c_str(), "shared");
  EXPECT_TRUE(fromTwo.m_IsStreamedSceneAssetBundle);

  // The current form through its own tree keeps the stamp.
  AssetBundle current(kMemBaseObject, kCreateObjectDefault);
  // Differs from the 1 of a new bundle and the 0 of an older form, so only a real read can give
  // it.
  current.m_RuntimeCompatibility = 5;
  AssetBundle fromThree(kMemBaseObject, kCreateObjectDefault);
  SafeReadFrom(current, fromThree);
  EXPECT_EQ(fromThree.m_RuntimeCompatibility, 5u);
}

TEST(AssetBundleObject, ReferenceRemapVisitsPreloadsContainerThenMainAsset) {
  AssetBundle bundle(kMemBaseObject, kCreateObjectDefault);
  bundle.m_PreloadTable.push_back(PPtr<Object>(6));
  bundle.m_Container.emplace("b", MakeAssetInfo(0, 1, 4));
  // Added after "b" but visited first, because the container is walked in key order.
  bundle.m_Container.emplace("a", MakeAssetInfo(0, 0, 2));
  bundle.m_MainAsset = MakeAssetInfo(0, 0, 8);
  struct Recorder : GenerateIDFunctor {
    std::vector<int32_t> visited;
    // Records the order of the visits and shifts each ID by 100, so a remapped reference can be
    // told from an untouched one.
    int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override {
      visited.push_back(id);
      return id + 100;
    }
  } recorder;
  PPtrRemapTransfer transfer(0, true);
  transfer.SetGenerateIDFunctor(&recorder);
  bundle.TransferRemapPPtrs(transfer);
  // 6 is the preload entry, 2 and 4 are the container's "a" and "b", and 8 is the main asset.
  EXPECT_EQ(recorder.visited, (std::vector<int32_t>{6, 2, 4, 8}));
  EXPECT_EQ(bundle.m_PreloadTable[0].GetInstanceID(), 106);
  // Found under the new ID without a call to RebuildLookups here, so remapping has to refresh the
  // lookups itself.
  EXPECT_NE(bundle.FindAssetInfo(102), nullptr);
  EXPECT_EQ(bundle.m_MainAsset.asset.GetInstanceID(), 108);
}
