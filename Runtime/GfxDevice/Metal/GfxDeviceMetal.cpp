// The Metal device: creation, the operations, matrices, state application and draws.
//
// Sections: Creation; Cached state; Matrices; Viewport and scissor; Textures; Programs; Applying
// state and drawing; Render targets; Frames; Labels.

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <algorithm>
#include <new>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Metal/MetalCapabilities.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

// --- Creation ------------------------------------------------------------------------------------

GfxDevice* CreateGfxDeviceMetal() {
  // The descriptor classes are resolved by the device's constructor; without a bundle the
  // platform has not chosen Metal.
  if (!MetalPlatform::GetMetalBundle()) return nullptr;
  // Platform rendering is initialised before the screen size is asked for and the Metal device is
  // fetched, and it also runs when the device then turns out to be missing and the function
  // returns null.
  MetalPlatform::InitMainDisplayRendering();
  uint32_t width = 0, height = 0;
  // The callback is optional. Without it both sizes stay 0, which affects nothing here but the log
  // line that follows.
  if (GetMetalPlatformInterface().getScreenSize) GetMetalPlatformInterface().getScreenSize(&width, &height);
  PrintLog("Init: screen size %ux%u\n", width, height);
  MTLDevice* system = MetalPlatform::GetMetalDevice();
  if (!system) return nullptr;
  // The shared capability record is filled from the system device before the engine's device
  // object exists, so the constructor and whatever it calls can already read it.
  InitMetalDeviceCaps(GetGpuCapabilities(), *system);
  // Under the graphics-device label, as every device: its owner frees it under that label.
  return NewWithLabel<GfxDeviceMetal>(kMemGfxDevice, MTLRetain(system));
}

// The creator ignores the renderer type and the flag it is handed. A null result from
// CreateGfxDeviceMetal passes straight through to whoever asked for the device.
void RegisterGfxDeviceMetal() {
  SetPlatformDeviceCreator(kPlatformDeviceMetal, [](RendererType, bool) { return CreateGfxDeviceMetal(); });
}

// Takes over one reference to the system device: the creator retains it before the call and the
// destructor releases it. The order matters in places, since the Metal classes are looked up
// first, and the ring buffer and the default depth state are made through members that must
// already be set.
GfxDeviceMetal::GfxDeviceMetal(MTLDevice* system) : m_System(system) {
  LookupMetalClasses();
  SetGpuProgramFactory(kGpuProgramFactoryMetal, &CreateGpuProgramMetal);
  // Zeroing the setup leaves null colour and depth pointers and a colour count of 0. The viewport,
  // scissor and pipeline key code test those pointers, so they work before a target is bound.
  std::memset(&m_Setup, 0, sizeof m_Setup);
  // The zeroed records hold null textures, so the first SetScreenSurfaces call has no old texture
  // to let go of. Size and format fields stay 0 until that call copies real ones in.
  std::memset(static_cast<void*>(&m_ScreenColor), 0, sizeof m_ScreenColor);
  std::memset(static_cast<void*>(&m_ScreenDepth), 0, sizeof m_ScreenDepth);
  m_ScreenColor.samples = 1, m_ScreenColor.dim = kTexDim2D, m_ScreenColor.colorSurface = 1,
  m_ScreenColor.backBuffer = 1;
  m_ScreenDepth.samples = 1, m_ScreenDepth.dim = kTexDim2D, m_ScreenDepth.colorSurface = 0,
  m_ScreenDepth.backBuffer = 1;
  SetScreenSurfaceRecords(&m_ScreenColor, &m_ScreenDepth);
  // No target is bound yet: the platform's first frame binds the screen surfaces.
  m_Ring.BeginFrame(m_System);
  // Starts with everything marked dirty, so the first draw sends its full state to the encoder
  // instead of trusting zeroed cache fields.
  ForgetCachedState();
  ClearFrameStats();
  SetGlobalDepthBias(0.0f, 0.0f);
  SetRendererType(kRendererMetal);
  SetThreadable(true);
  SetDeviceValue(-1);
  const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // One vertex of four floats, all 1.0, for shader inputs the mesh has no channel for. The default
  // channel names stream 4, and since stream s is bound at buffer index s + 1, DrawFromBuffers
  // binds this buffer at index 5.
  m_DefaultVertexData = m_System->newBufferWithBytes(ones, sizeof ones, 0);
  m_DefaultChannel.stream = 4, m_DefaultChannel.offset = 0, m_DefaultChannel.format = kChannelFormatFloat,
  m_DefaultChannel.dimension = 4;
  // Callers set a depth state before their first draw; until then draws test nothing and
  // write nothing rather than reading no state at all.
  GfxDepthState none;
  // With writes off and the comparison set to pass, the depth buffer neither rejects nor records a
  // fragment. It also keeps m_Depth from being null when a pipeline or depth-stencil key is built
  // from it.
  none.depthWrite = 0;
  none.depthFunc = kFuncAlways;
  m_Depth = CreateDepthState(none);
}

