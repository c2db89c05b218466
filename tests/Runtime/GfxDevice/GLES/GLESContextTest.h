#pragma once
// Fixtures of the OpenGL ES tests over real Mesa contexts (ES 3.2 or desktop 4.5 core),
// skipped only when this machine cannot open an EGL display, and read-back helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/EGL/EGLContextGLES.h"
#include "Platform/EGL/EGLPlatformGLES.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/GLES/GLESPlatformServices.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "tests/Runtime/GfxDevice/GLES/ContextReport.h"
#include "tests/TestSupport/LogCapture.h"

/// A real context for the test; skipped when the machine cannot open an EGL display.
class GLESContextTest : public ::testing::Test {
 protected:
  virtual EGLClientAPI ContextAPI() const { return EGLClientAPI::kOpenGLES; }

  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    const bool desktop = ContextAPI() == EGLClientAPI::kOpenGLDesktop;
    m_Context = EGLGraphicsContext::Create(ContextAPI(), desktop ? 3 : 3, desktop ? 2 : 0);
    ASSERT_NE(m_Context, nullptr) << quiet.Text();
    ASSERT_TRUE(m_Context->MakeCurrent());
    CreateTextureIdMap();
  }
  void TearDown() override {
    DestroyTextureIdMap();
    EGLGraphicsContext::Destroy(m_Context);
    m_Context = nullptr;
  }

  /// A fresh ApiGLES initialised at the level over local capability records, its console
  /// lines captured into `lines` when given.
  void InitApi(ApiGLES& api, int& level, GpuCapabilities& caps, GpuCapabilitiesGLES& gles,
               ContextReport* report = nullptr, std::string* lines = nullptr) {
    LogCapture capture;
    api.SetCapabilityRecords(&caps, &gles);
    if (report) api.SetProcResolver(report->Resolver());
    api.Init(level);
    if (lines) *lines = capture.Text();
  }

  /// The default level of the fixture's context: ES 3.1 with the extension pack, or 4.5.
  int DefaultLevel() const { return ContextAPI() == EGLClientAPI::kOpenGLDesktop ? kGLESLevelGL45 : kGLESLevelES31AEP; }

  EGLGraphicsContext* m_Context = nullptr;
};

class GLDesktopContextTest : public GLESContextTest {
 protected:
  EGLClientAPI ContextAPI() const override { return EGLClientAPI::kOpenGLDesktop; }
};

/// A context test with an initialised ApiGLES, the services and the context states.
class GLESDeviceTest : public GLESContextTest {
 protected:
  void SetUp() override {
    GLESContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int level = DefaultLevel();
    InitApi(api, level, caps, gles);
    SetCurrentApiGLES(&api);
  }
  void TearDown() override {
    if (GetCurrentApiGLES() == &api) SetCurrentApiGLES(nullptr);
    GLESContextTest::TearDown();
  }

  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
};

/// Reads back an RGBA8 region of the bound read framebuffer.
inline std::vector<uint8_t> ReadRGBA8(ApiGLES& api, int x, int y, int width, int height) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0xCD);
  api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

/// Whether every pixel of an RGBA8 read-back equals the colour.
inline bool AllPixelsAre(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b || pixels[i + 3] != a) return false;
  return !pixels.empty();
}

/// A context with the API at the fixture's level, the context states and device state current,
/// and a 64x64 RGBA8 render target bound for drawing with a matching viewport.
class GLESTargetTest : public GLESContextTest {
 protected:
  virtual int Level() const { return DefaultLevel(); }

  void SetUp() override {
    GLESContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int level = Level();
    InitApi(api, level, caps, gles);
    SetCurrentApiGLES(&api);
    services = new GLESDeviceServices(api);
    states = new ContextStatesGLES(api, *services);
    states->Activate(EngineGetCurrentGLContext());
    state = new DeviceStateGLES(api);
    InitDeviceState(*state, states, *services);
    target = CreateTexture(api, kTexDim2D, 3, 1, 64, 64, 1);
    framebuffer = api.GenFramebuffer();
    api.BindFramebuffer(0, framebuffer);
    api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    api.gl.glViewport(0, 0, 64, 64);
  }
  /// Derived fixtures release their GL objects first, then call this.
  void TearDown() override {
    if (state) {
      api.BindFramebuffer(0, 0);
      api.DeleteFramebuffer(framebuffer, 0);
      DeleteTexture(api, target);
      DeleteDefaultSamplers(*state);
      delete state;
      delete states;
      delete services;
      state = nullptr;
    }
    if (GetCurrentApiGLES() == &api) SetCurrentApiGLES(nullptr);
    GLESContextTest::TearDown();
  }
  bool Ready() const { return state != nullptr; }
  void ClearTarget(float r, float g, float b, float a) {
    const float color[4] = {r, g, b, a};
    api.ClearTarget(GL_COLOR_BUFFER_BIT, color, 1.0f, 0);
  }
  std::vector<uint8_t> ReadTarget() {
    api.BindFramebuffer(1, framebuffer);
    std::vector<uint8_t> pixels = ReadRGBA8(api, 0, 0, 64, 64);
    api.BindFramebuffer(1, 0);
    return pixels;
  }

  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  GLESDeviceServices* services = nullptr;
  ContextStatesGLES* states = nullptr;
  DeviceStateGLES* state = nullptr;
  GLuint target = 0;
  GLuint framebuffer = 0;
};

/// The OpenGL ES device made by its factory over the EGL platform on a 64x64 screen; skipped
/// when the machine cannot open an EGL display.
class GfxDeviceGLESFixture : public ::testing::Test {
 protected:
  virtual int32_t Renderer() const { return kRendererOpenGLES3; }

  void SetUp() override {
    LogCapture quiet;
    if (!EGLOpenDisplay()) GTEST_SKIP() << "no EGL display can be created on this machine";
    RegisterEGLPlatformForGLES();
    EGLSetMainScreenSize(64, 64);
    CreateTextureIdMap();
    device = CreateGfxDeviceGLES(Renderer());
    ASSERT_NE(device, nullptr) << quiet.Text();
    startLog = quiet.Text();
  }
  /// Derived fixtures release what they made on the device first, then call this.
  void TearDown() override {
    if (device) {
      DeleteWithLabel(device, kMemGfxDevice);
      device = nullptr;
      EGLShutdownMainDisplay();
    }
    DestroyTextureIdMap();
  }

  GfxDeviceGLES* device = nullptr;
  std::string startLog;  // what the device printed at start-up
};
