// The on-screen joystick: its defaults and layout, the axes from a claimed finger, the events of
// each interaction mode and their delivery (static events and messages), the code-fed input,
// the setters' clamps and what an idle joystick allocates.
#include <gc/gc.h>

#include <cmath>

#include "Game/Toolkits/Touch/JoystickEventNames.h"
#include "Game/Toolkits/Touch/TouchButton.h"
#include "Game/Toolkits/Touch/VirtualJoystick.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Objects/PlayMode.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace touch_toolkit_tests {
namespace {
using TK::InteractionType;
using TK::JoystickEventType;
using TK::VirtualJoystick;

// The subscribing and unsubscribing macros both expand this list, and its order is what pairs each
// stored handler with its event.
#define JOYSTICK_TEST_EVENTS(X) X(MoveStart) X(Move) X(MoveEnd) X(TouchStart) X(Tap) X(DoubleTap) X(TouchUp)

// Fixture for cases that run a joystick in play mode. It keeps the joystick under test, the names
// of the events raised and their records. Hold() and Release() script a finger relative to the
// centre of that joystick.
class Joystick : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    // Play mode changes what some setters accept, so the earlier state is kept and put back in
    // TearDown().
    m_WasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
  }
  void TearDown() override {
    // The handlers are added through static methods and capture this fixture, so they must go
    // before it is destroyed, or a later event would call into a dead object.
    UnsubscribeJoystick();
    SetPlayModeActive(m_WasPlaying);
    TouchToolkitTest::TearDown();
  }
  /// A manager (the first time) and a joystick on a screen of the given size, both started by one frame.
  VirtualJoystick* NewJoystick(int32_t width = 2048, int32_t height = 1536) {
    // The size is set before the joystick is created, so the frame that starts it already lays it
    // out for this screen.
    TouchTestScreen::width = width;
    TouchTestScreen::height = height;
    // A table case's earlier joystick stops taking part; the manager stays.
    if (m_Stick) m_Stick->set_enabled(false);
    if (!m_Manager) NewManager();
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Stick"));
    m_Stick = object->AddComponentGeneric<VirtualJoystick>();
    // The caller gets a joystick that has been through one update with no touch, so its layout can
    // be read at once.
    Frame({});
    return m_Stick;
  }
  /// Listens to every joystick event; each appends its name and the record's axis x.
  void SubscribeJoystick() {
// Names are joined into m_Events with spaces, while the records themselves are kept in m_Moves for
// cases that look at their fields or compare their identity.
#define JOYSTICK_TEST_SUBSCRIBE(Name)                                                                               \
  {                                                                                                                 \
    auto* handler = System::MakeCallableDelegate<VirtualJoystick::Name##Handler>([this](TK::MovingJoystick* move) { \
      m_Events += std::string(m_Events.empty() ? "" : " ") + #Name;                                                 \
      m_Moves.push_back(move);                                                                                      \
    });                                                                                                             \
    VirtualJoystick::Add##Name##Handler(handler);                                                                   \
    m_JoystickHandlers.push_back(handler);                                                                          \
  }
    JOYSTICK_TEST_EVENTS(JOYSTICK_TEST_SUBSCRIBE)
