// The event camera: its camera list in depth order, notifications and their nesting limit,
// the raycast to the widget under a touch (cameras from the top, widget depth within one, the
// visibility filter), and touch presses, clicks, drags and long presses in their order.
//
// Sections: The fixture; The camera list, notifications and raycasts; Touches: presses, clicks,
// drags and long presses; The mouse, keys and the controller; Hits on two-dimensional cameras and
// by alpha; Counts, the cursor, the mouse as a touch and the controller's target; The debug
// overlay; Pointer rays and casts, allocations and damaged stored values.
#include <gc.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/TarqDebug.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIPopupList.h"
#include "Managed/Engine/Physics2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Physics.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "tests/Game/Toolkits/Widgets/DrawingTestSupport.h"
#include "tests/Game/Toolkits/Widgets/InputTestClasses.h"
#include "tests/TestSupport/LogCapture.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICamera;
using WidgetToolkitTests::EventRecorder;

// --- The fixture ---------------------------------------------------------------------------------

struct FakeTouch {
  int32_t id, phase;
  float x, y;
  int32_t taps = 1;
};

class UICameraTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    Clock() = 100.0;
    SetTimeSinceStartupClock(&ReadClock);
    m_Time->ResetTime(true);
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
    // Cameras draw to the test screen.
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TestScreen::width;
      height = TestScreen::height;
      return true;
    });
    ResetStatics();
    UICamera::touchCountHook =
        System::MakeCallableDelegate<UICamera::TouchCountQuery>([this] { return int32_t(m_Touches.size()); });
    UICamera::touchHook = System::MakeCallableDelegate<UICamera::TouchRecordQuery>([this](int32_t index) {
      const FakeTouch& t = m_Touches[size_t(index)];
      UICamera::Touch touch{};
      touch.fingerId = t.id;
      touch.phase = t.phase;
      touch.position = VE::Vector2{t.x, t.y};
      touch.tapCount = t.taps;
      return touch;
    });
    EventRecorder::eventLog = S("");
  }
  void TearDown() override {
    ResetStatics();
    SetCameraScreenSizeQuery(nullptr);
    SetTimeSinceStartupClock(nullptr);
    DrawingTest::TearDown();
  }
  static void ResetStatics() {
    UICamera::cameraList->Clear();
    UICamera::activeTouches->Clear();
    UICamera::activeTouchIds->Clear();
    UICamera::touchCountHook = nullptr;
    UICamera::touchHook = nullptr;
    UICamera::hovered = nullptr;
    UICamera::selected = nullptr;
    UICamera::defaultReceiver = nullptr;
    UICamera::observerObject = nullptr;
    UICamera::onClick = nullptr;
    UICamera::onPress = nullptr;
    UICamera::onSelect = nullptr;
    UICamera::currentPointer = nullptr;
    UICamera::notifyDepth = 0;
    UICamera::nextAxisTime = 0.0f;
    UICamera::keyDownQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyDown>(nullptr);
    UICamera::keyUpQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyUp>(nullptr);
    UICamera::axisQuery = MakeDelegate<UICamera::AxisQuery, &UICamera::DefaultAxis>(nullptr);
    UICamera::anyKeyDownQuery = nullptr;
    // Each case has its own object model: no object of an earlier case may stay referenced.
    for (size_t i = 0; i < 3; ++i) (*UICamera::mousePointers)[i] = RuntimeApi::New<UICamera::MouseOrTouch>();
    UICamera::controllerPointer = RuntimeApi::New<UICamera::MouseOrTouch>();
    UICamera::tooltipObject = nullptr;
    UICamera::tooltipDueTime = 0.0f;
    UICamera::lastHitObject = nullptr;
    UICamera::currentEventCamera = nullptr;
    UICamera::currentRenderCamera = nullptr;
    UICamera::lastRaycastHit = VE::RaycastHit{};
    UICamera::keyHeldQuery = MakeDelegate<UICamera::KeyQuery, &UICamera::DefaultKeyHeld>(nullptr);
    UICamera::selectionHasInputFlag = false;
    UICamera::controllerPausedFlag = false;
    UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
    Tarq::UIPopupList::current = nullptr;
    Tarq::UIPopupList::dropDown = nullptr;
    Tarq::UIPopupList::closingEndTime = 0.0f;
    Tarq::TarqDebug::instance = nullptr;
    Tarq::TarqDebug::showRaycastInfo = false;
    Tarq::TarqDebug::Clear();
  }
  /// An enabled event camera of `depth`, orthographic with one world unit per screen pixel and
  /// the screen centre at the world origin, looking along +z.
  UICamera* NewEventCamera(const char* name, float depth, UICamera::EventKind kind = UICamera::EventKind::Ui3D) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    VE::Camera* camera = object->AddComponentGeneric<VE::Camera>();
    camera->set_orthographic(true);
    camera->set_orthographicSize(float(TestScreen::height) / 2.0f);
    camera->set_nearClipPlane(-100.0f);
    camera->set_farClipPlane(100.0f);
    camera->set_depth(depth);
    auto* eventCamera = object->AddComponentGeneric<UICamera>();
    eventCamera->eventKind = kind;
    if (!UICamera::cameraList->Contains(eventCamera)) eventCamera->OnEnable();
    return eventCamera;
  }
  /// A box of `size` pixels centred on screen offset (x, y) from the centre, with a recorder.
  static VE::GameObject* NewButton(const char* name, float x, float y, float size = 100.0f,
                                   VE::Transform* parent = nullptr) {
    auto* object = RuntimeApi::New<VE::GameObject>(S(name));
    if (parent) object->get_transform()->SetParent(parent, false);
    object->get_transform()->set_position(VE::Vector3{x, y, 0.0f});
    auto* box = object->AddComponentGeneric<VE::BoxCollider>();
    box->set_size(VE::Vector3{size, size, 1.0f});
    object->AddComponentGeneric<EventRecorder>();
    return object;
  }
  static float ScreenX(float x) { return float(TestScreen::width) / 2.0f + x; }
  static float ScreenY(float y) { return float(TestScreen::height) / 2.0f + y; }
  /// One event pass with these touches (screen offsets from the centre).
  void Pass(UICamera* handler, std::vector<FakeTouch> touches) {
    for (FakeTouch& t : touches) {
      t.x = ScreenX(t.x);
      t.y = ScreenY(t.y);
    }
    m_Touches = std::move(touches);
    handler->RunEventPass();
  }
  /// The pointer of a touch id made before its first pass, with its last click long ago.
  static void FreshTouch(int32_t id) {
    UICamera::GetOrCreateTouchPointer(id, true)->lastClickTime = RealTimeNow() - 10.0f;
  }
  static float RealTimeNow() { return Tarq::RealTimeClock::GetTime(); }
  static std::string Log() { return RuntimeApi::StringToUTF8(EventRecorder::eventLog); }
  static void ClearLog() { EventRecorder::eventLog = S(""); }
  static VE::GameObject* HitAt(float x, float y) {
    if (!UICamera::RaycastScreenPoint(VE::Vector3{ScreenX(x), ScreenY(y), 0.0f})) return nullptr;
    return UICamera::lastHitObject;
  }

  static double& Clock() {
    static double seconds = 0;
    return seconds;
  }
  static double ReadClock() { return Clock(); }
  /// One mouse frame at `seconds`: the pointer at screen offset (x, y), button 0 held or not.
  void MouseFrame(UICamera* handler, double seconds, float x, float y, bool held) {
    Clock() = seconds;
    m_Time->Update();
    m_Input->SetMousePosition(Vector2f(ScreenX(x), ScreenY(y)));
    m_Input->SetKeyState(323, held);
    m_Touches.clear();
    handler->RunEventPass();
    m_Input->NextFrame();
  }

  std::vector<FakeTouch> m_Touches;
  InputManager* m_Input = nullptr;
};

