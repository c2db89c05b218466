#pragma once
// Light halos: one record per light with a halo, drawn after the scene for the current camera
// as camera-facing glow discs. Geometry jobs write 21 strip vertices per visible halo straight
// into the dynamic vertex buffer (64 halos per job) and every halo of a camera is drawn with
// one call. Records change on the main thread; jobs read copies.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Vector3f.h"

struct HaloRecord {
  Vector3f position{0, 0, 0};
  Vector3f viewPosition{0, 0, 0};
  ColorRGBA32 color{0, 0, 0, 255};
  float size = 1.0f;
  int32_t handle = 0;
  uint32_t layerMask = 1;
};

/// A renderable of the camera list at queue 3000, after the opaque geometry.
class HaloManager final : public Renderable {
 public:
  static constexpr int32_t kHalosPerJob = 64;
  static constexpr int32_t kVerticesPerHalo = 21;
  static constexpr int32_t kRenderQueue = 3000;

  /// Creates the singleton and registers it with the camera list's renderables at queue 3000.
  static void StaticInitialize();
  /// Unregisters it, frees its records and clears the singleton.
  static void StaticDestroy();

  /// A new record; answers its handle (the last handle + 1, or 1).
  int32_t AddHalo();
  void UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask, float size);
  void DeleteHalo(int32_t handle);
  /// Draws the halos the current camera sees (nothing with a replacement shader).
  void Render(const CullResults& results, ShaderPropertySheet& globals) override;

  size_t GetHaloCount() const { return m_Halos.size(); }
  const HaloRecord& GetHalo(size_t index) const { return m_Halos[index]; }
  /// Jobs and vertices of the last draw (0 when nothing was drawn).
  int32_t GetLastJobCount() const { return m_LastJobCount; }
  uint32_t GetLastVertexCount() const { return m_LastVertexCount; }

 private:
  dynamic_array<HaloRecord> m_Halos = dynamic_array<HaloRecord>(kMemRenderer);
  int32_t m_Material = 0;
  int32_t m_LastJobCount = 0;
  uint32_t m_LastVertexCount = 0;
};

/// The singleton, null outside StaticInitialize .. StaticDestroy.
HaloManager* GetHaloManager();

/// Writes one halo's 21 vertices (view position and size in the record).
void WriteHaloVertices(const HaloRecord& halo, struct EffectVertex* out);
