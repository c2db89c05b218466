#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "Managed/Engine/Math/Mathf.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
#include "tests/Managed/Engine/MathfCrossCheckTable.inc"

using VeltoEngine::Mathf;

uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Same float to the bit (every NaN alike), or within `ulps` units in the last place.
::testing::AssertionResult SameFloat(float actual, float expected, int ulps = 0) {
  if (std::isnan(actual) && std::isnan(expected)) return ::testing::AssertionSuccess();
  if (BitsOf(actual) == BitsOf(expected)) return ::testing::AssertionSuccess();
  if (ulps > 0 && std::isfinite(actual) && std::isfinite(expected) &&
      std::abs(static_cast<int64_t>(BitsOf(actual)) - static_cast<int64_t>(BitsOf(expected))) <= ulps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << actual << " vs expected " << expected;
}

float Velocity(const MathfCase& c) {
  float velocity = c.c;
  (void)Mathf::SmoothApproach(c.a, c.b, velocity, c.d, c.e, c.f);
  return velocity;
}

const std::map<std::string, std::function<double(const MathfCase&)>>& Functions() {
  static const std::map<std::string, std::function<double(const MathfCase&)>> functions = {
      {"Sin", [](const MathfCase& c) { return Mathf::Sin(c.a); }},
      {"Cos", [](const MathfCase& c) { return Mathf::Cos(c.a); }},
      {"Tan", [](const MathfCase& c) { return Mathf::Tan(c.a); }},
      {"Log", [](const MathfCase& c) { return Mathf::Log(c.a); }},
      {"Sqrt", [](const MathfCase& c) { return Mathf::Sqrt(c.a); }},
      {"Floor", [](const MathfCase& c) { return Mathf::Floor(c.a); }},
      {"Ceil", [](const MathfCase& c) { return Mathf::Ceil(c.a); }},
      {"Round", [](const MathfCase& c) { return Mathf::Round(c.a); }},
      {"RoundToInt", [](const MathfCase& c) { return Mathf::RoundToInt(c.a); }},
      {"CeilToInt", [](const MathfCase& c) { return Mathf::CeilToInt(c.a); }},
      {"FloorToInt", [](const MathfCase& c) { return Mathf::FloorToInt(c.a); }},
      {"Sign", [](const MathfCase& c) { return Mathf::Sign(c.a); }},
      {"ClampUnit", [](const MathfCase& c) { return Mathf::ClampUnit(c.a); }},
      {"GammaToLinearSpace", [](const MathfCase& c) { return Mathf::GammaToLinearSpace(c.a); }},
      {"Atan2", [](const MathfCase& c) { return Mathf::Atan2(c.a, c.b); }},
      {"Pow", [](const MathfCase& c) { return Mathf::Pow(c.a, c.b); }},
      {"LogBase", [](const MathfCase& c) { return Mathf::LogBase(c.a, c.b); }},
      {"WrapToLength", [](const MathfCase& c) { return Mathf::WrapToLength(c.a, c.b); }},
      {"NearlyEqual", [](const MathfCase& c) { return Mathf::NearlyEqual(c.a, c.b) ? 1.0 : 0.0; }},
      {"Min", [](const MathfCase& c) { return Mathf::Min(c.a, c.b); }},
      {"Max", [](const MathfCase& c) { return Mathf::Max(c.a, c.b); }},
      {"Lerp", [](const MathfCase& c) { return Mathf::Lerp(c.a, c.b, c.c); }},
      {"InverseLerp", [](const MathfCase& c) { return Mathf::InverseLerp(c.a, c.b, c.c); }},
      {"Clamp", [](const MathfCase& c) { return Mathf::Clamp(c.a, c.b, c.c); }},
      {"SmoothApproach",
       [](const MathfCase& c) {
         float velocity = c.c;
         return Mathf::SmoothApproach(c.a, c.b, velocity, c.d, c.e, c.f);
       }},
  };
  return functions;
}

bool IsIntegral(const std::string& name) {
  return name == "RoundToInt" || name == "CeilToInt" || name == "FloorToInt" || name == "NearlyEqual";
}
}  // namespace

TEST(Mathf, MatchesTheFloat32EmulationOnEveryTabledInput) {
  for (const MathfCase& c : kMathfCases) {
    SCOPED_TRACE(::testing::Message() << c.function << "(" << c.a << ", " << c.b << ", " << c.c << ")");
    auto function = Functions().find(c.function);
    ASSERT_NE(function, Functions().end());
    const double actual = function->second(c);
    if (IsIntegral(c.function)) {
      EXPECT_EQ(actual, c.expected);
      continue;
    }
    // powf (the curve's single-precision power) is within one unit of the rounded double power.
    const int ulps = std::string(c.function) == "GammaToLinearSpace" ? 1 : 0;
    EXPECT_TRUE(SameFloat(static_cast<float>(actual), static_cast<float>(c.expected), ulps));
    if (std::string(c.function) == "SmoothApproach") {
      EXPECT_TRUE(SameFloat(Velocity(c), c.velocity));
    }
  }
}

TEST(Mathf, ClassInitialiserChoosesTheSmallestNormalFloat) {
  EXPECT_EQ(Mathf::FloorValue.Get(), 1.17549435e-38f);
  EXPECT_TRUE(VeltoEngine::MathfInternal::IsFlushToZeroEnabled.Get());
  EXPECT_EQ(BitsOf(VeltoEngine::MathfInternal::FloatMinDenormal.Get()), 1u);
}

