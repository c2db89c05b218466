// Scroll bars and sliders: stepped and continuous values, the handle and fill anchors for each
// direction, drags, moves along and across the axis, the value-changed events, and a scroll
// view's bars kept in step with its content (and driving it back).
#include <memory>
#include <vector>

#include "Managed/Engine/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Widgets/ScrollRect.h"
#include "Managed/UI/Widgets/Scrollbar.h"
#include "Managed/UI/Widgets/Slider.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;

class UIBarsAndSliders : public UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    m_Time->ResetTime(true);
    SetFrameTimeSource(&m_Time->GetFrameTimeSource());
    CreateScreenManager();
    canvasObject = MakeGameObjectWithComponents("Canvas", "RectTransform", "Canvas", nullptr);
    static_cast<UI::Canvas*>(canvasObject->QueryComponentDerivedFrom(kCanvasClassID))
        ->SetRenderMode(UI::Canvas::kScreenSpaceOverlay);
    MakeEventSystem();
    Pass();
  }
  void TearDown() override {
    Pass();
    SetFrameTimeSource(nullptr);
    UITest::TearDown();
    ReleaseScreenManager();
  }
  static void Pass() { UI::CanvasManager::WillRenderCanvases(); }
  static ::RectTransform* RectOf(::GameObject* object) { return static_cast<::RectTransform*>(object->GetTransform()); }
  static VE::RectTransform* Wrapped(::RectTransform* rect) {
    return static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(rect));
  }
  static VE::GameObject* Wrapped(::GameObject* object) {
    return static_cast<VE::GameObject*>(GetOrCreateScriptingWrapper(object));
  }
  /// A rect at (x, y) of its parent's lower-left corner (of the screen for the canvas's
  /// children), with its lower-left pivot.
  ::GameObject* RectObject(const char* name, ::GameObject* parent, float x, float y, float w, float h) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    ::RectTransform* rect = RectOf(object);
    rect->SetParent((parent ? parent : canvasObject)->GetTransform(), 0);
    rect->SetAnchorMin(Vector2f(0, 0));
    rect->SetAnchorMax(Vector2f(0, 0));
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(w, h));
    if (parent)
      rect->SetAnchoredPosition(Vector2f(x, y));
    else
      rect->SetLocalPosition(Vector3f(x, y, 0));  // canvas space is screen space
    return object;
  }
  /// A stretched child filling its parent.
  ::GameObject* Filling(const char* name, ::GameObject* parent) {
    ::GameObject* object = RectObject(name, parent, 0, 0, 0, 0);
    RectOf(object)->SetAnchorMax(Vector2f(1, 1));
    return object;
  }
  /// A 200 x 20 bar at (0, 0) whose handle fills a track of the bar's size.
  UIC::Scrollbar* Bar(UIC::UIScrollbarDirection direction = UIC::UIScrollbarDirection::LeftToRight, float w = 200,
                      float h = 20, ::GameObject* parent = nullptr) {
    ::GameObject* object = RectObject("Bar", parent, 0, 0, w, h);
    ::GameObject* track = Filling("Track", object);
    handle = Filling("Handle", track);
    auto* bar = Add<UIC::Scrollbar>(Wrapped(object));
    bar->set_direction(direction);
    bar->set_handleRect(Wrapped(RectOf(handle)));
    return bar;
  }
  /// A 200 x 20 slider at (0, 0) with a fill area and a handle area filling it.
  UIC::Slider* MakeSlider() {
    ::GameObject* object = RectObject("Slider", nullptr, 0, 0, 200, 20);
    fill = Filling("Fill", Filling("Fill Area", object));
    handle = Filling("Handle", Filling("Handle Area", object));
    auto* slider = Add<UIC::Slider>(Wrapped(object));
    slider->set_fillRect(Wrapped(RectOf(fill)));
    slider->set_handleRect(Wrapped(RectOf(handle)));
    return slider;
  }
  ES::UIPointerEventData* Pointer(float x, float y) {
    auto* data = RuntimeApi::New<ES::UIPointerEventData>(m_EventSystem);
    data->position = VE::Vector2{x, y};
    data->button = ES::UIPointerButton::Left;
    return data;
  }
  ES::UIAxisEventData* Move(ES::UIMoveDirection direction) {
    auto* data = RuntimeApi::New<ES::UIAxisEventData>(m_EventSystem);
    data->moveDir = direction;
    return data;
  }
  template <class Event>
  std::vector<float>* Record(Event* event) {
    auto* values = new std::vector<float>;
    recorded.emplace_back(values);
    event->AddListener(
        System::MakeCallableDelegate<VE::EventActionOf<float>>([values](float v) { values->push_back(v); }));
    return values;
  }
  static Vector2f AnchorMin(::GameObject* o) { return RectOf(o)->GetAnchorMin(); }
  static Vector2f AnchorMax(::GameObject* o) { return RectOf(o)->GetAnchorMax(); }

  ::GameObject* canvasObject = nullptr;
  ::GameObject* handle = nullptr;
  ::GameObject* fill = nullptr;
  std::vector<std::unique_ptr<std::vector<float>>> recorded;
};

