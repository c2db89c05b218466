// Scroll views on a canvas: the defaults, the content bounds against the viewport, drags with
// the elastic, clamped and unrestricted edges, the spring back and the inertia after a release,
// the wheel, the normalized positions and the value-changed event.
#include <cmath>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Widgets/ScrollRect.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

class UIScrollRects : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    CreateScreenManager();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    MakeEventSystem();
    Pass();
  }
  void TearDown() override {
    Pass();
    UITest::TearDown();
    ReleaseScreenManager();
  }
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  static ::RectTransform* RectOf(::GameObject* object) { return static_cast<::RectTransform*>(object->GetTransform()); }
  static ::GameObject* RectObject(const char* name, ::GameObject* parent, Vector2f anchor, Vector2f pivot,
                                  Vector2f size) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    ::RectTransform* rect = RectOf(object);
    rect->SetParent(parent->GetTransform(), 0);
    rect->SetAnchorMin(anchor);
    rect->SetAnchorMax(anchor);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(Vector2f(0, 0));
    return object;
  }
  /// A 100 x 100 view at the canvas's origin over a content of the size, hung from the view's
  /// top left by its top left.
  UIC::ScrollRect* MakeScroll(float contentWidth = 100, float contentHeight = 300) {
    ::GameObject* view = RectObject("Scroll", canvasObject, Vector2f(0, 0), Vector2f(0, 0), Vector2f(100, 100));
    ::GameObject* content =
        RectObject("Content", view, Vector2f(0, 1), Vector2f(0, 1), Vector2f(contentWidth, contentHeight));
    contentRect = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(RectOf(content)));
    auto* scroll = Add<UIC::ScrollRect>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(view)));
    scroll->set_content(contentRect);
    Pass();
    return scroll;
  }
  /// The clock at `seconds`, then the scroll view's frame.
  void Tick(UIC::ScrollRect* scroll, double seconds) {
    Now() = seconds;
    m_Time->Update();
    scroll->LateUpdate();
  }
  ES::UIPointerEventData* Pointer(float x, float y) {
    auto* data = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
    data->position = VE::Vector2{x, y};
    data->button = ES::UIPointerButton::Left;
    return data;
  }
  /// A press at (50, 50) dragged by (dx, dy).
  void Drag(UIC::ScrollRect* scroll, float dx, float dy, bool release = true) {
    scroll->OnBeginDrag(Pointer(50, 50));
    scroll->OnDrag(Pointer(50 + dx, 50 + dy));
    if (release) scroll->OnEndDrag(Pointer(50 + dx, 50 + dy));
  }
  float ContentY() { return contentRect->get_anchoredPosition().y; }

  ::GameObject* canvasObject = nullptr;
  VE::RectTransform* contentRect = nullptr;
};

TEST_F(UIScrollRects, DefaultsAreBothAxesElasticWithInertia) {
  UIC::ScrollRect* scroll = MakeScroll();
  EXPECT_TRUE(scroll->get_horizontal());
  EXPECT_TRUE(scroll->get_vertical());
  EXPECT_EQ(scroll->get_movementType(), UIC::UIMovementType::Elastic);
  EXPECT_EQ(scroll->get_elasticity(), 0.1f);
  EXPECT_TRUE(scroll->get_inertia());
  EXPECT_EQ(scroll->get_decelerationRate(), 0.135f);
  EXPECT_EQ(scroll->get_scrollSensitivity(), 1.0f);
  EXPECT_EQ(scroll->get_horizontalScrollbarVisibility(), UIC::UIScrollbarVisibility::Permanent);
  EXPECT_EQ(scroll->get_verticalScrollbarVisibility(), UIC::UIScrollbarVisibility::Permanent);
  EXPECT_EQ(scroll->get_horizontalScrollbarSpacing(), 0.0f);
  EXPECT_EQ(scroll->get_layoutPriority(), -1);
  EXPECT_EQ(scroll->get_preferredWidth(), -1.0f);
}

