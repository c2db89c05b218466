/*
 * Binds textures, sampler objects and programs for the device and skips GL work where the wanted
 * binding is already in place. Each operation reaches GL through the record's api pointer,
 * compares the request with what the record or ApiGLES holds, and then writes back what is bound.
 * InitDeviceState sets the record back to nothing known, so units are bound afresh afterwards, but
 * keeps the default samplers' names, which DeleteDefaultSamplers releases.
 */
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

// Kinds 0 and 2 point, 1 and 3 bilinear; 0 and 1 clamp, 2 and 3 repeat.
GLuint DefaultSampler(DeviceStateGLES& state, int kind) {
  // Kind 4 (none) gives sampler 0, which hands sampling back to the texture's own parameters.
  if (kind < 0 || kind >= kSamplerKindCount) return 0;
  if (state.defaultSamplers[kind] == 0) {
    int filter = (kind & 1) ? kTexFilterBilinear : kTexFilterNearest;
    int wrap = kind < 2 ? kTexWrapClamp : kTexWrapRepeat;
    state.defaultSamplers[kind] = CreateSamplerObject(*state.api, filter, wrap, 0);
  }
  return state.defaultSamplers[kind];
}

}  // namespace

void BindTextureUnit(DeviceStateGLES& state, GLuint name, int dimension, int unit, int samplerKind) {
  ApiGLES& api = *state.api;
  api.ActiveTexture(unit);
  state.activeUnit = unit;
  DeviceTextureUnitGLES& entry = state.units[unit];
  if (entry.samplerKind != samplerKind) {
    if (api.Caps().hasComputeShaders) api.BindSampler(unit, DefaultSampler(state, samplerKind));
    entry.samplerKind = samplerKind;
  }
  // A unit at or past the count has not been bound since InitDeviceState, so it binds without
  // asking ApiGLES. Binding unit 3 first makes the count 4, and units 0 to 2 are then compared.
  if (unit >= state.unitsInUse) {
    state.unitsInUse = unit + 1;
  } else if (api.GetBoundTexture(unit) == name && api.GetBoundTextureDimension(unit) == dimension) {
    entry.texture = name;
    entry.dimension = dimension;
    return;
  }
  api.BindTexture(name, dimension);
  entry.texture = name;
  entry.dimension = dimension;
}

void UseDeviceProgram(DeviceStateGLES& state, GLuint program, bool hasTessellation, int patchSize) {
  ApiGLES& api = *state.api;
  if (program != api.GetCurrentProgram()) {
    api.UseProgram(program, hasTessellation);
  } else if (api.GLES().rebindProgramWorkaround) {
    api.UseProgram(0, false);
    api.UseProgram(program, hasTessellation);
  }
  if (hasTessellation && api.Caps().hasTessellationShaders) api.SetPatchVertices(patchSize);
  state.dirtyFlags |= kAllMatricesDirty;
}

void InitDeviceState(DeviceStateGLES& state, ContextStatesGLES* contextStates, GLESDeviceServices& services) {
  for (DeviceTextureUnitGLES& unit : state.units) unit = DeviceTextureUnitGLES();
  state.activeUnit = -1;
  state.unitsInUse = 0;
  state.boundProgram = nullptr;
  state.boundParameters = nullptr;
  state.stencilReference = -1;
  state.mirroredWinding = 0;
  state.srgbWriteRequested = 0;
  state.srgbWriteApplied = -1;
  state.linearTarget = -1;
  state.api->ResetState(contextStates);
  services.ResetCurrentStates(state);
  state.scissorEnabled = 0;
}

void DeleteDefaultSamplers(DeviceStateGLES& state) {
  for (GLuint& sampler : state.defaultSamplers) {
    DeleteSamplerObject(*state.api, sampler);
    // Zero makes DefaultSampler create the object again on next use.
    sampler = 0;
  }
}
