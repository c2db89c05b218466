#pragma once
// The audio kit-call report: a failed kit call is logged as an error in the form
// "%s(%d) : Error executing %s (%s)" (the reporting file's path, the line, the call's text and
// the kit's result text) and the work goes on.

#include "Platform/FMOD/FMOD.h"

void ReportAudioKitCall(const char* sourcePath, int line, const char* call, FMOD_RESULT result);
/// Runs the call and reports its failure against the file's kSourcePath.
#define VELTO_AUDIO_KIT_CALL(call) ReportAudioKitCall(kSourcePath, __LINE__, #call, (call))
