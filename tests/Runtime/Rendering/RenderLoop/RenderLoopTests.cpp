// The engine's render loop behind real cameras, shaders and materials on the OpenGL ES device
// over Mesa (64 x 64): the split into opaque and transparent lists by queue, the order in which
// passes, queue hooks and command-buffer events run, additive passes per pixel light, and a
// forward frame (opaque, transparent, an additive light, a halo) compared with its golden; the
// light pre-pass and forced deferred shading with their goldens.
//
// Sections: Test renderers, services and the fixture; Lists, pass order and hooks; Skies; A forward
// frame and the shipped lit shader; The light pre-pass; Deferred shading; Deferred light jobs,
// reflections, light volumes and batches; Shadow maps in the forward loop; Forward frames with
// shadows; Screen-space shadows and cascades; Shadows in the light pre-pass and deferred shading;
// Replacement shaders, type hooks, cached shadow data and video memory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/ShaderTags.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/DeferredDepthSteps.h"
#include "Runtime/Rendering/DeferredLighting.h"
#include "Runtime/Rendering/DeferredReflections.h"
#include "Runtime/Rendering/DeferredShading.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/ForwardShadows.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowMapDrawing.h"
#include "Runtime/Lighting/ShadowSetup.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/LightPrePass.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/ReferenceRaster.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/CommandBufferWriter.h"
#include "tests/TestSupport/EffectShaderManifest.h"
#include "tests/TestSupport/GLESTestScreen.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/RenderingTestDoubles.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/DefaultResources/LightShapeMeshes.h"

// --- Test renderers, services and the fixture ----------------------------------------------------

namespace {

// One text for the lit shader's two passes: the base pass (ambient and the main light) and,
// with ADD defined, the additive pass (a point light fading out over its range).
constexpr char kLitProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec3 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nuniform lowp vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\nuniform lowp vec4 _LightColor0;\nin highp vec3 worldPos;\n"
    "out lowp vec4 fragColor;\nvoid main() {\n"
    "#ifdef ADD\n  highp float d = length(_WorldSpaceLightPos0.xyz - worldPos);\n"
    "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * clamp(1.0 - d, 0.0, 1.0), 1.0);\n"
    "#else\n  fragColor = vec4(_Color.rgb * (0.25 + _LightColor0.rgb), 1.0);\n#endif\n}\n#endif\n";

constexpr char kLitText[] =
    "Shader \"Test/Lit\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Tags { \"RenderType\" = \"Opaque\" } "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"ForwardAdd\" } Blend One One ZWrite Off "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 1 } } } "
    "} }";

// A flat colour blended by its alpha over what is drawn.
constexpr char kFlatProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nout lowp vec4 fragColor;\nvoid main() { fragColor = _Color; "
    "}\n"
    "#endif\n";

constexpr char kTransparentText[] =
    "Shader \"Test/Transparent\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Tags { \"Queue\" = \"Transparent\" } "
    "Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "} }";

// One subshader with passes of several light modes: one always pass, two vertex-lit ones, one
// lightmapped vertex-lit one and three forward base passes (the counts tell them apart).
constexpr char kMixedPassesText[] =
    "Shader \"Test/MixedPasses\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Pass { Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"Vertex\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program "
    "\"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"Vertex\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program "
    "\"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"VertexLM\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } } "
    "} }";

// A sky whose passes colour their face (F0..F5) or, as one pass, follow the direction (SPHERE).
constexpr char kSkyProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nin highp vec3 in_TEXCOORD0;\nout highp vec3 dir;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; dir = in_POSITION0.xyz; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nin highp vec3 dir;\nout lowp vec4 fragColor;\nvoid main() {\n"
    "#if defined(F0)\n  fragColor = vec4(1.0, 0.0, 0.0, 1.0);\n#elif defined(F1)\n  fragColor = vec4(0.0, 1.0, 0.0, "
    "1.0);\n"
    "#elif defined(F2)\n  fragColor = vec4(0.0, 0.0, 1.0, 1.0);\n#elif defined(F3)\n  fragColor = vec4(1.0, 1.0, 0.0, "
    "1.0);\n"
    "#elif defined(F4)\n  fragColor = vec4(0.0, 1.0, 1.0, 1.0);\n#elif defined(F5)\n  fragColor = vec4(1.0, 0.0, 1.0, "
    "1.0);\n"
    "#else\n  fragColor = vec4(normalize(dir) * 0.5 + 0.5, 1.0);\n#endif\n}\n#endif\n";

std::string SkyPass(int index) {
  return "Pass { ZWrite Off Cull Off Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex " +
         std::to_string(index) + " } } Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex " +
         std::to_string(index) + " } } } ";
}

constexpr char kHaloText[] =
    "Shader \"Hidden/Internal-Halo\" { SubShader { Tags { \"Queue\" = \"Transparent\" } "
    "Pass { Blend One One ZWrite Off Cull Off "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "} }";

// The pre-pass object shader: the base pass writes the world position (x, y over -2..2, z over
// 0..10) for the test's lighting shader to read back; the final pass lights its colour with the
// light buffer, which the LDR passes keep as exp2(-light).
constexpr char kPrePassProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec3 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform lowp vec4 _Color;\nuniform highp vec4 _ScreenParams;\n"
    "uniform sampler2D _LightBuffer;\nin highp vec3 worldPos;\nout lowp vec4 fragColor;\nvoid main() {\n"
    "#ifdef FINAL\n  vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1.0 / "
    "256.0)));\n"
    "  fragColor = vec4(_Color.rgb * (0.15 + light), 1.0);\n"
    "#else\n  fragColor = vec4(worldPos.x * 0.25 + 0.5, worldPos.y * 0.25 + 0.5, worldPos.z * 0.1, "
    "1.0);\n#endif\n}\n#endif\n";

constexpr char kPrePassText[] =
    "Shader \"Test/PrePass\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Pass { Tags { \"LightMode\" = \"PrePassBase\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"PrePassFinal\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 1 } } } "
    "} }";

// The lighting shader of the graphics settings: every light's shape reading, at its pixel, the
// positions the base pass wrote; pass 0 (LDR) multiplies exp2(-light) in, pass 1 (HDR) adds.
constexpr char kLightingProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraNormalsTexture;\n"
    "uniform highp vec4 _ScreenParams;\nuniform highp vec4 _LightPos;\nuniform lowp vec4 _LightColor;\nout lowp vec4 "
    "fragColor;\n"
    "void main() {\n  vec4 stored = texture(_CameraNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy);\n"
    "  vec3 world = vec3((stored.xy - 0.5) * 4.0, stored.z * 10.0);\n  vec3 d = _LightPos.xyz - world;\n"
    "  float atten = stored.a > 0.5 ? clamp(1.0 - dot(d, d) * _LightPos.w, 0.0, 1.0) : 0.0;\n"
    "#ifdef HDR\n  fragColor = vec4(_LightColor.rgb * atten, 1.0);\n"
    "#else\n  fragColor = vec4(exp2(-_LightColor.rgb * atten), 1.0);\n#endif\n}\n#endif\n";

constexpr char kLightingText[] =
    "Shader \"Hidden/Test-PrePassLighting\" { SubShader { "
    "Pass { ZWrite Off ZTest Always Cull Off Blend DstColor Zero "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { ZWrite Off ZTest Always Cull Off Blend One One "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 1 } } } "
    "} }";

constexpr char kOnePassLightingText[] =
    "Shader \"Hidden/Test-OnePassLighting\" { SubShader { "
    "Pass { Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "} }";

/// Render settings that only draw the camera's skybox material.
const CameraRenderSettingsQuery* SkyboxDrawingQuery() {
  static const CameraRenderSettingsQuery query = [] {
    CameraRenderSettingsQuery q;
    q.drawSkybox = [](int32_t id, Camera& cam, ShaderPropertySheet& globals) {
      RenderSkybox(PPtr<Object>(id).Dereference(), cam, globals);
    };
    return q;
  }();
  return &query;
}

/// A value as a byte of an 8-bit target holds it.
float AsByte(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

/// A shader of the player's default resources, packed as the data builder packs it.
Shader* PackShippedShader(const std::string& resourceName) {
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  EXPECT_TRUE(default_resources::ReadShaderList(EffectShaderFolder(), rows, error)) << error;
  for (const default_resources::ShaderRow& row : rows)
    if (row.resourceName == resourceName) return default_resources::MakeShaderAsset(EffectShaderFolder(), row, error);
  return nullptr;
}

/// What the test renderers, hooks and event lists did, in order.
std::vector<std::string>& DrawLog() {
  static std::vector<std::string> log;
  return log;
}

/// A unit square around its origin placed by its world matrix, drawn with one material.
class QuadRenderer : public BaseRenderer {
 public:
  QuadRenderer(const char* rendererName, const Vector3f& center, float size, int32_t materialID)
      : BaseRenderer(0), name(rendererName), material(materialID) {
    Matrix4x4f world;
    world.SetTranslate(center);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(size, size, 1.0f));
    m_TransformInfo.worldMatrix = world * scale;
    m_TransformInfo.worldAABB = AABB(center, Vector3f(size * 0.5f, size * 0.5f, 0.01f));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f));
    m_TransformInfo.transformType = 0;
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
  }
  void Render(int32_t, const VertexInputAssignment&) override {
    ++renderCount;
    DrawLog().push_back(name);
    GfxDevice* d = GetMainGfxDevice();
    d->BeginImmediateGeometry(kPrimitiveQuads);
    static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (const auto& corner : kCorners) {
      if (withNormals) {
        // Facing the cameras at the origin, with texture coordinates over the square.
        d->SetImmediateNormal(0.0f, 0.0f, -1.0f);
        d->SetImmediateTexCoordAllUnits(corner[0] + 0.5f, corner[1] + 0.5f, 0.0f);
      }
      d->AddImmediateVertex(corner[0], corner[1], 0.0f);
    }
    d->EndImmediateGeometry();
  }
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return material ? 1 : 0; }
  int32_t GetMaterial(int32_t) const override { return material; }
  void UpdateTransformInfo() override {}

  std::string name;
  int32_t material;
  int renderCount = 0;
  bool withNormals = false;
};

/// A queue hook that only notes when it runs.
class NotingRenderable : public Renderable {
 public:
  explicit NotingRenderable(const char* hookName) : name(hookName) {}
  void Render(const CullResults&, ShaderPropertySheet&) override { DrawLog().push_back(name); }
  std::string name;
};

/// Command-buffer events noted as "event N".
class EventNotingLists : public CommandBufferLists {
 public:
  void RemoveAll() override {}
  void CleanupAfterExecution() override {}
  void Execute(int32_t event, ShaderPropertySheet&, int32_t) override {
    DrawLog().push_back("event " + std::to_string(event));
    if (OnEvent()) OnEvent()(event);
  }
  /// Called with every event when set (tests look at the loop's slots mid-frame).
  static std::function<void(int32_t)>& OnEvent() {
    static std::function<void(int32_t)> hook;
    return hook;
  }
};

/// The render-texture side's camera services with the 64 x 64 screen, event-noting command
/// buffers and, when set, a skybox material.
class LoopCameraServices : public RenderTargetCameraServices {
 public:
  void GetScreenSize(int32_t& width, int32_t& height) override { width = height = 64; }
  CommandBufferLists* CreateCommandBufferLists(int32_t) override { return new EventNotingLists; }
  void DestroyCommandBufferLists(CommandBufferLists* lists) override { delete lists; }
  int32_t GetRenderSettingsSkybox() override { return skybox; }
  bool IsScreenStereoOutput() override { return stereo; }
  ShadowMapCache* CreateShadowMapCache() override {
    return shadowCache ? RenderTargetCameraServices::CreateShadowMapCache() : nullptr;
  }
  void SetUseFog(bool on) override {
    fogChanges.push_back(on);
    RenderTargetCameraServices::SetUseFog(on);
  }
  int32_t skybox = 0;
  bool stereo = false;
  std::vector<bool> fogChanges;  // every SetUseFog, in order
  /// Cameras made while this is clear keep no shadow maps between lights.
  bool shadowCache = true;
};

/// Culling that also hands the camera's lights to the render loop.
class LitCulling : public FrustumLayerCulling {
 public:
  void CullLightsAndShadows(const CullingParameters&, CullResults& results) override {
    lists.offsets.clear();
    lists.pairs.clear();
    lists.lights.lights = lights.data();
    for (int& count : lists.lights.groupCounts) count = 0;
    for (const ActiveLight& light : lights) ++lists.lights.groupCounts[light.type == 1 ? 0 : (light.type == 0 ? 1 : 2)];
    results.perObjectLights = lights.empty() ? nullptr : &lists;
  }
  /// Directional lights first, then spot, then point lights.
  std::vector<ActiveLight> lights;
  PerObjectLightLists lists;
};

int32_t s_PixelLights = 4;
const CameraQualityQuery kQuality = {nullptr, nullptr, nullptr, [] { return s_PixelLights; }, nullptr};

std::map<std::string, Shader*>& NamedShaders() {
  static std::map<std::string, Shader*> shaders;
  return shaders;
}

class RenderLoopTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    device = OpenGLESTestScreen(64, clearShader);
    ASSERT_NE(device, nullptr) << quiet.Text();
    SetCameraServices(&cameraServices);
    InstallEngineMaterialServices();
    InstallRenderLoopFactory();
    SetCameraQualityQuery(&kQuality);
    s_PixelLights = 4;
    SetRendererRegistry(&registry);
    SetSceneCullingServices(&culling);
    SetCameraListManagerFactory(
        CameraListManagerFactory{[] { return static_cast<CameraListManager*>(new RecordingCameraListManager); },
                                 [](CameraListManager* manager) { delete manager; }});
    StartCameraListManager();
    Shader::SetNameLookup(+[](const char* name) -> Shader* {
      auto found = NamedShaders().find(name);
      return found == NamedShaders().end() ? nullptr : found->second;
    });
    DrawLog().clear();
    lit = MakeShader(kLitText, kLitProgram, {{}, {"ADD"}});
    transparent = MakeShader(kTransparentText, kFlatProgram, {{}});
    device->BeginFrame();
  }
  void TearDown() override {
    if (device) {
      device->EndFrame();
      RenderTexture::SetActive(nullptr);
      if (GetHaloManager()) HaloManager::StaticDestroy();
      clearShader.ReleaseProgram();
      if (PassContext* context = GetSharedPassContext()) context->keywords = ShaderKeywordSet();
      ReleaseSkyboxBuffers();
    }
    HierarchyTest::TearDown();
    NamedShaders().clear();
    if (device) {
      Shader::SetNameLookup(nullptr);
      Shader::CleanupModule();
      DestroyTemporaryRenderTexturePool();
      StopCameraListManager();
      SetCameraListManagerFactory(CameraListManagerFactory{});
      SetSceneCullingServices(nullptr);
      SetRendererRegistry(nullptr);
      SetCameraQualityQuery(nullptr);
      UninstallRenderLoopFactory();
      UninstallEngineMaterialServices();
      SetCameraServices(nullptr);
      CloseGLESTestScreen(device);
    }
  }

  /// Materials bind textures (by instance id) through the texture side, as in the player.
  static void UseTextureSide() {
    SetTexEnvTextureResolver(+[](int32_t instanceId, ShaderTextureSource& out) {
      Object* texture = PPtr<Object>(instanceId).Dereference();
      return texture && FillShaderTextureSource(*texture, out);
    });
  }
  /// An uploaded RGBA texture of the pixels, point-filtered.
  static Texture2D* MakeTexture(int32_t width, int32_t height, const std::vector<ColorRGBA32>& pixels) {
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0));
    texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
    texture->SetFilterMode(0);
    texture->ApplyFromScript(false, false);
    return texture;
  }
  /// A parsed shader of the text whose blob entry i is the program with entry i's defines.
  Shader* MakeShader(const char* text, const std::string& program, const std::vector<std::vector<std::string>>& defines,
                     std::vector<std::vector<std::string>> keywords = {}) {
    keywords.resize(defines.size());
    const std::vector<uint8_t> raw = default_resources::BuildProgramBlob(program, keywords, defines);
    Lz4Compressor lz4;
    std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
    uint64_t size = packed.size();
    EXPECT_TRUE(lz4.Compress(raw.data(), raw.size(), packed.data(), &size, 0));
    auto* shader =
        static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetCompressedProgramBlob(packed.data(), size_t(size), uint32_t(raw.size()));
    shader->SetScriptText(text, std::strlen(text));
    EXPECT_TRUE(shader->IsSupported()) << text;
    NamedShaders()[shader->GetName()] = shader;
    return shader;
  }
  int32_t MakeMaterial(Shader* shader, const ColorRGBAf& color, int32_t customQueue = -1) {
    Material* material = Material::CreateFromShader(shader, 0);
    material->SetColor(FastPropertyName::IdForName("_Color"), Vector4f(color.r, color.g, color.b, color.a));
    material->SetCustomRenderQueue(customQueue);
    return material->GetInstanceID();
  }
  QuadRenderer& AddQuad(const char* name, const Vector3f& center, float size, int32_t material) {
    renderers.emplace_back(new QuadRenderer(name, center, size, material));
    registry.AddSceneRenderer(*renderers.back());
    return *renderers.back();
  }
  /// An orthographic camera at the origin looking along +z over x and y in -1..1.
  Camera* MakeCamera() {
    GameObject* gameObject = Make("Camera");
    gameObject->SetActive(false);
    auto* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    gameObject->SetActive(true);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.25f, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    return camera;
  }
  void Render(Camera& camera) {
    DrawLog().clear();
    camera.StandaloneRender(kRenderSetTargetAndViewport, nullptr, "");
  }
  /// A floor of 2 x 2 at depth 5 and a smaller occluder before it, both of the shader.
  void AddFloorAndOccluder(Shader* shader, const Vector3f& center, float size, const ColorRGBAf& color) {
    AddQuad("floor", Vector3f(0, 0, 5), 2.0f, MakeMaterial(shader, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
    AddQuad("occluder", center, size, MakeMaterial(shader, color));
  }
  /// A floor and an occluder in a shadowed test shader with a caster pass, and the directional
  /// light that throws the occluder's shadow down and to its right.
  ActiveLight AddShadowedFloorScene();
  /// The red byte of a read-back pixel.
  static int Red(const std::vector<uint8_t>& pixels, int x, int y) { return pixels[(size_t(y) * 64 + size_t(x)) * 4]; }
  /// Renders the camera with the lighting side's shadows at the quality, the lights casting hard
  /// shadows (ids from 5 up), and reads the screen.
  std::vector<uint8_t> RenderWithShadows(Camera& camera, std::vector<ActiveLight> lights,
                                         const CameraQualityQuery& quality, int32_t shadowType = 1);
  static ActiveLight Directional(const Vector4f& color) {
    ActiveLight light;
    light.type = 1;
    light.direction = Vector3f(0, 0, 1);
    light.color = color;
    light.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1e6f, 1e6f, 1e6f));
    return light;
  }
  static ActiveLight Point(const Vector3f& position, float range, const Vector4f& color, int32_t renderMode = 1) {
    ActiveLight light;
    light.type = 2;
    light.position = position;
    light.range = range;
    light.color = color;
    light.renderMode = renderMode;
    light.bounds = AABB(position, Vector3f(range, range, range));
    light.sphere = Sphere(position, range);
    light.screenRect = Vector4f(0, 0, 1, 1);
    // As the light's transform gives it: its falloff and cookie are measured from its position.
    light.worldToLight.SetTranslate(-position);
    return light;
  }
  std::vector<uint8_t> ReadScreen() {
    RenderTexture::SetActive(nullptr);
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  GfxDeviceGLES* device = nullptr;
  ClearShaderGLSL clearShader;
  LoopCameraServices cameraServices;
  TestRendererRegistry registry;
  LitCulling culling;
  Shader* lit = nullptr;
  Shader* transparent = nullptr;
  std::vector<std::unique_ptr<QuadRenderer>> renderers;
};

// --- Lists, pass order and hooks -----------------------------------------------------------------

TEST_F(RenderLoopTest, CustomQueuesSplitAt2500AndShadowsOnlyRenderersAddNothing) {
  Camera* camera = MakeCamera();
  AddQuad("q2500", Vector3f(0, 0, 5), 0.5f, MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1), 2500));
  AddQuad("q2501", Vector3f(0, 0, 5), 0.5f, MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1), 2501));
  AddQuad("shader queue", Vector3f(0, 0, 5), 0.5f, MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 1)));
  AddQuad("shadows only", Vector3f(0, 0, 5), 0.5f, MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1))).SetShadowCastingMode(3);
  Render(*camera);
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  ASSERT_NE(loop, nullptr) << "cameras get the engine's render loop from the services";
  ASSERT_EQ(loop->opaqueList.size(), 1u);
  EXPECT_EQ(loop->opaqueList[0].queue, 2500);
  ASSERT_EQ(loop->transparentList.size(), 2u);
  EXPECT_EQ(loop->transparentList[0].queue, 2501);
  EXPECT_EQ(loop->transparentList[1].queue, 3000);
  EXPECT_EQ(loop->queueMin, kOpaqueQueueEnd);
  EXPECT_EQ(loop->queueMax, kTransparentQueueEnd);
  EXPECT_EQ(renderers[3]->renderCount, 0);
  EXPECT_EQ(loop->cullResults, nullptr) << "the run forgets its culling results";
}

// At shutdown the file loader may still hold cameras of a scene when the factory goes; they give
// their loops back when destroyed later (the sanitizer run reports a loop that is not).
TEST_F(RenderLoopTest, CamerasMadeBeforeTheFactoryGoesStillGiveTheirLoopsBack) {
  Camera* before = MakeCamera();
  ASSERT_NE(before->GetRenderLoop(), nullptr);
  UninstallRenderLoopFactory();
  EXPECT_EQ(MakeCamera()->GetRenderLoop(), nullptr) << "a camera made afterwards has no loop";
  DestroyObject(&before->GetGameObject());
}

TEST_F(RenderLoopTest, EventsRunInPassOrderAroundSkyboxAndImageEffects) {
  Camera* camera = MakeCamera();
  camera->SetClearFlags(kCameraClearSkybox);
  cameraServices.skybox = MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1));
  AddQuad("opaque", Vector3f(0, 0, 5), 0.5f, MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1)));
  AddQuad("transparent", Vector3f(0, 0, 4), 0.5f, MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f)));
  Render(*camera);
  std::vector<std::string> events;
  for (const std::string& line : DrawLog())
    if (line.rfind("event ", 0) == 0 && line != "event 18" && line != "event 19" && line != "event 20")
      events.push_back(line);
  EXPECT_EQ(events, (std::vector<std::string>{"event 10", "event 11", "event 14", "event 15", "event 12", "event 13",
                                              "event 16", "event 17"}));
  const std::vector<std::string>& log = DrawLog();
  auto at = [&](const std::string& what) { return std::find(log.begin(), log.end(), what) - log.begin(); };
  EXPECT_LT(at("event 10"), at("opaque"));
  EXPECT_LT(at("opaque"), at("event 11"));
  EXPECT_LT(at("event 16"), at("transparent"));
  EXPECT_LT(at("transparent"), at("event 17"));
  EXPECT_LT(at("event 17"), at("event 18")) << "the final image effects follow the scene";
}

