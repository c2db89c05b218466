// The toolkit's numeric helpers: wrapping, hexadecimal and colour packing, texture
// coordinates, constraints, springs, distances, pivots and density scaling.
#include <cmath>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Managed/Engine/Application.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqMath;

// Pins the results of the toolkit's static number helpers with values that can be worked out by
// hand. The helpers take plain values, so the cases need no scene objects; only the density case
// sets a global, the test screen's dpi. Exact comparison is used where the rounding itself is the
// rule, and a tolerance where a stepped calculation is held against a closed formula.
class TarqMathTest : public WidgetToolkitTest {};

TEST_F(TarqMathTest, IndicesAndAngles) {
  struct Case {
    int32_t value, count, repeated;
  };
  // Negative values wrap from the end: -9 + 12 = 3. A count of zero has no valid index and gives 0
  // where a plain remainder would divide by zero.
  for (const Case& c : {Case{-1, 4, 3}, Case{4, 4, 0}, Case{5, 0, 0}, Case{9, 4, 1}, Case{-9, 4, 3}})
    EXPECT_EQ(TarqMath::RepeatIndex(c.value, c.count), c.repeated) << c.value << " of " << c.count;
  EXPECT_EQ(TarqMath::ClampIndex(7, 4), 3);
  EXPECT_EQ(TarqMath::ClampIndex(-2, 4), 0);
  struct Angle {
    float in, out;
  };
  // Whole turns are added or removed until the angle lies in -180 to 180, with both ends kept as
  // they are: 190 - 360 = -170, 540 - 360 = 180 and -541 + 720 = 179.
  for (const Angle& a : {Angle{190, -170}, Angle{-180, -180}, Angle{540, 180}, Angle{180, 180}, Angle{-541, 179}})
    EXPECT_EQ(TarqMath::WrapAngle(a.in), a.out) << a.in;
  EXPECT_FLOAT_EQ(TarqMath::Wrap01(-0.25f), 0.75f);
  // The difference of 40 is limited to the step of 15. In the third case below, -340 wraps to 20,
  // which is within 90, so the turn goes the short way to 190.
  EXPECT_EQ(TarqMath::RotateTowards(10, 50, 15), 25.0f);
  EXPECT_EQ(TarqMath::RotateTowards(10, -350, 15), 10.0f) << "the wrapped difference is 0";
  EXPECT_EQ(TarqMath::RotateTowards(170, -170, 90), 190.0f) << "the result is not wrapped";
}

TEST_F(TarqMathTest, HexadecimalAndPackedColours) {
  // Characters that are not digits read as 15, just like F, so a result of 15 does not prove the
  // input was valid.
  for (char16_t c : {u'g', u':', u' ', u'f', u'F'}) EXPECT_EQ(TarqMath::HexDigitValue(c), 15);
  EXPECT_EQ(TarqMath::HexDigitValue(u'a'), 10);
  EXPECT_EQ(TarqMath::HexDigitValue(u'7'), 7);
  // Values past 15 are held at the last digit.
  EXPECT_EQ(TarqMath::HexDigitChar(16), u'F');
  EXPECT_EQ(TarqMath::HexDigitChar(11), u'B');
  EXPECT_EQ(TarqMath::HexDigitChar(-1), u'0') << "negative values are guarded";
  EXPECT_EQ(Text(TarqMath::FormatHex24(0x00ABCDEF)), "ABCDEF");
  // Only the low eight bits are printed, so the leading 1 is dropped.
  EXPECT_EQ(Text(TarqMath::FormatHex8(0x1FF)), "FF");
  EXPECT_EQ(Text(TarqMath::FormatHex32(int32_t(0x89ABCDEFu))), "89ABCDEF");
  EXPECT_EQ(uint32_t(TarqMath::ColorToInt(VE::Color{1, 1, 1, 1})), 0xFFFFFFFFu);
  // Red sits in the highest byte and alpha in the lowest: 0x80, 0x00, 0xFF and 0.2 x 255 = 51 =
  // 0x33.
  EXPECT_EQ(uint32_t(TarqMath::ColorToInt(VE::Color{0.5f, 0, 1, 0.2f})), 0x8000FF33u)
      << "0.5 x 255 = 127.5 rounds to even 128";
  // Out-of-range channels are clamped instead of spilling into their neighbours.
  EXPECT_EQ(uint32_t(TarqMath::ColorToInt(VE::Color{2, -1, 0, 1})), 0xFF0000FFu);
  const VE::Color red = TarqMath::IntToColor(int32_t(0xFF0000FFu));
  EXPECT_EQ(red.r, 1.0f);
  EXPECT_EQ(red.g, 0.0f);
  EXPECT_EQ(red.a, 1.0f);
  // The top bit is set, so red must come out of an unsigned shift as 128; a signed one would make
  // it negative.
  EXPECT_EQ(TarqMath::IntToColorUnsigned(0x80000000u).r, 128 * 0.003921569f);
  const std::string sep = Tarq::Texts::kBinaryGroupSeparator;
  // A separator goes in front of a bit when 8, 16 or 24 bits remain. Text of 8 bits therefore
  // starts with one, while text of 32 bits does not.
  EXPECT_EQ(Text(TarqMath::IntToBinaryText(5, 8)), sep + "00000101");
  EXPECT_EQ(Text(TarqMath::IntToBinaryText(-1, 32)),
            "11111111" + sep + "11111111" + sep + "11111111" + sep + "11111111");
  EXPECT_EQ(Text(TarqMath::IntToBinaryText(6, 3)), "110");
  EXPECT_EQ(Text(TarqMath::IntToBinaryText(6, 0)), "");
}