// Waits for committed GPU work first, then ends the open encoder, because Metal requires
// endEncoding before an encoder is released. Helpers that still call back into this device go
// next, then cached objects, and the system device goes last because the others were made from it.
GfxDeviceMetal::~GfxDeviceMetal() {
  WaitForGpuIdle();
  if (m_Encoder) {
    m_Encoder->endEncoding();
    MTLRelease(m_Encoder);
  }
  MTLRelease(m_CommandBuffer);
  MTLRelease(m_LastCommitted);
  // The dynamic buffer's buffers are this device's: they go while its buffer deletion is
  // still the one called (the base destructor's would reach the base's).
  DeleteDynamicVBO();
  ReleaseBaseResources();
  MTLRelease(m_DefaultVertexData);
  MTLRelease(m_QuadIndices);
  DestroyClearQuadMetal();
  ReleaseTextureRecords();
  // The sampler, depth-stencil and pipeline maps hold one Metal reference per entry. The four maps
  // after them hold engine objects instead, which must be freed under the label they were
  // allocated with.
  for (auto& entry : m_Samplers) MTLRelease(entry.second);
  for (auto& entry : m_DepthStencils) MTLRelease(entry.second);
  for (auto& entry : m_Pipelines) MTLRelease(entry.second);
  for (auto& entry : m_BlendStates) DeleteWithLabel(entry.second, kMemGfxDevice);
  for (auto& entry : m_DepthStates) DeleteWithLabel(entry.second, kMemGfxDevice);
  for (auto& entry : m_StencilStates) DeleteWithLabel(entry.second, kMemGfxDevice);
  for (auto& entry : m_RasterStates) DeleteWithLabel(entry.second, kMemGfxDevice);
  m_Declarations.Clear();
  m_Ring.Reset();
  // These references were taken by SetScreenSurfaces, which retains both textures of each screen
  // surface, so they are balanced here.
  MTLRelease(m_ScreenColor.texture);
  MTLRelease(m_ScreenColor.secondTexture);
  MTLRelease(m_ScreenDepth.texture);
  MTLRelease(m_ScreenDepth.secondTexture);
  MTLRelease(m_System);
}

// Fills m_Classes by position: entry i belongs to name i of the class list, so the enum and that
// list must keep the same order. The loop stops at the shorter of the two, and without a bundle
// the entries it visits become null.
void GfxDeviceMetal::LookupMetalClasses() {
  size_t count = 0;
  const char* const* names = MTLBundle::classNames(&count);
  const MTLBundle* bundle = MetalPlatform::GetMetalBundle();
  for (int i = 0; i < kMetalClassCount && size_t(i) < count; ++i)
    m_Classes[i] = bundle ? bundle->classNamed(names[i]) : nullptr;
}

// --- Cached state --------------------------------------------------------------------------------

void GfxDeviceMetal::ForgetCachedState() {
  // Called whenever the encoder may have changed, since a new Metal encoder starts with none of
  // the earlier state. Texture bindings are kept and just marked dirty, so the next draw can
  // replay them from m_TextureBindings.
  m_RasterDirty = m_DepthStencilDirty = m_TexturesDirty = true;
  for (int s = 0; s < kMaxVertexStreams; ++s) {
    m_BoundBuffers[s] = nullptr;
    // Offset -1 makes even an unbound stream at offset 0 differ from the cache. With null and 0 as
    // the reset values, such a stream would look already bound and be skipped.
    m_BoundOffsets[s] = -1;
  }
  m_CurrentPipeline = nullptr;
  // Resetting the reference to -1 defeats the early return in SetStencilState, so passing the same
  // state and reference again after a pass change still takes effect.
  m_StencilRef = -1;
}

// Repacks the colour as a plain float array. Mind the argument order: ClearMetal takes stencil
// before depth, the reverse of this method.
void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) {
  const float rgba[4] = {color.r, color.g, color.b, color.a};
  ClearMetal(clearFlags, rgba, stencil, depth);
}

void GfxDeviceMetal::SetProjectionFlipY(bool flip) {
  if (flip == GetProjectionFlipY()) return;
  GfxDevice::SetProjectionFlipY(flip);
  // The dirty bits are 1 for world, 2 for view and 4 for projection.
  m_MatrixDirty |= 4;
  // Both kinds of state depend on the flip: ApplyRasterState uses it to choose the front-face
  // winding, and the depth-stencil key carries it as flipY.
  m_RasterDirty = m_DepthStencilDirty = true;
}

// Compares pointers, not contents, so a state object must not be edited in place once it is set.
// The encoder is untouched here; the next draw applies the change through ApplyRasterState.
void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state) {
  if (state == m_Raster) return;
  m_Raster = state;
  m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state) {
  if (state == m_Depth) return;
  m_Depth = state;
  m_DepthStencilDirty = true;
}

// The reference value is part of the comparison because it is sent to the encoder separately from
// the state object. Changing it from 1 to 2 with the same state must still mark the pair dirty.
void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t stencilRef) {
  if (state == m_Stencil && stencilRef == m_StencilRef) return;
  m_Stencil = state;
  m_StencilRef = stencilRef;
  m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetInvertedWinding(bool inverted) {
  if (inverted == GetUserInvertedWinding()) return;
  SetUserInvertedWinding(inverted);
  m_RasterDirty = true;
}

// Any value other than kCullUnknown overrides the raster state's own cull mode when
// ApplyRasterState runs; kCullUnknown hands control back to the raster state.
void GfxDeviceMetal::SetForcedCullMode(int32_t cullMode) {
  if (cullMode == GetForcedCullMode()) return;
  StoreForcedCullMode(cullMode);
  m_RasterDirty = true;
}

void GfxDeviceMetal::SetWireframe(bool wireframe) {
  if (wireframe == m_Wireframe) return;
  m_Wireframe = wireframe;
  m_RasterDirty = true;
}

// Mirroring and the user's inverted winding cancel each other out when both are set, as the
// winding test in ApplyRasterState shows.
void GfxDeviceMetal::SetMirroredWinding(bool mirrored) {
  if (mirrored == m_MirroredWinding) return;
  m_MirroredWinding = mirrored;
  m_RasterDirty = true;
}

// These values are added to the raster state's own bias when it is applied, so a change has to
// mark raster state dirty even if the raster state object stays the same.
void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias) {
  GfxDevice::SetGlobalDepthBias(bias, slopeBias);
  m_RasterDirty = true;
}

