#pragma once
// The engine-side entry points that the platform shell calls (the shell never calls the player or
// the runtime directly): the runtime and command line, the start-up stages, one frame, focus,
// pause, the queued platform events and the shutdown. Each start-up failure prints one line
// "   <what> intialization failed" and ends the process with exit status 1. Main thread only.

#include <string>

void EngineParseCommandLine(int argc, const char* const* argv);
/// The managed runtime over "Managed" inside the data folder (every internal call registered),
/// then the engine without graphics over the data folder; returns only on success.
void EngineInitWithoutGraphics(const std::string& applicationFolder, const std::string& dataFolder);
/// The graphics device and the engine's graphics side; returns only on success. The device is
/// the OpenGL ES device over EGL (HostGraphics.h), or the null device with the engine's
/// "-null-gfx-device" or "-batchmode" switch.
void EngineInitGraphics();
/// The first scene; returns only on success.
void EngineLoadFirstScene();
/// One frame; false when the game asked to quit (the engine has then been cleaned up).
bool EnginePlayerLoop();
void EngineCleanup();

void EngineSetApplicationFocus(bool focused);
/// Pauses or resumes the player and saves the preference store.
void EngineSetPaused(bool paused);
bool EngineIsPaused();
void EngineQueueApplicationPause();
void EngineQueueApplicationResume();
/// Sends the queued pause and resume to every active game object (pause first); the player loop
/// calls it once a frame.
void DeliverPendingPlatformEvents();
