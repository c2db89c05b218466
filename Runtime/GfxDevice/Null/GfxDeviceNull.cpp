// Sections: States; Matrices; Textures and programs; Surfaces; Buffers.

#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace {

// The null device's surface record: the common head and the format it was created with.
struct NullRenderSurface : RenderSurfaceBase {
  // Holds the colour format for colour surfaces and the depth format for depth surfaces. The two
  // surface creation hooks write it before any check that can fail.
  int32_t format;
  int32_t reserved[3];
};
// GetSurfaceRecordSize hands this size out for both kinds of surface, so a change to the common
// head that shifts the total stops the build here.
static_assert(sizeof(NullRenderSurface) == 48);

// Keeps one object per distinct description, so equal descriptions yield the same pointer.
// Equality is byte for byte, which makes padding bytes count: two descriptions that differ only
// there become two objects. Object must have a sourceState member of type Desc.
template <class Desc, class Object>
struct InternedStates {
  dynamic_array<Object*> objects = dynamic_array<Object*>(kMemGfxDevice);

  const Object* Intern(const Desc& desc) {
    for (Object* o : objects)
      if (std::memcmp(&o->sourceState, &desc, sizeof(Desc)) == 0) return o;
    // The array stores pointers, so growing it leaves objects handed out earlier where they are.
    // They live until the table itself is destroyed.
    Object* created = NewWithLabel<Object>(kMemGfxDevice);
    created->sourceState = desc;
    objects.push_back(created);
    return created;
  }
  ~InternedStates() {
    for (Object* o : objects) DeleteWithLabel(o, kMemGfxDevice);
  }
};

