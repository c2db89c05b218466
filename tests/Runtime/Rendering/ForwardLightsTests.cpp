// The forward light block of one object: attenuation, the main light, the pixel budget with the
// border light's fades, vertex lights and what falls into the ambient harmonics.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ObjectRenderState.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

// The numeric types used by these tests are 0 for a spot light, 1 for directional and 2 for a
// point light. The light sits two units above the object with range 5, so it reaches it. A
// renderMode of 1 doesn't change any key here, so callers write the bias into the key themselves,
// as in 1010 or 1005.
ActiveLight Local(int32_t type, int32_t renderMode = 0) {
  ActiveLight light;
  light.type = type;
  light.position = Vector3f(0, 2, 0);
  light.range = 5.0f;
  light.renderMode = renderMode;
  light.linearColor = Vector4f(1, 1, 1, 1);
  return light;
}

/// One object at the origin lit by the lights with the keys given (in order).
struct Block {
  // Blocks hold pointers into this vector, and At compares against them. Adding a light may
  // reallocate it, so add every light before building.
  std::vector<ActiveLight> lights;
  std::vector<PerObjectLightPair> pairs;
  dynamic_array<uint8_t> buffer = dynamic_array<uint8_t>(kMemTempAlloc);
  ForwardLightSetup setup;
  VisibleNode node;

  Block() {
    node.transform.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    setup.pixelLightBudget = 2;
  }
  // The pair takes the index before the light is pushed, so the first light gets 0. Swapping the
  // two lines would shift every index by one. Nothing is sorted: pairs keep the order of the
  // calls.
  void Add(const ActiveLight& light, float key) {
    pairs.push_back(PerObjectLightPair{int32_t(lights.size()), key});
    lights.push_back(light);
  }
  // The returned reference points into the buffer, so the next Build invalidates it. The list
  // leaves hasMainLight at its default, which means a main light has to come from the object's own
  // pairs.
  const ForwardLightBlock& Build() {
    ActiveLightList list;
    list.lights = lights.data();
    list.groupCounts[2] = int32_t(lights.size());
    // Data is appended, so without this the cast below would read the block of an earlier build.
    buffer.clear();
    AppendObjectLightData(buffer, pairs.data(), int32_t(pairs.size()), list, node, setup);
    return *reinterpret_cast<const ForwardLightBlock*>(buffer.data());
  }
  const ActiveLight* At(int32_t i) const { return &lights[size_t(i)]; }
};

bool AmbientIsZero(const ForwardLightBlock& block) {
  for (float v : block.ambientSH)
    if (v != 0.0f) return false;
  return true;
}

TEST(ForwardLightAttenuation, FollowsTheCurveAndFadesOutNearTheRange) {
  struct Case {
    float x, want;
  };
  // The argument is the squared distance over the squared range. The curve is 1 / (1 + 25x), so
  // 0.64 gives 1/17. Beyond 0.64 a linear fade to zero at 1 is multiplied in: 0.82 is halfway,
  // giving 0.5 / 21.5 = 0.0232558.
  for (const Case& c : {Case{0.0f, 1.0f}, Case{0.5f, 1.0f / 13.5f}, Case{0.64f, 1.0f / 17.0f}, Case{0.82f, 0.0232558f},
                        Case{1.0f, 0.0f}, Case{1.2f, 0.0f}})
    EXPECT_NEAR(LightAttenuationNormalized(c.x), c.want, 1e-6f) << c.x;
  // Here x is 4 / 2² = 1, and the result is the bare curve, 1/26, without the fade that makes the
  // normalized version zero at that point.
  EXPECT_FLOAT_EQ(LightAttenuationAtDistanceSq(4.0f, 2.0f), 1.0f / 26.0f);
  EXPECT_EQ(GetLightRenderModeBias(1), 1000.0f);
  EXPECT_EQ(GetLightRenderModeBias(2), -1000.0f);
  EXPECT_EQ(GetLightRenderModeBias(3), 0.0f);
}

