// 2D colliders: the polygon test that guards the library, box and edge fixtures on the ground
// body with the transform baked in, the setters' tolerances, enabling and activity, point
// tests and the stored forms.
#include <gtest/gtest.h>

#include <box2d/b2_edge_shape.h>

#include <limits>

#include "tests/Runtime/Physics2D/Fuzz/Collider2DFuzzEntries.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using Collider2DTest = Physics2DTest;

// Compares the 2D colliders with the Box2D fixtures they produce. The polygon check runs on its
// own as a plain function, while the other tests add a collider, change it through setters, its
// transform or stored bytes, and then read its fixtures back. No rigid body is involved, so the
// fixtures hang on the shared ground body and the transform is worked into their vertices. An
// empty fixture list means that no shape was built, even where the setter accepted the value.
TEST(ValidatePolygonPoints2D, AcceptsOnlyWhatTheLibraryWould) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<Vector2f> points;
    bool valid;
  };
  // The small squares bracket the distance at which corners are welded: sides of 0.004 survive and
  // sides of 0.002 do not. A point inside the hull is no reason to refuse, since (1, 0.5) is
  // dropped and four corners remain.
  const Case cases[] = {
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"two points", {{0, 0}, {1, 0}}, false},
      {"nine points", std::vector<Vector2f>(9, Vector2f(0, 0)), false},
      {"0.004 square keeps its corners", {{0, 0}, {0.004f, 0}, {0.004f, 0.004f}, {0, 0.004f}}, true},
      {"0.002 square welds to one point", {{0, 0}, {0.002f, 0}, {0.002f, 0.002f}, {0, 0.002f}}, false},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
      {"area of 1e-8", {{0, 0}, {1e-4f, 0}, {1e-4f, 1e-4f}, {0, 1e-4f}}, false},
      {"infinite corner", {{0, 0}, {inf, 0}, {1, 1}}, false},
      {"reflex point dropped by the hull", {{0, 0}, {2, 0}, {1, 0.5f}, {2, 2}, {0, 2}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidatePolygonPoints2D(c.points.data(), int32_t(c.points.size())), c.valid) << c.name;
}

TEST_F(Collider2DTest, ABoxSitsOnTheGroundBodyWithItsTransformBakedIn) {
  auto* box = Add<BoxCollider2D>(Vector3f(3, 4, 0), Vector3f(2, 3, 1));
  box->SetOffset(Vector2f(0.5f, 0));
  ASSERT_EQ(box->GetFixtures().size(), 1u);
  // Fetched after SetOffset, because a real change rebuilds the fixtures and an earlier pointer
  // would be stale.
  b2Fixture* fixture = box->GetFixtures()[0];
  EXPECT_EQ(fixture->GetBody(), Physics2DWorld::GetGroundBody());
  // The user data leads from a fixture back to its collider, so it has to be the address of the
  // component itself.
  EXPECT_EQ(fixture->GetUserData().pointer, reinterpret_cast<uintptr_t>(box));
  EXPECT_FLOAT_EQ(fixture->GetFriction(), 0.4f);
  EXPECT_FLOAT_EQ(fixture->GetRestitution(), 0.0f);
  EXPECT_FLOAT_EQ(fixture->GetDensity(), 1.0f) << "the ground body takes density 1";
  EXPECT_FLOAT_EQ(fixture->GetShape()->m_radius, 0.01f) << "the skin is the linear slop";
  EXPECT_FALSE(fixture->IsSensor());
  const std::vector<b2Vec2> vertices = PolygonOf(*box);
  // Offset 0.5 and half size 0.5 scaled by (2, 3) about (3, 4).
  EXPECT_TRUE(HasVertex(vertices, 3, 2.5f));
  EXPECT_TRUE(HasVertex(vertices, 5, 5.5f));

  // A quarter turn takes (x, y) to (-y, x) about (3, 4). The corner at (0, -1.5) from there
  // becomes (1.5, 0) and lands on (4.5, 4), and (2, 1.5) becomes (-1.5, 2) and lands on (1.5, 6).
  box->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 90));
  const std::vector<b2Vec2> turned = PolygonOf(*box);
  EXPECT_TRUE(HasVertex(turned, 1.5f, 6) && HasVertex(turned, 4.5f, 4)) << "rotation is baked into the geometry";
}

