// The scene's render settings: fog shader values and keywords, the fog factor, the consistency
// clamps, the ambient probe of each mode, older data and what cameras ask of the settings.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "tests/Runtime/Lighting/LightingTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

class RenderSettingsTest : public LightingTest {
 protected:
  // The device is made the main one before the settings exist. The settings go into their manager
  // slot last, after the reset, so anything that finds them through the slot sees defaults.
  void SetUp() override {
    LightingTest::SetUp();
    device = CreateGfxDeviceNull();
    SetMainGfxDevice(device);
    settings = static_cast<RenderSettings*>(
        CreateObjectFromClassID(kRenderSettingsClassID, 0, kMemManager, kCreateObjectDefault));
    settings->ResetToDefaults();
    SetManagerInSlot(kRenderSettingsSlot, settings);
  }
  void TearDown() override {
    // The slot is emptied before the base fixture tears down its objects, so nothing can reach the
    // settings through it any more. The device outlives those objects and is taken out as main
    // device before it is deleted.
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    LightingTest::TearDown();
    SetMainGfxDevice(nullptr);
    DeleteWithLabel(device, kMemGfxDevice);
  }
  // Reads back what the settings wrote to the null device, so the shader values can be checked
  // without a GPU.
  Vector4f Vector(int32_t index) const { return device->GetBuiltinParamValues().GetVectorParam(index); }

  GfxDevice* device = nullptr;
  RenderSettings* settings = nullptr;
};

TEST_F(RenderSettingsTest, FogValuesFollowTheModeAndSwitch) {
  struct Case {
    bool fog;
    int32_t mode;
    float start, end;
    Vector4f params;
    int32_t keyword;  // -1 none
  };
  // The fog density, which this test never sets, so it must match the reset default. The factors
  // beside it are 1 / sqrt(ln 2) = 1.2011224 and 1 / ln 2 = 1.442695; they let a shader compute
  // both exponential fogs as powers of two.
  const float d = 0.01f;
  // For linear fog z is -1 / (end - start) and w is end / (end - start). With 10 and 110 that is
  // -0.01 and 1.1, so z * distance + w is 1 at the start and 0 at the end. In the third row the
  // two nearly meet, and both values become 0 instead of a division by almost nothing. An unknown
  // mode still gets the density values but no keyword.
  const Case cases[] = {
      {false, 1, 10, 110, Vector4f(0, 0, 0, 0), -1},
      {true, 1, 10, 110, Vector4f(d * 1.2011224f, d * 1.442695f, -0.01f, 1.1f), 20},
      {true, 1, 10, 10.00005f, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), 20},
      {true, 2, 10, 110, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), 21},
      {true, 3, 10, 110, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), 22},
      {true, 5, 10, 110, Vector4f(d * 1.2011224f, d * 1.442695f, 0, 0), -1},
  };
  settings->m_FogColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.5f);
  for (const Case& c : cases) {
    settings->m_FogMode = c.mode;
    settings->m_LinearFogStart = c.start;
    settings->m_LinearFogEnd = c.end;
    // The fields above are plain writes, so this call comes last to send them to the device. From
    // the third row on fog is already enabled, so it has to write the values even when the switch
    // does not change.
    settings->SetUseFog(c.fog);
    const Vector4f params = Vector(83);
    EXPECT_NEAR(params.x, c.params.x, 1e-6f);
    EXPECT_NEAR(params.y, c.params.y, 1e-6f);
    EXPECT_NEAR(params.z, c.params.z, 1e-6f) << c.mode;
    EXPECT_NEAR(params.w, c.params.w, 1e-6f) << c.mode;
    // Without fog the start and end do not keep the row's 10 and 110 but are written as 10000 and
    // 20000.
    EXPECT_EQ(Vector(79).x, c.fog ? c.start : 10000.0f);
    EXPECT_EQ(Vector(80).y, c.fog ? c.end : 20000.0f);
    EXPECT_EQ(Vector(82).x, 0.25f) << "the colour is written also without fog";
    if (PassContext* context = GetSharedPassContext()) {
      // A keyword of -1 matches no k, so those rows require all three to be off. The other rows
      // also check that the previous mode's keyword was cleared.
      for (int32_t k = 20; k <= 22; ++k) EXPECT_EQ(context->keywords.IsEnabled(k), k == c.keyword);
    }
  }
}

TEST_F(RenderSettingsTest, FogFactorAndCameraQuestionsGoThroughTheActiveSettings) {
  settings->m_FogMode = 1;
  settings->m_FogDensity = 0.01f;
  CameraServices& services = GetCameraServices();
  // The density is already set, so the 0 comes from the fog switch alone.
  EXPECT_EQ(services.ComputeFogFactorExp2(100.0f), 0.0f);
  services.SetUseFog(true);
  EXPECT_TRUE(settings->GetUseFog());
  // Density times distance is 0.01 * 100 = 1, which gives 1 - exp(-1), about 0.632. At a product
  // of 1 the squared and the plain exponent agree.
  EXPECT_NEAR(services.ComputeFogFactorExp2(100.0f), 1.0f - std::exp(-1.0f), 1e-5f);
  // Nine second-order harmonics coefficients for each of three colour channels.
  float sh[27] = {};
  EXPECT_TRUE(services.ApplyAmbient(sh));
  // With no settings in the slot the services must answer false instead of following a null
  // pointer. The settings are put back for the teardown.
  SetManagerInSlot(kRenderSettingsSlot, nullptr);
  EXPECT_FALSE(services.GetUseFog());
  EXPECT_FALSE(services.ApplyAmbient(sh));
  SetManagerInSlot(kRenderSettingsSlot, settings);
}

