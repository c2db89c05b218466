// 2D polygon colliders: paths tessellated under the odd winding rule and merged into convex
// pieces the library accepts, refused paths, the shape given when added at run time, the
// stored form with its earlier field name, and the edit message.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

namespace {

using Paths = std::vector<std::vector<Vector2f>>;

float SignedArea(const std::vector<Vector2f>& polygon) {
  float twice = 0.0f;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vector2f& a = polygon[i];
    const Vector2f& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - a.y * b.x;
  }
  return 0.5f * twice;
}

bool Convex(const std::vector<Vector2f>& polygon) {
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vector2f& a = polygon[i];
    const Vector2f& b = polygon[(i + 1) % polygon.size()];
    const Vector2f& c = polygon[(i + 2) % polygon.size()];
    if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) < -1e-6f) return false;
  }
  return true;
}

/// Pieces cover the region exactly when their areas add up to it and none overlaps another at
/// a probe point.
void ExpectConvexCover(const Paths& pieces, float area, const std::vector<Vector2f>& inside,
                       const std::vector<Vector2f>& outside) {
  float total = 0.0f;
  for (const std::vector<Vector2f>& piece : pieces) {
    EXPECT_GE(piece.size(), 3u);
    EXPECT_LE(piece.size(), 8u);
    EXPECT_TRUE(Convex(piece));
    EXPECT_GT(SignedArea(piece), 0.0f) << "counter-clockwise";
    total += SignedArea(piece);
  }
  EXPECT_NEAR(total, area, 1e-3f);
  const auto holders = [&](const Vector2f& p) {
    int count = 0;
    for (const std::vector<Vector2f>& piece : pieces) {
      bool in = true;
      for (size_t i = 0; i < piece.size() && in; ++i) {
        const Vector2f& a = piece[i];
        const Vector2f& b = piece[(i + 1) % piece.size()];
        in = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0f;
      }
      count += in;
    }
    return count;
  };
  for (const Vector2f& p : inside) EXPECT_EQ(holders(p), 1) << p.x << ", " << p.y;
  for (const Vector2f& p : outside) EXPECT_EQ(holders(p), 0) << p.x << ", " << p.y;
}

TEST(PolygonDecomposition2D, NestedSquaresGiveARingOfConvexPiecesWhateverTheirDirection) {
  const std::vector<Vector2f> outer = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
  for (bool reversed : {false, true}) {
    std::vector<Vector2f> inner = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    if (reversed) std::reverse(inner.begin(), inner.end());
    Paths pieces;
    ASSERT_TRUE(DecomposePolygonPaths2D({outer, inner}, pieces));
    ExpectConvexCover(pieces, 12.0f, {{1.5f, 0}, {-1.5f, 1.7f}, {0, -1.5f}}, {{0, 0}, {0.5f, -0.5f}, {3, 0}});
  }
}

TEST(PolygonDecomposition2D, AConcaveOutlineGivesSeveralPiecesOfAtMostEightPoints) {
  // A twelve-point cross (area 5 unit squares).
  const std::vector<Vector2f> cross = {{-0.5f, -1.5f}, {0.5f, -1.5f}, {0.5f, -0.5f},  {1.5f, -0.5f},
                                       {1.5f, 0.5f},   {0.5f, 0.5f},  {0.5f, 1.5f},   {-0.5f, 1.5f},
                                       {-0.5f, 0.5f},  {-1.5f, 0.5f}, {-1.5f, -0.5f}, {-0.5f, -0.5f}};
  Paths pieces;
  ASSERT_TRUE(DecomposePolygonPaths2D({cross}, pieces));
  EXPECT_GT(pieces.size(), 1u);
  ExpectConvexCover(pieces, 5.0f, {{0, 0}, {1, 0}, {0, -1}, {-1.2f, 0.2f}}, {{1, 1}, {-1, -1}});

  // A circle of 20 points merges into pieces within the vertex limit.
  std::vector<Vector2f> circle;
  for (int i = 0; i < 20; ++i) circle.emplace_back(std::cos(i * 0.31415927f), std::sin(i * 0.31415927f));
  ASSERT_TRUE(DecomposePolygonPaths2D({circle}, pieces));
  EXPECT_GE(pieces.size(), 3u);
  ExpectConvexCover(pieces, SignedArea(circle), {{0, 0}, {0.5f, 0.5f}}, {{0.9f, 0.9f}});

  // A gear of 1000 points (alternating radii) still covers itself exactly.
  std::vector<Vector2f> gear;
  for (int i = 0; i < 1000; ++i) {
    const float angle = float(i) * 2.0f * 3.14159265f / 1000.0f;
    const float radius = i % 2 ? 10.0f : 9.0f;
    gear.emplace_back(radius * std::cos(angle), radius * std::sin(angle));
  }
  ASSERT_TRUE(DecomposePolygonPaths2D({gear}, pieces));
  ExpectConvexCover(pieces, SignedArea(gear), {{0, 0}, {5, 5}, {-8.5f, 0.1f}}, {{11, 0}});
}

