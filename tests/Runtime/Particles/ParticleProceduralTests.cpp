// The procedural path: which systems qualify, the bounds estimated from the settings, the
// emission records and the rebuild from them, and the suspension of unseen systems with their
// catch-up when seen again.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"

#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/Runtime/Particles/ParticleWindTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// The hand-set clock in seconds. It is a global because the clock hook is a plain function
// pointer, which cannot carry captured state. It moves only when a test assigns it, independently
// of the steps passed to Frame.
double g_ParticleTestNow = 0.0;

// Puts the particle clock under the test's control, so that time spent unseen can be chosen
// exactly without waiting for it.
class ProceduralTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    g_ParticleTestNow = 0.0;
    // The unary plus turns the captureless lambda into a function pointer. The clock is zeroed
    // first, so a value left by an earlier test is not read.
    SetParticleCurrentTimeClock(+[] { return g_ParticleTestNow; });
  }
  void TearDown() override {
    // The hook is taken out before the base fixture tears down, so the hand-set time does not
    // outlive the test.
    SetParticleCurrentTimeClock(nullptr);
    ParticleTest::TearDown();
  }
  static ParticleSystemRenderer* RendererOf(ParticleSystem& system) {
    return static_cast<ParticleSystemRenderer*>(
        system.GetGameObjectPtr()->QueryComponentExactClass(kParticleSystemRendererClassID));
  }
  /// Frames of 0.02 s until the system's time reaches `until`.
  static void RunUntil(ParticleSystem& system, float until) {
    // The 1e-4 slack absorbs the rounding of summed 0.02 s steps, which could otherwise cost one
    // frame too many. The guard ends the loop when the target is never reached, for example when a
    // looping time wraps below it or a suspended system stands still.
    for (int guard = 0; system.GetState().time + 1e-4f < until && guard < 100000; ++guard) Frame(0.02f);
  }
};

