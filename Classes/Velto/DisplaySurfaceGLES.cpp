/*
 * Builds, wraps, presents and frees the OpenGL ES buffers behind one display surface, and gives
 * the engine's GLES device its hooks for contexts and the back buffer. A surface is set up in a
 * fixed order: the layer framebuffer, the off-screen and multisampled targets, the depth buffer,
 * then the engine records over them, since each step reads sizes, formats or names left by the one
 * before. Per frame, PreparePresentGLES brings the drawn picture into the layer's framebuffer and
 * PresentGLES then reads it back for the window. The capability flags, the working context and the
 * last shown pixels are file-wide state shared by these steps.
 */
#include "Classes/Velto/DisplaySurfaceGLES.h"

// Must come before the GL header: it then declares the function pointer types but no functions, so
// each GL call here goes through the table that GL() fills.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <vector>

#include "Classes/EngineRenderSurface.h"
#include "Classes/UI/RenderPluginDelegate.h"
#include "Classes/VeltoAppController.h"
#include "Classes/VeltoAppControllerRendering.h"
#include "Classes/Velto/DisplayManager.h"
#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace {
constexpr const char* kSource = "Classes/Velto/DisplaySurfaceGLES";
GLESCapabilityFlags s_Caps;
LayerPresenter s_Presenter = nullptr;
GLESPresentCounters s_Counters;
// A borrowed pointer, never freed here. HookReleaseBackBuffer clears it and WorkingContext()
// fetches it again on the next need.
EGLGraphicsContext* s_WorkingContext = nullptr;
std::vector<uint8_t>& s_Pixels = *new std::vector<uint8_t>;  // outlives every static destructor
bool s_PixelsHeld = false;                                   // s_Pixels holds the picture last shown,
uint64_t s_PixelsFrame = 0;                                  // the device's drawn frame it is

// The GL functions of the surface code, looked up once.
struct SurfaceGL {
  bool loaded = false;
  PFNGLGETERRORPROC getError;
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
  PFNGLGENTEXTURESPROC genTextures;
  PFNGLDELETETEXTURESPROC deleteTextures;
  PFNGLBINDTEXTUREPROC bindTexture;
  PFNGLTEXPARAMETERIPROC texParameteri;
  PFNGLTEXIMAGE2DPROC texImage2D;
  PFNGLGETINTEGERVPROC getIntegerv;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
  PFNGLINVALIDATEFRAMEBUFFERPROC invalidateFramebuffer;
  PFNGLREADPIXELSPROC readPixels;
  PFNGLPIXELSTOREIPROC pixelStorei;
  PFNGLBINDBUFFERPROC bindBuffer;
};
SurfaceGL s_GL{};

template <class T>
void Load(T& slot, const char* name) {
  // The slot's own type drives the cast, so a name paired with the wrong slot would still compile;
  // keep each name and its slot matched.
  slot = reinterpret_cast<T>(EGLGetCoreProcAddress(name));
}

