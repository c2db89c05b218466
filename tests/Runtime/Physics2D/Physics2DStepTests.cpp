// The 2D fixed step: the hooks it installs, poses written back shallow depths first with the
// Transforms' tilts kept, bodies whose pose is lost, sleeping bodies, the contact filter, and
// the velocities a turn or a root motion lends a body for one step.
#include <gtest/gtest.h>

#include <box2d/b2_contact.h>

#include <limits>

#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace {

// Adds a time manager to the base case, since the velocities lent for one step depend on the
// step's length. Tests set a body up, run the installed hook and compare the body with its
// Transform.
class Physics2DStepTest : public Physics2DTest {
 protected:
  // The base runs first because it builds the object model that the time manager is created in.
  // The step of 0.02 is what the numbers in the tests are worked out from.
  void SetUp() override {
    Physics2DTest::SetUp();
    time = static_cast<TimeManager*>(
        CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    time->ResetToDefaults();
    time->SetFixedDeltaTime(0.02f);
    SetManagerInSlot(kTimeManagerSlot, time);
  }
  void TearDown() override {
    // Only the slot is emptied here. The time manager itself goes when the base class destroys
    // every object.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    Physics2DTest::TearDown();
  }
  // The parent is set before the position, so the position given is the one in the world even for
  // a child.
  Rigidbody2D* BoxBody(const Vector3f& position, Transform* parent = nullptr) {
    GameObject* go = MakeGameObjectWithComponents("Body", "Transform", nullptr);
    if (parent) go->GetTransform()->SetParent(parent);
    go->GetTransform()->SetPosition(position);
    auto* body = AddTo<Rigidbody2D>(*go);
    AddTo<BoxCollider2D>(*go);
    return body;
  }
  // Goes through the player loop's hook, so the steps run what the loop itself would call.
  static void Steps(int count) {
    for (int i = 0; i < count; ++i) GetPlayerLoopHooks().physics2DFixedStep();
  }

  TimeManager* time = nullptr;
};

TEST_F(Physics2DStepTest, TheHooksAreInstalledWhileTheWorldExists) {
  EXPECT_EQ(GetPlayerLoopHooks().physics2DFixedStep, &Physics2DManager::Step);
  EXPECT_EQ(GetPlayerLoopHooks().physics2DInterpolate, &Physics2DManager::Interpolate);
}

TEST_F(Physics2DStepTest, AFallingBodyMovesItsTransform) {
  Rigidbody2D* body = BoxBody(Vector3f(0, 10, 3));
  Steps(50);
  const Vector3f position = body->GetTransform()->GetPosition();
  // Fifty steps of 0.02 add the velocity first and then move, so the fall is 9.81 * 0.0004 * (50 *
  // 51 / 2) = 5.0031, leaving 10 - 5.0031 = 4.9969. The continuous formula would give 5.095.
  EXPECT_NEAR(position.y, 4.99690f, 1e-4f);
  EXPECT_EQ(position.y, body->GetBody()->GetPosition().y);
  EXPECT_FLOAT_EQ(position.z, 3.0f) << "z is the Transform's own";
}

TEST_F(Physics2DStepTest, ParentAndChildBodiesBothEndAtTheirBodyPoses) {
  Rigidbody2D* parent = BoxBody(Vector3f(0, 10, 0));
  // Moving the parent's Transform carries the child's along. If the child were written first, the
  // parent's fall of about 0.216 in ten steps would be added to it a second time.
  Rigidbody2D* child = BoxBody(Vector3f(5, 10, 0), parent->GetTransform());
  child->GetBody()->SetLinearVelocity(b2Vec2(1, 0));
  Steps(10);
  EXPECT_NEAR(child->GetTransform()->GetPosition().x, child->GetBody()->GetPosition().x, 1e-5f);
  EXPECT_NEAR(child->GetTransform()->GetPosition().y, child->GetBody()->GetPosition().y, 1e-5f);
  EXPECT_NEAR(parent->GetTransform()->GetPosition().y, parent->GetBody()->GetPosition().y, 1e-5f);
}

TEST_F(Physics2DStepTest, ATiltAboutXStaysWhileTheTwistFollowsTheBody) {
  Rigidbody2D* body = BoxBody(Vector3f(0, 10, 0));
  body->GetTransform()->SetLocalEulerAngles(Vector3f(30, 0, 0));
  body->GetBody()->SetAngularVelocity(1.0f);
  Steps(5);
  const Quaternionf q = body->GetTransform()->GetRotation();
  // This is the local z axis in the world. A turn about the world's z leaves its z part alone, so
  // that part stays cos 30° = 0.866 however far the body has twisted.
  const Vector3f up = RotateVectorByQuat(q, Vector3f(0, 0, 1));
  EXPECT_NEAR(up.z, std::cos(30.0f * 0.017453292f), 1e-4f) << "the tilt is kept";
  EXPECT_NEAR(Rotation2DAngle(q), body->GetBody()->GetAngle(), 1e-4f);
}

TEST_F(Physics2DStepTest, AFastBodyTravelsTheSettingsSpeedNotTheLibrarysCap) {
  Rigidbody2D* body = BoxBody(Vector3f(0, 0, 0));
  // With gravity and damping off, the distance is velocity times step alone: 500 * 0.02 = 10.
  body->SetGravityScale(0);
  body->GetBody()->SetLinearDamping(0);
  body->GetBody()->SetLinearVelocity(b2Vec2(500, 0));  // 10 units a step; the library caps at 2
  Steps(1);
  EXPECT_NEAR(body->GetBody()->GetPosition().x, 10.0f, 1e-3f);
}

TEST_F(Physics2DStepTest, ABodyWithALostPoseIsPlacedAtTheOriginAtRest) {
  Rigidbody2D* body = BoxBody(Vector3f(3, 4, 0));
  // The step multiplies the velocity into the position, so a NaN here spoils the pose as well.
  body->GetBody()->SetLinearVelocity(b2Vec2(std::numeric_limits<float>::quiet_NaN(), 0));
  Steps(1);
  // NaN equals nothing, so these exact comparisons also prove that no NaN is left in the body or
  // the Transform.
  EXPECT_EQ(body->GetBody()->GetPosition().x, 0.0f);
  EXPECT_EQ(body->GetBody()->GetLinearVelocity().y, 0.0f);
  EXPECT_EQ(body->GetTransform()->GetPosition().x, 0.0f);
}

TEST_F(Physics2DStepTest, TheFilterNeedsADynamicBodyAndCollidingLayers) {
  // The boxes overlap by half their width, so the missing contact is the filter's doing and not a
  // matter of distance.
  Add<BoxCollider2D>(Vector3f(0, 0, 0));
  Add<BoxCollider2D>(Vector3f(0.5f, 0, 0));
  Steps(1);
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetContactCount(), 0) << "two static colliders never touch";
  Rigidbody2D* body = BoxBody(Vector3f(0, 0.5f, 0));
  Steps(1);
  EXPECT_GT(Physics2DWorld::GetWorld()->GetContactCount(), 0);
  body->GetGameObjectPtr()->SetLayer(5);
  // Both rows are cleared because a lookup reads only the row of its first layer, and the order in
  // which the filter meets the two is not fixed here.
  settings->m_LayerCollisionMatrix[0] &= ~(1u << 5);
  settings->m_LayerCollisionMatrix[5] &= ~(1u << 0);
  // Box2D keeps a contact it has already accepted. Refilter marks the fixture's contacts to be
  // checked again, and the next step drops them.
  body->GetBody()->GetFixtureList()->Refilter();
  Steps(1);
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetContactCount(), 0) << "ignored layers";
}

}  // namespace

