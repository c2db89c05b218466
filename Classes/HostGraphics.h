#pragma once
// The platform's graphics on this machine: the OpenGL ES device over EGL (offscreen; a window
// run shows each presented frame in the SDL window), frame captures to PNG, and the frame
// statistics report. The null device instead when the engine's "-null-gfx-device" or
// "-batchmode" switch is given. Main thread only.

#include <cstdint>
#include <string>

class SdlWindow;

/// Captures every `every`th presented frame (counted from 1) into the folder; an empty
/// folder captures nothing.
void SetHostFrameCapture(const std::string& folder, int64_t every);
/// The window presented frames are shown in (null for a headless run) and its size, which
/// becomes the size of the offscreen screen.
void SetHostWindow(SdlWindow* window, int width, int height);

/// True when the engine's switches ask for the null device.
bool HostUsesNullDevice();
/// Selects OpenGL ES 3 unless an API was selected already, and installs the EGL platform and
/// the OpenGL ES device's creator.
void InstallHostGraphicsPlatform();
/// While the device still exists: frees what the host made on it (the clear shader's program).
void ReleaseHostGraphicsResources();
/// After the device is gone: closes the main display and removes the observers.
void ShutdownHostGraphics();

/// What the frame statistics reports saw so far.
struct HostFrameReports {
  int64_t presents = 0;
  int64_t deviceDrawCalls = 0;
  int64_t captures = 0;
};
const HostFrameReports& GetHostFrameReports();
