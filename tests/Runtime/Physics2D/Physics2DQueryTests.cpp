// 2D queries: rays collecting one hit per collider in ascending fraction, rays that start in
// colliders, infinite lengths, the depth range and triggers, 3D rays against colliders at their
// depths, point overlaps, and circle casts with the particles' batch (also from several threads).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace {

// As a distance this asks for an endless ray; as the pair -kInf, kInf it makes a depth range that
// leaves no collider out.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Adds a short ray call to the base case. The tests change the inherited settings between queries
// and expect the very next query to follow them.
class Physics2DQueryTest : public Physics2DTest {
 protected:
  // Collects the hits of a ray over all layers; the defaults give an endless ray at any depth.
  // Inside this fixture the method's name hides the 3D ray type, so tests that need the type write
  // ::Ray.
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
  // The direction has length 2 on purpose: only its heading counts. The near box spans 2.5 to 3.5
  // on x, so a ray of length 10 meets it at distance 2.5 and fraction 2.5 / 10 = 0.25.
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
  // The far box's near face is at 6 - 0.5 = 5.5. A distance cannot be divided by an infinite
  // length, so the fraction carries the distance itself.
  EXPECT_NEAR(endless[1].fraction, 5.5f, 1e-3f) << "an infinite ray's fraction is its distance";

  // With room for a single hit the nearest collider must be the one kept. A capacity of zero is a
  // valid call that reports no hits.
  RaycastHit2D one[1];
  EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0, 0), Vector2f(1, 0), kAll, false, one, 1, 10, -kInf, kInf), 1u);
  EXPECT_EQ(one[0].collider, near);
  EXPECT_EQ(Physics2DQuery::Raycast(Vector2f(0, 0), Vector2f(1, 0), kAll, false, one, 0, 10, -kInf, kInf), 0u);
}

TEST_F(Physics2DQueryTest, ARayFromInsideABoxReportsItFirstAtTheStart) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0), Vector3f(4, 4, 1));
  // The box covers -2 to 2 on both axes, so the ray starts inside it and ends at y = 10, well
  // outside.
  const std::vector<RaycastHit2D> hits = Ray(Vector2f(0.5f, 0), Vector2f(0, 1), 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, box);
  // Exact comparisons are meant here: a start inside a collider is reported at the origin itself,
  // with nothing computed along the ray.
  EXPECT_EQ(hits[0].fraction, 0.0f);
  EXPECT_EQ(hits[0].distance, 0.0f);
  EXPECT_EQ(hits[0].point, Vector2f(0.5f, 0));
  EXPECT_EQ(hits[0].normal, Vector2f(0, -1)) << "against the ray";

  // The switch takes effect on the next query; the box and its shapes are left as they are.
  settings->m_QueriesStartInColliders = false;
  EXPECT_TRUE(Ray(Vector2f(0.5f, 0), Vector2f(0, 1), 10).empty()) << "the library does not report a start inside";
  // A ray without length can meet only what its origin lies in, so with the switch off it finds
  // nothing.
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
  // The boxes lie on the same line in the plane and differ in z, 5 and 20. The range 0 to 10
  // therefore keeps the first and drops the second.
  std::vector<RaycastHit2D> hits = Ray(Vector2f(0, 0), Vector2f(1, 0), 10, 0, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, shallow);
  EXPECT_EQ(Ray(Vector2f(0, 0), Vector2f(1, 0), 10, 10, 0).size(), 1u) << "a reversed range is swapped";
  // The shallow box becomes a trigger and triggers are switched off, so the deep box is the one
  // left although it is farther along the ray.
  shallow->SetIsTrigger(true);
  settings->m_QueriesHitTriggers = false;
  hits = Ray(Vector2f(0, 0), Vector2f(1, 0), 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, deep);
  // The mask has each bit but bit 4, so the deep box is masked out by its layer. The shallow one
  // is still left out as a trigger, which brings the count to 0.
  deep->GetGameObjectPtr()->SetLayer(4);
  std::vector<RaycastHit2D> masked;
  EXPECT_EQ(Physics2DQuery::RaycastAll(Vector2f(0, 0), Vector2f(1, 0), ~(1u << 4), false, masked, 10, -kInf, kInf), 0u);
}

