// Render textures on a recording device with a settable capability record: the creation
// checks and size reduction, sample counts, the 64-bit memory estimate and the device total,
// the setters, the active target and releasing it; the temporary pool's reuse, camera-relative
// sizes, aging and refusals; the partial-viewport clear, textured quads and surface binding;
// the command-buffer event lists; the global-illumination record's defaults.
//
// Sections: creation, settings and the active target; the temporary pool; shared drawing and
// binding; the global-illumination record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/GISettings.h"
#include "Runtime/Textures/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TextureDeviceHooks.h"
#include "tests/Runtime/Textures/TextureTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/RenderingTestDoubles.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"

namespace {

// --- creation, settings and the active target ----------------------------------------------------

class CameraClassEnvironment : public ::testing::Environment {
 public:
  // Runs once before the first test, so the camera classes are registered when a test builds a
  // Camera object.
  void SetUp() override { RegisterCameraClasses(); }
};
// The initialiser adds the environment during static initialisation, before tests run. GoogleTest
// owns the object, and the variable exists just to trigger the call.
[[maybe_unused]] ::testing::Environment* const g_CameraClasses =
    ::testing::AddGlobalTestEnvironment(new CameraClassEnvironment);

/// Records clears, viewports, resolves, immediate geometry and created surface samples.
class TargetRecordingDevice : public GfxDeviceNull {
 public:
  // Notes the flags and then forwards, so the null device's own behaviour stays in place.
  void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override {
    clears.push_back(int32_t(flags));
    GfxDeviceNull::Clear(flags, color, depth, stencil);
  }
  void ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) override {
    ++resolves;
    GfxDeviceNull::ResolveMultisampledColor(source, destination);
  }
  // Records one entry per surface in creation order. Tests that look at entry 0 clear the list
  // first.
  RenderSurfaceHandle CreateColorSurface(TextureID texture, int32_t width, int32_t height, int32_t samples,
                                         int32_t volumeDepth, int32_t dimension, int32_t format,
                                         uint32_t flags) override {
    colorSamples.push_back(samples);
    colorFlags.push_back(flags);
    return GfxDeviceNull::CreateColorSurface(texture, width, height, samples, volumeDepth, dimension, format, flags);
  }
  // Zero means no override. Any other value lets a test choose the target size without binding a
  // texture of that size.
  int32_t GetCurrentTargetWidth() const override {
    return targetWidth ? targetWidth : GfxDeviceNull::GetCurrentTargetWidth();
  }
  int32_t GetCurrentTargetHeight() const override {
    return targetHeight ? targetHeight : GfxDeviceNull::GetCurrentTargetHeight();
  }
  // The immediate-mode calls are written down as text and not forwarded, so a whole quad can be
  // compared as one list of strings.
  void BeginImmediateGeometry(int32_t primitive, const VertexInputAssignment*) override {
    immediate.push_back("begin " + std::to_string(primitive));
  }
  // Coordinates are stored in tenths, cut to whole numbers: 0.5 becomes "5" and 1.0 becomes "10".
  void SetImmediateTexCoordAllUnits(float u, float v, float) override {
    immediate.push_back("uv " + std::to_string(int(u * 10)) + " " + std::to_string(int(v * 10)));
  }
  void AddImmediateVertex(float x, float y, float z) override {
    immediate.push_back("v " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " + std::to_string(int(z)));
  }
  void EndImmediateGeometry() override { immediate.push_back("end"); }

  std::vector<int32_t> clears, colorSamples;
  std::vector<uint32_t> colorFlags;
  std::vector<std::string> immediate;
  int32_t resolves = 0;
  int32_t targetWidth = 0, targetHeight = 0;
};

class RenderTextureTest : public TextureWorldTest<TargetRecordingDevice> {
 protected:
  void SetUp() override {
    // The capability record is global, so a copy is taken before anything changes it and TearDown
    // puts it back last.
    saved = GetGpuCapabilities();
    TextureWorldTest::SetUp();
    InstallTextureDeviceHooks();
    CreateTemporaryRenderTexturePool();
    GpuCapabilities& caps = GetGpuCapabilities();
    caps.hasRenderTextures = true;
    caps.maxRenderTextureSize = 8192;
    caps.npotSupportRT = kNPOTFull;
    caps.hasRenderToCubemap = true;
    caps.hasMultisample = true;
    // Off by default, so a clear of a partial viewport has to take the quad path.
    // GraphicsHelperTest turns it on to see the other path.
    caps.hasViewportClear = false;
    caps.hasRenderTo3D = false;
    caps.msaaResolvesImplicitly = false;
    caps.noRenderTargetFlipNeeded = false;
    caps.maxMRTs = 8;
    for (uint8_t& s : caps.renderTextureFormatSupport) s = 1;
    // Bit n of a mask means that n samples are supported: 0x2 is 1, 0x4 is 2, 0x10 is 4 and 0x100
    // is 8.
    for (uint32_t& m : caps.renderTextureSampleCounts) m = 0x2 | 0x4 | 0x10 | 0x100;
    for (uint32_t& m : caps.renderTextureSampleCountsSRGB) m = 0x2 | 0x4 | 0x10 | 0x100;
    for (uint32_t& m : caps.depthFormatSampleCounts) m = 0x2 | 0x4 | 0x10 | 0x100;
  }
  void TearDown() override {
    // Unbinding comes first, because releasing a texture that is still active logs a message and
    // changes the bound target.
    RenderTexture::SetActive(nullptr);
    // The pool can be null here if a test stopped between destroying it and making a new one.
    if (TempRenderTexturePool* pool = GetTemporaryRenderTexturePool()) pool->ReleaseAll();
    DestroyTemporaryRenderTexturePool();
    TextureWorldTest::TearDown();
    RenderTexture::CleanupClass();
    UninstallRenderTargetServices();
    GetGpuCapabilities() = saved;
  }
  RenderTexture* Make(int32_t width, int32_t height) {
    RenderTexture* texture = MakeObject<RenderTexture>();
    texture->SetWidth(width);
    texture->SetHeight(height);
    return texture;
  }
  // Tests compare differences of this total, since it covers the whole device and not a single
  // texture.
  int64_t DeviceTotal() { return device.GetFrameStats().GetRenderTextureBytes(); }

