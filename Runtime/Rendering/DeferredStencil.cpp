/*
 * Packs facts about objects and lights into eight stencil bits and builds the states that write
 * and test them. The culling masks of the lights give the mask of excluded layers, that mask gives
 * the layer-to-bit map, and the map then serves both sides: the base reference written per object
 * and the exclusion bits tested per light. Both sides must use the same map, or a light would test
 * another layer's bit.
 */
#include "Runtime/Rendering/DeferredStencil.h"

uint32_t GetLightExcludedLayerMask(const uint32_t* cullingMasks, int32_t count) {
  uint32_t all = 0xFFFFFFFFu;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    if (cullingMasks[i] == 0) continue;
    all &= cullingMasks[i];
    any = true;
  }
  // Masks 0xFFFFFFFF and 0xFFFFFEFF AND to 0xFFFFFEFF, so the result is 0x100: layer 8 is left out
  // by some light.
  return any ? ~all : 0u;
}

void BuildLightLayerStencilMap(uint32_t excludedLayerMask, LightLayerStencilMap& out) {
  out.excludedLayerMask = excludedLayerMask;
  out.layerCount = 0;
  for (int layer = 0; layer < 32; ++layer) {
    out.bitOfLayer[layer] = -1;
    if (!(excludedLayerMask & (1u << layer))) continue;
    // With layers 8 and 10 excluded, layer 8 gets bit 3 and layer 10 gets bit 2. Past the fourth
    // layer the entry stays -1.
    if (out.layerCount < 4) out.bitOfLayer[layer] = int8_t(3 - out.layerCount);
    ++out.layerCount;
  }
}

uint32_t GetLightStencilExclusionBits(const LightLayerStencilMap& map, uint32_t lightCullingMask) {
  uint32_t bits = 0;
  for (int layer = 0; layer < 32; ++layer) {
    if (lightCullingMask & (1u << layer)) continue;
    if (map.bitOfLayer[layer] >= 0) bits |= 1u << map.bitOfLayer[layer];
  }
  return bits;
}

uint32_t ComputeBaseStencilRef(const StencilObjectFacts& facts, const LightLayerStencilMap& map,
                               uint32_t globalStencilBits) {
  uint32_t ref = 0x80;
  if (!facts.bakedLightmap && !facts.usesLightProbesOrGI) ref |= 0x40;
  if (facts.beyondShadowDistance) ref |= 0x20;
  // The layer's own entry: a layer past 31 has none.
  if (facts.layer < 32 && map.bitOfLayer[facts.layer] >= 0) ref |= 1u << map.bitOfLayer[facts.layer];
  // An unlightmapped object without probes or GI, near the camera, on a layer mapped to bit 3
  // gives 0x80 | 0x40 | 0x08 = 0xC8.
  return ref | globalStencilBits;
}

GfxStencilState MakeBaseStencilState() {
  GfxStencilState s;
  s.stencilEnable = 1;
  s.readMask = 0xFF;
  // 0xEF leaves out bit 0x10, so drawing geometry does not touch the light volume mark.
  s.writeMask = 0xEF;
  s.stencilFuncFront = s.stencilFuncBack = kFuncAlways;
  s.stencilPassOpFront = s.stencilPassOpBack = kStencilOpReplace;
  s.stencilFailOpFront = s.stencilFailOpBack = kStencilOpKeep;
  s.stencilZFailOpFront = s.stencilZFailOpBack = kStencilOpKeep;
  return s;
}

namespace {
void SetBothFaces(GfxStencilState& s, uint8_t func, uint8_t pass, uint8_t fail, uint8_t zfail) {
  s.stencilFuncFront = s.stencilFuncBack = func;
  s.stencilPassOpFront = s.stencilPassOpBack = pass;
  s.stencilFailOpFront = s.stencilFailOpBack = fail;
  s.stencilZFailOpFront = s.stencilZFailOpBack = zfail;
}
}  // namespace

LightPassStencil MakeLightPassStencil(int32_t bakeMode, int32_t passIndex, uint32_t exclusionBits, bool volumeMarked) {
  LightPassStencil out;
  GfxStencilState& s = out.state;
  s.stencilEnable = 1;
  // The exclusion bits enter the read mask but not the reference, so Equal fails on a pixel that
  // has one of them set.
  uint32_t readMask = (bakeMode == kLightPassMixed ? 0xC0u : 0x80u) | exclusionBits;
  uint32_t reference = (bakeMode == kLightPassMixed || (bakeMode == kLightPassBaked && passIndex == 0)) ? 0xC0u : 0x80u;
  if (volumeMarked) {
    readMask |= 0x10;
    reference |= 0x10;
    s.writeMask = 0x10;
    SetBothFaces(s, kFuncEqual, kStencilOpZero, kStencilOpZero, kStencilOpZero);
  } else {
    s.writeMask = 0xFF;
    SetBothFaces(s, kFuncEqual, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep);
  }
  s.readMask = uint8_t(readMask);
  out.reference = reference;
  return out;
}

LightPassStencil MakeLightVolumeMarkStencil(uint32_t exclusionBits) {
  LightPassStencil out;
  GfxStencilState& s = out.state;
  s.stencilEnable = 1;
  s.readMask = 0xFF;
  s.writeMask = 0x10;
  // Invert toggles the mark at each fragment that fails the depth test, so two such fragments on a
  // pixel cancel out.
  SetBothFaces(s, exclusionBits ? kFuncNotEqual : kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpInvert);
  out.reference = exclusionBits ? (exclusionBits | 0xC0u) : 0u;
  return out;
}
