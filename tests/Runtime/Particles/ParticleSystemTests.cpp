// The component: its defaults and repairs, its stream, playing through the loop's hooks, the
// first particle of a seeded system, how frames are cut into steps, and the update list.
//
// Sections: Stored data: defaults, repairs and the stream; Playing: steps, delays and the update
// list; The fuzz corpus, older data and the modules' repairs; Jobs, batches, bounds and moving
// emitters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Particles/ParticleModules.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"
#include "tests/Runtime/Particles/Fuzz/ParticleSystemFuzzEntries.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

// --- Stored data: defaults, repairs and the stream -----------------------------------------------

namespace {

// Erases node `at` of the tree and its descendants.
void EraseNode(TypeTree& tree, size_t at) {
  dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
  // The nodes lie depth first, so the descendants of a node are the unbroken run of deeper levels
  // behind it. With levels 1, 2, 3, 2, 1 and the first node chosen, the run ends at the last one
  // and four nodes go.
  size_t end = at + 1;
  while (end < nodes.size() && nodes[end].m_Level > nodes[at].m_Level) ++end;
  nodes.erase(nodes.begin() + at, nodes.begin() + end);
}
// Returns the first node of that name in tree order, or the node count when there is none. Callers
// compare the result with the count before they use it as an index.
size_t FindNode(const TypeTree& tree, const char* name) {
  for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    if (std::strcmp(TypeTreeIterator(&tree, i).GetName(), name) == 0) return i;
  return tree.GetNodeCount();
}

// How many raw draws take `from` to `to` (the emission generator draws once per step).
int DrawsBetween(RandomState from, const RandomState& to, int limit = 100000) {
  // The start state is a copy, so the system's generator is not advanced. States are compared
  // before drawing, which makes equal states 0 draws apart. All four words must match, and -1
  // means that the limit was reached first.
  for (int n = 0; n <= limit; ++n) {
    if (from.x == to.x && from.y == to.y && from.z == to.z && from.w == to.w) return n;
    NextRandom(from);
  }
  return -1;
}

TEST_F(ParticleTest, NewSystemDefaults) {
  ParticleSystem* system = MakeSystem();
  const ParticleSystemMainSettings& s = system->GetMainSettings();
  EXPECT_EQ(s.lengthInSec, 5.0f);
  EXPECT_EQ(s.speed, 1.0f);
  EXPECT_TRUE(s.looping);
  EXPECT_TRUE(s.playOnAwake);
  EXPECT_TRUE(s.moveWithTransform);
  EXPECT_EQ(s.scalingMode, 1);
  EXPECT_EQ(system->EvaluateStartDelay(), 0.0f);
  EXPECT_EQ(system->GetShapeModule().type, kShapeConeBase);
  EXPECT_TRUE(system->GetEmissionModule().enabled);
  EXPECT_FALSE(system->GetColorModule().enabled);
  EXPECT_EQ(system->GetInitialModule().maxNumParticles, 1000);
}

TEST_F(ParticleTest, ReadsRepairMainSettingsAndModules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float length, speed, expectedLength, expectedSpeed;
  };
  // The length is held between 0.1 and 100000 and the speed at 0 or more. A NaN has to end at the
  // lower limit, as it would otherwise spread through every time computed from it.
  const Case cases[] = {{0.01f, -1.0f, 0.1f, 0.0f}, {1e9f, 2.0f, 100000.0f, 2.0f}, {nan, nan, 0.1f, 0.0f}};
  for (const Case& c : cases) {
    ParticleSystem* system = MakeSystem();
    system->GetMainSettings().lengthInSec = c.length;
    system->GetMainSettings().speed = c.speed;
    system->GetInitialModule().startLifetime.scalar = 0.01f;
    system->GetInitialModule().maxNumParticles = -5;
    ShapeModule& shape = system->GetShapeModule();
    shape.radius = 0.0f;
    shape.angle = 120.0f;
    shape.arc = -5.0f;
    shape.type = 20;
    const std::vector<uint8_t> bytes = TransferTest::WriteNative(*system);
    ParticleSystem* copy = MakeSystem();
    // The stream still holds the raw values, so the repaired ones below come from the read itself;
    // the test calls no CheckConsistency. For example, shape type 20 comes back as 14 and an angle
    // of 120 as 90.
    TransferTest::Read(*copy, bytes);
    EXPECT_EQ(copy->GetMainSettings().lengthInSec, c.expectedLength);
    EXPECT_EQ(copy->GetMainSettings().speed, c.expectedSpeed);
    EXPECT_EQ(copy->GetInitialModule().startLifetime.scalar, 0.05f);
    EXPECT_EQ(copy->GetInitialModule().maxNumParticles, 0);
    EXPECT_EQ(copy->GetShapeModule().radius, 0.01f);
    EXPECT_EQ(copy->GetShapeModule().angle, 90.0f);
    EXPECT_EQ(copy->GetShapeModule().arc, 0.0f);
    EXPECT_EQ(copy->GetShapeModule().type, 14);
    // The write repaired the source too, after writing its values.
    EXPECT_EQ(system->GetMainSettings().lengthInSec, c.expectedLength);
  }
}