// --- Matrices ------------------------------------------------------------------------------------

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix) {
  m_World = matrix;
  m_MatrixDirty |= 1;
}

// Setting the view also resets the world matrix to identity, so callers must set the view first
// and the world matrix after it. View and view-projection go to the shader built-ins at once,
// while the world-view product is left for later.
void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix) {
  m_View = matrix;
  BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
  builtins.SetMatrixParam(kShaderMatView, m_View);
  // Uses the device projection as it stands now. A projection set after the view does not refresh
  // this product, because SetProjectionMatrix writes just the projection built-in.
  builtins.SetMatrixParam(kShaderMatViewProj, m_DeviceProjection * m_View);
  m_World = Matrix4x4f::identity;
  m_MatrixDirty |= 1 | 2;
}

// Keeps both the caller's matrix and an adjusted copy. Draws multiply with the adjusted one, so
// the depth range and vertical flip are already contained in the object matrices that shaders
// receive.
void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix) {
  m_CallerProjection = matrix;
  m_DeviceProjection = matrix;
  // Metal's clip space has depth 0..1: the adjustment applies (no capability opts out).
  AdjustProjectionForDevice(m_DeviceProjection, 0, GetProjectionFlipY());
  GetBuiltinParamValues().SetMatrixParam(kShaderMatProj, m_DeviceProjection);
  m_MatrixDirty |= 4;
}

// Computes the product on demand and clears bits 1 and 2 but leaves the projection bit. For
// example, dirty bits 7 become 4. ApplyPendingState does the same work, so whichever runs first
// spares the other. The returned reference is to a member that later calls overwrite.
const Matrix4x4f& GfxDeviceMetal::GetWorldViewMatrix() const {
  if (m_MatrixDirty & 3) {
    m_WorldView = m_View * m_World;
    m_MatrixDirty &= ~3u;
  }
  return m_WorldView;
}

// --- Viewport and scissor ------------------------------------------------------------------------

namespace {
// A rectangle given bottom-up flipped into a back-buffer surface of that height (Metal's origin
// is the top left), clamped at 0.
RectInt FlipForBackBuffer(RectInt rect, int32_t height) {
  // On a surface 1080 high, a rectangle with y 100 and height 200 lands at 1080 - 100 - 200 = 780.
  int32_t y = height - rect.y - rect.height;
  // A rectangle reaching past the top is shortened rather than shifted. With surface height 100, y
  // 20 and height 100, the flipped y is -20, so the height becomes 80 and y becomes 0.
  if (y < 0) {
    rect.height += y;
    y = 0;
  }
  rect.y = y;
  // A rectangle wholly above the surface would end up with a negative height after the cut; it
  // becomes empty instead.
  if (rect.height < 0) rect.height = 0;
  return rect;
}
}  // namespace

// Remembers the rectangle in the caller's bottom-up form and passes on a converted copy. The flip
// applies just to back-buffer targets; with another target or none bound, the rectangle goes
// through unchanged. The result depends on the target bound at the time of the call.
void GfxDeviceMetal::SetViewport(const RectInt& rect) {
  m_ViewportAsPassed = rect;
  RectInt metal = rect;
  if (m_Setup.color[0] && m_Setup.color[0]->backBuffer) metal = FlipForBackBuffer(rect, m_Setup.color[0]->height);
  SetViewportMetal(metal);
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect) {
  m_ScissorAsPassed = rect;
  RectInt metal = rect;
  if (m_Setup.color[0] && m_Setup.color[0]->backBuffer) metal = FlipForBackBuffer(rect, m_Setup.color[0]->height);
  SetScissorMetal(metal);
}

// Metal has no switch for the scissor test, so it is turned off by a rectangle covering the whole
// target. A full rectangle is the same in either vertical direction and needs no flip. The
// rectangle stored by SetScissorRect is left as it was.
void GfxDeviceMetal::DisableScissor() {
  const RenderSurfaceBase* color = m_Setup.color[0];
  SetScissorMetal(RectInt{0, 0, color ? color->width : 0, color ? color->height : 0});
}

// --- Textures ------------------------------------------------------------------------------------

void GfxDeviceMetal::BindTextures(int32_t stage, int32_t count, const GfxTextureBinding* bindings) {
  if (stage < 0 || stage >= kShaderStageCount) return;
  for (int32_t i = 0; i < count; ++i) {
    const GfxTextureBinding& b = bindings[i];
    // A unit outside 0 to 31 is skipped on its own, and the remaining bindings in the list are
    // still handled.
    if (b.textureUnit < 0 || b.textureUnit >= 32) continue;
    if (m_TextureBindings[stage][b.textureUnit] == b.texture.m_ID) continue;
    // The cache records the texture only when binding succeeds, so a failed one is tried again the
    // next time it is requested.
    if (BindTextureAndSamplerMetal(stage, b.textureUnit, b.samplerSlot, b.texture.m_ID))
      m_TextureBindings[stage][b.textureUnit] = b.texture.m_ID;
  }
}