#undef JOYSTICK_TEST_SUBSCRIBE
  }
  void UnsubscribeJoystick() {
    // Nothing to remove when a case never subscribed or has already unsubscribed; the indexing
    // below would otherwise read past an empty list.
    if (m_JoystickHandlers.empty()) return;
    size_t i = 0;
// Relies on the handlers having been stored in list order by one SubscribeJoystick() call: i steps
// through them as the event list expands.
#define JOYSTICK_TEST_UNSUBSCRIBE(Name) \
  VirtualJoystick::Remove##Name##Handler(static_cast<VirtualJoystick::Name##Handler*>(m_JoystickHandlers[i++]));
    JOYSTICK_TEST_EVENTS(JOYSTICK_TEST_UNSUBSCRIBE)
#undef JOYSTICK_TEST_UNSUBSCRIBE
    m_JoystickHandlers.clear();
  }
  // Empties the names only. The records in m_Moves go on collecting until the end of the case.
  std::string TakeEvents() {
    std::string events = m_Events;
    m_Events.clear();
    return events;
  }
  /// The joystick centre in screen pixels (2048 x 1536: two pixels per virtual unit).
  VE::Vector2 Centre() const { return m_Stick->ScreenCentre(); }
  /// A finger held `dx` virtual units right of the centre for a touch-down frame and the update.
  void Hold(float dx, int32_t finger = 1) {
    // The finger lands on the centre and then moves, so the first frame has no deflection. The
    // factor 2.0f fits the default 2048 x 1536 screen only; on 1024 x 768, where a unit is one
    // pixel, the finger would be held twice as far out.
    const VE::Vector2 c = Centre();
    Frame({{finger, kBegan, c.x, c.y}});
    Frame({{finger, kMoved, c.x + 2.0f * dx, c.y, 2.0f * dx, 0}});
    Frame({{finger, kStationary, c.x + 2.0f * dx, c.y}});
  }
  void Release(float dx, int32_t finger = 1) {
    const VE::Vector2 c = Centre();
    // The finger lifts where it was held, and the empty frame that follows lets the joystick
    // update once with no touch before the case goes on.
    Frame({{finger, kEnded, c.x + 2.0f * dx, c.y}});
    Frame({});
  }

  bool m_WasPlaying = false;
  // Null until a case creates a joystick; Centre(), Hold() and Release() use it without a check.
  VirtualJoystick* m_Stick = nullptr;
  std::string m_Events;
  TracedVector<TK::MovingJoystick*> m_Moves;
  TracedVector<ManagedDelegate*> m_JoystickHandlers;
};

// Compares a rectangle given by its corner and size. In these layouts y grows downward, so the
// corner is the centre minus the radius on both axes.
void ExpectRect(const VE::Rect& r, float x, float y, float w, float h) {
  EXPECT_FLOAT_EQ(r.x, x);
  EXPECT_FLOAT_EQ(r.y, y);
  EXPECT_FLOAT_EQ(r.width, w);
  EXPECT_FLOAT_EQ(r.height, h);
}

TEST_F(Joystick, DefaultsAndLayoutOnTheVirtualScreen) {
  VirtualJoystick* stick = NewJoystick(1024, 768);
  EXPECT_TRUE(stick->isEnabled && stick->isVisible && stick->isActivated && stick->useGuiLayout);
  EXPECT_FALSE(stick->isDynamic || stick->restrictToZone || stick->useBroadcast);
  EXPECT_EQ(stick->anchor, TK::JoystickAnchor::LowerLeft);
  EXPECT_EQ(stick->interactionType, InteractionType::DirectOnly);
  EXPECT_EQ(stick->joystickIndex, -1);
  EXPECT_TRUE(stick->isShown);
  EXPECT_TRUE(stick->moveEndSent);
  // Zone radius 100 plus a 30 margin for the knob gives 130 from the left edge and 768 - 130 = 638
  // from the top.
  EXPECT_FLOAT_EQ(stick->anchorPosition.x, 130.0f);
  EXPECT_FLOAT_EQ(stick->anchorPosition.y, 638.0f);
  // The zone reaches 100 to each side of (130, 638), the dead zone 20: 130 - 100 = 30 and 130 - 20
  // = 110.
  ExpectRect(stick->areaRect, 30, 538, 200, 200);
  ExpectRect(stick->deadRect, 110, 618, 40, 40);
  // Restricting keeps the knob inside the zone, so the margin is no longer added outside it: the
  // centre moves to 100 from the left and 768 - 100 = 668 from the top.
  stick->set_RestrictToZone(true);
  EXPECT_FLOAT_EQ(stick->anchorPosition.x, 100.0f);
  EXPECT_FLOAT_EQ(stick->anchorPosition.y, 668.0f);
  EXPECT_FLOAT_EQ(stick->knobMargin, 30.0f);
}

