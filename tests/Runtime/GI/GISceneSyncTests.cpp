// The GI runtime manager over a scene: the load pass against a scene mapping of two systems in
// one atlas and a probe set, the atlas records and realtime lightmap table, the frame update
// (busy kit, albedo uploads), lights and their hashes, the environment inputs, the meta-pass
// post-processing and the overlay size.
//
// Sections: the scene's systems, atlases and probes; lights; environment; meta pass and overlays.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIChangeHashes.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GITexturePreview.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/GI/GIModuleTest.h"
#include "tests/Runtime/GI/GITestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"
#include "tools/GIDataWriter/GIDataWriter.h"

namespace {

constexpr int32_t kAtlasSize = 16;

// --- the scene's systems, atlases and probes -----------------------------------------------------

/// Two systems of 6 x 5 texels in one atlas (offsets 0, 0 and 8, 0), a probe set of 4 probes
/// starting at probe 2 of 6, their data written by the fixture writer.
class GISceneTest : public GIModuleTest {
 protected:
  void SetUp() override {
    GIModuleTest::SetUp();
    InitializeLightManager();
    folder = ProcessTempDir() + "/gi-scene";
    std::filesystem::remove_all(folder);
    for (uint32_t seed = 0; seed < 2; ++seed) {
      systems.push_back(gidata::MakeSystemFixture(seed, 6, 5));
      ASSERT_TRUE(gidata::WriteSystem(folder, systems.back()));
    }
    probeSet = gidata::MakeProbeSetFixture(7, 4);
    ASSERT_TRUE(gidata::WriteProbeSet(folder, probeSet));
  }
  void CleanUpCase() override { SetManagerInSlot(kRenderSettingsSlot, nullptr); }
  void AfterModuleRemade() override { CleanupLightManager(); }
  LightmapSettings* InstallSettings(int32_t systemCount, bool probes) {
    auto* settings = static_cast<LightmapSettings*>(
        CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemManager, kCreateObjectDefault));
    settings->ResetToDefaults();
    settings->m_RuntimeCPUUsage = 100;
    settings->m_GISettings.m_EnableRealtimeLightmaps = true;
    EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = Hash128(0xa71a5, 1);
    atlas.firstSystemId = 0;
    mapping.m_SystemAtlases.push_back(atlas);
    for (int32_t i = 0; i < systemCount; ++i) {
      EnlightenSystemInformation system;
      system.inputSystemHash = ToHash(systems[size_t(i)].id);
      system.radiositySystemHash = system.inputSystemHash;
      system.atlasOffsetX = 8 * i;
      mapping.m_Systems.push_back(system);
    }
    mapping.RebuildRendererLookup();
    if (probes) {
      auto lightProbes = std::make_shared<LightProbes>();
      lightProbes->m_Positions.resize_initialized(6, Vector3f(0, 0, 0));
      lightProbes->m_ProbeSets.push_back(LightProbes::ProbeSet{ToHash(probeSet.id), 2, 0});
      settings->SetLightProbes(lightProbes);
    }
    SetManagerInSlot(kLightmapSettingsSlot, settings);
    return settings;
  }
  RenderSettings* InstallRenderSettings() {
    auto* settings = static_cast<RenderSettings*>(
        CreateObjectFromClassID(kRenderSettingsClassID, 0, kMemManager, kCreateObjectDefault));
    settings->ResetToDefaults();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    return settings;
  }
  /// Two frames: the first creates the outputs and queues a solve, the second uploads it.
  void RunFrames(EnlightenRuntimeManager& manager) {
    manager.Update();
    manager.GetUpdateManager()->WaitForWorker();
    manager.Update();
    manager.GetUpdateManager()->WaitForWorker();
    manager.UploadUpdatedAtlasTextures();
  }
  Light* MakeLight(int32_t type) {
    GameObject* object = MakeGameObjectWithComponents("light", "Transform", "Light", nullptr);
    auto* light = static_cast<Light*>(object->QueryComponentExactClass(kLightClassID));
    light->SetType(type);
    return light;
  }