// Counts the levels of a full mip chain by halving the larger side down to 1. For 256x64 the side
// goes 256, 128, ... 1, which gives 9 levels; for 5x3 it goes 5, 2, 1, which gives 3. Sizes of
// zero or less give 1.
int32_t MipCount(int32_t width, int32_t height) {
  int32_t size = width > height ? width : height;
  int32_t levels = 1;
  while (size > 1) {
    size >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace

// One intern table per kind of state. The device destructor deletes this block, so no state
// pointer from the Create*State methods may be used after the device is gone.
struct GfxDeviceNull::States {
  InternedStates<GfxBlendState, DeviceBlendState> blend;
  InternedStates<GfxDepthState, DeviceDepthState> depth;
  InternedStates<GfxStencilState, DeviceStencilState> stencil;
  InternedStates<GfxRasterState, DeviceRasterState> raster;
};

// What the device remembers of a texture: its description and parameters, without any pixel data.
// The address doubles as the native pointer returned by GetNativeTexturePointer.
struct GfxDeviceNull::TextureRecord {
  TextureID texture;
  int32_t dimension = kTexDim2D;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 1;
  int32_t format = 0;
  int32_t mipCount = 1;
  // Counts upload calls, whole textures and regions alike.
  uint32_t uploads = 0;
  GfxTextureParams params;
};

class GfxDeviceNull::DeclarationCache : public VertexDeclarationCache {
 public:
  // Clear has to run here and not be left to the base destructor: by then the DestroyVertexDecl
  // override would no longer be reachable through virtual dispatch.
  ~DeclarationCache() override { Clear(); }

 protected:
  VertexDeclaration* CreateVertexDecl(const VertexChannelLayout& layout) override {
    return NewWithLabel<VertexDeclaration>(kMemGfxDevice, layout);
  }
  void DestroyVertexDecl(VertexDeclaration* declaration) override { DeleteWithLabel(declaration, kMemGfxDevice); }
};

// Fills in fixed capabilities without querying any hardware. BindRenderTargets later reads maxMRTs
// from the same structure, so the limits here also steer device behaviour.
void InitNullDeviceCaps(GpuCapabilities& caps) {
  caps.rendererString = "Null Device";
  caps.vendorString = "Velto";
  caps.versionString = "NULL 1.0";
  caps.fullVersionString = "NULL 1.0";
  caps.driverVersionString = "n/a";
  caps.glesLevel = 0;
  caps.shaderLevel = 30;
  caps.defaultVertexChannelMask = 134;
  caps.videoMemoryMB = 256.0f;
  caps.maxVertexAttributes = 16;
  caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTextureBindings = caps.textureUnitLimit = 8;
  caps.maxTextureSize = caps.maxCubemapSize = caps.maxRenderbufferSize = caps.maxRenderTextureSize = 4096;
  caps.maxAnisotropy = 1;
  caps.maxMRTs = 1;
  caps.maxSamples = 1;
  caps.npotSupport = caps.npotSupportRT = kNPOTFull;
  caps.hasRenderTextures = true;
  caps.hasRenderToCubemap = true;
  caps.hasRenderToMipLevels = true;
  caps.hasStencil = true;
  caps.hasTwoSidedStencil = true;
  caps.hasBlendSubtract = true;
  caps.hasBlendMinMax = true;
  caps.hasSeparateAlphaBlend = true;
  caps.hasBlendSameSideColorFactors = true;
  caps.hasBaseVertex = true;
  caps.has3DTextures = true;
  caps.defaultOpaqueSortOff = true;
  // Turns on every format except 0 and the ranges 10-12, 28-36 and 41-59. Format 13 is reported as
  // supported, for example, and format 34 is not.
  for (int f = 0; f < kTextureFormatCount; ++f) {
    bool compressed = (f >= 10 && f <= 12) || (f >= 28 && f <= 36) || (f >= 41 && f <= 59);
    caps.textureFormatSupport[f] = f != 0 && !compressed;
  }
  // Clears the whole table first so that just the two formats set below are reported as
  // renderable, whatever the structure held before.
  for (uint8_t& rt : caps.renderTextureFormatSupport) rt = 0;
  caps.renderTextureFormatSupport[kRTFormatARGB32] = 1;
  caps.renderTextureFormatSupport[kRTFormatARGBHalf] = 1;
  for (uint32_t& s : caps.renderTextureSampleCounts) s = 2;  // one sample: bit 1
  for (uint32_t& s : caps.depthFormatSampleCounts) s = 2;
}

// The global capabilities are filled before the device is constructed, so code run by the
// constructor already sees the null device's values. The device is allocated under kMemGfxDevice.
GfxDevice* CreateGfxDeviceNull() {
  GpuCapabilities& caps = GetGpuCapabilities();
  InitNullDeviceCaps(caps);
  PrintLog("Renderer: %s\n", caps.rendererString.c_str());
  PrintLog("Vendor:   %s\n", caps.vendorString.c_str());
  PrintLog("Version:  %s\n", caps.versionString.c_str());
  return NewWithLabel<GfxDeviceNull>(kMemGfxDevice);
}

// Builds the two screen surface records by hand, as they have no creation call of their own, and
// leaves them bound. The destructor frees them.
GfxDeviceNull::GfxDeviceNull()
    : m_States(NewWithLabel<States>(kMemGfxDevice)), m_Declarations(NewWithLabel<DeclarationCache>(kMemGfxDevice)) {
  SetRendererType(kRendererNull);
  SetThreadable(true);
  RenderSurfaceBase* color = AllocateSurfaceRecord(true);
  RenderSurfaceBase* depth = AllocateSurfaceRecord(false);
  for (RenderSurfaceBase* s : {color, depth}) {
    s->width = kNullDeviceScreenWidth;
    s->height = kNullDeviceScreenHeight;
    s->volumeDepth = 1;
    s->dim = kTexDim2D;
    // Marks the record as the screen, which makes BindRenderTargets force mip level 0 for it.
    s->backBuffer = 1;
  }
  SetScreenSurfaceRecords(color, depth);
  GetFrameStats().SetScreenParams(kNullDeviceScreenWidth, kNullDeviceScreenHeight, 4, 4, 4, 1);
  m_Viewport = {0, 0, kNullDeviceScreenWidth, kNullDeviceScreenHeight};
  // Binding the screen at once gives GetBoundColorSurface(0) a surface to return before the first
  // BindRenderTargets call.
  m_BoundColor[0] = color;
  m_BoundDepth = depth;
}

// Tears down from users to resources: jobs end first, then the dynamic VBO and the base resources
// go, while buffers and surfaces still exist. The screen records come last because
// DestroySurfaceObject falls back to them.
GfxDeviceNull::~GfxDeviceNull() {
  EndAllGeometryJobs();
  DeleteDynamicVBO();
  ReleaseBaseResources();
  for (TextureRecord* record : m_TextureRecords) {
    // The id mapping is dropped before the record is freed, so a lookup cannot return a dangling
    // pointer.
    TextureIdMapRemove(record->texture);
    DeleteWithLabel(record, kMemGfxDevice);
  }
  m_TextureRecords.clear();
  DeleteWithLabel(m_Declarations, kMemGfxDevice);
  DeleteWithLabel(m_States, kMemGfxDevice);
  // Sweeps up buffers nobody deleted, from both lists. The inner loop ends because DeleteBuffer
  // unregisters the buffer, which makes the next one first.
  for (int list = 0; list < 2; ++list)
    while (GfxBuffer* buffer = GetFirstBuffer(list)) DeleteBuffer(buffer);
  FreeSurfaceRecord(GetScreenColorSurface());
  FreeSurfaceRecord(GetScreenDepthSurface());
  // Leaves no pointers to the freed records for the base class destructor, which runs after this
  // body.
  SetScreenSurfaceRecords(nullptr, nullptr);
}

// --- States --------------------------------------------------------------------------------------

void GfxDeviceNull::Clear(uint32_t, const ColorRGBAf&, float, uint32_t) { ++m_ClearCount; }

// The device owns the returned object and may return it again for an equal description, so callers
// must not delete it. The same holds for the three methods below.
const DeviceBlendState* GfxDeviceNull::CreateBlendState(const GfxBlendState& state) {
  return m_States->blend.Intern(state);
}
const DeviceDepthState* GfxDeviceNull::CreateDepthState(const GfxDepthState& state) {
  return m_States->depth.Intern(state);
}
const DeviceStencilState* GfxDeviceNull::CreateStencilState(const GfxStencilState& state) {
  return m_States->stencil.Intern(state);
}
const DeviceRasterState* GfxDeviceNull::CreateRasterState(const GfxRasterState& state) {
  return m_States->raster.Intern(state);
}

// Merges the global reference bits in at call time. With global bits 128, a reference of 3 is
// stored as 131.
void GfxDeviceNull::SetStencilState(const DeviceStencilState* state, int32_t stencilRef) {
  m_StencilState = state;
  m_StencilRef = int32_t(uint32_t(stencilRef) | GetGlobalStencilRefBits());
}

// --- Matrices ------------------------------------------------------------------------------------

void GfxDeviceNull::UpdateViewProjection() {
  // Shaders receive m_DeviceProjection, which carries the vertical flip, and not the caller's
  // m_Projection.
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, m_View);
  builtins.SetMatrixParam(kShaderMatProj, m_DeviceProjection);
  builtins.SetMatrixParam(kShaderMatViewProj, m_DeviceProjection * m_View);
  // The world-view product depends on the view, so it is refreshed here as well as in
  // SetWorldMatrix.
  m_WorldView = m_View * m_World;
}

void GfxDeviceNull::SetWorldMatrix(const Matrix4x4f& matrix) {
  m_World = matrix;
  m_WorldView = m_View * m_World;
}

void GfxDeviceNull::SetViewMatrix(const Matrix4x4f& matrix) {
  m_View = matrix;
  UpdateViewProjection();
}

// Keeps two copies: m_Projection stays as the caller passed it, while m_DeviceProjection takes the
// sign changes when the flip is on. Starting again from the caller's matrix each time keeps an
// earlier flip from piling up.
void GfxDeviceNull::SetProjectionMatrix(const Matrix4x4f& matrix) {
  m_Projection = matrix;
  m_DeviceProjection = matrix;
  if (GetProjectionFlipY()) {
    m_DeviceProjection.m_Data[5] = -m_DeviceProjection.m_Data[5];
    m_DeviceProjection.m_Data[13] = -m_DeviceProjection.m_Data[13];
  }
  UpdateViewProjection();
}

void GfxDeviceNull::SetProjectionFlipY(bool flip) {
  // The negations below toggle signs, so running them again for an unchanged flag would undo the
  // flip.
  if (flip == GetProjectionFlipY()) return;
  // The qualified call reaches the base version, which stores the flag; an unqualified call would
  // recurse into this method.
  GfxDevice::SetProjectionFlipY(flip);
  m_DeviceProjection.m_Data[5] = -m_DeviceProjection.m_Data[5];
  m_DeviceProjection.m_Data[13] = -m_DeviceProjection.m_Data[13];
  GetBuiltinParamValues().SetMatrixParam(kShaderMatViewProj, m_DeviceProjection * m_View);
}

void GfxDeviceNull::SetScissorRect(const RectInt& rect) {
  m_Scissor = rect;
  // Setting a rectangle also switches scissoring on; there is no separate enable step here.
  m_ScissorEnabled = true;
}

// --- Textures and programs -----------------------------------------------------------------------

void GfxDeviceNull::BindTextures(int32_t, int32_t, const GfxTextureBinding*) {}

// Finds the device's record for a texture or creates one, so parameters and uploads may arrive in
// either order. Records are separate heap objects, so the reference outlasts growth of the array
// and stays good until the texture is deleted. A dimension of 0 leaves the stored one alone.
GfxDeviceNull::TextureRecord& GfxDeviceNull::TouchTexture(TextureID texture, int32_t dimension) {
  TextureRecord* record = static_cast<TextureRecord*>(TextureIdMapQuery(texture));
  bool ours = false;
  // The id map may hold a pointer this device did not create. It is only compared by address here,
  // and is dereferenced only once it is found in the device's own list.
  for (TextureRecord* r : m_TextureRecords) ours = ours || r == record;
  if (!record || !ours) {
    record = NewWithLabel<TextureRecord>(kMemGfxDevice);
    record->texture = texture;
    m_TextureRecords.push_back(record);
    // Points the id at the new record, replacing whatever the map held, so the next lookup finds
    // it directly.
    TextureIdMapUpdate(texture, record);
  }
  if (dimension != 0) record->dimension = dimension;
  return *record;
}

void GfxDeviceNull::SetTextureParams(const GfxTextureParams& params) {
  if (!params.texture.IsValid()) return;
  TouchTexture(params.texture, params.dimension).params = params;
}

void GfxDeviceNull::SetShaderPropertiesCopied(const ShaderPropertySheet&) {}

bool GfxDeviceNull::IsProgramStageBound(int32_t stage) const {
  // The range test comes first so that an out-of-range stage answers false without touching the
  // array.
  return stage >= 0 && stage < kShaderStageCount && m_BoundPrograms[stage] != nullptr;
}

void GfxDeviceNull::DestroySubProgram(ShaderSubProgram*) {}

void GfxDeviceNull::SetShaders(GpuProgram* const programs[kShaderStageCount], const ShaderSubProgram* const*,
                               const uint8_t* const*) {
  // A null array unbinds every stage; a null entry unbinds just its own.
  for (int i = 0; i < kShaderStageCount; ++i) m_BoundPrograms[i] = programs ? programs[i] : nullptr;
}

void GfxDeviceNull::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t*, int32_t, int32_t width,
                                    int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t, int32_t) {
  if (!texture.IsValid()) return;
  TextureRecord& r = TouchTexture(texture, dimension);
  r.width = width;
  r.height = height;
  r.format = format;
  r.mipCount = mipCount;
  ++r.uploads;
}

