#pragma once
// Device-level operations shared by the render loop, the materials and the device client:
// clearing the current target correctly when the viewport covers only part of it, drawing a
// full-viewport textured quad, binding surfaces that are not render textures, and packing the
// per-stage parameter blocks that a threadable device takes when shaders are set.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ColorRGBAf;
class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
struct RenderSurfaceBase;
struct VertexInputAssignment;

/// The built-in clear shader: 8 passes, pass (clear flags AND 7) clears what the flags select.
/// The shader subsystem installs its own; a small GLSL one serves until then (ClearShaderGLSL.h).
class ClearShader {
 public:
  virtual ~ClearShader();
  /// Passes of the active subshader.
  virtual int32_t GetActivePassCount() const = 0;
  /// Applies the pass with the property sheet and gives the vertex inputs immediate geometry
  /// needs (null: the device's default); false when the pass cannot be applied on the device.
  virtual bool ApplyPass(GfxDevice& device, int32_t pass, const ShaderPropertySheet* properties,
                         const VertexInputAssignment*& inputs) = 0;
};
/// The installed clear shader, or null; the caller keeps ownership.
ClearShader* GetClearShader();
void SetClearShader(ClearShader* shader);

/// Clears the parts of the current target the flags select (1 colour, 2 depth, 4 stencil): one
/// device clear when it honours the viewport or the viewport covers the target, else the quad.
void GraphicsHelperClear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                         const ShaderPropertySheet* properties);
/// Clears the viewport by drawing a quad with the clear shader (nothing without one of 8 passes).
void ClearTargetWithQuad(uint32_t clearFlags, const ColorRGBAf& color, const ShaderPropertySheet* properties);
/// One quad over the viewport with texture coordinates up to (u, v); flip puts v at the bottom.
void DrawTexturedQuad(GfxDevice& device, const VertexInputAssignment* pass, bool flip, float u, float v);
/// Binds surfaces that are not render textures, taking over their pending load and store
/// actions; no viewport, resolve or projection flip.
void BindRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors,
                                   RenderSurfaceBase* depth, int32_t mipLevel, int32_t cubeFace, uint32_t flags);

/// Moves the surface's pending load and store actions into a setup's slot (the load becomes
/// "contents not needed" with discard) and resets them on the surface; nothing for none.
void TakePendingSurfaceActions(RenderSurfaceBase* surface, bool discard, uint8_t& loadAction, uint8_t& storeAction);

namespace GraphicsHelper {
/// One stage's program and its parameter layout.
struct StageProgram {
  GpuProgram* program = nullptr;
  GpuProgramParameters* parameters = nullptr;
};
/// Fills one parameter block per stage at the end of `buffer` for the threadable device's
/// set-shaders operation; stages without a program get no program, layout or data.
void SetShadersPrepare(dynamic_array<uint8_t>& buffer, GpuProgram* programs[kShaderStageCount],
                       const GpuProgramParameters* layouts[kShaderStageCount], const uint8_t* data[kShaderStageCount],
                       const StageProgram stages[kShaderStageCount], const ShaderPropertySheet* properties,
                       const ShaderPropertySheet* extraData);
}  // namespace GraphicsHelper
