// Sections: Constants and helpers; Finger records and the reader; Set-up and the frame; Finger
// tracking; The one-finger recogniser; The two-finger recogniser; Delivery; Picking and the UI
// filters; The static interface.

#include "Game/Toolkits/Touch/TouchGestureManager.h"

#include <cmath>
#include <limits>
#include <string>

#include "Game/Toolkits/Touch/GestureEventNames.h"
#include "Game/Toolkits/Touch/HandlerSlots.h"

namespace TouchKit {
namespace VE = VeltoEngine;

// --- Constants and helpers -----------------------------------------------------------------------

namespace {
constexpr int32_t kSlotCount = 10;
constexpr int32_t kPhaseBegan = 0, kPhaseMoved = 1, kPhaseStationary = 2, kPhaseEnded = 3, kPhaseCanceled = 4;
constexpr int32_t kLeftAltKey = 308, kLeftControlKey = 306;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kLargestDistance = std::numeric_limits<float>::max();

VE::Vector2 Midpoint(VE::Vector2 a, VE::Vector2 b) { return VE::Vector2{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f}; }
float Now() { return VE::Time::get_realtimeSinceStartup(); }
bool Alive(VE::Object* object) { return VE::Object::ImplicitToBool(object); }
}  // namespace

// --- Finger records and the reader ---------------------------------------------------------------

void Finger::Clear() {
  // Records come from a pool and are used again for other touches. A field missed here would carry
  // the state or picked object of an earlier touch into a new one.
  fingerIndex = 0;
  touchCount = 0;
  startPosition = twoFingerStartPosition = position = deltaPosition = twoFingerPreviousPosition = VE::Vector2{0, 0};
  tapCount = 0;
  deltaTime = 0;
  phase = kPhaseBegan;
  gestureState = GestureState::Idle;
  pickedObject = nullptr;
  pickedCamera = nullptr;
  isGuiCamera = false;
}

void TouchInputReader::Ctor(TouchGestureManager* owner) {
  manager = owner;
  previousPositions = ManagedArrayOf<VE::Vector2>::New(2);
  tapCounts = ManagedArrayOf<int32_t>::New(2);
  pressTimes = ManagedArrayOf<float>::New(2);
  lastChangeTimes = ManagedArrayOf<float>::New(2);
  lastTapTimes = ManagedArrayOf<float>::New(2);
}

// query 0: held, 1: released this frame, 2: pressed this frame.
bool TouchInputReader::AnySecondFingerKey(int32_t query) {
  const int32_t keys[4] = {kLeftAltKey, manager->mirrorFingerKey, kLeftControlKey, manager->parallelFingerKey};
  for (int32_t key : keys) {
    const bool state = query == 0   ? VE::Input::GetKey(key)
                       : query == 1 ? VE::Input::GetKeyUp(key)
                                    : VE::Input::GetKeyDown(key);
    if (state) return true;
  }
  return false;
}

VE::Vector2 TouchInputReader::MousePosition() {
  const VE::Vector3 mouse = VE::Input::get_mousePosition();
  return VE::Vector2{mouse.x, mouse.y};
}

int32_t TouchInputReader::GetTouchCountFor(bool realTouches) {
  if (realTouches || manager->useRealTouchesWhenSimulating) return VE::Input::get_touchCount();
  int32_t count = 0;
  if (VE::Input::GetMouseButton(0) || VE::Input::GetMouseButtonUp(0)) count = AnySecondFingerKey(0) ? 2 : 1;
  // The frame in which the key is released still counts two fingers, so that GetSimulatedTouch can
  // report the second finger as ended.
  if (AnySecondFingerKey(1)) count = 2;
  return count;
}

Finger* TouchInputReader::GetSimulatedTouch(int32_t finger, Finger* record) {
  const float now = Now();
  const size_t n = finger == 0 ? 0 : 1;
  // The record is last frame's for this slot, or null for a new finger. Changing it in place is
  // what carries gestureState and startPosition from frame to frame.
  if (!record) {
    record = manager->NewFinger();
    record->gestureState = GestureState::Idle;
  }
  // Checked ahead of the mouse button, because that may still be held while the key comes up. The
  // finger ends at its last computed position, as the released key can no longer produce one.
  if (finger == 1 && AnySecondFingerKey(1)) {
    record->fingerIndex = 1;
    record->position = secondFingerPosition;
    record->deltaPosition = VE::Vector2{0, 0};
    record->tapCount = (*tapCounts)[1];
    record->deltaTime = now - (*lastChangeTimes)[1];
    record->phase = kPhaseEnded;
    return record;
  }
  if (VE::Input::GetMouseButton(0)) {
    record->fingerIndex = finger;
    record->position = GetPointerPosition(finger);
    // lastTapTimes is set just on the first press of a series, so the half second runs from there.
    // Presses at 0.0 and 0.3 count 1 and 2; one at 0.7 starts again at 1.
    if (now - (*lastTapTimes)[n] > 0.5f) (*tapCounts)[n] = 0;
    const bool pressed = VE::Input::GetMouseButtonDown(0) || (finger == 1 && AnySecondFingerKey(2));
    if (pressed) {
      record->position = GetPointerPosition(finger);
      record->deltaPosition = VE::Vector2{0, 0};
      (*tapCounts)[n] += 1;
      record->tapCount = (*tapCounts)[n];
      (*pressTimes)[n] = now;
      (*lastChangeTimes)[n] = (*pressTimes)[n];
      record->deltaTime = 0;
      record->phase = kPhaseBegan;
      if (finger == 1)
        secondFingerPosition = record->position;
      else
        (*previousPositions)[n] = record->position;
      if ((*tapCounts)[n] == 1) (*lastTapTimes)[n] = now;
    } else {
      record->deltaPosition = VE::Vector2::Subtract(record->position, (*previousPositions)[n]);
      record->tapCount = (*tapCounts)[n];
      record->deltaTime = now - (*lastChangeTimes)[n];
      record->phase = record->deltaPosition.SquaredLength() < 1.0f ? kPhaseStationary : kPhaseMoved;
      (*previousPositions)[n] = record->position;
      (*lastChangeTimes)[n] = now;
    }
    return record;
  }
  if (VE::Input::GetMouseButtonUp(0)) {
    record->fingerIndex = finger;
    record->position = GetPointerPosition(finger);
    record->deltaPosition = VE::Vector2::Subtract(record->position, (*previousPositions)[n]);
    record->tapCount = (*tapCounts)[n];
    record->deltaTime = now - (*lastChangeTimes)[n];
    record->phase = kPhaseEnded;
    (*previousPositions)[n] = record->position;
    return record;
  }
  return nullptr;
}

// Works out where the second finger lies relative to the mouse. Mirror reflects the mouse through
// a centre, so the fingers move apart or together; parallel keeps a fixed offset, so they move
// side by side. Both write secondFingerPosition, which the end phase and the next offset read.
// With no key held the answer is (-1, -1).
VE::Vector2 TouchInputReader::GetPointerPosition(int32_t finger) {
  const VE::Vector2 mouse = MousePosition();
  if (finger == 0) return mouse;
  const bool mirror = VE::Input::GetKey(kLeftAltKey) || VE::Input::GetKey(manager->mirrorFingerKey);
  const bool parallel = VE::Input::GetKey(kLeftControlKey) || VE::Input::GetKey(manager->parallelFingerKey);
  auto parallelPosition = [&] {
    const VE::Vector2 p = VE::Vector2::Subtract(mouse, secondFingerOffset);
    // The midpoint becomes the centre for later mirroring, so a pinch can go on around the place
    // to which both fingers were moved.
    secondFingerCentre = Midpoint(p, mouse);
    secondFingerPosition = p;
    return p;
  };
  // Both keys have to be tested before either alone, since each single test would be true as well.
  // The offset is taken once, when the pair is first held: mouse (500, 300) and second finger
  // (300, 300) give (200, 0), so moving the mouse to (520, 310) puts the second finger at (320,
  // 310).
  if (mirror && parallel) {
    if (!secondFingerActive) {
      secondFingerActive = true;
      secondFingerOffset = VE::Vector2::Subtract(mouse, secondFingerPosition);
    }
    return parallelPosition();
  }
  if (mirror) {
    secondFingerActive = false;
    const VE::Vector2 c = secondFingerCentre;
    VE::Vector2 p;
    // A centre of (0, 0) counts as not set, so the middle of the screen is used. On an 800 by 600
    // screen a mouse at (500, 350) gives 400 - 100 and 300 - 50, that is (300, 250).
    if (c.x == 0.0f && c.y == 0.0f) {
      const float w = float(VE::Screen::get_width()), h = float(VE::Screen::get_height());
      p = VE::Vector2{w / 2.0f - (mouse.x - w / 2.0f), h / 2.0f - (mouse.y - h / 2.0f)};
    } else {
      p = VE::Vector2{c.x - (mouse.x - c.x), c.y - (mouse.y - c.y)};
    }
    secondFingerPosition = p;
    return p;
  }
  if (parallel) {
    secondFingerActive = false;
    return parallelPosition();
  }
  return VE::Vector2{-1.0f, -1.0f};
}

// --- Set-up and the frame ------------------------------------------------------------------------

void TouchGestureManager::StaticCtor() {
  s_Handlers = ManagedArrayOf<ManagedDelegate*>::New(kReadySlot + 1);
  s_MessageNames = ManagedArrayOf<ManagedString*>::New(kGestureEventCount + 1);
  for (int32_t type = 1; type <= kGestureEventCount; ++type)
    (*s_MessageNames)[size_t(type)] = MakeManagedString(kGestureEventNames[type]);
  s_ReadyMessage = MakeManagedString(kGestureReadyMessage);
}

void TouchGestureManager::Ctor() {
  enableGestures = true;
  enableTwoFingerGestures = true;
  enableTwist = true;
  enablePinch = true;
  pickCameras = RuntimeApi::New<System::Collections::Generic::List<PickCamera*>>();
  stationaryTolerance = 25.0f;
  longPressTime = 1.0f;
  swipeTolerance = 0.85f;
  minPinchLength = 0.0f;
  minTwistAngle = 1.0f;
  uiCameras = RuntimeApi::New<System::Collections::Generic::List<VE::Camera*>>();
  reservedScreenAreas = RuntimeApi::New<System::Collections::Generic::List<VE::Rect>>();
  reservedVirtualAreas = RuntimeApi::New<System::Collections::Generic::List<VE::Rect>>();
  reservedGuiAreas = RuntimeApi::New<System::Collections::Generic::List<VE::Rect>>();
  enableReservedAreas = true;
  mirrorFingerKey = kLeftAltKey;
  parallelFingerKey = kLeftControlKey;
  twoFingerState = GestureState::Idle;
  previousTwoFingerState = GestureState::Idle;
  fingers = ManagedArrayOf<Finger*>::New(kSlotCount);
  previousFingers = ManagedArrayOf<Finger*>::New(kSlotCount);
  // Ten slots plus ten in the previous copy can hold at most twenty records, so a pool of that
  // size lets NewFinger work without allocating.
  fingerPool = ManagedArrayOf<Finger*>::New(2 * kSlotCount);
  for (size_t i = 0; i < size_t(2 * kSlotCount); ++i) (*fingerPool)[i] = RuntimeApi::New<Finger>();
  pickHits2D = ManagedArrayOf<VE::RaycastHit2D>::New(1);
}

bool TouchGestureManager::Live(TouchGestureManager* manager) { return Alive(manager); }

void TouchGestureManager::StartUp() {
  VE::Camera* mainCamera = VE::Camera::get_main();
  bool listed = false;
  // The main camera is added unless it is already listed, so an entry made beforehand keeps its
  // place and its isGuiCamera setting.
  for (int32_t i = 0; i < pickCameras->get_Count(); ++i) {
    PickCamera* entry = pickCameras->get_Item(i);
    if (entry && VE::Object::OperatorEqual(entry->camera, mainCamera)) listed = true;
  }
  if (!listed) pickCameras->Add(RuntimeApi::New<PickCamera>(mainCamera, false));
  Initialise();
  RaiseReady();
}

void TouchGestureManager::Initialise() {
  reader = RuntimeApi::New<TouchInputReader>(this);
  // A live manager keeps the instance role. Another one still gets a reader, but OnUpdate returns
  // at once for it because instance is not this.
  if (!Live(instance)) instance = this;
}

void TouchGestureManager::OnUpdate() {
  if (!enableGestures || instance != this || !reader) return;
  const int32_t count = reader->GetTouchCountFor(true);
  // Catches two fingers becoming one, or three or more; going from two to none raises no cancel.
  // The finger slots and stored distances are still those of the previous frame, since
  // UpdateFingers has not run yet.
  if (count >= 1 && count != 2 && previousTouchCount == 2) {
    // A third finger abandons a running two-finger gesture: its listeners still see it end
    // (its end events and TwoFingerUp) before the cancel.
    if (count > 2 && enableTwoFingerGestures && twoFingerState != GestureState::Idle)
      EndTwoFingerGesture(twoFingerState, true, twoFingerStartMidpoint, previousMidpoint, VE::Vector2{0, 0},
                          Now() - actionStartTime, previousFingerDistance);
    RaiseTwoFingerEvent(GestureEventType::TwoFingerCancel, SwipeDirection::None, VE::Vector2{0, 0}, VE::Vector2{0, 0},
                        VE::Vector2{0, 0}, 0, 0, VE::Vector2{0, 0}, 0, 0, 0);
  }
  // From here the order matters. The two-finger recogniser runs before the one-finger one, because
  // RecogniseOneFinger empties the slot of an ended finger and the pair's end would then go
  // unseen.
  UpdateFingers(true, count);
  // Kept for TwoFingerCancel: when the gesture ends in this frame twoFingerPickedObject is
  // cleared, yet a cancel raised in the next frame still has to name the object.
  previousTwoFingerPickedObject = twoFingerPickedObject;
  if (enableTwoFingerGestures) {
    if (count == 2) {
      RecogniseTwoFingers();
    } else {
      twoFingerState = GestureState::Idle;
      twoFingerPickedObject = nullptr;
      twoFingerDragStarted = twoFingerSwipeStarted = false;
    }
  }
  for (int32_t slot = 0; slot < kSlotCount; ++slot)
    if ((*fingers)[size_t(slot)]) RecogniseOneFinger(slot);
  previousTouchCount = count;
}

// --- Finger tracking -----------------------------------------------------------------------------

Finger* TouchGestureManager::NewFinger() {
  // A record is free when neither array refers to it. The arrays are thus the only bookkeeping the
  // pool has: dropping a record from both returns it, and a pointer kept elsewhere may soon
  // describe another touch.
  for (size_t p = 0; p < size_t(2 * kSlotCount); ++p) {
    Finger* candidate = (*fingerPool)[p];
    bool held = false;
    for (size_t s = 0; s < size_t(kSlotCount) && !held; ++s)
      held = (*fingers)[s] == candidate || (*previousFingers)[s] == candidate;
    if (!held) {
      candidate->Clear();
      return candidate;
    }
  }
  // Not reached: the slots and their previous copy hold at most twenty records between them.
  return RuntimeApi::New<Finger>();
}

void TouchGestureManager::ResetFingers() {
  for (size_t s = 0; s < size_t(kSlotCount); ++s) (*fingers)[s] = nullptr;
}

Finger* TouchGestureManager::FindFinger(int32_t fingerId) {
  for (size_t s = 0; s < size_t(kSlotCount); ++s) {
    Finger* finger = (*fingers)[s];
    if (finger && finger->fingerIndex == fingerId) return finger;
  }
  return nullptr;
}

// Rebuilds the slots from this frame's touches while keeping the record of a finger that stays
// down. Real touches are matched by finger id because their index can shift: with ids 0 and 1 in
// slots 0 and 1, once id 0 is gone id 1 can be touch 0, and its record moves to slot 0 with its
// gestureState, startPosition and picked object intact.
void TouchGestureManager::UpdateFingers(bool realTouches, int32_t count) {
  for (size_t s = 0; s < size_t(kSlotCount); ++s) (*previousFingers)[s] = (*fingers)[s];
  ResetFingers();
  const int32_t tracked = count < kSlotCount ? count : kSlotCount;  // touches past the tenth are ignored
  if (realTouches || useRealTouchesWhenSimulating) {
    for (int32_t i = 0; i < tracked; ++i) {
      VE::Touch touch = VE::Input::GetTouch(i);
      Finger* record = nullptr;
      for (size_t s = 0; s < size_t(kSlotCount) && !record; ++s) {
        Finger* old = (*previousFingers)[s];
        if (old && old->fingerIndex == touch.GetFingerId()) {
          record = old;
          (*previousFingers)[s] = nullptr;  // one record for one touch
        }
      }
      if (record) {
        record->phase = int32_t(touch.GetPhase());
      } else {
        record = NewFinger();
        record->fingerIndex = touch.GetFingerId();
        record->gestureState = GestureState::Idle;
        // An id not seen last frame begins with Began whatever phase the platform reports, so the
        // recogniser raises TouchStart and TouchDown before it can see an end.
        record->phase = kPhaseBegan;
      }
      (*fingers)[size_t(i)] = record;
      record->position = touch.GetPosition();
      record->deltaPosition = touch.GetPositionDelta();
      record->tapCount = touch.GetTapCount();
      record->deltaTime = touch.GetTimeDelta();
      record->touchCount = count;
    }
  } else {
    for (int32_t i = 0; i < tracked; ++i) {
      Finger* record = reader->GetSimulatedTouch(i, (*previousFingers)[size_t(i)]);
      (*fingers)[size_t(i)] = record;
      if (record) record->touchCount = count;
    }
  }
  // Records that no touch claimed are let go without an end event, and clearing the copy puts them
  // back in the pool.
  for (size_t s = 0; s < size_t(kSlotCount); ++s) (*previousFingers)[s] = nullptr;
}

// --- The one-finger recogniser -------------------------------------------------------------------

bool TouchGestureManager::IsStationary(Finger* finger) {
  VE::Vector2 moved = VE::Vector2::Subtract(finger->position, finger->startPosition);
  // Squares are compared to avoid a root, and the limit itself still counts as stationary: with a
  // tolerance of 25, a move of (15, 20) gives 625 <= 625. The distance runs from startPosition, so
  // slow drift adds up over the frames.
  return moved.SquaredLength() <= stationaryTolerance * stationaryTolerance;
}

// Takes the larger axis of the unit vector and accepts it only from swipeTolerance upwards. At
// 0.85 that is within about 32 degrees of the axis: (10, 40) becomes (0.24, 0.97) and is Up, while
// (30, 40) becomes (0.6, 0.8) and is Other.
SwipeDirection TouchGestureManager::GetSwipeDirection(VE::Vector2 start, VE::Vector2 end) {
  const VE::Vector2 v = VE::Vector2::Subtract(end, start).Normalized();
  const float s = swipeTolerance;
  if (std::fabs(v.y) > std::fabs(v.x)) {
    if (v.y >= s) return SwipeDirection::Up;
    if (-v.y >= s) return SwipeDirection::Down;
    return SwipeDirection::Other;
  }
  if (v.x >= s) return SwipeDirection::Right;
  if (-v.x >= s) return SwipeDirection::Left;
  return SwipeDirection::Other;
}

// Moves one finger through its states: Idle to Pending at first sight, then perhaps LongPressing,
// Dragging or Swiping, and at the end the closing event and TouchUp. While the finger is down each
// call finishes with TouchDown; when it ends the slot is emptied. Several events can be raised in
// one call.
void TouchGestureManager::RecogniseOneFinger(int32_t slot) {
  Finger* f = SlotFinger(slot);
  if (!f) return;
  const VE::Vector2 zero{0, 0};
  if (f->gestureState == GestureState::Idle) {
    actionStartTime = Now();
    f->gestureState = GestureState::Pending;
    f->startPosition = f->position;
    if (autoPick) PickObject(f, false);
    RaiseFingerEvent(slot, GestureEventType::TouchStart, f, SwipeDirection::None, 0, 0, zero);
  }
  const float t = Now() - actionStartTime;
  // Cancelled makes the switch below raise Cancel in place of the gesture's own end event; TouchUp
  // still follows.
  if (f->phase == kPhaseCanceled) f->gestureState = GestureState::Cancelled;
  if (f->phase != kPhaseEnded && f->phase != kPhaseCanceled) {
    // A long press needs the finger to rest in this very frame and still be Pending, so a drag or
    // swipe that pauses does not turn into one.
    if (f->phase == kPhaseStationary && t >= longPressTime && f->gestureState == GestureState::Pending) {
      f->gestureState = GestureState::LongPressing;
      RaiseFingerEvent(slot, GestureEventType::LongPressStart, f, SwipeDirection::None, t, 0, zero);
    }
    if ((f->gestureState == GestureState::Pending || f->gestureState == GestureState::LongPressing) &&
        !IsStationary(f)) {
      if (f->gestureState == GestureState::LongPressing) {
        f->gestureState = GestureState::Cancelled;
        RaiseFingerEvent(slot, GestureEventType::LongPressEnd, f, SwipeDirection::None, t, 0, zero);
        // Idle makes the next frame start over from the current position with a new TouchStart,
        // and from there the same finger can go on to drag or swipe.
        f->gestureState = GestureState::Idle;
      } else if (Alive(f->pickedObject)) {
        f->gestureState = GestureState::Dragging;
        RaiseFingerEvent(slot, GestureEventType::DragStart, f, SwipeDirection::None, t, 0, zero);
      } else {
        f->gestureState = GestureState::Swiping;
        RaiseFingerEvent(slot, GestureEventType::SwipeStart, f, SwipeDirection::None, t, 0, zero);
      }
    }
    SwipeDirection d = SwipeDirection::None;
    if (f->gestureState == GestureState::Dragging) {
      // During the movement the direction is that of this frame's delta; the end events use the
      // whole way from startPosition.
      d = GetSwipeDirection(zero, f->deltaPosition);
      RaiseFingerEvent(slot, GestureEventType::Drag, f, d, t, 0, f->deltaPosition);
    } else if (f->gestureState == GestureState::Swiping) {
      d = GetSwipeDirection(zero, f->deltaPosition);
      RaiseFingerEvent(slot, GestureEventType::Swipe, f, d, t, 0, f->deltaPosition);
    } else if (f->gestureState == GestureState::LongPressing) {
      d = GetSwipeDirection(zero, f->deltaPosition);
      RaiseFingerEvent(slot, GestureEventType::LongPress, f, d, t, 0, f->deltaPosition);
    }
    RaiseFingerEvent(slot, GestureEventType::TouchDown, f, d, t, 0, f->deltaPosition);
    return;
  }
  VE::Vector2 travel = VE::Vector2::Subtract(f->position, f->startPosition);
  const float travelLength = VE::Vector2::Subtract(f->startPosition, f->position).Length();
  switch (f->gestureState) {
    case GestureState::Dragging:
      RaiseFingerEvent(slot, GestureEventType::DragEnd, f, GetSwipeDirection(f->startPosition, f->position), t,
                       travelLength, travel);
      break;
    case GestureState::Swiping:
      RaiseFingerEvent(slot, GestureEventType::SwipeEnd, f, GetSwipeDirection(f->startPosition, f->position), t,
                       travelLength, travel);
      break;
    case GestureState::LongPressing:
      RaiseFingerEvent(slot, GestureEventType::LongPressEnd, f, SwipeDirection::None, t, 0, zero);
      break;
    case GestureState::Cancelled:
      RaiseFingerEvent(slot, GestureEventType::Cancel, f, SwipeDirection::None, 0, 0, zero);
      break;
    case GestureState::Pending:
      if (IsStationary(f)) {
        // A tap count above 1 gives DoubleTap, so a quick double tap raises Tap at the first lift
        // and DoubleTap at the second, and a third tap in the series raises DoubleTap again.
        RaiseFingerEvent(slot, f->tapCount > 1 ? GestureEventType::DoubleTap : GestureEventType::Tap, f,
                         SwipeDirection::None, t, 0, zero);
      } else {
        // The finger left its start area in its last frame: the whole drag or swipe at once.
        const SwipeDirection d = GetSwipeDirection(zero, f->deltaPosition);
        const bool drag = Alive(f->pickedObject);
        RaiseFingerEvent(slot, drag ? GestureEventType::DragStart : GestureEventType::SwipeStart, f,
                         SwipeDirection::None, t, 0, zero);
        RaiseFingerEvent(slot, drag ? GestureEventType::Drag : GestureEventType::Swipe, f, d, t, 0, f->deltaPosition);
        RaiseFingerEvent(slot, drag ? GestureEventType::DragEnd : GestureEventType::SwipeEnd, f,
                         GetSwipeDirection(f->startPosition, f->position), t, travelLength, travel);
      }
      break;
    default: break;
  }
  // TouchUp comes last whatever the state was, and the slot is emptied only afterwards, so
  // listeners can still look the finger up by id during the event.
  RaiseFingerEvent(slot, GestureEventType::TouchUp, f, SwipeDirection::None, t, 0, zero);
  (*fingers)[size_t(slot)] = nullptr;
}

// --- The two-finger recogniser -------------------------------------------------------------------

int32_t TouchGestureManager::NextOccupiedSlot(int32_t slot) {
  for (int32_t s = slot + 1; s < kSlotCount; ++s)
    if ((*fingers)[size_t(s)]) return s;
  return -1;
}

// Signed turn, in degrees, of the line between the fingers since their previous positions: atan2
// of the cross and dot products, positive when anticlockwise with y up. From (100, 0) to (100, 10)
// the cross product is 1000 and the dot product 10000, which gives about 5.7.
float TouchGestureManager::GetTwistAngle() {
  Finger* first = SlotFinger(firstFingerSlot);
  Finger* second = SlotFinger(secondFingerSlot);
  if (!first || !second) return 0.0f;
  const VE::Vector2 a = VE::Vector2::Subtract(first->twoFingerPreviousPosition, second->twoFingerPreviousPosition);
  const VE::Vector2 b = VE::Vector2::Subtract(first->position, second->position);
  return std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y) * kDegreesPerRadian;
}

