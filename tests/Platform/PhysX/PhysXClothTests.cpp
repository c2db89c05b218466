// The kit's cloth on its own: the fabric's phases and tethers, a hanging cloth stepped by the
// scene's task on another thread, constraints, collision spheres, tapered capsules and virtual
// particles, the frame's motion with its inertia, sleeping and world bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "tests/Platform/PhysX/KitTestSupport.h"

namespace {

using namespace physx;
using namespace kit_test_support;

float Distance(const PxVec3& a, const PxVec3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

/// An n x n grid hanging in the x-y plane below the origin, spacing 1; row 0 on top.
struct Grid {
  // An inverse weight of 0 makes a particle immovable, so fixTopRow pins row 0 and leaves the rest
  // at weight 1. Particles are stored row by row: row r, column c is index r * n + c, which the
  // tests rely on when they pick particles by number.
  explicit Grid(int size, bool fixTopRow = true) : n(size) {
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c)
        particles.emplace_back(PxVec3(float(c), -float(r), 0), fixTopRow && r == 0 ? 0.0f : 1.0f);
    for (int r = 0; r + 1 < n; ++r)
      for (int c = 0; c + 1 < n; ++c) {
        // a and b are neighbours in one row, d and e the two below them. For n = 3 the first cell
        // gives a = 0, b = 1, d = 3, e = 4, hence triangles (0, 3, 1) and (1, 3, 4) sharing the
        // diagonal 1-3. Indices are 16 bits wide, so n may be at most 256.
        const uint16_t a = uint16_t(r * n + c), b = uint16_t(a + 1), d = uint16_t(a + n), e = uint16_t(d + 1);
        triangles.insert(triangles.end(), {a, d, b, b, d, e});
      }
  }
  // The description borrows the grid's arrays, so the grid has to outlive every use of it and must
  // not be empty.
  PxClothMeshDesc Desc() const {
    PxClothMeshDesc desc;
    desc.points = {particles.data(), sizeof(PxClothParticle), uint32_t(particles.size())};
    // Positions and weights lie interleaved in one array; both views step by a whole particle and
    // differ only in where they start.
    desc.invMasses = {&particles[0].invWeight, sizeof(PxClothParticle), uint32_t(particles.size())};
    desc.triangles = {triangles.data(), 3 * sizeof(uint16_t), uint32_t(triangles.size() / 3)};
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    return desc;
  }
  int n;
  std::vector<PxClothParticle> particles;
  std::vector<uint16_t> triangles;
};

class ClothKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    PxSceneDesc desc;
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = &PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = &dispatcher;
    scene = physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
  }
  // The fabric is asked for while its cloth still exists, and is released after the cloth that
  // uses it. Make gives every cloth a fabric of its own, so no fabric is released twice. The count
  // is read last, once the foundation has had its chance to give back what it holds.
  void TearDown() override {
    for (PxCloth* cloth : cloths) {
      PxClothFabric* fabric = cloth->getFabric();
      cloth->release();
      fabric->release();
    }
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live.load(), 0) << "every kit allocation is given back";
  }
  // Callers often pass a temporary Grid, which is gone when the call's statement ends. The fabric
  // and the cloth therefore have to take what they need from its arrays during the two create
  // calls.
  PxCloth* Make(const Grid& grid) {
    PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0), true);
    EXPECT_NE(fabric, nullptr);
    PxCloth* cloth = physics->createCloth(PxTransform(), *fabric, grid.particles.data(), 0);
    scene->addActor(*cloth);
    cloths.push_back(cloth);
    return cloth;
  }
  void Frames(int count, float dt = 1.0f / 60) {
    for (int i = 0; i < count; ++i) {
      Completion completion;
      // The one reference held here keeps the completion from running before simulate has set up
      // its own work; removeReference below gives it up.
      completion.mRefCount.store(1);
      completion.mTm = scene->getTaskManager();
      ASSERT_TRUE(scene->simulate(dt, &completion));
      completion.removeReference();
      // The completion lives on this loop's stack, and its thread still calls release() after
      // run() has set the flag. Joining first ensures that no thread touches it once the iteration
      // ends, and lets the flag be tested without waiting.
      dispatcher.Join();
      ASSERT_TRUE(completion.done.load(std::memory_order_acquire));
      ASSERT_TRUE(scene->fetchResults(true));
    }
  }
  // Returns a copy, so that the lock is held only briefly: a second lock while one is open yields
  // null. Call it between frames, after fetchResults.
  std::vector<PxClothParticle> Particles(PxCloth& cloth) {
    PxClothParticleData* data = cloth.lockParticleData(PxDataAccessFlag::eREADABLE);
    std::vector<PxClothParticle> out(data->particles, data->particles + cloth.getNbParticles());
    data->unlock();
    return out;
  }

  // Members are destroyed in reverse order, so the dispatcher, which joins its threads in its
  // destructor, goes before the error callback and the allocator those threads might use.
  CountingAllocator allocator;
  RecordingErrors errors;
  ThreadDispatcher dispatcher;
  PxFoundation* foundation = nullptr;
  PxPhysics* physics = nullptr;
  PxScene* scene = nullptr;
  std::vector<PxCloth*> cloths;
};

