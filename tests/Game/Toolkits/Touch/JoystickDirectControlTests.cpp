// The joystick's direct control: rotation, translation (also of a character controller) and
// scale by the value per second, the angle clamp, the return toward the start angle and the
// setters of the axis groups.
#include <cmath>

#include "Game/Toolkits/Touch/VirtualJoystick.h"
#include "Managed/Engine/Physics.h"
#include "Runtime/Objects/PlayMode.h"
#include "tests/Game/Toolkits/Touch/TouchToolkitTestSupport.h"

namespace touch_toolkit_tests {
namespace {
using TK::AffectedAxis;
using TK::AxisInfluence;
using TK::VirtualJoystick;

// Checks how a joystick turns, moves and scales a target, with play mode active and a new manager,
// stick and target for each test. The first four tests call the stick's methods directly and read
// the transform back at once; the last one sends fingers through Frame and leaves the work to the
// update. Steps within a test build on each other, since a transform keeps its earlier turn and
// position. Where a result depends on the frame's delta time, the test either cancels it with Over
// or multiplies it into the expected value.
class DirectControl : public TouchToolkitTest {
 protected:
  void SetUp() override {
    TouchToolkitTest::SetUp();
    // The play mode flag outlives the fixture, so its old value is kept here and put back in
    // TearDown; otherwise later tests would inherit active play mode.
    m_WasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    NewManager();
    m_Stick = RuntimeApi::New<VE::GameObject>(MakeManagedString("Stick"))->AddComponentGeneric<VirtualJoystick>();
    m_Target = RuntimeApi::New<VE::GameObject>(MakeManagedString("Target"))->get_transform();
    Frame({});
  }
  void TearDown() override {
    SetPlayModeActive(m_WasPlaying);
    TouchToolkitTest::TearDown();
  }
  /// The factor that makes a value per second act as over `seconds` in this frame's delta time.
  static float Over(float seconds) { return seconds / VE::Time::get_deltaTime(); }
  // Folds an angle of 0 to 360 into the range from -180 up to, but not including, 180, so that
  // expectations can carry a sign: 330 reads as -30 and 45 stays 45. An axis other than X or Y
  // reads z.
  float LocalAngle(AffectedAxis axis) {
    const VE::Vector3 e = m_Target->get_localEulerAngles();
    float a = axis == AffectedAxis::X ? e.x : (axis == AffectedAxis::Y ? e.y : e.z);
    return a >= 180.0f ? a - 360.0f : a;
  }

