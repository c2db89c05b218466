// The forward render loop over 5000 render-object records lit by 8 lights (a main directional
// light and seven point lights, four of them taken as pixel lights per object), drawn with real
// materials on the OpenGL ES device over Mesa's headless context: record building, per-object
// light blocks, pass collection and sorting, state set-up, batching and the draws. The peer
// makes the same draws in the loop's order as raw calls on the device: bind a pass's program
// with its value block (once per material for the base passes, per draw for the additive ones),
// set the world matrix, draw. "heap_calls_per_frame" counts every malloc, calloc and realloc of
// the process in the timed frames, the driver's included: in a steady frame of the loop every
// one of them is made inside the driver.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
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
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/TextureClasses.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"
#include "bench/Support/HeapCallCounter.h"
#include "bench/Support/DeviceQuad.h"

namespace {

// OpenScene lays this many records out in rows of 100, so 5000 fills 50 rows. ReportPerFrame
// counts the same number as the items of one frame.
constexpr int kRecordCount = 5000;
// Record i takes material i % 8, which gives each material 625 records. The raw benchmark steps
// through the renderers by this count and relies on that assignment.
constexpr int kMaterialCount = 8;

// One source serves both stages and both passes: VERTEX and FRAGMENT select the stage, ADD the
// additive colour. The #version directive has to stay on the first line, because MakeRawProgram
// splices its define in right after the first newline.
constexpr char kLitProgram[] =
    "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\n"
    "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\nuniform lowp vec4 _Color;\nuniform lowp vec4 _LightColor0;\n"
    "out lowp vec4 fragColor;\nvoid main() {\n#ifdef ADD\n  fragColor = _Color * _LightColor0 * 0.1;\n"
    "#else\n  fragColor = _Color * (0.25 + _LightColor0);\n#endif\n}\n#endif\n";
// GpuProgramIndex 0 and 1 refer to the order of the define lists in MakeShader: the plain program
// first, the ADD one second. Reordering one without the other would give the passes each other's
// programs.
constexpr char kLitText[] =
    "Shader \"Bench/Lit\" { Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) } SubShader { "
    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 0 } } } "
    "Pass { Tags { \"LightMode\" = \"ForwardAdd\" } Blend One One ZWrite Off "
    "Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } Program \"fp\" { SubProgram \"gles3 \" { "
    "GpuProgramIndex 1 } } } "
    "} }";

// Borrowed from Scene::quad, which owns it. OpenScene sets it before the first frame, since
// QuadRenderer::Render dereferences it without a test.
DeviceQuad* g_Quad = nullptr;

// A render object that never moves: the constructor writes the matrix and bounds straight into the
// transform info and clears both dirty flags, and UpdateTransformInfo has nothing left to do. The
// mesh is the shared quad, so the records differ in position and material alone.
class QuadRenderer : public BaseRenderer {
 public:
  QuadRenderer(const Vector3f& center, int32_t materialID) : BaseRenderer(0), material(materialID) {
    m_TransformInfo.worldMatrix.SetTranslate(center);
    m_TransformInfo.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.01f));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.01f));
    m_TransformInfo.transformType = 0;
    m_TransformDirty = m_BoundsDirty = 0;
  }
  void Render(int32_t, const VertexInputAssignment&) override {
    ++draws;
    g_Quad->Draw(*GetMainGfxDevice());
  }
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return 1; }
  // The material is held as an instance ID, not a pointer. The Material objects belong to the
  // scene and are destroyed in CloseScene.
  int32_t GetMaterial(int32_t) const override { return material; }
  void UpdateTransformInfo() override {}
  int32_t material;
  int32_t draws = 0;
};

// Everything both benchmarks draw, built once by OpenScene and torn down by CloseScene. The loop
// reads results, which points into renderers and lightLists, and lightLists in turn points into
// lights. A Scene must therefore stay at one address, and those vectors must not grow once the
// pointers are taken.
struct Scene {
  GfxDeviceGLES* device = nullptr;
  Shader* shader = nullptr;
  std::vector<Material*> materials;
  std::vector<std::unique_ptr<QuadRenderer>> renderers;
  std::vector<ActiveLight> lights;
  PerObjectLightLists lightLists;
  CullResults results;
  GameObject* cameraObject = nullptr;
  // Borrowed from the camera. CloseScene destroys the camera object and never deletes the loop
  // itself.
  EngineRenderLoop* loop = nullptr;
  // The peer's programs and value blocks.
  struct RawProgram {
    // Made with NewWithLabel under kMemGfxDevice, so CloseScene has to delete it with the same
    // label.
    GlslGpuProgramGLES* program = nullptr;
    GpuProgramParameters parameters;
    VertexInputAssignment inputs;
  };
  RawProgram base, add;
  // One block per material in each list, indexed by material number. They are filled before
  // timing, so a bind in the raw benchmark hands over ready bytes.
  std::vector<dynamic_array<uint8_t>> baseBlocks, addBlocks;
  std::unique_ptr<DeviceQuad> quad;
};

