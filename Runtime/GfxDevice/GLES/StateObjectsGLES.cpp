/*
 * Keeps one shared object per distinct blend, depth, stencil and raster description and uses them
 * to avoid redundant GL calls. A setter settles which object applies, swapping in an interned
 * variant where the target or global settings call for it, compares it with the pointer in
 * DeviceStateGLES and sends GL what differs. That record must therefore match the real GL state,
 * so ResetCurrentStates belongs after a GL reset and before the next setter.
 */
#include "Runtime/GfxDevice/GLES/StateObjectsGLES.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// Calls make only when the description is not in the map yet. Keys are compared byte by byte, so
// 0.0f and -0.0f yield two objects; equal pointers mean equal state, while different pointers may
// still hold equal values, which is why the setters go on to compare fields.
template <class Map, class Description, class Make>
auto* Intern(Map& map, const Description& description, Make make) {
  auto found = map.find(description);
  if (found != map.end()) return static_cast<const typename Map::mapped_type>(found->second);
  auto* object = make();
  map.emplace(description, object);
  return static_cast<const typename Map::mapped_type>(object);
}

// The maps own their objects, so pointers held in a DeviceStateGLES are dangling once this has
// run.
template <class Map>
void FreeAll(Map& map) {
  for (auto& entry : map) DeleteWithLabel(entry.second, kMemGfxDevice);
  map.clear();
}

// Factors one and zero for both colour and alpha count as plain replacement, for which blending is
// switched off.
bool Blends(const GfxBlendState& s) {
  return !(s.srcBlend == kBlendOne && s.dstBlend == kBlendZero && s.srcBlendAlpha == kBlendOne &&
           s.dstBlendAlpha == kBlendZero);
}

}  // namespace

StateObjectsGLES::StateObjectsGLES(ApiGLES& api) : m_Api(api) {
  GfxDepthState depth;
  depth.depthWrite = 0;
  depth.depthFunc = kFuncDisabled;
  m_DefaultDepth = InternDepth(depth);
  GfxBlendState blend;
  // Two ways to leave the target's colour unchanged: blending with source * 0 + destination * 1,
  // or an empty write mask. The capability flag decides which one the device uses.
  if (api.GLES().defaultBlendKeepsDestination) {
    blend.srcBlend = blend.srcBlendAlpha = kBlendZero;
    blend.dstBlend = blend.dstBlendAlpha = kBlendOne;
  } else {
    blend.renderTargetWriteMask = 0;
  }
  m_DefaultBlend = InternBlend(blend);
}

StateObjectsGLES::~StateObjectsGLES() {
  FreeAll(m_BlendSet.map);
  FreeAll(m_DepthSet.map);
  FreeAll(m_StencilSet.map);
  FreeAll(m_RasterSet.map);
}

const DeviceBlendStateGLES* StateObjectsGLES::InternBlend(const GfxBlendState& state) {
  return Intern(m_BlendSet.map, state,
                [&] { return NewWithLabel<DeviceBlendStateGLES>(kMemGfxDevice, TranslateBlendState(state)); });
}

const DeviceDepthStateGLES* StateObjectsGLES::InternDepth(const GfxDepthState& state) {
  return Intern(m_DepthSet.map, state, [&] {
    auto* object = NewWithLabel<DeviceDepthStateGLES>(kMemGfxDevice);
    object->sourceState = state;
    // A depthFunc above 8, say 12, reads entry 8, so the table is never indexed past it.
    object->glFunction = static_cast<uint16_t>(GLESTables::kCompareFunction[state.depthFunc < 9 ? state.depthFunc : 8]);
    return object;
  });
}

const DeviceStencilStateGLES* StateObjectsGLES::InternStencil(const GfxStencilState& state) {
  return Intern(m_StencilSet.map, state,
                [&] { return NewWithLabel<DeviceStencilStateGLES>(kMemGfxDevice, TranslateStencilState(state)); });
}