  GpuCapabilities saved;
};

TEST_F(RenderTextureTest, SizesAboveTheMaximumFailOrHalveToFit) {
  struct Case {
    int32_t maximum, width, height;
    bool created;
    int32_t finalWidth, finalHeight;
    const char* log;
  };
  // The 300x200 texture fails with its size unchanged, while power-of-two sizes are halved until
  // both sides fit: 1024x128 becomes 512x64 and then 256x32. Both sides shrink together, although
  // 128 already fits. A maximum of 2 fails and leaves 512x512 as it was.
  const Case cases[] = {
      {256, 300, 200, false, 300, 200, "RenderTexture.Create failed: requested size is too large."},
      {256, 512, 512, true, 256, 256, ""},
      {256, 1024, 128, true, 256, 32, ""},
      {2, 512, 512, false, 512, 512, "RenderTexture.Create failed: maxRenderTextureSize is too small"},
      {256, 0, 64, false, 0, 64, "RenderTexture.Create failed: width & height must be larger than 0"},
  };
  for (const Case& c : cases) {
    GetGpuCapabilities().maxRenderTextureSize = c.maximum;
    RenderTexture* texture = Make(c.width, c.height);
    LogCapture capture;
    EXPECT_EQ(texture->Create(), c.created) << c.width << "x" << c.height;
    EXPECT_EQ(texture->IsCreated(), c.created);
    EXPECT_EQ(texture->GetWidth(), c.finalWidth);
    EXPECT_EQ(texture->GetHeight(), c.finalHeight);
    // An empty text means creation has to be silent, so shrinking to fit logs nothing.
    if (*c.log) {
      EXPECT_EQ(capture.Count(c.log), 1u) << capture.Text();
    } else {
      EXPECT_EQ(capture.Text(), "");
    }
  }
}

TEST_F(RenderTextureTest, OtherCreationRefusalsLogTheirReason) {
  GpuCapabilities& caps = GetGpuCapabilities();
  // Depth and shadow support is switched on so that the depth cube is refused for being a cube,
  // not for its format. The 3D case relies on hasRenderTo3D being off in the fixture.
  caps.hasDepthTextures = caps.hasNativeShadowMaps = true;
  struct Case {
    int32_t width, height, dimension, format;
    const char* log;
  };
  const Case cases[] = {
      {64, 32, kTextureDimensionCube, kRTFormatRGBA8, "cube maps must be power of two and width must match height"},
      {64, 64, kTextureDimensionCube, kRTFormatDepthOnly, "RenderTexture.Create failed: cubemap not supported."},
      {64, 64, kTextureDimension3D, kRTFormatRGBA8, "RenderTexture.Create failed: volume texture not supported."},
  };
  for (const Case& c : cases) {
    RenderTexture* texture = Make(c.width, c.height);
    texture->SetDimension(c.dimension);
    texture->SetColorFormat(c.format);
    LogCapture capture;
    EXPECT_FALSE(texture->Create());
    EXPECT_TRUE(capture.Contains(c.log)) << capture.Text();
  }
  // The support table is indexed by colour format, so this disables one format and leaves the
  // others usable.
  caps.renderTextureFormatSupport[kRTFormatRGB565] = 0;
  RenderTexture* unsupported = Make(64, 64);
  unsupported->SetColorFormat(kRTFormatRGB565);
  LogCapture capture;
  EXPECT_FALSE(unsupported->Create());
  EXPECT_TRUE(capture.Contains("RenderTexture.Create failed: format unsupported.")) << capture.Text();

  // A shadow map without a depth buffer gets a 16-bit one and compares depths.
  RenderTexture* shadow = Make(64, 64);
  shadow->SetColorFormat(kRTFormatShadowMapOnly);
  shadow->SetDepthFormat(kDepthFormatNone);
  // The capture still holds the refusal above. Clearing it makes the next check see just the
  // shadow map's messages.
  capture.Clear();
  EXPECT_TRUE(shadow->Create());
  EXPECT_TRUE(capture.Contains("Changing to a 16 bit depth buffer.")) << capture.Text();
  EXPECT_EQ(shadow->GetDepthFormat(), kDepthFormat16);
  EXPECT_EQ(shadow->GetShadowSamplingMode(), kShadowSamplingCompareDepths);
}

TEST_F(RenderTextureTest, SampleCountsFollowTheFormatMasks) {
  struct Case {
    uint32_t mask;
    int32_t dimension, requested, samples;
  };
  // The request goes down to the highest supported count that does not exceed it: 8 becomes 4 when
  // the mask stops at 4, and 1 when it holds only bit 1. A cube map gets 1 sample even though its
  // mask allows 8.
  const Case cases[] = {
      {0x2 | 0x4 | 0x10, kTextureDimension2D, 8, 4},
      {0x2, kTextureDimension2D, 8, 1},
      {0x2 | 0x4 | 0x10 | 0x100, kTextureDimension2D, 8, 8},
      {0x2 | 0x4 | 0x10 | 0x100, kTextureDimensionCube, 8, 1},
  };
  for (const Case& c : cases) {
    // The mask is changed for RGBA8 alone, the colour format a texture from Make has by default.
    GetGpuCapabilities().renderTextureSampleCounts[kRTFormatRGBA8] = c.mask;
    RenderTexture* texture = Make(64, 64);
    texture->SetDimension(c.dimension);
    texture->SetAntiAliasing(c.requested);
    device.colorSamples.clear();
    ASSERT_TRUE(texture->Create());
    ASSERT_FALSE(device.colorSamples.empty());
    EXPECT_EQ(device.colorSamples[0], c.samples) << "mask " << c.mask;
    // A separate resolved surface exists just for multisampled results. The fixture turns implicit
    // resolving off, which would otherwise affect this.
    EXPECT_EQ(texture->GetResolvedSurface() != nullptr, c.samples > 1);
  }
}

TEST_F(RenderTextureTest, MemoryEstimateIsSixtyFourBitAndTheDeviceTotalReturnsToZero) {
  RenderTexture* small = Make(256, 256);
  small->SetAntiAliasing(4);
  // 256 * 256 pixels take 262144 bytes of colour and 262144 of depth-stencil. Four samples of both
  // make 524288 * 4 = 2097152.
  EXPECT_EQ(small->EstimateMemoryUsage(), 2097152u);
  EXPECT_EQ(GetRenderTextureMemorySize(256, 256, 1, kRTFormatRGBA8, kDepthFormatStencil, kTextureDimension2D, false),
            262144 + 262144);

  // 8192 x 8192 RGBAFloat with depth-stencil at 8 samples: 10 GiB, past 32 bits.
  RenderTexture* large = Make(8192, 8192);
  large->SetColorFormat(kRTFormatRGBAFloat);
  large->SetAntiAliasing(8);
  // Each product starts from an int64_t, so no step is computed in 32 bits: 8192 * 8192 * 20 bytes
  // * 8 samples = 10737418240.
  const int64_t expected = int64_t(8) * (int64_t(8192) * 8192 * 16 + int64_t(8192) * 8192 * 4);
  EXPECT_EQ(large->EstimateMemoryUsage64(), expected);
  const int64_t before = DeviceTotal();
  ASSERT_TRUE(large->Create());
  // The device total grows by exactly the estimate, so the two calculations have to stay in step.
  // Release then has to subtract the same amount.
  EXPECT_EQ(DeviceTotal() - before, expected);
  large->Release();
  EXPECT_EQ(DeviceTotal(), before);
  EXPECT_GE(DeviceTotal(), 0);
}

TEST_F(RenderTextureTest, SettersValidateAndRefuseOnceCreated) {
  RenderTexture* texture = Make(64, 64);
  LogCapture capture;
  // A refused value leaves the setting alone, so anti-aliasing is still 1 afterwards.
  texture->SetAntiAliasing(3);
  EXPECT_TRUE(capture.Contains("Invalid antiAliasing value (must be 1, 2, 4 or 8)"));
  EXPECT_EQ(texture->GetAntiAliasing(), 1);
  texture->SetDepthFormat(3);
  EXPECT_TRUE(capture.Contains("Invalid DepthBufferFormat!"));
  texture->SetColorFormat(22);
  EXPECT_TRUE(capture.Contains("Invalid RenderTextureFormat!"));
  // The default format is turned into a real one when it is set, so the getter does not return the
  // placeholder.
  texture->SetColorFormat(kRTFormatDefault);
  EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGBA8) << "the null device's default";