// Benchmark functions receive nothing but their State, so they reach the scene through this
// pointer. It refers to a local of main and is valid while that block runs.
Scene* g_Scene = nullptr;
// The fourth callback answers 4 and the other entries stay null. The object has static storage, so
// its address holds from OpenScene until CloseScene passes null instead.
const CameraQualityQuery kQuality = {nullptr, nullptr, nullptr, [] { return 4; }, nullptr};

// kAvgIterations makes the library divide the total by the iteration count: 300 heap calls over
// 100 frames are reported as 3.
void ReportPerFrame(benchmark::State& state, uint64_t heapCalls) {
  state.counters["heap_calls_per_frame"] = benchmark::Counter(double(heapCalls), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecordCount);
}

void BM_ForwardRenderLoop_5000x8Lights(benchmark::State& state) {
  Scene& scene = *g_Scene;
  scene.loop->Run(kRenderLoopForward, scene.results, nullptr, false);  // the storage grows once
  // Read after the warm-up frame, so the allocations that grow the loop's storage stay out of the
  // difference.
  const uint64_t before = g_HeapCalls.load();
  for (auto _ : state) scene.loop->Run(kRenderLoopForward, scene.results, nullptr, false);
  ReportPerFrame(state, g_HeapCalls.load() - before);
}
BENCHMARK(BM_ForwardRenderLoop_5000x8Lights)->Unit(benchmark::kMillisecond);

void BM_RawDeviceDraws_5000x8Lights(benchmark::State& state) {
  Scene& scene = *g_Scene;
  GfxDeviceGLES& device = *scene.device;
  // The program object is built from a source holding both the vertex and the fragment stage, so
  // it goes into the vertex slot alone. The arrays are zeroed first, which leaves the other stages
  // null.
  auto bind = [&](Scene::RawProgram& program, dynamic_array<uint8_t>& block) {
    GpuProgram* stages[kShaderStageCount] = {};
    const uint8_t* blocks[kShaderStageCount] = {};
    stages[kShaderStageVertex] = program.program;
    blocks[kShaderStageVertex] = block.data();
    device.SetShaders(stages, nullptr, blocks);
  };
  const uint64_t before = g_HeapCalls.load();
  for (auto _ : state) {
    // In the loop's order: the base passes by material (one bind each), then every additive
    // pass with its light's values bound anew.
    for (size_t m = 0; m < kMaterialCount; ++m) {
      bind(scene.base, scene.baseBlocks[m]);
      // Visits the records of material m without a lookup: for m = 3 these are 3, 11, 19 and so on
      // up to 4995. The block bound above stays valid for all of them because they share that
      // material.
      for (size_t i = m; i < scene.renderers.size(); i += kMaterialCount) {
        device.SetWorldMatrix(scene.renderers[i]->PeekTransformInfo().worldMatrix);
        g_Quad->Draw(device);
      }
    }
    for (size_t i = 0; i < scene.renderers.size(); ++i) {
      QuadRenderer& renderer = *scene.renderers[i];
      device.SetWorldMatrix(renderer.PeekTransformInfo().worldMatrix);
      for (int32_t light = 1; light < renderer.draws; ++light) {
        bind(scene.add, scene.addBlocks[size_t(i % kMaterialCount)]);
        g_Quad->Draw(device);
      }
    }
  }
  ReportPerFrame(state, g_HeapCalls.load() - before);
}
BENCHMARK(BM_RawDeviceDraws_5000x8Lights)->Unit(benchmark::kMillisecond);

// Builds the shader the way a packed one is loaded: the two program variants become one blob, the
// blob is compressed with LZ4, and the script text then refers to the programs by index.
Shader* MakeShader() {
  const std::vector<std::vector<std::string>> defines = {{}, {"ADD"}};
  const std::vector<uint8_t> raw =
      default_resources::BuildProgramBlob(kLitProgram, std::vector<std::vector<std::string>>(2), defines);
  Lz4Compressor lz4;
  std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
  // Goes in as the capacity of the buffer and comes back as the number of bytes written. The
  // shader gets this smaller size along with the raw size needed for unpacking.
  uint64_t size = packed.size();
  lz4.Compress(raw.data(), raw.size(), packed.data(), &size, 0);
  auto* shader = static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
  shader->SetCompressedProgramBlob(packed.data(), size_t(size), uint32_t(raw.size()));
  shader->SetScriptText(kLitText, std::strlen(kLitText));
  return shader;
}