  std::string folder;
  std::vector<gidata::SystemFixture> systems;
  gidata::ProbeSetFixture probeSet;
};

TEST_F(GISceneTest, LoadPassAddsWhatTheSceneWantsAndAnUnchangedPassChangesNothing) {
  LightmapSettings* settings = InstallSettings(2, true);
  EnlightenRuntimeManager& manager = Create(2);
  LogCapture log;
  manager.UpdateSceneGIData(folder.c_str());
  EXPECT_FALSE(log.Contains("Error") || log.Contains("Failed")) << log.Text();
  // The kit creates the outputs at its next commit: the load pass's table warns of none.
  EXPECT_FALSE(log.Contains("is missing")) << log.Text();
  ASSERT_EQ(manager.GetSystems().size(), 2u);
  ASSERT_EQ(manager.GetProbeSets().size(), 1u);
  EXPECT_EQ(manager.GetProbeOutput().size(), 6u);
  EXPECT_EQ(settings->GetLightProbes()->GetRealtimeProbeOutput().count, 6);
  EXPECT_EQ(manager.GetPendingAlbedoRenders().size(), 2u);
  EXPECT_EQ(manager.GetEnvironmentKey(), Hash128(~uint64_t(0), ~uint64_t(0)));
  const auto before = manager.GetSystems();
  const Enlighten::BaseProbeSet* probeSetBefore = manager.GetProbeSets().begin()->second;
  EXPECT_EQ(probeSetBefore->GetOutput().records, manager.GetProbeOutput()[2].values);
  EXPECT_EQ(probeSetBefore->GetOutput().count, 4);

  manager.UpdateSceneGIData(folder.c_str());
  EXPECT_EQ(manager.GetSystems(), before);
  EXPECT_EQ(manager.GetProbeSets().begin()->second, probeSetBefore);

  // A probe set whose first probe moved is created again over its new place.
  settings->GetLightProbes()->m_ProbeSets[0].firstProbe = 1;
  manager.UpdateSceneGIData(folder.c_str());
  ASSERT_EQ(manager.GetProbeSets().size(), 1u);
  EXPECT_EQ(manager.GetProbeSets().begin()->second->GetOutput().records, manager.GetProbeOutput()[1].values);
  // The workers print as they start: joined before the capture ends.
  DestroyEnlightenRuntimeManager();
}

TEST_F(GISceneTest, LightProbesReadACopyOfTheProbeOutputTakenFromFinishedSolves) {
  LightmapSettings* settings = InstallSettings(2, true);
  RenderSettings* render = InstallRenderSettings();
  render->m_AmbientMode = kAmbientFlat;
  render->m_AmbientSkyColor = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
  render->m_AmbientIntensity = 1.0f;
  EnlightenRuntimeManager& manager = Create(2);
  manager.UpdateSceneGIData(folder.c_str());
  const LightProbes::RealtimeOutput& read = settings->GetLightProbes()->GetRealtimeProbeOutput();
  ASSERT_EQ(read.count, 6);
  // The kit writes probeOutput on its worker; the probes never point into it.
  EXPECT_EQ(static_cast<const void*>(read.probes), manager.GetPublishedProbeOutput().data());
  EXPECT_NE(static_cast<const void*>(read.probes), manager.GetProbeOutput().data());
  RunFrames(manager);
  // The second frame's copy is skipped when the solve it queued already holds the outputs; with
  // the worker idle the next copy is taken.
  manager.PublishProbeOutput();
  const auto& kit = manager.GetProbeOutput();
  const auto& published = manager.GetPublishedProbeOutput();
  ASSERT_EQ(published.size(), kit.size());
  bool lit = false;
  for (size_t i = 0; i < kit.size(); ++i)
    for (int v = 0; v < 12; ++v) {
      EXPECT_EQ(published[i].values[v], kit[i].values[v]) << "probe " << i << " value " << v;
      lit = lit || kit[i].values[v] != 0.0f;
    }
  EXPECT_TRUE(lit) << "the solve wrote the environment into the probe set's records";
  DestroyEnlightenRuntimeManager();
}