TEST_F(Joystick, AnchorsPlaceTheZoneAroundTheirScreenPoint) {
  VirtualJoystick* stick = NewJoystick(1024, 768);
  struct Case {
    TK::JoystickAnchor anchor;
    float x, y;
  };
  // Each edge keeps the 130 of radius and margin, as in 1024 - 130 = 894, and the middles are 512
  // and 384. LowerLeft is the default, checked in the case above. LowerRight has to stay last,
  // because the offset check below starts from it.
  const Case cases[] = {
      {TK::JoystickAnchor::None, 0, 0},
      {TK::JoystickAnchor::UpperLeft, 130, 130},
      {TK::JoystickAnchor::UpperCenter, 512, 130},
      {TK::JoystickAnchor::UpperRight, 894, 130},
      {TK::JoystickAnchor::MiddleLeft, 130, 384},
      {TK::JoystickAnchor::MiddleCenter, 512, 384},
      {TK::JoystickAnchor::MiddleRight, 894, 384},
      {TK::JoystickAnchor::LowerCenter, 512, 638},
      {TK::JoystickAnchor::LowerRight, 894, 638},
  };
  for (const Case& c : cases) {
    stick->set_JoyAnchor(c.anchor);
    EXPECT_FLOAT_EQ(stick->anchorPosition.x, c.x) << int(c.anchor);
    EXPECT_FLOAT_EQ(stick->anchorPosition.y, c.y) << int(c.anchor);
  }
  // The offset moves the centre from (894, 638) to (904, 618), and the zone's corner with it to
  // (804, 518).
  stick->set_JoystickPositionOffset(VE::Vector2{10, -20});
  ExpectRect(stick->areaRect, 894 + 10 - 100, 638 - 20 - 100, 200, 200);
}

TEST_F(Joystick, TheFingerOffsetBecomesAnAxisWithADeadZone) {
  struct Case {
    float dx;
    bool restricted;
    float touch, axis;
  };
  // The axis is the distance beyond the dead zone over the range left: (60 - 20) / (100 - 20) =
  // 0.5, and exactly 20 still gives 0. A finger 150 out is held at 100. When restricted, the
  // knob's 30 comes off as well: the touch stops at 70, and (70 - 20) / (100 - 30 - 20) = 1.
  const Case cases[] = {
      {60, false, 60, 0.5f}, {20, false, 20, 0},       {10, false, 10, 0},
      {150, false, 100, 1},  {-60, false, -60, -0.5f}, {150, true, 70, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << (c.restricted ? " restricted" : ""));
    VirtualJoystick* stick = NewJoystick();
    // Set before Hold(), because restricting moves the centre from which the finger is placed.
    stick->set_RestrictToZone(c.restricted);
    Hold(c.dx);
    EXPECT_EQ(stick->joystickIndex, 1);
    EXPECT_NEAR(stick->joystickTouch.x, c.touch, 1e-4f);
    EXPECT_NEAR(stick->joystickAxis.x, c.axis, 1e-5f);
    EXPECT_FLOAT_EQ(stick->joystickAxis.y, 0.0f);
    EXPECT_FLOAT_EQ(stick->joystickValue.x, 0.0f) << "speed (0, 0) keeps the value at 0";
    Release(c.dx);
    EXPECT_EQ(stick->joystickIndex, -1);
    EXPECT_FLOAT_EQ(stick->joystickAxis.x, 0.0f);
  }
}

