#pragma once
// The texture units, program binding and current state objects of the OpenGL ES device's
// state record, with the operations that bind through them.

#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLESIncludes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
class ContextStatesGLES;
class GLESDeviceServices;
struct DeviceBlendStateGLES;
struct DeviceStencilStateGLES;

/// Sampler kinds of texture bindings: 0 point clamp, 1 bilinear clamp, 2 point repeat,
/// 3 bilinear repeat, 4 none (the texture's own sampling).
constexpr int kSamplerKindCount = 4;
constexpr int kSamplerKindNone = 4;

/// Dirty bits of the transform matrices.
enum DeviceMatrixDirtyGLES : uint32_t {
  kWorldMatrixDirty = 1,
  kViewMatrixDirty = 2,
  kProjectionMatrixDirty = 4,
  kAllMatricesDirty = 7,
};

struct DeviceTextureUnitGLES {
  GLuint texture = 0xFFFFFFFFu;
  int32_t samplerKind = kSamplerKindNone;
  int32_t dimension = 0;
};

struct DeviceStateGLES {
  explicit DeviceStateGLES(ApiGLES& entryPoints) : api(&entryPoints) {}

  ApiGLES* api;
  uint32_t dirtyFlags = 0;
  DeviceTextureUnitGLES units[32];
  int activeUnit = -1;
  int unitsInUse = 0;
  GLuint defaultSamplers[kSamplerKindCount] = {0, 0, 0, 0};

  const void* boundProgram = nullptr;
  const void* boundParameters = nullptr;

  const DeviceDepthState* depthState = nullptr;
  const DeviceStencilStateGLES* stencilState = nullptr;
  const DeviceBlendStateGLES* blendState = nullptr;
  const DeviceRasterState* rasterState = nullptr;

  int32_t stencilReference = -1;
  uint8_t mirroredWinding = 0;
  uint8_t scissorEnabled = 0;
  uint8_t srgbWriteRequested = 0;
  int32_t srgbWriteApplied = -1;
  int32_t linearTarget = -1;
};

/// Binds a texture on a unit with a sampler kind (default sampler objects on contexts with
/// compute, created on first use); a unit already holding the texture costs nothing.
void BindTextureUnit(DeviceStateGLES& state, GLuint name, int dimension, int unit, int samplerKind);
/// Makes the program current (no GL call when it already is), sets the patch size of
/// tessellation programs and marks every matrix dirty.
void UseDeviceProgram(DeviceStateGLES& state, GLuint program, bool hasTessellation, int patchSize);
/// Forgets every cached binding, resets ApiGLES for the context and lets the services set the
/// current state objects.
void InitDeviceState(DeviceStateGLES& state, ContextStatesGLES* contextStates, GLESDeviceServices& services);
/// Deletes the four default sampler objects.
void DeleteDefaultSamplers(DeviceStateGLES& state);
