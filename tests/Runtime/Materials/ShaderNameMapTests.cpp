/*
 * Checks the table from legacy to current shader names, and a map from instance ids to names whose
 * ids belong to no live shader.
 */
#include <gtest/gtest.h>

#include "Runtime/Materials/ShaderNameMap.h"

TEST(ShaderNameMap, LegacyNamesMapExactly) {
  EXPECT_STREQ(MapLegacyShaderName("Diffuse"), "Legacy Shaders/Diffuse");
  // One leading space is accepted, but case still counts, so " diffuse" below finds nothing.
  EXPECT_STREQ(MapLegacyShaderName(" Diffuse"), "Legacy Shaders/Diffuse");
  EXPECT_STREQ(MapLegacyShaderName("RenderFX/Skybox"), "Skybox/6 Sided");
  EXPECT_STREQ(MapLegacyShaderName("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"),
               "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
  EXPECT_EQ(MapLegacyShaderName(" diffuse"), nullptr);
  EXPECT_EQ(MapLegacyShaderName("Standard"), nullptr);
}

TEST(ShaderNameMap, UnresolvableEntriesAreSkippedAndDuplicateIdsDropped) {
  ShaderNameMap map;
  map.Add(123456, "Gone");
  map.Add(123456, "Other");
  // The id keeps its first name in the map, but the lookup by name yields no shader.
  map.Rebuild();
  ASSERT_EQ(map.GetObjectToName().size(), 1u);
  EXPECT_EQ(map.GetObjectToName().at(123456), "Gone");
  EXPECT_EQ(map.FindByNameInMap("Gone"), nullptr);
  EXPECT_EQ(map.FindShader("Diffuse"), nullptr);
}
