#pragma once
// The interned render-state objects of the OpenGL ES device and the setters that apply them:
// each description becomes one immutable GL-level object for the life of the device, and a
// setter compares pointers first and then sends GL only the fields that changed.

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLESTranslation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ApiGLES;
struct DeviceStateGLES;

struct DeviceDepthStateGLES : DeviceDepthState {
  uint16_t glFunction = GL_ALWAYS;  // through the compare table; unused while the test is off
};
struct DeviceRasterStateGLES : DeviceRasterState {};

class StateObjectsGLES {
 public:
  explicit StateObjectsGLES(ApiGLES& api);
  ~StateObjectsGLES();
  StateObjectsGLES(const StateObjectsGLES&) = delete;
  StateObjectsGLES& operator=(const StateObjectsGLES&) = delete;

  /// The interned object equal to the description (created on first request).
  const DeviceBlendStateGLES* InternBlend(const GfxBlendState& state);
  const DeviceDepthStateGLES* InternDepth(const GfxDepthState& state);
  const DeviceStencilStateGLES* InternStencil(const GfxStencilState& state);
  const DeviceRasterStateGLES* InternRaster(const GfxRasterState& state);

  /// No depth test, no depth write.
  const DeviceDepthStateGLES* GetDefaultDepth() const { return m_DefaultDepth; }
  /// Writes no colour: an empty mask with blending off.
  const DeviceBlendStateGLES* GetDefaultBlend() const { return m_DefaultBlend; }

  /// The current states after a full GL reset: the default depth state, blending off with all
  /// channels written, stencil off, back-face culling without bias.
  void ResetCurrentStates(DeviceStateGLES& state);

  /// `placeholderColor`: the target's first colour surface has no storage, so no colour is
  /// written whatever the state says.
  void SetBlend(DeviceStateGLES& state, const DeviceBlendState* blend, bool placeholderColor);
  /// Without a depth surface the default depth state stands in.
  void SetDepth(DeviceStateGLES& state, const DeviceDepthState* depth, bool targetHasDepth);
  void SetStencil(DeviceStateGLES& state, const DeviceStencilState* stencil, int reference);
  /// The global depth bias is added and a forced cull mode (not -1) replaces the state's.
  void SetRaster(DeviceStateGLES& state, const DeviceRasterState* raster, float biasFactor, float biasUnits,
                 int forcedCullMode);

  size_t GetInternedCount() const {
    return m_BlendSet.map.size() + m_DepthSet.map.size() + m_StencilSet.map.size() + m_RasterSet.map.size();
  }

 private:
  template <class Description, class Object>
  struct Interned {
    struct Less {
      bool operator()(const Description& a, const Description& b) const {
        return std::memcmp(&a, &b, sizeof(Description)) < 0;
      }
    };
    std::map<Description, Object*, Less, StlAllocator<std::pair<const Description, Object*>, kMemGfxDevice>> map;
  };

  ApiGLES& m_Api;
  Interned<GfxBlendState, DeviceBlendStateGLES> m_BlendSet;
  Interned<GfxDepthState, DeviceDepthStateGLES> m_DepthSet;
  Interned<GfxStencilState, DeviceStencilStateGLES> m_StencilSet;
  Interned<GfxRasterState, DeviceRasterStateGLES> m_RasterSet;
  const DeviceDepthStateGLES* m_DefaultDepth = nullptr;
  const DeviceBlendStateGLES* m_DefaultBlend = nullptr;
};

/// glFrontFace(GL_CW) when the two flags are equal, else GL_CCW.
void ApplyFrontFaceGLES(ApiGLES& api, bool invertedWinding, bool mirroredWinding);
