#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "Runtime/Player/QualitySettings.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/TestSupport/ParticlePhysicsStandIn.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// n particles at one position and velocity, size 1, age 0, five-second lives.
void Fill(ParticleStorage& ps, size_t n, const Vector3f& position, const Vector3f& velocity) {
  // All the fields the tests rely on are rewritten, so calling this again between steps restores
  // velocities that an earlier bounce turned round.
  ps.Resize(n);
  for (size_t i = 0; i < n; ++i) {
    ps.position[i] = position;
    ps.velocity[i] = velocity;
    ps.animatedVelocity[i] = Vector3f(0, 0, 0);
    ps.rotation[2][i] = 0.0f;
    ps.size[i] = 1.0f;
    ps.color[i] = ColorRGBA32(255, 255, 255, 255);
    ps.randomSeed[i] = uint32_t(i + 1);
    ps.lifetime[i] = 0.0f;
    // This is 1 / 5, the inverse of a five-second life.
    ps.invStartLifetime[i] = 0.2f;
  }
}

// The rebuild comes after both writes so that nothing derived from the curve lags behind the new
// value.
void SetConstant(MinMaxCurve& curve, float value) {
  curve.minMaxState = kMMConstant;
  curve.scalar = value;
  curve.RebuildPolynomials();
}

// A module working on a storage and a state of its own, as a system's update job would.
struct ModuleRig {
  ParticleSystemMainSettings settings;
  ParticleSystemRuntimeState state;
  ParticleStorage particles;
  CollisionModule module;
  // The plane y = 0, facing up. The state points at this member and does not own it.
  ParticlePlane plane{Vector3f(0, 1, 0), 0.0f};
  ModuleRig() {
    // Particles are simulated in world space, so positions and planes share a frame without
    // conversion.
    settings.moveWithTransform = false;
    module.enabled = true;
    state.collisionPlanes = &plane;
    state.collisionPlaneCount = 1;
  }
  // The state must let go of the borrowed plane before the members are destroyed, or it would be
  // left pointing into a rig that is going away.
  ~ModuleRig() {
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
  }
  // Starts at particle 0. With the default step a speed of 1 covers 0.02, so a particle at x =
  // 1.01 moving along +x began the step at 0.99 and crossed a wall face at x = 1.
  void Step(float dt = 0.02f) { module.Update(settings, state, particles, 0, dt); }
  void World(int32_t mode, int32_t quality = CollisionModule::kQualityHigh) {
    module.type = CollisionModule::kTypeWorld;
    module.collisionMode = mode;
    module.quality = quality;
  }
};

// The wall 1 <= x <= 2, reaching far along y and z.
StandInCollider Wall() { return StandInBox(Vector3f(1.5f, 0, 0), Vector3f(0.5f, 100, 100)); }

// Puts quality settings with the given ray budget in the manager slot for one scope. The previous
// manager is read first and restored at the end, so scopes can nest.
class QualityScope {
 public:
  explicit QualityScope(int32_t budget)
      : m_Previous(FindManagerBySlot(kQualitySettingsSlot)),
        m_Quality(static_cast<QualitySettings*>(
            CreateObjectFromClassID(kQualitySettingsClassID, 0, kMemBaseObject, kCreateObjectDefault))) {
    m_Quality->GetCurrentLevel().particleRaycastBudget = budget;
    SetManagerInSlot(kQualitySettingsSlot, m_Quality);
  }
  ~QualityScope() { SetManagerInSlot(kQualitySettingsSlot, m_Previous); }

 private:
  GameManager* m_Previous;
  QualitySettings* m_Quality;
};

}  // namespace

