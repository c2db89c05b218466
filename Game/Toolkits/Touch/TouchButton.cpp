/*
 * Draws an on-screen button and turns the gesture manager's touch events into Down, Press and Up
 * events of its own. OnEnable subscribes three touch handlers; these test the finger against
 * buttonRect, change buttonState and call RaiseButtonEvent, which invokes static delegates or
 * sends messages to a receiver object. OnGUI recomputes the rectangle in virtual-screen units,
 * draws it and lists it among the manager's reserved areas, so gestures there are marked as over
 * GUI. buttonFingerIndex ties the button to one finger until release. The listener templates at
 * the end join or remove their methods through Subscribe.
 */
#include "Game/Toolkits/Touch/TouchButton.h"

#include <string>

#include "Game/Toolkits/Touch/HandlerSlots.h"

namespace TouchKit {
namespace VE = VeltoEngine;

namespace {
bool ButtonAlive(VE::Object* object) { return VE::Object::ImplicitToBool(object); }
bool EmptyText(ManagedString* text) { return text == nullptr || RuntimeApi::StringToUTF8(text).empty(); }
}  // namespace

void TouchButton::StaticCtor() {
  s_Handlers = ManagedArrayOf<ManagedDelegate*>::New(kButtonEventCount);
  s_MessageNames = ManagedArrayOf<ManagedString*>::New(kButtonEventCount);
  for (int32_t type = 0; type < kButtonEventCount; ++type)
    (*s_MessageNames)[size_t(type)] = MakeManagedString(kButtonEventNames[type]);
}

void TouchButton::Ctor() {
  isEnabled = isActivated = true;
  showDebugInfo = true;
  useGuiLayout = true;
  buttonState = ButtonState::None;
  anchor = ButtonAnchor::LowerRight;
  scale = VE::Vector2{1.0f, 1.0f};
  interactionType = ButtonInteraction::Events;
  messageMode = BroadcastMode::SendMessage;
  downMethodName = MakeManagedString("");
  pressMethodName = MakeManagedString("");
  upMethodName = MakeManagedString("");
  normalColor = activeColor = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
  buttonFingerIndex = -1;
}

// --- Life cycle ----------------------------------------------------------------------------------

void TouchButton::SubscribeGestures(bool add) {
  // Removal works with newly made delegates because managed delegates are equal when target and
  // method match, so the handlers need not be kept between OnEnable and OnDisable.
  auto* start = MakeDelegate<TouchGestureManager::TouchStartHandler, &TouchButton::OnTouchStart>(this);
  auto* down = MakeDelegate<TouchGestureManager::TouchDownHandler, &TouchButton::OnTouchDown>(this);
  auto* up = MakeDelegate<TouchGestureManager::TouchUpHandler, &TouchButton::OnTouchUp>(this);
  if (add) {
    TouchGestureManager::AddTouchStartHandler(start);
    TouchGestureManager::AddTouchDownHandler(down);
    TouchGestureManager::AddTouchUpHandler(up);
  } else {
    TouchGestureManager::RemoveTouchStartHandler(start);
    TouchGestureManager::RemoveTouchDownHandler(down);
    TouchGestureManager::RemoveTouchUpHandler(up);
  }
}

void TouchButton::ReleaseReservedArea() {
  if (VE::Application::get_isPlaying() && TouchGestureManager::Live(TouchGestureManager::instance))
    TouchGestureManager::instance->reservedVirtualAreas->Remove(buttonRect);
}

void TouchButton::OnEnable() { SubscribeGestures(true); }

void TouchButton::OnDisable() {
  SubscribeGestures(false);
  ReleaseReservedArea();
}

void TouchButton::OnDestroy() {
  SubscribeGestures(false);
  ReleaseReservedArea();
}

void TouchButton::Start() {
  currentTexture = normalTexture;
  currentColor = normalColor;
  buttonState = ButtonState::None;
  VirtualScreen::ComputeScreen();
  ComputeButtonAnchor(anchor);
}

void TouchButton::ShowReleased() {
  buttonFingerIndex = -1;
  currentTexture = normalTexture;
  currentColor = normalColor;
}

void TouchButton::Update() {
  // Up lasts until this runs, so code that polls buttonState can see a release; None then lets a
  // swipe-in begin again.
  if (buttonState == ButtonState::Up) buttonState = ButtonState::None;
  // With no touch on the screen the button is released whatever state it was in, which also covers
  // a touch whose TouchUp never reached it. No Up event is raised on this path.
  if (TouchGestureManager::GetTouchCount() == 0) {
    ShowReleased();
    buttonState = ButtonState::None;
  }
}

void TouchButton::OnGUI() {
  const bool live = VE::Application::get_isPlaying() && TouchGestureManager::Live(TouchGestureManager::instance);
  if (!isEnabled) {
    ReleaseReservedArea();
    return;
  }
  VE::GUI::set_depth(guiDepth);
  set_useGUILayout(useGuiLayout);
  VirtualScreen::ComputeScreen();
  VirtualScreen::SetGuiScaleMatrix();
  if (!ButtonAlive(normalTexture) || !ButtonAlive(activeTexture)) return;
  ComputeButtonAnchor(anchor);
  if (!ButtonAlive(currentTexture)) return;
  // Remove and then add keeps a single copy of an unchanged rectangle, however often OnGUI runs.
  // An inactive button is taken out and not put back, and is drawn at 0.2 alpha.
  if (live) TouchGestureManager::instance->reservedVirtualAreas->Remove(buttonRect);
  if (isActivated) {
    VE::GUI::set_color(currentColor);
    if (live) TouchGestureManager::instance->reservedVirtualAreas->Add(buttonRect);
  } else {
    VE::GUI::set_color(VE::Color{currentColor.r, currentColor.g, currentColor.b, 0.2f});
  }
  VE::GUI::DrawTextureBlended(buttonRect, currentTexture, 0, true);
  // The GUI colour is shared, so white is put back to keep this button's tint off whatever is
  // drawn next.
  VE::GUI::set_color(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
}

void TouchButton::set_NormalTexture(VE::Texture* value) {
  // A dead or null texture is stored but leaves the rectangle and currentTexture as they were; a
  // live one is shown at once, even during a press.
  normalTexture = value;
  if (ButtonAlive(normalTexture)) {
    ComputeButtonAnchor(anchor);
    currentTexture = normalTexture;
  }
}

// --- Layout and fingers --------------------------------------------------------------------------

void TouchButton::ComputeButtonAnchor(ButtonAnchor anchorValue) {
  if (!ButtonAlive(normalTexture)) return;
  // The size comes from normalTexture even while activeTexture is shown, so a press does not
  // change the touch area. On an 800 by 600 virtual screen a 100 by 50 texture at scale 1,
  // anchored LowerRight, gets the base (700, 550); an offset of (-10, -10) moves it to (690, 540).
  const float w = float(normalTexture->get_width()) * scale.x, h = float(normalTexture->get_height()) * scale.y;
  const float vw = VirtualScreen::virtualWidth, vh = VirtualScreen::virtualHeight;
  VE::Vector2 base;
  switch (anchorValue) {
    case ButtonAnchor::UpperLeft: base = VE::Vector2{0, 0}; break;
    case ButtonAnchor::UpperCenter: base = VE::Vector2{vw / 2.0f - w / 2.0f, 0}; break;
    case ButtonAnchor::UpperRight: base = VE::Vector2{vw - w, 0}; break;
    case ButtonAnchor::MiddleLeft: base = VE::Vector2{0, vh / 2.0f - h / 2.0f}; break;
    case ButtonAnchor::MiddleCenter: base = VE::Vector2{vw / 2.0f - w / 2.0f, vh / 2.0f - h / 2.0f}; break;
    case ButtonAnchor::MiddleRight: base = VE::Vector2{vw - w, vh / 2.0f - h / 2.0f}; break;
    case ButtonAnchor::LowerLeft: base = VE::Vector2{0, vh - h}; break;
    case ButtonAnchor::LowerCenter: base = VE::Vector2{vw / 2.0f - w / 2.0f, vh - h}; break;
    case ButtonAnchor::LowerRight: base = VE::Vector2{vw - w, vh - h}; break;
    default: return;
  }
  buttonRect = VE::Rect{base.x + offset.x, base.y + offset.y, w, h};
}

bool TouchButton::IsOnButton(Gesture* gesture) const {
  // buttonRect is in virtual GUI units with y running down, while touch positions are screen
  // pixels with y running up, so the rectangle is scaled and then flipped. The left and lower
  // edges count as inside and the right and upper ones do not, so two buttons that share an edge
  // do not both take a touch on it.
  const VE::Rect real = VirtualScreen::GetRealRect(buttonRect);
  const VE::Rect screen{real.x, float(VE::Screen::get_height()) - real.y - real.height, real.width, real.height};
  const VE::Vector2 p = gesture->position;
  return p.x >= screen.x && p.x < screen.x + screen.width && p.y >= screen.y && p.y < screen.y + screen.height;
}

void TouchButton::OnTouchStart(Gesture* gesture) {
  if (!IsOnButton(gesture) || !isEnabled || !isActivated) return;
  buttonFingerIndex = gesture->fingerIndex;
  currentTexture = activeTexture;
  currentColor = activeColor;
  buttonState = ButtonState::Down;
  // The manager raises TouchDown right after TouchStart in the same frame; pressFrames lets
  // OnTouchDown pass over that first call, so Press comes no earlier than the next frame.
  pressFrames = 0;
  RaiseButtonEvent(ButtonEventType::Down);
}

void TouchButton::OnTouchDown(Gesture* gesture) {
  // Another finger is ignored, unless swipe-in is on and the button is free, in which case a
  // finger sliding onto it may take it over.
  if (gesture->fingerIndex != buttonFingerIndex && !(isSwipeIn && buttonState == ButtonState::None)) return;
  if (IsOnButton(gesture) && isEnabled && isActivated) {
    currentTexture = activeTexture;
    currentColor = activeColor;
    // After TouchStart the count is 0, so the first call reads 0 and stays in Down; the second
    // reads 1, changes to Press and raises it, and so do later calls while the finger is on the
    // button.
    const int32_t before = pressFrames++;
    if (buttonState == ButtonState::Down || buttonState == ButtonState::Press) {
      if (before >= 1) {
        buttonState = ButtonState::Press;
        RaiseButtonEvent(ButtonEventType::Press);
      }
    } else if (buttonState == ButtonState::None) {
      // A finger that slid in gets the same Down it would have had from TouchStart. Since
      // pressFrames is reset here, after this call has counted, one more TouchDown passes before
      // Press.
      buttonFingerIndex = gesture->fingerIndex;
      buttonState = ButtonState::Down;
      pressFrames = 0;
      RaiseButtonEvent(ButtonEventType::Down);
    }
    return;
  }
  // Off the button, a state of Down is left alone: the finger may come back, or lift without an Up
  // event.
  if (buttonState != ButtonState::Press) return;
  // With swipe-out the press goes on outside the rectangle. Otherwise the button lets go of the
  // finger, and as buttonFingerIndex is then -1, the later TouchUp is ignored unless a swipe-in
  // has taken the finger back.
  if (isSwipeOut) {
    RaiseButtonEvent(ButtonEventType::Press);
  } else {
    ShowReleased();
    buttonState = ButtonState::None;
  }
}

void TouchButton::OnTouchUp(Gesture* gesture) {
  if (gesture->fingerIndex != buttonFingerIndex) return;
  // Up is raised before buttonState changes, so a handler that reads the state still sees the one
  // before the release. The state becomes Up even when no event was raised, for instance after the
  // button was deactivated during the press.
  if ((IsOnButton(gesture) || (isSwipeOut && buttonState == ButtonState::Press)) && isEnabled && isActivated)
    RaiseButtonEvent(ButtonEventType::Up);
  buttonState = ButtonState::Up;
  ShowReleased();
}

// --- Events --------------------------------------------------------------------------------------

void TouchButton::JoinHandler(int32_t slot, ManagedDelegate* handler, const ManagedClass* type, bool add) {
  // Handlers can be joined before any button exists, so the class constructor that makes
  // s_Handlers must have run first.
  RuntimeApi::EnsureClassConstructed(ClassOf<TouchButton>());
  (*s_Handlers)[size_t(slot)] = JoinHandlerSlot((*s_Handlers)[size_t(slot)], handler, type, add);
}

bool TouchButton::HasHandlersBody(ButtonEventType type) {
  const int32_t slot = int32_t(type);
  if (slot < 0 || slot >= kButtonEventCount) return false;
  RuntimeApi::EnsureClassConstructed(ClassOf<TouchButton>());
  return (*s_Handlers)[size_t(slot)] != nullptr;
}

void TouchButton::RaiseButtonEvent(ButtonEventType type) {
  const int32_t slot = int32_t(type);
  // StateOnly still lets buttonState change; just the notification is dropped.
  if (interactionType == ButtonInteraction::StateOnly || slot < 0 || slot >= kButtonEventCount) return;
  if (!useBroadcast) {
    if (HasHandlers(type))
      InvokeDelegate<void, ManagedString*>((*s_Handlers)[size_t(slot)], get_gameObject()->get_name());
    return;
  }
  if (!ButtonAlive(receiverObject)) {
    VE::Debug::LogError(MakeManagedString(std::string(kButtonNoReceiverPrefix) +
                                          RuntimeApi::StringToUTF8(get_gameObject()->get_name()) +
                                          kButtonNoReceiverSuffix));
    return;
  }
  ManagedString* name = (*s_MessageNames)[size_t(slot)];
  if (useSpecificMethods) {
    ManagedString* specific = type == ButtonEventType::Down
                                  ? downMethodName
                                  : (type == ButtonEventType::Press ? pressMethodName : upMethodName);
    if (!EmptyText(specific)) name = specific;
  }
  ManagedString* buttonName = get_gameObject()->get_name();
  switch (messageMode) {
    case BroadcastMode::SendMessageUpwards:
      receiverObject->SendMessageUpwards(name, buttonName, VE::SendMessageOptions::ReceiverOptional);
      break;
    case BroadcastMode::BroadcastMessage:
      receiverObject->BroadcastMessage(name, buttonName, VE::SendMessageOptions::ReceiverOptional);
      break;
    default: receiverObject->SendMessage(name, buttonName, VE::SendMessageOptions::ReceiverOptional); break;
  }
}

// --- Listener templates --------------------------------------------------------------------------

void ButtonListenerTemplate::Subscribe(bool add) {
  auto* down = MakeDelegate<TouchButton::ButtonDownHandler, &ButtonListenerTemplate::On_ButtonDown>(this);
  auto* press = MakeDelegate<TouchButton::ButtonPressHandler, &ButtonListenerTemplate::On_ButtonPress>(this);
  auto* up = MakeDelegate<TouchButton::ButtonUpHandler, &ButtonListenerTemplate::On_ButtonUp>(this);
  if (add) {
    TouchButton::AddButtonDownHandler(down);
    TouchButton::AddButtonPressHandler(press);
    TouchButton::AddButtonUpHandler(up);
  } else {
    TouchButton::RemoveButtonDownHandler(down);
    TouchButton::RemoveButtonPressHandler(press);
    TouchButton::RemoveButtonUpHandler(up);
  }
}

void JoystickListenerTemplate::Subscribe(bool add) {
// Name is pasted into the handler type, the On_Joystick method and the Add or Remove call, so an
// entry such as Tap needs matching names in both classes.
#define TOUCH_JOYSTICK_TEMPLATE_JOIN(Name)                                                                            \
  {                                                                                                                   \
    auto* handler = MakeDelegate<VirtualJoystick::Name##Handler, &JoystickListenerTemplate::On_Joystick##Name>(this); \
    if (add)                                                                                                          \
      VirtualJoystick::Add##Name##Handler(handler);                                                                   \
    else                                                                                                              \
      VirtualJoystick::Remove##Name##Handler(handler);                                                                \
  }
  TOUCH_JOYSTICK_TEMPLATE_JOIN(TouchStart)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(MoveStart)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(Move)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(MoveEnd)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(TouchUp)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(Tap)
  TOUCH_JOYSTICK_TEMPLATE_JOIN(DoubleTap)
#undef TOUCH_JOYSTICK_TEMPLATE_JOIN
}

// These events share the single On_Gesture method. The record that the manager fills holds no
// event type, so the method is not told which event arrived.
void GestureListenerTemplate::Subscribe(bool add) {
#define TOUCH_GESTURE_TEMPLATE_JOIN(Name)                                                                         \
  {                                                                                                               \
    auto* handler = MakeDelegate<TouchGestureManager::Name##Handler, &GestureListenerTemplate::On_Gesture>(this); \
    if (add)                                                                                                      \
      TouchGestureManager::Add##Name##Handler(handler);                                                           \
    else                                                                                                          \
      TouchGestureManager::Remove##Name##Handler(handler);                                                        \
  }
  // clang-format off
  TOUCH_GESTURE_TEMPLATE_JOIN(Cancel)
  TOUCH_GESTURE_TEMPLATE_JOIN(TouchStart) TOUCH_GESTURE_TEMPLATE_JOIN(TouchDown) TOUCH_GESTURE_TEMPLATE_JOIN(TouchUp)
  TOUCH_GESTURE_TEMPLATE_JOIN(Tap) TOUCH_GESTURE_TEMPLATE_JOIN(DoubleTap) TOUCH_GESTURE_TEMPLATE_JOIN(LongPressStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(LongPress) TOUCH_GESTURE_TEMPLATE_JOIN(LongPressEnd) TOUCH_GESTURE_TEMPLATE_JOIN(DragStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(Drag) TOUCH_GESTURE_TEMPLATE_JOIN(DragEnd) TOUCH_GESTURE_TEMPLATE_JOIN(SwipeStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(Swipe) TOUCH_GESTURE_TEMPLATE_JOIN(SwipeEnd) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerTouchStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerDown) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerUp) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerTap)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerDoubleTap) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerLongPressStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerLongPress) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerLongPressEnd) TOUCH_GESTURE_TEMPLATE_JOIN(Twist)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwistEnd) TOUCH_GESTURE_TEMPLATE_JOIN(PinchIn) TOUCH_GESTURE_TEMPLATE_JOIN(PinchOut)
  TOUCH_GESTURE_TEMPLATE_JOIN(PinchEnd) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerDragStart) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerDrag)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerDragEnd) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerSwipeStart)
  TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerSwipe) TOUCH_GESTURE_TEMPLATE_JOIN(TwoFingerSwipeEnd)
  // clang-format on
#undef TOUCH_GESTURE_TEMPLATE_JOIN
}
}  // namespace TouchKit
