// The touch button: its layout from an anchor, the state machine and its events from fingers,
// message delivery, and the listener templates' subscriptions.
#include "Game/Toolkits/Touch/JoystickEventNames.h"
#include "Game/Toolkits/Touch/TouchButton.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Objects/PlayMode.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace touch_toolkit_tests {
namespace {
using TK::ButtonState;
using TK::TouchButton;

// Tests the touch button from its layout to the delivery of its events, and then the listener
// templates. Fingers given to Frame pass through the manager and reach the button, which changes
// buttonState and, depending on its settings, calls the static handlers or sends messages to a
// receiver. Listen adds one handler for each of Down, Press and Up, and Note collects their calls
// in m_Events until TakeEvents reads and empties it. Handlers and the play mode flag outlive a
// fixture, so TearDown takes back what a test has set.
class Button : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    m_WasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
  }
  void TearDown() override {
    // The delegates capture this fixture, so one left in a static handler list would call into a
    // destroyed object during a later test. Listen sets all three together, so a null m_Down means
    // it was not called.
    if (m_Down) {
      TouchButton::RemoveButtonDownHandler(m_Down);
      TouchButton::RemoveButtonPressHandler(m_Press);
      TouchButton::RemoveButtonUpHandler(m_Up);
    }
    SetPlayModeActive(m_WasPlaying);
    TouchToolkitTest::TearDown();
  }
  /// A 100 x 50 button anchored lower right at (-10, -10) on 1024 x 768: screen pixels x 914 to
  /// 1014, y 10 to 60.
  TouchButton* NewButton() {
    // A manager is made ahead of the button when the test has none yet. TapHoldAndSlides counts on
    // the button being updated after the manager, so keep this order.
    if (!m_Manager) NewManager();
    auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Fire"));
    m_Button = object->AddComponentGeneric<TouchButton>();
    m_Button->activeTexture = RuntimeApi::New<VE::Texture2D>(100, 50);
    m_Button->set_NormalTexture(RuntimeApi::New<VE::Texture2D>(100, 50));
    m_Button->offset = VE::Vector2{-10, -10};
    Frame({});
    return m_Button;
  }
  void Listen() {
    m_Down = System::MakeCallableDelegate<TouchButton::ButtonDownHandler>(
        [this](ManagedString* name) { Note("Down", name); });
    m_Press = System::MakeCallableDelegate<TouchButton::ButtonPressHandler>(
        [this](ManagedString* name) { Note("Press", name); });
    m_Up =
        System::MakeCallableDelegate<TouchButton::ButtonUpHandler>([this](ManagedString* name) { Note("Up", name); });
    TouchButton::AddButtonDownHandler(m_Down);
    TouchButton::AddButtonPressHandler(m_Press);
    TouchButton::AddButtonUpHandler(m_Up);
  }
  // The separator goes in front of each event but the first, which gives strings such as "Down
  // Press Up". The name is checked on each call, so a test that listens needs its button's object
  // to be called "Fire".
  void Note(const char* event, ManagedString* name) {
    m_Events += std::string(m_Events.empty() ? "" : " ") + event;
    EXPECT_EQ(RuntimeApi::StringToUTF8(name), "Fire");
  }
  std::string TakeEvents() {
    std::string events = m_Events;
    m_Events.clear();
    return events;
  }

  bool m_WasPlaying = false;
  TouchButton* m_Button = nullptr;
  std::string m_Events;
  TouchButton::ButtonDownHandler* m_Down = nullptr;
  TouchButton::ButtonPressHandler* m_Press = nullptr;
  TouchButton::ButtonUpHandler* m_Up = nullptr;
};

