#pragma once
// What a camera needs to draw for real on the OpenGL ES device in the golden tests: material
// services whose passes are GLSL programs (the effect shaders of the manifest, or test
// programs), the render-texture side's camera services over real render textures and the
// temporary pool, and a render loop that sets up the camera's target, clears it, draws the
// visible renderers, their depth pass and the image filters. Until the render loop and the material subsystem land,
// these stand in for them on top of the recording doubles; the render-texture side is the real one.

#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/ShaderValues/ShaderPropertySheet.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "tests/TestSupport/EffectShaderManifest.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

/// Shaders are GLSL programs with VERTEX and FRAGMENT sections; a material's pass builds its
/// shader's program on first use, sets opaque states (depth tested and written when the shader
/// asks for it) and the values from the material's sheet, the globals and the built-ins.
class GLESMaterialServices : public TestMaterialServices {
 public:
  ~GLESMaterialServices() override { ReleasePrograms(); }

  /// A shader drawn with the given program text.
  TestShader* AddProgramShader(const char* name, const std::string& source, bool depthTested = false) {
    TestShader* shader = AddShader(name, 1);
    m_Shaders[shader->GetInstanceID()] = ShaderSource{source, depthTested};
    return shader;
  }
  /// Every shader of the effect-shader manifest; the depth-normals one is depth tested.
  void AddManifestShaders() {
    for (const EffectShaderEntry& entry : ReadEffectShaderManifest()) {
      TestShader* shader = AddShader(entry.name.c_str(), entry.passes);
      m_Shaders[shader->GetInstanceID()] =
          ShaderSource{ReadEffectShaderProgram(entry), entry.name == "Hidden/Camera-DepthNormalTexture"};
    }
  }
  /// The material's own property sheet.
  ShaderPropertySheet& Sheet(Object& material) {
    ShaderPropertySheet*& sheet = m_Sheets[material.GetInstanceID()];
    if (!sheet) sheet = NewWithLabel<ShaderPropertySheet>(kMemShader, kMemShader);
    return *sheet;
  }
  /// A material of the shader.
  TestMaterial* MakeMaterial(TestShader& shader) { return static_cast<TestMaterial*>(CreateMaterial(shader)); }

  const ChannelBindings* SetMaterialPass(Object& material, int32_t pass, ShaderPropertySheet& globals) override {
    TestMaterialServices::SetMaterialPass(material, pass, globals);
    auto* device = dynamic_cast<GfxThreadableDevice*>(GetMainGfxDevice());
    const int32_t shaderID = static_cast<TestMaterial&>(material).shader;
    auto found = m_Shaders.find(shaderID);
    if (!device || found == m_Shaders.end()) return nullptr;
    Program*& program = m_Programs[shaderID];
    if (!program) {
      program = NewWithLabel<Program>(kMemGfxDevice);
      CreateGpuProgramOutput output;
      output.parameters = &program->parameters;
      output.inputAssignment = &program->inputs;
      const std::string& source = found->second.source;
      program->program = NewWithLabel<GlslGpuProgramGLES>(kMemGfxDevice, source.c_str(), source.size(), output);
    }
    if (!program->program->IsSupported()) return nullptr;

    GfxBlendState opaque;
    opaque.renderTargetWriteMask = 15;
    GfxDepthState depth;
    depth.depthWrite = found->second.depthTested ? 1 : 0;
    depth.depthFunc = found->second.depthTested ? kFuncLEqual : kFuncAlways;
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device->SetBlendState(device->CreateBlendState(opaque));
    device->SetDepthState(device->CreateDepthState(depth));
    device->SetRasterState(device->CreateRasterState(raster));
    program->parameters.PrepareValues(&Sheet(material), &globals, device->GetBuiltinParamValues(), program->block,
                                      nullptr, nullptr);
    GpuProgram* stages[kShaderStageCount] = {};
    const uint8_t* blocks[kShaderStageCount] = {};
    stages[kShaderStageVertex] = program->program;
    blocks[kShaderStageVertex] = program->block.data();
    device->SetShaders(stages, nullptr, blocks);
    static const ChannelBindings kFixedInputs;  // the GLSL programs take the effect vertex's own inputs
    return &kFixedInputs;
  }
  void SetMaterialTexture(Object& material, int32_t id, Object* texture, float, float, float, float) override {
    TestMaterialServices::SetMaterialTexture(material, id, texture, 1, 1, 0, 0);
    if (auto* real = dynamic_cast<Texture*>(texture)) {
      Sheet(material).SetTextureId(id, real->GetTextureId().m_ID, kTexDim2D);
    } else {
      Sheet(material).SetTextureId(id, 0, kTexDim2D);
    }
  }

  /// Frees the programs and sheets (while the device still exists).
  void ReleasePrograms() {
    for (auto& [id, program] : m_Programs) {
      DeleteWithLabel(program->program, kMemGfxDevice);
      DeleteWithLabel(program, kMemGfxDevice);
    }
    m_Programs.clear();
    for (auto& [id, sheet] : m_Sheets) sheet->Release();
    m_Sheets.clear();
  }

