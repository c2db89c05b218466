// The quad vertices of the four quad modes: corners, UVs and tangents, normals, the size clamp,
// texture-sheet frames, the stretched quad, the index pattern and the sub-draw runs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleStorage.h"

namespace {
// Absolute tolerance for single-precision results near 1. Checks whose values grow with depth or
// come from scaling a frame position use the looser 1e-4f instead.
constexpr float kEps = 1e-5f;

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, kEps) << what;
  EXPECT_NEAR(a.y, b.y, kEps) << what;
  EXPECT_NEAR(a.z, b.z, kEps) << what;
}

/// One particle of the given size at `position`, rotation 0, white.
struct OneParticle {
  // The arrays are sized before anything is written to them. Only the z rotation is filled in,
  // because the x and y rotations come into use through Enable3DRotation.
  explicit OneParticle(const Vector3f& position, float size = 1.0f) {
    particles.Resize(1);
    particles.position[0] = position;
    particles.velocity[0] = Vector3f(0, 0, 0);
    particles.animatedVelocity[0] = Vector3f(0, 0, 0);
    particles.rotation[2][0] = 0.0f;
    particles.size[0] = size;
    particles.color[0] = ColorRGBA32{255, 255, 255, 255};
  }
  // The view is taken by value, so completing it for this particle leaves the caller's view
  // untouched and one view can serve several calls. `frames`, when given, needs one entry per
  // particle.
  std::vector<ParticleVertex> Generate(ParticleRenderView view, const ParticleRenderSettings& settings,
                                       const float* frames = nullptr) {
    // Has to come before the geometry call: it derives view data from the particles, such as
    // uniformRotation, so rotations must already hold their final values here.
    CompleteParticleRenderView(view, settings, particles);
    std::vector<ParticleVertex> out(4 * particles.Count());
    ParticleRenderArrays arrays;
    arrays.framePositions = frames;
    GenerateBillboardGeometry(view, settings, particles, arrays, out.data());
    return out;
  }
  ParticleStorage particles;
};

/// A perspective camera at `eye` turned by `yaw` radians about the world y axis, its view twice
/// as wide as deep, with the default size limits.
ParticleRenderView CameraView(const Vector3f& eye, float yaw) {
  // A turn by yaw about y is the quaternion (0, sin(yaw/2), 0, cos(yaw/2)), hence the half angles.
  // The position goes in after the rotation has been written, and the inverse of the result is the
  // view matrix.
  Matrix4x4f cameraToWorld;
  QuaternionToMatrix(Quaternionf(0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f)), cameraToWorld);
  cameraToWorld.SetPosition(eye);
  ParticleRenderView view;
  InvertMatrix4x4Full(cameraToWorld, view.worldToCamera);
  SetParticleSizeClamp(view, ParticleRenderSettings(), false, 200.0f, 100.0f);
  return view;
}
}  // namespace

TEST(ParticleGeometryTests, SizeOneBillboardSpansHalfAUnitAlongTheCameraAxesFromTopLeft) {
  struct Case {
    Vector3f eye;
    float yaw;
  };
  // With the unturned camera at the origin, camera axes and world axes coincide, so only the moved
  // and turned second case can tell them apart.
  const Case cases[] = {{Vector3f(0, 0, 0), 0.0f}, {Vector3f(3, 1, -2), 1.1f}};
  for (const Case& c : cases) {
    const ParticleRenderView view = CameraView(c.eye, c.yaw);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(view.worldToCamera, cameraToWorld);
    const Vector3f right = cameraToWorld.GetAxisX(), up = cameraToWorld.GetAxisY(), back = cameraToWorld.GetAxisZ();
    // The camera looks along its negative z axis, so z = -5 in camera space is five units in front
    // of it.
    const Vector3f centre = cameraToWorld.MultiplyPoint3(Vector3f(0.2f, -0.1f, -5.0f));
    OneParticle one(centre);
    const std::vector<ParticleVertex> v = one.Generate(view, ParticleRenderSettings());
    ExpectNear(v[0].position, centre - right * 0.5f + up * 0.5f, "top-left");
    ExpectNear(v[1].position, centre + right * 0.5f + up * 0.5f, "top-right");
    ExpectNear(v[2].position, centre + right * 0.5f - up * 0.5f, "bottom-right");
    ExpectNear(v[3].position, centre - right * 0.5f - up * 0.5f, "bottom-left");
    // v grows upwards: the top-left vertex has (0, 1) and the bottom-left (0, 0). Without frame
    // positions the tangent's first two components repeat these UVs and the blend in its third is
    // 0.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(v[k].uv[0], uv[k][0]);
      EXPECT_EQ(v[k].uv[1], uv[k][1]);
      EXPECT_EQ(v[k].tangent[0], uv[k][0]);
      EXPECT_EQ(v[k].tangent[1], uv[k][1]);
      EXPECT_EQ(v[k].tangent[2], 0.0f);
      EXPECT_EQ(v[k].tangent[3], 0.0f);
      ExpectNear(v[k].normal, back, "flat normal towards the viewer");
      EXPECT_EQ(v[k].color.a, 255);
    }
  }
}

