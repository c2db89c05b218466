// 2D queries: rays collecting one hit per collider in ascending fraction, rays that start in
// colliders, infinite lengths, the depth range and triggers, 3D rays against colliders at their
// depths, and point overlaps.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kAll = 0xFFFFFFFFu;

class Physics2DQueryTest : public Physics2DTest {
 protected:
  std::vector<RaycastHit2D> Ray(const Vector2f& origin, const Vector2f& direction, float distance = kInf,
                                float minDepth = -kInf, float maxDepth = kInf) {
    std::vector<RaycastHit2D> hits;
    Physics2DQuery::RaycastAll(origin, direction, kAll, false, hits, distance, minDepth, maxDepth);
    return hits;
  }
};

TEST_F(Physics2DQueryTest, ARayHitsEachColliderOnceInOrder) {
  auto* near = Add<BoxCollider2D>(Vector3f(3, 0, 0));
  auto* far = Add<BoxCollider2D>(Vector3f(6, 0, 0));
  const std::vector<RaycastHit2D> hits = Ray(Vector2f(0, 0), Vector2f(2, 0), 10);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].collider, near);
  EXPECT_EQ(hits[1].collider, far);
  EXPECT_NEAR(hits[0].point.x, 2.5f, 1e-5f);
  EXPECT_NEAR(hits[0].distance, 2.5f, 1e-5f);
  EXPECT_NEAR(hits[0].fraction, 0.25f, 1e-5f);
  EXPECT_EQ(hits[0].centroid, hits[0].point) << "a ray hit's centroid is its point";
  EXPECT_FLOAT_EQ(hits[0].normal.x, -1.0f);

  const std::vector<RaycastHit2D> endless = Ray(Vector2f(0, 0), Vector2f(1, 0));
  ASSERT_EQ(endless.size(), 2u);
  EXPECT_NEAR(endless[1].fraction, 5.5f, 1e-3f) << "an infinite ray's fraction is its distance";

  RaycastHit2D one[1];
  EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0, 0), Vector2f(1, 0), kAll, false, one, 1, 10, -kInf, kInf), 1u);
  EXPECT_EQ(one[0].collider, near);
  EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0, 0), Vector2f(1, 0), kAll, false, one, 0, 10, -kInf, kInf), 0u);
}

TEST_F(Physics2DQueryTest, ARayFromInsideABoxReportsItFirstAtTheStart) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0), Vector3f(4, 4, 1));
  const std::vector<RaycastHit2D> hits = Ray(Vector2f(0.5f, 0), Vector2f(0, 1), 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, box);
  EXPECT_EQ(hits[0].fraction, 0.0f);
  EXPECT_EQ(hits[0].distance, 0.0f);
  EXPECT_EQ(hits[0].point, Vector2f(0.5f, 0));
  EXPECT_EQ(hits[0].normal, Vector2f(0, -1)) << "against the ray";

  settings->m_QueriesStartInColliders = false;
  EXPECT_TRUE(Ray(Vector2f(0.5f, 0), Vector2f(0, 1), 10).empty()) << "the library does not report a start inside";
  const std::vector<RaycastHit2D> still = Ray(Vector2f(0.5f, 0), Vector2f(0, 0), 10);
  EXPECT_TRUE(still.empty());
  settings->m_QueriesStartInColliders = true;
  const std::vector<RaycastHit2D> zero = Ray(Vector2f(0.5f, 0), Vector2f(0, 0), 10);
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].normal, Vector2f(0, 0)) << "a zero-length ray has no direction to oppose";
}

