/*
 * Checks how a mesh validates, stores and measures its index ranges. Each submesh owns a byte
 * range of one shared 16-bit index buffer, so filling, growing or cutting one submesh shifts the
 * ranges behind it, and the tests compare both the offsets and the raw indices. Vertex i of
 * MeshWithVertices lies at x = i, which lets bounds be read straight from the index values.
 * Refused calls are recognised by their return value or emptied output together with the captured
 * log text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/Runtime/Meshes/MeshTestSupport.h"

// A new mesh has one submesh, so submesh 1 is already out of bounds. The index buffer starts empty
// and must still be empty after each refusal. The four indices refused as triangles are then
// accepted as lines, giving two primitives.
TEST_F(MeshTest, SetIndicesRefusesBadInputWithItsMessage) {
  Mesh* mesh = MeshWithVertices(4);
  const int32_t four[4] = {0, 1, 2, 3};
  const int32_t far[3] = {0, 1, 70000};
  const int32_t negative[3] = {0, -1, 2};
  struct Case {
    const char* what;
    const int32_t* indices;
    uint32_t count, submesh;
    int32_t topology;
    const char* message;
  };
  const Case cases[] = {
      {"null", nullptr, 3, 0, kMeshTriangles, "failed setting triangles. triangles is NULL"},
      {"submesh", four, 3, 1, kMeshTriangles, "Failed setting triangles. Submesh index is out of bounds."},
      {"not triangles", four, 4, 0, kMeshTriangles, "must be a multiple of 3."},
      {"far", far, 3, 0, kMeshTriangles, "IndexCount: 3, VertexCount: 4"},
      {"negative", negative, 3, 0, kMeshTriangles, "referencing out of bounds vertices"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(mesh->SetTriangles(c.indices, c.count, c.submesh, c.topology)) << c.what;
    EXPECT_TRUE(LogHas(log, c.message)) << c.what << ": " << log.Text();
    EXPECT_TRUE(mesh->GetIndexBuffer().empty()) << c.what;
  }
  EXPECT_TRUE(mesh->SetTriangles(four, 4, 0, kMeshLines));
  EXPECT_EQ(mesh->GetPrimitiveCount(), 2);

  // With 65535 vertices the range check has to see the full 32-bit value: 70000 cut to 16 bits is
  // 4464, which would pass as a valid vertex.
  std::vector<Vector3f> positions(65535, Vector3f(0, 0, 0));
  mesh->SetVertices(positions.data(), 65535);
  LogCapture log;
  EXPECT_FALSE(mesh->SetTriangles(far, 3, 0));
  EXPECT_TRUE(LogHas(log, "...IndexCount: 3, VertexCount: 65535") || LogHas(log, "IndexCount: 3, VertexCount: 65535"));
}

TEST_F(MeshTest, SettingOneSubmeshMovesOnlyTheFollowingRanges) {
  Mesh* mesh = MeshWithVertices(8);
  mesh->SetSubMeshCount(2, false);
  const int32_t a[3] = {0, 1, 2}, b[3] = {5, 6, 7}, six[6] = {3, 2, 1, 1, 2, 4};
  ASSERT_TRUE(mesh->SetTriangles(a, 3, 0));
  ASSERT_TRUE(mesh->SetTriangles(b, 3, 1));
  EXPECT_EQ(mesh->GetSubMeshFull(1).firstByte, 6u);
  // Submesh 0 grows from 3 to 6 indices, so submesh 1 moves from byte 6 to byte 12 with its
  // contents unchanged. The new indices run from 1 to 4, hence first vertex 1 and a vertex count
  // of 4.
  ASSERT_TRUE(mesh->SetTriangles(six, 6, 0));
  EXPECT_EQ(mesh->GetSubMeshFull(1).firstByte, 12u);
  EXPECT_EQ(MeshIndices(*mesh), (std::vector<uint16_t>{3, 2, 1, 1, 2, 4, 5, 6, 7}));
  EXPECT_EQ(mesh->GetSubMeshFull(0).firstVertex, 1u);
  EXPECT_EQ(mesh->GetSubMeshFull(0).vertexCount, 4u);
  EXPECT_EQ(mesh->GetSubMeshFull(1).localAABB.GetCenter().x, 6.0f);
  ASSERT_TRUE(mesh->SetTriangles(a, 3, 0));  // shrinking removes bytes at the range's start
  EXPECT_EQ(MeshIndices(*mesh), (std::vector<uint16_t>{0, 1, 2, 5, 6, 7}));

  dynamic_array<int32_t> out(kMemTempAlloc);
  mesh->GetIndicesChecked(out, 1);
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.end()), (std::vector<int32_t>{5, 6, 7}));
  LogCapture log;
  // The array still holds three entries from the call before; a refused call must clear them and
  // not leave old indices behind.
  mesh->GetIndicesChecked(out, 2);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(LogHas(log, "Failed getting indices. Submesh index is out of bounds."));
}

// Added submeshes start at the end of the buffer, byte 6 here, with no vertices and zero bounds.
// Filling submesh 1 adds 6 bytes, and going back to one submesh cuts them off again.
TEST_F(MeshTest, SubmeshCountCutsAndExtendsTheIndexBuffer) {
  Mesh* mesh = MeshWithVertices(3);
  const int32_t a[3] = {0, 1, 2};
  mesh->SetTriangles(a, 3, 0);
  mesh->SetSubMeshCount(3, true);
  ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
  EXPECT_EQ(mesh->GetSubMeshFull(2).firstByte, 6u);
  EXPECT_EQ(mesh->GetSubMeshFull(2).vertexCount, 0u);
  EXPECT_EQ(mesh->GetSubMeshFull(2).localAABB.GetExtent().x, 0.0f);
  mesh->SetTriangles(a, 3, 1);
  mesh->SetSubMeshCount(1, true);
  EXPECT_EQ(mesh->GetIndexBuffer().size(), 6u);
  mesh->SetSubMeshCount(0, true);
  EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
  EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}

// With false, GetSubMesh describes the triangulated range, which is empty until an upload builds
// it; with true it gives the quads as set. After the upload the range starts behind the four
// 16-bit indices, at byte 8, and holds two triangles.
TEST_F(MeshTest, QuadRangesAreTriangulatedOnlyAfterUpload) {
  Mesh* mesh = MeshWithVertices(4);
  const int32_t quad[4] = {0, 1, 2, 3};
  ASSERT_TRUE(mesh->SetTriangles(quad, 4, 0, kMeshQuads));
  SubMesh before = mesh->GetSubMesh(0, false);
  EXPECT_EQ(before.topology, kMeshTriangles);
  EXPECT_EQ(before.indexCount, 0u);
  EXPECT_EQ(mesh->GetSubMesh(0, true).topology, kMeshQuads);
  mesh->UploadMeshData();
  SubMesh after = mesh->GetSubMesh(0, false);
  EXPECT_EQ(after.firstByte, 8u);
  EXPECT_EQ(after.indexCount, 6u);
}

TEST_F(MeshTest, BoundsCoverVerticesAndBlendShapeDeltas) {
  Mesh* empty = NewMesh();
  empty->RecalculateBounds();
  EXPECT_EQ(empty->GetBounds().GetCenter().x, 0.0f);
  EXPECT_EQ(empty->GetBounds().GetExtent().x, 0.0f);

  Mesh* mesh = MeshWithVertices(3);  // x from 0 to 2
  // The delta moves vertex 0 from x = 0 to x = -10, so the mesh bounds must run from -10 to 2.
  BlendShapeVertex delta;
  delta.vertex = Vector3f(-10, 0, 0);
  delta.index = 0;
  mesh->GetBlendShapes().vertices.push_back(delta);
  mesh->RecalculateBounds();
  EXPECT_EQ(mesh->GetBounds().GetMin().x, -10.0f);
  EXPECT_EQ(mesh->GetBounds().GetMax().x, 2.0f);
  // Submesh bounds take only the indexed vertices, without blend shapes.
  const int32_t pair[3] = {1, 2, 2};
  mesh->SetTriangles(pair, 3, 0);
  mesh->RecalculateBounds();
  EXPECT_EQ(mesh->GetSubMeshFull(0).localAABB.GetMin().x, 1.0f);
}