// Closes what the pair is doing. The state picks one end event; drag and swipe run beside pinch
// and twist and are tracked by flags, so they are closed separately. ending is false when one
// gesture gives way to another with the fingers still down, and then neither the drag or swipe end
// nor TwoFingerUp is raised.
void TouchGestureManager::EndTwoFingerGesture(GestureState state, bool ending, VE::Vector2 start, VE::Vector2 position,
                                              VE::Vector2 delta, float actionTime, float distance) {
  const VE::Vector2 zero{0, 0};
  GestureEventType type = GestureEventType(0);
  switch (state) {
    case GestureState::TwoFingerPending: {
      Finger* first = SlotFinger(firstFingerSlot);
      Finger* second = SlotFinger(secondFingerSlot);
      const bool twice = (first && first->tapCount > 1) || (second && second->tapCount > 1);
      type = twice ? GestureEventType::TwoFingerDoubleTap : GestureEventType::TwoFingerTap;
      break;
    }
    case GestureState::LongPressing: type = GestureEventType::TwoFingerLongPressEnd; break;
    case GestureState::Pinching: type = GestureEventType::PinchEnd; break;
    case GestureState::Twisting: type = GestureEventType::TwistEnd; break;
    default: break;
  }
  if (type != GestureEventType(0))
    RaiseTwoFingerEvent(type, SwipeDirection::None, start, position, delta, actionTime, 0, zero, 0, 0, distance);
  if (!ending) return;
  VE::Vector2 travel = VE::Vector2::Subtract(position, start);
  if (twoFingerDragStarted)
    RaiseTwoFingerEvent(GestureEventType::TwoFingerDragEnd, GetSwipeDirection(start, position), start, position, delta,
                        actionTime, travel.Length(), travel, 0, 0, distance);
  if (twoFingerSwipeStarted)
    RaiseTwoFingerEvent(GestureEventType::TwoFingerSwipeEnd, GetSwipeDirection(start, position), start, position, delta,
                        actionTime, travel.Length(), travel, 0, 0, distance);
  RaiseTwoFingerEvent(GestureEventType::TwoFingerUp, SwipeDirection::None, start, position, delta, actionTime, 0, zero,
                      0, 0, distance);
}