TEST(Mathf, EdgeCasesOfTheRules) {
  EXPECT_TRUE(Mathf::NearlyEqual(1.0f, 1.0000009f));
  EXPECT_FALSE(Mathf::NearlyEqual(1.0f, 1.000002f));
  EXPECT_TRUE(Mathf::NearlyEqual(0.0f, 9e-38f));
  EXPECT_FALSE(Mathf::NearlyEqual(0.0f, 1e-37f));
  EXPECT_FALSE(Mathf::NearlyEqual(kNaN, kNaN));
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
  EXPECT_TRUE(SameFloat(Mathf::Round(-0.4f), -0.0f));
  EXPECT_TRUE(SameFloat(Mathf::Round(-0.5f), -0.0f));
  EXPECT_EQ(Mathf::CeilToInt(1e10f), 2147483647);
  EXPECT_EQ(Mathf::FloorToInt(-1e10f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Mathf::FloorToInt(kNaN), 0);
  EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
  EXPECT_TRUE(std::isnan(Mathf::ClampUnit(kNaN)));
  EXPECT_TRUE(SameFloat(Mathf::ClampUnit(-0.0f), -0.0f));
  EXPECT_EQ(Mathf::Clamp(5.0f, 10.0f, 0.0f), 10.0f);
  EXPECT_EQ(Mathf::Clamp(20.0f, 10.0f, 0.0f), 0.0f);
  EXPECT_EQ(Mathf::ClampInt(-3, 0, 5), 0);
  EXPECT_EQ(Mathf::InverseLerp(3.0f, 3.0f, 7.0f), 0.0f);
  EXPECT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 15.0f), 1.0f);
  EXPECT_EQ(Mathf::AbsInt(-7), 7);
  EXPECT_EQ(Mathf::AbsInt(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(Mathf::MinInt(3, -4), -4);
  EXPECT_EQ(Mathf::MaxInt(3, -4), 3);
  EXPECT_TRUE(SameFloat(Mathf::LogBase(1.0f, 10.0f), 0.0f)) << "a zero quotient is +0";
  EXPECT_TRUE(SameFloat(Mathf::LogBase(1.0f, 0.5f), 0.0f)) << "-0 becomes +0";
  EXPECT_TRUE(SameFloat(Mathf::Abs(-0.0f), 0.0f));
}

TEST(Mathf, SmoothApproachClampsTheTimeStopsAtTheTargetAndKeepsAStillState) {
  float v1 = 0.0f, v2 = 0.0f;
  EXPECT_EQ(Mathf::SmoothApproach(0.0f, 10.0f, v1, 0.00001f, kInf, 0.016f),
            Mathf::SmoothApproach(0.0f, 10.0f, v2, 0.0001f, kInf, 0.016f));
  EXPECT_EQ(v1, v2);
  float still = 0.0f;
  EXPECT_EQ(Mathf::SmoothApproach(3.0f, 10.0f, still, 0.3f, 0.0f, 0.016f), 3.0f);
  EXPECT_EQ(still, 0.0f);
  float fast = 1000.0f;
  EXPECT_EQ(Mathf::SmoothApproach(0.0f, 10.0f, fast, 0.1f, kInf, 0.1f), 10.0f) << "a passing step lands on the target";
  EXPECT_EQ(fast, 0.0f);
}

TEST(Mathf, ArrayMinimumAndMaximumKeepTheFirstOfEqualsAndRaiseForNull) {
  auto* empty = ManagedArrayOf<float>::New(0);
  EXPECT_EQ(Mathf::MinOfArray(empty), 0.0f);
  EXPECT_EQ(Mathf::MaxOfArray(empty), 0.0f);
  auto* values = ManagedArrayOf<float>::New(4);
  values->Data()[0] = 3.0f;
  values->Data()[1] = 1.0f;
  values->Data()[2] = 1.0f;
  values->Data()[3] = kNaN;
  EXPECT_EQ(Mathf::MinOfArray(values), 1.0f);
  EXPECT_EQ(Mathf::MaxOfArray(values), 3.0f) << "a later NaN never replaces the candidate";
  values->Data()[0] = kNaN;
  EXPECT_TRUE(std::isnan(Mathf::MinOfArray(values))) << "a NaN first element stays the answer";
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { Mathf::MinOfArray(nullptr); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { Mathf::MaxOfArray(nullptr); }));
}

TEST(Mathf, RandomNonNegativeLongReadsEightLittleEndianBytesWithTheTopBitClear) {
  auto* random = RuntimeApi::New<System::Random>(1234);
  auto* reference = RuntimeApi::New<System::Random>(1234);
  for (int i = 0; i < 16; ++i) {
    auto* bytes = ManagedArrayOf<uint8_t>::New(8);
    reference->NextBytes(bytes);
    uint64_t expected = 0;
    for (int b = 0; b < 8; ++b) expected |= static_cast<uint64_t>(bytes->Data()[b]) << (8 * b);
    expected &= 0x7FFFFFFFFFFFFFFFull;
    const int64_t value = Mathf::RandomNonNegativeLong(random);
    EXPECT_GE(value, 0);
    EXPECT_EQ(static_cast<uint64_t>(value), expected);
  }
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([] { Mathf::RandomNonNegativeLong(nullptr); }));
}
