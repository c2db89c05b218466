// The rigid-body kit on its own: the foundation's routing, the cooked byte format and its
// reader, the step as a dispatched task with found / persist / lost reports, and ordered
// ray touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <limits>
#include <vector>

#include "Platform/PhysX/Internal.h"
#include "Platform/PhysX/PhysX.h"
#include "tests/Platform/PhysX/KitTestSupport.h"

namespace {

using namespace physx;
using namespace kit_test_support;

// Collects what the scene reports across steps. Values are copied out of the pairs, so nothing
// here points into the kit's buffers or at an actor that has since been released. The lists grow
// until a test assigns a fresh Events.
struct Events final : PxSimulationEventCallback {
  void onConstraintBreak(PxConstraintInfo*, uint32_t) override {}
  void onWake(PxRigidActor**, uint32_t) override {}
  void onSleep(PxRigidActor**, uint32_t) override {}
  void onContact(const PxContactPairHeader&, const PxContactPair* pairs, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      contactEvents.push_back(pairs[i].events);
      pointCounts.push_back(pairs[i].contactCount);
    }
  }
  void onTrigger(PxTriggerPair* pairs, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) triggerStatus.push_back(pairs[i].status);
  }
  std::vector<uint16_t> contactEvents;
  std::vector<uint16_t> pointCounts;
  std::vector<int32_t> triggerStatus;
};

uint16_t ReportingShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                         uint16_t& flags, const void*, uint32_t) {
  // One trigger in the pair is enough, as the two attribute sets are combined. Trigger pairs ask
  // for found and lost alone; the others also ask for persisting touches and for contact points,
  // without which the point counts could not be checked.
  if ((a0 | a1) & PxFilterObjectFlag::eTRIGGER) {
    flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
  } else {
    flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
            PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
  }
  return PxFilterFlag::eDEFAULT;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    material = physics->createMaterial(0.6f, 0.6f, 0);
  }
  // Actors go before the scene, and the scene before the physics that made it. A test that
  // released its scene itself must have set the pointer to null. The material has no release of
  // its own here, so physics has to give it back for the count to reach 0.
  void TearDown() override {
    ReleaseActors();
    if (scene) scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live.load(), 0) << "every kit allocation is given back";
  }
  // Overwrites the scene pointer without releasing the old scene, so a caller must have released
  // it or kept the pointer. The dispatcher is kept by address and has to outlive the scene.
  // Gravity is zero, so bodies at rest move only where contacts push them apart.
  void MakeScene(PxCpuDispatcher& dispatcher) {
    PxSceneDesc desc;
    desc.gravity = PxVec3(0, 0, 0);
    desc.filterShader = &ReportingShader;
    desc.cpuDispatcher = &dispatcher;
    scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
    scene->setSimulationEventCallback(&events);
  }
  // A cube of side 2 * half, in both the simulation and scene queries. It needs a scene, so
  // MakeScene comes first; the actors list takes over its release.
  PxRigidDynamic* Body(const PxVec3& position, float half) {
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(position));
    body->createShape(PxBoxGeometry(PxVec3(half, half, half)), *material,
                      PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    scene->addActor(*body);
    actors.push_back(body);
    return body;
  }
  PxRigidStatic* StaticBox(const PxVec3& position, float half, uint8_t flags) {
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform(position));
    actor->createShape(PxBoxGeometry(PxVec3(half, half, half)), *material, flags);
    scene->addActor(*actor);
    actors.push_back(actor);
    return actor;
  }
  /// Actors belong to their maker, as in the kit: each made here is released here.
  void ReleaseActors() {
    for (PxRigidActor* actor : actors) actor->release();
    // Emptying the list lets a test call this itself and TearDown call it again without releasing
    // an actor twice.
    actors.clear();
  }
  // Has to be called for an actor that a test releases early; otherwise ReleaseActors would
  // release it again through the stale pointer.
  void Forget(PxRigidActor* actor) { actors.erase(std::remove(actors.begin(), actors.end(), actor), actors.end()); }
  // Runs one whole step of 0.02 s: start it, wait for the completion task, then fetch the results.
  // The dispatcher passed must be the one the scene was made with, as its threads are joined here.
  void Step(PxCpuDispatcher& dispatcher) {
    Completion completion;
    completion.mRefCount.store(1);
    completion.mTm = scene->getTaskManager();
    ASSERT_TRUE(scene->simulate(0.02f, &completion));
    // Gives up the reference taken above, which had kept the completion from running while
    // simulate was still handing out work.
    completion.removeReference();
    while (!completion.done.load(std::memory_order_acquire)) std::this_thread::yield();
    // The flag is set in run(), yet that thread goes on to call release() on the completion, which
    // lives on this stack. Joining keeps the object alive until the thread is done. An inline
    // dispatcher has no threads, so the cast gives null and nothing is joined.
    if (auto* threaded = dynamic_cast<ThreadDispatcher*>(&dispatcher)) threaded->Join();
    ASSERT_TRUE(scene->fetchResults(true));
  }

  CountingAllocator allocator;
  RecordingErrors errors;
  PxFoundation* foundation = nullptr;
  PxPhysics* physics = nullptr;
  PxMaterial* material = nullptr;
  PxScene* scene = nullptr;
  std::vector<PxRigidActor*> actors;
  // The scene holds this object's address, so tests reset it by assignment, which leaves it in
  // place.
  Events events;
};