void GfxDeviceNull::UploadTextureRegion2D(TextureID texture, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                          int32_t, int32_t, int32_t, int32_t) {
  if (!texture.IsValid()) return;
  // Passing 0 keeps the dimension set by an earlier upload. If no record exists yet, the new one
  // keeps its defaults: 2D with zero size.
  ++TouchTexture(texture, 0).uploads;
}

void GfxDeviceNull::UploadTextureCube(TextureID texture, const uint8_t*, int32_t, int32_t, int32_t size, int32_t format,
                                      int32_t mipCount, uint32_t, int32_t) {
  if (!texture.IsValid()) return;
  TextureRecord& r = TouchTexture(texture, kTexDimCube);
  r.width = r.height = size;
  r.format = format;
  r.mipCount = mipCount;
  ++r.uploads;
}

void GfxDeviceNull::UploadTexture3D(TextureID texture, const uint8_t*, int32_t, int32_t width, int32_t height,
                                    int32_t depth, int32_t format, int32_t mipCount, uint32_t) {
  if (!texture.IsValid()) return;
  TextureRecord& r = TouchTexture(texture, kTexDim3D);
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.format = format;
  r.mipCount = mipCount;
  ++r.uploads;
}

void GfxDeviceNull::DeleteTexture(TextureID texture) {
  for (size_t i = 0; i < m_TextureRecords.size(); ++i) {
    if (m_TextureRecords[i]->texture != texture) continue;
    TextureIdMapRemove(texture);
    DeleteWithLabel(m_TextureRecords[i], kMemGfxDevice);
    // Fills the gap with the last record, as order does not matter. The loop returns straight
    // after, so the moved element is not skipped by a later step.
    m_TextureRecords.erase_swap_back(m_TextureRecords.begin() + i);
    return;
  }
}

