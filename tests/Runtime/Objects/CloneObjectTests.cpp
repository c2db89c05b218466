/*
 * Clones objects through CloneObject, CloneObjectAt and CloneObjectAtAndFinish and checks the
 * copies, then separately drives a BlockCacheWriter over a BlockMemoryCacheWriter. The clone tests
 * build a small source tree, copy it and compare the copy's names, links, references and instance
 * IDs with the source. CloneObjectAt splits the work in two: it fills a CloneRemapTable, and the
 * objects wake only when FinishClonedObjects gets that same table. Wake order is read from the
 * shared journal, which is cleared just before each step under test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Streams/BlockCacheWriter.h"
#include "Runtime/Objects/BlockMemoryCacheWriter.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/ReferenceTestClasses.h"

namespace {

class CloneObjectTest : public HierarchyTest {
 protected:
  void SetUp() override {
    // RefHolder and RefAsset are created by class ID in these tests, so their classes are
    // registered before a test body can ask for them.
    RegisterReferenceTestClasses();
    HierarchyTest::SetUp();
  }
  template <class T>
  T* Add(GameObject* gameObject) {
    // The cast is unchecked, so T::kClassID has to be the ID under which T itself is registered.
    return static_cast<T*>(AddComponentByClass(*gameObject, T::kClassID, nullptr, nullptr));
  }
  RefAsset* NewAsset(const char* name) {
    auto* asset =
        static_cast<RefAsset*>(CreateObjectFromClassID(RefAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    asset->SetName(name);
    return asset;
  }
};

TEST_F(CloneObjectTest, CloningAComponentCopiesItsWholeGameObjectTreeButNotItsAncestors) {
  GameObject* grandparent = Make("grandparent");
  GameObject* root = Make("root", {RecorderComponent::kClassID});
  GameObject* first = Make("first");
  GameObject* second = Make("second");
  root->GetTransform()->SetParent(grandparent->GetTransform());
  first->GetTransform()->SetParent(root->GetTransform());
  second->GetTransform()->SetParent(root->GetTransform());
  root->GetTransform()->SetLocalPosition(Vector3f(1, 2, 3));
  RecorderComponent* recorder = Get<RecorderComponent>(root);

  // The result is the counterpart of the object passed in, here the copied component and not its
  // GameObject, which is what makes this downcast valid.
  auto* clone = static_cast<RecorderComponent*>(CloneObject(*recorder));
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone, recorder);
  GameObject& copy = clone->GetGameObject();
  EXPECT_NE(&copy, root);
  EXPECT_STREQ(copy.GetName(), "root(Clone)");
  // The Transform and the recorder.
  EXPECT_EQ(copy.GetComponentCount(), 2);
  Transform* copyTransform = copy.GetTransform();
  EXPECT_EQ(copyTransform->GetParent(), nullptr) << "the clone root has no father";
  EXPECT_EQ(copyTransform->GetLocalPosition(), Vector3f(1, 2, 3));
  ASSERT_EQ(copyTransform->GetChildCount(), 2);
  EXPECT_STREQ(copyTransform->GetChild(0)->GetGameObject().GetName(), "first");
  EXPECT_STREQ(copyTransform->GetChild(1)->GetGameObject().GetName(), "second");
  EXPECT_NE(copyTransform->GetChild(0), first->GetTransform());
  EXPECT_EQ(copyTransform->GetChild(1)->GetParent(), copyTransform);
  // The one child is still the source root. A copy attached beside its source would make this 2.
  EXPECT_EQ(grandparent->GetTransform()->GetChildCount(), 1) << "ancestors are not copied";
}

TEST_F(CloneObjectTest, ACopiedRectTransformTreeIsARootWithItsOwnChildrenAndItsRectData) {
  GameObject* father = Make("father", {kRectTransformClassID});
  GameObject* root = Make("root", {kRectTransformClassID});
  GameObject* child = Make("child", {kRectTransformClassID});
  auto* rootRect = static_cast<RectTransform*>(root->GetTransform());
  // The source needs a father of its own; otherwise a null parent on the copy would prove nothing.
  rootRect->SetParent(father->GetTransform(), 0);
  child->GetTransform()->SetParent(rootRect, 0);
  rootRect->SetAnchorMin(Vector2f(0, 1));
  rootRect->SetSizeDelta(Vector2f(30, 40));

  auto* copy = static_cast<GameObject*>(CloneObject(*root));
  ASSERT_NE(copy, nullptr);
  auto* copyRect = static_cast<RectTransform*>(copy->GetTransform());
  EXPECT_EQ(copyRect->GetParent(), nullptr) << "not the source's father, whose children it is not among";
  EXPECT_EQ(copyRect->GetAnchorMin(), Vector2f(0, 1));
  EXPECT_EQ(copyRect->GetSizeDelta(), Vector2f(30, 40));
  ASSERT_EQ(copyRect->GetChildCount(), 1);
  EXPECT_NE(copyRect->GetChild(0), child->GetTransform());
  EXPECT_EQ(copyRect->GetChild(0)->GetParent(), copyRect);
  EXPECT_EQ(rootRect->GetChildCount(), 1) << "the source keeps its own child";

  // Parented to the source's father, the copy is among its children.
  copyRect->SetParent(father->GetTransform(), 0);
  // The source root holds index 0, so the copy is appended after it.
  ASSERT_EQ(father->GetTransform()->GetChildCount(), 2);
  EXPECT_EQ(father->GetTransform()->GetChild(1), copyRect);
}

TEST_F(CloneObjectTest, ReferencesInsideTheTreeAreRemappedAndOutsideOnesKept) {
  RefAsset* asset = NewAsset("shared");
  GameObject* root = Make("root");
  GameObject* child = Make("child");
  child->GetTransform()->SetParent(root->GetTransform());
  auto* toChild = Add<RefHolder>(root);
  // This target lies inside the cloned tree, while the asset held by the child's component lies
  // outside it. The two references must come out differently.
  toChild->m_Target = child->GetTransform();
  toChild->m_Value = 42;
  auto* toAsset = Add<RefHolder>(child);
  toAsset->m_Target = asset;

  auto* copy = static_cast<GameObject*>(CloneObject(*root));
  ASSERT_NE(copy, nullptr);
  auto* copiedToChild = static_cast<RefHolder*>(copy->QueryComponentDerivedFrom(RefHolder::kClassID));
  Transform* copiedChild = copy->GetTransform()->GetChild(0);
  EXPECT_EQ(copiedToChild->m_Value, 42);
  // Comparing IDs tells the copied child from the source child, which has the same name and data
  // but another instance ID.
  EXPECT_EQ(copiedToChild->m_Target.GetInstanceID(), copiedChild->GetInstanceID());
  EXPECT_EQ(&copiedToChild->GetGameObject(), copy);
  auto* copiedToAsset =
      static_cast<RefHolder*>(copiedChild->GetGameObject().QueryComponentDerivedFrom(RefHolder::kClassID));
  EXPECT_EQ(copiedToAsset->m_Target.GetInstanceID(), asset->GetInstanceID());
}

TEST_F(CloneObjectTest, AnAssetOutsideAGameObjectIsCopiedAloneAndRenamedEachTime) {
  RefAsset* asset = NewAsset("Stone");
  asset->m_Value = 7;
  // Flags are set on the source so that zero on the copy shows they were cleared, not merely left
  // at a default.
  asset->SetHideFlags(1 | 32);
  auto* copy = static_cast<RefAsset*>(CloneObject(*asset));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetName(), "Stone(Clone)");
  EXPECT_EQ(copy->m_Value, 7);
  EXPECT_EQ(copy->GetHideFlags(), 0u) << "every clone ends without hide flags";
  // The suffix is appended to whatever name the source has, without looking for an earlier one.
  auto* copyOfCopy = static_cast<RefAsset*>(CloneObject(*copy));
  EXPECT_STREQ(copyOfCopy->GetName(), "Stone(Clone)(Clone)");
}

TEST_F(CloneObjectTest, ClonesAreAwokenOnceAfterCopyingAndPlacedWhenAsked) {
  GameObject* root = Make("root", {RecorderComponent::kClassID, TestBehaviour::kClassID});
  // Drops what building the source recorded, so only the clones' callbacks are compared.
  Journal().clear();
  Object* copy = CloneObjectAtAndFinish(*root, Vector3f(5, 0, 0), Quaternionf(0, 0, 0, 1));
  ASSERT_NE(copy, nullptr);
  // One bucket: ascending source ids, and the behaviour was made after the recorder.
  EXPECT_EQ(JournalText(), "B.Awake4 R.Awake4");
  EXPECT_EQ(static_cast<GameObject*>(copy)->GetTransform()->GetPosition(), Vector3f(5, 0, 0));
  EXPECT_STREQ(copy->GetName(), "root(Clone)");

  Journal().clear();
  CloneRemapTable table(kMemTempAlloc);
  Object* unfinished = CloneObjectAt(*root, Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), table);
  EXPECT_EQ(JournalText(), "") << "not awoken until finished";
  // One entry per copied object: the GameObject, its Transform, the recorder and the behaviour.
  EXPECT_EQ(table.size(), 4u);
  FinishClonedObjects(table);
  EXPECT_EQ(JournalText(), "B.Awake4 R.Awake4");
  EXPECT_TRUE(static_cast<GameObject*>(unfinished)->IsActive());
}

TEST(BlockMemoryCacheWriter, WritesAcrossBlocksAndKeepsOneBlockPastTheEnd) {
  BlockMemoryCacheWriter writer(kMemTempAlloc);
  BlockCacheWriter cursor;
  cursor.Init(&writer);
  uint8_t data[600];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(i * 7);
  // A single write spans three blocks: 256 + 256 + 88 = 600 bytes, so the last block starts at
  // offset 512.
  cursor.WriteBytes(data, sizeof data);
  ASSERT_TRUE(cursor.End());
  EXPECT_EQ(writer.GetFileLength(), 600u);
  EXPECT_EQ(writer.GetBlockCount(), 3u);
  // Blocks locked while the cursor wrote into them have all been released by End.
  EXPECT_EQ(writer.GetLockCount(), 0);
  EXPECT_STREQ(writer.GetPathName().c_str(), "MemoryStream");
  EXPECT_EQ(std::memcmp(writer.GetBlocks()[2], data + 512, 88), 0);
  // Writing again from the start reuses the blocks and drops what is no longer needed.
  cursor.Init(&writer);
  cursor.WriteBytes(data, 10);
  ASSERT_TRUE(cursor.End());
  // Ten bytes fit in the first block, so the other two from the 600-byte write are gone.
  EXPECT_EQ(writer.GetBlockCount(), 1u);
}

}  // namespace