// Follows the pair while exactly two touches exist. An Idle state fixes the slots and start
// values, and the rest compares with the stored distance and midpoint. Several gestures can be
// reported in one frame, because pinch and twist are tested apart from drag and swipe.
void TouchGestureManager::RecogniseTwoFingers() {
  const VE::Vector2 zero{0, 0};
  const float now = Now();
  if (twoFingerState == GestureState::Idle) {
    firstFingerSlot = NextOccupiedSlot(-1);
    secondFingerSlot = NextOccupiedSlot(firstFingerSlot);
    if (!SlotFinger(firstFingerSlot) || !SlotFinger(secondFingerSlot)) return;
    actionStartTime = now;
    twoFingerState = GestureState::TwoFingerPending;
    Finger* pair[2] = {SlotFinger(firstFingerSlot), SlotFinger(secondFingerSlot)};
    // twoFingerPreviousPosition needs a value now, as GetTwistAngle measures from it, and
    // PickObject reads twoFingerStartPosition a few lines further on.
    for (Finger* finger : pair) finger->twoFingerStartPosition = finger->twoFingerPreviousPosition = finger->position;
    previousFingerDistance = VE::Vector2::Distance(pair[0]->position, pair[1]->position);
    twoFingerStartMidpoint = Midpoint(pair[0]->position, pair[1]->position);
    if (autoPick) {
      // The pair has an object only when both fingers hit the same one. If they differ, the picks
      // are wiped from both records too, so a joint movement is a two-finger swipe and not a drag.
      if (PickObject(pair[0], true)) {
        PickObject(pair[1], true);
        if (!VE::Object::OperatorEqual(pair[0]->pickedObject, pair[1]->pickedObject)) {
          twoFingerPickedObject = nullptr;
          for (Finger* finger : pair) {
            finger->pickedObject = nullptr;
            finger->isGuiCamera = false;
            finger->pickedCamera = nullptr;
          }
        } else {
          twoFingerPickedObject = pair[0]->pickedObject;
        }
      } else {
        twoFingerPickedObject = nullptr;
      }
    }
    RaiseTwoFingerEvent(GestureEventType::TwoFingerTouchStart, SwipeDirection::None, twoFingerStartMidpoint,
                        twoFingerStartMidpoint, zero, 0, 0, zero, 0, 0, previousFingerDistance);
  }
  Finger* first = SlotFinger(firstFingerSlot);
  Finger* second = SlotFinger(secondFingerSlot);
  if (!first || !second) return;
  const VE::Vector2 m = Midpoint(first->position, second->position);
  const VE::Vector2 delta = VE::Vector2::Subtract(m, previousMidpoint);
  const float d = VE::Vector2::Distance(first->position, second->position);
  if (first->phase == kPhaseCanceled || second->phase == kPhaseCanceled) twoFingerState = GestureState::Cancelled;
  const float t = now - actionStartTime;
  const VE::Vector2 start = twoFingerStartMidpoint;
  auto standard = [&](GestureEventType type) {
    RaiseTwoFingerEvent(type, SwipeDirection::None, start, m, delta, t, 0, zero, 0, 0, d);
  };

  // One finger lifting ends the gesture for both. After a cancellation the state has no end event
  // of its own, but the end of a started drag or swipe and TwoFingerUp are still raised.
  if (first->phase == kPhaseEnded || second->phase == kPhaseEnded || twoFingerState == GestureState::Cancelled) {
    EndTwoFingerGesture(twoFingerState, true, start, m, delta, t, d);
    twoFingerState = GestureState::Idle;
    twoFingerPickedObject = nullptr;
    twoFingerDragStarted = twoFingerSwipeStarted = false;
    return;
  }
  const bool bothStill = IsStationary(first) && IsStationary(second);
  if (twoFingerState == GestureState::TwoFingerPending && t >= longPressTime && bothStill) {
    twoFingerState = GestureState::LongPressing;
    standard(GestureEventType::TwoFingerLongPressStart);
  }
  if (bothStill) {
    if (twoFingerState == GestureState::LongPressing) standard(GestureEventType::TwoFingerLongPress);
  } else {
    // The dot product of the two directions tells joint from opposed movement: 1 for the same
    // direction, -1 for opposite ones, 0 when they are at right angles.
    const float s = VE::Vector2::Dot(first->deltaPosition.Normalized(), second->deltaPosition.Normalized());
    if (enablePinch && d != previousFingerDistance) {
      const float change = std::fabs(d - previousFingerDistance);
      bool pinch = true;
      // A change of at least minPinchLength starts a pinch. Smaller ones do not start one but are
      // still reported while a pinch is running.
      if (change >= minPinchLength)
        twoFingerState = GestureState::Pinching;
      else if (twoFingerState != GestureState::Pinching)
        pinch = false;
      if (pinch) {
        // The event type carries the sign, and change is always positive: going from 200 down to
        // 190 is PinchIn with a deltaPinch of 10.
        const GestureEventType type =
            d < previousFingerDistance ? GestureEventType::PinchIn : GestureEventType::PinchOut;
        // Last frame's state is asked because twoFingerState may already have been overwritten
        // with Pinching above. The time restarts so that the following events measure the pinch
        // alone.
        if (previousTwoFingerState != GestureState::Pinching) {
          EndTwoFingerGesture(previousTwoFingerState, false, start, m, delta, t, d);
          actionStartTime = now;
        }
        RaiseTwoFingerEvent(type, GetSwipeDirection(first->twoFingerStartPosition, first->position), start, m, delta, t,
                            0, zero, change, 0, d);
        twoFingerState = GestureState::Pinching;
      }
    }
    if (enableTwist) {
      const float a = GetTwistAngle();
      // The angle must exceed minTwistAngle to begin a twist; once the state is Twisting, smaller
      // turns are reported too.
      if (std::fabs(a) > minTwistAngle) {
        if (twoFingerState != GestureState::Twisting) {
          EndTwoFingerGesture(twoFingerState, false, start, m, delta, t, d);
          actionStartTime = now;
        }
        twoFingerState = GestureState::Twisting;
      }
      if (twoFingerState == GestureState::Twisting)
        RaiseTwoFingerEvent(GestureEventType::Twist, SwipeDirection::None, start, m, delta, t, 0, zero, 0,
                            GetTwistAngle(), d);
      // Moved on only after the event above, which calls GetTwistAngle again: any earlier, both
      // lines would be the same and the angle 0.
      first->twoFingerPreviousPosition = first->position;
      second->twoFingerPreviousPosition = second->position;
    }
    if (s > 0) {
      // Fingers moving roughly the same way start a drag when the pair has an object, else a
      // swipe. The flags keep the start event from repeating on later frames.
      if (Alive(twoFingerPickedObject) && !twoFingerDragStarted) {
        if (twoFingerState != GestureState::TwoFingerPending) {
          EndTwoFingerGesture(twoFingerState, false, start, m, delta, t, d);
          actionStartTime = now;
        }
        standard(GestureEventType::TwoFingerDragStart);
        twoFingerDragStarted = true;
      } else if (!Alive(twoFingerPickedObject) && !twoFingerSwipeStarted) {
        if (twoFingerState != GestureState::TwoFingerPending) {
          EndTwoFingerGesture(twoFingerState, false, start, m, delta, t, d);
          actionStartTime = now;
        }
        standard(GestureEventType::TwoFingerSwipeStart);
        twoFingerSwipeStarted = true;
      }
    } else if (s < 0) {
      // Opposed movement clears both flags, so Drag and Swipe pause until the fingers move
      // together again and a new start is raised. At exactly 0 the flags stay as they are.
      twoFingerDragStarted = twoFingerSwipeStarted = false;
    }
    const SwipeDirection moveDirection = GetSwipeDirection(previousMidpoint, m);
    if (twoFingerDragStarted)
      RaiseTwoFingerEvent(GestureEventType::TwoFingerDrag, moveDirection, start, m, delta, t, 0, delta, 0, 0, d);
    if (twoFingerSwipeStarted)
      RaiseTwoFingerEvent(GestureEventType::TwoFingerSwipe, moveDirection, start, m, delta, t, 0, delta, 0, 0, d);
  }
  RaiseTwoFingerEvent(GestureEventType::TwoFingerDown, GetSwipeDirection(previousMidpoint, m), start, m, delta, t, 0,
                      delta, 0, 0, d);
  // Stored last, since the code above needs the values of the frame before.
  previousFingerDistance = d;
  previousMidpoint = m;
  previousTwoFingerState = twoFingerState;
}