// The "native" pointer is the device's own record, or null for a texture it has not seen. It
// dangles once DeleteTexture runs for that id.
void* GfxDeviceNull::GetNativeTexturePointer(TextureID texture) const {
  for (TextureRecord* r : m_TextureRecords)
    if (r->texture == texture) return r;
  return nullptr;
}

// --- Surfaces ------------------------------------------------------------------------------------

void GfxDeviceNull::BindRenderTargets(const RenderTargetSetup& setup) {
  // Works on a copy because missing surfaces are filled in below.
  RenderTargetSetup s = setup;
  // A count above the limit drops to 1 instead of being cut to the limit. With maxMRTs at 1,
  // requests for 0, 1 or 4 targets all end up as 1.
  int32_t count = s.colorCount < 1 ? 1 : (s.colorCount > GetGpuCapabilities().maxMRTs ? 1 : s.colorCount);
  // Guards the fixed-size colour arrays should maxMRTs ever exceed kMaxColorSurfaces.
  if (count > kMaxColorSurfaces) count = 1;
  for (int32_t i = 0; i < count; ++i)
    if (!s.color[i]) s.color[i] = GetScreenColorSurface();
  if (!s.depth) s.depth = GetScreenDepthSurface();
  int32_t mip = s.mipLevel < 0 ? 0 : s.mipLevel;
  const RenderSurfaceBase* c0 = s.color[0];
  if (!c0 || c0->backBuffer)
    mip = 0;
  else {
    // Limits the level to those the first colour surface has. A 256x128 surface with mips has 9
    // levels, so a request for level 12 becomes 8; without the mip flag it becomes 0.
    int32_t levels = (c0->flags & kSurfaceHasMipMaps) ? MipCount(c0->width, c0->height) : 1;
    if (mip > levels - 1) mip = levels - 1;
  }
  // The comparison follows defaulting and clamping, so a null colour and an explicit screen
  // surface count as the same target.
  bool same = m_HasBoundTargets && count == m_BoundColorCount && s.depth == m_BoundDepth && mip == m_BoundMipLevel &&
              s.cubemapFace == m_BoundFace;
  for (int32_t i = 0; same && i < count; ++i) same = s.color[i] == m_BoundColor[i];
  // A forced bind goes on even when nothing changed, and is counted as a render target change too.
  if (same && !(s.flags & kRTSetupForceBind)) return;
  // Slots past the count are cleared so GetBoundColorSurface does not return a surface from an
  // earlier, wider setup.
  for (int32_t i = 0; i < kMaxColorSurfaces; ++i) m_BoundColor[i] = i < count ? s.color[i] : nullptr;
  m_BoundDepth = s.depth;
  m_BoundColorCount = count;
  m_BoundMipLevel = mip;
  m_BoundFace = s.cubemapFace;
  m_HasBoundTargets = true;
  GetFrameStats().AddRenderTargetChange();
}

