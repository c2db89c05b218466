// The on-screen controls in a GUI pass: the knob's rectangle, the GUI colour and depth they
// leave, and the reserved areas they keep in the gesture manager (a mouse-move event, which draws
// nothing, so no graphics device is needed).
#include <gc/gc.h>

#include "Game/Toolkits/Touch/TouchButton.h"
#include "Game/Toolkits/Touch/VirtualJoystick.h"
#include "Managed/Engine/GUI.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Player/InputEvent.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"
#include "tests/Runtime/IMGUI/GUITestEvents.h"

namespace touch_toolkit_tests {
namespace {
using TK::TouchButton;
using TK::VirtualJoystick;

class ControlDrawing : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    CreateIMGUIModule();
    m_WasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    NewManager();
    m_Stick = RuntimeApi::New<VE::GameObject>(MakeManagedString("Stick"))->AddComponentGeneric<VirtualJoystick>();
    m_Stick->areaTexture = RuntimeApi::New<VE::Texture2D>(8, 8);
    m_Stick->touchTexture = RuntimeApi::New<VE::Texture2D>(8, 8);
    m_Button = RuntimeApi::New<VE::GameObject>(MakeManagedString("Fire"))->AddComponentGeneric<TouchButton>();
    m_Button->activeTexture = RuntimeApi::New<VE::Texture2D>(100, 50);
    m_Button->set_NormalTexture(RuntimeApi::New<VE::Texture2D>(100, 50));
    Frame({});
  }
  void TearDown() override {
    SetPlayModeActive(m_WasPlaying);
    TouchToolkitTest::TearDown();
    DestroyIMGUIModule();
  }
  /// Both controls' OnGUI in one mouse-move event.
  void Pass() {
    GUIDisplayState& state = *GetGUIDisplayState(0);
    BeginTestGUIEvent(state, &m_Owner, InputEvent::kMouseMove, 0, 0);
    m_Stick->OnGUI();
    m_Button->OnGUI();
    m_Color = VE::GUI::get_color();
    EndTestGUIEvent(state);
  }
  int32_t Reserved(const VE::Rect& r) {
    int32_t count = 0;
    for (int32_t i = 0; i < m_Manager->reservedVirtualAreas->get_Count(); ++i) {
      const VE::Rect a = m_Manager->reservedVirtualAreas->get_Item(i);
      if (a.x == r.x && a.y == r.y && a.width == r.width && a.height == r.height) ++count;
    }
    return count;
  }

  bool m_WasPlaying = false;
  GUIOwnerState m_Owner;
  VirtualJoystick* m_Stick = nullptr;
  TouchButton* m_Button = nullptr;
  VE::Color m_Color{};
};

TEST_F(ControlDrawing, KnobRectangleFollowsTheKnob) {
  VE::Rect knob = m_Stick->KnobRect();
  EXPECT_FLOAT_EQ(knob.x, 100.0f);
  EXPECT_FLOAT_EQ(knob.y, 608.0f);
  EXPECT_FLOAT_EQ(knob.width, 60.0f);
  m_Stick->joystickTouch = VE::Vector2{50, 20};  // y grows upward: the knob moves up the GUI
  knob = m_Stick->KnobRect();
  EXPECT_FLOAT_EQ(knob.x, 150.0f);
  EXPECT_FLOAT_EQ(knob.y, 588.0f);
}

TEST_F(ControlDrawing, PassesKeepEachRectangleReservedOnce) {
  Pass();
  Pass();
  EXPECT_EQ(Reserved(m_Stick->areaRect), 1);
  EXPECT_EQ(Reserved(m_Button->buttonRect), 1);
  EXPECT_FLOAT_EQ(m_Color.a, 1.0f) << "white after drawing";

  m_Stick->isActivated = false;
  m_Button->isActivated = false;
  Pass();
  EXPECT_EQ(Reserved(m_Stick->areaRect), 0) << "an inactive joystick is drawn faded and not reserved";
  EXPECT_EQ(Reserved(m_Button->buttonRect), 0);
  m_Stick->isActivated = m_Button->isActivated = true;
  Pass();
  m_Stick->isVisible = false;
  m_Button->isEnabled = false;
  Pass();
  EXPECT_EQ(m_Manager->reservedVirtualAreas->get_Count(), 0) << "hidden controls give their rectangles back";
}

TEST_F(ControlDrawing, HiddenDynamicJoystickNeverReserves) {
  SetPlayModeActive(false);
  m_Stick->set_DynamicJoystick(true);
  SetPlayModeActive(true);
  m_Button->isEnabled = false;
  Pass();
  EXPECT_EQ(m_Manager->reservedVirtualAreas->get_Count(), 0);
}

// Idle controls cost the collector nothing in the GUI either: an idle joystick and two idle
// buttons, updated and passed through the GUI each frame, allocate no managed bytes once warm
// (the update alone is checked beside the joystick's own cases).
TEST_F(ControlDrawing, IdleControlsAllocateNothingInTheirGUIPasses) {
  auto* jump = RuntimeApi::New<VE::GameObject>(MakeManagedString("Jump"))->AddComponentGeneric<TouchButton>();
  jump->set_NormalTexture(RuntimeApi::New<VE::Texture2D>(100, 50));
  jump->set_Offset(VE::Vector2{-120, -10});
  const auto run = [&] {
    for (int i = 0; i < 32; ++i) {
      Frame({});
      GUIDisplayState& state = *GetGUIDisplayState(0);
      BeginTestGUIEvent(state, &m_Owner, InputEvent::kMouseMove, 0, 0);
      m_Stick->OnGUI();
      m_Button->OnGUI();
      jump->OnGUI();
      EndTestGUIEvent(state);
    }
  };
  run();  // warm
  GC_gcollect();
  const size_t before = GC_get_total_bytes();
  run();
  EXPECT_EQ(GC_get_total_bytes(), before) << "bytes allocated by idle controls";
}
}  // namespace
}  // namespace touch_toolkit_tests
