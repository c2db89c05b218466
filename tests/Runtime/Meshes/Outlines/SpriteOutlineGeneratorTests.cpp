// Outline tracing of opaque pixel areas, the initial reduction, simplification by cost and by
// splitting, clipping to bounds, and tessellation into 16-bit triangle lists.

#include "Runtime/Meshes/Outlines/SpriteOutlineGenerator.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "Runtime/Meshes/Outlines/OutlineTessellator.h"

namespace outline_tests {

// Builds small RGBA images and hand-made outlines and checks the paths, areas, bounds and
// triangles that come out of them. Pixels turns a predicate into an image in which only alpha
// varies, Generate traces it into paths, and Tessellate turns the paths into vertices and indices.
// Simplify is also tested on its own, starting from savedVertices and leaving its result in
// vertices. TriangleSet and DirectGlu supply reference triangles from a separate GLU run. The
// cases share no state, since each builds its own generator or path.
constexpr float kPi = 3.14159265358979f;

// RGBA pixels, rows lowest first; `opaque(x, y)` decides the alpha (255 or 0).
template <class F>
std::vector<uint8_t> Pixels(int32_t w, int32_t h, F opaque) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4, 0);
  // Alpha is the fourth byte of a pixel: in a 5-wide image, pixel (2, 1) has its alpha at (1 * 5 +
  // 2) * 4 + 3 = 31.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] = opaque(x, y) ? 255 : 0;
  return p;
}

std::vector<Vector2f> Points(const OutlinePath& path) {
  std::vector<Vector2f> out;
  for (const OutlineVertex& v : path.vertices) out.push_back(Vector2f(v.x, v.y));
  return out;
}

// Runs counter-clockwise from (cx + r, cy) with y pointing up. The first vertex is not repeated at
// the end, as the paths close by themselves.
std::vector<OutlineVertex> Circle(size_t n, float r, float cx, float cy) {
  std::vector<OutlineVertex> v(n);
  for (size_t i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * float(i) / float(n);
    v[i].x = cx + r * std::cos(a);
    v[i].y = cy + r * std::sin(a);
  }
  return v;
}

using Triangle = std::array<std::pair<float, float>, 3>;
// Triangles as sets of their corners, each sorted, so that order and starting corner do not matter.
std::multiset<Triangle> TriangleSet(const std::vector<Vector2f>& corners) {
  // A multiset, so that a triangle emitted twice still makes the result differ. Sorting the
  // corners below also discards the winding.
  std::multiset<Triangle> out;
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    Triangle t;
    for (size_t k = 0; k < 3; ++k) t[k] = {corners[i + k].x, corners[i + k].y};
    std::sort(t.begin(), t.end());
    out.insert(t);
  }
  return out;
}

// An independent GLU run: default (odd) settings replaced by non-zero winding, triangles only.
struct DirectRun {
  std::vector<Vector2f> out;
};
// GLU hands back v as it was given to gluTessVertex, here three doubles, and d as it was given to
// gluTessBeginPolygon, here the run that collects the output.
void GLAPIENTRY DirectVertex(void* v, void* d) {
  const GLdouble* c = static_cast<const GLdouble*>(v);
  static_cast<DirectRun*>(d)->out.push_back(Vector2f(float(c[0]), float(c[1])));
}
// Needs no body: once an edge flag callback is registered, GLU emits separate triangles instead of
// fans and strips, and TriangleSet relies on corners coming in threes.
void GLAPIENTRY DirectEdge(GLboolean, void*) {}
std::vector<Vector2f> DirectGlu(const std::vector<Vector2f>& contour) {
  using CB = void(GLAPIENTRY*)();
  DirectRun run;
  std::vector<GLdouble> coords;
  // All coordinates are stored before the first gluTessVertex call, because GLU keeps the pointers
  // until the polygon ends and a growing vector would move them.
  for (const Vector2f& p : contour) coords.insert(coords.end(), {GLdouble(p.x), GLdouble(p.y), 0.0});
  GLUtesselator* t = gluNewTess();
  gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<CB>(&DirectVertex));
  gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<CB>(&DirectEdge));
  gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessBeginPolygon(t, &run);
  gluTessBeginContour(t);
  // The same three doubles serve as the position and as the data for the vertex callback. No
  // combine callback is set, so the contour must not cross itself.
  for (size_t i = 0; i < contour.size(); ++i) gluTessVertex(t, &coords[i * 3], &coords[i * 3]);
  gluTessEndContour(t);
  gluTessEndPolygon(t);
  gluDeleteTess(t);
  return run.out;
}

}  // namespace outline_tests