TEST(ForwardLightBlock, TheBorderLightFadesBetweenPixelAndVertex) {
  Block b;
  b.Add(Local(2), 10.0f);
  b.Add(Local(2), 6.0f);
  b.Add(Local(2), 5.0f);
  const ForwardLightBlock& block = b.Build();
  ASSERT_EQ(block.pixelLightCount, 2);
  // Three lights fill four entries because the border light is counted in both lists.
  ASSERT_EQ(block.vertexLightCount, 2);
  // The keys give about (6 - 5) / (10 - 5) = 0.2. The tolerance is tighter than the gap to 0.2, so
  // the exact quotient would fail.
  EXPECT_NEAR(block.lastPixelLightFade, 0.19996f, 1e-5f);
  EXPECT_EQ(block.GetVertexLights()[0], b.At(1)) << "drawn again as the first vertex light";
  EXPECT_EQ(block.GetVertexLights()[1], b.At(2));
  EXPECT_EQ(block.lastVertexLightFade, 1.0f);
}

TEST(ForwardLightBlock, KeysFarApartAcrossTheBorderDoNotFade) {
  Block b;
  // The same ratio would be (6 - 5) / (1010 - 5), about 0.001, and would nearly remove the second
  // pixel light. Instead it stays at full strength and isn't repeated per vertex.
  b.Add(Local(2, 1), 1010.0f);
  b.Add(Local(2), 6.0f);
  b.Add(Local(2), 5.0f);
  const ForwardLightBlock& block = b.Build();
  EXPECT_EQ(block.pixelLightCount, 2);
  EXPECT_EQ(block.vertexLightCount, 1);
  EXPECT_EQ(block.lastPixelLightFade, 1.0f);
}

TEST(ForwardLightBlock, FiveSpotLightsWithoutPixelLightsMakeFourVertexLightsAndAmbient) {
  Block b;
  b.setup.pixelLightBudget = 0;
  for (int i = 0; i < 5; ++i) b.Add(Local(0), 5.0f - float(i));
  const ForwardLightBlock& block = b.Build();
  EXPECT_EQ(block.pixelLightCount, 0);
  ASSERT_EQ(block.vertexLightCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block.GetVertexLights()[i], b.At(i));
  EXPECT_FALSE(AmbientIsZero(block)) << "the fifth light is folded into the harmonics";
}

TEST(ForwardLightBlock, MainLightAndAdditivePassRules) {
  // The first directional light without a cookie is the main light; one with a cookie is a
  // pixel light; without an additive pass nothing is per pixel.
  Block b;
  // This light has the higher key and comes first, so only the cookie can keep it from becoming
  // the main light.
  ActiveLight cookie = Local(1);
  cookie.hasCookie = true;
  b.Add(cookie, 20.0f);
  b.Add(Local(1), 10.0f);
  b.Add(Local(2, 1), 1005.0f);
  const ForwardLightBlock& block = b.Build();
  EXPECT_EQ(block.mainLight, b.At(1));
  ASSERT_EQ(block.pixelLightCount, 2);
  EXPECT_EQ(block.GetPixelLights()[0], b.At(0));

  // The same buffer is rebuilt, so the earlier block must not be read from here on.
  b.setup.flags = ForwardLightSetup::kNoForwardAddPass;
  const ForwardLightBlock& noAdd = b.Build();
  EXPECT_EQ(noAdd.pixelLightCount, 0);
  EXPECT_EQ(noAdd.vertexLightCount, 1) << "the important point light becomes a vertex light";
  EXPECT_FALSE(AmbientIsZero(noAdd)) << "the cookie light goes into the harmonics";

  // A vertex-lit object lists up to eight lights and no ambient.
  Block many;
  many.setup.flags = ForwardLightSetup::kVertexLitSubShader;
  // A non-zero scene ambient shows that the zeros below come from skipping it, not from an empty
  // input.
  many.setup.ambientProbe[0] = 1.0f;
  for (int i = 0; i < 11; ++i) many.Add(Local(2), float(20 - i));
  const ForwardLightBlock& vertexLit = many.Build();
  EXPECT_EQ(vertexLit.vertexLightCount, 8);
  EXPECT_TRUE(AmbientIsZero(vertexLit));
}

/// Lightmap data whose probes give 0.5 in every coefficient.
class ConstantProbes : public LightmapRenderData {
 public:
  bool HasLightProbeTetrahedra() const override { return true; }
  bool HasLightProbes() const override { return true; }
  // The position is ignored. The hint of 3 is a marker that the test later looks for in the
  // renderer.
  bool InterpolateLightProbes(const Vector3f&, int32_t& hint, float* out) const override {
    hint = 3;
    for (int k = 0; k < 27; ++k) out[k] = 0.5f;
    return true;
  }
};

