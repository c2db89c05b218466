// The lightmap settings manager: texture ids and decode values, the light-probe forwards,
// additive loads that merge lightmaps and mappings and rebase renderers, unloads that move
// the remaining indices down, and the serialized form with its older versions.

#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "tests/Runtime/Lighting/LightProbesTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

/// The object's fields as the binary writer stores them.
std::vector<uint8_t> WriteObject(LightmapSettings& settings) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(0);
  transfer.GetCache().Init(&writer);
  settings.Transfer(transfer);
  // The cache must be ended before the buffer is read, and the writer and buffer must outlive it.
  transfer.GetCache().End();
  return TransferTest::ToVector(buffer);
}

// Keeps the calls in the order they came, so a test can compare the whole sequence and also notice
// a call too many.
class RecordingEnlighten : public IEnlighten {
 public:
  void OnSceneLoaded(int32_t handle) override { loaded.push_back(handle); }
  void UpdateSceneGIData(const char* path) override { updates.push_back(path); }
  std::vector<int32_t> loaded;
  std::vector<std::string> updates;
};

// Gives each test a renderer registry and a freshly reset settings manager in the manager slot,
// where the static functions of LightmapSettings and the free getters find it.
class LightmapSettingsTest : public HierarchyTest {
 protected:
  void SetUp() override {
    HierarchyTest::SetUp();
    CreateRendererRegistry();
    current = MakeSettings();
    SetManagerInSlot(kLightmapSettingsSlot, current);
  }
  void TearDown() override {
    // A test may have installed a recorder that lived on its own stack and is gone by now, so the
    // pointer must not stay set.
    SetEnlightenInterface(nullptr);
    SetManagerInSlot(kLightmapSettingsSlot, nullptr);
    HierarchyTest::TearDown();
    // Goes last, in the reverse order of SetUp, so the registry still exists while
    // HierarchyTest::TearDown runs.
    DestroyRendererRegistry();
  }
  // The result is not put in any slot. Tests that make further settings, as the scenes to be
  // merged, destroy them themselves.
  static LightmapSettings* MakeSettings() {
    auto* settings = static_cast<LightmapSettings*>(
        CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemManager, kCreateObjectDefault));
    settings->ResetToDefaults();
    return settings;
  }
  static dynamic_array<LightmapData> Lightmaps(size_t n) {
    dynamic_array<LightmapData> lightmaps;
    lightmaps.resize_initialized(n);
    return lightmaps;
  }
  // Indices count from the first lightmap of the renderer's own scene until a load rebases them.
  // 65535 means no lightmap, and 65534 is reserved as well, so neither may be shifted.
  static Renderer* MakeRenderer(uint16_t baked, uint16_t realtime) {
    GameObject* go = MakeGameObjectWithComponents("R", "Transform", "MeshRenderer", nullptr);
    auto* renderer = static_cast<Renderer*>(go->QueryComponentExactClass(kMeshRendererClassID));
    renderer->SetLightmapIndices(baked, realtime);
    return renderer;
  }

  // The manager in the slot during a test, so a change made through this pointer is seen by
  // GetLightmapRenderData and GetLightmapSettingsRecord.
  LightmapSettings* current = nullptr;
};

