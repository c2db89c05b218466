#pragma once
// Drives the frames: in a headless run as fast as allowed up to the frame limit; in a window run
// on a timer at the target frame rate (60 Hz divided by the frame interval), with the window's
// focus and quit events turned into the application's activation and termination. Before each
// frame the input arrives: the window's events, or in a headless run the scripted events due.

#include <cstdint>

class AppController;
class InputScript;
struct HostOptions;

/// Runs until the frame limit, a quit request, a window close or a termination signal; the
/// application is terminated on return. Returns the process exit status. The script (headless
/// runs only; may be null) feeds its events frame by frame.
int RunFrames(AppController& app, const HostOptions& options, InputScript* script);
