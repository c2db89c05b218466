// The physics manager: its stored settings and their rules, the kit callbacks (error routing,
// the dispatcher), the filter shader, and the fixed step in the player loop's hooks.
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Physics/PhysXCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "tests/Runtime/Physics/PhysicsTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using namespace physx;

// Adds a write, edit and read round trip to the shared fixture. The copy it returns is not put in
// a manager slot, so the fixture's `manager` stays the registered one while the two are compared.
class PhysicsManagerTest : public PhysicsTest {
 protected:
  /// Writes the manager, lets the caller edit the stored form, and reads it into a fresh one.
  template <class Edit>
  PhysicsManager* RoundTrip(Edit edit) {
    // Bytes and tree come from the same object, so the tree describes exactly these bytes. An edit
    // that moves or resizes a field must change both; renaming a node touches only the tree.
    std::vector<uint8_t> bytes = WriteFields(*manager);
    TypeTree tree = TransferTest::BuildTree(*manager);
    edit(tree, bytes);
    // The copy gets no ResetToDefaults call here, so a field the read does not fill keeps the
    // value it had from creation. The caller destroys the copy.
    auto* copy = static_cast<PhysicsManager*>(
        CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TransferTest::SafeRead(*copy, tree, bytes);
    return copy;
  }
  static size_t OffsetOf(const TypeTree& tree, const char* field) {
    return size_t(tree.Root().FindPath(field).GetByteOffset());
  }
};

TEST_F(PhysicsManagerTest, StoredSettingsAreHeldToTheirRules) {
  struct Case {
    const char* what;
    int32_t iterations;
    float offset;
    int32_t wantIterations;
    float wantOffset;
    bool logs;
  };
  // The iteration count is clamped to 1 to 100, silently. A contact offset of zero is refused
  // instead: the copy keeps 0.01 and one message is logged.
  const Case cases[] = {
      {"iterations 0 load as 1", 0, 0.02f, 1, 0.02f, false},
      {"iterations 250 load as 100", 250, 0.02f, 100, 0.02f, false},
      {"a zero contact offset keeps the default", 6, 0.0f, 6, 0.01f, true},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // The fields are assigned directly so that out-of-range values reach the stored bytes without
    // passing through a setter.
    manager->m_SolverIterationCount = c.iterations;
    manager->m_DefaultContactOffset = c.offset;
    PhysicsManager* copy = RoundTrip([](TypeTree&, std::vector<uint8_t>&) {});
    EXPECT_EQ(copy->GetSolverIterationCount(), c.wantIterations) << c.what;
    EXPECT_FLOAT_EQ(copy->GetDefaultContactOffset(), c.wantOffset) << c.what;
    EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), c.logs ? 1u : 0u) << c.what;
    DestroyObject(copy);
  }
}

TEST_F(PhysicsManagerTest, OlderFieldNamesLoad) {
  // Queries hit triggers by default, so false can only come out of the copy if the renamed field
  // was really read.
  manager->m_QueriesHitTriggers = false;
  manager->m_BounceThreshold = 3.5f;
  PhysicsManager* copy = RoundTrip([](TypeTree& tree, std::vector<uint8_t>&) {
    // The old name is tied to the stored version, so the root is marked as version 1 before the
    // field is renamed. The bytes stay as written, since neither rename changes the layout.
    tree.NodeAt(tree.Root()).m_Version = 1;
    tree.SetName(tree.Root().FindPath("m_QueriesHitTriggers"), "m_RaycastsHitTriggers");
    tree.SetName(tree.Root().FindPath("m_BounceThreshold"), "m_BounceTreshold");
  });
  EXPECT_FALSE(copy->GetQueriesHitTriggers()) << "version 1 stored it as m_RaycastsHitTriggers";
  EXPECT_FLOAT_EQ(copy->GetBounceThreshold(), 3.5f) << "m_BounceTreshold is its former name";
  DestroyObject(copy);
}

