/*
 * Checks managed value types and the JSON wrapper by building small values with known answers and
 * comparing the results, mostly exactly. Each test stands alone and shares only the NaN constant,
 * the text helper and the boxing helper. Values go in as plain structs, pass through constructors,
 * operators or conversions, and are boxed where the call under test takes a managed object. The
 * JSON test at the end works on managed objects instead, and also expects managed exceptions for
 * arguments it must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Managed/Engine/JsonUtility.h"
#include "Managed/Engine/Math/EngineValues.h"
#include "Managed/Engine/Object.h"
#include "tests/Managed/Engine/JsonTestClasses.h"
#include "tests/TestSupport/ManagedExpect.h"

using VeltoEngine::Color;
using VeltoEngine::Color32;
using VeltoEngine::JsonUtility;
using VeltoEngine::LayerMask;
using VeltoEngine::Plane;
using VeltoEngine::Ray;
using VeltoEngine::Rect;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;

namespace {
constexpr float kColorNaN = std::numeric_limits<float>::quiet_NaN();
std::string ValueText(ManagedString* s) { return RuntimeApi::StringToUTF8(s); }
// Equals takes a managed object, so a struct has to be boxed first. The parameter is a local copy,
// which gives Box an address to read from even when the caller passes a temporary.
template <class V>
ManagedObject* BoxedValue(V v) {
  return RuntimeApi::Box(ClassOf<V>(), &v);
}
}  // namespace

TEST(ManagedColor, ConstantsArithmeticAndComparisons) {
  Color yellow = Color::Yellow();
  EXPECT_EQ(yellow.g, 0.921568632f);
  EXPECT_EQ(Color::Transparent().a, 0.0f);
  Color grey = Color::Grey();
  EXPECT_TRUE(grey.Equals(BoxedValue(Color::Gray())));
  Color opaque{};
  opaque.Ctor(0.2f, 0.4f, 0.6f);
  EXPECT_EQ(opaque.a, 1.0f);
  const Color half = Color::Lerp(Color::Black(), Color::White(), 0.5f);
  EXPECT_EQ(half.r, 0.5f);
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 7.0f).g, 1.0f) << "t is clamped";
  EXPECT_EQ(Color::MultiplyScalar(Color{1, 1, 1, 1}, 0.5f).a, 0.5f) << "alpha included";
  EXPECT_EQ(Color::MultiplyColors(Color{0.5f, 1, 1, 1}, Color{0.5f, 1, 1, 0}).r, 0.25f);
  // One channel differs by about 0.000001 and the operator still reports equality, so it works
  // with a tolerance. Rect, tested below with a step of the same size, does not.
  EXPECT_TRUE(Color::OperatorEqual(Color{0.5f, 0.5f, 0.5f, 1}, Color{0.500001f, 0.5f, 0.5f, 1}));
  EXPECT_TRUE(Color::OperatorNotEqual(Color{kColorNaN, 0, 0, 0}, Color{kColorNaN, 0, 0, 0})) << "NaN makes it true";
  Color nan{kColorNaN, 0, 0, 0};
  // Equals accepts NaN against NaN in the same channel, while the operator above calls the same
  // pair different.
  EXPECT_TRUE(nan.Equals(BoxedValue(Color{kColorNaN, 0, 0, 0})));
  Vector4 asVector = Color::ToVector4(opaque);
  EXPECT_EQ(opaque.GetHashCode(), asVector.GetHashCode());
  EXPECT_EQ(Color::FromVector4({1, 2, 3, 4}).b, 3.0f);
  EXPECT_EQ(ValueText(opaque.ToString()), "RGBA(0.200, 0.400, 0.600, 1.000)");
}

TEST(ManagedColor, ThirtyTwoBitColoursClampScaleAndTruncate) {
  // Each channel is clamped to 0..1, scaled by 255 and cut to an integer: 0.5 gives 127.5 and so
  // 127, -1 gives 0, and 2 gives 255.
  const Color32 c = Color32::FromColor(Color{1, 0.5f, -1, 2});
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 127);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 255);
  // 0.999 * 255 is about 254.7; rounding would give 255, so this value tells truncation from
  // rounding.
  EXPECT_EQ(Color32::FromColor(Color{0.999f, kColorNaN, 0, 0}).r, 254);
  EXPECT_EQ(Color32::FromColor(Color{0.999f, kColorNaN, 0, 0}).g, 0) << "NaN gives 0";
  // Because the way back truncates, a float landing just under its whole number would lose one.
  // All 256 byte values are tried for that reason.
  for (int value = 0; value < 256; ++value) {
    const Color32 bytes{static_cast<uint8_t>(value), 0, 0, 0};
    EXPECT_EQ(Color32::FromColor(Color32::ToColor(bytes)).r, value) << "round trip";
  }
  Color32 text{1, 2, 3, 250};
  EXPECT_EQ(ValueText(text.ToString()), "RGBA(1, 2, 3, 250)");
  uint32_t word;
  // The bytes lie in memory as 01 02 03 FA, and a little-endian read puts the first of them lowest
  // in the word.
  std::memcpy(&word, &text, 4);
  EXPECT_EQ(word, 0xFA030201u) << "r is the low byte";
}

TEST(ManagedRect, EdgesContainmentAndOverlap) {
  Rect r{0, 0, 10, 10};
  // The minimum edges belong to the rectangle and the maximum edges do not, so x = 10 and y = 10
  // are both outside.
  EXPECT_TRUE(r.Contains({0, 0}));
  EXPECT_TRUE(r.Contains({9.99f, 9.99f}));
  EXPECT_FALSE(r.Contains({10, 5}));
  EXPECT_FALSE(r.ContainsPoint3({5, 10, 3}));
  Rect inverted{10, 0, -10, 10};
  EXPECT_FALSE(inverted.Contains({5, 5}));
  // The corner moves along with the sign: x becomes 10 + (-10) = 0 and the width becomes 10,
  // covering the same area.
  const Rect positive = Rect::WithPositiveSize(inverted);
  EXPECT_EQ(positive.x, 0.0f);
  EXPECT_EQ(positive.width, 10.0f);
  EXPECT_FALSE(r.Overlaps(Rect{10, 0, 5, 5})) << "touching edges";
  EXPECT_TRUE(r.Overlaps(Rect{9.9f, 0, 5, 5}));
  EXPECT_FALSE(r.OverlapsNormalizing(Rect{20, 0, -5, 5}, false));
  // Width -15 from x = 20 spans 5 to 20, which reaches into 0..10. That overlap counts only when
  // the last argument asks for normalising, as in the next check.
  EXPECT_FALSE(r.OverlapsNormalizing(Rect{20, 0, -15, 5}, false)) << "a negative width is taken as given";
  EXPECT_TRUE(r.OverlapsNormalizing(Rect{20, 0, -15, 5}, true));
  Rect edges{0, 0, 10, 10};
  // Edge setters keep the opposite edge still and change the size. The right edge stays at 10, so
  // the width becomes 10 - 2 = 8; the later steps build on this same rectangle.
  edges.SetMinXEdge(2);
  EXPECT_EQ(edges.x, 2.0f);
  EXPECT_EQ(edges.width, 8.0f);
  edges.SetMinYEdge(-1);
  EXPECT_EQ(edges.height, 11.0f);
  edges.SetMaxXEdge(20);
  EXPECT_EQ(edges.width, 18.0f);
  EXPECT_EQ(edges.MaxXEdge(), 20.0f);
  edges.set_x(5);
  EXPECT_EQ(edges.MaxXEdge(), 23.0f) << "moving keeps the size";
  EXPECT_EQ(r.Center().x, 5.0f);
  EXPECT_EQ(r.MaxCorner().y, 10.0f);
  EXPECT_EQ(r.Size().x, 10.0f);
  Rect copy{};
  copy.Ctor(r);
  EXPECT_TRUE(Rect::OperatorEqual(copy, r));
}

TEST(ManagedRect, ComparisonsAreExactAndTheHashTakesXWidthYHeight) {
  Rect a{1, 2, 3, 4};
  EXPECT_FALSE(Rect::OperatorEqual(a, Rect{1.000001f, 2, 3, 4})) << "not approximate";
  EXPECT_TRUE(Rect::OperatorNotEqual(Rect{kColorNaN, 0, 0, 0}, Rect{kColorNaN, 0, 0, 0}));
  EXPECT_TRUE(a.Equals(BoxedValue(Rect{1, 2, 3, 4})));
  // The four floats are identical, but a box of another type is never equal to a Rect.
  EXPECT_FALSE(a.Equals(BoxedValue(Vector4{1, 2, 3, 4})));
  // The hash mixes x, width, y, height in that order, so the matching vector has its two middle
  // components swapped.
  Vector4 reordered{1, 3, 2, 4};
  EXPECT_EQ(a.GetHashCode(), reordered.GetHashCode());
  EXPECT_EQ(ValueText(a.ToString()), "(x:1.00, y:2.00, width:3.00, height:4.00)");
}

TEST(ManagedRayPlane, RaysNormaliseAndPlanesUseTheNormalisedNormal) {
  Ray ray{};
  ray.Ctor({1, 2, 3}, {0, 0, 10});
  EXPECT_EQ(ray.GetDirection().z, 1.0f);
  // The distance runs along the unit direction: 3 + 2 * 1 = 5, where the raw direction would have
  // given 23.
  EXPECT_EQ(ray.PointAt(2).z, 5.0f);
  Ray still{};
  still.Ctor({1, 2, 3}, {0, 0, 0});
  EXPECT_EQ(still.GetDirection().z, 0.0f);
  EXPECT_EQ(still.PointAt(100).x, 1.0f) << "a zero direction stays at the origin";
  EXPECT_EQ(ValueText(ray.ToString()), "Origin: (1.0, 2.0, 3.0), Dir: (0.0, 0.0, 1.0)");

  Plane plane{};
  plane.Ctor(Vector3{0, 2, 0}, Vector3{0, 1, 0});
  EXPECT_EQ(plane.GetNormal().y, 1.0f);
  // Mended: the distance is taken with the normalised normal (-1), so the point lies on it.
  EXPECT_EQ(plane.GetDistance(), -1.0f);
  Plane byDistance{};
  // A distance passed in directly is stored as given and is not divided by the normal's length of
  // 3.
  byDistance.Ctor(Vector3{0, 0, 3}, 4.0f);
  EXPECT_EQ(byDistance.GetNormal().z, 1.0f);
  EXPECT_EQ(byDistance.GetDistance(), 4.0f);
  Plane three{};
  // The normal follows the winding: (1,0,0) cross (0,1,0) is (0,0,1). The points lie at z = 5,
  // hence a distance of -5.
  three.Ctor(Vector3{0, 0, 5}, Vector3{1, 0, 5}, Vector3{0, 1, 5});
  EXPECT_EQ(three.GetNormal().z, 1.0f);
  EXPECT_EQ(three.GetDistance(), -5.0f);

  float enter = -1.0f;
  Ray down{};
  down.Ctor({0, 10, 0}, {0, -1, 0});
  EXPECT_TRUE(plane.IntersectRay(down, enter));
  EXPECT_EQ(enter, 9.0f);
  Ray up{};
  up.Ctor({0, 10, 0}, {0, 1, 0});
  // The return value is false for a hit behind the ray, yet the signed distance is still written:
  // the plane at y = 1 lies 9 units against the direction.
  EXPECT_FALSE(plane.IntersectRay(up, enter));
  EXPECT_EQ(enter, -9.0f) << "behind the origin";
  Ray parallel{};
  parallel.Ctor({0, 10, 0}, {1, 0, 0});
  // A nonzero start value shows that the parallel case really writes 0 and does not merely leave
  // the variable alone.
  enter = 5.0f;
  EXPECT_FALSE(plane.IntersectRay(parallel, enter));
  EXPECT_EQ(enter, 0.0f);
}

TEST(ManagedKeyframeLayerMask, KeysStoreFourFloatsAndMasksTheirWord) {
  VeltoEngine::Keyframe key{};  // the managed struct, not the engine's curve key
  key.Ctor(1.0f, 2.0f);
  EXPECT_EQ(key.GetInTangent(), 0.0f);
  key.Ctor(1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(key.GetOutTangent(), 4.0f);
  key.SetTime(9.0f);
  EXPECT_EQ(key.GetTime(), 9.0f);
  // The setter has no visible effect: the getter still returns 0 after 3 was passed.
  key.SetModeStub(3);
  EXPECT_EQ(key.GetModeStub(), 0);
  EXPECT_EQ(LayerMask::ToInt(LayerMask::FromInt(0x81)), 0x81);
}

TEST(ManagedJsonUtility, FromJsonReadsFieldsThroughTheWrapperAndRefusesBadTypes) {
  ManagedTypeObject* pointType = RuntimeApi::GetTypeObject(ClassOf<JsonTests::Point>());
  ManagedObject* read = JsonUtility::FromJson(MakeManagedString("{\"x\": 5, \"label\": \"hi\"}"), pointType);
  ASSERT_NE(read, nullptr);
  auto* point = static_cast<JsonTests::Point*>(RuntimeApi::CastClass(read, ClassOf<JsonTests::Point>()));
  EXPECT_EQ(point->x, 5);
  EXPECT_EQ(RuntimeApi::StringToUTF8(point->label), "hi");
  // Null and empty text both yield null without raising, unlike a null type or malformed JSON
  // below.
  EXPECT_EQ(JsonUtility::FromJson(nullptr, pointType), nullptr);
  EXPECT_EQ(JsonUtility::FromJson(MakeManagedString(""), pointType), nullptr);
  EXPECT_TRUE(
      RaisesManaged<System::ArgumentNullException>([] { JsonUtility::FromJson(MakeManagedString("{}"), nullptr); }));
  EXPECT_EQ(RaisedManagedMessage<System::ArgumentException>([] {
              JsonUtility::FromJson(MakeManagedString("{}"), RuntimeApi::GetTypeObject(ClassOf<VeltoEngine::Object>()));
            }),
            "Cannot deserialize JSON to new instances of type 'Object.'");
  // Text that breaks off after the colon surfaces as a managed ArgumentException, not as a partly
  // filled object.
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>(
      [&] { JsonUtility::FromJson(MakeManagedString("{\"x\": "), pointType); }));
}
