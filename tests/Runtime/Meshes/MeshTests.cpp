/*
 * Exercises Mesh from creation to destruction against a null graphics device, so results are read
 * back from the mesh's own memory rather than drawn. The tests change a mesh through its setters
 * and read the outcome through getters, state flags and captured log lines. A refused call is
 * checked by the data it must leave untouched as well as by its message. The copy tests start from
 * a destination that differs from the source, so that leftovers would show. Apart from the
 * destruction test, meshes are left for the fixture's TearDown, which destroys all objects.
 */
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Objects/PlayMode.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// A renderer stand-in that counts the mesh's bounds and deletion events.
struct CountingUser final : MeshUser {
  // Counts rather than flags, so that a test can tell one notification from a repeated one.
  int bounds = 0, deleted = 0;
  void OnMeshBoundsChanged(Mesh&) override { ++bounds; }
  void OnMeshDestroyed(Mesh&) override { ++deleted; }
};

}  // namespace

TEST_F(MeshTest, NewMeshIsReadableWithOneEmptySubmeshAndDirtyData) {
  Mesh* mesh = NewMesh();
  EXPECT_EQ(mesh->GetClassID(), 43);
  EXPECT_TRUE(mesh->GetIsReadable());
  EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
  // The whole state word is compared, not masked, so a new mesh that carried a further flag would
  // fail here as well.
  EXPECT_EQ(mesh->GetStateFlags(), Mesh::kVerticesDirty | Mesh::kIndicesDirty);
  EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

// Pins both edges of the vertex count: 65536 is refused and leaves the mesh at 0 vertices, while
// 65535 is accepted. The lower edge depends on the triangles, because the vertex array may not
// shrink below what the stored indices refer to.
TEST_F(MeshTest, VertexCountLimitsAndTheTooSmallCheck) {
  Mesh* mesh = NewMesh();
  std::vector<Vector3f> many(65536, Vector3f(1, 2, 3));
  {
    LogCapture log;
    mesh->SetVertices(many.data(), 65536);
    EXPECT_TRUE(LogHas(log, "Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
  }
  mesh->SetVertices(many.data(), 65535);
  EXPECT_EQ(mesh->GetVertexCount(), 65535u);

  Mesh* small = MeshWithVertices(4);
  // The highest index is 3, so the mesh needs at least 4 vertices: the call with 3 is refused and
  // the count stays 4, and the call with 4 goes through.
  const int32_t triangle[3] = {1, 2, 3};
  ASSERT_TRUE(small->SetTriangles(triangle, 3, 0));
  LogCapture log;
  small->SetVertices(many.data(), 3);
  EXPECT_TRUE(LogHas(log, "Mesh.vertices is too small."));
  EXPECT_EQ(small->GetVertexCount(), 4u);
  small->SetVertices(many.data(), 4);
  EXPECT_EQ(small->GetVertexCount(), 4u);
  // The single line is the refusal above. Replacing the vertices by the same number must log
  // nothing.
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(MeshTest, BoundsChangeOnlyWithTheVertexCount) {
  Mesh* mesh = MeshWithVertices(3);  // positions (0,0,0) (1,2,3) (2,4,6)
  // The points span (0,0,0) to (2,4,6), which gives the centre (1,2,3) and, as half the size, the
  // extent (1,2,3).
  EXPECT_EQ(mesh->GetBounds().GetCenter().y, 2.0f);
  EXPECT_EQ(mesh->GetBounds().GetExtent().z, 3.0f);
  // Every new point has y = 10, so recomputed bounds would have their centre at y = 10. The 2
  // expected below proves that the old bounds were kept.
  const Vector3f moved[3] = {{10, 10, 10}, {12, 10, 10}, {14, 10, 10}};
  mesh->SetVertices(moved, 3);
  EXPECT_EQ(mesh->GetBounds().GetCenter().y, 2.0f);  // same count: bounds kept
  const Vector3f four[4] = {{10, 10, 10}, {12, 10, 10}, {14, 10, 10}, {16, 10, 10}};
  CountingUser user;
  // The user is linked after the earlier vertex changes, so its count covers just the next call.
  // That call goes from 3 to 4 vertices and x runs from 10 to 16, hence the centre at 13 and one
  // notification.
  mesh->GetMeshUsers().push_back(user.m_MeshUserNode);
  mesh->SetVertices(four, 4);
  EXPECT_EQ(mesh->GetBounds().GetCenter().x, 13.0f);
  EXPECT_EQ(user.bounds, 1);
}

// Growing from 4 to 6 vertices keeps the channels that exist and the values of the old vertices.
// The two added vertices get opaque white as their colour, and zero as their texture coordinate.
TEST_F(MeshTest, GrowingAColouredMeshFillsWhiteAndZeros) {
  Mesh* mesh = MeshWithVertices(4);
  const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  mesh->SetColors32(red, 4);
  const Vector2f uv[4] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  mesh->SetUVs2D(0, uv, 4);
  std::vector<Vector3f> six(6, Vector3f(1, 1, 1));
  mesh->SetVertices(six.data(), 6);
  std::vector<ColorRGBA32> colors(6);
  mesh->GetColors32(colors.data());
  EXPECT_EQ(colors[3], ColorRGBA32(255, 0, 0, 255));
  EXPECT_EQ(colors[4], ColorRGBA32(255, 255, 255, 255));
  EXPECT_EQ(colors[5], ColorRGBA32(255, 255, 255, 255));
  // Two floats per vertex, so vertex v starts at 2v: element 6 belongs to vertex 3, the last old
  // one, while 8 and 11 are the first float of vertex 4 and the second of vertex 5.
  std::vector<float> uvs(12);
  mesh->GetUVs(0, uvs.data(), 2);
  EXPECT_EQ(uvs[6], 1.0f);
  EXPECT_EQ(uvs[8], 0.0f);
  EXPECT_EQ(uvs[11], 0.0f);
}

TEST_F(MeshTest, ChannelSettersCheckLengthsAndRemoveOnEmptyInput) {
  Mesh* mesh = MeshWithVertices(3);
  const Vector3f normals[2] = {{0, 0, 1}, {0, 0, 1}};
  const Vector4f tangents[2] = {{1, 0, 0, 1}, {1, 0, 0, 1}};
  const ColorRGBA32 colors[2] = {{1, 2, 3, 4}, {1, 2, 3, 4}};
  // Eight floats cover the largest refused case below, two vertices of four components. SetUVs
  // takes the component count before the vertex count.
  const float uv[8] = {0};
  // The setters have different signatures, so each case wraps its call in a closure. The name is
  // the part of the expected message that varies, and it also labels a failure.
  struct Case {
    const char* name;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"normals", [&] { mesh->SetNormals(normals, 2); }}, {"tangents", [&] { mesh->SetTangents(tangents, 2); }},
      {"colors", [&] { mesh->SetColors32(colors, 2); }},  {"uv", [&] { mesh->SetUVs(0, uv, 2, 2); }},
      {"uv2", [&] { mesh->SetUVs(1, uv, 2, 2); }},        {"uv4", [&] { mesh->SetUVs(3, uv, 4, 2); }},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps a message from an earlier setter from satisfying this
    // one's check.
    LogCapture log;
    c.set();
    // The mesh has 3 vertices and each setter offers 2, so no channel may appear: the mask still
    // holds positions alone.
    EXPECT_EQ(mesh->GetAvailableChannels(), kShaderChannelMaskVertex) << c.name;
    const std::string expected = std::string("Mesh.") + c.name + " is out of bounds.";
    EXPECT_TRUE(LogHas(log, expected.c_str())) << log.Text();
  }

  LogCapture quiet;
  // Both calls pass the right vertex count, 3, so what rules them out is the channel index 4 in
  // the first and the component count 5 in the second. Unlike a wrong length, these are ignored
  // without a message.
  mesh->SetUVs(4, uv, 2, 3);
  mesh->SetUVs(0, uv, 5, 3);
  EXPECT_TRUE(quiet.Lines().empty());
  EXPECT_EQ(mesh->GetAvailableChannels(), kShaderChannelMaskVertex);

  const Vector3f three[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  mesh->SetNormals(three, 3);
  EXPECT_TRUE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
  std::vector<Vector3f> back(3);
  mesh->GetNormals(back.data());
  EXPECT_EQ(back[1].y, 1.0f);
  // A count of zero is not treated as a wrong length: it takes the channel out of the vertex
  // layout.
  mesh->SetNormals(nullptr, 0);
  EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelNormal));
}

TEST_F(MeshTest, ColourSettersStoreTheirOwnFormatAndConvertOnRead) {
  Mesh* mesh = MeshWithVertices(2);
  // Reading as bytes rounds and clamps: 0.5 * 255 = 127.5 becomes 128, and 1.5 is held at 255.
  const ColorRGBAf floats[2] = {{0.5f, 1.5f, 0, 1}, {1, 1, 1, 0}};
  mesh->SetVertexChannelChecked(floats, 2);
  EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
  std::vector<ColorRGBA32> bytes(2);
  mesh->GetColors32(bytes.data());
  EXPECT_EQ(bytes[0], ColorRGBA32(128, 255, 0, 255));

  // Setting byte colours over float ones changes the format of the channel instead of converting
  // the input. On reading back as floats, 51 / 255 gives 0.2.
  const ColorRGBA32 packed[2] = {{0, 51, 255, 255}, {0, 0, 0, 0}};
  mesh->SetColors32(packed, 2);
  EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
  std::vector<ColorRGBAf> back(2);
  mesh->GetColors(back.data());
  EXPECT_FLOAT_EQ(back[0].g, 0.2f);
}

TEST_F(MeshTest, ColourLayoutFollowsTheDeviceOrderWhileReadsKeepTheUsualOne) {
  Mesh* mesh = MeshWithVertices(2);
  const ColorRGBA32 packed[2] = {{1, 2, 3, 4}, {250, 0, 128, 255}};
  mesh->SetColors32(packed, 2);
  mesh->SetColorLayout(true);
  EXPECT_EQ(mesh->GetStateFlags() & Mesh::kSwappedColors, Mesh::kSwappedColors);
  // This view is taken once and read again after later calls, so it counts on byte colours for the
  // same number of vertices being rewritten in place. It shows the stored order, whereas
  // GetColors32 and GetColors undo the swap.
  StrideIterator<ColorRGBA32> stored = mesh->GetVertexData().GetChannelIterator<ColorRGBA32>(kShaderChannelColor);
  EXPECT_EQ(stored[0], ColorRGBA32(4, 3, 2, 1));
  EXPECT_EQ(stored[1], ColorRGBA32(255, 128, 0, 250));
  std::vector<ColorRGBA32> bytes(2);
  mesh->GetColors32(bytes.data());
  EXPECT_EQ(bytes[1], packed[1]);
  std::vector<ColorRGBAf> floats(2);
  mesh->GetColors(floats.data());
  // Alpha was given as 4 and is now stored in the first byte. A read that ignored the swap would
  // return 1 / 255 here.
  EXPECT_FLOAT_EQ(floats[0].a, 4.0f / 255.0f);
  mesh->SetColorLayout(true);  // already in that order: untouched
  EXPECT_EQ(stored[0], ColorRGBA32(4, 3, 2, 1));
  // New colours arrive in the usual order; the layout is the usual one until asked again.
  mesh->SetColors32(packed, 2);
  EXPECT_FALSE(mesh->HasSwappedColors());
  mesh->SetColorLayout(true);
  mesh->SetColorLayout(false);
  // Swapping and swapping back must restore the bytes exactly: (1,2,3,4) to (4,3,2,1) and back
  // again.
  EXPECT_EQ(stored[0], packed[0]);
  // Float colours have no byte order: flagged, but stored and read as they are.
  const ColorRGBAf wide[2] = {{0.25f, 0.5f, 0.75f, 1}, {0, 0, 0, 0}};
  mesh->SetVertexChannelChecked(wide, 2);
  mesh->SetColorLayout(true);
  mesh->GetColors(floats.data());
  EXPECT_FLOAT_EQ(floats[0].r, 0.25f);
}

// Runs both variants of Clear on a mesh with data to lose: vertices, a triangle and a second
// submesh. Either way one submesh without indices remains. With keep set, the position channel
// stays in the layout although there are no vertices.
TEST_F(MeshTest, ClearLeavesOneEmptySubmeshAndOptionallyTheLayout) {
  for (bool keep : {true, false}) {
    Mesh* mesh = MeshWithVertices(3);
    const int32_t triangle[3] = {0, 1, 2};
    mesh->SetTriangles(triangle, 3, 0);
    mesh->SetSubMeshCount(2, false);
    mesh->Clear(keep);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMeshFull(0).indexCount, 0u);
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_EQ(mesh->GetAvailableChannels(), keep ? kShaderChannelMaskVertex : 0u) << keep;
  }
}

TEST_F(MeshTest, SkinCachesAnswerBoneQueries) {
  Mesh* mesh = MeshWithVertices(2);
  BoneInfluence skin[2];
  skin[0].boneIndex[0] = 0;
  skin[0].boneIndex[1] = 2;
  skin[0].boneIndex[2] = 5;
  skin[0].boneIndex[3] = 1;
  skin[0].weight[0] = 0.75f;
  skin[0].weight[1] = 0.25f;
  mesh->SetSkin(skin, 2);
  // The largest index in the skin is 5, so 6 is the smallest limit that passes. Index 5 sits in a
  // slot that the test gives no weight, yet it still counts.
  EXPECT_TRUE(mesh->AreBoneIndicesBelow(6));
  EXPECT_FALSE(mesh->AreBoneIndicesBelow(5));
  // The reduced forms keep the leading influences: the two-bone form holds bones 0 and 2, and the
  // one-bone form is a bare bone index per vertex. No form exists for three influences, so that
  // request yields null.
  auto* two = static_cast<const BoneInfluence2*>(mesh->GetSkinInfluences(2));
  EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
  EXPECT_EQ(two[0].boneIndex[1], 2);
  EXPECT_EQ(static_cast<const int32_t*>(mesh->GetSkinInfluences(1))[0], 0);
  EXPECT_EQ(mesh->GetSkinInfluences(3), nullptr);

  // A negative index fails whatever the limit is. Setting the skin again must also discard the
  // answer worked out for the previous one, or the query would still go by a maximum of 5.
  skin[1].boneIndex[2] = -1;
  mesh->SetSkin(skin, 2);
  EXPECT_FALSE(mesh->AreBoneIndicesBelow(1000));
  // With weights the mesh lays skinned data out in the split streams.
  mesh->SetNormals(std::vector<Vector3f>(2, Vector3f(0, 0, 1)).data(), 2);
  // The temporary vector lives until the end of the full expression, so the pointer into it is
  // valid for the length of the call and no longer.
  mesh->SetColors32(std::vector<ColorRGBA32>(2, ColorRGBA32(1, 1, 1, 1)).data(), 2);
  EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelColor).stream, 1);
}

