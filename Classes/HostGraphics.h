#pragma once
// The platform's graphics on this machine: the OpenGL ES device over EGL rendering into the
// display surfaces (the layer is a renderbuffer of the view's size; a window run shows each
// presented frame in the SDL window), frame captures to PNG through the surfaces' one
// read-back, and the frame statistics report. The null device instead when the engine's
// "-null-gfx-device" or "-batchmode" switch is given. Main thread only.

#include <cstdint>
#include <string>

class SdlWindow;

/// Captures every `every`th presented frame (counted from 1) into the folder; an empty
/// folder captures nothing. With `drawCapturesOnly`, the frames between captures are not drawn
/// (BeginHostFrameDrawing).
void SetHostFrameCapture(const std::string& folder, int64_t every, bool drawCapturesOnly = false);
/// Around one display tick: with captures only drawn, a frame whose present is no capture runs
/// with the device's rasterizer discard on (every command is issued and every state set as
/// usual; draws leave no pixels: the OpenGL ES context's discard, or the Metal device's own,
/// which encodes no draw), and the end turns it off again, so nothing outside
/// the frames (loads between ticks) is touched.
void BeginHostFrameDrawing();
void EndHostFrameDrawing();
/// The window presented frames are shown in (null for a headless run).
void SetHostWindow(SdlWindow* window);

/// True when the engine's switches ask for the null device.
bool HostUsesNullDevice();
/// Installs the display surfaces as the OpenGL ES device's platform, the device's creator and
/// the frame statistics report.
void InstallHostGraphicsPlatform();
/// While the device still exists: frees what the host made on it (the clear shader's program,
/// the display surfaces).
void ReleaseHostGraphicsResources();
/// After the device is gone: removes the hooks and the rendering selection.
void ShutdownHostGraphics();

/// What the frame statistics reports saw so far.
struct HostFrameReports {
  int64_t presents = 0;
  int64_t deviceDrawCalls = 0;  // the device's draw calls (DrawFromBuffers) of the presented frames
  int64_t batches = 0;          // the device's batches of the presented frames
  int64_t captures = 0;
  int64_t drawnFrames = 0;  // the presented frames that drew (the rest repeated the last drawn picture)
  int64_t partFrames = 0;   // of those, the frames drawn in a changed part alone
};
const HostFrameReports& GetHostFrameReports();
