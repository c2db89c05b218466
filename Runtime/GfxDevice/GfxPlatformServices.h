#pragma once
// What the graphics device asks of the platform layer: the selected rendering API and the
// machine's memory. (The platform's graphics start-up is the host's engine bridge.)
// These are small stand-ins on this machine; the platform layer takes them over.

/// The rendering API the platform selected (2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal, 0 before
/// selection).
int EngineGetRenderingAPI();
/// Records the platform's choice.
void EngineSetRenderingAPI(int api);

/// Physical memory in MB, read once and cached; 0 when it cannot be determined.
int GetPhysicalMemoryMB();

/// The platform's frame-statistics report, run by the device's present before it shows the
/// frame: the platform reads the main device's statistics and the player's frame timing.
using FrameStatsReporter = void (*)();
/// Installs the platform's report; null removes it.
void SetFrameStatsReporter(FrameStatsReporter reporter);
/// Runs the installed report, if any.
void EngineReportFrameStats();
