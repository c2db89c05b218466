// The built-in shader property names of the terrain, grass (detail) and tree renderers,
// registered before main so that each has a fast property id when shaders that use them load.
// The renderers themselves are not part of this build; only the names are.

#include <cstddef>
#include <cstdint>

#include "Runtime/ShaderValues/FastPropertyName.h"

namespace {

template <size_t N>
struct PropertyNameGroup {
  int32_t ids[N];
  explicit PropertyNameGroup(const char* const (&names)[N]) {
    for (size_t i = 0; i < N; ++i) {
      ids[i] = -1;
      FastPropertyName::Init(ids[i], names[i]);
    }
  }
};

constexpr const char* kGrassNames[] = {"_Cutoff",          "_MainTex",    "_maxDistanceSqr", "_CameraPosition",
                                       "_WaveAndDistance", "_WavingTint", "_CameraRight",    "_CameraUp"};
constexpr const char* kSplatNames[] = {
    "_Control",   "_SpecColor",   "_Shininess",   "_Smoothness",  "_SpecularTex", "_MetallicTex", "_Splat0",
    "_Splat1",    "_Splat2",      "_Splat3",      "_Normal0",     "_Normal1",     "_Normal2",     "_Normal3",
    "_Specular0", "_Specular1",   "_Specular2",   "_Specular3",   "_Metallic0",   "_Metallic1",   "_Metallic2",
    "_Metallic3", "_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3", "_MainTex"};
constexpr const char* kTreeWindNames[] = {"_Wind", "_WindQuality", "_WindEnabled"};
constexpr const char* kTreeWindSecondNames[] = {"_WindQuality"};
constexpr const char* kTreeLightingNames[] = {
    "_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1", "_TerrainTreeLightDirections2",
    "_TerrainTreeLightDirections3", "_TerrainTreeLightColors0",     "_TerrainTreeLightColors1",
    "_TerrainTreeLightColors2",     "_TerrainTreeLightColors3",     "_TreeBillboardCameraRight",
    "_TreeBillboardCameraUp",       "_TreeBillboardCameraFront",    "_TreeBillboardCameraPos",
    "_TreeBillboardDistances"};

// One static initialiser per group, in this order.
PropertyNameGroup s_GrassNames(kGrassNames);
PropertyNameGroup s_SplatNames(kSplatNames);
PropertyNameGroup s_TreeWindNames(kTreeWindNames);
PropertyNameGroup s_TreeWindSecondNames(kTreeWindSecondNames);
PropertyNameGroup s_TreeLightingNames(kTreeLightingNames);

}  // namespace

/// Referenced by the text module so that a static link keeps this unit's initialisers.
void RegisterTerrainShaderPropertyNames() {}