TEST_F(Button, LayoutFromTheAnchor) {
  TouchButton* button = NewButton();
  EXPECT_EQ(button->buttonState, ButtonState::None);
  EXPECT_EQ(button->currentTexture, button->normalTexture);
  struct Case {
    TK::ButtonAnchor anchor;
    float ox, oy, x, y;
  };
  // These are GUI coordinates with y growing downward, unlike the fingers' screen points.
  // LowerRight gives x = 1024 - 100 - 10 = 914 and y = 768 - 50 - 10 = 708; UpperCenter gives x =
  // (1024 - 100) / 2 = 462; MiddleRight gives y = (768 - 50) / 2 = 359.
  const Case cases[] = {
      {TK::ButtonAnchor::LowerRight, -10, -10, 914, 708}, {TK::ButtonAnchor::UpperCenter, 0, 20, 462, 20},
      {TK::ButtonAnchor::UpperLeft, 0, 0, 0, 0},          {TK::ButtonAnchor::MiddleRight, 0, 0, 924, 359},
      {TK::ButtonAnchor::LowerLeft, 5, 0, 5, 718},        {TK::ButtonAnchor::LowerCenter, 0, 0, 462, 718},
  };
  for (const Case& c : cases) {
    button->set_Offset(VE::Vector2{c.ox, c.oy});
    button->set_Anchor(c.anchor);
    EXPECT_FLOAT_EQ(button->buttonRect.x, c.x) << int(c.anchor);
    EXPECT_FLOAT_EQ(button->buttonRect.y, c.y) << int(c.anchor);
    EXPECT_FLOAT_EQ(button->buttonRect.width, 100.0f);
    EXPECT_FLOAT_EQ(button->buttonRect.height, 50.0f);
  }
  // The scale multiplies the texture's size on each axis by itself: 100 * 2 and 50 * 0.5.
  button->set_Scale(VE::Vector2{2, 0.5f});
  EXPECT_FLOAT_EQ(button->buttonRect.width, 200.0f);
  EXPECT_FLOAT_EQ(button->buttonRect.height, 25.0f);

  auto* bare = RuntimeApi::New<VE::GameObject>(MakeManagedString("Bare"))->AddComponentGeneric<TouchButton>();
  Frame({});
  EXPECT_FLOAT_EQ(bare->buttonRect.width, 0.0f) << "no normal texture: not laid out";
}

TEST_F(Button, TapHoldAndSlides) {
  TouchButton* button = NewButton();
  Listen();
  Frame({{1, kBegan, 950, 30}});
  EXPECT_EQ(button->buttonState, ButtonState::Down);
  EXPECT_EQ(button->currentTexture, button->activeTexture);
  Frame({{1, kEnded, 950, 30}});
  EXPECT_EQ(TakeEvents(), "Down Up") << "a tap raises no Press";
  // Updated after the manager, the button's Up already turned None in the same frame.
  EXPECT_EQ(button->buttonState, ButtonState::None);
  EXPECT_EQ(button->currentTexture, button->normalTexture);

  Frame({{1, kBegan, 950, 30}});
  // Press begins with the first frame after the one that raised Down, and it is raised again for
  // each frame the finger stays, hence two of them here.
  Frame({{1, kStationary, 950, 30}});
  Frame({{1, kStationary, 950, 30}});
  EXPECT_EQ(button->buttonState, ButtonState::Press);
  Frame({{1, kEnded, 950, 30}});
  EXPECT_EQ(TakeEvents(), "Down Press Press Up");

  // Sliding off while still Down keeps it down; lifting off the button raises no Up.
  Frame({{2, kBegan, 950, 30}});
  // The finger leaves in the frame right after Down, before the state has become Press. That
  // differs from PressingFingerSlidingOff, where one held frame on the button comes first and the
  // same move releases it.
  Frame({{2, kMoved, 500, 300, -450, 270}});
  EXPECT_EQ(button->buttonState, ButtonState::Down);
  TakeEvents();
  Frame({{3, kBegan, 950, 30}});
  EXPECT_EQ(TakeEvents(), "Down") << "a second finger takes the button over";
  EXPECT_EQ(button->buttonFingerIndex, 3);
  // Lifting outside the rectangle still frees the finger index, so the button can take a new
  // finger even though no Up was raised.
  Frame({{3, kEnded, 500, 300}});
  EXPECT_EQ(TakeEvents(), "") << "lifted off the button";
  EXPECT_EQ(button->buttonFingerIndex, -1);
}

