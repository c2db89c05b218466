// Render textures and the partial-viewport clear on the OpenGL ES device over Mesa, read back:
// a full-viewport clear is one device clear, a half-viewport one draws the clear quad of the
// small GLSL clear shader and leaves the other half as it was; multisampled textures get no
// more samples than the context offers.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"

namespace {

// Draws into render textures on a real OpenGL ES device and judges the result by the pixels read
// back. SetUp lets the base fixture make the device, registers and initialises the object classes,
// connects the device, texture hooks and clear shader to their global slots and opens a frame.
// Tests get textures from Make, bind them with SetActive, clear them and compare what Read
// returns. TearDown undoes this in a fixed order while the device still exists: unbind, destroy
// the textures, disconnect the shader, end the frame.
class RenderTextureGLESTest : public GfxDeviceGLESFixture {
 protected:
  void SetUp() override {
    GfxDeviceGLESFixture::SetUp();
    // A skip or fatal failure in the base SetUp does not stop this function, so it has to return
    // before using the device.
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterAllNativeClasses();
    InitializeAllClasses();
    RunClassInitializers();
    SetMainGfxDevice(device);
    InstallTextureDeviceHooks();
    SetClearShader(&clearShader);
    device->BeginFrame();
  }
  void TearDown() override {
    // The device can be null after an early return from SetUp. The base TearDown below runs either
    // way.
    if (device) {
      RenderTexture::SetActive(nullptr);
      for (Object* object : made) DestroyObjectChecked(object, 0);
      made.clear();
      // The global slot points at a member of this fixture, so it is cleared before the member
      // goes away. The program is released while the frame is still open.
      SetClearShader(nullptr);
      clearShader.ReleaseProgram();
      device->EndFrame();
      SetMainGfxDevice(nullptr);
      RenderTexture::CleanupClass();
      Texture::CleanupClass();
      UninstallRenderTargetServices();
    }
    GfxDeviceGLESFixture::TearDown();
  }
  // Records the texture before configuring it, so TearDown destroys it even if a test stops early.
  // Nothing is created on the device yet, so tests can still change settings.
  RenderTexture* Make(int32_t width, int32_t height) {
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(texture);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetDepthFormat(kDepthFormatNone);
    return texture;
  }
  std::vector<uint8_t> Read(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The 0xCD filler keeps a read that writes nothing from looking like one of the expected
    // colours.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(x, y, width, height, pixels.data()));
    return pixels;
  }

  ClearShaderGLSL clearShader;
  std::vector<Object*> made;
};

TEST_F(RenderTextureGLESTest, HalfViewportClearsDrawTheQuadAndFullOnesClearTheTarget) {
  RenderTexture* target = Make(800, 600);
  ASSERT_TRUE(RenderTexture::SetActive(target));
  EXPECT_EQ(RenderTexture::GetActive(0), target);
  EXPECT_EQ(device->GetViewport(), (RectInt{0, 0, 800, 600}));
  GraphicsHelperClear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, nullptr);
  EXPECT_TRUE(AllPixelsAre(Read(0, 0, 800, 600), 255, 0, 0, 255));

  device->SetViewport(RectInt{0, 0, 400, 600});
  GraphicsHelperClear(7, ColorRGBAf(0, 1, 0, 1), 1.0f, 0, nullptr);
  device->SetViewport(RectInt{0, 0, 800, 600});
  EXPECT_TRUE(AllPixelsAre(Read(0, 0, 400, 600), 0, 255, 0, 255)) << "the quad covers the viewport";
  EXPECT_TRUE(AllPixelsAre(Read(400, 0, 400, 600), 255, 0, 0, 255)) << "outside it nothing changed";
}

TEST_F(RenderTextureGLESTest, MultisampledTargetsGetNoMoreSamplesThanTheContextOffers) {
  const GpuCapabilities& caps = GetGpuCapabilities();
  EXPECT_GE(caps.maxRenderTextureSize, 1024);
  RenderTexture* msaa = Make(64, 64);
  msaa->SetAntiAliasing(8);
  ASSERT_TRUE(msaa->Create());
  const int32_t samples = msaa->GetColorSurface()->samples;
  // The lower limit of 1 covers a context that reports no multisampling.
  EXPECT_LE(samples, std::max(caps.maxSamples, 1));
  if (caps.maxSamples >= 4) {
    EXPECT_GE(samples, 4);
  }
  ASSERT_TRUE(RenderTexture::SetActive(msaa));
  GraphicsHelperClear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0, nullptr);
  RenderTexture* single = Make(64, 64);
  ASSERT_TRUE(RenderTexture::SetActive(single));  // resolves the multisampled one
  // Without a resolved surface there is nothing separate to read. Otherwise it is bound directly,
  // so the blue pixels can only have arrived through the resolve.
  if (msaa->GetResolvedSurface()) {
    RenderSurfaceBase* resolved = msaa->GetResolvedSurface();
    BindRenderTargetsFromSurfaces(*device, 1, &resolved, nullptr, 0, -1, 0);
    EXPECT_TRUE(AllPixelsAre(Read(0, 0, 64, 64), 0, 0, 255, 255));
  }
}

}  // namespace