TEST_F(ParticleTest, StreamRoundTripsAndEveryModuleStartsWithItsEnabledWord) {
  ParticleSystem* system = MakeSystem();
  system->GetMainSettings().randomSeed = 0xABCDEF01u;
  system->GetMainSettings().scalingMode = kShapeOnlyScaling;
  system->GetEmissionModule().m_BurstCount = 2;
  // The second burst is changed, not the first, so the round trip also shows that the later
  // entries of the burst arrays are stored.
  system->GetEmissionModule().cntmax[1] = 44;
  system->GetCollisionModule().enabled = true;
  {
    const std::vector<uint8_t> bytes = TransferTest::WriteNative(*system);
    // A module's stream is its enabled byte, three alignment bytes, then its fields.
    ExternalForcesModule forces;
    forces.enabled = true;
    forces.multiplier = 2.0f;
    const float two = 2.0f;
    std::vector<uint8_t> expected{1, 0, 0, 0};
    expected.insert(expected.end(), reinterpret_cast<const uint8_t*>(&two), reinterpret_cast<const uint8_t*>(&two) + 4);
    // The expected eight bytes are 1, 0, 0, 0 and the float 2 as it lies in memory. Without the
    // three alignment bytes the fields of this and the following modules would be read from the
    // wrong place.
    EXPECT_EQ(TransferTest::WriteNative(forces), expected);
    ParticleSystem* copy = MakeSystem();
    EXPECT_EQ(TransferTest::Read(*copy, bytes), bytes.size());
    EXPECT_EQ(copy->GetMainSettings().randomSeed, 0xABCDEF01u);
    EXPECT_EQ(copy->GetMainSettings().scalingMode, kShapeOnlyScaling);
    EXPECT_EQ(copy->GetEmissionModule().cntmax[1], 44);
    EXPECT_TRUE(copy->GetCollisionModule().enabled);
    // Reading replaces the settings underneath a system that may already have computed things from
    // the old ones, so both flags have to be raised after a read.
    EXPECT_TRUE(copy->GetState().scalingModeChanged);
    EXPECT_TRUE(copy->GetState().proceduralBlocked);
  }
}

TEST_F(ParticleTest, SafeReadWithoutAColorModuleReadsTheLaterModules) {
  ParticleSystem* source = MakeSystem();
  source->GetSubModule().enabled = true;
  source->GetCollisionModule().enabled = true;
  source->GetColorModule().enabled = true;
  // Tree and bytes are taken while all three modules are enabled. The colour module has to be on
  // at this point, or switching it off below would change no byte and its place could not be
  // found.
  TypeTree tree = TransferTest::BuildTree(*source);
  std::vector<uint8_t> bytes = TransferTest::WriteNative(*source);
  // The colour module's stream starts at its enabled byte, the first byte its switch changes.
  source->GetColorModule().enabled = false;
  const std::vector<uint8_t> off = TransferTest::WriteNative(*source);
  // Both streams are equal up to the switched byte, so the first difference is the module's
  // offset. No layout has to be written down here, and fields added before the module do not upset
  // the test.
  const size_t offset = size_t(std::mismatch(bytes.begin(), bytes.end(), off.begin()).first - bytes.begin());
  const size_t colorSize = TransferTest::WriteNative(source->GetColorModule()).size();
  // Drop the colour module's node, its children and its four stored bytes.
  const size_t at = FindNode(tree, "ColorModule");
  ASSERT_LT(at, tree.GetNodeCount());
  EraseNode(tree, at);
  ASSERT_LT(offset, bytes.size());
  // The bytes must go together with the node. Removing only one of them would shift every later
  // field, and the collision module would be read from the wrong bytes.
  bytes.erase(bytes.begin() + long(offset), bytes.begin() + long(offset + colorSize));

  ParticleSystem* copy = MakeSystem();
  TransferTest::SafeRead(*copy, tree, bytes);
  // The source had the module enabled, but the stream no longer says so. The copy therefore keeps
  // its default, off, while the modules behind the gap arrive enabled.
  EXPECT_FALSE(copy->GetColorModule().enabled);
  EXPECT_TRUE(copy->GetCollisionModule().enabled);
  EXPECT_TRUE(copy->GetSubModule().enabled);
}

// --- Playing: steps, delays and the update list --------------------------------------------------

