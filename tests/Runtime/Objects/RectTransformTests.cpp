/*
 * Checks how a rectangle transform derives its rect and local position from anchors, anchored
 * position, size delta and pivot, and how a directly set position flows back into them. Further
 * tests cover the order of notifications, reparenting, reset from a sprite and the serialized
 * form. The fixture builds each object with a recorder component that writes labelled callbacks to
 * a shared journal, which tests clear just before the step they examine. Expected rects are
 * relative to the pivot, so moving an object leaves its rect alone.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/Transfers.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

/// Stands in for the sprite renderer, whose class has no factory in this build.
class StandInSpriteRenderer : public Component {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(StandInSpriteRenderer, Component, kSpriteRendererClassID)

 public:
  StandInSpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
  // Produces the component directly because its class id cannot go through a factory. The instance
  // id then has to be assigned by hand, which is done before attaching.
  static StandInSpriteRenderer* Attach(GameObject& gameObject) {
    StandInSpriteRenderer* renderer =
        static_cast<StandInSpriteRenderer*>(ProduceObject<StandInSpriteRenderer>(kMemBaseObject, kCreateObjectDefault));
    renderer->AssignNewInstanceID();
    gameObject.AttachComponent(*renderer);
    return renderer;
  }
  bool m_HasSprite = false;
};

class RectTransformTest : public HierarchyTest {
 protected:
  /// A GameObject whose transform is a RectTransform, with a recorder labelled name.
  RectTransform* MakeRect(const char* name, RectTransform* father = nullptr) {
    // Asking for the RectTransform class makes it the object's transform, which the cast below
    // relies on.
    GameObject* gameObject = Make(name, {kRectTransformClassID, RecorderComponent::kClassID});
    Get<RecorderComponent>(gameObject)->m_Label = name;
    RectTransform* rect = static_cast<RectTransform*>(gameObject->GetTransform());
    // Flag 0 leaves out kWorldPositionStays, so the child's layout values stay as they are and are
    // applied to the new father.
    if (father) rect->SetParent(father, 0);
    return rect;
  }
  static void ExpectRect(const RectTransform::Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
  }
};

TEST_F(RectTransformTest, DefaultRootRectIsCentredOnThePivot) {
  RectTransform* rect = MakeRect("R");
  // The rect starts at minus pivot times size: -0.5 * 100 = -50 on both axes.
  ExpectRect(rect->GetCachedRect(), -50, -50, 100, 100);
  EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0, 0, 0));
  EXPECT_TRUE(rect->HasTransformChangedReceivers());
}

TEST_F(RectTransformTest, StretchedChildFillsTheFatherAndSitsAtItsCentre) {
  RectTransform* father = MakeRect("F");
  father->SetSizeDelta(Vector2f(200, 100));
  RectTransform* child = MakeRect("C", father);
  child->SetAnchorMin(Vector2f(0, 0));
  child->SetAnchorMax(Vector2f(1, 1));
  child->SetSizeDelta(Vector2f(0, 0));
  // Size is the anchor span times the father's size plus the size delta: 1 * 200 + 0 by 1 * 100 +
  // 0. The centred pivot puts the corner at -100, -50.
  ExpectRect(child->GetCachedRect(), -100, -50, 200, 100);
  EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 0));

  // Anchored at the father's lower-left corner with the pivot there too.
  child->SetAnchorMax(Vector2f(0, 0));
  child->SetPivot(Vector2f(0, 0));
  child->SetSizeDelta(Vector2f(10, 20));
  // The father's rect runs from (-100, -50), and the child's pivot now sits on that corner. With
  // pivot (0, 0) the child's own rect starts at 0, 0.
  EXPECT_EQ(child->GetLocalPosition(), Vector3f(-100, -50, 0));
  ExpectRect(child->GetCachedRect(), 0, 0, 10, 20);
}

TEST_F(RectTransformTest, NearlyEqualLayoutValuesChangeNothing) {
  RectTransform* rect = MakeRect("R");
  rect->SetAnchoredPosition(Vector2f(5, 5));
  EXPECT_EQ(rect->GetLocalPosition(), Vector3f(5, 5, 0));
  // A difference of about 0.00007 at a value of 5 counts as equal, so the setter keeps the old 5.
  rect->SetAnchoredPosition(Vector2f(5.00007f, 5));
  EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(5, 5));
  // The tolerance grows with the values: 0.5 is nothing at a million, while 0.00009 next to zero
  // is a real change.
  EXPECT_TRUE(FloatsNearlyEqual(Vector2f(1e6f, 0), Vector2f(1e6f + 0.5f, 0)));
  EXPECT_FALSE(FloatsNearlyEqual(Vector2f(0, 0), Vector2f(0, 9e-5f)));
}

TEST_F(RectTransformTest, DirectLocalPositionChangeMovesTheAnchoredPosition) {
  RectTransform* rect = MakeRect("R");
  rect->SetAnchoredPosition(Vector2f(1, 2));
  rect->SetLocalPosition(Vector3f(11, 22, 3));
  // The local position moved by (10, 20), so the anchored position goes from (1, 2) to (11, 22).
  // The z value has no place there and stays in the local position only.
  EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(11, 22));
  EXPECT_EQ(rect->GetLocalPosition(), Vector3f(11, 22, 3));
  ExpectRect(rect->GetCachedRect(), -50, -50, 100, 100);
}

TEST_F(RectTransformTest, SizeChangesReachChildrenBeforeTheFather) {
  RectTransform* father = MakeRect("F");
  RectTransform* child = MakeRect("C", father);
  RectTransform* fixed = MakeRect("X", father);
  child->SetAnchorMin(Vector2f(0, 0));
  child->SetAnchorMax(Vector2f(1, 1));
  Journal().clear();
  father->SetSizeDelta(Vector2f(300, 300));
  // The child's entry comes before the father's. X has both anchors at one point, so its size does
  // not depend on the father and it gets no callback.
  EXPECT_EQ(JournalText(), "C.OnRectTransformDimensionsChange F.OnRectTransformDimensionsChange");
  // The stretched child still has its default size delta of 100, so 300 + 100 = 400, with the
  // corner at -0.5 * 400 = -200.
  ExpectRect(child->GetCachedRect(), -200, -200, 400, 400);
  ExpectRect(fixed->GetCachedRect(), -50, -50, 100, 100);

  // A pure move of the father leaves the children alone.
  Journal().clear();
  father->SetAnchoredPosition(Vector2f(7, 7));
  EXPECT_EQ(JournalText(), "");
}

TEST_F(RectTransformTest, ReparentingWithTheWorldPoseKeepsTheWorldRect) {
  RectTransform* first = MakeRect("A");
  first->SetSizeDelta(Vector2f(400, 200));
  first->SetAnchoredPosition(Vector2f(30, -10));
  RectTransform* second = MakeRect("B");
  second->SetSizeDelta(Vector2f(50, 80));
  second->SetAnchoredPosition(Vector2f(-200, 5));
  RectTransform* moved = MakeRect("M", first);
  moved->SetAnchorMin(Vector2f(0, 0));
  moved->SetAnchorMax(Vector2f(1, 0.5f));
  // Under A the size is 400 - 20 = 380 by 0.5 * 200 + 10 = 110. With the same values under B it
  // would be 30 by 50, so keeping the world rect means the layout values must be reworked.
  moved->SetSizeDelta(Vector2f(-20, 10));
  const RectTransform::Rect before = moved->GetCachedRect();
  const Vector3f position = moved->GetPosition();

  ASSERT_TRUE(moved->SetParent(second, kWorldPositionStays));
  const RectTransform::Rect after = moved->GetCachedRect();
  // A small tolerance, because the values are recomputed in floats through the new father.
  EXPECT_NEAR(after.width, before.width, 1e-3f);
  EXPECT_NEAR(after.height, before.height, 1e-3f);
  const Vector3f now = moved->GetPosition();
  EXPECT_NEAR(now.x, position.x, 1e-3f);
  EXPECT_NEAR(now.y, position.y, 1e-3f);
}

TEST_F(RectTransformTest, DestroyingItAloneTellsTheSubtree) {
  // A RectTransform goes on its own when another transform replaces it.
  RectTransform* rect = MakeRect("R");
  RectTransform* child = MakeRect("C", rect);
  Journal().clear();
  rect->Deactivate(kDeactivateDestroyingComponent);
  // Here the removed transform reports first and its child after it, the reverse of the order for
  // size changes.
  EXPECT_EQ(JournalText(), "R.OnRectTransformRemoved C.OnRectTransformRemoved");
  (void)child;
}

TEST_F(RectTransformTest, ResetFollowsTheSpriteOfASpriteRenderer) {
  SetRectTransformSpriteQuery([](Component& renderer, RectTransformSpriteLayout& layout) {
    if (!static_cast<StandInSpriteRenderer&>(renderer).m_HasSprite) return false;
    layout.rectWidth = 64;
    layout.rectHeight = 32;
    layout.pixelsPerUnit = 16;
    layout.boundsMin = Vector2f(-1, -0.5f);
    return true;
  });
  RectTransform* plain = MakeRect("P");
  plain->OnReset();
  EXPECT_EQ(plain->GetSizeDelta(), Vector2f(100, 100)) << "no sprite renderer: nothing to follow";

  RectTransform* rect = MakeRect("R");
  StandInSpriteRenderer* renderer = StandInSpriteRenderer::Attach(*rect->GetGameObjectPtr());
  rect->OnReset();
  // With a renderer but no sprite, the reset falls back to one unit by one, not to the default
  // 100.
  EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1, 1)) << "a renderer without a sprite";
  renderer->m_HasSprite = true;
  rect->OnReset();
  // Pixels over pixels per unit: 64 / 16 = 4 and 32 / 16 = 2.
  EXPECT_EQ(rect->GetSizeDelta(), Vector2f(4, 2));
  // The pivot is the distance from the lower bound to the origin as a share of the size: 1 / 4 and
  // 0.5 / 2, both 0.25.
  EXPECT_EQ(rect->GetPivot(), Vector2f(0.25f, 0.25f));
  SetRectTransformSpriteQuery(nullptr);
}

TEST_F(RectTransformTest, SerializedFormCarriesTheLayoutAndReadsTheOlderPositionName) {
  RectTransform* source = MakeRect("S");
  source->SetAnchorMin(Vector2f(0.1f, 0.2f));
  source->SetAnchorMax(Vector2f(0.3f, 0.4f));
  source->SetAnchoredPosition(Vector2f(5, 6));
  source->SetSizeDelta(Vector2f(7, 8));
  source->SetPivot(Vector2f(0, 1));

  TypeTree tree;
  // The same flag is used for building the tree, writing and reading. The tree has to describe
  // exactly the fields that are in the bytes.
  BuildTypeTreeForObject(*source, tree, kTransferSkipHierarchy);
  EXPECT_STREQ(tree.Root().GetTypeName(), "RectTransform");
  for (const char* field : {"m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot"}) {
    TypeTreeIterator node = tree.Root().FindPath(field);
    ASSERT_TRUE(node) << field;
    EXPECT_STREQ(node.GetTypeName(), "Vector2f") << field;
    // Masked, so other flags on the field do not matter.
    EXPECT_EQ(node.Node().m_MetaFlag & kMetaCompactValue, kMetaCompactValue) << field;
  }
  EXPECT_TRUE(tree.Root().FindPath("m_LocalPosition")) << "the Transform part comes first";

  // Data of an older layout that stored the anchored position as "m_Position".
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*source, buffer, kTransferSkipHierarchy));
  // Only the name in the tree changes, not the bytes. The reader must now match "m_Position" to
  // the anchored position, or the copy would keep its default.
  tree.SetName(tree.Root().FindPath("m_AnchoredPosition"), "m_Position");
  RectTransform* copy = static_cast<RectTransform*>(
      CreateObjectFromClassID(kRectTransformClassID, 0, kMemBaseObject, kCreateObjectDefault));
  MemoryCacheReader reader(buffer);
  SafeReadTransfer transfer;
  transfer.SetupReading(tree, &reader, 0, buffer.size(), kTransferSkipHierarchy);
  copy->TransferSafeRead(transfer);
  transfer.FinishReading();
  EXPECT_EQ(copy->GetAnchorMin(), Vector2f(0.1f, 0.2f));
  EXPECT_EQ(copy->GetAnchorMax(), Vector2f(0.3f, 0.4f));
  EXPECT_EQ(copy->GetAnchoredPosition(), Vector2f(5, 6));
  EXPECT_EQ(copy->GetSizeDelta(), Vector2f(7, 8));
  EXPECT_EQ(copy->GetPivot(), Vector2f(0, 1));
  // Reading fills in the layout values only. The rect is compared after this call, which completes
  // the load.
  copy->OnLoadComplete(kLoadCompleteAfterFileLoad);
  const RectTransform::Rect& expected = source->GetCachedRect();
  ExpectRect(copy->GetCachedRect(), expected.x, expected.y, expected.width, expected.height);
}

}  // namespace