TEST_F(RenderLoopTest, AHookAtItsQueueDrawsAfterLowerQueuesAndBeforeItsOwn) {
  Camera* camera = MakeCamera();
  NotingRenderable halo("halo");
  GetCameraListManager()->AddRenderable(halo, 3000);
  NotingRenderable low("below the range");
  GetCameraListManager()->AddRenderable(low, 100);
  AddQuad("q2999", Vector3f(0, 0, 4), 0.5f, MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f), 2999));
  AddQuad("q3000", Vector3f(0, 0, 4), 0.5f, MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f), 3000));
  AddQuad("q3001", Vector3f(0, 0, 4), 0.5f, MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f), 3001));
  Render(*camera);
  std::vector<std::string> order;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) != 0) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"below the range", "q2999", "halo", "q3000", "q3001"}));

  // With nothing at or above its queue the hook draws at the end of the transparent list.
  renderers[1]->material = renderers[2]->material = 0;
  Render(*camera);
  order.clear();
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) != 0) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"below the range", "q2999", "halo"}));
  GetCameraListManager()->RemoveRenderable(halo);
  GetCameraListManager()->RemoveRenderable(low);
}

TEST_F(RenderLoopTest, TheAdditivePassDrawsOncePerPixelLight) {
  Camera* camera = MakeCamera();
  QuadRenderer& quad = AddQuad("lit", Vector3f(0, 0, 5), 1.0f, MakeMaterial(lit, ColorRGBAf(1, 1, 1, 1)));
  const struct {
    int pointLights;
    int budget;
    int32_t renderMode;
    int expectedDraws;
  } kCases[] = {
      {0, 4, 0, 1},  // no pixel light: the base pass only
      {2, 4, 0, 3},  // two automatic lights within the budget
      {3, 1, 0, 2},  // the budget takes one automatic light
      {2, 0, 1, 3},  // important lights ignore the budget
      {2, 4, 2, 1},  // not-important lights stay vertex lights
  };
  for (const auto& c : kCases) {
    culling.lights = {Directional(Vector4f(0.5f, 0.5f, 0.5f, 1))};
    for (int i = 0; i < c.pointLights; ++i)
      culling.lights.push_back(Point(Vector3f(0.1f * float(i), 0, 4.5f), 2.0f, Vector4f(1, 0, 0, 1), c.renderMode));
    s_PixelLights = c.budget;
    quad.renderCount = 0;
    Render(*camera);
    EXPECT_EQ(quad.renderCount, c.expectedDraws)
        << c.pointLights << " lights, budget " << c.budget << ", mode " << c.renderMode;
  }
}

TEST_F(RenderLoopTest, EachRenderingPathRunsThePassesItAccepts) {
  Camera* camera = MakeCamera();
  Shader* mixed = MakeShader(kMixedPassesText, kFlatProgram, {{}});
  QuadRenderer& quad = AddQuad("mixed", Vector3f(0, 0, 5), 1.0f, MakeMaterial(mixed, ColorRGBAf(1, 1, 1, 1)));
  const struct {
    int32_t path;
    bool lightmapped;
    int expectedDraws;
  } kCases[] = {
      {0, false, 3},                 // vertex-lit: the always and the vertex passes
      {0, true, 2},                  // a lightmapped object: the always and the lightmapped vertex pass
      {1, false, 4},                 // forward: the always and the base passes
      {1, true, 4},  {2, false, 4},  // no pre-pass subshader: the light pre-pass hands the object to forward rendering
      {3, false, 4},                 // and so does deferred shading
  };
  for (const auto& c : kCases) {
    camera->SetRenderingPath(c.path);
    quad.SetLightmapIndices(c.lightmapped ? 0 : 0xFFFF, 0xFFFF);
    quad.renderCount = 0;
    Render(*camera);
    EXPECT_EQ(quad.renderCount, c.expectedDraws) << "path " << c.path << (c.lightmapped ? ", lightmapped" : "");
  }
}

TEST_F(RenderLoopTest, TransparentObjectsOfOneLayerAndQueueDrawFartherFirst) {
  Camera* camera = MakeCamera();
  const int32_t material = MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f));
  AddQuad("near", Vector3f(0, 0, 2), 0.5f, material);
  AddQuad("far", Vector3f(0, 0, 8), 0.5f, material);
  AddQuad("middle", Vector3f(0, 0, 5), 0.5f, material);
  Render(*camera);
  std::vector<std::string> order;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) != 0) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"far", "middle", "near"}));

  // A perspective camera sorts by distance too.
  camera->SetOrthographic(false);
  Render(*camera);
  order.clear();
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) != 0) order.push_back(line);
  EXPECT_EQ(order, (std::vector<std::string>{"far", "middle", "near"}));
}

TEST_F(RenderLoopTest, ALongListSortsOnJobWorkersAndStillDrawsFartherFirst) {
  Camera* camera = MakeCamera();
  const int32_t material = MakeMaterial(transparent, ColorRGBAf(1, 1, 1, 0.5f));
  // 200 records, more than the sort does on the calling thread: depths shuffled by a stride.
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    const int depth = (i * 73) % kCount;
    AddQuad(std::to_string(depth).c_str(), Vector3f(0, 0, 2.0f + 0.01f * float(depth)), 0.1f, material);
  }
  Render(*camera);
  std::vector<std::string> order;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) != 0) order.push_back(line);
  ASSERT_EQ(order.size(), size_t(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[size_t(i)], std::to_string(kCount - 1 - i)) << i;
}

TEST_F(RenderLoopTest, BuiltinTargetSlotsReturnToThePoolAndOutOfRangeSlotsAreIgnored) {
  Camera* camera = MakeCamera();
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  ASSERT_NE(loop, nullptr);
  TemporaryRenderTextureRequest request;
  request.width = request.height = 8;
  Object* texture = cameraServices.AcquireTemporaryRenderTexture(request);
  ASSERT_NE(texture, nullptr);
  loop->SetBuiltinTarget(4, texture);
  loop->SetBuiltinTarget(kBuiltinTargetCount, texture);
  loop->SetBuiltinTarget(-1, texture);
  EXPECT_EQ(loop->GetBuiltinTarget(4), texture);
  EXPECT_EQ(loop->GetBuiltinTarget(kBuiltinTargetCount), nullptr);
  EXPECT_EQ(loop->GetBuiltinTarget(1), cameraServices.GetActiveRenderTexture());
  loop->ReleaseBuiltinTargets();
  EXPECT_EQ(loop->GetBuiltinTarget(4), nullptr);
}

// --- Skies ---------------------------------------------------------------------------------------

// The two sky goldens hold what their camera gives: 90 degrees, square, turned by the Euler
// angles (-0.5, 0.7, 0) in the z, x, y order, so each pixel looks along
// Ry(0.7) Rx(-0.5) (x, y, 1) for its centre's x and y in -1..1. The six-sided sky draws the face
// of the largest component in its pass's colour (passes 0 to 5: +z red, -z green, +x blue,
// -x yellow, +y cyan, -y magenta); the sphere sky the direction itself, halved and raised by
// one half. Pixels within about a pixel of a face edge are skipped.
TEST(SkyGoldens, BothSkyGoldensHoldWhatTheirCameraSees) {
  const float c5 = std::cos(-0.5f), s5 = std::sin(-0.5f), c7 = std::cos(0.7f), s7 = std::sin(0.7f);
  const int faceColors[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (const char* name : {"skybox_six_sided", "skybox_sphere"}) {
    const bool sided = std::string(name) == "skybox_six_sided";
    int width = 0, height = 0;
    const std::vector<uint8_t> golden = reference::ReadPNG(GoldenImagePath(name), width, height);
    ASSERT_EQ(width, 64) << name;
    int checked = 0;
    for (int row = 0; row < 64; ++row)
      for (int column = 0; column < 64; ++column) {
        const float x = (float(column) + 0.5f) / 32.0f - 1.0f, y = 1.0f - (float(row) + 0.5f) / 32.0f;
        // Rx(-0.5), then Ry(0.7).
        const float y1 = y * c5 - s5, z1 = y * s5 + c5;
        const float d[3] = {x * c7 + z1 * s7, y1, -x * s7 + z1 * c7};
        int expected[3];
        if (sided) {
          int axis = 0;
          for (int k = 1; k < 3; ++k)
            if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
          float second = 0;
          for (int k = 0; k < 3; ++k)
            if (k != axis) second = std::fmax(second, std::fabs(d[k]));
          if (std::fabs(d[axis]) - second < 0.06f * std::fabs(d[axis])) continue;  // near an edge
          const int face = (axis == 2 ? 0 : axis == 0 ? 2 : 4) + (d[axis] < 0 ? 1 : 0);
          for (int k = 0; k < 3; ++k) expected[k] = faceColors[face][k];
        } else {
          const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          for (int k = 0; k < 3; ++k) expected[k] = int(std::lround((d[k] / length * 0.5f + 0.5f) * 255.0f));
        }
        const uint8_t* p = &golden[size_t(row * 64 + column) * 4];
        for (int k = 0; k < 3; ++k)
          ASSERT_NEAR(int(p[k]), expected[k], sided ? 1 : 6) << name << " pixel (" << column << ", " << row << ")";
        ++checked;
      }
    EXPECT_GT(checked, 3000) << name;
  }
}

TEST_F(RenderLoopTest, BothSkyboxKindsMatchTheirGoldens) {
  std::string cubeText = "Shader \"Test/SixSided\" { SubShader { Tags { \"Queue\" = \"Background\" } ";
  for (int i = 0; i < 6; ++i) cubeText += SkyPass(i);
  cubeText += "} }";
  Shader* cube = MakeShader(cubeText.c_str(), kSkyProgram, {{"F0"}, {"F1"}, {"F2"}, {"F3"}, {"F4"}, {"F5"}});
  const std::string sphereText = "Shader \"Test/SphereSky\" { SubShader { " + SkyPass(0) + "} }";
  Shader* sphere = MakeShader(sphereText.c_str(), kSkyProgram, {{}});
  struct Case {
    Shader* shader;
    const char* golden;
  };
  for (const Case& c : {Case{cube, "skybox_six_sided"}, Case{sphere, "skybox_sphere"}}) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(false);
    camera->SetFieldOfView(90.0f);
    // Looking up and to the side, so that three faces meet in the view.
    camera->GetGameObject().GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(-0.5f, 0.7f, 0.0f), kOrderZXY));
    camera->SetClearFlags(kCameraClearSkybox);
    const int32_t material = MakeMaterial(c.shader, ColorRGBAf(1, 1, 1, 1));
    cameraServices.skybox = material;
    SetCameraRenderSettingsQuery(SkyboxDrawingQuery());
    Render(*camera);
    SetCameraRenderSettingsQuery(nullptr);
    EXPECT_TRUE(MatchesGolden(c.golden, ReadScreen(), 64, 64)) << c.golden;
    DestroyObjectChecked(&camera->GetGameObject(), 0);
  }
  EXPECT_EQ(GetSkyboxSphereVertices().size() % 3, 0u);
  EXPECT_GT(GetSkyboxSphereVertices().size(), 8u * 64u * 3u) << "three subdivisions and the horizon splits";
}

// The shipped skies: the six-faced one (a texture per face) and the cube-map one, marked for
// the sphere, seen from a camera looking up and to the side.
TEST_F(RenderLoopTest, TheShippedSkiesMatchTheirGoldens) {
  UseTextureSide();
  // Each face its own hue, its texels darker towards one corner (which shows the orientation).
  const ColorRGBAf hues[6] = {{1, 0.2f, 0.2f, 1}, {0.2f, 1, 0.2f, 1}, {0.2f, 0.2f, 1, 1},
                              {1, 1, 0.2f, 1},    {0.2f, 1, 1, 1},    {1, 0.2f, 1, 1}};
  auto texel = [&](int face, int x, int y) {
    const float k = 1.0f - 0.25f * float(x + 2 * y);
    return ColorRGBAf(hues[face].r * k, hues[face].g * k, hues[face].b * k, 1);
  };
  auto texel32 = [&](int face, int x, int y) {
    const ColorRGBAf c = texel(face, x, y);
    return ColorRGBA32(uint8_t(c.r * 255.0f + 0.5f), uint8_t(c.g * 255.0f + 0.5f), uint8_t(c.b * 255.0f + 0.5f), 255);
  };
  std::vector<Object*> made;
  Shader* sixFaces = PackShippedShader("Skybox-SixFaces.shader");
  Shader* cubeSphere = PackShippedShader("Skybox-CubeSphere.shader");
  ASSERT_NE(sixFaces, nullptr);
  ASSERT_NE(cubeSphere, nullptr);
  ASSERT_TRUE(sixFaces->IsSupported() && cubeSphere->IsSupported());
  Material* faces = Material::CreateFromShader(sixFaces, 0);
  const char* faceNames[6] = {"_FrontTex", "_BackTex", "_RightTex", "_LeftTex", "_UpTex", "_DownTex"};
  for (int face = 0; face < 6; ++face) {
    Texture2D* texture =
        MakeTexture(2, 2, {texel32(face, 0, 0), texel32(face, 1, 0), texel32(face, 0, 1), texel32(face, 1, 1)});
    faces->SetTexture(FastPropertyName::IdForName(faceNames[face]), texture->GetInstanceID());
    made.push_back(texture);
  }
  auto* cube =
      static_cast<Cubemap*>(CreateObjectFromClassID(Cubemap::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, 1, 0));
  for (int face = 0; face < 6; ++face)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) cube->SetPixel(face, x, y, texel(face, x, y));
  cube->SetFilterMode(0);
  cube->ApplyFromScript(false, false);
  made.push_back(cube);
  Material* sphere = Material::CreateFromShader(cubeSphere, 0);
  sphere->SetTexture(FastPropertyName::IdForName("_Tex"), cube->GetInstanceID());
  SetCameraRenderSettingsQuery(SkyboxDrawingQuery());
  struct Case {
    Material* material;
    const char* golden;
  };
  for (const Case& c : {Case{faces, "skybox_shipped_six_faces"}, Case{sphere, "skybox_shipped_cube_sphere"}}) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(false);
    camera->SetFieldOfView(90.0f);
    camera->GetGameObject().GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(-0.5f, 0.7f, 0.0f), kOrderZXY));
    camera->SetClearFlags(kCameraClearSkybox);
    cameraServices.skybox = c.material->GetInstanceID();
    Render(*camera);
    const std::vector<uint8_t> image = ReadScreen();
    // Each pixel looks along Ry(0.7) Rx(-0.5) (x, y, 1) (the camera of the hand-made skies'
    // goldens above; rows here from the bottom). The six-face sky shows the texture of the
    // largest component's face (front +z, back -z, right +x, left -x, up +y, down -y), one of its
    // four texels; the cube sphere reads the cube point sampled: the face of the largest
    // component in +x, -x, +y, -y, +z, -z order, and the texel the cube-map rules give there
    // (s along -z, +z, +x, +x, +x, -x and t along -y, -y, +z, -z, -y, -y, over the major axis;
    // texel rows from t = 0). Pixels near a face edge or a texel edge are skipped.
    const bool sided = c.material == faces;
    const float c5 = std::cos(-0.5f), s5 = std::sin(-0.5f), c7 = std::cos(0.7f), s7 = std::sin(0.7f);
    int checked = 0;
    for (int row = 0; row < 64; ++row)
      for (int column = 0; column < 64; ++column) {
        const float x = (float(column) + 0.5f) / 32.0f - 1.0f, y = (float(row) + 0.5f) / 32.0f - 1.0f;
        const float y1 = y * c5 - s5, z1 = y * s5 + c5;
        const float d[3] = {x * c7 + z1 * s7, y1, -x * s7 + z1 * c7};
        int axis = 0;
        for (int k = 1; k < 3; ++k)
          if (std::fabs(d[k]) > std::fabs(d[axis])) axis = k;
        float second = 0;
        for (int k = 0; k < 3; ++k)
          if (k != axis) second = std::fmax(second, std::fabs(d[k]));
        const float major = std::fabs(d[axis]);
        if (major - second < 0.06f * major) continue;
        const uint8_t* pixel = &image[size_t(row * 64 + column) * 4];
        if (sided) {
          const int face = (axis == 2 ? 0 : axis == 0 ? 2 : 4) + (d[axis] < 0 ? 1 : 0);
          bool any = false;
          for (int ty = 0; ty < 2; ++ty)
            for (int tx = 0; tx < 2; ++tx) {
              const ColorRGBA32 t = texel32(face, tx, ty);
              any = any ||
                    (std::abs(pixel[0] - t.r) <= 1 && std::abs(pixel[1] - t.g) <= 1 && std::abs(pixel[2] - t.b) <= 1);
            }
          EXPECT_TRUE(any) << c.golden << " pixel (" << column << ", " << row << ") is not a texel of face " << face;
        } else {
          const int face = axis * 2 + (d[axis] < 0 ? 1 : 0);
          const float sc[6] = {-d[2], d[2], d[0], d[0], d[0], -d[0]};
          const float tc[6] = {-d[1], -d[1], d[2], -d[2], -d[1], -d[1]};
          if (std::fabs(sc[face]) < 0.06f * major || std::fabs(tc[face]) < 0.06f * major) continue;
          const ColorRGBA32 t = texel32(face, sc[face] > 0 ? 1 : 0, tc[face] > 0 ? 1 : 0);
          EXPECT_NEAR(pixel[0], t.r, 1) << c.golden << " pixel (" << column << ", " << row << ") face " << face;
          EXPECT_NEAR(pixel[1], t.g, 1) << c.golden << " pixel (" << column << ", " << row << ") face " << face;
          EXPECT_NEAR(pixel[2], t.b, 1) << c.golden << " pixel (" << column << ", " << row << ") face " << face;
        }
        ++checked;
      }
    EXPECT_GT(checked, 2500) << c.golden;
    EXPECT_TRUE(MatchesGolden(c.golden, image, 64, 64)) << c.golden;
    // Released buffers are made again, the same.
    ReleaseSkyboxBuffers();
    Render(*camera);
    EXPECT_TRUE(MatchesGolden(c.golden, ReadScreen(), 64, 64)) << c.golden << " after a release";
    DestroyObjectChecked(&camera->GetGameObject(), 0);
  }
  SetCameraRenderSettingsQuery(nullptr);
  SetTexEnvTextureResolver(nullptr);
  for (Object* object : made) DestroyObject(object);
}

// A six-pass sky marked for the sphere draws every pass over the whole sphere: the last one
// covers the view.
TEST_F(RenderLoopTest, ASixPassSkyMarkedForTheSphereDrawsEveryPassOnTheSphere) {
  std::string text = "Shader \"Test/MarkedSixPasses\" { SubShader { Tags { \"SkyboxShape\" = \"Sphere\" } ";
  for (int i = 0; i < 6; ++i) text += SkyPass(i);
  text += "} }";
  Shader* marked = MakeShader(text.c_str(), kSkyProgram, {{"F0"}, {"F1"}, {"F2"}, {"F3"}, {"F4"}, {"F5"}});
  SetCameraRenderSettingsQuery(SkyboxDrawingQuery());
  Camera* camera = MakeCamera();
  camera->SetOrthographic(false);
  camera->SetFieldOfView(90.0f);
  camera->SetClearFlags(kCameraClearSkybox);
  cameraServices.skybox = MakeMaterial(marked, ColorRGBAf(1, 1, 1, 1));
  Render(*camera);
  SetCameraRenderSettingsQuery(nullptr);
  const std::vector<uint8_t> screen = ReadScreen();
  for (const size_t pixel : {size_t(0), size_t(32 * 64 + 32), size_t(64 * 64 - 1)})
    EXPECT_EQ(std::vector<int>(screen.begin() + long(pixel * 4), screen.begin() + long(pixel * 4 + 3)),
              (std::vector<int>{255, 0, 255}))
        << "pass 5's colour at pixel " << pixel;
}

// --- A forward frame and the shipped lit shader --------------------------------------------------

TEST_F(RenderLoopTest, AForwardFrameMatchesItsGolden) {
  Camera* camera = MakeCamera();
  // Opaque quads lit by a grey main light, a red point light between them adding its pass.
  AddQuad("left", Vector3f(-0.4f, -0.4f, 5), 1.0f, MakeMaterial(lit, ColorRGBAf(0.8f, 0.8f, 0.8f, 1)));
  AddQuad("right", Vector3f(0.45f, 0.45f, 5), 0.8f, MakeMaterial(lit, ColorRGBAf(0.2f, 0.6f, 1.0f, 1)));
  culling.lights = {Directional(Vector4f(0.4f, 0.4f, 0.4f, 1)),
                    Point(Vector3f(0.1f, 0.1f, 4.8f), 2.0f, Vector4f(1, 0, 0, 1))};
  // Two half-transparent quads over them, the farther one drawn first.
  AddQuad("green", Vector3f(0.0f, 0.1f, 4.5f), 0.7f, MakeMaterial(transparent, ColorRGBAf(0, 1, 0, 0.5f)));
  AddQuad("yellow", Vector3f(0.25f, -0.35f, 4.8f), 0.7f, MakeMaterial(transparent, ColorRGBAf(1, 1, 0, 0.5f)));
  // A halo at the upper left, drawn by the halo manager at queue 3000.
  MakeShader(kHaloText, ReadEffectShaderProgram(EffectShaderEntry{"Hidden/Internal-Halo", "InternalHalo.glsl", 1}),
             {{}});
  HaloManager::StaticInitialize();
  const int32_t halo = GetHaloManager()->AddHalo();
  GetHaloManager()->UpdateHalo(halo, Vector3f(-0.55f, 0.55f, 4.0f), ColorRGBA32(255, 128, 0, 255), 0xFFFFFFFFu, 0.3f);
  Render(*camera);
  EXPECT_EQ(renderers[0]->renderCount, 2) << "the base pass and one additive pass";
  EXPECT_EQ(renderers[1]->renderCount, 2);
  EXPECT_GT(GetHaloManager()->GetLastVertexCount(), 0u);
  const std::vector<uint8_t> image = ReadScreen();
  // By hand: pixel (column, row from the bottom) sees x, y = (c + 0.5) / 32 - 1 at depth 5. An
  // opaque quad shows colour * (0.25 + 0.4) from the base pass plus colour.r * (1 - d) in red
  // from the point light's pass (d the distance to the light, within 1), over the clear
  // (0, 0, 0.25); then yellow and green (the nearer last) blend at alpha one half. Pixels within
  // a pixel of an edge, and around the halo, are skipped.
  struct Square {
    float x, y, half;
    float color[3];
  };
  const Square opaque[2] = {{-0.4f, -0.4f, 0.5f, {0.8f, 0.8f, 0.8f}}, {0.45f, 0.45f, 0.4f, {0.2f, 0.6f, 1.0f}}};
  const Square blended[2] = {{0.25f, -0.35f, 0.35f, {1, 1, 0}}, {0.0f, 0.1f, 0.35f, {0, 1, 0}}};
  auto inside = [](const Square& q, float x, float y, float margin) {
    return std::fabs(x - q.x) < q.half - margin && std::fabs(y - q.y) < q.half - margin;
  };
  auto near = [&](const Square& q, float x, float y) {
    return inside(q, x, y, -1.5f / 32.0f) && !inside(q, x, y, 1.5f / 32.0f);
  };
  int checked = 0;
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 64; ++column) {
      const float x = (float(column) + 0.5f) / 32.0f - 1.0f, y = (float(row) + 0.5f) / 32.0f - 1.0f;
      bool skip = std::hypot(x + 0.55f, y - 0.55f) < 0.5f;
      for (const Square& q : opaque) skip = skip || near(q, x, y);
      for (const Square& q : blended) skip = skip || near(q, x, y);
      if (skip) continue;
      float color[3] = {0, 0, 0.25f};
      for (const Square& q : opaque)
        if (inside(q, x, y, 0)) {
          const float d = std::sqrt((x - 0.1f) * (x - 0.1f) + (y - 0.1f) * (y - 0.1f) + 0.04f);
          for (int k = 0; k < 3; ++k) color[k] = q.color[k] * 0.65f;
          color[0] = std::fmin(1.0f, color[0] + q.color[0] * std::fmax(0.0f, 1.0f - d));
        }
      for (const Square& q : blended)
        if (inside(q, x, y, 0))
          for (int k = 0; k < 3; ++k) color[k] = 0.5f * q.color[k] + 0.5f * color[k];
      const uint8_t* pixel = &image[size_t(row * 64 + column) * 4];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[k], color[k] * 255.0f, 2.0f) << "pixel (" << column << ", " << row << ") channel " << k;
      ++checked;
    }
  EXPECT_GT(checked, 2000);
  EXPECT_TRUE(MatchesGolden("forward_frame", image, 64, 64));
}