void GfxDeviceNull::ResolveMultisampledColor(RenderSurfaceBase*, RenderSurfaceBase*) {}

void GfxDeviceNull::MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) {
  if (surface.object) surface.object->loadAction = kSurfaceLoadDontCare;
}

RenderSurfaceBase* GfxDeviceNull::GetBoundColorSurface(int32_t index) const {
  return index >= 0 && index < kMaxColorSurfaces ? m_BoundColor[index] : nullptr;
}

// Both kinds of surface use NullRenderSurface, so the flag is ignored. The casts in the creation
// hooks rely on records being at least this large.
size_t GfxDeviceNull::GetSurfaceRecordSize(bool) const { return sizeof(NullRenderSurface); }

// The format is recorded before the checks, so it is set even when the result is false. A surface
// flagged as having no storage always gives false.
bool GfxDeviceNull::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) {
  static_cast<NullRenderSurface*>(surface)->format = format;
  if (surface->flags & kSurfaceNoStorage) return false;
  return IsRenderTargetSizeSupported(surface->width, surface->height, format, surface->flags);
}

bool GfxDeviceNull::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) {
  static_cast<NullRenderSurface*>(surface)->format = depthFormat;
  if (surface->flags & kSurfaceNoStorage) return false;
  return IsRenderTargetSizeSupported(surface->width, surface->height, depthFormat, surface->flags);
}

