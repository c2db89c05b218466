/*
 * Turns failed kit results into error log lines; FMOD_OK logs nothing, and control returns to the
 * caller either way.
 */
#include "Runtime/Audio/AudioKitCall.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

void ReportAudioKitCall(const char* sourcePath, int line, const char* call, FMOD_RESULT result) {
  if (result != FMOD_OK)
    ErrorString(FormatString("%s(%d) : Error executing %s (%s)", sourcePath, line, call, FMOD_ErrorString(result)));
}