const DeviceRasterStateGLES* StateObjectsGLES::InternRaster(const GfxRasterState& state) {
  return Intern(m_RasterSet.map, state, [&] {
    auto* object = NewWithLabel<DeviceRasterStateGLES>(kMemGfxDevice);
    object->sourceState = state;
    return object;
  });
}

// Only the record changes here; no GL call is made. The states chosen must be the ones GL really
// has at this point, or later setters would skip calls that are needed.
void StateObjectsGLES::ResetCurrentStates(DeviceStateGLES& state) {
  state.depthState = m_DefaultDepth;
  state.blendState = InternBlend(GfxBlendState());
  state.stencilState = InternStencil(GfxStencilState());
  GfxRasterState raster;
  raster.cullMode = kCullBack;
  state.rasterState = InternRaster(raster);
}

void StateObjectsGLES::SetBlend(DeviceStateGLES& state, const DeviceBlendState* blendState, bool placeholderColor) {
  if (!blendState) return;
  const auto* blend = static_cast<const DeviceBlendStateGLES*>(blendState);
  // A target without colour storage gets a copy of the state with an empty mask. In the opposite
  // case, an empty mask on a real target, the whole state is replaced by the default blend,
  // including its alpha-to-mask setting.
  if (placeholderColor && blend->sourceState.renderTargetWriteMask != 0) {
    GfxBlendState masked = blend->sourceState;
    masked.renderTargetWriteMask = 0;
    blend = InternBlend(masked);
  } else if (!placeholderColor && blend->sourceState.renderTargetWriteMask == 0) {
    blend = m_DefaultBlend;
  }
  const DeviceBlendStateGLES* old = state.blendState;
  if (blend == old) return;
  const GfxBlendState& to = blend->sourceState;
  // 0xFF matches no four-bit mask, so the first state is sent in full. Bits 8, 4, 2 and 1 are red,
  // green, blue and alpha: mask 14 writes colour but not alpha.
  const uint8_t oldMask = old ? old->sourceState.renderTargetWriteMask : 0xFF;
  if (to.renderTargetWriteMask != oldMask)
    m_Api.gl.glColorMask((to.renderTargetWriteMask & 8) != 0, (to.renderTargetWriteMask & 4) != 0,
                         (to.renderTargetWriteMask & 2) != 0, (to.renderTargetWriteMask & 1) != 0);
  const bool oldBlends = old && Blends(old->sourceState);
  if (Blends(to)) {
    if (!oldBlends) m_Api.Enable(kGLCapBlend);
    // Factors and equation of a non-blending state were never sent to GL, so after one they are
    // sent again even if the recorded values look the same.
    if (!oldBlends || old->srcColor != blend->srcColor || old->dstColor != blend->dstColor ||
        old->srcAlpha != blend->srcAlpha || old->dstAlpha != blend->dstAlpha)
      m_Api.gl.glBlendFuncSeparate(blend->srcColor, blend->dstColor, blend->srcAlpha, blend->dstAlpha);
    if (!oldBlends || old->colorEquation != blend->colorEquation || old->alphaEquation != blend->alphaEquation) {
      const GpuCapabilities& caps = m_Api.Caps();
      // Advanced equations take the single-equation call, the others the separate one. Where the
      // needed capability is absent nothing is sent and GL keeps its previous equation.
      if (blend->equationKind & 2) {
        if (caps.hasBlendAdvanced) m_Api.gl.glBlendEquation(blend->colorEquation);
      } else if (!(blend->equationKind & 1) || caps.hasBlendMinMax) {
        m_Api.gl.glBlendEquationSeparate(blend->colorEquation, blend->alphaEquation);
      }
    }
  } else if (oldBlends) {
    m_Api.Disable(kGLCapBlend);
  }
  m_Api.SetCapability(kGLCapSampleAlphaToCoverage, to.alphaToMask != 0);
  state.blendState = blend;
}

