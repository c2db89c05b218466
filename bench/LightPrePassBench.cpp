// A camera on the light pre-pass lighting 400 quads with 100 point lights against a forward
// camera drawing the same quads with the same lights as additive passes, on the OpenGL ES device
// over Mesa's headless context (64 x 64), in one run; and the raw peer: as many quad draws as the
// pre-pass frame makes, straight through the device with one program. Each reports its draw
// calls, pass set-ups and render-target changes per frame (the device's counters). The pre-pass
// draws every object twice and every light once as its volume shape (with a stencil marking
// draw); forward draws every object once plus once per light reaching it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/DeferredLighting.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "bench/Support/DeviceQuad.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "tools/DefaultResources/LightShapeMeshes.h"

namespace {

// Builds one scene by hand and times the same frame on it through two rendering paths and through
// bare device calls. main opens the scene once, and the benchmarks reach it through g_Scene
// because a benchmark function receives nothing but its State. Work is measured as the difference
// between two readings of the device's running counters, summed in FrameCounters and averaged when
// reported. The pre-pass benchmark leaves its draw count in the scene for the raw benchmark, which
// measures a frame itself if that count is still zero. CloseScene also runs after a setup that
// stopped half way.
constexpr int kQuadsPerSide = 20;
constexpr int kLightCount = 100;

// One program for every pass: PREPASS writes a normal, FINAL and FORWARD colour the object, ADD
// adds a light, LIGHT is the lighting shader's light (both of its passes).
constexpr char kProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nuniform lowp vec4 _Color;\nuniform lowp vec4 _LightColor0;\n"
    "uniform lowp vec4 _LightColor;\nout lowp vec4 fragColor;\nvoid main() {\n"
    "#if defined(PREPASS)\n  fragColor = vec4(0.5, 0.5, 1.0, 1.0);\n"
    "#elif defined(LIGHT)\n  fragColor = vec4(_LightColor.rgb * 0.1, 1.0);\n"
    "#elif defined(ADD)\n  fragColor = _Color * _LightColor0 * 0.1;\n"
    "#else\n  fragColor = _Color * (0.25 + _LightColor0);\n#endif\n}\n#endif\n";

// Both stages of the pass name the program at the given index, which is a position in the list of
// defines in MakeShader: 0 has none, 1 has ADD, 2 has PREPASS and 3 has LIGHT. A change of order
// there must be followed in the texts below. With a null light mode the pass carries no Tags
// block.
std::string PassText(const char* lightMode, int index, const char* state = "") {
  const std::string i = std::to_string(index);
  return std::string("Pass { ") + (lightMode ? std::string("Tags { \"LightMode\" = \"") + lightMode + "\" } " : "") +
         state + " Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex " + i +
         " } } Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex " + i + " } } } ";
}

// The base and final passes share program 0, since the branch without a define serves both.
// ForwardAdd blends One One so that each light adds to what the base pass wrote, and it writes no
// depth because the base pass has already done so.
const std::string kObjectText =
    "Shader \"Bench/PrePassLit\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } "
    "SubShader { " +
    PassText("ForwardBase", 0) + PassText("ForwardAdd", 1, "Blend One One ZWrite Off") + PassText("PrePassBase", 2) +
    PassText("PrePassFinal", 0) + "} }";
// Both passes run program 3 and differ in blending. DstColor Zero gives source times target, so a
// source of 0.1 over a target of 0.5 leaves 0.05, while One One gives their sum, 0.6.
const std::string kLightingText = "Shader \"Hidden/Bench-PrePassLighting\" { SubShader { " +
                                  PassText(nullptr, 3, "ZWrite Off Blend DstColor Zero") +
                                  PassText(nullptr, 3, "ZWrite Off Blend One One") + "} }";

// Borrowed from Scene::quad, which owns it. Both the renderers and the raw benchmark draw through
// it, so it has to be set before the first frame.
DeviceQuad* g_Quad = nullptr;

class QuadRenderer : public BaseRenderer {
 public:
  QuadRenderer(const Vector3f& center, int32_t materialID) : BaseRenderer(0), material(materialID) {
    Matrix4x4f scale;
    scale.SetScale(Vector3f(0.25f, 0.25f, 1.0f));
    m_TransformInfo.worldMatrix.SetTranslate(center);
    m_TransformInfo.worldMatrix *= scale;
    m_TransformInfo.worldAABB = AABB(center, Vector3f(0.125f, 0.125f, 0.01f));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f));
    m_TransformInfo.transformType = 0;
    // UpdateTransformInfo does nothing in this class, so the data filled in above is marked as up
    // to date and stays as it is for the whole run.
    m_TransformDirty = m_BoundsDirty = 0;
  }
  // Sets neither a program nor a matrix, so the caller must have set both before the call.
  void Render(int32_t, const VertexInputAssignment&) override { g_Quad->Draw(*GetMainGfxDevice()); }
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return 1; }
  int32_t GetMaterial(int32_t) const override { return material; }
  void UpdateTransformInfo() override {}
  int32_t material;
};

