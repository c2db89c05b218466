#pragma once
// The gesture kit's fixture: a fresh object model per case with the scripting runtime, the input,
// time and physics managers and a screen of a set size; frames of scripted touches on a settable
// real-time clock, and a listener on every gesture event that logs each one with its record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Toolkits/Touch/GestureEventNames.h"
#include "Game/Toolkits/Touch/TouchGestureManager.h"
#include "Game/Toolkits/Touch/VirtualScreen.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Transform.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Platform/ManagedRuntime/TracedContainers.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestClasses.h"
#include "tests/Managed/Engine/BindingTestSupport.h"

namespace touch_toolkit_tests {
namespace VE = VeltoEngine;
namespace TK = TouchKit;
using TK::GestureEventType;
using TK::TouchGestureManager;

// Every gesture event with its handler type and subscription.
// clang-format off
#define TOUCH_TEST_EVENTS(X)                                                                                                      \
  X(Cancel) X(TwoFingerCancel) X(TouchStart) X(TouchDown) X(TouchUp) X(Tap) X(DoubleTap) X(LongPressStart) X(LongPress)        \
  X(LongPressEnd) X(DragStart) X(Drag) X(DragEnd) X(SwipeStart) X(Swipe) X(SwipeEnd) X(TwoFingerTouchStart) X(TwoFingerDown)  \
  X(TwoFingerUp) X(TwoFingerTap) X(TwoFingerDoubleTap) X(TwoFingerLongPressStart) X(TwoFingerLongPress)                       \
  X(TwoFingerLongPressEnd) X(Twist) X(TwistEnd) X(PinchIn) X(PinchOut) X(PinchEnd) X(TwoFingerDragStart) X(TwoFingerDrag)     \
  X(TwoFingerDragEnd) X(TwoFingerSwipeStart) X(TwoFingerSwipe) X(TwoFingerSwipeEnd)
// clang-format on

/// A screen whose size the test sets.
class TouchTestScreen : public ScreenManager {
 public:
  static inline int32_t width = 1024, height = 768;
  int32_t GetWidth() const override { return width; }
  int32_t GetHeight() const override { return height; }
};

inline double g_TouchClockSeconds = 0.0;
inline double TouchClock() { return g_TouchClockSeconds; }

/// One scripted touch of a frame.
struct TestTouch {
  int32_t finger;
  int32_t phase;
  float x, y;
  float dx = 0, dy = 0;
  int32_t taps = 1;
};
constexpr int32_t kBegan = 0, kMoved = 1, kStationary = 2, kEnded = 3, kCanceled = 4;

class TouchToolkitTest : public BindingTest {
 protected:
  // Frames step the clock by an exact binary fraction: 64 frames are one second.
  static constexpr double kFrameStep = 1.0 / 64.0;

  void SetUp() override {
    BindingTest::SetUp();
    g_TouchClockSeconds = 0.0;
    SetTimeSinceStartupClock(&TouchClock);
    GetSettableFrameTimeSource().Reset();
    InstallManager<TimeManager>(kTimeManagerSlot);
    m_Input = InstallManager<InputManager>(kInputManagerSlot);
    InstallManager<PhysicsManager>(kPhysicsManagerSlot);
    InstallManager<Physics2DSettings>(kPhysics2DSettingsSlot);
    SetScreenManagerFactory([]() -> ScreenManager* { return new TouchTestScreen(); });
    CreateScreenManager();
    SetCameraScreenSizeQuery([](int32_t& width, int32_t& height) {
      width = TouchTestScreen::width;
      height = TouchTestScreen::height;
      return true;
    });
    TouchGestureManager::instance = nullptr;
    Game::ComponentSingleton<TK::VirtualScreen*>::ResetInstance();
  }
  void TearDown() override {
    Unsubscribe();
    TouchGestureManager::instance = nullptr;
    Game::ComponentSingleton<TK::VirtualScreen*>::ResetInstance();
    ShutdownTouchInput();
    if (HasManagerInSlot(kDelayedCallManagerSlot)) GetDelayedCallManager().ClearAll();
    BindingTest::TearDown();
    SetCameraScreenSizeQuery(nullptr);
    ReleaseScreenManager();
    SetScreenManagerFactory(nullptr);
    TouchTestScreen::width = 1024;
    TouchTestScreen::height = 768;
    SetTimeSinceStartupClock(nullptr);
  }