TEST(ForwardLightBlock, ProbeLitObjectsTakeTheirProbesInsteadOfTheSceneAmbient) {
  ConstantProbes probes;
  // The global now points to a local object and must be reset before the test returns. An ASSERT
  // that left early would skip the reset at the end.
  SetLightmapRenderData(&probes);
  SceneTestRenderer renderer;
  renderer.SetLightProbeUsage(1);
  Block b;
  b.node.renderer = &renderer;
  // The value differs from the probes' 0.5, so each result shows which source was used.
  for (float& v : b.setup.ambientProbe) v = 2.0f;
  ActiveLight mixedSun = Local(1);
  mixedSun.bakeType = 1;
  b.Add(mixedSun, 1.0f);
  ActiveLightList list;
  list.lights = b.lights.data();
  list.groupCounts[0] = 1;
  list.hasMainLight = true;

  // Without the pass flag the object keeps the scene ambient and the camera's main light.
  AppendObjectLightData(b.buffer, b.pairs.data(), 1, list, b.node, b.setup);
  const auto* plain = reinterpret_cast<const ForwardLightBlock*>(b.buffer.data());
  EXPECT_EQ(plain->ambientSH[4], 2.0f);
  EXPECT_EQ(plain->mainLight, b.At(0));

  b.buffer.clear();
  b.setup.lightProbePassFlag = 1;
  AppendObjectLightData(b.buffer, b.pairs.data(), 1, list, b.node, b.setup);
  const auto* lit = reinterpret_cast<const ForwardLightBlock*>(b.buffer.data());
  for (float v : lit->ambientSH) EXPECT_NEAR(v, 0.5f, 1e-6f) << "the probes replace the scene ambient";
  EXPECT_EQ(renderer.GetLastLightProbeTetIndex(), 3) << "the hint is kept in the renderer";

  // A lightmapped renderer does not use probes.
  b.buffer.clear();
  // The pass flag is still 1, so the return to 2.0 is due to the lightmap index alone.
  renderer.SetLightmapIndices(0, 0xFFFF);
  AppendObjectLightData(b.buffer, b.pairs.data(), 1, list, b.node, b.setup);
  EXPECT_EQ(reinterpret_cast<const ForwardLightBlock*>(b.buffer.data())->ambientSH[4], 2.0f);
  SetLightmapRenderData(nullptr);
}

TEST(ForwardLightBlock, CameraMainLightAndOffScreenEntries) {
  Block b;
  ActiveLight sun = Local(1);
  b.Add(sun, 10.0f);
  ActiveLight near = Local(2);
  // With key 5 and a budget of 2 this light would otherwise have room as a pixel light.
  near.offScreen = true;
  b.Add(near, 5.0f);
  ActiveLightList list;
  list.lights = b.lights.data();
  list.groupCounts[0] = 1;
  list.groupCounts[4] = 1;
  list.hasMainLight = true;
  b.buffer.clear();
  AppendObjectLightData(b.buffer, b.pairs.data(), 2, list, b.node, b.setup);
  const auto& block = *reinterpret_cast<const ForwardLightBlock*>(b.buffer.data());
  EXPECT_EQ(block.mainLight, b.At(0));
  EXPECT_EQ(block.pixelLightCount + block.vertexLightCount, 0) << "off-screen lights are not drawn per object";
}

/// The shader values the set-up writes, on the null device.
class ForwardLightShaderValues : public ::testing::Test {
 protected:
  void SetUp() override {
    device = CreateGfxDeviceNull();
    SetMainGfxDevice(device);
    // With an identity view matrix, view-space positions equal world positions, so the tests can
    // compare them directly.
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kInitIdentity));
  }
  void TearDown() override {
    // The global is cleared first so that it never refers to a deleted device.
    SetMainGfxDevice(nullptr);
    DeleteWithLabel(device, kMemGfxDevice);
  }
  Vector4f Vector(int32_t index) const { return device->GetBuiltinParamValues().GetVectorParam(index); }
  GfxDevice* device = nullptr;
  PassContext context;
};

