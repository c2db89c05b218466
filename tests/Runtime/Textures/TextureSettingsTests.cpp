// Sampling settings: consistency clamps, the effective anisotropy under the global limits of
// each anisotropic mode, and what reaches the device.

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Textures/TextureSettings.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Restores the anisotropic mode and limits a case changes.
class AnisoScope {
 public:
  AnisoScope() : m_Mode(GetAnisotropicFilteringMode()) { GetGlobalAnisoLimits(m_Min, m_Max); }
  ~AnisoScope() {
    SetAnisotropicFilteringMode(m_Mode, true);
    SetGlobalAnisoLimits(m_Min, m_Max);
  }

 private:
  int32_t m_Mode, m_Min = 1, m_Max = 16;
};

// Keeps the last parameters and a call count, so a case can tell one push from several.
class RecordingDevice : public GfxDeviceNull {
 public:
  void SetTextureParams(const GfxTextureParams& params) override { last = params, ++calls; }
  GfxTextureParams last;
  int calls = 0;
};

TEST(TextureSettings, ConsistencyClampsModes) {
  GLTextureSettings settings;
  // One value above the range and one below it, so both ends of the clamp are exercised: 5 becomes
  // 2 and -1 becomes 0.
  settings.filterMode = 5;
  settings.wrapMode = -1;
  settings.CheckConsistency();
  EXPECT_EQ(settings.filterMode, 2);
  EXPECT_EQ(settings.wrapMode, 0);
  settings.Reset();
  EXPECT_EQ(settings.filterMode, 1);
  EXPECT_EQ(settings.aniso, 1);
  EXPECT_EQ(settings.mipBias, 0.0f);
  EXPECT_EQ(settings.wrapMode, 0);
}

TEST(TextureSettings, EffectiveAnisotropyFollowsTheMode) {
  AnisoScope scope;
  struct Case {
    int32_t mode, filter, level, effective;
  };
  // Filter 0 or mode 0 gives 1 whatever the level. Mode 1 takes the level as it is, mode 2 raises
  // 3 to 9, and 20 is cut to 16 in both. Level 0 gives 1 even in mode 2, so it is not raised to 9.
  // The limits are not set before the loop, so the expected values rest on those in force when the
  // case starts.
  const Case cases[] = {{1, 0, 9, 1},   {1, 1, 9, 9},   {0, 1, 9, 1}, {2, 1, 3, 9},
                        {2, 1, 20, 16}, {1, 1, 20, 16}, {1, 1, 0, 1}, {2, 1, 0, 1}};
  for (const Case& c : cases) {
    SetAnisotropicFilteringMode(c.mode, true);
    GLTextureSettings settings;
    settings.filterMode = c.filter;
    settings.aniso = c.level;
    EXPECT_EQ(settings.GetEffectiveAnisoLevel(), c.effective) << c.mode << " " << c.filter << " " << c.level;
  }
  EXPECT_FALSE(SetAnisotropicFilteringMode(GetAnisotropicFilteringMode(), false)) << "same mode: nothing to push";
  LogCapture capture;
  // Limits outside 1 to 16 are logged but still stored as given. The capture has to exist before
  // this call to see the messages, and the scope puts the old limits back.
  SetGlobalAnisoLimits(0, 17);
  int32_t minimum, maximum;
  GetGlobalAnisoLimits(minimum, maximum);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 17);
  EXPECT_NE(capture.Text().find("gUserMinAniso < 1"), std::string::npos);
  EXPECT_NE(capture.Text().find("gUserMaxAniso > 16"), std::string::npos);
}

TEST(TextureSettings, ApplyPassesEverySettingToTheDevice) {
  AnisoScope scope;
  // In mode 1 the effective level equals the stored one, which is why the device is expected to
  // see 4.
  SetAnisotropicFilteringMode(1, true);
  RecordingDevice device;
  GLTextureSettings settings;
  settings.filterMode = 2;
  settings.aniso = 4;
  settings.mipBias = -0.5f;
  settings.wrapMode = 1;
  // The arguments come back as texture 7, the dimension, hasMipMap 1, srgbDecode 1 and compareMode
  // 2; the other fields come from the settings.
  settings.ApplyOnDevice(device, 7, kTexDim2D, true, 1, 2);
  ASSERT_EQ(device.calls, 1);
  EXPECT_EQ(device.last.texture, TextureID(7));
  EXPECT_EQ(device.last.dimension, kTexDim2D);
  EXPECT_EQ(device.last.filter, 2);
  EXPECT_EQ(device.last.wrap, 1);
  EXPECT_EQ(device.last.anisoLevel, 4);
  EXPECT_EQ(device.last.hasMipMap, 1);
  EXPECT_EQ(device.last.srgbDecode, 1);
  EXPECT_EQ(device.last.mipBias, -0.5f);
  EXPECT_EQ(device.last.compareMode, 2);
}

}  // namespace