using namespace outline_tests;

TEST(SpriteOutlineTracing, AFullyOpaqueAreaTracesToItsFourCornersWhateverTheExtrude) {
  struct Case {
    int32_t w, h;
    uint32_t extrude;
  };
  for (const Case c : {Case{5, 3, 0}, Case{5, 3, 1}, Case{2, 2, 0}, Case{9, 4, 7}, Case{32, 32, 2}}) {
    const std::vector<uint8_t> px = Pixels(c.w, c.h, [](int32_t, int32_t) { return true; });
    SpriteOutlineGenerator g;
    g.Generate(px.data(), c.w, c.h, 0, true, c.extrude, 1, 0.5f, 1.0f);
    ASSERT_EQ(g.GetPathCount(), 1u) << c.w << "x" << c.h;
    const OutlinePath path = g.GetPath(0);
    const float w = float(c.w), h = float(c.h);
    // The order is fixed as well: from the top left corner down, then right, then up, which is
    // counter-clockwise with y pointing up. A 5 x 3 image gives (0,3), (0,0), (5,0), (5,3) and an
    // area of 15.
    EXPECT_EQ(Points(path), (std::vector<Vector2f>{{0, h}, {0, 0}, {w, 0}, {w, h}})) << c.w << "x" << c.h;
    EXPECT_EQ(path.kind, OutlinePath::kOuter);
    EXPECT_EQ(path.area, w * h);
    Rectf bounds;
    ASSERT_TRUE(g.GetBounds(bounds));
    EXPECT_EQ(bounds, Rectf(0, 0, w, h));
  }
}

TEST(SpriteOutlineTracing, AreasBelowFourAndTransparentAreasGiveNoPaths) {
  const std::vector<uint8_t> one = Pixels(1, 1, [](int32_t, int32_t) { return true; });
  const std::vector<uint8_t> clear = Pixels(6, 6, [](int32_t, int32_t) { return false; });
  for (auto [px, w] : {std::pair{&one, 1}, std::pair{&clear, 6}}) {
    SpriteOutlineGenerator g;
    g.Generate(px->data(), w, w, 0, true, 0, 1, 0.0f, 1.0f);
    EXPECT_EQ(g.GetPathCount(), 0u);
    Rectf r;
    EXPECT_FALSE(g.GetBounds(r));
    dynamic_array<Vector2f> verts(kMemDefault);
    dynamic_array<uint16_t> idx(kMemDefault);
    // One marker element in each list shows that Tessellate does not even clear its outputs when
    // there are no paths.
    verts.push_back(Vector2f(7, 7));
    idx.push_back(9);
    g.Tessellate(verts, idx, true);
    EXPECT_EQ(verts.size(), 1u) << "untouched without paths";
    EXPECT_EQ(idx.size(), 1u);
  }
  SpriteOutlineGenerator empty;
  empty.Generate(one.data(), 0, 5, 0, true, 0, 1, 0.0f, 1.0f);
  EXPECT_EQ(empty.GetPathCount(), 0u);
}

TEST(SpriteOutlineTracing, AnAlphaEqualToTheToleranceIsTransparent) {
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  // Every pixel has alpha 100. A tolerance of 100 makes them all transparent and 99 makes them all
  // opaque, so opaque means strictly greater.
  for (size_t i = 0; i < 16; ++i) px[i * 4 + 3] = 100;
  SpriteOutlineGenerator atTolerance;
  atTolerance.Generate(px.data(), 4, 4, 100, true, 0, 1, 0.0f, 1.0f);
  EXPECT_EQ(atTolerance.GetPathCount(), 0u);
  SpriteOutlineGenerator below;
  below.Generate(px.data(), 4, 4, 99, true, 0, 1, 0.0f, 1.0f);
  EXPECT_EQ(below.GetPathCount(), 1u);
}