TEST_F(ParticleTest, SeededBurstInABoxPlacesItsParticleExactly) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 1, {{0.0f, 1}});
  system->GetShapeModule().type = kShapeBoxVolume;
  Load(*system);
  Frame(0.02f);
  const ParticleStorage& p = system->GetParticles();
  ASSERT_EQ(p.Count(), 1u);
  // The exact values depend on the seed and on the number and order of the random draws. A draw
  // added, removed or moved in the emission or the box shape changes them, and with them every
  // effect that was saved with a fixed seed.
  EXPECT_FLOAT_EQ(p.position[0].x, -0.4996847f);
  EXPECT_FLOAT_EQ(p.position[0].y, -0.2742628f);
  EXPECT_FLOAT_EQ(p.position[0].z, -0.1809838f);
  EXPECT_EQ(p.velocity[0], Vector3f(0, 0, 1));
  EXPECT_EQ(p.randomSeed[0], 0xAC4C1632u);
}

TEST_F(ParticleTest, FramesAreCutIntoEqualStepsOfAtMostThirtyMilliseconds) {
  // The frame is divided by the smallest whole number that brings a step to 0.03 s or less. For
  // 0.1 s, three steps would be 0.033 s, too long, so four steps of 0.025 s are taken; 0.03 s
  // still fits in one.
  EXPECT_FLOAT_EQ(ParticleSystem::GetStepSize(false, 0.1f), 0.025f);
  EXPECT_FLOAT_EQ(ParticleSystem::GetStepSize(false, 0.03f), 0.03f);
  EXPECT_FLOAT_EQ(ParticleSystem::GetStepSize(false, 0.05f), 0.025f);
  struct Case {
    float speed, frame;
    int steps;
  };
  // The speed is applied before the cut: a frame of 0.1 s at half speed is 0.05 s of simulation
  // and so two steps, not four.
  for (const Case& c : {Case{1.0f, 0.1f, 4}, Case{1.0f, 0.03f, 1}, Case{0.5f, 0.1f, 2}}) {
    ParticleSystem* system = BurstSystem(MakeSystem(), 7, {});
    system->GetMainSettings().speed = c.speed;
    Load(*system);
    const RandomState before = system->GetEmissionModule().GetRandom();
    Frame(c.frame);
    // The generator draws once per step even at rate 0, so the number of draws counts the steps
    // without a look inside the loop.
    EXPECT_EQ(DrawsBetween(before, system->GetEmissionModule().GetRandom()), c.steps);
    EXPECT_NEAR(system->GetState().time, c.speed * c.frame, 1e-6f);
  }
}

TEST_F(ParticleTest, LargeBacklogIsWorkedOffInWholeSecondsUntilFiveRemain) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 7, {});
  Load(*system);
  ParticleSystemRuntimeState& state = system->GetState();
  state.pendingTime = 12.0f;
  const RandomState before = system->GetEmissionModule().GetRandom();
  // The 0.5 is the step size and adds nothing to the backlog: the ten steps of 0.5 s use up
  // exactly the 5 s that remain after the large steps, and the pending time ends at 0.
  system->AdvanceTime(system->GetParticles(), 0, false, 0.5f);
  // Seven steps of one second (12 down to 5), then ten regular steps of 0.5.
  EXPECT_EQ(DrawsBetween(before, system->GetEmissionModule().GetRandom()), 17);
  EXPECT_NEAR(state.pendingTime, 0.0f, 1e-5f);
  // The 12 s pass the end of the 5 s cycle twice, at 5 and at 10 s. The large steps must count
  // these ends as the regular ones do.
  EXPECT_EQ(state.loopCount, 2);
}

TEST_F(ParticleTest, StartDelayHoldsTheSimulationBackUntilItHasPassed) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 7, {});
  system->GetMainSettings().startDelay.scalar = 1.0f;
  system->GetMainSettings().startDelay.RebuildPolynomials();
  Load(*system);
  // Four frames of 0.25 s use up the delay of 1 s exactly, since these values have no rounding
  // error in binary. The time stays at 0 until the fifth frame, which counts in full.
  for (int i = 0; i < 4; ++i) {
    Frame(0.25f);
    EXPECT_EQ(system->GetState().time, 0.0f) << i;
  }
  Frame(0.25f);
  EXPECT_NEAR(system->GetState().time, 0.25f, 1e-6f);
}

TEST_F(ParticleTest, PlaysOnAwakeAndAOneShotSystemLeavesTheListWhenItsLastParticleDies) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 3, {{0.0f, 5}});
  system->GetMainSettings().looping = false;
  system->GetMainSettings().lengthInSec = 0.5f;
  system->GetInitialModule().startLifetime.scalar = 0.3f;
  Load(*system);
  EXPECT_TRUE(system->GetState().playing);
  ASSERT_GE(system->GetManagerIndex(), 0);
  Frame(0.02f);
  EXPECT_EQ(system->GetParticleCount(), 5u);
  // Twenty frames of 0.05 s make 1 s, more than the 0.5 s duration and the 0.3 s lifetime
  // together. Ending the emission is not enough to stop the system; its last particle must have
  // died too.
  for (int i = 0; i < 20; ++i) Frame(0.05f);
  EXPECT_EQ(system->GetParticleCount(), 0u);
  EXPECT_FALSE(system->GetState().playing);
  EXPECT_EQ(system->GetManagerIndex(), -1);
  EXPECT_EQ(GetParticleSystemListCount(), 0);
}