// Forward cameras drawing with the shipped lit shader: the light-type, vertex-light and fog
// variants its passes select, checked as whole frames.
class ShippedLitShaderTest : public RenderLoopTest {
 protected:
  void SetUp() override {
    RenderLoopTest::SetUp();
    if (!device) return;
    shipped = PackShippedShader("Lit.shader");
    ASSERT_NE(shipped, nullptr);
    ASSERT_TRUE(shipped->IsSupported());
    UseTextureSide();
    white = MakeTexture(1, 1, {ColorRGBA32(255, 255, 255, 255)});
    SetCameraRenderSettingsQuery(&kAmbientQuery);
  }
  void TearDown() override {
    if (device) {
      SetCameraRenderSettingsQuery(nullptr);
      SetTexEnvTextureResolver(nullptr);
      if (PassContext* context = GetSharedPassContext()) context->keywords.Disable(kFogLinearKeyword);
    }
    RenderLoopTest::TearDown();
  }
  int32_t MakeLitMaterial(const ColorRGBAf& color) {
    const int32_t id = MakeMaterial(shipped, color);
    static_cast<Material*>(PPtr<Object>(id).Dereference())
        ->SetTexture(FastPropertyName::IdForName("_MainTex"), white->GetInstanceID());
    return id;
  }
  QuadRenderer& AddLitQuad(const char* name, const Vector3f& center, float size, const ColorRGBAf& color) {
    QuadRenderer& quad = AddQuad(name, center, size, MakeLitMaterial(color));
    quad.withNormals = true;
    return quad;
  }
  /// Linear fog over the view depth as the render settings set it: the keyword and the values.
  void UseLinearFog(float start, float end, const Vector4f& color) {
    GetSharedPassContext()->keywords.Enable(kFogLinearKeyword);
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    values.SetVectorParam(kFogParamsVector, Vector4f(0, 0, -1.0f / (end - start), end / (end - start)));
    values.SetVectorParam(kFogColorVector, color);
  }
  static ActiveLight Spot(const Vector3f& position, float range, float angle, const Vector4f& color, int32_t cookie) {
    ActiveLight light = Point(position, range, color);
    light.type = 0;
    light.spotAngle = angle;
    light.spotCotangent = 1.0f / std::tan(angle * 0.5f * 3.14159265f / 180.0f);
    light.hasCookie = cookie != 0;
    light.lightTexture = cookie;
    return light;
  }

  static constexpr int32_t kFogLinearKeyword = 20;
  static constexpr int32_t kFogColorVector = 82, kFogParamsVector = 83;
  // A dim grey ambient probe.
  static constexpr CameraRenderSettingsQuery kAmbientQuery = [] {
    CameraRenderSettingsQuery q;
    q.ambient = [](float* sh) {
      std::fill(sh, sh + 27, 0.0f);
      sh[0] = sh[9] = sh[18] = 0.12f;
      return true;
    };
    return q;
  }();
  Shader* shipped = nullptr;
  Texture2D* white = nullptr;
};

TEST_F(ShippedLitShaderTest, DirectionalPointAndCookieSpotLightsInLinearFogMatchTheirGolden) {
  Camera* camera = MakeCamera();
  camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.55f, 0.6f, 1));
  // A far wall deep in the fog and two nearer panels less so.
  AddLitQuad("wall", Vector3f(0, 0, 6), 1.8f, ColorRGBAf(0.9f, 0.9f, 0.9f, 1));
  QuadRenderer& left = AddLitQuad("left", Vector3f(-0.45f, 0.2f, 4), 0.9f, ColorRGBAf(1.0f, 0.9f, 0.7f, 1));
  QuadRenderer& right = AddLitQuad("right", Vector3f(0.45f, -0.25f, 3), 0.9f, ColorRGBAf(0.7f, 0.9f, 1.0f, 1));
  UseLinearFog(2.0f, 10.0f, Vector4f(0.5f, 0.55f, 0.6f, 1));
  // A cookie of four bright squares on a dark cross.
  std::vector<ColorRGBA32> cookiePixels(64, ColorRGBA32(255, 255, 255, 255));
  for (int i = 0; i < 8; ++i) {
    cookiePixels[size_t(3 * 8 + i)] = cookiePixels[size_t(4 * 8 + i)] = ColorRGBA32(255, 255, 255, 40);
    cookiePixels[size_t(i * 8 + 3)] = cookiePixels[size_t(i * 8 + 4)] = ColorRGBA32(255, 255, 255, 40);
  }
  Texture2D* cookie = MakeTexture(8, 8, cookiePixels);
  culling.lights = {
      Directional(Vector4f(0.6f, 0.55f, 0.5f, 1)),
      Spot(Vector3f(0.45f, -0.25f, 1.5f), 5.0f, 50.0f, Vector4f(1.0f, 0.9f, 0.5f, 1), cookie->GetInstanceID()),
      Point(Vector3f(-0.55f, 0.35f, 3.7f), 1.0f, Vector4f(1.0f, 0.3f, 0.2f, 1)),
      Point(Vector3f(0.6f, 0.6f, 3.5f), 3.0f, Vector4f(0.1f, 0.8f, 0.3f, 1), 2)};
  Render(*camera);
  EXPECT_EQ(left.renderCount, 3) << "the base pass and the point and spot lights' passes";
  EXPECT_EQ(right.renderCount, 3);
  const std::vector<uint8_t> image = ReadScreen();
  // Key pixels by hand (orthographic: x, y = (c + 0.5) / 32 - 1, rows from the bottom; every quad
  // faces the camera). The fog leaves f = (10 - depth) / 8 of a quad. The base pass shows
  // mix(fog colour, albedo * (0.12 ambient + the sun + the green point light), f), the green
  // light being the one not important enough for a pixel: n.l / (1 + 25 d^2 / 9) at the quad's
  // corners, interpolated over its two triangles (corners 0, 1, 2 and 0, 2, 3). The spot and the
  // red point each add albedo * colour * n.l * 1 / (1 + 25 d^2 / range^2) * f, the spot's
  // through its cookie at lx * cot(25) / (2 lz) + 0.5 (filtered between its texels), the red
  // one's faded out linearly beyond 0.64 of its range. The pixels lie where the cookie's
  // neighbouring texels agree.
  struct Panel {
    float x, y, z, size, albedo[3];
  };
  const Panel wall{0, 0, 6, 1.8f, {0.9f, 0.9f, 0.9f}}, leftPanel{-0.45f, 0.2f, 4, 0.9f, {1.0f, 0.9f, 0.7f}},
      rightPanel{0.45f, -0.25f, 3, 0.9f, {0.7f, 0.9f, 1.0f}};
  auto attenuation = [](float x) {
    if (x > 1.0f) return 0.0f;
    const float a = 1.0f / (1.0f + 25.0f * x);
    return x < 0.64f ? a : a * (1.0f - (x - 0.64f) / 0.36f);
  };
  auto greenAt = [](float x, float y, float z, float out[3]) {
    const float dx = 0.6f - x, dy = 0.6f - y, dz = 3.5f - z, d2 = dx * dx + dy * dy + dz * dz;
    const float k = std::max(-dz / std::sqrt(d2), 0.0f) / (1.0f + d2 * 25.0f / 9.0f);
    const float color[3] = {0.1f, 0.8f, 0.3f};
    for (int i = 0; i < 3; ++i) out[i] = color[i] * k;
  };
  auto expected = [&](const Panel& q, int column, int row, int out[3]) {
    const float x = (float(column) + 0.5f) / 32.0f - 1.0f, y = (float(row) + 0.5f) / 32.0f - 1.0f, z = q.z;
    const float f = std::clamp((10.0f - z) / 8.0f, 0.0f, 1.0f), h = q.size * 0.5f;
    float corners[4][3];  // (min, min), (min, max), (max, max), (max, min)
    greenAt(q.x - h, q.y - h, z, corners[0]);
    greenAt(q.x - h, q.y + h, z, corners[1]);
    greenAt(q.x + h, q.y + h, z, corners[2]);
    greenAt(q.x + h, q.y - h, z, corners[3]);
    const float u = (x - (q.x - h)) / q.size, v = (y - (q.y - h)) / q.size;
    const float sun[3] = {0.6f, 0.55f, 0.5f}, fog[3] = {0.5f, 0.55f, 0.6f};
    // The spot's cookie: bright texels, the cross of rows and columns 3 and 4 at 40.
    const float lx = x - 0.45f, ly = y + 0.25f, lz = z - 1.5f, l2 = lx * lx + ly * ly + lz * lz;
    const float cot = 1.0f / std::tan(25.0f * 3.14159265f / 180.0f);
    const int texelU = int(std::floor((lx * cot / (2.0f * lz) + 0.5f) * 8.0f));
    const int texelV = int(std::floor((ly * cot / (2.0f * lz) + 0.5f) * 8.0f));
    const bool dark = texelU == 3 || texelU == 4 || texelV == 3 || texelV == 4;
    const float spot = lz / std::sqrt(l2) * attenuation(l2 / 25.0f) * (dark ? 40.0f / 255.0f : 1.0f);
    const float rx = -0.55f - x, ry = 0.35f - y, rz = 3.7f - z, r2 = rx * rx + ry * ry + rz * rz;
    const float red = std::max(-rz / std::sqrt(r2), 0.0f) * attenuation(r2);
    const float spotColor[3] = {1.0f, 0.9f, 0.5f}, redColor[3] = {1.0f, 0.3f, 0.2f};
    for (int i = 0; i < 3; ++i) {
      const float green = v >= u ? corners[0][i] * (1 - v) + corners[1][i] * (v - u) + corners[2][i] * u
                                 : corners[0][i] * (1 - u) + corners[2][i] * v + corners[3][i] * (u - v);
      const float base = fog[i] * (1 - f) + q.albedo[i] * (0.12f + sun[i] + green) * f;
      const float added = q.albedo[i] * (spotColor[i] * spot + redColor[i] * red) * f;
      out[i] = int(std::lround(std::fmin(1.0f, AsByte(base) + added) * 255.0f));
    }
  };
  const struct {
    const Panel* panel;
    int column, row;
  } keys[] = {{&wall, 12, 56},      {&wall, 46, 49},       {&leftPanel, 27, 42},
              {&leftPanel, 14, 43}, {&rightPanel, 35, 35}, {&rightPanel, 46, 24}};
  for (const auto& key : keys) {
    int color[3];
    expected(*key.panel, key.column, key.row, color);
    const uint8_t* pixel = &image[size_t(key.row * 64 + key.column) * 4];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(pixel[k], color[k], 2) << "pixel (" << key.column << ", " << key.row << ") channel " << k;
  }
  const uint8_t* background = &image[0];
  EXPECT_EQ(std::vector<int>(background, background + 3), (std::vector<int>{128, 140, 153})) << "the clear colour";
  EXPECT_TRUE(MatchesGolden("lit_lights_in_fog", image, 64, 64));
}

TEST_F(ShippedLitShaderTest, AVertexLitCameraLightsTheVerticesNearItsLights) {
  Camera* camera = MakeCamera();
  camera->SetRenderingPath(0);
  camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
  QuadRenderer& quad = AddLitQuad("quad", Vector3f(0, 0, 4), 2.0f, ColorRGBAf(1, 1, 1, 1));
  // A red light before one corner and a green one, out of reach, far to the side.
  culling.lights = {Point(Vector3f(-0.6f, 0.6f, 3.0f), 3.0f, Vector4f(1, 0, 0, 1)),
                    Point(Vector3f(5.0f, 0, 3.5f), 1.0f, Vector4f(0, 1, 0, 1))};
  Render(*camera);
  EXPECT_EQ(quad.renderCount, 1) << "the vertex pass only";
  const std::vector<uint8_t> screen = ReadScreen();
  std::vector<int> reds, greens;
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{1, 62}, std::pair{62, 1}, std::pair{62, 62}}) {
    reds.push_back(screen[size_t((y * 64 + x) * 4)]);
    greens.push_back(screen[size_t((y * 64 + x) * 4 + 1)]);
  }
  std::sort(reds.begin(), reds.end());
  EXPECT_GT(reds.back(), 35) << "the corner by the light";
  EXPECT_LT(reds.front(), 10) << "the corner out of its range";
  EXPECT_EQ(*std::max_element(greens.begin(), greens.end()), 0) << "the green light reaches no vertex";
}

// --- The light pre-pass --------------------------------------------------------------------------

std::map<std::string, Mesh*>& TestBuiltinMeshes() {
  static std::map<std::string, Mesh*> meshes;
  return meshes;
}

// Path-2 cameras: objects with a pre-pass subshader go through the base, light and final passes,
// the others through forward rendering after them.
class LightPrePassTest : public RenderLoopTest {
 protected:
  void SetUp() override {
    RenderLoopTest::SetUp();
    if (!device) return;
    // The device was made directly: its rendering-path support is worked out here, as the
    // player's device set-up does.
    savedAllowsPrePass = GetGpuCapabilities().allowsLightPrePass;
    GetGpuCapabilities().InitRenderingPathSupport(0);
    ASSERT_TRUE(GetGpuCapabilities().allowsLightPrePass) << "Mesa's ES 3 context meets the pre-pass prerequisites";
    prePass = MakeShader(kPrePassText, kPrePassProgram, {{}, {"FINAL"}});
    // The camera draws through an intermediate target, copied to the screen with the blit shader.
    std::ifstream blitText(EffectShaderFolder() + "/Internal-BlitCopy.shader");
    std::stringstream blit;
    blit << blitText.rdbuf();
    blitShaderText = blit.str();
    MakeShader(blitShaderText.c_str(),
               ReadEffectShaderProgram(EffectShaderEntry{"Hidden/BlitCopy", "Internal-BlitCopy.glsl", 1}), {{}});
    // Materials bind textures (the blit's source) through the texture side, as in the player.
    UseTextureSide();
    graphics = static_cast<GraphicsSettings*>(
        CreateObjectFromClassID(kGraphicsSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kGraphicsSettingsSlot, graphics);
    // The light-volume meshes, made as the default resources make them.
    for (const char* name : default_resources::kBuiltinMeshNames)
      TestBuiltinMeshes()[name] = default_resources::MakeBuiltinMesh(name);
    DeferredLighting::SetBuiltinMeshLookup(+[](const char* name) -> Mesh* {
      auto found = TestBuiltinMeshes().find(name);
      return found == TestBuiltinMeshes().end() ? nullptr : found->second;
    });
    DeferredLighting::ForgetLightShapeMeshes();
    DeferredLighting::GetLightingStats() = DeferredLighting::LightingStats();
    // The volume-marking pass draws with the default material (the player's falls back to the
    // error shader, which this program does not load).
    Material::GetDefault()->SetShader(transparent);
  }
  void TearDown() override {
    if (device) {
      Material::GetDefault()->SetShader(nullptr);
      DeferredLighting::SetBuiltinMeshLookup(nullptr);
      DeferredLighting::ForgetLightShapeMeshes();
      for (auto& [name, mesh] : TestBuiltinMeshes())
        if (mesh) DestroyObject(mesh);
      TestBuiltinMeshes().clear();
    }
    EventNotingLists::OnEvent() = nullptr;
    SetTexEnvTextureResolver(nullptr);
    if (graphics) SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
    GetGpuCapabilities().allowsLightPrePass = savedAllowsPrePass;
    RenderLoopTest::TearDown();
  }
  void UseLightingShader(const char* text, const char* program = kLightingProgram) {
    Shader* shader = MakeShader(text, program, {{}, {"HDR"}});
    graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader.SetInstanceID(shader->GetInstanceID());
  }
  /// What slot 8 held once the lights were done, and its size.
  struct LightSlot {
    Object* texture = nullptr;
    int32_t width = 0, height = 0;
  };
  void WatchLightSlot(Camera& camera, LightSlot& out) {
    auto* loop = dynamic_cast<EngineRenderLoop*>(camera.GetRenderLoop());
    EventNotingLists::OnEvent() = [this, loop, &out](int32_t event) {
      if (event != 7) return;
      out.texture = loop->GetBuiltinTarget(kBuiltinTargetLightBuffer);
      if (!out.texture) return;
      cameraServices.GetRenderTextureSize(*out.texture, out.width, out.height);
    };
  }

  /// Orthographic cameras fall back to forward rendering: a perspective one at the origin.
  Camera* MakePrePassCamera() {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(false);
    camera->SetRenderingPath(2);
    return camera;
  }

  std::vector<uint8_t> RenderScreenSpaceShadowScene(Camera& camera, Shader& wallShader);

  Shader* prePass = nullptr;
  GraphicsSettings* graphics = nullptr;
  bool savedAllowsPrePass = false;
  std::string blitShaderText;
};

TEST_F(LightPrePassTest, WithoutLightsTheFinalPassReadsTheWhiteFakeLightBuffer) {
  Camera* camera = MakePrePassCamera();
  QuadRenderer& pre = AddQuad("pre", Vector3f(-0.4f, 0, 2), 0.6f, MakeMaterial(prePass, ColorRGBAf(1, 0, 0, 1)));
  QuadRenderer& forward = AddQuad("forward", Vector3f(0.4f, 0, 2), 0.6f, MakeMaterial(lit, ColorRGBAf(0, 1, 0, 1)));
  LightSlot slot;
  WatchLightSlot(*camera, slot);
  Render(*camera);
  EXPECT_EQ(pre.renderCount, 2) << "the base and the final pass";
  EXPECT_EQ(forward.renderCount, 1) << "forward base pass only";
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_STREQ(slot.texture->GetName(), "Fake Light Buffer");
  EXPECT_EQ(slot.width, 16);
  EXPECT_EQ(slot.height, 16);
  // The pre-pass events come first, in order, then the forward pass of the leftover object.
  std::vector<std::string> events;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) == 0 || line == "pre" || line == "forward") events.push_back(line);
  const std::vector<std::string> expected = {"event 4", "pre",     "event 5",  "event 6", "event 7", "event 8",
                                             "pre",     "event 9", "event 10", "forward", "event 11"};
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + long(expected.size())), expected);
  // A white buffer holds no light: the final pass draws the colour at the ambient level only.
  const std::vector<uint8_t> screen = ReadScreen();
  const size_t center = (32 * 64 + 19) * 4;
  EXPECT_NEAR(screen[center], 38, 2);
}

// The light pre-pass draws its forward leftovers under the fog as it is (only deferred shading
// turns fog off around them).
TEST_F(LightPrePassTest, TheLeftoversDrawWithTheFogLeftAsItIs) {
  Camera* camera = MakePrePassCamera();
  AddQuad("pre", Vector3f(-0.4f, 0, 2), 0.6f, MakeMaterial(prePass, ColorRGBAf(1, 0, 0, 1)));
  QuadRenderer& forward = AddQuad("forward", Vector3f(0.4f, 0, 2), 0.6f, MakeMaterial(lit, ColorRGBAf(0, 1, 0, 1)));
  cameraServices.fogChanges.clear();
  Render(*camera);
  EXPECT_EQ(forward.renderCount, 1) << "drawn as a leftover";
  EXPECT_TRUE(cameraServices.fogChanges.empty());
}

TEST_F(LightPrePassTest, ALightingShaderOfOnePassIsRefusedAndTheLightPassSkipped) {
  Camera* camera = MakePrePassCamera();
  UseLightingShader(kOnePassLightingText);
  AddQuad("pre", Vector3f(0, 0, 2), 1.0f, MakeMaterial(prePass, ColorRGBAf(1, 1, 1, 1)));
  culling.lights = {Point(Vector3f(0, 0, 1.8f), 2.0f, Vector4f(1, 0, 0, 1))};
  LightSlot slot;
  WatchLightSlot(*camera, slot);
  LogCapture log;
  Render(*camera);
  EXPECT_NE(log.Text().find("This custom render path shader needs to have at least 2 passes."), std::string::npos)
      << log.Text();
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_STREQ(slot.texture->GetName(), "Fake Light Buffer");
}

TEST_F(LightPrePassTest, APrePassFrameLitByTwoPointLightsMatchesItsGolden) {
  Camera* camera = MakePrePassCamera();
  UseLightingShader(kLightingText);
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(prePass, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
  AddQuad("forward", Vector3f(0.6f, -0.6f, 1.8f), 0.5f, MakeMaterial(lit, ColorRGBAf(0, 0.5f, 1, 1)));
  culling.lights = {Point(Vector3f(-0.4f, 0.3f, 1.8f), 0.9f, Vector4f(1, 0.3f, 0.2f, 1)),
                    Point(Vector3f(0.4f, -0.2f, 1.8f), 0.8f, Vector4f(0.2f, 0.5f, 1, 1))};
  LightSlot slot;
  WatchLightSlot(*camera, slot);
  Render(*camera);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_STREQ(slot.texture->GetName(), "Light Buffer");
  EXPECT_EQ(slot.width, 64);
  const std::vector<uint8_t> image = ReadScreen();
  // By hand, on the wall: the 60-degree camera sees at pixel (column, row from the bottom) the
  // point x, y = ((c + 0.5) / 32 - 1) tan 30 * 2 at depth 2. The base pass stores it in bytes
  // (x, y * 0.25 + 0.5, z * 0.1); each light multiplies exp2(-colour * atten) into the white
  // light buffer, atten = 1 - |d|^2 / range^2 at the stored point; the final pass shows
  // 0.9 * (0.15 - log2(buffer)). The forward quad, the wall's edges and the band around each
  // light's sphere (drawn as a mesh) are skipped.
  struct PointLightNumbers {
    float x, y, z, range, color[3];
  };
  const PointLightNumbers lights[2] = {{-0.4f, 0.3f, 1.8f, 0.9f, {1, 0.3f, 0.2f}},
                                       {0.4f, -0.2f, 1.8f, 0.8f, {0.2f, 0.5f, 1}}};
  auto byte = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
  const float reach = std::tan(0.5235988f) * 2.0f;
  int checked = 0, lit = 0;
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 64; ++column) {
      const float x = ((float(column) + 0.5f) / 32.0f - 1.0f) * reach, y = ((float(row) + 0.5f) / 32.0f - 1.0f) * reach;
      if (std::fabs(x) > 0.9f - 0.1f || std::fabs(y) > 0.9f - 0.1f) continue;
      // The forward quad at depth 1.8 covers (0.35..0.85, -0.85..-0.35) there, seen at depth 2 a
      // ninth farther out.
      if (x > 0.3f && y < -0.3f) continue;
      const float sx = (byte(x * 0.25f + 0.5f) - 0.5f) * 4.0f, sy = (byte(y * 0.25f + 0.5f) - 0.5f) * 4.0f,
                  sz = byte(0.2f) * 10.0f;
      float buffer[3] = {1, 1, 1};
      bool skip = false;
      for (const PointLightNumbers& l : lights) {
        const float d2 = (sx - l.x) * (sx - l.x) + (sy - l.y) * (sy - l.y) + (sz - l.z) * (sz - l.z);
        const float ratio = std::sqrt(d2) / l.range;
        if (ratio > 0.85f && ratio < 1.3f) skip = true;
        const float atten = std::clamp(1.0f - d2 / (l.range * l.range), 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) buffer[k] = byte(buffer[k] * std::exp2(-l.color[k] * atten));
        if (atten > 0) ++lit;
      }
      if (skip) continue;
      const uint8_t* pixel = &image[size_t(row * 64 + column) * 4];
      for (int k = 0; k < 3; ++k) {
        const float light = -std::log2(std::max(buffer[k], 1.0f / 256.0f));
        // A byte step of the buffer (one per light) moves the logarithm by 1.3 / buffer levels.
        EXPECT_NEAR(pixel[k], std::fmin(1.0f, 0.9f * (0.15f + light)) * 255.0f, 2.0f + 3.0f / buffer[k])
            << "pixel (" << column << ", " << row << ") channel " << k;
      }
      ++checked;
    }
  EXPECT_GT(checked, 500);
  EXPECT_GT(lit, 300);
  EXPECT_TRUE(MatchesGolden("light_prepass_frame", image, 64, 64));
}

