// Depth and replacement passes over real shaders and materials: the packed sort key, which
// materials reach a depth pass (queue, shadow-caster pass, shadows-only renderers), which a
// replacement tag lets through, and the late objects of RenderDepthTextures.

#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/RenderDepthTextures.h"
#include "tests/Runtime/Rendering/Passes/PassesTestSupport.h"

namespace {

TEST(RenderPassKey, PacksSubShaderBatchDistanceAndMaterialNearerFirst) {
  const uint32_t key = MakeRenderPassKey(3, 0x1FF, -2.0f, 0x3E);
  EXPECT_EQ(key >> 27, 3u);
  EXPECT_EQ((key >> 19) & 0xFFu, 0xFFu) << "the low byte of the batch index";
  EXPECT_EQ((key >> 4) & 0x1Fu, 0x1Fu) << "bits 1-5 of the material id";
  EXPECT_EQ(key & 0xFu, 0u);
  EXPECT_LT(MakeRenderPassKey(0, 0, -1.0f, 2), MakeRenderPassKey(0, 0, -8.0f, 2)) << "nearer (in front) first";
  DepthPassElement a{MakeRenderPassKey(0, 0, -1.0f, 2), 0, 0, nullptr, 0, 0.0f};
  DepthPassElement b{MakeRenderPassKey(1, 0, -1.0f, 2), 0, 0, nullptr, 0, 0.0f};
  EXPECT_TRUE(a < b);
  ReplacementPassElement early{5, 0, 0, nullptr, 0, 0.0f, 1, 0};
  ReplacementPassElement late{1, 0, 0, nullptr, 0, 0.0f, 2, 0};
  ReplacementPassElement sameKeyHigherCanvas{5, 0, 0, nullptr, 0, 0.0f, 1, 9};
  EXPECT_TRUE(early < late) << "the global sort key first";
  EXPECT_TRUE(sameKeyHigherCanvas < early) << "canvas key descending";
}

class DepthPassTest : public PassesGLESTest {
 protected:
  void SetUp() override {
    PassesGLESTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    target = BoundTarget(kRTFormatRGBA8, 2);
    standard = MakeResourceShader("Standard.shader");
    transparent = MakeResourceShader("Unlit-Transparent.shader");
    ASSERT_TRUE(standard && transparent);
  }
  PassRenderer& AddRenderer(Material* material, float z = 5.0f) {
    Matrix4x4f world;
    world.SetTranslate(Vector3f(0, 0, z));
    renderers.emplace_back(std::make_unique<PassRenderer>(world));
    renderers.back()->materials.push_back(material ? material->GetInstanceID() : 0);
    return *renderers.back();
  }
  dynamic_array<VisibleNode> Visible() {
    dynamic_array<VisibleNode> nodes(kMemTempAlloc);
    for (auto& renderer : renderers) nodes.push_back(renderer->Visible());
    return nodes;
  }
  PassContext& Context() { return *GetSharedPassContext(); }