// Changes just the texture's record and sends nothing to the encoder. An unknown texture is
// ignored.
void GfxDeviceMetal::SetTextureParams(const GfxTextureParams& params) {
  MetalTextureRecord* record = FindTextureRecord(params.texture);
  if (!record) return;
  record->filter = uint8_t(params.filter);
  record->wrap = uint8_t(params.wrap);
  record->anisotropy = uint8_t(params.anisoLevel);
  // Bit 0 holds whether the texture has mipmaps; the other flag bits are preserved.
  record->flags = uint8_t((record->flags & ~1u) | (params.hasMipMap ? 1u : 0u));
}

// Builds each stage's parameter block from the property sheet and hands it to the program, using
// the programs and layouts stored by SetShaders. Stages without a program or a Metal layout are
// passed over.
void GfxDeviceMetal::SetShaderPropertiesCopied(const ShaderPropertySheet& properties) {
  dynamic_array<uint8_t> prepared(kMemTempAlloc);
  for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage) {
    if (!m_Programs[stage] || !m_Layouts[stage]) continue;
    // The array is shared between stages, so it must be emptied before the next stage's values are
    // appended, or that stage would read the previous one's data from the front.
    prepared.clear();
    const_cast<GpuProgramParameters*>(m_Layouts[stage])->PrepareValuesFromSheet(properties, prepared);
    m_Programs[stage]->PrepareForDraw(*m_Layouts[stage], prepared.data());
  }
}

bool GfxDeviceMetal::IsProgramStageBound(int32_t stage) const {
  return stage >= 0 && stage < kShaderStageCount && m_Programs[stage] != nullptr;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program) {
  if (!program) return;
  DeleteWithLabel(program, kMemGfxDevice);
  for (int stage = 0; stage < kShaderStageCount; ++stage)
    if (m_Programs[stage] == program) {
      m_Programs[stage] = nullptr;
      m_Layouts[stage] = nullptr;
    }
}

// --- Programs ------------------------------------------------------------------------------------

namespace {
// Checks the program class before the downcast, as only a Metal program has this layout type. The
// null returned otherwise makes the per-stage loops skip that stage.
const GpuProgramParameters* ParametersOf(const GpuProgram* program) {
  if (!program || program->GetProgramClass() != kGpuProgramClassMetal) return nullptr;
  return static_cast<const GpuProgramMetal*>(program)->GetParameters();
}
}  // namespace

void GfxDeviceMetal::SetShaders(GpuProgram* const programs[kShaderStageCount],
                                const ShaderSubProgram* const /*subPrograms*/[kShaderStageCount],
                                const uint8_t* const parameterBlocks[kShaderStageCount]) {
  // The "sub-programs" of a threadable device's call are the programs' parameter layouts.
  EnsureRenderPassMetal();
  // The ring block goes through fixed steps: begin, reserve a region for each stage, align, and
  // only then let the programs write. Writing before the sizes of both stages are known would use
  // regions that have not been settled yet. ApplyPendingState adds the object matrices and closes
  // the block.
  m_Ring.BeginBlock();
  for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage) {
    m_Programs[stage] = programs[stage];
    m_Layouts[stage] = ParametersOf(m_Programs[stage]);
    if (m_Programs[stage] && m_Layouts[stage] && !m_Layouts[stage]->GetConstantBuffers().empty())
      m_Ring.Reserve(stage, uint32_t(m_Layouts[stage]->GetConstantBuffers()[0].byteSize));
  }
  m_Ring.Align(m_System);
  for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage)
    if (m_Programs[stage] && m_Layouts[stage])
      m_Programs[stage]->PrepareForDraw(*m_Layouts[stage], parameterBlocks[stage]);
}

// An assignment given by the caller wins. Otherwise the bound Metal vertex program's own inputs
// are used, provided it reads at least one; failing that, null goes to the base method.
void GfxDeviceMetal::BeginImmediateGeometry(int32_t primitiveType, const VertexInputAssignment* assignment) {
  const GpuProgram* vertex = m_Programs[kShaderStageVertex];
  if (!assignment && vertex && vertex->GetProgramClass() == kGpuProgramClassMetal) {
    const VertexInputAssignment* own = static_cast<const GpuProgramMetal*>(vertex)->GetInputs();
    if (own && own->inputMask != 0) assignment = own;
  }
  GfxDevice::BeginImmediateGeometry(primitiveType, assignment);
}

// --- Applying state and drawing ------------------------------------------------------------------

