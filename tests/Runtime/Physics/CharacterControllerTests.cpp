// Character controllers: the kit description from the settings and the scale, refused settings
// and their messages, the elapsed time of moves, and sweep and slide over steps and slopes.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Rigidbody.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

using namespace physx;

// Fixture whose helpers build a controller in a fixed order: game object, transform, component,
// the caller's adjustments, then Create. Tests that change settings pass a callback, because by
// the time the helper returns the physics kit's controller has already been made or refused.
class CharacterControllerTest : public PhysicsTest {
 protected:
  /// A controller whose settings the caller adjusts before it is made.
  template <class Adjust>
  CharacterController* Controller(const Vector3f& position, Adjust adjust, const Vector3f& scale = Vector3f(1, 1, 1)) {
    GameObject* go = MakeGameObjectWithComponents("Controller", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(position);
    go->GetTransform()->SetLocalScale(scale);
    auto* controller =
        static_cast<CharacterController*>(AddComponentByClass(*go, kCharacterControllerClassID, nullptr, nullptr));
    // Adjustments are plain field writes, so they have to come before Create, which builds the kit
    // controller from them.
    adjust(*controller);
    controller->Create(nullptr);
    return controller;
  }
  CharacterController* Controller(const Vector3f& position) {
    return Controller(position, [](CharacterController&) {});
  }
  /// Walks along +x with a little gravity, `steps` moves of 0.1.
  static void Walk(CharacterController& controller, int steps) {
    // The downward part of each move keeps the capsule pressed to the ground, so the last move
    // still reports a contact below.
    for (int i = 0; i < steps; ++i) controller.Move(Vector3f(0.1f, -0.05f, 0));
  }
};

TEST_F(CharacterControllerTest, TheCapsuleFollowsTheWorldScale) {
  struct Case {
    float height, radius;
    Vector3f scale;
    float wantRadius, wantHeight;
  };
  // Radius grows with the larger of |x| and |z| scale, total height with y, and the kit's height
  // leaves out both end caps. First row: radius 0.5 * 2 = 1, height 2 * 3 - 2 * 1 = 4. Second row:
  // 0.5 - 1 is negative, so the height is held at 0.00001. Third row: the sign of -4 is dropped,
  // giving radius 0.3 * 4 = 1.2, and 2 - 2.4 again falls to the minimum.
  const Case cases[] = {
      {2, 0.5f, Vector3f(2, 3, 1), 1, 4},
      {0.5f, 0.5f, Vector3f(1, 1, 1), 0.5f, 0.00001f},
      {2, 0.3f, Vector3f(1, 1, -4), 1.2f, 0.00001f},
  };
  for (const Case& c : cases) {
    CharacterController* controller = Controller(
        Vector3f(0, 5, 0),
        [&](CharacterController& cc) {
          cc.m_Height = c.height;
          cc.m_Radius = c.radius;
          // A zero step offset cannot exceed the capsule's height, so these cases turn on radius
          // and height alone.
          cc.m_StepOffset = 0;
        },
        c.scale);
    float radius = 0, height = 0;
    controller->GetScaledRadiusAndHeight(radius, height);
    EXPECT_FLOAT_EQ(radius, c.wantRadius);
    EXPECT_FLOAT_EQ(height, c.wantHeight);
    ASSERT_NE(controller->GetController(), nullptr);
    EXPECT_FLOAT_EQ(controller->GetController()->getRadius(), c.wantRadius);
    EXPECT_FLOAT_EQ(controller->GetController()->getHeight(), c.wantHeight);
    // Each case starts at the same point, so the previous controller is removed before the next is
    // made.
    DestroyObjectChecked(controller->GetGameObjectPtr(), false);
  }
}

TEST_F(CharacterControllerTest, RefusedSettingsSayWhyAndMakeNoController) {
  struct Case {
    float skin, slope, step;
    const char* message;  // null: made without a message
    float kitSlope;
  };
  // The kit takes the slope limit as a cosine: 45 degrees gives 0.7071, while 95 degrees, whose
  // cosine is negative, comes out as 0. In the last row the cylinder part is 2 - 2 * 0.5 = 1, so
  // the largest step is 1 + 0.5 * 2 = 2 and 5 is refused.
  const Case cases[] = {
      {0, 45, 0.3f, "Skin Width must be positive.", 0},
      {0.08f, 95, 0.3f, nullptr, 0},
      {0.08f, 45, 0, nullptr, 0.70710677f},
      // An added controller has fitted itself to radius 0.5 and height 2.
      {0.08f, 45, 5, "Step Offset must be less or equal to 1 + 0.5 * 2", 0},
  };
  for (const Case& c : cases) {
    // Capturing starts before the component is added, so the accepted cases also prove that adding
    // it logs nothing.
    LogCapture log;
    CharacterController* controller = Controller(Vector3f(0, 5, 0), [&](CharacterController& cc) {
      cc.m_SkinWidth = c.skin;
      cc.m_SlopeLimit = c.slope;
      cc.m_StepOffset = c.step;
    });
    if (c.message) {
      EXPECT_GE(log.Count(c.message), 1u) << c.message << (log.Lines().empty() ? "" : log.Lines()[0]);
      EXPECT_EQ(controller->GetController(), nullptr) << c.message;
    } else {
      EXPECT_TRUE(log.Lines().empty()) << c.slope;
      ASSERT_NE(controller->GetController(), nullptr);
      EXPECT_NEAR(controller->GetController()->getSlopeLimit(), c.kitSlope, 1e-6f) << "slope " << c.slope;
    }
    DestroyObjectChecked(controller->GetGameObjectPtr(), false);
  }
  LogCapture log;
  CharacterController* controller = Controller(Vector3f(0, 5, 0));
  controller->SetIsTrigger(true);
  EXPECT_EQ(log.Count("A Character Controller cannot be a trigger."), 1u);
  EXPECT_FALSE(controller->GetIsTrigger());
}

TEST_F(CharacterControllerTest, ASecondMoveInOneFixedStepHasNoElapsedTime) {
  CharacterController* controller = Controller(Vector3f(0, 5, 0));
  ASSERT_NE(controller->GetController(), nullptr);
  // Elapsed time is counted between moves in fixed time. The first move has no earlier one to
  // count from, a move after another fixed step gets that step's 0.02, and a repeat within the
  // same step gets 0.
  manager->FixedStep();
  controller->Move(Vector3f(0.1f, 0, 0));
  EXPECT_FLOAT_EQ(controller->GetController()->getLastElapsedTime(), 0) << "the first move ever";
  manager->FixedStep();
  controller->Move(Vector3f(0.1f, 0, 0));
  EXPECT_NEAR(controller->GetController()->getLastElapsedTime(), 0.02f, 1e-6f);
  controller->Move(Vector3f(0.1f, 0, 0));
  EXPECT_FLOAT_EQ(controller->GetController()->getLastElapsedTime(), 0);
}

TEST_F(CharacterControllerTest, MovesClimbStepsButNotSteepSlopes) {
  Box("Floor", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 40));
  // The step spans x = 1 to 3 with its top at 0.25. Walking 25 * 0.1 = 2.5 ends on top of it,
  // short of the far edge.
  Box("Step", Vector3f(2, 0.125f, 0), Vector3f(2, 0.25f, 4));
  CharacterController* climber = Controller(Vector3f(0, 1.1f, 0));
  Walk(*climber, 25);
  const Vector3f up = climber->GetTransform()->GetPosition();
  EXPECT_GT(up.x, 1.5f);
  // The capsule's centre is 1 above its foot, so y - 1 is the height of the foot.
  EXPECT_NEAR(up.y - 1.0f, 0.25f + 0.08f, 0.03f) << "standing on the step, the skin width above it";
  EXPECT_TRUE(climber->GetCollisionFlags() & PxControllerCollisionFlag::eCOLLISION_DOWN);