TEST_F(Button, PressingFingerSlidingOff) {
  TouchButton* button = NewButton();
  Listen();
  Frame({{1, kBegan, 950, 30}});
  Frame({{1, kStationary, 950, 30}});
  // The state is Press by now, so leaving the rectangle lets the finger go at once. Its later
  // release no longer concerns the button, and listeners get no Up to match their Down.
  Frame({{1, kMoved, 500, 300, -450, 270}});
  EXPECT_EQ(button->buttonState, ButtonState::None) << "released silently";
  EXPECT_EQ(button->buttonFingerIndex, -1);
  Frame({{1, kEnded, 500, 300}});
  EXPECT_EQ(TakeEvents(), "Down Press");

  button->isSwipeOut = true;
  Frame({{2, kBegan, 950, 30}});
  Frame({{2, kStationary, 950, 30}});
  // With isSwipeOut the frame spent outside counts as held and gives the second Press, and the
  // release outside the rectangle raises Up.
  Frame({{2, kMoved, 500, 300, -450, 270}});
  Frame({{2, kEnded, 500, 300}});
  EXPECT_EQ(TakeEvents(), "Down Press Press Up") << "swipe-out keeps pressing";

  button->isSwipeOut = false;
  button->isSwipeIn = true;
  Frame({});
  // The finger lands outside the button and raises nothing. With isSwipeIn its move onto the
  // rectangle acts like a press and raises Down.
  Frame({{4, kBegan, 500, 300}});
  Frame({{4, kMoved, 950, 30, 450, -270}});
  EXPECT_EQ(TakeEvents(), "Down") << "a held finger slides in";
  EXPECT_EQ(button->buttonFingerIndex, 4);
}

TEST_F(Button, NoTouchLeftResetsTheButton) {
  TouchButton* button = NewButton();
  Frame({{1, kBegan, 950, 30}});
  Frame({{1, kStationary, 950, 30}});
  // The finger vanishes without a kEnded or kCanceled phase. The button must notice that no touch
  // is left, or it would stay pressed.
  Frame({});
  EXPECT_EQ(button->buttonState, ButtonState::None);
  EXPECT_EQ(button->buttonFingerIndex, -1);
  EXPECT_EQ(button->currentTexture, button->normalTexture);
}

TEST_F(Button, StateOnlyAndInactiveDeliverNothing) {
  TouchButton* button = NewButton();
  Listen();
  // StateOnly keeps the state machine running, as the Press below shows, and leaves out the
  // handler calls. An inactive button, tried afterwards, does not even take the finger.
  button->interactionType = TK::ButtonInteraction::StateOnly;
  Frame({{1, kBegan, 950, 30}});
  Frame({{1, kStationary, 950, 30}});
  EXPECT_EQ(button->buttonState, ButtonState::Press);
  Frame({{1, kEnded, 950, 30}});
  EXPECT_EQ(TakeEvents(), "");
  button->interactionType = TK::ButtonInteraction::Events;
  button->isActivated = false;
  Frame({});
  Frame({{1, kBegan, 950, 30}});
  Frame({{1, kEnded, 950, 30}});
  EXPECT_EQ(TakeEvents(), "");
  EXPECT_EQ(button->buttonFingerIndex, -1);
}

TEST_F(Button, MessagesWithDefaultAndSpecificNames) {
  TouchButton* button = NewButton();
  button->useBroadcast = true;
  {
    // No receiver is set yet, so the broadcast ends in a log message naming the button. The block
    // limits the capture to these two frames.
    LogCapture log;
    Frame({{1, kBegan, 950, 30}});
    Frame({{1, kEnded, 950, 30}});
    EXPECT_TRUE(log.Contains(std::string(TK::kButtonNoReceiverPrefix) + "Fire" + TK::kButtonNoReceiverSuffix));
  }
  auto* receiver = RuntimeApi::New<VE::GameObject>(MakeManagedString("Receiver"));
  auto* messages = receiver->AddComponentGeneric<TouchToolkitTests::ButtonMessageLog>();
  button->receiverObject = receiver;
  button->useSpecificMethods = true;
  // Just the down message gets a name of its own; press and up keep the names they already have.
  // One frame each of landing, holding and lifting gives the three log entries.
  button->downMethodName = MakeManagedString("Pushed");
  Frame({});
  Frame({{1, kBegan, 950, 30}});
  Frame({{1, kStationary, 950, 30}});
  Frame({{1, kEnded, 950, 30}});
  EXPECT_EQ(RuntimeApi::StringToUTF8(messages->log), "Pushed:Fire;Press:Fire;Up:Fire;");
}

