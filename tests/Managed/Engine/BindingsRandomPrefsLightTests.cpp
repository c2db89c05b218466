// The internal calls of VeltoEngine.Random and Light through their managed wrappers (PlayerPrefs
// has its own cases).
#include <cstdio>
#include <string>

#include "Managed/Engine/Random.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Random/Random.h"
#include "Runtime/GI/Light.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

/// Restores the process-wide generator after a case.
class RandomStateScope {
 public:
  // Copies the generator's state. The scope must be declared before a case first seeds or draws,
  // or it would save, and later restore, a state the case had already changed.
  RandomStateScope() : m_Saved(GetGlobalRandom()) {}
  // Assigns through the returned reference, so the shared generator itself gets the saved state
  // back.
  ~RandomStateScope() { GetGlobalRandom() = m_Saved; }

 private:
  RandomState m_Saved;
};

// Two states are the same only if all four words match; a single draw must therefore show up as a
// difference.
bool SameState(const RandomState& a, const RandomState& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

TEST(RandomBindings, DrawsFollowTheXorshiftGeneratorAndTheRangeRules) {
  RandomStateScope scope;
  SeedRandom(GetGlobalRandom(), 1234);
  // A second generator with the same seed is advanced natively, to predict what the wrapper must
  // return.
  RandomState reference;
  SeedRandom(reference, 1234);
  // Unsigned arithmetic wraps at 2^32: 1812433253 * 1234 + 1 is 2236542634203, which leaves
  // 3159640283.
  EXPECT_EQ(reference.y, 1812433253u * 1234u + 1u);
  // Keeps the low 23 bits, 0 to 8388607, and scales by about 2^-23, so the value runs from 0 to 1.
  // The checks in the loop accept both ends.
  const float u = float(NextRandom(reference) & 0x7FFFFFu) * 1.1920930e-7f;
  EXPECT_FLOAT_EQ(VE::Random::get_value(), u);

  const RandomState before = GetGlobalRandom();
  // Equal bounds return the bound itself and must leave the state as it was, or every later draw
  // of a seeded sequence would shift.
  EXPECT_EQ(VE::Random::RangeInt(7, 7), 7);
  EXPECT_TRUE(SameState(before, GetGlobalRandom())) << "equal bounds draw nothing";
  for (int i = 0; i < 200; ++i) {
    // The second bound is excluded, so 0 and 1 leave just 0. Reversed bounds count down from the
    // first: 5 and 2 give 5, 4 or 3.
    EXPECT_EQ(VE::Random::RangeInt(0, 1), 0);
    const int32_t down = VE::Random::RangeInt(5, 2);
    EXPECT_TRUE(down >= 3 && down <= 5) << down;
    const float value = VE::Random::get_value();
    EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
    // The float form may round while blending between its bounds, so a small tolerance is allowed.
    EXPECT_NEAR(VE::Random::Range(2.5f, 2.5f), 2.5f, 1e-6f);
    const float between = VE::Random::Range(-1.0f, 3.0f);
    EXPECT_TRUE(between >= -1.0f && between <= 3.0f);
    const VE::Vector2 point = VE::Random::InsideUnitCircle();
    // Compares the squared length with the squared radius; the extra 0.0001 is room for rounding.
    EXPECT_LE(point.x * point.x + point.y * point.y, 1.0001f);
  }
  // Two generators seeded with the same second give the same sequence.
  SeedRandom(GetGlobalRandom(), 99);
  const float first = VE::Random::get_value();
  SeedRandom(GetGlobalRandom(), 99);
  EXPECT_EQ(VE::Random::get_value(), first);
}

using LightBindings = BindingTest;

TEST_F(LightBindings, TheColourTravelsThroughTheSharedSettingsRecord) {
  // The component names are a variable argument list, and the nullptr ends it.
  GameObject* gameObject = MakeGameObjectWithComponents("Lamp", "Transform", "Light", nullptr);
  auto* light = static_cast<::Light*>(gameObject->QueryComponentExactClass(108));
  ASSERT_NE(light, nullptr);
  auto* wrapper = static_cast<VE::Light*>(GetOrCreateScriptingWrapper(light));
  ASSERT_NE(wrapper, nullptr);
  const VE::Color white = wrapper->get_color();
  EXPECT_EQ(white.r, 1.0f);
  EXPECT_EQ(white.a, 1.0f);

  GameObject* other = MakeGameObjectWithComponents("Lamp2", "Transform", "Light", nullptr);
  auto* twin = static_cast<::Light*>(other->QueryComponentExactClass(108));
  twin->ShareSettingsWith(*light);
  // Compares addresses: after sharing, both lights refer to one record, which the colour change
  // below has to split.
  EXPECT_EQ(&twin->GetSharedData(), &light->GetSharedData());
  light->SetIntensity(2.0f);
  // The intensity is already 2, so the derived red becomes 0.5 * 2 = 1.0. The twin keeps its
  // white.
  wrapper->set_color(VE::Color{0.5f, 0.25f, 0.0f, 1.0f});
  EXPECT_EQ(light->GetColor().r, 0.5f);
  EXPECT_EQ(light->GetSharedData().finalColor.r, 1.0f) << "derived values follow";
  EXPECT_EQ(twin->GetColor().r, 1.0f) << "the change made the record the light's own";
  EXPECT_EQ(wrapper->get_color().g, 0.25f);

  // Destroys the native light along with its game object; the wrapper remains and must raise.
  DestroyObjectChecked(gameObject, false);
  EXPECT_EQ(RaisedManagedMessage<System::NullReferenceException>([&] { wrapper->get_color(); }), "");
}

}  // namespace