TEST_F(LightmapSettingsTest, ResetSerializedFormAndOlderData) {
  LightmapSettings* s = MakeSettings();
  // The mode, CPU usage and environment mode differ from the reset values 1, 25 and 0, so a field
  // that the read leaves out fails its check.
  s->m_LightmapsMode = 2;
  s->m_RuntimeCPUUsage = 50;
  s->m_GISettings.m_EnvironmentLightingMode = 1;
  s->m_GISettings.m_EnableRealtimeLightmaps = false;
  s->m_Lightmaps = Lightmaps(2);
  s->m_Lightmaps[1].m_IndirectLightmap.SetInstanceID(0);
  const std::vector<uint8_t> bytes = WriteObject(*s);
  // Empty mapping (5 counts), probes PPtr 12, lightmaps 4 + 2 x 24, mode 4, GI 22 + 2, CPU 4.
  EXPECT_EQ(bytes.size(), 20u + 12 + 4 + 48 + 4 + 24 + 4);
  LightmapSettings* read = MakeSettings();
  TransferTest::Read(*read, bytes);
  EXPECT_EQ(read->m_LightmapsMode, 2);
  EXPECT_EQ(read->m_RuntimeCPUUsage, 50);
  EXPECT_EQ(read->m_GISettings.m_EnvironmentLightingMode, 1);
  EXPECT_FALSE(read->m_GISettings.m_EnableRealtimeLightmaps);
  EXPECT_EQ(read->m_Lightmaps.size(), 2u);

  // The tree describes the stored fields, and the safe read goes by it instead of assuming the
  // current layout. It carries the current version here, so the upgrade that forces mode 1 on
  // older files must not run.
  const TypeTree tree = TransferTest::BuildTree(*s);
  LightmapSettings* safe = MakeSettings();
  TransferTest::SafeRead(*safe, tree, bytes);
  EXPECT_EQ(safe->m_LightmapsMode, 2) << "a current version keeps its mode";
  EXPECT_EQ(safe->m_GISettings.m_EnvironmentLightingMode, 1);
  EXPECT_EQ(safe->m_Lightmaps.size(), 2u);
  DestroyObjectChecked(safe, 0);

  // The object still holds what it read from the bytes, which shows that the reset changes the
  // scalar settings and keeps the two lightmaps.
  read->ResetToDefaults();
  EXPECT_EQ(read->m_LightmapsMode, 1);
  EXPECT_EQ(read->m_RuntimeCPUUsage, 25);
  EXPECT_EQ(read->m_GISettings.m_EnvironmentLightingMode, 0);
  EXPECT_EQ(read->m_Lightmaps.size(), 2u) << "the reset leaves the arrays alone";
  DestroyObjectChecked(s, 0);
  DestroyObjectChecked(read, 0);
}

// The layout of a version-2 file whose GI record is of version 1 (with "m_DynamicEnv").
struct LegacyGISettings {
  float values[4] = {1, 1, 1, 1};
  bool dynamicEnvironment = false;
  bool baked = true;
  bool realtime = true;
  // The type and field names are part of the test: they end up in the type tree, which the safe
  // read matches against the current class.
  static const char* GetTypeString() { return "GISettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(1);
    transfer.Transfer(values[0], "m_BounceScale");
    transfer.Transfer(values[1], "m_IndirectOutputScale");
    transfer.Transfer(values[2], "m_AlbedoBoost");
    transfer.Transfer(values[3], "m_TemporalCoherenceThreshold");
    transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
    transfer.Transfer(baked, "m_EnableBakedLightmaps");
    transfer.Transfer(realtime, "m_EnableRealtimeLightmaps");
    // Four floats and three one-byte flags make 19 bytes, padded to 20.
    transfer.Align();
  }
};
// Stores just the mode and the GI record, so the read also has to cope with a file that lacks the
// lightmaps, the probes and the scene mapping.
struct LegacyLightmapSettings {
  // Not 1, so the mode 1 expected after the upgrade cannot have come from the file.
  int32_t mode = 2;
  LegacyGISettings gi;
  static const char* GetTypeString() { return "LightmapSettings"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.SetVersion(2);
    transfer.Transfer(mode, "m_LightmapsMode");
    transfer.Transfer(gi, "m_GISettings");
  }
};

TEST_F(LightmapSettingsTest, OlderFilesUpgradeModeAndEnvironmentLighting) {
  struct Case {
    bool dynamicEnvironment;
    int32_t expected;
  };
  // The old flag maps the other way round: false gives environment mode 1, true gives 0.
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    LegacyLightmapSettings legacy;
    legacy.gi.dynamicEnvironment = c.dynamicEnvironment;
    const TypeTree tree = TransferTest::BuildTree(legacy);
    const std::vector<uint8_t> bytes = TransferTest::Write(legacy);
    LightmapSettings* read = MakeSettings();
    // Neither expected result is 7, so an upgrade that writes nothing is caught in both cases.
    read->m_GISettings.m_EnvironmentLightingMode = 7;
    TransferTest::SafeRead(*read, tree, bytes);
    EXPECT_EQ(read->m_LightmapsMode, 1) << "a version-2 file loads with mode 1 whatever it stored";
    EXPECT_EQ(read->m_GISettings.m_EnvironmentLightingMode, c.expected);
    DestroyObjectChecked(read, 0);
  }
}

