// Sections: Context and cached state; States; Matrices, viewport, scissor; Textures; Programs;
// Pending state; Buffers and draws; GPU skinning; Clearing and targets; Frames and read-back.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/GLES/StateObjectsGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"

// What the framebuffer, surface and blit code asks of the device, answered by the device.
class DeviceServicesGLES : public GLESDeviceServices {
 public:
  explicit DeviceServicesGLES(GfxDeviceGLES& device) : GLESDeviceServices(device.GetApi()), m_Device(device) {}

  void ClearTarget(uint32_t flags, const float color[4], float depth, int stencil) override {
    m_Device.ClearCurrentTarget(flags, color, depth, stencil);
  }
  TextureID AllocateTextureId() override { return m_Device.AllocateTextureId(); }
  void ResetCurrentStates(DeviceStateGLES& state) override {
    if (m_Device.m_States) m_Device.m_States->ResetCurrentStates(state);
  }
  void CreateBlitStates(BlitProgramGLES& blit) override {
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    blit.depthState = m_Device.CreateDepthState(depth);
    blit.stencilState = m_Device.CreateStencilState(GfxStencilState());
    blit.blendState = m_Device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    blit.rasterState = m_Device.CreateRasterState(raster);
  }
  void ApplyBlitStates(BlitProgramGLES& blit, DeviceStateGLES&) override {
    m_Device.SetBlendState(blit.blendState);
    m_Device.SetDepthState(blit.depthState);
    m_Device.SetStencilState(blit.stencilState, 0);
    m_Device.SetRasterState(blit.rasterState);
  }
  RectInt GetViewport() override { return m_Device.GetViewport(); }
  void SetViewport(const RectInt& rect) override { m_Device.SetViewport(rect); }
  bool IsScissorEnabled() override { return m_Device.IsScissorEnabled(); }
  RectInt GetScissorRect() override { return m_Device.GetScissorRect(); }
  void SetScissorRect(const RectInt& rect) override { m_Device.SetScissorRect(rect); }
  void DisableScissor() override { m_Device.DisableScissor(); }

 private:
  GfxDeviceGLES& m_Device;
};

namespace {

int PrimitiveCount(int topology, uint32_t count) {
  switch (topology) {
    case kPrimitiveTriangles: return int(count / 3);
    case kPrimitiveTriangleStrip: return count >= 2 ? int(count - 2) : 0;
    case kPrimitiveQuads: return int(count / 4) * 2;
    case kPrimitiveLines: return int(count / 2);
    case kPrimitiveLineStrip: return count >= 1 ? int(count - 1) : 0;
    case kPrimitivePoints: return int(count);
    default: return 0;
  }
}

RendererType RendererOfLevel(int level) {
  if (level == kGLESLevelES2) return kRendererOpenGLES2;
  if (IsGLESLevelES3(level)) return kRendererOpenGLES3;
  return kRendererOpenGLCore;
}

// The format a texture of an engine format is uploaded as: the context's own formats stay,
// the others become the nearest format it takes (converted on upload).
int GetUploadFormat(const ApiGLES& api, int format) {
  const uint8_t* support = api.Caps().textureFormatSupport;
  switch (format) {
    case kTexFormatAlpha8:
      // Desktop contexts have no alpha-only format to fall back on without swizzles.
      return api.GLES().textureSwizzleKind != kSwizzleFull && IsGLESLevelDesktop(api.GetLevel()) ? kTexFormatRGBA32
                                                                                                 : format;
    case kTexFormatARGB4444: return kTexFormatRGBA4444;
    case kTexFormatARGB32: return kTexFormatRGBA32;
    case kTexFormatARGBFloat:
      return support[kTexFormatARGBFloat]   ? format
             : support[kTexFormatRGBAFloat] ? kTexFormatRGBAFloat
                                            : kTexFormatRGBA32;
    case kTexFormatBGR24: return kTexFormatRGB24;
    case kTexFormatBGRA32: return support[kTexFormatBGRA32] ? format : kTexFormatRGBA32;
    default: return format;
  }
}

}  // namespace

GfxDeviceGLES::GfxDeviceGLES() : m_State(m_Api) { SetThreadable(true); }

GfxDeviceGLES::~GfxDeviceGLES() {
  if (m_Initialized) {
    EngineMakeMainGLContextCurrent();
    // Plug-ins free their GL objects while the context still exists.
    SendDeviceEvent(kGfxDeviceEventShutdown, int32_t(GetRenderer()));
    ReleaseSkinProgramsGLES(m_Api);
    ReleaseCopyBlit();
    ReleaseComputeBuffers();
    ReleaseBaseResources();
    DeleteDynamicVBO();
    DeleteWithLabel(m_Constants, kMemGfxDevice);
    DestroyDataBufferPoolGLES();
    m_Declarations.Clear();
    DeleteDefaultSamplers(m_State);
    DeleteWithLabel(m_Contexts, kMemGfxDevice);
    DeleteWithLabel(m_States, kMemGfxDevice);
    EngineReleaseGLESBackBuffer();
  }
  DeleteWithLabel(m_Services, kMemGfxDevice);
  if (GetCurrentApiGLES() == &m_Api) SetCurrentApiGLES(nullptr);
}

