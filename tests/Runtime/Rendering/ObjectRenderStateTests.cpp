/*
 * Checks the per-object state set up before a draw: texture bindings, lightmap keywords and
 * textures, light probe coefficients and reflection probe data. Lightmap results are read back
 * from two places, the keywords and properties of a pass context and the built-in values of the
 * null device. The probe tests use a minimal renderer, and the light probe test also installs a
 * fake lightmap object whose answers reveal which path was taken. That object is global state
 * while installed, so it is removed before the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/ShaderValues/BuiltinShaderNames.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The smallest concrete renderer: it draws nothing and has no materials, so the tests reach just
// the probe and lightmap settings kept in the base class.
class ProbeRenderer : public BaseRenderer {
 public:
  ProbeRenderer() : BaseRenderer(3) {}
  void Render(int32_t, const VertexInputAssignment&) override {}
  uint32_t GetLayer() const override { return 0; }
  int32_t GetMaterialCount() const override { return 0; }
  int32_t GetMaterial(int32_t) const override { return 0; }
  void UpdateTransformInfo() override {}
};

/// Light probes that answer the position they were asked about (x in coefficient 0) and the
/// volume entry (in coefficient 1), moving the tetrahedron index on.
class RecordingLightmapRenderData : public LightmapRenderData {
 public:
  bool InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedron, float* out) const override {
    for (int i = 0; i < kLightProbeCoefficientCount; ++i) out[i] = 0;
    out[0] = position.x;
    // The index is passed by reference, so the increment shows whether the caller stores it
    // between calls and how often it asked.
    ++tetrahedron;
    return true;
  }
  bool GetLightProbeVolumeCoefficients(int32_t entry, float* out) const override {
    for (int i = 0; i < kLightProbeCoefficientCount; ++i) out[i] = 0;
    out[1] = float(entry);
    return true;
  }
};

std::vector<std::string> EnabledLightmapKeywords(const ShaderKeywordSet& keywords) {
  std::vector<std::string> names;
  // The walk includes both ends and relies on the lightmap keywords having consecutive ids.
  for (int32_t k = kKeywordLightmapOff; k <= kKeywordDynamicLightmapOn; ++k)
    if (keywords.IsEnabled(k)) names.push_back(ShaderKeywords::GetName(k));
  return names;
}

using ObjectRenderStateTest = HierarchyTest;

}  // namespace

TEST(ShaderTexEnvTest, DimensionMismatchesAreLoggedAndStillBound) {
  const int32_t property = FastPropertyName::IdForName("_MainTex");
  // A mismatch is reported but does not stop the binding. Id 0 with no dimension stays silent
  // whatever was declared, and a property declared as any dimension accepts a cubemap.
  const struct {
    int32_t declared;
    int32_t textureId;
    int32_t dimension;
    const char* message;  // null: nothing logged
  } cases[] = {
      {kShaderTexDim2D, 7, kShaderTexDimCube, "Error assigning cubemap texture to 2D texture property '_MainTex'"},
      {kShaderTexDimCube, 8, kShaderTexDim3D, "Error assigning 3D texture to cubemap texture property '_MainTex'"},
      {kShaderTexDim2D, 0, kShaderTexDimNone, nullptr},
      {kShaderTexDim3D, 0, kShaderTexDimNone, nullptr},
      {kShaderTexDimAny, 9, kShaderTexDimCube, nullptr},
      {kShaderTexDim2D, 5, kShaderTexDim2D, nullptr},
  };
  for (const auto& c : cases) {
    LogCapture log;
    ShaderTexEnv env;
    env.declaredDimension = c.declared;
    env.SetTexture(TextureID(c.textureId), c.dimension, property);
    EXPECT_EQ(env.texture, TextureID(c.textureId));
    EXPECT_EQ(env.dimension, c.dimension);
    if (c.message) {
      EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
      EXPECT_NE(log.Text().find("Dimensions must match"), std::string::npos);
    } else {
      EXPECT_TRUE(log.Lines().empty()) << log.Text();
    }
  }
}

TEST(LightmapSettingsTest, KeywordGroupsAndBindings) {
  NullDeviceScope scope;
  const BuiltinShaderParamValues& builtins = scope.device->GetBuiltinParamValues();
  EXPECT_STREQ(GetBuiltinTextureName(kBuiltinTexLightmap), "velto_Lightmap");
  EXPECT_STREQ(GetBuiltinTextureName(kBuiltinTexDynamicNormal), "velto_DynamicNormal");

  LightmapRenderData settings;
  // The ids tell the sources apart: 101 and 201 start the installed sets, 191 and 291 the
  // fallbacks.
  settings.m_Lightmaps.push_back({TextureID(101), TextureID(102), 0, 0});
  settings.m_FallbackLightmap = {TextureID(191), TextureID(192), 0, 0};
  settings.m_DynamicLightmaps.push_back({TextureID(201), TextureID(202), TextureID(203)});
  settings.m_FallbackDynamicLightmap = {TextureID(291), TextureID(292), TextureID(293)};

  // Baked indices 0xFFFE and 0xFFFF mean no lightmap. One entry is installed per kind, so baked
  // index 5 and dynamic index 3 are out of range and bind the fallbacks 191 and 291. With dynamic
  // maps, modes 1 and 2 also bind the directionality texture, and mode 2 adds the normal texture.
  // The unknown mode 7 acts as non-directional.
  const struct {
    int32_t mode, secondary;
    uint16_t baked, dynamic;
    std::vector<std::string> keywords;
    int32_t lightmap, dynamicLightmap, directionality, normal;  // bound ids (0: untouched)
  } cases[] = {
      {1, 1, 0xFFFE, 0xFFFF, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, 0, 0, 0, 0},
      {1, 1, 0, 0xFFFF, {"LIGHTMAP_ON", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_OFF"}, 101, 0, 0, 0},
      {2, 1, 5, 0xFFFF, {"LIGHTMAP_ON", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF"}, 191, 0, 0, 0},
      {2, 2, 0, 0, {"LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}, 101, 201, 202, 203},
      {0, 1, 0xFFFF, 3, {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}, 0, 291, 0, 0},
      {1, 1, 0xFFFF, 0, {"LIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DYNAMICLIGHTMAP_ON"}, 0, 201, 202, 0},
      {7, 1, 0, 0xFFFF, {"LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, 101, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Clears the slots left by the previous case, so a bound id of 0 really means that this case
    // did not touch the slot.
    for (int slot = kBuiltinTexLightmap; slot <= kBuiltinTexDynamicNormal; ++slot)
      scope.device->GetBuiltinParamValues().SetTextureParam(slot, TextureID(), 0);
    settings.m_LightmapsMode = c.mode;
    settings.m_LightmapsModeSecondary = c.secondary;
    PassContext context;
    // Stale bits of an earlier object go.
    for (int32_t k = kKeywordLightmapOff; k <= kKeywordDynamicLightmapOn; ++k) context.keywords.Enable(k);
    settings.SetupObjectLightmaps(c.baked, c.dynamic, context);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " baked " << c.baked << " dynamic " << c.dynamic);
    std::vector<std::string> expected = c.keywords;
    // The table lists keywords by meaning and the helper returns them by id. Sorting both sides
    // makes the comparison independent of order.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual = EnabledLightmapKeywords(context.keywords);
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexLightmap).texture.m_ID, c.lightmap);
    // The second baked texture has the next id, 102 or 192, and is bound even where the
    // directional keyword is off.
    EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexLightmapInd).texture.m_ID, c.lightmap ? c.lightmap + 1 : 0);
    EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexDynamicLightmap).texture.m_ID, c.dynamicLightmap);
    EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexDynamicDirectionality).texture.m_ID, c.directionality);
    EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexDynamicNormal).texture.m_ID, c.normal);
    if (c.lightmap) {
      EXPECT_EQ(builtins.GetTextureParam(kBuiltinTexLightmap).dimension, kShaderTexDim2D);
    }
  }
}

TEST(LightmapSettingsTest, DecodeValuesGoToThePassSheet) {
  NullDeviceScope scope;
  LightmapRenderData& settings = GetLightmapRenderData();  // the built-in "no lightmaps" settings
  EXPECT_TRUE(settings.m_Lightmaps.empty());
  PassContext context;
  settings.SetGlobalShaderValues(context);
  const int32_t hdr = FastPropertyName::IdForName("velto_Lightmap_HDR");
  const int32_t dynamicHdr = FastPropertyName::IdForName("velto_DynamicLightmap_HDR");
  const Vector4f* baked = context.properties.FindVectorValue(hdr);
  const Vector4f* dynamic = context.properties.FindVectorValue(dynamicHdr);
  // A lookup gives null when the value was not set, so these checks must be fatal before the
  // pointers are read.
  ASSERT_NE(baked, nullptr);
  ASSERT_NE(dynamic, nullptr);
  EXPECT_EQ(*baked, settings.GetLightmapDecodeValues());
  EXPECT_EQ(dynamic->x, 5.0f);
  const Vector4f expected = settings.GetDynamicLightmapDecodeValues();
  // Nothing in this test fixes which of the two applies, so y may be 1 or about 0.4545. The
  // comparison below still ties the sheet to whichever value the settings report.
  EXPECT_TRUE(expected.y == 1.0f || std::fabs(expected.y - 1.0f / 2.2f) < 1e-6f);
  EXPECT_EQ(*dynamic, expected);
}

TEST_F(ObjectRenderStateTest, LightProbeUseAndCoefficients) {
  ProbeRenderer renderer;
  // Usage 1 needs a non-zero pass flag and neither lightmap, so a real index in either field turns
  // probes off. Usage 2 ignores the pass flag and looks at bit 0 of the flags: 1 enables it and 2
  // does not. Usage 0 refuses probes even with both flags set.
  const struct {
    uint8_t usage;
    uint16_t baked, dynamic;
    int32_t passFlag;
    uint32_t flags;
    bool uses;
  } cases[] = {
      {1, 0xFFFF, 0xFFFF, 1, 0, true}, {1, 0xFFFE, 0xFFFE, 1, 0, true},  {1, 0xFFFF, 0xFFFF, 0, 1, false},
      {2, 0xFFFF, 0xFFFF, 0, 1, true}, {2, 0xFFFF, 0xFFFF, 1, 2, false}, {1, 0, 0xFFFF, 1, 0, false},
      {1, 0xFFFF, 4, 1, 0, false},     {0, 0xFFFF, 0xFFFF, 1, 1, false},
  };
  for (const auto& c : cases) {
    renderer.SetLightProbeUsage(c.usage);
    renderer.SetLightmapIndices(c.baked, c.dynamic);
    EXPECT_EQ(RendererUsesLightProbes(renderer, c.passFlag, c.flags), c.uses)
        << int(c.usage) << " " << c.baked << " " << c.dynamic << " " << c.passFlag << " " << c.flags;
  }

  float defaults[kLightProbeCoefficientCount];
  // The halves keep defaults apart from the fake's whole numbers: 0.5 in coefficient 0 can only be
  // a default.
  for (int i = 0; i < kLightProbeCoefficientCount; ++i) defaults[i] = float(i) + 0.5f;
  float out[kLightProbeCoefficientCount];
  const AABB bounds(Vector3f(3, 0, 0), Vector3f(1, 1, 1));

  // No probes installed: the defaults, whatever the usage.
  renderer.SetLightProbeUsage(1);
  GetObjectLightProbeSH(renderer, bounds, defaults, true, out);
  EXPECT_EQ(out[26], 26.5f);

  RecordingLightmapRenderData probes;
  // Installed by address, and the object is a local, so it has to be taken out again before this
  // test returns.
  SetLightmapRenderData(&probes);
  GetObjectLightProbeSH(renderer, bounds, defaults, true, out);
  EXPECT_EQ(out[0], 3.0f);  // the bounds' centre
  // The stored index started at -1 and the fake moved it to 0.
  EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), 0);
  // With the flag false the probes are not asked. The stored index does not move either, since the
  // next lookup ends at 1.
  GetObjectLightProbeSH(renderer, bounds, defaults, false, out);
  EXPECT_EQ(out[0], 0.5f);

  GameObject* anchor = Make("anchor");
  anchor->GetTransform()->SetPosition(Vector3f(8, 0, 0));
  // From here the anchor's position replaces the centre of the bounds, so the answer changes from
  // 3 to 8.
  renderer.SetProbeAnchor(PPtr<Transform>(anchor->GetTransform()));
  GetObjectLightProbeSH(renderer, bounds, defaults, true, out);
  EXPECT_EQ(out[0], 8.0f);
  EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), 1);

  renderer.SetLightProbeUsage(2);
  // Usage 2 reads the volume by entry number and ignores the position, although the anchor is
  // still set.
  renderer.SetLightProbeVolumeEntry(6);
  GetObjectLightProbeSH(renderer, bounds, defaults, true, out);
  EXPECT_EQ(out[1], 6.0f);
  renderer.SetLightProbeUsage(0);
  GetObjectLightProbeSH(renderer, bounds, defaults, true, out);
  // 1.5 is the default for coefficient 1, so usage 0 bypasses the installed probes even though the
  // flag is true.
  EXPECT_EQ(out[1], 1.5f);
  SetLightmapRenderData(nullptr);
}

TEST_F(ObjectRenderStateTest, ReflectionProbeDataWithoutProbesIsTheDefault) {
  ProbeRenderer renderer;
  ReflectionProbeBlendData given;
  given.Clear();
  // A weight that is neither 0 nor 1 and a texture id of 77 make it plain whether the given data
  // was passed through.
  given.weight = 0.25f;
  given.probes[0].texture = TextureID(77);
  const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
  ReflectionProbeBlendData out;

  // Usage 0 asks for no probes, so the caller's data comes back unchanged.
  renderer.SetReflectionProbeUsage(0);
  GetRendererReflectionProbes(renderer, bounds, given, out);
  EXPECT_EQ(out.weight, 0.25f);
  EXPECT_EQ(out.probes[0].texture, TextureID(77));

  // The usage is a 32-bit value: one beyond a byte still asks for probes.
  for (int32_t usage : {1, 256}) {
    // Cut down to a byte, 256 would become 0 and return the given weight of 0.25. The weight of 0
    // shows that the full value is kept.
    renderer.SetReflectionProbeUsage(usage);
    EXPECT_EQ(renderer.GetReflectionProbeUsage(), usage);
    GetRendererReflectionProbes(renderer, bounds, given, out);
    EXPECT_EQ(out.weight, 0.0f) << usage;
  }
  // With no probe found, the boxes are infinite and box projection is off. This default is not the
  // same as a cleared struct, whose extents are 0, as checked below.
  EXPECT_TRUE(std::isinf(out.probes[0].boxExtents.x));
  EXPECT_TRUE(std::isinf(out.probes[1].boxExtents.z));
  EXPECT_EQ(out.probes[1].boxProjection, 0.0f);

  out.Clear();
  EXPECT_EQ(out.probes[0].boxExtents.x, 0.0f);
  EXPECT_EQ(out.probes[1].texture, TextureID());
  EXPECT_EQ(out.weight, 0.0f);
}