TEST_F(LightmapSettingsTest, TextureIDsModesAndDecodeValues) {
  current->m_Lightmaps = Lightmaps(2);
  // Comes after the array is set, as the render data checked below must cover both lightmaps.
  current->OnLoadComplete(0);
  // Held by reference, so the mode and texture changes made further down show up without fetching
  // it again.
  LightmapRenderData& data = GetLightmapRenderData();
  EXPECT_EQ(&data, &current->GetRenderData()) << "the render loop reads the active manager";
  ASSERT_EQ(data.m_Lightmaps.size(), 2u);
  EXPECT_EQ(data.m_Lightmaps[0].lightmap, BuiltinTextures::GetBlackTextureID()) << "unresolved: black";
  EXPECT_EQ(data.m_LightmapsMode, 1);
  current->SetLightmapsMode(2);
  EXPECT_EQ(data.m_LightmapsMode, 2);

  EXPECT_EQ(current->GetDynamicLightmapDecodeValues(), Vector4f(5.0f, 1.0f / 2.2f, 0, 0)) << "gamma space";

  LightmapRenderData::DynamicTriple triples[2];
  // Just the second entry is marked, which shows that the entries keep their places.
  triples[1].normal = TextureID(7);
  current->SetDynamicLightmapTextureIDs(triples, 2);
  ASSERT_EQ(data.m_DynamicLightmaps.size(), 2u);
  EXPECT_EQ(data.m_DynamicLightmaps[1].normal, TextureID(7));
  // A null array with a count of 0 is allowed and clears the list.
  current->SetDynamicLightmapTextureIDs(nullptr, 0);
  EXPECT_TRUE(data.m_DynamicLightmaps.empty());
  GISettings* record = GetLightmapSettingsRecord();
  EXPECT_EQ(record, &current->GetGISettings());
  SetManagerInSlot(kLightmapSettingsSlot, nullptr);
  EXPECT_NE(&GetLightmapRenderData(), &current->GetRenderData()) << "no manager: the empty data";
  EXPECT_FALSE(HasLightmapSettings());
  SetManagerInSlot(kLightmapSettingsSlot, current);
}

TEST_F(LightmapSettingsTest, ProbeForwardsAnswerZeroWithoutProbes) {
  SphericalHarmonicsL2 sh;
  // Filled with a value other than zero, so the zeros checked below must have been written by the
  // failing call itself.
  for (float& v : sh.sh) v = 3.0f;
  int32_t hint = 0;
  EXPECT_FALSE(current->HasLightProbes());
  EXPECT_FALSE(current->HasLightProbeTetrahedra());
  EXPECT_FALSE(current->InterpolateLightProbes(Vector3f(0, 0, 0), hint, sh));
  for (float v : sh.sh) EXPECT_EQ(v, 0.0f);
  for (float& v : sh.sh) v = 3.0f;
  EXPECT_FALSE(current->GetLightProbeCoefficients(0, sh));
  EXPECT_EQ(sh[5], 0.0f);

  auto probes = std::make_shared<LightProbes>();
  light_probe_fixture::Build(*probes);
  SphericalHarmonicsL1 realtime[4] = {};
  // Only probe 0 has a real-time part. At (0.25, 0.25, 0.25) it weighs a quarter, so with the
  // output scale 2 it adds 0.5 to the baked 2.5, giving 3.0.
  realtime[0].sh[0][0] = 1.0f;
  probes->SetRealtimeProbeOutput(realtime, 4);
  current->SetLightProbes(probes);
  current->GetGISettings().m_IndirectOutputScale = 2.0f;
  EXPECT_TRUE(current->HasLightProbeTetrahedra());
  EXPECT_EQ(GetLightProbes(), probes.get());
  // Back to 0 before each interpolation, so that a lookup does not depend on what an earlier one
  // left in hint.
  hint = 0;
  ASSERT_TRUE(current->InterpolateLightProbes(Vector3f(0.25f, 0.25f, 0.25f), hint, sh));
  EXPECT_NEAR(sh[0], 2.5f + 0.25f * 2.0f, 1e-5f) << "the real-time part scaled by the output scale";
  // The real-time part of probe 3 is zero, so this is the baked value alone.
  ASSERT_TRUE(current->GetLightProbeCoefficients(3, sh));
  EXPECT_EQ(sh[0], 4.0f);
  // Through the render loop's view.
  float coefficients[27];
  hint = 0;
  // The 27 floats are nine second-order coefficients for each of three colour channels. The result
  // is the same 3.0 as above, so this path applies the output scale too.
  EXPECT_TRUE(GetLightmapRenderData().InterpolateLightProbes(Vector3f(0.25f, 0.25f, 0.25f), hint, coefficients));
  EXPECT_NEAR(coefficients[0], 3.0f, 1e-5f);
  EXPECT_TRUE(GetLightmapRenderData().GetLightProbeVolumeCoefficients(1, coefficients));
  EXPECT_EQ(coefficients[0], 2.0f);
}

