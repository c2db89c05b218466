/*
 * Clears targets, draws a textured quad, binds plain surfaces and packs shader parameter blocks
 * through the graphics device. A clear goes straight to the device when that gives the right area,
 * and otherwise becomes a quad drawn with the installed clear shader. Surface binding moves each
 * surface's pending load and store actions into the setup, so they count for one bind.
 */
#include "Runtime/Textures/GraphicsHelper.h"

#include <cstring>

#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace {
ClearShader* s_ClearShader = nullptr;
constexpr int32_t kClearShaderPassCount = 8;
}  // namespace

ClearShader::~ClearShader() = default;

ClearShader* GetClearShader() { return s_ClearShader; }
void SetClearShader(ClearShader* shader) { s_ClearShader = shader; }

void GraphicsHelperClear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                         const ShaderPropertySheet* properties) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  const RectInt viewport = device->GetViewport();
  const RectInt whole{0, 0, device->GetCurrentTargetWidth(), device->GetCurrentTargetHeight()};
  // With a 100x100 viewport in a 200x200 target, the device clear is used only if it honours the
  // viewport; otherwise it would wipe pixels outside, so the quad is drawn.
  if (GetGpuCapabilities().hasViewportClear || viewport == whole) {
    device->Clear(clearFlags, color, depth, stencil);
    return;
  }
  ClearTargetWithQuad(clearFlags, color, properties);
}

void ClearTargetWithQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderPropertySheet* properties) {
  GfxDevice* device = GetMainGfxDevice();
  ClearShader* shader = GetClearShader();
  // The masked flags serve directly as the pass index, so a shader with another pass count could
  // not be indexed this way. Flags 5, colour and stencil, select pass 5.
  if (!device || !shader || shader->GetActivePassCount() != kClearShaderPassCount) return;
  const VertexInputAssignment* pass = nullptr;
  if (!shader->ApplyPass(*device, int32_t(clearFlags & kGfxClearAll), properties, pass)) return;

  // Wireframe would draw only the quad's edges, so it is switched off for the draw and put back
  // afterwards.
  const bool wireframe = device->GetWireframe();
  device->SetWireframe(false);
  {
    // The braces end this object's life right after the quad, before the wireframe state is put
    // back.
    DeviceMatrixState matrices(*device);
    SetUnitSquareOrthoProjection(0, *device, -1.0f, 100.0f);
    device->BeginImmediateGeometry(kPrimitiveQuads, pass);
    device->SetImmediateColor(color.r, color.g, color.b, color.a);
    // The projection spans -1 to 100 in depth and looks along negative z, so z = -100 lies on the
    // far plane.
    device->AddImmediateVertex(0.0f, 0.0f, -100.0f);
    device->AddImmediateVertex(0.0f, 1.0f, -100.0f);
    device->AddImmediateVertex(1.0f, 1.0f, -100.0f);
    device->AddImmediateVertex(1.0f, 0.0f, -100.0f);
    device->EndImmediateGeometry();
  }
  device->SetWireframe(wireframe);
}

void DrawTexturedQuad(GfxDevice& device, const VertexInputAssignment* pass, bool flip, float u, float v) {
  // With v = 1 the bottom edge gets 0 and the top 1; flip swaps them, turning the image upside
  // down without moving a vertex.
  const float lower = flip ? v : 0.0f;
  const float upper = flip ? 0.0f : v;
  device.BeginImmediateGeometry(kPrimitiveQuads, pass);
  device.SetImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
  device.SetImmediateTexCoordAllUnits(0.0f, lower, 0.0f);
  device.AddImmediateVertex(0.0f, 0.0f, 0.1f);
  device.SetImmediateTexCoordAllUnits(0.0f, upper, 0.0f);
  device.AddImmediateVertex(0.0f, 1.0f, 0.1f);
  device.SetImmediateTexCoordAllUnits(u, upper, 0.0f);
  device.AddImmediateVertex(1.0f, 1.0f, 0.1f);
  device.SetImmediateTexCoordAllUnits(u, lower, 0.0f);
  device.AddImmediateVertex(1.0f, 0.0f, 0.1f);
  device.EndImmediateGeometry();
}

void TakePendingSurfaceActions(RenderSurfaceBase* surface, bool discard, uint8_t& loadAction, uint8_t& storeAction) {
  if (!surface) return;
  loadAction = discard ? uint8_t(kSurfaceLoadDontCare) : surface->loadAction;
  storeAction = surface->storeAction;
  // The reset makes the actions one-shot: binding the same surface again yields 0 for both unless
  // new ones were set.
  surface->loadAction = surface->storeAction = 0;
}

void BindRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors,
                                   RenderSurfaceBase* depth, int32_t mipLevel, int32_t cubeFace, uint32_t flags) {
  RenderTargetSetup setup;
  // Clearing the whole setup leaves colour slots past the count null with zero actions.
  std::memset(&setup, 0, sizeof(setup));
  // A negative count becomes 0 and a large one is cut to the size of the setup's colour arrays.
  setup.colorCount = count < 0 ? 0 : (count > kMaxColorSurfaces ? kMaxColorSurfaces : count);
  for (int32_t i = 0; i < setup.colorCount; ++i) {
    setup.color[i] = colors[i];
    TakePendingSurfaceActions(colors[i], false, setup.colorLoadAction[i], setup.colorStoreAction[i]);
  }
  setup.depth = depth;
  TakePendingSurfaceActions(depth, false, setup.depthLoadAction, setup.depthStoreAction);
  setup.mipLevel = mipLevel;
  setup.cubemapFace = cubeFace;
  setup.flags = flags;
  device.BindRenderTargets(setup);
}

// Works in two passes, because the buffer may move while it grows. The first appends each stage's
// block and notes its offset; the second turns offsets into pointers. If the buffer already holds
// 16 bytes and two stages add 32 and 48, their offsets are 16 and 48 and the buffer ends at 96
// bytes. The data pointers last only until the buffer is next resized.
void GraphicsHelper::SetShadersPrepare(dynamic_array<uint8_t>& buffer, GpuProgram* programs[kShaderStageCount],
                                       const GpuProgramParameters* layouts[kShaderStageCount],
                                       const uint8_t* data[kShaderStageCount],
                                       const StageProgram stages[kShaderStageCount],
                                       const ShaderPropertySheet* properties, const ShaderPropertySheet* extraData) {
  size_t offsets[kShaderStageCount] = {};
  dynamic_array<uint8_t> block(kMemTempAlloc);
  for (int32_t stage = 0; stage < kShaderStageCount; ++stage) {
    programs[stage] = nullptr;
    layouts[stage] = nullptr;
    data[stage] = nullptr;
    GpuProgramParameters* parameters = stages[stage].parameters;
    if (!stages[stage].program || !parameters) continue;
    // The layout has to be ready before its values are prepared.
    if (parameters->GetState() != GpuProgramParameters::kStateReady) parameters->MakeReady();
    offsets[stage] = buffer.size();
    parameters->PrepareValues(properties, extraData, block, nullptr, nullptr);
    buffer.resize_uninitialized(offsets[stage] + block.size(), true);
    if (!block.empty()) std::memcpy(buffer.data() + offsets[stage], block.data(), block.size());
    programs[stage] = stages[stage].program;
    layouts[stage] = parameters;
  }
  // Pointers only now: appending may have moved the buffer.
  for (int32_t stage = 0; stage < kShaderStageCount; ++stage)
    if (programs[stage]) data[stage] = buffer.data() + offsets[stage];
}