TEST_F(UIBarsAndSliders, StepsRoundTheStoredValueHalfToEven) {
  struct Case {
    int32_t steps;
    float stored, read, stepSize;
  };
  const Case cases[] = {
      {5, 0.3f, 0.25f, 0.25f},   // 1.2 steps round to 1
      {5, 0.375f, 0.5f, 0.25f},  // 1.5 rounds to the even 2
      {11, 0.125f, 0.1f, 0.1f},  // 1.25 rounds to 1
      {0, 0.3f, 0.3f, 0.1f},     // continuous
      {1, 0.3f, 0.3f, 0.1f},
  };
  UIC::Scrollbar* bar = Bar();
  for (const Case& c : cases) {
    bar->set_numberOfSteps(c.steps);
    bar->Set(c.stored, false);
    EXPECT_FLOAT_EQ(bar->get_value(), c.read) << c.steps << " steps at " << c.stored;
    EXPECT_FLOAT_EQ(bar->get_stepSize(), c.stepSize) << c.steps;
  }
}

TEST_F(UIBarsAndSliders, ASteppedBarNotifiesAgainForItsUnsteppedValue) {
  UIC::Scrollbar* bar = Bar();
  bar->set_numberOfSteps(5);
  std::vector<float>* values = Record(bar->get_onValueChanged());
  bar->Set(0.3f, true);
  bar->Set(0.3f, true);
  ASSERT_EQ(values->size(), 2u) << "the old unstepped 0.3 is compared with the stepped 0.25";
  EXPECT_FLOAT_EQ((*values)[1], 0.25f);
  bar->Set(-2.0f, true);
  EXPECT_EQ(bar->get_value(), 0.0f) << "clamped";
  bar->Set(0.0f, true);
  EXPECT_EQ(values->size(), 3u) << "no change, no event";
}

TEST_F(UIBarsAndSliders, TheHandleTakesItsShareOfTheTrackForEachDirection) {
  struct Case {
    UIC::UIScrollbarDirection direction;
    float value;
    int axis;
    float min, max;
  };
  const Case cases[] = {
      {UIC::UIScrollbarDirection::LeftToRight, 0.5f, 0, 0.4f, 0.6f},
      {UIC::UIScrollbarDirection::RightToLeft, 0.0f, 0, 0.8f, 1.0f},  // at the right end
      {UIC::UIScrollbarDirection::BottomToTop, 1.0f, 1, 0.8f, 1.0f},
      {UIC::UIScrollbarDirection::TopToBottom, 0.25f, 1, 0.6f, 0.8f},
  };
  for (const Case& c : cases) {
    UIC::Scrollbar* bar = Bar(c.direction);
    bar->Set(c.value, false);
    bar->Set(c.value == 0 ? 0.5f : 0.0f, false);
    bar->Set(c.value, false);
    EXPECT_FLOAT_EQ(AnchorMin(handle)[c.axis], c.min) << int(c.direction);
    EXPECT_FLOAT_EQ(AnchorMax(handle)[c.axis], c.max) << int(c.direction);
    EXPECT_EQ(AnchorMin(handle)[1 - c.axis], 0.0f) << "the other axis spans the track";
    EXPECT_EQ(AnchorMax(handle)[1 - c.axis], 1.0f);
  }
}