TEST_F(Joystick, SpeedInertiaInversionAndDisabledAxes) {
  VirtualJoystick* stick = NewJoystick();
  stick->speed = VE::Vector2{4, 2};
  stick->inverseXAxis = true;
  // The axis of 0.5 is inverted first and then multiplied by the speed: -0.5 * 4 = -2.
  Hold(60);
  EXPECT_FLOAT_EQ(stick->joystickAxis.x, -0.5f);
  EXPECT_FLOAT_EQ(stick->joystickValue.x, -2.0f);
  Release(60);
  stick->inverseXAxis = false;
  stick->enableInertia = true;
  stick->set_Inertia(VE::Vector2{0, -1});
  EXPECT_FLOAT_EQ(stick->inertia.x, 1.0f) << "0 or less becomes 1";
  stick->set_Inertia(VE::Vector2{4, 4});
  // Starts the inertia from a known 0, since the steps below build on the previous value.
  stick->joystickValue = VE::Vector2{0, 0};
  // The target is 0.5 * 4 = 2. The first update gives 0 + 2 / 4 = 0.5 and the second 0.5 + 1.5 / 4
  // = 0.875.
  Hold(60);  // two updates with the axis at 0.5: the value moves a quarter of the way each
  EXPECT_FLOAT_EQ(stick->joystickValue.x, 0.5f + (2.0f - 0.5f) / 4.0f);
  Release(60);
  stick->enableInertia = false;
  stick->enableXAxis = false;
  Hold(60);
  EXPECT_FLOAT_EQ(stick->joystickAxis.x, 0.0f) << "a disabled axis is forced to 0";
}

TEST_F(Joystick, ReleasedKnobGlidesBackWithSmoothing) {
  VirtualJoystick* stick = NewJoystick();
  stick->enableSmoothing = true;
  stick->set_Smoothing(VE::Vector2{-1, 2});
  EXPECT_FLOAT_EQ(stick->smoothing.x, 0.0f) << "a negative rate becomes 0";
  stick->set_Smoothing(VE::Vector2{2, 2});
  Hold(60);
  const VE::Vector2 c = Centre();
  // 120 pixels are the 60 units of Hold(), so the finger lifts without a jump.
  Frame({{1, kEnded, c.x + 120, c.y}});
  Frame({});
  // Strictly between the two ends: the knob has neither snapped to the centre nor stayed where it
  // was let go. The exact rate is left open.
  EXPECT_GT(stick->joystickTouch.x, 0.0f);
  EXPECT_LT(stick->joystickTouch.x, 60.0f);
}

TEST_F(Joystick, EventsOfEachInteractionMode) {
  struct Case {
    InteractionType type;
    const char* events;
  };
  // Hold: start frame, touch-down frame, held frame; then the release frame and the next frame.
  const Case cases[] = {
      {InteractionType::DirectOnly, "TouchStart TouchUp MoveEnd"},
      {InteractionType::AxesOnly, "TouchStart TouchUp MoveEnd"},
      {InteractionType::EventsOnly, "TouchStart MoveStart Move Move TouchUp MoveEnd"},
      {InteractionType::DirectAndEvents, "TouchStart MoveStart Move Move TouchUp MoveEnd"},
  };
  // The touch events and the closing MoveEnd come in all four modes; MoveStart and Move come only
  // in the two modes that include events.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    VirtualJoystick* stick = NewJoystick();
    stick->set_Interaction(c.type);
    SubscribeJoystick();
    // An idle frame with listeners attached, to show that a joystick at rest does not report the
    // end of a move.
    Frame({});
    EXPECT_EQ(TakeEvents(), "") << "no MoveEnd before any deflection";
    Hold(60);
    Release(60);
    // One more idle frame after the release: MoveEnd must appear once and not repeat.
    Frame({});
    EXPECT_EQ(TakeEvents(), c.events);
    // The next pass subscribes again; with these handlers still attached each event would be
    // logged twice.
    UnsubscribeJoystick();
  }
}

TEST_F(Joystick, TheRecordCarriesTheJoystickState) {
  VirtualJoystick* stick = NewJoystick();
  // The default mode raises no Move events, and this case needs their records.
  stick->set_Interaction(InteractionType::EventsOnly);
  stick->speed = VE::Vector2{2, 2};
  SubscribeJoystick();
  Hold(60, 3);
  // Stops the case here if too few events came, since the checks below index the first two records
  // and the last.
  ASSERT_GE(m_Moves.size(), 2u);
  TK::MovingJoystick* move = m_Moves.back();
  EXPECT_EQ(RuntimeApi::StringToUTF8(move->joystickName), "Stick");
  // Held 60 out the axis is 0.5, and at speed 2 the value is 0.5 * 2 = 1.
  EXPECT_FLOAT_EQ(move->joystickAxis.x, 0.5f);
  EXPECT_FLOAT_EQ(move->joystickValue.x, 1.0f);
  EXPECT_EQ(move->fingerIndex, 3);
  // The record refers to the very joystick that raised it, so a handler shared by several can tell
  // them apart.
  EXPECT_EQ(move->joystick, stick);
  EXPECT_NE(m_Moves[0], m_Moves[1]) << "a new record per event";
}