  ASSERT_TRUE(texture->Create());
  capture.Clear();
  // The value is invalid and the texture already exists, so either check could refuse it. The
  // expected message fixes which one runs first.
  texture->SetAntiAliasing(3);
  EXPECT_TRUE(capture.Contains("Invalid antiAliasing value")) << "the value test comes first";
  // These values are valid, so the refusals come from the texture already being created. The old
  // width and sample count have to survive.
  texture->SetWidth(32);
  texture->SetAntiAliasing(2);
  texture->SetDimension(kTextureDimensionCube);
  EXPECT_TRUE(capture.Contains("Setting width of already created render texture is not supported!"));
  EXPECT_TRUE(capture.Contains("Setting anti-aliasing of already created render texture is not supported!"));
  EXPECT_TRUE(capture.Contains("Setting dimension of already created render texture is not supported!"));
  EXPECT_EQ(texture->GetWidth(), 64);
  EXPECT_EQ(texture->GetAntiAliasing(), 1);
}

TEST_F(RenderTextureTest, ActiveTargetBindsTexturesAndTheBackBuffer) {
  RenderTexture* texture = Make(128, 64);
  texture->OnLoadComplete(kLoadCompleteAfterCreation);  // joins the list of loaded textures
  // Mip 3 is requested from a texture without mips. Honouring it would give a 16x8 viewport, but
  // the request falls back to mip 0 and the full 128x64.
  ASSERT_TRUE(RenderTexture::SetActive(texture, 3));
  EXPECT_TRUE(texture->IsCreated()) << "created on demand";
  EXPECT_EQ(RenderTexture::GetActive(0), texture);
  EXPECT_EQ(device.GetBoundColorSurface(0), texture->GetColorSurface());
  EXPECT_EQ(device.GetViewport(), (RectInt{0, 0, 128, 64})) << "no mips: mip 0";
  // Rendering into a texture flips the projection here because the fixture leaves
  // noRenderTargetFlipNeeded off. Going back to the screen removes the flip.
  EXPECT_TRUE(device.GetProjectionFlipY());
  ASSERT_NE(GetRenderSurfaceMap(), nullptr);
  EXPECT_EQ(GetRenderSurfaceMap()->Size(), 2u) << "colour and depth surfaces, owned by the texture side";

  // A null texture selects the back buffer, and the mip number passed with it has no effect on
  // that.
  ASSERT_TRUE(RenderTexture::SetActive(nullptr, 5));
  EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
  EXPECT_EQ(device.GetBoundColorSurface(0), device.GetScreenColorSurface());
  EXPECT_FALSE(device.GetProjectionFlipY());

  // Releasing the active texture falls back to the back buffer first.
  RenderTexture::SetActive(texture);
  LogCapture capture;
  // The texture is still bound, so Release has to rebind the screen before its surfaces go away.
  // It also logs a message, because the caller's active target changes.
  texture->Release();
  EXPECT_TRUE(capture.Contains("Releasing render texture that is set to be RenderTexture.active!"));
  EXPECT_EQ(device.GetBoundColorSurface(0), device.GetScreenColorSurface());
  EXPECT_FALSE(texture->IsCreated());
  // Both surfaces registered earlier have to leave the map, or it would keep entries for released
  // surfaces.
  EXPECT_EQ(GetRenderSurfaceMap()->Size(), 0u);

  // After releasing everything, making a texture active recreates it.
  ASSERT_TRUE(texture->Create());
  // Reaches the texture through the list that OnLoadComplete put it in. The object itself survives
  // and only its device resources go, so SetActive can create them again.
  RenderTexture::ReleaseAll();
  EXPECT_FALSE(texture->IsCreated());
  ASSERT_TRUE(RenderTexture::SetActive(texture));
  EXPECT_TRUE(texture->IsCreated());
}