// --- The camera list, notifications and raycasts -------------------------------------------------

TEST_F(UICameraTest, CameraListRunsFromTheHighestDepthAndKeepsEnablingOrder) {
  UICamera* low = NewEventCamera("Low", 1.0f);
  UICamera* high = NewEventCamera("High", 5.0f);
  UICamera* equal = NewEventCamera("Equal", 5.0f);
  ASSERT_EQ(UICamera::cameraList->size, 3);
  EXPECT_EQ((*UICamera::cameraList->buffer)[0], high);
  EXPECT_EQ((*UICamera::cameraList->buffer)[1], equal) << "equal depths keep the order they were enabled in";
  EXPECT_EQ((*UICamera::cameraList->buffer)[2], low);
  EXPECT_EQ(UICamera::GetFirstCamera(), high);
  EXPECT_EQ(UICamera::GetEventHandler(), high);
  high->set_enabled(false);
  EXPECT_EQ(UICamera::GetEventHandler(), equal) << "a disabled camera does not handle events";
  high->OnDisable();
  EXPECT_EQ(UICamera::cameraList->size, 2);
  EXPECT_FALSE(UICamera::cameraList->Contains(high));
}

// Damaged data can leave an event camera on an object without its camera (the list is sorted by
// the cameras' depths): it logs its object once, is disabled and stays out of the list.
TEST_F(UICameraTest, AnEventCameraWithoutItsCameraIsDisabledWithOneLineAndStaysOutOfTheList) {
  UICamera* low = NewEventCamera("Low", 1.0f);
  LogCapture log;
  auto* parent = RuntimeApi::New<VE::GameObject>(S("Root"));
  auto* object = RuntimeApi::New<VE::GameObject>(S("Lacking"));
  object->get_transform()->SetParent(parent->get_transform(), false);
  auto* lacking = object->AddComponentGeneric<UICamera>();
  if (lacking->get_enabled()) lacking->OnEnable();
  EXPECT_FALSE(lacking->get_enabled());
  EXPECT_EQ(log.Count("Tarq.UICamera on Root/Lacking lacks its Camera: the behaviour is disabled"), 1u);
  EXPECT_FALSE(UICamera::cameraList->Contains(lacking));
  UICamera* high = NewEventCamera("High", 5.0f);
  ASSERT_EQ(UICamera::cameraList->size, 2) << "the cameras enabled after it sort as before";
  EXPECT_EQ((*UICamera::cameraList->buffer)[0], high);
  EXPECT_EQ((*UICamera::cameraList->buffer)[1], low);
  EXPECT_EQ(log.Count("lacks its"), 1u);
}

TEST_F(UICameraTest, NotificationsNestElevenDeepAndSkipInactiveTargets) {
  VE::GameObject* target = NewButton("Target", 0, 0);
  auto* recorder = target->GetComponentGeneric<EventRecorder>();
  EventRecorder::resends = 0;
  // Resend sends "Resend" to itself from inside each delivery: depths 0 to 10 are delivered.
  UICamera::Notify(target, S("Resend"), nullptr);
  EXPECT_EQ(EventRecorder::resends, 11);
  EXPECT_EQ(UICamera::notifyDepth.Get(), 0);
  // A disabled behaviour of an active object still receives it.
  recorder->set_enabled(false);
  UICamera::Notify(target, S("OnClick"), nullptr);
  EXPECT_EQ(Log(), "OnClick to Target\n");
  recorder->set_enabled(true);
  // An inactive target gets nothing, and the observer no copy.
  VE::GameObject* observer = NewButton("Observer", 500, 500);
  UICamera::observerObject = observer;
  ClearLog();
  target->SetActive(false);
  UICamera::Notify(target, S("OnClick"), nullptr);
  EXPECT_EQ(Log(), "");
  target->SetActive(true);
  UICamera::Notify(target, S("OnClick"), nullptr);
  EXPECT_EQ(Log(), "OnClick to Target\nOnClick to Observer\n");
}

