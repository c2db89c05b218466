#pragma once
// The stencil classification shared by the light pre-pass and deferred shading. The base (or
// G-buffer) pass writes per-pixel bits: 0x80 geometry, 0x40 not lightmapped, 0x20 beyond the
// shadow distance, bits 3..0 the first four layers some light excludes; bit 0x10 marks light
// volumes during the light pass. The light passes then test those bits.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

/// The layers some light excludes and the stencil bit each of the first four gets.
struct LightLayerStencilMap {
  uint32_t excludedLayerMask = 0;
  /// Per layer the stencil bit (3, 2, 1, 0 in layer order), -1 for none.
  int8_t bitOfLayer[32];
  /// Every layer of the mask, also those past the fourth.
  int32_t layerCount = 0;
};

/// The inverted AND of the culling masks that are not 0; 0 when no mask is.
uint32_t GetLightExcludedLayerMask(const uint32_t* cullingMasks, int32_t count);
void BuildLightLayerStencilMap(uint32_t excludedLayerMask, LightLayerStencilMap& out);
/// The stencil bits of the layers the light's culling mask leaves out.
uint32_t GetLightStencilExclusionBits(const LightLayerStencilMap& map, uint32_t lightCullingMask);

/// What the base pass knows of an object for its stencil reference.
struct StencilObjectFacts {
  bool bakedLightmap = false;  // baked index below 0xFFFE
  bool usesLightProbesOrGI = false;
  bool beyondShadowDistance = false;
  uint32_t layer = 0;
};
/// The base pass's reference: 0x80, 0x40 unless lightmapped or probe/GI lit, 0x20 beyond the
/// shadow distance, the layer's bit (1 << bit), and the device's global bits.
uint32_t ComputeBaseStencilRef(const StencilObjectFacts& facts, const LightLayerStencilMap& map,
                               uint32_t globalStencilBits);
/// The base pass's state: compare Always, Replace on pass, read 0xFF, write 0xEF.
GfxStencilState MakeBaseStencilState();

/// Light bake modes as the light passes count them.
enum LightPassBakeMode : int32_t { kLightPassRealtime = 0, kLightPassMixed = 1, kLightPassBaked = 2 };

/// One light pass's stencil test and reference.
struct LightPassStencil {
  GfxStencilState state;
  uint32_t reference = 0;
};
/// Pass `passIndex` of a light: compare Equal against 0xC0 (mixed) or 0x80, the first pass of a
/// baked light reading 0xC0; `exclusionBits` join the read mask; after volume marking the
/// marking bit joins the test and is cleared (write mask 0x10, Zero on every outcome).
LightPassStencil MakeLightPassStencil(int32_t bakeMode, int32_t passIndex, uint32_t exclusionBits, bool volumeMarked);
/// The volume-marking state: NotEqual against (E | 0xC0) when E is non-zero, else Always;
/// depth-fail Invert on bit 0x10.
LightPassStencil MakeLightVolumeMarkStencil(uint32_t exclusionBits);
/// Passes a light draws: 2 for baked lights, else 1.
inline int32_t LightPassCount(int32_t bakeMode) { return bakeMode == kLightPassBaked ? 2 : 1; }