void GfxDeviceNull::DestroySurfaceObject(RenderSurfaceBase* surface) {
  // A destroyed surface must not stay bound.
  for (RenderSurfaceBase*& bound : m_BoundColor)
    if (bound == surface) bound = GetScreenColorSurface();
  // Without this fallback, a later surface allocated at the same address would compare equal in
  // BindRenderTargets and its bind would be skipped.
  if (m_BoundDepth == surface) m_BoundDepth = GetScreenDepthSurface();
}

bool GfxDeviceNull::ReadScreenPixels(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32) {
  if (!rgba32 || width <= 0 || height <= 0) return false;
  // Nothing was rendered, so every pixel reads as zero and the call still succeeds. Widening
  // before the product keeps large sizes from overflowing 32 bits: 32768x32768 needs 4294967296
  // bytes.
  std::memset(rgba32, 0, size_t(width) * size_t(height) * 4);
  return true;
}

bool GfxDeviceNull::ReadTargetIntoImage(ImageView&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return false;
}

void GfxDeviceNull::CopyScreenToTexture(RenderSurfaceBase*, RenderSurfaceBase*, int32_t, int32_t, int32_t, int32_t) {}

DynamicVBO* GfxDeviceNull::CreateDynamicVBO() {
  return NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *this, int32_t(kGfxBufferUsageStream), 1048576u, 65536u);
}

// --- Buffers -------------------------------------------------------------------------------------

GfxBuffer* GfxDeviceNull::CreateIndexBuffer() {
  NullGfxBuffer* buffer = NewWithLabel<NullGfxBuffer>(kMemGfxDevice, kGfxBufferTargetIndex);
  // Registration puts the buffer on a list the destructor sweeps. It pairs with UnregisterBuffer
  // in DeleteBuffer, as the live count's increment does with its decrement.
  RegisterBuffer(buffer);
  ++m_LiveBuffers;
  return buffer;
}

GfxBuffer* GfxDeviceNull::CreateVertexBuffer() {
  NullGfxBuffer* buffer = NewWithLabel<NullGfxBuffer>(kMemGfxDevice, kGfxBufferTargetVertex);
  RegisterBuffer(buffer);
  ++m_LiveBuffers;
  return buffer;
}

void GfxDeviceNull::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t, uint32_t byteSize, const void* data,
                                 uint32_t) {
  if (!buffer) return;
  NullGfxBuffer* b = static_cast<NullGfxBuffer*>(buffer);
  // Resizing can move the storage, so pointers from an earlier BeginBufferWrite must not be kept
  // across an update. Null data is allowed and changes just the size.
  b->storage.resize_initialized(byteSize, 0);
  if (data && byteSize) std::memcpy(b->storage.data(), data, byteSize);
  b->usage = usage;
  b->SetBufferSize(byteSize);
  ++b->updateCount;
}

void* GfxDeviceNull::BeginBufferWrite(GfxBuffer* buffer, uint32_t byteOffset, uint32_t byteSize) {
  if (!buffer) return nullptr;
  NullGfxBuffer* b = static_cast<NullGfxBuffer*>(buffer);
  // The sum is taken in 64 bits: an offset of 4294967295 plus 2 bytes would wrap to 1 in 32 bits
  // and pass. A range ending exactly at the storage size is accepted.
  if (uint64_t(byteOffset) + byteSize > b->storage.size()) return nullptr;
  return b->storage.data() + byteOffset;
}

// Nothing to do, since BeginBufferWrite returns a pointer straight into the storage.
void GfxDeviceNull::CommitBufferWrite(GfxBuffer*, uint32_t) {}

void GfxDeviceNull::DeleteBuffer(GfxBuffer* buffer) {
  if (!buffer) return;
  UnregisterBuffer(buffer);
  // The cast gives the delete the concrete type these buffers were allocated as.
  DeleteWithLabel(static_cast<NullGfxBuffer*>(buffer), kMemGfxDevice);
  --m_LiveBuffers;
}

VertexDeclaration* GfxDeviceNull::GetVertexDeclaration(const VertexChannelLayout& layout) {
  return m_Declarations->GetVertexDecl(layout);
}