TEST_F(ParticleTest, PausedFrameSubmitsNothingAndInactiveSystemsLeaveTheList) {
  ParticleSystem* a = MakeSystem();
  ParticleSystem* b = MakeSystem();
  b->GetEmissionModule().rate.scalar = 1000.0f;
  Load(*a);
  Load(*b);
  ASSERT_EQ(GetParticleSystemListCount(), 2);
  // A frame of length 0 must submit no job at all. Nothing may be left running afterwards, and the
  // systems stay in the list with their time unchanged.
  Frame(0.0f);
  EXPECT_FALSE(AreParticleUpdateJobsRunning());
  EXPECT_EQ(a->GetState().time, 0.0f);
  a->GetGameObject().SetActive(false);
  Frame(0.02f);
  EXPECT_EQ(GetParticleSystemListCount(), 1);
  // Taking out the first system moves the second to entry 0, so an index remembered across a
  // removal is no longer valid. The remaining system still gets its update: 1000 per second over
  // 0.02 s.
  EXPECT_EQ(GetParticleSystemListEntry(0), b);
  EXPECT_GT(b->GetParticleCount(), 0u);
  EXPECT_EQ(a->GetParticleCount(), 0u);
}

TEST_F(ParticleTest, UpToSixtyFourSystemsRunLargestFirstAndMoreInListOrder) {
  // The two totals stand on either side of the limit: 64 entries are sorted by particle count, 65
  // are left as they were.
  for (int total : {64, 65}) {
    std::vector<ParticleSystem*> systems;
    std::vector<JobBatchEntry> entries;
    for (int i = 0; i < total; ++i) {
      ParticleSystem* system = MakeSystem();
      // The counts repeat 0 to 6, so the list is not in descending order to begin with and the
      // sort has something to do. Many systems have equal counts, and their order among themselves
      // is not checked.
      system->GetParticles().Resize(size_t(i % 7));
      systems.push_back(system);
      entries.push_back({&ParticleSystem::UpdateJob, system});
    }
    OrderParticleUpdateEntries(entries.data(), total);
    for (int i = 0; i + 1 < total; ++i) {
      // The job entry carries its system as an untyped pointer, which is cast back here to read
      // the count. Comparing neighbours is enough to prove that the whole list descends.
      const size_t a = static_cast<ParticleSystem*>(entries[i].userData)->GetParticleCount();
      const size_t b = static_cast<ParticleSystem*>(entries[i + 1].userData)->GetParticleCount();
      if (total == 64)
        EXPECT_GE(a, b) << i;
      else
        EXPECT_EQ(entries[i].userData, systems[i]) << i;
    }
    for (ParticleSystem* system : systems) system->GetParticles().Resize(0);
  }
}

TEST_F(ParticleTest, DefaultGravityWarnsOncePerProcessAndZeroModifierNeverAsks) {
  // The warning is remembered for the whole process. Without this reset the outcome would depend
  // on whether an earlier test had already caused it.
  ResetDefaultGravityWarning();
  LogCapture log;
  ParticleSystem* a = MakeSystem();
  ParticleSystem* b = MakeSystem();
  // A modifier of 0 returns zero gravity before the default value is asked for, so no warning
  // appears at this point.
  EXPECT_EQ(a->GetInitialModule().GetGravity(a->GetMainSettings(), a->GetState()), Vector3f(0, 0, 0));
  EXPECT_EQ(log.Count(kDefaultGravityWarning), 0u);
  a->GetInitialModule().gravityModifier = 2.0f;
  b->GetInitialModule().gravityModifier = 1.0f;
  // The default gravity of -9.81 times the modifier 2 is -19.62. This first real use logs the
  // warning; the call on the second system must not log another.
  EXPECT_EQ(a->GetInitialModule().GetGravity(a->GetMainSettings(), a->GetState()), Vector3f(0, -19.62f, 0));
  b->GetInitialModule().GetGravity(b->GetMainSettings(), b->GetState());
  EXPECT_EQ(log.Count(kDefaultGravityWarning), 1u);
}

TEST_F(ParticleTest, DeactivationClearsAndLeavesTheList) {
  ParticleSystem* system = MakeSystem();
  system->GetEmissionModule().rate.scalar = 1000.0f;
  Load(*system);
  Frame(0.1f);
  ASSERT_GT(system->GetParticleCount(), 0u);
  system->GetGameObject().SetActive(false);
  // Deactivation takes effect at once, without waiting for another frame. The restart flag records
  // that the system should begin anew at its next play, since its particles are gone.
  EXPECT_EQ(system->GetParticleCount(), 0u);
  EXPECT_FALSE(system->GetState().playing);
  EXPECT_TRUE(system->GetState().restartOnPlay);
  EXPECT_EQ(system->GetManagerIndex(), -1);
}

