#pragma once
// The names of the joystick events by event type (0 to 6): the texts of the messages a joystick
// sends in message mode, and the two halves of the error written when message mode has no
// receiver.
#include <cstdint>

namespace TouchKit {
inline constexpr int32_t kJoystickEventCount = 7;
inline constexpr const char* kJoystickEventNames[kJoystickEventCount] = {
    "On_JoystickMoveStart", "On_JoystickTouchStart", "On_JoystickTouchUp",   "On_JoystickMove",
    "On_JoystickMoveEnd",   "On_JoystickTap",        "On_JoystickDoubleTap",
};
inline constexpr const char* kJoystickNoReceiverPrefix = "VirtualJoystick '";
inline constexpr const char* kJoystickNoReceiverSuffix = "': message mode is on but no receiver object is set";
// The warning written when settings would leave the axis divisor at 0 or below.
inline constexpr const char* kJoystickDivisorWarning =
    "VirtualJoystick: the zone radius must exceed the dead zone (and the touch size when restricted to the zone); "
    "settings kept";
}  // namespace TouchKit

namespace TouchKit {
// The button events' default message names by event type (0 Down, 1 Press, 2 Up), and the two
// halves of the error written when a button's message mode has no receiver.
inline constexpr int32_t kButtonEventCount = 3;
inline constexpr const char* kButtonEventNames[kButtonEventCount] = {"On_ButtonDown", "On_ButtonPress", "On_ButtonUp"};
inline constexpr const char* kButtonNoReceiverPrefix = "TouchButton '";
inline constexpr const char* kButtonNoReceiverSuffix = "': message mode is on but no receiver object is set";
}  // namespace TouchKit
