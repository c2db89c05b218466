#pragma once
// The world of the passes program: a scene hierarchy on the OpenGL ES device over Mesa (64 x 64
// screen) with real render textures and the temporary pool, the engine's material services,
// the camera list manager and the command-buffer and depth-pass installations; real shaders
// made from built-in shader rows or from text and GLSL; renderers whose geometry is immediate
// and whose draws are counted; and a GUI element that draws a texture.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Materials/VeltoPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/CommandBufferEventLists.h"
#include "Runtime/Rendering/DepthPass.h"
#include "Runtime/Rendering/RenderingClasses.h"
#include "tests/TestSupport/ImmediateCube.h"
#include "Runtime/Rendering/EngineMaterialServices.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTargetCameraServices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/GLESTestScreen.h"
#include "tools/DefaultResources/DefaultResourcePacker.h"

/// A GUI element in the text element's class slot: a screen rectangle, a draw of its own and
/// a record of the order elements render in.
class TestGUIElement : public GUIElement {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestGUIElement, GUIElement, kGUITextClassID)

 public:
  TestGUIElement(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}
  void Render(const Rectf& cameraPixelRect) override {
    RenderLog().push_back(GetInstanceID());
    if (draw) draw(cameraPixelRect);
  }
  Rectf GetScreenRect(const Rectf&) override { return screenRect; }

  static std::vector<int32_t>& RenderLog() {
    static std::vector<int32_t> log;
    return log;
  }
  Rectf screenRect;
  std::function<void(const Rectf&)> draw;
};

/// A renderer outside the object world: material slots by instance id, a world placement and
/// an immediate-geometry draw; counts what it is asked to draw.
class PassRenderer : public BaseRenderer {
 public:
  explicit PassRenderer(const Matrix4x4f& world, float radius = 1.0f) : BaseRenderer(1) {
    m_TransformInfo.worldMatrix = world;
    m_TransformInfo.transformType = 0;
    m_TransformInfo.worldAABB = AABB(world.GetPosition(), Vector3f(radius, radius, radius));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(radius, radius, radius));
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
  }
  void Render(int32_t subsetIndex, const VertexInputAssignment&) override {
    renders.push_back(subsetIndex);
    Order().push_back(this);
    if (drawGeometry) drawGeometry();
  }
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return int32_t(materials.size()); }
  int32_t GetMaterial(int32_t slot) const override { return materials[size_t(slot)]; }
  void UpdateTransformInfo() override {}

  /// The node the culling results would hold for this renderer.
  VisibleNode Visible() {
    VisibleNode node;
    node.transform = GetTransformInfo();
    node.renderer = this;
    return node;
  }

  /// Every renderer's draws in the order they happened.
  static std::vector<const PassRenderer*>& Order() {
    static std::vector<const PassRenderer*> order;
    return order;
  }

  std::vector<int32_t> materials;
  std::vector<int32_t> renders;
  std::function<void()> drawGeometry;
};

/// The render-texture side's camera services with the 64 x 64 screen.
class PassesScreenServices : public RenderTargetCameraServices {
 public:
  void GetScreenSize(int32_t& width, int32_t& height) override { width = height = 64; }
};

/// The classes of a camera frame on the device: camera and GUI, rendering, textures, meshes,
/// shaders and materials.
inline void RegisterPassesWorldClasses() {
  RegisterCameraClasses();
  RegisterRenderingClasses();
  RegisterTextureClasses();
  RegisterMeshClasses();
  RegisterShaderClasses();
  RegisterMaterialClasses();
}

class PassesGLESTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    // The passes sort on job-system workers, as in the player.
    device = OpenGLESTestScreen(64, clearShader);
    ASSERT_NE(device, nullptr) << quiet.Text();
    InstallEngineMaterialServices();
    InstallCameraCommandBuffers();
    InstallCameraDepthPasses();
    SetTexEnvTextureResolver(+[](int32_t instanceId, ShaderTextureSource& out) {
      Object* texture = PPtr<Object>(instanceId).Dereference();
      return texture && FillShaderTextureSource(*texture, out);
    });
    StartCameraListManager();
    device->BeginFrame();
    std::string error;
    ASSERT_TRUE(default_resources::ReadShaderList(VELTO_BUILTIN_SHADERS_DIR, rows, error)) << error;
  }
  void TearDown() override {
    if (device) {
      device->EndFrame();
      RenderTexture::SetActive(nullptr);
      if (TempRenderTexturePool* pool = GetTemporaryRenderTexturePool()) pool->ReleaseAll();
      clearShader.ReleaseProgram();
    }
    HierarchyTest::TearDown();
    if (device) {
      Shader::ProcessPendingShaderChanges();
      Shader::CleanupModule();
      StopCameraListManager();
      SetTexEnvTextureResolver(nullptr);
      UninstallCameraDepthPasses();
      UninstallCameraCommandBuffers();
      UninstallEngineMaterialServices();
      DestroyTemporaryRenderTexturePool();
      CloseGLESTestScreen(device);
    }
  }

  /// A built-in shader as the packer makes it.
  Shader* MakeResourceShader(const std::string& resourceName) {
    for (const default_resources::ShaderRow& row : rows) {
      if (row.resourceName != resourceName) continue;
      std::string error;
      Shader* shader = default_resources::MakeShaderAsset(VELTO_BUILTIN_SHADERS_DIR, row, error);
      EXPECT_NE(shader, nullptr) << error;
      EXPECT_TRUE(shader && shader->IsSupported()) << resourceName;
      return shader;
    }
    ADD_FAILURE() << resourceName << " is not in resources.txt";
    return nullptr;
  }
  /// A shader from its text, whose programs are blob entries of the GLSL (entry i with the
  /// i-th keyword list defined).
  Shader* MakeShader(const std::string& text, const std::string& glsl, size_t entries = 1) {
    std::vector<std::vector<std::string>> variants(entries);
    const std::vector<uint8_t> raw = default_resources::BuildProgramBlob(glsl, variants);
    Lz4Compressor lz4;
    std::vector<uint8_t> packed(lz4.GetMaxCompressedSize(raw.size()));
    uint64_t size = packed.size();
    EXPECT_TRUE(lz4.Compress(raw.data(), raw.size(), packed.data(), &size, 0));
    auto* shader =
        static_cast<Shader*>(CreateObjectFromClassID(kShaderClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetCompressedProgramBlob(packed.data(), size_t(size), uint32_t(raw.size()));
    shader->SetScriptText(text.data(), text.size());
    return shader;
  }
  Material* MakeMaterial(Shader* shader) { return Material::CreateFromShader(shader, 0); }

  /// A 64 x 64 temporary render texture, created and bound.
  RenderTexture* BoundTarget(int32_t format, int32_t depthFormat) {
    RenderTexture* texture = GetTemporaryRenderTexturePool()->Acquire(64, 64, depthFormat, format, 0, 1, 1);
    EXPECT_NE(texture, nullptr);
    if (texture) RenderTexture::SetActive(texture);
    return texture;
  }
  std::vector<uint8_t> ReadBound() {
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }

  GfxDeviceGLES* device = nullptr;
  ClearShaderGLSL clearShader;
  std::vector<default_resources::ShaderRow> rows;
};

/// The device world with the render-texture side's camera services over the 64 x 64 screen.
class PassesScreenTest : public PassesGLESTest {
 protected:
  void SetUp() override {
    PassesGLESTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetCameraServices(&screen);
  }
  void TearDown() override {
    PassesGLESTest::TearDown();
    SetCameraServices(nullptr);
  }

  PassesScreenServices screen;
};

/// A one-pass shader of plain colour: the text's passes each draw `_Color` (GLSL entry 0).
inline const char* FlatColorGlsl() {
  return "#version 300 es\nuniform highp mat4 glstate_matrix_mvp;\nuniform lowp vec4 _Color;\n"
         "#ifdef VERTEX\nin highp vec4 _glesVertex;\nvoid main() { gl_Position = glstate_matrix_mvp * "
         "_glesVertex; }\n"
         "#endif\n#ifdef FRAGMENT\nout lowp vec4 fragColor;\nvoid main() { fragColor = _Color; }\n#endif\n";
}
/// A pass of the flat shader: program entry 0 for both stages.
inline std::string FlatPass(const char* extra = "") {
  return std::string("Pass { ") + extra +
         " Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
         "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } }";
}
