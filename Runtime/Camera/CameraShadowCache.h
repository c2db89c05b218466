#pragma once
// A camera's per-frame cache of shadow data by light: the forward and deferred paths look a
// light's shadow map up and insert it once rendered; after the camera renders, every cached
// shadow map goes back to the temporary pool and the cache empties.

#include <cstdint>
#include <map>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Memory/StlAllocator.h"

class Object;

/// A light's shadow map (a temporary render texture) and the values the paths shade with.
struct CachedShadowData {
  Object* shadowMap = nullptr;
  Matrix4x4f worldToShadow[4];
  Vector4f splitSpheres[4];
  Vector4f splitSquaredRadii{0, 0, 0, 0};
  Vector4f lightShadowData{0, 0, 0, 0};
  /// A directional light's cascades: their count and the five split distances, set again from
  /// here whenever the map is read (a cached map's receivers need them as much as a fresh one's).
  int32_t cascadeCount = 0;
  float splitDistances[5] = {0, 0, 0, 0, 0};
};

class CameraShadowCache final : public ShadowMapCache {
 public:
  /// The record of the light, or null.
  CachedShadowData* Find(int32_t lightInstanceID);
  /// Copies the record in when the light has none (an existing entry stays unchanged).
  void Insert(int32_t lightInstanceID, const CachedShadowData& data);
  size_t GetCount() const { return m_Entries.size(); }
  /// Returns every cached shadow map that is set to the temporary pool and empties the cache.
  void ReleaseAll() override;

 private:
  using Entries = std::map<int32_t, CachedShadowData, std::less<int32_t>,
                           StlAllocator<std::pair<const int32_t, CachedShadowData>, kMemShadow>>;
  Entries m_Entries;
};