// Draws nothing: it updates the frame statistics and, when recording is on, keeps a copy of the
// draw. One call counts as one device draw however many ranges it holds.
void GfxDeviceNull::DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                    const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                    const VertexInputAssignment& assignment) {
  if (!ranges || rangeCount <= 0) return;
  GfxDeviceStats& stats = GetFrameStats();
  stats.AddDeviceDraw();
  for (int32_t i = 0; i < rangeCount; ++i) {
    const DrawBuffersRange& r = ranges[i];
    // Primitives come from the index count when indexed. A triangle list with 36 indices over 24
    // vertices adds 12 primitives and 24 vertices.
    uint32_t elements = indexBuffer ? r.indexCount : r.vertexCount;
    stats.AddRangeDraw(int32_t(GetPrimitiveCount(r.topology, elements)), int32_t(r.vertexCount));
  }
  if (m_RecordDraws) RecordDraw(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, assignment);
}

// Copies the bytes a draw would have read, so the record stays valid after the buffers change or
// are deleted. Vertices are stored expanded, one per index, and bad ranges are flagged instead of
// stopping the recording.
void GfxDeviceNull::RecordDraw(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                               const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                               const VertexInputAssignment& assignment) {
  m_Draws.emplace_back();
  // This reference holds because m_Draws does not grow again within the method.
  NullDrawRecord& record = m_Draws.back();
  if (declaration) record.layout = declaration->GetLayout();
  record.assignment = assignment;
  record.indexed = indexBuffer != nullptr;
  record.streamCount = streamCount > 0 ? uint32_t(streamCount) : 0;
  // Vertex bytes are taken from stream 0 alone; for further streams just the count is kept.
  const NullGfxBuffer* vb = streamCount > 0 && streams ? static_cast<const NullGfxBuffer*>(streams[0].buffer) : nullptr;
  uint32_t stride = streamCount > 0 && streams ? streams[0].stride : 0;
  record.stride = stride;
  const NullGfxBuffer* ib = static_cast<const NullGfxBuffer*>(indexBuffer);

  auto appendVertex = [&](uint64_t vertex) {
    // The vertex's last byte must lie within the buffer. With stride 32 and 320 bytes, vertex 9
    // ends at 320 and passes, while vertex 10 would end at 352 and sets the flag. A missing buffer
    // or zero stride is flagged the same way.
    if (!vb || stride == 0 || (vertex + 1) * stride > vb->storage.size()) {
      record.outOfRange = true;
      return;
    }
    size_t at = record.vertices.size();
    record.vertices.resize_uninitialized(at + stride, true);
    std::memcpy(record.vertices.data() + at, vb->storage.data() + vertex * stride, stride);
  };

  for (int32_t i = 0; i < rangeCount; ++i) {
    const DrawBuffersRange& r = ranges[i];
    record.ranges.push_back(r);
    // Taken before this range appends anything, so it marks where the range's vertices begin:
    // ranges of 6 and 3 vertices give 0 and 6. It is pushed even for a range that is then skipped,
    // keeping it parallel to ranges.
    record.rangeFirstVertex.push_back(record.GetDrawnVertexCount());
    if (ib) {
      // Indices are 16-bit, so the byte offset must be even and each index takes 2 bytes: offset
      // 12 with 6 indices ends at byte 24. A range that fails is skipped whole and the next is
      // still recorded.
      if ((r.firstIndexByte & 1) || uint64_t(r.firstIndexByte) + uint64_t(r.indexCount) * 2 > ib->storage.size()) {
        record.outOfRange = true;
        continue;
      }
      for (uint32_t k = 0; k < r.indexCount; ++k) {
        uint16_t index;
        std::memcpy(&index, ib->storage.data() + r.firstIndexByte + size_t(k) * 2, 2);
        // Stored before the vertex check, as read and without baseVertex, so indices can outnumber
        // vertices when outOfRange is set.
        record.indices.push_back(index);
        appendVertex(uint64_t(index) + r.baseVertex);
      }
    } else {
      // Unindexed ranges start at firstVertex, ignore baseVertex and add nothing to the indices.
      for (uint32_t k = 0; k < r.vertexCount; ++k) appendVertex(uint64_t(r.firstVertex) + k);
    }
  }
}
