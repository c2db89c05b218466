// GI output textures: the GI texture and cubemap settings, the updaters the atlased systems
// hand the kit, what committing marks, and the atlas use count of a system's outputs.

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GI/GIOutputTextures.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

class GITextureTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    SetMainGfxDevice(&device);
  }
  void TearDown() override {
    HierarchyTest::TearDown();
    SetMainGfxDevice(nullptr);
  }
  GfxDeviceNull device;
};

TEST_F(GITextureTest, GITexturesTakeTheirTypesFilterLightmapFormatAndColourSpace) {
  const struct {
    int32_t type;
    int32_t filter;
    int32_t lightmapFormat;
    int32_t colorSpace;
  } cases[] = {{7, 0, 0, 1}, {3, 1, 2, 0}, {2, 0, 2, 0}, {4, 1, 0, 1}, {0, 0, 0, 1}};
  for (const auto& c : cases) {
    Texture2D* texture = CreateGITexture(8, 4, c.type, "Velto GI SystemTex RGBM");
    ASSERT_NE(texture, nullptr) << c.type;
    EXPECT_EQ(texture->GetSettings().filterMode, c.filter) << c.type;
    EXPECT_EQ(texture->GetLightmapFormat(), c.lightmapFormat) << c.type;
    EXPECT_EQ(texture->GetColorSpace(), c.colorSpace) << c.type;
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetTextureFormat(), 4);
    EXPECT_STREQ(texture->GetName(), "Velto GI SystemTex RGBM");
    const auto& pixels = texture->GetSharedData()->pixels;
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0);
    DestroyObject(texture);
  }
  Cubemap* cube = CreateGICubemap(4, true);
  ASSERT_NE(cube, nullptr);
  EXPECT_STREQ(cube->GetName(), "Velto GI cubemap");
  EXPECT_EQ(cube->GetSettings().filterMode, 2);
  EXPECT_EQ(cube->GetLightmapFormat(), 2);
  DestroyObject(cube);
}

/// An atlas double: one 8 x 8 RGBA8 buffer, the system at (2, 4), counting like the manager.
class AtlasDouble : public IAtlasOutputSource {
 public:
  void* AcquireAtlasOutput(const Hash128&, AtlasRecord*& out, int32_t) override {
    out = &record;
    if (++acquired > 1) record.useCount.fetch_add(1);
    return pixels.data() + 4 * 32 + 2 * 4;
  }
  int32_t GetAtlasRowBytes(const Hash128&) override { return 32; }
  std::vector<uint8_t> pixels = std::vector<uint8_t>(8 * 8 * 4, 0);
  AtlasRecord record;
  int acquired = 0;
};

class AtlasedSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    const auto fixture = gidata::MakeSystemFixture(40);
    MemoryGeoStream ws(gidata::EncodeSystemFile(fixture, gidata::Kind::kInputWorkspace));
    MemoryGeoStream cs(gidata::EncodeSystemFile(fixture, gidata::Kind::kSystemCore));
    workspace = Enlighten::ReadInputWorkspace(ws, ~0u);
    core = Enlighten::ReadRadSystemCore(cs, 4);
    properties.id = Geo::GeoGuid{4, 2};
    properties.core = core;
    properties.workspace = workspace;
  }
  void TearDown() override {
    Enlighten::ReleaseInputWorkspace(workspace);
    Enlighten::ReleaseRadSystemCore(core);
    EXPECT_EQ(allocator.GetLiveCount(), 0);
    Geo::SetMemoryAllocator(previous);
  }
  AtlasedSystem* Make(IAtlasOutputSource* source) {
    return Geo::GeoNew<AtlasedSystem>(kAtlasedSystemLabel, properties, source);
  }
  Geo::AnsiAllocator allocator;
  Geo::IGeoMemory* previous = nullptr;
  Enlighten::InputWorkspace* workspace = nullptr;
  Enlighten::RadSystemCore* core = nullptr;
  Enlighten::SystemProperties properties;
};

TEST_F(AtlasedSystemTest, OutputsPointIntoTheAtlasAndCountAsItsUsers) {
  AtlasDouble atlas;
  AtlasedSystem* system = Make(&atlas);
  auto* texture = system->CreateOutputTexture(0, 0);
  ASSERT_NE(texture, nullptr);
  auto* updater = static_cast<VeltoGPUTextureUpdater*>(texture->GetUpdater());
  EXPECT_EQ(updater->GetTextureData(), atlas.pixels.data() + 4 * 32 + 8);
  EXPECT_EQ(updater->GetRowPitch(), 32);
  EXPECT_EQ(updater->GetWidth(), 4);
  EXPECT_EQ(updater->GetTextureFormat(), 4);  // the atlas textures' own byte order
  EXPECT_TRUE(updater->HasKind(0));
  EXPECT_FALSE(updater->HasKind(1));
  EXPECT_EQ(updater->GetPendingUpdateCount(), 0);
  EXPECT_TRUE(updater->IsReady());
  EXPECT_EQ(system->GetAtlasRecord(), &atlas.record);
  system->CreateOutputTexture(1, 1);
  EXPECT_EQ(atlas.record.useCount.load(), 2);
  EXPECT_EQ(allocator.GetLiveCount("VeltoGPUTexture"), 2);
  system->Release();
  EXPECT_EQ(atlas.record.useCount.load(), 0);
}

TEST_F(AtlasedSystemTest, CommitMarksAtlasTextureOneForOutputOneAndZeroForTheRest) {
  AtlasDouble atlas;
  AtlasedSystem* system = Make(&atlas);
  system->CreateOutputTexture(0, 0);
  const struct {
    int32_t output;
    int32_t atlasTexture;
  } cases[] = {{1, 1}, {3, 0}, {0, 0}, {4, 0}, {2, 0}};
  for (const auto& c : cases) {
    atlas.record.updated[0] = atlas.record.updated[1] = atlas.record.updated[2] = 0;
    system->SetOutputUpdated(c.output, true);
    system->CommitUpdatedOutputs();
    EXPECT_EQ(atlas.record.updated[c.atlasTexture].load(), 1) << c.output;
    EXPECT_EQ(atlas.record.updated[1 - c.atlasTexture].load(), 0) << c.output;
    EXPECT_EQ(atlas.record.updated[2].load(), 0);
    EXPECT_FALSE(system->IsOutputUpdated(c.output));
  }
  system->Release();
}

TEST_F(AtlasedSystemTest, SystemWithoutOutputsOrAtlasLeavesTheUseCountAlone) {
  AtlasDouble atlas;
  AtlasedSystem* untouched = Make(&atlas);
  untouched->Release();
  EXPECT_EQ(atlas.record.useCount.load(), 1);
  // No atlas source: the output is missing.
  AtlasedSystem* alone = Make(nullptr);
  EXPECT_EQ(alone->CreateOutputTexture(0, 0), nullptr);
  alone->Release();
  EXPECT_EQ(CreateVeltoGPUTexture(nullptr), nullptr);
  VeltoGPUTextureAllocator textures;
  EXPECT_EQ(textures.CreateDynamicCubemap(16), nullptr);
  EXPECT_EQ(textures.CreateTexture2D(4, 4, 0), nullptr);
}

}  // namespace