TEST_F(UIBarsAndSliders, DraggingTheHandleFollowsThePointer) {
  UIC::Scrollbar* bar = Bar();
  Pass();
  // The handle spans 0..40 of the 200 track at value 0: a press at its centre, dragged by 80.
  bar->OnBeginDrag(Pointer(20, 10));
  EXPECT_FLOAT_EQ(bar->PressOffset().x, 0.0f) << "pressed at the handle's centre";
  bar->OnDrag(Pointer(100, 10));
  EXPECT_FLOAT_EQ(bar->get_value(), 0.5f) << "80 of the 160 the handle can travel";
  bar->set_size(1.0f);
  bar->Set(0.5f, false);
  bar->OnDrag(Pointer(180, 10));
  EXPECT_FLOAT_EQ(bar->get_value(), 0.5f) << "a handle filling the track does not move";
}

TEST_F(UIBarsAndSliders, MovesAlongAnAutomaticBarStepItAndAcrossItNavigate) {
  UIC::Scrollbar* bar = Bar();
  bar->set_numberOfSteps(5);
  bar->Set(0.5f, false);
  bar->OnMove(Move(ES::UIMoveDirection::Right));
  EXPECT_FLOAT_EQ(bar->get_value(), 0.75f);
  bar->OnMove(Move(ES::UIMoveDirection::Left));
  bar->OnMove(Move(ES::UIMoveDirection::Left));
  EXPECT_FLOAT_EQ(bar->get_value(), 0.25f);
  bar->OnMove(Move(ES::UIMoveDirection::Up));
  EXPECT_FLOAT_EQ(bar->get_value(), 0.25f) << "up navigates away";
  EXPECT_EQ(bar->FindSelectableOnLeft(), nullptr);
  UIC::Scrollbar* reversed = Bar(UIC::UIScrollbarDirection::TopToBottom);
  reversed->OnMove(Move(ES::UIMoveDirection::Down));
  EXPECT_FLOAT_EQ(reversed->get_value(), 0.1f) << "down grows a top-to-bottom bar";
}

TEST_F(UIBarsAndSliders, AWholeNumberSliderRoundsHalvesToEven) {
  UIC::Slider* slider = MakeSlider();
  slider->set_maxValue(10);
  slider->set_wholeNumbers(true);
  struct Case {
    float set, stored;
  };
  for (const Case& c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{-2.5f, 0}, Case{12, 10}, Case{7.2f, 7}}) {
    slider->set_value(c.set);
    EXPECT_EQ(slider->get_value(), c.stored) << c.set;
  }
  EXPECT_EQ(slider->get_stepSize(), 1.0f);
  slider->set_wholeNumbers(false);
  EXPECT_FLOAT_EQ(slider->get_stepSize(), 1.0f) << "a tenth of the range";
}

TEST_F(UIBarsAndSliders, SliderDefaultsAndEvents) {
  UIC::Slider* slider = MakeSlider();
  EXPECT_EQ(slider->get_minValue(), 0.0f);
  EXPECT_EQ(slider->get_maxValue(), 1.0f);
  EXPECT_EQ(slider->get_value(), 0.0f);
  EXPECT_EQ(slider->get_direction(), UIC::UISliderDirection::LeftToRight);
  EXPECT_FLOAT_EQ(slider->get_stepSize(), 0.1f);
  std::vector<float>* values = Record(slider->get_onValueChanged());
  slider->set_value(0.8f);
  slider->set_value(0.8f);
  EXPECT_EQ(values->size(), 1u) << "the same value again raises nothing";
  slider->SetValue(0.6f, false);
  EXPECT_EQ(values->size(), 1u) << "silently";
  EXPECT_FLOAT_EQ(slider->get_value(), 0.6f);
  slider->set_maxValue(0.5f);
  ASSERT_EQ(values->size(), 2u) << "lowering the maximum clamps once";
  EXPECT_FLOAT_EQ((*values)[1], 0.5f);
  slider->set_minValue(0.5f);
  EXPECT_EQ(slider->get_normalizedValue(), 0.0f) << "an empty range reads 0";
}