TEST_F(UICameraTest, RaycastTriesTheTopCameraFirstAndSortsByWidgetDepth) {
  NewEventCamera("Eye", 0.0f);
  // Plain colliders (no widgets) at one point: the engine's first hit among equal depths.
  VE::GameObject* a = NewButton("A", 0, 0);
  VE::GameObject* far = NewButton("Far", 300, 0);
  EXPECT_EQ(HitAt(0, 0), a);
  EXPECT_EQ(HitAt(300, 0), far);
  EXPECT_EQ(HitAt(-300, 0), nullptr);
  // Outside every viewport nothing is hit, and the pointer falls back to the default receiver.
  VE::GameObject* fallback = RuntimeApi::New<VE::GameObject>(S("Fallback"));
  UICamera::defaultReceiver = fallback;
  auto* pointer = RuntimeApi::New<UICamera::MouseOrTouch>();
  pointer->position = VE::Vector2{-10.0f, 10.0f};
  UICamera::RaycastPointer(pointer);
  EXPECT_EQ(pointer->currentObject, fallback);

  // Widgets in a depth-2 panel: depth 7 beats depth 5 wherever they overlap.
  Tarq::UIPanel* panel = NewPanel("Panel");
  panel->SetDepth(2);
  Tarq::UITexture* five = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 5);
  Tarq::UITexture* seven = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 7);
  for (Tarq::UITexture* w : {five, seven}) {
    w->get_transform()->set_position(VE::Vector3{0.0f, -300.0f, 0.0f});
    w->get_gameObject()->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{100, 100, 1});
  }
  Frame();
  EXPECT_EQ(HitAt(0, -300), seven->get_gameObject());
  // An invisible widget is not hit; the one under it is.
  seven->set_alpha(0.0f);
  Frame();
  EXPECT_EQ(HitAt(0, -300), five->get_gameObject());
}

// --- Touches: presses, clicks, drags and long presses --------------------------------------------

TEST_F(UICameraTest, TouchTapPressesSelectsAndClicksInOrder) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  VE::GameObject* s = NewButton("S", 300, 0);
  UICamera::selected = s;
  // The callbacks write into the receivers' log, so both show in one order.
  auto write = [](const std::string& line) { EventRecorder::eventLog = S((Log() + line + "\n").c_str()); };
  auto name = [](VE::GameObject* go) { return RuntimeApi::StringToUTF8(go->get_name()); };
  UICamera::onPress =
      System::MakeCallableDelegate<UICamera::ObjectStateHandler>([write, name](VE::GameObject* go, bool state) {
        write("onPress(" + name(go) + (state ? ", true)" : ", false)"));
      });
  UICamera::onSelect =
      System::MakeCallableDelegate<UICamera::ObjectStateHandler>([write, name](VE::GameObject* go, bool state) {
        write("onSelect(" + name(go) + (state ? ", true)" : ", false)"));
      });
  UICamera::onClick = System::MakeCallableDelegate<UICamera::ObjectHandler>(
      [write, name](VE::GameObject* go) { write("onClick(" + name(go) + ")"); });
  FreshTouch(7);
  Pass(eye, {{7, 0, 0, 0}});
  Pass(eye, {{7, 3, 0, 0}});
  const std::string order = Log();
  EXPECT_EQ(order,
            "onPress(B, true)\nOnPress(true) to B\nOnSelect(false) to S\nonSelect(S, false)\nonSelect(B, true)\n"
            "OnSelect(true) to B\nonPress(B, false)\nOnPress(false) to B\nonClick(B)\nOnClick to B\n");
  EXPECT_EQ(UICamera::activeTouches->size, 0) << "an ended touch forgets its pointer";
}

TEST_F(UICameraTest, TouchMovementClicksUpToTheDragDistance) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0, 200.0f);
  // 30 px of movement still clicks.
  FreshTouch(1);
  Pass(eye, {{1, 0, 0, 0}});
  Pass(eye, {{1, 1, 30, 0}});
  Pass(eye, {{1, 3, 30, 0}});
  EXPECT_EQ(Log(), "OnPress(true) to B\nOnSelect(true) to B\nOnPress(false) to B\nOnClick to B\n");
  // 50 px starts a drag that carries the whole movement, and the release does not click.
  ClearLog();
  Pass(eye, {{2, 0, 0, 0}});
  Pass(eye, {{2, 1, 50, 0}});
  Pass(eye, {{2, 3, 50, 0}});
  EXPECT_EQ(Log(),
            "OnPress(true) to B\nOnDragStart to B\nOnDragOver(B) to B\nOnDrag(50, 0) to B\nOnDragOut(B) to B\n"
            "OnDragEnd to B\nOnPress(false) to B\n");
}

TEST_F(UICameraTest, DragOntoAnotherObjectDrops) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("Item", 0, 0);
  NewButton("Target", 200, 0);
  Pass(eye, {{1, 0, 0, 0}});
  ClearLog();
  Pass(eye, {{1, 1, 200, 0}});
  Pass(eye, {{1, 3, 200, 0}});
  EXPECT_EQ(Log(),
            "OnDragStart to Item\nOnDragOver(Item) to Item\nOnDragOut(Item) to Item\nOnDragOver(Item) to Target\n"
            "OnDrag(200, 0) to Item\nOnDragOut(Item) to Target\nOnDragEnd to Item\nOnPress(false) to Item\n"
            "OnDrop(Item) to Target\n");
}