TEST_F(Button, AHandlerOfAnotherTypeIsRefused) {
  auto* up = System::MakeCallableDelegate<TouchButton::ButtonUpHandler>([](ManagedString*) {});
  // The cast gets the wrong delegate past the C++ type check, so the refusal has to come from the
  // runtime type. The check after it shows that nothing was added before the exception.
  const std::string message = RaisedManagedMessage<System::InvalidCastException>(
      [&] { TouchButton::AddButtonDownHandler(reinterpret_cast<TouchButton::ButtonDownHandler*>(up)); });
  EXPECT_EQ(message,
            "Unable to cast object of type 'TouchKit.TouchButton+ButtonUpHandler' to type "
            "'TouchKit.TouchButton+ButtonDownHandler'.");
  EXPECT_FALSE(TouchButton::HasHandlers(TK::ButtonEventType::Down));
}

// Whether every event of the three sources has a listener (false: none has).
struct Subscriptions {
  // The three source flags start true because Listened narrows them with "and"; one event without
  // a handler turns its source false.
  bool button = true, joystick = true, gesture = true, mixed = false;
};
Subscriptions Listened() {
  Subscriptions s;
  bool any = false;
  const auto note = [&](bool has, bool& all) {
    all = all && has;
    any = any || has;
  };
  for (int32_t t = 0; t < 3; ++t) note(TouchButton::HasHandlers(TK::ButtonEventType(t)), s.button);
  for (int32_t t = 0; t < 7; ++t) note(TK::VirtualJoystick::HasHandlers(TK::JoystickEventType(t)), s.joystick);
  // Type 2 is left out, since the gesture template need not subscribe to it for the gesture flag
  // to hold.
  for (int32_t t = 1; t <= 35; ++t)
    if (t != 2) note(TouchGestureManager::HasHandlers(GestureEventType(t)), s.gesture);
  // True when some event has a handler but not all counted ones do. With just Tap subscribed, any
  // is true and button is false, so mixed is true; with nothing subscribed, any is false and so is
  // mixed.
  s.mixed = any && !(s.button && s.joystick && s.gesture);
  return s;
}

TEST_F(Button, TemplatesHoldOneSubscriptionPerEvent) {
  auto* object = RuntimeApi::New<VE::GameObject>(MakeManagedString("Templates"));
  auto* buttons = object->AddComponentGeneric<TK::ButtonListenerTemplate>();
  auto* joysticks = object->AddComponentGeneric<TK::JoystickListenerTemplate>();
  auto* gestures = object->AddComponentGeneric<TK::GestureListenerTemplate>();
  Subscriptions s = Listened();
  EXPECT_TRUE(s.button && s.joystick && s.gesture);
  EXPECT_FALSE(TouchGestureManager::HasHandlers(GestureEventType::TwoFingerCancel));
  for (VE::Behaviour* b : {static_cast<VE::Behaviour*>(buttons), static_cast<VE::Behaviour*>(joysticks),
                           static_cast<VE::Behaviour*>(gestures)}) {
    // Adding the component has already subscribed it. If enabling subscribed twice, or disabling
    // removed nothing, the single disable below would leave a handler behind.
    b->set_enabled(false);
    b->set_enabled(true);
  }
  // Enabled, disabled and enabled again: one disable leaves nothing subscribed.
  for (VE::Behaviour* b : {static_cast<VE::Behaviour*>(buttons), static_cast<VE::Behaviour*>(joysticks),
                           static_cast<VE::Behaviour*>(gestures)})
    b->set_enabled(false);
  s = Listened();
  // Not mixed means all or nothing. The checks that follow find one event per source without a
  // handler, which rules out "all" and so proves that none is left.
  EXPECT_FALSE(s.mixed);
  EXPECT_FALSE(TouchButton::HasHandlers(TK::ButtonEventType::Down));
  EXPECT_FALSE(TK::VirtualJoystick::HasHandlers(TK::JoystickEventType::Move));
  EXPECT_FALSE(TouchGestureManager::HasHandlers(GestureEventType::Tap));
  gestures->set_enabled(true);
  NewManager();
  Frame({{1, kBegan, 100, 100}});
  Frame({{1, kEnded, 100, 100}});  // the empty handlers take every event and change nothing
  // The subscriptions are static, so the template is switched off again to keep them from reaching
  // later tests.
  gestures->set_enabled(false);
}
}  // namespace
}  // namespace touch_toolkit_tests
