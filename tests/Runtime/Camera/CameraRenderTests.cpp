/*
 * Drives a camera through culling, rendering, clearing, depth textures and cubemaps on a null
 * device and checks the traces this leaves. Recorder components write the messages they receive to
 * the Journal, while the script host and the service doubles write to RenderingCalls, which Calls
 * filters by prefix. A render goes through pre-cull, culling, the visible objects' messages,
 * pre-render, drawing and post-render, and most expectations are pieces of that sequence.
 * Services, hooks and capabilities are process-wide, so what a test swaps in has to be taken out
 * again by the test or by the teardown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <glm/glm.hpp>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

/// A camera and a renderer in front of it on their own GameObjects, each with a recorder of
/// the messages it receives, on the recording null device.
class CameraRenderTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // Culling runs on job-system workers, as in the player.
    CreateJobQueue();
    SetCameraScriptHost(&script);
    camera = MakeCamera("Camera");
    AddRecorder(camera->GetGameObject(), "cam");
    GameObject* rendererObject = Make("Renderer");
    // The owner component is where the renderer's OnWillRenderObject message arrives, which is how
    // "ren." entries get into the Journal.
    renderer.SetOwnerComponent(AddRecorder(*rendererObject, "ren"));
    services.registry.AddSceneRenderer(renderer, 1);
    // This one has no owner component, so only its render count can show that it was drawn.
    services.registry.AddSceneRenderer(hidden, 1);
    // Drops whatever the recorders logged while the objects were built, so an expected text begins
    // with the test's own first message.
    Journal().clear();
  }
  void TearDown() override {
    // The script host is a member of this fixture, so the global pointer to it is cleared before
    // it goes away. The job queue, which culling needs, is destroyed last.
    SetCameraScriptHost(nullptr);
    CameraTest::TearDown();
    DestroyJobQueue();
  }
  RecorderComponent* AddRecorder(GameObject& gameObject, const char* label) {
    auto* recorder =
        static_cast<RecorderComponent*>(AddComponentByClass(gameObject, RecorderComponent::kClassID, nullptr, nullptr));
    recorder->m_Label = label;
    return recorder;
  }
  // Keeps the order of the calls, so the result can be compared as a sequence. A longer prefix
  // such as "pool.Acquire Camera DepthTexture" picks out a single kind of call.
  std::vector<std::string> Calls(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& call : RenderingCalls())
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
  }

  NullDeviceScope device;
  RecordingCameraScriptHost script;
  Camera* camera = nullptr;
  SceneTestRenderer renderer{Vector3f(0, 0, 5)};
  SceneTestRenderer hidden{Vector3f(0, 0, -5)};
};

TEST_F(CameraRenderTest, StandaloneRenderSendsTheMessagesInOrderAndDrawsWhatIsVisible) {
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(JournalText(), "cam.OnPreCull ren.OnWillRenderObject cam.OnPreRender cam.OnPostRender");
  EXPECT_EQ(Calls("script."),
            (std::vector<std::string>{"script.FireOnPreCull", "script.FireOnPreRender", "script.FireOnPostRender"}));
  EXPECT_EQ(renderer.renderCount, 1);
  EXPECT_EQ(hidden.renderCount, 0);
  EXPECT_EQ(services.materials.pendingShaderChangePasses, 1) << "the shaders' queued changes, once the scene is drawn";
  EXPECT_FALSE(camera->IsRendering());
  EXPECT_FALSE(camera->IsCulling());
  // The render must close the device frame it opened, or the next one would start inside it.
  EXPECT_FALSE(device->IsInsideFrame());
}

TEST_F(CameraRenderTest, TheEngineRecordsStandaloneAndCullingHooksAreCalledInTheirPlaces) {
  // The standalone-render list first, with the camera; the culling hooks once the culling jobs
  // have written their output, before "OnWillRenderObject".
  void (*standalone)(Camera&) = [](Camera& c) { Journal().push_back(std::string("engine.standalone ") + c.GetName()); };
  // Both lambdas are kept in function pointers because Unregister has to be given the same pointer
  // as Register.
  void (*culling)(CullResults&, const CullingParameters&) = [](CullResults& results, const CullingParameters& p) {
    Journal().push_back("engine.culled " + std::to_string(results.surviving[kCullingSourceScene].size()) + " of " +
                        std::to_string(p.sources[kCullingSourceScene].count));
  };
  EngineCallbackLists& lists = GetEngineEventCallbacks();
  ASSERT_TRUE(lists.standaloneRender.Register(standalone));
  ASSERT_TRUE(lists.cullingHooks.Register(culling));
  camera->StandaloneRender(0, nullptr, "");
  // The lists are global; a hook left in them would add entries to the journals of later tests.
  lists.standaloneRender.Unregister(standalone);
  lists.cullingHooks.Unregister(culling);
  // "1 of 2" stands for the fixture's two scene renderers, of which the one behind the camera does
  // not survive culling.
  EXPECT_EQ(JournalText(),
            "engine.standalone Camera cam.OnPreCull engine.culled 1 of 2 ren.OnWillRenderObject cam.OnPreRender "
            "cam.OnPostRender");
}

TEST_F(CameraRenderTest, TheShaderTimeValuesAreRefreshedInTheDevicesBlockFirst) {
  // The callback is a lambda without captures and can only report through statics, which are reset
  // here because they outlive a run.
  static BuiltinShaderParamValues* block;
  static float time;
  block = nullptr;
  time = 0.0f;
  SetShaderTimeValuesFunc([](BuiltinShaderParamValues& values, float t) {
    block = &values;
    time = t;
    values.SetVectorParam(kShaderVecTime, Vector4f(0.1f, 2.0f, 4.0f, 6.0f));
  });
  camera->StandaloneRender(0, nullptr, "");
  SetShaderTimeValuesFunc(nullptr);
  // The addresses are compared, not the contents: the callback must write straight into the
  // device's block and not into a copy.
  EXPECT_EQ(block, &device->GetBuiltinParamValues());
  EXPECT_EQ(time, -1.0f) << "the time manager's current time";
  // The callback's value is still there after the render, so nothing later in the frame replaced
  // it.
  EXPECT_EQ(device->GetBuiltinParamValues().GetVectorParam(kShaderVecTime).y, 2.0f);
}

TEST_F(CameraRenderTest, AReplacementShaderSkipsThePreAndPostRenderMessages) {
  TestShader* shader = NewRenderingTestObject<TestShader>();
  camera->StandaloneRender(0, shader, "RenderType");
  // The first two messages belong to culling, which a replacement shader does not change; the two
  // that belong to drawing are dropped, although the renderer is still drawn.
  EXPECT_EQ(JournalText(), "cam.OnPreCull ren.OnWillRenderObject");
  EXPECT_EQ(Calls("script."), std::vector<std::string>{"script.FireOnPreCull"});
  EXPECT_EQ(renderer.renderCount, 1);
}

// The replacement tag is looked up in the tag registry, whose ids subshader and material tags
// hold, not in the keyword map (where a keyword of the same name has another number).
TEST_F(CameraRenderTest, ReplacementTagsAreTagRegistryIds) {
  TestShader* shader = NewRenderingTestObject<TestShader>();
  const int32_t keyword = services.materials.GetOrCreateShaderKeyword("RenderType");
  const int32_t tag = services.materials.GetShaderTagID("RenderType");
  // If both numbers were equal, the check below could not tell which of the two tables was used.
  ASSERT_NE(keyword, tag);
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"RenderType", tag}, {"", -1}};
  for (const auto& c : cases) {
    // New results for each case, so a tag left by the case before cannot pass for an answer; an
    // empty tag text gives -1.
    CullResults results;
    camera->CullWithReplacementShader(shader, c.text, results);
    EXPECT_EQ(results.replacementTag, c.expected) << c.text;
  }
}

// A standalone render that ends early (a device that cannot render the frame) still puts the
// saved state back: the camera that was current is current again.
TEST_F(CameraRenderTest, AStandaloneRenderEndedEarlyRestoresTheSavedState) {
  Camera* other = MakeCamera("Other");
  CameraListManager* list = GetCameraListManager();
  ASSERT_NE(list, nullptr);
  // Another camera is made current first, so that restoring it can be told apart from leaving the
  // rendering camera in place.
  list->SetCurrentCamera(other);
  struct Refusing : GfxDeviceNull {
    bool CanRenderFrame() const override { return false; }
  };
  GfxDevice* saved = GetMainGfxDevice();
  Refusing* refusing = NewWithLabel<Refusing>(kMemGfxDevice);
  SetMainGfxDevice(refusing);
  camera->StandaloneRender(0, nullptr, "");
  // The saved device goes back in before the refusing one is deleted, so the global pointer never
  // refers to freed memory.
  SetMainGfxDevice(saved);
  DeleteWithLabel(refusing, kMemGfxDevice);
  EXPECT_EQ(list->GetCurrentCamera(), other);
  // Shows that the render did stop early, without which the check above would prove little.
  EXPECT_EQ(renderer.renderCount, 0);
}

TEST_F(CameraRenderTest, WithoutAScriptHostOnlyTheObjectMessagesAreSent) {
  SetCameraScriptHost(nullptr);
  // After nullptr the getter still returns a usable host, one that reports scripting as
  // unavailable, so callers need no null check.
  EXPECT_FALSE(GetCameraScriptHost().IsScriptingAvailable());
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(JournalText(), "cam.OnPreCull ren.OnWillRenderObject cam.OnPreRender cam.OnPostRender");
  EXPECT_TRUE(Calls("script.").empty());
}

TEST_F(CameraRenderTest, ADisabledCameraStopsAfterPreCullUnlessCulledStandalone) {
  camera->SetEnabled(false);
  CullResults results;
  camera->CullWithDefaults(results);
  // Pre-cull is sent before the camera's enabled state ends the cull. The results stay invalid,
  // and Render does nothing with such results.
  EXPECT_EQ(JournalText(), "cam.OnPreCull");
  EXPECT_FALSE(results.isValid);

  Journal().clear();
  // The same camera is still disabled here; a standalone render goes through the whole sequence
  // regardless.
  camera->StandaloneRender(0, nullptr, "");
  EXPECT_EQ(JournalText(), "cam.OnPreCull ren.OnWillRenderObject cam.OnPreRender cam.OnPostRender");
}

// The visibility hook is a plain function without user data, so the camera reaches it through this
// pointer.
Camera* s_RecursionCamera = nullptr;
/// A renderer-type hook that culls the camera being culled again.
void CullAgain(BaseRenderer* const*, size_t, Camera&) {
  // The inner cull gets results of its own, so it cannot touch those the outer cull is filling.
  CullResults inner;
  s_RecursionCamera->CullWithDefaults(inner);
}

TEST_F(CameraRenderTest, RecursiveCullingAndRenderingLogAndDoNothing) {
  LogCapture log;
  script.action = [](CameraScriptEvent event, Camera& self) {
    // During post-render the camera still counts as rendering, which makes the nested Render call
    // recursive.
    if (event != kCameraFireOnPostRender) return;
    CullResults inner;
    // Marked valid by hand, so the refusal cannot be put down to results of an unfinished cull.
    inner.isValid = true;
    self.Render(inner, GetGlobalShaderProperties(), nullptr, 0);
  };
  s_RecursionCamera = camera;
  AddRendererVisibilityHook(3, &CullAgain);
  // Layer 0 and renderer type 3, the type the hook is registered for; it stands in view at z = 6
  // so that culling hands it to the hook.
  SceneTestRenderer typed(Vector3f(0, 0, 6), 0, 3);
  services.registry.AddSceneRenderer(typed);
  camera->StandaloneRender(0, nullptr, "");
  RemoveRendererVisibilityHook(3, &CullAgain);

  EXPECT_TRUE(log.Contains("Recursive culling with the same camera is not possible."));
  EXPECT_TRUE(
      log.Contains("Attempting to render from a camera that is currently rendering. Create a copy of the "
                   "camera (Camera.CopyFrom) if you wish to do this."));
  // A count of exactly 1 shows both sides: the outer render finished and the refused inner one
  // drew nothing.
  EXPECT_EQ(renderer.renderCount, 1);
  EXPECT_EQ(typed.renderCount, 1);
}

TEST_F(CameraRenderTest, ResultsOfNoCompletedCullRenderNothing) {
  CullResults results;
  // Fresh results are invalid until a cull completes, and Render leaves without sending even the
  // pre-render message.
  camera->Render(results, GetGlobalShaderProperties(), nullptr, 0);
  EXPECT_EQ(JournalText(), "");
  EXPECT_EQ(renderer.renderCount, 0);
}

TEST_F(CameraRenderTest, TheCullingMaskHidesRenderersOfOtherLayers) {
  SceneTestRenderer onLayer8(Vector3f(1, 0, 5), 8);
  services.registry.AddSceneRenderer(onLayer8);
  // The mask has one bit per layer, and this one clears bit 8 alone. The renderer on layer 8
  // stands well in view, so only the mask can hide it.
  camera->SetCullingMask(~(1u << 8));
  CullResults results;
  camera->CullWithDefaults(results);
  // These two stop the test on failure, because visibleNodes[0] is read next.
  ASSERT_TRUE(results.isValid);
  ASSERT_EQ(results.visibleNodes.size(), 1u);
  EXPECT_EQ(results.visibleNodes[0].renderer, &renderer);
  EXPECT_EQ(results.willRenderObjects.size(), 1u);
}

TEST_F(CameraRenderTest, PlanarLayerCullingUsesTheFarPlaneForLayersWithoutDistance) {
  // An entry of 0 means that the layer has no distance of its own; only layer 3 gets one.
  float distances[32] = {};
  distances[3] = 50.0f;
  camera->SetLayerCullDistances(distances);
  CullResults results;
  camera->CullWithDefaults(results);
  EXPECT_EQ(results.parameters.layerCullMode, kLayerCullPlanar);
  // The camera sits at the origin looking along +z: base distance 0.
  EXPECT_FLOAT_EQ(results.parameters.layerCullDistances[0], 1000.0f);
  // Layer 3 keeps its 50, while layer 0 falls back to the far plane at 1000.
  EXPECT_FLOAT_EQ(results.parameters.layerCullDistances[3], 50.0f);
  EXPECT_EQ(results.parameters.planeCount, 6);

  camera->SetLayerCullSpherical(true);
  CullResults spherical;
  camera->CullWithDefaults(spherical);
  EXPECT_EQ(spherical.parameters.layerCullMode, kLayerCullSpherical);
  // In spherical mode the 0 stays as it is and is not replaced by the far plane distance.
  EXPECT_FLOAT_EQ(spherical.parameters.layerCullDistances[0], 0.0f);
}

TEST_F(CameraRenderTest, ACullWithNothingVisibleSendsNoRendererMessage) {
  // No layer bit is set, so even the renderer straight ahead is left out and gets no message;
  // pre-cull is sent before the mask matters.
  camera->SetCullingMask(0);
  CullResults results;
  camera->CullWithDefaults(results);
  EXPECT_TRUE(results.visibleNodes.empty());
  EXPECT_EQ(JournalText(), "cam.OnPreCull");
}

TEST_F(CameraRenderTest, ShaderValuesOfTheDefaultProjectionAndAScreen) {
  services.camera.screenWidth = 1024;
  services.camera.screenHeight = 768;
  ShaderPropertySheet& globals = GetGlobalShaderProperties();
  camera->SetCameraShaderValues(globals, camera->GetRenderMatrices());
  const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  auto expectVector = [&](int index, Vector4f expected, float tolerance) {
    const Vector4f& v = values.GetVectorParam(index);
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    // The last two components get a tolerance 1000 times tighter, matching the depth parameters,
    // where they are the first two divided by the far plane distance of 1000.
    EXPECT_NEAR(v.z, expected.z, tolerance * 0.001f);
    EXPECT_NEAR(v.w, expected.w, tolerance * 0.001f);
  };
  // With near 0.3 and far 1000, far / near is 3333.333: x is 1 minus that, y is that, and z and w
  // are x and y divided by far.
  expectVector(kShaderVecZBufferParams, Vector4f(-3332.333f, 3333.333f, -3.332333f, 3.333333f), 0.01f);
  expectVector(kShaderVecProjectionParams, Vector4f(1.0f, 0.3f, 1000.0f, 0.001f), 0.0001f);
  // The last two are 1 + 1 / width and 1 + 1 / height: 1 + 1 / 1024 = 1.0009766 and 1 + 1 / 768 =
  // 1.0013021.
  expectVector(kShaderVecScreenParams, Vector4f(1024.0f, 768.0f, 1.0009766f, 1.0013021f), 0.0001f);
}

TEST(CameraClearBits, ClearModesClearTheirBuffers) {
  // The color-only answer is the full one masked with 1, so 7 gives 1 and 6 gives 0. Modes 0 and 5
  // lie outside the range 1 to 4 and clear everything, just like mode 1.
  const struct {
    uint32_t flags;
    uint32_t bits;
    uint32_t colorOnly;
  } kCases[] = {{1, 7, 1}, {2, 7, 1}, {3, 6, 0}, {4, 0, 0}, {5, 7, 1}, {0, 7, 1}};
  for (const auto& c : kCases) {
    EXPECT_EQ(GetCameraClearBits(c.flags, false), c.bits) << c.flags;
    EXPECT_EQ(GetCameraClearBits(c.flags, true), c.colorOnly) << c.flags;
  }
}

TEST_F(CameraRenderTest, ClearingNothingLeavesTheDeviceAlone) {
  camera->SetClearFlags(kCameraClearNothing);
  const uint32_t before = device->GetClearCount();
  // The statistics are emptied first, so the clear time read below can come only from this one
  // Clear call.
  device->ClearFrameStats();
  camera->Clear(false);
  EXPECT_EQ(device->GetClearCount(), before);
  EXPECT_EQ(device->GetFrameStats().GetFrameValues().clearTicks, 0u);  // no clear, no clear time
  camera->SetClearFlags(kCameraClearSolidColor);
  camera->Clear(false);
  EXPECT_EQ(device->GetClearCount(), before + 1);
}

/// Camera services that record the clears asked of the target side.
class ClearRecordingServices : public TestCameraServices {
 public:
  void ClearTarget(uint32_t bits, const ColorRGBAf& color, float depth, uint32_t stencil) override {
    // Of the color only green is logged, the one channel besides alpha that the test sets.
    // std::to_string prints six decimals for a float, hence "0.500000" in the expected text.
    RenderingCalls().push_back("services.ClearTarget " + std::to_string(bits) + " " + std::to_string(color.g) + " " +
                               std::to_string(depth) + " " + std::to_string(stencil));
  }
};

TEST_F(CameraRenderTest, ClearsGoThroughTheTargetSideAndLeaveNoScissor) {
  ClearRecordingServices clears;
  SetCameraServices(&clears);
  camera->SetClearFlags(kCameraClearDepth);
  camera->SetBackgroundColor(ColorRGBAf(0.0f, 0.5f, 0.0f, 1.0f));
  const uint32_t before = device->GetClearCount();
  camera->Clear(false);
  // The recording services are a local of this test, so the fixture's own go back in before it
  // ends.
  SetCameraServices(&services.camera);
  EXPECT_EQ(device->GetClearCount(), before);  // the target side clears, not the camera
  // A depth clear leaves the color bit out, which gives 6 instead of 7, yet the background color
  // is still passed along.
  EXPECT_EQ(Calls("services.ClearTarget"), std::vector<std::string>{"services.ClearTarget 6 0.500000 1.000000 0"});
  EXPECT_FALSE(device->IsScissorEnabled());
}

TEST(CubemapFaces, RotationsAreProperAndLookAlongTheAxes) {
  // Indexed by face number, in the order +X, -X, +Y, -Y, +Z, -Z.
  const glm::vec3 kLooks[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int face = 0; face < 6; ++face) {
    const glm::mat3 rotation(ToGlm(GetCubemapFaceRotation(face)));
    // A mirrored basis would give -1 here, and the look direction alone would not reveal it.
    EXPECT_NEAR(glm::determinant(rotation), 1.0f, 1e-6f) << face;
    // Camera space looks down -z; the world direction is the inverse rotation's image.
    const glm::vec3 look = glm::transpose(rotation) * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::distance(look, kLooks[face]), 0.0f, 1e-6f) << face;
  }
}

TEST_F(CameraRenderTest, DepthTexturesRenderOnlyWhenAsked) {
  CapabilityScope capabilities;
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.hasRenderTextures = true;
  const uint8_t savedDepthSupport = caps.renderTextureFormatSupport[1];
  caps.renderTextureFormatSupport[1] = 1;
  camera->StandaloneRender(0, nullptr, "");
  // The camera has asked for nothing yet, so a device that can make depth textures is not enough
  // to get one.
  EXPECT_TRUE(Calls("pool.Acquire Camera Depth").empty());

  camera->SetDepthTextureMode(1);
  camera->StandaloneRender(0, nullptr, "");
  // The texture is acquired and released within a single render, which is why the camera holds
  // none afterwards.
  EXPECT_EQ(Calls("pool."),
            (std::vector<std::string>{"pool.Acquire Camera DepthTexture", "pool.Release Camera DepthTexture"}));
  EXPECT_EQ(Calls("loop.RenderDepthPass"), std::vector<std::string>{"loop.RenderDepthPass0"});
  EXPECT_EQ(camera->GetDepthTexture(), nullptr);
  caps.renderTextureFormatSupport[1] = savedDepthSupport;
}

// The lighting side's culling with one shadow-casting light.
class ShadowedLightCulling : public FrustumLayerCulling {
 public:
  void CullLightsAndShadows(const CullingParameters&, CullResults& results) override {
    // Sets the flag directly, so the test needs no light in its scene.
    results.anyLightCastsShadows = true;
  }
};

// A shader whose active subshader casts shadows, as the material services answer it.
class ShadowCasterMaterials : public TestMaterialServices {
 public:
  bool ShaderHasShadowCasterPass(Object& shader) override { return shader.GetInstanceID() == caster; }
  int32_t caster = 0;
};

TEST_F(CameraRenderTest, ScreenSpaceShadowsAddTheDepthTextureUnlessTheReplacementShaderCastsNoShadows) {
  CapabilityScope capabilities;
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.hasRenderTextures = true;
  const uint8_t savedDepthSupport = caps.renderTextureFormatSupport[1];
  caps.renderTextureFormatSupport[1] = 1;
  // The two doubles are locals put behind global pointers, so the fixture's own must be back in
  // place before the test returns.
  ShadowedLightCulling culling;
  SetSceneCullingServices(&culling);
  ShadowCasterMaterials materials;
  SetMaterialServices(&materials);
  // The depth texture mode is never set in this test, so an acquired depth texture can come only
  // from the shadows.
  services.camera.screenSpaceShadows = true;
  TestShader* plain = NewRenderingTestObject<TestShader>();
  TestShader* caster = NewRenderingTestObject<TestShader>();
  // Only this shader is reported to have a shadow caster pass; for any other, including plain, the
  // answer is false.
  materials.caster = caster->GetInstanceID();
  struct Case {
    TestShader* replacement;
    bool depthTexture;
  };
  for (const Case& c : {Case{nullptr, true}, Case{plain, false}, Case{caster, true}}) {
    // The log is cleared for each case, so the count covers one render only.
    RenderingCalls().clear();
    camera->StandaloneRender(0, c.replacement, "RenderType");
    EXPECT_EQ(Calls("pool.Acquire Camera DepthTexture").size(), c.depthTexture ? 1u : 0u)
        << (c.replacement ? c.replacement->GetInstanceID() : 0);
  }
  SetMaterialServices(&services.materials);
  SetSceneCullingServices(&services.culling);
  caps.renderTextureFormatSupport[1] = savedDepthSupport;
}

}  // namespace

namespace {

TEST_F(CameraRenderTest, RenderingToACubeRenderTextureDrawsTheMaskedFacesAndRestoresTheCamera) {
  CapabilityScope capabilities;
  GpuCapabilities& caps = GetGpuCapabilities();
  caps.hasRenderTextures = true;
  const bool savedCube = caps.hasRenderToCubemap;
  caps.hasRenderToCubemap = true;
  TestRenderTexture* cube = NewRenderingTestObject<TestRenderTexture>();
  cube->width = cube->height = 16;
  // The dimension marks the texture as a cube; the next test leaves it alone and is refused.
  cube->dimension = 4;
  const float aspect = camera->GetAspect();

  // One bit per face: 0b010001 has bits 0 and 4 set, so faces 0 and 4 are drawn, in that order.
  EXPECT_TRUE(camera->RenderToCubemap(cube, 0b010001));
  EXPECT_EQ(Calls("services.BlitToTarget"),
            (std::vector<std::string>{"services.BlitToTarget face 0", "services.BlitToTarget face 4"}));
  // Face 0 looks along +X and misses the renderer ahead on +z; face 4 looks at it.
  EXPECT_EQ(JournalText(),
            "cam.OnPreCull cam.OnPreRender cam.OnPostRender cam.OnPreCull ren.OnWillRenderObject cam.OnPreRender "
            "cam.OnPostRender");
  // Two faces are rendered but only face 4 sees the renderer, hence one draw.
  EXPECT_EQ(renderer.renderCount, 1);
  // A cube face needs a square 90 degree view, so the camera's own 60 degrees and its aspect have
  // to be put back afterwards.
  EXPECT_EQ(camera->GetFieldOfView(), 60.0f);
  EXPECT_EQ(camera->GetAspect(), aspect);
  EXPECT_TRUE(camera->GetTargetTexture().IsNull());
  // For an unrotated camera at the origin the world-to-camera matrix is just a flip of z, so a
  // match shows that no face rotation is left behind.
  EXPECT_TRUE(CompareMatrices(
      camera->GetWorldToCameraMatrix(),
      [&] {
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1, 1, -1));
        return flip;
      }(),
      1e-6f));
  // Each temporary texture taken for a face must be handed back, or repeated cubemap renders would
  // pile them up.
  EXPECT_EQ(services.camera.acquiredTemporaries, services.camera.releasedTemporaries);

  Journal().clear();
  // An empty mask counts as success: nothing is culled or drawn, and the answer is still true.
  EXPECT_TRUE(camera->RenderToCubemap(cube, 0));
  EXPECT_EQ(JournalText(), "");
  caps.hasRenderToCubemap = savedCube;
}

TEST_F(CameraRenderTest, RenderingToCubemapsRefusesOtherTextures) {
  TestRenderTexture* flat = NewRenderingTestObject<TestRenderTexture>();
  // A flat render texture gets a message of its own, while null and an object that is no texture
  // share the other one.
  const struct {
    Object* texture;
    const char* message;
  } kCases[] = {{flat, "Render texture must be a cubemap"},
                {nullptr, "A valid Cubemap texture or render texture must be provided"},
                {NewRenderingTestObject<TestShader>(), "A valid Cubemap texture or render texture must be provided"}};
  for (const auto& c : kCases) {
    // A new capture for each case, so the message must come from this call and not from an earlier
    // one.
    LogCapture log;
    // 63 has all six face bits set, so an empty mask cannot be the reason that nothing is drawn.
    EXPECT_FALSE(camera->RenderToCubemap(c.texture, 63));
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
  // The refusal comes before any culling, so not even a pre-cull message is sent.
  EXPECT_EQ(JournalText(), "");
}

}  // namespace
