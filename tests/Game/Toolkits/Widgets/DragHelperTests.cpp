// The drag helpers: the dragged object's press filters, its first zero step, its axis factors,
// wheel momentum and whole-unit placement in the panel's parent; the draggable camera's error
// without a root, its swallowed first step and its wheel; the resize handle's limits.
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragObject.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragResizeWidget.h"
#include "Game/Toolkits/Widgets/Interaction/UIDraggableCamera.h"
#include "tests/Game/Toolkits/Widgets/DragTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using Tarq::UIDraggableCamera;
using Tarq::UIDragObject;

// Calls the handlers of the drag object, the draggable camera with its forwarder, and the resize
// handle directly, then compares positions, sizes and stored momentum. The pointer's place comes
// from PointAt, which has to run before the handler that should see it. The base fixture maps one
// pixel to one world unit, so pointer distances can be read as travel. Pointer id and time scale
// are shared state that a test may change and the base TearDown puts back.
class DragHelperTest : public DragTest {
 protected:
  UIDragObject* NewDragObject(VE::Transform* target) {
    UIDragObject* drag = NewObject("Handle")->AddComponentGeneric<UIDragObject>();
    // Assigned before OnEnable, so enabling already sees the target. Null is accepted, for the
    // test of a handle that has none.
    drag->target = target;
    drag->OnEnable();
    return drag;
  }
};

TEST_F(DragHelperTest, SecondaryButtonsAndANearlyStoppedGameDoNotPress) {
  struct Case {
    int32_t pointer;
    float timeScale;
    bool pressed;
  };
  // With the left button, 0.005 is refused while 0 and 0.01 both press: a fully paused game can
  // still be dragged, and only a scale just above zero blocks it.
  const Case cases[] = {{-2, 1.0f, false}, {-3, 1.0f, false}, {-1, 0.005f, false},
                        {-1, 0.0f, true},  {-1, 1.0f, true},  {0, 0.01f, true}};
  for (const Case& c : cases) {
    UIDragObject* drag = NewDragObject(NewObject("Target")->get_transform());
    UICamera::currentPointerId = c.pointer;
    m_Time->SetTimeScale(c.timeScale);
    drag->OnPress(true);
    EXPECT_EQ(drag->pressed, c.pressed) << "pointer " << c.pointer << " time scale " << c.timeScale;
  }
  // The last case left a pointer and time scale that do press, so the missing target is the only
  // reason left for the refusal.
  UIDragObject* without = NewDragObject(nullptr);
  without->OnPress(true);
  EXPECT_FALSE(without->pressed);
}

TEST_F(DragHelperTest, TheFirstStepIsZeroThenTheTargetFollowsOnItsAxes) {
  VE::Transform* target = NewObject("Target")->get_transform();
  UIDragObject* drag = NewDragObject(target);
  drag->dragMovement = VE::Vector3{1.0f, 0.0f, 0.0f};
  drag->OnPress(true);
  PointAt(10.0f, 10.0f);
  // The pointer has already travelled 10 units, but the first step after a press counts as zero.
  // Later travel is measured from here.
  drag->OnDrag(VE::Vector2{10.0f, 10.0f});
  EXPECT_EQ(target->get_position().x, 0.0f) << "the first step after the press";
  PointAt(30.0f, 40.0f);
  drag->OnDrag(VE::Vector2{20.0f, 30.0f});
  // From 10 to 30 gives 20 on x; the 30 units of travel on y are multiplied by 0.
  EXPECT_NEAR(target->get_position().x, 20.0f, 1e-4f);
  EXPECT_EQ(target->get_position().y, 0.0f) << "the y factor is 0";
  EXPECT_EQ(UICamera::currentPointer.Get()->clickMode, UICamera::ClickMode::ClickIfStill);
  // Momentum: lerp(0, 0 + 20 x 0.35, 0.67).
  EXPECT_NEAR(drag->mMomentum.x, 20.0f * 0.35f * 0.67f, 1e-4f);
  // The press was made with id -1. If pointer 3 were obeyed, the target would move 60 further, to
  // 80.
  UICamera::currentPointerId = 3;
  PointAt(90.0f, 40.0f);
  drag->OnDrag(VE::Vector2{60.0f, 0.0f});
  EXPECT_NEAR(target->get_position().x, 20.0f, 1e-4f) << "another pointer does not drag";
  UICamera::currentPointerId = -1;
  drag->OnPress(false);
  EXPECT_FALSE(drag->pressed);
}

TEST_F(DragHelperTest, InAPanelTheTargetLandsOnWholeUnitsHalvesToEven) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  VE::Transform* target = NewObject("Content", panel->get_transform())->get_transform();
  UIDragObject* drag = NewDragObject(target);
  drag->panelRegion = panel;
  // Both values are exact halves: 10.5 goes down to 10 and 11.5 up to 12, the even neighbour each
  // time.
  drag->Move(VE::Vector3{10.5f, 11.5f, 0.25f});
  EXPECT_EQ(target->get_localPosition().x, 10.0f);
  EXPECT_EQ(target->get_localPosition().y, 12.0f);
  EXPECT_EQ(target->get_localPosition().z, 0.25f) << "z is not rounded";
  // The sum runs on the unrounded 10.5 + 0.5 = 11. Starting from the rounded 10 would give 10.5,
  // which rounds back to 10.
  drag->Move(VE::Vector3{0.5f, 0.5f, 0.0f});
  EXPECT_EQ(target->get_localPosition().x, 11.0f) << "the unrounded target position carries on";
  EXPECT_EQ(target->get_localPosition().y, 12.0f);
  // The moves left z at 0.25; cancelling brings it to 0 as well.
  drag->CancelMovement();
  EXPECT_EQ(target->get_localPosition().z, 0.0f);
}