TEST_F(UICameraTest, LongPressOnceAndNoClick) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  Pass(eye, {{1, 0, 0, 0}});
  ClearLog();
  // Held longer than the tooltip delay: one long press, then no click on release.
  UICamera::MouseOrTouch* pointer = UICamera::GetOrCreateTouchPointer(1, false);
  ASSERT_NE(pointer, nullptr);
  pointer->pressTime -= 1.5f;
  Pass(eye, {{1, 1, 0, 0}});
  Pass(eye, {{1, 1, 0, 0}});
  Pass(eye, {{1, 3, 0, 0}});
  EXPECT_EQ(Log(), "OnLongPress to B\nOnPress(false) to B\n");
}

TEST_F(UICameraTest, TapCountTwoDoubleClicks) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  Pass(eye, {{1, 0, 0, 0, 2}});
  ClearLog();
  Pass(eye, {{1, 3, 0, 0, 2}});
  EXPECT_EQ(Log(), "OnPress(false) to B\nOnClick to B\nOnDoubleClick to B\n");
}

TEST_F(UICameraTest, TouchPointersByIdAndMouseButtons) {
  EXPECT_EQ(UICamera::GetOrCreateTouchPointer(-2, false), (*UICamera::mousePointers)[1]);
  EXPECT_EQ(UICamera::GetOrCreateTouchPointer(5, false), nullptr);
  EXPECT_EQ(UICamera::activeTouches->size, 0);
  UICamera::MouseOrTouch* made = UICamera::GetOrCreateTouchPointer(5, true);
  EXPECT_EQ(made->clickMode, UICamera::ClickMode::AlwaysClick);
  EXPECT_TRUE(made->isNew);
  EXPECT_EQ(UICamera::GetOrCreateTouchPointer(5, false), made);
  UICamera::RemoveTouchPointer(9);
  EXPECT_EQ(UICamera::activeTouches->size, 1);
  UICamera::RemoveTouchPointer(5);
  EXPECT_EQ(UICamera::activeTouches->size, 0);
}

// --- The mouse, keys and the controller ----------------------------------------------------------

TEST_F(UICameraTest, ControlSchemeFollowsTheLastInputKey) {
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  EXPECT_EQ(UICamera::GetLastInputKey(), 330);
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Controller);
  UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Touch);
  UICamera::SetControlScheme(UICamera::ControlScheme(7));
  EXPECT_EQ(UICamera::GetLastInputKey(), 48);
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Mouse);
  EXPECT_EQ(int32_t(UICamera::lastScheme.Get()), 7);
}

TEST_F(UICameraTest, MouseHoversAndDoubleClicksWithinTheInterval) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  UICamera::skipMouseAfterTouches = false;
  // Under the touch scheme a mouse without buttons changes nothing.
  UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
  const double start = Clock();
  MouseFrame(eye, start + 0.05, 0, 0, false);
  EXPECT_EQ(Log(), "");
  UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
  MouseFrame(eye, start + 0.1, 0, 0, false);
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Mouse);
  EXPECT_EQ(Log(), "OnHover(true) to B\n");
  ClearLog();
  // Clicks 0.3 s apart: the second is also a double click.
  MouseFrame(eye, start + 1.0, 0, 0, true);
  MouseFrame(eye, start + 1.05, 0, 0, false);
  MouseFrame(eye, start + 1.3, 0, 0, true);
  MouseFrame(eye, start + 1.35, 0, 0, false);
  const std::string pairs = Log();
  EXPECT_EQ(pairs.find("OnDoubleClick"), pairs.rfind("OnDoubleClick")) << pairs;
  EXPECT_NE(pairs.find("OnDoubleClick"), std::string::npos) << pairs;
  // 0.4 s apart: no double click.
  ClearLog();
  MouseFrame(eye, start + 3.0, 0, 0, true);
  MouseFrame(eye, start + 3.05, 0, 0, false);
  MouseFrame(eye, start + 3.4, 0, 0, true);
  MouseFrame(eye, start + 3.45, 0, 0, false);
  EXPECT_EQ(Log().find("OnDoubleClick"), std::string::npos) << Log();
  EXPECT_NE(Log().find("OnClick"), std::string::npos) << Log();
  // Moving off the button un-hovers it.
  ClearLog();
  MouseFrame(eye, start + 4.0, 300, 0, false);
  EXPECT_EQ(Log(), "OnHover(false) to B\n");
}

TEST_F(UICameraTest, TouchHeldPastTheDelayLongPressesOnce) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  const double start = Clock();
  FreshTouch(1);
  Pass(eye, {{1, 0, 0, 0}});
  ClearLog();
  Clock() = start + 0.9;
  m_Time->Update();
  Pass(eye, {{1, 1, 0, 0}});
  EXPECT_EQ(Log(), "");
  Clock() = start + 1.2;
  m_Time->Update();
  Pass(eye, {{1, 1, 0, 0}});
  Pass(eye, {{1, 1, 0, 0}});
  Pass(eye, {{1, 3, 0, 0}});
  EXPECT_EQ(Log(), "OnLongPress to B\nOnPress(false) to B\n");
}