// A pre-pass object for the shipped lighting shader: its base pass leaves a normal facing the
// camera and a specular power, its final pass lights the colour with the decoded light buffer.
constexpr char kPrePassNormalsProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform lowp vec4 _Color;\nuniform highp vec4 _ScreenParams;\n"
    "uniform sampler2D _LightBuffer;\nout lowp vec4 fragColor;\nvoid main() {\n"
    "#ifdef FINAL\n  vec3 light = -log2(max(texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb, vec3(1.0 / "
    "256.0)));\n"
    "  fragColor = vec4(_Color.rgb * (0.15 + light), 1.0);\n"
    "#else\n  fragColor = vec4(0.5, 0.5, 0.0, 0.25);\n#endif\n}\n#endif\n";

TEST_F(LightPrePassTest, TheShippedLightingShaderLightsOnlyWhatTheLightReaches) {
  Camera* camera = MakePrePassCamera();
  std::vector<default_resources::ShaderRow> rows;
  std::string error;
  ASSERT_TRUE(default_resources::ReadShaderList(EffectShaderFolder(), rows, error)) << error;
  Shader* lighting = nullptr;
  for (const default_resources::ShaderRow& row : rows)
    if (row.resourceName == "Internal-PrePassLighting.shader")
      lighting = default_resources::MakeShaderAsset(EffectShaderFolder(), row, error);
  ASSERT_NE(lighting, nullptr) << error;
  ASSERT_TRUE(lighting->IsSupported());
  graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader.SetInstanceID(lighting->GetInstanceID());
  Shader* object = MakeShader(kPrePassText, kPrePassNormalsProgram, {{}, {"FINAL"}});
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(object, ColorRGBAf(1, 1, 1, 1)));
  culling.lights = {Point(Vector3f(-0.5f, 0, 1.6f), 0.7f, Vector4f(1, 1, 1, 1))};
  Render(*camera);
  const std::vector<uint8_t> screen = ReadScreen();
  auto red = [&](int x, int y) { return int(screen[size_t((y * 64 + x) * 4)]); };
  // Near the light (left of centre) the wall is lit well above the ambient 0.15; on the right,
  // out of the light's range, it keeps the ambient level.
  EXPECT_GT(red(18, 32), 38 + 60);
  EXPECT_NEAR(red(52, 32), 38, 3);
  DestroyObject(lighting);
}

// The deferred object shader of the forced deferred tests: one "Deferred" pass filling the four
// G-buffer targets the way the shipped deferred shading shader reads them (colour, camera depth
// over the far plane in two bytes, a normal facing the camera, and the ambient light encoded
// for the LDR buffer).
constexpr char kDeferredObjectProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp mat4 _WorldToCamera;\nuniform highp vec4 _ProjectionParams;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp float depth;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "  depth = (_WorldToCamera * (_Object2World * in_POSITION0)).z * _ProjectionParams.w; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform lowp vec4 _Color;\nin highp float depth;\n"
    "layout(location = 0) out lowp vec4 gbuffer0;\nlayout(location = 1) out lowp vec4 gbuffer1;\n"
    "layout(location = 2) out lowp vec4 gbuffer2;\nlayout(location = 3) out lowp vec4 gbuffer3;\n"
    "void main() {\n  float d = clamp(depth, 0.0, 1.0) * 255.0;\n  gbuffer0 = vec4(_Color.rgb, 1.0);\n"
    "  gbuffer1 = vec4(floor(d) / 255.0, fract(d), 0.0, 0.0);\n  gbuffer2 = vec4(0.5, 0.5, 0.0, 1.0);\n"
    "  gbuffer3 = vec4(exp2(-_Color.rgb * 0.15), 1.0);\n}\n#endif\n";

constexpr char kDeferredObjectText[] =
    "Shader \"Test/Deferred\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Pass { Tags { \"LightMode\" = \"Deferred\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "} }";

// --- Deferred shading ----------------------------------------------------------------------------

// Path-3 cameras with the capability forced on: the G-buffer pass, the lights drawn as shapes
// reading it, the final pass, and the objects without a deferred pass drawn forward after.
class DeferredShadingTest : public LightPrePassTest {
 protected:
  void SetUp() override {
    LightPrePassTest::SetUp();
    if (!device) return;
    savedAllowsDeferred = GetGpuCapabilities().allowsDeferredShading;
    GetGpuCapabilities().allowsDeferredShading = true;
    deferredObject = MakeShader(kDeferredObjectText, kDeferredObjectProgram, {{}});
    // The shipped lighting and reflections shaders, packed as the default resources pack them.
    deferredShading = PackShipped("Internal-DeferredShading.shader");
    ASSERT_NE(deferredShading, nullptr);
    ASSERT_TRUE(deferredShading->IsSupported());
    deferredReflections = PackShipped("Internal-DeferredReflections.shader");
    ASSERT_NE(deferredReflections, nullptr);
    ASSERT_TRUE(deferredReflections->IsSupported());
    DeferredReflections::GetReflectionStats() = DeferredReflections::ReflectionStats();
  }
  void TearDown() override {
    if (device) {
      for (Shader* shader : {deferredShading, deferredReflections})
        if (shader) DestroyObject(shader);
      GetGpuCapabilities().allowsDeferredShading = savedAllowsDeferred;
    }
    LightPrePassTest::TearDown();
  }
  static Shader* PackShipped(const std::string& resourceName) { return PackShippedShader(resourceName); }
  void UseDeferredShader() {
    graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader.SetInstanceID(deferredShading->GetInstanceID());
  }
  Camera* MakeDeferredCamera() {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(false);
    camera->SetRenderingPath(3);
    return camera;
  }

  Shader* deferredObject = nullptr;
  Shader* deferredShading = nullptr;
  Shader* deferredReflections = nullptr;
  bool savedAllowsDeferred = false;
};

TEST_F(DeferredShadingTest, AForcedDeferredFrameLitByTwoPointLightsMatchesItsGolden) {
  Camera* camera = MakeDeferredCamera();
  ASSERT_EQ(camera->GetRenderingPath(), 3);
  UseDeferredShader();
  QuadRenderer& wall =
      AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
  QuadRenderer& forward =
      AddQuad("forward", Vector3f(0.6f, -0.6f, 1.8f), 0.5f, MakeMaterial(lit, ColorRGBAf(0, 0.5f, 1, 1)));
  culling.lights = {Point(Vector3f(-0.4f, 0.3f, 1.8f), 0.9f, Vector4f(1, 0.3f, 0.2f, 1)),
                    Point(Vector3f(0.4f, -0.2f, 1.8f), 0.8f, Vector4f(0.2f, 0.5f, 1, 1))};
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  std::vector<std::string> gBufferNames;
  std::string depthCopy;
  EventNotingLists::OnEvent() = [&](int32_t event) {
    if (event == 6) {
      // On this OpenGL ES 3 device the camera depth was copied for the lights.
      Object* copy = loop->GetBuiltinTarget(kBuiltinTargetDeferredDepth);
      depthCopy = copy ? copy->GetName() : "none";
    }
    if (event != 5) return;
    for (int i = 0; i < 4; ++i) {
      Object* target = loop->GetBuiltinTarget(kBuiltinTargetGBuffer0 + i);
      gBufferNames.push_back(target ? target->GetName() : "none");
    }
  };
  Render(*camera);
  EXPECT_EQ(wall.renderCount, 1) << "drawn once, into the G-buffer";
  EXPECT_GE(forward.renderCount, 1) << "no deferred pass: drawn forward afterwards";
  EXPECT_EQ(gBufferNames, std::vector<std::string>(4, "Deferred GBuffer"));
  EXPECT_EQ(depthCopy, "Deferred Depth");
  // Both spheres lie between the planes: one marking and one lighting draw each.
  EXPECT_EQ(DeferredLighting::GetLightingStats().markingDraws, 2);
  EXPECT_EQ(DeferredLighting::GetLightingStats().lightDraws, 2);
  std::vector<std::string> events;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) == 0 || line == "wall" || line == "forward") events.push_back(line);
  const std::vector<std::string> expected = {"event 4", "wall",    "event 5",  "event 6", "event 7",
                                             "event 8", "event 9", "event 10", "forward"};
  ASSERT_GE(events.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + long(expected.size())), expected);
  const std::vector<uint8_t> image = ReadScreen();
  // By hand, on the wall: the 60-degree camera sees at pixel (column, row from the bottom) the
  // point x, y = ((c + 0.5) / 32 - 1) tan 30 * 2 at depth 2, facing the camera. The G-buffer
  // keeps the colour 0.9 in a byte, the depth over the far plane (1000) in two bytes and the
  // emission exp2(-0.9 * 0.15) in the light buffer (10-bit channels where the device renders to
  // them); each light multiplies exp2(-light) into it, light = colour * its colour * n.l *
  // (1 - d^2 / range^2) at the stored point, and the final pass shows -log2(buffer). The forward
  // quad, the wall's edges and the band around each light's sphere (drawn as a mesh) are skipped.
  struct PointLightNumbers {
    float x, y, z, range, color[3];
  };
  const PointLightNumbers lights[2] = {{-0.4f, 0.3f, 1.8f, 0.9f, {1, 0.3f, 0.2f}},
                                       {0.4f, -0.2f, 1.8f, 0.8f, {0.2f, 0.5f, 1}}};
  const float levels = GetGpuCapabilities().renderTextureFormatSupport[8] ? 1023.0f : 255.0f;
  auto stored = [levels](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * levels) / levels; };
  const float slope = std::tan(0.5235988f), albedo = AsByte(0.9f);
  const float coarse = std::floor(2.0f / 1000.0f * 255.0f);
  const float depth = (coarse + AsByte(2.0f / 1000.0f * 255.0f - coarse)) / 255.0f * 1000.0f;
  int checked = 0, lit = 0;
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 64; ++column) {
      const float nx = ((float(column) + 0.5f) / 32.0f - 1.0f) * slope,
                  ny = ((float(row) + 0.5f) / 32.0f - 1.0f) * slope;
      const float x = nx * 2.0f, y = ny * 2.0f;
      if (std::fabs(x) > 0.9f - 0.1f || std::fabs(y) > 0.9f - 0.1f) continue;
      if (x > 0.3f && y < -0.3f) continue;
      // The point as the light pass rebuilds it from the stored depth.
      const float sx = nx * depth, sy = ny * depth, sz = depth;
      float buffer[3];
      for (int k = 0; k < 3; ++k) buffer[k] = stored(std::exp2(-0.9f * 0.15f));
      bool skip = false;
      for (const PointLightNumbers& l : lights) {
        const float dx = l.x - sx, dy = l.y - sy, dz = l.z - sz;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float ratio = std::sqrt(d2) / l.range;
        if (ratio > 0.85f && ratio < 1.3f) skip = true;
        const float atten = std::clamp(1.0f - d2 / (l.range * l.range), 0.0f, 1.0f);
        const float facing = std::max(0.0f, -dz / std::sqrt(d2));
        for (int k = 0; k < 3; ++k)
          buffer[k] = stored(buffer[k] * stored(std::exp2(-albedo * l.color[k] * facing * atten)));
        if (atten > 0) ++lit;
      }
      if (skip) continue;
      const uint8_t* pixel = &image[size_t(row * 64 + column) * 4];
      for (int k = 0; k < 3; ++k) {
        const float light = -std::log2(std::max(buffer[k], 1.0f / 1024.0f));
        EXPECT_NEAR(pixel[k], std::fmin(1.0f, light) * 255.0f, 2.0f)
            << "pixel (" << column << ", " << row << ") channel " << k;
      }
      ++checked;
    }
  EXPECT_GT(checked, 500);
  EXPECT_GT(lit, 300);
  EXPECT_TRUE(MatchesGolden("deferred_frame", image, 64, 64));
}

TEST_F(DeferredShadingTest, ReflectionsAreAddedBeforeTheLightsOnlyByATwoPassShader) {
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  std::vector<std::string> seen;
  EventNotingLists::OnEvent() = [&](int32_t event) {
    if (event != 22) return;
    Object* buffer = loop->GetBuiltinTarget(kBuiltinTargetReflections);
    seen.push_back(buffer ? buffer->GetName() : "none");
  };
  BuiltinShaderSettings& reflections = graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
  reflections.m_Shader.SetInstanceID(deferredReflections->GetInstanceID());
  Render(*camera);
  EXPECT_EQ(DeferredReflections::GetReflectionStats().quadDraws, 1) << "the default reflection over the screen";
  EXPECT_EQ(DeferredReflections::GetReflectionStats().composites, 1);
  // The reflection events come between the G-buffer and the light events.
  std::vector<std::string> events;
  for (const std::string& line : DrawLog())
    if (line == "event 5" || line == "event 6" || line == "event 21" || line == "event 22") events.push_back(line);
  EXPECT_EQ(events, (std::vector<std::string>{"event 5", "event 21", "event 22", "event 6"}));
  EXPECT_EQ(seen, std::vector<std::string>{"Deferred Reflections"});

  // A reflections shader of one pass draws the buffer but never adds it.
  Shader* onePass = MakeShader(kOnePassLightingText, kLightingProgram, {{}});
  reflections.m_Shader.SetInstanceID(onePass->GetInstanceID());
  DeferredReflections::GetReflectionStats() = DeferredReflections::ReflectionStats();
  Render(*camera);
  EXPECT_EQ(DeferredReflections::GetReflectionStats().quadDraws, 1);
  EXPECT_EQ(DeferredReflections::GetReflectionStats().composites, 0);
  // Mode 0 turns reflections off.
  reflections.m_Mode = 0;
  DeferredReflections::GetReflectionStats() = DeferredReflections::ReflectionStats();
  Render(*camera);
  EXPECT_EQ(DeferredReflections::GetReflectionStats().quadDraws, 0);
}

TEST_F(DeferredShadingTest, ACameraAskingForDepthNormalsGetsThemCombinedFromTheGBuffer) {
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  Shader* combine = PackShipped("Internal-CombineDepthNormals.shader");
  ASSERT_NE(combine, nullptr);
  NamedShaders()[combine->GetName()] = combine;
  camera->SetDepthTextureMode(2);
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  std::vector<uint8_t> pixels(64 * 64 * 4, 0);
  std::string name;
  EventNotingLists::OnEvent() = [&](int32_t event) {
    if (event != 12) return;  // after the opaque objects: the combine has run
    auto* texture = dynamic_cast<RenderTexture*>(loop->GetBuiltinTarget(kBuiltinTargetDepthNormals));
    if (!texture) return;
    name = texture->GetName();
    RenderTexture::SetActive(texture);
    device->ReadScreenPixels(0, 0, 64, 64, pixels.data());
    camera->SetRenderTarget();
  };
  Render(*camera);
  DestroyObject(combine);
  ASSERT_EQ(name, "Camera DepthNormals");
  // Outside the wall the cleared value stays; on it the view normal faces the camera and the
  // depth is 2 over the far plane of 1000 (coarse byte 0, fine byte about 0.51).
  const uint8_t* corner = &pixels[0];
  EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{128, 128, 255, 255}));
  const uint8_t* center = &pixels[(32 * 64 + 32) * 4];
  EXPECT_NEAR(center[0], 128, 2);
  EXPECT_NEAR(center[1], 128, 2);
  EXPECT_EQ(center[2], 0);
  EXPECT_NEAR(center[3], 130, 3);
}

TEST_F(DeferredShadingTest, InHDRTheCameraTargetIsTheLightBufferAndNoFinalPassIsDrawn) {
  Camera* camera = MakeDeferredCamera();
  camera->SetHDR(true);
  UseDeferredShader();
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  culling.lights = {Point(Vector3f(0, 0, 1.8f), 0.9f, Vector4f(1, 1, 1, 1))};
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  Object* lightBuffer = nullptr;
  Object* cameraTarget = nullptr;
  bool hdr = false;
  EventNotingLists::OnEvent() = [&](int32_t event) {
    if (event != 5) return;
    hdr = camera->IsHDRInEffect();
    lightBuffer = loop->GetBuiltinTarget(kBuiltinTargetGBuffer0 + 3);
    cameraTarget = camera->GetCurrentTargetTexture();
  };
  Render(*camera);
  if (!hdr) GTEST_SKIP() << "the device renders to no HDR format";
  EXPECT_EQ(lightBuffer, nullptr) << "slot 13 stays empty: the camera target takes its place";
  EXPECT_NE(cameraTarget, nullptr);
  std::vector<std::string> events;
  for (const std::string& line : DrawLog())
    if (line.rfind("event", 0) == 0) events.push_back(line);
  const auto eight = std::find(events.begin(), events.end(), "event 8");
  ASSERT_NE(eight, events.end());
  ASSERT_NE(eight + 1, events.end());
  EXPECT_EQ(*(eight + 1), "event 9") << "events 8 and 9 back to back";
  EXPECT_EQ(DeferredLighting::GetLightingStats().lightDraws, 1);
}

TEST_F(DeferredShadingTest, AShadowedMainLightDrawsTheDepthOfLeftoverShadowReceiversBeforeTheLights) {
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  const std::string casterText =
      "Shader \"Test/LitCaster\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
      "Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
      "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
      "GpuProgramIndex 0 } } } "
      "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } "
      "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
      "GpuProgramIndex 0 } } } "
      "} }";
  Shader* caster = MakeShader(casterText.c_str(), kLitProgram, {{}});
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  QuadRenderer& leftover =
      AddQuad("leftover", Vector3f(0.5f, 0.5f, 1.8f), 0.4f, MakeMaterial(caster, ColorRGBAf(1, 0, 0, 1)));
  QuadRenderer& plain = AddQuad("plain", Vector3f(-0.5f, 0.5f, 1.8f), 0.4f, MakeMaterial(lit, ColorRGBAf(0, 1, 0, 1)));
  int counts[2][2] = {};
  for (int shadowed = 0; shadowed < 2; ++shadowed) {
    ActiveLight sun = Directional(Vector4f(0.5f, 0.5f, 0.5f, 1));
    sun.shadowType = shadowed;
    culling.lights = {sun};
    culling.lists.lights.hasMainLight = true;
    leftover.renderCount = plain.renderCount = 0;
    Render(*camera);
    counts[shadowed][0] = leftover.renderCount;
    counts[shadowed][1] = plain.renderCount;
  }
  culling.lists.lights.hasMainLight = false;
  EXPECT_EQ(counts[1][0], counts[0][0] + 1) << "the receiver with a caster pass joins the depth";
  EXPECT_EQ(counts[1][1], counts[0][1]) << "an object without a caster pass does not";
}