void GfxDeviceMetal::ApplyPendingState() {
  // Brings the world-view product up to date first, because the loop below derives several
  // matrices from it for both stages.
  if (m_MatrixDirty & 3) {
    m_WorldView = m_View * m_World;
    m_MatrixDirty &= ~3u;
  }
  EnsureRenderPassMetal();
  for (int stage = kShaderStageVertex; stage < kShaderStageCount; ++stage) {
    if (!m_Programs[stage] || !m_Layouts[stage]) continue;
    const ObjectMatrixParam* matrices = m_Layouts[stage]->GetObjectMatrixParams();
    SetObjectMatrixBinding(stage, matrices);
    // This is the region SetShaders reserved for the stage, and the matrix indices are byte
    // offsets into it. An index of -1 means the program does not use that matrix. Each write
    // copies 64 bytes, a 4x4 matrix of 4-byte floats.
    uint8_t* destination = m_Ring.StageMemory(stage);
    auto write = [&](int which, const Matrix4x4f& m) {
      if (matrices[which].index != -1) std::memcpy(destination + matrices[which].index, m.GetPtr(), 64);
    };
    // The index is tested here as well as inside write, so that the multiplication, and likewise
    // the inversions and transposes below, is not done for a program that has no use for it.
    if (matrices[kShaderMatObjectMVP].index != -1) write(kShaderMatObjectMVP, m_DeviceProjection * m_WorldView);
    write(kShaderMatObjectMV, m_WorldView);
    write(kShaderMatObject2World, m_World);
    if (matrices[kShaderMatWorld2Object].index != -1) {
      Matrix4x4f inverse;
      InvertAffineMatrix(m_World, inverse);
      write(kShaderMatWorld2Object, inverse);
    }
    if (matrices[kShaderMatObjectMVTranspose].index != -1) {
      Matrix4x4f transposed;
      Matrix4x4f::Transpose(m_WorldView, transposed);
      write(kShaderMatObjectMVTranspose, transposed);
    }
    // The inverse transpose keeps normals perpendicular to the surface under non-uniform scale,
    // where the plain world-view matrix would tilt them.
    if (matrices[kShaderMatObjectMVInverseTranspose].index != -1) {
      Matrix4x4f inverse, transposed;
      InvertAffineMatrix(m_WorldView, inverse);
      Matrix4x4f::Transpose(inverse, transposed);
      write(kShaderMatObjectMVInverseTranspose, transposed);
    }
    // Constants take buffer index 0 in both stages, which is why vertex streams are bound from
    // index 1 upward.
    if (stage == kShaderStageVertex)
      m_Encoder->setVertexBuffer(m_Ring.CurrentBuffer(), m_Ring.blockStart + m_Ring.regionOffsets[kShaderStageVertex],
                                 0);
    else
      m_Encoder->setFragmentBuffer(m_Ring.CurrentBuffer(),
                                   m_Ring.blockStart + m_Ring.regionOffsets[kShaderStageFragment], 0);
  }
  // Comes after both stages have written their matrices and bound their regions, since those
  // offsets are taken from the start of the block that is still current.
  m_Ring.CloseBlock(m_System);
}

namespace {

MTLPrimitiveType PrimitiveTypeOf(int32_t topology) {
  switch (topology) {
    case kPrimitiveTriangleStrip: return MTLPrimitiveTypeTriangleStrip;
    case kPrimitiveLines: return MTLPrimitiveTypeLine;
    case kPrimitiveLineStrip: return MTLPrimitiveTypeLineStrip;
    case kPrimitivePoints: return MTLPrimitiveTypePoint;
    default: return MTLPrimitiveTypeTriangle;  // triangles, and quads drawn as triangles
  }
}

// Gives the count used for statistics. Eight quad vertices make 4 triangles, and a strip of 7
// vertices makes 5. The strip cases check the size first because n is unsigned: with 0 vertices, n
// - 2 would wrap to a huge number.
int32_t PrimitiveCountOf(int32_t topology, uint32_t n) {
  switch (topology) {
    case kPrimitiveTriangles: return int32_t(n / 3);
    case kPrimitiveTriangleStrip: return n >= 2 ? int32_t(n - 2) : 0;
    case kPrimitiveQuads: return int32_t(n / 4) * 2;
    case kPrimitiveLines: return int32_t(n / 2);
    case kPrimitiveLineStrip: return n >= 1 ? int32_t(n - 1) : 0;
    case kPrimitivePoints: return int32_t(n);
    default: return 0;
  }
}

// A null surface and one without storage are treated alike. Their formats stay 0 in the pipeline
// key, and depth and stencil count as absent.
bool IsDummy(const RenderSurfaceBase* surface) { return !surface || (surface->flags & kSurfaceNoStorage) != 0; }

}  // namespace

void GfxDeviceMetal::FillPipelineKey(MetalPipelineKey& key, const VertexDeclaration& declaration,
                                     const VertexInputAssignment& assignment, const VertexStreamSource* streams,
                                     int32_t streamCount, bool hasDepth, bool hasStencil) const {
  // Clears padding along with the fields, so two keys built from the same state match byte for
  // byte, and slots not filled below read as 0.
  std::memset(static_cast<void*>(&key), 0, sizeof key);
  key.vertexProgram = m_Programs[kShaderStageVertex];
  key.fragmentProgram = m_Programs[kShaderStageFragment];
  key.declaration = &declaration;
  key.blend = m_Blend;
  key.inputs = assignment;
  for (int32_t s = 0; s < streamCount && s < kMaxVertexStreams; ++s)
    key.strides[s] = streams[s].buffer ? uint8_t(streams[s].stride) : 0;
  // Target formats belong in the key because a Metal pipeline is compiled for particular
  // attachment formats and must match the pass it is used in.
  for (int32_t i = 0; i < m_Setup.colorCount && i < kMaxColorSurfaces; ++i) {
    const auto* color = static_cast<const RenderSurfaceMetal*>(m_Setup.color[i]);
    key.colorFormats[i] = !IsDummy(color) && color->texture ? uint64_t(color->texture->pixelFormat()) : 0;
  }
  const auto* depth = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
  if (!IsDummy(depth)) {
    key.depthFormat = depth->texture ? uint64_t(depth->texture->pixelFormat()) : 0;
    key.stencilFormat =
        !depth->colorSurface && depth->secondTexture ? uint64_t(depth->secondTexture->pixelFormat()) : 0;
  }
  // A surface recorded with 0 samples counts as 1, the lowest sample count Metal accepts.
  key.sampleCount = m_Setup.color[0] ? uint32_t(std::max(m_Setup.color[0]->samples, 1)) : 1;
  key.depthWrite = hasDepth && m_Depth ? m_Depth->sourceState.depthWrite : 0;
  key.hasStencil = hasStencil;
  const VertexChannelLayout& layout = declaration.GetLayout();
  for (int input = 0; input < 16; ++input) {
    // Looks at the generic inputs the vertex program reads. If one has no channel (0xFF), a
    // channel out of range, or a channel the declaration leaves empty, the draw must also bind the
    // default vertex buffer.
    if (!(assignment.inputMask & (1u << (kVertexInputGeneric0 + input)))) continue;
    const uint8_t channel = assignment.inputChannels[kVertexInputGeneric0 + input];
    if (channel == 0xFF || channel >= kShaderChannelCount || layout.channels[channel].dimension == 0)
      key.defaultInput = 1;
  }
}