TEST_F(GISceneTest, UnloadingTheOnlySceneRemovesEverySystemAndProbeSetAndTheirData) {
  InstallSettings(2, true);
  EnlightenRuntimeManager& manager = Create(1);
  manager.UpdateSceneGIData(folder.c_str());
  ASSERT_EQ(manager.GetDataStore().GetSystemRecordCount(), 2u);
  InstallSettings(0, false);
  manager.UpdateSceneGIData("");
  EXPECT_TRUE(manager.GetSystems().empty());
  EXPECT_TRUE(manager.GetProbeSets().empty());
  EXPECT_EQ(manager.GetDataStore().GetSystemRecordCount(), 0u);
  EXPECT_EQ(manager.GetDataStore().GetProbeSetRecordCount(), 0u);
  EXPECT_EQ(manager.GetProbeOutput().size(), 0u);
}

TEST_F(GISceneTest, TwoSystemsShareOneAtlasRecordAndTheTableBindsItsTextures) {
  LightmapSettings* settings = InstallSettings(2, false);
  EnlightenRuntimeManager& manager = Create(2);
  manager.UpdateSceneGIData(folder.c_str());
  RunFrames(manager);
  ASSERT_EQ(manager.GetAtlases().size(), 1u);
  AtlasRecord& record = *manager.GetAtlases().begin()->second;
  EXPECT_EQ(record.useCount.load(), 4);
  for (int32_t id : record.textureIds) EXPECT_NE(id, 0);
  EXPECT_GT(manager.GetOutputVersion(), 0);
  // The table, rebuilt by the frame whose commit created the outputs: atlas textures 0, 1, 2.
  const auto& table = settings->GetRenderData().m_DynamicLightmaps;
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].lightmap, static_cast<Texture2D*>(InstanceIDToObjectIfLive(record.textureIds[0]))->GetTextureId());
  EXPECT_EQ(table[0].directionality,
            static_cast<Texture2D*>(InstanceIDToObjectIfLive(record.textureIds[1]))->GetTextureId());
  EXPECT_EQ(table[0].normal, static_cast<Texture2D*>(InstanceIDToObjectIfLive(record.textureIds[2]))->GetTextureId());
  // The solve wrote system 1's rectangle of atlas texture 0 (opaque texels at offset 8, 0).
  auto* irradiance = static_cast<Texture2D*>(InstanceIDToObjectIfLive(record.textureIds[0]));
  EXPECT_EQ(irradiance->GetSharedData()->pixels[8 * 4 + 3], 255);

  // One system goes: two users left.
  InstallSettings(1, false);
  manager.UpdateSceneGIData(folder.c_str());
  manager.GetUpdateManager()->WaitForWorker();
  EXPECT_EQ(record.useCount.load(), 2);
}

/// Atlas offsets of system 1 that put its 6 x 5 rectangle outside the 16 x 16 atlas.
class GIAtlasOffsetTest : public GISceneTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {};

TEST_P(GIAtlasOffsetTest, RectangleOutsideTheAtlasGivesTheSystemNoOutput) {
  // An offset near the int32 limit used to wrap the rectangle test, so the worker wrote far
  // outside the atlas texture. Such a system gets no output; the other keeps its own.
  LightmapSettings* settings = InstallSettings(2, false);
  settings->GetSceneMapping().m_Systems[1].atlasOffsetX = GetParam().first;
  settings->GetSceneMapping().m_Systems[1].atlasOffsetY = GetParam().second;
  EnlightenRuntimeManager& manager = Create(2);
  manager.UpdateSceneGIData(folder.c_str());
  RunFrames(manager);
  ASSERT_EQ(manager.GetAtlases().size(), 1u);
  EXPECT_EQ(manager.GetAtlases().begin()->second->useCount.load(), 2);
}

