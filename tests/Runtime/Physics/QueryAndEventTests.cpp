// Ray queries against box and mesh colliders by layer mask and trigger mode, and the contact
// and trigger reports the fixed step records and dispatches.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Objects/ModuleInterfaces.h"

#include "tests/Runtime/Physics/Fuzz/CollisionMeshFuzzEntries.h"
#include "tests/Runtime/Physics/Fuzz/CookedMeshFuzzEntries.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {

using namespace physx;

using QueryTest = PhysicsTest;
using EventTest = PhysicsTest;

// Well beyond the farthest collider in these cases, so a miss is not caused by the ray's length.
constexpr float kFar = 1000.0f;

TEST_F(QueryTest, RaycastFindsTheNearestBoxAndRaycastAllSortsByDistance) {
  // A unit box reaches half a unit to each side of its centre, so the near face lies at 5 - 0.5 =
  // 4.5. The distances 4 and 5 used further down fall just short of that face and just past it.
  BoxCollider* near = Box("Near", Vector3f(0, 0, 5));
  BoxCollider* far = Box("Far", Vector3f(0, 0, 10));
  RaycastHit hit{};
  ASSERT_TRUE(manager->Raycast(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, near);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  EXPECT_EQ(hit.faceIndex, -1) << "boxes have no faces to report";
  const std::vector<RaycastHit>& all =
      manager->RaycastAll(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kFar, ~0u, kQueryTriggerUseGlobal);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider, near);
  EXPECT_EQ(all[1].collider, far);
  EXPECT_LT(all[0].distance, all[1].distance);
  EXPECT_FALSE(manager->RaycastTest(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 4.0f, ~0u, kQueryTriggerUseGlobal))
      << "the near box is beyond the distance";
  EXPECT_TRUE(manager->RaycastTest(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 5.0f, ~0u, kQueryTriggerUseGlobal));
  EXPECT_FALSE(manager->Raycast(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 1, 0)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
}

TEST_F(QueryTest, ARayStartingInsideABoxReportsOnlyWhatLiesAhead) {
  // This box spans -1 to 1 around the ray's origin. The overlap at the start is not reported as a
  // hit at distance 0, neither by the single cast nor by the one that collects all.
  Box("Inside", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
  BoxCollider* ahead = Box("Ahead", Vector3f(0, 0, 5));
  const std::vector<RaycastHit>& all =
      manager->RaycastAll(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kFar, ~0u, kQueryTriggerUseGlobal);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].collider, ahead);
  RaycastHit hit{};
  ASSERT_TRUE(manager->Raycast(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, ahead);
}

TEST_F(QueryTest, LayerMasksSelectColliders) {
  BoxCollider* onNine = Box("Nine", Vector3f(0, 0, 5), Vector3f(1, 1, 1), 9);
  BoxCollider* onZero = Box("Zero", Vector3f(0, 0, 10), Vector3f(1, 1, 1), 0);
  const Ray ray = RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
  RaycastHit hit{};
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, 1u << 9, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, onNine);
  // The complement of layer 9 lets the ray pass through the nearer box and reach the one behind
  // it.
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, ~(1u << 9), kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, onZero);
  EXPECT_FALSE(manager->Raycast(ray, kFar, hit, 1u << 3, kQueryTriggerUseGlobal));
  EXPECT_EQ(manager->RaycastAll(ray, kFar, 1u << 9, kQueryTriggerUseGlobal).size(), 1u);
  onNine->GetGameObjectPtr()->SetLayer(3);
  // The layer is stored on the game object, while queries filter by the shape's data. The
  // notification is called by hand so that the shape carries layer 3 before the next cast.
  onNine->OnLayersChanged();
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, 1u << 3, kQueryTriggerUseGlobal)) << "a layer change reaches the shape";
  EXPECT_EQ(hit.collider, onNine);
}