TEST_F(KitTest, ReportsReachTheCallbackOnlyForKindsInTheErrorLevel) {
  // Every bit is set but 0x80 and 0x02, the codes of the performance and debug warnings, so of the
  // three reports below only the invalid parameter passes.
  foundation->setErrorLevel(0xFFFFFF7Du);
  PxReportError(PxErrorCode::ePERF_WARNING, "slow", "f", 1);
  PxReportError(PxErrorCode::eDEBUG_WARNING, "debug", "f", 1);
  PxReportError(PxErrorCode::eINVALID_PARAMETER, "bad", "f", 1);
  EXPECT_EQ(errors.codes, std::vector<int32_t>{PxErrorCode::eINVALID_PARAMETER});
  // Comes after the codes were compared, so a report made by this refusal cannot disturb that
  // check.
  EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors), nullptr) << "one foundation at a time";
}

// The same sequence runs first on the calling thread, then on threads of its own, and must give
// the same reports both times.
TEST_F(KitTest, TwoBodiesTouchingForOneStepAreFoundThenLost) {
  for (int threaded = 0; threaded < 2; ++threaded) {
    ThreadDispatcher threads;
    InlineDispatcher inline_;
    // The cast gives both branches a common type; the two dispatcher classes are related only
    // through their base.
    PxCpuDispatcher& dispatcher = threaded ? static_cast<PxCpuDispatcher&>(threads) : inline_;
    MakeScene(dispatcher);
    PxRigidDynamic* a = Body(PxVec3(0, 0, 0), 0.5f);
    // Half sizes of 0.5 + 0.5 against a distance of 0.9 make an overlap of 0.1, so the pair
    // touches in the first step.
    PxRigidDynamic* b = Body(PxVec3(0.9f, 0, 0), 0.5f);
    Step(dispatcher);
    ASSERT_EQ(events.contactEvents.size(), 1u) << threaded;
    EXPECT_EQ(events.contactEvents[0], PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_GT(events.pointCounts[0], 0u);
    // Setting the poses puts the boxes 20 apart, so the next step finds no touch. The earlier
    // report stays in the list, which is why the lost one is at index 1.
    a->setGlobalPose(PxTransform(PxVec3(-10, 0, 0)));
    b->setGlobalPose(PxTransform(PxVec3(10, 0, 0)));
    Step(dispatcher);
    ASSERT_EQ(events.contactEvents.size(), 2u);
    EXPECT_EQ(events.contactEvents[1], PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(events.pointCounts[1], 0u) << "a lost pair carries no points";
    ReleaseActors();
    // The round's dispatchers end with the loop body, so the scene that refers to one of them must
    // go first. The null pointer then keeps TearDown from releasing it again.
    scene->release();
    scene = nullptr;
    events = Events();
  }
}

// A scene's contact pools (16384 entries each, every one written when a pool is made) go to the
// next scene once it is released: only scenes alive at the same time make their own, and a scene
// on given-back pools finds and loses its touches as the first did.
TEST_F(KitTest, AReleasedScenesContactPoolsServeTheNextScene) {
  InlineDispatcher dispatcher;
  for (int round = 0; round < 2; ++round) {
    // The counter of large blocks only ever rises, so the pools made by one scene are seen as a
    // difference: 2 in the first round, and 0 in the second, which takes over those given back.
    // Pools kept for reuse must still be freed by the end, as TearDown expects no live block.
    const int before = allocator.large.load();
    MakeScene(dispatcher);
    EXPECT_EQ(allocator.large.load() - before, round == 0 ? 2 : 0) << round;
    PxRigidDynamic* a = Body(PxVec3(0, 0, 0), 0.5f);
    Body(PxVec3(0.9f, 0, 0), 0.5f);
    Step(dispatcher);
    a->setGlobalPose(PxTransform(PxVec3(-10, 0, 0)));
    Step(dispatcher);
    EXPECT_EQ(events.contactEvents,
              (std::vector<uint16_t>{PxPairFlag::eNOTIFY_TOUCH_FOUND, PxPairFlag::eNOTIFY_TOUCH_LOST}))
        << round;
    ReleaseActors();
    scene->release();
    scene = nullptr;
    events = Events();
  }
  // Two scenes at once: the second makes pools of its own.
  MakeScene(dispatcher);
  // MakeScene is about to overwrite the pointer. The first scene is released through this copy,
  // the second by TearDown.
  PxScene* first = scene;
  const int before = allocator.large.load();
  MakeScene(dispatcher);
  // The first scene took the pair of pools left over from the loop, so none is free and the second
  // has to allocate its own two.
  EXPECT_EQ(allocator.large.load() - before, 2);
  first->release();
}

TEST_F(KitTest, TouchesPersistAndTriggersReportFoundAndLostOnly) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  Body(PxVec3(0, 0, 0), 0.5f);
  // The trigger spans x from 0 to 1 and the body from -0.5 to 0.5, so they overlap from the first
  // step on. The second step is the one that would report a persisting touch if triggers had them.
  PxRigidStatic* trigger =
      StaticBox(PxVec3(0.5f, 0, 0), 0.5f, PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  Step(dispatcher);
  Step(dispatcher);
  EXPECT_EQ(events.triggerStatus, std::vector<int32_t>{PxPairFlag::eNOTIFY_TOUCH_FOUND}) << "no persist for triggers";
  // Taken off the list first, since the release follows here and not in ReleaseActors.
  Forget(trigger);
  trigger->release();
  Step(dispatcher);
  EXPECT_EQ(events.triggerStatus,
            (std::vector<int32_t>{PxPairFlag::eNOTIFY_TOUCH_FOUND, PxPairFlag::eNOTIFY_TOUCH_LOST}))
      << "a removed trigger's pair is reported lost";
}

/// Rays: touches come nearest first, in batches of the buffer's size.
class Batches final : public PxRaycastCallback {
 public:
  // The base is constructed before storage, so it is given just the address to fill later. size
  // may not exceed 4, the length of storage.
  explicit Batches(uint32_t size) : PxRaycastCallback(storage, size) {}
  bool processTouches(const PxRaycastHit* buffer, uint32_t count) override {
    batches.push_back(count);
    for (uint32_t i = 0; i < count; ++i) distances.push_back(buffer[i].distance);
    // True asks the query to go on; false would end it after this batch.
    return true;
  }
  PxRaycastHit storage[4];
  std::vector<uint32_t> batches;
  std::vector<float> distances;
};

TEST_F(KitTest, RayTouchesArriveNearestFirstInBatches) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  // Created out of order, so neither creation order nor its reverse could pass for nearest first.
  for (float z : {9.0f, 3.0f, 7.0f, 1.0f, 5.0f, 11.0f})
    StaticBox(PxVec3(0, 0, z), 0.25f, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  // If it were queried it would add a seventh distance, 2.75, between the first two.
  StaticBox(PxVec3(0, 0, 2), 0.25f, PxShapeFlag::eSIMULATION_SHAPE);  // not queried
  Batches hits(4);
  // eNO_BLOCK makes every hit a touch, so the ray goes through all the boxes and does not stop at
  // the nearest.
  PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eNO_BLOCK);
  // The length is the largest finite float, in effect no limit. From z = -1 the box at z = 1 is
  // entered at 0.75, a distance of 1.75; the others follow 2 apart up to 11.75. Six touches in a
  // buffer of four arrive as 4 and 2.
  EXPECT_TRUE(scene->raycast(PxVec3(0, 0, -1), PxVec3(0, 0, 1), 3.4028235e38f, hits, PxHitFlag::eDEFAULT, data));
  EXPECT_EQ(hits.batches, (std::vector<uint32_t>{4, 2}));
  ASSERT_EQ(hits.distances.size(), 6u);
  for (size_t i = 0; i < hits.distances.size(); ++i)
    EXPECT_NEAR(hits.distances[i], 1.75f + 2.0f * float(i), 1e-3f) << i;
}

TEST_F(KitTest, ARayNamesTheShapeItHitsWhetherTheBodyCarriesOneShapeOrACompound) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  PxRigidDynamic* body = Body(PxVec3(0, 0, 0), 0.5f);
  PxShape* first = nullptr;
  body->getShapes(&first, 1, 0);
  // Casts along z at the given x and names the blocking shape, or null. Boxes of half size 0.5 at
  // x = 0 and x = 3 do not overlap, so each ray can meet just one of them.
  const auto blockOnRay = [&](float x) {
    PxRaycastBuffer hit;
    scene->raycast(PxVec3(x, 0, -5), PxVec3(0, 0, 1), 100.0f, hit, PxHitFlag::eDEFAULT, PxQueryFilterData());
    return hit.hasBlock ? hit.block.shape : nullptr;
  };
  EXPECT_EQ(blockOnRay(0), first) << "one box at the body frame";
  PxShape* second = body->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material,
                                      PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  second->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
  EXPECT_EQ(blockOnRay(0), first);
  EXPECT_EQ(blockOnRay(3), second) << "the compound's second child";
  // From here on the body has one shape, but away from its frame. The ray at 0 must find nothing
  // and the ray at 3 must still name the remaining shape, so the mapping from child to shape has
  // to follow the removal.
  body->detachShape(*first);
  EXPECT_EQ(blockOnRay(0), nullptr);
  EXPECT_EQ(blockOnRay(3), second) << "a lone box away from the body frame stays a compound child";
  second->setLocalPose(PxTransform(PxVec3(0, 0, 0)));
  EXPECT_EQ(blockOnRay(0), second) << "and is the body's own shape once at its frame";
  // The lone shape still falls and lands: the body carries it through the step.
  scene->setGravity(PxVec3(0, -9.81f, 0));
  StaticBox(PxVec3(0, -1.5f, 0), 0.5f, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  for (int i = 0; i < 100; ++i) Step(dispatcher);
  // The floor's top is at -1.5 + 0.5 = -1, so the box of half size 0.5 rests with its centre at
  // -0.5. The fall of 0.5 takes about 0.32 s, and 100 steps of 0.02 s leave the rest of two
  // seconds to settle.
  EXPECT_NEAR(body->getGlobalPose().p.y, -0.5f, 0.05f);
}

// A widget tween moves one collider of a body after another, every frame: the moved shape's child
// moves in place. A rebuild would empty and refill the compound (its revision counts that) and
// take the body out of the world and back, which frees the contact manifolds of its pairs.
TEST_F(KitTest, MovingOneShapeOfACompoundMovesItsChildAndKeepsTheBodyInTheWorld) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  PxRigidDynamic* body = Body(PxVec3(0, 0, 0), 0.5f);
  PxShape* second = body->createShape(PxBoxGeometry(PxVec3(0.5f, 0.5f, 0.5f)), *material,
                                      PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  second->setLocalPose(PxTransform(PxVec3(3, 0, 0)));
  // The floor's top is at -0.4 and the first box reaches down to -0.5, so they touch. The second
  // box starts at x = 2.5, clear of the floor's edge at 0.5, which leaves exactly one manifold.
  StaticBox(PxVec3(0, -0.9f, 0), 0.5f, PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
  Step(dispatcher);

  // Goes behind the public interface to the Bullet objects, since whether a move was made in place
  // cannot be told from poses and rays alone.
  detail::RigidActor& actor = detail::ActorImplOf(*body);
  btRigidBody* bullet = actor.GetBody();
  ASSERT_TRUE(bullet->getCollisionShape()->isCompound());
  auto* compound = static_cast<btCompoundShape*>(bullet->getCollisionShape());
  btDispatcher* dispatch = actor.GetSceneImpl()->World().getDispatcher();
  const int revision = compound->getUpdateRevision();
  ASSERT_EQ(dispatch->getNumManifolds(), 1) << "the first box rests on the floor";
  // Kept to compare by address: a body taken out and put back would lose this manifold, and the
  // count alone might not show it.
  const btPersistentManifold* resting = dispatch->getManifoldByIndexInternal(0);

  const auto blockOnRay = [&](float x, float y) {
    PxRaycastBuffer hit;
    scene->raycast(PxVec3(x, y, -5), PxVec3(0, 0, 1), 100.0f, hit, PxHitFlag::eDEFAULT, PxQueryFilterData());
    return hit.hasBlock ? hit.block.shape : nullptr;
  };
  // Far outside the body's old bounds, in steps: each move is the child's alone.
  for (const float y : {2.0f, 4.0f, 8.0f}) {
    SCOPED_TRACE(y);
    // No step runs inside the loop, so the checks that follow see the effect of this call alone,
    // including the ray, which depends on the body's bounds being brought up to date at once.
    second->setLocalPose(PxTransform(PxVec3(0, y, 0)));
    EXPECT_EQ(bullet->getCollisionShape(), compound);
    EXPECT_EQ(compound->getUpdateRevision(), revision) << "no child was removed or added";
    ASSERT_EQ(dispatch->getNumManifolds(), 1);
    EXPECT_EQ(dispatch->getManifoldByIndexInternal(0), resting) << "the body stayed in the world with its contacts";
    // Child 1 is the second shape, as children follow the order in which the shapes were created.
    EXPECT_EQ(compound->getChildTransform(1).getOrigin(), btVector3(0, y, 0));
    EXPECT_EQ(blockOnRay(0, y), second) << "the body's bounds take the child's new place";
    EXPECT_EQ(blockOnRay(3, 0), nullptr);
  }
  // What the body carries changes only through a rebuild: a lone box moved to the body frame
  // becomes the body's own shape.
  PxShape* first = nullptr;
  body->getShapes(&first, 1, 0);
  body->detachShape(*first);
  second->setLocalPose(PxTransform(PxVec3(0, 0, 0)));
  // With a single box at the body frame there is no compound left: the body carries the shape's
  // own Bullet shape directly.
  EXPECT_EQ(bullet->getCollisionShape(), static_cast<detail::Shape*>(second)->GetBtShape());
  EXPECT_EQ(blockOnRay(0, 0), second);
}

// --- cooked bytes --------------------------------------------------------------------------------

class Bytes final : public PxOutputStream, public PxInputStream {
 public:
  // Always appends, whatever the read position, so an object can be written and then read from its
  // start.
  uint32_t write(const void* src, uint32_t count) override {
    data.insert(data.end(), static_cast<const uint8_t*>(src), static_cast<const uint8_t*>(src) + count);
    return count;
  }
  uint32_t read(void* dest, uint32_t count) override {
    // A request past the end is cut to what is left, and the smaller return value is how a reader
    // learns that the bytes ran out. position never passes the size, so the subtraction cannot
    // wrap.
    const uint32_t n = std::min<uint32_t>(count, uint32_t(data.size() - position));
    // Skipped for nothing to copy, as an empty vector's data pointer may be null.
    if (n > 0) std::memcpy(dest, data.data() + position, n);
    position += n;
    return n;
  }
  std::vector<uint8_t> data;
  size_t position = 0;
};

TEST_F(KitTest, CookedTrianglesKeepTheirOrderAndTheReaderChecksEveryCount) {
  PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
  const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  PxTriangleMeshDesc desc;
  // The strides are 12 bytes for three floats and 6 for three 16-bit indices: four corners of a
  // unit square and its two triangles.
  desc.points = {points, 12, 4};
  desc.triangles = {indices, 6, 2};
  desc.flags = PxMeshFlag::e16_BIT_INDICES;
  Bytes bytes;
  ASSERT_TRUE(cooking->cookTriangleMesh(desc, bytes));
  PxTriangleMesh* mesh = physics->createTriangleMesh(bytes);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->getNbTriangles(), 2u);
  // Entry 3 is the first index of the second triangle, given as (2, 1, 3); a cooker that reordered
  // triangles or rotated their corners would put another value here.
  EXPECT_EQ(mesh->getTriangles()[3], 2u);
  EXPECT_EQ(mesh->getTrianglesRemap()[1], 1u) << "the remap is the identity";
  mesh->release();

  struct Corruption {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  // The points begin at byte 20 and take 4 * 12 = 48, so the indices begin at 68. The index
  // written there is 4, the first one past vertices 0 to 3. The huge count would need over 25
  // billion bytes at 12 each, more than 32 bits can hold, so the reader's size check has to cope
  // with that.
  const Corruption corruptions[] = {{"version", 4, 2},
                                    {"kind", 8, 1},
                                    {"vertex count past the bytes", 12, 1000},
                                    {"triangle count", 16, 3},
                                    {"an index past the vertices", 20 + 48 + 4, 4},
                                    {"a huge vertex count", 12, 0x7FFFFFFF}};
  for (const Corruption& c : corruptions) {
    Bytes broken;
    // Copies the bytes alone. The new object's position is 0, whereas the original has already
    // been read.
    broken.data = bytes.data;
    std::memcpy(broken.data.data() + c.offset, &c.value, 4);
    EXPECT_EQ(physics->createTriangleMesh(broken), nullptr) << c.what;
  }
  // Steps of 7 put cuts inside 4-byte fields as well as on their borders, beginning with no bytes
  // at all. The full length is left out, as that one is valid.
  for (size_t cut = 0; cut < bytes.data.size(); cut += 7) {
    Bytes truncated;
    truncated.data.assign(bytes.data.begin(), bytes.data.begin() + ptrdiff_t(cut));
    EXPECT_EQ(physics->createTriangleMesh(truncated), nullptr) << cut;
  }
  cooking->release();
}

TEST_F(KitTest, ConvexHullsKeepAtMost256Vertices) {
  PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
  std::vector<float> sphere;
  for (int i = 0; i < 2000; ++i) {
    const float t = float(i) * 0.7f, p = float(i) * 0.013f;
    // Every point lies at distance 1 from the origin, so nearly all of them are corners of the
    // full hull and it has to be reduced.
    sphere.insert(sphere.end(), {std::cos(t) * std::sin(p), std::sin(t) * std::sin(p), std::cos(p)});
  }
  PxConvexMeshDesc desc;
  desc.points = {sphere.data(), 12, 2000};
  desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
  Bytes bytes;
  ASSERT_TRUE(cooking->cookConvexMesh(desc, bytes));
  PxConvexMesh* hull = physics->createConvexMesh(bytes);
  ASSERT_NE(hull, nullptr);
  EXPECT_LE(hull->getNbVertices(), 256u);
  // The lower limit rules out a hull reduced to something as coarse as a box.
  EXPECT_GT(hull->getNbVertices(), 8u);
  hull->release();
  cooking->release();
}

TEST_F(KitTest, ConvexHullsRefusePointsThatAreNotFiniteOrTooFarOut) {
  PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
  const float far = 1.0e38f, nan = std::numeric_limits<float>::quiet_NaN();
  for (const float bad : {far, -3.0e38f, nan, std::numeric_limits<float>::infinity()}) {
    // The first four points form a good tetrahedron, so a refusal must come from the fifth. 1.0e38
    // and -3.0e38 are finite, but their squares overflow a float; 1.0e-40 is too small for a
    // normal float, so the point also has a denormal coordinate.
    std::vector<float> points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, bad, 1.0e-40f, 0};
    PxConvexMeshDesc desc;
    desc.points = {points.data(), 12, 5};
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    Bytes bytes;
    EXPECT_FALSE(cooking->cookConvexMesh(desc, bytes)) << bad;
  }
  cooking->release();
}

TEST_F(KitTest, MassFromHullsMatchesBoxesAndSitsAtTheirCentre) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
  // A cube of side 2 whose corner sits at the origin: its centre is (1, 1, 1).
  std::vector<float> corners;
  // Each bit of c picks 0 or 2 on one axis; c = 5, for example, gives (2, 0, 2).
  for (int c = 0; c < 8; ++c)
    corners.insert(corners.end(), {float(c & 1) * 2, float((c >> 1) & 1) * 2, float((c >> 2) & 1) * 2});
  PxConvexMeshDesc desc;
  desc.points = {corners.data(), 12, 8};
  desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
  Bytes bytes;
  ASSERT_TRUE(cooking->cookConvexMesh(desc, bytes));
  PxConvexMesh* hull = physics->createConvexMesh(bytes);
  ASSERT_NE(hull, nullptr);
  // These bodies are never added to the scene, so setting the mass has to work without one. They
  // go on the actors list for TearDown to release.
  PxRigidDynamic* fromHull = physics->createRigidDynamic(PxTransform());
  fromHull->createShape(PxConvexMeshGeometry(hull, PxMeshScale()), *material, PxShapeFlag::eSIMULATION_SHAPE);
  actors.push_back(fromHull);
  PxRigidDynamic* fromBox = physics->createRigidDynamic(PxTransform());
  PxShape* box = fromBox->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eSIMULATION_SHAPE);
  // A box of half size 1 moved to (1, 1, 1) fills the same cube as the hull, so both bodies must
  // get the same values.
  box->setLocalPose(PxTransform(PxVec3(1, 1, 1)));
  actors.push_back(fromBox);
  for (PxRigidDynamic* body : {fromHull, fromBox}) {
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3));
    const PxVec3 centre = body->getCMassLocalPose().p;
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    EXPECT_NEAR(centre.x, 1, 1e-4f);
    EXPECT_NEAR(centre.y, 1, 1e-4f);
    EXPECT_NEAR(centre.z, 1, 1e-4f);
    // m (b^2 + c^2) / 12 with sides 2.
    EXPECT_NEAR(inertia.x, 2, 1e-3f);
    EXPECT_NEAR(inertia.y, 2, 1e-3f);
    EXPECT_NEAR(inertia.z, 2, 1e-3f);
    EXPECT_NEAR(body->getGlobalPose().p.x, 0, 1e-6f) << "the actor frame stays where it was";
  }
  PxRigidDynamic* trigger = physics->createRigidDynamic(PxTransform());
  trigger->createShape(PxBoxGeometry(PxVec3(1, 1, 1)), *material, PxShapeFlag::eTRIGGER_SHAPE);
  actors.push_back(trigger);
  EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*trigger, 3)) << "triggers carry no mass";
  // The body whose shape uses this hull is released later, in TearDown, so the order relies on the
  // shape keeping the mesh alive after the test gives up its own hold.
  hull->release();
  cooking->release();
}