TEST_F(LightmapSettingsTest, AppendingLightmapsKeepsTheLimit) {
  // Three below the limit of 65533: adding 4 would make 65534 and is refused as a whole, while
  // adding 3 fits exactly.
  current->m_Lightmaps = Lightmaps(65530);
  {
    LogCapture log;
    current->AppendLightmaps(4, Lightmaps(4));
    EXPECT_NE(log.Text().find("Can't append 4 lightmaps, since that would exceed the 65533 lightmaps limit. "),
              std::string::npos);
  }
  EXPECT_EQ(current->m_Lightmaps.size(), 65530u);
  // A refused append must not leave a range behind, since a later unload would then remove
  // lightmaps that were never added.
  EXPECT_TRUE(current->GetLightmapSceneRanges().empty());
  current->AppendLightmaps(4, Lightmaps(3));
  EXPECT_EQ(current->m_Lightmaps.size(), 65533u);
  ASSERT_EQ(current->GetLightmapSceneRanges().size(), 1u);
  EXPECT_EQ(current->GetLightmapSceneRanges()[0].first, 65530);
  // An empty append succeeds without recording a range for scene 5.
  current->AppendLightmaps(5, Lightmaps(0));
  EXPECT_EQ(current->GetLightmapSceneRanges().size(), 1u) << "nothing to append";
}