TEST_F(RenderSettingsTest, ConsistencyClampsTheRanges) {
  settings->m_FogDensity = 2.0f;
  settings->m_HaloStrength = -1.0f;
  settings->m_DefaultReflectionResolution = 1;
  settings->m_ReflectionBounces = 0;
  settings->m_LinearFogStart = 50.0f;
  settings->m_LinearFogEnd = 20.0f;
  settings->CheckConsistency();
  EXPECT_EQ(settings->m_FogDensity, 1.0f);
  EXPECT_EQ(settings->m_HaloStrength, 0.0f);
  EXPECT_EQ(settings->m_DefaultReflectionResolution, 2);
  EXPECT_EQ(settings->m_ReflectionBounces, 1);
  // An end before the start is moved to just behind it: 50 + 0.01. This keeps end - start above
  // zero for the fog division.
  EXPECT_FLOAT_EQ(settings->m_LinearFogEnd, 50.01f);
  // The first pass raised 0 bounces to 1; this one tests the upper limit, 5.
  settings->m_ReflectionBounces = 9;
  settings->CheckConsistency();
  EXPECT_EQ(settings->m_ReflectionBounces, 5);
}

TEST_F(RenderSettingsTest, AmbientProbeOfEachMode) {
  settings->m_AmbientMode = kAmbientFlat;
  settings->UpdateAmbientProbe();
  // A copy, so it keeps the flat result while later updates overwrite the probe inside the
  // settings.
  const SphericalHarmonicsL2 flat = settings->GetAmbientProbe();
  settings->m_AmbientMode = kAmbientSkybox;  // no skybox material: the flat sky colour
  settings->UpdateAmbientProbe();
  EXPECT_EQ(settings->GetAmbientProbe(), flat);
  settings->m_AmbientMode = kAmbientTrilight;
  settings->UpdateAmbientProbe();
  EXPECT_NE(settings->GetAmbientProbe(), flat);
  settings->m_AmbientMode = kAmbientCustom;
  settings->m_AmbientProbe.SetZero();
  // Custom mode has to take this probe over as it stands; one nonzero coefficient makes it
  // recognizable.
  settings->m_AmbientProbe.sh[4] = 0.75f;
  settings->UpdateAmbientProbe();
  EXPECT_EQ(settings->GetAmbientProbe(), settings->m_AmbientProbe);
}

TEST_F(RenderSettingsTest, OlderDataConvertsIntensities) {
  // The conversion changes the values only in linear space, so this must be set before the read.
  // It is set back to gamma at the end for later tests.
  SetActiveColorSpace(kLinearColorSpace);
  settings->m_AmbientIntensity = 0.5f;
  settings->m_ReflectionIntensity = 0.5f;
  TypeTree tree = TransferTest::BuildTree(*settings);
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(0);
  transfer.GetCache().Init(&writer);
  settings->Transfer(transfer);
  transfer.GetCache().End();
  const std::vector<uint8_t> bytes = TransferTest::ToVector(buffer);
  tree.NodeAt(tree.Root()).m_Version = 5;
  // The read goes into the same object, whose fields still hold 0.5. Seeing about 0.735 afterwards
  // therefore proves that the conversion ran during the read.
  TransferTest::SafeRead(*settings, tree, bytes);
  EXPECT_NEAR(settings->m_AmbientIntensity, LinearToGamma(0.5f), 1e-6f);
  EXPECT_NEAR(settings->m_ReflectionIntensity, LinearToGamma(0.5f), 1e-6f);
  SetActiveColorSpace(kGammaColorSpace);
}

TEST_F(RenderSettingsTest, ApplyingSetsTheGlobalTexturesAndKeepsACookie) {
  PassContext* context = GetSharedPassContext();
  ASSERT_NE(context, nullptr);
  settings->ApplySettings();
  // A result of 0 or more is the position of the texture property, so this checks that the name
  // was set, not which texture it has.
  EXPECT_GE(context->properties.FindTexture(FastPropertyName::IdForName("_LightTextureB0")), 0);
  EXPECT_GE(context->properties.FindTexture(FastPropertyName::IdForName("_HaloFalloff")), 0);
  // Without the built-in resources the soft cookie is 0: no cookie, and nothing breaks.
  EXPECT_EQ(settings->m_SpotCookie.GetInstanceID(), 0);
  EXPECT_EQ(settings->GetSpotCookie(), nullptr);
}

}  // namespace