TEST_F(RenderTextureTest, MultisampledTexturesResolveWhenUnboundAndVolumesAreRefused) {
  RenderTexture* msaa = Make(64, 64);
  msaa->SetAntiAliasing(8);
  RenderTexture* other = Make(64, 64);
  ASSERT_TRUE(RenderTexture::SetActive(msaa));
  // Binding the same texture again would not unbind it, so this flag is what asks for the resolve.
  // The count of 1 also shows that the first SetActive resolved nothing.
  ASSERT_TRUE(RenderTexture::SetActive(msaa, 0, -1, kActiveForceResolve));
  EXPECT_EQ(device.resolves, 1) << "flag 2 resolves a texture that stays bound";
  ASSERT_TRUE(RenderTexture::SetActive(other));
  EXPECT_EQ(device.resolves, 2);

  // Volume support is switched on so that the refusal comes from SetActive and not from a missing
  // capability.
  GetGpuCapabilities().has3DTextures = GetGpuCapabilities().hasRenderTo3D = true;
  RenderTexture* volume = Make(16, 16);
  volume->SetDimension(kTextureDimension3D);
  LogCapture capture;
  EXPECT_FALSE(RenderTexture::SetActive(volume));
  // The second attempt is refused as well but adds no message, as the text is logged once.
  EXPECT_FALSE(RenderTexture::SetActive(volume));
  EXPECT_EQ(capture.Count("3D RenderTexture cannot be set as active render target"), 1u);
  EXPECT_EQ(RenderTexture::GetActive(0), other) << "the previous target stays bound";
  // Empties the record of messages already logged once, so a later test that expects this one can
  // see it again.
  ClearLogOnceSet();
}

