#pragma once
// Change detection of the real-time GI inputs: a 128-bit hash per realtime-GI light and one
// for the environment (ambient mode, colours, skybox material and sun), chained through
// SpookyHash, plus the gathering of the lights that take part in realtime GI, and the kit
// light record a light converts to. Main thread.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Math/Vector4f.h"

class Light;
class Material;
class Matrix4x4f;

/// Each float as the 32-bit integer (x * 1000 + 0.5) truncated, hashed from seeds 0, 0.
Hash128 ComputeRoundedFloatsHash(const float* values, int32_t count);
/// Appends every non-persistent, enabled light on an active game object whose lightmapping
/// bits lie inside the mask (an area light counts as 2; no bits always qualify). The count added.
int32_t CollectGILights(dynamic_array<Light*>& lights, uint32_t lightmappingMask);
Hash128 ComputeGILightHash(const Light& light);
/// Over the saved properties in any order, the GI flags and the keywords; 0, 0 for none.
Hash128 ComputeMaterialGIHash(const Material* material);
/// 0, 0 when there is no environment (no render settings or intensity <= 0).
Hash128 ComputeEnvironmentHash();

/// The kit's light record, as the engine fills it for the kit's three light kinds.
struct GIKitLightRecord {
  /// 0 spot, 1 point, 2 directional.
  int32_t kind = 0;
  Vector4f position{0, 0, 0, 1};
  Vector4f direction{0, 0, 0, 0};
  Vector4f colour{0, 0, 0, 0};
  int32_t marker = 0;
  float range = 0.0f;
  float angle = 0.0f;
  float secondAngle = 0.0f;
  const float* falloffTable = nullptr;
  Hash128 hash;
  uint8_t flags[2] = {0, 1};
};

/// Engine light type to kit kind (-1: none): spot 0, directional 2, point 1.
int32_t GetKitLightKind(int32_t lightType);
/// r, g, b x intensity x bounce intensity made linear; a scaled, not converted.
Vector4f ComputeKitLightColour(const Light& light);
/// (0, 0, 0, 0) for a point light, else the light's forward axis with w = 0.
Vector4f ComputeKitLightDirection(const Light& light);
/// False when the bounce intensity is 0 or the type has no kit kind.
bool FillKitLightRecord(const Hash128& hash, const Light& light, const float* falloffTable, GIKitLightRecord& record);
/// The falloff table: the kit's default with entries 0-14 replaced for the engine's curve.
void InitializeEnlightenLightFalloffTable(float table[16]);
