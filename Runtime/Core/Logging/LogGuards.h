#pragma once
// Guards that log what they catch, the one-line form of a check that logs one line and returns:
//
//   if (width <= 0) {
//     ErrorString("Width must be positive");
//     return false;
//   }
//
// is written `if (ErrorStringIf(width <= 0, "Width must be positive")) return false;`. Each guard
// logs its message through the helper of Log.h it is named after (the same line at the same level,
// with the same instance id) when the condition holds, and returns the condition, so the caller's
// return stays in sight. Both arguments are evaluated whether the condition holds or not: the
// message is a text at hand (a literal, a constant), and a message that has to be built first
// keeps the braced form.

#include <cstdint>

#include "Runtime/Core/Logging/Log.h"

/// ErrorString(message) when failed; returns failed.
inline bool ErrorStringIf(bool failed, const char* message) {
  if (failed) ErrorString(message);
  return failed;
}

/// ErrorStringObject(message, instanceId) when failed; returns failed.
inline bool ErrorStringObjectIf(bool failed, const char* message, int32_t instanceId) {
  if (failed) ErrorStringObject(message, instanceId);
  return failed;
}