// The radius lifts the contact height to 0.5. A full bounce from y = 0.4 mirrors the centre about
// that height to 0.6, while bounce 0 leaves it at 0.5. The kill test is strict: a reflected speed
// of 2 survives a limit of 2 and dies at 2.001.
TEST(ParticlePlaneCollision, ResponseFollowsBounceDampenEnergyLossAndKillSpeed) {
  struct Case {
    const char* name;
    Vector3f position, velocity;
    float bounce, dampen, energyLoss, minKillSpeed;
    bool collides, survives;
    Vector3f position1, velocity1;
    float lifetime1;
  };
  // The plane y = 0 with particles of radius 0.5; a colliding centre is put back above it.
  const Case cases[] = {
      {"bounce 0 keeps the tangential velocity one radius off",
       {0, 0.4f, 0},
       {1, -1, 0},
       0,
       0,
       0,
       0,
       true,
       true,
       {0, 0.5f, 0},
       {1, 0, 0},
       0},
      {"full bounce mirrors", {0, 0.4f, 0}, {0, -2, 0}, 1, 0, 0, 0, true, true, {0, 0.6f, 0}, {0, 2, 0}, 0},
      {"dampen 1 stops at the intersection",
       {0, 0.4f, 0},
       {0, -2, 0},
       1,
       1,
       0,
       0,
       true,
       true,
       {0, 0.5f, 0},
       {0, 0, 0},
       0},
      {"dampen 1 with a kill speed dies", {0, 0.4f, 0}, {0, -2, 0}, 1, 1, 0, 0.1f, true, false, {}, {}, 0},
      {"exactly the kill speed survives",
       {0, 0.4f, 0},
       {0, -2, 0},
       1,
       0,
       0,
       2.0f,
       true,
       true,
       {0, 0.6f, 0},
       {0, 2, 0},
       0},
      {"above the kill speed dies", {0, 0.4f, 0}, {0, -2, 0}, 1, 0, 0, 2.001f, true, false, {}, {}, 0},
      {"energy loss 1 at age 0 leaves exactly 100",
       {0, 0.4f, 0},
       {0, -2, 0},
       1,
       0,
       1,
       0,
       true,
       true,
       {0, 0.6f, 0},
       {0, 2, 0},
       100.0f},
      {"moving away within the radius is reflected",
       {0, 0.4f, 0},
       {0, 1, 0},
       1,
       0,
       0,
       0,
       true,
       true,
       {0, 0.6f, 0},
       {0, -1, 0},
       0},
      {"moving parallel is not", {0, 0.4f, 0}, {1, 0, 0}, 1, 0, 0, 0, false, true, {0, 0.4f, 0}, {1, 0, 0}, 0},
      {"above the radius is not", {0, 0.6f, 0}, {0, -1, 0}, 1, 0, 0, 0, false, true, {0, 0.6f, 0}, {0, -1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleRig rig;
    SetConstant(rig.module.m_Bounce, c.bounce);
    SetConstant(rig.module.m_Dampen, c.dampen);
    SetConstant(rig.module.m_EnergyLossOnCollision, c.energyLoss);
    rig.module.minKillSpeed = c.minKillSpeed;
    // Messages are switched on so that the empty event buffer checked below shows a rule of plane
    // collisions and not just a disabled option.
    rig.module.collisionMessages = true;
    Fill(rig.particles, 1, c.position, c.velocity);
    rig.Step();
    ASSERT_EQ(rig.particles.Count(), c.survives ? 1u : 0u);
    // Plane collisions never record events.
    EXPECT_TRUE(rig.particles.collisionEvents.buffers[rig.particles.collisionEvents.current].empty());
    // A killed particle leaves the storage empty, so there is no element 0 to compare.
    if (!c.survives) continue;
    EXPECT_NEAR(rig.particles.position[0].x, c.position1.x, 1e-5f);
    EXPECT_NEAR(rig.particles.position[0].y, c.position1.y, 1e-5f);
    EXPECT_NEAR(rig.particles.velocity[0].x, c.velocity1.x, 1e-5f);
    EXPECT_NEAR(rig.particles.velocity[0].y, c.velocity1.y, 1e-5f);
    // The age runs up to 100. An energy loss of 1 adds the whole 100 at age 0, and the particle is
    // still stored after this step, so the value is compared exactly.
    EXPECT_EQ(rig.particles.lifetime[0], c.lifetime1);
  }
}

// Two colliding particles draw three numbers each, so six are skipped in the copy before the next
// draws are compared. Drawing more or fewer per collision would shift the random values of later
// ones.
TEST(ParticlePlaneCollision, EachCollisionDrawsThreeFloatsFromTheModuleGenerator) {
  ModuleRig rig;
  rig.module.random = MakeSeededRandom(77);
  Fill(rig.particles, 2, Vector3f(0, 0.4f, 0), Vector3f(0, -1, 0));
  rig.Step();
  RandomState expected = MakeSeededRandom(77);
  for (int i = 0; i < 6; ++i) NextRandom(expected);
  EXPECT_EQ(NextRandom(rig.module.random), NextRandom(expected));
}

TEST(ParticlePlaneCollision, ConsistencyClampsTheUnvalidatedSettingsToo) {
  const float nan = std::nanf("");
  struct Case {
    float voxelSize;
    int32_t quality, maxShapes;
    float voxel1;
    int32_t quality1, maxShapes1;
  };
  // Zero and NaN both end at the smallest voxel size, 0.01. NaN fails every ordered comparison, so
  // a clamp that only asks whether the value is too small would let it through. Quality is held to
  // 0 to 2, and a negative shape count becomes 0.
  const Case cases[] = {{0.0f, -1, -5, 0.01f, 0, 0}, {nan, 7, 3, 0.01f, 2, 3}, {2.5f, 1, 256, 2.5f, 1, 256}};
  for (const Case& c : cases) {
    CollisionModule module;
    module.voxelSize = c.voxelSize;
    module.quality = c.quality;
    module.maxCollisionShapes = c.maxShapes;
    module.CheckConsistency();
    EXPECT_EQ(module.voxelSize, c.voxel1);
    EXPECT_EQ(module.quality, c.quality1);
    EXPECT_EQ(module.maxCollisionShapes, c.maxShapes1);
  }
}

TEST_F(ParticleTest, PlanesComeFromTheTransformsUpAxesAndMoveIntoLocalSpace) {
  ParticleSystem* system = MakeSystem(Vector3f(0, 5, 0));
  GameObject* floor = MakeGameObjectWithComponents("Floor", "Transform", nullptr);
  floor->GetTransform()->SetLocalPosition(Vector3f(0, 1, 0));
  CollisionModule& collision = system->GetCollisionModule();
  collision.enabled = true;
  // The used slot has unassigned ones around it. Caching skips those, so the plane ends up at
  // index 0 with a count of 1.
  collision.planes[3] = floor->GetTransform();
  collision.planes[4] = PPtr<Transform>();
  ParticleSystemRuntimeState& state = system->GetState();
  collision.CacheWorldPlanes(system->GetMainSettings(), state);
  ASSERT_EQ(state.collisionPlaneCount, 1);
  EXPECT_EQ(state.collisionPlanes[0].normal, Vector3f(0, 1, 0));
  // A plane satisfies normal . p + distance = 0, so a floor at y = 1 facing up has distance -1.
  EXPECT_EQ(state.collisionPlanes[0].distance, -1.0f);
  system->GetMainSettings().moveWithTransform = true;
  // No frame has run to fill in this matrix, so the test sets the move by hand. The floor at world
  // y = 1 becomes 1 - 5 = -4 in the system's frame, which gives distance 4.
  state.worldToLocal.SetTranslate(Vector3f(0, -5, 0));
  collision.TransformPlanesToLocal(system->GetMainSettings(), state);
  EXPECT_NEAR(state.collisionPlanes[0].distance, 4.0f, 1e-6f);  // y = -4 in the system's frame
  // Planes cached by a direct call are released by a direct call, which also clears the pointer.
  CollisionModule::FreePlanes(state);
  EXPECT_EQ(state.collisionPlanes, nullptr);
}

TEST_F(ParticleTest, FortyParticlesOnOneStaticColliderSendExactlyTwoMessages) {
  ParticlePhysicsStandIn physics;
  ParticleSystem* system = MakeSystem();
  ParticleCollisionRecorder* own = AddCollisionRecorder(*system->GetGameObjectPtr());
  GameObject* wall = MakeGameObjectWithComponents("Wall", "Transform", nullptr);
  ParticleCollisionRecorder* wallRecorder = AddCollisionRecorder(*wall);
  GameObject* body = MakeGameObjectWithComponents("Body", "Transform", nullptr);
  ParticleCollisionRecorder* bodyRecorder = AddCollisionRecorder(*body);
  physics.colliders.push_back(Wall());
  // Events carry instance ids, so using a recorder's id here leads the message for this collider
  // back to the wall object.
  physics.colliders.back().colliderInstanceID = wallRecorder->GetInstanceID();
  // Two colliders of one rigidbody further along y: one message pair for the body.
  for (float y : {50.0f, 60.0f}) {
    // The second box argument is a half size: these boxes span x from -2 to -1, and y from 46 to
    // 54 and from 56 to 64. The collider ids differ while the rigidbody id below is shared.
    StandInCollider part = StandInBox(Vector3f(-1.5f, y, 0), Vector3f(0.5f, 4, 4), 9000 + int32_t(y));
    part.rigidbodyInstanceID = bodyRecorder->GetInstanceID();
    physics.colliders.push_back(part);
  }
  CollisionModule& collision = system->GetCollisionModule();
  collision.enabled = true;
  collision.type = CollisionModule::kTypeWorld;
  collision.collisionMessages = true;
  system->GetMainSettings().moveWithTransform = false;
  ParticleStorage& ps = system->GetParticles();
  Fill(ps, 44, Vector3f(1.01f, 0, 0), Vector3f(1, 0, 0));
  // The last four particles go the other way and enter the face at x = -1, two on each box of the
  // body.
  for (size_t i = 40; i < 44; ++i) {
    ps.position[i] = Vector3f(-1.01f, i < 42 ? 50.0f : 60.0f, 0);
    ps.velocity[i] = Vector3f(-1, 0, 0);
  }
  collision.Update(system->GetMainSettings(), system->GetState(), ps, 0, 0.02f);
  // Nothing may die here, because the loops below index all 44 particles.
  ASSERT_EQ(ps.Count(), 44u);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(ps.velocity[i], Vector3f(-1, 0, 0)) << i;
    EXPECT_LT(ps.position[i].x, 1.0f);
  }
  EXPECT_EQ(collision.GetCache().Size(), 0u);  // High never caches
  // There is one event per particle; merging them into messages happens later, when they are sent.
  EXPECT_EQ(ps.collisionEvents.buffers[ps.collisionEvents.current].size(), 44u);
  // The update writes to the current buffer. The swap hands that batch to the sender, so it has to
  // come before the send.
  ps.collisionEvents.SwapBuffers();
  system->SendCollisionMessages();
  // The system's object hears once about the wall and once about the body, although 44 particles
  // hit and the body has two colliders.
  ASSERT_EQ(own->received.size(), 2u);
  EXPECT_EQ(wallRecorder->received, std::vector<GameObject*>{system->GetGameObjectPtr()});
  EXPECT_EQ(bodyRecorder->received, std::vector<GameObject*>{system->GetGameObjectPtr()});
  // Sorted by rigidbody id: the smaller id is told first.
  const bool wallFirst = wallRecorder->GetInstanceID() < bodyRecorder->GetInstanceID();
  EXPECT_EQ(own->received, (std::vector<GameObject*>{wallFirst ? wall : body, wallFirst ? body : wall}));
}

TEST_F(ParticleTest, WorldCollisionOfTwoDimensionsAndUnknownModes) {
  ParticlePhysicsStandIn physics;
  physics.colliders.push_back(Wall());
  // A copy of the wall moved to span x from -2 to -1 and marked as a trigger; the fourth case runs
  // into its near face.
  StandInCollider trigger = Wall();
  trigger.centre = Vector3f(-1.5f, 0, 0);
  trigger.trigger = true;
  physics.colliders.push_back(trigger);
  struct Case {
    const char* name;
    int32_t mode;
    float radiusScale;
    float size;
    Vector3f position, velocity;
    bool collides;
  };
  // The radius is size * 0.5 * scale. In the first case it is 0.1, so a circle at x = 0.91 reaches
  // 1.01 and touches the wall. In the second it is 0.02 * 0.5 * 0.01 = 1e-4, too small for a 2D
  // cast, while a 3D ray with the same numbers still hits.
  const Case cases[] = {
      {"2D hits the box", CollisionModule::kCollision2D, 1, 0.2f, {0.91f, 0, 0}, {1, 0, 0}, true},
      {"2D with a radius of 1e-4 never hits",
       CollisionModule::kCollision2D,
       0.01f,
       0.02f,
       {1.01f, 0, 0},
       {1, 0, 0},
       false},
      {"3D ignores the radius", CollisionModule::kCollision3D, 0.01f, 0.02f, {1.01f, 0, 0}, {1, 0, 0}, true},
      {"3D passes triggers", CollisionModule::kCollision3D, 1, 1, {-1.01f, 0, 0}, {-1, 0, 0}, false},
      {"an unknown mode collides with nothing", 2, 1, 1, {1.01f, 0, 0}, {1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleRig rig;
    rig.World(c.mode);
    rig.module.radiusScale = c.radiusScale;
    Fill(rig.particles, 1, c.position, c.velocity);
    // Fill sets size 1, so the case's own size has to be written afterwards.
    rig.particles.size[0] = c.size;
    rig.Step();
    // The product is negative exactly when the x velocity has changed sign.
    EXPECT_EQ(rig.particles.velocity[0].x * c.velocity.x < 0.0f, c.collides);
  }
}

TEST(ParticleWorldCollision, TwoDimensionalBatchStopsAtMaxHits) {
  ParticlePhysicsStandIn physics;
  physics.colliders.push_back(Wall());
  ModuleRig rig;
  rig.World(CollisionModule::kCollision2D);
  rig.module.maxCollisionShapes = 3;
  // With radius 0.5 a centre at x = 0.51 reaches 1.01, so all eight touch the wall and only the
  // limit of three holds the others back.
  Fill(rig.particles, 8, Vector3f(0.51f, 0, 0), Vector3f(1, 0, 0));
  rig.Step();
  int bounced = 0;
  for (size_t i = 0; i < 8; ++i) bounced += rig.particles.velocity[i].x < 0.0f;
  EXPECT_EQ(bounced, 3);
  // And straight through the interface: a buffer of maxHits hits is never overrun.
  std::vector<CircleCastSegment2D> rays(8);
  for (int32_t i = 0; i < 8; ++i) rays[size_t(i)] = CircleCastSegment2D{i, {0.9f, 0, 0}, {1.1f, 0, 0}, 0.5f};
  // The buffer has room for exactly the three hits asked for, so a fourth write would land past
  // its end.
  std::vector<SegmentIntersectionHit> hits(3);
  EXPECT_EQ(GetPhysics2DInterface()->CircleCastBatch(rays.data(), 8, hits.data(), ~0u, 3), 3);
}

TEST_F(ParticleTest, RayBudgetsShareEvenlyThenGiveLeftoversToEarlierSystems) {
  QualityScope quality(600);
  auto worldSystem = [](int32_t q, size_t particles) {
    ParticleSystem* system = MakeSystem();
    CollisionModule& c = system->GetCollisionModule();
    c.enabled = true;
    c.type = CollisionModule::kTypeWorld;
    c.quality = q;
    system->GetParticles().Resize(particles);
    return system;
  };
  ParticleSystem* big = worldSystem(CollisionModule::kQualityMedium, 1000);
  ParticleSystem* small = worldSystem(CollisionModule::kQualityMedium, 50);
  ParticleSystem* high = worldSystem(CollisionModule::kQualityHigh, 70);
  ParticleSystem* planes = worldSystem(CollisionModule::kQualityMedium, 30);
  // With planes in use no rays are cast, so this system gets nothing although its quality is
  // Medium.
  planes->GetCollisionModule().type = CollisionModule::kTypePlanes;
  ParticleSystem* list[] = {big, small, high, planes};
  ParticleSystem::UpdateCollisionRayBudgets(list, 4);
  // The two Medium world systems start with 600 / 2 = 300 rays each. The small one needs 50 and
  // leaves 250, which go to the big one: 300 + 250 = 550.
  EXPECT_EQ(big->GetFrameRayBudget(), 550);
  EXPECT_EQ(small->GetFrameRayBudget(), 50);
  // High quality gets one ray per particle and takes nothing from the shared budget.
  EXPECT_EQ(high->GetFrameRayBudget(), 70);
  EXPECT_EQ(planes->GetFrameRayBudget(), 0);
  {
    // A negative budget counts as zero for the Medium systems and leaves High alone. The inner
    // scope ends with this block, so the 600 applies again below.
    QualityScope negative(-5);
    ParticleSystem::UpdateCollisionRayBudgets(list, 4);
    EXPECT_EQ(big->GetFrameRayBudget(), 0);
    EXPECT_EQ(small->GetFrameRayBudget(), 0);
    EXPECT_EQ(high->GetFrameRayBudget(), 70);
  }
  ParticleSystem* low = worldSystem(CollisionModule::kQualityLow, 10);
  std::vector<int> framesWithRays;
  // Low quality receives rays on one frame in five, counted from its first budget update, which
  // gives frames 5, 10 and 15.
  for (int frame = 1; frame <= 15; ++frame) {
    ParticleSystem::UpdateCollisionRayBudgets(&low, 1);
    if (low->GetFrameRayBudget() > 0) framesWithRays.push_back(frame);
  }
  EXPECT_EQ(framesWithRays, (std::vector<int>{5, 10, 15}));
}

TEST(ParticleWorldCollision, MediumQueriesABudgetedSliceAndServesTheRestFromTheCache) {
  ParticlePhysicsStandIn physics;
  physics.colliders.push_back(Wall());
  ModuleRig rig;
  rig.World(CollisionModule::kCollision3D, CollisionModule::kQualityMedium);
  rig.module.voxelSize = 0.5f;
  // Ten particles in one voxel heading for the wall, entering it in this step.
  Fill(rig.particles, 10, Vector3f(1.01f, 0.1f, 0.1f), Vector3f(1, 0, 0));
  rig.state.collisionRayBudget = 4;
  // The cursor is where the queried slice begins: with 4 rays it covers particles 2 to 5 and stops
  // at 6, where the next slice would continue.
  rig.state.collisionCursor = 2;
  rig.Step();
  EXPECT_EQ(physics.rays.load(), 4);
  EXPECT_EQ(rig.state.collisionCursor, 6u);
  EXPECT_EQ(rig.state.collisionRayBudget, 0);
  // All ten share a voxel and a heading, so the four hits write the same entry.
  EXPECT_EQ(rig.module.GetCache().Size(), 1u);
  // The queried four bounce, and so do the others: their lookups run after the queries.
  for (size_t i = 0; i < 10; ++i) EXPECT_LT(rig.particles.velocity[i].x, 0.0f) << i;
  // The wall goes; cached planes keep deflecting particles that are not queried.
  physics.colliders.clear();
  Fill(rig.particles, 3, Vector3f(1.01f, 0.1f, 0.1f), Vector3f(1, 0, 0));
  // With no rays allowed, the ray count stays at 4 and the bounces below can come only from the
  // cache.
  rig.state.collisionRayBudget = 0;
  rig.Step();
  EXPECT_EQ(physics.rays.load(), 4);
  for (size_t i = 0; i < 3; ++i) EXPECT_LT(rig.particles.velocity[i].x, 0.0f);
  // A queried particle whose ray hits nothing does not collide and leaves the cache alone.
  Fill(rig.particles, 1, Vector3f(1.01f, 0.1f, 0.1f), Vector3f(1, 0, 0));
  // The budget exceeds the single particle, so it is queried. Its empty result outranks the cached
  // wall, which stays stored for particles without a ray.
  rig.state.collisionRayBudget = 5;
  rig.state.collisionCursor = 0;
  rig.Step();
  EXPECT_GT(rig.particles.velocity[0].x, 0.0f);
  EXPECT_EQ(rig.module.GetCache().Size(), 1u);
}

// Writes corpus seeds of systems with collision (planes and world, each quality), sub-emitters
// and prewarm on, stored plain and read plainly, swapped and by their tree. Run on purpose only
// (--gtest_also_run_disabled_tests).
TEST_F(ParticleTest, DISABLED_WriteCollisionAndSubEmitterFuzzSeeds) {
  int written = 0;
  for (int32_t variant = 0; variant < 6; ++variant) {
    ParticleSystem* system = MakeSystem();
    system->GetMainSettings().prewarm = variant % 2 == 0;
    CollisionModule& collision = system->GetCollisionModule();
    collision.enabled = true;
    collision.type = variant < 2 ? CollisionModule::kTypePlanes : CollisionModule::kTypeWorld;
    collision.collisionMode = variant == 5 ? CollisionModule::kCollision2D : CollisionModule::kCollision3D;
    // The remainder picks quality here and the read mode below, so the two vary together; six
    // variants cover each pair twice.
    collision.quality = variant % 3;
    collision.collisionMessages = true;
    collision.planes[0] = system->GetTransform();
    SubModule& sub = system->GetSubModule();
    sub.enabled = true;
    // The system is its own sub-emitter for birth, collision and death, which puts references back
    // to itself into the seeds.
    sub.subEmitterBirth1 = system;
    sub.subEmitterCollision = system;
    sub.subEmitterDeath = system;
    std::vector<uint8_t> bytes = TransferTest::WriteNative(*system, kTransferSkipHierarchy);
    // The fuzz entry takes its first byte as the choice of read and the rest as the system, so the
    // choice goes in front.
    bytes.insert(bytes.begin(), uint8_t(variant % 3));
    std::ofstream out(
        std::filesystem::path(VELTO_PARTICLE_SYSTEM_FUZZ_CORPUS) / ("seed-collision" + std::to_string(variant)),
        std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++written;
  }
  EXPECT_EQ(written, 6);
}

TEST_F(ParticleTest, TheEndHookSendsTheFramesCollisionMessagesOnce) {
  ParticlePhysicsStandIn physics;
  ParticleSystem* system = BurstSystem(MakeSystem(), 61, {{0.0f, 20}});
  ParticleCollisionRecorder* own = AddCollisionRecorder(*system->GetGameObjectPtr());
  GameObject* wall = MakeGameObjectWithComponents("Wall", "Transform", nullptr);
  ParticleCollisionRecorder* wallRecorder = AddCollisionRecorder(*wall);
  // The shape's default cone emits along +z: the wall is 0.1 ahead.
  physics.colliders.push_back(StandInBox(Vector3f(0, 0, 1.1f), Vector3f(100, 100, 1), wallRecorder->GetInstanceID()));
  CollisionModule& collision = system->GetCollisionModule();
  collision.enabled = true;
  collision.type = CollisionModule::kTypeWorld;
  collision.collisionMessages = true;
  Load(*system);
  system->Play();
  size_t frameWithMessages = 0;
  for (int frame = 1; frame <= 10; ++frame) {
    // Comparing the count before and after the frame finds the first one that delivered a message.
    const size_t before = own->received.size();
    Frame(0.02f);
    if (own->received.size() > before && frameWithMessages == 0) frameWithMessages = size_t(frame);
  }
  // The checks below read the first message and subtract this number from 10, so they need a frame
  // to have been found.
  ASSERT_GT(frameWithMessages, 0u);
  // One message to each side per frame with hits, however many particles hit.
  EXPECT_EQ(own->received.size(), wallRecorder->received.size());
  // From the first frame with messages to frame 10 there are 10 - first + 1 frames, with at most
  // one message each: a first hit in frame 3 allows 8.
  EXPECT_LE(own->received.size(), 10u - frameWithMessages + 1);
  EXPECT_EQ(own->received[0], wall);
}