TEST_F(DragHelperTest, AWheelStepQueuesScrollMomentum) {
  UIDragObject* drag = NewDragObject(NewObject("Target")->get_transform());
  drag->scrollMomentum = VE::Vector3{0.0f, 1.0f, 0.0f};
  // One wheel step adds -0.05 times the momentum factor, so only y, with factor 1, changes.
  drag->OnScroll(1.0f);
  EXPECT_EQ(drag->mScroll.x, 0.0f);
  EXPECT_FLOAT_EQ(drag->mScroll.y, -0.05f);
  EXPECT_EQ(drag->mScroll.z, 0.0f);
  drag->legacyScrollFactor = 2.0f;
  // Enabling converts the legacy factor: 2 times the default drag movement of 1 on x gives 2. The
  // factor is then cleared, so a later enable has nothing left to convert.
  drag->OnEnable();
  EXPECT_EQ(drag->scrollMomentum.x, 2.0f) << "the legacy factor times the drag movement";
  EXPECT_EQ(drag->legacyScrollFactor, 0.0f);
}

TEST_F(DragHelperTest, DraggableCameraWithoutRootComplainsAndStops) {
  UIDraggableCamera* camera;
  {
    // The capture has to exist before the component is added, because the complaint is logged
    // while adding it.
    LogCapture log;
    camera = m_Camera->get_gameObject()->AddComponentGeneric<UIDraggableCamera>();
    EXPECT_NE(log.Text().find("Eye needs the 'Root For Bounds' parameter to be set"), std::string::npos) << log.Text();
  }
  EXPECT_FALSE(camera->get_enabled());
  camera->rootForBounds = NewObject("Root")->get_transform();
  camera->set_enabled(true);
  camera->scrollWheelFactor = 1.0f;
  // Steps of +1 and -1 would cancel to 0 if they were summed; the result of -1 shows that the
  // first was dropped.
  camera->Scroll(1.0f);
  camera->Scroll(-1.0f);
  EXPECT_EQ(camera->scroll, -1.0f) << "a change of sign starts afresh";
  camera->Press(true);
  const VE::Vector3 start = m_Camera->get_transform()->get_localPosition();
  camera->Drag(VE::Vector2{10.0f, 0.0f});
  EXPECT_EQ(m_Camera->get_transform()->get_localPosition().x, start.x) << "the first step is swallowed";
  camera->Drag(VE::Vector2{10.0f, 5.0f});
  EXPECT_EQ(m_Camera->get_transform()->get_localPosition().x, start.x - 10.0f) << "the camera moves against the finger";
  EXPECT_EQ(m_Camera->get_transform()->get_localPosition().y, start.y - 5.0f);
}

TEST_F(DragHelperTest, DragCameraForwardsToTheCameraAbove) {
  UIDraggableCamera* camera;
  {
    // Adding the component without a root logs an error again; here it is only kept out of the
    // test's output.
    LogCapture log;
    camera = m_Camera->get_gameObject()->AddComponentGeneric<UIDraggableCamera>();
  }
  camera->rootForBounds = NewObject("Root")->get_transform();
  camera->set_enabled(true);
  camera->scrollWheelFactor = 2.0f;
  VE::GameObject* button = NewObject("Button", m_Camera->get_transform());
  // The button hangs below the camera, so the forwarder finds the draggable camera by itself when
  // it is added.
  auto* forwarder = button->AddComponentGeneric<Tarq::UIDragCamera>();
  EXPECT_EQ(forwarder->draggableCamera, camera);
  forwarder->OnScroll(1.0f);
  EXPECT_EQ(camera->scroll, 2.0f);
  // The handler is still called directly, so the forwarder has to check its own enabled state; the
  // total stays at 2.
  forwarder->set_enabled(false);
  forwarder->OnScroll(1.0f);
  EXPECT_EQ(camera->scroll, 2.0f);
}

TEST_F(DragHelperTest, ResizeHandleStopsAtTheMinimumSize) {
  Tarq::UIPanel* panel = NewPanel("Panel");
  Tarq::UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(2, 2), 0, 200, 200);
  // With the pivot at the top left and the object at the origin, the widget spans (0, 0) to (200,
  // -200). The pointer below starts on its bottom right corner.
  widget->pivot = Tarq::UIWidget::Pivot::TopLeft;
  auto* handle = NewObject("Handle")->AddComponentGeneric<Tarq::UIDragResizeWidget>();
  handle->target = widget;
  PointAt(200.0f, -200.0f);
  handle->OnDragStart();
  ASSERT_TRUE(handle->dragging);
  PointAt(250.0f, -230.0f);
  // The step passed in is empty: the size follows the pointer's position since the drag start. 50
  // to the right gives width 250, 30 down gives height 230.
  handle->OnDrag(VE::Vector2{});
  EXPECT_EQ(widget->GetWidth(), 250);
  EXPECT_EQ(widget->GetHeight(), 230);
  // 700 to the left and 700 up would make both sizes 200 - 700 = -500; they stop at 100.
  PointAt(-500.0f, 500.0f);
  handle->OnDrag(VE::Vector2{});
  EXPECT_EQ(widget->GetWidth(), 100);
  EXPECT_EQ(widget->GetHeight(), 100);
  handle->OnDragEnd();
  EXPECT_FALSE(handle->dragging);
}

}  // namespace
}  // namespace widget_toolkit_tests
