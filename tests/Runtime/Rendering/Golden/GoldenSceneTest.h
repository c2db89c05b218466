#pragma once
// The world of the golden scenes: a 64 x 64 OpenGL ES screen over Mesa with the golden camera,
// material, registry and culling services, the recording camera list, and helpers every golden
// fixture uses (a camera, the quadrant texture, the screen read-back). Skipped when the machine
// cannot open an EGL display.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/Camera/CameraRendering.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Textures/ClearShaderGLSL.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Rendering/Golden/GLESRenderingServices.h"
#include "tests/TestSupport/GLESTestScreen.h"

class GoldenSceneTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    // Culling and geometry jobs run on job-system workers, as in the player.
    device = OpenGLESTestScreen(64, clearShader);
    ASSERT_NE(device, nullptr) << quiet.Text();
    SetCameraServices(&cameraServices);
    SetMaterialServices(&materials);
    SetRendererRegistry(&registry);
    SetSceneCullingServices(&culling);
    SetCameraListManagerFactory(
        CameraListManagerFactory{[] { return static_cast<CameraListManager*>(new RecordingCameraListManager); },
                                 [](CameraListManager* manager) { delete manager; }});
    StartCameraListManager();
    device->BeginFrame();
  }
  void TearDown() override {
    if (device) {
      device->EndFrame();
      RenderTexture::SetActive(nullptr);
      materials.ReleasePrograms();
      clearShader.ReleaseProgram();
    }
    // Cameras give their render loops back through the services, so those stay until here.
    HierarchyTest::TearDown();
    if (device) {
      DestroyTemporaryRenderTexturePool();
      StopCameraListManager();
      SetCameraListManagerFactory(CameraListManagerFactory{});
      SetSceneCullingServices(nullptr);
      SetRendererRegistry(nullptr);
      SetMaterialServices(nullptr);
      SetCameraServices(nullptr);
      CloseGLESTestScreen(device);
    }
  }

  /// A perspective camera at the origin looking along +z that clears to dark blue.
  Camera* MakeCamera() {
    GameObject* gameObject = Make("Camera");
    gameObject->SetActive(false);
    auto* camera = static_cast<Camera*>(AddComponentByClass(*gameObject, kCameraClassID, nullptr, nullptr));
    camera->ResetToDefaults();
    gameObject->SetActive(true);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0.5f, 1));
    return camera;
  }
  /// An orthographic camera at the origin looking along +z over x and y in -1..1.
  Camera* MakeOrthographicCamera() {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    return camera;
  }
  /// A 4 x 4 texture of four 2 x 2 quadrants: red, green (bottom), blue, yellow (top), point sampled.
  Texture2D* QuadrantTexture() {
    auto* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
    const ColorRGBA32 quadrants[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255),
                                      ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 0, 255)};
    std::vector<ColorRGBA32> texels(16);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) texels[size_t(y * 4 + x)] = quadrants[(y / 2) * 2 + x / 2];
    texture->SetPixels32(0, texels.data(), 16);
    texture->SetFilterMode(0);  // point: every texel stays a flat colour
    texture->UploadTexture(true);
    return texture;
  }
  /// The bound target read back, bottom row first.
  std::vector<uint8_t> ReadBound() {
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xCD);
    EXPECT_TRUE(device->ReadScreenPixels(0, 0, 64, 64, pixels.data()));
    return pixels;
  }
  std::vector<uint8_t> ReadScreen() {
    RenderTexture::SetActive(nullptr);
    return ReadBound();
  }

  GfxDeviceGLES* device = nullptr;
  ClearShaderGLSL clearShader;
  GLESMaterialServices materials;
  GLESCameraServices cameraServices{materials};
  TestRendererRegistry registry;
  FrustumLayerCulling culling;
};