  // A 50 degree ramp starting at x = -2, rising towards -x.
  const float rise = 3 * std::tan(50.0f * 3.1415927f / 180.0f);
  Mesh* ramp = MakeMesh({Vector3f(-2, 0, -2), Vector3f(-2, 0, 2), Vector3f(-5, rise, 2), Vector3f(-5, rise, -2)},
                        {0, 1, 2, 0, 2, 3});
  MeshOn("Ramp", ramp, Vector3f(0, 0, 0));
  CharacterController* walker = Controller(Vector3f(0, 1.1f, 0));
  // Unblocked, these moves would reach x = -4, well up the ramp, whose foot is at -2.
  for (int i = 0; i < 40; ++i) walker->Move(Vector3f(-0.1f, -0.05f, 0));
  const Vector3f stopped = walker->GetTransform()->GetPosition();
  EXPECT_LT(stopped.y - 1.0f, 0.08f + 0.05f) << "the ramp is steeper than the slope limit";
  EXPECT_GT(stopped.x, -2.5f);
  EXPECT_TRUE(walker->GetCollisionFlags() & PxControllerCollisionFlag::eCOLLISION_SIDES);
}

TEST_F(CharacterControllerTest, TheTransformPlacesTheControllerAndMovesPlaceTheTransform) {
  CharacterController* controller =
      Controller(Vector3f(0, 5, 0), [](CharacterController& cc) { cc.m_Center = Vector3f(0, 1, 0); });
  ASSERT_NE(controller->GetController(), nullptr);
  EXPECT_NEAR(controller->GetController()->getPosition().y, 6, 1e-5);
  // A fall speed other than zero makes the reset visible when the transform is set below.
  controller->m_FallSpeed = -3;
  controller->GetTransform()->SetPosition(Vector3f(1, 2, 3));
  EXPECT_NEAR(controller->GetController()->getPosition().x, 1, 1e-5);
  // Transform y 2 plus the centre offset 1; a move subtracts the same offset when it writes the
  // transform back.
  EXPECT_NEAR(controller->GetController()->getPosition().y, 3, 1e-5);
  EXPECT_FLOAT_EQ(controller->GetFallSpeed(), 0);
  controller->Move(Vector3f(0.5f, 0, 0));
  EXPECT_NEAR(controller->GetTransform()->GetPosition().x, 1.5f, 1e-5f);
  EXPECT_NEAR(controller->GetTransform()->GetPosition().y, 2, 1e-5f) << "the centre offset is kept";
}

