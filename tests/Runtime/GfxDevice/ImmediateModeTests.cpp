// Immediate geometry on the recording null device, over both write paths: dynamic-VBO
// chunks and the device's own vertex buffer.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector3f.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

namespace {

// Bytes per vertex: position 12, normal 12, colour 16 as four floats, and four texture units of 12
// each, 88 in all.
constexpr uint32_t kStride = 88;

// Reads the three floats at the start of a vertex, where the fixed layout keeps the position.
Vector3f Position(const uint8_t* v) { return Vector3f(ReadFloat(v, 0), ReadFloat(v, 4), ReadFloat(v, 8)); }

// The parameter goes to NullDeviceScope as its first argument: true takes the dynamic-VBO path,
// false the device's own vertex buffer. Each TEST_P therefore runs once per path and has to hold
// for both.
class ImmediateMode : public testing::TestWithParam<bool> {};

// Ends the test names with the path instead of an index, so a failure shows which path broke.
std::string WritePathName(const testing::TestParamInfo<bool>& path) { return path.param ? "DynamicVBO" : "OwnBuffer"; }

INSTANTIATE_TEST_SUITE_P(WritePaths, ImmediateMode, testing::Values(true, false), WritePathName);

}  // namespace

// A strip cut in two must repeat its last two vertices, or the triangles spanning the cut would be
// lost. The first batch holds 768 vertices, the second the remaining 232 plus the 2 repeated, 234.
// The repeat starts at the even vertex 766, so the alternating winding of the strip is kept.
TEST_P(ImmediateMode, LongTriangleStripContinuesAcrossTheBatchCut) {
  NullDeviceScope device(GetParam());
  device->BeginImmediateGeometry(kPrimitiveTriangleStrip);
  for (int i = 0; i < 1000; ++i) device->AddImmediateVertex(float(i), 0.0f, 0.0f);
  device->EndImmediateGeometry();

  const auto& draws = device->GetRecordedDraws();
  // The draw count is asserted, not just expected, because the lines below index both records.
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0].GetDrawnVertexCount(), 768u);
  ASSERT_EQ(draws[1].GetDrawnVertexCount(), 234u);
  EXPECT_EQ(draws[0].ranges[0].topology, kPrimitiveTriangleStrip);
  EXPECT_EQ(draws[1].ranges[0].topology, kPrimitiveTriangleStrip);
  EXPECT_EQ(draws[0].stride, kStride);
  EXPECT_FALSE(draws[0].outOfRange || draws[1].outOfRange);
  // The second batch starts with input vertices 766 and 767, then goes on with 768.
  EXPECT_EQ(Position(draws[1].GetDrawnVertex(0)).x, 766.0f);
  EXPECT_EQ(Position(draws[1].GetDrawnVertex(1)).x, 767.0f);
  EXPECT_EQ(Position(draws[1].GetDrawnVertex(2)).x, 768.0f);
  // The last vertex of the second batch is 766 + 233 = 999, the last one submitted.
  EXPECT_EQ(Position(draws[1].GetDrawnVertex(233)).x, 999.0f);
  EXPECT_EQ(Position(draws[0].GetDrawnVertex(767)).x, 767.0f);
}

TEST_P(ImmediateMode, VerticesOutsideAPrimitiveAndASecondBeginAreIgnored) {
  NullDeviceScope device(GetParam());
  // The 9s mark vertices added while no primitive is open; none of them may reach the draw.
  device->AddImmediateVertex(9.0f, 9.0f, 9.0f);
  device->BeginImmediateGeometry(kPrimitiveTriangles);
  device->AddImmediateVertex(1.0f, 0.0f, 0.0f);
  device->BeginImmediateGeometry(kPrimitiveLines);  // ignored: the triangles stay open
  device->AddImmediateVertex(2.0f, 0.0f, 0.0f);
  device->AddImmediateVertex(3.0f, 0.0f, 0.0f);
  device->EndImmediateGeometry();
  device->AddImmediateVertex(9.0f, 9.0f, 9.0f);
  // Nothing is open here any more, so this second end must not record another draw.
  device->EndImmediateGeometry();
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].ranges[0].topology, kPrimitiveTriangles);
  // Exactly three vertices means that the one added before the ignored begin was kept and the two
  // after it joined the same triangle.
  ASSERT_EQ(draws[0].GetDrawnVertexCount(), 3u);
  EXPECT_EQ(Position(draws[0].GetDrawnVertex(0)).x, 1.0f);
  EXPECT_EQ(Position(draws[0].GetDrawnVertex(2)).x, 3.0f);
}

