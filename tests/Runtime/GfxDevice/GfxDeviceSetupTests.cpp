/*
 * Starts graphics devices in different ways and checks which device comes out, whether it becomes
 * the main one and what start-up leaves behind. A fake creator registered for a platform takes the
 * place of a real device and records what it was asked for. Most cases hold a StartedDevice, whose
 * constructor resets the counters and whose destructor undoes the global state, because devices,
 * creators and the chosen API are shared by the whole process. The remaining cases check plain
 * functions: flag building, memory and capability rules, and the API version check.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPlatformServices.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/TestSupport/FreshProcess.h"

namespace {

// A platform device stand-in: a null device that reports the renderer it was made for.
class FakePlatformDevice : public GfxDeviceNull {
 public:
  // Everything else behaves as the null device; only the reported renderer changes, so a test can
  // tell which creator call made the device.
  explicit FakePlatformDevice(RendererType renderer) { SetRendererType(renderer); }
};

RendererType g_RequestedRenderer = kRendererNone;
int g_CreatorCalls = 0;
// Fills in the global capabilities before it makes the device. The second argument is ignored. The
// caller owns the result, which comes from the graphics device memory label.
GfxDevice* FakeCreator(RendererType renderer, bool) {
  ++g_CreatorCalls;
  g_RequestedRenderer = renderer;
  InitNullDeviceCaps(GetGpuCapabilities());
  return NewWithLabel<FakePlatformDevice>(kMemGfxDevice, renderer);
}

int g_BeforeCreation = 0;
void CountBeforeCreation() { ++g_BeforeCreation; }

// Starts each case with fresh counts and undoes what the case set up.
struct StartedDevice {
  StartedDevice() {
    g_RequestedRenderer = kRendererNone;
    g_CreatorCalls = 0;
    g_BeforeCreation = 0;
  }
  // A detached device is not the main one, so it is deleted here by itself. The main device goes
  // before the texture and surface maps, and the creators are cleared last so that the next case
  // starts with none registered.
  ~StartedDevice() {
    if (detached) DeleteWithLabel(detached, kMemGfxDevice);
    DestroyMainGfxDevice();
    DestroyTextureIdMap();
    DestroyRenderSurfaceMap();
    EngineSetRenderingAPI(kRenderingAPIUnselected);
    SetPlatformDeviceCreator(kPlatformDeviceGLES, nullptr);
    SetPlatformDeviceCreator(kPlatformDeviceMetal, nullptr);
  }
  // Set by a case that makes a device outside the main slot; null means there is nothing extra to
  // delete.
  GfxDevice* detached = nullptr;
};

}  // namespace

TEST(GfxDeviceStartup, MapsEachRenderingApiToItsRendererType) {
  const struct {
    int api;
    RendererType renderer;
  } cases[] = {{0, kRendererNull},  {2, kRendererOpenGLES2}, {3, kRendererOpenGLES3},
               {4, kRendererMetal}, {5, kRendererNull},      {-1, kRendererNull}};
  // 0, 5 and -1 all end at the null renderer: an unknown number is not an error at this step.
  for (const auto& c : cases) EXPECT_EQ(RendererTypeForRenderingAPI(c.api), c.renderer) << c.api;
}

TEST(GfxDeviceStartup, CreationFlagsAlwaysAskForTheDirectDevice) {
  // Bit 0x04 is set in every case. Bit 0x01 is added only when the second argument is above 1 and
  // the third is true, and incoming flags are kept: 0x20 + 0x04 + 0x01 = 0x25.
  EXPECT_EQ(BuildDeviceCreationFlags(0, 4, true), 0x05u);
  EXPECT_EQ(BuildDeviceCreationFlags(0, 1, true), 0x04u);
  EXPECT_EQ(BuildDeviceCreationFlags(0, 8, false), 0x04u);
  EXPECT_EQ(BuildDeviceCreationFlags(0x20, 2, true), 0x25u);
}

TEST(GfxDeviceStartup, UnrecognisedApiGivesNoDeviceAndNoMainDevice) {
  StartedDevice cleanup;
  SetPlatformDeviceCreator(kPlatformDeviceMetal, &FakeCreator);
  SetPlatformDeviceCreator(kPlatformDeviceGLES, &FakeCreator);
  // Both numbers map to the null renderer, which has no platform creator. The two creators are
  // registered only so that a call count of 0 proves neither was tried.
  for (int api : {0, 5}) {
    EngineSetRenderingAPI(api);
    EXPECT_EQ(StartGraphicsDevice(0), nullptr);
    EXPECT_FALSE(HasMainGfxDevice());
  }
  EXPECT_EQ(g_CreatorCalls, 0);
  EXPECT_EQ(CreatePlatformDevice(kRendererNull, false), nullptr);
}

TEST(GfxDeviceStartup, MetalApiCreatesTheMetalDeviceAsMainDevice) {
  StartedDevice cleanup;
  GetEngineCallbackLists().beforeGraphicsDeviceStart.Register(&CountBeforeCreation);
  SetPlatformDeviceCreator(kPlatformDeviceMetal, &FakeCreator);
  EngineSetRenderingAPI(kRenderingAPIMetal);
  LogCapture quiet;
  GfxDevice* device = StartGraphicsDevice(0);
  // Unregistered before the first ASSERT, which would leave the test early and keep the callback
  // registered for later cases.
  GetEngineCallbackLists().beforeGraphicsDeviceStart.Unregister(&CountBeforeCreation);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(g_BeforeCreation, 1);
  EXPECT_EQ(g_RequestedRenderer, kRendererMetal);
  EXPECT_EQ(device->GetRenderer(), kRendererMetal);
  EXPECT_EQ(GetMainGfxDevice(), device);
  // With no separate device for uploads, the main device serves for both.
  EXPECT_EQ(GetMainGfxDeviceForUploads(), device);
  // The rest of start-up ran: maps exist and the back buffer is the current target.
  EXPECT_TRUE(HasTextureIdMap());
  EXPECT_NE(GetRenderSurfaceMap(), nullptr);
  EXPECT_EQ(device->GetBoundColorSurface(0), device->GetScreenColorSurface());
}

TEST(GfxDeviceStartup, OpenGLESApisReachTheGLESCreator) {
  StartedDevice cleanup;
  SetPlatformDeviceCreator(kPlatformDeviceGLES, &FakeCreator);
  EngineSetRenderingAPI(kRenderingAPIOpenGLES3);
  LogCapture quiet;
  ASSERT_NE(StartGraphicsDevice(0), nullptr);
  EXPECT_EQ(g_RequestedRenderer, kRendererOpenGLES3);
  // A direct call gives a device without making it the main one, so it is handed to cleanup for
  // deletion. Desktop OpenGL goes through the GLES creator too, the only one registered here.
  cleanup.detached = CreatePlatformDevice(kRendererOpenGLCore, false);
  ASSERT_NE(cleanup.detached, nullptr);
  EXPECT_EQ(cleanup.detached->GetRenderer(), kRendererOpenGLCore);
}

TEST(GfxDeviceStartup, DetachedFlagCreatesTheDeviceWithoutMakingItMain) {
  StartedDevice cleanup;
  LogCapture quiet;
  GfxDevice* device = StartGraphicsDevice(kGfxCreateDetached | kGfxCreateNullDevice);
  // Stored before the ASSERT, so the device is deleted however the test ends.
  cleanup.detached = device;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(GetMainGfxDevice(), nullptr);
  EXPECT_FALSE(HasMainGfxDevice());
}

TEST(GfxDeviceStartup, NullDeviceFlagStartsTheNullDeviceWithItsConsoleLines) {
  StartedDevice cleanup;
  LogCapture capture;
  GfxDevice* device = StartGraphicsDevice(kGfxCreateNullDevice);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetRenderer(), kRendererNull);
  EXPECT_EQ(GetMainGfxDevice(), device);
  EXPECT_TRUE(device->IsThreadable());
  // The count is checked first, with an ASSERT, because the lines below index into the list.
  ASSERT_EQ(capture.Lines().size(), 3u);
  EXPECT_EQ(capture.Lines()[0], "Renderer: Null Device\n");
  EXPECT_EQ(capture.Lines()[1], "Vendor:   Velto\n");
  EXPECT_EQ(capture.Lines()[2], "Version:  NULL 1.0\n");
}

TEST(GfxDeviceStartup, CommandLineSwitchSelectsTheNullDevice) {
  StartedDevice cleanup;
  const char* arguments[] = {"velto", "-Null-Gfx-Device"};
  // No flag is passed to StartGraphicsDevice here; the null device is chosen by the parsed switch
  // alone.
  ParseCommandLine(2, arguments);
  LogCapture quiet;
  GfxDevice* device = StartGraphicsDevice(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetRenderer(), kRendererNull);
  const char* none[] = {"velto"};
  // The parsed command line outlives the test, so it is replaced by one without the switch.
  ParseCommandLine(1, none);
}

TEST(GfxDeviceStartup, ColorSpaceIsLinearOnlyWhenTheDeviceHasSRGBTargets) {
  StartedDevice cleanup;
  LogCapture quiet;
  SetDesiredColorSpace(kLinearColorSpace);
  ASSERT_NE(StartGraphicsDevice(kGfxCreateNullDevice), nullptr);
  // Asking for linear is only a wish: start-up falls back to gamma when the device cannot support
  // it.
  EXPECT_EQ(GetActiveColorSpace(), kGammaColorSpace);  // the null device has no sRGB targets
  // Destroyed before the wish is put back, so the change cannot touch a running device. The
  // destructor of cleanup calls this again with no main device left.
  DestroyMainGfxDevice();
  SetDesiredColorSpace(kGammaColorSpace);
}

TEST(GfxDeviceStartup, RenderThreadDeviceDefaultsToTheMainDeviceAndOwnsByThread) {
  NullDeviceScope main;
  EXPECT_EQ(GetRenderThreadGfxDevice(), main.device);
  EXPECT_EQ(GetRenderThreadGfxDeviceOrMain(), main.device);
  bool otherThreadOwns = false;
  std::thread([&] { otherThreadOwns = IsOnRenderThreadDeviceOwner(); }).join();
  // While no render-thread device is set, each thread counts as an owner, the main one included.
  EXPECT_TRUE(otherThreadOwns);
  EXPECT_TRUE(IsOnRenderThreadDeviceOwner());

  // Once a render-thread device is set, only its owner thread owns it.
  GfxDevice* renderDevice = NewWithLabel<GfxDeviceNull>(kMemGfxDevice);
  // The thread that sets the device becomes its owner, and ownership is not given up when that
  // thread ends.
  std::thread([&] { SetRenderThreadGfxDevice(renderDevice); }).join();
  EXPECT_EQ(GetRenderThreadGfxDevice(), renderDevice);
  EXPECT_FALSE(IsOnRenderThreadDeviceOwner());
  // Claiming moves ownership to the calling thread, which then destroys the device.
  ClaimRenderThreadDeviceOwnership();
  EXPECT_TRUE(IsOnRenderThreadDeviceOwner());
  DestroyRenderThreadGfxDevice();
  // With the render-thread device gone, the getter falls back to the main device again.
  EXPECT_EQ(GetRenderThreadGfxDevice(), main.device);
}

TEST(GfxDeviceStartup, IdCountersStartAtElevenAndOne) {
  // The id counters belong to the process, so their first values are seen in a fresh one.
  RunInFreshProcess([] {
    NullDeviceScope device;
    EXPECT_EQ(device->AllocateTextureId().m_ID, 11);
    EXPECT_EQ(device->AllocateTextureId().m_ID, 12);
    EXPECT_EQ(device->AllocateComputeBufferId(), 1u);
    // The device's method and the process-wide function draw from one counter, so the second call
    // continues at 2.
    EXPECT_EQ(AllocateProcessComputeBufferId(), 2u);
  });
}

TEST(GfxDeviceStartup, LightPrePassNeedsEveryConditionAndEnoughMemory) {
  GpuCapabilities caps;
  caps.shaderLevel = 30;
  caps.hasRenderTextures = true;
  caps.renderTextureFormatSupport[kRTFormatDepth] = 1;
  caps.depthTextureStencilUsable = true;
  caps.hasTwoSidedStencil = true;
  caps.hasDepthTextures = true;
  caps.lightPrePassPrerequisite = true;
  // Starts as true so that the loop can show FinalizeGpuCapabilities turning it off.
  caps.allowsDeferredShading = true;
  const struct {
    int memoryMB;
    bool allowed;
  } memory[] = {{449, false}, {450, true}, {0, true}, {4096, true}};
  // The limit is 450 MB, inclusive. A size of 0 is let through rather than treated as too small.
  for (const auto& m : memory) {
    FinalizeGpuCapabilities(caps, m.memoryMB);
    EXPECT_EQ(caps.allowsLightPrePass, m.allowed) << m.memoryMB;
    EXPECT_FALSE(caps.allowsDeferredShading);
  }
  caps.shaderLevel = 20;
  FinalizeGpuCapabilities(caps, 1024);
  EXPECT_FALSE(caps.allowsLightPrePass);
  caps.shaderLevel = 30;
  caps.renderTextureFormatSupport[kRTFormatDepth] = 0;
  FinalizeGpuCapabilities(caps, 1024);
  EXPECT_FALSE(caps.allowsLightPrePass);
  caps.renderTextureFormatSupport[kRTFormatDepth] = 1;
  // Each flag is cleared and then restored. The second check shows that support comes back, so the
  // failure was due to that flag alone. Memory is 0, which passes the memory rule and cannot
  // interfere.
  for (bool GpuCapabilities::*flag : {&GpuCapabilities::hasRenderTextures, &GpuCapabilities::hasDepthTextures,
                                      &GpuCapabilities::lightPrePassPrerequisite}) {
    caps.*flag = false;
    caps.InitRenderingPathSupport(0);
    EXPECT_FALSE(caps.allowsLightPrePass);
    caps.*flag = true;
    caps.InitRenderingPathSupport(0);
    EXPECT_TRUE(caps.allowsLightPrePass);
  }
}

TEST(GfxDeviceStartup, TheRequiredApiVersionIsCheckedPerRendererAndLevel) {
  GpuCapabilities caps;
  caps.rendererString = "Mesa";
  const struct {
    int32_t renderer, level, major, minor;
    const char* message;
  } cases[] = {
      {kRendererMetal, 0, 0, 0, ""},
      {kRendererOpenGLES3, 2, 0, 0, "Your GPU (Mesa) or driver doesn't support OpenGL ES 3"},
      {kRendererOpenGLES3, 2, 2, 9,
       "OpenGL ES 3.0 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 2.9"},
      {kRendererOpenGLES3, 2, 3, 0, ""},
      {kRendererOpenGLES3, 3, 3, 0,
       "OpenGL ES 3.1 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 3.0"},
      {kRendererOpenGLES3, 4, 3, 1, ""},
      {kRendererOpenGLES2, 1, 1, 9,
       "OpenGL ES 2.0 is required. Your GPU (Mesa) or OpenGL ES drivers only supports OpenGL 1.9"},
      {kRendererOpenGLES2, 1, 2, 0, ""},
      {kRendererOpenGLES2, 6, 0, 0, ""},
      {kRendererOpenGLCore, 6, 3, 0,
       "OpenGL 3.2 is required. Your GPU (Mesa) or OpenGL drivers only supports OpenGL 3.0"},
      {kRendererOpenGLCore, 6, 3, 1, ""},
  };
  // An empty message means the version is accepted. The major number is compared before the minor:
  // 2.9 fails against 3.0 although 9 is above 0. For OpenGL ES 3 the level picks the version
  // needed, so 3.0 passes at level 2 and fails at level 3.
  for (const auto& c : cases) {
    caps.glesLevel = c.level;
    caps.glMajorVersion = c.major;
    caps.glMinorVersion = c.minor;
    EXPECT_STREQ(CheckRequiredGraphicsApiVersion(caps, c.renderer).c_str(), c.message)
        << c.renderer << " " << c.level << " " << c.major << "." << c.minor;
  }
}