TEST(ParticleGeometryTests, BillboardCornersFollowRotationPivotAndAlignment) {
  // Offsets of vertex 0 and vertex 1 from the centre, in world space.
  struct Case {
    const char* name;
    float rotation;
    Vector3f pivot;
    int32_t alignment;
    float yaw;
    Vector3f o0, o1;
  };
  const float s = std::sin(1.1f) * 0.5f, c = std::cos(1.1f) * 0.5f;
  // With size 1 the unrotated vertex 0 sits at (-0.5, 0.5). A quarter turn takes it to (0.5, 0.5),
  // so positive angles turn clockwise on screen. Pivot x is added and pivot y subtracted: (-0.5 +
  // 1, 0.5 - 2) = (0.5, -1.5). With the camera turned by 1.1 its right axis is (cos 1.1, 0, -sin
  // 1.1), which gives c and s their signs.
  const Case cases[] = {
      {"quarter turn", 1.5707964f, Vector3f(0, 0, 0), kParticleAlignView, 0.0f, Vector3f(0.5f, 0.5f, 0),
       Vector3f(0.5f, -0.5f, 0)},
      {"pivot", 0.0f, Vector3f(1, 2, 0), kParticleAlignView, 0.0f, Vector3f(0.5f, -1.5f, 0), Vector3f(1.5f, -1.5f, 0)},
      // World alignment ignores the camera's turn; view alignment follows it.
      {"world", 0.0f, Vector3f(0, 0, 0), kParticleAlignWorld, 1.1f, Vector3f(-0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)},
      {"view turned", 0.0f, Vector3f(0, 0, 0), kParticleAlignView, 1.1f, Vector3f(-c, 0.5f, s), Vector3f(c, 0.5f, -s)},
  };
  for (const Case& k : cases) {
    const Vector3f centre(0, 0, -5);
    OneParticle one(centre);
    one.particles.rotation[2][0] = k.rotation;
    ParticleRenderSettings settings;
    settings.pivot = k.pivot;
    settings.renderAlignment = k.alignment;
    const std::vector<ParticleVertex> v = one.Generate(CameraView(Vector3f(0, 0, 0), k.yaw), settings);
    ExpectNear(v[0].position - centre, k.o0, k.name);
    ExpectNear(v[1].position - centre, k.o1, k.name);
  }
}

TEST(ParticleGeometryTests, NormalDirectionZeroPointsOutOfTheCorners) {
  OneParticle one(Vector3f(0, 0, -5));
  ParticleRenderSettings settings;
  settings.normalDirection = 0.0f;
  const std::vector<ParticleVertex> v = one.Generate(CameraView(Vector3f(0, 0, 0), 0.0f), settings);
  // k comes to 0.5, so the expected normal (-0.5, 0.5, 0) is about 0.707 long, not unit length,
  // and has no part towards the viewer.
  const float k = 0.70710677f * 0.70710677f;  // the corner factor times the unit corner direction
  ExpectNear(v[0].normal, Vector3f(-k, k, 0), "vertex 0");
  ExpectNear(v[2].normal, Vector3f(k, -k, 0), "vertex 2");
}

TEST(ParticleGeometryTests, HorizontalAndVerticalQuadsHaveTheirCornersAtHalfTheSize) {
  for (uint16_t mode : {uint16_t(kParticleRenderHorizontalBillboard), uint16_t(kParticleRenderVerticalBillboard)}) {
    const Vector3f centre(1, 2, -6);
    OneParticle one(centre);
    ParticleRenderSettings settings;
    settings.renderMode = mode;
    const std::vector<ParticleVertex> v = one.Generate(CameraView(Vector3f(0, 3, 0), 0.4f), settings);
    // Here half the size is the distance from centre to corner, not half a side. A size of 1
    // therefore gives a diagonal of 1 and a side of 0.7071, where the camera-facing billboard has
    // a side of 1.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(Magnitude(v[k].position - centre), 0.5f, kEps) << mode;
    EXPECT_NEAR(Magnitude(v[1].position - v[0].position), 0.70710677f, kEps) << mode;
    if (mode == kParticleRenderHorizontalBillboard) {
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k].position.y, centre.y, kEps) << "lies in the x-z plane";
    } else {
      // Upright: two corners above the centre and two below, all at the centre's distance from the y axis line.
      int above = 0;
      // Only the split of the heights is checked here, not which way the upright quad faces.
      for (int k = 0; k < 4; ++k) above += v[k].position.y > centre.y ? 1 : 0;
      EXPECT_EQ(above, 2);
    }
  }
}

