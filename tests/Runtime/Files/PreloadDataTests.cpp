/*
 * Checks the object that lists a bundle's assets and dependencies: its creation by class id, its
 * serialized layout and a copy made through serialization. The fixture registers the loading
 * classes first, so that the class id can be created. The layout is compared as indented text
 * built from the type tree, and the copy test then shows that both lists really pass through
 * serialization.
 */
#include <gtest/gtest.h>

#include "Runtime/Files/PreloadData.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

class PreloadDataTest : public HierarchyTest {
 protected:
  void SetUp() override {
    RegisterLoadingClasses();
    HierarchyTest::SetUp();
  }
  PreloadData* NewPreloadData() {
    return static_cast<PreloadData*>(
        CreateObjectFromClassID(kPreloadDataClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
};

// Writes a node before its children, one line each, with two spaces per level, so the expected
// text shows names, types, order and nesting at once.
std::string Describe(TypeTreeIterator it, int depth = 0) {
  std::string text = std::string(size_t(depth) * 2, ' ') + it.GetTypeName() + " " + it.GetName() + "\n";
  for (TypeTreeIterator child = it.FirstChild(); child; child = child.NextSibling()) text += Describe(child, depth + 1);
  return text;
}

TEST_F(PreloadDataTest, IsARegisteredLeafWithItsTwoLists) {
  PreloadData* data = NewPreloadData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->SkipInUnusedAssetScan());
  EXPECT_TRUE(data->m_Assets.empty());
  EXPECT_TRUE(data->m_Dependencies.empty());

  TypeTree tree;
  BuildTypeTreeForObject(*data, tree, 0);
  // Field order and names are part of the serialized format, so renaming or moving a field shows
  // up here as a difference in the text.
  EXPECT_EQ(Describe(tree.Root()),
            "PreloadData Base\n"
            "  string m_Name\n"
            "    Array Array\n"
            "      int size\n"
            "      char data\n"
            "  vector m_Assets\n"
            "    Array Array\n"
            "      int size\n"
            "      PPtr<Object> data\n"
            "        int m_FileID\n"
            "        SInt64 m_PathID\n"
            "  vector m_Dependencies\n"
            "    Array Array\n"
            "      int size\n"
            "      string data\n"
            "        Array Array\n"
            "          int size\n"
            "          char data\n");
}

TEST_F(PreloadDataTest, ListsSurviveACopyAndGiveTheirIds) {
  PreloadData* data = NewPreloadData();
  ASSERT_NE(data, nullptr);
  GameObject* a = Make("a");
  GameObject* b = Make("b");
  data->m_Assets.push_back(PPtr<Object>(a));
  data->m_Assets.push_back(PPtr<Object>(b));
  data->m_Dependencies.push_back(CoreString("bundle/one"));
  PreloadData* copy = NewPreloadData();
  ASSERT_TRUE(CopySerializedObject(*data, *copy));
  dynamic_array<int32_t> ids(kMemTempAlloc);
  // A leftover value: the size of 2 below proves that the call replaces the list instead of
  // appending to it.
  ids.push_back(99);
  copy->GetAssetInstanceIDs(ids);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], a->GetInstanceID());
  EXPECT_EQ(ids[1], b->GetInstanceID());
  ASSERT_EQ(copy->m_Dependencies.size(), 1u);
  EXPECT_EQ(copy->m_Dependencies[0], "bundle/one");
}

}  // namespace
