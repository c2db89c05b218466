// 2D rigid bodies: the body made from the settings, the engine's mass rule, colliders moving
// onto and off the body, kinematic and sleeping switches, the freeze constraints, script
// moves and the stored form.
#include <gtest/gtest.h>

#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

class Rigidbody2DTest : public Physics2DTest {
 protected:
  /// A rigid body at `position` with one box of `size` and `density` on its object.
  Rigidbody2D* BodyWithBox(const Vector3f& position, const Vector2f& size, float density, bool autoMass,
                           BoxCollider2D** boxOut = nullptr) {
    auto* body = Add<Rigidbody2D>(position);
    body->SetUseAutoMass(autoMass);
    auto* box = AddTo<BoxCollider2D>(*body->GetGameObjectPtr());
    box->SetDensity(density);
    box->SetSize(size);
    box->RecreateShapes(false);
    if (boxOut) *boxOut = box;
    return body;
  }
  static void Step(int steps) {
    for (int i = 0; i < steps; ++i) Physics2DWorld::GetWorld()->Step(0.02f, 8, 3);
  }
};

TEST_F(Rigidbody2DTest, AutomaticMassComesFromTheCollidersAndIsClamped) {
  struct Case {
    Vector2f size;
    float density, mass;
  };
  const Case cases[] = {{Vector2f(1, 1), 2.0f, 2.0f}, {Vector2f(0.01f, 0.01f), 0.5f, 1e-4f}};
  for (const Case& c : cases) {
    Rigidbody2D* body = BodyWithBox(Vector3f(0, 0, 0), c.size, c.density, true);
    EXPECT_FLOAT_EQ(body->GetMass(), c.mass);
    EXPECT_FLOAT_EQ(body->GetBody()->GetMass(), c.mass);
    DestroyObjectChecked(body->GetGameObjectPtr(), false);
  }
}

TEST_F(Rigidbody2DTest, TriggersAndEmptyBodiesGiveTheConfiguredMassAndUnitInertia) {
  BoxCollider2D* box = nullptr;
  Rigidbody2D* body = BodyWithBox(Vector3f(0, 0, 0), Vector2f(2, 2), 3.0f, true, &box);
  box->SetIsTrigger(true);
  EXPECT_FLOAT_EQ(body->GetMass(), 1.0f) << "a trigger adds nothing";
  EXPECT_FLOAT_EQ(body->GetBody()->GetInertia(), 1.0f);
  EXPECT_FLOAT_EQ(body->GetBody()->GetLocalCenter().x, 0.0f);
  auto* bare = Add<Rigidbody2D>(Vector3f(5, 0, 0));
  bare->SetMass(7);
  EXPECT_FLOAT_EQ(bare->GetBody()->GetMass(), 7.0f);
  EXPECT_FLOAT_EQ(bare->GetBody()->GetInertia(), 1.0f);
}

TEST_F(Rigidbody2DTest, ExplicitMassScalesTheInertiaAboutTheCentre) {
  auto* body = Add<Rigidbody2D>(Vector3f(0, 0, 0));
  body->SetMass(10);
  for (float x : {-1.0f, 1.0f}) {
    GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
    child->GetTransform()->SetParent(body->GetTransform());
    child->GetTransform()->SetLocalPosition(Vector3f(x + 1, 0, 0));
    AddTo<BoxCollider2D>(*child);
  }
  const b2Body* b = body->GetBody();
  EXPECT_EQ(b->GetFixtureList()->GetBody(), b) << "children's colliders sit on the parent's body";
  EXPECT_FLOAT_EQ(b->GetMass(), 10.0f);
  EXPECT_NEAR(b->GetLocalCenter().x, 1.0f, 1e-6f);
  // Two unit boxes of density 1 one unit either side of the centre: I = 2 (1/6 + 1) about it.
  EXPECT_NEAR(b->GetInertia() - 10.0f * b2Dot(b->GetLocalCenter(), b->GetLocalCenter()), 2.0f * (1.0f / 6 + 1) * 5,
              1e-4f);
}