TEST_F(UICameraTest, HeldAxisNavigatesAtOnceThenFourTimesASecond) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  eye->touchInput = false;
  eye->mouseInput = false;
  VE::GameObject* b = NewButton("B", 0, 0);
  UICamera::selected = b;
  float axis = 0.8f;
  UICamera::axisQuery = System::MakeCallableDelegate<UICamera::AxisQuery>([&axis](ManagedString* name) {
    return RuntimeApi::StringToUTF8(name) == Tarq::Texts::kVerticalAxis ? axis : 0.0f;
  });
  UICamera::anyKeyDownQuery = System::MakeCallableDelegate<UICamera::AnyKeyQuery>([] { return false; });
  const double start = Clock() + 5.0;
  auto at = [&](double seconds) {
    Clock() = start + seconds;
    m_Time->Update();
    eye->RunEventPass();
  };
  at(0.0);
  EXPECT_EQ(Log(), "OnNavigate(273) to B\n");
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Controller);
  ClearLog();
  at(0.2);
  EXPECT_EQ(Log(), "");
  at(0.3);
  EXPECT_EQ(Log(), "OnNavigate(273) to B\n");
  ClearLog();
  axis = 0.7f;
  at(1.0);
  at(2.0);
  EXPECT_EQ(Log(), "");
  axis = -0.9f;
  at(3.0);
  EXPECT_EQ(Log(), "OnNavigate(274) to B\n");
}

TEST_F(UICameraTest, SubmitKeyPressesAndClicksTheControllerObject) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  eye->touchInput = false;
  eye->mouseInput = false;
  VE::GameObject* b = NewButton("B", 0, 0);
  UICamera::selected = b;
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  int32_t down = 0, up = 0;
  UICamera::keyDownQuery =
      System::MakeCallableDelegate<UICamera::KeyQuery>([&down](int32_t key) { return key == down; });
  UICamera::keyUpQuery = System::MakeCallableDelegate<UICamera::KeyQuery>([&up](int32_t key) { return key == up; });
  UICamera::anyKeyDownQuery = System::MakeCallableDelegate<UICamera::AnyKeyQuery>([] { return false; });
  UICamera::axisQuery = System::MakeCallableDelegate<UICamera::AxisQuery>([](ManagedString*) { return 0.0f; });
  Clock() += 5.0;
  m_Time->Update();
  down = 330;
  eye->RunEventPass();
  down = 0;
  up = 330;
  eye->RunEventPass();
  EXPECT_EQ(Log(), "OnPress(true) to B\nOnPress(false) to B\nOnClick to B\n");
}

// --- Hits on two-dimensional cameras and by alpha ------------------------------------------------

TEST_F(UICameraTest, TwoDimensionalCamerasHitOnTheirPlane) {
  InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
  UICamera* eye = NewEventCamera("Eye", 0.0f, UICamera::EventKind::World2D);
  // A collider below a rigid body: the body's object receives, unless the collider's own is asked for.
  auto* body = RuntimeApi::New<VE::GameObject>(S("Body"));
  body->AddComponentGeneric<VE::Rigidbody2D>()->set_isKinematic(true);
  auto* part = RuntimeApi::New<VE::GameObject>(S("Part"));
  part->get_transform()->SetParent(body->get_transform(), false);
  part->AddComponentGeneric<VE::BoxCollider2D>()->set_size(VE::Vector2{100, 100});
  EXPECT_EQ(HitAt(0, 0), body);
  EXPECT_EQ(UICamera::lastHitPoint.Get().z, 0.0f) << "the point lies on the 2D plane";
  eye->useColliderObject = true;
  EXPECT_EQ(HitAt(0, 0), part);
  EXPECT_EQ(HitAt(300, 0), nullptr);
  body->SetActive(false);

  // Interface 2D: overlapping widgets of a depth-2 panel sort by raycast depth, 7 over 5.
  eye->eventKind = UICamera::EventKind::Ui2D;
  Tarq::UIPanel* panel = NewPanel("Panel");
  panel->SetDepth(2);
  Tarq::UITexture* five = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 5);
  Tarq::UITexture* seven = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 7);
  for (Tarq::UITexture* w : {five, seven})
    w->get_gameObject()->AddComponentGeneric<VE::BoxCollider2D>()->set_size(VE::Vector2{100, 100});
  Frame();
  EXPECT_EQ(HitAt(0, 0), seven->get_gameObject());
  // An extra hit test that refuses the point passes the hit to the widget below.
  seven->extraHitTest = System::MakeCallableDelegate<Tarq::UIWidget::HitTest>([](VE::Vector3) { return false; });
  EXPECT_EQ(HitAt(0, 0), five->get_gameObject());
  seven->extraHitTest = nullptr;
  seven->set_alpha(0.0f);
  Frame();
  EXPECT_EQ(HitAt(0, 0), five->get_gameObject());
  EXPECT_EQ(UICamera::hitList->size, 0) << "the hit list is emptied after every cast";
}

TEST_F(UICameraTest, RectangleAlphaBelowTheThresholdIsNotHit) {
  NewEventCamera("Eye", 0.0f);
  // A collider without a widget under a panel: the panel's alpha decides.
  Tarq::UIPanel* panel = NewPanel("Panel");
  VE::GameObject* plain = NewButton("Plain", 0, 0, 100.0f, panel->get_transform());
  struct Case {
    float alpha;
    bool hit;
  };
  for (const Case& c : {Case{0.0009f, false}, Case{0.001f, true}, Case{1.0f, true}}) {
    panel->set_alpha(c.alpha);
    Frame();
    EXPECT_EQ(HitAt(0, 0) == plain, c.hit) << c.alpha;
  }
}

// --- Counts, the cursor, the mouse as a touch and the controller's target ------------------------