TEST_F(Joystick, AxisAngleFromUpClockwise) {
  auto* move = RuntimeApi::New<TK::MovingJoystick>();
  struct Case {
    float x, y, degrees;
  };
  // The angle is measured from +y toward +x, so (1, 0) is 90 and (1, 1) is 45. The left side comes
  // out negative, (-1, 0) being -90 and not 270.
  const Case cases[] = {{0, 1, 0}, {1, 0, 90}, {0, -1, 180}, {-1, 0, -90}, {1, 1, 45}};
  for (const Case& c : cases) {
    move->joystickAxis = VE::Vector2{c.x, c.y};
    EXPECT_NEAR(move->AxisAngle(true), c.degrees, 1e-4f);
    // Passing false gives radians; 57.29578 is the number of degrees in one.
    EXPECT_NEAR(move->AxisAngle(false), c.degrees / 57.29578f, 1e-6f);
  }
}

TEST_F(Joystick, FingerClaimReleaseAndTakeOver) {
  VirtualJoystick* stick = NewJoystick();
  SubscribeJoystick();
  const VE::Vector2 c = Centre();
  // 500 pixels are 250 units on each axis, far beyond the zone's radius of 100.
  Frame({{5, kBegan, c.x + 500, c.y + 500}});
  EXPECT_EQ(stick->joystickIndex, -1) << "outside the zone";
  Frame({{5, kEnded, c.x + 500, c.y + 500}});
  Frame({{1, kBegan, c.x, c.y}});
  EXPECT_EQ(stick->joystickIndex, 1);
  EXPECT_FLOAT_EQ(stick->joystickAxis.x, 0.0f);
  // 20 pixels are 10 units, well inside the zone, while finger 1 is still down and holds the
  // claim.
  Frame({{1, kStationary, c.x, c.y}, {2, kBegan, c.x + 20, c.y}});
  EXPECT_EQ(stick->joystickIndex, 2) << "a second finger in the zone takes the claim over";
  TakeEvents();
  // The touches vanish without an ended phase, so the joystick has to notice by itself that its
  // finger is gone.
  Frame({});
  EXPECT_EQ(stick->joystickIndex, -1) << "no touch left frees the finger";
  EXPECT_EQ(TakeEvents(), "") << "without a TouchUp";
  stick->releaseOutsideZone = true;
  Frame({{1, kBegan, c.x, c.y}});
  // 400 pixels are 200 units, twice the radius. Unlike the vanished touch above, this way of
  // letting go does raise TouchUp.
  Frame({{1, kMoved, c.x + 400, c.y, 400, 0}});
  EXPECT_EQ(stick->joystickIndex, -1) << "leaving the zone lets go";
  EXPECT_EQ(TakeEvents(), "TouchStart TouchUp");
}

TEST_F(Joystick, TapsReachTheClaimingJoystick) {
  VirtualJoystick* stick = NewJoystick();
  SubscribeJoystick();
  const VE::Vector2 c = Centre();
  Frame({{1, kBegan, c.x, c.y}});
  // The trailing values are the movement (0, 0) and the tap count. A count of 1 gives Tap and 2
  // gives DoubleTap, in both cases ahead of the TouchUp of the same lift.
  Frame({{1, kEnded, c.x, c.y, 0, 0, 1}});
  Frame({{1, kBegan, c.x, c.y, 0, 0, 2}});
  Frame({{1, kEnded, c.x, c.y, 0, 0, 2}});
  EXPECT_EQ(TakeEvents(), "TouchStart Tap TouchUp TouchStart DoubleTap TouchUp");
  // From here the same touches must leave no trace, not even a TouchStart.
  stick->isActivated = false;
  Frame({{1, kBegan, c.x, c.y}});
  Frame({{1, kEnded, c.x, c.y}});
  EXPECT_EQ(TakeEvents(), "") << "an inactive joystick takes no finger";
}

