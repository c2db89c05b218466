/*
 * Turns the display code's GL and Metal buffers into engine render surfaces and drives them
 * through whichever graphics device is current. The surface, frame and copy functions ask
 * MetalDevice() or GLESDevice() which path applies, so one display sequence serves both. On OpenGL
 * ES a colour surface must be registered with its framebuffer before it becomes the main display,
 * begins a frame or takes part in a copy, because those steps look the framebuffer up in
 * s_Framebuffers. A screen capture is a stored path that the next capture call consumes. The
 * remaining functions pass screen, display, capability and input questions on to the engine.
 */
#include "Classes/EngineRenderSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Classes/EngineBridge.h"
#include "Classes/ScreenManagerIPhone.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/DisplaySurfaceGLES.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/PNGWriter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"

namespace {
// One row per display, at most eight. EngineGetDisplayInfo returns pointers into this table, so a
// caller sees the row change when the same display is asked for again.
int32_t s_DisplayInfo[8][22] = {};
// An empty path means no capture is pending; there is no separate flag.
std::string& s_CapturePath = *new std::string;  // outlives every static destructor

// Null both when there is no device and when the device is of another kind, so callers need a
// single test.
GfxDeviceGLES* GLESDevice() { return dynamic_cast<GfxDeviceGLES*>(GetMainGfxDevice()); }

RenderSurfaceBase Description(const RenderSurfaceDesc& desc) {
  RenderSurfaceBase d{};
  d.width = int32_t(desc.width);
  d.height = int32_t(desc.height);
  d.volumeDepth = int32_t(desc.depth);
  d.samples = int32_t(desc.samples);
  d.dim = kTexDim2D;
  d.backBuffer = desc.backBuffer != 0 ? 1 : 0;
  return d;
}

// A null colour gives a colour count of 0, which describes a depth-only setup.
RenderTargetSetup SetupOf(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  RenderTargetSetup setup{};
  setup.color[0] = color;
  setup.colorCount = color ? 1 : 0;
  setup.depth = depth;
  setup.cubemapFace = -1;
  return setup;
}

/// The framebuffer of a registered colour surface (the pairs the display code registered).
struct RegisteredFramebuffer {
  RenderSurfaceBase* color;
  uint32_t framebuffer;
};
// Keyed by the colour surface's address, with one entry per surface. The pointers are not owned:
// EngineDestroyRenderSurface drops the entries of a surface before its record is freed.
std::vector<RegisteredFramebuffer>& s_Framebuffers = *new std::vector<RegisteredFramebuffer>;

// An unregistered surface yields 0, which OpenGL reads as the default framebuffer rather than as
// an error.
uint32_t FramebufferOf(RenderSurfaceBase* color) {
  for (const auto& entry : s_Framebuffers)
    if (entry.color == color) return entry.framebuffer;
  return 0;
}
}  // namespace

// Without an OpenGL ES device the existing record comes back unchanged, which is null if there was
// none. A given GL texture is registered and its id used; with texture 0 the record keeps the id
// it had, or an invalid one when it is new, and the renderbuffer is passed on beside it. Callers
// must continue with the returned pointer.
RenderSurfaceBase* EngineCreateRenderSurfaceGLES(RenderSurfaceBase* existing, bool color, uint32_t glTexture,
                                                 uint32_t glRenderbuffer, uint32_t glFormat,
                                                 const RenderSurfaceDesc& desc) {
  GfxDeviceGLES* device = GLESDevice();
  if (!device) return existing;
  GLESDeviceServices& services = device->GetServices();
  RenderSurfaceGLES* record = existing ? AsGLES(existing) : nullptr;
  TextureID texture = record ? record->textureID : TextureID();
  if (glTexture != 0) texture = RegisterPlatformTexture(services, record, glTexture);
  RenderSurfaceBase description = Description(desc);
  record = CreateSurfaceOverGLInternalFormat(services, record, color, kTexDim2D, texture, glRenderbuffer, glFormat, 0,
                                             description);
  return record;
}