// Fills the table on the first call. Only glGetError decides whether loading counts as done: while
// it can't be found, every call looks up all the names again.
SurfaceGL& GL() {
  if (!s_GL.loaded) {
    Load(s_GL.getError, "glGetError");
    Load(s_GL.genFramebuffers, "glGenFramebuffers");
    Load(s_GL.deleteFramebuffers, "glDeleteFramebuffers");
    Load(s_GL.genRenderbuffers, "glGenRenderbuffers");
    Load(s_GL.deleteRenderbuffers, "glDeleteRenderbuffers");
    Load(s_GL.bindRenderbuffer, "glBindRenderbuffer");
    Load(s_GL.renderbufferStorage, "glRenderbufferStorage");
    Load(s_GL.renderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    Load(s_GL.framebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(s_GL.framebufferTexture2D, "glFramebufferTexture2D");
    Load(s_GL.genTextures, "glGenTextures");
    Load(s_GL.deleteTextures, "glDeleteTextures");
    Load(s_GL.bindTexture, "glBindTexture");
    Load(s_GL.texParameteri, "glTexParameteri");
    Load(s_GL.texImage2D, "glTexImage2D");
    Load(s_GL.getIntegerv, "glGetIntegerv");
    Load(s_GL.blitFramebuffer, "glBlitFramebuffer");
    Load(s_GL.invalidateFramebuffer, "glInvalidateFramebuffer");
    Load(s_GL.readPixels, "glReadPixels");
    Load(s_GL.pixelStorei, "glPixelStorei");
    Load(s_GL.bindBuffer, "glBindBuffer");
    s_GL.loaded = s_GL.getError != nullptr;
  }
  return s_GL;
}

// glGetError hands back an error and clears it, so code that must judge a call's result itself has
// to read the error before this does.
void ReportGLError(int line) {
  if (!GL().getError) return;
  const GLenum error = GL().getError();
  if (error != GL_NO_ERROR) PrintLog("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), kSource, line);
}
// A macro so that the logged line is the caller's. The do/while makes it a single statement, which
// lets it stand as the body of an if or else without braces.
#define GLES_CHK(call)       \
  do {                       \
    call;                    \
    ReportGLError(__LINE__); \
  } while (0)

bool IsES3(const VeltoDisplaySurfaceGLES* surface) { return surface->api >= kRenderingAPIOpenGLES3; }

// Describes what the engine draws into, at the render size. The sample count is never below 1: a
// setting of 0 or 1 gives 1, and 4 gives 4.
RenderSurfaceDesc TargetDesc(const VeltoDisplaySurfaceGLES* s) {
  return RenderSurfaceDesc{s->renderWidth, s->renderHeight, 1,
                           uint32_t(s->msaaSampleCount > 1 ? s->msaaSampleCount : 1), 1};
}
RenderSurfaceDesc SystemDesc(const VeltoDisplaySurfaceGLES* s) {
  return RenderSurfaceDesc{s->systemWidth, s->systemHeight, 1, 1, 1};
}

// Needs both the capability and a count above 1, so s_Caps must be settled before any buffer is
// built. The colour storage, the depth storage and the resolve all ask this same question.
bool UsesMSAA(const VeltoDisplaySurfaceGLES* s) { return s_Caps.multisampleSupported && s->msaaSampleCount > 1; }

// Tells GL that the attachments' contents are no longer needed; they are undefined afterwards.
// Without the colour flag the list starts one entry later, so only depth and stencil go and the
// picture is kept. Does nothing below ES3 or when the function wasn't found.
void Discard(const VeltoDisplaySurfaceGLES* s, GLenum target, bool color) {
  const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
  if (IsES3(s) && GL().invalidateFramebuffer)
    GLES_CHK(GL().invalidateFramebuffer(target, color ? 3 : 2, color ? attachments : attachments + 1));
}

// --- The device's platform hooks -----------------------------------------------------------------

void* HookCurrentContext() {
  EGLGraphicsContext* current = EGLGraphicsContext::GetCurrent();
  return current ? current->GetNativeHandle() : nullptr;
}

EGLGraphicsContext* WorkingContext() {
  if (!s_WorkingContext) s_WorkingContext = GetMainDisplayGLContext();
  return s_WorkingContext;
}

void HookMakeMainCurrent() {
  if (EGLGraphicsContext* context = WorkingContext()) context->MakeCurrent();
}

void HookClearCurrent() { EGLGraphicsContext::ClearCurrent(); }

// The main display's rendering is set up first because that is what the context is then fetched
// from. The fetched context replaces the cached one and is made current; without one, the result
// is false.
bool HookInitContextForDevice(int32_t) {
  InitMainDisplayRendering();
  s_WorkingContext = GetMainDisplayGLContext();
  if (s_WorkingContext) s_WorkingContext->MakeCurrent();
  ResetEngineCameraAspects();
  return GetGLESContext() != nullptr && s_WorkingContext != nullptr;
}

int32_t HookBackBufferInfo(bool* changed) {
  if (changed) *changed = false;
  return 1;
}

void HookReleaseBackBuffer() { s_WorkingContext = nullptr; }

// Each output pointer may be null. The surface is looked up through the application controller on
// every call, so a rebuilt surface is picked up without registering anything again.
bool HookBackBuffer(uint32_t* framebuffer, int32_t* width, int32_t* height) {
  VeltoAppController* controller = GetAppController();
  DisplayConnection* main = controller ? controller->GetMainDisplay() : nullptr;
  VeltoDisplaySurfaceGLES* surface = main ? main->GetSurfaceGLES() : nullptr;
  if (!surface || surface->systemFramebuffer == 0) {
    // Before the first surface exists: framebuffer 0 of the working context, nothing drawn.
    if (framebuffer) *framebuffer = 0;
    if (width) *width = 1;
    if (height) *height = 1;
    return true;
  }
  // Reports the size drawn at, not the layer's: a surface rendering 1280x720 into a 1920x1080
  // layer gives 1280 and 720 here.
  if (framebuffer) *framebuffer = GetRenderFramebufferGLES(surface);
  if (width) *width = int32_t(surface->renderWidth);
  if (height) *height = int32_t(surface->renderHeight);
  return true;
}

void HookPresent() {}  // the present itself runs from the frame statistics report (NotifyPresent)
}  // namespace

const GLESCapabilityFlags& GetGLESCapabilityFlags() { return s_Caps; }
void SetGLESCapabilityFlags(const GLESCapabilityFlags& flags) { s_Caps = flags; }
const GLESPresentCounters& GetGLESPresentCounters() { return s_Counters; }
// With a null presenter PresentGLES still counts the present but skips reading the pixels back.
void SetLayerPresenter(LayerPresenter presenter) { s_Presenter = presenter; }
LayerPresenter GetLayerPresenter() { return s_Presenter; }

void InitRenderingGLES(int32_t api) {
  VELTO_PLATFORM_ASSERT(api == kRenderingAPIOpenGLES2 || api == kRenderingAPIOpenGLES3, kSource,
                        "api == apiOpenGLES2 || api == apiOpenGLES3");
  // ES3 has framebuffer invalidation, multisampled renderbuffers and packed depth/stencil in its
  // core, so no extension is asked for; on ES2 each one depends on its extension.
  if (api == kRenderingAPIOpenGLES3) {
    s_Caps = GLESCapabilityFlags{true, true, true};
  } else {
    s_Caps.discardSupported = EngineHasGLExtension("GL_EXT_discard_framebuffer");
    s_Caps.multisampleSupported = EngineHasGLExtension("GL_APPLE_framebuffer_multisample");
    s_Caps.packedDepthStencilSupported = EngineHasGLExtension("GL_OES_packed_depth_stencil");
  }
}

void RegisterDisplaySurfaceGLESPlatform() {
  GLESPlatformInterface platform;
  platform.getCurrentContext = &HookCurrentContext;
  platform.makeMainContextCurrent = &HookMakeMainCurrent;
  platform.clearCurrentContext = &HookClearCurrent;
  platform.initContextForDevice = &HookInitContextForDevice;
  platform.getBackBufferInfo = &HookBackBufferInfo;
  platform.releaseBackBuffer = &HookReleaseBackBuffer;
  platform.getCoreProcAddress = &EGLGetCoreProcAddress;
  platform.getExtensionProcAddress = &EGLGetExtensionProcAddress;
  platform.getBackBuffer = &HookBackBuffer;
  platform.presentBackBuffer = &HookPresent;
  SetGLESPlatformInterface(&platform);
}

// The order matters: a multisampled framebuffer is drawn into first even when an off-screen target
// exists, as the target then only receives the resolve. WrapDisplayBuffersGLES chooses in the same
// order, and the two must agree.
uint32_t GetRenderFramebufferGLES(const VeltoDisplaySurfaceGLES* s) {
  if (s->msaaFramebuffer) return s->msaaFramebuffer;
  if (s->targetFramebuffer) return s->targetFramebuffer;
  return s->systemFramebuffer;
}

// --- Buffers -------------------------------------------------------------------------------------

void SetupLayerFramebufferGLES(VeltoDisplaySurfaceGLES* s) {
  // The system size must be set before this runs, as it sizes the storage. The release comes first
  // so that a repeated call doesn't leak the earlier GL objects.
  ScopedGLContext scope(s->context);
  ReleaseLayerFramebufferGLES(s);
  if (s->layer) {
    s->layer->opaque = true;
    s->layer->drawableProperties.Set("kEAGLDrawablePropertyRetainedBacking", PlatformValue::Bool(false));
    s->layer->drawableProperties.Set("kEAGLDrawablePropertyColorFormat",
                                     PlatformValue::String("kEAGLColorFormatRGBA8"));
  }
  // The multisampled colour storage takes its format from this field later, which is why the layer
  // is set up before the off-screen targets.
  s->colorFormat = GL_RGBA8;
  GLES_CHK(GL().genRenderbuffers(1, &s->systemColorRenderbuffer));
  GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer));
  // The layer's storage: a renderbuffer of the layer's pixel size.
  GLES_CHK(GL().renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(s->systemWidth), GLsizei(s->systemHeight)));
  GLES_CHK(GL().genFramebuffers(1, &s->systemFramebuffer));
  // Slot 0 is the draw binding and slot 1 the read binding. Attaching through GL_FRAMEBUFFER acts
  // on the draw binding, so the bind has to come before the attachment.
  EngineBindFramebuffer(0, s->systemFramebuffer);
  GLES_CHK(
      GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->systemColorRenderbuffer));
}

void ReleaseLayerFramebufferGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  EngineForgetFrameRepeatsGLES();  // the picture goes with the buffers
  GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, 0));
  EngineBindFramebuffer(0, 0);
  if (s->systemColorRenderbuffer) {
    GLES_CHK(GL().deleteRenderbuffers(1, &s->systemColorRenderbuffer));
    s->systemColorRenderbuffer = 0;
  }
  // With neither an off-screen nor a multisampled framebuffer, the depth buffer was attached to
  // the layer's framebuffer and goes with it. Otherwise it belongs to one of those and stays until
  // ReleaseDepthStencilBufferGLES.
  if (!s->targetFramebuffer && !s->msaaFramebuffer && s->depthRenderbuffer) {
    GLES_CHK(GL().deleteRenderbuffers(1, &s->depthRenderbuffer));
    s->depthRenderbuffer = 0;
  }
  if (s->systemFramebuffer) {
    GLES_CHK(GL().deleteFramebuffers(1, &s->systemFramebuffer));
    s->systemFramebuffer = 0;
  }
}

// Makes up to two targets, chosen separately. Rendering 1280x720 with 4 samples for a 1920x1080
// layer gives a 1280x720 texture and a 4-sample renderbuffer of that size; with equal sizes and no
// texture cache only the renderbuffer is made, and it resolves straight into the layer.
void SetupOffscreenTargetGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  ReleaseOffscreenTargetGLES(s);
  if (s->renderWidth != s->systemWidth || s->renderHeight != s->systemHeight || s->useCVTextureCache) {
    // No CoreVideo texture cache on this machine: the target is a plain GL texture.
    GLES_CHK(GL().genTextures(1, &s->targetColorTexture));
    // The texture binding found here is put back at the end of the block, so the engine's own
    // binding isn't disturbed.
    GLint previous = 0;
    GLES_CHK(GL().getIntegerv(GL_TEXTURE_BINDING_2D, &previous));
    GLES_CHK(GL().bindTexture(GL_TEXTURE_2D, s->targetColorTexture));
    GLES_CHK(GL().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    // GL's default minifying filter expects mipmaps; this texture has one level only and would
    // count as incomplete without this setting.
    GLES_CHK(GL().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    GLES_CHK(GL().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
    GLES_CHK(GL().texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
    GLES_CHK(GL().texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(s->renderWidth), GLsizei(s->renderHeight), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, nullptr));
    GLES_CHK(GL().genFramebuffers(1, &s->targetFramebuffer));
    EngineBindFramebuffer(0, s->targetFramebuffer);
    GLES_CHK(GL().framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->targetColorTexture, 0));
    GLES_CHK(GL().bindTexture(GL_TEXTURE_2D, GLuint(previous)));
  }
  if (UsesMSAA(s)) {
    GLES_CHK(GL().genRenderbuffers(1, &s->msaaColorRenderbuffer));
    GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, s->msaaColorRenderbuffer));
    GLES_CHK(GL().genFramebuffers(1, &s->msaaFramebuffer));
    EngineBindFramebuffer(0, s->msaaFramebuffer);
    // A multisample resolve needs matching colour formats and equal rectangles on both sides,
    // hence the layer's format and the render size. The storage goes to the renderbuffer bound
    // above, which binding the framebuffer leaves alone.
    GLES_CHK(GL().renderbufferStorageMultisample(GL_RENDERBUFFER, s->msaaSampleCount, s->colorFormat,
                                                 GLsizei(s->renderWidth), GLsizei(s->renderHeight)));
    GLES_CHK(
        GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->msaaColorRenderbuffer));
  }
}

void ReleaseOffscreenTargetGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  EngineForgetFrameRepeatsGLES();  // the picture goes with the buffers
  if (s->targetColorTexture) {
    GLES_CHK(GL().deleteTextures(1, &s->targetColorTexture));
    s->targetColorTexture = 0;
  }
  EngineBindFramebuffer(0, 0);
  EngineBindFramebuffer(1, 0);
  // The setup code makes no CoreVideo objects, so these fields are only cleared.
  s->cvTextureCacheTexture = s->cvPixelBuffer = s->cvTextureCache = nullptr;
  if (s->targetFramebuffer) GLES_CHK(GL().deleteFramebuffers(1, &s->targetFramebuffer));
  if (s->msaaColorRenderbuffer) GLES_CHK(GL().deleteRenderbuffers(1, &s->msaaColorRenderbuffer));
  if (s->msaaFramebuffer) GLES_CHK(GL().deleteFramebuffers(1, &s->msaaFramebuffer));
  // Zero means absent throughout: GetRenderFramebufferGLES, the wrapping and the present steps all
  // test these names to learn which path a surface takes.
  s->targetFramebuffer = s->msaaColorRenderbuffer = s->msaaFramebuffer = 0;
}

// Runs after both colour setups, because the buffer is attached to whichever framebuffer they left
// as the one drawn into. With depth disabled, the old buffer is still released and the name stays
// 0.
void SetupDepthStencilBufferGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  ReleaseDepthStencilBufferGLES(s);
  if (s->disableDepthAndStencil) return;
  s->depthFormat = s_Caps.packedDepthStencilSupported ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
  GLES_CHK(GL().genRenderbuffers(1, &s->depthRenderbuffer));
  GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, s->depthRenderbuffer));
  // Depth and colour attachments must have the same sample count or the framebuffer is incomplete,
  // so this follows the same test as the colour storage.
  if (UsesMSAA(s))
    GLES_CHK(GL().renderbufferStorageMultisample(GL_RENDERBUFFER, s->msaaSampleCount, s->depthFormat,
                                                 GLsizei(s->renderWidth), GLsizei(s->renderHeight)));
  else
    GLES_CHK(
        GL().renderbufferStorage(GL_RENDERBUFFER, s->depthFormat, GLsizei(s->renderWidth), GLsizei(s->renderHeight)));
  EngineBindFramebuffer(0, GetRenderFramebufferGLES(s));
  GLES_CHK(GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s->depthRenderbuffer));
  // In the packed format one renderbuffer serves as both attachments. Without that support the
  // surface has depth but no stencil.
  if (s_Caps.packedDepthStencilSupported)
    GLES_CHK(
        GL().framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->depthRenderbuffer));
}

void ReleaseDepthStencilBufferGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  EngineForgetFrameRepeatsGLES();  // the picture goes with the buffers
  if (s->depthRenderbuffer) GLES_CHK(GL().deleteRenderbuffers(1, &s->depthRenderbuffer));
  s->depthRenderbuffer = 0;
}

// Makes the engine's records match the GL objects, so it has to run again after any of those is
// rebuilt. The render records are passed back in to be reused, while the others are destroyed and
// made anew.
void WrapDisplayBuffersGLES(VeltoDisplaySurfaceGLES* s) {
  ScopedGLContext scope(s->context);
  uint32_t framebuffer = s->systemFramebuffer, texture = 0, renderbuffer = s->systemColorRenderbuffer;
  if (s->msaaFramebuffer) {
    framebuffer = s->msaaFramebuffer, renderbuffer = s->msaaColorRenderbuffer;
  } else if (s->targetFramebuffer) {
    framebuffer = s->targetFramebuffer, texture = s->targetColorTexture, renderbuffer = 0;
  }
  const RenderSurfaceDesc target = TargetDesc(s);
  s->renderColorBuffer =
      EngineCreateRenderSurfaceGLES(s->renderColorBuffer, true, texture, renderbuffer, s->colorFormat, target);
  // Without a depth buffer the engine still gets a depth record, just with no GL object behind it,
  // so the framebuffer is registered with a colour and depth pair either way.
  s->renderDepthBuffer =
      s->depthRenderbuffer
          ? EngineCreateRenderSurfaceGLES(s->renderDepthBuffer, false, 0, s->depthRenderbuffer, s->depthFormat, target)
          : EngineInitRenderSurface(s->renderDepthBuffer, false, target);
  EngineRegisterGLESFramebuffer(s->renderColorBuffer, s->renderDepthBuffer, framebuffer);
  if (s->systemColorBuffer) EngineDestroyRenderSurface(s->systemColorBuffer);
  if (s->systemDepthBuffer) EngineDestroyRenderSurface(s->systemDepthBuffer);
  if (s->resolvedColorBuffer) EngineDestroyRenderSurface(s->resolvedColorBuffer);
  s->systemColorBuffer = s->systemDepthBuffer = s->resolvedColorBuffer = nullptr;
  // When drawing goes straight into the layer, the render records already describe it and the
  // system ones stay null. PreparePresentGLES needs them only when there is an off-screen texture.
  if (!s->msaaFramebuffer && !s->targetFramebuffer) return;
  const RenderSurfaceDesc system = SystemDesc(s);
  s->systemColorBuffer =
      EngineCreateRenderSurfaceGLES(nullptr, true, 0, s->systemColorRenderbuffer, s->colorFormat, system);
  s->systemDepthBuffer = EngineInitRenderSurface(nullptr, false, system);
  EngineRegisterGLESFramebuffer(s->systemColorBuffer, s->systemDepthBuffer, s->systemFramebuffer);
  // Only with both targets is the resolved picture somewhere other than the render colour buffer:
  // in the texture, which this record wraps as the source of the copy to the layer.
  if (s->msaaFramebuffer && s->targetFramebuffer)
    s->resolvedColorBuffer =
        EngineCreateRenderSurfaceGLES(nullptr, true, s->targetColorTexture, 0, s->colorFormat, target);
}