// Compiles the same source directly, without a Shader around it, so both benchmarks run the same
// GLSL. The output record points at the parameters and inputs of out, and the parameters are
// needed later to lay out the value blocks.
void MakeRawProgram(Scene::RawProgram& out, bool additive) {
  std::string source = kLitProgram;
  // GLSL wants #version before anything else, so the define becomes the second line: "#version 300
  // es", then "#define ADD 1", then the rest unchanged.
  if (additive)
    source = source.substr(0, source.find('\n') + 1) + "#define ADD 1\n" + source.substr(source.find('\n') + 1);
  CreateGpuProgramOutput output;
  output.parameters = &out.parameters;
  output.inputAssignment = &out.inputs;
  out.program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
}

// Returns false as soon as a step fails and leaves the scene partly filled; the caller passes it
// to CloseScene either way. The display, platform and texture map come before the device, and the
// device before everything that draws or compiles.
bool OpenScene(Scene& scene) {
  if (!EGLOpenDisplay()) return false;
  RegisterEGLPlatformForGLES();
  EGLSetMainScreenSize(64, 64);
  CreateTextureIdMap();
  scene.device = CreateGfxDeviceGLES(kRendererOpenGLES3);
  if (!scene.device) return false;
  SetMainGfxDevice(scene.device);
  SetRenderThreadGfxDevice(scene.device);
  // The matching EndFrame is in CloseScene. The benchmarks themselves neither begin nor end a
  // device frame, so no buffer swap is asked for in their timed code.
  scene.device->BeginFrame();
  scene.quad = std::make_unique<DeviceQuad>(*scene.device);
  g_Quad = scene.quad.get();
  InstallEngineMaterialServices();
  InstallRenderLoopFactory();
  SetCameraQualityQuery(&kQuality);
  StartCameraListManager();

  scene.shader = MakeShader();
  if (!scene.shader->IsSupported()) return false;
  const int32_t color = FastPropertyName::IdForName("_Color");
  for (int m = 0; m < kMaterialCount; ++m) {
    Material* material = Material::CreateFromShader(scene.shader, 0);
    // Each material gets its own colour, for example (0.3, 0.5, 0.7, 1) for m = 3. The sheets for
    // the raw blocks below repeat this formula, and the two must be changed together.
    material->SetColor(color, Vector4f(0.1f * float(m), 0.5f, 1.0f - 0.1f * float(m), 1.0f));
    scene.materials.push_back(material);
  }
  // Everything in front of an orthographic camera, 100 x 50 quads of width 0.02.
  for (int i = 0; i < kRecordCount; ++i) {
    // Record 250 lands in column 50 of row 2, at x = 0.0, y = -0.46 and z = 5.005. The remainder
    // by 7 spreads the records over seven slightly different depths.
    const Vector3f center(-1.0f + 0.02f * float(i % 100), -0.5f + 0.02f * float(i / 100), 5.0f + 0.001f * float(i % 7));
    scene.renderers.push_back(
        std::make_unique<QuadRenderer>(center, scene.materials[size_t(i % kMaterialCount)]->GetInstanceID()));
  }
  ActiveLight sun;
  sun.type = 1;
  sun.direction = Vector3f(0, 0, 1);
  sun.color = Vector4f(0.5f, 0.5f, 0.5f, 1);
  // The bounds are far larger than the grid, so the directional light covers every record.
  sun.bounds = AABB(Vector3f(0, 0, 0), Vector3f(1e6f, 1e6f, 1e6f));
  scene.lights.push_back(sun);
  for (int p = 0; p < 7; ++p) {
    ActiveLight point;
    point.type = 2;
    // The lights stand from x = -0.9 to 0.9, about half a unit in front of the grid. The farthest
    // record from any of them is about 2.0 away, inside the range of 3, so all seven reach each
    // record and have to compete for the pixel-light places.
    point.position = Vector3f(-0.9f + 0.3f * float(p), 0.0f, 4.5f);
    point.range = 3.0f;
    // Importance rises from 1.0 to 1.6, so no two point lights tie on it.
    point.importance = 1.0f + 0.1f * float(p);
    point.color = Vector4f(1, 0.2f * float(p), 0, 1);
    point.bounds = AABB(point.position, Vector3f(3, 3, 3));
    point.sphere = Sphere(point.position, 3.0f);
    scene.lights.push_back(point);
  }
  // A bare pointer into the vector, taken after the last push_back because growth would move the
  // lights. The group counts follow the order of the array: one directional light first, then the
  // seven point lights, eight in total.
  scene.lightLists.lights.lights = scene.lights.data();
  scene.lightLists.lights.groupCounts[0] = 1;
  scene.lightLists.lights.groupCounts[2] = 7;

  scene.cameraObject = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
  auto* camera = static_cast<Camera*>(scene.cameraObject->QueryComponentDerivedFrom(kCameraClassID));
  camera->ResetToDefaults();
  camera->SetOrthographic(true);
  camera->SetOrthographicSize(1.0f);
  camera->SetClearFlags(kCameraClearSolidColor);
  // The cast checks that the camera really holds an engine render loop, which is why the factory
  // is installed earlier. A null result ends the set-up.
  scene.loop = dynamic_cast<EngineRenderLoop*>(camera->GetRenderLoop());
  if (!scene.loop) return false;
  // Done once here because the benchmarks call the loop directly and do not render through the
  // camera.
  camera->SetupRenderDefault(GetGlobalShaderProperties(), kRenderSetTargetAndViewport);

  // The cull results are written by hand with every record visible, so culling is no part of the
  // measured time.
  scene.results.parameters.renderingPath = kRenderLoopForward;
  scene.results.isValid = true;
  scene.results.perObjectLights = &scene.lightLists;
  for (auto& renderer : scene.renderers) {
    VisibleNode node;
    // The node takes a copy of the transform info but a bare pointer to the renderer, which
    // scene.renderers keeps alive.
    node.transform = renderer->PeekTransformInfo();
    node.renderer = renderer.get();
    scene.results.visibleNodes.push_back(node);
  }
  // One frame tells how many draws each record makes; the peer makes as many.
  scene.loop->Run(kRenderLoopForward, scene.results, nullptr, false);

  MakeRawProgram(scene.base, false);
  MakeRawProgram(scene.add, true);
  for (int m = 0; m < kMaterialCount; ++m) {
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(color, Vector4f(0.1f * float(m), 0.5f, 1.0f - 0.1f * float(m), 1.0f));
    // Fills both lists for material m, choosing the program by comparing list addresses. Each
    // program needs its own block because its parameters decide the layout. The device's built-in
    // values are read as they stand now, after the camera set-up.
    for (auto* blocks : {&scene.baseBlocks, &scene.addBlocks}) {
      Scene::RawProgram& program = blocks == &scene.baseBlocks ? scene.base : scene.add;
      blocks->emplace_back(kMemGfxDevice);
      program.parameters.PrepareValues(&sheet, nullptr, scene.device->GetBuiltinParamValues(), blocks->back(), nullptr,
                                       nullptr);
    }
  }
  return true;
}

