// Shader variant warm-up without a device: which pass each variant finds (the first subshader
// within the global maximum LOD with a pass of its light mode decides; grab passes and pass types
// above 11 are skipped), and a collection warms up only once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/ShaderVariantCollection.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"

namespace {

// Subshader 0 (LOD 200): a shadow caster. Subshader 1 (LOD 100): a forward-base pass, a grab
// pass tagged as vertex-lit, and an always pass.
#define VELTO_WARM_PROGRAMS "Program \"vp\" { SubProgram { \"v\" } } Program \"fp\" { SubProgram { \"f\" } }"
const char* const kWarmShader =
    "Shader \"Warm/Two\" {"
    " SubShader { LOD 200 Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " VELTO_WARM_PROGRAMS " } }"
    " SubShader { LOD 100"
    "  Pass { Tags { \"LightMode\" = \"ForwardBase\" } " VELTO_WARM_PROGRAMS " }"
    "  GrabPass { Tags { \"LightMode\" = \"Vertex\" } }"
    "  Pass { " VELTO_WARM_PROGRAMS " } } }";
#undef VELTO_WARM_PROGRAMS

struct Visit {
  int32_t subShader;
  int32_t passIndex;
  int32_t passType;
};

void Record(Shader& shader, int32_t subShaderIndex, Glintform::Pass& pass, const ShaderVariant& variant, DynamicVBO*,
            const DynamicVBOChunkHandle&, void* user) {
  const auto& passes = shader.GetLoadedShader()->subShaders[subShaderIndex]->passes;
  const int32_t index = int32_t(std::find(passes.begin(), passes.end(), &pass) - passes.begin());
  static_cast<std::vector<Visit>*>(user)->push_back({subShaderIndex, index, variant.passType});
}

class ShaderVariantCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Grab passes need render textures.
    GpuCapabilities& caps = GetGpuCapabilities();
    savedCaps = caps;
    caps.hasRenderTextures = true;
    caps.npotSupportRT = 1;
    shader = static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->SetScriptText(kWarmShader, std::strlen(kWarmShader)));
  }
  void TearDown() override {
    Glintform::SetGlobalMaximumLOD(INT32_MAX);
    if (shader) DestroyObject(shader);
    GetGpuCapabilities() = savedCaps;
  }
  std::vector<Visit> Walk(const std::vector<int32_t>& passTypes) {
    ShaderVariantCollection collection;
    for (int32_t type : passTypes) collection.shaders[shader->GetInstanceID()].push_back({ShaderKeywordSet(), type});
    collection.shaders[-999999].push_back({ShaderKeywordSet(), 0});  // a shader that does not resolve
    std::vector<Visit> visits;
    collection.ForEachVariantPass(&Record, nullptr, DynamicVBOChunkHandle(), &visits);
    return visits;
  }
  Shader* shader = nullptr;
  GpuCapabilities savedCaps;
};

TEST_F(ShaderVariantCollectionTest, EachVariantFindsThePassOfTheFirstSubshaderThatHasItsLightMode) {
  // Forward base only in subshader 1; the grab pass (vertex) is skipped and the walk goes on;
  // 12 is no pass type; the shadow caster is subshader 0's; always is subshader 1's third pass.
  const std::vector<Visit> visits = Walk({4, 1, 12, 8, 0});
  ASSERT_EQ(visits.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>{visits[0].subShader, visits[0].passIndex, visits[0].passType}),
            (std::vector<int32_t>{1, 0, 4}));
  EXPECT_EQ((std::vector<int32_t>{visits[1].subShader, visits[1].passIndex, visits[1].passType}),
            (std::vector<int32_t>{0, 0, 8}));
  EXPECT_EQ((std::vector<int32_t>{visits[2].subShader, visits[2].passIndex, visits[2].passType}),
            (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(ShaderVariantCollectionTest, SubshadersAboveTheGlobalMaximumLODAreNotLookedAt) {
  Glintform::SetGlobalMaximumLOD(150);
  const std::vector<Visit> visits = Walk({8, 4});
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].passType, 4);
}

TEST_F(ShaderVariantCollectionTest, ACollectionWarmsUpOnceAndAnEmptyOneCountsAsWarmedUp) {
  ShaderVariantCollection empty;
  empty.WarmUp();
  EXPECT_TRUE(empty.warmedUp);
  ShaderVariantCollection collection;
  collection.shaders[shader->GetInstanceID()].push_back({ShaderKeywordSet(), 4});
  collection.WarmUp();  // no device: nothing is drawn, the collection still counts as warmed up
  EXPECT_TRUE(collection.warmedUp);
}

}  // namespace