TEST_F(ProceduralTest, SimpleLocalSpaceSystemsQualifyAndOthersDoNot) {
  ParticleSystem* system = MakeSystem();
  system->GetColorModule().enabled = true;
  EXPECT_TRUE(system->ComputeProceduralSupport()) << "Initial, Shape, Emission by time and Color";
  std::vector<Keyframe> nine, ten;
  // Nine keys from 0 to 1 bound eight segments.
  for (int i = 0; i < 9; ++i) nine.emplace_back(float(i) / 8.0f, 1.0f);
  // Also nine keys, but from 0.1 to 0.9: eight segments between them, plus the stretches before
  // the first key and after the last, make ten.
  for (int i = 0; i < 9; ++i) ten.emplace_back(0.1f + 0.1f * float(i), 1.0f);
  struct Case {
    const char* what;
    // The lambdas capture nothing so that they convert to this pointer type, which is why both key
    // lists are passed to every change even where it ignores them.
    void (*change)(ParticleSystem&, const std::vector<Keyframe>&, const std::vector<Keyframe>&);
    bool supported;
  };
  const Case cases[] = {
      {"world space", [](ParticleSystem& s, auto&, auto&) { s.GetMainSettings().moveWithTransform = false; }, false},
      {"collision", [](ParticleSystem& s, auto&, auto&) { s.GetCollisionModule().enabled = true; }, false},
      {"external forces", [](ParticleSystem& s, auto&, auto&) { s.GetExternalForcesModule().enabled = true; }, false},
      {"clamp velocity", [](ParticleSystem& s, auto&, auto&) { s.GetClampVelocityModule().enabled = true; }, false},
      {"rotation by speed", [](ParticleSystem& s, auto&, auto&) { s.GetRotationBySpeedModule().enabled = true; },
       false},
      {"emission by distance",
       [](ParticleSystem& s, auto&, auto&) { s.GetEmissionModule().m_Type = EmissionModule::kByDistance; }, false},
      {"rotation and force",
       [](ParticleSystem& s, auto&, auto&) {
         s.GetRotationModule().enabled = true;
         s.GetForceModule().enabled = true;
       },
       true},
      {"force drawn per frame",
       [](ParticleSystem& s, auto&, auto&) {
         s.GetForceModule().enabled = true;
         s.GetForceModule().randomizePerFrame = true;
       },
       false},
      {"velocity of eight segments",
       [](ParticleSystem& s, auto& n, auto&) {
         s.GetVelocityModule().enabled = true;
         // Assigned to one axis only. Together with the next case this places the limit on
         // segments between eight and ten.
         s.GetVelocityModule().y.maxCurve.Assign(n.data(), n.data() + n.size());
       },
       true},
      {"velocity of ten segments",
       [](ParticleSystem& s, auto&, auto& t) {
         s.GetVelocityModule().enabled = true;
         s.GetVelocityModule().y.maxCurve.Assign(t.data(), t.data() + t.size());
       },
       false},
      {"separate rotation axes of ten segments",
       [](ParticleSystem& s, auto&, auto& t) {
         s.GetRotationModule().enabled = true;
         s.GetRotationModule().separateAxes = true;
         s.GetRotationModule().x.maxCurve.Assign(t.data(), t.data() + t.size());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh system for each case keeps one change from deciding the result of the next.
    ParticleSystem* s = MakeSystem();
    c.change(*s, nine, ten);
    EXPECT_EQ(s->ComputeProceduralSupport(), c.supported);
  }
}

TEST_F(ProceduralTest, AStretchedSystemIsNotProceduralAndMeasuresItsBounds) {
  ParticleSystem* system = MakeSystem();
  Load(*system);
  EXPECT_TRUE(system->IsProcedural());
  RendererOf(*system)->GetWritableSettings().renderMode = kParticleRenderStretch;
  EXPECT_FALSE(system->IsProcedural());
  // Captured again after the render mode changed, because the answer of EstimatesBounds is wanted
  // for the stretched mode.
  system->CaptureRendererBoundsTerms();
  EXPECT_FALSE(system->EstimatesBounds());
  // A read blocks the path until the next restart.
  RendererOf(*system)->GetWritableSettings().renderMode = kParticleRenderBillboard;
  // The mode is back to billboard, so this flag is the only thing that keeps the system off the
  // path. Play with restartOnPlay set is what lifts it.
  system->GetState().proceduralBlocked = true;
  EXPECT_FALSE(system->IsProcedural());
  system->GetState().restartOnPlay = true;
  system->Play();
  EXPECT_TRUE(system->IsProcedural());
}

TEST_F(ProceduralTest, BoundsAreEstimatedFromLifetimeSpeedAndGravity) {
  LogCapture log;
  ParticleSystem* system = MakeSystem(Vector3f(3, 0, 0));
  InitialModule& initial = system->GetInitialModule();
  initial.startLifetime.scalar = 2.0f;
  initial.startSpeed.scalar = 5.0f;
  initial.gravityModifier = 1.0f;
  for (MinMaxCurve* c : {&initial.startLifetime, &initial.startSpeed}) c->RebuildPolynomials();
  system->GetShapeModule().enabled = false;
  Load(*system);
  system->CaptureRendererBoundsTerms();
  ASSERT_TRUE(system->EstimatesBounds());
  Vector3f lo, hi;
  // The box is relative to the emitter, so its position at x = 3 does not show. Along z it reaches
  // speed times lifetime, 5 * 2 = 10; downwards it reaches the fall over a whole life, 0.5 * 9.81
  // * 2 * 2 = 19.62.
  system->EstimateProceduralBounds(lo, hi);
  EXPECT_FLOAT_EQ(lo.z, 0.0f);
  EXPECT_FLOAT_EQ(hi.z, 10.0f);
  EXPECT_NEAR(lo.y, -19.62f, 1e-4f);
  EXPECT_FLOAT_EQ(hi.y, 0.0f);
  // The stored bounds add the size margin (start size 1) and do not look at the particles.
  system->GetParticles().Resize(0);
  system->UpdateBounds(system->GetParticles());
  // The margin for size 1 is 0.71 on each side: 10 + 0.71 = 10.71 and -19.62 - 0.71 = -20.33.
  EXPECT_NEAR(system->GetState().boundsMax.z, 10.71f, 1e-4f);
  EXPECT_NEAR(system->GetState().boundsMin.y, -20.33f, 1e-4f);
  // With a cone shape and the velocity module the boxes add up.
  system->GetShapeModule().enabled = true;
  system->GetVelocityModule().enabled = true;
  system->EstimateProceduralBounds(lo, hi);
  // The default velocity curves take the piecewise form, whose integral runs on to 1.01.
  EXPECT_NEAR(hi.x, 1.0f + 10.0f * std::sin(25.0f * 3.14159265f / 180.0f) + 2.02f, 1e-4f);
  EXPECT_NEAR(hi.z, 10.0f + 2.02f, 1e-4f);
  // The velocity curves push towards positive values only, so the lower side gets the fall and the
  // shape's share but no 2.02.
  EXPECT_NEAR(lo.y, -19.62f - 1.0f - 10.0f * std::sin(25.0f * 3.14159265f / 180.0f), 1e-4f);
}

TEST_F(ProceduralTest, RebuildingFromRecordsMatchesSteppingTheSameSpan) {
  // Builds the same system for both paths. The same seed is needed for both to emit alike, and the
  // 1.25 s burst is still alive at 2 s, being 0.75 s old against a lifetime of 1.33 s.
  const auto make = [](uint32_t seed) {
    ParticleSystem* system = BurstSystem(MakeSystem(), seed, {{1.25f, 7}});
    system->GetEmissionModule().rate.scalar = 20.0f;
    system->GetEmissionModule().rate.RebuildPolynomials();
    system->GetShapeModule().enabled = false;
    InitialModule& initial = system->GetInitialModule();
    initial.startLifetime.scalar = 1.33f;
    initial.startSpeed.scalar = 4.0f;
    initial.gravityModifier = 0.5f;
    for (MinMaxCurve* c : {&initial.startLifetime, &initial.startSpeed}) c->RebuildPolynomials();
    system->GetForceModule().enabled = true;
    system->GetVelocityModule().enabled = true;
    system->GetRotationModule().enabled = true;
    Load(*system);
    // Out of the update list, the system is advanced by UpdateImmediate alone.
    system->RemoveFromManager();
    return system;
  };
  LogCapture log;
  ParticleSystem* stepped = make(11);
  ParticleSystem* rebuilt = make(11);
  ASSERT_TRUE(rebuilt->IsProcedural());
  // Only the second argument differs: false steps through the 2 s, true rebuilds the particles
  // from the emission records.
  stepped->UpdateImmediate(true, false, 2.0f);
  rebuilt->UpdateImmediate(true, true, 2.0f);
  ParticleStorage& a = stepped->GetParticles();
  ParticleStorage& b = rebuilt->GetParticles();
  ASSERT_EQ(a.Count(), b.Count());
  ASSERT_GT(a.Count(), 10u);
  std::vector<float> za, zb, ya, yb;
  for (size_t i = 0; i < a.Count(); ++i) {
    za.push_back(a.position[i].z);
    zb.push_back(b.position[i].z);
    ya.push_back(a.position[i].y);
    yb.push_back(b.position[i].y);
  }
  // Sorting each coordinate removes any dependence on the order in which a path stores its
  // particles. It does not loosen the bounds: if every pair differs by at most some amount, so do
  // the sorted lists.
  for (auto* v : {&za, &zb, &ya, &yb}) std::sort(v->begin(), v->end());
  // The stepped path integrates gravity a step at a time (velocity, then position), which puts a
  // particle of age t lower than the exact fall by g dt t / 2: at most 0.065 for the gravity of
  // 4.905, steps of 0.02 s and the 1.33 s lifetime.
  const float fallBound = 0.5f * 9.81f * 0.5f * 0.02f * 1.33f;
  for (size_t i = 0; i < za.size(); ++i) {
    EXPECT_NEAR(za[i], zb[i], 0.05f) << i;
    EXPECT_NEAR(ya[i], yb[i], fallBound) << i;
    // The one-sided relation survives sorting as well. It catches a stepped path that falls too
    // little, which the symmetric bound above would let through.
    EXPECT_LE(ya[i], yb[i] + 1e-4f) << "the stepped fall is never short of the exact one " << i;
  }
}

TEST_F(ProceduralTest, EmissionRecordsStopAtTheParticleLimitAndDieWithTheirParticles) {
  ParticleSystem* system = MakeSystem();
  system->GetInitialModule().maxNumParticles = 10;
  ParticleSystemRuntimeState& state = system->GetState();
  // Set by hand, as no emission has run here; each record takes its carry and spacing from this
  // state.
  state.emission.carry = 0.25f;
  state.emission.interval = 0.5f;
  // Three of the six particles are spread over the step and the rest are not. The spacing is the
  // interval times the step, 0.5 * 0.02 = 0.01.
  system->RecordProceduralEmission(3, 6, 1.0f, 0.02f);
  // The limit of 10 less the 6 already recorded leaves room for 4, so this record is shortened and
  // the next one is not stored at all.
  system->RecordProceduralEmission(0, 6, 1.5f, 0.02f);
  system->RecordProceduralEmission(0, 6, 2.0f, 0.02f);
  ASSERT_EQ(state.proceduralRecords.size(), 2u) << "the third finds no room";
  EXPECT_EQ(state.proceduralRecords[0].count, 6);
  EXPECT_EQ(state.proceduralRecords[0].spreadCount, 3u);
  EXPECT_FLOAT_EQ(state.proceduralRecords[0].carry, 0.25f);
  EXPECT_FLOAT_EQ(state.proceduralRecords[0].spacing, 0.01f);
  EXPECT_EQ(state.proceduralRecords[1].count, 4) << "cut to the room left";
  // Older than every lifetime (5 s by default): the record goes at the rebuild.
  state.proceduralRecords[0].age = 6.0f;
  system->RebuildProcedural(system->GetParticles());
  ASSERT_EQ(state.proceduralRecords.size(), 1u);
  // The emission time identifies the survivor as the second record, whose 4 particles are then all
  // that the rebuild creates.
  EXPECT_FLOAT_EQ(state.proceduralRecords[0].emissionTime, 1.5f);
  EXPECT_EQ(system->GetParticleCount(), 4u);
  // The records have to go along with the particles, or a later rebuild would bring the particles
  // back.
  system->Clear(false, true);
  EXPECT_TRUE(state.proceduralRecords.empty());
}

TEST_F(ProceduralTest, AnUnseenProceduralSystemSuspendsAndCatchesUpWhenSeen) {
  ParticleSystem* system = MakeSystem();
  ParticleSystemMainSettings& settings = system->GetMainSettings();
  settings.lengthInSec = 2.0f;
  Load(*system);
  // Stopping at 0.5 s keeps the later catch-up of 1 s inside the 2 s cycle, so the expected time
  // needs no wrapping.
  RunUntil(*system, 0.5f);
  const float before = system->GetState().time;
  ParticleSystemRenderer* renderer = RendererOf(*system);
  renderer->SetSceneHandle(0);  // as the renderer scene holds it
  g_ParticleTestNow = 10.0;
  renderer->BecameInvisible();
  EXPECT_TRUE(system->GetState().culled);
  EXPECT_EQ(system->GetManagerIndex(), -1) << "out of the update list";
  // A frame that would normally advance the time by 0.02 s must leave a suspended system
  // untouched.
  Frame(0.02f);
  EXPECT_FLOAT_EQ(system->GetState().time, before) << "suspended";
  // Seen again 9 s later: fmodf(9, 2) = 1 s is simulated.
  g_ParticleTestNow = 19.0;
  renderer->BecameVisible();
  EXPECT_FALSE(system->GetState().culled);
  EXPECT_NEAR(system->GetState().time, before + 1.0f, 0.021f);
  EXPECT_TRUE(system->GetState().playing);
  EXPECT_GE(system->GetManagerIndex(), 0);
  EXPECT_NE(system->GetState().culledTime, 0.0) << "the resume keeps its start delay spent";
}

TEST_F(ProceduralTest, ASystemThatWouldHaveFinishedWhileUnseenIsStoppedAndCleared) {
  ParticleSystem* system = MakeSystem();
  ParticleSystemMainSettings& settings = system->GetMainSettings();
  settings.lengthInSec = 5.0f;
  settings.looping = false;
  system->GetInitialModule().startLifetime.scalar = 2.0f;
  system->GetInitialModule().startLifetime.RebuildPolynomials();
  system->GetEmissionModule().rate.scalar = 10.0f;
  Load(*system);
  RunUntil(*system, 1.0f);
  // Live particles are required here, since otherwise the empty count at the end would prove
  // nothing.
  ASSERT_GT(system->GetParticleCount(), 0u) << system->GetState().time;
  // The clock matches the system's own time of about 1 s, but only the difference between
  // suspending and resuming counts: 8 - 1 = 7 s.
  g_ParticleTestNow = 1.0;
  // Suspends directly, so this case needs no scene handle.
  system->Cull();
  // 7 s unseen: 7 + 1 > 5 + 2.
  g_ParticleTestNow = 8.0;
  system->BecameVisible();
  EXPECT_EQ(system->GetParticleCount(), 0u);
  EXPECT_TRUE(system->GetState().stopEmitting);
  EXPECT_EQ(system->GetManagerIndex(), -1);
}

TEST_F(ProceduralTest, OnlyProceduralSystemsInTheRendererSceneSuspend) {
  ParticleSystem* system = MakeSystem();
  Load(*system);
  ParticleSystemRenderer* renderer = RendererOf(*system);
  // Each step below changes one condition, so a refusal can be put down to it: first the missing
  // handle, then the stretched mode, and at last both conditions hold.
  renderer->SetSceneHandle(-1);
  system->BecameInvisible();
  EXPECT_FALSE(system->GetState().culled) << "no handle in the renderer scene";
  renderer->SetSceneHandle(0);
  renderer->GetWritableSettings().renderMode = kParticleRenderStretch;
  system->BecameInvisible();
  EXPECT_FALSE(system->GetState().culled) << "stretched";
  renderer->GetWritableSettings().renderMode = kParticleRenderBillboard;
  system->BecameInvisible();
  EXPECT_TRUE(system->GetState().culled);
  // A play while suspended keeps it suspended.
  system->GetState().restartOnPlay = true;
  // Even a play that restarts must not put the system back in the update list while it is unseen.
  system->Play();
  EXPECT_EQ(system->GetManagerIndex(), -1);
  // The handle was set by hand, so it is returned to the unregistered value before teardown.
  renderer->SetSceneHandle(-1);
}

TEST_F(ProceduralTest, SimulatingWithoutRestartStepsFixedStepsAndLeavesThePausedState) {
  ParticleSystem* system = MakeSystem();
  Load(*system);
  // At 0.02 s a step this is about 50 steps. Whatever remains below one step stays in pendingTime,
  // which explains both the time tolerance and the limit checked on it.
  system->Simulate(1.0f, false);
  // A reference, so the checks after Play see the updated state; the time is copied separately to
  // have something to compare with.
  const ParticleSystemRuntimeState& state = system->GetState();
  EXPECT_NEAR(state.time, 1.0f, 0.021f);
  EXPECT_LT(state.pendingTime, 0.02f);
  EXPECT_FALSE(state.playing);
  EXPECT_FALSE(state.restartOnPlay);
  EXPECT_EQ(system->GetManagerIndex(), -1);
  const float time = state.time;
  system->Play();
  EXPECT_TRUE(state.playing);
  EXPECT_FLOAT_EQ(state.time, time) << "play continues from the simulated time";
}

}  // namespace

namespace {

// The particle arrays the motion modules write, as bytes.
template <class T>
void AppendBytes(std::vector<uint8_t>& out, const dynamic_array<T>& array) {
  // Comparing raw bytes is stricter than comparing floats: it tells 0 from -0 and accepts no
  // rounding difference. It suits only element types that are plain values without pointers or
  // padding.
  const auto* bytes = reinterpret_cast<const uint8_t*>(array.data());
  out.insert(out.end(), bytes, bytes + array.size() * sizeof(T));
}

// Must agree with the switch below: cases 0 to 6 plus the default for 7. A larger count would only
// repeat the default.
constexpr int kMotionModules = 8;

// Switches on one motion module in a variant that reaches its less simple branches. The index also
// fixes the system's position and seed in the worker test, and case 3 is the one whose emitter
// moves.
void EnableMotionModule(ParticleSystem& system, int which) {
  switch (which) {
    case 0:
      system.GetRotationModule().enabled = true;
      system.GetRotationModule().separateAxes = true;
      break;
    case 1: system.GetRotationBySpeedModule().enabled = true; break;
    case 2:
      system.GetVelocityModule().enabled = true;
      system.GetVelocityModule().inWorldSpace = true;
      break;
    case 3:
      system.GetMainSettings().moveWithTransform = false;
      system.GetInheritVelocityModule().enabled = true;
      system.GetInheritVelocityModule().m_Mode = InheritVelocityModule::kInheritCurrent;
      break;
    case 4: {
      ForceModule& force = system.GetForceModule();
      force.enabled = true;
      force.randomizePerFrame = true;
      // Two different constants give the per-frame draw a range to pick from, so the result
      // depends on the random numbers as well as on the arithmetic.
      force.x.minMaxState = kMMTwoConstants;
      MinMaxCurve::SetConstantCurve(force.x.minCurve, force.x.polynomials[1], -3.0f);
      force.x.RebuildPolynomials();
      break;
    }
    case 5: system.GetExternalForcesModule().enabled = true; break;
    case 6:
      system.GetClampVelocityModule().enabled = true;
      system.GetClampVelocityModule().dampen = 0.3f;
      break;
    default:
      system.GetClampVelocityModule().enabled = true;
      system.GetClampVelocityModule().separateAxis = true;
      system.GetClampVelocityModule().inWorldSpace = true;
      break;
  }
}

TEST_F(ProceduralTest, EveryMotionModuleGivesTheSameParticlesWithOneAndFourWorkers) {
  // Declared before the scope object that refers to it, so it is destroyed after that scope has
  // ended.
  FixedWindSources wind;
  WindSourceReading directional, spherical;
  directional.forward = Vector3f(1, 0, 2);
  directional.mainStrength = 1.5f;
  directional.pulseMagnitude = 0.5f;
  directional.pulseFrequency = 0.3f;
  spherical.mode = 1;
  spherical.radius = 8.0f;
  spherical.mainStrength = 4.0f;
  // The system with external forces stands at x = 5, about 6.3 units from this point and so within
  // the radius of 8.
  spherical.position = Vector3f(5, 2, 6);
  wind.sources = {directional, spherical};
  WindListScope scope(&wind);
  // Runs the whole scene from scratch with the given number of workers and returns one byte dump
  // per module. Seeds, positions and clock values depend only on the loop counters, so the worker
  // count is the only difference between two runs.
  const auto run = [](int workers) {
    std::unique_ptr<JobQueue> queue(new JobQueue(workers, -1, 0, "Particle Test", "Particle Worker"));
    SetParticleJobQueue(queue.get());
    std::vector<ParticleSystem*> systems;
    for (int m = 0; m < kMotionModules; ++m) {
      ParticleSystem* system = MakeSystem(Vector3f(float(m), 0, 0));
      system->GetMainSettings().randomSeed = 100u + uint32_t(m);
      // 300 a second over 60 frames of 1/30 s is up to about 600 births, well above the 100
      // particles required below.
      system->GetEmissionModule().rate.scalar = 300.0f;
      system->GetEmissionModule().rate.RebuildPolynomials();
      system->GetInitialModule().gravityModifier = 0.0f;
      system->GetInitialModule().startRotation.scalar = 0.5f;
      system->GetInitialModule().startRotation.RebuildPolynomials();
      // A quarter turn about the y axis makes local and world axes differ, so the modules set to
      // world space have a real rotation to apply.
      system->GetTransform()->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
      EnableMotionModule(*system, m);
      Load(*system);
      systems.push_back(system);
    }
    for (int frame = 0; frame < 60; ++frame) {
      g_ParticleTestNow = frame / 30.0;
      // A moving emitter, for the inherited velocity.
      systems[3]->GetTransform()->SetLocalPosition(Vector3f(3.0f + 0.2f * float(frame), 0, 0));
      Frame(1.0f / 30.0f);
    }
    std::vector<std::vector<uint8_t>> dumps;
    for (ParticleSystem* system : systems) {
      const ParticleStorage& p = system->GetParticles();
      std::vector<uint8_t> dump;
      AppendBytes(dump, p.position);
      AppendBytes(dump, p.velocity);
      AppendBytes(dump, p.animatedVelocity);
      for (int axis = 0; axis < 3; ++axis) {
        AppendBytes(dump, p.rotation[axis]);
        AppendBytes(dump, p.rotationalSpeed[axis]);
      }
      EXPECT_GT(p.Count(), 100u);
      dumps.push_back(std::move(dump));
      // Destroyed before the next run, whose frames would otherwise go on updating these systems
      // too.
      DestroyObjectChecked(&system->GetGameObject(), false);
    }
    // Detached before it is shut down and freed at the end of the lambda, so the particle code
    // keeps no pointer to a dead queue.
    SetParticleJobQueue(nullptr);
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    return dumps;
  };
  const auto one = run(1);
  const auto four = run(4);
  // Exact equality is intended: how the work is divided among workers must not change even the
  // last bit of a particle.
  for (int m = 0; m < kMotionModules; ++m) EXPECT_TRUE(one[m] == four[m]) << "module case " << m;
}

}  // namespace

namespace {

TEST_F(ProceduralTest, ParticlesOfAMovingEmitterInheritHalfItsVelocityOnceAtBirth) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 21, {{0.01f, 3}});
  // In world space the particles do not follow the emitter, so its motion reaches them only
  // through the inherited velocity.
  system->GetMainSettings().moveWithTransform = false;
  system->GetShapeModule().enabled = false;
  system->GetInitialModule().gravityModifier = 0.0f;
  system->GetInitialModule().startSpeed.scalar = 5.0f;
  system->GetInitialModule().startSpeed.RebuildPolynomials();
  InheritVelocityModule& inherit = system->GetInheritVelocityModule();
  inherit.enabled = true;
  // Half of the emitter's 10 units a second gives the 5 expected along x. The mode stays at its
  // default, unlike the motion module case that inherits the current velocity.
  inherit.m_Curve.scalar = 0.5f;
  inherit.m_Curve.RebuildPolynomials();
  Load(*system);
  Transform* transform = system->GetTransform();
  // It also ends at 0.005 s, before the burst at 0.01 s, so the three particles are born in the
  // next frame, while the emitter is moving.
  Frame(0.005f);  // the first frame measures no emitter velocity
  transform->SetLocalPosition(Vector3f(0.2f, 0, 0));
  Frame(0.02f);  // 10 units a second
  ASSERT_EQ(system->GetParticleCount(), 3u);
  const Vector3f born = system->GetParticles().velocity[0];
  EXPECT_NEAR(born.x, 5.0f, 1e-3f);
  EXPECT_NEAR(born.z, 5.0f, 1e-3f) << "the start speed along the emitter's forward axis";
  // The emitter stops; the inherited part stays as it was.
  Frame(0.02f);
  EXPECT_NEAR(system->GetParticles().velocity[0].x, 5.0f, 1e-3f);
  // The inherited part was added to the particle's own velocity at birth, so nothing is left in
  // the animated part that is kept apart from it.
  EXPECT_EQ(system->GetParticles().animatedVelocity[0], Vector3f(0, 0, 0));
}

}  // namespace