namespace {

TEST_F(Physics2DStepTest, ATurnLastsOneStepAndTheSavedVelocityReturns) {
  Rigidbody2D* body = BoxBody(Vector3f(0, 0, 0));
  body->SetGravityScale(0);
  body->GetBody()->SetAngularVelocity(0.5f);
  body->TurnTowardsAngle(0.2f);
  EXPECT_TRUE(body->HasPendingAngularVelocity());
  // The turn is lent as a velocity that covers the whole angle in one step: 0.2 / 0.02 = 10
  // radians a second.
  EXPECT_NEAR(body->GetBody()->GetAngularVelocity(), 0.2f / 0.02f, 1e-3f);
  // Damping would slow the body within the step and leave it short of the angle, so it is set
  // aside and comes back with the saved velocity.
  EXPECT_EQ(body->GetBody()->GetAngularDamping(), 0.0f) << "no drag while turning";
  Steps(1);
  EXPECT_NEAR(body->GetBody()->GetAngle(), 0.2f, 1e-4f);
  EXPECT_FALSE(body->HasPendingAngularVelocity());
  EXPECT_FLOAT_EQ(body->GetBody()->GetAngularVelocity(), 0.5f);
  EXPECT_FLOAT_EQ(body->GetBody()->GetAngularDamping(), 0.05f);
  // The shorter way round: from 0.2 to 2π + 0.1 is a turn of -0.1.
  body->TurnTowardsAngle(0.1f + 2 * 3.14159265f);
  EXPECT_NEAR(body->GetBody()->GetAngularVelocity(), -0.1f / 0.02f, 1e-2f);
  // Turning kinematic while a turn is pending brings it back to rest.
  body->SetIsKinematic(true);
  Steps(1);
  // The velocity of 0.5 saved before the turn must not return to a body that has become kinematic.
  EXPECT_EQ(body->GetBody()->GetAngularVelocity(), 0.0f);
}

TEST_F(Physics2DStepTest, RootMotionMovesKinematicBodiesAndDrivesDynamicOnes) {
  Rigidbody2D* kinematic = BoxBody(Vector3f(1, 1, 0));
  kinematic->SetIsKinematic(true);
  RootMotionData motion;
  motion.deltaPosition = Vector3f(0.5f, -0.25f, 0);
  // A quaternion holds half the angle, so 0.15 here is a turn of 0.3 about z.
  motion.rotation = Quaternionf(0, 0, std::sin(0.15f), std::cos(0.15f));
  MessageData data;
  data.type = kMessageParameterAnimatorMove;
  // The message carries only the address, so the record must outlive the call; the receiver
  // reports back by setting its handled flag.
  data.data.pointerValue = &motion;
  kinematic->GetGameObjectPtr()->SendMessageToComponents(kOnAnimatorMoveBuiltin, data);
  EXPECT_TRUE(motion.handled);
  // A kinematic body is moved at once, without a step: 1 + 0.5 = 1.5 and 1 - 0.25 = 0.75.
  EXPECT_NEAR(kinematic->GetBody()->GetPosition().x, 1.5f, 1e-6f);
  EXPECT_NEAR(kinematic->GetBody()->GetPosition().y, 0.75f, 1e-6f);
  EXPECT_NEAR(kinematic->GetBody()->GetAngle(), 0.3f, 1e-5f);
  kinematic->ApplyRootMotion(motion);
  EXPECT_NEAR(kinematic->GetBody()->GetPosition().x, 1.5f, 1e-6f) << "a handled record does nothing";

  // With gravity weight 0 the velocity is the motion's alone and gravity is cancelled for the
  // step; with weight 1 the body keeps its own velocity along its local Y.
  for (float weight : {0.0f, 1.0f}) {
    // The bodies stand at x = 10 and x = 20, so the second one does not touch the first, which is
    // still in the world.
    Rigidbody2D* dynamic = BoxBody(Vector3f(10 + weight * 10, 0, 0));
    dynamic->GetBody()->SetLinearVelocity(b2Vec2(0, -3));
    RootMotionData walk;
    walk.deltaPosition = Vector3f(0.1f, 0.2f, 0);
    walk.gravityWeight = weight;
    dynamic->ApplyRootMotion(walk);
    const b2Vec2 v = dynamic->GetBody()->GetLinearVelocity();
    EXPECT_NEAR(v.x, 0.1f * time->GetInvDeltaTime(), 1e-3f);
    EXPECT_NEAR(v.y, weight == 0.0f ? 0.2f * time->GetInvDeltaTime() : -3.0f, 1e-3f);
    const float before = v.y;
    // The world is stepped directly and not through the hook, so nothing but the library's own
    // step acts on the velocity between the two readings.
    dynamic->GetBody()->GetWorld()->Step(0.02f, 8, 3);
    if (weight == 0.0f)
      EXPECT_NEAR(dynamic->GetBody()->GetLinearVelocity().y, before, 1e-4f) << "gravity cancelled";
    else
      EXPECT_LT(dynamic->GetBody()->GetLinearVelocity().y, before);
  }
}

}  // namespace