TEST_F(LightmapSettingsTest, AdditiveLoadsMergeAndUnloadsShiftRenderers) {
  RecordingEnlighten enlighten;
  SetEnlightenInterface(&enlighten);
  current->m_Lightmaps = Lightmaps(4);
  AwakeFromLoadQueue none(kMemTempAlloc);
  // The queue is empty, so nothing is merged; the call records the 4 lightmaps already in the
  // manager as the range of scene 1. Without that range the later unload could not tell the scenes
  // apart.
  LightmapSettings::OnSceneLoaded(1, none, kSceneLoadSingle);
  ASSERT_EQ(current->GetLightmapSceneRanges().size(), 1u);
  EXPECT_EQ(current->GetLightmapSceneRanges()[0].count, 4);

  // An additive scene with 3 lightmaps, a system, a different mode and light probes.
  LightmapSettings* loaded = MakeSettings();
  loaded->m_Lightmaps = Lightmaps(3);
  loaded->m_LightmapsMode = 2;
  loaded->m_EnlightenSceneMapping.m_Renderers.push_back(EnlightenRendererInformation());
  EnlightenSystemInformation system;
  // The system spans the single renderer entry pushed above, which keeps the mapping consistent.
  system.rendererSize = 1;
  loaded->m_EnlightenSceneMapping.m_Systems.push_back(system);
  loaded->m_EnlightenSceneMapping.m_SystemAtlases.push_back(EnlightenSystemAtlasInformation());
  auto probes = std::make_shared<LightProbes>();
  light_probe_fixture::Build(*probes);
  loaded->SetLightProbes(probes);
  Renderer* first = MakeRenderer(0, 65535);
  Renderer* second = MakeRenderer(2, 0);
  Renderer* unlit = MakeRenderer(65535, 65534);
  AwakeFromLoadQueue queue(kMemTempAlloc);
  // The queue is how the load finds the new scene's settings and the renderers whose indices it
  // has to rebase.
  queue.Add(*loaded);
  queue.Add(*first);
  queue.Add(*second);
  queue.Add(*unlit);
  {
    LogCapture log;
    LightmapSettings::OnSceneLoaded(2, queue, kSceneLoadAdditive);
    EXPECT_NE(log.Text().find("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                              "Loaded: 2. Will use: 1."),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(current->GetLightmapsMode(), 1);
  // The merge adds the 4 lightmaps already there: 0 becomes 4 and 2 becomes 6.
  EXPECT_EQ(first->GetLightmapIndex(), 4);
  EXPECT_EQ(second->GetLightmapIndex(), 6);
  EXPECT_EQ(second->GetRealtimeLightmapIndex(), 0) << "no atlases before: the real-time index stays";
  // The reserved values stay as they are; adding 4 to 65535 in 16 bits would wrap to 3, a lightmap
  // of the first scene.
  EXPECT_EQ(unlit->GetLightmapIndex(), 65535);
  EXPECT_EQ(unlit->GetRealtimeLightmapIndex(), 65534);
  ASSERT_EQ(current->GetLightmapSceneRanges().size(), 2u);
  EXPECT_EQ(current->GetLightmapSceneRanges()[1].first, 4);
  EXPECT_EQ(current->GetLightmapSceneRanges()[1].count, 3);
  EXPECT_EQ(current->m_Lightmaps.size(), 7u);
  EXPECT_EQ(current->GetSceneMapping().m_Systems.size(), 1u);
  // The current manager had no probes of its own before this load.
  EXPECT_EQ(current->GetLightProbes(), probes.get()) << "the loaded scene's probes are taken";
  EXPECT_EQ(enlighten.loaded, (std::vector<int32_t>{1, 2}));

  // A third scene with 4 lightmaps, then unloading the middle one.
  LightmapSettings* third = MakeSettings();
  third->m_Lightmaps = Lightmaps(4);
  third->m_LightmapsMode = 1;
  Renderer* late = MakeRenderer(3, 65535);
  AwakeFromLoadQueue thirdQueue(kMemTempAlloc);
  thirdQueue.Add(*third);
  thirdQueue.Add(*late);
  // This load mode merges as well: 7 lightmaps are present, so index 3 becomes 10.
  LightmapSettings::OnSceneLoaded(3, thirdQueue, kSceneLoadAdditiveNoManagers);
  EXPECT_EQ(late->GetLightmapIndex(), 10);
  EXPECT_EQ(late->GetRealtimeLightmapIndex(), 65535);
  // Has an index in the first scene's range, 0 to 3, below the part that will be removed, so the
  // unload must leave it alone.
  Renderer* early = MakeRenderer(1, 65535);
  ProcessPendingRendererRegistrations(true);  // the unload walks the renderer registry
  // These are first, second, unlit, late and early. A renderer still waiting for registration
  // would be missed by the unload.
  ASSERT_EQ(GetRendererRegistry()->GetSceneNodeCount(), 5u);

  // Removes lightmaps 4 to 6. The third scene's range then starts at 4 instead of 7, and 11
  // lightmaps become 8.
  LightmapSettings::OnSceneUnloaded(2);
  ASSERT_EQ(current->GetLightmapSceneRanges().size(), 2u);
  EXPECT_EQ(current->GetLightmapSceneRanges()[1].first, 4);
  EXPECT_EQ(current->m_Lightmaps.size(), 8u);
  EXPECT_EQ(late->GetLightmapIndex(), 7) << "10 moves down by the 3 removed lightmaps";
  EXPECT_EQ(early->GetLightmapIndex(), 1);
  EXPECT_EQ(unlit->GetLightmapIndex(), 65535);
  // The only system came with scene 2, so the mapping is empty once that scene is gone.
  EXPECT_TRUE(current->GetSceneMapping().m_Systems.empty());
  // One update with an empty path for the whole unload; the loads before it reported through
  // OnSceneLoaded alone.
  EXPECT_EQ(enlighten.updates, (std::vector<std::string>{""}));
  // Unloading a scene that brought nothing changes nothing.
  LightmapSettings::OnSceneUnloaded(99);
  EXPECT_EQ(late->GetLightmapIndex(), 7);
  DestroyObjectChecked(loaded, 0);
  DestroyObjectChecked(third, 0);
}

TEST_F(LightmapSettingsTest, AMergeOverTheLimitRebasesNothingOntoReservedIndices) {
  current->m_Lightmaps = Lightmaps(65530);
  LightmapSettings* loaded = MakeSettings();
  loaded->m_Lightmaps = Lightmaps(4);
  // Rebased as usual this would become 65531, past the end of an array that stays at 65530 because
  // the append is refused.
  Renderer* lit = MakeRenderer(1, 65535);
  Renderer* unlit = MakeRenderer(65535, 65535);
  AwakeFromLoadQueue queue(kMemTempAlloc);
  queue.Add(*loaded);
  queue.Add(*lit);
  queue.Add(*unlit);
  {
    LogCapture log;
    LightmapSettings::OnSceneLoaded(5, queue, kSceneLoadAdditive);
    EXPECT_NE(log.Text().find("Can't append 4 lightmaps"), std::string::npos);
  }
  EXPECT_EQ(current->m_Lightmaps.size(), 65530u);
  EXPECT_EQ(lit->GetLightmapIndex(), 65535) << "no lightmap rather than another scene's or a reserved index";
  EXPECT_EQ(unlit->GetLightmapIndex(), 65535);

  // Within the limit, an out-of-range stored index that would reach 65534 becomes none.
  current->m_Lightmaps = Lightmaps(65500);
  loaded->m_Lightmaps = Lightmaps(3);
  // The scene has just 3 lightmaps, so 40 is out of its range. 65500 + 40 = 65540 would wrap to 4
  // in 16 bits and point at another scene's lightmap.
  lit->SetLightmapIndices(40, 65535);
  Renderer* inside = MakeRenderer(2, 65535);
  AwakeFromLoadQueue second(kMemTempAlloc);
  second.Add(*loaded);
  second.Add(*lit);
  second.Add(*inside);
  LightmapSettings::OnSceneLoaded(6, second, kSceneLoadAdditive);
  EXPECT_EQ(current->m_Lightmaps.size(), 65503u);
  // 65500 + 2, the last of the 65503 lightmaps.
  EXPECT_EQ(inside->GetLightmapIndex(), 65502);
  EXPECT_EQ(lit->GetLightmapIndex(), 65535);
  DestroyObjectChecked(loaded, 0);
}

TEST_F(LightmapSettingsTest, RemovingTheMiddleOfThreeScenes) {
  current->m_Lightmaps.clear();
  // The three appends give the ranges 0 to 1, 2 to 4 and 5 to 8.
  current->AppendLightmaps(1, Lightmaps(2));
  current->AppendLightmaps(2, Lightmaps(3));
  current->AppendLightmaps(3, Lightmaps(4));
  // The threshold is the first index after the removed range, 2 + 3 = 5. Indices from there on
  // move down by 3, so 6 becomes 3, and 1 stays.
  const IndexShift shift = current->RemoveSceneLightmaps(2);
  EXPECT_EQ(shift.threshold, 5);
  EXPECT_EQ(shift.shift, -3);
  EXPECT_EQ(shift.Apply(6), 3);
  EXPECT_EQ(shift.Apply(1), 1);
  ASSERT_EQ(current->GetLightmapSceneRanges().size(), 2u);
  EXPECT_EQ(current->GetLightmapSceneRanges()[1].first, 2);
  EXPECT_EQ(current->GetLightmapSceneRanges()[1].count, 4);
  // Nothing follows the last range, so no index has to move, although its 4 lightmaps are removed
  // and 2 remain.
  EXPECT_TRUE(current->RemoveSceneLightmaps(3).IsNoShift()) << "the last range";
  // A scene without a range gives no shift either and leaves the array as it was.
  EXPECT_TRUE(current->RemoveSceneLightmaps(42).IsNoShift());
  EXPECT_EQ(current->m_Lightmaps.size(), 2u);
}

}  // namespace