TEST(ParticleGeometryTests, SizeClampFollowsTheViewWidthAtTheParticlesDepth) {
  // Far plane 100 wide 200: the view is twice the depth wide.
  struct Case {
    float minSize, maxSize, size, depth, drawnSide;
  };
  const Case cases[] = {
      {0.1f, 0.5f, 0.01f, 10.0f, 2.0f},   // raised to a tenth of a 20-unit view
      {0.1f, 0.5f, 0.01f, -10.0f, 0.0f},  // behind the camera: collapses
      {0.0f, 0.5f, 100.0f, 5.0f, 5.0f},   // held to half of a 10-unit view
      {0.0f, 0.5f, 1.0f, 5.0f, 1.0f},     // within the limits
  };
  for (const Case& c : cases) {
    // Negating the depth places the particle along the viewing direction, so the case with depth
    // -10 ends up at z = +10, behind the camera.
    OneParticle one(Vector3f(0, 0, -c.depth), c.size);
    ParticleRenderSettings settings;
    settings.minParticleSize = c.minSize;
    settings.maxParticleSize = c.maxSize;
    ParticleRenderView view = CameraView(Vector3f(0, 0, 0), 0.0f);
    // Replaces the limits that CameraView derived from default settings with those of this case.
    SetParticleSizeClamp(view, settings, false, 200.0f, 100.0f);
    const std::vector<ParticleVertex> v = one.Generate(view, settings);
    // The camera is not turned, so the top edge runs along world x and this difference is the
    // drawn side, sign included.
    EXPECT_NEAR(v[1].position.x - v[0].position.x, c.drawnSide, 1e-4f) << c.size << " at " << c.depth;
  }
  // An orthographic camera 8 wide: the limits are fractions of that width at every depth.
  OneParticle one(Vector3f(0, 0, -50), 100.0f);
  ParticleRenderSettings settings;
  ParticleRenderView view = CameraView(Vector3f(0, 0, 0), 0.0f);
  // With the orthographic flag set, the width of 8 applies directly and the depth of 50 plays no
  // part. The default maximum of half the view holds size 100 to 4.
  SetParticleSizeClamp(view, settings, true, 8.0f, 100.0f);
  EXPECT_NEAR(one.Generate(view, settings)[1].position.x - one.Generate(view, settings)[0].position.x, 4.0f, 1e-4f);
}

TEST(ParticleGeometryTests, SheetFramesSpanTheirTilesAndTheNextFrameDoesNotWrap) {
  struct Case {
    int tilesX, tilesY;
    float position;
    float u0, v0, nextU0, nextV0, du, dv, blend;
  };
  // The position is scaled by the number of tiles. 0.3 of 4 x 2 tiles is 2.4: frame 2, blended 0.4
  // towards frame 3. Rows count from the top while v grows upwards, so row 0 of two starts at v =
  // 0.5. 0.9 of 2 x 2 tiles is 3.6: frame 3, and the next is frame 4 in a third row at v = -0.5,
  // not frame 0 at (0, 0.5).
  const Case cases[] = {
      {4, 2, 0.3f, 0.5f, 0.5f, 0.75f, 0.5f, 0.25f, 0.5f, 0.4f},
      {2, 2, 0.9f, 0.5f, 0.0f, 0.0f, -0.5f, 0.5f, 0.5f, 0.6f},
  };
  for (const Case& c : cases) {
    OneParticle one(Vector3f(0, 0, -5));
    ParticleRenderView view = CameraView(Vector3f(0, 0, 0), 0.0f);
    view.tilesX = c.tilesX;
    view.tilesY = c.tilesY;
    const std::vector<ParticleVertex> v = one.Generate(view, ParticleRenderSettings(), &c.position);
    // Vertex 3 is the bottom-left corner, vertex 1 the top-right one.
    EXPECT_NEAR(v[3].uv[0], c.u0, kEps);
    EXPECT_NEAR(v[3].uv[1], c.v0, kEps);
    EXPECT_NEAR(v[1].uv[0], c.u0 + c.du, kEps);
    EXPECT_NEAR(v[1].uv[1], c.v0 + c.dv, kEps);
    // The tangent carries the next frame's UVs in its first two components and the blend weight in
    // the third.
    EXPECT_NEAR(v[3].tangent[0], c.nextU0, kEps);
    EXPECT_NEAR(v[3].tangent[1], c.nextV0, kEps);
    EXPECT_NEAR(v[1].tangent[0], c.nextU0 + c.du, kEps);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(v[k].tangent[2], c.blend, 1e-4f);
  }
}

