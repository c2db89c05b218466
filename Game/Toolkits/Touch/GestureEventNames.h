#pragma once
// The names of the gesture events, by event number (1 to 35): the texts of the messages sent in
// message mode and of the handler types (the name with "Handler" appended). Slot 0 is unused.
#include <cstdint>

namespace TouchKit {
inline constexpr int32_t kGestureEventCount = 35;
inline constexpr const char* kGestureEventNames[kGestureEventCount + 1] = {
    "",
    "Cancel",
    "TwoFingerCancel",
    "TouchStart",
    "TouchDown",
    "TouchUp",
    "Tap",
    "DoubleTap",
    "LongPressStart",
    "LongPress",
    "LongPressEnd",
    "DragStart",
    "Drag",
    "DragEnd",
    "SwipeStart",
    "Swipe",
    "SwipeEnd",
    "TwoFingerTouchStart",
    "TwoFingerDown",
    "TwoFingerUp",
    "TwoFingerTap",
    "TwoFingerDoubleTap",
    "TwoFingerLongPressStart",
    "TwoFingerLongPress",
    "TwoFingerLongPressEnd",
    "Twist",
    "TwistEnd",
    "PinchIn",
    "PinchOut",
    "PinchEnd",
    "TwoFingerDragStart",
    "TwoFingerDrag",
    "TwoFingerDragEnd",
    "TwoFingerSwipeStart",
    "TwoFingerSwipe",
    "TwoFingerSwipeEnd",
};
// The message that announces the manager in message mode (no argument).
inline constexpr const char* kGestureReadyMessage = "GestureManagerReady";
// The warning written when a pick is asked for without any pick camera.
inline constexpr const char* kNoPickCameraWarning = "TouchGestureManager: no pick camera is set, nothing can be picked";
}  // namespace TouchKit