// --- Delivery ------------------------------------------------------------------------------------

void TouchGestureManager::JoinHandler(int32_t slot, ManagedDelegate* handler, const ManagedClass* type, bool add) {
  RuntimeApi::EnsureClassConstructed(ClassOf<TouchGestureManager>());
  (*s_Handlers)[size_t(slot)] = JoinHandlerSlot((*s_Handlers)[size_t(slot)], handler, type, add);
}

bool TouchGestureManager::HasHandlersBody(GestureEventType type) {
  const int32_t slot = int32_t(type);
  if (slot < 1 || slot > kGestureEventCount) return false;
  RuntimeApi::EnsureClassConstructed(ClassOf<TouchGestureManager>());
  return (*s_Handlers)[size_t(slot)] != nullptr;
}

void TouchGestureManager::RaiseEventBody(GestureEventType type, Gesture* gesture) {
  if (!HasHandlers(type)) return;
  InvokeDelegate<void, Gesture*>((*s_Handlers)[size_t(int32_t(type))], gesture);
}

void TouchGestureManager::SendGestureMessage(GestureEventType type, Gesture* gesture) {
  ManagedString* name = (*s_MessageNames)[size_t(int32_t(type))];
  // The receiver is skipped when it is also the picked object, which is messaged below, so it is
  // not told twice. With no live picked object the manager's own game object gets the message
  // instead.
  if (Alive(receiverObject) && !VE::Object::OperatorEqual(receiverObject, gesture->pickedObject))
    receiverObject->SendMessage(name, gesture, VE::SendMessageOptions::ReceiverOptional);
  if (Alive(gesture->pickedObject))
    gesture->pickedObject->SendMessage(name, gesture, VE::SendMessageOptions::ReceiverOptional);
  else
    get_gameObject()->SendMessage(name, gesture, VE::SendMessageOptions::ReceiverOptional);
}

