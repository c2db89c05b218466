// The 2D physics settings: their stored form and older names, the repair of stored values, the
// layer matrix, and the gravity and tuning values they give the 2D world.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

// Puts a freshly reset settings object into its manager slot for each case. The tests then set its
// fields directly and call the method that carries them into the 2D world or into the tuning
// values.
class Physics2DSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    settings = static_cast<Physics2DSettings*>(
        CreateObjectFromClassID(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(settings, nullptr);
    SetManagerInSlot(kPhysics2DSettingsSlot, settings);
    settings->ResetToDefaults();
  }
  void TearDown() override {
    // The slot is emptied before the object goes, so that the manager table never points to a
    // destroyed object.
    SetManagerInSlot(kPhysics2DSettingsSlot, nullptr);
    DestroyObject(settings);
    CleanupObjectModel();
  }
  /// The settings' fields in the device's byte order.
  std::vector<uint8_t> Write() { return TransferTest::WriteNative(*settings); }
  // Makes a sleeping 1 by 1 body of density 1. The world owns it, and the test must destroy it
  // there: a body left behind would keep the world from being made anew.
  b2Body* DynamicBox(float gravityScale) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.gravityScale = gravityScale;
    b2Body* body = Physics2DWorld::GetWorld()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    // Box2D bodies start awake, so without this the wake tests would pass even if nothing woke
    // them.
    body->SetAwake(false);
    return body;
  }

  Physics2DSettings* settings = nullptr;
};

TEST_F(Physics2DSettingsTest, AnEmptiedWorldIsMadeAnewWithTheSettingsGravity) {
  ASSERT_NE(Physics2DWorld::GetWorld(), nullptr);
  ASSERT_NE(Physics2DWorld::GetGroundBody(), nullptr);
  EXPECT_EQ(Physics2DWorld::GetGroundBody()->GetType(), b2_staticBody);
  // The present world keeps its own gravity. The new values show up once a world is made, which
  // lets the end of the test tell a new world from the old.
  settings->m_Gravity = Vector2f(1, 2);
  // A world with another body, or with a fixture on the ground body, stays.
  for (int keep = 0; keep < 2; ++keep) {
    // The first round keeps the world by means of a second body, giving a count of 2 with the
    // ground body. The second round uses a fixture on the ground body, so the count stays at 1.
    b2World* world = Physics2DWorld::GetWorld();
    b2Body* body = nullptr;
    b2Fixture* fixture = nullptr;
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    if (keep == 0) {
      const b2BodyDef def;
      body = world->CreateBody(&def);
    } else {
      fixture = Physics2DWorld::GetGroundBody()->CreateFixture(&box, 0);
    }
    RecreatePhysics2DWorldIfEmpty();
    ASSERT_EQ(Physics2DWorld::GetWorld(), world) << keep;
    EXPECT_EQ(world->GetBodyCount(), keep == 0 ? 2 : 1) << keep;
    EXPECT_EQ(Physics2DWorld::GetGroundBody()->GetFixtureList() != nullptr, keep == 1);
    // What held the world is removed again, so the next round tests its own reason alone and the
    // final call finds an empty world.
    if (body) world->DestroyBody(body);
    if (fixture) Physics2DWorld::GetGroundBody()->DestroyFixture(fixture);
  }
  RecreatePhysics2DWorldIfEmpty();
  ASSERT_NE(Physics2DWorld::GetWorld(), nullptr);
  // Gravity is compared instead of the world's address, because a new world may be allocated where
  // the old one was.
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetGravity().x, 1.0f) << "the new world gets the settings' gravity";
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetBodyCount(), 1) << "and a ground body of its own";
}