TEST_F(Joystick, DynamicJoystickShowsWhereTheFingerLands) {
  TouchTestScreen::width = 2048;
  TouchTestScreen::height = 1536;
  // Built by hand, because NewJoystick() would run a frame before the joystick could be made
  // dynamic.
  NewManager();
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Dynamic"));
  m_Stick = object->AddComponentGeneric<VirtualJoystick>();
  // The dynamic setting is ignored in play mode, so the mode is switched off just for this call.
  SetPlayModeActive(false);
  m_Stick->set_DynamicJoystick(true);
  SetPlayModeActive(true);
  m_Stick->dynamicArea = TK::DynamicArea::Left;
  SubscribeJoystick();
  Frame({});
  EXPECT_FALSE(m_Stick->isShown);
  // 1500 pixels are 750 units, to the right of the middle at 512.
  Frame({{1, kBegan, 1500, 400}});
  EXPECT_FALSE(m_Stick->isShown) << "outside the left half";
  Frame({{1, kEnded, 1500, 400}});
  // The touch at (400, 600) pixels is (200, 300) in units. Touches count y from the bottom and the
  // layout from the top, so the centre lands at (200, 768 - 300 = 468).
  Frame({{2, kBegan, 400, 600}});
  EXPECT_TRUE(m_Stick->isShown);
  EXPECT_EQ(m_Stick->anchor, TK::JoystickAnchor::None);
  EXPECT_FLOAT_EQ(m_Stick->joystickCenter.x, 200.0f);
  EXPECT_FLOAT_EQ(m_Stick->joystickCenter.y, 768.0f - 300.0f);
  ExpectRect(m_Stick->areaRect, 100, 368, 200, 200);
  // 120 pixels to the right are 60 units, the deflection that gives 0.5 on a fixed joystick too.
  Frame({{2, kMoved, 520, 600, 120, 0}});
  Frame({{2, kStationary, 520, 600}});
  EXPECT_FLOAT_EQ(m_Stick->joystickAxis.x, 0.5f);
  Frame({{2, kEnded, 520, 600}});
  EXPECT_FALSE(m_Stick->isShown);
  EXPECT_EQ(TakeEvents(), "TouchUp MoveEnd") << "a dynamic joystick raises no TouchStart from a touch";
}

TEST_F(Joystick, CodeFedInput) {
  VirtualJoystick* stick = NewJoystick(1024, 768);
  SubscribeJoystick();
  // Feeding (0, 0) counts as letting go. Events are raised inside the call, so this case needs no
  // frames between its steps.
  stick->SetJoystickInput(0, 0);
  EXPECT_EQ(TakeEvents(), "TouchUp") << "a shown fixed joystick lets go";
  EXPECT_FALSE(stick->isShown);
  stick->SetJoystickInput(0.5f, -1.0f);
  EXPECT_EQ(TakeEvents(), "TouchStart");
  EXPECT_EQ(stick->joystickIndex, 0);
  // The input is scaled by the zone radius of 100 with no dead zone added: 0.5 gives 50 and -1
  // gives -100.
  EXPECT_FLOAT_EQ(stick->joystickTouch.x, 50.0f);
  EXPECT_FLOAT_EQ(stick->joystickTouch.y, -100.0f);
  stick->SetJoystickInput(0.5f, 0.5f);
  EXPECT_EQ(TakeEvents(), "") << "already shown";
  // The second zero finds the joystick already hidden, so the pair raises a single TouchUp.
  stick->SetJoystickInput(0, 0);
  stick->SetJoystickInput(0, 0);
  EXPECT_EQ(TakeEvents(), "TouchUp");
  stick->isActivated = false;
  stick->SetJoystickInput(1, 1);
  EXPECT_EQ(TakeEvents(), "");
}