// Makes a new record or empties one for reuse. A new record needs a device and one of the three
// known APIs, otherwise the result is null; an existing record is reset even without a device. The
// reuse path first lets go of what the record refers to, since the wipe below erases those
// references.
RenderSurfaceBase* EngineInitRenderSurface(RenderSurfaceBase* existing, bool color, const RenderSurfaceDesc& desc) {
  GfxDevice* device = GetMainGfxDevice();
  const int api = EngineGetRenderingAPI();
  const bool fresh = existing == nullptr;
  if (fresh) {
    if (!device || (api != kRenderingAPIOpenGLES2 && api != kRenderingAPIOpenGLES3 && api != kRenderingAPIMetal))
      return nullptr;
    existing = device->AllocateSurfaceRecord(color);
  } else if (existing->textureID.IsValid()) {
    // The texture goes before the wipe, because the record's copy of its id is lost there.
    if (GfxDevice* renderDevice = GetRenderThreadGfxDeviceOrMain()) renderDevice->DeleteTexture(existing->textureID);
  }
  if (!fresh && device && device->GetRenderer() == kRendererMetal) {
    // The Metal record holds its textures: let them go before it is emptied.
    auto* metal = static_cast<RenderSurfaceMetal*>(existing);
    MTLRelease(metal->texture);
    MTLRelease(metal->secondTexture);
  }
  // The device's own record type extends the base, so the device supplies the size and the derived
  // fields are cleared too. Without a device only the base part is cleared.
  const size_t size = device ? device->GetSurfaceRecordSize(color) : sizeof(RenderSurfaceBase);
  std::memset(static_cast<void*>(existing), 0, size);
  // Samples and volume depth start at 1 whatever the descriptor says; only the size and the
  // back-buffer mark are taken from it.
  existing->samples = 1;
  existing->flags = kSurfaceNoStorage;
  existing->dim = kTexDim2D;
  existing->colorSurface = color ? 1 : 0;
  existing->width = int32_t(desc.width);
  existing->height = int32_t(desc.height);
  existing->volumeDepth = 1;
  existing->backBuffer = desc.backBuffer != 0 ? 1 : 0;
  return existing;
}

namespace {
// The renderer check comes first because the static cast itself verifies nothing.
GfxDeviceMetal* MetalDevice() {
  GfxDevice* device = GetMainGfxDevice();
  return device && device->GetRenderer() == kRendererMetal ? static_cast<GfxDeviceMetal*>(device) : nullptr;
}

// A record over the Metal texture: the existing record's id, or a new one, mapped to the
// texture; size and samples (1 to 4) from the descriptor; the record keeps both textures.
RenderSurfaceBase* CreateRenderSurfaceMTL(RenderSurfaceBase* existing, bool color, MTLTexture* texture,
                                          MTLTexture* second, const RenderSurfaceDesc& desc) {
  if (!MetalDevice()) return existing;
  // A new record comes from EngineInitRenderSurface, so its two texture fields are null before the
  // assignments at the end. That call can return null, hence the second test.
  if (!existing) existing = EngineInitRenderSurface(nullptr, color, desc);
  if (!existing) return nullptr;
  MetalSurfaceDescription description;
  description.width = desc.width, description.height = desc.height, description.volumeDepth = desc.depth;
  // A descriptor with 0 samples becomes 1, and one with 8 becomes 4.
  description.sampleCount = std::clamp<uint32_t>(desc.samples, 1, 4);
  description.screen = desc.backBuffer;
  const TextureID id = RegisterSurfaceTextureMTL(existing, texture);
  InitSurfaceRecordMTL(existing, color, kTexDim2D, id, 0, 0, description);
  auto* record = static_cast<RenderSurfaceMetal*>(existing);
  MTLAssign(record->texture, texture);
  MTLAssign(record->secondTexture, second);
  return existing;
}
}  // namespace

// The resolve texture becomes the record's second texture, which the final blit and the screen
// capture prefer over the first when it is set.
RenderSurfaceBase* EngineCreateColorSurfaceMTL(RenderSurfaceBase* existing, MTLTexture* texture, MTLTexture* resolve,
                                               const RenderSurfaceDesc& desc) {
  return CreateRenderSurfaceMTL(existing, true, texture, resolve, desc);
}

RenderSurfaceBase* EngineCreateDepthSurfaceMTL(RenderSurfaceBase* existing, MTLTexture* depth, MTLTexture* stencil,
                                               const RenderSurfaceDesc& desc) {
  return CreateRenderSurfaceMTL(existing, false, depth, stencil, desc);
}