// Needs an open encoder and a non-null m_Raster, which DrawFromBuffers checks. It combines the
// raster state with the device-wide overrides: forced culling, winding, bias and wireframe.
void GfxDeviceMetal::ApplyRasterState() {
  m_RasterDirty = false;
  const int32_t cull = GetForcedCullMode() != kCullUnknown ? GetForcedCullMode() : m_Raster->sourceState.cullMode;
  m_Encoder->setCullMode(cull == kCullFront ? MTLCullModeFront : cull == kCullBack ? MTLCullModeBack : MTLCullModeNone);
  // Front faces are clockwise when nothing is inverted: true == false gives false. One inversion,
  // whether mirrored, user or projection flip, switches to counter-clockwise, and a second
  // switches back. With culling off the winding is fixed to clockwise.
  const bool counterClockwise =
      cull != kCullOff && ((m_MirroredWinding == GetUserInvertedWinding()) == GetProjectionFlipY());
  m_Encoder->setFrontFacingWinding(counterClockwise ? MTLWindingCounterClockwise : MTLWindingClockwise);
  // State bias and global bias add up, so a state bias of 1 with a global bias of 2 gives 3. The
  // final 0 means the bias is not clamped.
  m_Encoder->setDepthBias(float(m_Raster->sourceState.depthBias) + GetGlobalDepthBias(),
                          m_Raster->sourceState.slopeScaledDepthBias + GetGlobalSlopeDepthBias(), 0.0f);
  m_Encoder->setTriangleFillMode(m_Wireframe ? MTLTriangleFillModeLines : MTLTriangleFillModeFill);
}

// Returns a shared index buffer that holds the triangle pattern for consecutive quads, growing it
// when needed. The limit follows from the index size: 16384 quads of 4 vertices use 65536
// vertices, exactly what 16 bits can address. Callers must accept null.
MTLBuffer* GfxDeviceMetal::QuadIndexBuffer(uint32_t quads) {
  if (quads > 16384) return nullptr;  // 16-bit indices
  if (m_QuadIndices && m_QuadIndexCapacity >= quads) return m_QuadIndices;
  // Capacity doubles from 256, so a request for 300 quads allocates 512. Doubling reaches 16384
  // exactly, so rounding up cannot exceed the 16-bit limit.
  uint32_t capacity = 256;
  while (capacity < quads) capacity *= 2;
  dynamic_array<uint16_t> pattern(size_t(capacity) * 6, kMemTempAlloc);
  WriteQuadIndexPattern(pattern.data(), capacity);
  MTLRelease(m_QuadIndices);  // a command buffer in flight keeps its own reference
  m_QuadIndices = m_System->newBufferWithBytes(pattern.data(), pattern.size() * 2, 0);
  m_QuadIndexCapacity = capacity;
  return m_QuadIndices;
}