bool GfxDeviceGLES::Init(int level) {
  if (!InitGLESContextForDevice(IsGLESLevelDesktop(level) ? kGLESContextDesktopCore
                                : level == kGLESLevelES2  ? kGLESContextES2
                                                          : kGLESContextES3))
    return false;
  m_Api.Init(level);
  m_Api.InstallFrameRepeat();
  SetRendererType(RendererOfLevel(level));
  SetGpuProgramFactory(kGpuProgramFactoryGLSL, &CreateGlslGpuProgram);
  m_Services = NewWithLabel<DeviceServicesGLES>(kMemGfxDevice, *this);
  m_States = NewWithLabel<StateObjectsGLES>(kMemGfxDevice, m_Api);
  m_Contexts = NewWithLabel<ContextStatesGLES>(kMemGfxDevice, m_Api, *m_Services);
  m_Constants = NewWithLabel<ConstantBufferSetGLES>(kMemGfxDevice, GetDataBufferPoolGLES());
  m_Initialized = true;
  SetActiveContext(reinterpret_cast<void*>(ContextStatesGLES::kMainContextKey));
  m_Api.InsertDebugMarker("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
  PrintLog("OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n", IsGLESLevelGLES(m_Api.GetLevel()) ? " ES " : " ",
           m_Api.Caps().glMajorVersion, m_Api.Caps().glMinorVersion);
  ForgetCachedState();
  SendDeviceEvent(kGfxDeviceEventInitialize, int32_t(GetRenderer()));
  return true;
}

GfxFramebufferGLES& GfxDeviceGLES::GetFramebufferState() const { return *m_Contexts->GetFramebufferState(); }
GLESDeviceServices& GfxDeviceGLES::GetServices() { return *m_Services; }

// --- Context and cached state --------------------------------------------------------------------

void GfxDeviceGLES::SetActiveContext(void* context) {
  m_Api.FrameRepeat().Forget();
  GfxFramebufferGLES& framebuffers = m_Contexts->Activate(context);
  InitDeviceState(m_State, m_Contexts, *m_Services);
  m_Services->GeneratePendingMips();
  uint32_t name = 0;
  int32_t width = 0, height = 0;
  if (EngineGetGLESBackBuffer(&name, &width, &height)) {
    RenderSurfaceGLES color{}, depth{};
    color.width = depth.width = width;
    color.height = depth.height = height;
    color.samples = depth.samples = 1;
    color.volumeDepth = depth.volumeDepth = 1;
    color.dim = depth.dim = kTexDim2D;
    color.backBuffer = depth.backBuffer = 1;
    color.colorSurface = 1;
    color.formatEntry = 3;
    depth.formatEntry = 30;
    framebuffers.SetDefaultSurfaces(color, depth, name);
    SetScreenSurfaceRecords(framebuffers.GetDefaultColorSurface(), framebuffers.GetDefaultDepthSurface());
    // Until a target is bound, drawing goes to the screen.
    if (!framebuffers.IsPendingValid()) framebuffers.SetupRenderTargetsOf(0, false);
  }
}

void GfxDeviceGLES::ForgetCachedState() {
  GfxThreadableDevice::ForgetCachedState();
  InitDeviceState(m_State, m_Contexts, *m_Services);
  m_State.dirtyFlags |= kAllMatricesDirty;
  m_MirroredWinding = false;
  ApplyFrontFaceGLES(m_Api, GetUserInvertedWinding(), m_MirroredWinding);
  GetFramebufferState().ForgetBinding();
}

void GfxDeviceGLES::BeforePluginEvent() { GetFramebufferState().PrepareForDraw(); }
void GfxDeviceGLES::AfterPluginEvent() { ForgetCachedState(); }

void GfxDeviceGLES::RecreateLostResources() {
  m_Api.FrameRepeat().Forget();
  ReleaseDataBufferPoolGLObjects();
  ReleaseSkinProgramsGLES(m_Api);
  ReleaseCopyBlit();
  DeleteDynamicVBO();
  m_Contexts->InvalidateAll();
  ForgetCachedState();
}

// --- States --------------------------------------------------------------------------------------

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state) {
  return m_States->InternBlend(state);
}
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state) {
  return m_States->InternDepth(state);
}
const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state) {
  return m_States->InternStencil(state);
}
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state) {
  return m_States->InternRaster(state);
}

bool GfxDeviceGLES::BoundColorIsPlaceholder() const {
  const RenderTargetSetup& setup = GetFramebufferState().GetPendingSetup();
  return setup.colorCount > 0 && IsPlaceholderSurface(setup.color[0]);
}

bool GfxDeviceGLES::BoundTargetHasDepth() const {
  const RenderSurfaceBase* depth = GetFramebufferState().GetPendingSetup().depth;
  if (!depth || IsPlaceholderSurface(depth)) return false;
  if (depth->backBuffer) return true;
  const int entry = AsGLES(depth)->formatEntry;
  return entry > 0 && (m_Api.GetFormat(entry).flags & kGLESFormatDepth) != 0;
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state) {
  m_States->SetBlend(m_State, state, BoundColorIsPlaceholder());
}
void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state) {
  m_States->SetDepth(m_State, state, BoundTargetHasDepth());
}
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef) {
  m_States->SetStencil(m_State, state, stencilRef);
}
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state) {
  m_States->SetRaster(m_State, state, GetGlobalSlopeDepthBias(), GetGlobalDepthBias(),
                      GetForcedCullMode() == kCullUnknown ? -1 : GetForcedCullMode());
}

void GfxDeviceGLES::BlendBarrier() {
  if (m_Api.Caps().hasBlendAdvanced && !m_Api.GLES().hasBlendAdvancedCoherent && m_Api.gl.glBlendBarrier)
    m_Api.gl.glBlendBarrier();
}

void GfxDeviceGLES::SetSrgbConversionOnWrite(bool enable) {
  m_SrgbRequested = enable;
  ApplySrgbRule();
}

bool GfxDeviceGLES::GetSrgbConversionOnWrite() const {
  return m_SrgbRequested && m_Api.Caps().hasSRGBRenderTargets && m_Api.Caps().hasSRGBWriteControl;
}

void GfxDeviceGLES::ApplySrgbRule() {
  if (!m_Api.Caps().hasSRGBRenderTargets) return;
  bool wanted = m_SrgbRequested;
  if (m_Api.GLES().disableSRGBWriteOnLinearTargets && m_State.linearTarget == 1) wanted = false;
  if (int32_t(wanted) == m_State.srgbWriteApplied) return;
  if (m_Api.Caps().hasSRGBWriteControl) m_Api.SetCapability(kGLCapFramebufferSRGB, wanted);
  m_State.srgbWriteApplied = wanted;
}