void ReleaseDisplayBuffersGLES(VeltoDisplaySurfaceGLES* s) {
  // Loops over the addresses of the fields, so each one is nulled in the surface itself and a
  // second call finds nothing to destroy.
  for (RenderSurfaceBase** surface : {&s->renderColorBuffer, &s->systemColorBuffer, &s->renderDepthBuffer,
                                      &s->systemDepthBuffer, &s->resolvedColorBuffer}) {
    if (*surface) EngineDestroyRenderSurface(*surface);
    *surface = nullptr;
  }
}

// Reads from the framebuffer on the read binding, which the caller sets. The buffer must hold
// width x height x 4 bytes even when only a part is read; the part is given as x, y, width and
// height.
bool ReadBackFramebufferGLES(int width, int height, uint8_t* pixels, const int32_t* part) {
  if (width <= 0 || height <= 0 || !pixels || !GL().readPixels) return false;
  GLint pack = 0;
  GLES_CHK(GL().getIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack));
  // With a pack buffer bound, GL would take the pointer as an offset into that buffer rather than
  // as memory, so it is unbound for the read and bound again after.
  if (pack) GLES_CHK(GL().bindBuffer(GL_PIXEL_PACK_BUFFER, 0));
  GLES_CHK(GL().pixelStorei(GL_PACK_ALIGNMENT, 1));
  if (part) {
    // The part's rows into their places among the whole picture's.
    GLES_CHK(GL().pixelStorei(GL_PACK_ROW_LENGTH, width));
    // The row length makes GL step by whole picture rows, and the offset finds the first pixel:
    // for a part at x 10, y 20 in a picture 100 wide, (20 * 100 + 10) * 4 = 8040 bytes in.
    GL().readPixels(part[0], part[1], part[2], part[3], GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels + (size_t(part[1]) * size_t(width) + size_t(part[0])) * 4);
  } else {
    GL().readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  // Read directly and before the state is restored, since the checking macro would log the error
  // and clear it, and the failure would go unnoticed.
  const bool ok = GL().getError() == GL_NO_ERROR;
  // Back to GL's default of 0; left set, it would change the row spacing of later reads.
  if (part) GLES_CHK(GL().pixelStorei(GL_PACK_ROW_LENGTH, 0));
  if (pack) GLES_CHK(GL().bindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(pack)));
  return ok;
}

