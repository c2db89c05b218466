/*
 * Checks how a parent particle system collects events for its sub-emitters and how those turn the
 * events into particles. BeginUpdate gathers one record per sub-emitter and sizes an event queue,
 * the parent's steps add events and age the queued ones, and EndUpdate hands them over and
 * releases the queue. Some tests call these stages one by one or pass a hand-made event to
 * EmitFromEvent, while others run whole frames. The last group also depends on the order of the
 * update list and on results that do not vary with the number of workers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/TestSupport/ParticlePhysicsStandIn.h"

namespace {

// Builds a death event by hand, so that a test can pass it to EmitFromEvent or put it in a queue
// without a dying particle. The empty braces zero the fields that are not set here. The age is the
// parent time that has passed since the event and decides how far the new particles are simulated
// at once.
SubEmitterEventRecord Event(int32_t total, float time, const Vector3f& position = Vector3f(0, 0, 0),
                            const Vector3f& velocity = Vector3f(0, 0, 0), float age = 0.0f) {
  SubEmitterEventRecord e{};
  e.interval = 1.0f;
  e.position[0] = position.x, e.position[1] = position.y, e.position[2] = position.z;
  e.velocity[0] = velocity.x, e.velocity[1] = velocity.y, e.velocity[2] = velocity.z;
  e.type = kSubEmitterDeath;
  e.total = total;
  e.dt = 1e-4f;
  e.time = time;
  e.age = age;
  return e;
}

}  // namespace

// Holds the builders the tests share. SubEmitter leaves its system idle and out of the update
// list, while DyingParent returns one that already plays, so a test needs only Frame calls to
// produce deaths.
class SubEmitterTest : public ParticleTest {
 protected:
  // A sub-emitter with shape off and seed fixed, loaded so that its generators are seeded.
  static ParticleSystem* SubEmitter(uint32_t seed, float lifetime = 5.0f) {
    ParticleSystem* sub = BurstSystem(MakeSystem(), seed, {});
    sub->GetShapeModule().enabled = false;
    sub->GetMainSettings().playOnAwake = false;
    sub->GetMainSettings().moveWithTransform = false;
    sub->GetInitialModule().startLifetime.scalar = lifetime;
    sub->GetInitialModule().startLifetime.RebuildPolynomials();
    Load(*sub);
    // Loading may start the system, so it is stopped and taken out of the list here. From then on
    // only an event, or an explicit Play, brings it back, which lets the tests observe the start
    // itself.
    sub->GetState().playing = false;
    sub->RemoveFromManager();
    return sub;
  }

  // A playing parent whose burst of 3 dies after 0.05 s into the death sub-emitter.
  static ParticleSystem* DyingParent(uint32_t seed, ParticleSystem& death) {
    ParticleSystem* parent = BurstSystem(MakeSystem(), seed, {{0.0f, 3}});
    parent->GetShapeModule().enabled = false;
    parent->GetInitialModule().startLifetime.scalar = 0.05f;
    parent->GetInitialModule().startLifetime.RebuildPolynomials();
    parent->GetSubModule().enabled = true;
    // The reference is set before Load and Play, so the first frame already finds the death
    // sub-emitter. With a lifetime of 0.05 s and frames of 0.02 s, the burst is dead within four
    // frames.
    parent->GetSubModule().subEmitterDeath = &death;
    Load(*parent);
    parent->Play();
    return parent;
  }

  // Colliding and sub-emitting systems with fixed seeds, run for a number of frames; the dump of
  // every storage afterwards.
  static std::vector<float> RunSharedSubEmitterScene(int workers) {
    std::unique_ptr<JobQueue> queue(new JobQueue(workers, -1, 0, "Particle Test", "Particle Worker"));
    SetParticleJobQueue(queue.get());
    ParticlePhysicsStandIn physics;
    physics.colliders.push_back(StandInBox(Vector3f(0, 0, 3), Vector3f(100, 100, 0.5f)));
    std::vector<ParticleSystem*> systems;
    ParticleSystem* shared = SubEmitter(51, 0.3f);
    // The shared system keeps its own burst and rate, because these settings decide what an event
    // makes it emit. Six parents feed it, so its content depends on the order in which their
    // events arrive.
    BurstSystem(shared, 51, {{0.0f, 2}});
    shared->GetEmissionModule().rate.scalar = 50.0f;
    shared->GetEmissionModule().rate.RebuildPolynomials();
    // It goes in first, so element 0 of the dump is its particle count; the last test relies on
    // that.
    systems.push_back(shared);
    for (int k = 0; k < 6; ++k) {
      ParticleSystem* parent = MakeSystem(Vector3f(float(k), 0, 0));
      // The parents get the fixed seeds 100 to 105. A seed that changed from run to run would make
      // the two dumps differ for reasons unrelated to the workers.
      parent->GetMainSettings().randomSeed = uint32_t(100 + k);
      parent->GetEmissionModule().rate.scalar = 40.0f;
      parent->GetEmissionModule().rate.RebuildPolynomials();
      parent->GetInitialModule().startLifetime.scalar = 1.0f;
      parent->GetInitialModule().startLifetime.RebuildPolynomials();
      SubModule& sub = parent->GetSubModule();
      sub.enabled = true;
      sub.subEmitterDeath = shared;
      sub.subEmitterCollision = shared;
      // Parents 0, 2 and 4 also feed births, and the collision quality below runs through 0, 1 and
      // 2 twice, so the parents do not all produce the same mix of events.
      if (k % 2 == 0) sub.subEmitterBirth = shared;
      CollisionModule& collision = parent->GetCollisionModule();
      collision.enabled = true;
      collision.type = CollisionModule::kTypeWorld;
      collision.quality = k % 3;
      collision.collisionMessages = true;
      Load(*parent);
      parent->Play();
      systems.push_back(parent);
    }
    for (int frame = 0; frame < 40; ++frame) Frame(0.016f);
    std::vector<float> dump;
    for (ParticleSystem* system : systems) {
      const ParticleStorage& ps = system->GetParticles();
      dump.push_back(float(ps.Count()));
      for (size_t i = 0; i < ps.Count(); ++i) {
        dump.insert(dump.end(), {ps.position[i].x, ps.position[i].y, ps.position[i].z, ps.velocity[i].x,
                                 ps.velocity[i].y, ps.velocity[i].z, ps.lifetime[i], float(ps.randomSeed[i])});
      }
    }
    // The order matters: running jobs must end before the queue is detached, and the queue is
    // detached before it shuts down. Destroying the systems last leaves none of them behind for
    // the second run, which builds its own scene in the same process.
    ParticleSystem::WaitForUpdateJobs();
    SetParticleJobQueue(nullptr);
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    for (ParticleSystem* system : systems) DestroyGameObjectHierarchy(*system->GetGameObjectPtr());
    return dump;
  }
};

TEST_F(SubEmitterTest, SubModuleAccessorsCompactResolvedReferencesByKind) {
  ParticleSystem* a = MakeSystem();
  ParticleSystem* b = MakeSystem();
  SubModule sub;
  sub.subEmitterBirth1 = a;
  sub.subEmitterCollision = b;
  // An empty reference resolves to nothing and must not take up a place: the death count below is
  // 1, from the second slot alone. In the same way the birth emitter in the second slot comes out
  // at index 0.
  sub.subEmitterDeath = PPtr<ParticleSystem>();
  sub.subEmitterDeath1 = a;
  ParticleSystem* out[2] = {nullptr, nullptr};
  ASSERT_EQ(sub.GetBirthEmitters(out), 1);
  EXPECT_EQ(out[0], a);
  EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterBirth), 1);
  EXPECT_EQ(sub.GetSubEmitterCount(kSubEmitterDeath), 1);
  // Kind 3 lies past birth, collision and death, and gives zero emitters instead of reading beyond
  // the slots.
  EXPECT_EQ(sub.GetSubEmitterCount(3), 0);
  EXPECT_EQ(sub.GetEmitters(3, out), 0);
  // The array is left uninitialised on purpose of the last check: GetAllSubEmitters has to write
  // null behind the three entries it found. The order is birth, collision, death, and a system
  // used twice is listed twice.
  ParticleSystem* all[6];
  ASSERT_EQ(sub.GetAllSubEmitters(all), 3);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
  EXPECT_EQ(all[2], a);
  EXPECT_EQ(all[3], nullptr);
}

TEST_F(SubEmitterTest, UpdatePreparationGathersRecordsAndSizesTheQueue) {
  ParticleSystem* birth = SubEmitter(11);
  ParticleSystem* death = SubEmitter(12);
  ParticleSystem* parent = BurstSystem(MakeSystem(), 5, {});
  SubModule& sub = parent->GetSubModule();
  sub.enabled = true;
  sub.subEmitterBirth1 = birth;
  sub.subEmitterDeath = death;
  Load(*parent);
  ParticleSystemRuntimeState& state = parent->GetState();
  // BeginUpdate is called directly here, so the test raises the flag that asks for an event queue
  // itself.
  state.queueSubEmitterEvents = true;
  parent->BeginUpdate(false, 0.02f);
  EXPECT_EQ(state.subEmitterRecordCounts[kSubEmitterBirth], 1);
  EXPECT_EQ(state.subEmitterRecordCounts[kSubEmitterCollision], 0);
  EXPECT_EQ(state.subEmitterRecordCounts[kSubEmitterDeath], 1);
  EXPECT_EQ(state.subEmitterRecords[kSubEmitterBirth][0].system, birth);
  // The largest finite float means that the duration sets no end for this sub-emitter.
  EXPECT_EQ(state.subEmitterRecords[kSubEmitterBirth][0].durationLimit, 3.4028235e38f);
  // No particles and no emission: an estimate of 0 + 0 + 5 per record, two records.
  EXPECT_EQ(state.subEmitterEventCapacity, 10);
  // Only birth records need an accumulator per particle, since births are emitted continuously
  // over a particle's life. There are two records but one of them is a death record, so the count
  // is 1 in both the live and the staging storage.
  EXPECT_EQ(parent->GetParticles().emitAccumulatorCount, 1);
  EXPECT_EQ(parent->GetStagingParticles().emitAccumulatorCount, 1);
  EXPECT_TRUE(birth->GetState().isSubEmitter && birth->GetState().stopEmitting && birth->GetState().proceduralBlocked);
  parent->EndUpdate();
  EXPECT_EQ(state.subEmitterRecordCounts[kSubEmitterBirth], 0);
  // The queue lasts for one update. A pointer or capacity left over would let the next update
  // write into released memory.
  EXPECT_EQ(state.subEmitterEvents, nullptr);
  EXPECT_EQ(state.subEmitterEventCapacity, 0);
}

TEST_F(SubEmitterTest, BirthTriggerEmitsOnlyWithinTheSubEmittersWindowAndKeepsTheCarry) {
  ParticleSystemMainSettings settings;
  settings.moveWithTransform = false;
  ParticleSystemRuntimeState state;
  ParticleStorage particles;
  particles.SetEmitAccumulatorCount(1);
  particles.Resize(3);
  const float ages[] = {0.4f, 1.0f, 1.6f};
  for (size_t i = 0; i < 3; ++i) {
    particles.position[i] = Vector3f(float(i), 0, 0);
    particles.velocity[i] = particles.animatedVelocity[i] = Vector3f(0, 0, 0);
    particles.invStartLifetime[i] = 0.5f;
    // The lifetime field holds the percentage lived, not seconds. An age of 0.4 s with an inverse
    // lifetime of 0.5 (2 s) is stored as 0.4 * 100 * 0.5 = 20.
    particles.lifetime[i] = ages[i] * 100.0f * 0.5f;
    particles.emitAccumulator[0][i] = 0.25f;
  }
  SubEmitterRecord record;
  record.emission.rate.scalar = 100.0f;
  record.emission.rate.RebuildPolynomials();
  record.startDelay = 0.5f;
  // With the delay of 0.5 s the window runs from 0.5 to 1.5 s of the particle's age. Of the ages
  // 0.4, 1.0 and 1.6 only the middle one lies inside, so one event is expected.
  record.durationLimit = 1.0f;
  SubEmitterEventRecord queue[4];
  state.subEmitterRecords[kSubEmitterBirth] = &record;
  state.subEmitterRecordCounts[kSubEmitterBirth] = 1;
  state.subEmitterEvents = queue;
  state.subEmitterEventCapacity = 4;
  state.queueSubEmitterEvents = true;
  SubModule::Update(settings, state, particles, 0, 3, 0.02f);
  ASSERT_EQ(state.subEmitterEventCount, 1);
  EXPECT_EQ(queue[0].position[0], 1.0f);
  EXPECT_EQ(queue[0].type, kSubEmitterBirth);
  EXPECT_EQ(queue[0].total, 2);  // 100 per second over 0.02 s, plus the carry 0.25
  // The event time counts from the start of the sub-emitter: age 1.0 less the delay 0.5. The sum
  // 2.25 emits 2 and keeps 0.25, and the two particles outside the window keep their carry
  // untouched.
  EXPECT_NEAR(queue[0].time, 0.5f, 1e-6f);
  EXPECT_NEAR(particles.emitAccumulator[0][1], 0.25f, 1e-4f);
  EXPECT_EQ(particles.emitAccumulator[0][0], 0.25f);
  EXPECT_EQ(particles.emitAccumulator[0][2], 0.25f);
  // A full queue drops what does not fit.
  SubModule::Update(settings, state, particles, 0, 3, 0.02f);
  SubModule::Update(settings, state, particles, 0, 3, 0.02f);
  SubModule::Update(settings, state, particles, 0, 3, 0.02f);
  SubModule::Update(settings, state, particles, 0, 3, 0.02f);
  // Update does not advance the ages, so each of the five calls produces one event. The fifth
  // finds four slots taken, and the count must stay at the capacity.
  EXPECT_EQ(state.subEmitterEventCount, 4);
  // The state is declared before the record and the queue and so outlives them. Clearing the
  // pointers keeps it from holding addresses of dead locals when it is destroyed.
  state.subEmitterRecords[kSubEmitterBirth] = nullptr;
  state.subEmitterRecordCounts[kSubEmitterBirth] = 0;
  state.subEmitterEvents = nullptr;
}

TEST_F(SubEmitterTest, EventsStartEmptySubEmittersInTheirOwnSpaceAndCatchUpTheirAge) {
  ParticleSystem* sub = SubEmitter(21, 1.0f);
  // An event with a total of 0 must leave the system idle: no particle, no start and no entry in
  // the update list.
  sub->EmitFromEvent(Event(0, 0.1f), false);
  EXPECT_EQ(sub->GetParticleCount(), 0u);
  EXPECT_FALSE(sub->GetState().playing);
  // 0.05 s of parent time after the event at a fixed step of 0.02: two steps.
  sub->EmitFromEvent(Event(1, 0.1f, Vector3f(3, 4, 5), Vector3f(0, 0, 2), 0.05f), false);
  ASSERT_EQ(sub->GetParticleCount(), 1u);
  // Two steps are 0.04 s of a 1 s lifetime, so 4 percent. The remaining 0.01 s of the event's age
  // is less than a step and is not simulated here.
  EXPECT_NEAR(sub->GetParticles().lifetime[0], 4.0f, 1e-4f);
  // Emitted along the event's velocity, then moved by two steps.
  EXPECT_GT(sub->GetParticles().velocity[0].z, 0.0f);
  EXPECT_NEAR(sub->GetParticles().position[0].z, 5.0f + 0.04f * sub->GetParticles().velocity[0].z, 1e-4f);
  EXPECT_TRUE(sub->GetState().playing);
  // The system plays so that its particles age and move, but it stays barred from emitting on its
  // own; new particles come from events.
  EXPECT_TRUE(sub->GetState().stopEmitting);
  EXPECT_GE(sub->GetManagerIndex(), 0);
  // A local-space sub-emitter gets positions in its own frame.
  ParticleSystem* local = SubEmitter(22);
  local->GetMainSettings().moveWithTransform = true;
  local->GetState().worldToLocal.SetTranslate(Vector3f(-10, 0, 0));
  // The last argument sends the particles to the staging storage instead of the live one. The
  // world position (10, 5, 0) moved by -10 in x gives (0, 5, 0).
  local->EmitFromEvent(Event(1, 0.1f, Vector3f(10, 5, 0)), true);
  ASSERT_EQ(local->GetStagingParticles().Count(), 1u);
  EXPECT_EQ(local->GetStagingParticles().position[0], Vector3f(0, 5, 0));
}

TEST_F(SubEmitterTest, LoopingSubEmittersWrapTheEventTimeByTheirDuration) {
  for (float time : {3.5f, 1.5f}) {
    ParticleSystem* sub = SubEmitter(31);
    sub->GetMainSettings().lengthInSec = 2.0f;
    sub->GetMainSettings().looping = true;
    MinMaxCurve& size = sub->GetInitialModule().startSize;
    size.minMaxState = kMMCurve;
    size.scalar = 1.0f;
    Keyframe keys[2] = {Keyframe(0, 0), Keyframe(1, 1)};
    // With both slopes at 1 the curve is a straight line from 0 to 1, so the size read back is the
    // fraction of the cycle. The time 1.5 needs no wrapping and must give the same size as 3.5.
    keys[0].outSlope = keys[1].inSlope = 1.0f;
    size.maxCurve.Assign(keys, keys + 2);
    size.RebuildPolynomials();
    sub->EmitFromEvent(Event(1, time), false);
    ASSERT_EQ(sub->GetParticleCount(), 1u);
    // 3.5 s on a 2-s cycle is 1.5 s: three quarters of the linear size curve.
    EXPECT_NEAR(sub->GetParticles().size[0], 0.75f, 1e-5f) << time;
  }
}

TEST_F(SubEmitterTest, DeathSubEmittersFireWhenParentParticlesDieAndStopWhenEmpty) {
  ParticleSystem* death = SubEmitter(41, 0.05f);
  BurstSystem(death, 41, {{0.0f, 5}});
  ParticleSystem* parent = DyingParent(42, *death);
  // The new particles live only 0.05 s and may be gone by the last frame, so the highest count is
  // kept. Three deaths with a burst of 5 each give 15.
  size_t most = 0;
  for (int frame = 0; frame < 4; ++frame) {
    Frame(0.02f);
    most = std::max(most, death->GetParticleCount());
  }
  EXPECT_EQ(parent->GetParticleCount(), 0u);
  EXPECT_EQ(most, 15u);
  EXPECT_TRUE(death->GetState().isSubEmitter);
  // Six frames are 0.12 s, longer than the 0.05 s lifetime. Once empty, the sub-emitter has to
  // stop and leave the list, or it would be updated for nothing.
  for (int frame = 0; frame < 6; ++frame) Frame(0.02f);
  EXPECT_EQ(death->GetParticleCount(), 0u);
  EXPECT_FALSE(death->GetState().playing);
  EXPECT_EQ(death->GetManagerIndex(), -1);
}

// A sub-emitter that plays itself (its own burst keeps it in the update list, ahead of its
// parent) ends its own update before the parent hands it the frame's death events: the mesh
// data both hold stays until the parent is done, so every particle starts on a corner of the
// mesh 10 units up.
TEST_F(SubEmitterTest, AMeshShapedSubEmitterPlacesItsParticlesOnTheMesh) {
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const Vector3f corners[] = {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}};
  mesh->SetVertices(corners, 3);
  const int32_t indices[] = {0, 1, 2};
  mesh->SetTriangles(indices, 3, 0);
  ParticleSystem* death = SubEmitter(81);
  BurstSystem(death, 81, {{0.0f, 5}});
  // Without a start speed the particles remain where they were placed, so their height still shows
  // the mesh in later frames.
  death->GetInitialModule().startSpeed.scalar = 0.0f;
  death->GetInitialModule().startSpeed.RebuildPolynomials();
  ShapeModule& shape = death->GetShapeModule();
  shape.enabled = true;
  shape.type = kShapeMeshSurface;
  shape.m_Mesh.SetInstanceID(mesh->GetInstanceID());
  Load(*death);
  death->Play();
  Frame(0.02f);
  ASSERT_EQ(death->GetParticleCount(), 5u);
  ParticleSystem* parent = DyingParent(82, *death);
  // A lower index means an earlier place in the update list. The case under test exists only when
  // the sub-emitter ends its update before its parent does.
  ASSERT_LT(death->GetManagerIndex(), parent->GetManagerIndex());
  for (int frame = 0; frame < 4; ++frame) Frame(0.02f);
  EXPECT_EQ(parent->GetParticleCount(), 0u);
  const ParticleStorage& p = death->GetParticles();
  // Its own burst of 5 plus three deaths of 5 each. Particles placed at the event without the mesh
  // would start near z = 0 and fail the limit of 9.
  ASSERT_EQ(p.Count(), 20u);
  for (size_t i = 0; i < p.Count(); ++i) EXPECT_GT(p.position[i].z, 9.0f) << i;
}

TEST_F(SubEmitterTest, FixedSeedCollidingAndSubEmittingScenesMatchWithOneAndFourWorkers) {
  const std::vector<float> one = RunSharedSubEmitterScene(1);
  const std::vector<float> four = RunSharedSubEmitterScene(4);
  ASSERT_GT(one.size(), 100u);
  EXPECT_GT(one[0], 0.0f);  // the shared sub-emitter received particles
  // The floats are compared exactly. Every parent fills a queue of its own, so the order in which
  // workers finish must not reach the shared sub-emitter's random draws or particle order.
  EXPECT_EQ(one, four);
}

TEST_F(SubEmitterTest, QueuedEventsAgeByEveryLaterStepOfTheParent) {
  ParticleSystem* death = SubEmitter(71);
  ParticleSystem* parent = BurstSystem(MakeSystem(), 72, {});
  parent->GetSubModule().enabled = true;
  parent->GetSubModule().subEmitterDeath = death;
  Load(*parent);
  parent->Play();
  ParticleSystemRuntimeState& state = parent->GetState();
  state.queueSubEmitterEvents = true;
  parent->BeginUpdate(true, 0.06f);
  ASSERT_GT(state.subEmitterEventCapacity, 0);
  // The event goes in between BeginUpdate, which provides the slots, and Update, which ages what
  // is queued. The capacity check above has to pass before slot 0 may be written.
  state.subEmitterEvents[0] = Event(1, 0.1f);
  state.subEmitterEventCount = 1;
  // Three fixed steps of 0.02 s follow the queued event.
  parent->Update(parent->GetParticles(), true, false, 0, 0.06f);
  EXPECT_NEAR(state.subEmitterEvents[0].age, 0.06f, 1e-5f);
  parent->EndUpdate();
  ASSERT_EQ(death->GetParticleCount(), 1u);
  // EndUpdate hands the event over with an age of 0.06 s, and the new particle catches up: 0.06 of
  // 5 s is 1.2 percent lived.
  EXPECT_NEAR(death->GetParticles().lifetime[0], 3 * 0.02f * 100.0f / 5.0f, 1e-3f);
  EXPECT_EQ(state.subEmitterEventCount, 0);
}