TEST_F(MeshTest, DestructionTellsUsersAndReturnsThePoolIndex) {
  Mesh* mesh = MeshWithVertices(3);
  // The mesh has to be awake before it is destroyed, since that is when it gets the non-zero pool
  // index checked next.
  mesh->AwakeFromLoad(4);
  EXPECT_NE(mesh->GetMeshPoolIndex(), 0u);
  CountingUser user;
  mesh->GetMeshUsers().push_back(user.m_MeshUserNode);
  // The mesh is gone after this call, so the checks that follow look at the user alone. The user
  // must have been told once and unlinked, or its node would still point into a destroyed list.
  DestroyObject(mesh);
  EXPECT_EQ(user.deleted, 1);
  EXPECT_FALSE(user.m_MeshUserNode.IsInList());
}

namespace {

// Three vertices with every direction channel, colours, uv0 and a skin (the skinned split),
// and one triangle.
Mesh* DirectedMesh() {
  Mesh* mesh = NewTestObject<Mesh>();
  const Vector3f positions[3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  const Vector3f normals[3] = {{0, 0, 1}, {1, 0, 0}, {1e-6f, 0, 0}};  // the last too short to normalise
  // The first w is -1 and the others are 1, so a copy that reset the sign instead of carrying it
  // over would be noticed.
  const Vector4f tangents[3] = {{1, 0, 0, -1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const ColorRGBA32 colors[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  const Vector2f uv[3] = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
  BoneInfluence skin[3];
  // The weights come first and the bone indices second: each vertex hangs fully on bone 2.
  for (BoneInfluence& b : skin) b = BoneInfluence{{1, 0, 0, 0}, {2, 0, 0, 0}};
  mesh->SetSkin(skin, 3);  // first, so that the channels take the skin's streams
  mesh->SetVertices(positions, 3);
  mesh->SetNormals(normals, 3);
  mesh->SetTangents(tangents, 3);
  mesh->SetColors32(colors, 3);
  mesh->SetUVs2D(0, uv, 3);
  const int32_t triangle[3] = {0, 1, 2};
  mesh->SetTriangles(triangle, 3, 0);
  return mesh;
}

// Compares each component within an absolute 1e-5, because rotation and normalising leave rounding
// errors. The case name and the vertex number go into the failure text, as the callers loop over
// both.
void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what, int vertex) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what << " " << vertex;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what << " " << vertex;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what << " " << vertex;
}

}  // namespace

// Runs CopyTransformed with four matrices and works out the expected values beside it. Points take
// the full matrix, normals the inverse transpose of its 3x3 part, and tangents the matrix without
// translation. Normals and tangents are normalised afterwards.
TEST_F(MeshTest, CopyTransformedBakesPointsAndDirectionsIntoTheSourceLayout) {
  Matrix4x4f identity(Matrix4x4f::kInitIdentity), moved, stretched, turned;
  moved.SetTranslate(Vector3f(1, 2, 3));
  // Doubles x and then lowers y by 1, so the point (1,0,0) ends at (2,-1,0).
  stretched.SetScale(Vector3f(2, 1, 1));
  stretched.SetPosition(Vector3f(0, -1, 0));
  // The quaternion is a quarter turn about z. The point (1,0,0) turns to (0,1,0) and, moved by 5
  // along z, ends at (0,1,5).
  turned.SetTranslationRotation(Vector3f(0, 0, 5), Quaternionf(0, 0, 0.70710677f, 0.70710677f));
  const struct {
    const char* what;
    Matrix4x4f matrix;
  } cases[] = {{"identity", identity}, {"translation", moved}, {"non-uniform scale", stretched}, {"rotation", turned}};
  Mesh* source = DirectedMesh();
  // These repeat the normals in DirectedMesh and must be changed together with them, since the
  // expected directions are computed from this copy.
  const Vector3f sourceNormals[3] = {{0, 0, 1}, {1, 0, 0}, {1e-6f, 0, 0}};
  for (const auto& c : cases) {
    // The destination starts with another layout and count, which the copy replaces.
    Mesh* mesh = MeshWithVertices(5);
    mesh->SetVertexChannelChecked(std::vector<ColorRGBAf>(5, ColorRGBAf(1, 1, 1, 1)).data(), 5);
    mesh->CopyTransformed(*source, c.matrix);

    const VertexData& data = mesh->GetVertexData();
    ASSERT_EQ(mesh->GetVertexCount(), 3u) << c.what;
    EXPECT_EQ(data.GetChannels(), source->GetVertexData().GetChannels()) << c.what;
    EXPECT_EQ(data.GetDataSize(), source->GetVertexData().GetDataSize()) << c.what;
    // Equal channels and sizes say little about the split itself, so the mask of the second stream
    // is compared too.
    EXPECT_EQ(data.GetStream(1).channelMask, source->GetVertexData().GetStream(1).channelMask) << c.what;

    std::vector<Vector3f> positions(3), expectedPositions(3), normals(3);
    std::vector<Vector4f> tangents(3), sourceTangents(3);
    source->GetVertices(expectedPositions.data());
    source->GetTangents(sourceTangents.data());
    mesh->GetVertices(positions.data());
    mesh->GetNormals(normals.data());
    mesh->GetTangents(tangents.data());
    Matrix3x3f normalMatrix(c.matrix);
    normalMatrix.InvertTranspose();
    for (int v = 0; v < 3; ++v) {
      ExpectNear(positions[v], c.matrix.MultiplyPoint3(expectedPositions[v]), c.what, v);
      ExpectNear(normals[v], NormalizeSafe(normalMatrix.MultiplyVector3(sourceNormals[v])), c.what, v);
      const Vector3f t(sourceTangents[v].x, sourceTangents[v].y, sourceTangents[v].z);
      ExpectNear(Vector3f(tangents[v].x, tangents[v].y, tangents[v].z), NormalizeSafe(c.matrix.MultiplyVector3(t)),
                 c.what, v);
      EXPECT_EQ(tangents[v].w, sourceTangents[v].w) << c.what;
    }
    // An exact comparison is needed. The short normal is about 1e-6 long, so left unnormalised it
    // would still pass ExpectNear with its tolerance of 1e-5.
    EXPECT_EQ(normals[2], Vector3f(0, 0, 0)) << c.what;
    // Colours and texture coordinates as they were; indices, submeshes, skin and bounds copied.
    std::vector<ColorRGBA32> colors(3), sourceColors(3);
    mesh->GetColors32(colors.data());
    source->GetColors32(sourceColors.data());
    EXPECT_EQ(colors, sourceColors) << c.what;
    std::vector<float> uv(6), sourceUV(6);
    mesh->GetUVs(0, uv.data(), 2);
    source->GetUVs(0, sourceUV.data(), 2);
    EXPECT_EQ(uv, sourceUV) << c.what;
    EXPECT_EQ(MeshIndices(*mesh), MeshIndices(*source)) << c.what;
    EXPECT_EQ(mesh->GetSubMeshFull(0).indexCount, 3u) << c.what;
    ASSERT_EQ(mesh->GetSkin().size(), 3u) << c.what;
    EXPECT_EQ(mesh->GetSkin()[2].boneIndex[0], 2) << c.what;
    // The bounds are expected to equal the source's, with the centre (0.5, 1, 1.5), even where the
    // matrix moves or turns the points.
    EXPECT_EQ(mesh->GetBounds().GetCenter(), source->GetBounds().GetCenter()) << c.what;
    EXPECT_EQ(mesh->GetBounds().GetExtent(), source->GetBounds().GetExtent()) << c.what;
    EXPECT_EQ(mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty),
              Mesh::kVerticesDirty | Mesh::kIndicesDirty)
        << c.what;
  }
}

// Positions stored as half floats are moved like float ones, and the copy takes the source's
// blend shapes (their offsets turned and scaled with the mesh, never translated) in place of
// its own, which would not fit the new vertices.
TEST_F(MeshTest, CopyTransformedMovesHalfFloatPositionsAndTakesTheSourceBlendShapes) {
  Mesh* source = MeshWithVertices(2);
  {
    LogCapture quiet;  // the float positions do not convert: the channel is re-made
    source->SetChannelFormat(kShaderChannelVertex, kChannelFormatFloat16, 3);
  }
  // The iterator steps by whole vertices, although its element is a single half. The address of
  // element v is therefore the first component of vertex v, and [k] after it reaches the others.
  StrideIterator<uint16_t> half = source->GetChannelIterator<uint16_t>(kShaderChannelVertex, kChannelFormatFloat16, 3);
  ASSERT_TRUE(half);
  // These values and their transformed results are exact in half precision, so no rounding
  // allowance is needed: (1,2,3) becomes (3,3,6.5), and (-0.5,0.25,4) becomes (0,-0.5,8.5).
  const float corners[2][3] = {{1, 2, 3}, {-0.5f, 0.25f, 4}};
  for (uint32_t v = 0; v < 2; ++v)
    for (int k = 0; k < 3; ++k) FloatToHalf(GetFloatToHalfTable(), corners[v][k], (&half[v])[k]);
  BlendShapeData& shapes = source->GetBlendShapes();
  shapes.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 1});
  shapes.shapes.push_back(MeshBlendShape{0, 1, true, true});
  shapes.channels.push_back(MeshBlendShapeChannel{});
  shapes.fullWeights.push_back(100.0f);

  Mesh* mesh = MeshWithVertices(5);
  // Seven stale entries in the destination. The size of 1 expected after the copy shows that they
  // were replaced, not added to.
  mesh->GetBlendShapes().vertices.resize_initialized(7);
  Matrix4x4f matrix;
  matrix.SetScale(Vector3f(2, 2, 2));
  matrix.SetPosition(Vector3f(1, -1, 0.5f));
  mesh->CopyTransformed(*source, matrix);

  StrideIterator<uint16_t> moved = mesh->GetChannelIterator<uint16_t>(kShaderChannelVertex, kChannelFormatFloat16, 3);
  ASSERT_TRUE(moved);
  for (uint32_t v = 0; v < 2; ++v) {
    const Vector3f expected = matrix.MultiplyPoint3(Vector3f(corners[v][0], corners[v][1], corners[v][2]));
    EXPECT_FLOAT_EQ(HalfToFloat((&moved[v])[0]), expected.x) << v;
    EXPECT_FLOAT_EQ(HalfToFloat((&moved[v])[1]), expected.y) << v;
    EXPECT_FLOAT_EQ(HalfToFloat((&moved[v])[2]), expected.z) << v;
  }
  const BlendShapeData& copied = mesh->GetBlendShapes();
  ASSERT_EQ(copied.vertices.size(), 1u);
  ASSERT_EQ(copied.shapes.size(), 1u);
  ASSERT_EQ(copied.channels.size(), 1u);
  EXPECT_EQ(copied.vertices[0].index, 1u);
  // Scaled by 2 without the translation; treated as a point, the offset would have become
  // (3,-1,0.5). The normal is halved by the inverse transpose, and neither it nor the tangent is
  // normalised, because these are differences and their length matters.
  EXPECT_EQ(copied.vertices[0].vertex, Vector3f(2, 0, 0));
  EXPECT_EQ(copied.vertices[0].normal, Vector3f(0, 0.5f, 0)) << "normals take the inverse transpose";
  EXPECT_EQ(copied.vertices[0].tangent, Vector3f(0, 0, 2));
  EXPECT_EQ(source->GetBlendShapes().vertices[0].vertex, Vector3f(1, 0, 0)) << "the source keeps its own";
}

