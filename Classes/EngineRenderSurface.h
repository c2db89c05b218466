#pragma once
// The engine-side entry points through which the platform's display code wraps its buffers as
// engine render surfaces, hands the main display's surfaces to the graphics device as the back
// buffer, begins frames, copies an off-screen frame onto the system buffers, takes screen
// captures, reports the rendering size and orientation state and the list of displays, and
// answers the capability questions. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

struct RenderSurfaceBase;
struct RenderSurfaceDesc;
class DisplayManager;

// --- Render surfaces -----------------------------------------------------------------------------
RenderSurfaceBase* EngineCreateRenderSurfaceGLES(RenderSurfaceBase* existing, bool color, uint32_t glTexture,
                                                 uint32_t glRenderbuffer, uint32_t glFormat,
                                                 const RenderSurfaceDesc& desc);
/// An empty surface of the descriptor's size (flags 64: no storage of its own); null without a
/// graphics device of the selected API.
class MTLTexture;
/// A colour surface over the Metal texture (the record's second texture: the resolve texture).
RenderSurfaceBase* EngineCreateColorSurfaceMTL(RenderSurfaceBase* existing, MTLTexture* texture, MTLTexture* resolve,
                                               const RenderSurfaceDesc& desc);
/// A depth surface over the depth texture (the record's second texture: the stencil texture).
RenderSurfaceBase* EngineCreateDepthSurfaceMTL(RenderSurfaceBase* existing, MTLTexture* depth, MTLTexture* stencil,
                                               const RenderSurfaceDesc& desc);
RenderSurfaceBase* EngineInitRenderSurface(RenderSurfaceBase* existing, bool color, const RenderSurfaceDesc& desc);
void EngineDestroyRenderSurface(RenderSurfaceBase* surface);
/// The colour/depth pair is drawn through that framebuffer.
void EngineRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
/// The pair becomes the device's back buffer; the screen size follows the colour surface.
void EngineSetMainDisplaySurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
/// kind 0 draw (or both), 1 read; through the device's binding cache.
void EngineBindFramebuffer(int32_t kind, uint32_t framebuffer);
void EngineSetRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// --- Frames --------------------------------------------------------------------------------------
void EngineBeginFrameOnSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
/// Nothing on OpenGL ES.
void EngineCommitMetalCommandBuffer();
/// The OpenGL ES device left the frame that just ended out: it would have drawn the picture the
/// surface already holds, so it has nothing new to resolve, copy or show.
bool EngineFrameLeftOutGLES();
/// The OpenGL ES device drew the frame that just ended in a part of the surface alone (x, y,
/// width, height from the bottom left): the rest holds the last picture, which is the frame's there.
bool EngineFrameDrawnInPartGLES(int32_t part[4]);
/// The frames the OpenGL ES device has drawn (whole or in part) since its frame check began.
uint64_t EngineFramesDrawnGLES();
/// The next frames are drawn whatever their calls (the display's buffers were made again, or
/// its picture is not kept from one frame to the next).
void EngineForgetFrameRepeatsGLES();
/// Copies the source surface over the whole target pair (the off-screen frame onto the layer).
void EngineSetSystemBackBuffer(RenderSurfaceBase* source, RenderSurfaceBase* targetColor,
                               RenderSurfaceBase* targetDepth);
/// A screen capture is pending: the host's (--capture) or the game's.
bool EngineIsScreenshotRequested();
/// Performs the pending capture from the bound read framebuffer of that size (PNG).
void EngineCaptureScreenshot(int32_t width, int32_t height);
/// The next present writes a capture to the file (empty cancels).
void RequestScreenCapture(const std::string& path);
void EngineDetachSurfaceFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth);

// --- Screen and displays -------------------------------------------------------------------------
void EngineGetRenderingResolution(int32_t* width, int32_t* height);
int32_t EngineSetSurfaceSize(uint32_t width, uint32_t height, int32_t contentOrientation);
bool EngineIsOrientationAllowed(int32_t orientation);
int32_t EngineGetRequestedOrientation();
bool EngineIsAutorotating();
const char* EngineGetLaunchStoryboardName();
void EngineUpdateDisplayList(DisplayManager* manager);
/// The display's record of 22 values (7th and 8th: rendering width and height), or null.
const int32_t* EngineGetDisplayInfo(int32_t index);

// --- Capabilities --------------------------------------------------------------------------------
/// At most n candidate API codes from "m_GraphicsAPIs" (16 Metal 4, 11 ES3 3, 8 ES2 2); at
/// least one (ES2) is always written.
int32_t EngineSelectRenderingAPIs(int32_t n, int32_t* out);
/// The same over a list of device codes.
int32_t SelectRenderingAPIsFromList(const int32_t* codes, size_t count, int32_t n, int32_t* out);
bool EngineHasGLExtension(const char* name);

// --- Input values --------------------------------------------------------------------------------
void EngineSetJoystickAxis(int32_t joystick, int32_t axis, float value);
void EngineSetKeyState(int32_t keyCode, bool down);
int32_t EngineKeyCodeFromName(const char* name);
/// The motion store's rates, gravity, user acceleration and attitude (the sensors, each frame).
void EngineSetGyroRotationRate(float x, float y, float z);
void EngineSetUnbiasedRotationRate(float x, float y, float z);
void EngineSetGravity(float x, float y, float z);
void EngineSetUserAcceleration(float x, float y, float z);
void EngineSetAttitude(float x, float y, float z, float w);
/// An accelerometer sample in g with its time in seconds; any thread.
void EngineQueueAcceleration(float x, float y, float z, double timestamp);

/// The aspects of the cameras that follow their target (after the screen size changed).
void ResetEngineCameraAspects();