  bool m_WasPlaying = false;
  VirtualJoystick* m_Stick = nullptr;
  VE::Transform* m_Target = nullptr;
};

TEST_F(DirectControl, RotateTranslateAndScaleByValuePerSecond) {
  // 90 degrees per second over half a second.
  m_Stick->ApplyInfluence(m_Target, AxisInfluence::Rotate, nullptr,
                          VirtualJoystick::AffectedAxisVector(AffectedAxis::Y), 90.0f * Over(0.5f));
  EXPECT_NEAR(LocalAngle(AffectedAxis::Y), 45.0f, 1e-3f);
  // Translate follows the world's x: the target is already turned by 45 degrees, yet the full 4 *
  // 0.25 = 1 lands on x.
  m_Stick->ApplyInfluence(m_Target, AxisInfluence::Translate, nullptr,
                          VirtualJoystick::AffectedAxisVector(AffectedAxis::X), 4.0f * Over(0.25f));
  EXPECT_NEAR(m_Target->get_position().x, 1.0f, 1e-5f);
  m_Stick->ApplyInfluence(m_Target, AxisInfluence::TranslateLocal, nullptr,
                          VirtualJoystick::AffectedAxisVector(AffectedAxis::Z), 4.0f * Over(0.25f));
  // Local z after a 45 degree turn about up: (sin 45, 0, cos 45).
  EXPECT_NEAR(m_Target->get_position().x, 1.0f + std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m_Target->get_position().z, std::sqrt(0.5f), 1e-5f);
  m_Stick->ApplyInfluence(m_Target, AxisInfluence::Scale, nullptr,
                          VirtualJoystick::AffectedAxisVector(AffectedAxis::XYZ), 2.0f * Over(0.25f));
  EXPECT_NEAR(m_Target->get_localScale().y, 1.5f, 1e-6f);
  const VE::Vector3 none = VirtualJoystick::AffectedAxisVector(AffectedAxis(7));
  EXPECT_EQ(none.x + none.y + none.z, 0.0f);
}

TEST_F(DirectControl, CharacterControllerTranslationsCarryGravity) {
  auto* body = RuntimeApi::New<VE::GameObject>(MakeManagedString("Body"));
  auto* controller = body->AddComponentGeneric<VE::CharacterController>();
  // The setter finds the controller on the transform's object and keeps it. Passing nullptr at the
  // end of the test clears that field and sets xAxisGravity back to 0.
  m_Stick->set_XAxisTransform(body->get_transform());
  EXPECT_EQ(m_Stick->xAxisCharacterController, controller);
  m_Stick->xAxisGravity = 4.0f;
  m_Stick->yAxisGravity = 6.0f;
  const float dt = VE::Time::get_deltaTime();
  const VE::Vector3 a = VirtualJoystick::AffectedAxisVector(AffectedAxis::X);
  VE::Vector3 before = body->get_transform()->get_position();
  // A value of 2 over 0.1 s: the gravity term scaled by the value.
  m_Stick->ApplyInfluence(body->get_transform(), AxisInfluence::Translate, controller, a, 2.0f * Over(0.1f));
  VE::Vector3 after = body->get_transform()->get_position();
  EXPECT_NEAR(after.x - before.x, 0.2f, 1e-4f);
  // The gravities of both axes are added, and the sum is scaled like the movement: (4 + 6) * 2 *
  // 0.1 = 2 down.
  EXPECT_NEAR(after.y - before.y, -2.0f, 1e-4f);
  before = after;
  m_Stick->ApplyInfluence(body->get_transform(), AxisInfluence::TranslateLocal, controller, a, 2.0f);
  after = body->get_transform()->get_position();
  EXPECT_NEAR(after.y - before.y, -10.0f * dt, 1e-4f) << "the local row's gravity is not scaled by the value";
  EXPECT_NEAR(after.x - before.x, 2.0f * dt, 1e-4f);
  m_Stick->set_XAxisTransform(nullptr);
  EXPECT_EQ(m_Stick->xAxisCharacterController, nullptr);
  EXPECT_EQ(m_Stick->xAxisGravity, 0.0f);
}

TEST_F(DirectControl, ClampAngleWritesTheLimitedLocalAngle) {
  struct Case {
    float start, expected;
  };
  // The lower limit is given as a magnitude, so 30 and 45 allow -30 to 45. A start of 300 counts
  // as -60 and is raised to -30, 50 is cut to 45, and 10 and -20 lie inside and stay.
  const Case cases[] = {{300, -30}, {50, 45}, {10, 10}, {-20, -20}};
  for (const Case& c : cases) {
    m_Target->set_localEulerAngles(VE::Vector3{c.start, 0, 0});
    m_Stick->ClampAngle(m_Target, AffectedAxis::X, 30, 45);
    EXPECT_NEAR(LocalAngle(AffectedAxis::X), c.expected, 1e-3f) << c.start;
  }
  m_Target->set_localEulerAngles(VE::Vector3{0, 80, 0});
  m_Stick->ClampAngle(m_Target, AffectedAxis::XYZ, 30, 45);
  EXPECT_NEAR(LocalAngle(AffectedAxis::Y), 80.0f, 1e-3f) << "XYZ writes nothing";
}

TEST_F(DirectControl, StabilisationReturnsTowardTheStartAngle) {
  m_Target->set_localEulerAngles(VE::Vector3{10, 0, 0});
  const float dt = VE::Time::get_deltaTime();
  m_Stick->AutoStabilise(m_Target, AffectedAxis::X, 0.01f, 20.0f, 0.0f);
  EXPECT_NEAR(LocalAngle(AffectedAxis::X), 10.0f - 0.2f * 10.0f * dt, 1e-3f) << "2 degrees per second at first";
  // The mirrored start gives a step of the same size with the opposite sign, so the angle
  // approaches 0 from either side.
  m_Target->set_localEulerAngles(VE::Vector3{-10, 0, 0});
  m_Stick->AutoStabilise(m_Target, AffectedAxis::X, 0.01f, 20.0f, 0.0f);
  EXPECT_NEAR(LocalAngle(AffectedAxis::X), -10.0f + 0.2f * 10.0f * dt, 1e-3f);
}

TEST_F(DirectControl, TheUpdateDrivesRotationAndClampsIt) {
  m_Stick->set_XAxisTransform(m_Target);
  m_Stick->set_XAxisInfluence(AxisInfluence::RotateLocal);
  m_Stick->xAxisAffected = AffectedAxis::Y;
  // Switched on after the influence is set, because set_XAxisInfluence can clear this flag, as the
  // end of the test shows.
  m_Stick->enableXClamp = true;
  m_Stick->clampXMin = 30;
  m_Stick->clampXMax = 45;
  m_Stick->speed = VE::Vector2{10.0f / VE::Time::get_deltaTime(), 0};
  // A finger held 150 to the right of the centre (130, 130): axis 1, 10 degrees a frame.
  Frame({{1, kBegan, 130, 130}});
  Frame({{1, kMoved, 280, 130, 150, 0}});
  Frame({{1, kStationary, 280, 130}});
  Frame({{1, kStationary, 280, 130}});
  // The first frame puts the finger on the centre and adds nothing; the move and the two
  // stationary frames add 10 degrees each. Three more frames would reach 60, which the clamp cuts
  // to 45.
  EXPECT_NEAR(LocalAngle(AffectedAxis::Y), 30.0f, 1e-3f);
  for (int i = 0; i < 3; ++i) Frame({{1, kStationary, 280, 130}});
  EXPECT_NEAR(LocalAngle(AffectedAxis::Y), 45.0f, 1e-3f) << "clamped";
  m_Stick->set_XAxisInfluence(AxisInfluence::Translate);
  EXPECT_FALSE(m_Stick->enableXClamp);
  m_Stick->set_XAxisInfluence(AxisInfluence::RotateLocal);
  EXPECT_FALSE(m_Stick->enableXClamp) << "not switched on again";
  // These setters store the magnitude, so a negative argument ends up positive in the field.
  m_Stick->set_XStabilisationSpeed(-5);
  m_Stick->set_XStabilisationThreshold(-0.5f);
  EXPECT_EQ(m_Stick->xStabilisationSpeed, 5.0f);
  EXPECT_EQ(m_Stick->xStabilisationThreshold, 0.5f);
}
}  // namespace
}  // namespace touch_toolkit_tests