void TouchGestureManager::RaiseFingerEvent(int32_t slot, GestureEventType type, Finger* finger, SwipeDirection swipe,
                                           float actionTime, float swipeLength, VE::Vector2 swipeVector) {
  // The UI test is made at TouchStart and TouchUp, and the events in between reuse its answer: for
  // a lone finger, a swipe that began over the UI stays silent after leaving it. Tap and the end
  // events are raised before TouchUp, so the answer from the start applies to them.
  if (type == GestureEventType::TouchStart || type == GestureEventType::TouchUp) touchOverUi = IsOverUiLayer(slot);
  if (touchOverUi) return;
  if (!useSendMessage && !HasHandlers(type)) return;  // nobody listens: no record is built
  Gesture* gesture = NewGestureRecord();
  gesture->fingerIndex = finger->fingerIndex;
  gesture->touchCount = finger->touchCount;
  gesture->startPosition = finger->startPosition;
  gesture->position = finger->position;
  gesture->deltaPosition = finger->deltaPosition;
  gesture->actionTime = actionTime;
  gesture->deltaTime = finger->deltaTime;
  gesture->swipe = swipe;
  gesture->swipeLength = swipeLength;
  gesture->swipeVector = swipeVector;
  gesture->deltaPinch = 0;
  gesture->twistAngle = 0;
  gesture->twoFingerDistance = 0;
  gesture->pickedObject = finger->pickedObject;
  gesture->pickedCamera = finger->pickedCamera;
  gesture->isGuiCamera = finger->isGuiCamera;
  gesture->otherReceiver = receiverObject;
  // Reserved areas do not suppress the event; they just set this flag for the listener to check.
  gesture->isOverGui = IsInReservedArea(slot);
  if (useSendMessage) {
    SendGestureMessage(type, gesture);
    if (!raiseEventsWithMessages) return;
  }
  RaiseEvent(type, gesture);
}