TEST_F(UIBarsAndSliders, RightToLeftFillsFromTheRightAndPlacesTheHandle) {
  UIC::Slider* slider = MakeSlider();
  slider->set_direction(UIC::UISliderDirection::RightToLeft);
  slider->set_value(0.25f);
  EXPECT_FLOAT_EQ(AnchorMin(fill).x, 0.75f);
  EXPECT_FLOAT_EQ(AnchorMax(fill).x, 1.0f);
  EXPECT_EQ(AnchorMin(fill).y, 0.0f);
  EXPECT_EQ(AnchorMax(fill).y, 1.0f);
  EXPECT_FLOAT_EQ(AnchorMin(handle).x, 0.75f);
  EXPECT_FLOAT_EQ(AnchorMax(handle).x, 0.75f);
  slider->set_direction(UIC::UISliderDirection::LeftToRight);
  EXPECT_FLOAT_EQ(AnchorMax(fill).x, 0.25f);
  EXPECT_FLOAT_EQ(AnchorMin(handle).x, 0.25f);
}

TEST_F(UIBarsAndSliders, APressBesideTheHandleJumpsAndOnTheHandleKeepsTheValue) {
  UIC::Slider* slider = MakeSlider();
  Pass();
  slider->OnPointerDown(Pointer(150, 10));
  EXPECT_FLOAT_EQ(slider->get_value(), 0.75f) << "the press point on the 200 wide area";
  slider->OnPointerUp(Pointer(150, 10));
  slider->OnPointerDown(Pointer(150, 10));
  EXPECT_FLOAT_EQ(slider->get_value(), 0.75f) << "pressed on the handle";
  slider->OnDrag(Pointer(50, 10));
  EXPECT_FLOAT_EQ(slider->get_value(), 0.25f);
  slider->OnMove(Move(ES::UIMoveDirection::Right));
  EXPECT_FLOAT_EQ(slider->get_value(), 0.35f) << "a step along an automatic slider";
  slider->OnMove(Move(ES::UIMoveDirection::Down));
  EXPECT_FLOAT_EQ(slider->get_value(), 0.35f) << "across it navigates";
}

TEST_F(UIBarsAndSliders, AScrollViewKeepsItsBarInStepAndTheBarDrivesIt) {
  ::GameObject* view = RectObject("Scroll", nullptr, 0, 0, 100, 100);
  ::GameObject* content = RectObject("Content", view, 0, 0, 100, 400);
  RectOf(content)->SetAnchorMin(Vector2f(0, 1));
  RectOf(content)->SetAnchorMax(Vector2f(0, 1));
  RectOf(content)->SetPivot(Vector2f(0, 1));
  RectOf(content)->SetAnchoredPosition(Vector2f(0, 0));
  auto* scroll = Add<UIC::ScrollRect>(Wrapped(view));
  scroll->set_content(Wrapped(RectOf(content)));
  UIC::Scrollbar* bar = Bar(UIC::UIScrollbarDirection::BottomToTop, 20, 100, view);
  scroll->set_verticalScrollbar(bar);
  Pass();
  EXPECT_FLOAT_EQ(bar->get_size(), 0.25f) << "the view's share of the content";
  EXPECT_FLOAT_EQ(bar->get_value(), 1.0f) << "the top edges aligned";
  bar->set_value(0.0f);
  EXPECT_FLOAT_EQ(Wrapped(RectOf(content))->get_anchoredPosition().y, 300.0f)
      << "the bar scrolled the view to its bottom";
  scroll->set_verticalScrollbar(nullptr);
  bar->set_value(1.0f);
  EXPECT_FLOAT_EQ(Wrapped(RectOf(content))->get_anchoredPosition().y, 300.0f) << "the listener left with the bar";
}