TEST_F(ForwardLightShaderValues, VertexLitListsTakeEightLightsAndSpotAttenuation) {
  std::vector<ActiveLight> lights(11, Local(2));
  lights[0] = Local(0);
  lights[0].spotAngle = 90.0f;
  lights[0].range = 4.0f;
  std::vector<const ActiveLight*> list;
  for (const ActiveLight& light : lights) list.push_back(&light);
  SetupVertexLightsFromList(int32_t(list.size()), list.data(), context);
  const Vector4f params = Vector(32);
  EXPECT_EQ(params.x, 8.0f);
  EXPECT_EQ(params.z, 1.0f);
  const Vector4f atten = Vector(24);
  // These are the cosines of half and a quarter of the 90 degree cone, 45 and 22.5 degrees. They
  // give x = 0.7071 and y = 1 / (0.9239 - 0.7071), about 4.61; z is 25 over the squared range and
  // w the squared range.
  const float c2 = std::cos(0.785398163f), c4 = std::cos(0.392699082f);
  EXPECT_NEAR(atten.x, c2, 1e-6f);
  EXPECT_NEAR(atten.y, 1.0f / (c4 - c2), 1e-4f);
  EXPECT_NEAR(atten.z, 25.0f / 16.0f, 1e-6f);
  EXPECT_NEAR(atten.w, 16.0f, 1e-6f);
  EXPECT_EQ(Vector(25).x, -1.0f) << "a point light has no cone";
  EXPECT_TRUE(context.keywords.IsEnabled(0)) << "SPOT when any light is a spot light";

  // The context is reused, so an empty list has to switch off the keyword that the previous call
  // enabled.
  SetupVertexLightsViewSpace(0, nullptr, context);
  EXPECT_EQ(Vector(32).x, 0.0f);
  EXPECT_EQ(Vector(8 + 3).z, 1.0f) << "unused positions point along z";
  EXPECT_FALSE(context.keywords.IsEnabled(0));
  EXPECT_FALSE(context.keywords.IsEnabled(3));
}

TEST_F(ForwardLightShaderValues, BasePassWritesTheFourVertexLightsAndTheMainLight) {
  Block b;
  b.Add(Local(2), 10.0f);
  b.Add(Local(2), 6.0f);
  b.Add(Local(2), 5.0f);
  ActiveLight sun = Local(1);
  sun.direction = Vector3f(0, -1, 0);
  sun.color = Vector4f(0.5f, 0.5f, 0.5f, 1);
  // The sun has the lowest key and still becomes the main light. It takes no part in the border,
  // so the fade comes from 10, 6 and 5.
  b.Add(sun, 1.0f);
  const ForwardLightBlock& block = b.Build();
  ASSERT_EQ(block.mainLight, b.At(3));
  SetupVertexLights(block, context);
  EXPECT_TRUE(context.keywords.IsEnabled(24)) << "VERTEXLIGHT_ON";
  EXPECT_TRUE(context.keywords.IsEnabled(1)) << "DIRECTIONAL for the main light";
  // The sun shines down (0, -1, 0), and the shader receives the opposite vector, towards the
  // light.
  EXPECT_EQ(Vector(34).y, 1.0f);
  EXPECT_EQ(Vector(35).x, 0.5f);
  EXPECT_EQ(Vector(75).x, 0.0f);
  // Positions are stored by axis, one vector for each coordinate with a lane per light. Lane x
  // holds the first light at (0, 2, 0), hence 0 in the vector before and 2 here.
  EXPECT_EQ(Vector(76).x, 2.0f) << "y of the first vertex light";
  // The per-pixel share is about 0.2 and the per-vertex share 0.8, so together they make one full
  // light.
  EXPECT_NEAR(Vector(0).x, 1.0f - block.lastPixelLightFade, 1e-6f) << "the border light fades in per vertex";
  EXPECT_EQ(Vector(78).z, 1.0f) << "unused slots attenuate by 1";

  ActiveLight cookie = Local(2);
  cookie.hasCookie = true;
  // The base pass left the directional keyword on in this context, so the call must replace it
  // with the keyword of the new light.
  SetupForwardAddLight(cookie, context, 0.5f);
  EXPECT_TRUE(context.keywords.IsEnabled(4)) << "POINT_COOKIE";
  EXPECT_FALSE(context.keywords.IsEnabled(1));
  EXPECT_EQ(Vector(35).x, 0.5f);
  EXPECT_EQ(Vector(34).w, 1.0f);
}

}  // namespace