void EngineDestroyRenderSurface(RenderSurfaceBase* surface) {
  if (!surface) return;
  // Entries are removed while the record still exists. One left behind would hand its old
  // framebuffer to a later surface allocated at the same address. erase returns the following
  // position, so the iterator advances by itself only when nothing was removed.
  for (auto it = s_Framebuffers.begin(); it != s_Framebuffers.end();)
    it = it->color == surface ? s_Framebuffers.erase(it) : it + 1;
  // The GL objects belong to the display code, which releases them itself; a Metal record lets
  // its textures and its texture id go first.
  if (GfxDeviceMetal* metal = MetalDevice()) metal->DestroySurfaceObject(surface);
  if (GfxDevice* device = GetMainGfxDevice()) device->FreeSurfaceRecord(surface);
}

// Records the framebuffer twice: in the local table, which FramebufferOf searches by colour alone,
// and in the device's framebuffer state under the colour and depth pair. Registering the same
// colour again replaces the number instead of adding a second entry. The local table is filled
// even when no OpenGL ES device exists.
void EngineRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer) {
  bool found = false;
  for (auto& entry : s_Framebuffers)
    if (entry.color == color) entry.framebuffer = framebuffer, found = true;
  if (!found) s_Framebuffers.push_back({color, framebuffer});
  if (GfxDeviceGLES* device = GLESDevice())
    device->GetFramebufferState().RegisterFramebuffer(SetupOf(color, depth), framebuffer);
}

// Does nothing unless both surfaces are given. The screen size is updated last and on either
// device, from the colour surface.
void EngineSetMainDisplaySurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  if (!color || !depth) return;
  if (MetalDevice()) SetScreenSurfacesMetal(color, depth);
  if (GfxDeviceGLES* device = GLESDevice()) {
    GfxFramebufferGLES& framebuffers = device->GetFramebufferState();
    // Copied by value, so the arguments stay intact even if a passed surface is the device's own
    // default record, which the next call replaces.
    const RenderSurfaceGLES colorRecord = *AsGLES(color), depthRecord = *AsGLES(depth);
    framebuffers.SetDefaultSurfaces(colorRecord, depthRecord, FramebufferOf(color));
    // The qualified name calls the base class version directly, bypassing any override, and hands
    // it the device's default records rather than the caller's surfaces.
    device->GfxDevice::SetScreenSurfaces(framebuffers.GetDefaultColorSurface(), framebuffers.GetDefaultDepthSurface());
    framebuffers.SetupRenderTargetsOf(0, false);
  }
  SetScreenSize(color->width, color->height);
}

void EngineBindFramebuffer(int32_t kind, uint32_t framebuffer) {
  if (GfxDeviceGLES* device = GLESDevice()) {
    device->GetApi().BindFramebuffer(kind == 1 ? 1 : 0, framebuffer);
    return;
  }
  // Without an OpenGL ES device the GL function is looked up once and kept; a failed lookup is
  // tried again on the next call. GL_FRAMEBUFFER sets both the draw and the read binding, so a
  // separate read binding has to follow it, not precede it.
  static PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
  if (!bind) bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(EGLGetCoreProcAddress("glBindFramebuffer"));
  if (bind) bind(kind == 1 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, framebuffer);
}

void EngineSetRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  if (GfxDeviceMetal* metal = MetalDevice()) {
    metal->BindRenderTargets(SetupOf(color, depth));
    return;
  }
  if (GfxDeviceGLES* device = GLESDevice()) device->GetFramebufferState().SetupRenderTargets(SetupOf(color, depth));
}

// On Metal the surfaces are handed over and the function returns without reaching
// StartMainFrameRendering. On OpenGL ES the default surfaces are set again for each frame, with
// the framebuffer registered at that moment, and the device's default records are bound before
// rendering starts.
void EngineBeginFrameOnSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  if (!color || !depth) return;
  if (MetalDevice()) {
    // The device's frame start takes the frame's drawable when it first renders.
    BeginMetalFrameOnSurface(color, depth);
    return;
  }
  if (GfxDeviceGLES* device = GLESDevice()) {
    GfxFramebufferGLES& framebuffers = device->GetFramebufferState();
    const RenderSurfaceGLES colorRecord = *AsGLES(color), depthRecord = *AsGLES(depth);
    framebuffers.SetDefaultSurfaces(colorRecord, depthRecord, FramebufferOf(color));
    framebuffers.SetupRenderTargets(
        SetupOf(framebuffers.GetDefaultColorSurface(), framebuffers.GetDefaultDepthSurface()));
  }
  StartMainFrameRendering();
}