INSTANTIATE_TEST_SUITE_P(GISceneTest, GIAtlasOffsetTest,
                         ::testing::Values(std::pair{0x7FFFFFFF, 0}, std::pair{0, 0x7FFFFFFF - 3},
                                           std::pair{0x7FFFFFFF, 0x7FFFFFFF}, std::pair{kAtlasSize - 5, 0}));

TEST_F(GISceneTest, AnAtlasWhoseFirstSystemHasNoOutputBindsBlackWithAWarning) {
  LightmapSettings* settings = InstallSettings(2, false);
  EnlightenRuntimeManager& manager = Create(1);
  LogCapture log;
  manager.UpdateRealtimeLightmapTable();
  EXPECT_TRUE(log.Contains("GI output for inputsystem: " + gidata::HashHex(systems[0].id) + " (" +
                           gidata::HashHex(systems[0].id) + ") is missing."));
  const auto& table = settings->GetRenderData().m_DynamicLightmaps;
  ASSERT_EQ(table.size(), 1u);
  const TextureID black = BuiltinTextures::GetBlackTextureID();
  EXPECT_EQ(table[0].lightmap, black);
  EXPECT_EQ(table[0].directionality, black);
  EXPECT_EQ(table[0].normal, black);
}

TEST_F(GISceneTest, BusyKitSkipsTheFrameAndVanishedAlbedoDataStillRaisesTheVersion) {
  InstallSettings(0, false);
  EnlightenRuntimeManager& manager = Create(1);
  manager.RecreateUpdateManager();
  HLRTManager& kit = *manager.GetUpdateManager();
  kit.WaitForWorker();
  // Hold the outputs so the queued solves cannot finish: the kit is busy with two updates.
  kit.LockOutputs();
  kit.FlushAndCommit();
  kit.FlushAndCommit();
  ASSERT_TRUE(kit.IsBusy());
  manager.Update();
  EXPECT_EQ(manager.GetUpdateCount(), 0u);
  kit.UnlockOutputs();
  kit.WaitForWorker();

  LogCapture log;
  manager.GetPendingAlbedoUploads().push_back(Hash128(5, 5));
  manager.Update();
  EXPECT_TRUE(log.Contains("Failed to issue albedo update."));
  EXPECT_EQ(manager.GetAlbedoVersion(), 1);
  EXPECT_TRUE(manager.GetPendingAlbedoUploads().empty());
  manager.GetUpdateManager()->WaitForWorker();
  manager.Update();  // an empty upload list leaves the version
  EXPECT_EQ(manager.GetAlbedoVersion(), 1);
  DestroyEnlightenRuntimeManager();
}

TEST_F(GISceneTest, SameAtlasTexelsWithOneTwoAndFourWorkers) {
  std::vector<std::vector<uint8_t>> dumps;
  for (int32_t workers : {1, 2, 4}) {
    InstallSettings(2, true);
    EnlightenRuntimeManager& manager = Create(workers);
    manager.UpdateSceneGIData(folder.c_str());
    EXPECT_EQ(manager.GetWorkerThreadCount(), workers);
    RunFrames(manager);
    ASSERT_EQ(manager.GetAtlases().size(), 1u);
    const AtlasRecord& record = *manager.GetAtlases().begin()->second;
    std::vector<uint8_t> dump;
    for (int32_t id : record.textureIds) {
      auto* texture = static_cast<Texture2D*>(InstanceIDToObjectIfLive(id));
      ASSERT_NE(texture, nullptr);
      const auto& pixels = texture->GetSharedData()->pixels;
      dump.insert(dump.end(), pixels.begin(), pixels.end());
    }
    dumps.push_back(dump);
    DestroyEnlightenRuntimeManager();
    EXPECT_EQ(allocator.GetLiveCount(), 0);
    Geo::SetMemoryAllocator(nullptr);
    counting = false;
  }
  EXPECT_TRUE(dumps[0] == dumps[1]);
  EXPECT_TRUE(dumps[0] == dumps[2]);
}