// Two vertices cannot make a triangle, and the expected result is no draw record at all, not a
// record with an empty range.
TEST_P(ImmediateMode, IncompletePrimitiveDrawsNothing) {
  NullDeviceScope device(GetParam());
  device->BeginImmediateGeometry(kPrimitiveTriangles);
  device->AddImmediateVertex(0.0f, 0.0f, 0.0f);
  device->AddImmediateVertex(1.0f, 0.0f, 0.0f);
  device->EndImmediateGeometry();
  EXPECT_TRUE(device->GetRecordedDraws().empty());
}

TEST_P(ImmediateMode, QuadsWithoutNativeSupportDrawAsIndexedTriangles) {
  NullDeviceScope device(GetParam());
  device->BeginImmediateGeometry(kPrimitiveQuads);
  // Five quads give 5 * 4 = 20 vertices and, at two triangles each, 5 * 6 = 30 indices.
  for (int q = 0; q < 5; ++q) {
    device->AddImmediateVertex(float(q), 0.0f, 0.0f);
    device->AddImmediateVertex(float(q), 1.0f, 0.0f);
    device->AddImmediateVertex(float(q) + 1, 1.0f, 0.0f);
    device->AddImmediateVertex(float(q) + 1, 0.0f, 0.0f);
  }
  device->EndImmediateGeometry();
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const NullDrawRecord& d = draws[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.ranges[0].topology, kPrimitiveTriangles);
  EXPECT_EQ(d.ranges[0].indexCount, 30u);
  EXPECT_EQ(d.ranges[0].vertexCount, 20u);
  // The dynamic buffer splits quad k as (4k, 4k+1, 4k+2), (4k, 4k+2, 4k+3); the immediate
  // geometry's own index buffer keeps its rotated order.
  const uint16_t dynamicOrder[6] = {0, 1, 2, 0, 2, 3};
  // Both orders describe the same two triangles with the same winding: (1, 2, 0) is (0, 1, 2)
  // rotated, and (2, 3, 0) is (0, 2, 3) rotated.
  const uint16_t ownOrder[6] = {1, 2, 0, 2, 3, 0};
  const uint16_t* firstQuad = GetParam() ? dynamicOrder : ownOrder;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.indices[i], firstQuad[i]);
    // Index 24 begins the fifth quad, whose vertices start at 4 * 4 = 16, so this checks that the
    // pattern advances by four vertices per quad.
    EXPECT_EQ(uint32_t(d.indices[24 + i]), firstQuad[i] + 16u);
  }
}

TEST_P(ImmediateMode, QuadsStayQuadsOnADeviceWithNativeQuads) {
  // With native quads the eight vertices go out as they are, without an index buffer or a split
  // into triangles.
  NullDeviceScope device(GetParam(), /*nativeQuads=*/true);
  device->BeginImmediateGeometry(kPrimitiveQuads);
  for (int i = 0; i < 8; ++i) device->AddImmediateVertex(float(i), 0.0f, 0.0f);
  device->EndImmediateGeometry();
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_FALSE(draws[0].indexed);
  EXPECT_EQ(draws[0].ranges[0].topology, kPrimitiveQuads);
  EXPECT_EQ(draws[0].GetDrawnVertexCount(), 8u);
}