 private:
  struct ShaderSource {
    std::string source;
    bool depthTested = false;
  };
  struct Program {
    GlslGpuProgramGLES* program = nullptr;
    GpuProgramParameters parameters;
    VertexInputAssignment inputs;
    dynamic_array<uint8_t> block = dynamic_array<uint8_t>(kMemGfxDevice);
  };
  std::map<int32_t, ShaderSource> m_Shaders;
  std::map<int32_t, Program*> m_Programs;
  std::map<int32_t, ShaderPropertySheet*> m_Sheets;
};

/// A renderer drawn by a material with geometry of its own in its local space.
class GoldenRenderer : public SceneTestRenderer {
 public:
  GoldenRenderer(const Matrix4x4f& world, float radius) : SceneTestRenderer() {
    m_TransformInfo.worldMatrix = world;
    m_TransformInfo.worldAABB = AABB(world.GetPosition(), Vector3f(radius, radius, radius));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(radius, radius, radius));
  }
  void Render(int32_t, const VertexInputAssignment&) override {
    ++renderCount;
    if (material && GetMaterialServices()->SetMaterialPass(*material, 0, GetGlobalShaderProperties())) drawGeometry();
  }
  Object* material = nullptr;
  std::function<void()> drawGeometry;
};

/// The render loop of the golden scenes: the camera's target and viewport, its clear, then each
/// visible renderer; the depth pass draws the renderers' geometry with a material of the
/// replacement shader; image filters run through the engine's filter chain.
class GLESRenderLoop : public RenderLoop {
 public:
  explicit GLESRenderLoop(GLESMaterialServices& materials) : m_Materials(materials) {}
  void AddImageFilter(const ImageFilter& filter) override { m_Filters.AddImageFilter(filter); }
  void RemoveImageFilter(Object* context, ImageFilterFunction callback) override {
    m_Filters.RemoveImageFilter(context, callback);
  }
  void CleanupAfterRendering() override {}
  void Run(Camera& camera, CullResults& results, ShaderPropertySheet& globals) override {
    if (onRun) onRun(camera, globals);
    camera.SetupRender(globals, camera.GetRenderMatrices(), kRenderSetTargetAndViewport);
    camera.Clear(false);
    for (const VisibleNode& node : results.visibleNodes) {
      GetMainGfxDevice()->SetWorldMatrix(node.transform.worldMatrix);
      node.renderer->Render(0, VertexInputAssignment());
    }
  }
  void RenderDepthPass(Camera&, CullResults& results, int32_t shader, int32_t) override {
    auto* replacement = static_cast<TestShader*>(InstanceIDToObjectIfLive(shader));
    if (!replacement) return;
    TestMaterial*& material = m_ReplacementMaterials[shader];
    if (!material) material = m_Materials.MakeMaterial(*replacement);
    for (const VisibleNode& node : results.visibleNodes) {
      GetMainGfxDevice()->SetWorldMatrix(node.transform.worldMatrix);
      auto* renderer = static_cast<GoldenRenderer*>(node.renderer);
      if (m_Materials.SetMaterialPass(*material, 0, GetGlobalShaderProperties())) renderer->drawGeometry();
    }
  }
  bool HasImageEffects() const override { return !m_Filters.IsEmpty(); }
  void PrepareImageFilters(bool force, bool hdr, int32_t antiAliasing) override {
    m_Filters.Prepare(force, hdr, antiAliasing);
  }
  Object* GetImageFilterTarget(int32_t index) const override {
    return index == 0 ? m_Filters.GetTemporaryA() : m_Filters.GetTemporaryB();
  }
  void RenderImageEffects(Camera&, Object* finalTarget) override {
    if (!m_Filters.IsEmpty()) m_Filters.DoRender(finalTarget, 0, false, false, false);
  }

  /// Runs at the start of Run, after the depth textures (the tests read them here).
  std::function<void(Camera&, ShaderPropertySheet&)> onRun;

 private:
  GLESMaterialServices& m_Materials;
  ImageFilters m_Filters;
  std::map<int32_t, TestMaterial*> m_ReplacementMaterials;
};

/// The render-texture side's real camera services, with the screen of the golden scenes, the
/// golden render loop and counts of the temporaries handed out and given back.
class GLESCameraServices : public RenderTargetCameraServices {
 public:
  explicit GLESCameraServices(GLESMaterialServices& materials) : m_Materials(materials) {}
  RenderLoop* CreateRenderLoop(Camera&) override {
    lastLoop = new GLESRenderLoop(m_Materials);
    return lastLoop;
  }
  void DeleteRenderLoop(RenderLoop* loop) override { delete loop; }
  void GetScreenSize(int32_t& width, int32_t& height) override { width = height = 64; }
  Object* AcquireTemporaryRenderTexture(const TemporaryRenderTextureRequest& request) override {
    Object* texture = RenderTargetCameraServices::AcquireTemporaryRenderTexture(request);
    if (texture) ++acquiredTemporaries;
    return texture;
  }
  void ReleaseTemporaryRenderTexture(Object& texture) override {
    ++releasedTemporaries;
    RenderTargetCameraServices::ReleaseTemporaryRenderTexture(texture);
  }

  GLESRenderLoop* lastLoop = nullptr;
  int acquiredTemporaries = 0;
  int releasedTemporaries = 0;

 private:
  GLESMaterialServices& m_Materials;
};