// Finds the pipeline, applies pending state, then encodes the ranges one by one. State is compared
// with what the encoder was last given, so an unchanged value is not sent again. Indices are taken
// as 16-bit, and a missing index buffer selects the unindexed path.
void GfxDeviceMetal::DrawFromBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                     const VertexInputAssignment& assignment) {
  if (!declaration) return;
  streamCount = std::min<int32_t>(streamCount, kMaxVertexStreams);
  const auto* depth = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
  const bool hasDepth = !IsDummy(depth) && depth->texture;
  const bool hasStencil = !IsDummy(depth) && !depth->colorSurface && depth->secondTexture;
  MetalPipelineKey key;
  FillPipelineKey(key, *declaration, assignment, streams, streamCount, hasDepth, hasStencil);
  MTLRenderPipelineState* pipeline = GetOrCreatePipelineStateMetal(key);
  // Runs even if the pipeline is missing, so the constant block opened by SetShaders is still
  // closed. It also makes sure an encoder exists before anything below uses m_Encoder.
  ApplyPendingState();
  if (!pipeline) {
    // A pipeline that could not be made draws nothing (Metal would fault on a draw without one).
    if (m_FailedPipelinesLogged.insert(key).second)
      ErrorString("Metal: a draw was skipped because its pipeline state could not be created");
    return;
  }
  if (pipeline != m_CurrentPipeline) {
    m_Encoder->setRenderPipelineState(pipeline);
    m_CurrentPipeline = pipeline;
  }
  if (m_DepthStencilDirty) {
    m_DepthStencilDirty = false;
    MetalDepthStencilKey dsKey;
    // The key is cleared for the same reason as the pipeline key: no stray padding bytes may tell
    // equal keys apart.
    std::memset(&dsKey, 0, sizeof dsKey);
    dsKey.depth = m_Depth;
    dsKey.stencil = m_Stencil;
    dsKey.flipY = GetProjectionFlipY();
    dsKey.hasDepth = hasDepth;
    dsKey.hasStencil = hasStencil;
    MTLDepthStencilState* state = GetOrCreateDepthStencilStateMetal(dsKey);
    if (hasDepth) m_Encoder->setDepthStencilState(state);
    m_Encoder->setStencilReferenceValue(uint32_t(m_StencilRef));
  }
  // If no raster state has been set, the dirty flag stays on and the work is left to the first
  // draw that has one.
  if (m_RasterDirty && m_Raster) ApplyRasterState();
  // Replays the remembered textures after the encoder has changed, because BindTextures skips a
  // texture it believes is still bound. IDs -1 and 0 are treated as nothing to bind.
  if (m_TexturesDirty) {
    for (int stage = 0; stage < kShaderStageCount; ++stage)
      for (int unit = 0; unit < 32; ++unit)
        if (m_TextureBindings[stage][unit] != -1 && m_TextureBindings[stage][unit] != 0)
          BindTextureAndSamplerMetal(stage, unit, unit, m_TextureBindings[stage][unit]);
    m_TexturesDirty = false;
  }
  GfxDeviceStats& stats = GetFrameStats();
  stats.AddDeviceDraw();
  auto* indices = static_cast<BufferMetal*>(indexBuffer);
  for (int32_t r = 0; r < rangeCount; ++r) {
    const DrawBuffersRange& range = ranges[r];
    // The base vertex is applied by moving the stream offsets, not through the draw call, so
    // streams are rebound only when it differs from the previous range. With base vertex 100 and
    // stride 32, the offset is 3200 bytes.
    if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex) {
      for (int32_t s = 0; s < streamCount; ++s) {
        auto* stream = static_cast<BufferMetal*>(streams[s].buffer);
        MTLBuffer* buffer = stream ? stream->Current() : nullptr;
        const int64_t offset = int64_t(range.baseVertex) * streams[s].stride;
        if (buffer == m_BoundBuffers[s] && offset == m_BoundOffsets[s]) continue;
        m_Encoder->setVertexBuffer(buffer, uint64_t(offset), uint64_t(s + 1));
        m_BoundBuffers[s] = buffer;
        m_BoundOffsets[s] = offset;
      }
    }
    if (key.defaultInput) m_Encoder->setVertexBuffer(m_DefaultVertexData, 0, 5);
    const MTLPrimitiveType type = PrimitiveTypeOf(range.topology);
    if (m_RasterizerDiscard) {
      // Under rasterizer discard the range is counted but not encoded.
    } else if (range.topology == kPrimitiveQuads) {
      // Metal has no quads: each quad is two triangles in the device core's index order.
      if (indices && indices->Current()) {
        // Expands the caller's quad indices on the CPU: four indices a, b, c, d become a, b, c and
        // a, c, d. Leftover indices are dropped, so 10 indices give 2 quads and 12 output indices.
        const uint32_t quads = range.indexCount / 4;
        const uint16_t* source = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(indices->Current()->contents()) + range.firstIndexByte);
        dynamic_array<uint16_t> expanded(size_t(quads) * 6, kMemTempAlloc);
        for (uint32_t q = 0; q < quads; ++q) {
          const uint16_t* v = source + q * 4;
          uint16_t* out = expanded.data() + q * 6;
          out[0] = v[0], out[1] = v[1], out[2] = v[2], out[3] = v[0], out[4] = v[2], out[5] = v[3];
        }
        if (quads) {
          // The temporary buffer is autoreleased here, and the command buffer that uses it keeps
          // it alive until the GPU has finished.
          MTLBuffer* temporary = MTLAutorelease(m_System->newBufferWithBytes(expanded.data(), expanded.size() * 2, 0));
          m_Encoder->drawIndexedPrimitives(type, quads * 6, MTLIndexTypeUInt16, temporary, 0);
        }
      } else if (MTLBuffer* pattern = QuadIndexBuffer(range.vertexCount / 4)) {
        // Unindexed quads start within the shared pattern at 12 bytes per quad, six 2-byte
        // indices. A first vertex of 8 means quad 2 and byte offset 24. The pattern has no entry
        // point in the middle of a quad, hence the multiple of 4.
        if (range.firstVertex % 4 == 0 && range.vertexCount >= 4)
          m_Encoder->drawIndexedPrimitives(type, (range.vertexCount / 4) * 6, MTLIndexTypeUInt16, pattern,
                                           (range.firstVertex / 4) * 12);
      }
    } else if (indices && indices->Current()) {
      m_Encoder->drawIndexedPrimitives(type, range.indexCount, MTLIndexTypeUInt16, indices->Current(),
                                       range.firstIndexByte);
    } else {
      m_Encoder->drawPrimitives(type, range.firstVertex, range.vertexCount);
    }
    // Counts from indices when an index buffer was passed and from vertices otherwise. Ranges are
    // counted one by one, but the batch is recorded once per call, with the first range's numbers.
    const int32_t primitives = PrimitiveCountOf(range.topology, indices ? range.indexCount : range.vertexCount);
    stats.AddRangeDraw(primitives, int32_t(range.vertexCount));
    if (r == 0) stats.AddBatch(primitives, int32_t(range.vertexCount), 1);
  }
}

// --- Render targets ------------------------------------------------------------------------------

void GfxDeviceMetal::BindRenderTargets(const RenderTargetSetup& setup) {
  // Flags and load/store codes do not count: an equal binding keeps the pass.
  const bool same = std::memcmp(setup.color, m_Setup.color, sizeof setup.color) == 0 && setup.depth == m_Setup.depth &&
                    setup.colorCount == m_Setup.colorCount && setup.mipLevel == m_Setup.mipLevel &&
                    setup.cubemapFace == m_Setup.cubemapFace && setup.reserved0 == m_Setup.reserved0;
  // Returning here avoids ending the pass and starting another, which on tile-based GPUs means
  // storing and reloading the targets.
  if (same) return;
  GetFrameStats().AddRenderTargetChange();
  // The cache is dropped before the new targets are set, because encoder state from the old pass
  // does not carry over to the next one.
  ForgetCachedState();
  SetRenderTargetsMetal(setup);
}