TEST_F(TarqMathTest, TextureCoordinatesAndConstraints) {
  const VE::Rect pixels{16, 8, 32, 24};
  // With a width of zero the division is impossible and the rectangle comes back in pixels.
  const VE::Rect same = TarqMath::PixelsToTexCoords(pixels, 0, 64);
  EXPECT_EQ(same.x, 16.0f);
  EXPECT_EQ(same.height, 24.0f);
  // Pixels count down from the top and texture coordinates up from the bottom, so the lower edge
  // at 8 + 24 = 32 becomes y = 0.5 and the upper edge at 8 becomes 0.875.
  const VE::Rect uv = TarqMath::PixelsToTexCoords(pixels, 64, 64);
  EXPECT_EQ(uv.x, 0.25f);
  EXPECT_EQ(uv.width, 0.5f);
  EXPECT_EQ(uv.y, 1.0f - 32.0f / 64.0f);
  EXPECT_EQ(uv.y + uv.height, 1.0f - 8.0f / 64.0f);
  const VE::Rect back = TarqMath::TexCoordsToPixels(uv, 64, 64, true);
  EXPECT_EQ(back.x, 16.0f);
  EXPECT_EQ(back.y, 8.0f);
  EXPECT_EQ(back.width, 32.0f);
  EXPECT_EQ(back.height, 24.0f);
  // The edges are rounded, not the size, with halves going to the even number. The width is then
  // the difference of the rounded edges: 2 - 0 and 4 - 2.
  const VE::Rect rounded = TarqMath::RoundRect(VE::Rect{0.5f, 1.5f, 2.0f, 2.0f});
  EXPECT_EQ(rounded.x, 0.0f);
  EXPECT_EQ(rounded.width, 2.0f) << "xMax 2.5 rounds to even 2";
  EXPECT_EQ(rounded.y, 2.0f);
  EXPECT_EQ(rounded.height, 2.0f) << "yMax 3.5 rounds to 4";
  // Inside: no offset; sticking out: pushed back; larger than the area: kept covering it.
  VE::Vector2 o = TarqMath::ConstrainRect({1, 1}, {2, 2}, {0, 0}, {10, 10});
  EXPECT_EQ(o.x, 0.0f);
  // On x the right edge at 12 passes 10 by 2, giving -2; on y the lower edge at -3 is brought up
  // to 0, giving 3.
  o = TarqMath::ConstrainRect({8, -3}, {12, 1}, {0, 0}, {10, 10});
  EXPECT_EQ(o.x, -2.0f);
  EXPECT_EQ(o.y, 3.0f);
  o = TarqMath::ConstrainRect({-5, 0}, {15, 1}, {0, 0}, {10, 10});
  EXPECT_EQ(o.x, 0.0f) << "a wider rectangle that covers the area stays";
  // At 20 wide it cannot fit into 10, so it moves just far enough to cover the area: 0 to 5 was
  // bare, hence -5.
  o = TarqMath::ConstrainRect({5, 0}, {25, 1}, {0, 0}, {10, 10});
  EXPECT_EQ(o.x, -5.0f);
}