// The steps depend on their order: resolve the samples, capture a screenshot, tell the delegate,
// copy the off-screen texture to the layer, then discard what is no longer needed. PresentGLES
// comes after this.
void PreparePresentGLES(VeltoDisplaySurfaceGLES* s) {
  // A frame left out drew nothing: the layer still holds its picture, so there is nothing to
  // resolve, copy or discard (a capture still reads it). A resolved or copied surface is
  // discarded after each present, so every frame on it is drawn.
  const bool leftOut = EngineFrameLeftOutGLES();
  {
    ScopedGLContext scope(s->context);
    if (s->msaaFramebuffer || s->targetFramebuffer) EngineForgetFrameRepeatsGLES();
    if (UsesMSAA(s) && !leftOut) {
      EngineBindFramebuffer(1, s->msaaFramebuffer);
      EngineBindFramebuffer(0, s->targetFramebuffer ? s->targetFramebuffer : s->systemFramebuffer);
      // The resolve copies colour only, so the multisampled depth and stencil can be dropped
      // before it.
      Discard(s, GL_READ_FRAMEBUFFER, false);
      // One size serves both sides: without an off-screen target the render size equals the
      // layer's, as any difference would have created one.
      const GLint w = GLint(s->renderWidth), h = GLint(s->renderHeight);
      GLES_CHK(GL().blitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST));
      ++s_Counters.resolves;
    }
    if (s->allowScreenshot && EngineIsScreenshotRequested()) {
      // Taken after the resolve because multisampled framebuffers can't be read directly. The
      // framebuffer and the size passed on are chosen by the same test and must stay paired.
      EngineBindFramebuffer(1, s->targetFramebuffer ? s->targetFramebuffer : s->systemFramebuffer);
      EngineCaptureScreenshot(int32_t(s->targetFramebuffer ? s->renderWidth : s->systemWidth),
                              int32_t(s->targetFramebuffer ? s->renderHeight : s->systemHeight));
    }
  }
  VeltoAppController* controller = GetAppController();
  // Called for a frame left out as well, and before the off-screen picture is copied to the layer.
  if (controller && controller->renderDelegate) controller->renderDelegate->OnFrameResolved();
  if (s->targetColorTexture && !leftOut) {
    ScopedGLContext scope(GetMainDisplayGLContext());
    VELTO_PLATFORM_ASSERT(s->systemColorBuffer != nullptr && s->systemDepthBuffer != nullptr, kSource,
                          "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
    // The source is the resolved texture when multisampling is on; otherwise the render colour
    // buffer, which then wraps that same texture.
    EngineSetSystemBackBuffer(s->resolvedColorBuffer ? s->resolvedColorBuffer : s->renderColorBuffer,
                              s->systemColorBuffer, s->systemDepthBuffer);
    ++s_Counters.blits;
  }
  if (s_Caps.discardSupported && !leftOut) {
    ScopedGLContext scope(s->context);
    if (s->msaaFramebuffer) Discard(s, GL_READ_FRAMEBUFFER, true);
    if (s->targetFramebuffer) {
      EngineBindFramebuffer(0, s->targetFramebuffer);
      Discard(s, GL_FRAMEBUFFER, true);
    }
    EngineBindFramebuffer(0, s->systemFramebuffer);
    // Colour is kept here, as it is the picture PresentGLES is about to show; only depth and
    // stencil are given up.
    Discard(s, GL_FRAMEBUFFER, false);
  }
}