TEST_F(UIScrollRects, AReleaseAtOneHundredCoastsToAboutThirteenAndAHalfInASecondThenStops) {
  UIC::ScrollRect* scroll = MakeScroll(100, 2000);
  Tick(scroll, 0);
  scroll->set_velocity(VE::Vector2{0, 100});
  const float start = ContentY();
  for (int frame = 1; frame <= 60; ++frame) Tick(scroll, frame / 60.0);
  EXPECT_NEAR(scroll->get_velocity().y, 13.5f, 0.01f) << "0.135 of the velocity is left after a second";
  // The distance is the integral of 100 * 0.135^t over the frames' steps.
  float expected = 0, v = 100;
  for (int frame = 1; frame <= 60; ++frame) {
    v *= std::pow(0.135f, 1.0f / 60.0f);
    expected += v / 60.0f;
  }
  EXPECT_NEAR(ContentY() - start, expected, 0.05f);
  int frame = 61;
  for (; frame < 600 && scroll->get_velocity().y != 0.0f; ++frame) {
    EXPECT_GE(std::fabs(scroll->get_velocity().y), 1.0f);
    Tick(scroll, frame / 60.0);
  }
  EXPECT_EQ(scroll->get_velocity().y, 0.0f) << "snapped to 0 below 1";
  EXPECT_NEAR(frame / 60.0, std::log(0.01) / std::log(0.135), 0.05) << "a hundredth of the velocity after about 2.3 s";
  const float stopped = ContentY();
  Tick(scroll, frame / 60.0 + 0.5);
  EXPECT_EQ(ContentY(), stopped);
}

TEST_F(UIScrollRects, AnElasticOverDragMovesByTheRubberDelta) {
  UIC::ScrollRect* scroll = MakeScroll();
  for (float d : {10.0f, 50.0f, 100.0f, 400.0f}) {
    contentRect->set_anchoredPosition(VE::Vector2{0, 0});
    Drag(scroll, 0, -d);
    const float expected = (1.0f - 1.0f / (0.55f * d / 100.0f + 1.0f)) * 100.0f;
    EXPECT_FLOAT_EQ(-ContentY(), expected) << "over-drag " << d;
    EXPECT_LT(-ContentY(), d);
  }
  EXPECT_FLOAT_EQ(UIC::ScrollRect::RubberDelta(-50, 100), -(1.0f - 1.0f / (0.275f + 1.0f)) * 100.0f);
  EXPECT_EQ(UIC::ScrollRect::RubberDelta(0, 100), 0.0f);
}

TEST_F(UIScrollRects, ReleasedOverDragSpringsBackWithTheElasticity) {
  UIC::ScrollRect* scroll = MakeScroll();
  Tick(scroll, 0);
  Drag(scroll, 0, -50);
  ASSERT_LT(ContentY(), -10.0f);
  scroll->set_velocity(VE::Vector2{0, 0});
  for (int frame = 1; frame <= 6; ++frame) Tick(scroll, frame / 60.0);
  EXPECT_LT(ContentY(), -1.0f) << "a tenth of a second is the smooth time, not the whole return";
  for (int frame = 7; frame <= 60; ++frame) Tick(scroll, frame / 60.0);
  EXPECT_NEAR(ContentY(), 0.0f, 0.01f);
}

TEST_F(UIScrollRects, ClampedAndUnrestrictedEdges) {
  UIC::ScrollRect* scroll = MakeScroll();
  scroll->set_movementType(UIC::UIMovementType::Clamped);
  Drag(scroll, 0, -50);
  EXPECT_EQ(ContentY(), 0.0f) << "clamped at the top";
  Drag(scroll, 0, 500);
  EXPECT_EQ(ContentY(), 200.0f) << "clamped at the bottom";
  scroll->set_movementType(UIC::UIMovementType::Unrestricted);
  contentRect->set_anchoredPosition(VE::Vector2{0, 0});
  Drag(scroll, 0, -50);
  EXPECT_EQ(ContentY(), -50.0f);
}

TEST_F(UIScrollRects, TheWheelDrivesTheOneEnabledAxisByItsDominantDelta) {
  UIC::ScrollRect* scroll = MakeScroll();
  scroll->set_horizontal(false);
  ES::UIPointerEventData* wheel = Pointer(50, 50);
  wheel->scrollDelta = VE::Vector2{3, 1};
  scroll->OnScroll(wheel);
  EXPECT_EQ(ContentY(), 3.0f);
  EXPECT_EQ(contentRect->get_anchoredPosition().x, 0.0f);
  wheel->scrollDelta = VE::Vector2{0, 2};
  scroll->set_scrollSensitivity(2);
  scroll->OnScroll(wheel);
  EXPECT_EQ(ContentY(), -1.0f) << "the wheel's y is inverted";
}