TEST_F(Physics2DQueryTest, A3DRayMeetsCollidersAtTheirDepthsInRayOrder) {
  std::vector<BoxCollider2D*> boxes;
  // The boxes stand at z = 0, 2, 4, 6 and 8, all over the same point of the plane, so nothing but
  // depth can order them.
  for (int i = 0; i < 5; ++i) boxes.push_back(Add<BoxCollider2D>(Vector3f(0, 0, float(i * 2))));
  RaycastHit2D two[2];
  // Five boxes lie on the ray but the buffer holds two, and these must be the first two along the
  // ray. From z = -10 the second box, at z = 2, is 12 away; the ray is endless, so its fraction is
  // 12 as well.
  ASSERT_EQ(Physics2DQuery::GetRayIntersectionNonAlloc(Vector3f(0, 0, -10), Vector3f(0, 0, 1), kAll, two, 2, kInf), 2u);
  EXPECT_EQ(two[0].collider, boxes[0]);
  EXPECT_EQ(two[1].collider, boxes[1]);
  EXPECT_FLOAT_EQ(two[1].distance, 12.0f);
  EXPECT_FLOAT_EQ(two[1].fraction, 12.0f);

  std::vector<RaycastHit2D> hits;
  // From z = 10 downwards the box at z = 8 comes first, 2 away, which is a fraction of 2 / 20 =
  // 0.1.
  EXPECT_EQ(Physics2DQuery::GetRayIntersectionAll(Vector3f(0, 0, 10), Vector3f(0, 0, -1), kAll, hits, 20), 5u);
  EXPECT_EQ(hits.front().collider, boxes[4]) << "towards -z the deepest comes first";
  EXPECT_FLOAT_EQ(hits.front().fraction, 0.1f);
  EXPECT_FLOAT_EQ(hits.front().distance, 2.0f) << "the distance is t itself";
  // This ray runs through the box at z = 0 within the plane, yet counts no hit: a collider is met
  // where the ray crosses its depth, and this ray crosses none.
  EXPECT_EQ(Physics2DQuery::GetRayIntersectionAll(Vector3f(-5, 0, 0), Vector3f(1, 0, 0), kAll, hits, 20), 0u)
      << "a ray with no travel in depth";
}

TEST_F(Physics2DQueryTest, TheModuleInterfacePicksTheRigidBodysObject) {
  auto* body = Add<Rigidbody2D>(Vector3f(0, 0, 4));
  body->SetGravityScale(0);
  GameObject* child = MakeGameObjectWithComponents("Child", "Transform", nullptr);
  child->GetTransform()->SetParent(body->GetTransform());
  child->GetTransform()->SetLocalPosition(Vector3f(0, 0, 0));
  // The collider sits on the child while the body is on the parent. The query must climb from the
  // collider to its body and return the parent's object.
  AddTo<BoxCollider2D>(*child);
  auto* alone = Add<BoxCollider2D>(Vector3f(5, 0, 4));
  IPhysics2D* module = GetPhysics2DInterface();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(0, 0, -1), Vector3f(0, 0, 1)), kInf, kAll),
            body->GetGameObjectPtr());
  // A collider without a body has nothing to climb to, so its own object is returned.
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(5, 0, -1), Vector3f(0, 0, 1)), kInf, kAll),
            alone->GetGameObjectPtr());
  EXPECT_EQ(module->RaycastClosestGameObject2D(::Ray(Vector3f(9, 9, -1), Vector3f(0, 0, 1)), kInf, kAll), nullptr);
}

TEST_F(Physics2DQueryTest, PointOverlapsComeInDepthOrder) {
  // The deeper box is made first, so the expected order cannot come from the order of creation.
  // The point x = 0.1 lies in both: they span -0.5 to 0.5 and -0.3 to 0.7.
  auto* back = Add<BoxCollider2D>(Vector3f(0, 0, 8));
  auto* front = Add<BoxCollider2D>(Vector3f(0.2f, 0, -3));
  std::vector<Collider2D*> colliders;
  EXPECT_EQ(Physics2DQuery::OverlapPointAll(Vector2f(0.1f, 0), kAll, colliders, -kInf, kInf), 2u);
  EXPECT_EQ(colliders[0], front);
  EXPECT_EQ(colliders[1], back);
  // A minimum depth of 0 drops the front box at z = -3, leaving the back one as the single answer.
  EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(0.1f, 0), kAll, 0, kInf), back);
  EXPECT_EQ(Physics2DQuery::OverlapPoint(Vector2f(9, 9), kAll, -kInf, kInf), nullptr);
}

}  // namespace