TEST_F(ParticleTest, LoopHooksAreTheParticleHooks) {
  EXPECT_EQ(GetPlayerLoopHooks().particlesBeginUpdate, &ParticlesBeginUpdateHook);
  EXPECT_EQ(GetPlayerLoopHooks().particlesEndUpdate, &ParticlesEndUpdateHook);
}

}  // namespace

// --- The fuzz corpus, older data and the modules' repairs ----------------------------------------

namespace {

TEST_F(ParticleTest, KeptFuzzCorpusReadsAndPlaysWithoutHarm) {
  ReplayFuzzCorpus(VELTO_PARTICLE_SYSTEM_FUZZ_CORPUS, &FuzzParticleSystemRead);
}

TEST_F(ParticleTest, AnUnboundedSpeedFinishesItsFrame) {
  ParticleSystem* system = MakeSystem();
  // Infinity times the frame of 0.02 s is still infinity, so a loop that takes steps off the
  // pending time until none is left would never end. The rate is close to the largest float, and
  // the emission count derived from it must be held back by the particle limit of 50.
  system->GetMainSettings().speed = std::numeric_limits<float>::infinity();
  system->GetEmissionModule().rate.scalar = 3e38f;
  system->GetInitialModule().maxNumParticles = 50;
  Load(*system);
  Frame(0.02f);
  EXPECT_EQ(system->GetParticleCount(), 50u);
}

}  // namespace

namespace {

TEST_F(ParticleTest, VersionOneDataKeepsItsStartDelayAsAFloatAndScalesTheShapeOnly) {
  ParticleSystem* source = MakeSystem();
  TypeTree tree = TransferTest::BuildTree(*source, kTransferSkipHierarchy);
  const std::vector<uint8_t> v2 = TransferTest::WriteNative(*source, kTransferSkipHierarchy);
  const size_t curveSize = TransferTest::WriteNative(source->GetMainSettings().startDelay).size();
  // The version at the root of the tree tells the reader to treat the data as version 1. The tree
  // and the bytes must be changed in step from here on, since the reader finds its fields by the
  // tree.
  tree.Nodes()[0].m_Version = 1;
  const size_t delay = FindNode(tree, "startDelay");
  ASSERT_LT(delay, tree.GetNodeCount());
  // The curve's fields, one subtree after another.
  while (delay + 1 < tree.GetNodeCount() && tree.Nodes()[delay + 1].m_Level > tree.Nodes()[delay].m_Level)
    EraseNode(tree, delay + 1);
  // With its children erased the delay is a leaf, so it needs a type and a size of its own: one
  // float of 4 bytes in place of the curve.
  tree.SetTypeName(TypeTreeIterator(&tree, delay), "float");
  tree.Nodes()[delay].m_ByteSize = 4;
  tree.Nodes()[delay].m_MetaFlag = 0;
  EraseNode(tree, FindNode(tree, "scalingMode"));
  // The Initial module of version 1 kept the inherited velocity after the gravity modifier.
  const size_t initial = FindNode(tree, "InitialModule");
  tree.Nodes()[initial].m_Version = 1;
  const size_t gravity = FindNode(tree, "gravityModifier");
  // The node is copied out before the insert, because the array may move its memory while it grows
  // and a reference into it would then be invalid. The copy brings the right type, level and size;
  // only the name is changed.
  TypeTreeNode inherit = tree.Nodes()[gravity];
  tree.Nodes().insert(tree.Nodes().begin() + long(gravity) + 1, inherit);
  tree.SetName(TypeTreeIterator(&tree, gravity + 1), "inheritVelocity");
  // lengthInSec, the float delay, speed, seed and the four bools, then the modules.
  std::vector<uint8_t> v1(v2.begin(), v2.begin() + 4);
  const float value = 2.5f;
  v1.insert(v1.end(), reinterpret_cast<const uint8_t*>(&value), reinterpret_cast<const uint8_t*>(&value) + 4);
  // The 12 bytes after the curve are speed, seed and the four bools. The next 4 hold scalingMode,
  // which version 1 lacks, so the copy goes on at 16, to match the node erased above.
  v1.insert(v1.end(), v2.begin() + 4 + long(curveSize), v2.begin() + 4 + long(curveSize) + 12);
  v1.insert(v1.end(), v2.begin() + 4 + long(curveSize) + 16, v2.end());
  // The gravity modifier's bytes are the first its value changes; 0.5 follows them
  // (1.1 differs from 0 in its lowest byte; v1 is the curve's size shorter before it.)
  source->GetInitialModule().gravityModifier = 1.1f;
  const std::vector<uint8_t> moved = TransferTest::WriteNative(*source, kTransferSkipHierarchy);
  const size_t gravityAt = size_t(std::mismatch(v2.begin(), v2.end(), moved.begin()).first - v2.begin());
  // The float delay adds 4 bytes and the missing scalingMode takes 4 away, so up to here v1 is
  // shorter by the curve's size alone. The 4 added here step over the gravity modifier itself, so
  // that the new value lands right behind it.
  const size_t at = gravityAt + 4 - curveSize;
  const float half = 0.5f;
  v1.insert(v1.begin() + long(at), reinterpret_cast<const uint8_t*>(&half),
            reinterpret_cast<const uint8_t*>(&half) + 4);

  ParticleSystem* copy = MakeSystem();
  TransferTest::SafeRead(*copy, tree, v1, kTransferSkipHierarchy);
  // The single float has to become a constant curve of the same value, so that the code behind it
  // needs no second path for old data.
  EXPECT_EQ(copy->GetMainSettings().startDelay.scalar, 2.5f);
  EXPECT_EQ(copy->GetMainSettings().startDelay.minMaxState, kMMConstant);
  EXPECT_EQ(copy->GetMainSettings().scalingMode, kShapeOnlyScaling);
  EXPECT_EQ(copy->EvaluateStartDelay(), 2.5f);
  // The old field belonged to the Initial module, but its value now lives in a module of its own,
  // which has to be enabled or the 0.5 would have no effect.
  EXPECT_TRUE(copy->GetInheritVelocityModule().enabled);
  EXPECT_EQ(copy->GetInheritVelocityModule().m_Curve.scalar, 0.5f);
  // This field lies in the same module as the added value. Getting the default of 1000 shows that
  // the reader did not lose its place there.
  EXPECT_EQ(copy->GetInitialModule().maxNumParticles, 1000);
}

TEST_F(ParticleTest, SystemsWithTheSameSeedGetTheSameStartDelay) {
  ParticleSystem* a = MakeSystem();
  ParticleSystem* b = MakeSystem();
  for (ParticleSystem* s : {a, b}) {
    MinMaxCurve& delay = s->GetMainSettings().startDelay;
    // In this mode the delay lies between the minimum and maximum keys, 1 and 3, and the seed
    // decides where.
    delay.minMaxState = kMMTwoConstants;
    delay.minCurve.GetKey(0).value = 1.0f;
    delay.maxCurve.GetKey(0).value = 3.0f;
    delay.scalar = 1.0f;
    delay.RebuildPolynomials();
  }
  a->GetMainSettings().randomSeed = b->GetMainSettings().randomSeed = 0;
  // The delay follows from the seed alone and not from a generator that moves on, so asking again
  // gives the same answer. The check below relies on this when it evaluates the first system a
  // second time and gets about 2.168.
  EXPECT_EQ(a->EvaluateStartDelay(), b->EvaluateStartDelay());
  // Seed 0 draws 0.58413965: 1 * 0.416 + 0.584 * 3.
  EXPECT_FLOAT_EQ(a->EvaluateStartDelay(), 1.0f * (1.0f - 0.58413965f) + 0.58413965f * 3.0f);
}

}  // namespace