TEST_F(DeferredShadingTest, WithoutTheDeferredShaderNothingIsDrawnAndNothingLeftOver) {
  Camera* camera = MakeDeferredCamera();
  QuadRenderer& wall = AddQuad("wall", Vector3f(0, 0, 2), 1.0f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  QuadRenderer& forward =
      AddQuad("forward", Vector3f(0.6f, -0.6f, 1.8f), 0.5f, MakeMaterial(lit, ColorRGBAf(0, 0.5f, 1, 1)));
  Render(*camera);
  EXPECT_EQ(wall.renderCount, 0);
  EXPECT_EQ(forward.renderCount, 0);
}

// The scene values both paths read from the render settings, answered by the test.
struct TestSceneValues {
  static Vector4f& Sky() {
    static Vector4f sky(0.5f, 0.25f, 1.5f, 0.7f);
    return sky;
  }
  static int32_t& SpotCookie() {
    static int32_t cookie = 0;
    return cookie;
  }
  static const CameraRenderSettingsQuery* Query() {
    static const CameraRenderSettingsQuery query = [] {
      CameraRenderSettingsQuery q;
      q.ambient = [](float* sh) {
        std::fill(sh, sh + 27, 0.0f);
        sh[0] = 0.5f, sh[9] = 0.25f, sh[18] = 0.125f;
        return true;
      };
      q.ambientSkyColorScaled = [](float* rgba) {
        const Vector4f& c = Sky();
        rgba[0] = c.x, rgba[1] = c.y, rgba[2] = c.z, rgba[3] = c.w;
        return true;
      };
      q.spotCookie = [] { return SpotCookie(); };
      return q;
    }();
    return &query;
  }
};
const CameraQualityQuery kFadeQuality = {[] { return 50.0f; }, nullptr, nullptr, [] { return s_PixelLights; }, nullptr};

MATCHER_P(VectorNear, expected, "") {
  return std::fabs(arg.x - expected.x) < 1e-5f && std::fabs(arg.y - expected.y) < 1e-5f &&
         std::fabs(arg.z - expected.z) < 1e-5f && std::fabs(arg.w - expected.w) < 1e-5f;
}

TEST_F(DeferredShadingTest, BothPathsWriteTheAmbientColourAndTheShadowFadeAroundTheirPasses) {
  SetCameraRenderSettingsQuery(TestSceneValues::Query());
  SetCameraQualityQuery(&kFadeQuality);
  UseDeferredShader();
  UseLightingShader(kLightingText);
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  AddQuad("pre", Vector3f(0.5f, 0.5f, 1.9f), 0.4f, MakeMaterial(prePass, ColorRGBAf(1, 1, 1, 1)));
  culling.lights = {Point(Vector3f(0, 0, 1.8f), 0.9f, Vector4f(1, 1, 1, 1))};
  // Distance 50: the fade runs over its last fifth, 40..50.
  const Vector4f fade(0.0f, 0.1f, -4.0f, 0.0f);
  const Vector4f fadeKept(0.0f, 0.1f, 1.0f, 1.0f);
  const Vector4f onePassLight(0.0f, 0.1f, 0.0f, 0.0f);
  struct Case {
    int32_t path;
    Vector4f beforeObjects, beforeLights, afterLights;
  };
  for (const Case& c : {Case{3, fadeKept, fade, onePassLight}, Case{2, fade, fade, fadeKept}}) {
    SCOPED_TRACE(c.path);
    Camera* camera = MakeDeferredCamera();
    camera->SetRenderingPath(c.path);
    const BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    std::map<int32_t, Vector4f> seen;
    Vector4f ambient(0, 0, 0, 0);
    EventNotingLists::OnEvent() = [&](int32_t event) {
      if (event == 4) ambient = values.GetVectorParam(43);
      if (event == 4 || event == 6 || event == 7) seen[event] = values.GetVectorParam(44);
    };
    Render(*camera);
    EXPECT_THAT(ambient, VectorNear(TestSceneValues::Sky())) << "gamma colour space: as the settings give it";
    EXPECT_THAT(seen[4], VectorNear(c.beforeObjects));
    EXPECT_THAT(seen[6], VectorNear(c.beforeLights));
    EXPECT_THAT(seen[7], VectorNear(c.afterLights)) << "deferred: the light's pass; the pre-pass resets it after";
    DestroyObjectChecked(&camera->GetGameObject(), 0);
  }
  SetCameraQualityQuery(&kQuality);
  SetCameraRenderSettingsQuery(nullptr);
}

TEST(DeferredAmbient, LinearColourSpaceConvertsColourButNotAlpha) {
  const Vector4f sky(0.5f, 0.03f, 1.5f, 0.7f);
  EXPECT_THAT(ComputeDeferredAmbient(sky, false), VectorNear(sky));
  // 0.03 lies on the straight part of the curve; above 1 the power is 2.2.
  EXPECT_THAT(ComputeDeferredAmbient(sky, true), VectorNear(Vector4f(0.21404114f, 0.03f / 12.92f, 2.4400615f, 0.7f)));
  EXPECT_THAT(ComputeDeferredAmbient(Vector4f(1, 1, 1, 1), true), VectorNear(Vector4f(1, 1, 1, 1)));
}

TEST_F(DeferredShadingTest, TheGBufferPassStartsThePerObjectValuesAfreshAndSetsEachObjects) {
  SetCameraRenderSettingsQuery(TestSceneValues::Query());
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  QuadRenderer& wall = AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  wall.SetLightmapScaleOffset(Vector4f(2, 3, 4, 5));
  BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
  struct Seen {
    Vector4f lightmapST{0, 0, 0, 0}, shAr{0, 0, 0, 0}, shAg{0, 0, 0, 0};
    TextureID cube;
  } seen;
  EventNotingLists::OnEvent() = [&](int32_t event) {
    if (event != 5) return;
    seen.lightmapST = values.GetVectorParam(61);
    seen.shAr = values.GetVectorParam(63);
    seen.shAg = values.GetVectorParam(64);
    seen.cube = values.GetTextureParam(19).texture;
  };
  for (const bool lightmapped : {true, false}) {
    SCOPED_TRACE(lightmapped);
    wall.SetLightmapIndices(lightmapped ? 0 : 0xFFFF, 0xFFFF);
    values.SetVectorParam(61, Vector4f(9, 9, 9, 9));  // a value an earlier pass left behind
    Render(*camera);
    EXPECT_THAT(seen.lightmapST, VectorNear(lightmapped ? Vector4f(2, 3, 4, 5) : Vector4f(1, 1, 0, 0)));
    // Without probes the object takes the scene's ambient probe.
    EXPECT_THAT(seen.shAr, VectorNear(Vector4f(0, 0, 0, 0.5f)));
    EXPECT_THAT(seen.shAg, VectorNear(Vector4f(0, 0, 0, 0.25f)));
  }
  // With deferred reflections the objects see only the black cube.
  BuiltinShaderSettings& reflections = graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
  reflections.m_Shader.SetInstanceID(deferredReflections->GetInstanceID());
  Render(*camera);
  EXPECT_EQ(seen.cube.m_ID, BuiltinTextures::GetBlackCubeTextureID().m_ID);
  SetCameraRenderSettingsQuery(nullptr);
}

TEST_F(DeferredShadingTest, ALightWithoutACookieGetsTheScenesSpotCookie) {
  SetCameraRenderSettingsQuery(TestSceneValues::Query());
  TemporaryRenderTextureRequest request;
  request.width = request.height = 8;
  Object* cookie = cameraServices.AcquireTemporaryRenderTexture(request);
  ASSERT_NE(cookie, nullptr);
  TestSceneValues::SpotCookie() = cookie->GetInstanceID();
  Material* material = Material::CreateFromShader(deferredShading, 0);
  const int32_t lightTexture = FastPropertyName::IdForName("_LightTexture0");
  for (const int32_t type : {0, 2}) {
    ActiveLight light = Point(Vector3f(0, 0, 2), 1.0f, Vector4f(1, 1, 1, 1));
    light.type = type;
    material->SetTexture(lightTexture, 0);
    DeferredLighting::SetupLightCookie(light, *material);
    EXPECT_EQ(material->GetTexture(lightTexture), cookie->GetInstanceID()) << "type " << type;
  }
  TestSceneValues::SpotCookie() = 0;
  cameraServices.ReleaseTemporaryRenderTexture(*cookie);
  DestroyObject(material);
  SetCameraRenderSettingsQuery(nullptr);
}

/// Sets the device's renderer number, as a platform device does when it starts (the tests make
/// an OpenGL ES 3 device stand for an OpenGL ES 2.0 one).
struct RendererTypeSetter : GfxDeviceGLES {
  static void Set(GfxDevice& device, RendererType type) { (device.*(&RendererTypeSetter::SetRendererType))(type); }
};

TEST_F(LightPrePassTest, OnOpenGLES2TheBasePassDepthIsDrawnIntoItsOwnTextureInsteadOfACopy) {
  Camera* camera = MakePrePassCamera();
  UseLightingShader(kLightingText);
  AddQuad("pre", Vector3f(0, 0, 2), 1.0f, MakeMaterial(prePass, ColorRGBAf(1, 1, 1, 1)));
  culling.lights = {Point(Vector3f(0, 0, 1.8f), 2.0f, Vector4f(1, 0, 0, 1))};
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  struct Case {
    RendererType renderer;
    const char* depthCopy;
    const char* baseDepth;
  };
  for (const Case& c : {Case{kRendererOpenGLES3, "Deferred Depth", "none"},
                        Case{kRendererOpenGLES2, "none", "Deferred BasePassDepth"}}) {
    SCOPED_TRACE(c.renderer);
    std::string copy, baseDepth;
    EventNotingLists::OnEvent() = [&](int32_t event) {
      if (event != 6) return;
      Object* a = loop->GetBuiltinTarget(kBuiltinTargetDeferredDepth);
      Object* b = loop->GetBuiltinTarget(kBuiltinTargetBasePassDepth);
      copy = a ? a->GetName() : "none";
      baseDepth = b ? b->GetName() : "none";
    };
    RendererTypeSetter::Set(*device, c.renderer);
    LogCapture quiet;  // the OpenGL ES 3 programs have no OpenGL ES 2.0 variant
    Render(*camera);
    RendererTypeSetter::Set(*device, kRendererOpenGLES3);
    EXPECT_EQ(copy, c.depthCopy);
    EXPECT_EQ(baseDepth, c.baseDepth);
  }
}

TEST_F(DeferredShadingTest, OnlyOpenGLES3CopiesTheDepthForTheLights) {
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  auto* loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  struct Case {
    RendererType renderer;
    bool copied;
  };
  for (const Case& c : {Case{kRendererOpenGLES3, true}, Case{kRendererOpenGLES2, false}, Case{kRendererMetal, false}}) {
    SCOPED_TRACE(c.renderer);
    bool copied = false;
    EventNotingLists::OnEvent() = [&](int32_t event) {
      if (event == 6) copied = loop->GetBuiltinTarget(kBuiltinTargetDeferredDepth) != nullptr;
    };
    RendererTypeSetter::Set(*device, c.renderer);
    LogCapture quiet;  // the OpenGL ES 3 programs have no variant for the other renderers
    Render(*camera);
    RendererTypeSetter::Set(*device, kRendererOpenGLES3);
    EXPECT_EQ(copied, c.copied);
  }
}

TEST_F(DeferredShadingTest, LightsAroundTheCameraOrAcrossTheDepthRangeNeedNoMarking) {
  Camera* camera = MakeDeferredCamera();
  UseDeferredShader();
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(deferredObject, ColorRGBAf(1, 1, 1, 1)));
  ActiveLight around = Point(Vector3f(0, 0, 0.5f), 3.0f, Vector4f(1, 1, 1, 1));
  around.reachesNearPlane = true;
  ActiveLight across = Point(Vector3f(0, 0, 2), 1000.0f, Vector4f(1, 1, 1, 1));
  across.reachesNearPlane = across.reachesFarPlane = true;
  ActiveLight baked = Point(Vector3f(0, 0, 2), 1.0f, Vector4f(1, 1, 1, 1));
  baked.bakeMode = 1;
  culling.lights = {around, across, baked};
  Render(*camera);
  const DeferredLighting::LightingStats& stats = DeferredLighting::GetLightingStats();
  EXPECT_EQ(stats.markingDraws, 0);
  EXPECT_EQ(stats.lightDraws, 4) << "one each, two for the baked light";
  EXPECT_EQ(stats.quadDraws, 1) << "only the light spanning the depth range is a quad";
}

// --- Deferred light jobs, reflections, light volumes and batches ---------------------------------

// The light list of the deferred light passes: every light but the main one in order, the main
// light apart (drawn last), each with the shadow data the camera's cache holds for it.
TEST(DeferredLightShadowJobs, TheMainLightComesLastAndCachedShadowDataIsFound) {
  ActiveLight lights[3];
  for (int i = 0; i < 3; ++i) {
    lights[i].instanceID = 10 + i;
    lights[i].shadowType = 1;
  }
  ActiveLightList list;
  list.lights = lights;
  list.groupCounts[0] = 1;
  list.groupCounts[2] = 2;
  list.hasMainLight = true;
  CameraShadowCache cache;
  cache.Insert(12, CachedShadowData());
  DeferredLighting::LightShadowJobList jobs;
  DeferredLighting::PrepareLightShadowJobs(jobs, list, nullptr, &cache, AABB::zero, true);
  ASSERT_EQ(jobs.entries.size(), 2u);
  EXPECT_EQ(jobs.entries[0].light, &lights[1]);
  EXPECT_EQ(jobs.entries[1].light, &lights[2]);
  EXPECT_EQ(jobs.entries[0].cached, nullptr);
  EXPECT_EQ(jobs.entries[1].cached, cache.Find(12));
  EXPECT_EQ(jobs.main.light, &lights[0]);
  EXPECT_EQ(jobs.main.job, nullptr) << "without culling results no job is asked for";
  DeferredLighting::ReleaseLightShadowJobs(jobs);
  EXPECT_TRUE(jobs.entries.empty());

  list.hasMainLight = false;
  DeferredLighting::PrepareLightShadowJobs(jobs, list, nullptr, nullptr, AABB::zero, false);
  EXPECT_EQ(jobs.entries.size(), 3u) << "no main light: every light in order";
  EXPECT_EQ(jobs.main.light, nullptr);
}

// The reflections buffer's format by what the device renders to, and the probes' drawing order.
TEST(DeferredReflectionsSetup, TheBufferFormatFallsBackAndLargerBoxesDrawFirst) {
  GpuCapabilities& caps = GetGpuCapabilities();
  const uint8_t savedHalf = caps.renderTextureFormatSupport[2], saved1010 = caps.renderTextureFormatSupport[8];
  struct Case {
    bool hdr, half, tenBits;
    int32_t format;
  };
  const Case cases[] = {{true, true, true, 2},
                        {true, false, true, 8},
                        {true, false, false, 0},
                        {false, true, true, 8},
                        {false, true, false, 0}};
  for (const Case& c : cases) {
    caps.renderTextureFormatSupport[2] = c.half;
    caps.renderTextureFormatSupport[8] = c.tenBits;
    EXPECT_EQ(DeferredReflections::ChooseFormat(c.hdr), c.format) << c.hdr << c.half << c.tenBits;
  }
  caps.renderTextureFormatSupport[2] = savedHalf;
  caps.renderTextureFormatSupport[8] = saved1010;

  ReflectionProbe small, large, important;
  small.boxSize = Vector3f(2, 2, 2);
  large.boxSize = Vector3f(8, 8, 8);
  important.boxSize = Vector3f(1, 1, 1);
  important.importance = 2;
  std::vector<const ReflectionProbe*> order = {&important, &small, &large};
  std::sort(order.begin(), order.end(), DeferredReflections::CompareProbesForDrawing);
  EXPECT_EQ(order, (std::vector<const ReflectionProbe*>{&large, &small, &important}));
  EXPECT_FALSE(DeferredReflections::CompareProbesForDrawing(nullptr, &small))
      << "a missing probe counts as importance 1";
}

// The light-volume meshes enclose the unit shapes they stand for, so that no lit pixel of a
// light's range falls outside its volume, and face outward. Making a mesh needs the object model.
class LightVolumeMeshes : public HierarchyTest {};

TEST_F(LightVolumeMeshes, TheSpheresEncloseTheUnitSphereAndThePyramidTheUnitCone) {
  struct Case {
    const char* name;
    size_t triangles;
  };
  for (const Case& c :
       {Case{"icosahedron.fbx", 20}, Case{"icosphere.fbx", 80}, Case{"pyramid.fbx", 6}, Case{"Cube.fbx", 12}}) {
    SCOPED_TRACE(c.name);
    Mesh* mesh = default_resources::MakeBuiltinMesh(c.name);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetVertexCount(), c.triangles * 3);
    std::vector<Vector3f> v(mesh->GetVertexCount()), n(mesh->GetVertexCount());
    mesh->GetVertices(v.data());
    mesh->GetNormals(n.data());
    const bool sphere = c.name[0] == 'i';
    const Vector3f inside = std::string(c.name) == "pyramid.fbx" ? Vector3f(0, 0, 0.75f) : Vector3f(0, 0, 0);
    for (size_t t = 0; t < v.size(); t += 3) {
      const Vector3f center = (v[t] + v[t + 1] + v[t + 2]) * (1.0f / 3.0f);
      EXPECT_GT(Dot(n[t], center - inside), 0.0f) << "triangle " << t / 3 << " faces outward";
      // Counter-clockwise seen from outside.
      EXPECT_GT(Dot(Cross(v[t + 1] - v[t], v[t + 2] - v[t]), n[t]), 0.0f);
      if (sphere) {
        EXPECT_GE(Dot(n[t], v[t]), 1.0f - 1e-4f) << "the face plane lies outside the unit sphere";
      }
    }
    if (std::string(c.name) == "pyramid.fbx") {
      for (const Vector3f& p : v) {
        EXPECT_TRUE(p == Vector3f(0, 0, 0) || (std::fabs(p.x) == 1 && std::fabs(p.y) == 1 && p.z == 1));
      }
    }
    EXPECT_EQ(default_resources::MakeBuiltinMesh("Sphere.fbx"), nullptr) << "only the light-volume meshes are made";
    DestroyObject(mesh);
  }
}

// Which draws share a G-buffer batch.
TEST(DeferredBatchKeys, FadesOfOneSixteenthStepAndEqualStateShareABatch) {
  struct Case {
    const char* name;
    float a, b;
    bool differs;
  };
  const Case cases[] = {
      {"same sixteenth", 0.20f, 0.24f, false},  {"next sixteenth", 0.24f, 0.26f, true},
      {"both zero", 0.0f, 0.0f, false},         {"zero and positive", 0.0f, 0.01f, true},
      {"negative and zero", -0.5f, 0.0f, true}, {"negatives within 1e-6", -0.5f, -0.5000005f, false},
      {"negatives apart", -0.5f, -0.51f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeferredBatchKey a, b;
    a.lodFade = c.a;
    b.lodFade = c.b;
    EXPECT_EQ(DeferredBatchKey::Differs(a, b), c.differs);
  }
  DeferredBatchKey a, b;
  b.customPropertiesHash = 7;
  EXPECT_TRUE(DeferredBatchKey::Differs(a, b)) << "another property sheet";
  b = a;
  b.subShaderWord = RenderObjectData::kTransformSignBit;
  EXPECT_TRUE(DeferredBatchKey::Differs(a, b)) << "another transform sign";
}

// How each light is drawn: its shape, the marking pass and the faces and depth test.
TEST(DeferredLightShapes, TheVolumeAgainstTheClipPlanesChoosesShapeMarkingAndFaces) {
  struct Case {
    const char* name;
    int32_t type;
    bool nearPlane, farPlane;
    int32_t bakeMode;
    bool quad, marked, backFaces;
  };
  const Case cases[] = {
      {"point inside the range", 2, false, false, 0, false, true, false},
      {"point around the camera", 2, true, false, 0, false, false, true},
      {"point across both planes", 2, true, true, 0, true, false, false},
      {"spot inside the range", 0, false, false, 0, false, true, false},
      {"directional", 1, false, false, 0, true, false, false},
      {"mixed point is not marked", 2, false, false, 2, false, false, false},
      {"baked point is not marked", 2, false, false, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveLight light;
    light.type = c.type;
    light.reachesNearPlane = c.nearPlane;
    light.reachesFarPlane = c.farPlane;
    light.bakeMode = c.bakeMode;
    const int32_t bake = DeferredLighting::GetLightBakeMode(light);
    EXPECT_EQ(DeferredLighting::IsDrawnAsQuad(light), c.quad);
    EXPECT_EQ(DeferredLighting::NeedsVolumeMarking(light, bake), c.marked);
    EXPECT_EQ(DeferredLighting::DrawsBackFaces(light), c.backFaces);
  }
  ActiveLight area;
  area.type = 3;
  EXPECT_EQ(DeferredLighting::GetLightBakeMode(area), kLightPassBaked);
  EXPECT_EQ(LightPassCount(DeferredLighting::GetLightBakeMode(area)), 2);
}
}  // namespace

// --- Shadow maps in the forward loop -------------------------------------------------------------

// Which shadowed lights a receiver joins: a local light whose range cannot come nearer than the
// shadow distance gets no entry, a directional one always does, and a later receiver of the same
// light grows the entry's bounds.
TEST(ForwardShadowReceivers, LightsBeyondTheShadowDistanceAreSkippedAndLaterReceiversGrowTheBounds) {
  struct Case {
    const char* name;
    int32_t type;
    float depth;  // distance of the light in front of the camera
    float range;
    float shadowDistance;
    bool added;
  };
  const Case cases[] = {
      {"point within reach", 2, 20.0f, 5.0f, 20.0f, true},
      {"point exactly at the distance", 2, 20.0f, 5.0f, 15.0f, true},
      {"point beyond the distance", 2, 20.0f, 5.0f, 10.0f, false},
      {"spot beyond the distance", 0, 40.0f, 1.0f, 10.0f, false},
      {"point around the camera", 2, 0.0f, 5.0f, 1.0f, true},
      {"directional far away", 1, 1000.0f, 1.0f, 1.0f, true},
  };
  const Matrix4x4f worldToCamera(Matrix4x4f::kInitIdentity);  // the camera looks down -z
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveLight light;
    light.type = c.type;
    light.position = Vector3f(0, 0, -c.depth);
    light.range = c.range;
    dynamic_array<ForwardShadowedLight> additional(kMemRenderer);
    ForwardShadows::AddReceiver(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)), light, worldToCamera, additional,
                                c.shadowDistance);
    ASSERT_EQ(additional.size(), c.added ? 1u : 0u);
    if (!c.added) continue;
    EXPECT_EQ(additional[0].light, &light);
    ForwardShadows::AddReceiver(AABB(Vector3f(-4, 2, 3), Vector3f(1, 1, 1)), light, worldToCamera, additional,
                                c.shadowDistance);
    ASSERT_EQ(additional.size(), 1u) << "a second receiver of the light shares its entry";
    EXPECT_EQ(additional[0].receiverBoundsMin, Vector3f(-5, 1, 2));
    EXPECT_EQ(additional[0].receiverBoundsMax, Vector3f(2, 3, 4));

    ForwardShadowState state;
    state.additionalLights.push_back(additional[0]);
    EXPECT_EQ(state.Find(&light), &state.additionalLights[0]);
    ActiveLight other;
    EXPECT_EQ(state.Find(&other), nullptr);
    EXPECT_EQ(state.Find(nullptr), nullptr);
  }
}

namespace {

/// Shadow services that hand out one stand-in job and draw a pool texture as its map.
struct SeamShadowServices {
  static SeamShadowServices& Get() {
    static SeamShadowServices services;
    return services;
  }
  ShadowMapJobHeader* job() { return reinterpret_cast<ShadowMapJobHeader*>(&jobStandIn); }
  int jobStandIn = 0;
  int prepared = 0, drawn = 0, released = 0;
  AABB receivers;
  Matrix4x4f worldToShadow{Matrix4x4f::kInitIdentity};
  ShadowServices services;
};

/// The loop's camera services counting the temporaries taken from and given back to the pool.
class CountingPoolServices : public LoopCameraServices {
 public:
  Object* AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& request) override {
    ++acquiredTemporaries;
    return LoopCameraServices::AcquireTemporaryRenderTexture(request);
  }
  void ReleaseTemporaryRenderTexture(Object& texture) override {
    ++releasedTemporaries;
    LoopCameraServices::ReleaseTemporaryRenderTexture(texture);
  }
  int acquiredTemporaries = 0;
  int releasedTemporaries = 0;
};

}  // namespace

// The forward path's shadow maps through the installed shadow services: the main light's job over
// its receivers, the map the services draw for it in the entry, and without a cache the map back
// to the pool and the job released after the pass.
TEST_F(RenderLoopTest, AShadowedLightsMapIsDrawnByTheServicesAndGoesBackAfterThePass) {
  Camera* camera = MakeCamera();
  CountingPoolServices pool;
  SetCameraServices(&pool);
  SeamShadowServices& seam = SeamShadowServices::Get();
  seam = SeamShadowServices();
  seam.worldToShadow.SetTranslate(Vector3f(1, 2, 3));
  seam.services.prepareShadowMapJob = [](CullResults&, const ActiveLight&, const AABB& receivers) {
    SeamShadowServices& s = SeamShadowServices::Get();
    ++s.prepared;
    s.receivers = receivers;
    return s.job();
  };
  seam.services.renderShadowMapJob = [](ShadowMapJobHeader& job, PassContext&, CachedShadowData& out) {
    SeamShadowServices& s = SeamShadowServices::Get();
    EXPECT_EQ(&job, s.job());
    ++s.drawn;
    TemporaryRenderTextureRequest request;
    request.width = request.height = 32;
    request.name = "Shadow map";
    out.shadowMap = GetCameraServices().AcquireTemporaryRenderTexture(request);
    out.worldToShadow[0] = s.worldToShadow;
    return out.shadowMap != nullptr;
  };
  seam.services.releaseShadowMapJob = [](ShadowMapJobHeader* job) {
    SeamShadowServices& s = SeamShadowServices::Get();
    EXPECT_EQ(job, s.job());
    ++s.released;
  };
  SetShadowServices(&seam.services);

  ActiveLight sun;
  sun.type = 1;
  sun.instanceID = 7;
  ForwardShadowState state;
  state.mainLight.light = &sun;
  state.mainLight.GrowBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
  CullResults results;
  PassContext context;
  EXPECT_EQ(ForwardShadows::Prepare(state, nullptr, results), &sun);
  EXPECT_EQ(seam.prepared, 1);
  EXPECT_NEAR(seam.receivers.GetExtent().x, 1.01f, 1e-5f) << "the receivers grown by a hundredth";
  ForwardShadows::RenderShadowMaps(state, *camera, nullptr, context);
  EXPECT_EQ(seam.drawn, 1);
  ASSERT_NE(state.mainLight.shadowMap, nullptr);
  EXPECT_EQ(state.mainLight.worldToShadow.GetPosition(), Vector3f(1, 2, 3));
  EXPECT_EQ(pool.acquiredTemporaries, 1);
  ForwardShadows::Release(state);
  EXPECT_EQ(seam.released, 1);
  EXPECT_EQ(pool.releasedTemporaries, 1) << "no cache keeps the map";
  EXPECT_EQ(state.mainLight.shadowJob, nullptr);

  // With a cache the map stays in it, and the next camera of the frame finds it there.
  CameraShadowCache cache;
  ForwardShadowState cachedState;
  cachedState.mainLight.light = &sun;
  cachedState.mainLight.GrowBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
  ForwardShadows::Prepare(cachedState, &cache, results);
  ForwardShadows::RenderShadowMaps(cachedState, *camera, &cache, context);
  ForwardShadows::Release(cachedState);
  EXPECT_EQ(pool.releasedTemporaries, 1);
  ASSERT_NE(cache.Find(7), nullptr);
  EXPECT_EQ(cache.Find(7)->shadowMap, cachedState.mainLight.shadowMap);
  ForwardShadowState again;
  again.mainLight.light = &sun;
  ForwardShadows::Prepare(again, &cache, results);
  EXPECT_EQ(seam.prepared, 2) << "a cached light asks for no job";
  cache.ReleaseAll();
  EXPECT_EQ(pool.releasedTemporaries, 2);

  SetShadowServices(nullptr);
  SetCameraServices(&cameraServices);
}