TEST_F(RenderTextureTest, OnlyTheSettingsAreStoredDepthFormatBeforeColourFormat) {
  ByteStreamWriter w;
  // A zero length, which stands for an empty name.
  w.I32(0);                         // "m_Name"
  w.I32(128), w.I32(64), w.I32(2);  // width, height, anti-aliasing
  w.I32(kDepthFormat16), w.I32(kRTFormatRGBAHalf);
  w.U8(1), w.U8(0), w.U8(1);  // mip map, generate mips, sRGB
  // The three one-byte flags are padded to a multiple of four before the next 32-bit value.
  // Without the padding, the sampling settings would be read from the wrong offset.
  w.Align4();
  w.I32(2), w.I32(4), w.F32(0.5f), w.I32(1);  // sampling settings
  const std::vector<uint8_t> bytes = w.Bytes();
  SerializedByteBuffer buffer(kMemTempAlloc);
  for (uint8_t b : bytes) buffer.push_back(b);
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer read(0);
  // The cache is given the exact byte range before reading starts, and End closes it before the
  // buffer goes out of scope.
  read.GetCache().Init(&reader, 0, buffer.size());
  RenderTexture* texture = MakeObject<RenderTexture>();
  texture->TransferRead(read);
  read.GetCache().End();
  EXPECT_EQ(texture->GetWidth(), 128);
  EXPECT_EQ(texture->GetHeight(), 64);
  EXPECT_EQ(texture->GetAntiAliasing(), 2);
  EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat16);
  EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGBAHalf);
  EXPECT_TRUE(texture->GetMipMap());
  EXPECT_FALSE(texture->GetAutoMipGeneration());
  EXPECT_TRUE(texture->GetSrgbReadWrite());
  EXPECT_EQ(texture->GetSettings().aniso, 4);
  // The dimension is missing from the stream, so the texture keeps the 2D value it was constructed
  // with.
  EXPECT_EQ(texture->GetDimension(), kTextureDimension2D) << "not stored";

  SerializedByteBuffer out(kMemTempAlloc);
  MemoryCacheWriter writer(out);
  BinaryWriteTransfer write(0);
  write.GetCache().Init(&writer);
  texture->TransferWrite(write);
  write.GetCache().End();
  // Writing has to reproduce the input byte for byte, which checks field order, padding and the
  // absence of extra fields in one comparison.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), bytes);
}

TEST_F(RenderTextureTest, CopyFromScreenOfAnEmptyTextureDoesNothing) {
  RenderTexture* empty = Make(0, 0);
  LogCapture capture;
  // Negative offsets and an empty target together: the call has to return before it creates the
  // texture.
  empty->CopyFromScreen(-4, -4, 16, 16);
  EXPECT_FALSE(empty->IsCreated());
}

// --- the temporary pool --------------------------------------------------------------------------

class TempPoolTest : public RenderTextureTest {
 protected:
  // Dereferences the global pointer directly, so it may only be called while a pool exists.
  TempRenderTexturePool& Pool() { return *GetTemporaryRenderTexturePool(); }
  // Depth and colour format are fixed, so whether a free texture matches depends on the size,
  // flags, read-write mode and sample count a test passes.
  RenderTexture* Acquire(int32_t width, int32_t height, uint32_t flags = 0, int32_t readWrite = 0,
                         int32_t antiAliasing = 1) {
    return Pool().Acquire(width, height, kDepthFormatStencil, kRTFormatRGBA8, flags, readWrite, antiAliasing);
  }
  // Looks the object up by instance ID, because a pointer to a destroyed texture could not be used
  // for the question.
  static bool Alive(int32_t id) { return InstanceIDToObjectIfLive(id) != nullptr; }
};

TEST_F(TempPoolTest, LivesBetweenCreateAndDestroy) {
  // SetUp has already made a pool, so the test removes that one first to see the state without
  // any.
  DestroyTemporaryRenderTexturePool();
  EXPECT_EQ(GetTemporaryRenderTexturePool(), nullptr);
  CreateTemporaryRenderTexturePool();
  ASSERT_NE(GetTemporaryRenderTexturePool(), nullptr);
  RenderTexture* texture = Acquire(16, 16);
  Pool().Release(texture);
  EXPECT_EQ(Pool().GetFreeCount(), 1);
  DestroyTemporaryRenderTexturePool();  // frees the entries: the leak checker of ASan watches
  EXPECT_EQ(GetTemporaryRenderTexturePool(), nullptr);
  // Destroying the pool leaves the texture object alive, so the test has to destroy it itself.
  DestroyObject(texture);
  CreateTemporaryRenderTexturePool();
}