// A vertex takes the attributes current at the moment it is added. The first must keep the
// defaults although the normal and colour change right after it, and the second must see every
// change made in between.
TEST_P(ImmediateMode, VerticesCarryTheCurrentAttributesInTheFixedLayout) {
  NullDeviceScope device(GetParam());
  device->BeginImmediateGeometry(kPrimitivePoints);
  device->AddImmediateVertex(1.0f, 2.0f, 3.0f);  // fresh attributes: white, zero normal
  device->SetImmediateNormal(0.0f, 1.0f, 0.0f);
  device->SetImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
  device->SetImmediateTexCoordAllUnits(7.0f, 8.0f, 9.0f);
  // This has to follow the call for all units, which would otherwise overwrite unit 2 with 7, 8,
  // 9.
  device->SetImmediateTexCoord(2, 4.0f, 5.0f, 6.0f);
  // Units run from 0 to 3. A fifth would start at 40 + 4 * 12 = 88, the first byte past the
  // vertex.
  device->SetImmediateTexCoord(4, 1.0f, 1.0f, 1.0f);  // no such unit
  device->AddImmediateVertex(4.0f, 5.0f, 6.0f);
  device->EndImmediateGeometry();
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const NullDrawRecord& d = draws[0];
  ASSERT_EQ(d.GetDrawnVertexCount(), 2u);
  const uint8_t* first = d.GetDrawnVertex(0);
  EXPECT_EQ(ReadFloat(first, 24), 1.0f);  // colour
  EXPECT_EQ(ReadFloat(first, 36), 1.0f);
  EXPECT_EQ(ReadFloat(first, 16), 0.0f);  // normal y
  const uint8_t* v = d.GetDrawnVertex(1);
  EXPECT_EQ(Position(v).z, 6.0f);
  EXPECT_EQ(ReadFloat(v, 16), 1.0f);
  EXPECT_EQ(ReadFloat(v, 28), 0.5f);
  EXPECT_EQ(ReadFloat(v, 40), 7.0f);  // unit 0
  EXPECT_EQ(ReadFloat(v, 64), 4.0f);  // unit 2
  // Unit 3 starts at 40 + 3 * 12 = 76 and its z is 8 bytes further on; the 9 still comes from the
  // call for all units.
  EXPECT_EQ(ReadFloat(v, 84), 9.0f);  // unit 3 z

  const VertexChannelLayout& layout = d.layout;
  EXPECT_EQ(layout.channels[kShaderChannelNormal].offset, 12);
  EXPECT_EQ(layout.channels[kShaderChannelColor].offset, 24);
  EXPECT_EQ(layout.channels[kShaderChannelColor].dimension, 4);
  EXPECT_EQ(layout.channels[kShaderChannelTexCoord3].offset, 76);
  // The 88 bytes have no room for a tangent, so the layout must not declare one.
  EXPECT_FALSE(layout.channels[kShaderChannelTangent].IsValid());
  EXPECT_EQ(d.assignment.GetChannel(kVertexInputPosition), kShaderChannelVertex);
  EXPECT_EQ(d.assignment.GetChannel(kVertexInputColor), kShaderChannelColor);
  EXPECT_EQ(d.assignment.GetChannel(kVertexInputNormal), kShaderChannelNormal);
  EXPECT_EQ(d.assignment.GetChannel(kVertexInputTexCoord0 + 3), kShaderChannelTexCoord3);
}

// With fixed slots, the default assignment puts position, normal and colour at inputs 12, 13 and
// 14, and the fourth texture unit at 18.
TEST(ImmediateModeSetup, FixedInputSlotsMoveTheDefaultAssignment) {
  NullDeviceScope device(true, false, /*fixedSlots=*/true);
  device->BeginImmediateGeometry(kPrimitivePoints);
  device->AddImmediateVertex(0.0f, 0.0f, 0.0f);
  device->EndImmediateGeometry();
  const VertexInputAssignment& a = device->GetRecordedDraws()[0].assignment;
  EXPECT_EQ(a.GetChannel(12), kShaderChannelVertex);
  EXPECT_EQ(a.GetChannel(13), kShaderChannelNormal);
  EXPECT_EQ(a.GetChannel(14), kShaderChannelColor);
  EXPECT_EQ(a.GetChannel(18), kShaderChannelTexCoord3);
  // The ordinary position input has to be empty, which shows that the channel was moved and not
  // bound twice.
  EXPECT_EQ(a.GetChannel(kVertexInputPosition), kShaderChannelNone);
}

TEST(ImmediateModeSetup, GivenAssignmentLimitsTheDeclaredChannels) {
  NullDeviceScope device;
  // An assignment passed to the begin call replaces the default one, so only position and colour
  // may be declared for the draw.
  VertexInputAssignment a;
  a.Assign(kVertexInputPosition, kShaderChannelVertex);
  a.Assign(kVertexInputColor, kShaderChannelColor);
  device->BeginImmediateGeometry(kPrimitivePoints, &a);
  device->AddImmediateVertex(0.0f, 0.0f, 0.0f);
  device->EndImmediateGeometry();
  const NullDrawRecord& d = device->GetRecordedDraws()[0];
  EXPECT_EQ(d.layout.GetChannelMask(), uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskColor));
  EXPECT_EQ(d.assignment, a);
  // The stride stays at the full 88 bytes: leaving channels out of the layout does not repack the
  // vertices.
  EXPECT_EQ(d.stride, kStride);
}