TEST_F(UICameraTest, CountsPressedAndDraggedPointersAndTheInterfaceUnderThem) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  auto* rootObject = RuntimeApi::New<VE::GameObject>(S("Root"));
  rootObject->AddComponentGeneric<Tarq::UIRoot>();
  VE::GameObject* button = NewButton("B", 0, 0, 100.0f, rootObject->get_transform());
  NewButton("Outside", 300, 0);
  EXPECT_EQ(UICamera::CountInputSources(), 0);
  EXPECT_FALSE(UICamera::IsPointerOverUI());
  Pass(eye, {{1, 0, 0, 0}});
  EXPECT_EQ(UICamera::CountInputSources(), 1);
  EXPECT_EQ(UICamera::get_inputSourceCount(), 1);
  EXPECT_EQ(UICamera::CountDraggedObjects(), 1) << "a press holds its object as the dragged one";
  EXPECT_TRUE(UICamera::IsPointerOverUI());
  EXPECT_TRUE(UICamera::IsPressedByAnyPointer(button));
  // A second finger outside the root counts, but the first still makes the answer true.
  Pass(eye, {{1, 1, 0, 0}, {2, 0, 300, 0}});
  EXPECT_EQ(UICamera::CountInputSources(), 2);
  Pass(eye, {{1, 3, 0, 0}, {2, 1, 300, 0}});
  EXPECT_EQ(UICamera::CountInputSources(), 1);
  EXPECT_FALSE(UICamera::IsPointerOverUI()) << "only a pointer outside every root is left";
  // The default receiver never counts as the interface.
  UICamera::defaultReceiver = button;
  auto* pointer = RuntimeApi::New<UICamera::MouseOrTouch>();
  pointer->currentObject = button;
  EXPECT_FALSE(pointer->IsOverUI());
}

TEST_F(UICameraTest, LeavingTheMouseSchemeLocksTheCursorAndSkipsTwoMouseDeltas) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
  EXPECT_TRUE(TestScreen::cursorVisible);
  // Without a current event camera the cursor stays.
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  EXPECT_TRUE(TestScreen::cursorVisible);
  EXPECT_EQ(TestScreen::cursorLock, 0);
  UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
  UICamera::currentEventCamera = eye;
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  EXPECT_FALSE(TestScreen::cursorVisible);
  EXPECT_EQ(TestScreen::cursorLock, 1);
  EXPECT_EQ((*UICamera::mousePointers)[0]->deltaSkipFrames, 2);
  // Back to the mouse: unlocked and shown, whatever the camera's setting.
  eye->hideCursorForController = false;
  UICamera::SetControlScheme(UICamera::ControlScheme::Mouse);
  EXPECT_TRUE(TestScreen::cursorVisible);
  EXPECT_EQ(TestScreen::cursorLock, 0);
}

TEST_F(UICameraTest, MouseAsTouchPressesAndClicksAsTouchOne) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  NewButton("B", 0, 0);
  m_Input->SetMousePosition(Vector2f(ScreenX(0), ScreenY(0)));
  m_Input->SetKeyState(323, true);
  (*UICamera::mousePointers)[0]->lastClickTime = RealTimeNow() - 10.0f;
  eye->UpdateMouseAsTouch();
  EXPECT_EQ(UICamera::activeTouches->size, 1);
  EXPECT_EQ(UICamera::GetOrCreateTouchPointer(1, false), (*UICamera::mousePointers)[0])
      << "the two touch lists stay parallel";
  EXPECT_EQ(UICamera::GetControlScheme(), UICamera::ControlScheme::Touch);
  m_Input->NextFrame();
  m_Input->SetKeyState(323, false);
  eye->UpdateMouseAsTouch();
  EXPECT_EQ(Log(), "OnPress(true) to B\nOnSelect(true) to B\nOnPress(false) to B\nOnClick to B\n");
  EXPECT_EQ(UICamera::activeTouches->size, 0);
  EXPECT_EQ(UICamera::activeTouchIds->size, 0);
  m_Input->NextFrame();
  ClearLog();
  eye->UpdateMouseAsTouch();
  EXPECT_EQ(Log(), "") << "no button, nothing processed";
}

TEST_F(UICameraTest, SelectingAnInputFieldAndOpenPopupsSteerTheController) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  VE::GameObject* field = NewButton("Field", 0, 0);
  auto* input = field->AddComponentGeneric<Tarq::UIInput>();
  Pass(eye, {{1, 0, 0, 0}});
  EXPECT_TRUE(UICamera::get_selectionHasInput());
  EXPECT_TRUE(input->get_isSelected());
  field->SetActive(false);
  EXPECT_FALSE(UICamera::get_selectionHasInput()) << "an inactive selection has no input";
  field->SetActive(true);
  input->set_isSelected(false);
  EXPECT_EQ(UICamera::GetSelectedObject(), nullptr);

  // The controller pause holds only while no popup list is open.
  UICamera::set_controllerPaused(true);
  EXPECT_TRUE(UICamera::get_controllerPaused());
  auto* popupObject = RuntimeApi::New<VE::GameObject>(S("Popup"));
  popupObject->AddComponentGeneric<EventRecorder>();
  auto* popup = popupObject->AddComponentGeneric<Tarq::UIPopupList>();
  Tarq::UIPopupList::current = popup;
  Tarq::UIPopupList::dropDown = popupObject;
  EXPECT_TRUE(Tarq::UIPopupList::IsOpen());
  EXPECT_FALSE(UICamera::get_controllerPaused());
  // Under the controller, notifications to the object selected at opening reach the list.
  popup->selection = field;
  ClearLog();
  const int32_t escape = 27;
  UICamera::Notify(field, S("OnKey"), RuntimeApi::Box(ClassOf<int32_t>(), &escape));
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  UICamera::Notify(field, S("OnKey"), RuntimeApi::Box(ClassOf<int32_t>(), &escape));
  EXPECT_EQ(Log(), "OnKey(27) to Field\nOnKey(27) to Popup\n");
}

// --- The debug overlay ---------------------------------------------------------------------------