TEST_F(MeshTest, VertexBufferInfoDescribesTheMeshBytes) {
  const struct {
    const char* what;
    // Plain function pointers, which lambdas without captures convert to. Each mesh is thus made
    // when its case runs.
    Mesh* (*make)();
    uint32_t vertexCount;
    uint32_t streamOneMask;
  } cases[] = {
      {"empty", [] { return NewMesh(); }, 0, 0},
      {"positions", [] { return MeshWithVertices(4); }, 4, 0},
      {"skinned split", [] { return DirectedMesh(); }, 3, kShaderChannelMaskColor | kShaderChannelMaskTexCoord0},
  };
  for (const auto& c : cases) {
    Mesh* mesh = c.make();
    MeshVertexBufferInfo info;
    mesh->GetVertexBufferInfo(info);
    const VertexData& data = mesh->GetVertexData();
    EXPECT_EQ(info.vertexCount, c.vertexCount) << c.what;
    EXPECT_EQ(info.data, data.GetDataPtr()) << c.what;
    // Without vertices the size must be 0, while the pointer is still expected to match that of
    // the vertex data.
    EXPECT_EQ(info.dataSize, c.vertexCount ? data.GetDataSize() : 0u) << c.what;
    EXPECT_EQ(info.channels, data.GetChannels()) << c.what;
    EXPECT_EQ(info.streams[1].channelMask, c.streamOneMask) << c.what;
    // All stream slots are compared, including those that the mesh does not use.
    for (int s = 0; s < kMaxVertexStreams; ++s) {
      EXPECT_EQ(info.streams[s].offset, data.GetStream(s).offset) << c.what << " " << s;
      EXPECT_EQ(info.streams[s].stride, data.GetStream(s).stride) << c.what << " " << s;
    }
  }
}