namespace {
// Triangles of a draw in world positions.
std::vector<std::array<Vector3f, 3>> Triangles(const NullDrawRecord& d) {
  std::vector<std::array<Vector3f, 3>> out;
  // Testing i + 2 against the count drops an incomplete last triple and, unlike subtracting 2 from
  // the unsigned count, cannot wrap around when nothing was drawn.
  for (uint32_t i = 0; i + 2 < d.GetDrawnVertexCount(); i += 3)
    out.push_back(
        {Position(d.GetDrawnVertex(i)), Position(d.GetDrawnVertex(i + 1)), Position(d.GetDrawnVertex(i + 2))});
  return out;
}
}  // namespace

// Corners are not shared between faces: 6 faces of 4 vertices make 24, and 6 indices per face make
// 36.
TEST(ImmediateShapes, CubeIsSixOutwardFacingQuads) {
  NullDeviceScope device;
  const Vector3f centre(1.0f, 2.0f, 3.0f);
  // The size is half the edge length, so 0.5 gives a unit cube. Its first corner is (1 + 0.5, 2 -
  // 0.5, 3 - 0.5) = (1.5, 1.5, 2.5).
  device->DrawImmediateShape(kImmediateShapeCube, centre.x, centre.y, centre.z, 0.5f);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const NullDrawRecord& d = draws[0];
  EXPECT_EQ(d.ranges[0].vertexCount, 24u);
  EXPECT_EQ(d.ranges[0].indexCount, 36u);
  // The first face is z - s, starting at (x + s, y - s, z - s).
  const uint8_t* buffer0 = d.GetDrawnVertex(0);  // index 0 of the first quad
  EXPECT_EQ(Position(buffer0), Vector3f(1.5f, 1.5f, 2.5f));
  EXPECT_EQ(ReadFloat(buffer0, 12), 0.0f);
  for (const auto& t : Triangles(d)) {
    // The cross product follows the winding and `mid` points from the centre to the triangle, so a
    // positive dot product means that the triangle faces outwards. Only the sign counts, hence no
    // normalizing.
    Vector3f normal = Cross(t[1] - t[0], t[2] - t[0]);
    Vector3f mid = (t[0] + t[1] + t[2]) / 3.0f - centre;
    EXPECT_GT(Dot(normal, mid), 0.0f);
  }
}

// Twelve pentagons of three triangles each make 12 * 3 * 3 = 108 vertices, drawn as a plain
// triangle list.
TEST(ImmediateShapes, SphereIsADodecahedronAroundTheRadius) {
  NullDeviceScope device;
  const Vector3f centre(-1.0f, 0.5f, 2.0f);
  const float size = 2.0f;
  device->DrawImmediateShape(kImmediateShapeSphere, centre.x, centre.y, centre.z, size);
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const NullDrawRecord& d = draws[0];
  EXPECT_EQ(d.ranges[0].topology, kPrimitiveTriangles);
  ASSERT_EQ(d.GetDrawnVertexCount(), 108u);
  // In a regular dodecahedron the corners lie 1.258408 times as far from the centre as the faces
  // do. With size 2 that is about 2.5168, so the corners stand outside the sphere that the faces
  // touch.
  for (uint32_t i = 0; i < 108; ++i)
    EXPECT_NEAR(Magnitude(Position(d.GetDrawnVertex(i)) - centre), 1.258408f * size, 1e-4f);
  auto triangles = Triangles(d);
  for (const auto& t : triangles) {
    // The normal must have unit length for the dot product to be a distance. A reversed winding
    // would give -size, so this also checks that the faces point outwards.
    Vector3f normal = Normalize(Cross(t[1] - t[0], t[2] - t[0]));
    // Each face touches the sphere of radius `size`: its plane lies at that distance.
    EXPECT_NEAR(Dot(normal, t[0] - centre), size, 1e-3f);
  }
  // Three triangles per pentagon share its plane: twelve distinct faces.
  std::vector<Vector3f> planes;
  for (const auto& t : triangles) {
    Vector3f n = Normalize(Cross(t[1] - t[0], t[2] - t[0]));
    bool seen = false;
    // Neighbouring faces of a dodecahedron have normals with a dot product of about 0.447, so a
    // limit of 0.999 absorbs rounding without merging two faces.
    for (const Vector3f& p : planes) seen = seen || Dot(p, n) > 0.999f;
    if (!seen) planes.push_back(n);
  }
  EXPECT_EQ(planes.size(), 12u);
}

TEST(ImmediateShapes, UnknownShapeIsReportedAndDrawsNothing) {
  NullDeviceScope device;
  // The capture has to exist before the draw call, which is what logs the message.
  LogCapture capture;
  device->DrawImmediateShape(7, 0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(capture.Contains("Unknown ImmediateShape"));
  EXPECT_TRUE(device->GetRecordedDraws().empty());
}