class PolygonCollider2DTest : public Physics2DTest {};

TEST_F(PolygonCollider2DTest, PathsBecomeOneFixturePerValidPiece) {
  auto* polygon = Add<PolygonCollider2D>(Vector3f(10, 0, 0));
  EXPECT_EQ(polygon->GetFixtures().size(), 1u) << "the pentagon given when added at run time";
  const std::vector<Vector2f> outer = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
  const std::vector<Vector2f> inner = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  polygon->GetPoly().SetPoints(outer.data(), outer.size());
  Polygon2D::Path hole(kMemPhysics);
  hole.assign(inner.begin(), inner.end());
  polygon->GetPoly().SetPathCount(2);
  polygon->GetPoly().SetPath(1, hole);
  polygon->RecreateShapes(false);
  ASSERT_GE(polygon->GetFixtures().size(), 4u);
  float area = 0.0f;
  for (b2Fixture* fixture : polygon->GetFixtures()) {
    const auto* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
    ASSERT_EQ(shape->GetType(), b2Shape::e_polygon);
    EXPECT_NEAR(shape->m_radius, 0.01f, 1e-6f) << "the settings' skin";
    std::vector<Vector2f> piece;
    for (int i = 0; i < shape->m_count; ++i) piece.emplace_back(shape->m_vertices[i].x, shape->m_vertices[i].y);
    area += SignedArea(piece);
  }
  EXPECT_NEAR(area, 12.0f, 1e-3f);
  EXPECT_TRUE(polygon->OverlapPoint(Vector2f(11.5f, 0)));
  EXPECT_FALSE(polygon->OverlapPoint(Vector2f(10, 0))) << "the inner path is a hole";
}

TEST_F(PolygonCollider2DTest, RefusedAndShortPathsGiveNoShape) {
  struct Case {
    const char* name;
    Paths paths;
    size_t fixtures;
  };
  const std::vector<Vector2f> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Case cases[] = {
      {"a first path of two points", {{{0, 0}, {1, 0}}, square}, 0},
      {"a far point refuses its path only", {{{0, 0}, {1e6f, 1e6f}, {0, 1}}, square}, 1},
      {"a point that is not finite", {{{0, 0}, {std::nanf(""), 0}, {0, 1}}}, 0},
      {"points closer than the weld distance", {{{0, 0}, {0.001f, 0}, {0.001f, 0.001f}}}, 0},
      {"a plain square", {square}, 1},
  };
  for (const Case& c : cases) {
    auto* polygon = Add<PolygonCollider2D>(Vector3f(0, 0, 0));
    polygon->GetPoly().SetPathCount(c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i) {
      Polygon2D::Path path(kMemPhysics);
      path.assign(c.paths[i].begin(), c.paths[i].end());
      polygon->GetPoly().SetPath(int32_t(i), path);
    }
    polygon->RecreateShapes(false);
    EXPECT_EQ(polygon->GetFixtures().size(), c.fixtures) << c.name;
  }
}