void GfxDeviceGLES::SetInvertedWinding(bool inverted) {
  if (inverted == GetUserInvertedWinding()) return;
  SetUserInvertedWinding(inverted);
  ApplyFrontFaceGLES(m_Api, inverted, m_MirroredWinding);
}

void GfxDeviceGLES::SetMirroredWinding(bool mirrored) {
  if (mirrored == m_MirroredWinding) return;
  m_MirroredWinding = mirrored;
  m_State.mirroredWinding = mirrored;
  ApplyFrontFaceGLES(m_Api, GetUserInvertedWinding(), mirrored);
}

void GfxDeviceGLES::SetForcedCullMode(int32_t cullMode) {
  if (cullMode == GetForcedCullMode()) return;
  StoreForcedCullMode(cullMode);
  const DeviceRasterState* current = m_State.rasterState;
  m_State.rasterState = nullptr;
  SetRasterState(current);
}

// --- Matrices, viewport, scissor -----------------------------------------------------------------

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix) {
  m_World = matrix;
  m_State.dirtyFlags |= kWorldMatrixDirty;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix) {
  m_View = matrix;
  m_World = Matrix4x4f::identity;
  m_State.dirtyFlags |= kWorldMatrixDirty | kViewMatrixDirty;
  // Programs read the view and view-projection from the built-in values.
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, m_View);
  builtins.SetMatrixParam(kShaderMatViewProj, m_Projection * m_View);
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix) {
  m_Projection = matrix;
  GetBuiltinParamValues().SetMatrixParam(kShaderMatProj, matrix);
  m_State.dirtyFlags |= kProjectionMatrixDirty;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const {
  // Computed here without clearing the dirty bits: the pending-state step still has to pass
  // the matrices that depend on it to the program.
  m_WorldView = m_View * m_World;
  return m_WorldView;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect) {
  m_Viewport = rect;
  GetFramebufferState().SetViewport(rect);
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect) {
  if (!m_State.scissorEnabled) {
    m_Api.Enable(kGLCapScissorTest);
    m_State.scissorEnabled = 1;
  }
  m_Scissor = rect;
  GetFramebufferState().SetScissor(rect);
}

void GfxDeviceGLES::DisableScissor() {
  if (!m_State.scissorEnabled) return;
  m_Api.Disable(kGLCapScissorTest);
  m_State.scissorEnabled = 0;
}

// --- Textures ------------------------------------------------------------------------------------

void GfxDeviceGLES::BindTextures(int32_t, int32_t count, const GfxTextureBinding* bindings) {
  for (int32_t i = 0; i < count; ++i) {
    const TextureGLES* record = FindTextureGLES(bindings[i].texture);
    if (record) m_Barriers.Note(kBarrierTextureFetch, record->barrierSequence);
    const GLuint name = record ? record->name : 0;
    const int dimension = record ? record->dimension : kTexDim2D;
    m_Api.BindTextureOnUnit(bindings[i].textureUnit, name, dimension);
  }
}

void GfxDeviceGLES::SetTextureParams(const GfxTextureParams& params) {
  TextureGLES* record = EnsureTextureGLES(params.texture);
  if (!record) return;
  if (record->name == 0) {
    m_Api.gl.glGenTextures(1, &record->name);
    record->dimension = params.dimension;
  }
  m_Api.BindTextureOnUnit(0, record->name, record->dimension);
  const int filter = params.filter == kTexFilterTrilinear && !params.hasMipMap ? kTexFilterBilinear : params.filter;
  ApplyTextureSamplerState(m_Api, record->dimension, filter, params.wrap, params.anisoLevel, params.hasMipMap != 0,
                           params.compareMode, params.mipBias, params.srgbDecode);
}

void GfxDeviceGLES::FinishBeforeFirstUpload() {
  if (!m_Api.GLES().finishBeforeFirstUpload || m_UploadFinishedThisFrame) return;
  m_Api.SubmitCommands(1);
  m_UploadFinishedThisFrame = true;
}

void GfxDeviceGLES::UploadMips(TextureID texture, int dimension, int face, const uint8_t* data, int32_t dataSize,
                               int width, int height, int depth, int format, int mipCount, int colorSpace) {
  TextureGLES* record = EnsureTextureGLES(texture);
  if (!record) return;
  // Compressed formats the context lacks are decoded on the CPU and uploaded as RGBA bytes.
  const bool decompress = DeviceNeedsSoftwareDecompression(m_Api.Caps(), format);
  const int uploadFormat = decompress ? int(kTexFormatRGBA32) : GetUploadFormat(m_Api, format);
  const int entry = GetTextureFormatEntry(m_Api.Translation(), uploadFormat, colorSpace == 1);
  const int sourceEntry = GetTextureFormatEntry(m_Api.Translation(), format, colorSpace == 1);
  if (entry <= 0 || sourceEntry <= 0) return;
  if (decompress && face <= 0) DeviceWarnTextureFormatDecompressed(format);  // once per cube
  const GLESFormatEntry& info = m_Api.GetFormat(entry);
  if (record->name == 0 || record->dimension != dimension) {
    if (record->name != 0) ::DeleteTexture(m_Api, record->name);
    record->name = CreateTexture(m_Api, dimension, entry, mipCount, width, height, depth);
    record->dimension = dimension;
  }
  FinishBeforeFirstUpload();
  m_Barriers.Note(kBarrierTextureUpdate, record->barrierSequence);
  // Formats sampled through a channel swizzle (Alpha8 from red, the BGR orders) get it here.
  if (m_Api.GLES().textureSwizzleKind == kSwizzleFull &&
      (uploadFormat == 1 || uploadFormat == 8 || uploadFormat == 9 || uploadFormat == 14)) {
    m_Api.BindTextureOnUnit(0, record->name, dimension);
    ApplyTextureSwizzle(m_Api, dimension, int(info.swizzle));
  }
  const int allocated = AllocateTextureStorage(m_Api, record->name, dimension, entry, mipCount, width, height, depth);
  // Formats the context does not take are converted (or decoded) one level at a time through
  // one buffer; levels a decoder does not know upload as transparent black.
  const bool convert = uploadFormat != format && !decompress;
  const int32_t sourceBpp = GetBytesPerPixel(format), uploadBpp = GetBytesPerPixel(uploadFormat);
  if (convert && (sourceBpp == 0 || uploadBpp == 0)) return;
  dynamic_array<uint8_t> converted(kMemTempAlloc);
  // Zeroed, so a pair the converter does not know uploads as zeros, never as stale memory.
  if (convert) converted.resize_initialized(size_t(width) * size_t(height) * size_t(depth) * size_t(uploadBpp), 0);
  if (decompress) converted.resize_initialized(size_t(std::max(width, 4)) * size_t(std::max(height, 4)) * 4u, 0);
  size_t offset = 0;
  for (int mip = 0; mip < allocated; ++mip) {
    const int w = std::max(width >> mip, 1), h = std::max(height >> mip, 1), d = std::max(depth >> mip, 1);
    const uint32_t size = convert ? uint32_t(w) * uint32_t(h) * uint32_t(d) * uint32_t(sourceBpp)
                                  : GetLevelByteSize(sourceEntry, m_Api.GetFormat(sourceEntry), w, h, d);
    if (!data || offset + size > size_t(dataSize)) break;  // a short block fills what it holds
    const uint8_t* level = data + offset;
    if (decompress) {
      DeviceDecompressTextureLevel(format, w, h, level, size, w, h, converted.data());
      level = converted.data();
    } else if (convert) {
      // Volume slices follow each other, so a level converts as one image of h x d rows.
      DeviceConvertImage(ImageView(w, h * d, w * uploadBpp, uploadFormat, converted.data()),
                         ImageView(w, h * d, w * sourceBpp, format, const_cast<uint8_t*>(level)));
      level = converted.data();
    }
    const bool compressed = (info.flags & kGLESFormatCompressed) != 0;
    const int depthOrSize = compressed ? int(GetLevelByteSize(entry, info, w, h, d)) : d;
    UploadTextureImage(m_Api, record->name, dimension, face, entry, mip, w, h, depthOrSize, level);
    offset += size;
  }
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                    int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t,
                                    int32_t colorSpace) {
  UploadMips(texture, dimension == kTexDimCube ? kTexDim2D : dimension, -1, data, dataSize, width, height, 1, format,
             mipCount, colorSpace);
}

void GfxDeviceGLES::UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                          int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                          int32_t colorSpace) {
  const TextureGLES* record = FindTextureGLES(texture);
  const bool decompress = DeviceNeedsSoftwareDecompression(m_Api.Caps(), format);
  const int uploadFormat = decompress ? int(kTexFormatRGBA32) : GetUploadFormat(m_Api, format);
  const int entry = GetTextureFormatEntry(m_Api.Translation(), uploadFormat, colorSpace == 1);
  if (!record || record->name == 0 || entry <= 0 || !data || width <= 0 || height <= 0) return;
  FinishBeforeFirstUpload();
  m_Barriers.Note(kBarrierTextureUpdate, record->barrierSequence);
  const GLESFormatEntry& info = m_Api.GetFormat(entry);
  dynamic_array<uint8_t> converted(kMemTempAlloc);
  if (decompress) {
    DeviceWarnTextureFormatDecompressed(format);
    converted.resize_initialized(size_t(width) * size_t(height) * 4u, 0);
    DeviceDecompressTextureLevel(format, width, height, data, size_t(std::max(dataSize, 0)), width, height,
                                 converted.data());
    data = converted.data();
  } else if (uploadFormat != format) {
    const int32_t sourceBpp = GetBytesPerPixel(format), uploadBpp = GetBytesPerPixel(uploadFormat);
    if (sourceBpp == 0 || uploadBpp == 0) return;
    converted.resize_initialized(size_t(width) * size_t(height) * size_t(uploadBpp), 0);
    DeviceConvertImage(ImageView(width, height, width * uploadBpp, uploadFormat, converted.data()),
                       ImageView(width, height, width * sourceBpp, format, const_cast<uint8_t*>(data)));
    data = converted.data();
  }
  const uint32_t size = GetLevelByteSize(entry, info, width, height, 1);
  UploadTextureRegion(m_Api, record->name, kTexDim2D, entry, mipLevel, x, y, 0, width, height,
                      (info.flags & kGLESFormatCompressed) ? int(size) : 1, data);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                                      int32_t size, int32_t format, int32_t mipCount, uint32_t, int32_t colorSpace) {
  for (int face = 0; face < 6; ++face) {
    if (!data || int64_t(faceDataSize) * (face + 1) > dataSize) return;
    UploadMips(texture, kTexDimCube, face, data + size_t(faceDataSize) * size_t(face), faceDataSize, size, size, 1,
               format, mipCount, colorSpace);
  }
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
                                    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t) {
  UploadMips(texture, kTexDim3D, -1, data, dataSize, width, height, depth, format, mipCount, 0);
}