TEST_F(UIScrollRects, NormalizedPositionsPlaceTheContentByItsHiddenLength) {
  UIC::ScrollRect* scroll = MakeScroll();
  EXPECT_FLOAT_EQ(scroll->get_verticalNormalizedPosition(), 1.0f) << "the top edges aligned";
  scroll->set_velocity(VE::Vector2{7, 9});
  scroll->set_verticalNormalizedPosition(0.0f);
  EXPECT_FLOAT_EQ(ContentY(), 200.0f);
  EXPECT_EQ(scroll->get_velocity().y, 0.0f);
  EXPECT_EQ(scroll->get_velocity().x, 7.0f) << "only the axis set";
  scroll->set_velocity(VE::Vector2{7, 9});
  scroll->set_verticalNormalizedPosition(0.00004f);
  EXPECT_FLOAT_EQ(ContentY(), 200.0f) << "within 0.01 units nothing moves";
  EXPECT_EQ(scroll->get_velocity().y, 9.0f);
  scroll->set_verticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(ContentY(), 100.0f);
  EXPECT_FLOAT_EQ(scroll->get_verticalNormalizedPosition(), 0.5f);
}

TEST_F(UIScrollRects, ANarrowCentredContentCountsAsFillingTheView) {
  ::GameObject* view = RectObject("Scroll", canvasObject, Vector2f(0, 0), Vector2f(0, 0), Vector2f(100, 100));
  ::GameObject* content = RectObject("Content", view, Vector2f(0.5f, 1), Vector2f(0.5f, 1), Vector2f(50, 300));
  contentRect = static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(RectOf(content)));
  auto* scroll = Add<UIC::ScrollRect>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(view)));
  scroll->set_content(contentRect);
  EXPECT_EQ(scroll->get_horizontalNormalizedPosition(), 0.0f);
  EXPECT_EQ(scroll->ContentBounds().Size().x, 100.0f);
  EXPECT_EQ(scroll->ContentBounds().Center().x, 50.0f);
  Drag(scroll, 30, 0);
  EXPECT_LT(contentRect->get_anchoredPosition().x, 30.0f) << "pulled past the view's edge, so elastic";
}

TEST_F(UIScrollRects, AFrameWithoutElapsedTimeKeepsTheDragVelocity) {
  UIC::ScrollRect* scroll = MakeScroll(100, 2000);
  Tick(scroll, 0);
  scroll->OnBeginDrag(Pointer(50, 50));
  scroll->OnDrag(Pointer(50, 60));
  Tick(scroll, 1 / 60.0);
  const float v = scroll->get_velocity().y;
  EXPECT_GT(v, 0.0f);
  scroll->OnDrag(Pointer(50, 70));
  Tick(scroll, 1 / 60.0);  // no time passed
  EXPECT_EQ(scroll->get_velocity().y, v);
  EXPECT_FALSE(std::isnan(scroll->get_velocity().x));
}

TEST_F(UIScrollRects, ValueChangedIsRaisedOncePerFrameThatMoved) {
  UIC::ScrollRect* scroll = MakeScroll();
  auto* seen = RuntimeApi::New<System::Collections::Generic::List<VE::Vector2>>();
  scroll->get_onValueChanged()->AddListener(System::MakeCallableDelegate<VE::EventActionOf<VE::Vector2>>(
      [seen](VE::Vector2 position) { seen->Add(position); }));
  Tick(scroll, 0);
  Tick(scroll, 1 / 60.0);
  seen->Clear();
  Tick(scroll, 2 / 60.0);
  EXPECT_EQ(seen->get_Count(), 0) << "nothing moved";
  scroll->set_verticalNormalizedPosition(0.5f);
  Tick(scroll, 3 / 60.0);
  ASSERT_EQ(seen->get_Count(), 1);
  EXPECT_FLOAT_EQ(seen->get_Item(0).y, 0.5f);
  Tick(scroll, 4 / 60.0);
  EXPECT_EQ(seen->get_Count(), 1);
}

TEST_F(UIScrollRects, WithoutContentNothingHappens) {
  ::GameObject* view = RectObject("Scroll", canvasObject, Vector2f(0, 0), Vector2f(0, 0), Vector2f(100, 100));
  auto* scroll = Add<UIC::ScrollRect>(static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(view)));
  EXPECT_FALSE(scroll->IsActive());
  Tick(scroll, 0);
  scroll->OnBeginDrag(Pointer(50, 50));
  EXPECT_FALSE(scroll->Dragging());
  EXPECT_EQ(scroll->ContentBounds().Size().x, 0.0f);
}

}  // namespace