// Counts for the 3 x 3 grid: 3 columns of 2 edges make 6 vertical ones; 6 along the rows plus 4
// diagonals make 10. Of these 16 edges 8 lie on the rim, which leaves 8 shared by two triangles
// and so 8 bending constraints. The top row's 3 particles are fixed, the other 6 tethered.
TEST_F(ClothKitTest, TheFabricHasStretchAndBendingPhasesAndGeodesicTethers) {
  const Grid grid(3);
  PxClothFabric* fabric = PxClothFabricCreate(*physics, grid.Desc(), PxVec3(0, -1, 0), true);
  ASSERT_NE(fabric, nullptr);
  ASSERT_EQ(fabric->getNbPhases(), 3u);
  EXPECT_EQ(fabric->getPhaseType(0), PxClothFabricPhaseType::eVERTICAL);
  EXPECT_EQ(fabric->getNbConstraints(0), 6u) << "the edges along gravity";
  EXPECT_EQ(fabric->getPhaseType(1), PxClothFabricPhaseType::eHORIZONTAL);
  EXPECT_EQ(fabric->getNbConstraints(1), 10u) << "the other edges, diagonals included";
  EXPECT_EQ(fabric->getPhaseType(2), PxClothFabricPhaseType::eBENDING);
  EXPECT_EQ(fabric->getNbConstraints(2), 8u) << "one across every shared edge";
  EXPECT_EQ(fabric->getNbTethers(), 6u) << "every free particle to its nearest fixed one";
  // Particle 7 is row 2, column 1: two unit edges below fixed particle 1.
  EXPECT_FLOAT_EQ(fabric->getTetherLength(7), 2.0f);
  EXPECT_FLOAT_EQ(fabric->getTetherLength(0), 0.0f) << "fixed particles have none";
  fabric->release();

  // Bad descriptions are refused with a report.
  Grid bad(2);
  // A 2 x 2 grid has particles 0 to 3, so index 9 points past them.
  bad.triangles[0] = 9;
  EXPECT_EQ(PxClothFabricCreate(*physics, bad.Desc(), PxVec3(0, -1, 0), true), nullptr);
  PxClothMeshDesc empty;
  EXPECT_EQ(PxClothFabricCreate(*physics, empty, PxVec3(0, -1, 0), true), nullptr);
  // Two refusals, two reports; the exact count also shows that the good fabric above raised none.
  EXPECT_EQ(int(errors.codes.size()), 2);
}

// 120 frames of 1/60 s are two seconds of hanging, with a solver frequency of 240 giving four
// iterations to a frame.
TEST_F(ClothKitTest, AHangingClothFallsOnTheStepTaskAndItsTethersHold) {
  PxCloth* cloth = Make(Grid(5));
  cloth->setSolverFrequency(240);
  cloth->setDampingCoefficient(PxVec3(0.1f, 0.1f, 0.1f));
  // Pulled out of its plane as well: the stretch phases are soft, the tethers hold.
  PxClothStretchConfig soft;
  soft.stiffness = 0.2f;
  soft.stretchLimit = 1.5f;
  cloth->setStretchConfig(PxClothFabricPhaseType::eVERTICAL, soft);
  scene->setGravity(PxVec3(0, -9.81f, 3));
  Frames(120);
  EXPECT_EQ(cloth->getNbSimulatedFrames(), 120u);
  const std::vector<PxClothParticle> p = Particles(*cloth);
  for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(p[size_t(c)].pos.y, 0.0f) << "the fixed row stays";
  const PxClothFabric& fabric = *cloth->getFabric();
  for (uint32_t i = 5; i < 25; ++i) {
    float nearest = 1e9f;
    // A tether limits the distance to a fixed particle, so the nearest fixed one must be within
    // the tether's length. The factor 1.001 leaves room for rounding.
    for (int c = 0; c < 5; ++c) nearest = std::min(nearest, Distance(p[i].pos, p[size_t(c)].pos));
    EXPECT_LE(nearest, fabric.getTetherLength(i) * 1.001f) << "particle " << i;
  }
  // Particle 22 is the middle of the bottom row, four edges below the pinned one. Hanging straight
  // along the pull (0, -9.81, 3) at length 4 it would be about 3.82 down and 1.17 out, so both
  // limits leave slack for movement that has not settled.
  EXPECT_LT(p[22].pos.y, -3.5f) << "the bottom row hangs down";
  EXPECT_GT(p[22].pos.z, 0.3f) << "and swings with the pull";
  // A scale of 1 adds no margin, so the box must match the particles' extremes exactly; its top is
  // the pinned row at y = 0.
  const PxBounds3 bounds = cloth->getWorldBounds(1.0f);
  EXPECT_FLOAT_EQ(bounds.maximum.y, 0.0f);
  float lowest = 0;
  for (const PxClothParticle& particle : p) lowest = std::min(lowest, particle.pos.y);
  EXPECT_FLOAT_EQ(bounds.minimum.y, lowest);
}