// --- lights --------------------------------------------------------------------------------------

TEST_F(GISceneTest, KitLightRecordsOfSpotPointAndDirectionalLights) {
  float table[16];
  Enlighten::InitialiseLightFalloffTable(table);
  InitializeEnlightenLightFalloffTable(table);
  EXPECT_EQ(table[0], 0.0f);
  EXPECT_NEAR(table[8], 0.390244f, 1e-5f);  // d = 0.25
  EXPECT_EQ(table[15], 1.0f);

  Light* spot = MakeLight(kLightSpot);
  spot->SetSpotAngle(90.0f);
  GIKitLightRecord record;
  ASSERT_TRUE(FillKitLightRecord(Hash128(1, 1), *spot, table, record));
  EXPECT_EQ(record.kind, 0);
  EXPECT_NEAR(record.angle, M_PI / 2, 1e-6);
  EXPECT_NEAR(record.secondAngle, 1.2464, 1e-4);
  EXPECT_EQ(record.falloffTable, table);

  Light* point = MakeLight(kLightPoint);
  point->SetColor(ColorRGBAf{1, 0, 0, 1});
  point->SetIntensity(2.0f);
  ASSERT_TRUE(FillKitLightRecord(Hash128(2, 2), *point, table, record));
  EXPECT_EQ(record.kind, 1);
  EXPECT_NEAR(record.colour.x, 4.59479f, 1e-4f);
  EXPECT_EQ(record.colour.w, 2.0f);
  EXPECT_EQ(record.direction, Vector4f(0, 0, 0, 0));

  Light* sun = MakeLight(kLightDirectional);
  ASSERT_TRUE(FillKitLightRecord(Hash128(3, 3), *sun, table, record));
  EXPECT_EQ(record.kind, 2);
  EXPECT_EQ(record.marker, -1);
  EXPECT_EQ(record.flags[0], 1);
  Light* area = MakeLight(kLightArea);
  EXPECT_FALSE(FillKitLightRecord(Hash128(4, 4), *area, table, record));
}

TEST_F(GISceneTest, MovingADirectionalLightKeepsItsHashButMovingAPointLightDoesNot) {
  for (int32_t type : {kLightDirectional, kLightPoint, kLightSpot}) {
    Light* light = MakeLight(type);
    const Hash128 before = ComputeGILightHash(*light);
    light->GetTransform()->SetPosition(Vector3f(3, 4, 5));
    light->TransformChanged();
    const Hash128 moved = ComputeGILightHash(*light);
    EXPECT_EQ(before == moved, type == kLightDirectional) << type;
    light->GetTransform()->SetLocalEulerAngles(Vector3f(0, 45, 0));
    light->TransformChanged();
    EXPECT_FALSE(ComputeGILightHash(*light) == moved) << type;
    const Hash128 turned = ComputeGILightHash(*light);
    light->SetColor(ColorRGBAf{1, 1, 0.999f, 1});
    EXPECT_FALSE(ComputeGILightHash(*light) == turned) << type;
  }
}

TEST_F(GISceneTest, ChangedLightIsRemovedUnderItsOldHashAndAddedUnderItsNew) {
  InstallSettings(0, false);
  EnlightenRuntimeManager& manager = Create(1);
  manager.RecreateUpdateManager();
  Light* light = MakeLight(kLightPoint);
  manager.UpdateLights();
  ASSERT_EQ(manager.GetLights().size(), 1u);
  const Hash128 first = manager.GetLights().Elements()[0].hash;
  manager.UpdateLights();
  EXPECT_EQ(manager.GetLights().Elements()[0].hash, first);
  light->SetColor(ColorRGBAf{0, 1, 0, 1});
  manager.UpdateLights();
  ASSERT_EQ(manager.GetLights().size(), 1u);
  EXPECT_FALSE(manager.GetLights().Elements()[0].hash == first);
  EXPECT_EQ(manager.GetLights().Elements()[0].instanceId, light->GetInstanceID());
  // Baked-only lights take no part.
  dynamic_array<Light*> lights(kMemTempAlloc);
  light->MakeLightDataUnique().m_Lightmapping = kLightmappingBakedOnly;
  EXPECT_EQ(CollectGILights(lights, 4), 0);
}