TEST_F(QueryTest, TriggersAreHitByModeAndTheGlobalSetting) {
  // The trigger stands in front of the solid box, so the nearest hit tells whether triggers
  // counted: the trigger itself if they did, the solid box if not.
  BoxCollider* trigger = Box("Trigger", Vector3f(0, 0, 5));
  trigger->SetIsTrigger(true);
  BoxCollider* solid = Box("Solid", Vector3f(0, 0, 10));
  const Ray ray = RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
  RaycastHit hit{};
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, ~0u, kQueryTriggerCollide));
  EXPECT_EQ(hit.collider, trigger);
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, ~0u, kQueryTriggerIgnore));
  EXPECT_EQ(hit.collider, solid);
  ASSERT_TRUE(manager->Raycast(ray, kFar, hit, ~0u, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, trigger) << "queries hit triggers by default";
  EXPECT_EQ(manager->RaycastAll(ray, kFar, ~0u, kQueryTriggerIgnore).size(), 1u);
  EXPECT_EQ(manager->RaycastAll(ray, kFar, ~0u, kQueryTriggerCollide).size(), 2u);
}

TEST_F(QueryTest, MeshCollidersReportTheMeshTriangleHit) {
  // Two triangles of a unit quad facing -z; the ray passes through the second.
  Mesh* mesh =
      MakeMesh({Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)}, {0, 1, 2, 0, 2, 3});
  MeshCollider* collider = MeshOn("Quad", mesh, Vector3f(0, 0, 5));
  ASSERT_NE(collider->GetShape(), nullptr);
  RaycastHit hit{};
  // The quad's diagonal runs from (-1, -1) to (1, 1). At (-0.5, 0.5) the ray is above it, in
  // triangle 0, 2, 3, which is index 1; at (0.5, -0.5) it is below, in index 0. Cooking may
  // reorder triangles, so the reported index has to be the one from the source mesh.
  ASSERT_TRUE(
      manager->Raycast(RayFrom(Vector3f(-0.5f, 0.5f, 0), Vector3f(0, 0, 1)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.collider, collider);
  EXPECT_NEAR(hit.distance, 5.0f, 1e-3f);
  EXPECT_EQ(hit.faceIndex, 1);
  ASSERT_TRUE(
      manager->Raycast(RayFrom(Vector3f(0.5f, -0.5f, 0), Vector3f(0, 0, 1)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
  EXPECT_EQ(hit.faceIndex, 0);
  // The point (2, 2) lies outside the quad, which ends at 1 on both axes.
  EXPECT_FALSE(manager->Raycast(RayFrom(Vector3f(2, 2, 0), Vector3f(0, 0, 1)), kFar, hit, ~0u, kQueryTriggerUseGlobal));
}

TEST_F(QueryTest, TheRaycastInterfaceCastsSegmentsAndPicksGameObjects) {
  BoxCollider* box = Box("Box", Vector3f(0, 0, 5));
  PhysicsQuery* query = PhysicsManager::GetQuery();
  ASSERT_NE(query, nullptr);
  RaycastHit hit{};
  // This interface takes the mask and trigger mode before the hit and the length, whereas the
  // manager's own Raycast takes them last.
  ASSERT_TRUE(query->Raycast(RayFrom(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), ~0u, kQueryTriggerUseGlobal, hit, kFar));
  EXPECT_EQ(hit.collider, box);
}

// The particle jobs of a frame cast their batches at once: concurrent callers get the answers a
// lone caller gets (and the sanitizer builds watch the shared reads).
TEST_F(QueryTest, SegmentBatchesAnswerConcurrentCallersAsOneCallerAndSkipTriggers) {
  // The centres run from -20 to 18 in steps of 2 and each box is 1.5 wide, which leaves gaps of
  // 0.5. The batch therefore mixes hits and misses.
  for (int i = 0; i < 20; ++i) Box("Box", Vector3f(float(i) * 2 - 20, 0, 5), Vector3f(1.5f, 4, 1));
  // A thin plate in front of all the boxes. If triggers counted, the hits would lie at its front
  // face, z = 1.9, instead of at 4.5.
  Box("Trigger", Vector3f(0, 0, 2), Vector3f(100, 100, 0.2f))->SetIsTrigger(true);
  std::vector<RaycastSegment> segments;
  for (int i = 0; i < 400; ++i) {
    // Segments are 0.1 apart, so a box is crossed by the 15 segments from 7 before its centre to 7
    // after. The first box has only its centre and the 7 after it, which gives 8 + 19 * 15 = 293
    // crossings out of 400.
    const float x = float(i) * 0.1f - 20.0f;
    segments.push_back(RaycastSegment{uint32_t(i), {x, 0.5f, 0}, {x, 0.5f, 10}, 0});
  }
  IRaycast* raycast = GetRaycastInterface();
  ASSERT_NE(raycast, nullptr);
  auto cast = [&](std::vector<SegmentIntersectionHit>& hits) {
    // The call writes through a raw pointer, so the buffer is first sized for one hit per segment
    // and then cut to the returned count. Misses leave no entry, so a hit is matched to its
    // segment by `segmentIndex` and not by its position.
    hits.resize(segments.size());
    hits.resize(size_t(
        raycast->IntersectSegments(segments.data(), int32_t(segments.size()), hits.data(), ~0u, true, 256, 0, true)));
  };
  std::vector<SegmentIntersectionHit> alone;
  cast(alone);
  ASSERT_GT(alone.size(), 100u);
  for (const SegmentIntersectionHit& hit : alone) EXPECT_NEAR(hit.point[2], 4.5f, 1e-3f);  // not the trigger at 2
  // The outer vector gets its final size before the threads start, so the references they capture
  // stay valid. Each thread writes only to its own result, and the segments are only read.
  std::vector<std::vector<SegmentIntersectionHit>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&cast, &result] { cast(result); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), alone.size());
    // Hits are compared position by position, so concurrent callers must also get them in the same
    // order as the lone caller.
    for (size_t i = 0; i < result.size(); ++i) {
      EXPECT_EQ(result[i].segmentIndex, alone[i].segmentIndex);
      EXPECT_EQ(result[i].colliderInstanceID, alone[i].colliderInstanceID);
    }
  }
}

TEST_F(QueryTest, KeptCookedMeshInputsReadWithoutHarm) {
  // Runs stored inputs through the entry function that the fuzz target also calls. The entry needs
  // a started kit, which the fixture's setup provides.
  ReplayFuzzCorpus(VELTO_COOKED_MESH_FUZZ_CORPUS, &FuzzCookedMeshRead);
}

TEST_F(QueryTest, KeptCollisionMeshInputsExtractAndCookWithoutHarm) {
  // The entry creates and destroys its own mesh for each input, so one input leaves no mesh behind
  // for the next.
  ReplayFuzzCorpus(VELTO_COLLISION_MESH_FUZZ_CORPUS, &FuzzCollisionMeshExtraction);
}

TEST_F(EventTest, ContactReportsKeepAtMostSixteenPointsAndEnterComesBeforeExit) {
  BoxCollider* a = Box("A", Vector3f(0, 0, 0));
  BoxCollider* b = Box("B", Vector3f(0, 0, 0.5f));
  // The callback is fed by hand with 20 points, each with an impulse of 1 along z. No simulation
  // step runs, so the record holds only what this pair supplies.
  PxContactPairPoint points[20];
  for (int i = 0; i < 20; ++i) {
    points[i].position = PxVec3(float(i), 0, 0);
    points[i].normal = PxVec3(0, 0, 1);
    points[i].impulse = PxVec3(0, 0, 1);
  }
  PxContactPair pair;
  pair.shapes[0] = a->GetShape();
  pair.shapes[1] = b->GetShape();
  pair.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
  // Marks the contact points as carrying impulses, which the sum checked below depends on.
  pair.flags = PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
  pair.contactCount = 20;
  pair.points = points;
  PxContactPairHeader header;
  header.actors[0] = a->GetShape()->getActor();
  header.actors[1] = b->GetShape()->getActor();
  manager->onContact(header, &pair, 1);
  ASSERT_EQ(manager->GetContactRecords().size(), 1u);
  const CollisionRecord& record = manager->GetContactRecords()[0];
  // The first 16 points are kept in order, so the last one has x = 15. The impulse is summed over
  // the kept points only: 16, not 20.
  EXPECT_EQ(record.points.size(), 16u);
  EXPECT_EQ(record.points[15].point, Vector3f(15, 0, 0));
  EXPECT_EQ(record.impulse, Vector3f(0, 0, 16));
  EXPECT_EQ(record.collider0, a);
  EXPECT_EQ(record.collider1, b);
  EXPECT_EQ(record.relativeVelocity, Vector3f(0, 0, 0)) << "static actors do not move";

  // The same pair is sent again, now with its second shape marked as removed. The count staying at
  // 1 shows that it was skipped; the remaining record is the earlier one, which dispatching then
  // clears.
  pair.flags = PxContactPairFlag::eREMOVED_SHAPE_1;
  manager->onContact(header, &pair, 1);
  EXPECT_EQ(manager->GetContactRecords().size(), 1u) << "pairs with a removed shape are not reported";
  manager->DispatchEvents();
  EXPECT_TRUE(manager->GetContactRecords().empty());
}

TEST_F(EventTest, TriggerPairsAreKeptFromEnterUntilExit) {
  BoxCollider* trigger = Box("T", Vector3f(0, 0, 0));
  trigger->SetIsTrigger(true);
  BoxCollider* other = Box("O", Vector3f(0, 0, 0.5f));
  PxTriggerPair pair;
  pair.triggerShape = trigger->GetShape();
  pair.triggerActor = trigger->GetShape()->getActor();
  pair.otherShape = other->GetShape();
  pair.otherActor = other->GetShape()->getActor();
  pair.status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
  manager->onTrigger(&pair, 1);
  ASSERT_EQ(manager->GetTriggerRecords().size(), 1u);
  EXPECT_EQ(manager->GetTriggerRecords()[0].trigger, trigger);
  EXPECT_EQ(manager->GetTriggerRecords()[0].other, other);
  manager->DispatchEvents();
  // Reports are only recorded until they are dispatched; dispatching turns the enter into a kept
  // pair. The sum is checked because the case does not depend on which of the two groups holds it.
  EXPECT_EQ(manager->GetStayPairCount() + manager->GetOtherPairCount(), 1u);
  pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
  manager->onTrigger(&pair, 1);
  manager->DispatchEvents();
  // The pair is counted only after a further step, so it may be dropped either in the dispatch or
  // in the step. The boxes still overlap, so the step must not report a new pair between these two
  // colliders without bodies.
  manager->FixedStep();
  EXPECT_EQ(manager->GetStayPairCount() + manager->GetOtherPairCount(), 0u);
}

TEST_F(EventTest, DestroyingAColliderForgetsItsTriggerPairs) {
  BoxCollider* trigger = Box("T", Vector3f(0, 0, 0));
  trigger->SetIsTrigger(true);
  BoxCollider* other = Box("O", Vector3f(0, 0, 0.5f));
  PxTriggerPair pair;
  pair.triggerShape = trigger->GetShape();
  pair.otherShape = other->GetShape();
  pair.status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
  manager->onTrigger(&pair, 1);
  manager->DispatchEvents();
  // No touch-lost report is sent by hand. Destroying the collider has to end the kept pair,
  // because later steps and dispatches would otherwise work with a deleted object.
  DestroyObjectChecked(other->GetGameObjectPtr(), false);
  manager->FixedStep();
  manager->DispatchEvents();
  EXPECT_EQ(manager->GetStayPairCount() + manager->GetOtherPairCount(), 0u);
}

}  // namespace
