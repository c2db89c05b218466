#include <gtest/gtest.h>

#include "tests/Runtime/Objects/HierarchyTestSupport.h"

namespace {

class RectTransformTest : public HierarchyTest {
 protected:
  /// A GameObject whose transform is a RectTransform, with a recorder labelled name.
  RectTransform* MakeRect(const char* name, RectTransform* father = nullptr) {
    GameObject* gameObject = Make(name, {kRectTransformClassID, RecorderComponent::kClassID});
    Get<RecorderComponent>(gameObject)->m_Label = name;
    RectTransform* rect = static_cast<RectTransform*>(gameObject->GetTransform());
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
  ExpectRect(child->GetCachedRect(), -100, -50, 200, 100);
  EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 0));

  // Anchored at the father's lower-left corner with the pivot there too.
  child->SetAnchorMax(Vector2f(0, 0));
  child->SetPivot(Vector2f(0, 0));
  child->SetSizeDelta(Vector2f(10, 20));
  EXPECT_EQ(child->GetLocalPosition(), Vector3f(-100, -50, 0));
  ExpectRect(child->GetCachedRect(), 0, 0, 10, 20);
}

TEST_F(RectTransformTest, NearlyEqualLayoutValuesChangeNothing) {
  RectTransform* rect = MakeRect("R");
  rect->SetAnchoredPosition(Vector2f(5, 5));
  EXPECT_EQ(rect->GetLocalPosition(), Vector3f(5, 5, 0));
  rect->SetAnchoredPosition(Vector2f(5.00007f, 5));
  EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(5, 5));
  EXPECT_TRUE(FloatsNearlyEqual(Vector2f(1e6f, 0), Vector2f(1e6f + 0.5f, 0)));
  EXPECT_FALSE(FloatsNearlyEqual(Vector2f(0, 0), Vector2f(0, 9e-5f)));
}

TEST_F(RectTransformTest, DirectLocalPositionChangeMovesTheAnchoredPosition) {
  RectTransform* rect = MakeRect("R");
  rect->SetAnchoredPosition(Vector2f(1, 2));
  rect->SetLocalPosition(Vector3f(11, 22, 3));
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
  EXPECT_EQ(JournalText(), "C.OnRectTransformDimensionsChange F.OnRectTransformDimensionsChange");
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
  moved->SetSizeDelta(Vector2f(-20, 10));
  const RectTransform::Rect before = moved->GetCachedRect();
  const Vector3f position = moved->GetPosition();

  ASSERT_TRUE(moved->SetParent(second, kWorldPositionStays));
  const RectTransform::Rect after = moved->GetCachedRect();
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
  EXPECT_EQ(JournalText(), "R.OnRectTransformRemoved C.OnRectTransformRemoved");
  (void)child;
}

}  // namespace
