/*
 * Checks what a mesh hands to the graphics device: triangulated index copies, one vertex buffer
 * per stream, default streams for a draw, and which CPU copies survive an upload. The tests edit a
 * mesh through its setters, run an upload, a draw preparation or a load, and then inspect the
 * SharedMeshRenderingData that results. Buffer contents are read through the storage of
 * NullGfxBuffer, while released or needless buffers show in the device's count of live buffers.
 * Tests that change the GPU capabilities keep the old value and put it back, since that record
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace {

// Fills submesh 0 and returns the same mesh, so a test can build its mesh in one expression. A
// refused index list records a test failure but still returns the mesh.
Mesh* WithIndices(Mesh* mesh, std::initializer_list<int32_t> indices, int32_t topology) {
  std::vector<int32_t> list(indices);
  EXPECT_TRUE(mesh->SetTriangles(list.data(), uint32_t(list.size()), 0, topology));
  return mesh;
}

}  // namespace

// The triangulated copy follows the original 16-bit indices, so its first byte is the original
// count times 2: 8 for the strips, 12 for the six quad indices. Strip 0 1 2 3 gives 0 1 2 and 2 1
// 3, the second triangle reordered to keep its winding. In 0 1 1 2 both triangles repeat an index
// and are left out, and the trailing 1 2 of the quad list makes no quad. Plain triangles need no
// copy, hence 0 and 0.
TEST_F(MeshTest, StripsAndQuadsUploadTheirTriangulatedCopies) {
  struct Case {
    const char* what;
    std::initializer_list<int32_t> indices;
    int32_t topology;
    std::vector<uint16_t> uploaded;
    uint32_t triangulatedFirstByte, triangulatedCount;
  };
  const Case cases[] = {
      {"strip", {0, 1, 2, 3}, kMeshTriangleStrip, {0, 1, 2, 3, 0, 1, 2, 2, 1, 3}, 8, 6},
      {"degenerate strip", {0, 1, 1, 2}, kMeshTriangleStrip, {0, 1, 1, 2}, 8, 0},
      {"quads with a remainder", {0, 1, 2, 3, 1, 2}, kMeshQuads, {0, 1, 2, 3, 1, 2, 0, 1, 2, 0, 2, 3}, 12, 6},
      {"triangles", {0, 1, 2}, kMeshTriangles, {0, 1, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    Mesh* mesh = WithIndices(MeshWithVertices(4), c.indices, c.topology);
    mesh->UploadMeshData();
    GfxBuffer* indexBuffer = mesh->GetRenderingData()->m_IndexBuffer;
    ASSERT_NE(indexBuffer, nullptr) << c.what;
    EXPECT_EQ(BufferIndices(indexBuffer), c.uploaded) << c.what;
    EXPECT_EQ(mesh->GetSubMeshFull(0).triangulatedFirstByte, c.triangulatedFirstByte) << c.what;
    EXPECT_EQ(mesh->GetSubMeshFull(0).triangulatedIndexCount, c.triangulatedCount) << c.what;
    EXPECT_EQ(MeshIndices(*mesh).size(), c.indices.size()) << c.what;  // the mesh keeps its own indices
  }
}

// Positions of 12 bytes sit in stream 0 and the 4-byte colours in stream 1, each with its own
// buffer. The reference count must be back at 1 after the upload, because an edit to data that is
// still shared goes to a copy.
TEST_F(MeshTest, UploadFillsOneBufferPerStreamAndOnlyWhatIsDirty) {
  Mesh* mesh = WithIndices(MeshWithVertices(3), {0, 1, 2}, kMeshTriangles);
  BoneInfluence skin[3];
  mesh->SetSkin(skin, 3);
  mesh->SetColors32(std::vector<ColorRGBA32>(3, ColorRGBA32(9, 9, 9, 9)).data(), 3);
  mesh->UploadMeshData();
  SharedMeshRenderingData& record = *mesh->GetRenderingData();
  ASSERT_NE(record.m_StreamBuffers[0], nullptr);
  ASSERT_NE(record.m_StreamBuffers[1], nullptr);
  EXPECT_EQ(record.m_StreamStrides[0], 12u);
  EXPECT_EQ(record.m_StreamStrides[1], 4u);
  EXPECT_EQ(static_cast<NullGfxBuffer*>(record.m_StreamBuffers[1])->storage[0], 9);
  EXPECT_EQ(record.m_VertexFormat, GetMeshVertexFormatManager().GetFormat(mesh->GetVertexData().GetChannels()));
  EXPECT_EQ(mesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty), 0);
  EXPECT_EQ(mesh->GetSharedMeshData()->GetRefCount(), 1);  // the upload's reference came back

  // Dropping the colours empties stream 1; its buffer goes.
  mesh->SetColors32(nullptr, 0);
  // Counted after the colours are dropped but before the upload, so the difference of one belongs
  // to the upload alone.
  const uint32_t live = Device().GetLiveBufferCount();
  mesh->UploadMeshData();
  EXPECT_EQ(record.m_StreamBuffers[1], nullptr);
  EXPECT_EQ(record.m_StreamStrides[1], 0u);
  EXPECT_EQ(Device().GetLiveBufferCount(), live - 1);
}

// AcquireSharedMeshData takes a reference, so SetVertices has to move the mesh to a copy instead
// of writing under the holder. Vertex 1 then has x = 6 in the mesh but still x = 1 in the held
// data, which also keeps its three indices.
TEST_F(MeshTest, EditsWhileTheRenderSideHoldsTheDataGoToACopy) {
  Mesh* mesh = WithIndices(MeshWithVertices(3), {0, 1, 2}, kMeshTriangles);
  MeshData* held = mesh->AcquireSharedMeshData();
  const Vector3f moved[3] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  mesh->SetVertices(moved, 3);
  EXPECT_NE(mesh->GetSharedMeshData(), held);
  EXPECT_EQ(held->GetVertexData().GetChannelData(kShaderChannelVertex, 1)[0], 0);
  float x;
  std::memcpy(&x, held->GetVertexData().GetChannelData(kShaderChannelVertex, 1), 4);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(held->GetIndexCount(), 3u);
  // Gives back the reference taken above; held must not be used after this.
  held->Release(kMemVertexData);
}

// While the node holds the record, the next upload must give the mesh a new one. The new record
// needs its own index buffer even though only vertices changed, because the node's release
// destroys the buffers of the old record: one vertex stream and one index buffer, the 2 in the
// last count.
TEST_F(MeshTest, UnsharedRenderingRecordsNeverShareDeviceBuffers) {
  Mesh* mesh = WithIndices(MeshWithVertices(3), {0, 1, 2}, kMeshTriangles);
  mesh->UploadMeshData();
  SharedMeshRenderingData* node = mesh->AcquireSharedMeshRenderingData();
  GfxBuffer* nodeVertices = node->m_StreamBuffers[0];
  const Vector3f moved[3] = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
  mesh->SetVertices(moved, 3);
  mesh->UploadMeshData();
  SharedMeshRenderingData* own = mesh->GetRenderingData();
  ASSERT_NE(own, node);
  EXPECT_NE(own->m_StreamBuffers[0], nodeVertices);
  EXPECT_NE(own->m_IndexBuffer, node->m_IndexBuffer);
  EXPECT_NE(own->m_IndexBuffer, nullptr);
  // The node's buffers still hold the old vertices and go only with the node's release.
  EXPECT_EQ(ReadFloat(static_cast<NullGfxBuffer*>(nodeVertices)->storage.data(), 12), 1.0f);
  const uint32_t live = Device().GetLiveBufferCount();
  node->Release(kMemVertexData);
  EXPECT_EQ(Device().GetLiveBufferCount(), live - 2);
  EXPECT_NE(own->m_StreamBuffers[0], nullptr);
}

TEST_F(MeshTest, DrawPreparationFillsStreamsDefaultsAndDeclaration) {
  Mesh* empty = NewMesh();
  MeshBuffers buffers;
  // A stale count, so that the checks below show a refused draw also resets its output.
  buffers.streamCount = 3;
  EXPECT_FALSE(Mesh::PrepareBuffersForDraw(*empty, buffers, kShaderChannelMaskVertex, nullptr, 0));
  EXPECT_EQ(buffers.streamCount, 0);
  EXPECT_EQ(buffers.indexBuffer, nullptr);

  GpuCapabilities& caps = GetGpuCapabilities();
  const uint32_t saved = caps.defaultVertexChannelMask;
  caps.defaultVertexChannelMask = 0x86;
  Mesh* mesh = WithIndices(MeshWithVertices(3), {0, 1, 2}, kMeshTriangles);
  // The shader mask asks for normals that the mesh lacks, so the draw gets a second stream for
  // them and the declaration points the normal channel at stream 1.
  ASSERT_TRUE(
      Mesh::PrepareBuffersForDraw(*mesh, buffers, kShaderChannelMaskVertex | kShaderChannelMaskNormal, nullptr, 0));
  EXPECT_EQ(buffers.indexBuffer, mesh->GetRenderingData()->m_IndexBuffer);
  ASSERT_EQ(buffers.streamCount, 2);  // the positions, then the normal's default stream
  EXPECT_EQ(buffers.streams[1].stride, 8u);
  ASSERT_NE(buffers.vertexDeclaration, nullptr);
  EXPECT_EQ(buffers.vertexDeclaration->GetLayout().channels[kShaderChannelNormal].stream, 1);
  caps.defaultVertexChannelMask = saved;

  // A mesh whose CPU data was dropped is not uploaded again on its way to a draw.
  mesh->SetIsReadable(false);
  mesh->PrepareForRendering();
  EXPECT_EQ(mesh->GetVertexData().GetDataPtr(), nullptr);
  EXPECT_EQ(mesh->GetVertexCount(), 3u);
  EXPECT_TRUE(mesh->GetIndexBuffer().empty());
  mesh->SetKeepVertices(false);
  // This is a count of live buffers; finding it equal afterwards shows that the draw preparation
  // made none from the dropped data.
  const uint32_t updates = Device().GetLiveBufferCount();
  EXPECT_TRUE(Mesh::PrepareBuffersForDraw(*mesh, buffers, kShaderChannelMaskVertex, nullptr, 0));
  EXPECT_EQ(Device().GetLiveBufferCount(), updates);
}

// The first four flags are the mesh's settings, the last two say which CPU data must remain after
// AwakeFromLoad. Being readable or skinned keeps both parts, otherwise each keep flag saves its
// own part. The vertex buffer must exist in every case, so the upload has to happen before the
// data goes.
TEST_F(MeshTest, LoadPreparationKeepsWhatTheMeshAsksFor) {
  struct Case {
    bool readable, keepVertices, keepIndices, skinned;
    bool vertices, indices;
  };
  const Case cases[] = {
      {false, false, false, false, false, false}, {false, true, false, false, true, false},
      {false, false, true, false, false, true},   {false, false, false, true, true, true},
      {true, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    Mesh* mesh = WithIndices(MeshWithVertices(3), {0, 1, 2}, kMeshTriangles);
    if (c.skinned) {
      BoneInfluence skin[3];
      mesh->SetSkin(skin, 3);
    }
    mesh->SetIsReadable(c.readable);
    mesh->SetKeepVertices(c.keepVertices);
    mesh->SetKeepIndices(c.keepIndices);
    mesh->AwakeFromLoad(0);
    EXPECT_EQ(mesh->GetVertexData().GetDataPtr() != nullptr, c.vertices);
    EXPECT_EQ(!mesh->GetIndexBuffer().empty(), c.indices);
    EXPECT_NE(mesh->GetRenderingData()->m_StreamBuffers[0], nullptr);
  }
}

TEST_F(MeshTest, HalfFloatChannelsBecomeFloatsWhereTheDeviceCannotReadThem) {
  Mesh* mesh = MeshWithVertices(2);
  const uint32_t streams[4] = {0xFF, 0, 0, 0};
  ChannelFormat formats[8];
  std::memcpy(formats, kDefaultVertexChannelFormats, sizeof(formats));
  formats[kShaderChannelNormal] = {kChannelFormatFloat16, 4};
  mesh->ResizeVertices(2, kShaderChannelMaskVertex | kShaderChannelMaskNormal, kShaderChannelMaskNormal, formats,
                       streams);
  // The iterator steps by the vertex stride, so &normals[1] is the first half of vertex 1. 0x3C00
  // is 1.0 as a half float.
  auto normals = mesh->GetVertexData().GetChannelIterator<uint16_t>(kShaderChannelNormal);
  (&normals[1])[2] = 0x3C00;  // z = 1 on vertex 1
  GpuCapabilities& caps = GetGpuCapabilities();
  const bool saved = caps.hasHalfFloatVertex;
  // With half support on, the conversion must leave the channel alone; the second call, with
  // support off, turns four halves into three floats and must keep the value 1.
  caps.hasHalfFloatVertex = true;
  mesh->ConvertUnsupportedChannelFormats();
  EXPECT_EQ(mesh->GetVertexData().GetChannel(kShaderChannelNormal).format, kChannelFormatFloat16);
  caps.hasHalfFloatVertex = false;
  mesh->ConvertUnsupportedChannelFormats();
  caps.hasHalfFloatVertex = saved;
  const ChannelInfo& normal = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
  EXPECT_EQ(normal.format, kChannelFormatFloat);
  EXPECT_EQ(normal.dimension, 3);
  std::vector<Vector3f> back(2);
  mesh->GetNormals(back.data());
  EXPECT_EQ(back[1].z, 1.0f);
}