class BenchCameraServices : public RenderTargetCameraServices {
 public:
  // Has to agree with the main screen size that OpenScene gives to EGL.
  void GetScreenSize(int32_t& width, int32_t& height) override { width = height = 64; }
};

// Owns the built-in meshes by name. It is a global because the lookup handed to DeferredLighting
// is a plain function pointer and cannot capture a scene.
std::map<std::string, Mesh*> g_Meshes;

// Several members point into others: the light list into the storage of lights, the cull results
// at lightLists and the renderers. The global registrations also hold the addresses of services
// and clearShader. A Scene must therefore stay where it was built until CloseScene has run.
struct Scene {
  GfxDeviceGLES* device = nullptr;
  BenchCameraServices services;
  Shader* object = nullptr;
  Shader* lighting = nullptr;
  Material* material = nullptr;
  GraphicsSettings* graphics = nullptr;
  std::vector<std::unique_ptr<QuadRenderer>> renderers;
  std::vector<ActiveLight> lights;
  PerObjectLightLists lightLists;
  CullResults results;
  GameObject* cameraObject = nullptr;
  Camera* camera = nullptr;
  EngineRenderLoop* loop = nullptr;
  GlslGpuProgramGLES* rawProgram = nullptr;
  GpuProgramParameters rawParameters;
  VertexInputAssignment rawInputs;
  dynamic_array<uint8_t> rawBlock = dynamic_array<uint8_t>(kMemGfxDevice);
  std::unique_ptr<DeviceQuad> quad;
  ClearShaderGLSL clearShader;
  // Draws in one pre-pass frame; zero means not measured yet.
  int64_t prePassDraws = 0;
};

Scene* g_Scene = nullptr;
// The one entry given returns the scene's light count and the rest stay null. The object has
// static lifetime because SetCameraQualityQuery is given its address.
const CameraQualityQuery kQuality = {nullptr, nullptr, nullptr, [] { return kLightCount; }, nullptr};

struct FrameCounters {
  int64_t draws = 0, passes = 0, targets = 0;
  // The counters keep running, so a frame's work is after minus before: 1200 draws before and 2100
  // after add 900.
  void Add(const GfxDeviceStatsCounters& before, const GfxDeviceStatsCounters& after) {
    draws += after.rangeDraws - before.rangeDraws;
    passes += after.setPassCalls - before.setPassCalls;
    targets += after.renderTargetChanges - before.renderTargetChanges;
  }
  void Report(benchmark::State& state) const {
    // With this flag the library divides each total by the iteration count, so the sums are passed
    // undivided.
    const auto perFrame = benchmark::Counter::kAvgIterations;
    state.counters["draw_calls_per_frame"] = benchmark::Counter(double(draws), perFrame);
    state.counters["pass_setups_per_frame"] = benchmark::Counter(double(passes), perFrame);
    state.counters["target_changes_per_frame"] = benchmark::Counter(double(targets), perFrame);
  }
};

// Releasing the targets belongs to the frame, so its cost is part of the timing on both paths.
void RunFrame(Scene& scene, int32_t path) {
  scene.loop->Run(path, scene.results, nullptr, false);
  scene.loop->ReleaseBuiltinTargets();
}

void TimePath(benchmark::State& state, int32_t path) {
  Scene& scene = *g_Scene;
  // The per-object light lists depend on the path (pre-pass objects take none): made anew.
  scene.results.parameters.renderingPath = path;
  scene.lightLists.offsets.clear();
  RunFrame(scene, path);  // the storage and the pooled targets grow once
  FrameCounters counters;
  // These statistics are global. Without the reset, the warm-up frame and earlier benchmarks would
  // be averaged into this one's count.
  DeferredLighting::GetLightingStats() = DeferredLighting::LightingStats();
  for (auto _ : state) {
    const GfxDeviceStatsCounters before = scene.device->GetFrameStats().GetCounters();
    RunFrame(scene, path);
    counters.Add(before, scene.device->GetFrameStats().GetCounters());
  }
  counters.Report(state);
  state.counters["light_shape_draws_per_frame"] = benchmark::Counter(
      double(DeferredLighting::GetLightingStats().lightDraws + DeferredLighting::GetLightingStats().markingDraws),
      benchmark::Counter::kAvgIterations);
  // Kept for the raw benchmark as a whole number per frame. The iteration check avoids dividing by
  // zero when the loop did not run.
  if (path == kRenderLoopLightPrePass && state.iterations() > 0)
    scene.prePassDraws = counters.draws / int64_t(state.iterations());
}