TEST(ParticleGeometryTests, StretchedQuadRunsFromTheHeadBackAlongTheVelocity) {
  ParticleRenderSettings settings;
  settings.renderMode = kParticleRenderStretch;
  {
    // At rest with no velocity scale: head and tail coincide.
    OneParticle one(Vector3f(0, 0, -5));
    const std::vector<ParticleVertex> v = one.Generate(CameraView(Vector3f(0, 0, 0), 0.0f), settings);
    // Vertices 0 and 3 form the head edge, 1 and 2 the tail edge. At rest the two edges fall
    // together and the quad has no area.
    ExpectNear(v[1].position, v[0].position, "tail on head");
    ExpectNear(v[2].position, v[3].position, "tail on head");
  }
  {
    // Moving right at speed 3: the tail lies two sizes behind, the side is half a size wide.
    OneParticle one(Vector3f(0, 0, -5));
    one.particles.velocity[0] = Vector3f(3, 0, 0);
    const std::vector<ParticleVertex> v = one.Generate(CameraView(Vector3f(0, 0, 0), 0.0f), settings);
    // The tail distance is two sizes although the speed is 3, since the default settings add no
    // length for speed.
    EXPECT_NEAR(v[1].position.x - v[0].position.x, -2.0f, kEps);
    // The head edge measures one size from end to end; the absolute value leaves open which end is
    // on top.
    EXPECT_NEAR(std::fabs(v[0].position.y - v[3].position.y), 1.0f, kEps);
    // The head sits on the particle's position, so the quad extends behind it and is not centred
    // on it.
    EXPECT_NEAR(v[0].position.x, 0.0f, kEps);
  }
}

TEST(ParticleGeometryTests, UniformRotationIsDetectedOnTheAxesInUse) {
  ParticleStorage particles;
  particles.Resize(3);
  for (size_t i = 0; i < 3; ++i) {
    particles.position[i] = Vector3f(float(i), 0, -5);
    particles.size[i] = 1.0f;
    particles.rotation[2][i] = 0.5f;
  }
  ParticleRenderView view;
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  EXPECT_TRUE(view.uniformRotation);
  // One deviating particle is enough to clear the flag. Completing the same view again recomputes
  // it, in both directions.
  particles.rotation[2][2] = 1.0f;
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  EXPECT_FALSE(view.uniformRotation);
  // Makes z uniform again, so that the checks below depend on the x and y axes alone.
  particles.rotation[2][2] = 0.5f;
  particles.Enable3DRotation();
  // Uniform means equal between particles, not between axes: x and y hold 0.25 while z holds 0.5.
  for (size_t i = 0; i < 3; ++i) particles.rotation[0][i] = particles.rotation[1][i] = 0.25f;
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  EXPECT_TRUE(view.uniformRotation);
  particles.rotation[0][1] = 1.0f;
  CompleteParticleRenderView(view, ParticleRenderSettings(), particles);
  EXPECT_FALSE(view.uniformRotation);
}

TEST(ParticleGeometryTests, QuadIndicesAndRunsOfAtMost16384Quads) {
  uint16_t indices[12];
  WriteQuadIndexPattern(indices, 2);
  // Quad q uses 4q + {0, 1, 2, 0, 2, 3}, two triangles sharing the diagonal from vertex 0 to
  // vertex 2.
  const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(indices[i], expected[i]);

  DynamicVBOSubDraw draws[3];
  // 16384 quads have 65536 vertices, exactly what 16-bit indices can address. 20000 quads thus
  // split into 16384 and 3616.
  ASSERT_EQ(CountParticleQuadRuns(20000), 2u);
  ASSERT_EQ(WriteParticleQuadSubDraws(20000, 64, draws), 2u);
  EXPECT_EQ(draws[0].stride, 52u);
  EXPECT_EQ(draws[0].firstVertexByte, 64u);
  EXPECT_EQ(draws[0].vertexCount, 65536u);
  EXPECT_EQ(draws[0].firstIndex, 0u);
  EXPECT_EQ(draws[0].indexCount, 98304u);
  // The second run starts 65536 vertices of 52 bytes after the first, on top of the base offset of
  // 64.
  EXPECT_EQ(draws[1].firstVertexByte, 64u + 3407872u);
  EXPECT_EQ(draws[1].vertexCount, 14464u);
  // The index range starts at 0 again because the run is moved by its vertex byte offset, which
  // lets both runs share one index pattern. Its 3616 quads need 4 vertices and 6 indices apiece.
  EXPECT_EQ(draws[1].firstIndex, 0u);
  EXPECT_EQ(draws[1].indexCount, 21696u);
  // An exactly full run must not be followed by an empty one, and zero quads produce no run.
  EXPECT_EQ(CountParticleQuadRuns(16384), 1u);
  EXPECT_EQ(WriteParticleQuadSubDraws(0, 0, draws), 0u);
}