TEST_F(TempPoolTest, ReleasedTexturesComeBackWithClampAndNoAnisotropy) {
  RenderTexture* first = Acquire(256, 256);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName(), "TempBuffer 1 256x256");
  EXPECT_EQ(first->GetHideFlags(), 61u);
  EXPECT_LT(first->GetInstanceID(), 0);
  EXPECT_TRUE(first->IsCreated());
  // Stands in for a user who changes the sampling settings. Acquire has to reset them, or the next
  // user would inherit this one's choices.
  first->SetWrapMode(0);
  first->SetAnisoLevel(9);
  Pool().Release(first);
  RenderTexture* again = Acquire(256, 256);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->GetSettings().wrapMode, 1);
  EXPECT_EQ(again->GetSettings().aniso, 0);
  // The count covers textures ever created and not requests, so reuse leaves it at 1. The number
  // in the texture's name follows it.
  EXPECT_EQ(Pool().GetCreatedCount(), 1);

  // The first texture is in use again, so this request cannot share it and a second one is made.
  RenderTexture* second = Acquire(256, 256, kTempRenderTextureContentsNotNeeded);
  EXPECT_NE(second, first);
  EXPECT_STREQ(second->GetName(), "TempBuffer 2 256x256");
  EXPECT_FALSE(second->IsCreated()) << "contents not needed: not created yet";
  Pool().ReleaseAll();
  EXPECT_EQ(Pool().GetInUseCount(), 0);
}

TEST_F(TempPoolTest, InvalidRequestsReturnNone) {
  EXPECT_EQ(Acquire(64, 64, 0, 0, 3), nullptr);
  // A cube needs equal sides that are a power of two: 64x32 breaks the first rule and 48x48 the
  // second. A cube also cannot take its size from the camera, so 0x0 is refused.
  EXPECT_EQ(Acquire(64, 32, kTempRenderTextureCube), nullptr);
  EXPECT_EQ(Acquire(48, 48, kTempRenderTextureCube), nullptr);
  EXPECT_EQ(Acquire(0, 0, kTempRenderTextureCube), nullptr);
  EXPECT_EQ(Acquire(0, 0), nullptr) << "no current camera";
  // Refused requests must not use up a creation number.
  EXPECT_EQ(Pool().GetCreatedCount(), 0);
  RenderTexture* cube = Acquire(64, 64, kTempRenderTextureCube);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetDimension(), kTextureDimensionCube);
  Pool().ReleaseAll();
}

TEST_F(TempPoolTest, SizesBelowOneComeFromTheCurrentCamera) {
  RenderingTestServices services;
  // The camera's size comes from these test services, so they are filled in before the camera is
  // created and asked.
  services.camera.screenWidth = 1024;
  services.camera.screenHeight = 768;
  StartCameraListManager();
  // The component names are a variable argument list that ends with nullptr.
  GameObject* holder = MakeGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
  ASSERT_NE(holder, nullptr);
  Camera* camera = static_cast<Camera*>(holder->QueryComponentExactClass(kCameraClassID));
  ASSERT_NE(camera, nullptr);
  GetCameraListManager()->SetCurrentCamera(camera);
  // A size below 1 is relative to the camera: -2 means half the screen width, 1024 / 2 = 512, and
  // 0 means the full height, 768.
  RenderTexture* texture = Acquire(-2, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 512);
  EXPECT_EQ(texture->GetHeight(), 768);
  Pool().ReleaseAll();
  // The manager must not keep pointing at the camera, so the current camera is cleared before its
  // object is destroyed, and the manager stops last.
  GetCameraListManager()->SetCurrentCamera(nullptr);
  DestroyObjectChecked(holder, 0);
  StopCameraListManager();
}