TEST_F(TarqMathTest, Springs) {
  // Strength 10 closes 0.01 of the remaining gap in each step of a millisecond, so 16 steps give 1
  // - 0.99^16 = 0.1485.
  EXPECT_FLOAT_EQ(TarqMath::SpringLerpFactor(10, 0.016f), 0.14854224f);
  EXPECT_EQ(TarqMath::SpringLerpFactor(10, 0.016f), 0.14854224f) << "the 16 steps, bit for bit";
  EXPECT_EQ(TarqMath::SpringLerpFactor(10, 0), 0.0f);
  EXPECT_EQ(TarqMath::SpringLerpFactor(10, 5), TarqMath::SpringLerpFactor(10, 1)) << "at most 1000 steps";
  // The stepped factor stays within 1e-6 of the closed form 1 - (1 - t)^n over one frame.
  for (float strength = 0.5f; strength <= 40.0f; strength += 0.5f) {
    // A frame of 1 / 60 s is 16.67 ms, which rounds to 17 steps.
    const float closed = 1.0f - std::pow(1.0f - strength * 0.001f, 17.0f);
    EXPECT_NEAR(TarqMath::SpringLerpFactor(strength, 1.0f / 60.0f), closed, 1e-6f) << strength;
  }
  EXPECT_NEAR(TarqMath::SpringLerp(0, 100, 10, 0.016f), 14.854224f, 1e-4f);
  const VE::Vector3 v3 = TarqMath::SpringLerp3(VE::Vector3{0, 0, 0}, VE::Vector3{100, 0, 0}, 10, 0.016f);
  EXPECT_FLOAT_EQ(v3.x, 14.854224f);
  // Closed form: d = 0.99, 16 steps.
  VE::Vector3 velocity{100, -50, 0};
  // The velocity is passed by reference and slowed, while the return value is the distance covered
  // meanwhile. With 0.99^16 = 0.8515 the speed falls from 100 to 85.15 and the distance is about
  // 88.7.
  const VE::Vector3 moved = TarqMath::SpringDampen(velocity, 10, 0.016f);
  const double total = std::pow(0.99, 16);
  EXPECT_NEAR(velocity.x, 100 * total, 1e-3);
  EXPECT_NEAR(moved.x, 100 * (total - 1) / std::log(0.99) * 0.06, 1e-3);
  EXPECT_NEAR(moved.y, -50 * (total - 1) / std::log(0.99) * 0.06, 1e-3);
  // Strengths outside (0, 1000) are kept inside: no NaN reaches the velocity.
  for (float strength : {0.0f, -5.0f, 1000.0f, 5000.0f}) {
    // Made anew for each strength because the call changes it. Unlimited, a strength of 0 would
    // give d = 1, whose logarithm is 0, and the formula would divide zero by zero.
    VE::Vector2 v{10, 10};
    const VE::Vector2 m = TarqMath::SpringDampen2(v, strength, 0.016f);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(m.x)) << strength;
  }
}

TEST_F(TarqMathTest, DistancesAndPivots) {
  // The three cases are a foot inside the segment, a nearest point at its end (3 across and 4 up
  // give 5), and a segment of no length, which counts as a point.
  EXPECT_EQ(TarqMath::DistanceToSegment({0, 5}, {-1, 0}, {1, 0}), 5.0f);
  EXPECT_EQ(TarqMath::DistanceToSegment({4, 4}, {0, 0}, {1, 0}), 5.0f);
  EXPECT_EQ(TarqMath::DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0f);
  auto* quad = ManagedArrayOf<VE::Vector2>::New(4);
  (*quad)[0] = {0, 0};
  (*quad)[1] = {0, 10};
  (*quad)[2] = {10, 10};
  (*quad)[3] = {10, 0};
  // A point inside has distance 0. Outside, the nearest edge or corner counts: 3 to the right
  // edge, and 3 and 4 from the corner at (10, 10) give 5.
  EXPECT_EQ(TarqMath::DistanceToQuad(quad, {5, 5}), 0.0f);
  EXPECT_EQ(TarqMath::DistanceToQuad(quad, {13, 5}), 3.0f);
  EXPECT_EQ(TarqMath::DistanceToQuad(quad, {13, 14}), 5.0f);
  // Pivots run row by row from the top left, with y = 1 at the top. Converting there and back must
  // return the same number for all nine.
  const float xs[] = {0, 0.5f, 1, 0, 0.5f, 1, 0, 0.5f, 1}, ys[] = {1, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0, 0};
  for (int32_t pivot = 0; pivot < 9; ++pivot) {
    const VE::Vector2 offset = TarqMath::PivotOffset(pivot);
    EXPECT_EQ(offset.x, xs[pivot]);
    EXPECT_EQ(offset.y, ys[pivot]);
    EXPECT_EQ(TarqMath::PivotFromOffset(offset), pivot);
  }
  EXPECT_EQ(TarqMath::PivotOffset(9).x, 0.0f);
  EXPECT_EQ(TarqMath::PivotOffset(-1).y, 0.0f);
  // Each part snaps to the nearest of 0, 0.5 and 1, so 0.3 becomes 0.5 and the pair is the centre.
  EXPECT_EQ(TarqMath::PivotFromOffset({0.3f, 0.3f}), 4);
}

TEST_F(TarqMathTest, AdjustByDpiFollowsTheScreenDensity) {
  // The fallback density depends on the platform, so the expected values below hold only for this
  // one.
  ASSERT_EQ(VE::Application::get_platform(), 8);
  TestScreen::dpi = 326;
  // The results follow height x 96 / dpi: 20 x 96 / 326 = 5.9, rounded to 6, and 20 x 96 / 160 =
  // 12 for the fallback.
  EXPECT_EQ(TarqMath::AdjustByDpi(20), 6);
  TestScreen::dpi = 0;
  EXPECT_EQ(TarqMath::AdjustByDpi(20), 12) << "a density of 0 counts as 160 on this platform";
  EXPECT_EQ(TarqMath::AdjustByDpi(30), 18);
  TestScreen::dpi = 96;
  EXPECT_EQ(TarqMath::AdjustByDpi(21), 22) << "odd heights become even";
}

}  // namespace
}  // namespace widget_toolkit_tests