namespace {

class CircleCast2DTest : public Physics2DQueryTest {
 protected:
  // Gives the cast a buffer of exactly the stated capacity, then cuts it to the returned count, so
  // the size of the result is the number of hits.
  std::vector<RaycastHit2D> Cast(const Vector2f& origin, const Vector2f& direction, float radius, float distance,
                                 size_t capacity = 8) {
    std::vector<RaycastHit2D> hits(capacity);
    hits.resize(
        Physics2DQuery::CircleCast(origin, direction, kAll, hits.data(), capacity, radius, distance, -kInf, kInf));
    return hits;
  }
};

TEST_F(CircleCast2DTest, ACircleMeetsEachColliderOnceAtItsCentreOfContact) {
  auto* near = Add<BoxCollider2D>(Vector3f(3, 0, 0));
  auto* far = Add<EdgeCollider2D>(Vector3f(6, 0, 0));
  // The points live in a temporary vector that lasts until the end of this statement, long enough
  // for the call to read them.
  far->SetPoints(std::vector<Vector2f>{{0, -1}, {0, 1}}.data(), 2);
  const std::vector<RaycastHit2D> hits = Cast(Vector2f(0, 0), Vector2f(1, 0), 0.5f, 10);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].collider, near);
  EXPECT_EQ(hits[1].collider, far);
  // The circle stops at the library's target separation from the box's face at x = 2.5, with
  // its centre near 2.
  EXPECT_NEAR(hits[0].centroid.x, 2.0f, 0.01f);
  EXPECT_NEAR(hits[0].centroid.y, 0.0f, 1e-4f);
  EXPECT_NEAR(hits[0].point.x, 2.5f, 0.02f);
  EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f) << "from the collider towards the circle";
  // The cast starts at the origin and runs along +x, so the centre's x is the distance travelled,
  // and a tenth of it is the fraction of a cast of length 10.
  EXPECT_NEAR(hits[0].distance, hits[0].centroid.x, 1e-4f);
  EXPECT_NEAR(hits[0].fraction, hits[0].centroid.x / 10.0f, 1e-4f);
  EXPECT_LT(hits[0].fraction, hits[1].fraction);

  EXPECT_EQ(Cast(Vector2f(0, 0), Vector2f(1, 0), 0.5f, 10, 1).size(), 1u) << "the capacity holds";
  EXPECT_TRUE(Cast(Vector2f(0, 0), Vector2f(1, 0), 0.0001f, 10).empty()) << "too small a circle";
  EXPECT_TRUE(Cast(Vector2f(0, 0), Vector2f(1, 0), 0.5f, 10, 0).empty());
  // Going straight up, the circle covers x from -0.5 to 0.5, while the box begins at 2.5.
  EXPECT_TRUE(Cast(Vector2f(0, 0), Vector2f(0, 1), 0.5f, 10).empty()) << "a miss";
  const std::vector<RaycastHit2D> endless = Cast(Vector2f(0, 0), Vector2f(1, 0), 0.5f, kInf);
  ASSERT_EQ(endless.size(), 2u);
  EXPECT_NEAR(endless[0].fraction, endless[0].distance, 1e-2f) << "an endless cast's fraction is its distance";
}

TEST_F(CircleCast2DTest, ACircleStartingInsideIgnoresThatColliderUnlessTheSettingsSayOtherwise) {
  // This box covers -1 to 1 and holds the whole circle of radius 0.25 at its start. The other box
  // begins at 4.5, in the circle's way.
  auto* inside = Add<BoxCollider2D>(Vector3f(0, 0, 0), Vector3f(2, 2, 1));
  auto* ahead = Add<BoxCollider2D>(Vector3f(5, 0, 0));
  settings->m_QueriesStartInColliders = false;
  std::vector<RaycastHit2D> hits = Cast(Vector2f(0, 0), Vector2f(1, 0), 0.25f, 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, ahead);
  // With the switch on, the box around the start comes first at fraction 0 and the one ahead is
  // still reported after it.
  settings->m_QueriesStartInColliders = true;
  hits = Cast(Vector2f(0, 0), Vector2f(1, 0), 0.25f, 10);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].collider, inside);
  EXPECT_EQ(hits[0].fraction, 0.0f);
}