// --- environment ---------------------------------------------------------------------------------

TEST_F(GISceneTest, FlatAndThreeColourAmbientFillTheEnvironmentFaces) {
  RenderSettings* render = InstallRenderSettings();
  render->m_AmbientMode = kAmbientFlat;
  render->m_AmbientSkyColor = ColorRGBAf{0.5f, 0.5f, 0.5f, 1.0f};
  render->m_AmbientIntensity = 1.0f;
  std::vector<float> buffer(2 * 2 * 6 * 4, -1.0f);
  ASSERT_TRUE(CaptureEnvironment(2, buffer.data()));
  for (size_t t = 0; t < 24; ++t) {
    EXPECT_NEAR(buffer[t * 4], 0.21404f, 1e-5f);
    EXPECT_EQ(buffer[t * 4 + 3], 1.0f);
  }
  render->m_AmbientMode = kAmbientTrilight;
  render->m_AmbientSkyColor = ColorRGBAf{1, 0, 0, 1};
  render->m_AmbientGroundColor = ColorRGBAf{0, 0, 1, 1};
  render->m_AmbientEquatorColor = ColorRGBAf{0, 1, 0, 1};
  ASSERT_TRUE(CaptureEnvironment(2, buffer.data()));
  auto texel = [&](int face) { return &buffer[size_t(face) * 16]; };
  EXPECT_EQ(texel(2)[0], 1.0f);  // +Y: sky
  EXPECT_EQ(texel(3)[2], 1.0f);  // -Y: ground
  EXPECT_EQ(texel(0)[1], 1.0f);  // sides: equator
  EXPECT_EQ(texel(0)[0], 0.0f);

  // The hash: intensity 0 means no environment; the ground colour alone changes it.
  const Hash128 trilight = ComputeEnvironmentHash();
  EXPECT_FALSE(trilight == Hash128());
  render->m_AmbientGroundColor = ColorRGBAf{0, 0, 0.5f, 1};
  EXPECT_FALSE(ComputeEnvironmentHash() == trilight);
  render->m_AmbientIntensity = 0.0f;
  EXPECT_EQ(ComputeEnvironmentHash(), Hash128());
}

TEST_F(GISceneTest, FrameSendsTheEnvironmentOnceForItsKey) {
  InstallSettings(0, false);
  RenderSettings* render = InstallRenderSettings();
  render->m_AmbientMode = kAmbientFlat;
  EnlightenRuntimeManager& manager = Create(1);
  manager.RecreateUpdateManager();
  manager.UpdateEnvironment();
  EXPECT_EQ(manager.GetEnvironmentKey(), ComputeEnvironmentHash());
  EXPECT_NE(manager.GetEnvironmentBuffer(), nullptr);
  // A skybox that cannot be captured without a device leaves the key unset: tried again.
  auto* material =
      static_cast<Object*>(CreateObjectFromClassID(kMaterialClassID, 0, kMemBaseObject, kCreateObjectDefault));
  render->m_AmbientMode = kAmbientSkybox;
  render->m_SkyboxMaterial.SetInstanceID(material->GetInstanceID());
  const Hash128 flat = manager.GetEnvironmentKey();
  manager.UpdateEnvironment();
  EXPECT_EQ(manager.GetEnvironmentKey(), flat);
  DestroyObject(material);
}

// --- meta pass and overlays ----------------------------------------------------------------------