TEST_F(Physics2DSettingsTest, StoredValuesAreRepaired) {
  // A pointer to member lets one loop set, repair and read back different float fields.
  struct Case {
    float Physics2DSettings::*field;
    float stored, repaired;
  };
  // The penetration is held between 0.0001 and 1, so 5 becomes 1 and 0 becomes 0.0001. The last
  // row is already in range and must come through unchanged.
  const Case cases[] = {
      {&Physics2DSettings::m_MinPenetrationForPenalty, 5, 1},
      {&Physics2DSettings::m_MinPenetrationForPenalty, 0, 0.0001f},
      {&Physics2DSettings::m_TimeToSleep, 0, 0.0001f},
      {&Physics2DSettings::m_MaxTranslationSpeed, 2e7f, 1000000},
      {&Physics2DSettings::m_AngularSleepTolerance, -3, 0.0001f},
      {&Physics2DSettings::m_BaumgarteScale, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    settings->*c.field = c.stored;
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(settings->*c.field, c.repaired) << c.stored;
  }
  // Zero and negative iteration counts are both raised to 1, so a step always has at least one
  // pass of each kind.
  settings->m_VelocityIterations = 0;
  settings->m_PositionIterations = -4;
  settings->m_Gravity = Vector2f(0, -1e9f);
  settings->CheckConsistency();
  EXPECT_EQ(settings->m_VelocityIterations, 1);
  EXPECT_EQ(settings->m_PositionIterations, 1);
  EXPECT_EQ(settings->m_Gravity.y, -1e9f) << "gravity is not touched";
}

TEST_F(Physics2DSettingsTest, TheLayerMatrixIsReadByRowAndLayersOutOfRangeLogAnError) {
  // A cleared bit means the pair is ignored. Only bit 5 of row 3 is cleared; bit 3 of row 5 stays
  // set, so the two argument orders give different answers.
  settings->m_LayerCollisionMatrix[3] &= ~(1u << 5);
  EXPECT_TRUE(settings->GetIgnoreLayerCollision(3, 5));
  EXPECT_FALSE(settings->GetIgnoreLayerCollision(5, 3)) << "only row a is consulted";
  // The pairs go one past the last layer in the first argument and one below the first layer in
  // the second. Both answer false, the same as for a pair that collides.
  for (auto [a, b] : {std::pair{32, 0}, std::pair{0, -1}}) {
    // A new capture for each pair makes the expected single line belong to that one call.
    LogCapture log;
    EXPECT_FALSE(settings->GetIgnoreLayerCollision(a, b));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31"));
  }
}

TEST_F(Physics2DSettingsTest, StoredFormRoundTripsAndOlderNamesLoad) {
  settings->m_Gravity = Vector2f(0.5f, -20);
  settings->m_VelocityIterations = 12;
  settings->m_QueriesStartInColliders = false;
  settings->m_ChangeStopsCallbacks = true;
  settings->m_LayerCollisionMatrix[7] = 0x1234u;
  const std::vector<uint8_t> bytes = Write();
  // The second object is never put into the manager slot, so the settings in force stay those of
  // the fixture.
  auto* copy = static_cast<Physics2DSettings*>(
      CreateObjectFromClassID(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  TransferTest::Read(*copy, bytes);
  EXPECT_EQ(copy->m_Gravity, Vector2f(0.5f, -20));
  EXPECT_EQ(copy->m_VelocityIterations, 12);
  EXPECT_FALSE(copy->m_QueriesStartInColliders);
  EXPECT_TRUE(copy->m_ChangeStopsCallbacks);
  EXPECT_EQ(copy->m_LayerCollisionMatrix[7], 0x1234u);
  EXPECT_EQ(copy->m_LayerCollisionMatrix.size(), 32u);

  TypeTree tree = TransferTest::BuildTree(*settings);
  EXPECT_EQ(tree.NodeAt(tree.Root().FindPath("m_Gravity")).m_MetaFlag & 0x200000, 0x200000);
  // Version 1 stored the query switches under their older names.
  settings->m_QueriesHitTriggers = false;
  // The bytes are written in the present layout and only the tree is altered. The names and the
  // version live in the tree, so renaming its nodes is enough to present the data as version 1.
  const std::vector<uint8_t> old = Write();
  TypeTree oldTree = TransferTest::BuildTree(*settings);
  oldTree.NodeAt(oldTree.Root()).m_Version = 1;
  oldTree.SetName(oldTree.Root().FindPath("m_QueriesHitTriggers"), "m_RaycastsHitTriggers");
  oldTree.SetName(oldTree.Root().FindPath("m_QueriesStartInColliders"), "m_RaycastsStartInColliders");
  oldTree.SetName(oldTree.Root().FindPath("m_ChangeStopsCallbacks"), "m_DeleteStopsCallbacks");
  // Resetting first keeps the values of the earlier read from passing for values loaded through
  // the old names.
  copy->ResetToDefaults();
  TransferTest::SafeRead(*copy, oldTree, old);
  EXPECT_FALSE(copy->m_QueriesHitTriggers);
  EXPECT_FALSE(copy->m_QueriesStartInColliders);
  EXPECT_TRUE(copy->m_ChangeStopsCallbacks) << "the former name fills the new field";
  DestroyObject(copy);
}

TEST_F(Physics2DSettingsTest, LoadingGravityWakesSleepingBodiesThatGravityMoves) {
  // The two bodies differ in gravity scale alone, 1 and 0, so any difference in waking comes from
  // whether gravity can move them.
  b2Body* moved = DynamicBox(1);
  b2Body* floating = DynamicBox(0);
  settings->m_Gravity = Vector2f(0, 0);
  settings->OnLoadComplete(0);
  EXPECT_FALSE(moved->IsAwake()) << "no gravity wakes nothing";
  // Loading hands the gravity to the world and wakes the body it acts on. The body with scale 0
  // would not move, so it sleeps on.
  settings->m_Gravity = Vector2f(0, -20);
  settings->OnLoadComplete(0);
  EXPECT_TRUE(moved->IsAwake());
  EXPECT_FALSE(floating->IsAwake());
  EXPECT_EQ(Physics2DWorld::GetWorld()->GetGravity().y, -20.0f);
  Physics2DWorld::GetWorld()->DestroyBody(moved);
  Physics2DWorld::GetWorld()->DestroyBody(floating);
}

TEST_F(Physics2DSettingsTest, TuningValuesInForceAndTheCompiledInWarning) {
  settings->m_MinPenetrationForPenalty = 0.02f;
  settings->m_VelocityThreshold = 2;
  // The setting is in degrees and the tuning value in radians, so 180 becomes pi; its square is
  // kept beside it.
  settings->m_MaxRotationSpeed = 180;
  settings->ApplyTuningValues();
  EXPECT_FLOAT_EQ(GetPhysics2DTuning().linearSlop, 0.02f);
  EXPECT_FLOAT_EQ(GetPhysics2DTuning().velocityThreshold, 2);
  EXPECT_FLOAT_EQ(GetPhysics2DTuning().maxRotation, 3.1415927f);
  EXPECT_FLOAT_EQ(GetPhysics2DTuning().maxRotationSquared, 3.1415927f * 3.1415927f);
  // Capturing begins after the first call, so the lines counted below come from the later calls
  // alone.
  LogCapture log;
  settings->ApplyTuningValues();
  EXPECT_TRUE(log.Lines().empty()) << "defaults of the compiled-in values warn of nothing";
  settings->m_TimeToSleep = 2;
  settings->ApplyTuningValues();
  settings->ApplyTuningValues();
  // The changed value is applied twice, so a warning on every call would give two lines. The bound
  // also accepts no line at all.
  EXPECT_LE(log.Lines().size(), 1u) << "warned once at most";
}

}  // namespace