TEST_F(PolygonCollider2DTest, AddedWithoutRendererItIsAPentagonOfRadiusOne) {
  auto* polygon = Add<PolygonCollider2D>(Vector3f(0, 0, 0));
  ASSERT_EQ(polygon->GetPoly().GetPathCount(), 1u);
  const Polygon2D::Path& path = polygon->GetPoly().GetPath(0);
  ASSERT_EQ(path.size(), 5u);
  EXPECT_NEAR(path[0].x, 0.0f, 1e-6f);
  EXPECT_NEAR(path[0].y, 1.0f, 1e-6f);
  EXPECT_NEAR(path[1].x, std::sin(2 * 3.14159265f / 5), 1e-5f) << "clockwise from the top";
  polygon->ResetToDefaults();
  EXPECT_EQ(polygon->GetPoly().GetPathCount(), 0u);
}

TEST_F(PolygonCollider2DTest, SetPointsAndTheEditMessageReplaceTheFirstPath) {
  auto* polygon = Add<PolygonCollider2D>(Vector3f(0, 0, 0));
  const Vector2f triangle[] = {{0, 0}, {2, 0}, {0, 2}};
  polygon->SetPoints(triangle, 3);
  ASSERT_EQ(polygon->GetPoly().GetPathCount(), 1u);
  ASSERT_EQ(polygon->GetFixtures().size(), 1u);
  EXPECT_TRUE(polygon->OverlapPoint(Vector2f(0.5f, 0.5f)));

  const std::vector<std::vector<Vector2f>> edit = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  MessageData data;
  data.type = kMessageParameterCollider2DUpdate;
  data.data.pointerValue = const_cast<std::vector<std::vector<Vector2f>>*>(&edit);
  polygon->GetGameObjectPtr()->SendMessageToComponents(kOnUpdateCollider2D, data);
  EXPECT_TRUE(polygon->OverlapPoint(Vector2f(3, 3)));
  const std::vector<std::vector<Vector2f>> none;
  data.data.pointerValue = const_cast<std::vector<std::vector<Vector2f>>*>(&none);
  polygon->GetGameObjectPtr()->SendMessageToComponents(kOnUpdateCollider2D, data);
  EXPECT_TRUE(polygon->OverlapPoint(Vector2f(3, 3))) << "an empty list changes nothing";

  auto* edge = Add<EdgeCollider2D>(Vector3f(0, 0, 0));
  data.data.pointerValue = const_cast<std::vector<std::vector<Vector2f>>*>(&edit);
  edge->GetGameObjectPtr()->SendMessageToComponents(kOnUpdateCollider2D, data);
  EXPECT_EQ(edge->GetPoints().size(), 4u) << "an edge collider takes the first path as its points";
}

TEST_F(PolygonCollider2DTest, PathsAreStoredAndOlderFilesReadTheirEarlierName) {
  auto* polygon = Add<PolygonCollider2D>(Vector3f(0, 0, 0));
  const Vector2f triangle[] = {{0, 0}, {2, 0}, {0, 2}};
  polygon->SetPoints(triangle, 3);
  const std::vector<uint8_t> bytes = TransferTest::WriteNative(*polygon, kTransferSkipHierarchy);
  TypeTree tree = TransferTest::BuildTree(*polygon, kTransferSkipHierarchy);
  const auto points = tree.Root().FindPath("m_Points");
  EXPECT_STREQ(points.GetTypeName(), "Polygon2D");
  tree.SetName(points, "m_Poly");
  auto* copy = Add<PolygonCollider2D>(Vector3f(0, 0, 0));
  TransferTest::SafeRead(*copy, tree, bytes, kTransferSkipHierarchy);
  ASSERT_EQ(copy->GetPoly().GetPathCount(), 1u);
  ASSERT_EQ(copy->GetPoly().GetPath(0).size(), 3u);
  EXPECT_EQ(copy->GetPoly().GetPath(0)[1], Vector2f(2, 0));
}

}  // namespace