TEST_F(Physics2DQueryTest, DepthRangeTriggersAndLayersFilter) {
  auto* shallow = Add<BoxCollider2D>(Vector3f(3, 0, 5));
  auto* deep = Add<BoxCollider2D>(Vector3f(6, 0, 20));
  std::vector<RaycastHit2D> hits = Ray(Vector2f(0, 0), Vector2f(1, 0), 10, 0, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, shallow);
  EXPECT_EQ(Ray(Vector2f(0, 0), Vector2f(1, 0), 10, 10, 0).size(), 1u) << "a reversed range is swapped";
  shallow->SetIsTrigger(true);
  settings->m_QueriesHitTriggers = false;
  hits = Ray(Vector2f(0, 0), Vector2f(1, 0), 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, deep);
  deep->GetGameObjectPtr()->SetLayer(4);
  std::vector<RaycastHit2D> masked;
  EXPECT_EQ(Physics2DQuery::RaycastAll(Vector2f(0, 0), Vector2f(1, 0), ~(1u << 4), false, masked, 10, -kInf, kInf), 0u);
}

TEST_F(Physics2DQueryTest, A3DRayMeetsCollidersAtTheirDepthsInRayOrder) {
  std::vector<BoxCollider2D*> boxes;
  for (int i = 0; i < 5; ++i) boxes.push_back(Add<BoxCollider2D>(Vector3f(0, 0, float(i * 2))));
  RaycastHit2D two[2];
  ASSERT_EQ(Physics2DQuery::GetRayIntersectionNonAlloc(Vector3f(0, 0, -10), Vector3f(0, 0, 1), kAll, two, 2, kInf),
            2u);
  EXPECT_EQ(two[0].collider, boxes[0]);
  EXPECT_EQ(two[1].collider, boxes[1]);
  EXPECT_FLOAT_EQ(two[1].distance, 12.0f);
  EXPECT_FLOAT_EQ(two[1].fraction, 12.0f);

  std::vector<RaycastHit2D> hits;
  EXPECT_EQ(Physics2DQuery::GetRayIntersectionAll(Vector3f(0, 0, 10), Vector3f(0, 0, -1), kAll, hits, 20), 5u);
  EXPECT_EQ(hits.front().collider, boxes[4]) << "towards -z the deepest comes first";
  EXPECT_FLOAT_EQ(hits.front().fraction, 0.1f);
  EXPECT_FLOAT_EQ(hits.front().distance, 2.0f) << "the distance is t itself";
  EXPECT_EQ(Physics2DQuery::GetRayIntersectionAll(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), kAll, hits, 20), 0u)
      << "a ray with no travel in depth";
}

TEST_F(Physics2DQueryTest, TheModuleInterfacePicksTheRigidBodysObject) {
  auto* body = Add<Rigidbody2D>(Vector3f(0, 0, 4));
  body->SetGravityScale(0);
  GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
  child->GetTransform()->SetParent(body->GetTransform());
  child->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
  AddTo<BoxCollider2D>(*child);
  auto* alone = Add<BoxCollider2D>(Vector3f(5, 0, 4));
  IPhysics2D* module = GetPhysics2DInterface();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(0, 0, -1), Vector3f(0, 0, 1)), kInf, kAll),
            body->GetGameObjectPtr());
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(5, 0, -1), Vector3f(0, 0, 1)), kInf, kAll),
            alone->GetGameObjectPtr());
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(9, 9, -1), Vector3f(0, 0, 1)), kInf, kAll), nullptr);
}

TEST_F(Physics2DQueryTest, PointOverlapsComeInDepthOrder) {
  auto* back = Add<BoxCollider2D>(Vector3f(0, 0, 8));
  auto* front = Add<BoxCollider2D>(Vector3f(0.2f, 0, -3));
  std::vector<Collider2D*> colliders;
  EXPECT_EQ(Physics2DQuery::OverlapPointAll(Vector2f(0.1f, 0), kAll, colliders, -kInf, kInf), 2u);
  EXPECT_EQ(colliders[0], front);
  EXPECT_EQ(colliders[1], back);
  EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(0.1f, 0), kAll, 0, kInf), back);
  EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(9, 9), kAll, -kInf, kInf), nullptr);
}

}  // namespace