bool EngineFrameLeftOutGLES() {
  GfxDeviceGLES* device = GLESDevice();
  return device && device->WasFrameLeftOut();
}

uint64_t EngineFramesDrawnGLES() {
  GfxDeviceGLES* device = GLESDevice();
  return device ? device->GetApi().FrameRepeat().GetFramesDrawn() : 0;
}

// The caller's array is written only when the result is true; otherwise it keeps its old contents.
bool EngineFrameDrawnInPartGLES(int32_t part[4]) {
  GfxDeviceGLES* device = GLESDevice();
  GLint drawn[4];
  if (!device || !device->WasFrameDrawnInPart(drawn)) return false;
  for (int i = 0; i < 4; ++i) part[i] = int32_t(drawn[i]);
  return true;
}

void EngineForgetFrameRepeatsGLES() {
  if (GfxDeviceGLES* device = GLESDevice()) device->GetApi().FrameRepeat().Forget();
}

void EngineCommitMetalCommandBuffer() {
  if (!MetalDevice()) return;
  // Taking the buffer can give null, in which case there is nothing to commit.
  if (MTLCommandBuffer* buffer = TakeMetalCommandBufferForCommit()) buffer->commit();
}

// Only colour is copied; the depth target is ignored. Metal draws the source as a texture, while
// the other path uses a framebuffer blit and needs both colour surfaces registered.
void EngineSetSystemBackBuffer(RenderSurfaceBase* source, RenderSurfaceBase* targetColor, RenderSurfaceBase*) {
  if (!source || !targetColor) return;
  if (GfxDeviceMetal* metal = MetalDevice()) {
    // The blit's state lives for the process; the source is drawn through its texture id.
    static MetalFinalBlitState& blit = *new MetalFinalBlitState;
    auto* from = static_cast<RenderSurfaceMetal*>(source);
    if (!from->textureID.IsValid() || !from->texture) return;
    // Points the source's texture id at the resolve texture when there is one, so that the draw
    // through that id shows the resolved picture.
    RegisterMetalTextureMTL(from->textureID, from->secondTexture ? from->secondTexture : from->texture);
    if (PrepareFinalBlitMetal(blit, *metal, static_cast<RenderSurfaceMetal*>(targetColor)))
      DrawFinalBlitMetal(blit, *metal, from->textureID);
    return;
  }
  // The off-screen frame scaled over the whole layer (linear filtering), the layer cleared first.
  static PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
  static PFNGLCLEARCOLORPROC clearColor = nullptr;
  static PFNGLCLEARPROC clear = nullptr;
  if (!blit) {
    blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(EGLGetCoreProcAddress("glBlitFramebuffer"));
    clearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(EGLGetCoreProcAddress("glClearColor"));
    clear = reinterpret_cast<PFNGLCLEARPROC>(EGLGetCoreProcAddress("glClear"));
  }
  if (!blit || !clear) return;
  // The target is bound for drawing before the source is bound for reading, because a draw binding
  // may set both. The clear then acts on the target and leaves the source picture alone.
  EngineBindFramebuffer(0, FramebufferOf(targetColor));
  EngineBindFramebuffer(1, FramebufferOf(source));
  clearColor(0, 0, 0, 0);
  clear(GL_COLOR_BUFFER_BIT);
  // The whole source is stretched over the whole target without keeping proportions: 1024 x 768
  // onto 2048 x 1536 doubles both sides, while a target of another shape distorts the picture.
  blit(0, 0, source->width, source->height, 0, 0, targetColor->width, targetColor->height, GL_COLOR_BUFFER_BIT,
       GL_LINEAR);
  // The bindings were changed outside the framebuffer state, so its remembered binding is dropped.
  // Otherwise a later setup could take the old target for still bound and skip the bind.
  if (GfxDeviceGLES* device = GLESDevice()) device->GetFramebufferState().ForgetBinding();
}

// A second request made before the capture replaces the first, so at most one file is pending.
void RequestScreenCapture(const std::string& path) { s_CapturePath = path; }

bool EngineIsScreenshotRequested() { return !s_CapturePath.empty(); }

