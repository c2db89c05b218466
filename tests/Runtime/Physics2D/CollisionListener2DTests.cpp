// The 2D contact listener: the pair table's hash and growth, and the Enter, Stay and Exit it
// queues as pairs start, stay, resume after a rebuild, end or are cancelled.
#include <gtest/gtest.h>

#include "Runtime/Physics2D/CollisionListener2D.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace {

// Follows touching pairs from the Box2D world into the listener's table and out through its queue.
// The tests step the world directly and drain the queue as a separate action, so they decide how
// many steps lie between two deliveries. Draining also moves the pairs on, from entered to staying
// or out of the table, so the order of steps and drains is part of each test.
class CollisionListener2DTest : public Physics2DTest {
 protected:
  // Runs 8 velocity and 3 position iterations over 0.02 s. It delivers nothing, so reports wait
  // until the queue is drained.
  static void WorldStep() { Physics2DWorld::GetWorld()->Step(0.02f, 8, 3); }
  static std::vector<int32_t> Queued() {
    std::vector<int32_t> states;
    // The states are copied before delivery, because delivering changes or removes the pairs they
    // are read from.
    for (const ContactPair2D& pair : GetCollisionListener2D().QueueContacts()) states.push_back(pair.state);
    GetCollisionListener2D().DeliverQueued();
    return states;
  }
  Rigidbody2D* FloatingBody(const Vector3f& position, BoxCollider2D** box) {
    auto* body = Add<Rigidbody2D>(position);
    // Without gravity the body stays where it was placed unless a contact pushes it.
    body->SetGravityScale(0);
    *box = AddTo<BoxCollider2D>(*body->GetGameObjectPtr());
    return body;
  }
};

using States = std::vector<int32_t>;

TEST(HashColliderPair2D, MixesBothIdsIntoTheFirstBucket) {
  EXPECT_EQ(HashColliderPair2D(10, 20), 0xFB56912Fu);
  // The low five bits of 0x2F are 0x0F, so the pair falls into bucket 15 of 32.
  EXPECT_EQ(HashColliderPair2D(10, 20) & 31u, 15u);
  EXPECT_NE(HashColliderPair2D(20, 10), HashColliderPair2D(10, 20));
}

TEST_F(CollisionListener2DTest, ATriggerOverlappingForOneStepGetsEnterThenExit) {
  auto* trigger = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  trigger->SetIsTrigger(true);
  BoxCollider2D* box = nullptr;
  Rigidbody2D* body = FloatingBody(Vector3f(0.5f, 0, 0), &box);
  WorldStep();
  ASSERT_NE(GetCollisionListener2D().FindPair(*trigger, *box), nullptr);
  // Moved before anything was delivered, so the pair ends with its Enter still waiting. Both
  // reports must come out, in that order.
  body->GetTransform()->SetPosition(Vector3f(50, 0, 0));
  WorldStep();
  EXPECT_EQ(Queued(), (States{ContactPair2D::kEntered, ContactPair2D::kExited}));
  EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
}

TEST_F(CollisionListener2DTest, PairsStayWhileAwakeAndResumeAfterARebuild) {
  auto* ground = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  BoxCollider2D* box = nullptr;
  Rigidbody2D* body = FloatingBody(Vector3f(0.5f, 0.5f, 0), &box);
  WorldStep();
  EXPECT_EQ(Queued(), (States{ContactPair2D::kEntered}));
  WorldStep();
  EXPECT_EQ(Queued(), (States{ContactPair2D::kStaying}));
  // The rebuild replaces the fixture and so ends the library's contact, but the pair has to carry
  // on as the same one.
  box->SetOffset(Vector2f(0.01f, 0));  // rebuilt keeping contacts
  WorldStep();
  EXPECT_EQ(Queued(), (States{ContactPair2D::kStaying})) << "no Exit and no second Enter";
  // The other side is static, so putting this body to sleep leaves neither side awake. The pair
  // itself stays in the table.
  body->GetBody()->SetAwake(false);
  EXPECT_TRUE(Queued().empty()) << "no Stay while both sides sleep";
  ASSERT_NE(GetCollisionListener2D().FindPair(*ground, *box), nullptr);
}

TEST_F(CollisionListener2DTest, DisablingAColliderSendsNoExit) {
  Add<BoxCollider2D>(Vector3f(0, 0, 0));
  BoxCollider2D* box = nullptr;
  FloatingBody(Vector3f(0.5f, 0.5f, 0), &box);
  WorldStep();
  EXPECT_EQ(Queued(), (States{ContactPair2D::kEntered}));
  // Removing the fixture forgets the pair instead of ending it, so nothing is queued.
  box->SetEnabled(false);
  WorldStep();
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
}

TEST_F(CollisionListener2DTest, ThePairTableGrowsAndFindsEveryPair) {
  auto* wide = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  wide->SetSize(Vector2f(100, 1));
  std::vector<BoxCollider2D*> boxes;
  for (int i = 0; i < 40; ++i) {
    BoxCollider2D* box = nullptr;
    // The boxes stand 2 apart at x from -40 to 38, so they touch the wide one and not each other,
    // which gives exactly 40 pairs.
    FloatingBody(Vector3f(float(i * 2 - 40), 0.5f, 0), &box);
    boxes.push_back(box);
  }
  WorldStep();
  EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 40u);
  // Staying under half full with 40 pairs takes more than 80 buckets, and the next power of two is
  // 128.
  EXPECT_GE(GetCollisionListener2D().GetBucketCount(), 128u) << "kept under half full";
  for (BoxCollider2D* box : boxes) EXPECT_NE(GetCollisionListener2D().FindPair(*box, *wide), nullptr);
  // Destroying the objects while they touch must take their pairs out of the table, or it would
  // keep pointers to dead colliders.
  for (BoxCollider2D* box : boxes) DestroyObjectChecked(box->GetGameObjectPtr(), false);
  EXPECT_EQ(GetCollisionListener2D().GetPairCount(), 0u);
  // Drains whatever is still queued, so nothing is left in the listener after the test.
  Queued();
}

}  // namespace