void GfxDeviceGLES::DeleteTexture(TextureID texture) {
  const TextureGLES* record = FindTextureGLES(texture);
  if (!record) return;
  const int units = std::min(m_Api.Caps().maxTextureBindings, 32);
  for (int unit = 0; unit < units; ++unit)
    if (m_State.units[unit].texture == record->name) m_State.units[unit] = DeviceTextureUnitGLES();
  m_Services->GLESDeviceServices::DeleteTexture(texture);
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                                     int32_t mipCount, int32_t colorSpace) {
  SparseTextureInfo info;
  const int entry = GetTextureFormatEntry(m_Api.Translation(), format, colorSpace == 1);
  if (!m_Api.Caps().hasSparseTextures || entry <= 0) return info;
  const uint64_t tiles = CreateSparseTextureTiles(m_Api, texture, width, height, entry, mipCount);
  info.tileWidth = int32_t(uint32_t(tiles));
  info.tileHeight = int32_t(uint32_t(tiles >> 32));
  return info;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                            const uint8_t* data, int32_t dataSize, int32_t) {
  if (m_Api.Caps().hasSparseTextures) ::UploadSparseTextureTile(m_Api, texture, tileX, tileY, mip, data, dataSize);
}

void GfxDeviceGLES::SetTextureDebugLabel(TextureID texture, const char* label) {
  if (const TextureGLES* record = FindTextureGLES(texture))
    if (record->name != 0) m_Api.SetObjectLabel(kGLObjectTexture, record->name, 0, label);
}