void EngineCaptureScreenshot(int32_t width, int32_t height) {
  if (s_CapturePath.empty()) return;
  const std::string path = s_CapturePath;
  // Cleared before any work, so a failed capture is reported once and not repeated on the next
  // frame.
  s_CapturePath.clear();
  // Four bytes per pixel: 1136 x 640 takes 2,908,160 bytes. Negative sizes count as 0, since
  // converting them to size_t would give huge values.
  std::vector<uint8_t> pixels(size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * 4);
  if (MetalDevice()) {
    // The frame's colour as drawn (the resolved texture of a multisampled surface), rows top first.
    const auto* color = static_cast<const RenderSurfaceMetal*>(GetMainDisplayColorBuffer());
    MTLTexture* texture = color ? (color->secondTexture ? color->secondTexture : color->texture) : nullptr;
    // Rows of 4-byte pixels, turned into RGBA8 where they lie.
    bool read = texture && int64_t(texture->width()) >= width && int64_t(texture->height()) >= height &&
                MTLPixelFormatBytesPerPixel(texture->pixelFormat()) == 4;
    if (read) {
      // Reads a width by height region from the texture's origin with tightly packed rows, which
      // is why a texture larger than the request is accepted and a smaller one is not.
      texture->getBytes(pixels.data(), uint64_t(width) * 4, {{0, 0, 0}, {uint64_t(width), uint64_t(height), 1}}, 0);
      read = MTLPixelsToRGBA8(texture->pixelFormat(), pixels.data(), pixels.size() / 4, pixels.data());
    }
    // A failed read short-circuits the test, so no file is written from unfilled pixels.
    if (!read || !WriteRGBA8PNG(path.c_str(), width, height, pixels.data(), width * 4, false))
      ErrorString("Failed to capture screen shot");
    return;
  }
  // The last argument is true here and false for Metal: GL read-back starts at the bottom row,
  // whereas the Metal rows already start at the top.
  if (!ReadBackFramebufferGLES(width, height, pixels.data()) ||
      !WriteRGBA8PNG(path.c_str(), width, height, pixels.data(), width * 4, true))
    ErrorString("Failed to capture screen shot");
}

// Waits for the GL commands already issued, if a context is current on this thread, and then
// resets each camera that targets either surface. A match on colour or depth alone resets the
// camera's targets.
void EngineDetachSurfaceFromCameras(RenderSurfaceBase* color, RenderSurfaceBase* depth) {
  static PFNGLFINISHPROC finish = nullptr;
  if (!finish) finish = reinterpret_cast<PFNGLFINISHPROC>(EGLGetCoreProcAddress("glFinish"));
  if (finish && EGLGraphicsContext::GetCurrent()) finish();
  dynamic_array<Object*> cameras(kMemTempAlloc);
  FindObjectsOfClass(kCameraClassID, cameras, false);
  for (Object* object : cameras) {
    Camera* camera = static_cast<Camera*>(object);
    // A null argument matches nothing; without that test, a null surface would equal the target of
    // a camera that has none.
    if ((color && camera->GetTargetColorSurface(0) == color) || (depth && camera->GetTargetDepthSurface() == depth))
      camera->ResetTargetBuffers();
  }
}

void ResetEngineCameraAspects() {
  dynamic_array<Object*> cameras(kMemTempAlloc);
  FindObjectsOfClass(kCameraClassID, cameras, false);
  for (Object* object : cameras) static_cast<Camera*>(object)->ResetAspect();
}

// Width and height are chosen independently: a requested size above 0 wins, otherwise the system
// size is used. With a request of 1280 x 0 on a 2048 x 1536 system the result is 1280 x 1536.
// Either output pointer may be null.
void EngineGetRenderingResolution(int32_t* width, int32_t* height) {
  const ScreenState& screen = GetScreenState();
  if (width) *width = screen.requestedWidth > 0 ? screen.requestedWidth : screen.systemWidth;
  if (height) *height = screen.requestedHeight > 0 ? screen.requestedHeight : screen.systemHeight;
}

int32_t EngineSetSurfaceSize(uint32_t width, uint32_t height, int32_t contentOrientation) {
  return UpdateSystemSurfaceSize(int32_t(width), int32_t(height), contentOrientation);
}

// Orientations 1 to 4 map to bits 0 to 3 of the mask. With mask 12, orientation 3 gives 12 >> 2 =
// 3, whose low bit is set, so it is allowed; orientation 1 tests bit 0 and is not. The range check
// runs first and keeps the shift count valid.
bool EngineIsOrientationAllowed(int32_t orientation) {
  const ScreenManager* screen = GetScreenManagerPtr();
  return screen && orientation >= 1 && orientation <= 4 &&
         ((screen->GetAllowedAutorotation() >> (orientation - 1)) & 1);
}