TEST_F(CharacterControllerTest, TheControllersOwnChildCollidersDoNotBlockIt) {
  CharacterController* controller = Controller(Vector3f(0, 5, 0));
  BoxCollider* wall = Box("Wall", Vector3f(0, 0, 0), Vector3f(0.2f, 4, 4));
  wall->GetTransform()->SetParent(controller->GetTransform());
  wall->GetTransform()->SetLocalPosition(Vector3f(1.5f, 0, 0));
  Box("Other", Vector3f(1.5f, 5, 10), Vector3f(0.2f, 4, 4));
  // Without a live shape the wall could block nothing and the test would pass for the wrong
  // reason.
  ASSERT_NE(wall->GetShape(), nullptr);
  // The path runs straight through the child wall at x = 1.5; the other box spans z = 8 to 12,
  // clear of this move.
  const uint8_t flags = controller->Move(Vector3f(3, 0, 0));
  EXPECT_FALSE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
  EXPECT_NEAR(controller->GetTransform()->GetPosition().x, 3, 1e-4f);
  // The same wall away from the controller's hierarchy blocks it.
  controller->GetTransform()->SetPosition(Vector3f(0, 5, 10));
  // The child wall has travelled along and now coincides with the other box, so only the hierarchy
  // tells the two apart.
  EXPECT_TRUE(controller->Move(Vector3f(3, 0, 0)) & PxControllerCollisionFlag::eCOLLISION_SIDES);
  EXPECT_LT(controller->GetTransform()->GetPosition().x, 1.5f);
}

// A kinematic body whose first shape is a trigger and whose second, a child, is a wall: the
// sweep tests each shape by itself, so the trigger lets the controller in and the wall stops
// it, and the move slides on along the wall.
TEST_F(CharacterControllerTest, TheControllerSlidesAlongACompoundsSecondShape) {
  GameObject* go = MakeGameObjectWithComponents("Gate", "Transform", nullptr);
  go->GetTransform()->SetLocalPosition(Vector3f(3, 5, 0));
  auto* body = static_cast<Rigidbody*>(AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr));
  body->SetIsKinematic(true);
  // The trigger is added before the child's wall so that it becomes the body's first shape. It
  // spans x = 1 to 5, so the sweep meets it well before the wall's face at 2.9.
  auto* sensor = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
  sensor->SetSize(Vector3f(4, 4, 4));
  sensor->SetIsTrigger(true);
  GameObject* child = MakeGameObjectWithComponents("Wall", "Transform", nullptr);
  // Parenting comes before the collider is added, so the wall joins the parent's body as a shape;
  // the two assertions below confirm it.
  child->GetTransform()->SetParent(go->GetTransform());
  child->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
  auto* wall = static_cast<BoxCollider*>(AddComponentByClass(*child, kBoxColliderClassID, nullptr, nullptr));
  wall->SetSize(Vector3f(0.2f, 4, 10));
  ASSERT_EQ(wall->GetRigidbody(), body);
  ASSERT_EQ(body->GetActor()->getNbShapes(), 2u);

  CharacterController* controller = Controller(Vector3f(0, 5, 0));
  const uint8_t flags = controller->Move(Vector3f(3, 0, 1));
  EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
  const Vector3f position = controller->GetTransform()->GetPosition();
  EXPECT_LT(position.x, 3.0f - 0.1f - 0.5f + 0.01f) << "stopped by the wall, its radius away";
  // Had the trigger blocked, the centre would have stopped near 1 - 0.5 = 0.5.
  EXPECT_GT(position.x, 2.0f);
  EXPECT_NEAR(position.z, 1.0f, 0.05f) << "and slid on along it";
}

}  // namespace