void BM_LightPrePass_100PointLights(benchmark::State& state) { TimePath(state, kRenderLoopLightPrePass); }
BENCHMARK(BM_LightPrePass_100PointLights)->Unit(benchmark::kMillisecond);

void BM_ForwardAdditive_100PointLights(benchmark::State& state) { TimePath(state, kRenderLoopForward); }
BENCHMARK(BM_ForwardAdditive_100PointLights)->Unit(benchmark::kMillisecond);

// As many draws as a pre-pass frame makes, each a quad with one bound program and a matrix.
void BM_RawDeviceDraws_PrePassCount(benchmark::State& state) {
  Scene& scene = *g_Scene;
  GfxDeviceGLES& device = *scene.device;
  // No count is stored when a benchmark filter has left out the pre-pass run, so one untimed frame
  // supplies it.
  if (scene.prePassDraws == 0) {
    const GfxDeviceStatsCounters before = device.GetFrameStats().GetCounters();
    RunFrame(scene, kRenderLoopLightPrePass);
    scene.prePassDraws = device.GetFrameStats().GetCounters().rangeDraws - before.rangeDraws;
  }
  GpuProgram* stages[kShaderStageCount] = {};
  const uint8_t* blocks[kShaderStageCount] = {};
  // The one source text holds both stages under VERTEX and FRAGMENT, so a single program object is
  // passed, in the vertex slot, and the other slots stay null.
  stages[kShaderStageVertex] = scene.rawProgram;
  blocks[kShaderStageVertex] = scene.rawBlock.data();
  FrameCounters counters;
  for (auto _ : state) {
    const GfxDeviceStatsCounters before = device.GetFrameStats().GetCounters();
    // Bound once per frame, outside the draw loop, which leaves a matrix and a draw as the cost of
    // each step.
    device.SetShaders(stages, nullptr, blocks);
    for (int64_t i = 0; i < scene.prePassDraws; ++i) {
      // Goes round the 400 renderers in turn, so draw 405 uses the matrix of renderer 5. The count
      // of draws may thus exceed the count of quads.
      device.SetWorldMatrix(scene.renderers[size_t(i) % scene.renderers.size()]->PeekTransformInfo().worldMatrix);
      g_Quad->Draw(device);
    }
    counters.Add(before, device.GetFrameStats().GetCounters());
  }
  counters.Report(state);
}
BENCHMARK(BM_RawDeviceDraws_PrePassCount)->Unit(benchmark::kMillisecond);

// Packs the four variants of kProgram into one blob and attaches it to a new shader with the given
// text. Each list of defines yields one program, and its position is the number GpuProgramIndex
// refers to. Both shaders carry the full blob, though each text uses just some of it.
Shader* MakeShader(const std::string& text) {
  const std::vector<std::vector<std::string>> defines = {{}, {"ADD"}, {"PREPASS"}, {"LIGHT"}};
  const std::vector<uint8_t> raw =
      default_resources::BuildProgramBlob(kProgram, std::vector<std::vector<std::string>>(defines.size()), defines);
  Lz4Compressor lz4;
  std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
  // Goes in as the capacity of the buffer and comes back as the packed length, which is what the
  // shader is given.
  uint64_t size = packed.size();
  lz4.Compress(raw.data(), raw.size(), packed.data(), &size, 0);
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // The blob is handed over before the text, whose program indices refer to it.
  shader->SetCompressedProgramBlob(packed.data(), size_t(size), uint32_t(raw.size()));
  shader->SetScriptText(text.c_str(), text.size());
  return shader;
}

