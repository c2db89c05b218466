// The OpenGL ES device driven through the threaded client with a real render thread: the
// context moves to the worker, the device's golden scene is drawn through the command
// stream, read back through the worker and compared with the direct device's PNG.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/GfxDevice/GLES/DeviceScene.h"
#include "tests/Runtime/GfxDevice/GLES/GoldenImages.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

GfxDevice* CreateGLESForTest(RendererType renderer, bool) { return CreateGfxDeviceGLES(renderer); }

// The scene's program keeps its parameters here; the client serializes them on the main thread.
GpuProgramParameters* g_SceneParameters = nullptr;
void SerializeSceneParameters(const GpuProgramBinding&, const ShaderPropertySheet* sheet, const void*,
                              dynamic_array<uint8_t>& out, GpuProgramPatchLists* patches, bool* unpatchable) {
  g_SceneParameters->PrepareValues(sheet, nullptr, GetMainGfxDevice()->GetBuiltinParamValues(), out, patches,
                                   nullptr);
  *unpatchable = false;
}

class ThreadedGLESTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    SetPlatformDeviceCreator(kPlatformDeviceGLES, &CreateGLESForTest);
    client = static_cast<GfxDeviceClient*>(CreateThreadedGfxDeviceClient(kRendererOpenGLES3, kGfxCreateThreaded));
    ASSERT_NE(client, nullptr) << quiet.Text();
    SetMainGfxDevice(client);
    SetGfxParameterSerializer(&SerializeSceneParameters);
    g_SceneParameters = &parameters;
  }
  void TearDown() override {
    SetGfxParameterSerializer(nullptr);
    if (client) {
      if (program) client->DestroyGpuProgram(program);
      SetMainGfxDevice(nullptr);
      DeleteWithLabel(client, kMemGfxDevice);
      EGLShutdownMainDisplay();
    }
    SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
    DestroyTextureIdMap();
  }

  void DrawQuad(uint8_t r, uint8_t g, uint8_t b) { DrawDeviceSceneQuad(*client, inputs, r, g, b); }
  // The direct device's scene: on a dark blue frame, a red quad scaled to the centre half,
  // then a green one added over its right half with additive blending.
  void DrawScene() {
    const std::string source = DeviceSceneProgramSource(false);
    output.parameters = &parameters;
    output.inputAssignment = &inputs;
    program = client->CreateGpuProgram(kGpuProgramGLES3, source.c_str(), source.size(), 0, output);
    ASSERT_NE(program, nullptr) << "created on the render thread";
    ASSERT_TRUE(program->IsSupported());
    client->BeginFrame();
    client->SetViewport(RectInt{0, 0, 64, 64});
    client->Clear(kRTSetupClearColor | kRTSetupClearDepth, ColorRGBAf(0, 0, 0.5f, 1), 1.0f, 0);
    GfxDepthState noDepth;
    noDepth.depthWrite = 0;
    noDepth.depthFunc = kFuncDisabled;
    client->SetDepthState(client->CreateDepthState(noDepth));
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    client->SetRasterState(client->CreateRasterState(noCull));
    client->SetViewMatrix(Matrix4x4f::identity);
    client->SetProjectionMatrix(Matrix4x4f::identity);
    ShaderPropertySheet sheet;
    sheet.SetVector(GetShaderPropertyId("_Tint"), Vector4f(1, 1, 1, 1));
    GpuProgramBinding bindings[kShaderStageCount] = {};
    bindings[kShaderStageVertex].program = program;
    client->SetShadersMainThread(bindings, &sheet, nullptr);
    Matrix4x4f world;
    world.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    client->SetWorldMatrix(world);
    DrawQuad(255, 0, 0);
    GfxBlendState additive;
    additive.srcBlend = additive.dstBlend = additive.srcBlendAlpha = additive.dstBlendAlpha = kBlendOne;
    client->SetBlendState(client->CreateBlendState(additive));
    Matrix4x4f right;
    right.SetTranslate(Vector3f(0.75f, 0.0f, 0.0f));
    client->SetWorldMatrix(right * world);
    DrawQuad(0, 255, 0);
  }

  GfxDeviceClient* client = nullptr;
  GpuProgram* program = nullptr;
  GpuProgramParameters parameters;
  VertexInputAssignment inputs;
  CreateGpuProgramOutput output;
};

TEST_F(ThreadedGLESTest, TheDeviceSceneDrawnOnTheRenderThreadMatchesItsGolden) {
  ASSERT_TRUE(client->GetWorker()->HasThread());
  DrawScene();
  std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_TRUE(MatchesGolden("device_scene", pixels, 64, 64));
  // The same frame read into an image through the worker.
  std::vector<uint8_t> image(64 * 64 * 4, 0xCD);
  ImageView view(64, 64, 64 * 4, kTexFormatRGBA32, image.data());
  ASSERT_TRUE(client->ReadTargetIntoImage(view, 0, 0, 64, 64, 0, 0));
  EXPECT_EQ(image, pixels);
  client->EndFrame();
  client->PresentBackBuffer();
  client->WaitForGpuIdle();
  EXPECT_EQ(client->GetWorker()->GetLastPresentedFrame(), 1u);
}

TEST_F(ThreadedGLESTest, TheSceneMatchesWhileTheMainThreadHoldsTheContext) {
  // Handed over, every call is forwarded on this thread against the same device.
  client->TakeContextOnThisThread();
  DrawScene();
  std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
  ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
  EXPECT_TRUE(MatchesGolden("device_scene", pixels, 64, 64));
  client->EndFrame();
  client->ReleaseContextFromThisThread();
  client->WaitForGpuIdle();
}

TEST_F(ThreadedGLESTest, TargetsMadeThroughProxiesReadBackLikeTheDirectDevice) {
  // The read-back scene: four flat quadrants cleared under scissors into a 64x64 RGBA8 target,
  // single and multisampled; surfaces, binding and reads all pass through the worker.
  const ColorRGBAf quadrants[4] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                   ColorRGBAf(1, 1, 0, 128 / 255.0f)};
  for (int samples : {1, 4}) {
    RenderSurfaceHandle target = client->CreateColorSurface(TextureID(), 64, 64, samples, 1, kTexDim2D, 0, 0);
    ASSERT_TRUE(target.IsValid());
    RenderTargetSetup setup{};
    setup.color[0] = target.object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    client->BindRenderTargets(setup);
    EXPECT_EQ(client->GetCurrentTargetWidth(), 64);
    for (int q = 0; q < 4; ++q) {
      client->SetScissorRect(RectInt{(q & 1) * 32, (q >> 1) * 32, 32, 32});
      client->Clear(kRTSetupClearColor, quadrants[q], 1.0f, 0);
    }
    client->DisableScissor();
    std::vector<uint8_t> screen(64 * 64 * 4, 0xCD);
    ASSERT_TRUE(client->ReadScreenPixels(0, 0, 64, 64, screen.data()));
    EXPECT_TRUE(MatchesGolden("readback_quadrants", screen, 64, 64)) << samples;
    std::vector<uint8_t> image(64 * 64 * 4, 0xCD);
    ImageView view(64, 64, 64 * 4, kTexFormatRGBA32, image.data());
    ASSERT_TRUE(client->ReadTargetIntoImage(view, 0, 0, 64, 64, 0, 0));
    EXPECT_EQ(image, screen) << samples;
    setup.color[0] = nullptr;  // back to the screen
    client->BindRenderTargets(setup);
    client->DestroySurface(target);
    EXPECT_FALSE(target.IsValid());
  }
  client->WaitForGpuIdle();
}

}  // namespace
