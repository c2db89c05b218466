/*
 * Logs the overflow error outside the template header, which then needs no logging include.
 */
#include "Runtime/Core/Callbacks/CallbackList.h"

#include "Runtime/Core/Logging/Log.h"

void ReportCallbackRegistrationFailed() {
  EmitLogEntry("Callback registration failed. Increase kMaxCallback.", 0, "", 0, kLogModeSeriousError, 0, 0, 0);
}