namespace {

TEST(ParticleModuleTests, ReadsRepairTheModulesSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  UVModule uv;
  uv.tilesX = 0;
  uv.tilesY = 3;
  uv.rowIndex = 9;
  uv.cycles = 2.7f;
  uv.animationType = 5;
  uv.frameOverTime.scalar = 4.0f;
  uv.CheckConsistency();
  EXPECT_EQ(uv.tilesX, 1);
  // Three rows have the indices 0 to 2, so 9 is cut to the last row. The tile count must be
  // repaired before the row, as the limit comes from it.
  EXPECT_EQ(uv.rowIndex, 2);
  // Cycles are whole numbers, so 2.7 is cut to 2 and not rounded to 3. A NaN, tested below,
  // becomes a single cycle.
  EXPECT_EQ(uv.cycles, 2.0f);
  EXPECT_EQ(uv.animationType, 1);
  EXPECT_EQ(uv.frameOverTime.scalar, 1.0f);
  uv.cycles = nan;
  uv.CheckConsistency();
  EXPECT_EQ(uv.cycles, 1.0f);

  ClampVelocityModule clamp;
  clamp.dampen = 3.0f;
  clamp.magnitude.scalar = -2.0f;
  clamp.CheckConsistency();
  EXPECT_EQ(clamp.dampen, 1.0f);
  EXPECT_EQ(clamp.magnitude.scalar, 0.0f);

  CollisionModule collision;
  // With every bit set, a new collision module collides with all layers until a mask is chosen.
  EXPECT_EQ(collision.collidesWith.m_Bits, 0xFFFFFFFFu);
  EXPECT_EQ(collision.m_Dampen.scalar, 0.0f);
  collision.m_Bounce.scalar = 5.0f;
  collision.radiusScale = nan;
  collision.CheckConsistency();
  EXPECT_EQ(collision.m_Bounce.scalar, 2.0f);
  EXPECT_EQ(collision.radiusScale, 0.01f);

  SizeBySpeedModule size;
  size.range = Vector2f(3, 1);
  size.CheckConsistency();
  // The range must not be empty or reversed, since mapping a speed into it divides by its width.
  // Here the upper end stays and the lower one moves 0.001 below it: (3, 1) becomes (0.999, 1),
  // and (5, 5) becomes (4.999, 5).
  EXPECT_FLOAT_EQ(size.range.x, 0.999f);
  size.range = Vector2f(5, 5);
  size.CheckConsistency();
  EXPECT_FLOAT_EQ(size.range.x, 4.999f);
  ColorBySpeedModule colorBySpeed;
  colorBySpeed.range = Vector2f(5, 5);
  colorBySpeed.CheckConsistency();
  EXPECT_FLOAT_EQ(colorBySpeed.range.x, 4.999f);
  EXPECT_EQ(colorBySpeed.range.y, 5.0f);
  RotationBySpeedModule rotation;
  rotation.range = Vector2f(3, 1);
  rotation.CheckConsistency();
  // This module moves the other end: the lower value 3 stays and the upper one is raised to 3.001.
  // The two ways of repair must not be merged, or stored effects would change.
  EXPECT_FLOAT_EQ(rotation.range.y, 3.001f);
}

}  // namespace