  static TouchGestureManager* LiveManager() {
    TouchGestureManager* live = TouchGestureManager::instance;
    return live;
  }
  /// A manager on its own game object (started at the first frame).
  TouchGestureManager* NewManager() {
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Gestures"));
    m_Manager = object->AddComponentGeneric<TouchGestureManager>();
    return m_Manager;
  }
  /// A camera at z = -10 looking along +z, perspective, tagged main when asked.
  VE::Camera* NewCamera(bool main) {
    auto* eye = RuntimeApi::New<VE::GameObject>(MakeManagedString("Eye"));
    if (main) eye->set_tag(MakeManagedString("MainCamera"));
    auto* camera = eye->AddComponentGeneric<VE::Camera>();
    eye->get_transform()->set_position(VE::Vector3{0, 0, -10});
    return camera;
  }

  /// One frame of the player's passes with these touches published.
  void Frame(std::vector<TestTouch> touches) {
    std::vector<TouchRecord> records;
    for (const TestTouch& t : touches) {
      TouchRecord r{};
      r.fingerId = t.finger;
      r.position[0] = t.x;
      r.position[1] = t.y;
      r.positionDelta[0] = t.dx;
      r.positionDelta[1] = t.dy;
      r.tapCount = t.taps;
      r.phase = t.phase;
      r.timeDelta = float(kFrameStep);
      records.push_back(r);
    }
    PublishTouches(records.data(), int32_t(records.size()));
    g_TouchClockSeconds += kFrameStep;
    m_FrameTime += kFrameStep;
    GetSettableFrameTimeSource().BeginFrame(m_FrameTime);
    GetDelayedCallManager().Update(kDelayedCallFrameStart);
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(kDelayedCallEndOfFrame);
    m_Input->NextFrame();
  }
  /// Listens to every gesture event: each one appends its name to the log and its record.
  void SubscribeAll() {
#define TOUCH_TEST_SUBSCRIBE(Name)                                                    \
  {                                                                                   \
    auto* handler = System::MakeCallableDelegate<TouchGestureManager::Name##Handler>( \
        [this](TK::Gesture* gesture) { Note(GestureEventType::Name, gesture); });     \
    TouchGestureManager::Add##Name##Handler(handler);                                 \
    m_Unsubscribe.push_back(handler);                                                 \
    m_UnsubscribeKinds.push_back(int32_t(GestureEventType::Name));                    \
  }
    TOUCH_TEST_EVENTS(TOUCH_TEST_SUBSCRIBE)
#undef TOUCH_TEST_SUBSCRIBE
  }
  void Unsubscribe() {
    for (size_t i = 0; i < m_Unsubscribe.size(); ++i) {
      const int32_t kind = m_UnsubscribeKinds[i];
#define TOUCH_TEST_UNSUBSCRIBE(Name)           \
  if (kind == int32_t(GestureEventType::Name)) \
    TouchGestureManager::Remove##Name##Handler(static_cast<TouchGestureManager::Name##Handler*>(m_Unsubscribe[i]));
      TOUCH_TEST_EVENTS(TOUCH_TEST_UNSUBSCRIBE)
#undef TOUCH_TEST_UNSUBSCRIBE
    }
    m_Unsubscribe.clear();
    m_UnsubscribeKinds.clear();
  }
  void Note(GestureEventType type, TK::Gesture* gesture) {
    m_Names.push_back(TK::kGestureEventNames[int32_t(type)]);
    m_Records.push_back(gesture);
  }
  /// The names logged since the last call, joined by spaces; events named in `skip` left out.
  std::string Take(const std::vector<std::string>& skip = {}) {
    std::string joined;
    for (const std::string& name : m_Names) {
      bool skipped = false;
      for (const std::string& s : skip) skipped = skipped || name == s;
      if (skipped) continue;
      if (!joined.empty()) joined += ' ';
      joined += name;
    }
    m_Names.clear();
    m_Taken.insert(m_Taken.end(), m_Records.begin(), m_Records.end());
    m_Records.clear();
    return joined;
  }
  /// The last record delivered for the event among those logged and taken.
  TK::Gesture* Last(const char* name) {
    for (size_t i = m_Names.size(); i-- > 0;)
      if (m_Names[i] == name) return m_Records[i];
    return nullptr;
  }
  /// Names of the one-finger events (left out when a test follows only the two-finger ones).
  static std::vector<std::string> OneFinger() {
    return {"TouchStart",     "TouchDown",  "TouchUp",      "Tap",       "DoubleTap",
            "LongPressStart", "LongPress",  "LongPressEnd", "DragStart", "Drag",
            "DragEnd",        "SwipeStart", "Swipe",        "SwipeEnd",  "Cancel"};
  }

  InputManager* m_Input = nullptr;
  TouchGestureManager* m_Manager = nullptr;
  double m_FrameTime = 0.0;
  std::vector<std::string> m_Names;
  TracedVector<TK::Gesture*> m_Records;
  TracedVector<TK::Gesture*> m_Taken;
  TracedVector<ManagedDelegate*> m_Unsubscribe;
  std::vector<int32_t> m_UnsubscribeKinds;
};
}  // namespace touch_toolkit_tests