TEST_F(PhysicsManagerTest, ResetKeepsSleepThresholdAndContactOffset) {
  // Four settings are moved off their defaults before the reset. Gravity and the iteration count
  // must return to -9.81 and 6, while the sleep threshold and the contact offset must survive.
  manager->m_SleepThreshold = 0.5f;
  manager->SetDefaultContactOffset(0.05f);
  manager->m_Gravity = Vector3f(1, 2, 3);
  manager->m_SolverIterationCount = 20;
  manager->ResetToDefaults();
  EXPECT_FLOAT_EQ(manager->GetSleepThreshold(), 0.5f);
  EXPECT_FLOAT_EQ(manager->GetDefaultContactOffset(), 0.05f);
  EXPECT_EQ(manager->GetGravity(), Vector3f(0, -9.81f, 0));
  EXPECT_EQ(manager->GetSolverIterationCount(), 6);
  EXPECT_EQ(manager->GetLayerCollisionRow(31), 0xFFFFFFFFu);
  PxMaterial* material = PhysicsManager::GetDefaultKitMaterial();
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->getDynamicFriction(), 0.6f);
  EXPECT_FLOAT_EQ(material->getStaticFriction(), 0.6f);
  EXPECT_FLOAT_EQ(material->getRestitution(), 0.0f);
}

TEST_F(PhysicsManagerTest, KitReportsBecomeLogEntriesByCode) {
  struct Case {
    int32_t code;
    size_t errors;
    size_t logs;
  };
  // Codes 128 and 2 are dropped, 4 gives one error and 1 gives one plain log entry. The line count
  // is checked against the sum of both columns; only the error case also looks at the text.
  for (const Case& c : {Case{128, 0, 0}, Case{2, 0, 0}, Case{4, 1, 0}, Case{1, 0, 1}}) {
    LogCapture log;
    PhysXCallbacks::GetErrorStream().reportError(c.code, "kit says", "kit/File.cpp", 42);
    EXPECT_EQ(log.Lines().size(), c.errors + c.logs) << c.code;
    if (c.errors) {
      EXPECT_TRUE(log.Contains("kit/File.cpp")) << "errors carry the kit's file";
    }
  }
}

TEST_F(PhysicsManagerTest, TheFixedStepCompletesWithAndWithoutJobWorkers) {
  Box("Floor", Vector3f(0, 0, 0));
  // The first pass has no job queue, so the step must finish its work without workers; the second
  // runs with one. The queue is destroyed again so that it does not outlive the case.
  for (int withWorkers = 0; withWorkers < 2; ++withWorkers) {
    if (withWorkers) CreateJobQueue();
    const double before = manager->GetSimulatedTime();
    ASSERT_NE(GetPlayerLoopHooks().physicsFixedStep, nullptr) << "class initialisation installs the hook";
    GetPlayerLoopHooks().physicsFixedStep();
    EXPECT_GT(manager->GetSimulatedTime(), before) << withWorkers;
    if (withWorkers) DestroyJobQueue();
  }
}

TEST_F(PhysicsManagerTest, FilterShaderSuppressesIgnoredPairsAndOrsItsPairFlags) {
  const auto shade = [](uint32_t a0, PxFilterData d0, uint32_t a1, PxFilterData d1, uint16_t& flags) {
    // Filling the flags with 0xFFFF first makes an untouched value recognisable: if it is still
    // there afterwards, the shader returned without writing pair flags.
    flags = 0xFFFF;
    return PhysicsManager::FilterShader(a0, d0, a1, d1, flags, nullptr, 0);
  };
  uint16_t flags = 0;
  // Solid static against a continuous body: solve, discrete and continuous detection.
  EXPECT_EQ(shade(0, PxFilterData(0, 0, 1, 0), 1, PxFilterData(0, 0, 2 | 4, 0), flags), PxFilterFlag::eDEFAULT);
  // 3073 is 2048 + 1024 + 1. The next pair gives 1025, the same sum without the 2048 for
  // continuous detection.
  EXPECT_EQ(flags, 3073);
  // Dynamic against a continuous (not continuous-dynamic) body: no continuous detection.
  shade(1, PxFilterData(0, 0, 2, 0), 1, PxFilterData(0, 0, 2 | 4, 0), flags);
  EXPECT_EQ(flags, 1025);
  // A trigger with a collision-stay listener's report bits: touch found and lost plus the bits.
  shade(32, PxFilterData(0x21C00, 0, 1, 0), 1, PxFilterData(0, 0, 2, 0), flags);
  // The report bits sit eight bits up in the first word: 0x21C00 shifted right by 8 is 0x21C. That
  // value already contains 20 (16 + 4), and it has no solve bit, so a trigger pair is not pushed
  // apart.
  EXPECT_EQ(flags, 0x21C | 20);
  manager->IgnoreLayerCollision(3, 4, true);
  flags = 7;
  // The layer is in the low bits of the first word, here 3 and 4. The shader receives no constant
  // block, so it has to find the ignored layers in shared state.
  EXPECT_EQ(shade(0, PxFilterData(3, 0, 1, 0), 1, PxFilterData(4, 0, 2, 0), flags), PxFilterFlag::eSUPPRESS);
  EXPECT_EQ(flags, 0xFFFF) << "a suppressed pair leaves its flags";
  // Both layers are 0 here, so the ignored layer pair plays no part; bit 16 in the third word
  // suppresses the pair by itself.
  EXPECT_EQ(shade(0, PxFilterData(0, 0, 1 | 16, 0), 1, PxFilterData(0, 0, 2, 0), flags), PxFilterFlag::eSUPPRESS);
  LogCapture log;
  EXPECT_FALSE(manager->IsLayerPairIgnored(40, 1));
  EXPECT_TRUE(log.Contains("layer numbers must be between 0 and 31"));
}