void TouchGestureManager::RaiseTwoFingerEvent(GestureEventType type, SwipeDirection swipe, VE::Vector2 start,
                                              VE::Vector2 position, VE::Vector2 delta, float actionTime,
                                              float swipeLength, VE::Vector2 swipeVector, float deltaPinch,
                                              float twistAngle, float distance) {
  if (type == GestureEventType::TwoFingerTouchStart) {
    // The pair counts as over the UI only when both fingers are, so one finger outside is enough
    // for the start event to go out.
    const bool secondOver = IsOverUiLayer(secondFingerSlot);
    touchOverUi = secondOver && IsOverUiLayer(firstFingerSlot);
  }
  if (touchOverUi) return;
  if (!useSendMessage && !HasHandlers(type)) return;  // nobody listens: no record is built
  Finger* first = SlotFinger(firstFingerSlot);
  Finger* second = SlotFinger(secondFingerSlot);
  // Either finger may be gone by now, so time and camera come from the first slot if it is
  // occupied and otherwise from the second.
  Finger* cameraFinger = first ? first : second;
  Gesture* gesture = NewGestureRecord();
  gesture->fingerIndex = -1;
  gesture->touchCount = 2;
  gesture->startPosition = start;
  gesture->position = position;
  gesture->deltaPosition = delta;
  gesture->actionTime = actionTime;
  gesture->deltaTime = cameraFinger ? cameraFinger->deltaTime : 0.0f;
  gesture->swipe = swipe;
  gesture->swipeLength = swipeLength;
  gesture->swipeVector = swipeVector;
  gesture->deltaPinch = deltaPinch;
  gesture->twistAngle = twistAngle;
  gesture->twoFingerDistance = distance;
  gesture->pickedObject =
      type == GestureEventType::TwoFingerCancel ? previousTwoFingerPickedObject : twoFingerPickedObject;
  gesture->pickedCamera = cameraFinger ? cameraFinger->pickedCamera : nullptr;
  gesture->isGuiCamera = cameraFinger ? cameraFinger->isGuiCamera : false;
  gesture->otherReceiver = receiverObject;
  bool overGui = first && IsInReservedArea(firstFingerSlot);
  if (!overGui && second) overGui = IsInReservedArea(secondFingerSlot);
  gesture->isOverGui = overGui;
  if (useSendMessage) {
    SendGestureMessage(type, gesture);
    return;
  }
  RaiseEvent(type, gesture);
}