TEST(GIMetaPass, DilationFillsHolesByAlphaWeightedMeanWithinCharts) {
  // Red, hole, blue in a row of three.
  const uint8_t image[12] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255};
  uint8_t out[12] = {};
  DilateMetaPassImage(image, out, 3, 1, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 8), (std::vector<uint8_t>{127, 0, 127, 255}));
  // The hole's chart differs from both: it keeps what the target held.
  const uint32_t charts[3] = {1, 2, 3};
  uint8_t kept[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  DilateMetaPassImage(image, kept, 3, 1, charts);
  EXPECT_EQ(kept[4], 9);
  // All transparent stays zero.
  const uint8_t empty[16] = {};
  uint8_t zero[16] = {};
  DilateMetaPassImage(empty, zero, 2, 2, nullptr);
  for (uint8_t byte : zero) EXPECT_EQ(byte, 0);
}

TEST(GIMetaPass, DownsampleHalvesByTruncatedMeanAndEmissionFlagsPickMaterials) {
  uint8_t image[4 * 2 * 4] = {};
  const uint8_t values[4] = {1, 2, 3, 5};
  // Texels (0,0), (1,0), (0,1), (1,1) of the first 2 x 2 block.
  const int positions[4] = {0, 1, 4, 5};
  for (int i = 0; i < 4; ++i) image[positions[i] * 4] = values[i];
  int32_t w = 4, h = 2;
  DownsampleMetaPassImage(image, w, h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(image[0], 2);
  EXPECT_TRUE(MetaPassDrawsEmission(2, 1));
  EXPECT_FALSE(MetaPassDrawsEmission(2, 4));
  EXPECT_FALSE(MetaPassDrawsEmission(2, 6));
  EXPECT_TRUE(MetaPassDrawsEmission(6, 2));
}

TEST_F(GISceneTest, RenderingAlbedoWithoutADeviceLogsAndFails) {
  LogCapture log;
  uint8_t texel[4];
  EXPECT_FALSE(RenderAlbedo(2, 2, nullptr, 0, texel, 1, 1, 1, true, nullptr));
  EXPECT_TRUE(log.Contains("Error: Global Illumination requires a graphics device to render albedo."));
}

TEST(GIOverlay, OverlaySizeFitsTheScreenAtItsScale) {
  const struct {
    int32_t tw, th, sw, sh;
    float scale;
    int32_t w, h;
  } cases[] = {
      {64, 32, 1024, 768, 0.5f, 506, 253}, {64, 32, 1024, 768, 0.0f, 64, 32}, {16, 16, 100, 100, 1.0f, 90, 90}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    ComputeGIOverlaySize(c.tw, c.th, c.sw, c.sh, c.scale, w, h);
    EXPECT_EQ(w, c.w) << c.scale;
    EXPECT_EQ(h, c.h) << c.scale;
  }
}

TEST_F(GISceneTest, PreviewCyclesThroughCandidatesAndDrawsNothingByDefault) {
  LightmapSettings* settings = InstallSettings(1, false);
  EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  for (int i = 0; i < 3; ++i) {
    GameObject* object = MakeGameObjectWithComponents("r", "Transform", "MeshRenderer", nullptr);
    EnlightenRendererInformation info;
    info.renderer.SetInstanceID(object->QueryComponentExactClass(kMeshRendererClassID)->GetInstanceID());
    mapping.m_Renderers.push_back(info);
  }
  mapping.RebuildRendererLookup();
  GITexturePreview preview;
  UpdateGITexturePreviewIfDue(preview);
  EXPECT_EQ(preview.texture, nullptr);
  preview.selectionIndex = 2;
  preview.CycleSelection(1);
  EXPECT_EQ(preview.selectionIndex, 0);
  EXPECT_EQ(preview.rendererId, mapping.m_Renderers[0].renderer.GetInstanceID());
  EXPECT_EQ(preview.systemId, ToHash(systems[0].id));
}

}  // namespace