// Tears down in dependency order: the camera object, then the materials before the shader they
// were made from, then the raw programs while the device still exists. Pointers are tested because
// OpenScene may have stopped before setting them.
void CloseScene(Scene& scene) {
  if (scene.cameraObject) DestroyObjectChecked(scene.cameraObject, 0);
  for (Material* material : scene.materials) DestroyObject(material);
  if (scene.shader) DestroyObject(scene.shader);
  for (Scene::RawProgram* program : {&scene.base, &scene.add})
    if (program->program) DeleteWithLabel(program->program, kMemGfxDevice);
  StopCameraListManager();
  UninstallRenderLoopFactory();
  UninstallEngineMaterialServices();
  SetCameraQualityQuery(nullptr);
  Shader::CleanupModule();
  // Releases the quad's device objects while the device is alive; the unique_ptr frees the
  // DeviceQuad itself later. A quad implies a device, since OpenScene makes it after the device
  // check.
  if (scene.quad) scene.quad->Release(*scene.device);
  if (scene.device) {
    scene.device->EndFrame();
    // Cleared before the device is destroyed, so the render-thread pointer never refers to a dead
    // device.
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
  // All classes have to be registered before InitializeAllClasses, and their initializers run
  // after that. OpenScene then creates shaders, materials and the camera by class.
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  RunClassInitializers();
  RunClassPostInitializers();
  BuildMessageHandlerTable();
  {
    // The inner block ends the scene's lifetime, and with it the renderers, before the job queue
    // is destroyed.
    Scene scene;
    g_Scene = &scene;
    if (!OpenScene(scene)) {
      std::fprintf(stderr, "RenderLoopBench: no OpenGL ES device on this machine\n");
      CloseScene(scene);
      // A machine without a usable device ends with status 0, so the benchmark counts as skipped
      // and not as failed.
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
