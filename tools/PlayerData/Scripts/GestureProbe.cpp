/*
 * Logs the gesture events of the touch toolkit with their position and, for some, a detail. One
 * list of event names drives two macros: Awake uses it to create, store and subscribe a handler
 * for each event, and OnDestroy uses it to unsubscribe the same handlers. The handlers array links
 * the two, indexed by event type, and every handler ends in LogGesture.
 */
#include "tools/PlayerData/Scripts/GestureProbe.h"

#include <cstdio>
#include <string>

#include "Game/Toolkits/Touch/GestureEventNames.h"
#include "Platform/ManagedRuntime/Corlib/Functional.h"
#include "Runtime/Core/Logging/Log.h"

namespace Battle {
namespace {
namespace TK = TouchKit;

// Indexed by the numeric value of the gesture's swipe, so the order matters.
const char* const kDirectionNames[] = {"None", "Left", "Right", "Up", "Down", "Other"};

// Swipe and drag ends add direction, length and vector, running swipes and drags the direction
// alone, and pinches their delta. Other events leave the detail empty.
void LogGesture(TK::GestureEventType type, TK::Gesture* gesture) {
  const int32_t number = int32_t(type);
  const std::string name = TK::kGestureEventNames[number];
  std::string detail;
  const int32_t swipe = int32_t(gesture->swipe);
  // A value outside 0 to 5 prints as "?" instead of reading past the table.
  const char* direction = swipe >= 0 && swipe <= 5 ? kDirectionNames[swipe] : "?";
  char text[160];
  if (type == TK::GestureEventType::SwipeEnd || type == TK::GestureEventType::DragEnd ||
      type == TK::GestureEventType::TwoFingerSwipeEnd) {
    // snprintf cuts the text at the buffer's 160 bytes, the terminator included.
    std::snprintf(text, sizeof text, " %s length %g vector (%g, %g)", direction, double(gesture->swipeLength),
                  double(gesture->swipeVector.x), double(gesture->swipeVector.y));
    detail = text;
  } else if (type == TK::GestureEventType::Swipe || type == TK::GestureEventType::Drag) {
    detail = std::string(" ") + direction;
  } else if (type == TK::GestureEventType::PinchIn || type == TK::GestureEventType::PinchOut) {
    std::snprintf(text, sizeof text, " %g", double(gesture->deltaPinch));
    detail = text;
  }
  PrintLog("GestureProbe: %s%s at (%g, %g)\n", name.c_str(), detail.c_str(), double(gesture->position.x),
           double(gesture->position.y));
}
}  // namespace

// Every event with its handler type and subscription.
// clang-format off
#define GESTURE_PROBE_EVENTS(X)                                                                                                 \
  X(Cancel) X(TwoFingerCancel) X(TouchStart) X(TouchDown) X(TouchUp) X(Tap) X(DoubleTap) X(LongPressStart) X(LongPress)        \
  X(LongPressEnd) X(DragStart) X(Drag) X(DragEnd) X(SwipeStart) X(Swipe) X(SwipeEnd) X(TwoFingerTouchStart) X(TwoFingerDown)  \
  X(TwoFingerUp) X(TwoFingerTap) X(TwoFingerDoubleTap) X(TwoFingerLongPressStart) X(TwoFingerLongPress)                       \
  X(TwoFingerLongPressEnd) X(Twist) X(TwistEnd) X(PinchIn) X(PinchOut) X(PinchEnd) X(TwoFingerDragStart) X(TwoFingerDrag)     \
  X(TwoFingerDragEnd) X(TwoFingerSwipeStart) X(TwoFingerSwipe) X(TwoFingerSwipeEnd)
// clang-format on

void GestureProbe::Awake() {
  // The manager is added only if this object does not have one already.
  if (!VeltoEngine::Object::ImplicitToBool(get_gameObject()->GetComponentGeneric<TK::TouchGestureManager>()))
    get_gameObject()->AddComponentGeneric<TK::TouchGestureManager>();
  // One slot more than the event count, so an event type equal to kGestureEventCount is still a
  // valid index.
  handlers = ManagedArrayOf<ManagedDelegate*>::New(TK::kGestureEventCount + 1);
// Name is pasted into the toolkit's identifiers: Tap gives TapHandler, AddTapHandler and
// GestureEventType::Tap. The lambda captures nothing, since its event type is fixed when the macro
// expands. The delegate is stored because OnDestroy needs it again.
#define GESTURE_PROBE_SUBSCRIBE(Name)                                                     \
  {                                                                                       \
    auto* handler = System::MakeCallableDelegate<TK::TouchGestureManager::Name##Handler>( \
        [](TK::Gesture* gesture) { LogGesture(TK::GestureEventType::Name, gesture); });   \
    (*handlers)[size_t(TK::GestureEventType::Name)] = handler;                            \
    TK::TouchGestureManager::Add##Name##Handler(handler);                                 \
  }
  GESTURE_PROBE_EVENTS(GESTURE_PROBE_SUBSCRIBE)
#undef GESTURE_PROBE_SUBSCRIBE
}

void GestureProbe::OnDestroy() {
  // Nothing to remove if Awake did not run.
  if (!handlers) return;
// Passes the very delegate that was added. The static cast holds because Awake filled each slot
// with the handler type of the same Name.
#define GESTURE_PROBE_UNSUBSCRIBE(Name)           \
  TK::TouchGestureManager::Remove##Name##Handler( \
      static_cast<TK::TouchGestureManager::Name##Handler*>((*handlers)[size_t(TK::GestureEventType::Name)]));
  GESTURE_PROBE_EVENTS(GESTURE_PROBE_UNSUBSCRIBE)
#undef GESTURE_PROBE_UNSUBSCRIBE
  handlers = nullptr;
}

}  // namespace Battle