TEST_F(Rigidbody2DTest, AFallingBoxMatchesTheLibraryBitForBit) {
  Rigidbody2D* body = BodyWithBox(Vector3f(0, 10, 0), Vector2f(1, 1), 1.0f, false);
  b2World raw(b2Vec2(0, -9.81f));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0, 10);
  def.angularDamping = 0.05f;
  b2Body* rawBody = raw.CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(0.5f, 0.5f);
  rawBody->CreateFixture(&box, 1.0f);
  for (int i = 0; i < 50; ++i) {
    Physics2DWorld::GetWorld()->Step(0.02f, 8, 3);
    raw.Step(0.02f, 8, 3);
  }
  EXPECT_NEAR(body->GetBody()->GetPosition().y, 4.99690f, 1e-4f);
  EXPECT_EQ(body->GetBody()->GetPosition().y, rawBody->GetPosition().y);
}

TEST_F(Rigidbody2DTest, CollidersMoveBetweenBodiesAsRigidBodiesComeAndGo) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  EXPECT_EQ(box->GetBody(), Physics2DWorld::GetGroundBody());
  auto* body = AddTo<Rigidbody2D>(*box->GetGameObjectPtr());
  EXPECT_EQ(box->GetBody(), body->GetBody()) << "a rigid body added at run time takes the collider";
  EXPECT_EQ(box->GetAttachedRigidbody(false), body);
  DestroyObjectChecked(body, false);
  EXPECT_EQ(box->GetBody(), Physics2DWorld::GetGroundBody()) << "removal returns it to the ground";
  EXPECT_EQ(box->GetAttachedRigidbody(false), nullptr);
}

TEST_F(Rigidbody2DTest, AnInactiveAncestorsBodyIsSkipped) {
  auto* top = Add<Rigidbody2D>(Vector3f(0, 0, 0));
  GameObject* middle = MakeGameObjectWithComponents("Middle", "Transform", nullptr);
  middle->GetTransform()->SetParent(top->GetTransform());
  auto* middleBody = AddTo<Rigidbody2D>(*middle);
  GameObject* leaf = MakeGameObjectWithComponents("Leaf", "Transform", nullptr);
  leaf->GetTransform()->SetParent(middle->GetTransform());
  auto* box = AddTo<BoxCollider2D>(*leaf);
  EXPECT_EQ(box->GetBody(), middleBody->GetBody());
  DestroyObjectChecked(middleBody, false);
  EXPECT_EQ(box->GetBody(), top->GetBody()) << "the next rigid body up takes the collider";
}

TEST_F(Rigidbody2DTest, KinematicSwitchStopsTheBodyAndSleepingModes) {
  Rigidbody2D* body = BodyWithBox(Vector3f(0, 0, 0), Vector2f(1, 1), 1.0f, false);
  body->GetBody()->SetLinearVelocity(b2Vec2(3, 4));
  body->SetIsKinematic(false);
  EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, 3.0f) << "the same value does nothing";
  body->SetIsKinematic(true);
  EXPECT_EQ(body->GetBody()->GetType(), b2_kinematicBody);
  EXPECT_EQ(body->GetBody()->GetLinearVelocity().x, 0.0f);
  EXPECT_EQ(body->GetBody()->GetMass(), 0.0f);

  body->SetIsKinematic(false);
  body->SetSleepingMode(2);
  EXPECT_FALSE(body->IsSleeping()) << "mode 2 puts a body to sleep only when it is made";
  body->GetBody()->SetAwake(false);
  body->SetSleepingMode(0);
  EXPECT_FALSE(body->IsSleeping());
  EXPECT_FALSE(body->GetBody()->IsSleepingAllowed());
}