// --- Jobs, batches, bounds and moving emitters ---------------------------------------------------

namespace {

TEST_F(ParticleTest, DestroyingASystemWhileItsJobRunsWaitsForTheJob) {
  std::unique_ptr<JobQueue> queue(new JobQueue(2, -1, 0, "Particle Test", "Particle Worker"));
  SetParticleJobQueue(queue.get());
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 8; ++i) {
    ParticleSystem* system = MakeSystem();
    // The rate of 20000 over a frame of 0.1 s asks for about 2000 particles in each of the eight
    // systems. With two workers, some jobs are likely to be waiting or running when the
    // destruction starts.
    system->GetEmissionModule().rate.scalar = 20000.0f;
    system->GetInitialModule().maxNumParticles = 5000;
    Load(*system);
    systems.push_back(system);
  }
  // The hooks are called one by one instead of through Frame, because the destruction has to fall
  // between them. The frame length must therefore be set by hand.
  g_ParticleTestDeltaTime = 0.1f;
  ParticlesBeginUpdateHook();
  // A job writes to the storage of its system, so destruction must wait for the job and take the
  // system out of the list. The end hook that follows must then not touch any of the destroyed
  // systems.
  for (ParticleSystem* system : systems) DestroyObjectChecked(&system->GetGameObject(), false);
  ParticlesEndUpdateHook();
  EXPECT_EQ(GetParticleSystemListCount(), 0);
  SetParticleJobQueue(nullptr);
  queue->Shutdown(JobQueue::kShutdownWhenIdle);
}

}  // namespace

namespace {

TEST_F(ParticleTest, TwoHundredSystemsInBothBatchesAllAdvance) {
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 200; ++i) {
    ParticleSystem* system = MakeSystem();
    // Every third system collides, 67 of the 200, and the other 133 do not, so both batches get
    // work. A batch that was never submitted would show as a system whose time is still 0.
    system->GetCollisionModule().enabled = i % 3 == 0;
    system->GetEmissionModule().rate.scalar = 500.0f;
    Load(*system);
    systems.push_back(system);
  }
  Frame(0.02f);
  for (ParticleSystem* system : systems) {
    EXPECT_NEAR(system->GetState().time, 0.02f, 1e-6f);
    // A rate of 500 per second over 0.02 s gives 10 particles. Fewer would mean that a system was
    // skipped, more that it was updated twice.
    EXPECT_EQ(system->GetParticleCount(), 10u);
  }
  EXPECT_FALSE(AreParticleUpdateJobsRunning());
}

}  // namespace