TEST(SpriteOutlineTracing, HolesAreTracedClockwiseWhenLargeEnoughAndAsked) {
  // A 7 x 7 hole (pixels 2..8) in 11 x 11 and a 3 x 3 hole (pixels 4..6) in 11 x 11.
  const std::vector<uint8_t> big =
      Pixels(11, 11, [](int32_t x, int32_t y) { return x < 2 || x > 8 || y < 2 || y > 8; });
  const std::vector<uint8_t> small =
      Pixels(11, 11, [](int32_t x, int32_t y) { return x < 4 || x > 6 || y < 4 || y > 6; });
  struct Case {
    const std::vector<uint8_t>* px;
    bool holes;
    size_t holePaths;
  };
  for (const Case c : {Case{&big, true, 1}, Case{&big, false, 0}, Case{&small, true, 0}}) {
    SpriteOutlineGenerator g;
    g.Generate(c.px->data(), 11, 11, 0, c.holes, 0, 1, 0.0f, 1.0f);
    size_t holes = 0;
    for (const OutlinePath& p : g.GetPaths()) {
      if (p.kind != OutlinePath::kHole) continue;
      ++holes;
      // The hole spans 7 x 7 = 49 pixels but its path encloses 25, as 5 x 5 would, so the outlined
      // shape reaches a little into the transparent area.
      EXPECT_EQ(p.area, 25.0f);
      // The shoelace sum gives twice the signed area, negative for a clockwise run with y up; an
      // area of 25 gives -50.
      double signedArea = 0.0;
      for (size_t i = 0; i < p.vertices.size(); ++i) {
        const OutlineVertex& a = p.vertices[i];
        const OutlineVertex& b = p.vertices[(i + 1) % p.vertices.size()];
        signedArea += double(a.x) * b.y - double(a.y) * b.x;
      }
      EXPECT_LT(signedArea, 0.0) << "holes run clockwise";
    }
    EXPECT_EQ(holes, c.holePaths);
    EXPECT_EQ(g.GetPathCount() - holes, 1u);
  }
}

TEST(SpriteOutlineTracing, AutomaticReductionDropsSmallHolesButKeepsIslandsInside) {
  // 40 x 40 opaque, a 10 x 10 hole (100 < 400) with a 4 x 4 island in it.
  const std::vector<uint8_t> px = Pixels(40, 40, [](int32_t x, int32_t y) {
    const bool inHole = x >= 10 && x < 20 && y >= 10 && y < 20;
    const bool island = x >= 13 && x < 17 && y >= 13 && y < 17;
    return !inHole || island;
  });
  SpriteOutlineGenerator g;
  g.Generate(px.data(), 40, 40, 0, true, 0, 1, -1.0f, 1.0f);
  ASSERT_EQ(g.GetPathCount(), 2u);
  for (const OutlinePath& p : g.GetPaths()) EXPECT_EQ(p.kind, OutlinePath::kOuter);
}

TEST(SpriteOutlineTracing, EveryVertexIsWholeAndCoversTheOpaquePixels) {
  // A disc with a ring-shaped hole and a slanted staircase edge.
  const int32_t w = 96, h = 80;
  auto opaque = [](int32_t x, int32_t y) {
    const float dx = float(x) - 40.0f, dy = float(y) - 40.0f, r = std::sqrt(dx * dx + dy * dy);
    // The disc is opaque below radius 12 and between 20 and 35, so it ends at x = 74. The
    // staircase starts apart from it at x = 79 with 2 opaque rows and gains 2 per column.
    return (r < 35.0f && (r < 12.0f || r > 20.0f)) || (x > 78 && y < 2 * (x - 78));
  };
  const std::vector<uint8_t> px = Pixels(w, h, opaque);
  for (int32_t mode : {1, 0}) {
    for (float reduction : {0.0f, 0.5f, -1.0f}) {
      SpriteOutlineGenerator g;
      g.Generate(px.data(), w, h, 0, true, 1, mode, reduction, 1.0f);
      ASSERT_GE(g.GetPathCount(), 2u);
      for (const OutlinePath& p : g.GetPaths()) {
        EXPECT_GE(p.vertices.size(), 3u);
        for (const OutlineVertex& v : p.vertices) {
          EXPECT_EQ(v.x, std::floor(v.x));
          EXPECT_EQ(v.y, std::floor(v.y));
          if (mode == 1 && p.kind == OutlinePath::kOuter) {
            EXPECT_GE(v.x, 0.0f);
            EXPECT_LE(v.x, float(w));
            EXPECT_GE(v.y, 0.0f);
            EXPECT_LE(v.y, float(h));
          }
        }
      }
      dynamic_array<Vector2f> verts(kMemDefault);
      dynamic_array<uint16_t> idx(kMemDefault);
      g.Tessellate(verts, idx, true);
      EXPECT_GT(idx.size(), 0u);
      EXPECT_EQ(idx.size() % 3, 0u);
      for (uint16_t i : idx) EXPECT_LT(i, verts.size());
    }
  }
}