TEST_F(Collider2DTest, ASizeOfZeroRepairsToATinyBoxWithoutAShape) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  box->SetSize(Vector2f(0, 0));
  // The repaired size is kept, but a square of 1e-4 has an area of 1e-8, which the polygon check
  // refuses, so there is no fixture. The 0.004 square below passes the same check.
  EXPECT_EQ(box->GetSize(), Vector2f(1e-4f, 1e-4f));
  EXPECT_TRUE(box->GetFixtures().empty());
  box->SetSize(Vector2f(0.004f, 0.004f));
  EXPECT_EQ(box->GetFixtures().size(), 1u);
}

TEST_F(Collider2DTest, SettersRebuildOnlyOnRealChanges) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  // Kept only to compare addresses. Once a rebuild has happened it must not be read through.
  const b2Fixture* first = box->GetFixtures().at(0);
  box->SetIsTrigger(false);
  // Differences of about 1e-6 count as no change, which spares the fixture and its contacts a
  // rebuild.
  box->SetOffset(Vector2f(1e-6f, 0));
  box->SetSize(Vector2f(1, 1.000001f));
  EXPECT_EQ(box->GetFixtures().at(0), first) << "unchanged values keep the fixture";
  box->SetIsTrigger(true);
  ASSERT_EQ(box->GetFixtures().size(), 1u);
  EXPECT_TRUE(box->GetFixtures()[0]->IsSensor());
}

TEST_F(Collider2DTest, DisablingOrDeactivatingRemovesTheFixtures) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  b2Body* ground = Physics2DWorld::GetGroundBody();
  box->SetEnabled(false);
  EXPECT_TRUE(box->GetFixtures().empty());
  // The ground body's own list is checked as well, since an emptied collider list alone would not
  // show that the library had let go of the fixture.
  EXPECT_EQ(ground->GetFixtureList(), nullptr);
  box->SetEnabled(true);
  EXPECT_EQ(box->GetFixtures().size(), 1u);
  box->GetGameObjectPtr()->SetActive(false);
  EXPECT_TRUE(box->GetFixtures().empty());
  box->GetGameObjectPtr()->SetActive(true);
  EXPECT_EQ(box->GetFixtures().size(), 1u);
  // Destroyed while still enabled. A fixture left behind would hold a pointer to a dead collider
  // in its user data.
  DestroyObjectChecked(box, false);
  EXPECT_EQ(ground->GetFixtureList(), nullptr);
}

TEST_F(Collider2DTest, PointsInsideTheShapeOverlap) {
  auto* box = Add<BoxCollider2D>(Vector3f(2, 0, 0));
  // The box covers x from 1.5 to 2.5 and y from -0.5 to 0.5, so this point lies just inside a
  // corner.
  EXPECT_TRUE(box->OverlapPoint(Vector2f(2.4f, 0.4f)));
  EXPECT_FALSE(box->OverlapPoint(Vector2f(0, 0)));
  box->GetGameObjectPtr()->SetActive(false);
  // Even the centre misses now, because an inactive object has no fixtures to test against.
  EXPECT_FALSE(box->OverlapPoint(Vector2f(2, 0)));
}