TEST_F(TempPoolTest, ReleasingTwiceIsRefused) {
  RenderTexture* texture = Acquire(32, 32);
  Pool().Release(texture);
  LogCapture capture;
  Pool().Release(texture);
  // Releasing null is ignored without a message, so the count below stays at 1 for the double
  // release alone.
  Pool().Release(nullptr);
  EXPECT_EQ(capture.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"), 1u);
  EXPECT_EQ(Pool().GetFreeCount(), 1);
}

TEST_F(TempPoolTest, FreeTexturesAgeOutAfterFifteenPasses) {
  RenderTexture* kept = Acquire(32, 32);
  RenderTexture* freed = Acquire(32, 32);
  // The IDs are read while both objects are certainly alive, since one of them is destroyed
  // further down.
  const int32_t keptID = kept->GetInstanceID(), freedID = freed->GetInstanceID();
  Pool().Release(freed);
  // A free texture grows one pass older per Update and goes once its age exceeds the limit. After
  // 15 passes the age equals 15 and the texture stays, and the next pass makes it 16.
  for (int pass = 0; pass < 15; ++pass) Pool().Update(15);
  EXPECT_TRUE(Alive(freedID)) << "survives 15 passes";
  Pool().Update(15);
  EXPECT_FALSE(Alive(freedID)) << "the 16th destroys it";
  EXPECT_EQ(Pool().GetFreeCount(), 0);

  // Before a scene load every free texture goes; the ones in use stay.
  RenderTexture* another = Acquire(32, 32);
  const int32_t anotherID = another->GetInstanceID();
  Pool().Release(another);
  // With a limit of 0 a single pass is enough, even for a texture released a moment ago. The
  // texture in use has seen 17 passes by then and is still kept.
  UpdateTemporaryRenderTexturePool(0);
  EXPECT_FALSE(Alive(anotherID));
  EXPECT_TRUE(Alive(keptID));
  Pool().ReleaseAll();
  EXPECT_FALSE(Alive(keptID));
}

TEST_F(TempPoolTest, TheOldestMatchingTextureIsReusedFirst) {
  RenderTexture* a = Acquire(32, 32);
  RenderTexture* b = Acquire(32, 32);
  Pool().Update(15);
  Pool().Update(15);
  Pool().Update(15);
  // Released first, so a has been free for two passes when b is released and b for none. Both ages
  // stay far below the limit of 15, so only the order of reuse is tested.
  Pool().Release(a);
  Pool().Update(15);
  Pool().Update(15);
  Pool().Release(b);
  // Asking twice gives a and then b. A pool that preferred the newest free texture would return
  // them the other way round.
  EXPECT_EQ(Acquire(32, 32), a);
  EXPECT_EQ(Acquire(32, 32), b);
  Pool().ReleaseAll();
}

TEST_F(TempPoolTest, SrgbRequestsInGammaSpaceReuseTheirTextures) {
  // A precondition: in another colour space the texture could store sRGB and the checks below
  // would not apply.
  ASSERT_EQ(GetActiveColorSpace(), kGammaColorSpace);
  RenderTexture* first = Acquire(32, 32, 0, kTempReadWriteSRGB);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->GetSrgbReadWrite()) << "gamma space stores no sRGB";
  Pool().Release(first);
  // If the raw request were compared with the stored flag, sRGB would never equal the false kept
  // in the texture, and each call would create another one.
  EXPECT_EQ(Acquire(32, 32, 0, kTempReadWriteSRGB), first) << "matched on what it stores";
  EXPECT_EQ(Pool().GetCreatedCount(), 1);
  Pool().ReleaseAll();
}

// --- shared drawing and binding ------------------------------------------------------------------

/// A clear shader that records the passes it applies.
class RecordingClearShader : public ClearShader {
 public:
  int32_t GetActivePassCount() const override { return passCount; }
  // Returning true lets the caller go on and draw the quad. The null inputs suffice because the
  // recording device ignores them.
  bool ApplyPass(GfxDevice&, int32_t pass, const ShaderPropertySheet*, const VertexInputAssignment*& inputs) override {
    passes.push_back(pass);
    inputs = nullptr;
    return true;
  }
  // Eight passes cover the combinations of three clear flags, and the flags themselves pick the
  // pass: clearing with 7 applies pass 7.
  int32_t passCount = 8;
  std::vector<int32_t> passes;
};

class GraphicsHelperTest : public RenderTextureTest {
 protected:
  void SetUp() override {
    RenderTextureTest::SetUp();
    SetClearShader(&shader);
    // A target of 800x600 is what decides whether a viewport counts as full or partial in these
    // tests.
    device.targetWidth = 800;
    device.targetHeight = 600;
  }
  void TearDown() override {
    // The shader is a member of the fixture, so the global pointer is cleared before the rest is
    // taken down.
    SetClearShader(nullptr);
    RenderTextureTest::TearDown();
  }
  RecordingClearShader shader;
};