TEST(SpriteOutlineTracing, ALongStaircaseReducesWithoutDeepRecursion) {
  // A 2000-row triangle whose slanted side is a staircase of thousands of points.
  const int32_t w = 1000, h = 2000;
  // Each column is two pixels higher than the one before, from 1 opaque row in column 0 to 1999 in
  // column 999. That makes about two corners per column.
  const std::vector<uint8_t> px = Pixels(w, h, [](int32_t x, int32_t y) { return y < 2 * x + 1; });
  SpriteOutlineGenerator g;
  g.Generate(px.data(), w, h, 0, false, 0, 1, 0.0f, 0.0f);
  ASSERT_EQ(g.GetPathCount(), 1u);
  // savedVertices is what Simplify starts from, so the drop from about 2000 corners to under 200
  // has to come from the initial reduction.
  EXPECT_LT(g.GetPaths()[0].savedVertices.size(), 200u);
}

TEST(OutlineCleanup, NearCollinearVerticesAreDroppedAlsoAcrossTheClosingEdge) {
  auto make = [](std::vector<Vector2f> pts) {
    std::vector<OutlineVertex> v(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
      v[i].x = pts[i].x;
      v[i].y = pts[i].y;
    }
    return v;
  };
  struct Case {
    std::vector<Vector2f> in, out;
  };
  // The limit is tried from both sides: an offset of 0.00005 is dropped and 0.001 stays. A list of
  // only two vertices must come back as it is.
  const Case cases[] = {
      {{{0, 0}, {2, 0.00005f}, {4, 0}, {4, 4}, {0, 4}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {{{2, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{4, 0}, {4, 4}, {0, 4}, {0, 0}}},    // first on last-second
      {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 2}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}},    // last on its neighbours
      {{{0, 0}, {2, 0.001f}, {4, 0}, {4, 4}}, {{0, 0}, {2, 0.001f}, {4, 0}, {4, 4}}},  // beyond 1e-4 stays
      {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<OutlineVertex> v = make(c.in);
    RemoveNearCollinearVertices(v);
    std::vector<Vector2f> got;
    for (const OutlineVertex& q : v) got.push_back(Vector2f(q.x, q.y));
    EXPECT_EQ(got, c.out);
  }
}

TEST(OutlineSimplify, CostRemovalStopsOneBelowItsTargetAndSplittingKeepsTheTarget) {
  struct Case {
    int32_t mode;
    float reduction;
    size_t expected;
  };
  // The target is the vertex count times (1 - reduction): 40 * 0.25 = 10 and 40 * 0.5 = 20. Mode 1
  // ends one below, at 9 and 19, while mode 0 ends on 10. At reduction 1 the target is 0, yet mode
  // 2 still keeps 4 vertices.
  for (const Case c : {Case{1, 0.75f, 9}, Case{1, 0.5f, 19}, Case{0, 0.75f, 10}, Case{2, 1.0f, 4}}) {
    OutlinePath p;
    p.kind = OutlinePath::kHole;  // no clipping
    p.width = p.height = 400;
    p.savedVertices = Circle(40, 100.0f, 200.0f, 200.0f);
    p.Simplify(c.mode, c.reduction);
    EXPECT_EQ(p.vertices.size(), c.expected) << "mode " << c.mode << " reduction " << c.reduction;
  }
}

TEST(OutlineSimplify, FewVerticesAreOnlyClippedToTheBounds) {
  OutlinePath p;
  p.kind = OutlinePath::kOuter;
  p.savedVertices.resize(4);
  const float pts[4][2] = {{6, -1}, {6, 4}, {-1, 4}, {-1, -1}};
  for (size_t i = 0; i < 4; ++i) {
    p.savedVertices[i].x = pts[i][0];
    p.savedVertices[i].y = pts[i][1];
  }
  p.vertices = p.savedVertices;
  p.SetSizeAndBounds(5, 3);
  EXPECT_EQ(p.minX, 0.0f);
  EXPECT_EQ(p.maxY, 3.0f);
  p.Simplify(1, 0.9f);
  // The corners (6,-1), (6,4), (-1,4), (-1,-1) become (5,0), (5,3), (0,3), (0,0). The expected
  // list has the same cyclic order but starts at (0,3).
  EXPECT_EQ(Points(p), (std::vector<Vector2f>{{0, 3}, {0, 0}, {5, 0}, {5, 3}}));
}

TEST(OutlineSimplify, ARemovalThatWouldCrossTheOutlineIsRefused) {
  // A comb: removing the reflex vertex between two teeth would cut through the middle tooth.
  OutlinePath p;
  const float pts[][2] = {{0, 0},  {10, 0}, {10, 10}, {8, 10}, {8, 2},  {6, 2},
                          {6, 10}, {4, 10}, {4, 2},   {2, 2},  {2, 10}, {0, 10}};
  for (const auto& q : pts) {
    OutlineVertex v;
    v.x = q[0];
    v.y = q[1];
    p.vertices.push_back(v);
  }
  // Of the edges that share no end with this segment, it meets only the right side of the middle
  // tooth, at its tip (6,10). Touching the end of such an edge therefore counts as crossing.
  EXPECT_TRUE(p.SegmentCrossesOutline(Vector2f(8, 10), Vector2f(4, 10)));
  EXPECT_FALSE(p.SegmentCrossesOutline(Vector2f(8, 2), Vector2f(6, 10)) &&
               p.SegmentCrossesOutline(Vector2f(10, 10), Vector2f(8, 2)));
  EXPECT_FALSE(p.SegmentCrossesOutline(Vector2f(1, 1), Vector2f(9, 1)));
  p.savedVertices = p.vertices;
  p.kind = OutlinePath::kHole;
  // Full reduction asks for as many removals as possible, so the crossing test is what has to hold
  // them back.
  p.Simplify(1, 1.0f);
  for (size_t i = 0; i < p.vertices.size(); ++i) {
    const OutlineVertex& a = p.vertices[i];
    const OutlineVertex& b = p.vertices[(i + 1) % p.vertices.size()];
    // No remaining edge crosses another (edges sharing an end are passed over).
    OutlinePath rest = p;
    EXPECT_FALSE(rest.SegmentCrossesOutline(Vector2f(a.x, a.y), Vector2f(b.x, b.y))) << i;
  }
}

TEST(OutlineTessellation, FourCornersGiveTwoTrianglesLikeADirectGluRun) {
  const std::vector<uint8_t> px = Pixels(5, 3, [](int32_t, int32_t) { return true; });
  SpriteOutlineGenerator g;
  g.Generate(px.data(), 5, 3, 0, true, 0, 1, 0.0f, 1.0f);
  dynamic_array<Vector2f> verts(kMemDefault);
  dynamic_array<uint16_t> idx(kMemDefault);
  g.Tessellate(verts, idx, true);
  ASSERT_EQ(verts.size(), 4u);
  ASSERT_EQ(idx.size(), 6u);
  std::vector<Vector2f> ours;
  for (uint16_t i : idx) ours.push_back(verts[i]);
  // A rectangle can be split along either diagonal, so equal sets also mean that the same diagonal
  // was chosen.
  EXPECT_EQ(TriangleSet(ours), TriangleSet(DirectGlu(Points(g.GetPath(0)))));
}

TEST(OutlineTessellation, NearEqualOutputVerticesAreMergedAndHolesStayEmpty) {
  // Two contours sharing corners within 1e-5, and an outer square with a clockwise hole.
  std::vector<Vector2f> tris;
  // The hole runs clockwise inside the counter-clockwise square, so its winding is 1 - 1 = 0 and a
  // non-zero rule leaves it empty: 100 - 4 = 96.
  ASSERT_TRUE(TessellateContours({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{4, 4}, {4, 6}, {6, 6}, {6, 4}}}, tris));
  double area = 0.0;
  // fabs drops each triangle's orientation, so overlapping triangles add up to more than 96
  // instead of cancelling out.
  for (size_t i = 0; i < tris.size(); i += 3)
    area += std::fabs(double(tris[i + 1].x - tris[i].x) * (tris[i + 2].y - tris[i].y) -
                      double(tris[i + 2].x - tris[i].x) * (tris[i + 1].y - tris[i].y)) /
            2.0;
  EXPECT_NEAR(area, 96.0, 1e-4);

  SpriteOutlineGenerator g;
  OutlinePath a;
  for (const auto& q : {std::pair{0.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 4.0f}, {0.0f, 4.0f}}) {
    OutlineVertex v;
    v.x = q.first;
    v.y = q.second;
    a.vertices.push_back(v);
  }
  OutlinePath b = a;
  for (OutlineVertex& v : b.vertices) v.x += 4.000004f;  // shares the edge x = 4 within 1e-5
  g.GetPaths() = {a, b};
  dynamic_array<Vector2f> verts(kMemDefault);
  dynamic_array<uint16_t> idx(kMemDefault);
  g.Tessellate(verts, idx, false);
  // Of the eight corners, two pairs along x = 4 lie about 0.000004 apart and merge: 8 - 2 = 6.
  EXPECT_EQ(verts.size(), 6u);
  EXPECT_EQ(idx.size() % 3, 0u);
}