void StateObjectsGLES::SetDepth(DeviceStateGLES& state, const DeviceDepthState* depthState, bool targetHasDepth) {
  const auto* depth =
      targetHasDepth && depthState ? static_cast<const DeviceDepthStateGLES*>(depthState) : m_DefaultDepth;
  const auto* old = static_cast<const DeviceDepthStateGLES*>(state.depthState);
  if (depth == old) return;
  const GfxDepthState& to = depth->sourceState;
  // With no previous state, 0xFF stands for an unknown value that differs from real ones, so both
  // function and write mask are sent.
  const uint8_t oldFunction = old ? old->sourceState.depthFunc : 0xFF;
  const uint8_t oldWrite = old ? old->sourceState.depthWrite : 0xFF;
  if (to.depthFunc != oldFunction) {
    if (to.depthFunc != kFuncDisabled) {
      if (oldFunction == kFuncDisabled || !old) m_Api.Enable(kGLCapDepthTest);
      m_Api.gl.glDepthFunc(depth->glFunction);
    } else {
      m_Api.Disable(kGLCapDepthTest);
    }
  }
  if (to.depthWrite != oldWrite) m_Api.gl.glDepthMask(to.depthWrite ? GL_TRUE : GL_FALSE);
  state.depthState = depth;
}

void StateObjectsGLES::SetStencil(DeviceStateGLES& state, const DeviceStencilState* stencilState, int reference) {
  const auto* stencil = static_cast<const DeviceStencilStateGLES*>(stencilState);
  // The reference is not part of the interned object, so it is compared separately; a null state
  // leaves both as they were.
  if (!stencil || (stencil == state.stencilState && reference == state.stencilReference)) return;
  m_Api.SetStencilState(stencil, reference);
  state.stencilState = stencil;
  state.stencilReference = reference;
}

void StateObjectsGLES::SetRaster(DeviceStateGLES& state, const DeviceRasterState* rasterState, float biasFactor,
                                 float biasUnits, int forcedCullMode) {
  if (!rasterState) return;
  const DeviceRasterState* raster = rasterState;
  // The bias goes into a copy, since interned objects are shared. Units are cut to whole numbers,
  // so 1.5 adds 1, and each new combination adds an object that stays until the destructor.
  if (biasFactor != 0.0f || biasUnits != 0.0f) {
    GfxRasterState biased = raster->sourceState;
    biased.depthBias += static_cast<int32_t>(biasUnits);
    biased.slopeScaledDepthBias += biasFactor;
    raster = InternRaster(biased);
  }
  // Works on the biased result, so a forced cull mode keeps the global bias.
  if (forcedCullMode != -1 && raster->sourceState.cullMode != forcedCullMode) {
    GfxRasterState forced = raster->sourceState;
    forced.cullMode = forcedCullMode;
    raster = InternRaster(forced);
  }
  const DeviceRasterState* old = state.rasterState;
  if (raster == old) return;
  const GfxRasterState& to = raster->sourceState;
  if (!old || old->sourceState.cullMode != to.cullMode) m_Api.SetCullMode(to.cullMode);
  if (!old || old->sourceState.depthBias != to.depthBias ||
      old->sourceState.slopeScaledDepthBias != to.slopeScaledDepthBias) {
    // The slope factor is the first argument and the constant units the second. The capability is
    // on only while at least one of them is not zero.
    m_Api.gl.glPolygonOffset(to.slopeScaledDepthBias, static_cast<float>(to.depthBias));
    m_Api.SetCapability(kGLCapPolygonOffsetFill, to.depthBias != 0 || to.slopeScaledDepthBias != 0.0f);
  }
  state.rasterState = raster;
}

// Two inversions cancel out, so both flags set give the same winding as neither. No previous value
// is kept, and GL is called each time.
void ApplyFrontFaceGLES(ApiGLES& api, bool invertedWinding, bool mirroredWinding) {
  api.gl.glFrontFace(invertedWinding == mirroredWinding ? GL_CW : GL_CCW);
}