TEST_F(UICameraTest, DebugOverlayKeepsTheLastLinesAndOneObject) {
  using Tarq::TarqDebug;
  for (int i = 0; i < 25; ++i) TarqDebug::LogLine(S(std::to_string(i).c_str()));
  ASSERT_EQ(TarqDebug::lines->size, 21);
  EXPECT_EQ(Text((*TarqDebug::lines->buffer)[0]), "4");
  EXPECT_EQ(Text((*TarqDebug::lines->buffer)[20]), "24");
  TarqDebug* made = TarqDebug::instance;
  ASSERT_TRUE(VE::Present(made));
  TarqDebug::Clear();
  TarqDebug::Log(S("a\nb"));
  EXPECT_EQ(TarqDebug::lines->size, 2);
  TarqDebug::Log(S(""));
  TarqDebug::Log(S("\n"));
  EXPECT_EQ(TarqDebug::lines->size, 4) << "a lone line feed gives two empty lines";
  TarqDebug::SetShowRaycastInfo(true);
  TarqDebug::SetShowRaycastInfo(true);
  EXPECT_EQ(TarqDebug::instance.Get(), made) << "one overlay object";
  // The event pass copies its camera's setting.
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  eye->RunEventPass();
  EXPECT_FALSE(TarqDebug::GetShowRaycastInfo());
  // Outside play mode a line goes to the console only.
  SetPlayModeActive(false);
  TarqDebug::Clear();
  TarqDebug::LogLine(S("console"));
  SetPlayModeActive(true);
  EXPECT_EQ(TarqDebug::lines->size, 0);
}

// With the event camera's raycastDebug on, every press says on the console where it went and
// why: the object it landed on, nothing under the pointer, or nothing by the double-click rule
// (a quick second press on a screen shown after the first); with it off, presses say nothing,
// unless the player's --raycast-debug turns it on for every event camera.
TEST_F(UICameraTest, DebugLinesSayWhereEachPressWentAndWhy) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  Tarq::UIPanel* dialog = NewPanel("Dialog");
  NewButton("B", 0, 0, 100.0f, dialog->get_transform());
  const double start = Clock();
  auto tap = [&](double at, float x) {
    Clock() = at;
    m_Time->Update();
    FreshTouch(7);
    Pass(eye, {{7, 0, x, 0}});
    Pass(eye, {{7, 3, x, 0}});
  };
  LogCapture log;
  tap(start + 1.0, 0);
  EXPECT_FALSE(log.Contains("UICamera: press")) << "the switch is off";
  const std::string onTheButton = "UICamera: press on Dialog/B: the topmost collider under the pointer takes it";
  Tarq::SetRaycastDebugForAll(true);
  tap(start + 1.5, 0);
  Tarq::SetRaycastDebugForAll(false);
  EXPECT_EQ(log.Count(onTheButton), 1u) << "the player's switch turns the camera's on: " << log.Text();
  eye->raycastDebug = true;
  tap(start + 2.0, 0);
  EXPECT_EQ(log.Count(onTheButton), 2u) << log.Text();
  tap(start + 3.0, 300);
  EXPECT_TRUE(log.Contains("UICamera: press on nothing: no collider of the event layers is under the pointer"))
      << log.Text();
  // The first click of a double click opens the dialog; its second lands on the dialog's button.
  ClearLog();
  tap(start + 5.0, 300);
  Clock() = start + 5.1;
  m_Time->Update();
  dialog->shownTime = RealTimeNow();
  tap(start + 5.2, 0);
  EXPECT_TRUE(
      log.Contains("UICamera: press on Dialog/B is dropped: its screen was shown after this run of quick "
                   "presses began (the second click of a double click)"))
      << log.Text();
  EXPECT_EQ(Log(), "") << "the dropped press reaches nothing";
}

// --- Pointer rays and casts, allocations and damaged stored values -------------------------------

TEST_F(UICameraTest, LastEventPositionAndTheCurrentRayFollowThePointer) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  Tarq::UIPanel* panel = NewPanel("Panel");
  Tarq::UITexture* widget = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 1);
  widget->get_transform()->set_position(VE::Vector3{100.0f, 50.0f, 0.0f});
  widget->get_gameObject()->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{100, 100, 1});
  Frame();
  EXPECT_EQ(UICamera::GetCurrentRay().direction.z, 0.0f) << "outside processing the ray is zero";
  UICamera::set_lastEventPosition(VE::Vector2{7.0f, 9.0f});
  EXPECT_EQ(UICamera::get_lastEventPosition().x, 7.0f);
  // Under the controller the hovered widget's screen centre stands in for the pointer.
  UICamera::SetControlScheme(UICamera::ControlScheme::Controller);
  UICamera::hovered = widget->get_gameObject();
  const VE::Vector2 centre = UICamera::get_lastEventPosition();
  EXPECT_FLOAT_EQ(centre.x, ScreenX(100.0f));
  EXPECT_FLOAT_EQ(centre.y, ScreenY(50.0f));
  UICamera::SetControlScheme(UICamera::ControlScheme::Touch);
  EXPECT_EQ(UICamera::get_lastEventPosition().x, 7.0f);
  // While a pointer is processed the ray runs from the render camera through it.
  auto* pointer = RuntimeApi::New<UICamera::MouseOrTouch>();
  pointer->position = VE::Vector2{ScreenX(100.0f), ScreenY(50.0f)};
  UICamera::currentPointer = pointer;
  UICamera::currentRenderCamera = eye->GetCachedCamera();
  const VE::Ray ray = UICamera::GetCurrentRay();
  EXPECT_FLOAT_EQ(ray.origin.x, 100.0f);
  EXPECT_FLOAT_EQ(ray.origin.y, 50.0f);
  EXPECT_FLOAT_EQ(ray.direction.z, 1.0f);
}