namespace {

TEST_F(ParticleTest, MeasuredBoundsHoldEveryParticleWithTheLargestSizeMargin) {
  ParticleSystem* system = MakeSystem(Vector3f(10, 0, 0));
  system->GetState().proceduralSupported = false;  // measured, not estimated from the settings
  ParticleStorage& p = system->GetParticles();
  system->UpdateBounds(p);
  // An empty system's box is the margin around the origin; start size 1 gives 0.71.
  EXPECT_FLOAT_EQ(system->GetState().boundsMax.x, 0.71f);
  p.Resize(2);
  p.position[0] = Vector3f(-1, 2, 3);
  p.position[1] = Vector3f(4, -5, 6);
  system->GetSizeModule().enabled = true;
  system->GetSizeModule().curve.scalar = 2.0f;
  system->UpdateBounds(p);
  // The margin is 0.71 times the largest size, about half the diagonal of a unit square, so a
  // turned billboard still fits. With the size curve at 2 it is 1.42, and the lowest x becomes
  // -2.42. One margin is used for the whole box, not one per particle.
  EXPECT_FLOAT_EQ(system->GetState().boundsMin.x, -1.0f - 1.42f);
  EXPECT_FLOAT_EQ(system->GetState().boundsMax.z, 6.0f + 1.42f);
  // Local space: the world box follows the emitter.
  Load(*system);
  const AABB world = system->GetWorldBounds();
  // The margin is the same on both sides and does not move the centre: -1 and 4 have their middle
  // at 1.5, and the emitter adds 10.
  EXPECT_FLOAT_EQ(world.GetCenter().x, 10.0f + 1.5f);
  p.Resize(0);
}

// A world-space emitter moving at 10 units/s, one frame of 0.1 s in four steps of 0.025 s, two
// continuous particles a step (interval 0.5): each starts where the emitter was at its own moment
// of the step, (share + steps still pending) * 0.025 * 10 behind the emitter. The first step's
// particle of share 0.5 is 0.875 behind; no two particles of the frame start together.
TEST_F(ParticleTest, AMovingEmittersContinuousParticlesAreSpreadWithinEachStep) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 3, {});
  system->GetMainSettings().moveWithTransform = false;
  system->GetShapeModule().enabled = false;
  system->GetInitialModule().startSpeed.scalar = 0.0f;
  system->GetInitialModule().startSpeed.RebuildPolynomials();
  Load(*system);
  Frame(0.1f);  // the emitter's first frame measures no velocity; rate 0 emits nothing
  ASSERT_EQ(system->GetParticles().Count(), 0u);
  system->GetEmissionModule().rate.scalar = 80.0f;
  system->GetEmissionModule().CheckConsistency();
  // Moving 1 unit between two frames of 0.1 s gives the velocity of 10 units per second. The frame
  // before had to run first, as it leaves the earlier position to measure from.
  system->GetGameObject().GetTransform()->SetLocalPosition(Vector3f(1, 0, 0));
  Frame(0.1f);
  const ParticleStorage& p = system->GetParticles();
  // A rate of 80 over 0.1 s is 8 particles. Rounding in the emission carry may move one across the
  // edge of the frame, so 7 and 9 are accepted too.
  ASSERT_GE(p.Count(), 7u);
  ASSERT_LE(p.Count(), 9u);
  std::vector<float> behind;
  // The emitter ends the frame at x = 1, so this is the distance of each particle behind it. The
  // values are sorted because the order in the storage need not follow the path.
  for (size_t i = 0; i < p.Count(); ++i) behind.push_back(1.0f - p.position[i].x);
  std::sort(behind.begin(), behind.end());
  EXPECT_NE(std::find_if(behind.begin(), behind.end(), [](float d) { return std::fabs(d - 0.875f) < 1e-3f; }),
            behind.end())
      << "the first step's particle of share 0.5";
  // Half a step is 0.0125 s, or 0.125 units at this velocity, so neighbours must be more than 0.1
  // apart. Particles that all started at the step's end would have gaps of 0.
  for (size_t i = 1; i < behind.size(); ++i) EXPECT_GT(behind[i] - behind[i - 1], 0.1f) << i;
  // No particle may start ahead of the emitter or behind the place where the frame began, 1 unit
  // back. The small tolerance covers rounding.
  EXPECT_GE(behind.front(), -1e-4f);
  EXPECT_LE(behind.back(), 1.0f + 1e-4f);
}

TEST_F(ParticleTest, WorldSpaceSystemsInheritAConstantShareOfTheEmitterVelocityAtBirth) {
  ParticleSystem* system = BurstSystem(MakeSystem(), 5, {});
  system->GetMainSettings().moveWithTransform = false;
  system->GetShapeModule().enabled = false;
  system->GetInheritVelocityModule().enabled = true;
  system->GetInheritVelocityModule().m_Curve.scalar = 0.5f;
  ParticleStorage& p = system->GetParticles();
  p.Resize(1);
  p.randomSeed[0] = 9;
  p.velocity[0] = Vector3f(0, 0, 1);
  system->ApplyStartSpeed(p, 0, Vector3f(4, 0, 0), true, 0.0f);
  // Half of the emitter velocity (4, 0, 0) is added to the particle's own (0, 0, 1), which gives
  // (2, 0, 1).
  EXPECT_EQ(p.velocity[0], Vector3f(2, 0, 1));
  // Local space inherits nothing.
  system->GetMainSettings().moveWithTransform = true;
  // The first call changed the velocity, so it is set again before the second. In local space the
  // particles already move with the emitter, and an inherited share would count its motion twice.
  p.velocity[0] = Vector3f(0, 0, 1);
  system->ApplyStartSpeed(p, 0, Vector3f(4, 0, 0), true, 0.0f);
  EXPECT_EQ(p.velocity[0], Vector3f(0, 0, 1));
  p.Resize(0);
}

}  // namespace
