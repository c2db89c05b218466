// Sections: Helpers and set-up; Life cycle; Properties and operations; Events; Fingers; The frame;
// Drawing; Direct control.

#include "Game/Toolkits/Touch/VirtualJoystick.h"

#include <cmath>
#include <string>

#include "Game/Toolkits/Touch/HandlerSlots.h"

namespace TouchKit {
namespace VE = VeltoEngine;

// --- Helpers and set-up --------------------------------------------------------------------------

namespace {
constexpr float kJoystickDegreesPerRadian = 57.29578f;
// Vectors closer than this (squared) are the same vector.
constexpr float kVectorEpsilon = 9.9999994e-11f;

bool JoystickAlive(VE::Object* object) { return VE::Object::ImplicitToBool(object); }
// Compares the squared distance, so no square root is needed. The limit works out at a length of
// about 0.00001.
bool SameVector(VE::Vector2 a, VE::Vector2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy < kVectorEpsilon;
}
bool IsZero(VE::Vector2 v) { return SameVector(v, VE::Vector2{0, 0}); }
float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

// The arguments to atan2 are swapped on purpose: x comes first, so the angle is measured from the
// positive y axis and grows towards positive x. An axis of (0, 1) gives 0 degrees, (1, 0) gives 90
// and (-1, 0) gives -90.
float MovingJoystick::AxisAngle(bool inDegrees) {
  const float angle = std::atan2(joystickAxis.x, joystickAxis.y);
  return inDegrees ? angle * kJoystickDegreesPerRadian : angle;
}

// Both arrays are indexed by the event type's number, and RaiseEvent uses that one number to find
// either the delegate or the message name. A new event type therefore needs its name at the
// matching position in kJoystickEventNames.
void VirtualJoystick::StaticCtor() {
  s_Handlers = ManagedArrayOf<ManagedDelegate*>::New(kJoystickEventCount);
  s_MessageNames = ManagedArrayOf<ManagedString*>::New(kJoystickEventCount);
  for (int32_t type = 0; type < kJoystickEventCount; ++type)
    (*s_MessageNames)[size_t(type)] = MakeManagedString(kJoystickEventNames[type]);
}

void VirtualJoystick::Ctor() {
  isEnabled = isVisible = isActivated = true;
  useGuiLayout = true;
  dynamicArea = DynamicArea::FullScreen;
  anchor = JoystickAnchor::LowerLeft;
  zoneRadius = 100.0f;
  touchSize = 30.0f;
  // With these defaults the usable travel is 100 - 20 = 80 units, or 50 when the knob is kept
  // inside the zone. AxisFactor divides by that range.
  deadZone = 20.0f;
  interactionType = InteractionType::DirectOnly;
  messageMode = BroadcastMode::SendMessage;
  enableXAxis = enableYAxis = true;
  xStabilisationThreshold = yStabilisationThreshold = 0.01f;
  xStabilisationSpeed = yStabilisationSpeed = 20.0f;
  smoothing = VE::Vector2{2.0f, 2.0f};
  inertia = VE::Vector2{100.0f, 100.0f};
  showZone = showTouch = showDeadZone = true;
  areaColor = touchColor = VE::Color{1.0f, 1.0f, 1.0f, 1.0f};
  isShown = true;
  // An index of -1 means that no finger holds the joystick. The touch handlers compare gesture
  // fingers with this field, and UpdateJoystick takes it as the signal to bring the knob back to
  // the centre.
  joystickIndex = -1;
  // Starts as already sent, so that a joystick which has never moved does not report the end of a
  // move on its first update.
  moveEndSent = true;
}

// --- Life cycle ----------------------------------------------------------------------------------

void VirtualJoystick::SubscribeGestures(bool add) {
  auto* start = MakeDelegate<TouchGestureManager::TouchStartHandler, &VirtualJoystick::OnTouchStart>(this);
  auto* up = MakeDelegate<TouchGestureManager::TouchUpHandler, &VirtualJoystick::OnTouchUp>(this);
  auto* down = MakeDelegate<TouchGestureManager::TouchDownHandler, &VirtualJoystick::OnTouchDown>(this);
  auto* tap = MakeDelegate<TouchGestureManager::TapHandler, &VirtualJoystick::OnTap>(this);
  auto* doubleTap = MakeDelegate<TouchGestureManager::DoubleTapHandler, &VirtualJoystick::OnDoubleTap>(this);
  if (add) {
    TouchGestureManager::AddTouchStartHandler(start);
    TouchGestureManager::AddTouchUpHandler(up);
    TouchGestureManager::AddTouchDownHandler(down);
    TouchGestureManager::AddTapHandler(tap);
    TouchGestureManager::AddDoubleTapHandler(doubleTap);
  } else {
    TouchGestureManager::RemoveTouchStartHandler(start);
    TouchGestureManager::RemoveTouchUpHandler(up);
    TouchGestureManager::RemoveTouchDownHandler(down);
    TouchGestureManager::RemoveTapHandler(tap);
    TouchGestureManager::RemoveDoubleTapHandler(doubleTap);
  }
}

// The entry is found by the current value of areaRect, so this must run before the rectangle is
// recomputed if the reserved entry is to be matched. Nothing is done outside play or when the
// manager is no longer live.
void VirtualJoystick::ReleaseReservedArea() {
  if (VE::Application::get_isPlaying() && TouchGestureManager::Live(TouchGestureManager::instance))
    TouchGestureManager::instance->reservedVirtualAreas->Remove(areaRect);
}

void VirtualJoystick::OnEnable() { SubscribeGestures(true); }

void VirtualJoystick::OnDisable() {
  SubscribeGestures(false);
  ReleaseReservedArea();
}

// Repeats the steps of OnDisable, so both steps have to tolerate being run twice for the same
// joystick.
void VirtualJoystick::OnDestroy() {
  SubscribeGestures(false);
  ReleaseReservedArea();
}

void VirtualJoystick::Start() {
  if (!isDynamic) {
    joystickCenter = offset;
    ComputeJoystickAnchor(anchor);
    isShown = true;
  } else {
    isShown = false;
  }
  // The edge and centre anchors are measured from the virtual screen size, so the anchor is
  // computed again at the end of this method, once that size is up to date.
  VirtualScreen::ComputeScreen();
  // Records the rest pose of each driven transform. AutoStabilise later turns the transform back
  // towards these angles, so they must be read before the joystick has rotated anything.
  xStartAngle = GetStartAngle(xAxisTransform, xAxisAffected);
  yStartAngle = GetStartAngle(yAxisTransform, yAxisAffected);
  // Holds the knob's centre one knob radius inside the zone edge when the knob is restricted.
  // OnTouchDown subtracts it from the zone radius.
  knobMargin = restrictToZone ? touchSize : 0.0f;
  ComputeJoystickAnchor(anchor);
}

// --- Properties and operations -------------------------------------------------------------------

VE::Vector2 VirtualJoystick::get_JoystickTouch() {
  return VE::Vector2{joystickTouch.x / zoneRadius, joystickTouch.y / zoneRadius};
}

// Takes a position as fractions of the zone radius. Each component is limited to -1..1 by itself,
// so (1, 1) is accepted and lies outside the circle; with a radius of 100, (0.5, -3) is stored as
// (50, -100).
void VirtualJoystick::set_JoystickTouch(VE::Vector2 value) {
  joystickTouch = VE::Vector2{Clamp1(value.x) * zoneRadius, Clamp1(value.y) * zoneRadius};
}

void VirtualJoystick::set_DynamicJoystick(bool value) {
  // The mode can be changed only outside play; during play the call is ignored.
  if (VE::Application::get_isPlaying()) return;
  joystickIndex = -1;
  isDynamic = value;
  if (isDynamic) {
    isShown = false;
  } else {
    isShown = true;
    joystickCenter = offset;
  }
}

// Checks the range that AxisFactor will divide by. The setters call it with the proposed value
// before storing anything, so a refused value leaves the old settings intact. For radius 100, size
// 30 and dead zone 20 the range is 50 when restricted and 80 when not.
bool VirtualJoystick::DivisorPositive(float radius, float size, float dead, bool restricted) {
  const float divisor = restricted ? radius - size - dead : radius - dead;
  if (divisor > 0.0f) return true;
  VE::Debug::LogWarning(MakeManagedString(kJoystickDivisorWarning));
  return false;
}

void VirtualJoystick::set_ZoneRadius(float value) {
  if (!DivisorPositive(value, touchSize, deadZone, restrictToZone)) return;
  zoneRadius = value;
  ComputeJoystickAnchor(anchor);
}

void VirtualJoystick::set_TouchSize(float value) {
  // A restricted knob may take up at most half of the zone radius: with a radius of 100, a request
  // for 70 becomes 50. The reduced size must still pass the range check.
  const float size = (restrictToZone && value > zoneRadius / 2.0f) ? zoneRadius / 2.0f : value;
  if (!DivisorPositive(zoneRadius, size, deadZone, restrictToZone)) return;
  touchSize = size;
  ComputeJoystickAnchor(anchor);
}

void VirtualJoystick::set_RestrictToZone(bool value) {
  if (!DivisorPositive(zoneRadius, touchSize, deadZone, value)) return;
  restrictToZone = value;
  knobMargin = value ? touchSize : 0.0f;
  ComputeJoystickAnchor(anchor);
}

void VirtualJoystick::set_Smoothing(VE::Vector2 value) {
  // A negative rate would push the released knob away from the centre, so it is stored as zero,
  // which stops the decay on that axis.
  smoothing = VE::Vector2{value.x < 0.0f ? 0.0f : value.x, value.y < 0.0f ? 0.0f : value.y};
}

void VirtualJoystick::set_Inertia(VE::Vector2 value) {
  // UpdateJoystick divides by inertia, so zero and negative values are replaced by 1, which means
  // the value follows its target at once.
  inertia = VE::Vector2{value.x <= 0.0f ? 1.0f : value.x, value.y <= 0.0f ? 1.0f : value.y};
}

// Feeds the joystick from code instead of a finger. Non-zero input is scaled by half the zone's
// size, so 1 reaches the edge, and areaRect must have been computed beforehand. The shown flag
// serves as the memory of the previous state, so TouchUp is raised once when the input returns to
// zero.
void VirtualJoystick::SetJoystickInput(float x, float y) {
  if (!isActivated) return;
  if (x != 0.0f || y != 0.0f) {
    if (!isShown) {
      isShown = true;
      RaiseEvent(JoystickEventType::TouchStart);
    }
    joystickIndex = 0;
    joystickTouch = VE::Vector2{x * (areaRect.width / 2.0f), y * (areaRect.height / 2.0f)};
  } else if (isShown) {
    isShown = false;
    joystickIndex = -1;
    RaiseEvent(JoystickEventType::TouchUp);
  }
}

// Works in virtual units with y growing downwards, which is why the lower anchors subtract from
// the height. With radius 100, knob size 30, no restriction and a height of 768, LowerLeft lands
// at (130, 638). Call it after any change to the anchor, centre, radius, knob size or restriction,
// because the rectangles are derived here.
void VirtualJoystick::ComputeJoystickAnchor(JoystickAnchor anchorValue) {
  const float vw = VirtualScreen::virtualWidth, vh = VirtualScreen::virtualHeight;
  // An unrestricted knob can stick out past the zone by its own radius, so the anchor is moved
  // that much further in from the screen edge.
  const float r = zoneRadius, m = restrictToZone ? 0.0f : touchSize;
  switch (anchorValue) {
    case JoystickAnchor::None: anchorPosition = VE::Vector2{0, 0}; break;
    case JoystickAnchor::UpperLeft: anchorPosition = VE::Vector2{r + m, r + m}; break;
    case JoystickAnchor::UpperCenter: anchorPosition = VE::Vector2{vw / 2.0f, r + m}; break;
    case JoystickAnchor::UpperRight: anchorPosition = VE::Vector2{vw - r - m, r + m}; break;
    case JoystickAnchor::MiddleLeft: anchorPosition = VE::Vector2{r + m, vh / 2.0f}; break;
    case JoystickAnchor::MiddleCenter: anchorPosition = VE::Vector2{vw / 2.0f, vh / 2.0f}; break;
    case JoystickAnchor::MiddleRight: anchorPosition = VE::Vector2{vw - r - m, vh / 2.0f}; break;
    case JoystickAnchor::LowerLeft: anchorPosition = VE::Vector2{r + m, vh - r - m}; break;
    case JoystickAnchor::LowerCenter: anchorPosition = VE::Vector2{vw / 2.0f, vh - r - m}; break;
    case JoystickAnchor::LowerRight: anchorPosition = VE::Vector2{vw - r - m, vh - r - m}; break;
    default: break;
  }
  const VE::Vector2 c{anchorPosition.x + joystickCenter.x, anchorPosition.y + joystickCenter.y};
  areaRect = VE::Rect{c.x - r, c.y - r, 2.0f * r, 2.0f * r};
  deadRect = VE::Rect{c.x - deadZone, c.y - deadZone, 2.0f * deadZone, 2.0f * deadZone};
}

// --- Events --------------------------------------------------------------------------------------

void VirtualJoystick::JoinHandler(int32_t slot, ManagedDelegate* handler, const ManagedClass* type, bool add) {
  // The static constructor allocates the handler array, so it must have run before the first
  // handler is joined. The joined result is written back because the slot itself holds the current
  // delegate.
  RuntimeApi::EnsureClassConstructed(ClassOf<VirtualJoystick>());
  (*s_Handlers)[size_t(slot)] = JoinHandlerSlot((*s_Handlers)[size_t(slot)], handler, type, add);
}

bool VirtualJoystick::HasHandlersBody(JoystickEventType type) {
  const int32_t slot = int32_t(type);
  if (slot < 0 || slot >= kJoystickEventCount) return false;
  RuntimeApi::EnsureClassConstructed(ClassOf<VirtualJoystick>());
  return (*s_Handlers)[size_t(slot)] != nullptr;
}

// Delivers an event either to the static delegates or to the receiver object by message name,
// never to both. The record is a snapshot of the fields at this moment, so callers must update the
// axis, value and finger index before raising.
void VirtualJoystick::RaiseEvent(JoystickEventType type) {
  const int32_t slot = int32_t(type);
  if (slot < 0 || slot >= kJoystickEventCount) return;
  // The record is built only when someone will receive it.
  if (!useBroadcast && !HasHandlers(type)) return;
  // The receiver is checked before the record is built; without a live receiver the event is
  // dropped with an error that names this joystick.
  if (useBroadcast && !JoystickAlive(receiverObject)) {
    VE::Debug::LogError(MakeManagedString(std::string(kJoystickNoReceiverPrefix) +
                                          RuntimeApi::StringToUTF8(get_gameObject()->get_name()) +
                                          kJoystickNoReceiverSuffix));
    return;
  }
  auto* move = RuntimeApi::New<MovingJoystick>();
  move->joystickName = get_gameObject()->get_name();
  move->joystickAxis = joystickAxis;
  move->joystickValue = joystickValue;
  move->fingerIndex = joystickIndex;
  move->joystick = this;
  if (!useBroadcast) {
    InvokeDelegate<void, MovingJoystick*>((*s_Handlers)[size_t(slot)], move);
    return;
  }
  ManagedString* name = (*s_MessageNames)[size_t(slot)];
  switch (messageMode) {
    case BroadcastMode::SendMessageUpwards:
      receiverObject->SendMessageUpwards(name, move, VE::SendMessageOptions::ReceiverOptional);
      break;
    case BroadcastMode::BroadcastMessage:
      receiverObject->BroadcastMessage(name, move, VE::SendMessageOptions::ReceiverOptional);
      break;
    // Any mode other than the two above falls back to a plain SendMessage.
    default: receiverObject->SendMessage(name, move, VE::SendMessageOptions::ReceiverOptional); break;
  }
}

// --- Fingers -------------------------------------------------------------------------------------

VE::Vector2 VirtualJoystick::ScreenCentre() const {
  const float cx = anchorPosition.x + joystickCenter.x, cy = anchorPosition.y + joystickCenter.y;
  return VE::Vector2{cx * VirtualScreen::xRatio, (VirtualScreen::virtualHeight - cy) * VirtualScreen::yRatio};
}

bool VirtualJoystick::InZone(VE::Vector2 position) const {
  const VE::Vector2 s = ScreenCentre();
  const float dx = position.x - s.x, dy = position.y - s.y;
  // The radius is scaled by the horizontal ratio for both directions, so the test area is a true
  // circle in pixels. A touch exactly on the edge is outside.
  const float r = zoneRadius * VirtualScreen::xRatio;
  return dx * dx + dy * dy < r * r;
}

bool VirtualJoystick::AcceptsTouch(Gesture* gesture) const {
  if (!isVisible || !isActivated) return false;
  // A touch over the GUI is refused only by a dynamic joystick, which would otherwise appear on
  // top of the control being pressed. A fixed joystick still accepts it.
  return !(gesture->isOverGui && isDynamic);
}

void VirtualJoystick::OnTouchStart(Gesture* gesture) {
  if (!AcceptsTouch(gesture)) return;
  if (!isDynamic) {
    // A fixed joystick takes a finger only if the touch begins inside its circle. From then on the
    // other handlers follow that finger index.
    if (InZone(gesture->position)) {
      joystickIndex = gesture->fingerIndex;
      RaiseEvent(JoystickEventType::TouchStart);
    }
    return;
  }
  // A dynamic joystick that is already shown belongs to an earlier finger, so a second touch must
  // not move it.
  if (isShown) return;
  const int32_t w = VE::Screen::get_width() / 2, h = VE::Screen::get_height() / 2;
  const float x = gesture->position.x, y = gesture->position.y;
  const float fw = float(w), fh = float(h);
  bool inside = false;
  // The screen halves use strict comparisons, so a touch exactly on a dividing line belongs to
  // neither side. Screen y grows upwards, hence the larger values for Top.
  switch (dynamicArea) {
    case DynamicArea::FullScreen: inside = true; break;
    case DynamicArea::Left: inside = x < fw; break;
    case DynamicArea::Right: inside = x > fw; break;
    case DynamicArea::Top: inside = y > fh; break;
    case DynamicArea::Bottom: inside = y < fh; break;
    case DynamicArea::TopLeft: inside = y > fh && x < fw; break;
    case DynamicArea::TopRight: inside = y > fh && x > fw; break;
    case DynamicArea::BottomLeft: inside = y < fh && x < fw; break;
    case DynamicArea::BottomRight: inside = y < fh && x > fw; break;
    default: break;
  }
  if (!inside) return;
  isShown = true;
  // Brings the touch point into virtual units and flips y, the reverse of ScreenCentre.
  joystickCenter = VE::Vector2{x / VirtualScreen::xRatio, VirtualScreen::virtualHeight - y / VirtualScreen::yRatio};
  // The centre is now an absolute position, so the anchor must add nothing. Storing None also
  // keeps the joystick in place when a setter recomputes the anchor later.
  anchor = JoystickAnchor::None;
  ComputeJoystickAnchor(JoystickAnchor::None);
  joystickIndex = gesture->fingerIndex;
}

void VirtualJoystick::OnTouchDown(Gesture* gesture) {
  if (!AcceptsTouch(gesture) || gesture->fingerIndex != joystickIndex) return;
  if (!InZone(gesture->position) && releaseOutsideZone) {
    // Leaving the zone is treated as lifting the finger, so the release state and the TouchUp
    // event come from the same path as a real release.
    OnTouchUp(gesture);
    return;
  }
  const VE::Vector2 s = ScreenCentre();
  // The offset from the centre is stored in virtual units but with y upwards, so pushing up gives
  // a positive value. KnobRect has to flip it again for drawing.
  VE::Vector2 t{(gesture->position.x - s.x) / VirtualScreen::xRatio,
                (gesture->position.y - s.y) / VirtualScreen::yRatio};
  // Disabled axes are cleared before the length is limited, so the remaining axis can still use
  // the full travel.
  if (!enableXAxis) t.x = 0.0f;
  if (!enableYAxis) t.y = 0.0f;
  const float limit = zoneRadius - knobMargin;
  const float ux = t.x / limit, uy = t.y / limit;
  // Beyond the limit the knob keeps its direction and is pulled back to the edge. With a radius of
  // 100 and a margin of 30 the limit is 70, so (90, 120), of length 150, becomes (42, 56).
  if (ux * ux + uy * uy > 1.0f) {
    const float length = std::sqrt(t.x * t.x + t.y * t.y);
    t = VE::Vector2{t.x / length * limit, t.y / length * limit};
  }
  joystickTouch = t;
}

void VirtualJoystick::OnTouchUp(Gesture* gesture) {
  // Activation is not required here, so a joystick deactivated while held can still let go of its
  // finger.
  if (!isVisible || gesture->fingerIndex != joystickIndex) return;
  // The index is cleared before the event is raised, so the TouchUp record carries -1 as its
  // finger. The knob offset is left alone; UpdateJoystick brings it back to the centre.
  joystickIndex = -1;
  if (isDynamic) isShown = false;
  RaiseEvent(JoystickEventType::TouchUp);
}

void VirtualJoystick::OnTap(Gesture* gesture) {
  if (AcceptsTouch(gesture) && gesture->fingerIndex == joystickIndex) RaiseEvent(JoystickEventType::Tap);
}

void VirtualJoystick::OnDoubleTap(Gesture* gesture) {
  if (AcceptsTouch(gesture) && gesture->fingerIndex == joystickIndex) RaiseEvent(JoystickEventType::DoubleTap);
}

// --- The frame -----------------------------------------------------------------------------------

float VirtualJoystick::AxisFactor() {
  float n = std::sqrt(joystickTouch.x * joystickTouch.x + joystickTouch.y * joystickTouch.y);
  // Keeps the final division away from zero when the knob is at the centre.
  if (n < 0.1f) n = 0.1f;
  const float divisor = restrictToZone ? zoneRadius - touchSize - deadZone : zoneRadius - deadZone;
  // Settings written around the setters (serialised data) may leave no range: no axis then.
  if (!(divisor > 0.0f)) return 0.0f;
  const float over = n - deadZone > 0.0f ? n - deadZone : 0.0f;
  return over / divisor / n;
}

// The order matters: the finger state and the knob offset are settled first, then the axis, then
// the value, and only then are events raised and transforms driven, because both read those
// results.
void VirtualJoystick::UpdateJoystick() {
  if (!VE::Application::get_isPlaying()) return;
  // With no touches left on the screen the hold is dropped even if no touch-up was delivered, so
  // the joystick cannot stay stuck to a lost finger.
  if (TouchGestureManager::GetTouchCount() == 0) {
    joystickIndex = -1;
    if (isDynamic) isShown = false;
  }
  if (!isActivated) return;
  // The axis tested here is still the one from the previous update, since the new one is computed
  // further down.
  if (joystickIndex == -1 || IsZero(joystickAxis)) {
    if (enableXAutoStabilisation && JoystickAlive(xAxisTransform))
      AutoStabilise(xAxisTransform, xAxisAffected, xStabilisationThreshold, xStabilisationSpeed, xStartAngle);
    if (enableYAutoStabilisation && JoystickAlive(yAxisTransform))
      AutoStabilise(yAxisTransform, yAxisAffected, yStabilisationThreshold, yStabilisationSpeed, yStartAngle);
  }
  if (!isDynamic) joystickCenter = offset;
  if (joystickIndex == -1) {
    const float lengthSquared = joystickTouch.x * joystickTouch.x + joystickTouch.y * joystickTouch.y;
    if (enableSmoothing && lengthSquared > 0.0001f) {
      const float dt = VE::Time::get_deltaTime();
      // The released knob loses a share of its offset on each update: with smoothing 2 and a time
      // step of 0.02, an offset of 60 becomes 57.6. Once its length is 0.01 or less it is set to
      // exactly zero, which the decay alone would not reach.
      joystickTouch = VE::Vector2{joystickTouch.x - joystickTouch.x * smoothing.x * dt,
                                  joystickTouch.y - joystickTouch.y * smoothing.y * dt};
    } else {
      joystickTouch = VE::Vector2{0, 0};
    }
  }
  // Saved before the axis is overwritten, because the start of a move is recognised by the change
  // from zero to non-zero.
  const VE::Vector2 previous = joystickAxis;
  const float factor = AxisFactor();
  joystickAxis = VE::Vector2{joystickTouch.x * factor, joystickTouch.y * factor};
  if (inverseXAxis) joystickAxis.x = -joystickAxis.x;
  if (inverseYAxis) joystickAxis.y = -joystickAxis.y;
  VE::Vector2 value{speed.x * joystickAxis.x, speed.y * joystickAxis.y};
  if (enableInertia) {
    // Moves the value by 1 / inertia of the remaining gap on each update, so an inertia of 100
    // covers one hundredth. The step depends on the number of updates and not on elapsed time.
    value = VE::Vector2{joystickValue.x + (value.x - joystickValue.x) / inertia.x,
                        joystickValue.y + (value.y - joystickValue.y) / inertia.y};
  }
  joystickValue = value;
  const bool withEvents =
      interactionType == InteractionType::EventsOnly || interactionType == InteractionType::DirectAndEvents;
  if (IsZero(previous) && !IsZero(joystickAxis) && withEvents) RaiseEvent(JoystickEventType::MoveStart);
  ApplyGravity();
  if (!IsZero(joystickAxis)) {
    // Arms the MoveEnd event, which is then raised once when the axis returns to zero.
    moveEndSent = false;
    if (interactionType == InteractionType::DirectOnly || interactionType == InteractionType::DirectAndEvents)
      DriveTransforms();
    if (withEvents) RaiseEvent(JoystickEventType::Move);
  } else if (!moveEndSent) {
    RaiseEvent(JoystickEventType::MoveEnd);
    moveEndSent = true;
  }
}
// --- Drawing -------------------------------------------------------------------------------------

VE::Rect VirtualJoystick::KnobRect() const {
  const float cx = anchorPosition.x + joystickCenter.x, cy = anchorPosition.y + joystickCenter.y;
  return VE::Rect{cx + joystickTouch.x - touchSize, cy - (touchSize + joystickTouch.y), 2.0f * touchSize,
                  2.0f * touchSize};
}

void VirtualJoystick::OnGUI() {
  const bool live = VE::Application::get_isPlaying() && TouchGestureManager::Live(TouchGestureManager::instance);
  if (!isEnabled || !isVisible) {
    // A hidden joystick must give its reserved area back, or that part of the screen would stay
    // reserved with nothing drawn there.
    ReleaseReservedArea();
    return;
  }
  VE::GUI::set_depth(guiDepth);
  set_useGUILayout(useGuiLayout);
  VirtualScreen::SetGuiScaleMatrix();
  constexpr int32_t kStretchToFill = 0, kScaleToFit = 2;
  const auto faded = [this](VE::Color c) { return isActivated ? c : VE::Color{c.r, c.g, c.b, 0.2f}; };
  const bool drawn = !isDynamic || isShown;
  if (showZone && JoystickAlive(areaTexture) && drawn) {
    VE::GUI::set_color(faded(areaColor));
    if (live && !isDynamic) {
      // This runs on every GUI pass, so the area is removed before it is added again; otherwise
      // the list would grow with duplicates. A deactivated joystick only removes it.
      TouchGestureManager::instance->reservedVirtualAreas->Remove(areaRect);
      if (isActivated) TouchGestureManager::instance->reservedVirtualAreas->Add(areaRect);
    }
    VE::GUI::DrawTextureBlended(areaRect, areaTexture, kStretchToFill, true);
  }
  if (showTouch && JoystickAlive(touchTexture) && drawn) {
    VE::GUI::set_color(faded(touchColor));
    VE::GUI::DrawTextureBlended(KnobRect(), touchTexture, kScaleToFit, true);
  }
  if (showDeadZone && JoystickAlive(deadTexture) && drawn)
    VE::GUI::DrawTextureBlended(deadRect, deadTexture, kScaleToFit, true);
  // The GUI colour is shared state, so it is set back to white to keep the tint from reaching
  // whatever is drawn next.
  VE::GUI::set_color(VE::Color{1.0f, 1.0f, 1.0f, 1.0f});
}

// --- Direct control ------------------------------------------------------------------------------

namespace {
// The local angle about the axis in degrees, [180, 360] taken to [-180, 0].
float NormalisedAngle(VE::Transform* target, AffectedAxis axis) {
  const VE::Vector3 euler = target->get_localRotation().ToEulerDegrees();
  float angle = 0.0f;
  switch (axis) {
    case AffectedAxis::X: angle = euler.x; break;
    case AffectedAxis::Y: angle = euler.y; break;
    case AffectedAxis::Z: angle = euler.z; break;
    // XYZ has no single angle and yields 0, which is why ClampAngle and AutoStabilise treat it
    // separately.
    default: break;
  }
  if (angle >= 180.0f && angle <= 360.0f) angle -= 360.0f;
  return angle;
}
VE::Vector3 WithComponent(VE::Vector3 v, AffectedAxis axis, float value) {
  if (axis == AffectedAxis::X) v.x = value;
  if (axis == AffectedAxis::Y) v.y = value;
  if (axis == AffectedAxis::Z) v.z = value;
  return v;
}
}  // namespace

// Looks up the controller once and keeps it beside the transform, so both change together. Without
// a live target the gravity is cleared too, since ApplyInfluence adds up the gravity of both axes.
void VirtualJoystick::AssignAxisTransform(VE::Transform* value, VE::Transform*& slot,
                                          VE::CharacterController*& controller, float& gravity) {
  slot = value;
  if (JoystickAlive(value)) {
    controller = value->GetComponentGeneric<VE::CharacterController>();
  } else {
    controller = nullptr;
    gravity = 0.0f;
  }
}

// The result works as a mask: multiplied by a step, it lets through only the chosen components,
// and XYZ passes the same step to all three.
VE::Vector3 VirtualJoystick::AffectedAxisVectorBody(AffectedAxis axis) {
  switch (axis) {
    case AffectedAxis::X: return VE::Vector3{1, 0, 0};
    case AffectedAxis::Y: return VE::Vector3{0, 1, 0};
    case AffectedAxis::Z: return VE::Vector3{0, 0, 1};
    case AffectedAxis::XYZ: return VE::Vector3{1, 1, 1};
    default: return VE::Vector3{0, 0, 0};
  }
}

void VirtualJoystick::DriveTransforms() {
  if (JoystickAlive(xAxisTransform)) {
    ApplyInfluence(xAxisTransform, xAxisInfluence, xAxisCharacterController, AffectedAxisVector(xAxisAffected),
                   joystickValue.x);
    // The limits are local angles, so they apply only to local rotation, and the check follows the
    // rotation so that an overshoot is corrected in the same update.
    if (enableXClamp && xAxisInfluence == AxisInfluence::RotateLocal)
      ClampAngle(xAxisTransform, xAxisAffected, clampXMin, clampXMax);
  }
  if (JoystickAlive(yAxisTransform)) {
    ApplyInfluence(yAxisTransform, yAxisInfluence, yAxisCharacterController, AffectedAxisVector(yAxisAffected),
                   joystickValue.y);
    if (enableYClamp && yAxisInfluence == AxisInfluence::RotateLocal)
      ClampAngle(yAxisTransform, yAxisAffected, clampYMin, clampYMax);
  }
}

void VirtualJoystick::ApplyInfluence(VE::Transform* target, AxisInfluence influence,
                                     VE::CharacterController* controller, VE::Vector3 axis, float value) {
  const float dt = VE::Time::get_deltaTime();
  const float g = xAxisGravity + yAxisGravity;
  // The value is a rate per second: 200 with a time step of 0.02 gives a step of 4, in degrees,
  // units or scale depending on the influence.
  const VE::Vector3 step{axis.x * value * dt, axis.y * value * dt, axis.z * value * dt};
  const bool withController = JoystickAlive(controller);
  switch (influence) {
    case AxisInfluence::Rotate: target->Rotate(step, VE::Space::Global); break;
    case AxisInfluence::RotateLocal: target->Rotate(step, VE::Space::Self); break;
    case AxisInfluence::Translate:
      if (withController)
        controller->Move(VE::Vector3{axis.x * value * dt, -g * value * dt, axis.z * value * dt});
      else
        target->Translate(step, VE::Space::Global);
      break;
    case AxisInfluence::TranslateLocal:
      if (withController) {
        // The controller is moved in world space, so the local axis is turned into a world
        // direction first. Its vertical part is then replaced by the fall due to gravity.
        const VE::Vector3 d = controller->get_transform()->TransformDirection(axis);
        controller->Move(VE::Vector3{d.x * value * dt, -g * dt, d.z * value * dt});
      } else {
        target->Translate(step, VE::Space::Self);
      }
      break;
    case AxisInfluence::Scale: {
      const VE::Vector3 s = target->get_localScale();
      // The step is added to the scale rather than multiplied, so a steady push changes it at a
      // constant rate.
      target->set_localScale(VE::Vector3{s.x + step.x, s.y + step.y, s.z + step.z});
      break;
    }
    default: break;
  }
}

void VirtualJoystick::ApplyGravity() {
  // Gravity is applied here only while the stick is at rest; during a push the controller moves in
  // ApplyInfluence carry their own gravity term.
  if (!IsZero(joystickAxis)) return;
  const float dt = VE::Time::get_deltaTime();
  if (JoystickAlive(xAxisCharacterController) && xAxisGravity > 0.0f)
    xAxisCharacterController->Move(VE::Vector3{0, -xAxisGravity * dt, 0});
  if (JoystickAlive(yAxisCharacterController) && yAxisGravity > 0.0f)
    yAxisCharacterController->Move(VE::Vector3{0, -yAxisGravity * dt, 0});
}

// The lower limit is given as a positive amount and negated here: lower 30 and upper 60 allow -30
// to 60. A stored angle of 320 is read as -40 and set to -30.
void VirtualJoystick::ClampAngle(VE::Transform* target, AffectedAxis axis, float lower, float upper) {
  if (axis == AffectedAxis::XYZ) return;
  float angle = NormalisedAngle(target, axis);
  angle = angle < -lower ? -lower : (angle > upper ? upper : angle);
  target->set_localEulerAngles(WithComponent(target->get_localEulerAngles(), axis, angle));
}

float VirtualJoystick::GetStartAngle(VE::Transform* target, AffectedAxis axis) {
  return JoystickAlive(target) ? NormalisedAngle(target, axis) : 0.0f;
}

// Beyond the threshold, the angle moves back by a share of its distance from the start angle, so
// the return slows as it gets closer. With rate 20, a start of 0, an angle of 50 and a time step
// of 0.02, the change is 0.2 * 50 * 0.02 = 0.2, giving 49.8.
void VirtualJoystick::AutoStabilise(VE::Transform* target, AffectedAxis axis, float threshold, float rate,
                                    float startAngle) {
  const float t = NormalisedAngle(target, axis);
  if (t <= startAngle - threshold && t >= startAngle + threshold) return;
  const float dt = VE::Time::get_deltaTime();
  float v = t;
  if (t > startAngle - threshold) v = t - (rate / 100.0f) * std::fabs(t - startAngle) * dt;
  if (t < startAngle + threshold) v = t + (rate / 100.0f) * std::fabs(t - startAngle) * dt;
  if (axis == AffectedAxis::XYZ) {
    // With all axes affected there is no single angle to ease, so the local rotation goes straight
    // to identity.
    target->set_localRotation(VE::Quaternion{0, 0, 0, 1});
    return;
  }
  // Only the chosen angle is replaced; the other two are read back from the current rotation and
  // kept.
  target->set_localRotation(
      VE::Quaternion::FromEulerVector(WithComponent(target->get_localRotation().ToEulerDegrees(), axis, v)));
}
}  // namespace TouchKit