TEST_F(UIBarsAndSliders, AClampedViewCoastingIntoItsEdgeKeepsItsBarAtTheViewsShare) {
  ::GameObject* view = RectObject("Scroll", nullptr, 0, 0, 100, 100);
  ::GameObject* content = RectObject("Content", view, 0, 0, 100, 400);
  RectOf(content)->SetAnchorMin(Vector2f(0, 1));
  RectOf(content)->SetAnchorMax(Vector2f(0, 1));
  RectOf(content)->SetPivot(Vector2f(0, 1));
  RectOf(content)->SetAnchoredPosition(Vector2f(0, 295));  // 5 short of the bottom edge
  auto* scroll = Add<UIC::ScrollRect>(Wrapped(view));
  scroll->set_content(Wrapped(RectOf(content)));
  scroll->set_movementType(UIC::UIMovementType::Clamped);
  UIC::Scrollbar* bar = Bar(UIC::UIScrollbarDirection::BottomToTop, 20, 100, view);
  scroll->set_verticalScrollbar(bar);
  Pass();
  for (int frame = 0; frame <= 3; ++frame) {
    // Coasting on: the first frame's step of about 9.7 crosses the edge and is pulled back.
    if (frame == 1) scroll->set_velocity(VE::Vector2{0, 600});
    Now() = frame / 60.0;
    m_Time->Update();
    scroll->LateUpdate();
  }
  EXPECT_FLOAT_EQ(Wrapped(RectOf(content))->get_anchoredPosition().y, 300.0f) << "held at the edge";
  EXPECT_FLOAT_EQ(bar->get_size(), 0.25f) << "the view's share: the pull-back stretched nothing";
  EXPECT_FLOAT_EQ(bar->get_value(), 0.0f);
}

TEST_F(UIBarsAndSliders, AutoHideAndExpandGivesTheHiddenBarsPlaceToTheView) {
  ::GameObject* scrollObject = RectObject("Scroll", nullptr, 0, 0, 100, 100);
  ::GameObject* viewport = Filling("Viewport", scrollObject);
  ::GameObject* content = RectObject("Content", viewport, 0, 0, 80, 400);
  RectOf(content)->SetAnchorMin(Vector2f(0, 1));
  RectOf(content)->SetAnchorMax(Vector2f(0, 1));
  RectOf(content)->SetPivot(Vector2f(0, 1));
  RectOf(content)->SetAnchoredPosition(Vector2f(0, 0));
  UIC::Scrollbar* horizontal = Bar(UIC::UIScrollbarDirection::LeftToRight, 100, 10, scrollObject);
  UIC::Scrollbar* vertical = Bar(UIC::UIScrollbarDirection::BottomToTop, 10, 100, scrollObject);
  auto* scroll = Add<UIC::ScrollRect>(Wrapped(scrollObject));
  scroll->set_content(Wrapped(RectOf(content)));
  scroll->set_viewport(Wrapped(RectOf(viewport)));
  scroll->set_horizontalScrollbar(horizontal);
  scroll->set_verticalScrollbar(vertical);
  scroll->set_horizontalScrollbarVisibility(UIC::UIScrollbarVisibility::AutoHideAndExpandViewport);
  scroll->set_verticalScrollbarVisibility(UIC::UIScrollbarVisibility::AutoHideAndExpandViewport);
  scroll->set_verticalScrollbarSpacing(2);
  Pass();
  Now() = 0.1;
  m_Time->Update();
  scroll->LateUpdate();
  Pass();
  EXPECT_FALSE(horizontal->get_gameObject()->get_activeSelf()) << "not wider than the view";
  EXPECT_TRUE(vertical->get_gameObject()->get_activeSelf());
  EXPECT_FLOAT_EQ(RectOf(viewport)->GetSizeDelta().x, -12.0f) << "the bar's width and the spacing";
  EXPECT_FLOAT_EQ(RectOf(static_cast<::GameObject*>(horizontal->get_gameObject()->NativePointer()))->GetSizeDelta().x,
                  -12.0f)
      << "the hidden horizontal bar stretched to the same width";
}

}  // namespace