TEST_F(KitTest, AKinematicTargetIsReachedWithItsVelocityAndDampingFollowsItsRule) {
  InlineDispatcher dispatcher;
  MakeScene(dispatcher);
  PxRigidDynamic* mover = Body(PxVec3(0, 0, 0), 0.5f);
  mover->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
  mover->setKinematicTarget(PxTransform(PxVec3(1, 0, 0)));
  // Ten units above the mover, so the two never touch and damping alone changes its speed.
  PxRigidDynamic* slowed = Body(PxVec3(0, 10, 0), 0.5f);
  slowed->setLinearDamping(5);
  slowed->setLinearVelocity(PxVec3(0, 0, 10));
  Step(dispatcher);
  EXPECT_NEAR(mover->getGlobalPose().p.x, 1, 1e-5f);
  // A distance of 1 in a step of 0.02 s is a velocity of 50.
  EXPECT_NEAR(mover->getLinearVelocity().x, 50, 1e-2f) << "(target - pose) / dt";
  PxTransform target;
  EXPECT_FALSE(mover->getKinematicTarget(target)) << "a target lasts one step";
  // Damping divides by 1 + c * dt: 10 / 1.1 is about 9.091. Multiplying by 1 - c * dt would give 9
  // and an exponential about 9.048, both far outside the tolerance, so the check tells these rules
  // apart.
  EXPECT_NEAR(slowed->getLinearVelocity().z, 10 / (1 + 5 * 0.02f), 1e-4f);
}

}  // namespace