// Ignored collider pairs are suppressed by the shader until either side un-ignores, is
// deactivated or is destroyed; a collider may ignore itself.
TEST_F(PhysicsManagerTest, IgnoredColliderPairsAreSuppressedUntilForgotten) {
  BoxCollider* a = Box("A", Vector3f(0, 0, 0));
  BoxCollider* b = Box("B", Vector3f(0.5f, 0, 0));
  BoxCollider* c = Box("C", Vector3f(1, 0, 0));
  const auto verdict = [](Collider& x, Collider& y) {
    uint16_t flags = 0;
    return PhysicsManager::FilterShader(0, x.GetShape()->getSimulationFilterData(), 0,
                                        y.GetShape()->getSimulationFilterData(), flags, nullptr, 0);
  };
  EXPECT_FALSE(Collider::AnyIgnoredPairs());
  EXPECT_EQ(verdict(*a, *b), PxFilterFlag::eDEFAULT);
  // Ignoring is a state and not a count: after two calls from `a`, the single un-ignore from `b`
  // below ends it. The pair is also symmetric, so either argument order is suppressed.
  a->IgnoreCollision(*b, true);
  a->IgnoreCollision(*b, true);
  a->IgnoreCollision(*a, true);
  c->IgnoreCollision(*b, true);
  EXPECT_TRUE(Collider::AnyIgnoredPairs());
  EXPECT_EQ(verdict(*a, *b), PxFilterFlag::eSUPPRESS);
  EXPECT_EQ(verdict(*b, *a), PxFilterFlag::eSUPPRESS);
  EXPECT_EQ(verdict(*a, *c), PxFilterFlag::eDEFAULT);
  b->IgnoreCollision(*a, false);
  EXPECT_EQ(verdict(*a, *b), PxFilterFlag::eDEFAULT);
  // Ending the pair with `a` must leave the other entry of `b` alone.
  EXPECT_TRUE(b->IsIgnoring(*c));
  // An inactive collider that goes leaves the lists of the others.
  b->GetGameObject().SetActive(false);
  // This pair is made while `b` is inactive, so the earlier deactivation cannot have cleared it.
  // Destroying `b` has to remove it, and destroying `a` removes its entry for itself; `c` is still
  // alive when no pairs may remain.
  a->IgnoreCollision(*b, true);
  DestroyObjectChecked(b->GetGameObjectPtr(), false);
  DestroyObjectChecked(a->GetGameObjectPtr(), false);
  EXPECT_FALSE(Collider::AnyIgnoredPairs());
}

TEST_F(PhysicsManagerTest, AnEmptiedSceneIsMadeAnewWithTheSettings) {
  manager->SetGravity(Vector3f(0, -1, 0));
  PxScene* before = PhysicsManager::GetScene();
  BoxCollider* box = Box("B", Vector3f(0, 0, 0));
  manager->RecreateSceneIfEmpty();
  EXPECT_EQ(PhysicsManager::GetScene(), before) << "a scene with actors stays";
  DestroyObjectChecked(box->GetGameObjectPtr(), false);
  manager->RecreateSceneIfEmpty();
  // The pointer is not compared with `before`, because a new scene may be given the freed address.
  // The gravity of -1 and the event callback show that the settings were carried over.
  ASSERT_NE(PhysicsManager::GetScene(), nullptr);
  EXPECT_EQ(PhysicsManager::GetScene()->getGravity().y, -1.0f);
  EXPECT_EQ(PhysicsManager::GetScene()->getSimulationEventCallback(), manager);
}

}  // namespace