  RenderTexture* target = nullptr;
  Shader* standard = nullptr;
  Shader* transparent = nullptr;
  std::vector<std::unique_ptr<PassRenderer>> renderers;
};

TEST_F(DepthPassTest, OnlyQueuesUpTo2500WithAShadowCasterReachTheDepthPass) {
  struct Case {
    const char* what;
    int32_t queue;
    bool transparentShader;
    bool castsShadows;
    uint8_t castMode;
    bool drawn;
  };
  const Case cases[] = {
      {"opaque", -1, false, true, 1, true},
      {"custom queue 2500", 2500, false, true, 1, true},
      {"custom queue 2501", 2501, false, true, 1, false},
      {"a transparent shader (queue 3000, no caster)", -1, true, true, 1, false},
      {"a subshader not marked as casting shadows", -1, false, false, 1, false},
      {"a renderer in shadows-only mode", -1, false, true, 3, false},
  };
  Glintform::SubShader& sub = *standard->GetLoadedShader()->subShaders[0];
  for (const Case& c : cases) {
    renderers.clear();
    Material* material = MakeMaterial(c.transparentShader ? transparent : standard);
    material->SetCustomRenderQueue(c.queue);
    PassRenderer& renderer = AddRenderer(material);
    renderer.SetShadowCastingMode(c.castMode);
    sub.castsShadows = c.castsShadows;
    RenderDepthFromNodes(Visible(), ReplacementDescription(), false, Context());
    EXPECT_EQ(renderer.renders.size(), c.drawn ? 1u : 0u) << c.what;
  }
  sub.castsShadows = true;
}

TEST_F(DepthPassTest, NearerObjectsDrawFirstAfterTheSortJobs) {
  Material* material = MakeMaterial(standard);
  PassRenderer& far = AddRenderer(material, 9.0f);
  PassRenderer& near = AddRenderer(material, 4.0f);
  PassRenderer& middle = AddRenderer(material, 6.0f);
  PassRenderer::Order().clear();
  RenderDepthFromNodes(Visible(), ReplacementDescription(), false, Context());
  EXPECT_EQ(PassRenderer::Order(), (std::vector<const PassRenderer*>{&near, &middle, &far}));
}

TEST_F(DepthPassTest, TheReplacementTagChoosesWhichMaterialsDrawAndWithWhichSubshader) {
  Shader* replacement = MakeResourceShader("Camera-DepthNormalTexture.shader");
  ASSERT_NE(replacement, nullptr);
  PassRenderer& opaque = AddRenderer(MakeMaterial(standard), 4.0f);
  PassRenderer& see = AddRenderer(MakeMaterial(transparent), 6.0f);
  PassRenderer& empty = AddRenderer(nullptr, 8.0f);  // the default material: no shader's tag
  RenderReplacementFromNodes(Visible(), replacement, "RenderType", Context());
  EXPECT_EQ(opaque.renders.size(), 1u) << "Opaque matches the replacement's subshader";
  EXPECT_EQ(see.renders.size(), 0u) << "no subshader for Transparent";
  EXPECT_EQ(empty.renders.size(), 0u);
  // Without a tag every material draws with subshader 0 of the replacement.
  RenderReplacementFromNodes(Visible(), replacement, "", Context());
  EXPECT_EQ(opaque.renders.size(), 2u);
  EXPECT_EQ(see.renders.size(), 1u);
  EXPECT_EQ(empty.renders.size(), 1u);
}

TEST_F(DepthPassTest, LateObjectsReachTheDepthTexturesButNeverAboveQueue2500) {
  GameObject* gameObject = Make("Camera");
  auto* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
  camera->ResetToDefaults();
  camera->SetTargetTexture(RenderTextureReference(target->GetInstanceID()));
  camera->SetDepthTextureMode(3);
  GetCameraListManager()->SetCurrentCamera(camera);
  GpuCapabilities& caps = GetGpuCapabilities();
  const bool saved = caps.hasStencilInDepthTexture;
  caps.hasStencilInDepthTexture = true;

  Material* opaqueMaterial = MakeMaterial(standard);
  Material* lateMaterial = MakeMaterial(standard);
  lateMaterial->SetCustomRenderQueue(3000);
  PassRenderer& opaque = AddRenderer(opaqueMaterial);
  PassRenderer& late = AddRenderer(lateMaterial);
  dynamic_array<VisibleNode> nodes = Visible();
  RenderObjectDataList list(kMemTempAlloc);
  for (size_t i = 0; i < nodes.size(); ++i) {
    RenderObjectData& record = list.emplace_back();
    record.material = i == 0 ? opaqueMaterial : lateMaterial;
    record.queue = int16_t(record.material->GetRenderQueue());
    record.node = &nodes[i];
  }
  TempRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
  RenderTexture* depth = pool.Acquire(64, 64, 2, kRTFormatRGBA8, 0, 1, 1);
  RenderTexture* normals = pool.Acquire(64, 64, 0, kRTFormatRGBA8, 0, 1, 1);

  // After deferred shading only the depth-normals texture receives them; no depth-normals
  // shader is found here (no shader lookup), so nothing draws at all.
  RenderDepthTextures(*camera, depth, normals, list, ReplacementDescription(), false, true, true, Context());
  EXPECT_EQ(opaque.renders.size(), 0u);
  RenderDepthTextures(*camera, depth, normals, list, ReplacementDescription(), false, false, true, Context());
  EXPECT_EQ(opaque.renders.size(), 1u) << "the depth texture";
  EXPECT_EQ(late.renders.size(), 0u) << "queue 3000 never enters a depth pass";
  RenderDepthTextures(*camera, nullptr, normals, list, ReplacementDescription(), false, false, true, Context());
  EXPECT_EQ(opaque.renders.size(), 1u) << "nothing without a depth texture";
  caps.hasStencilInDepthTexture = saved;
  GetCameraListManager()->SetCurrentCamera(nullptr);
  camera->SetTargetTexture(RenderTextureReference());
}

}  // namespace
