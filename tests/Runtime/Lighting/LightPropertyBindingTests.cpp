// The light's animation binding: registration with the animation module, the twelve paths,
// and values written through it clamped and recomputed as the light's own setters do.

#include <gtest/gtest.h>

#include "Runtime/Lighting/LightPropertyBinding.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "tests/Runtime/Lighting/LightingTestSupport.h"

namespace {

/// Notes the bindings registered with it.
class RecordingAnimation : public IAnimation {
 public:
  void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override {
    // The parameter hides the member of the same name, hence the explicit this. The binding
    // pointer is stored without taking ownership.
    this->classID = classID;
    type = customType;
    registered = binding;
  }
  int32_t classID = 0, type = 0;
  IAnimationBinding* registered = nullptr;
};

class LightBinding : public LightingTest {
 protected:
  void SetUp() override {
    LightingTest::SetUp();
    SetAnimationInterface(&animation);
    // Unregistering first drops any earlier registration, so that the Register call reaches the
    // recorder.
    LightPropertyBinding::Unregister();
    LightPropertyBinding::Register();
  }
  void TearDown() override {
    // Unregistering happens while the recorder is still installed. The interface is then reset
    // because the recorder is a member of this fixture and dies with it.
    LightPropertyBinding::Unregister();
    SetAnimationInterface(nullptr);
    LightingTest::TearDown();
  }
  // Binds in the two steps an animation needs: the path becomes a generic binding, which is then
  // resolved against the light into a curve. An unknown path reports type -1 but still returns a
  // curve, so tests can read and write through it.
  BoundCurve Bind(Light* light, const char* path, int32_t* type = nullptr) {
    GenericBinding generic;
    const bool known = binding().GenerateBinding(path, false, generic);
    BoundCurve curve;
    curve.targetObject = light;
    const int32_t t = binding().BindValue(*light, generic, curve);
    if (type) *type = known ? t : -1;
    return curve;
  }
  IAnimationBinding& binding() { return *animation.registered; }
  RecordingAnimation animation;
};

TEST_F(LightBinding, RegistersForTheLightClass) {
  ASSERT_NE(animation.registered, nullptr);
  EXPECT_EQ(animation.classID, kLightClassID);
  EXPECT_EQ(animation.type, 25);
  EXPECT_EQ(animation.registered, LightPropertyBinding::Get());
}

TEST_F(LightBinding, ValuesAreClampedAndRecomputedLikeTheSetters) {
  Light* light = MakeLight("Lamp", kLightSpot);
  int32_t type = 0;
  // 250 is clamped to 179, and the cotangent is recomputed from half of that, 89.5 degrees, giving
  // about 0.0087.
  binding().SetFloatValue(Bind(light, "m_SpotAngle", &type), 250.0f);
  EXPECT_EQ(type, 100002);
  EXPECT_EQ(light->GetSharedData().m_SpotAngle, 179.0f);
  EXPECT_NEAR(light->GetSharedData().spotCotangent, std::cos(89.5f * 0.0174532925f) / std::sin(89.5f * 0.0174532925f),
              1e-5f);
  binding().SetFloatValue(Bind(light, "m_Range"), -3.0f);
  EXPECT_EQ(light->GetSharedData().m_Range, 0.0f);
  binding().SetFloatValue(Bind(light, "m_Intensity"), 12.0f);
  EXPECT_EQ(light->GetIntensity(), 8.0f);
  binding().SetFloatValue(Bind(light, "m_Shadows.m_Bias"), 20.0f);
  EXPECT_EQ(light->GetSharedData().m_Shadows.m_Bias, 20.0f) << "until the next consistency check";
  binding().SetFloatValue(Bind(light, "m_Color.g"), 0.25f);
  EXPECT_EQ(light->GetColor().g, 0.25f);
  EXPECT_EQ(binding().GetFloatValue(Bind(light, "m_Color.g")), 0.25f);

  // For a bool, anything but zero counts as true rather than being rounded: 0.4 switches the halo
  // on and reads back as 1.
  binding().SetFloatValue(Bind(light, "m_DrawHalo", &type), 0.4f);
  EXPECT_EQ(type, 100001);
  EXPECT_TRUE(light->GetSharedData().m_DrawHalo);
  EXPECT_EQ(binding().GetFloatValue(Bind(light, "m_DrawHalo")), 1.0f);

  const BoundCurve unknown = Bind(light, "m_Color.q", &type);
  EXPECT_EQ(type, -1);
  EXPECT_EQ(binding().GetFloatValue(unknown), 0.0f);
  // A write through an unknown binding must change nothing; red is checked because a stray write
  // could land in the colour.
  binding().SetFloatValue(unknown, 5.0f);
  EXPECT_EQ(light->GetColor().r, 1.0f);
}

}  // namespace