TEST_F(UICameraTest, PointerCastsKeepEveryHitInTheEngineOrder) {
  NewEventCamera("Eye", 0.0f);
  Tarq::UIPanel* panel = NewPanel("Panel");
  std::vector<Tarq::UITexture*> widgets;
  for (int32_t i = 0; i < 40; ++i) {
    Tarq::UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), 0);
    w->get_gameObject()->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{100, 100, 1});
    widgets.push_back(w);
  }
  const VE::Ray ray{VE::Vector3{0.0f, 0.0f, -50.0f}, VE::Vector3{0.0f, 0.0f, 1.0f}};
  ManagedArrayOf<VE::RaycastHit>* all = VE::Physics::RaycastAllRay(ray, 1000.0f, -1);
  ASSERT_EQ(all->GetLength(), 40u);
  // The non-allocating cast writes the same hits in the same order, as many as fit.
  auto* some = ManagedArrayOf<VE::RaycastHit>::New(8);
  ASSERT_EQ(VE::Physics::RaycastNonAllocRay(ray, some, 1000.0f, -1), 8);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ((*some)[i].get_collider(), (*all)[i].get_collider()) << i;
  EXPECT_EQ(VE::Physics::RaycastNonAllocRay(ray, ManagedArrayOf<VE::RaycastHit>::New(0), 1000.0f, -1), 0);
  // The deepest widget is the engine's last hit, past the event camera's first buffer: it is still found.
  VE::GameObject* last = nullptr;
  for (size_t i = 0; i < 40; ++i) {
    VE::GameObject* target = (*all)[i].get_collider()->get_gameObject();
    target->GetComponentGeneric<Tarq::UITexture>()->depth = int32_t(i);
    last = target;
  }
  Frame();
  EXPECT_EQ(HitAt(0, 0), last);
}

TEST_F(UICameraTest, WarmPointerPassesOverTwoHundredWidgetsAllocateNothing) {
  UICamera* eye = NewEventCamera("Eye", 0.0f);
  Tarq::UIPanel* panel = NewPanel("Panel");
  // A 20 x 10 grid of overlapping box-collider widgets over the middle of the screen.
  for (int32_t i = 0; i < 200; ++i) {
    Tarq::UITexture* w = NewTexture(panel->get_transform(), NewTexture2D(4, 4), i % 7, 60, 60);
    w->get_transform()->set_position(
        VE::Vector3{-380.0f + 40.0f * float(i % 20), -180.0f + 40.0f * float(i / 20), 0.0f});
    w->get_gameObject()->AddComponentGeneric<VE::BoxCollider>()->set_size(VE::Vector3{60, 60, 1});
  }
  Frame();
  // Five fingers down, then moved around a fixed loop of positions every frame.
  auto fingers = [](int32_t phase, int32_t step) {
    std::vector<FakeTouch> touches;
    for (int32_t f = 0; f < 5; ++f)
      touches.push_back(
          {f + 1, phase, -300.0f + 150.0f * float(f) + 7.0f * float(step % 9), -120.0f + 11.0f * float(step % 13)});
    return touches;
  };
  Pass(eye, fingers(0, 0));
  for (int32_t step = 1; step <= 120; ++step) Pass(eye, fingers(1, step));
  ASSERT_EQ(UICamera::activeTouches->size, 5);
  ASSERT_NE(UICamera::activeTouches->buffer, nullptr);
  const size_t before = GC_get_total_bytes();
  for (int32_t step = 1; step <= 120; ++step) Pass(eye, fingers(1, step));
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 120 passes";
}

// Damaged data can store a key code the input refuses (which raised each frame from the key
// queries) or an enum value out of its range: when the event camera wakes each is held to the
// default with one line, and a value in range is kept.
TEST_F(UICameraTest, DamagedStoredKeysAndKindsAreHeldToTheDefaultsWithOneLineEach) {
  UICamera* camera = NewEventCamera("Damaged", 1.0f);
  camera->submitKeyA = 45325;
  camera->submitKeyB = -1;
  camera->cancelKeyA = 570;
  camera->cancelKeyB = 569;
  camera->eventKind = UICamera::EventKind(4);
  camera->processingPhase = UICamera::ProcessingPhase(-2);
  LogCapture log;
  camera->Awake();
  EXPECT_EQ(camera->submitKeyA, 13);
  EXPECT_EQ(camera->submitKeyB, 330);
  EXPECT_EQ(camera->cancelKeyA, 27);
  EXPECT_EQ(camera->cancelKeyB, 569) << "the last key code is one";
  EXPECT_EQ(camera->eventKind, UICamera::EventKind::Ui3D);
  EXPECT_EQ(camera->processingPhase, UICamera::ProcessingPhase::InUpdate);
  for (const char* line : {"Tarq.UICamera on Damaged holds the invalid submitKeyA 45325: 13 is used",
                           "Tarq.UICamera on Damaged holds the invalid submitKeyB -1: 330 is used",
                           "Tarq.UICamera on Damaged holds the invalid cancelKeyA 570: 27 is used",
                           "Tarq.UICamera on Damaged holds the invalid eventKind 4: 1 is used",
                           "Tarq.UICamera on Damaged holds the invalid processingPhase -2: 0 is used"})
    EXPECT_EQ(log.Count(line), 1u) << line;
  EXPECT_EQ(log.Count("holds the invalid"), 5u);
  camera->Awake();
  EXPECT_EQ(log.Count("holds the invalid"), 5u) << "held values are valid";
  EXPECT_FALSE(UICamera::keyDownQuery->Invoke(camera->submitKeyA));
}

}  // namespace
}  // namespace widget_toolkit_tests