// Sets up device, services and scene in the order they depend on each other and returns false at
// the first thing missing. It cleans up nothing itself: what exists by then stays in the scene for
// CloseScene.
bool OpenScene(Scene& scene) {
  if (!EGLOpenDisplay()) return false;
  RegisterEGLPlatformForGLES();
  EGLSetMainScreenSize(64, 64);
  CreateTextureIdMap();
  scene.device = CreateGfxDeviceGLES(kRendererOpenGLES3);
  if (!scene.device) return false;
  SetMainGfxDevice(scene.device);
  SetRenderThreadGfxDevice(scene.device);
  InstallTextureDeviceHooks();
  SetClearShader(&scene.clearShader);
  CreateTemporaryRenderTexturePool();
  // This device frame stays open until CloseScene ends it, so the benchmarks' frames all run
  // inside it and are told apart by counter differences.
  scene.device->BeginFrame();
  GetGpuCapabilities().InitRenderingPathSupport(0);
  // The call above works out this capability. Without it there is nothing to compare, so setup
  // stops before any scene object is made.
  if (!GetGpuCapabilities().allowsLightPrePass) return false;
  scene.quad = std::make_unique<DeviceQuad>(*scene.device);
  g_Quad = scene.quad.get();
  SetCameraServices(&scene.services);
  InstallEngineMaterialServices();
  InstallRenderLoopFactory();
  SetCameraQualityQuery(&kQuality);
  StartCameraListManager();

  scene.object = MakeShader(kObjectText);
  scene.lighting = MakeShader(kLightingText);
  if (!scene.object->IsSupported() || !scene.lighting->IsSupported()) return false;
  scene.material = Material::CreateFromShader(scene.object, 0);
  scene.material->SetColor(FastPropertyName::IdForName("_Color"), Vector4f(0.8f, 0.7f, 0.6f, 1.0f));
  // The default material borrows the object shader too, and CloseScene must take it away before
  // that shader is destroyed.
  Material::GetDefault()->SetShader(scene.object);
  scene.graphics = static_cast<GraphicsSettings*>(
      CreateObjectFromClassID(kGraphicsSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(kGraphicsSettingsSlot, scene.graphics);
  scene.graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred)
      .m_Shader.SetInstanceID(scene.lighting->GetInstanceID());
  for (const char* name : default_resources::kBuiltinMeshNames)
    g_Meshes[name] = default_resources::MakeBuiltinMesh(name);
  DeferredLighting::SetBuiltinMeshLookup(+[](const char* name) -> Mesh* {
    auto found = g_Meshes.find(name);
    return found == g_Meshes.end() ? nullptr : found->second;
  });

  // A wall of 20 x 20 quads at depth 5 in front of a perspective camera at the origin.
  for (int i = 0; i < kQuadsPerSide * kQuadsPerSide; ++i) {
    // Column is i % 20 and row is i / 20. Centres lie 0.25 apart, the width of a scaled quad, so
    // neighbours touch without overlapping. Quad 43 is column 3, row 2, at (-1.75, -2.0, 5).
    const Vector3f center(-2.5f + 0.25f * float(i % kQuadsPerSide), -2.5f + 0.25f * float(i / kQuadsPerSide), 5.0f);
    scene.renderers.push_back(std::make_unique<QuadRenderer>(center, scene.material->GetInstanceID()));
  }
  for (int p = 0; p < kLightCount; ++p) {
    ActiveLight point;
    point.type = 2;
    // A 10 x 10 grid, 0.5 apart and 0.4 in front of the wall. With a range of 0.6 a light covers a
    // circle of radius about 0.45 on the wall (the root of 0.36 - 0.16), so neighbouring circles
    // overlap and quads between them are lit more than once.
    point.position = Vector3f(-2.25f + 0.5f * float(p % 10), -2.25f + 0.5f * float(p / 10), 4.6f);
    // The range is repeated in the box and the sphere below, and the three have to change
    // together.
    point.range = 0.6f;
    point.color = Vector4f(1, 0.01f * float(p), 0.2f, 1);
    point.bounds = AABB(point.position, Vector3f(0.6f, 0.6f, 0.6f));
    point.sphere = Sphere(point.position, 0.6f);
    point.screenRect = Vector4f(0.45f, 0.45f, 0.1f, 0.1f);
    scene.lights.push_back(point);
  }
  // A borrowed pointer, taken after the last push_back because growth would move the storage.
  scene.lightLists.lights.lights = scene.lights.data();
  scene.lightLists.lights.groupCounts[2] = kLightCount;

  scene.cameraObject = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
  scene.camera = static_cast<Camera*>(scene.cameraObject->QueryComponentDerivedFrom(kCameraClassID));
  scene.camera->ResetToDefaults();
  scene.camera->SetOrthographic(false);
  scene.camera->SetRenderingPath(2);
  scene.camera->SetClearFlags(kCameraClearSolidColor);
  scene.loop = dynamic_cast<EngineRenderLoop*>(scene.camera->GetRenderLoop());
  // The path is read back, so a camera that settled on another one ends the setup instead of being
  // timed.
  if (!scene.loop || scene.camera->GetRenderingPath() != 2) return false;
  // The camera renders: camera-sized temporary targets take its size.
  GetCameraListManager()->SetCurrentCamera(scene.camera);
  scene.camera->SetupRenderDefault(GetGlobalShaderProperties(),
                                   kRenderSetTargetAndViewport | kRenderPrepareImageFilters);

  // The results are written by hand in place of a culling step, so each frame gets the same 400
  // nodes.
  scene.results.parameters.renderingPath = kRenderLoopLightPrePass;
  scene.results.isValid = true;
  scene.results.perObjectLights = &scene.lightLists;
  for (auto& renderer : scene.renderers) {
    VisibleNode node;
    node.transform = renderer->PeekTransformInfo();
    node.renderer = renderer.get();
    scene.results.visibleNodes.push_back(node);
  }
  // The forward path culls each object's lights itself on its first frame.

  std::string source = kProgram;
  // GLSL wants #version on the first line, so the define is inserted right after it. The PREPASS
  // branch writes a constant and reads no colour uniforms.
  source = source.substr(0, source.find('\n') + 1) + "#define PREPASS 1\n" + source.substr(source.find('\n') + 1);
  CreateGpuProgramOutput output;
  output.parameters = &scene.rawParameters;
  output.inputAssignment = &scene.rawInputs;
  scene.rawProgram = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
  ShaderPropertySheet sheet(kMemShader);
  // Fills rawBlock once; the raw benchmark passes these same bytes in each frame.
  scene.rawParameters.PrepareValues(&sheet, nullptr, scene.device->GetBuiltinParamValues(), scene.rawBlock, nullptr,
                                    nullptr);
  return true;
}

// Takes the scene down with users before the things they use. After a failed OpenScene some
// members are still null, hence the checks.
void CloseScene(Scene& scene) {
  // The loop came from the camera, so its targets are given back before the camera's object is
  // destroyed and before the target pool goes.
  if (scene.loop) scene.loop->ReleaseBuiltinTargets();
  if (GetCameraListManager()) GetCameraListManager()->SetCurrentCamera(nullptr);
  if (scene.cameraObject) DestroyObjectChecked(scene.cameraObject, 0);
  // The lookup is removed first so that it cannot hand out a mesh destroyed below.
  DeferredLighting::SetBuiltinMeshLookup(nullptr);
  DeferredLighting::ForgetLightShapeMeshes();
  for (auto& [name, mesh] : g_Meshes)
    if (mesh) DestroyObject(mesh);
  g_Meshes.clear();
  if (scene.graphics) {
    SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
    DestroyObject(scene.graphics);
  }
  if (Material* fallback = Material::GetDefault()) fallback->SetShader(nullptr);
  // The material was made from the object shader, so it goes before the shaders.
  if (scene.material) DestroyObject(scene.material);
  for (Shader* shader : {scene.object, scene.lighting})
    if (shader) DestroyObject(shader);
  if (scene.rawProgram) DeleteWithLabel(scene.rawProgram, kMemGfxDevice);
  StopCameraListManager();
  UninstallRenderLoopFactory();
  UninstallEngineMaterialServices();
  SetCameraQualityQuery(nullptr);
  Shader::CleanupModule();
  DestroyTemporaryRenderTexturePool();
  SetCameraServices(nullptr);
  // The quad and the clear program need a living device to be released, so both go before the
  // device is destroyed.
  if (scene.quad) scene.quad->Release(*scene.device);
  UninstallRenderTargetServices();
  scene.clearShader.ReleaseProgram();
  SetClearShader(nullptr);
  if (scene.device) {
    scene.device->EndFrame();
    SetRenderThreadGfxDevice(nullptr);
    DestroyMainGfxDevice();
    EGLShutdownMainDisplay();
    DestroyTextureIdMap();
  }
}

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  CreateJobQueue();
  RegisterCameraClasses();
  RegisterRenderingClasses();
  RegisterTextureClasses();
  RegisterShaderClasses();
  RegisterMaterialClasses();
  RegisterMeshClasses();
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  {
    // The inner block ends the Scene's lifetime before the job queue is destroyed.
    Scene scene;
    g_Scene = &scene;
    if (!OpenScene(scene)) {
      std::fprintf(stderr, "LightPrePassBench: no OpenGL ES device with the light pre-pass on this machine\n");
      CloseScene(scene);
      // A machine without the needed device is reported on stderr but does not count as a failure,
      // so the exit code is 0.
      return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseScene(scene);
  }
  DestroyJobQueue();
  return 0;
}