TEST_F(GraphicsHelperTest, PartialViewportsClearWithTheQuadUnlessTheDeviceHonoursThem) {
  const ColorRGBAf color(1, 0, 0, 1);
  device.SetViewport(RectInt{0, 0, 800, 600});
  GraphicsHelperClear(7, color, 1.0f, 0, nullptr);
  EXPECT_EQ(device.clears, (std::vector<int32_t>{7}));
  EXPECT_TRUE(shader.passes.empty());

  device.SetViewport(RectInt{0, 0, 400, 600});
  GraphicsHelperClear(7, color, 1.0f, 0, nullptr);
  // The size is still 1, so the quad replaced the device clear and did not follow one.
  EXPECT_EQ(device.clears.size(), 1u);
  EXPECT_EQ(shader.passes, (std::vector<int32_t>{7}));
  // The unit square's corners start at the origin, go up the left side first, and all lie at z =
  // -100.
  EXPECT_EQ(device.immediate,
            (std::vector<std::string>{"begin 2", "v 0 0 -100", "v 0 1 -100", "v 1 1 -100", "v 1 0 -100", "end"}));
  EXPECT_FALSE(device.GetWireframe());

  // The viewport is still the left half, so the capability alone sends this clear to the device.
  GetGpuCapabilities().hasViewportClear = true;
  GraphicsHelperClear(3, color, 1.0f, 0, nullptr);
  EXPECT_EQ(device.clears, (std::vector<int32_t>{7, 3}));

  // A clear shader without 8 passes makes the quad clear do nothing.
  shader.passCount = 7;
  device.immediate.clear();
  ClearTargetWithQuad(1, color, nullptr);
  EXPECT_TRUE(device.immediate.empty());
  // The one recorded pass is from the half-viewport clear above, so no pass was applied this time.
  EXPECT_EQ(shader.passes.size(), 1u);
}

TEST_F(GraphicsHelperTest, TexturedQuadsPutTheVExtentAtTheBottomWhenFlipped) {
  // The extents are 1.0 in u and 0.5 in v. Flipped, the bottom corners at y = 0 get v = 0.5 and
  // the top ones get 0.
  DrawTexturedQuad(device, nullptr, true, 1.0f, 0.5f);
  EXPECT_EQ(device.immediate, (std::vector<std::string>{"begin 2", "uv 0 5", "v 0 0 0", "uv 0 0", "v 0 1 0", "uv 10 0",
                                                        "v 1 1 0", "uv 10 5", "v 1 0 0", "end"}));
  device.immediate.clear();
  DrawTexturedQuad(device, nullptr, false, 1.0f, 0.5f);
  // Entry 1 is the bottom-left corner's coordinate and entry 3 the top-left one's. Unflipped, the
  // two v values change places.
  EXPECT_EQ(device.immediate[1], "uv 0 0");
  EXPECT_EQ(device.immediate[3], "uv 0 5");
}

TEST_F(GraphicsHelperTest, SurfaceBindingTakesOverPendingActions) {
  RenderTexture* texture = Make(64, 64);
  ASSERT_TRUE(texture->Create());
  RenderSurfaceBase* color = texture->GetColorSurface();
  // Nonzero actions stand for requests left on the surface. Binding uses them up and resets both
  // to 0, so they cannot apply a second time at a later bind.
  color->loadAction = 2;
  color->storeAction = 1;
  // An unusual rectangle, so a viewport set by the binding call would be noticed.
  device.SetViewport(RectInt{1, 2, 3, 4});
  BindRenderTargetsFromSurfaces(device, 1, &color, texture->GetDepthSurface(), 0, -1, 0);
  EXPECT_EQ(device.GetBoundColorSurface(0), color);
  EXPECT_EQ(color->loadAction, 0);
  EXPECT_EQ(color->storeAction, 0);
  EXPECT_EQ(device.GetViewport(), (RectInt{1, 2, 3, 4})) << "no viewport is set";
  RenderTexture::SetActive(nullptr);
}

// --- the global-illumination record --------------------------------------------------------------

TEST(GISettings, DefaultsAndTheRealTimeTest) {
  const GISettings fresh;
  EXPECT_TRUE(fresh.IsRealtimeGIEnabled());
  EXPECT_EQ(fresh.m_BounceScale, 1.0f);
  EXPECT_EQ(fresh.m_IndirectOutputScale, 1.0f);
  EXPECT_EQ(fresh.m_AlbedoBoost, 1.0f);
  EXPECT_EQ(fresh.m_TemporalCoherenceThreshold, 1.0f);
  EXPECT_TRUE(fresh.m_EnableBakedLightmaps);
  EXPECT_EQ(GISettings(nullptr).m_EnvironmentLightingMode, 0);
  struct Case {
    bool realtime, baked;
    int32_t mode;
    bool enabled;
  };
  // Real-time lightmaps have to be on. Even then, baked lightmaps together with mode 1 switch the
  // result off, as the first case shows, while mode 1 without baked lightmaps leaves it on.
  const Case cases[] = {{true, true, 1, false},
                        {true, false, 1, true},
                        {true, false, 0, true},
                        {false, false, 0, false},
                        {false, true, 0, false}};
  for (const Case& c : cases) {
    GISettings settings;
    settings.m_EnableRealtimeLightmaps = c.realtime;
    settings.m_EnableBakedLightmaps = c.baked;
    settings.m_EnvironmentLightingMode = c.mode;
    EXPECT_EQ(settings.IsRealtimeGIEnabled(), c.enabled) << c.realtime << c.baked << c.mode;
  }
  // Without a manager the lookup gives null, so callers have to check the pointer before reading
  // settings from it.
  EXPECT_EQ(GetLightmapSettingsRecord(), nullptr) << "no lightmap settings manager";
}

}  // namespace