TEST_F(MeshTest, InstantiateForOwnerGivesTheOwnerOneMeshOfItsOwn) {
  enum Shared { kNone, kEmpty, kWithVertices };
  const struct {
    const char* what;
    Shared shared;
    bool playing;
    // Whether the result differs from the shared mesh. It is true as well when there was no shared
    // mesh, because a new one differs from null.
    bool copies;
    // A copy takes the shared mesh's name with " Instance" added, while a new or taken-over mesh
    // takes the name of its owner.
    const char* name;
  } cases[] = {
      {"a mesh with vertices is copied", kWithVertices, true, true, "rock Instance"},
      {"an empty mesh is taken over", kEmpty, true, false, "Filter"},
      {"no mesh gives a new one", kNone, true, true, "Filter"},
      {"edit mode warns and goes on", kWithVertices, false, true, "rock Instance"},
  };
  for (const auto& c : cases) {
    // Any object can own a mesh; a named one shows which name the fresh mesh takes.
    Mesh* owner = NewMesh();
    owner->SetName("Filter");
    Mesh* shared = nullptr;
    if (c.shared != kNone) {
      shared = c.shared == kWithVertices ? MeshWithVertices(3) : NewMesh();
      shared->SetName("rock");
    }
    LogCapture log;
    SetPlayModeActive(c.playing);
    Mesh* instance = Mesh::InstantiateForOwner(shared, *owner);
    // Play mode is global state, so it is put back before the assertion below, which could leave
    // the test early.
    SetPlayModeActive(true);
    ASSERT_NE(instance, nullptr) << c.what;
    EXPECT_EQ(instance != shared, c.copies) << c.what;
    EXPECT_NE(instance->GetInstanceID(), 0) << c.what;
    EXPECT_STREQ(instance->GetName(), c.name) << c.what;
    EXPECT_EQ(instance->GetOwnerID(), owner->GetInstanceID()) << c.what;
    EXPECT_EQ(LogHas(log, "Instantiating mesh due to calling MeshFilter.mesh during edit mode."), !c.playing) << c.what;
    if (c.shared == kWithVertices) {
      EXPECT_EQ(instance->GetVertexCount(), 3u) << c.what;
      // Copying must not claim the shared mesh: the owner is recorded on the instance alone.
      EXPECT_EQ(shared->GetOwnerID(), 0) << c.what;
      std::vector<Vector3f> positions(3);
      instance->GetVertices(positions.data());
      EXPECT_EQ(positions[2], Vector3f(2, 4, 6)) << c.what;
    }
    // Asked again for the same owner, the owner's mesh itself comes back.
    EXPECT_EQ(Mesh::InstantiateForOwner(instance, *owner), instance) << c.what;
    // For a different owner, an instance with vertices is copied again, but an empty one is simply
    // taken over and comes back as the same object. This may change the owner, so it has to follow
    // the check above.
    EXPECT_EQ(Mesh::InstantiateForOwner(instance, *NewMesh()) != instance, c.shared == kWithVertices) << c.what;
  }
}