// The light passes' shadow maps: each light with a job and no cached data gets its map drawn
// through the shadow services before the light buffer, into the cache when there is one, else
// held by its entry and given back to the pool with the jobs; the target comes back after.
TEST_F(RenderLoopTest, LightPassMapsAreDrawnForTheirJobsAndHeldByTheCacheOrTheEntry) {
  CountingPoolServices pool;
  SetCameraServices(&pool);
  SeamShadowServices& seam = SeamShadowServices::Get();
  seam = SeamShadowServices();
  seam.worldToShadow.SetTranslate(Vector3f(4, 5, 6));
  seam.services.prepareShadowMapJob = [](CullResults&, const ActiveLight&, const AABB&) {
    ++SeamShadowServices::Get().prepared;
    return SeamShadowServices::Get().job();
  };
  seam.services.renderShadowMapJob = [](ShadowMapJobHeader&, PassContext&, CachedShadowData& out) {
    SeamShadowServices& s = SeamShadowServices::Get();
    ++s.drawn;
    TemporaryRenderTextureRequest request;
    request.width = request.height = 32;
    request.name = "Shadow map";
    out.shadowMap = GetCameraServices().AcquireTemporaryRenderTexture(request);
    GetCameraServices().SetActiveRenderTexture(out.shadowMap, 0, 0);
    out.worldToShadow[0] = s.worldToShadow;
    return out.shadowMap != nullptr;
  };
  seam.services.releaseShadowMapJob = [](ShadowMapJobHeader*) { ++SeamShadowServices::Get().released; };
  SetShadowServices(&seam.services);

  ActiveLight lights[2];
  for (int i = 0; i < 2; ++i) {
    lights[i].instanceID = 20 + i;
    lights[i].shadowType = 1;
  }
  lights[1].shadowType = 0;
  ActiveLightList list;
  list.lights = lights;
  list.groupCounts[2] = 2;
  CullResults results;
  PassContext context;
  DeferredLighting::LightShadowJobList jobs;
  DeferredLighting::PrepareLightShadowJobs(jobs, list, &results, nullptr, AABB::zero, true);
  ASSERT_EQ(jobs.entries.size(), 2u);
  EXPECT_EQ(seam.prepared, 1) << "only the light casting shadows";
  device->SetViewport(RectInt{3, 4, 20, 30});
  DeferredLighting::RenderLightShadowMaps(jobs, *device, context, nullptr);
  EXPECT_EQ(seam.drawn, 1);
  ASSERT_EQ(jobs.entries[0].cached, &jobs.entries[0].drawn);
  EXPECT_NE(jobs.entries[0].drawn.shadowMap, nullptr);
  EXPECT_EQ(jobs.entries[0].cached->worldToShadow[0].GetPosition(), Vector3f(4, 5, 6));
  EXPECT_EQ(jobs.entries[1].cached, nullptr);
  EXPECT_EQ(GetCameraServices().GetActiveRenderTexture(), nullptr) << "the screen is the target again";
  EXPECT_EQ(device->GetViewport().x, 3);
  EXPECT_EQ(device->GetViewport().height, 30);
  DeferredLighting::ReleaseLightShadowJobs(jobs);
  EXPECT_EQ(seam.released, 1);
  EXPECT_EQ(pool.releasedTemporaries, 1);

  // With the camera's cache the map stays there.
  CameraShadowCache cache;
  DeferredLighting::PrepareLightShadowJobs(jobs, list, &results, &cache, AABB::zero, true);
  DeferredLighting::RenderLightShadowMaps(jobs, *device, context, &cache);
  ASSERT_NE(cache.Find(20), nullptr);
  EXPECT_EQ(jobs.entries[0].cached, cache.Find(20));
  DeferredLighting::ReleaseLightShadowJobs(jobs);
  EXPECT_EQ(pool.releasedTemporaries, 1);
  cache.ReleaseAll();
  EXPECT_EQ(pool.releasedTemporaries, 2);

  SetShadowServices(nullptr);
  SetCameraServices(&cameraServices);
}

// --- Forward frames with shadows -----------------------------------------------------------------

namespace {

// A base pass darkened where the main light's shadow map (compare sampling) has a nearer caster,
// and a depth-only shadow-caster pass (CASTER) moved back by the light's linear bias.
constexpr char kShadowedProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 velto_LightShadowBias;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec4 worldPos;\n"
    "void main() { highp vec4 p = glstate_matrix_mvp * in_POSITION0; worldPos = _Object2World * in_POSITION0;\n"
    "#ifdef CASTER\n  p.z += clamp(velto_LightShadowBias.x / p.w, 0.0, 1.0);\n#endif\n  gl_Position = p; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nuniform highp mat4 _World2Shadow;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\nin highp vec4 worldPos;\nout lowp vec4 fragColor;\n"
    "void main() {\n#ifdef CASTER\n  fragColor = vec4(1.0);\n#else\n"
    "  highp vec4 c = _World2Shadow * worldPos;\n"
    "  highp float lit = texture(_ShadowMapTexture, vec3(c.xy, c.z - 0.002));\n"
    "  fragColor = vec4(_Color.rgb * (0.3 + 0.7 * lit), 1.0);\n#endif\n}\n#endif\n";

/// Lit culling with the lighting side's shadow records, as its culling services make them: the
/// cull's shadow values and, for each light casting shadows, a shadowed light with its casters
/// culled in jobs.
class ShadowedLitCulling : public LitCulling {
 public:
  void PrepareCulling(Camera& c, CullingParameters& parameters) override {
    camera = &c;
    LitCulling::PrepareCulling(c, parameters);
  }
  void CullLightsAndShadows(const CullingParameters& parameters, CullResults& results) override {
    LitCulling::CullLightsAndShadows(parameters, results);
    results.anyLightCastsShadows = false;
    for (const ActiveLight& light : lights) results.anyLightCastsShadows |= light.shadowType != 0;
    CameraActiveLights& state = GetResultsLightingState(results);
    Shadows::PrepareCullData(Shadows::GetCameraValues(*camera), Shadows::GetSettings(), results.replacementShader,
                             results.replacementTag, state.shadowCullData);
    results.shadowCullData = &state.shadowCullData;
    for (const ActiveLight& light : lights) {
      if (light.shadowType == 0) continue;
      auto* shadowed = NewWithLabel<ShadowedLight>(kMemCulling);
      shadowed->light = &light;
      state.shadowedLights.push_back(shadowed);
    }
    Shadows::PrepareLightData(state.shadowedLights.data(), state.shadowedLights.size(), state.shadowCullData,
                              parameters);
  }
  Camera* camera = nullptr;
};

const CameraQualityQuery kShadowQuality = {[] { return 20.0f; },
                                           nullptr,
                                           nullptr,
                                           [] { return s_PixelLights; },
                                           nullptr,
                                           nullptr,
                                           [](CameraShadowQuality& quality) {
                                             quality.shadows = 1;
                                             quality.distance = 20.0f;
                                             quality.resolution = 3;
                                             quality.cascades = 1;
                                           }};

/// A shadowed test shader: its base pass (program 0), its caster pass (program 1) and, when
/// `additive`, an additive pass receiving the additional lights' shadows (program 2).
std::string ShadowedShaderText(const char* name, bool additive) {
  auto pass = [](const char* tags, int program) {
    const std::string index = std::to_string(program);
    return std::string("Pass { Tags { ") + tags + " } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex " +
           index + " } } Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex " + index + " } } } ";
  };
  std::string text = std::string("Shader \"") + name +
                     "\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
                     "Tags { \"RenderType\" = \"Opaque\" } ";
  text += pass("\"LightMode\" = \"ForwardBase\"", 0);
  text += pass("\"LightMode\" = \"ShadowCaster\"", 1);
  if (additive) {
    std::string add = pass("\"LightMode\" = \"ForwardAdd\" \"ShadowSupport\" = \"True\"", 2);
    add.insert(add.find("Program"), "Blend One One ZWrite Off ");
    text += add;
  }
  return text + "} }";
}

ActiveLight RenderLoopTest::AddShadowedFloorScene() {
  const std::string text = ShadowedShaderText("Test/Shadowed", false);
  Shader* shadowed = MakeShader(text.c_str(), kShadowedProgram, {{}, {"CASTER"}});
  EXPECT_NE(shadowed->GetShadowCasterPass(), nullptr);
  AddFloorAndOccluder(shadowed, Vector3f(-0.3f, 0.3f, 3), 0.6f, ColorRGBAf(0.2f, 0.5f, 1.0f, 1));
  ActiveLight sun = Directional(Vector4f(1, 1, 1, 1));
  sun.direction = NormalizeSafe(Vector3f(0.25f, -0.2f, 1.0f));
  return sun;
}

std::vector<uint8_t> RenderLoopTest::RenderWithShadows(Camera& camera, std::vector<ActiveLight> lights,
                                                       const CameraQualityQuery& quality, int32_t shadowType) {
  ShadowedLitCulling shadowCulling;
  int32_t id = 5;
  for (ActiveLight& light : lights) {
    light.shadowType = shadowType;
    light.shadowStrength = 1.0f;
    light.shadowVisible = true;
    light.instanceID = id++;
  }
  shadowCulling.lights = std::move(lights);
  SetSceneCullingServices(&shadowCulling);
  SetCameraQualityQuery(&quality);
  Shadows::InstallShadowServices();
  Render(camera);
  std::vector<uint8_t> pixels = ReadScreen();
  Shadows::UninstallShadowServices();
  SetCameraQualityQuery(&kQuality);
  SetSceneCullingServices(&culling);
  return pixels;
}

}  // namespace

// A forward frame through the camera's render path with the lighting side's shadows: the caster
// pass of the occluder's material draws the main light's map, and the floor's base pass reads it.
/// An occluder square (half size `half` around x, y) before the floor, and where the way from
/// a floor point (x, y at depth 5) to the light crosses the occluder's depth.
struct FloorShadowScene {
  float x, y, half;
  std::function<void(float x, float y, float& sx, float& sy)> towardLight;
};

/// What a floor and occluder scene shows at a point (x, y): on the occluder or on the floor,
/// lit or in the occluder's shadow (the colour's channels written to `out`).
using FloorShadowShade = std::function<void(float x, float y, bool onOccluder, bool shadowed, float out[3])>;

/// Checks a frame of a floor and occluder scene by hand: the orthographic camera sees at pixel
/// (column, row from the bottom) x, y = (c + 0.5) / 32 - 1; there the occluder shows its shade
/// and otherwise the floor (2 x 2 at depth 5) its lit shade or, when the way to the light
/// crosses the occluder, its shadowed one. Pixels within 0.1 of an edge, or within `margin` of a
/// shadow's edge (the map's texels and filtering), are skipped. Answers how many were checked and
/// counts the shadowed ones.
int CheckFloorShadowScene(const std::vector<uint8_t>& pixels, const FloorShadowScene& scene,
                          const FloorShadowShade& shade, float margin, int& shadowed) {
  auto inOccluder = [&](float x, float y, float inset) {
    return std::fabs(x - scene.x) < scene.half - inset && std::fabs(y - scene.y) < scene.half - inset;
  };
  int checked = 0;
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 64; ++column) {
      const float x = (float(column) + 0.5f) / 32.0f - 1.0f, y = (float(row) + 0.5f) / 32.0f - 1.0f;
      if (std::fabs(x) > 0.95f || std::fabs(y) > 0.95f) continue;
      if (inOccluder(x, y, -0.1f) && !inOccluder(x, y, 0.1f)) continue;
      float expected[3];
      if (inOccluder(x, y, 0)) {
        shade(x, y, true, false, expected);
      } else {
        float sx = 0, sy = 0;
        scene.towardLight(x, y, sx, sy);
        if (inOccluder(sx, sy, -margin) && !inOccluder(sx, sy, margin)) continue;
        const bool dark = inOccluder(sx, sy, 0);
        shade(x, y, false, dark, expected);
        if (dark) ++shadowed;
      }
      const uint8_t* pixel = &pixels[size_t(row * 64 + column) * 4];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[k], expected[k] * 255.0f, 2.0f) << "pixel (" << column << ", " << row << ") channel " << k;
      ++checked;
    }
  return checked;
}

/// The same for shades that are flat: `occluder`, `floorLit` and `floorShadowed`.
int CheckFloorShadowScene(const std::vector<uint8_t>& pixels, const FloorShadowScene& scene, const float occluder[3],
                          const float floorLit[3], const float floorShadowed[3], float margin, int& shadowed) {
  return CheckFloorShadowScene(
      pixels, scene,
      [&](float, float, bool onOccluder, bool dark, float out[3]) {
        const float* from = onOccluder ? occluder : dark ? floorShadowed : floorLit;
        std::copy(from, from + 3, out);
      },
      margin, shadowed);
}

TEST_F(RenderLoopTest, AForwardFrameWithADirectionalShadowMatchesItsGolden) {
  Camera* camera = MakeCamera();
  const ActiveLight sun = AddShadowedFloorScene();
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {sun}, kShadowQuality);
  // The occluder's shadow falls down and to the right of it on the floor; the floor's far corner
  // stays lit.
  EXPECT_LT(Red(pixels, 30, 30), Red(pixels, 60, 4)) << "shadowed floor darker than lit floor";
  // The test shader shows its colour * (0.3 + 0.7 * lit).
  const float occluder[3] = {0.2f, 0.5f, 1.0f}, lit[3] = {0.9f, 0.9f, 0.9f}, dark[3] = {0.27f, 0.27f, 0.27f};
  // The way back along the sun (0.25, -0.2, 1) meets the occluder's depth 3 at (x - 0.5, y + 0.4).
  const FloorShadowScene scene{-0.3f, 0.3f, 0.3f, [](float x, float y, float& sx, float& sy) {
                                 sx = x - 0.5f;
                                 sy = y + 0.4f;
                               }};
  int shadowed = 0;
  EXPECT_GT(CheckFloorShadowScene(pixels, scene, occluder, lit, dark, 0.1f, shadowed), 2500);
  EXPECT_GT(shadowed, 150);
  EXPECT_TRUE(MatchesGolden("forward_directional_shadow", pixels, 64, 64));
}

namespace {

// An ambient base pass (BASE), the caster pass (CASTER) and an additive pass (ADD, marked as
// receiving the additional lights' shadows) lit by a spot light where its perspective shadow
// map has no nearer caster.
constexpr char kSpotShadowedProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 velto_LightShadowBias;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec4 worldPos;\n"
    "void main() { highp vec4 p = glstate_matrix_mvp * in_POSITION0; worldPos = _Object2World * in_POSITION0;\n"
    "#ifdef CASTER\n  p.z += clamp(velto_LightShadowBias.x / p.w, 0.0, 1.0);\n#endif\n  gl_Position = p; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nuniform highp mat4 _World2Shadow;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\nin highp vec4 worldPos;\nout lowp vec4 fragColor;\n"
    "void main() {\n#if defined(CASTER)\n  fragColor = vec4(1.0);\n#elif defined(ADD)\n"
    "  highp vec4 c = _World2Shadow * worldPos;\n"
    "  highp float lit = textureProj(_ShadowMapTexture, vec4(c.xy, c.z - 0.0005 * c.w, c.w));\n"
    "  fragColor = vec4(_Color.rgb * 0.75 * lit, 1.0);\n#else\n  fragColor = vec4(_Color.rgb * 0.25, 1.0);\n"
    "#endif\n}\n#endif\n";

}  // namespace

// An additional spot light's shadow through the camera's render path: its map drawn from the
// light's perspective view, read by the additive pass.
TEST_F(RenderLoopTest, AForwardFrameWithASpotLightShadowMatchesItsGolden) {
  Camera* camera = MakeCamera();
  const std::string text = ShadowedShaderText("Test/SpotShadowed", true);
  Shader* shadowed = MakeShader(text.c_str(), kSpotShadowedProgram, {{"BASE"}, {"CASTER"}, {"ADD"}});

  AddFloorAndOccluder(shadowed, Vector3f(0.0f, 0.0f, 3), 0.5f, ColorRGBAf(1.0f, 0.5f, 0.2f, 1));
  ActiveLight spot = Point(Vector3f(0.4f, 0.4f, 1.0f), 10.0f, Vector4f(1, 1, 1, 1));
  spot.type = 0;
  spot.direction = Vector3f(0, 0, 1);
  spot.spotCotangent = 1.0f;
  Matrix4x4f localToWorld;
  localToWorld.SetColumns(spot.position, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
  InvertMatrix4x4Full(localToWorld, spot.worldToLight);
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {spot}, kShadowQuality);
  // The occluder at the centre throws its shadow twice its size around (-0.4, -0.4) on the floor.
  EXPECT_LT(Red(pixels, 12, 12), Red(pixels, 58, 58)) << "shadowed floor darker than lit floor";
  EXPECT_EQ(renderers[0]->renderCount, 3) << "caster, base and additive passes";
  EXPECT_EQ(renderers[1]->renderCount, 3);
  // The base pass shows colour * 0.25, the spot's pass adds colour * 0.75 where lit (its
  // 90-degree cone from depth 1 covers the whole floor). The way from a floor point to the light
  // at (0.4, 0.4, 1) crosses depth 3 halfway.
  const float occluder[3] = {1.0f, 0.5f, 0.2f}, lit[3] = {0.9f, 0.9f, 0.9f}, dark[3] = {0.225f, 0.225f, 0.225f};
  const FloorShadowScene scene{0.0f, 0.0f, 0.25f, [](float x, float y, float& sx, float& sy) {
                                 sx = (x + 0.4f) * 0.5f;
                                 sy = (y + 0.4f) * 0.5f;
                               }};
  int inShadow = 0;
  EXPECT_GT(CheckFloorShadowScene(pixels, scene, occluder, lit, dark, 0.06f, inShadow), 2500);
  EXPECT_GT(inShadow, 300);
  EXPECT_TRUE(MatchesGolden("forward_spot_shadow", pixels, 64, 64));
}

namespace {

// The point light's passes: an ambient base pass (BASE), the caster pass writing its packed
// distance to the light over the range (CASTER) and an additive pass (ADD) lit where the cube
// map holds no nearer caster along the light's direction.
constexpr char kPointShadowedProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec4 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = _Object2World * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nuniform highp samplerCube _ShadowMapTexture;\n"
    "in highp vec4 worldPos;\nout highp vec4 fragColor;\n"
    "void main() {\n  highp vec3 d = worldPos.xyz - _LightPositionRange.xyz;\n"
    "#if defined(CASTER)\n"
    "  highp vec4 e = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * min(length(d) * _LightPositionRange.w, "
    "0.999999));\n"
    "  fragColor = e - e.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);\n"
    "#elif defined(ADD)\n"
    "  highp float stored = dot(texture(_ShadowMapTexture, d), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / "
    "16581375.0));\n"
    "  highp float lit = length(d) * _LightPositionRange.w - 0.01 > stored ? 0.0 : 1.0;\n"
    "  fragColor = vec4(_Color.rgb * 0.75 * lit, 1.0);\n#else\n  fragColor = vec4(_Color.rgb * 0.25, 1.0);\n"
    "#endif\n}\n#endif\n";

}  // namespace

// An additional point light's shadow through the camera's render path: its six cube faces drawn
// with the casters' distances, read by the additive pass along the light's direction.
TEST_F(RenderLoopTest, AForwardFrameWithAPointLightShadowMatchesItsGolden) {
  Camera* camera = MakeCamera();
  const std::string text = ShadowedShaderText("Test/PointShadowed", true);
  Shader* shadowed = MakeShader(text.c_str(), kPointShadowedProgram, {{"BASE"}, {"CASTER"}, {"ADD"}});

  AddFloorAndOccluder(shadowed, Vector3f(-0.2f, 0.2f, 3), 0.5f, ColorRGBAf(0.3f, 0.9f, 0.3f, 1));
  const ActiveLight point = Point(Vector3f(0.2f, -0.2f, 2.0f), 10.0f, Vector4f(1, 1, 1, 1));
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {point}, kShadowQuality);
  // The occluder, a unit from the light, throws its shadow three times its size up and to the
  // left on the floor three units from the light.
  EXPECT_LT(Red(pixels, 12, 52), Red(pixels, 58, 6)) << "shadowed floor darker than lit floor";
  EXPECT_EQ(renderers[0]->renderCount, 8) << "six faces, base and additive passes";
  EXPECT_EQ(renderers[1]->renderCount, 8);
  // The base pass shows colour * 0.25, the light's pass adds colour * 0.75 where lit. The way
  // from a floor point to the light at (0.2, -0.2, 2) crosses depth 3 two thirds along.
  const float occluder[3] = {0.3f, 0.9f, 0.3f}, lit[3] = {0.9f, 0.9f, 0.9f}, dark[3] = {0.225f, 0.225f, 0.225f};
  const FloorShadowScene scene{-0.2f, 0.2f, 0.25f, [](float x, float y, float& sx, float& sy) {
                                 sx = (x + 2.0f * 0.2f) / 3.0f;
                                 sy = (y - 2.0f * 0.2f) / 3.0f;
                               }};
  int inShadow = 0;
  EXPECT_GT(CheckFloorShadowScene(pixels, scene, occluder, lit, dark, 0.04f, inShadow), 2500);
  EXPECT_GT(inShadow, 200);
  EXPECT_TRUE(MatchesGolden("forward_point_shadow", pixels, 64, 64));
}

// --- Screen-space shadows and cascades -----------------------------------------------------------

