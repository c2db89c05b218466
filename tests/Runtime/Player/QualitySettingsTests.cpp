/*
 * Exercises the list of graphics quality levels through one QualitySettings object per test.
 * Values are pushed out of range, then pulled back by the consistency check, by loading or by the
 * setters. Other tests follow a level outwards: into the LOD manager when it is applied, into a
 * byte buffer and back, and to the camera services through the manager slot. Levels, preferences
 * and texture settings partly live in process-wide state, so the fixture or the test itself saves
 * and restores what it touches.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Foundation/PreferenceStore.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"
#include "tests/Runtime/Player/PlayerTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Each test gets a fresh object with the built-in levels and its own preference file, so a stored
// level choice cannot leak from one test to the next.
class QualitySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializePlayerClassesForTests();
    // Read before any level is applied, since TearDown writes these two values back.
    m_TextureQuality = Texture::GetGlobalTextureQuality();
    m_AnisoMode = GetAnisotropicFilteringMode();
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velto-quality-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    PreferenceStore::SetFilePath(m_Root + "/preferences");
    m_Quality = static_cast<QualitySettings*>(
        CreateObjectFromClassID(kQualitySettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  }
  void TearDown() override {
    // The object is destroyed while its class is still registered; the registry cleanup comes last
    // for that reason.
    DestroyObject(m_Quality);
    PreferenceStore::SetFilePath("");
    std::system(("rm -rf '" + m_Root + "'").c_str());
    // Applying a level changes the process-wide texture settings.
    Texture::SetGlobalTextureQuality(m_TextureQuality, false);
    SetAnisotropicFilteringMode(m_AnisoMode, false);
    CleanupPlayerClassesForTests();
  }
  std::string m_Root;
  int32_t m_TextureQuality = 0;
  int32_t m_AnisoMode = 0;
  QualitySettings* m_Quality = nullptr;
};

}  // namespace

TEST_F(QualitySettingsTest, DefaultsAreTheSixBuiltInLevelsWithFantasticCurrent) {
  const auto& levels = m_Quality->GetLevels();
  ASSERT_EQ(levels.size(), 6u);
  EXPECT_EQ(m_Quality->GetCurrentIndex(), 5);
  const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
  const int32_t pixelLights[] = {0, 0, 1, 2, 3, 4};
  const int32_t shadows[] = {0, 0, 1, 2, 2, 2};
  const int32_t cascades[] = {1, 1, 1, 2, 2, 4};
  const int32_t antiAliasing[] = {0, 0, 0, 0, 2, 2};
  const float lodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
  const int32_t budget[] = {4, 16, 64, 256, 1024, 4096};
  // The arrays run parallel to the level list: entry i of each describes level i, and the streamed
  // i tells which level failed.
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(levels[i].name.c_str(), names[i]);
    EXPECT_EQ(levels[i].pixelLightCount, pixelLights[i]) << i;
    EXPECT_EQ(levels[i].shadows, shadows[i]) << i;
    EXPECT_EQ(levels[i].shadowCascades, cascades[i]) << i;
    EXPECT_EQ(levels[i].antiAliasing, antiAliasing[i]) << i;
    EXPECT_FLOAT_EQ(levels[i].lodBias, lodBias[i]) << i;
    EXPECT_EQ(levels[i].particleRaycastBudget, budget[i]) << i;
    EXPECT_EQ(levels[i].shadowProjection, 1);
    EXPECT_EQ(levels[i].asyncUploadBufferSize, 4);
  }
  EXPECT_EQ(levels[0].textureQuality, 1);
  EXPECT_EQ(levels[3].vSyncCount, 1);
  EXPECT_TRUE(levels[4].softParticles);
  EXPECT_FALSE(levels[3].softParticles);
}

// Cascades and blend weights settle on 1, 2 or 4 and anti-aliasing on 0, 2, 4 or 8. A value in
// between drops to the next lower step, so 3 cascades become 2 and 5 samples become 4; 0 cascades
// rise to the minimum of 1.
TEST_F(QualitySettingsTest, ConsistencyClampsEveryField) {
  const struct {
    int32_t cascades, cascadesOut, antiAliasing, antiAliasingOut, weights, weightsOut;
  } cases[] = {{3, 2, 3, 2, 3, 2}, {7, 4, 16, 8, 9, 4}, {0, 1, 1, 0, 0, 1}, {4, 4, 5, 4, 4, 4}, {2, 2, 8, 8, 1, 1}};
  for (const auto& c : cases) {
    // The reference is read again after CheckConsistency, so this relies on the levels being
    // corrected in place, without the list being reallocated.
    QualitySetting& level = m_Quality->GetLevels()[0];
    level.shadowCascades = c.cascades;
    level.antiAliasing = c.antiAliasing;
    level.blendWeights = c.weights;
    // The previous pass has already clamped these fields, so the bad values are written again for
    // every case.
    level.pixelLightCount = -2;
    level.shadows = 5;
    level.textureQuality = 11;
    level.vSyncCount = 5;
    level.maximumLODLevel = 9;
    level.shadowDistance = -1.0f;
    m_Quality->CheckConsistency();
    EXPECT_EQ(level.shadowCascades, c.cascadesOut) << c.cascades;
    EXPECT_EQ(level.antiAliasing, c.antiAliasingOut) << c.antiAliasing;
    EXPECT_EQ(level.blendWeights, c.weightsOut) << c.weights;
    EXPECT_EQ(level.pixelLightCount, 0);
    EXPECT_EQ(level.shadows, 2);
    EXPECT_EQ(level.textureQuality, 10);
    EXPECT_EQ(level.vSyncCount, 2);
    EXPECT_EQ(level.maximumLODLevel, 7);
    EXPECT_EQ(level.shadowDistance, 0.0f);
  }
  // A bias at or below 0 becomes the smallest usable bias, never 0.
  for (float bias : {0.0f, -3.0f}) {
    // Level 1 is used here, which shows that the check goes beyond the first entry of the list.
    m_Quality->GetLevels()[1].lodBias = bias;
    m_Quality->CheckConsistency();
    EXPECT_FLOAT_EQ(m_Quality->GetLevels()[1].lodBias, 1e-4f);
  }
  // With six levels the last valid index is 5, which is where 9 ends up.
  m_Quality->SetCurrentIndex(9);
  m_Quality->CheckConsistency();
  EXPECT_EQ(m_Quality->GetCurrentIndex(), 5);
}

TEST_F(QualitySettingsTest, AnEmptyListBecomesOneGoodLevel) {
  m_Quality->GetLevels().clear();
  // Index 4 was valid for the old list. It has to be checked against the refilled list, whose
  // single entry leaves only 0.
  m_Quality->SetCurrentIndex(4);
  m_Quality->CheckConsistency();
  ASSERT_EQ(m_Quality->GetLevels().size(), 1u);
  EXPECT_STREQ(m_Quality->GetLevels()[0].name.c_str(), "Good");
  EXPECT_EQ(m_Quality->GetLevels()[0].pixelLightCount, 2);
  EXPECT_EQ(m_Quality->GetCurrentIndex(), 0);
}

// A stored choice is clamped to the list: 9 becomes 5 and -3 becomes 0. Without a stored choice
// the index stays as it was, so the last case expects 4 and not 0.
TEST_F(QualitySettingsTest, ThePreferenceChoosesTheLevelAtLoad) {
  const struct {
    bool stored;
    int32_t value;
    int32_t expected;
  } cases[] = {{true, 9, 5}, {true, -3, 0}, {true, 2, 2}, {false, 0, 4}};
  for (const auto& c : cases) {
    if (c.stored)
      PreferenceStore::SetInt("VeltoGraphicsQuality", c.value);
    else
      PreferenceStore::DeleteKey("VeltoGraphicsQuality");
    // Set back before each load; otherwise the last case would start from the 2 left by the case
    // before it.
    m_Quality->SetCurrentIndex(4);
    m_Quality->OnLoadComplete(kLoadCompleteAfterFileLoad);
    EXPECT_EQ(m_Quality->GetCurrentIndex(), c.expected) << c.value;
  }
}

TEST_F(QualitySettingsTest, ApplyingALevelSetsTheLODManager) {
  LODGroupManager* lod = GetLODGroupManager();
  ASSERT_NE(lod, nullptr);
  // The LOD manager is shared by the process and the fixture does not restore it, so the test
  // keeps its values and puts them back at the end.
  const float bias = lod->GetLODBias();
  const int32_t maximum = lod->GetMaximumLODLevel();
  m_Quality->SetStrippedMaximumLODLevel(2);
  m_Quality->SetCurrentIndex(1);
  // The bias 0.4 comes from built-in level 1, while the maximum LOD level of 2 comes from the
  // stripped maximum set above.
  m_Quality->ApplyCurrentLevel(-1, false);
  EXPECT_EQ(lod->GetMaximumLODLevel(), 2);
  EXPECT_FLOAT_EQ(lod->GetLODBias(), 0.4f);
  lod->SetLODBias(bias);
  lod->SetMaximumLODLevel(maximum);
}

// The setters clamp at once; no consistency check runs between the call and the read.
TEST_F(QualitySettingsTest, SettersClampShadowDistanceAndVSync) {
  m_Quality->SetShadowDistance(-1.0f);
  EXPECT_EQ(m_Quality->GetShadowDistance(), 0.0f);
  m_Quality->SetVSyncCount(5);
  EXPECT_EQ(m_Quality->GetCurrentLevel().vSyncCount, 2);
  m_Quality->SetVSyncCount(2);
  EXPECT_EQ(m_Quality->GetCurrentLevel().vSyncCount, 2);
}

TEST_F(QualitySettingsTest, RoundTripKeepsEveryLevel) {
  m_Quality->GetLevels()[2].name = CoreString("Custom");
  m_Quality->GetLevels()[2].vSyncCount = 2;
  m_Quality->GetLevels()[2].billboardsFaceCameraPosition = true;
  // A seventh level makes the count differ from the six of a new object, so the size check below
  // proves that the list came from the buffer.
  m_Quality->GetLevels().resize_initialized(7, GetBuiltinQualityLevel(0));
  m_Quality->SetCurrentIndex(2);
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(*m_Quality, buffer, 0));
  // The copy starts with index 5 and a level 2 named Simple, so finding 2 and Custom after the
  // read cannot be a leftover default.
  auto* copy = static_cast<QualitySettings*>(
      CreateObjectFromClassID(kQualitySettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer, 0));
  ASSERT_EQ(copy->GetLevels().size(), 7u);
  EXPECT_EQ(copy->GetCurrentIndex(), 2);
  EXPECT_STREQ(copy->GetLevels()[2].name.c_str(), "Custom");
  EXPECT_EQ(copy->GetLevels()[2].vSyncCount, 2);
  EXPECT_TRUE(copy->GetLevels()[2].billboardsFaceCameraPosition);
  EXPECT_FLOAT_EQ(copy->GetLevels()[5].lodBias, 2.0f);
  DestroyObject(copy);
}

TEST_F(QualitySettingsTest, CameraServicesAnswerTheCurrentLevel) {
  QualitySettings::InitializeClass();  // what the class initialisers run at start-up
  CameraServices& services = GetCameraServices();
  EXPECT_EQ(services.GetShadowDistance(), 0.0f);  // no quality settings manager yet
  SetManagerInSlot(kQualitySettingsSlot, m_Quality);
  ASSERT_EQ(GetQualitySettings(), m_Quality);
  const struct {
    int32_t level;
    float shadowDistance;
    int32_t antiAliasing;
    bool softParticles;
  } cases[] = {{0, 30.0f, 0, false}, {3, 55.0f, 2, true}, {5, 80.0f, 8, true}};
  for (const auto& c : cases) {
    m_Quality->SetCurrentIndex(c.level);
    // The level is changed after it became current and is not applied again. The services must
    // therefore look it up on each call instead of keeping a copy.
    QualitySetting& level = m_Quality->GetCurrentLevel();
    level.shadowDistance = c.shadowDistance;
    level.antiAliasing = c.antiAliasing;
    level.softParticles = c.softParticles;
    EXPECT_EQ(services.GetShadowDistance(), c.shadowDistance);
    EXPECT_EQ(services.GetAntiAliasing(), c.antiAliasing);
    EXPECT_EQ(services.GetSoftParticles(), c.softParticles);
  }
  // The current level still holds 8 samples, so an answer of 0 can only come from the empty slot.
  SetManagerInSlot(kQualitySettingsSlot, nullptr);
  EXPECT_EQ(services.GetAntiAliasing(), 0);
  // The object goes back into the slot so that the next 0 is due to CleanupClass; the level itself
  // still says 80.
  SetManagerInSlot(kQualitySettingsSlot, m_Quality);
  QualitySettings::CleanupClass();
  EXPECT_EQ(services.GetShadowDistance(), 0.0f);
  // The slot must be emptied before TearDown destroys the object, or it would keep a dangling
  // pointer.
  SetManagerInSlot(kQualitySettingsSlot, nullptr);
}