int32_t EngineGetRequestedOrientation() { return GetRequestedOrientation(); }
bool EngineIsAutorotating() { return IsAutorotating(); }

// The text lives in a static string, so the pointer holds only until the next call. A missing key
// gives an empty string, not null.
const char* EngineGetLaunchStoryboardName() {
  static std::string& name = *new std::string;
  const PlatformValue* value = Bundle::Main().info.Find("UILaunchStoryboardName");
  name = value ? value->GetString() : std::string();
  return name.c_str();
}

void EngineUpdateDisplayList(DisplayManager*) {
  // The display manager has handed the managed list its screens; the notice waits for the
  // next frame's platform events.
  EngineSetDisplaysUpdatedPending();
}

const int32_t* EngineGetDisplayInfo(int32_t index) {
  const std::vector<Screen*> screens = Screen::Screens();
  if (index < 0 || index > 7 || size_t(index) >= screens.size() || !screens[size_t(index)]) return nullptr;
  // Only the two rendering-size values are refreshed on each call; the rest of the row is left as
  // it was.
  GetDisplayRenderingSize(screens[size_t(index)], &s_DisplayInfo[index][6], &s_DisplayInfo[index][7]);
  return s_DisplayInfo[index];
}

// n limits the codes examined, not the codes written, so an unknown code uses up a place. For
// codes 16, 5, 8 and n = 2, only 16 and 5 are looked at: Metal is written, 1 is returned and the 8
// is never reached. List order is kept and duplicates are written again. With a null out the
// result is 0.
int32_t SelectRenderingAPIsFromList(const int32_t* codes, size_t count, int32_t n, int32_t* out) {
  int32_t written = 0;
  if (n > 0 && out) {
    const size_t examined = std::min<size_t>(size_t(n), count);
    for (size_t i = 0; i < examined; ++i) {
      switch (codes[i]) {
        case 16: out[written++] = kRenderingAPIMetal; break;
        case 11: out[written++] = kRenderingAPIOpenGLES3; break;
        case 8: out[written++] = kRenderingAPIOpenGLES2; break;
        default: break;  // still one of the examined entries
      }
    }
  }
  // The fallback also applies when n is 0 or negative, so a non-null out needs room for one value
  // even then.
  if (written == 0 && out) {
    out[0] = kRenderingAPIOpenGLES2;
    written = 1;
  }
  return written;
}

int32_t EngineSelectRenderingAPIs(int32_t n, int32_t* out) {
  const BuildSettings* settings = static_cast<const BuildSettings*>(FindManagerBySlot(kBuildSettingsSlot));
  // Without build settings the list counts as empty, which leads to the OpenGL ES 2 fallback.
  if (!settings) return SelectRenderingAPIsFromList(nullptr, 0, n, out);
  return SelectRenderingAPIsFromList(settings->m_GraphicsAPIs.data(), settings->m_GraphicsAPIs.size(), n, out);
}

bool EngineHasGLExtension(const char* name) {
  GfxDeviceGLES* device = GLESDevice();
  return device && device->GetApi().HasGLExtension(name);
}

void EngineSetJoystickAxis(int32_t joystick, int32_t axis, float value) { SetJoystickAxisValue(joystick, axis, value); }
void EngineSetKeyState(int32_t keyCode, bool down) { SetKeyCodeState(keyCode, down); }
void EngineSetGyroRotationRate(float x, float y, float z) { StoreGyroRotationRate(x, y, z); }
void EngineSetUnbiasedRotationRate(float x, float y, float z) { StoreUnbiasedRotationRate(x, y, z); }
void EngineSetGravity(float x, float y, float z) { StoreGravity(x, y, z); }
void EngineSetUserAcceleration(float x, float y, float z) { StoreUserAcceleration(x, y, z); }
void EngineSetAttitude(float x, float y, float z, float w) { StoreAttitude(x, y, z, w); }
void EngineQueueAcceleration(float x, float y, float z, double timestamp) {
  QueueAccelerationEvent(x, y, z, timestamp);
}
// A null name is looked up as an empty one.
int32_t EngineKeyCodeFromName(const char* name) { return InputManager::KeyNameToCode(name ? name : ""); }