namespace {

// A base pass lit by the main light where the screen-space shadow mask (SHADOWS_SCREEN, read at
// the pixel's screen position) is lit, over an ambient share (none for MASK: the mask itself);
// and the caster pass.
constexpr char kScreenSpaceReceiverProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp vec4 velto_LightShadowBias;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { highp vec4 p = glstate_matrix_mvp * in_POSITION0;\n"
    "#ifdef CASTER\n  p.z += clamp(velto_LightShadowBias.x / p.w, 0.0, 1.0);\n#endif\n  gl_Position = p; }\n"
    "#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nuniform highp vec4 _ScreenParams;\n"
    "uniform highp sampler2D _ShadowMapTexture;\nout lowp vec4 fragColor;\n"
    "void main() {\n#ifdef CASTER\n  fragColor = vec4(1.0);\n#else\n  highp float lit = 1.0;\n"
    "#ifdef SHADOWS_SCREEN\n  lit = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n#endif\n"
    "#ifdef MASK\n  fragColor = vec4(_Color.rgb * lit, 1.0);\n#else\n"
    "  fragColor = vec4(_Color.rgb * (0.3 + 0.7 * lit), 1.0);\n#endif\n#endif\n}\n#endif\n";

/// The receiver shader: a base pass of two variants (plain, SHADOWS_SCREEN) and the caster.
std::string ScreenSpaceReceiverText(const char* name) {
  return std::string("Shader \"") + name +
         "\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { Tags { \"RenderType\" = \"Opaque\" "
         "} "
         "Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
         "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } "
         "SubProgram \"gles3 \" { Keywords { \"SHADOWS_SCREEN\" } GpuProgramIndex 1 } } "
         "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } "
         "SubProgram \"gles3 \" { Keywords { \"SHADOWS_SCREEN\" } GpuProgramIndex 1 } } } "
         "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } "
         "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 2 } } "
         "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 2 } } } } }";
}

CameraQualityQuery CascadesQuality(int32_t cascades, int32_t shadows) {
  static int32_t s_Cascades = 1, s_Shadows = 1;
  s_Cascades = cascades;
  s_Shadows = shadows;
  return CameraQualityQuery{[] { return 20.0f; },
                            nullptr,
                            nullptr,
                            [] { return s_PixelLights; },
                            nullptr,
                            nullptr,
                            [](CameraShadowQuality& quality) {
                              quality.shadows = s_Shadows;
                              quality.distance = 20.0f;
                              quality.resolution = 3;
                              quality.cascades = s_Cascades;
                            }};
}

}  // namespace

/// A key pixel of the cascade scene (column, row from the bottom) worked by hand: the 60-degree
/// camera sees there the point ((c + 0.5) / 32 - 1, (r + 0.5) / 32 - 1) * tan 30 * depth on the
/// quad at `depth`, shadowed when the way back along the sun (0.35, -0.3, 1) meets a nearer
/// quad. `cascades` says in which cascade counts (bit 1, 2, 4) the pixel lies at least one and a
/// half of its cascade's map texels from every shadow edge, and bit 8 that it lies three and a
/// half texels from them in four cascades (the soft mask's 5 x 5 filter).
struct CascadeKeyPixel {
  int column, row;
  float depth;
  bool occluder, shadowed;
  uint32_t cascades;
};

/// Where the scene's shadow fades: the stable fit's shadow sphere is centred 0.4 * (1 - 60 / 180)
/// of the 20-unit shadow distance along the view with the rest as its radius, and a shadow fades
/// out over the sphere's last 0.2 * 20 units. Answers how much of the light comes back.
float CascadeSceneFade(const CascadeKeyPixel& p) {
  const float slope = std::tan(0.5235988f), offset = 0.4f * (1.0f - 60.0f / 180.0f);
  const float x = ((float(p.column) + 0.5f) / 32.0f - 1.0f) * slope * p.depth;
  const float y = ((float(p.row) + 0.5f) / 32.0f - 1.0f) * slope * p.depth;
  const float distance = std::sqrt(x * x + y * y + (p.depth - offset * 20.0f) * (p.depth - offset * 20.0f));
  const float radius = (1.0f - offset) * 20.0f;
  return std::clamp((distance - (radius - 0.2f * 20.0f)) / (0.2f * 20.0f), 0.0f, 1.0f);
}

// The key pixels: the first quarter's floor and occluder lit (nothing lies nearer the sun) and
// the occluder's shadow on the floor; the second quarter's floor in the first floor's shadow;
// the third quarter's occluder lit and its shadow on its floor; the fourth quarter's floor lit,
// its occluder lit, and the third floor's shadow on it, fading 10.8 units from the sphere's
// centre. With one cascade a texel is 29.3 / 256 units; a cascade of two or four is 128 texels
// across a sphere around its part of the view.
constexpr CascadeKeyPixel kCascadeKeyPixels[] = {
    {4, 4, 1.3f, false, false, 15},    {12, 16, 0.88f * 1.3f, true, false, 15},  {19, 15, 1.3f, false, true, 4},
    {38, 15, 3.4f, false, true, 15},   {12, 48, 0.88f * 8.0f, true, false, 15},  {19, 45, 8.0f, false, true, 5},
    {56, 56, 16.0f, false, false, 15}, {44, 48, 0.88f * 16.0f, true, false, 15}, {36, 35, 16.0f, false, true, 15},
};

/// Checks the key pixels of a cascade-scene frame in `cascades` cascades: a receiver shows its
/// colour * (0.3 + 0.7 * shade) or, for the mask shader, colour * shade, where shade is 1 when
/// lit and the fade when shadowed (the light's full strength leaves nothing else).
void CheckCascadeKeyPixels(const std::vector<uint8_t>& pixels, uint32_t cascades, bool mask, const float floor[3],
                           const float occluder[3], const char* what) {
  for (const CascadeKeyPixel& p : kCascadeKeyPixels) {
    if (!(p.cascades & cascades)) continue;
    const float shade = p.shadowed ? CascadeSceneFade(p) : 1.0f;
    const float* color = p.occluder ? occluder : floor;
    const uint8_t* pixel = &pixels[(size_t(p.row) * 64 + size_t(p.column)) * 4];
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(pixel[k], color[k] * (mask ? shade : 0.3f + 0.7f * shade) * 255.0f, 2.0f)
          << what << " pixel (" << p.column << ", " << p.row << ") channel " << k;
  }
}

/// Screen-space shadows asked for by the graphics settings, with the shipped collect shader.
class ScreenSpaceShadowTest : public RenderLoopTest {
 protected:
  void SetUp() override {
    RenderLoopTest::SetUp();
    if (IsSkipped()) return;
    collect = PackShippedShader("Internal-PrePassCollectShadows.shader");
    ASSERT_NE(collect, nullptr);
    ASSERT_TRUE(collect->IsSupported());
    NamedShaders()[collect->GetName()] = collect;
    graphics = static_cast<GraphicsSettings*>(
        CreateObjectFromClassID(kGraphicsSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
    graphics->GetShaderSettings().useScreenSpaceShadows = true;
    SetManagerInSlot(kGraphicsSettingsSlot, graphics);
    // The camera's depth texture, as engine start-up installs its passes.
    InstallCameraDepthPasses();
  }
  void TearDown() override {
    UninstallCameraDepthPasses();
    if (graphics) {
      SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
      DestroyObject(graphics);
    }
    if (collect) DestroyObject(collect);
    RenderLoopTest::TearDown();
  }
  Shader* MakeReceiverShader(const char* name, bool mask) {
    const std::string text = ScreenSpaceReceiverText(name);
    std::vector<std::string> base = mask ? std::vector<std::string>{"MASK"} : std::vector<std::string>{};
    std::vector<std::string> screen = base;
    screen.push_back("SHADOWS_SCREEN");
    return MakeShader(text.c_str(), kScreenSpaceReceiverProgram, {base, screen, {"CASTER"}},
                      {{}, {"SHADOWS_SCREEN"}, {}});
  }
  /// A perspective camera (60 degrees) over a floor quad with an occluder before it at a depth
  /// in each cascade of 20 split at 1/15, 1/5 and 7/15 (about 1.6, 4.2 and 9.5), one per quarter
  /// of the view.
  Camera* MakeCascadeScene(Shader* receiver, const ColorRGBAf& floorColor, const ColorRGBAf& occluderColor) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(false);
    camera->SetFieldOfView(60.0f);
    const float depths[4] = {1.3f, 3.4f, 8.0f, 16.0f};
    const float quarters[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    const int32_t floor = MakeMaterial(receiver, floorColor);
    const int32_t occluder = MakeMaterial(receiver, occluderColor);
    for (int i = 0; i < 4; ++i) {
      const float z = depths[i], halfWidth = 0.57735f * z;
      AddQuad("floor", Vector3f(quarters[i][0] * halfWidth, quarters[i][1] * halfWidth, z), 0.95f * halfWidth, floor);
      const float oz = 0.88f * z, oHalfWidth = 0.57735f * oz;
      AddQuad("occluder", Vector3f(quarters[i][0] * oHalfWidth - 0.1f * oHalfWidth, quarters[i][1] * oHalfWidth, oz),
              0.3f * oHalfWidth, occluder);
    }
    return camera;
  }
  static ActiveLight Sun() {
    ActiveLight sun = Directional(Vector4f(1, 1, 1, 1));
    sun.direction = NormalizeSafe(Vector3f(0.35f, -0.3f, 1.0f));
    return sun;
  }

  Shader* collect = nullptr;
  GraphicsSettings* graphics = nullptr;
};

// A perspective camera's forward frame with a directional light in one, two and four cascades,
// collected on screen: the receivers read only the mask, which the collect pass resolved from
// the cascades against the camera's depth texture.
TEST_F(ScreenSpaceShadowTest, ForwardFramesInOneTwoAndFourCascadesMatchTheirGoldens) {
  Shader* receiver = MakeReceiverShader("Test/ScreenSpaceReceiver", false);
  Camera* camera = MakeCascadeScene(receiver, ColorRGBAf(0.9f, 0.9f, 0.9f, 1), ColorRGBAf(0.9f, 0.4f, 0.2f, 1));
  const struct {
    int32_t cascades;
    const char* golden;
  } cases[] = {
      {1, "forward_screenspace_cascades1"}, {2, "forward_screenspace_cascades2"}, {4, "forward_screenspace_cascades4"}};
  for (const auto& c : cases) {
    const CameraQualityQuery quality = CascadesQuality(c.cascades, 1);
    for (const auto& renderer : renderers) renderer->renderCount = 0;
    const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {Sun()}, quality);
    for (const auto& renderer : renderers)
      EXPECT_GE(renderer->renderCount, 3) << "the depth texture, a caster pass and the base pass";
    // The nearest occluder's shadow falls to its right on the first floor quad (lower left).
    EXPECT_LT(Red(pixels, 19, 15), Red(pixels, 4, 4)) << c.golden << ": shadowed floor darker than lit floor";
    const float floor[3] = {0.9f, 0.9f, 0.9f}, occluder[3] = {0.9f, 0.4f, 0.2f};
    CheckCascadeKeyPixels(pixels, uint32_t(c.cascades), false, floor, occluder, c.golden);
    EXPECT_TRUE(MatchesGolden(c.golden, pixels, 64, 64)) << c.golden;
  }
}

// The mask itself, drawn by white receivers that show it unlit: soft shadows of a light in four
// cascades on a device and quality level allowing the collect shader's 5 x 5 filter pass.
TEST_F(ScreenSpaceShadowTest, TheSoftScreenSpaceMaskMatchesItsGolden) {
  Shader* receiver = MakeReceiverShader("Test/ScreenSpaceMask", true);
  Camera* camera = MakeCascadeScene(receiver, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1));
  const CameraQualityQuery quality = CascadesQuality(4, 2);
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {Sun()}, quality, 2);
  EXPECT_EQ(Red(pixels, 4, 4), 255) << "lit receiver";
  // The 5 x 5 filter reaches two and a half texels further than the hard cascades' 2 x 2 one:
  // only the floors' shadows on the floors behind are wide enough to hold a sure centre.
  const float white[3] = {1, 1, 1};
  CheckCascadeKeyPixels(pixels, 8, true, white, white, "screenspace_shadow_mask");
  EXPECT_TRUE(MatchesGolden("screenspace_shadow_mask", pixels, 64, 64));
}

// Without the graphics settings' flag the cascades stay one and the receivers read the map
// directly (no screen-space variant, no collection).
TEST_F(ScreenSpaceShadowTest, WithoutTheFlagNoMaskIsCollected) {
  graphics->GetShaderSettings().useScreenSpaceShadows = false;
  Shader* receiver = MakeReceiverShader("Test/ScreenSpaceOff", true);
  Camera* camera = MakeCascadeScene(receiver, ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1));
  const CameraQualityQuery quality = CascadesQuality(4, 2);
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {Sun()}, quality);
  for (int y = 0; y < 64; y += 9)
    for (int x = 0; x < 64; x += 9) {
      if (Red(pixels, x, y) != 0) {
        EXPECT_EQ(Red(pixels, x, y), 255) << "receivers unshadowed: " << x << ", " << y;
      }
    }
}

// A stereo camera without a shadow cache gives its directional map and its screen-space mask
// back to the pool after the frame (no other eye can read them).
TEST_F(ScreenSpaceShadowTest, AStereoCameraWithoutACacheGivesItsMapAndItsMaskBack) {
  cameraServices.shadowCache = false;
  Shader* receiver = MakeReceiverShader("Test/ScreenSpaceStereo", false);
  Camera* camera = MakeCascadeScene(receiver, ColorRGBAf(0.9f, 0.9f, 0.9f, 1), ColorRGBAf(0.9f, 0.4f, 0.2f, 1));
  cameraServices.shadowCache = true;
  cameraServices.stereo = true;
  const int32_t held = GetTemporaryRenderTexturePool()->GetInUseCount();
  RenderWithShadows(*camera, {Sun()}, CascadesQuality(1, 1));
  cameraServices.stereo = false;
  EXPECT_EQ(GetTemporaryRenderTexturePool()->GetInUseCount(), held);
}

// A light's command buffers run at its four events of a screen-space frame: 0 and 1 around its
// shadow map's casters, 2 and 3 around the collection of its mask, 3 last; each sets a global
// the pass context keeps.
TEST_F(ScreenSpaceShadowTest, TheLightsCommandBuffersRunAroundItsMapAndItsMask) {
  Shader* receiver = MakeReceiverShader("Test/ScreenSpaceEvents", false);
  Camera* camera = MakeCascadeScene(receiver, ColorRGBAf(0.9f, 0.9f, 0.9f, 1), ColorRGBAf(0.9f, 0.4f, 0.2f, 1));
  auto* data = NewWithLabel<SharedLightData>(kMemRenderer, kMemRenderer);
  data->commandBuffers = NewWithLabel<CommandBufferEventLists>(kMemRenderer, kLightCommandBufferEventCount);
  const int32_t last = FastPropertyName::IdForName("_TestLastLightEvent");
  int32_t seen[kLightCommandBufferEventCount];
  for (int32_t event = 0; event < kLightCommandBufferEventCount; ++event) {
    seen[event] = FastPropertyName::IdForName(("_TestLightEvent" + std::to_string(event)).c_str());
    auto* buffer = NewWithLabel<RenderingCommandBuffer>(kMemRenderer, kMemRenderer);
    CommandBufferWriter writer(*buffer);
    writer.SetGlobalFloat(seen[event], 1.0f);
    writer.SetGlobalFloat(last, float(event));
    data->commandBuffers->GetList(event).push_back(buffer);
  }
  ActiveLight sun = Sun();
  sun.lightData = data;
  RenderWithShadows(*camera, {sun}, CascadesQuality(2, 1));
  const ShaderPropertySheet& globals = GetSharedPassContext()->properties;
  for (int32_t event = 0; event < kLightCommandBufferEventCount; ++event)
    EXPECT_NE(globals.FindFloatValue(seen[event]), nullptr) << "event " << event;
  ASSERT_NE(globals.FindFloatValue(last), nullptr);
  EXPECT_EQ(*globals.FindFloatValue(last), 3.0f);
  data->Release();
}

// --- Shadows in the light pre-pass and deferred shading ------------------------------------------

namespace {

// The light pass of a shadowed directional light: the point from the test normals texture, its
// shadow-map coordinates through "_World2Shadow", the compare sample as the light's share.
constexpr char kShadowedLightingProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _CameraNormalsTexture;\n"
    "uniform highp vec4 _ScreenParams;\nuniform lowp vec4 _LightColor;\nuniform highp mat4 _World2Shadow;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\nout lowp vec4 fragColor;\n"
    "void main() {\n  vec4 stored = texture(_CameraNormalsTexture, gl_FragCoord.xy / _ScreenParams.xy);\n"
    "  vec3 world = vec3((stored.xy - 0.5) * 4.0, stored.z * 10.0);\n"
    "  vec4 c = _World2Shadow * vec4(world, 1.0);\n"
    "  float lit = stored.a > 0.5 ? texture(_ShadowMapTexture, vec3(c.xy, c.z - 0.01)) : 0.0;\n"
    "#ifdef HDR\n  fragColor = vec4(_LightColor.rgb * lit, 1.0);\n"
    "#else\n  fragColor = vec4(exp2(-_LightColor.rgb * lit), 1.0);\n#endif\n}\n#endif\n";

}  // namespace

/// Checks a frame of the shadowed wall scene by hand: the 60-degree camera sees at pixel
/// (column, row from the bottom) the point x, y = ((c + 0.5) / 32 - 1) tan 30 * depth; the
/// occluder (0.4 wide around (-0.25, 0.25) at depth 1.5, drawn forward at colour * 0.25) shows
/// `occluder`, and the wall (1.8 wide at depth 2) `wallLit` or, where the way back along the sun
/// (0.5, -0.5, 1) meets the occluder at (x - 0.25, y + 0.25), `wallShadowed`. Pixels within 0.05
/// of an edge are skipped, and those within `marginX` of the shadow's left and right edges or
/// `marginY` of its top and bottom: the main light's map holds 256 texels across its 29-unit
/// shadow sphere, a texel 0.13 on the wall, and its 2 x 2 compare filter reaches the texels
/// either side of where the map's rasterisation snapped an edge. The map's axes lie around the
/// sun from world up, so the shadow's left and right edges run along its columns while its top
/// and bottom are turned 11.5 degrees and step a texel every five: they need 1.2 texels (0.16).
/// Answers how many were checked and counts the shadowed ones.
int CheckShadowedWallScene(const std::vector<uint8_t>& pixels, const float occluder[3], const float wallLit[3],
                           const float wallShadowed[3], int& shadowed, float marginX = 0.12f, float marginY = 0.12f) {
  auto inRect = [](float x, float y, float insetX, float insetY) {
    return std::fabs(x + 0.25f) < 0.2f - insetX && std::fabs(y - 0.25f) < 0.2f - insetY;
  };
  auto inOccluder = [&](float x, float y, float inset) { return inRect(x, y, inset, inset); };
  const float slope = std::tan(0.5235988f);
  int checked = 0;
  for (int row = 0; row < 64; ++row)
    for (int column = 0; column < 64; ++column) {
      const float nx = ((float(column) + 0.5f) / 32.0f - 1.0f) * slope,
                  ny = ((float(row) + 0.5f) / 32.0f - 1.0f) * slope;
      const float ox = nx * 1.5f, oy = ny * 1.5f, x = nx * 2.0f, y = ny * 2.0f;
      const float* expected = occluder;
      if (inOccluder(ox, oy, -0.05f) && !inOccluder(ox, oy, 0.05f)) continue;
      if (!inOccluder(ox, oy, 0)) {
        if (std::fabs(x) > 0.9f - 0.05f || std::fabs(y) > 0.9f - 0.05f) continue;
        const float sx = x - 0.25f, sy = y + 0.25f;
        if (inRect(sx, sy, -marginX, -marginY) && !inRect(sx, sy, marginX, marginY)) continue;
        const bool dark = inOccluder(sx, sy, 0);
        expected = dark ? wallShadowed : wallLit;
        if (dark) ++shadowed;
      }
      const uint8_t* pixel = &pixels[size_t(row * 64 + column) * 4];
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel[k], expected[k] * 255.0f, 3.0f) << "pixel (" << column << ", " << row << ") channel " << k;
      ++checked;
    }
  return checked;
}

/// The forced deferred wall scene's shades by hand. The G-buffer holds the wall's colour 0.9 in
/// a byte and its emission exp2(-0.15) in the light buffer, a target of 10-bit channels where
/// the device renders to them (8-bit otherwise); the light multiplies exp2(-0.8 * lit) into it
/// (its source quantised the same way) and the final pass shows colour * -log2(buffer).
struct DeferredWallNumbers {
  float lit = 0, dark = 0;
  static DeferredWallNumbers Make() {
    const float levels = GetGpuCapabilities().renderTextureFormatSupport[8] ? 1023.0f : 255.0f;
    auto stored = [levels](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * levels) / levels; };
    const float colour = AsByte(0.9f), emission = stored(std::exp2(-0.15f));
    DeferredWallNumbers n;
    n.lit = colour * -std::log2(stored(emission * stored(std::exp2(-0.8f))));
    n.dark = colour * -std::log2(emission);
    return n;
  }
};

// A pre-pass frame with a directional light's shadow: the forward occluder's caster pass draws
// the map before the light buffer, and the light pass darkens the pre-pass wall behind it.
TEST_F(LightPrePassTest, APrePassFrameWithADirectionalShadowMatchesItsGolden) {
  Camera* camera = MakePrePassCamera();
  UseLightingShader(kLightingText, kShadowedLightingProgram);
  const std::string text = ShadowedShaderText("Test/PrePassOccluder", false);
  Shader* occluder = MakeShader(text.c_str(), kSpotShadowedProgram, {{"BASE"}, {"CASTER"}});
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(prePass, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
  AddQuad("occluder", Vector3f(-0.25f, 0.25f, 1.5f), 0.4f, MakeMaterial(occluder, ColorRGBAf(0.2f, 0.5f, 1.0f, 1)));
  ActiveLight sun = Directional(Vector4f(0.8f, 0.8f, 0.8f, 1));
  sun.direction = NormalizeSafe(Vector3f(0.5f, -0.5f, 1.0f));
  LightSlot slot;
  WatchLightSlot(*camera, slot);
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {sun}, kShadowQuality);
  ASSERT_NE(slot.texture, nullptr);
  EXPECT_GE(renderers[1]->renderCount, 2) << "the occluder's caster and forward passes";
  // The occluder's shadow falls down and to the right of it on the wall.
  EXPECT_LT(Red(pixels, 31, 31), Red(pixels, 50, 12)) << "shadowed wall darker than lit wall";
  // The light buffer holds exp2(-0.8 * lit) in a byte; the wall shows 0.9 * (0.15 + light).
  const float lit = 0.9f * (0.15f - std::log2(AsByte(std::exp2(-0.8f)))), dark = 0.9f * 0.15f;
  const float occluderColor[3] = {0.05f, 0.125f, 0.25f}, wallLit[3] = {lit, lit, lit}, wallDark[3] = {dark, dark, dark};
  int inShadow = 0;
  EXPECT_GT(CheckShadowedWallScene(pixels, occluderColor, wallLit, wallDark, inShadow), 1500);
  EXPECT_GT(inShadow, 5);
  EXPECT_TRUE(MatchesGolden("light_prepass_directional_shadow", pixels, 64, 64));
}