TEST_F(Collider2DTest, EdgesBecomeOneTwoSidedSegmentEachWithClosePointsDropped) {
  auto* edge = Add<EdgeCollider2D>(Vector3f(0, 1, 0));
  ASSERT_EQ(edge->GetFixtures().size(), 1u) << "the default segment";
  const auto* shape = static_cast<const b2EdgeShape*>(edge->GetFixtures()[0]->GetShape());
  EXPECT_FALSE(shape->m_oneSided);
  EXPECT_FLOAT_EQ(shape->m_vertex1.x, -0.5f);
  EXPECT_FLOAT_EQ(shape->m_vertex1.y, 1.0f);

  // Dropping the repeat leaves three points and so two segments. A segment of no length must not
  // reach the library.
  const Vector2f repeated[] = {{0, 0}, {1, 0}, {1, 0}, {1, 1}};
  EXPECT_TRUE(edge->SetPoints(repeated, 4));
  EXPECT_EQ(edge->GetFixtures().size(), 2u) << "the repeated point is dropped";
  // The gap is measured from the last point kept. 0.005 is too close to 0 and is dropped, but 0.01
  // is far enough from 0, so one segment is left.
  const Vector2f close[] = {{0, 0}, {0.005f, 0}, {0.01f, 0}};
  EXPECT_TRUE(edge->SetPoints(close, 3));
  EXPECT_EQ(edge->GetFixtures().size(), 1u);
  // Only one point survives, which makes no segment, yet the call succeeds and stores both points.
  const Vector2f tight[] = {{0, 0}, {0.005f, 0.0f}};
  EXPECT_TRUE(edge->SetPoints(tight, 2));
  EXPECT_TRUE(edge->GetFixtures().empty());
  // A single point is refused outright, so the two points of the previous call are still stored.
  EXPECT_FALSE(edge->SetPoints(repeated, 1));
  EXPECT_EQ(edge->GetPoints().size(), 2u) << "refused points change nothing";
}

TEST_F(Collider2DTest, AVersionOneBoxReadsItsOffsetFromTheOldName) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  // Both values differ from the defaults, so a field that the reader failed to match would show.
  box->SetOffset(Vector2f(2, 3));
  box->SetSize(Vector2f(4, 5));
  std::vector<uint8_t> bytes = TransferTest::WriteNative(*box, kTransferSkipHierarchy);
  TypeTree tree = TransferTest::BuildTree(*box, kTransferSkipHierarchy);
  tree.NodeAt(tree.Root()).m_Version = 1;
  // Only the name in the tree changes. The bytes stay valid because the old field has the same
  // type and place.
  tree.SetName(tree.Root().FindPath("m_Offset"), "m_Center");
  auto* copy = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  TransferTest::SafeRead(*copy, tree, bytes, kTransferSkipHierarchy);
  EXPECT_EQ(copy->GetOffset(), Vector2f(2, 3));
  EXPECT_EQ(copy->GetSize(), Vector2f(4, 5));
}

TEST_F(Collider2DTest, ConsistencyRepairsNonFiniteValuesAndClampsDensity) {
  auto* box = Add<BoxCollider2D>(Vector3f(0, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box->SetDensity(5e6f);
  // One NaN coordinate resets the whole size, so the valid 2 is replaced by 1 as well.
  box->SetSize(Vector2f(nan, 2));
  box->CheckConsistency();
  EXPECT_EQ(box->GetSize(), Vector2f(1, 1));
  EXPECT_FLOAT_EQ(box->GetDensity(), 1000000.0f);
}

TEST_F(Collider2DTest, EdgePointsThatAreNotFiniteOrFarRefuseTheChain) {
  auto* edge = Add<EdgeCollider2D>(Vector3f(0, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector2f damaged[] = {{0, 0}, {nan, 1}, {2, 2}};
  // The result tells whether the points were stored, not whether a shape exists. One bad point
  // costs the whole chain its fixtures, including the parts between good points.
  EXPECT_TRUE(edge->SetPoints(damaged, 3));
  EXPECT_TRUE(edge->GetFixtures().empty());
  // These values are finite but too far out, and they are turned down in the same way when the
  // shape is built.
  const Vector2f far[] = {{0, 0}, {1e6f, 1e6f}};
  EXPECT_TRUE(edge->SetPoints(far, 2));
  EXPECT_TRUE(edge->GetFixtures().empty());
}

TEST_F(Collider2DTest, KeptColliderInputsReadWithoutHarm) {
  // The entry returns true for whatever input it gets, so this test can show a crash but not a
  // wrong value.
  ReplayFuzzCorpus(VELTO_COLLIDER2D_FUZZ_CORPUS, &FuzzCollider2DRead);
}

}  // namespace