// No particle is pinned, so the constraints alone hold the cloth. One falling straight down meets
// its separation sphere after 0.1, where its distance to the centre has shrunk from 1 to 0.9, well
// inside the 0.25 its motion sphere allows; both limits can thus be met together.
TEST_F(ClothKitTest, MotionAndSeparationConstraintsBoundEachParticle) {
  PxCloth* cloth = Make(Grid(3, false));
  std::vector<PxClothParticleMotionConstraint> motion(9);
  std::vector<PxClothParticleSeparationConstraint> separation(9);
  const std::vector<PxClothParticle> start = Particles(*cloth);
  for (size_t i = 0; i < 9; ++i) {
    // Particle 4, the middle one, gets a motion radius of 0 and must stay at its start. Its
    // separation radius is 0 as well, so the two don't compete.
    motion[i] = {start[i].pos, i == 4 ? 0.0f : 0.25f};
    separation[i] = {PxVec3(start[i].pos.x, start[i].pos.y - 1.0f, 0), i == 4 ? 0.0f : 0.9f};
  }
  cloth->setMotionConstraints(motion.data());
  cloth->setSeparationConstraints(separation.data());
  EXPECT_EQ(cloth->getNbMotionConstraints(), 9u);
  Frames(30);
  const std::vector<PxClothParticle> p = Particles(*cloth);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_LE(Distance(p[i].pos, start[i].pos), i == 4 ? 1e-6f : 0.2501f) << i;
    if (i != 4) {
      EXPECT_GE(Distance(p[i].pos, separation[i].pos), 0.8999f) << i;
    }
  }
  EXPECT_LT(p[0].pos.y, -0.01f) << "gravity still pulls within the spheres";
  cloth->setMotionConstraints(nullptr);
  cloth->setSeparationConstraints(nullptr);
  EXPECT_EQ(cloth->getNbMotionConstraints(), 0u);
  // With the constraints cleared by null there is nothing to copy out, and the getter says so by
  // returning false.
  EXPECT_FALSE(cloth->getMotionConstraints(motion.data()));
}