TEST_F(Rigidbody2DTest, FrozenAxesAndRotationHold) {
  Rigidbody2D* body = BodyWithBox(Vector3f(2, 10, 0), Vector2f(1, 1), 1.0f, false);
  body->GetBody()->SetAngularVelocity(3);
  body->SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezeRotation);
  body->GetBody()->SetLinearVelocity(b2Vec2(5, 0));
  Step(20);
  EXPECT_NEAR(body->GetBody()->GetPosition().x, 2.0f, 1e-3f);
  EXPECT_LT(body->GetBody()->GetPosition().y, 10.0f);
  EXPECT_EQ(body->GetBody()->GetAngle(), 0.0f);
  EXPECT_EQ(body->GetBody()->GetInertia(), 0.0f);
  body->SetConstraints(Rigidbody2D::kFreezePositionY);
  EXPECT_GT(body->GetBody()->GetInertia(), 0.0f) << "rotation is free again";
  const float y = body->GetBody()->GetPosition().y;
  Step(20);
  EXPECT_NEAR(body->GetBody()->GetPosition().y, y, 1e-3f);
}

TEST_F(Rigidbody2DTest, ScriptMovesPlaceTheBodyAndChildMovesReshapeIt) {
  auto* body = Add<Rigidbody2D>(Vector3f(0, 0, 0));
  GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
  child->GetTransform()->SetParent(body->GetTransform());
  auto* box = AddTo<BoxCollider2D>(*child);
  const b2Fixture* fixture = box->GetFixtures().at(0);
  body->GetTransform()->SetPosition(Vector3f(4, 5, 0));
  body->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 90));
  EXPECT_FLOAT_EQ(body->GetBody()->GetPosition().x, 4.0f);
  EXPECT_NEAR(body->GetBody()->GetAngle(), 1.5707964f, 1e-6f);
  EXPECT_EQ(box->GetFixtures().at(0), fixture) << "moving the body keeps the collider's geometry";
  child->GetTransform()->SetLocalScale(Vector3f(2, 2, 1));
  EXPECT_TRUE(HasVertex(PolygonOf(*box), 1, 1)) << "scaling the child rebuilds it";
}

TEST_F(Rigidbody2DTest, StoredFormAndRepairs) {
  auto* body = Add<Rigidbody2D>(Vector3f(0, 0, 0));
  std::vector<uint8_t> bytes = TransferTest::WriteNative(*body, kTransferSkipHierarchy);
  TypeTree tree = TransferTest::BuildTree(*body, kTransferSkipHierarchy);
  tree.NodeAt(tree.Root()).m_Version = 1;
  ASSERT_EQ(bytes.size() % 4, 0u);
  // The last int32 becomes the old one-byte flag, true.
  bytes.resize(bytes.size() - 3);
  bytes.back() = 1;
  tree.SetName(tree.Root().FindPath("m_Constraints"), "m_FixedAngle");
  tree.SetTypeName(tree.Root().FindPath("m_FixedAngle"), "bool");
  tree.NodeAt(tree.Root().FindPath("m_FixedAngle")).m_ByteSize = 1;
  auto* copy = Add<Rigidbody2D>(Vector3f(0, 0, 0));
  TransferTest::SafeRead(*copy, tree, bytes, kTransferSkipHierarchy);
  EXPECT_EQ(copy->GetConstraints(), Rigidbody2D::kFreezeRotation);

  copy->SetUseAutoMass(true);
  LogCapture log;
  copy->SetMass(5);
  EXPECT_TRUE(log.Contains("Mass cannot be set on the rigid-body when it is using auto-mass."));
  EXPECT_FLOAT_EQ(copy->GetMass(), 1.0f);
}

TEST_F(Rigidbody2DTest, ComponentsOutlivingTheWorldForgetTheirBodiesAndFixtures) {
  BoxCollider2D* box = nullptr;
  Rigidbody2D* body = BodyWithBox(Vector3f(0, 0, 0), Vector2f(1, 1), 1.0f, false, &box);
  body->SetConstraints(Rigidbody2D::kFreezePositionX);
  DestroyPhysics2DWorld();
  DestroyObjectChecked(body->GetGameObjectPtr(), false);
  CreatePhysics2DWorld();
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetBodyCount(), 1);
}

}  // namespace