TEST_F(Joystick, SettersClampAndRelayOut) {
  VirtualJoystick* stick = NewJoystick(1024, 768);
  stick->set_TouchSize(80);
  EXPECT_FLOAT_EQ(stick->touchSize, 80.0f) << "unrestricted";
  // Back to 30 first: with 80, restricting would leave a range of 100 - 80 - 20 = 0 and be
  // refused.
  stick->set_TouchSize(30);
  stick->set_RestrictToZone(true);
  stick->set_TouchSize(80);
  EXPECT_FLOAT_EQ(stick->touchSize, 50.0f) << "half the radius when restricted";
  // The setter takes axis values, limits them to the range -1 to 1 and scales them by the radius:
  // 2 becomes 100 and -0.25 becomes -25.
  stick->set_JoystickTouch(VE::Vector2{2, -0.25f});
  EXPECT_FLOAT_EQ(stick->joystickTouch.x, 100.0f);
  EXPECT_FLOAT_EQ(stick->joystickTouch.y, -25.0f);
  EXPECT_FLOAT_EQ(stick->get_JoystickTouch().x, 1.0f);
  stick->set_RestrictToZone(false);
  stick->set_ZoneRadius(60);  // the knob's 50 kept as margin: anchored at (110, 658)
  ExpectRect(stick->areaRect, 50, 598, 120, 120);
  // AxesOnly switches message delivery off, while a mode with events does not switch it back on by
  // itself.
  stick->useBroadcast = true;
  stick->set_Interaction(InteractionType::AxesOnly);
  EXPECT_FALSE(stick->useBroadcast);
  stick->useBroadcast = false;
  stick->set_Interaction(InteractionType::EventsOnly);
  EXPECT_FALSE(stick->useBroadcast) << "left off";
  // The fixture has play mode on, which is why the dynamic case has to turn it off for this call.
  stick->set_DynamicJoystick(true);
  EXPECT_FALSE(stick->isDynamic) << "ignored while the player runs";
}

TEST_F(Joystick, SettingsThatLeaveNoAxisRangeAreRefused) {
  VirtualJoystick* stick = NewJoystick(1024, 768);
  // Created before the first refused setting so that it can catch the warning. It is checked once
  // at the end, which shows that at least one refusal warned, not that each did.
  LogCapture log;
  // The range would be 20 - 20 = 0, which the axis is divided by, so the call leaves the old
  // radius of 100 in place.
  stick->set_ZoneRadius(20);  // equal to the dead zone
  EXPECT_FLOAT_EQ(stick->zoneRadius, 100.0f);
  stick->set_TouchSize(40);
  stick->set_RestrictToZone(true);
  stick->set_TouchSize(50);  // 100 - 50 - 20 > 0: kept
  EXPECT_FLOAT_EQ(stick->touchSize, 50.0f);
  stick->set_ZoneRadius(70);  // 70 - 50 - 20 = 0
  EXPECT_FLOAT_EQ(stick->zoneRadius, 100.0f);
  // Without the restriction the knob's size does not count against the range, so 90 is accepted
  // here and only the attempt to restrict again fails.
  stick->set_RestrictToZone(false);
  stick->set_TouchSize(90);
  stick->set_RestrictToZone(true);  // 100 - 90 - 20 < 0
  EXPECT_FALSE(stick->restrictToZone);
  EXPECT_TRUE(log.Contains(TK::kJoystickDivisorWarning));
}

TEST_F(Joystick, StoredSettingsWithoutAnAxisRangeGiveNoAxis) {
  VirtualJoystick* stick = NewJoystick();
  stick->deadZone = 100.0f;  // written past the setters, as stored data would be
  // A finger 150 out is held at 100, so the plain formula would be (100 - 100) / (100 - 100). The
  // exact comparisons below would also fail on a NaN.
  Hold(150);
  EXPECT_EQ(stick->joystickAxis.x, 0.0f);
  EXPECT_EQ(stick->joystickAxis.y, 0.0f);
}