TEST_F(ClothKitTest, SpheresCapsulesAndVirtualParticlesPushTheCloth) {
  struct Case {
    const char* name;
    std::vector<PxClothCollisionSphere> spheres;
    bool capsule;
    bool virtualParticles;
    bool pushed;
  };
  // A flat cloth without gravity: only a collision moves a particle. The point (1/3, -1/3) is
  // the centre of the first triangle, 0.47 from its nearest corner.
  const float third = 1.0f / 3;
  // The spheres sit 0.05 behind the cloth, which puts the nearest corner about 0.474 from their
  // centre: radius 0.6 reaches it, 0.3 does not. The capsules' ends lie 2 to either side of the
  // cloth, so the radius there is the mean of the two: (0.1 + 1.1) / 2 = 0.6 or (0.1 + 0.5) / 2 =
  // 0.3.
  const std::vector<Case> cases = {
      {"sphere", {{PxVec3(third, -third, -0.05f), 0.6f}}, false, false, true},
      {"small sphere misses the corners", {{PxVec3(third, -third, -0.05f), 0.3f}}, false, false, false},
      {"virtual particles meet it", {{PxVec3(third, -third, -0.05f), 0.3f}}, false, true, true},
      {"tapered capsule, 0.6 thick at the cloth",
       {{PxVec3(third, -third, -2), 0.1f}, {PxVec3(third, -third, 2), 1.1f}},
       true,
       false,
       true},
      {"tapered capsule, 0.3 thick at the cloth",
       {{PxVec3(third, -third, -2), 0.1f}, {PxVec3(third, -third, 2), 0.5f}},
       true,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PxCloth* cloth = Make(Grid(3, false));
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setCollisionSpheres(c.spheres.data(), uint32_t(c.spheres.size()));
    if (c.capsule) cloth->addCollisionCapsule(0, 1);
    if (c.virtualParticles) {
      const PxVec3 weights(1.0f / 3, 1.0f / 3, 1.0f / 3);
      // Three particle indices, then the index of the weights to use. Equal weights on triangle
      // (0, 3, 1) place the virtual particle at its centre, 0.05 from the sphere's centre and so
      // inside radius 0.3.
      const uint32_t triangle[4] = {0, 3, 1, 0};
      cloth->setVirtualParticles(1, triangle, 1, &weights);
      EXPECT_EQ(cloth->getNbVirtualParticles(), 1u);
    }
    const std::vector<PxClothParticle> start = Particles(*cloth);
    Frames(1);
    const std::vector<PxClothParticle> end = Particles(*cloth);
    bool moved = false;
    for (size_t i = 0; i < end.size(); ++i) moved |= Distance(start[i].pos, end[i].pos) > 1e-4f;
    EXPECT_EQ(moved, c.pushed);
    cloth->setCollisionSpheres(c.spheres.data(), 1);
    EXPECT_EQ(cloth->getNbCollisionCapsules(), 0u) << "a capsule of a sphere that went goes too";
  }
  EXPECT_EQ(int(errors.codes.size()), 0);
}

// The frame moves by 1 in a single step. At inertia 1 the particles stay where they were in the
// world, so particle 0, which began at local x = 0, ends at -1; at 0 it is carried along and stays
// at 0; at 0.5 it ends at -0.5.
TEST_F(ClothKitTest, TheFrameMovesToItsTargetAndTheInertiaScaleSaysHowMuchParticlesResist) {
  for (const float inertia : {1.0f, 0.0f, 0.5f}) {
    SCOPED_TRACE(inertia);
    PxCloth* cloth = Make(Grid(2, false));
    cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setInertiaScale(inertia);
    cloth->setTargetPose(PxTransform(PxVec3(1, 0, 0)));
    Frames(1);
    EXPECT_FLOAT_EQ(cloth->getGlobalPose().p.x, 1.0f);
    // Particles kept in the world by the inertia's share are that much behind in the frame.
    EXPECT_NEAR(Particles(*cloth)[0].pos.x, -inertia, 1e-5f);
    // Unlike a target pose, this takes effect at once, with no step between setting and reading
    // it.
    cloth->setGlobalPose(PxTransform(PxVec3(5, 0, 0)));
    cloth->clearInterpolation();
    EXPECT_FLOAT_EQ(cloth->getGlobalPose().p.x, 5.0f);
  }
}

TEST_F(ClothKitTest, AStillClothSleepsUntilItsPoseChanges) {
  PxCloth* cloth = Make(Grid(2, false));
  cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
  cloth->setSleepLinearVelocity(0.01f);
  // Nine quiet frames are not enough and the tenth puts the cloth to sleep; the two calls pin that
  // limit from both sides.
  Frames(9);
  EXPECT_FALSE(cloth->isSleeping());
  Frames(1);
  EXPECT_TRUE(cloth->isSleeping());
  cloth->setTargetPose(PxTransform(PxVec3(0, 1, 0)));
  // Setting the target wakes the cloth by itself, before any step has run.
  EXPECT_FALSE(cloth->isSleeping());
  PxClothParticleData* data = cloth->lockParticleData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(cloth->lockParticleData(), nullptr) << "locked already";
  data->unlock();
  // The refused second lock is the one report of this test.
  EXPECT_EQ(int(errors.codes.size()), 1);
}

TEST_F(ClothKitTest, TheSceneListsItsCloths) {
  PxCloth* a = Make(Grid(2));
  PxCloth* b = Make(Grid(2));
  EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 2u);
  EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 0u);
  PxActor* listed[2] = {};
  EXPECT_EQ(scene->getActors(PxActorTypeSelectionFlag::eCLOTH, listed, 2), 2u);
  // Cloths are listed in the order they were added.
  EXPECT_EQ(listed[0], a);
  EXPECT_EQ(listed[1], b);
  EXPECT_EQ(a->getScene(), scene);
  // Removal takes the cloth out of the scene without releasing it; TearDown still does that
  // through the cloths list.
  scene->removeActor(*a);
  EXPECT_EQ(a->getScene(), nullptr);
  EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eCLOTH), 1u);
}

}  // namespace