void GfxDeviceGLES::SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) {
  if (!surface || !m_Api.GLES().hasDebugLabel || IsPlaceholderSurface(surface)) return;
  if (surface->textureID.m_ID == 0) {
    if (AsGLES(surface)->buffer != 0) m_Api.SetObjectLabel(kGLObjectRenderbuffer, AsGLES(surface)->buffer, 0, label);
  } else {
    SetTextureDebugLabel(surface->textureID, label);
  }
}

void GfxDeviceGLES::SetBufferDebugLabel(GfxBuffer* buffer, const char* label) {
  if (buffer && static_cast<DrawBufferGLES*>(buffer)->GetGLName() != 0)
    m_Api.SetObjectLabel(kGLObjectBuffer, static_cast<DrawBufferGLES*>(buffer)->GetGLName(), 0, label);
}

void GfxDeviceGLES::SetProgramDebugLabel(GpuProgram* program, const char* label) {
  if (program && program->GetStageKind() == kGpuProgramStageAll && program->IsSupported())
    if (GLuint name = static_cast<GlslGpuProgramGLES*>(program)->GetGLProgram())
      m_Api.SetObjectLabel(kGLObjectProgram, name, 0, label);
}

void GfxDeviceGLES::AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t) {
  TextureGLES* record = EnsureTextureGLES(texture);
  if (!record) return;
  record->name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(nativeTexture));
  record->dimension = kTexDim2D;
}

void GfxDeviceGLES::ForgetExternalTexture(TextureID texture) { DestroyTextureGLES(texture); }

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture) const {
  const TextureGLES* record = FindTextureGLES(texture);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(record ? record->name : 0));
}

// --- Programs ------------------------------------------------------------------------------------

void GfxDeviceGLES::SetShaders(GpuProgram* const programs[kShaderStageCount], const ShaderSubProgram* const*,
                               const uint8_t* const parameterBlocks[kShaderStageCount]) {
  GpuProgram* vertex = programs ? programs[kShaderStageVertex] : nullptr;
  if (!vertex || vertex->GetStageKind() != kGpuProgramStageAll) {
    m_BoundProgram = nullptr;
    m_State.boundProgram = m_State.boundParameters = nullptr;
    return;
  }
  m_BoundProgram = static_cast<GlslGpuProgramGLES*>(vertex);
  m_State.boundProgram = m_BoundProgram;
  m_State.boundParameters = m_BoundProgram->GetParameters();
  if (m_BoundProgram->GetParameters()) {
    const uint8_t* block = parameterBlocks ? parameterBlocks[kShaderStageVertex] : nullptr;
    m_BoundProgram->Apply(m_State, *m_BoundProgram->GetParameters(), block, m_Constants);
    SetObjectMatrixBinding(kShaderStageVertex, m_BoundProgram->GetParameters()->GetObjectMatrixParams());
  } else {
    UseDeviceProgram(m_State, m_BoundProgram->GetGLProgram(), m_BoundProgram->HasTessellation(),
                     m_BoundProgram->GetPatchVertexCount());
  }
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& properties) {
  if (!m_BoundProgram || !m_BoundProgram->GetParameters()) return;
  GpuProgramParameters& parameters = const_cast<GpuProgramParameters&>(*m_BoundProgram->GetParameters());
  // Per-renderer overrides: only the values the sheet has are written over the pass's own.
  dynamic_array<uint8_t> block(kMemTempAlloc);
  parameters.PrepareValuesFromSheet(properties, block);
  m_BoundProgram->Apply(m_State, parameters, block.data(), m_Constants);
}