// Does nothing for a surface without a context or a layer renderbuffer. The counter rises before
// the presenter is looked at, so it also counts frames that aren't read back.
void PresentGLES(VeltoDisplaySurfaceGLES* s) {
  if (!s->context || !s->systemColorRenderbuffer) return;
  ScopedGLContext scope(s->context);
  GLES_CHK(GL().bindRenderbuffer(GL_RENDERBUFFER, s->systemColorRenderbuffer));
  ++s_Counters.presents;
  // The window shows the picture already (a frame left out has no other).
  if (!s_Presenter || EngineFrameLeftOutGLES()) return;
  // Shown in the window: the layer's pixels, read back once; of a frame drawn in part, that part
  // alone over the picture read at the frame drawn before it (at this size).
  const size_t size = size_t(s->systemWidth) * s->systemHeight * 4;
  const uint64_t drawn = EngineFramesDrawnGLES();
  int32_t part[4];
  // Reading a part is right only over the picture of the frame just before: held frame 41 and
  // drawn frame 42 allow it, while 43 needs a full read. Off-screen and multisampled surfaces are
  // read whole each time. This must be worked out before the frame number and buffer size below
  // are updated.
  const bool inPart = s_PixelsHeld && s_Pixels.size() == size && s_PixelsFrame + 1 == drawn && !s->targetFramebuffer &&
                      !s->msaaFramebuffer && EngineFrameDrawnInPartGLES(part);
  s_PixelsFrame = drawn;
  s_Pixels.resize(size);
  EngineBindFramebuffer(1, s->systemFramebuffer);
  // A failed read leaves the flag false, so nothing is shown and the next frame is read in full
  // rather than patched over bad pixels.
  s_PixelsHeld =
      ReadBackFramebufferGLES(int(s->systemWidth), int(s->systemHeight), s_Pixels.data(), inPart ? part : nullptr);
  // The presenter gets the whole picture's pixels and size in either case; the part only tells it
  // which area changed, and null means all of it.
  if (s_PixelsHeld) s_Presenter(s_Pixels.data(), int(s->systemWidth), int(s->systemHeight), inPart ? part : nullptr);
}
