#pragma once
// The engine-side entry points that the platform shell calls (the shell never calls the player or
// the runtime directly): the runtime and command line, the start-up stages, one frame, focus,
// pause, the pending platform events and the shutdown. Each start-up failure prints one line
// "   <what> intialization failed" and ends the process with exit status 1. Main thread only.
//
// Platform callbacks that arrive between frames only set a pending flag; the player loop
// delivers every set flag once per pass (DeliverPendingPlatformEvents), in this order:
// displays updated, banner clicked, banner loaded, banner failed, interstitial loaded,
// interstitial viewed, application pause, application resume, and then the platform request's
// answer (PlatformRequest.h).

#include <cstdarg>
#include <string>

/// InitializeRuntime, then ParseCommandLine.
void EngineParseCommandLine(int argc, const char* const* argv);
/// The managed runtime over "Managed" inside the data folder (every internal call registered),
/// the engine without graphics over the data folder, the orientation settings; returns only on
/// success. The data folder is "Data" inside the application folder unless one is given.
void EngineInitWithoutGraphics(const std::string& applicationFolder, const std::string& dataFolder = std::string());
/// The graphics device, the application's rendering set-up (NotifyGfxInited), the engine's
/// graphics side; returns only on success. The device is the OpenGL ES device over EGL, or the
/// null device with the engine's "-null-gfx-device" or "-batchmode" switch.
void EngineInitGraphics();
/// The touch code's views (as `const View*`): the main view, its bounds and its multiple-touch
/// switch. Installed by EngineInitWithoutGraphics.
void InstallTouchViewHooks();
/// The first scene, then the device's frame-statistics start; returns only on success.
void EngineLoadFirstScene();
/// EngineRunPlayerLoop(false).
void EnginePlayerLoop();
/// One pass of the player loop; after a quit request the engine is cleaned up and the
/// application asked to quit (RequestApplicationQuit).
void EngineRunPlayerLoop(bool batchMode);
/// Once: the player's shutdown (forced) and the runtime's cleanup.
void EngineCleanup();
/// Whether EngineCleanup has run since the last start-up.
bool EngineIsCleanedUp();

void EngineSetApplicationFocus(bool focused);
/// Pauses (state 2) or resumes (0) the player, then saves the preference store.
void EngineSetPaused(bool paused);
bool EngineIsPaused();
void EngineQueueApplicationPause();
void EngineQueueApplicationResume();
void EngineOnBannerActionFinished();
void EngineOnBannerLoaded();
void EngineOnBannerFailedToLoad();
void EngineOnInterstitialLoaded();
void EngineOnInterstitialActionBegin();
/// Called by the player loop once a pass: delivers each pending flag once, in table order.
void DeliverPendingPlatformEvents();
/// Sets the displays-updated flag (EngineUpdateDisplayList).
void EngineSetDisplaysUpdatedPending();
/// The system answered the pending platform request: sets the ninth flag, delivered after the
/// application resume as CompletePendingPlatformRequest.
void EngineOnPlatformRequestAnswered();

/// While the player runs (pause state 0): the input that arrived since the last frame.
void EngineUpdateInputForFrame();
/// The input feed EngineUpdateInputForFrame runs (the host's window or scripted input).
using EngineInputFeed = void (*)();
void EngineSetInputFeed(EngineInputFeed feed);
/// A pending keyboard show (none in this build).
void EngineOnRepaint();
using EngineLogCallback = int (*)(int level, const char* format, va_list arguments);
/// Installs the console-output hook; the second value is not used.
void EngineSetLogCallback(EngineLogCallback callback, int reserved);
/// The engine's platform initialisation hook; does nothing.
int ReturnTrueStub();
/// Only display 0.
bool EngineIsMainDisplay(int displayIndex);