bool GfxDeviceGLES::IsProgramStageBound(int32_t stage) const {
  return m_BoundProgram && stage > 0 && stage < kGlslSlotCount && m_BoundProgram->HasStage(GlslStageSlot(stage));
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program) {
  if (program && program == m_BoundProgram) {
    m_BoundProgram = nullptr;
    m_State.boundProgram = m_State.boundParameters = nullptr;
  }
  GfxThreadableDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::RegisterConstantBuffer(int32_t nameId, int32_t byteSize) {
  if (m_Constants) m_Constants->RegisterConstantBuffer(nameId, byteSize);
}

// --- Pending state -------------------------------------------------------------------------------

void GfxDeviceGLES::ApplyBuiltinMatrices(uint32_t dirty) {
  if (!m_BoundProgram || !m_BoundProgram->GetParameters()) return;
  const ObjectMatrixParam* locations = m_BoundProgram->GetParameters()->GetObjectMatrixParams();
  const bool any = dirty != 0, worldOrView = (dirty & (kWorldMatrixDirty | kViewMatrixDirty)) != 0,
             world = (dirty & kWorldMatrixDirty) != 0;
  const dynamic_array<GpuConstantBuffer>& layout = m_BoundProgram->GetParameters()->GetConstantBuffers();
  auto pass = [&](int which, bool when, const Matrix4x4f& matrix) {
    const ObjectMatrixParam& location = locations[which];
    if (!when || location.index < 0) return;
    if (location.constantBuffer == 0) {
      m_Api.gl.glUniformMatrix4fv(location.index, 1, GL_FALSE, matrix.GetPtr());
      return;
    }
    // A matrix inside a uniform block goes into that block's CPU copy at its offset.
    for (size_t i = 0; i < layout.size() && m_Constants; ++i) {
      const GpuConstantBuffer& block = layout[i];
      if (MakeConstantBufferKey(block.nameId, block.byteSize) != location.constantBuffer) continue;
      const int entry = m_Constants->SetConstantBufferBindIndex(block.nameId, int(i), block.byteSize);
      if (entry >= 0) m_Constants->UpdateConstantBuffer(entry, uint32_t(location.index), matrix.GetPtr(), 64);
      return;
    }
  };
  pass(kShaderMatObjectMVP, any, m_Projection * m_WorldView);
  pass(kShaderMatObjectMV, worldOrView, m_WorldView);
  if (worldOrView && locations[kShaderMatObjectMVTranspose].index >= 0) {
    Matrix4x4f transposed;
    Matrix4x4f::Transpose(m_WorldView, transposed);
    pass(kShaderMatObjectMVTranspose, true, transposed);
  }
  if (worldOrView && locations[kShaderMatObjectMVInverseTranspose].index >= 0) {
    Matrix4x4f inverse, transposed;
    InvertAffineMatrix(m_WorldView, inverse);
    Matrix4x4f::Transpose(inverse, transposed);
    pass(kShaderMatObjectMVInverseTranspose, true, transposed);
  }
  pass(kShaderMatObject2World, world, m_World);
  if (world && locations[kShaderMatWorld2Object].index >= 0) {
    Matrix4x4f inverse;
    InvertAffineMatrix(m_World, inverse);
    pass(kShaderMatWorld2Object, true, inverse);
  }
}

void GfxDeviceGLES::ApplyPendingState() {
  GetFramebufferState().PrepareForDraw();
  const uint32_t dirty = m_State.dirtyFlags;
  if (dirty & (kWorldMatrixDirty | kViewMatrixDirty)) {
    m_WorldView = m_View * m_World;
    m_State.dirtyFlags &= ~uint32_t(kWorldMatrixDirty | kViewMatrixDirty);
  }
  ApplyBuiltinMatrices(dirty);
  if (m_Constants) m_Constants->FlushConstantBuffers();
  if (!m_Api.Caps().hasComputeShaders) return;
  BindRandomWriteTargets();
  m_Barriers.IssuePending(m_Api);
}

// --- Buffers and draws ---------------------------------------------------------------------------

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer() {
  auto* buffer = NewWithLabel<DrawBufferGLES>(kMemGfxDevice, GetDataBufferPoolGLES(), kGfxBufferTargetIndex);
  RegisterBuffer(buffer);
  return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer() {
  auto* buffer = NewWithLabel<DrawBufferGLES>(kMemGfxDevice, GetDataBufferPoolGLES(), kGfxBufferTargetVertex);
  RegisterBuffer(buffer);
  return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, uint32_t byteSize, const void* data,
                                 uint32_t) {
  if (buffer) static_cast<DrawBufferGLES*>(buffer)->Update(usage, mode, byteSize, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) {
  return buffer ? static_cast<DrawBufferGLES*>(buffer)->BeginWrite(byteOffset, byteSize) : nullptr;
}

void GfxDeviceGLES::CommitBufferWrite(GfxBuffer* buffer, uint32_t bytesWritten) {
  if (buffer) static_cast<DrawBufferGLES*>(buffer)->CommitWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer) {
  if (!buffer) return;
  RunQueuedSkinJobsGLES(m_Api, m_State);  // a queued skinning job may read or write it
  UnregisterBuffer(buffer);
  DeleteWithLabel(static_cast<DrawBufferGLES*>(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout) {
  return m_Declarations.GetVertexDecl(layout);
}

// --- GPU skinning --------------------------------------------------------------------------------

BonePoseBuffer* GfxDeviceGLES::CreateBonePoseBuffer() {
  if (!m_Api.Caps().hasTransformFeedback) return nullptr;
  return NewWithLabel<TransformFeedbackSkinPoseBuffer>(kMemGfxDevice, m_Api);
}

void GfxDeviceGLES::DeleteBonePoseBuffer(BonePoseBuffer* buffer) {
  if (!buffer) return;
  RunQueuedSkinJobsGLES(m_Api, m_State);  // queued jobs still read their poses
  DeleteWithLabel(static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::UpdateBonePoseBuffer(BonePoseBuffer* buffer, const Matrix4x4f* boneMatrices, int32_t boneCount) {
  if (!buffer || !boneMatrices || boneCount <= 0) return;
  static_cast<TransformFeedbackSkinPoseBuffer*>(buffer)->Update(boneMatrices, uint32_t(boneCount));
}

void GfxDeviceGLES::SkinVerticesOnGpu(const GpuSkinningArgs& args) {
  if (args.vertexCount <= 0) return;
  SkinJobGLES job;
  job.source = static_cast<const DrawBufferGLES*>(args.source.buffer);
  job.sourceStride = args.source.stride;
  job.influences = static_cast<const DrawBufferGLES*>(args.boneInfluences);
  job.pose = static_cast<TransformFeedbackSkinPoseBuffer*>(args.pose);
  job.destination = static_cast<DrawBufferGLES*>(args.destination);
  job.vertexCount = uint32_t(args.vertexCount);
  job.bonesPerVertex = args.bonesPerVertex;
  job.channels = uint32_t(args.channels);
  SkinVerticesOnGpuGLES(m_Api, m_State, job, args.runNow);
}

void GfxDeviceGLES::DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                    const VertexInputAssignment& assignment) {
  if (!declaration || rangeCount <= 0) return;
  uint32_t maxVertices = 0;
  for (int32_t i = 0; i < rangeCount; ++i) maxVertices = std::max(maxVertices, ranges[i].vertexCount);
  const bool baseVertexDraws = m_Api.Caps().hasBaseVertex;
  int64_t setUpBaseVertex = -1;
  if (baseVertexDraws) {
    SetupVertexInputGLES(m_Api, assignment, *declaration, streams, streamCount, 0, maxVertices, this);
    setUpBaseVertex = 0;
  }
  ApplyPendingState();
  auto* indices = static_cast<DrawBufferGLES*>(indexBuffer);
  GfxDeviceStats& stats = GetFrameStats();
  stats.AddDeviceDraw();  // one per call, whatever its range count
  for (int32_t i = 0; i < rangeCount; ++i) {
    const DrawBuffersRange& range = ranges[i];
    if (!baseVertexDraws && int64_t(range.baseVertex) != setUpBaseVertex) {
      SetupVertexInputGLES(m_Api, assignment, *declaration, streams, streamCount, range.baseVertex, maxVertices, this);
      setUpBaseVertex = range.baseVertex;
    }
    if (m_BoundProgram && m_BoundProgram->HasStage(kGlslSlotGeometry) &&
        m_BoundProgram->GetExpectedInputTopology() != range.topology)
      EmitLogEntryOnce("The given primitive topology does not match with the topology expected by the geometry shader",
                       kLogModeWarning, 0);
    const bool points = range.topology == kPrimitivePoints && m_Api.GLES().hasProgramPointSize;
    if (points) m_Api.Enable(kGLCapProgramPointSize);
    const int instances = int(std::max<uint32_t>(range.instanceCount, 1));
    if (range.topology != kPrimitiveQuads) {  // quads have no GL topology
      if (indices) {
        m_Api.BindElementArrayBuffer(indices->GetGLName());
        m_Api.DrawElements(range.topology, range.firstIndexByte, int(range.indexCount),
                           baseVertexDraws ? int(range.baseVertex) : 0, instances);
      } else {
        m_Api.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), instances);
      }
    }
    if (points) m_Api.Disable(kGLCapProgramPointSize);
    const int primitives = PrimitiveCount(range.topology, indices ? range.indexCount : range.vertexCount);
    stats.AddRangeDraw(primitives, int(range.vertexCount));
    if (i == 0) stats.AddBatch(primitives, int(range.vertexCount), 1);
  }
  if (indices && indices->GetDataBuffer()) indices->GetDataBuffer()->MarkUsedByRendering();
  for (int32_t s = 0; s < streamCount; ++s)
    if (streams[s].buffer)
      if (DataBufferGLES* data = static_cast<DrawBufferGLES*>(streams[s].buffer)->GetDataBuffer())
        data->MarkUsedByRendering();
  if (m_Constants) m_Constants->MarkConstantBuffersUsed();
}

void GfxDeviceGLES::DrawWithoutBuffers(int32_t topology, uint32_t vertexCount, uint32_t instanceCount) {
  ApplyPendingState();
  m_Api.DrawArrays(topology, 0, int(vertexCount), int(std::max<uint32_t>(instanceCount, 1)));
}

// --- Clearing and targets ------------------------------------------------------------------------

void GfxDeviceGLES::ClearCurrentTarget(uint32_t flags, const float color[4], float depth, int stencil) {
  GLbitfield mask = 0;
  if (flags & kGfxClearColor) {
    GfxBlendState all = m_State.blendState ? m_State.blendState->sourceState : GfxBlendState();
    all.renderTargetWriteMask = 15;
    m_States->SetBlend(m_State, m_States->InternBlend(all), false);
    mask |= GL_COLOR_BUFFER_BIT;
    if (m_Api.GLES().hasNVCoverageSample) mask |= GL_COVERAGE_BUFFER_BIT_NV;
  }
  if (flags & kGfxClearDepth) {
    GfxDepthState write = m_State.depthState ? m_State.depthState->sourceState : GfxDepthState();
    write.depthWrite = 1;
    m_States->SetDepth(m_State, m_States->InternDepth(write), true);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & kGfxClearStencil) {
    GfxStencilState write = m_State.stencilState ? m_State.stencilState->sourceState : GfxStencilState();
    write.writeMask = 255;
    m_States->SetStencil(m_State, m_States->InternStencil(write), m_State.stencilReference);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  m_Api.ClearTarget(mask, color, depth, stencil);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) {
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  GetFramebufferState().Clear(clearFlags, rgba, depth, int(stencil));
}

void GfxDeviceGLES::BindRenderTargets(const RenderTargetSetup& setup) {
  // Compared as the framebuffer state will hold it: missing surfaces stand for the screen's.
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  RenderTargetSetup normalized = setup;
  if (!normalized.color[0] || normalized.color[0]->width == 0 || normalized.color[0]->height == 0)
    normalized.color[0] = framebuffers.GetDefaultColorSurface();
  if (!normalized.depth || normalized.depth->width == 0 || normalized.depth->height == 0)
    normalized.depth = framebuffers.GetDefaultDepthSurface();
  const FramebufferKeyGLES wanted = FramebufferKeyGLES::FromSetup(normalized);
  const FramebufferKeyGLES current = FramebufferKeyGLES::FromSetup(framebuffers.GetPendingSetup());
  if (!(wanted < current) && !(current < wanted) && !(setup.flags & kRTSetupForceBind)) return;
  GetFrameStats().AddRenderTargetChange();
  GetFramebufferState().SetupRenderTargets(setup);
  const RenderTargetSetup& pending = GetFramebufferState().GetPendingSetup();
  if (m_Api.GLES().disableSRGBWriteOnLinearTargets) {
    // Targets without an sRGB colour surface (other than the screen) take no sRGB writes.
    bool srgb = false;
    for (int i = 0; i < std::clamp(pending.colorCount, 0, kMaxColorSurfaces); ++i)
      srgb = srgb || (pending.color[i] && (pending.color[i]->flags & kSurfaceSRGB));
    m_State.linearTarget = !srgb && pending.color[0] && !pending.color[0]->backBuffer ? 1 : 0;
    ApplySrgbRule();
  }
  if (pending.colorCount > 0 && pending.color[0]) {
    m_Viewport = RectInt{0, 0, pending.color[0]->width, pending.color[0]->height};
    m_Scissor = m_Viewport;
  }
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination) {
  if (!destination || !m_Api.GLES().hasBlitFramebuffer) return;
  if (const TextureGLES* record = FindTextureGLES(destination->textureID))
    m_Barriers.Ensure(m_Api, kBarrierFramebuffer, record->barrierSequence);
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  framebuffers.PrepareForDraw();
  BlitFramebufferSameSize(m_Api, framebuffers.GetPendingFramebuffer(), 1,
                          framebuffers.GetFramebufferForDepth(destination), destination->width, destination->height, 1);
  framebuffers.BindSetup(1);
}

void GfxDeviceGLES::SetLineSmoothing(bool enabled) {
  if (m_Api.GLES().hasPolygonMode) m_Api.SetCapability(kGLCapLineSmooth, enabled);
}

void GfxDeviceGLES::SelectEyeBuffer(int32_t eye) {
  // Stereo back buffers exist on desktop contexts only.
  if (!IsGLESLevelDesktop(m_Api.GetLevel())) return;
  const GLenum buffer = eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT;
  m_Api.SetDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) {
  if (surface.object) GetFramebufferState().MarkSurfaceContentsUnneeded(surface.object);
}

RenderSurfaceBase* GfxDeviceGLES::GetBoundColorSurface(int32_t index) const {
  const RenderTargetSetup& setup = GetFramebufferState().GetPendingSetup();
  return index >= 0 && index < setup.colorCount ? setup.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetBoundDepthSurface() const { return GetFramebufferState().GetPendingSetup().depth; }

int32_t GfxDeviceGLES::GetBoundColorSurfaceCount() const { return GetFramebufferState().GetPendingSetup().colorCount; }

size_t GfxDeviceGLES::GetSurfaceRecordSize(bool) const { return sizeof(RenderSurfaceGLES); }

bool GfxDeviceGLES::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) {
  const int entry = GetRenderTextureFormatEntry(m_Api.Translation(), format, (surface->flags & kSurfaceSRGB) != 0);
  if (entry < 0) return false;
  const bool created = CreateColorSurfaceGLES(*m_Services, AsGLES(surface), entry);
  if (TextureGLES* record = FindTextureGLES(surface->textureID)) record->renderFormat = format;
  return created;
}

bool GfxDeviceGLES::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) {
  const int entries[3] = {0, 29, 30};
  return CreateDepthSurfaceGLES(*m_Services, AsGLES(surface), entries[std::clamp(depthFormat, 0, 2)]);
}

void GfxDeviceGLES::DestroySurfaceObject(RenderSurfaceBase* surface) {
  if (surface) GetFramebufferState().OnRenderSurfaceDestroyed(surface, m_Contexts);
}

void GfxDeviceGLES::SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  if (color && depth) {
    // Copied first: the records may be the framebuffer state's own.
    const RenderSurfaceGLES colorRecord = *AsGLES(color), depthRecord = *AsGLES(depth);
    framebuffers.SetDefaultSurfaces(colorRecord, depthRecord, framebuffers.GetDefaultFramebuffer());
  }
  GfxThreadableDevice::SetScreenSurfaces(color, depth);
}

// --- Frames and read-back ------------------------------------------------------------------------

void GfxDeviceGLES::BeginFrame() {
  SetInsideFrame(true);
  GfxFramebufferGLES& framebuffers = GetFramebufferState();
  const RenderSurfaceGLES* surface = framebuffers.GetDefaultColorSurface();
  m_Api.FrameRepeat().BeginDrawing(framebuffers.GetDefaultFramebuffer(), surface->width, surface->height);
  framebuffers.GetDefaultColorSurface()->loadAction = kSurfaceLoadDontCare;
  framebuffers.GetDefaultDepthSurface()->loadAction = kSurfaceLoadDontCare;
  framebuffers.SetupRenderTargetsOf(0, true);
}

void GfxDeviceGLES::EndFrame() {
  m_FrameLeftOut = m_Api.FrameRepeat().EndDrawing();
  GetFramebufferState().InvalidateDefaultAtFrameEnd();
  GetDataBufferPoolGLES().AdvanceFrame();
  m_UploadFinishedThisFrame = false;
  SetInsideFrame(false);
}

void GfxDeviceGLES::PresentBackBuffer() {
  EngineReportFrameStats();
  EnginePresentGLESBackBuffer();
}

int32_t GfxDeviceGLES::GetDefaultTargetFormat() const { return m_Api.Caps().defaultColorFormatHint; }

int32_t GfxDeviceGLES::GetDefaultHdrTargetFormat() const {
  return m_Api.Caps().renderTextureFormatSupport[kRTFormatARGBHalf] ? int32_t(kRTFormatARGBHalf)
                                                                    : GetDefaultTargetFormat();
}

bool GfxDeviceGLES::TryRecoverDevice() {
  bool changed = false;
  if (EngineGetGLESBackBufferInfo(&changed) == 0) return false;
  if (changed) RecreateLostResources();
  ForgetCachedState();
  // The default framebuffer may be another one now.
  SetActiveContext(m_Contexts->GetCurrentKey());
  return true;
}

void GfxDeviceGLES::WaitForGpuIdle() { m_Api.SubmitCommands(1); }

void GfxDeviceGLES::TakeContextOnThisThread() { EngineMakeMainGLContextCurrent(); }

void GfxDeviceGLES::ReleaseContextFromThisThread() {
  m_Api.SubmitCommands(0);
  EngineClearCurrentGLContext();
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO() {
  if (m_Api.Caps().chunkedDynamicVBO)
    return NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *this, int32_t(kGfxBufferUsageStream), 0x100000u, 0x10000u);
  return NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *this, int32_t(kGfxBufferUsageDynamic), 0u, 0u);
}

GfxDeviceGLES* CreateGfxDeviceGLES(int32_t rendererType) {
  int level;
  switch (rendererType) {
    case kRendererOpenGLES2: level = kGLESLevelES2; break;
    case kRendererOpenGLES3: {
      // The level of the API the platform selected (its values 2 to 5 are levels 1 to 4), so
      // an ES 3.0 context reports ES 3.0 capabilities.
      const int api = EngineGetRenderingAPI();
      level = api >= 2 && api <= 5 ? api - 1 : kGLESLevelES31AEP;
      break;
    }
    case kRendererOpenGLCore: level = kGLESLevelGL45; break;
    default: return nullptr;
  }
  auto* device = NewWithLabel<GfxDeviceGLES>(kMemGfxDevice);
  if (!device->Init(level)) {
    DeleteWithLabel(device, kMemGfxDevice);
    return nullptr;
  }
  return device;
}