void TouchGestureManager::RaiseReady() {
  if (!useSendMessage) {
    RuntimeApi::EnsureClassConstructed(ClassOf<TouchGestureManager>());
    if (ManagedDelegate* ready = (*s_Handlers)[size_t(kReadySlot)]) InvokeDelegate<void>(ready);
    return;
  }
  if (Alive(receiverObject))
    get_gameObject()->SendMessage(s_ReadyMessage, nullptr, VE::SendMessageOptions::ReceiverOptional);
}

// --- Picking and the UI filters ------------------------------------------------------------------

bool TouchGestureManager::PickObject(Finger* finger, bool twoFingerStart) {
  finger->isGuiCamera = false;
  finger->pickedCamera = nullptr;
  finger->pickedObject = nullptr;
  if (pickCameras->get_Count() == 0) {
    VE::Debug::LogWarning(MakeManagedString(kNoPickCameraWarning));
    return false;
  }
  const VE::Vector2 point = twoFingerStart ? finger->twoFingerStartPosition : finger->position;
  // Cameras are tried in list order and the first hit wins, so an earlier entry goes before later
  // ones whatever the distance. Within one camera the 2D test comes before the 3D one, so a 2D
  // collider wins over a nearer 3D one.
  for (int32_t i = 0; i < pickCameras->get_Count(); ++i) {
    PickCamera* entry = pickCameras->get_Item(i);
    if (!entry || !Alive(entry->camera) || !entry->camera->get_enabled()) continue;
    const VE::Ray ray = entry->camera->ScreenPointToRay(VE::Vector3{point.x, point.y, 0.0f});
    if (enable2DPicking && VE::Physics2D::GetRayIntersectionNonAlloc(
                               ray, pickHits2D, std::numeric_limits<float>::infinity(), pick2DLayers.value) > 0) {
      VE::Collider2D* collider = (*pickHits2D)[0].get_collider();
      finger->pickedCamera = entry->camera;
      finger->isGuiCamera = entry->isGuiCamera;
      // A hit returns true even when its collider is not alive, so callers must still allow for a
      // null pickedObject.
      finger->pickedObject = Alive(collider) ? collider->get_gameObject() : nullptr;
      return true;
    }
    VE::RaycastHit hit{};
    if (VE::Physics::RaycastRayHit(ray, hit, kLargestDistance, pickLayers.value)) {
      VE::Collider* collider = hit.get_collider();
      finger->pickedCamera = entry->camera;
      finger->isGuiCamera = entry->isGuiCamera;
      finger->pickedObject = Alive(collider) ? collider->get_gameObject() : nullptr;
      return true;
    }
  }
  return false;
}