RenderSurfaceBase* GfxDeviceMetal::GetBoundColorSurface(int32_t index) const {
  return index >= 0 && index < kMaxColorSurfaces ? m_Setup.color[index] : nullptr;
}

// Tells the next pass on this surface that it need not load the old pixels. A handle without an
// object is ignored.
void GfxDeviceMetal::MarkSurfaceContentsUnneeded(RenderSurfaceHandle& surface) {
  if (surface.object) surface.object->loadAction = kSurfaceLoadDontCare;
}

// Copies the platform's current surfaces into the device's own two records, so pointers to those
// records stay valid while the textures behind them change from frame to frame.
void GfxDeviceMetal::SetScreenSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth) {
  auto copy = [](RenderSurfaceMetal& into, const RenderSurfaceBase* from, bool colorSurface) {
    MTLTexture* texture = nullptr;
    MTLTexture* second = nullptr;
    if (from) {
      const auto* metal = static_cast<const RenderSurfaceMetal*>(from);
      // The new textures are retained before the old ones are released. If both are the same
      // object, releasing first could destroy it while it is still needed.
      texture = MTLRetain(metal->texture);
      second = MTLRetain(metal->secondTexture);
      static_cast<RenderSurfaceBase&>(into) = *from;
    }
    MTLRelease(into.texture);
    MTLRelease(into.secondTexture);
    into.texture = texture;
    into.secondTexture = second;
    // Set again after the base copy, which has just overwritten these fields with the source's
    // values.
    into.colorSurface = colorSurface;
    into.backBuffer = 1;
  };
  copy(m_ScreenColor, color, true);
  copy(m_ScreenDepth, depth, false);
}

// --- Frames --------------------------------------------------------------------------------------

void GfxDeviceMetal::BeginFrame() {
  // The platform frame is started and the screen surfaces fetched once per frame number, so a
  // second BeginFrame within the same frame keeps the surfaces it already has.
  if (m_ScreenSurfaceFrame != GetFrameNumber()) {
    MetalPlatform::StartMainFrameRendering();
    SetScreenSurfaces(MetalPlatform::GetMainDisplayColorBuffer(), MetalPlatform::GetMainDisplayDepthBuffer());
    m_ScreenSurfaceFrame = GetFrameNumber();
  }
  SetInsideFrame(true);
  EnsureMetalCommandBuffer();
}

// Ends the current pass, so no further draw joins it, reports the statistics, and forgets encoder
// state so that the next draw sends everything afresh.
void GfxDeviceMetal::PresentBackBuffer() {
  EndRenderPassMetal();
  // The platform's report builds the frame statistics record from this device's statistics and
  // the player's frame timing and hands it to the application delegate.
  EngineReportFrameStats();
  ForgetCachedState();
}

// Blocks until the last committed command buffer has completed. Commands still being encoded are
// not waited for, and with nothing committed it returns at once.
void GfxDeviceMetal::WaitForGpuIdle() {
  if (m_LastCommitted) m_LastCommitted->waitUntilCompleted();
}

void* GfxDeviceMetal::GetNativeDevicePointer() const { return m_System; }

// The extra retain and autorelease mean the caller gets a pointer it need not release, valid at
// least until the surrounding autorelease pool drains. To keep it longer, the caller must retain
// it.
void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture) const {
  const MetalTextureRecord* record = FindTextureRecord(texture);
  return record && record->texture ? MTLAutorelease(MTLRetain(record->texture)) : nullptr;
}

// The dynamic buffer is given a reference to this device and depends on it, so the destructor
// deletes it while the device is still whole.
DynamicVBO* GfxDeviceMetal::CreateDynamicVBO() {
  return NewWithLabel<GenericDynamicVBO>(kMemGfxDevice, *this, int32_t(kGfxBufferUsageStream), 4194304u, 65536u);
}

// --- Labels --------------------------------------------------------------------------------------

void GfxDeviceMetal::SetTextureDebugLabel(TextureID texture, const char* label) {
  // An unknown texture or a record without a Metal texture is ignored, and a null label clears the
  // name. The surface and buffer versions below treat a null label the same way.
  if (MetalTextureRecord* record = FindTextureRecord(texture))
    if (record->texture) record->texture->setLabel(label ? label : "");
}

void GfxDeviceMetal::SetSurfaceDebugLabel(RenderSurfaceBase* surface, const char* label) {
  if (IsDummy(surface)) return;
  auto* metal = static_cast<RenderSurfaceMetal*>(surface);
  if (metal->texture) metal->texture->setLabel(label ? label : "");
  if (metal->secondTexture) metal->secondTexture->setLabel(label ? label : "");
}

// Names the Metal buffer that is current at the time of the call; the label is not stored here for
// any buffer that may replace it.
void GfxDeviceMetal::SetBufferDebugLabel(GfxBuffer* buffer, const char* label) {
  if (auto* metal = static_cast<BufferMetal*>(buffer))
    if (metal->Current()) metal->Current()->setLabel(label ? label : "");
}

// The class check guards the downcast, so programs of another class are left alone. Unlike the
// other label methods, a null label is passed on as it is.
void GfxDeviceMetal::SetProgramDebugLabel(GpuProgram* program, const char* label) {
  if (program && program->GetProgramClass() == kGpuProgramClassMetal)
    static_cast<GpuProgramMetal*>(program)->SetLabel(label);
}