TEST_F(CircleCast2DTest, TheBatchWritesOneHitPerSegmentAndNeverPastItsLimit) {
  auto* box = Add<BoxCollider2D>(Vector3f(3, 0, 0));
  auto* body = AddTo<Rigidbody2D>(*box->GetGameObjectPtr());
  body->SetIsKinematic(true);
  // The body was added after the collider, so the shapes are made again before the batch, which
  // has to report the body's ID along with the collider's.
  box->RecreateShapes(false);
  // Each entry holds an index, a start, an end and a radius. The indices 7 to 10 differ from the
  // array positions 0 to 3, which shows that a hit carries the caller's number.
  CircleCastSegment2D segments[4] = {
      {7, {0, 0, 1}, {5, 0, 2}, 0.5f},
      {8, {0, 5, 1}, {5, 5, 2}, 0.5f},      // passes above the box
      {9, {0, 0, 1}, {5, 0, 4}, 0.00005f},  // too small a circle
      {10, {0, 0.2f, 1}, {5, 0.2f, 3}, 0.5f},
  };
  SegmentIntersectionHit hits[3];
  // A known byte pattern fills the buffer, so that a write to a slot beyond the returned count can
  // be seen afterwards.
  std::memset(hits, 0xAB, sizeof(hits));
  ASSERT_EQ(Physics2DManager::CircleCastBatch(segments, 4, hits, kAll, 3), 2);
  EXPECT_EQ(hits[0].segmentIndex, 7);
  // The expected centre is 1.995: it meets the box near 2.005 and is moved 0.01 along the normal,
  // which points to -x.
  EXPECT_NEAR(hits[0].point[0], 2.005f - 0.01f, 1e-3f) << "the centre moved along the normal by the skin";
  EXPECT_EQ(hits[0].point[2], 2.0f) << "the segment's end z";
  EXPECT_NEAR(hits[0].normal[0], -1.0f, 1e-4f);
  EXPECT_EQ(hits[0].normal[2], 0.0f);
  EXPECT_EQ(hits[0].colliderInstanceID, box->GetInstanceID());
  EXPECT_EQ(hits[0].bodyInstanceID, body->GetInstanceID());
  // The second and third segments hit nothing and take no slot, so the fourth segment's hit
  // follows the first one's directly.
  EXPECT_EQ(hits[1].segmentIndex, 10);
  // A full buffer stops the batch: the third slot stays as it was.
  ASSERT_EQ(Physics2DManager::CircleCastBatch(segments, 4, hits, kAll, 1), 1);
  // Comparing the whole record byte by byte covers both calls: the first filled two of the three
  // slots, the second was limited to one.
  uint8_t untouched[sizeof(SegmentIntersectionHit)];
  std::memset(untouched, 0xAB, sizeof(untouched));
  EXPECT_EQ(std::memcmp(&hits[2], untouched, sizeof(untouched)), 0);
  EXPECT_EQ(GetPhysics2DInterface()->CircleCastBatch(segments, 4, hits, kAll, 0), 0);
}

TEST_F(CircleCast2DTest, ConcurrentBatchesAgreeWithOneRun) {
  for (int i = 0; i < 8; ++i) Add<BoxCollider2D>(Vector3f(float(i) * 2.0f, 3, 0));
  std::vector<CircleCastSegment2D> segments;
  // The boxes are 1 wide and 2 apart, and the upward paths are 0.25 apart. With a radius of 0.2 a
  // path at x = 0.5 touches the first box while one at x = 0.75 passes, so the result mixes hits
  // and misses.
  for (int i = 0; i < 64; ++i) segments.push_back({i, {float(i) * 0.25f, 0, 0}, {float(i) * 0.25f, 6, 0}, 0.2f});
  // One slot per segment is enough, since a segment writes at most one hit; the limit can never
  // cut this run short.
  std::vector<SegmentIntersectionHit> expected(segments.size());
  const int32_t count = Physics2DManager::CircleCastBatch(segments.data(), int32_t(segments.size()), expected.data(),
                                                          kAll, int32_t(expected.size()));
  ASSERT_GT(count, 0);
  std::vector<std::vector<SegmentIntersectionHit>> results(4, std::vector<SegmentIntersectionHit>(segments.size()));
  std::vector<int32_t> counts(4);
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] {
      // Each thread writes to its own buffer and counter, and both vectors have their full size
      // before the first thread starts. The index is captured by value because the loop goes on
      // changing it.
      counts[size_t(t)] = Physics2DManager::CircleCastBatch(segments.data(), int32_t(segments.size()),
                                                            results[size_t(t)].data(), kAll, int32_t(segments.size()));
    });
  // Joining comes before the checks: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(counts[size_t(t)], count);
    // Equal bytes mean the same hits in the same order with identical floats. Slots past the count
    // are left out of the comparison.
    EXPECT_EQ(std::memcmp(results[size_t(t)].data(), expected.data(), sizeof(SegmentIntersectionHit) * size_t(count)),
              0);
  }
}

}  // namespace