namespace {

// Forced deferred shading with a shadowed light: the G-buffer's third target carries the world
// position (as the pre-pass test normals do); the light pass reads it and the light's map, and
// the final pass (pass 1) turns the light buffer into the camera's colour.
constexpr char kDeferredPositionProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nout highp vec3 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldPos = (_Object2World * in_POSITION0).xyz; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform lowp vec4 _Color;\nin highp vec3 worldPos;\n"
    "layout(location = 0) out lowp vec4 gbuffer0;\nlayout(location = 1) out lowp vec4 gbuffer1;\n"
    "layout(location = 2) out lowp vec4 gbuffer2;\nlayout(location = 3) out lowp vec4 gbuffer3;\n"
    "void main() {\n  gbuffer0 = vec4(_Color.rgb, 1.0);\n  gbuffer1 = vec4(0.0);\n"
    "  gbuffer2 = vec4(worldPos.x * 0.25 + 0.5, worldPos.y * 0.25 + 0.5, worldPos.z * 0.1, 1.0);\n"
    "  gbuffer3 = vec4(exp2(-vec3(0.15)), 1.0);\n}\n#endif\n";

// The forced deferred tests' final pass (FINAL): the G-buffer's colour times the light buffer.
#define VELTO_TEST_DEFERRED_FINAL_PASS                                                                        \
  "#ifdef FINAL\nuniform sampler2D _LightBuffer;\nuniform sampler2D _CameraGBufferTexture0;\nvoid main() {\n" \
  "  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"                                                         \
  "  vec3 light = -log2(max(texture(_LightBuffer, uv).rgb, vec3(1.0 / 256.0)));\n"                            \
  "  fragColor = vec4(texture(_CameraGBufferTexture0, uv).rgb * light, 1.0);\n}\n"

constexpr char kDeferredShadowedLightingProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform highp vec4 _ScreenParams;\nout lowp vec4 "
    "fragColor;\n" VELTO_TEST_DEFERRED_FINAL_PASS
    "#else\nuniform sampler2D _CameraGBufferTexture2;\nuniform lowp vec4 _LightColor;\nuniform highp mat4 "
    "_World2Shadow;\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\nvoid main() {\n"
    "  vec4 stored = texture(_CameraGBufferTexture2, gl_FragCoord.xy / _ScreenParams.xy);\n"
    "  vec3 world = vec3((stored.xy - 0.5) * 4.0, stored.z * 10.0);\n  vec4 c = _World2Shadow * vec4(world, 1.0);\n"
    "  float lit = stored.a > 0.5 ? texture(_ShadowMapTexture, vec3(c.xy, c.z - 0.01)) : 0.0;\n"
    "  fragColor = vec4(exp2(-_LightColor.rgb * lit), 1.0);\n}\n#endif\n#endif\n";

constexpr char kDeferredShadowedLightingText[] =
    "Shader \"Hidden/Test-DeferredShadowedLighting\" { SubShader { "
    "Pass { ZWrite Off Blend DstColor Zero "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { ZWrite Off ZTest Always Cull Off "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 1 } } } "
    "} }";

}  // namespace

// A forced deferred frame with a directional shadow: the forward occluder's caster pass draws the
// map after the G-buffer, whose four targets are bound again for what follows, and the light pass
// darkens the deferred wall behind the occluder.
TEST_F(DeferredShadingTest, AForcedDeferredFrameWithADirectionalShadowMatchesItsGolden) {
  Camera* camera = MakeDeferredCamera();
  Shader* lighting = MakeShader(kDeferredShadowedLightingText, kDeferredShadowedLightingProgram, {{}, {"FINAL"}});
  graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader.SetInstanceID(lighting->GetInstanceID());
  Shader* wallShader = MakeShader(kDeferredObjectText, kDeferredPositionProgram, {{}});
  const std::string text = ShadowedShaderText("Test/DeferredOccluder", false);
  Shader* occluder = MakeShader(text.c_str(), kSpotShadowedProgram, {{"BASE"}, {"CASTER"}});
  QuadRenderer& wall =
      AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(wallShader, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
  AddQuad("occluder", Vector3f(-0.25f, 0.25f, 1.5f), 0.4f, MakeMaterial(occluder, ColorRGBAf(0.2f, 0.5f, 1.0f, 1)));
  ActiveLight sun = Directional(Vector4f(0.8f, 0.8f, 0.8f, 1));
  sun.direction = NormalizeSafe(Vector3f(0.5f, -0.5f, 1.0f));
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {sun}, kShadowQuality);
  EXPECT_EQ(wall.renderCount, 1) << "drawn once, into the G-buffer";
  EXPECT_GE(renderers[1]->renderCount, 2) << "the occluder's caster and forward passes";
  EXPECT_EQ(DeferredLighting::GetLightingStats().lightDraws, 1);
  // The occluder's shadow falls down and to the right of it on the wall.
  EXPECT_LT(Red(pixels, 31, 31), Red(pixels, 50, 12)) << "shadowed wall darker than lit wall";
  const DeferredWallNumbers shade = DeferredWallNumbers::Make();
  const float occluderColor[3] = {0.05f, 0.125f, 0.25f}, wallLit[3] = {shade.lit, shade.lit, shade.lit},
              wallDark[3] = {shade.dark, shade.dark, shade.dark};
  int inShadow = 0;
  EXPECT_GT(CheckShadowedWallScene(pixels, occluderColor, wallLit, wallDark, inShadow, 0.12f, 0.16f), 1500);
  EXPECT_GT(inShadow, 5);
  EXPECT_TRUE(MatchesGolden("deferred_directional_shadow", pixels, 64, 64));
}

namespace {

// A light pass reading the screen-space mask at the pixel (SHADOWS_SCREEN) where the pre-pass or
// G-buffer marked geometry; LDR keeps exp2(-light), HDR adds it. The deferred final pass as in
// the forced deferred tests (FINAL).
constexpr char kScreenSpaceLightingProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision highp float;\nuniform highp vec4 _ScreenParams;\nout lowp vec4 "
    "fragColor;\n" VELTO_TEST_DEFERRED_FINAL_PASS
    "#else\nuniform sampler2D _CameraNormalsTexture;\nuniform lowp vec4 _LightColor;\n"
    "uniform highp sampler2D _ShadowMapTexture;\nvoid main() {\n  vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
    "  float lit = texture(_CameraNormalsTexture, uv).a > 0.5 ? 1.0 : 0.0;\n"
    "#ifdef SHADOWS_SCREEN\n  lit *= texture(_ShadowMapTexture, uv).r;\n#endif\n"
    "#ifdef HDR\n  fragColor = vec4(_LightColor.rgb * lit, 1.0);\n#else\n  fragColor = vec4(exp2(-_LightColor.rgb * "
    "lit), 1.0);\n"
    "#endif\n}\n#endif\n#endif\n";

/// A lighting shader of two passes (the second HDR, or the deferred final pass), each pass 0
/// program in a plain and a SHADOWS_SCREEN variant.
std::string ScreenSpaceLightingText(const char* name, bool deferred) {
  auto program = [](int first, bool variants) {
    std::string sub = "SubProgram \"gles3 \" { GpuProgramIndex " + std::to_string(first) + " } ";
    if (variants)
      sub += "SubProgram \"gles3 \" { Keywords { \"SHADOWS_SCREEN\" } GpuProgramIndex " + std::to_string(first + 1) +
             " } ";
    return "Program \"vp\" { " + sub + "} Program \"fp\" { " + sub + "} ";
  };
  return std::string("Shader \"") + name + "\" { SubShader { Pass { ZWrite Off " +
         (deferred ? "Blend DstColor Zero " : "ZTest Always Cull Off Blend DstColor Zero ") + program(0, true) + "} " +
         "Pass { ZWrite Off ZTest Always Cull Off " + (deferred ? "" : "Blend One One ") + program(2, !deferred) +
         "} } }";
}

}  // namespace

// A wall of the shader at depth 2 and a forward occluder before it, lit by a directional light
// collected on screen with the shipped collect shader; the wall shadowed below and to the right of
// the occluder. Answers the screen.
std::vector<uint8_t> LightPrePassTest::RenderScreenSpaceShadowScene(Camera& camera, Shader& wallShader) {
  Shader* collect = PackShippedShader("Internal-PrePassCollectShadows.shader");
  EXPECT_NE(collect, nullptr);
  if (!collect) return {};
  NamedShaders()[collect->GetName()] = collect;
  graphics->GetShaderSettings().useScreenSpaceShadows = true;
  const std::string text = ShadowedShaderText("Test/ScreenSpaceOccluder", false);
  Shader* occluder = MakeShader(text.c_str(), kSpotShadowedProgram, {{"BASE"}, {"CASTER"}});
  AddQuad("wall", Vector3f(0, 0, 2), 1.8f, MakeMaterial(&wallShader, ColorRGBAf(0.9f, 0.9f, 0.9f, 1)));
  AddQuad("occluder", Vector3f(-0.25f, 0.25f, 1.5f), 0.4f, MakeMaterial(occluder, ColorRGBAf(0.2f, 0.5f, 1.0f, 1)));
  ActiveLight sun = Directional(Vector4f(0.8f, 0.8f, 0.8f, 1));
  sun.direction = NormalizeSafe(Vector3f(0.5f, -0.5f, 1.0f));
  const std::vector<uint8_t> pixels = RenderWithShadows(camera, {sun}, kShadowQuality);
  graphics->GetShaderSettings().useScreenSpaceShadows = false;
  DestroyObject(collect);
  EXPECT_LT(Red(pixels, 31, 31), Red(pixels, 50, 12)) << "shadowed wall darker than lit wall";
  return pixels;
}

// A pre-pass frame whose directional light is collected on screen: the light pass reads the
// mask, resolved from the light's map against the base pass's depth, where the forward occluder
// shadows the pre-pass wall.
TEST_F(LightPrePassTest, APrePassFrameWithAScreenSpaceShadowMatchesItsGolden) {
  Camera* camera = MakePrePassCamera();
  const std::string lightingText = ScreenSpaceLightingText("Hidden/Test-ScreenSpaceLighting", false);
  Shader* lighting = MakeShader(lightingText.c_str(), kScreenSpaceLightingProgram,
                                {{}, {"SHADOWS_SCREEN"}, {"HDR"}, {"HDR", "SHADOWS_SCREEN"}},
                                {{}, {"SHADOWS_SCREEN"}, {}, {"SHADOWS_SCREEN"}});
  graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred).m_Shader.SetInstanceID(lighting->GetInstanceID());
  const std::vector<uint8_t> pixels = RenderScreenSpaceShadowScene(*camera, *prePass);
  // As with the map read directly: the 8-bit light buffer holds exp2(-0.8 * mask) and the wall
  // shows 0.9 * (0.15 + light); the mask is the map's compare filter resolved per pixel.
  const float lit = 0.9f * (0.15f - std::log2(AsByte(std::exp2(-0.8f)))), dark = 0.9f * 0.15f;
  const float occluderColor[3] = {0.05f, 0.125f, 0.25f}, wallLit[3] = {lit, lit, lit}, wallDark[3] = {dark, dark, dark};
  int inShadow = 0;
  EXPECT_GT(CheckShadowedWallScene(pixels, occluderColor, wallLit, wallDark, inShadow, 0.12f, 0.16f), 1500);
  EXPECT_GT(inShadow, 5);
  EXPECT_TRUE(MatchesGolden("light_prepass_screenspace_shadow", pixels, 64, 64));
}

// The same with forced deferred shading: the mask is collected against the G-buffer pass's depth
// copy before the lights are drawn into the light buffer.
TEST_F(DeferredShadingTest, AForcedDeferredFrameWithAScreenSpaceShadowMatchesItsGolden) {
  Camera* camera = MakeDeferredCamera();
  const std::string lightingText = ScreenSpaceLightingText("Hidden/Test-DeferredScreenSpaceLighting", true);
  Shader* lighting = MakeShader(lightingText.c_str(), kScreenSpaceLightingProgram, {{}, {"SHADOWS_SCREEN"}, {"FINAL"}},
                                {{}, {"SHADOWS_SCREEN"}, {}});
  graphics->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Shader.SetInstanceID(lighting->GetInstanceID());
  Shader* wallShader = MakeShader(kDeferredObjectText, kDeferredPositionProgram, {{}});
  const std::vector<uint8_t> pixels = RenderScreenSpaceShadowScene(*camera, *wallShader);
  EXPECT_EQ(DeferredLighting::GetLightingStats().lightDraws, 1);
  const DeferredWallNumbers shade = DeferredWallNumbers::Make();
  const float occluderColor[3] = {0.05f, 0.125f, 0.25f}, wallLit[3] = {shade.lit, shade.lit, shade.lit},
              wallDark[3] = {shade.dark, shade.dark, shade.dark};
  int inShadow = 0;
  EXPECT_GT(CheckShadowedWallScene(pixels, occluderColor, wallLit, wallDark, inShadow, 0.12f, 0.16f), 1500);
  EXPECT_GT(inShadow, 5);
  EXPECT_TRUE(MatchesGolden("deferred_screenspace_shadow", pixels, 64, 64));
}

// A pre-pass frame whose base pass drew nothing asks for the lights' jobs over no receivers (an
// inverted box the lighting side makes no job for), not over bounds never set.
TEST_F(LightPrePassTest, WithoutPrePassReceiversTheJobsAreAskedOverAnEmptyBox) {
  Camera* camera = MakePrePassCamera();
  UseLightingShader(kLightingText);
  AddQuad("forward", Vector3f(0.4f, 0, 2), 0.6f, MakeMaterial(lit, ColorRGBAf(0, 1, 0, 1)));
  SeamShadowServices& seam = SeamShadowServices::Get();
  seam = SeamShadowServices();
  seam.services.areEnabled = [](Camera&) { return true; };
  seam.services.prepareShadowMapJob = [](CullResults&, const ActiveLight&, const AABB& receivers) {
    // The first asks are the pre-pass lights'; the forward object's own follow.
    if (SeamShadowServices::Get().prepared++ == 0) SeamShadowServices::Get().receivers = receivers;
    return static_cast<ShadowMapJobHeader*>(nullptr);
  };
  SetShadowServices(&seam.services);
  ActiveLight sun = Directional(Vector4f(1, 1, 1, 1));
  sun.shadowType = 1;
  sun.instanceID = 5;
  culling.lights = {sun};
  Render(*camera);
  SetShadowServices(nullptr);
  EXPECT_GE(seam.prepared, 1);
  EXPECT_FALSE(MinMaxAABB(seam.receivers).IsValid()) << "an inverted box";
}

// --- Replacement shaders, type hooks, cached shadow data and video memory ------------------------

// With a replacement shader a caster's passes are the caster passes of the replacement's
// subshader its tag picks for each material; a pick without a caster pass, or no pick, gives none.
TEST_F(RenderLoopTest, AReplacementShaderGivesTheCasterPassOfTheSubshaderItsTagPicks) {
  const std::string text = ShadowedShaderText("Test/ReplacedCaster", false);
  Shader* shader = MakeShader(text.c_str(), kShadowedProgram, {{}, {"CASTER"}});
  auto pass = [](const char* tags, int program) {
    const std::string index = std::to_string(program);
    return std::string("Pass { Tags { ") + tags + " } Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex " +
           index + " } } Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex " + index + " } } } ";
  };
  const std::string replacementText =
      "Shader \"Test/CasterReplacement\" { SubShader { Tags { \"RenderType\" = \"Transparent\" } " +
      pass("\"LightMode\" = \"ShadowCaster\"", 1) + "} SubShader { Tags { \"RenderType\" = \"Opaque\" } " +
      pass("\"LightMode\" = \"ForwardBase\"", 0) + pass("\"LightMode\" = \"ShadowCaster\"", 1) + "} }";
  Shader* replacement = MakeShader(replacementText.c_str(), kShadowedProgram, {{}, {"CASTER"}});
  const std::string noCasterText =
      "Shader \"Test/NoCasterReplacement\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } " +
      pass("\"LightMode\" = \"ForwardBase\"", 0) + "} }";
  Shader* noCaster = MakeShader(noCasterText.c_str(), kShadowedProgram, {{}, {"CASTER"}});
  QuadRenderer& caster = AddQuad("caster", Vector3f(0, 0, 3), 1.0f, MakeMaterial(shader, ColorRGBAf(1, 1, 1, 1)));
  const int32_t renderType = GetShaderTagID("RenderType");

  dynamic_array<ShadowCasterPassEntry> found(kMemTempAlloc);
  Shadows::LookUpShadowCasterPasses(caster, 0, -1, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].shader, shader);
  EXPECT_EQ(found[0].subShaderIndex, -1) << "the shader's own caster pass";

  found.clear();
  Shadows::LookUpShadowCasterPasses(caster, replacement->GetInstanceID(), renderType, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].shader, replacement);
  EXPECT_EQ(found[0].subShaderIndex, 1) << "the opaque subshader";
  EXPECT_EQ(found[0].passIndex, 1);

  found.clear();
  Shadows::LookUpShadowCasterPasses(caster, noCaster->GetInstanceID(), renderType, found);
  EXPECT_TRUE(found.empty()) << "the picked subshader casts no shadows";
  found.clear();
  Shadows::LookUpShadowCasterPasses(caster, replacement->GetInstanceID(), GetShaderTagID("NoSuchTag"), found);
  EXPECT_TRUE(found.empty()) << "no subshader has the tag's value";
}

// The visibility hooks of a renderer type see, besides the cull's visible renderers, each
// shadow-map job's casters of that type with the camera.
TEST_F(RenderLoopTest, ARenderersTypeHooksSeeTheShadowMapJobsCastersOfTheirType) {
  struct Call {
    std::vector<const BaseRenderer*> renderers;
    const Camera* camera;
  };
  static std::vector<Call> s_Calls;
  s_Calls.clear();
  auto hook = +[](BaseRenderer* const* renderers, size_t count, Camera& camera) {
    s_Calls.push_back({std::vector<const BaseRenderer*>(renderers, renderers + count), &camera});
  };
  Camera* camera = MakeCamera();
  const ActiveLight sun = AddShadowedFloorScene();
  AddRendererVisibilityHook(0, hook);
  RenderWithShadows(*camera, {}, kShadowQuality);
  const size_t withoutShadows = s_Calls.size();
  s_Calls.clear();
  RenderWithShadows(*camera, {sun}, kShadowQuality);
  RemoveRendererVisibilityHook(0, hook);
  ASSERT_EQ(s_Calls.size(), withoutShadows + 1) << "one more call, for the light's casters";
  const Call& casters = s_Calls.back();
  EXPECT_EQ(casters.camera, camera);
  ASSERT_EQ(casters.renderers.size(), 2u);
  EXPECT_EQ(casters.renderers[0], renderers[0].get());
  EXPECT_EQ(casters.renderers[1], renderers[1].get());
}

// A directional light's cascade values come from its shadow data whenever its map is read, so a
// map from the camera's cache sets them as a freshly drawn one does; other lights set none.
TEST_F(RenderLoopTest, CachedShadowDataSetsItsCascadeValuesAgain) {
  PassContext context;
  CachedShadowData data;
  data.cascadeCount = 1;
  Shadows::SetCascadeValues(data, context);
  EXPECT_FALSE(context.keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade)) << "no lighting side installed";
  Shadows::InstallShadowServices();
  Shadows::SetCascadeValues(data, context);
  EXPECT_TRUE(context.keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade));
  data.cascadeCount = 2;
  Shadows::SetCascadeValues(data, context);
  EXPECT_FALSE(context.keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade));
  data.cascadeCount = 0;
  context.keywords.Enable(Shadows::kKeywordShadowsSingleCascade);
  Shadows::SetCascadeValues(data, context);
  EXPECT_TRUE(context.keywords.IsEnabled(Shadows::kKeywordShadowsSingleCascade)) << "not a directional map";
  Shadows::UninstallShadowServices();
}

// The shadow-map budget leaves out the video memory the device's render textures already take:
// with nearly all of it taken the light gets no map and the floor is lit evenly.
TEST_F(RenderLoopTest, RenderTexturesFillingTheVideoMemoryLeaveNoRoomForAShadowMap) {
  Camera* camera = MakeCamera();
  const ActiveLight sun = AddShadowedFloorScene();
  const int64_t taken = int64_t(GetGpuCapabilities().videoMemoryMB * 1024.0f * 1024.0f) - 1024;
  device->GetFrameStats().AddRenderTextureBytes(taken);
  const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {sun}, kShadowQuality);
  device->GetFrameStats().AddRenderTextureBytes(-taken);
  EXPECT_EQ(Red(pixels, 30, 30), Red(pixels, 60, 4)) << "no map: the floor is not shadowed";
  const std::vector<uint8_t> shadowedPixels = RenderWithShadows(*camera, {sun}, kShadowQuality);
  EXPECT_LT(Red(shadowedPixels, 30, 30), Red(shadowedPixels, 60, 4)) << "with the memory back the shadow returns";
}

// The shipped lit shader receiving the lighting side's shadows: its caster pass draws each
// light's map (a point light's as packed distances), and its passes read it in the light's shadow
// variant: a directional light's map compared in hardware, a spot light's soft four taps, a point
// light's cube.
TEST_F(ShippedLitShaderTest, ItsPassesReceiveDirectionalSpotAndPointShadows) {
  Camera* camera = MakeCamera();
  AddLitQuad("floor", Vector3f(0, 0, 5), 2.0f, ColorRGBAf(0.9f, 0.9f, 0.9f, 1));
  AddLitQuad("occluder", Vector3f(-0.3f, 0.3f, 3), 0.6f, ColorRGBAf(1.0f, 0.5f, 0.2f, 1));
  ActiveLight sun = Directional(Vector4f(1, 1, 1, 1));
  sun.direction = NormalizeSafe(Vector3f(0.25f, -0.2f, 1.0f));
  const ActiveLight spot = Spot(Vector3f(0.4f, 0.4f, 1.0f), 10.0f, 90.0f, Vector4f(1, 1, 1, 1), white->GetInstanceID());
  const ActiveLight point = Point(Vector3f(0.2f, -0.2f, 2.0f), 10.0f, Vector4f(1, 1, 1, 1));
  const struct {
    ActiveLight light;
    int32_t shadowType;
    int shadowX, shadowY, litX, litY;
    const char* golden;
  } cases[] = {
      {sun, 1, 30, 30, 60, 4, "lit_directional_shadow"},
      {spot, 2, 12, 12, 58, 58, "lit_spot_soft_shadow"},
      {point, 1, 12, 52, 58, 6, "lit_point_shadow"},
  };
  // By hand: the floor (0.9) and the occluder (1, 0.5, 0.2) face the camera; the base pass
  // shows albedo * (0.12 ambient + n.l of the sun where lit), written to the 8-bit target, and
  // a spot or point light's pass adds albedo * n.l * 1 / (1 + 25 d^2 / range^2) where lit (the
  // white cookie passes all). The ways from a floor point to the lights cross the occluder's
  // depth 3 at (x - 0.5, y + 0.4), halfway to the spot and a third of the way from the point.
  const float floorAlbedo[3] = {0.9f, 0.9f, 0.9f}, occluderAlbedo[3] = {1.0f, 0.5f, 0.2f};
  auto shadeFor = [&](const ActiveLight& light) -> FloorShadowShade {
    return [&floorAlbedo, &occluderAlbedo, light](float x, float y, bool onOccluder, bool shadowed, float out[3]) {
      const float* albedo = onOccluder ? occluderAlbedo : floorAlbedo;
      const float z = onOccluder ? 3.0f : 5.0f;
      float base = 0.12f, added = 0.0f;
      if (light.type == 1) {
        base += shadowed ? 0.0f : light.direction.z;
      } else if (!shadowed) {
        const Vector3f d = light.position - Vector3f(x, y, z);
        added = -d.z / Magnitude(d) / (1.0f + 25.0f * SqrMagnitude(d) / (light.range * light.range));
      }
      for (int k = 0; k < 3; ++k) out[k] = std::fmin(1.0f, AsByte(albedo[k] * base) + albedo[k] * added);
    };
  };
  const FloorShadowScene scenes[3] = {
      {-0.3f, 0.3f, 0.3f, [](float x, float y, float& sx, float& sy) { sx = x - 0.5f, sy = y + 0.4f; }},
      {-0.3f, 0.3f, 0.3f,
       [](float x, float y, float& sx, float& sy) { sx = (x + 0.4f) * 0.5f, sy = (y + 0.4f) * 0.5f; }},
      {-0.3f, 0.3f, 0.3f,
       [](float x, float y, float& sx, float& sy) { sx = 0.2f + (x - 0.2f) / 3.0f, sy = -0.2f + (y + 0.2f) / 3.0f; }}};
  // The directional map's texels as in the forward frames; the spot's four soft taps spread its
  // edge over two of its texels; the point's cube as in the forward frame.
  const float margins[3] = {0.1f, 0.1f, 0.04f};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const CameraQualityQuery quality = CascadesQuality(1, 2);
    const std::vector<uint8_t> pixels = RenderWithShadows(*camera, {c.light}, quality, c.shadowType);
    EXPECT_LT(Red(pixels, c.shadowX, c.shadowY), Red(pixels, c.litX, c.litY)) << c.golden << ": shadowed floor darker";
    int inShadow = 0;
    EXPECT_GT(CheckFloorShadowScene(pixels, scenes[i], shadeFor(c.light), margins[i], inShadow), 2000) << c.golden;
    EXPECT_GT(inShadow, 100) << c.golden;
    EXPECT_TRUE(MatchesGolden(c.golden, pixels, 64, 64)) << c.golden;
  }
}
