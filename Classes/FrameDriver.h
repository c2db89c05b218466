#pragma once
// The host's side of the run loop: it launches the application, delivers the system's events
// (the window's visibility and quit, or a script's host events) to it, runs the main run loop's
// due calls and feeds the display ticks to the display link. Both a headless and a window run
// tick at a display's 60 Hz (a headless one at --frame-pace's instead, 0: as fast as allowed); a
// window's queued events are all read before every tick however late it is. Frames are counted
// by the display link's firings (the frame interval follows the target frame rate).

#include <cstdint>

class InputScript;
class VeltoAppController;
struct HostOptions;
struct ScriptedInput;

/// Runs until the frame limit, a quit request, a window close, a termination event or signal;
/// the application is terminated on return unless it was already. Returns the exit status.
/// The script (may be null) feeds its events frame by frame.
int RunFrames(VeltoAppController& app, const HostOptions& options, InputScript* script);

/// With a fixed frame time (seconds above 0), the engine's clock (GetTimeSinceStartup) becomes
/// the host's: it starts at 0 and moves on by exactly that much at every display tick, so the
/// frames of two runs see the same times. Called once, before the application launches.
void UseFixedFrameTime(double seconds);

/// Delivers one host event to the application (resign, active, background, foreground,
/// terminate, memory, openurl, rotate, resize). Answers false after a termination.
bool DeliverHostEvent(const ScriptedInput& event);