TEST_F(Joystick, HandlerListsAndMessages) {
  VirtualJoystick* stick = NewJoystick();
  // A handler of another event's type. The cast below gets it past the C++ compiler, so the
  // mismatch has to be caught at run time from the object's managed type.
  auto* wrong = System::MakeCallableDelegate<VirtualJoystick::TapHandler>([](TK::MovingJoystick*) {});
  const std::string message = RaisedManagedMessage<System::InvalidCastException>(
      [&] { VirtualJoystick::AddMoveHandler(reinterpret_cast<VirtualJoystick::MoveHandler*>(wrong)); });
  EXPECT_EQ(message,
            "Unable to cast object of type 'TouchKit.VirtualJoystick+TapHandler' to type "
            "'TouchKit.VirtualJoystick+MoveHandler'.");
  // The refused handler was not stored: the event still has no listeners.
  EXPECT_FALSE(VirtualJoystick::HasHandlers(JoystickEventType::Move));

  stick->useBroadcast = true;
  {
    LogCapture log;
    // The joystick starts out shown, so this lets go and sends a TouchUp message. No receiver is
    // set yet, so a warning naming the game object is logged instead.
    stick->SetJoystickInput(0, 0);
    EXPECT_TRUE(log.Contains(std::string(TK::kJoystickNoReceiverPrefix) + "Stick" + TK::kJoystickNoReceiverSuffix));
  }
  auto* receiver = RuntimeApi::New<VE::GameObject>(MakeManagedString("Receiver"));
  auto* messages = receiver->AddComponentGeneric<TouchToolkitTests::JoystickMessageLog>();
  stick->receiverObject = receiver;
  SubscribeJoystick();
  // The call above left the joystick hidden, so this one shows it and sends TouchStart; the zero
  // after it sends TouchUp.
  stick->SetJoystickInput(1, 0);
  stick->SetJoystickInput(0, 0);
  EXPECT_EQ(RuntimeApi::StringToUTF8(messages->log), "TouchStart;TouchUp;");
  EXPECT_EQ(TakeEvents(), "") << "message mode raises no static event";
}

TEST_F(Joystick, DisabledJoystickStopsListening) {
  VirtualJoystick* stick = NewJoystick();
  // The area is entered by hand, so the check below shows that disabling takes it out of the
  // manager's list.
  m_Manager->reservedVirtualAreas->Add(stick->areaRect);
  stick->set_enabled(false);
  EXPECT_EQ(m_Manager->reservedVirtualAreas->get_Count(), 0);
  const VE::Vector2 c = Centre();
  Frame({{1, kBegan, c.x, c.y}});
  EXPECT_EQ(stick->joystickIndex, -1);
  Frame({{1, kEnded, c.x, c.y}});
  // Toggled more than once, to show that a joystick enabled again still listens and can claim a
  // finger.
  stick->set_enabled(true);
  stick->set_enabled(false);
  stick->set_enabled(true);
  Frame({{1, kBegan, c.x, c.y}});
  EXPECT_EQ(stick->joystickIndex, 1);
}

TEST_F(Joystick, AnIdleJoystickAndTwoIdleButtonsAllocateNothing) {
  // Two buttons with both textures set, so that their idle frames are measured together with those
  // of the joystick.
  for (const char* name : {"Fire", "Jump"}) {
    auto* button = RuntimeApi::New<VE::GameObject>(MakeManagedString(name))->AddComponentGeneric<TK::TouchButton>();
    button->activeTexture = RuntimeApi::New<VE::Texture2D>(100, 50);
    button->set_NormalTexture(RuntimeApi::New<VE::Texture2D>(100, 50));
  }
  NewJoystick();
  // Warm-up frames, so that whatever is allocated once on starting or first use is not counted.
  for (int i = 0; i < 8; ++i) Frame({});
  GC_gcollect();
  // This is a running total of bytes allocated, which a collection does not lower. Equality after
  // 32 frames therefore means that nothing was allocated from the collector, not that it was
  // allocated and freed.
  const size_t before = GC_get_total_bytes();
  for (int i = 0; i < 32; ++i) Frame({});
  EXPECT_EQ(GC_get_total_bytes(), before);
}
}  // namespace
}  // namespace touch_toolkit_tests