bool TouchGestureManager::IsOverUiLayer(int32_t slot) {
  // A finger is over the UI when a ray from any live UI camera hits something on uiLayers; with
  // ignoreUiLayerTouches off no ray is cast and the answer is false.
  if (!ignoreUiLayerTouches) return false;
  Finger* finger = SlotFinger(slot);
  if (!finger) return false;
  for (int32_t i = 0; i < uiCameras->get_Count(); ++i) {
    VE::Camera* camera = uiCameras->get_Item(i);
    if (!Alive(camera)) continue;  // a missing or destroyed entry is skipped
    const VE::Ray ray = camera->ScreenPointToRay(VE::Vector3{finger->position.x, finger->position.y, 0.0f});
    VE::RaycastHit hit{};
    if (VE::Physics::RaycastRayHit(ray, hit, kLargestDistance, uiLayers.value)) return true;
  }
  return false;
}

// conversion 0: screen pixels; 1: GUI coordinates; 2: virtual-screen GUI coordinates.
bool TouchGestureManager::AnyContains(System::Collections::Generic::List<VE::Rect>* areas, VE::Vector2 point,
                                      int32_t conversion) {
  for (int32_t i = 0; i < areas->get_Count(); ++i) {
    VE::Rect r = areas->get_Item(i);
    // The steps build on one another: a virtual rectangle is first scaled to real GUI pixels and
    // then flipped, because positions have y running up.
    if (conversion == 2) r = VirtualScreen::GetRealRect(r);
    if (conversion >= 1) r = Gesture::GuiRectToScreen(r);
    if (r.Contains(point)) return true;
  }
  return false;
}

bool TouchGestureManager::IsInReservedArea(int32_t slot) {
  Finger* finger = SlotFinger(slot);
  if (!enableReservedAreas || !finger) return false;
  // Each list has its own coordinates. The virtual one is where TouchButton puts its rectangle
  // while it is drawn and active.
  return AnyContains(reservedScreenAreas, finger->position, 0) || AnyContains(reservedGuiAreas, finger->position, 1) ||
         AnyContains(reservedVirtualAreas, finger->position, 2);
}

// --- The static interface ------------------------------------------------------------------------

void TouchGestureManager::SetEnabledBody(bool enabled) {
  if (!Live(instance)) return;
  instance->enableGestures = enabled;
  // Forgetting the old records makes touches still on the screen start anew with TouchStart,
  // rather than resume gestures from before the pause.
  if (enabled) instance->ResetFingers();
}

bool TouchGestureManager::GetEnabledBody() { return Live(instance) && instance->enableGestures; }

void TouchGestureManager::AddCameraBody(VE::Camera* camera, bool guiCamera) {
  if (Live(instance)) instance->pickCameras->Add(RuntimeApi::New<PickCamera>(camera, guiCamera));
}

VE::Camera* TouchGestureManager::GetCameraBody(int32_t index) {
  if (!Live(instance) || index < 0 || index >= instance->pickCameras->get_Count()) return nullptr;
  PickCamera* entry = instance->pickCameras->get_Item(index);
  return entry ? entry->camera : nullptr;
}

VE::GameObject* TouchGestureManager::GetCurrentPickedObjectBody(int32_t fingerId) {
  if (!Live(instance)) return nullptr;
  Finger* finger = instance->FindFinger(fingerId);
  if (!finger) return nullptr;
  // Picks afresh at the finger's present position and overwrites the record's picked fields, so
  // the call can change whether a pending touch becomes a drag or a swipe.
  return instance->PickObject(finger, false) ? finger->pickedObject : nullptr;
}

VE::Vector2 TouchGestureManager::GetFingerPositionBody(int32_t fingerId) {
  // By finger id alone: a slot number says nothing about which finger lies in it.
  if (!Live(instance)) return VE::Vector2{0, 0};
  Finger* finger = instance->FindFinger(fingerId);
  return finger ? finger->position : VE::Vector2{0, 0};
}

bool TouchGestureManager::IsRectUnderTouchBody(VE::Rect rect, bool guiRect) {
  if (!Live(instance)) return false;
  if (guiRect) rect = Gesture::GuiRectToScreen(rect);
  for (size_t s = 0; s < size_t(kSlotCount); ++s) {
    Finger* finger = (*instance->fingers)[s];
    if (finger && rect.Contains(finger->position)) return true;
  }
  return false;
}

void TouchGestureManager::ResetTouchBody(int32_t fingerId) {
  if (!Live(instance)) return;
  // Idle makes the next recognised frame take the finger as new, with a fresh startPosition and
  // another TouchStart.
  if (Finger* finger = instance->FindFinger(fingerId)) finger->gestureState = GestureState::Idle;
}

int32_t TouchGestureManager::GetTouchCountBody() {
  if (!Live(instance) || !instance->reader) return 0;
  return instance->reader->GetTouchCountFor(true);
}
}  // namespace TouchKit
