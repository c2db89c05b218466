// Sections: Test meshes and renderers; Merging draws; Render nodes and sprite geometry; Merged
// vertices.

#include "Runtime/GfxDevice/DynamicBatching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"

// --- Test meshes and renderers -------------------------------------------------------------------

namespace {

// Merged draws take their declarations from the mesh side's vertex formats, as in the engine.
[[maybe_unused]] const bool s_MeshFormatsInstalled = [] {
  // The variable exists only for this call. Without an installed declaration source nothing is
  // merged, and the tests below that expect one draw would see two.
  InstallMeshVertexFormatHooks();
  return true;
}();

// A mesh with one interleaved stream: the channels in `channels`, position and normal and
// tangent as floats, colour as four bytes, texture coordinates as two floats.
class TestMesh : public BatchMesh {
 public:
  // Lays the channels out in index order, each one starting where the last ended. Position, normal
  // and one float texture coordinate give 12 + 12 + 8 = 32 bytes. Vertex v sits at (v, 0, 0), so a
  // test can tell from x which vertex it is reading.
  TestMesh(uint32_t channels, uint32_t vertexCount, std::vector<uint16_t> indices, int32_t topology,
           uint8_t uvFormat = kChannelFormatFloat)
      : m_Indices(std::move(indices)) {
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c) {
      if (!(channels & (1u << c))) continue;
      ChannelInfo& info = m_View.layout.channels[c];
      // Offsets are stored in one byte. The widest mesh here has six channels and a stride of 60,
      // well within that.
      info.offset = uint8_t(offset);
      if (c == kShaderChannelVertex || c == kShaderChannelNormal) {
        info.format = kChannelFormatFloat;
        info.dimension = 3;
      } else if (c == kShaderChannelTangent) {
        info.format = kChannelFormatFloat;
        info.dimension = 4;
      } else if (c == kShaderChannelColor) {
        info.format = kChannelFormatColor;
        info.dimension = 4;
      } else {
        info.format = uvFormat;
        info.dimension = 2;
      }
      offset += info.GetSize();
    }
    m_Stride = offset;
    // The new bytes are zero, and texture coordinates and tangents stay so: only position, normal
    // and colour are written below.
    m_Data.resize(size_t(offset) * vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
      uint8_t* p = m_Data.data() + size_t(v) * offset;
      float pos[3] = {float(v), 0.0f, 0.0f};
      // Written at the start of the vertex, so the mask must include the position, and the
      // position must be its lowest channel.
      std::memcpy(p, pos, sizeof(pos));
      if (channels & kShaderChannelMaskNormal) {
        float n[3] = {0.0f, 1.0f, 0.0f};
        std::memcpy(p + m_View.layout.channels[kShaderChannelNormal].offset, n, sizeof(n));
      }
      if (channels & kShaderChannelMaskColor) {
        // Alpha carries the vertex number, so colours differ from vertex to vertex.
        uint8_t c[4] = {10, 20, 30, uint8_t(v)};
        std::memcpy(p + m_View.layout.channels[kShaderChannelColor].offset, c, 4);
      }
    }
    // The view points into m_Data, which must not be resized after this.
    m_View.data = m_Data.data();
    m_View.streamStrides[0] = m_Stride;
    m_View.vertexCount = vertexCount;
    m_SubMesh.topology = topology;
    m_SubMesh.indexCount = uint32_t(m_Indices.size());
    m_SubMesh.vertexCount = vertexCount;
  }
  ~TestMesh() override {
    // m_Device is set only when buffers were made, so a mesh that was never prepared needs no
    // device. One that was must be destroyed before the device, which is why the tests declare the
    // device scope first.
    if (m_Device) {
      m_Device->DeleteBuffer(m_VB);
      m_Device->DeleteBuffer(m_IB);
    }
  }

  int32_t GetSubMeshCount() const override { return 1; }
  const BatchSubMesh& GetSubMesh(int32_t) const override { return m_SubMesh; }
  bool HasIndexData() const override { return !m_Indices.empty(); }
  const uint16_t* GetIndexData() const override { return m_Indices.data(); }
  // Makes the buffers on the first call and only describes them on later ones.
  bool PrepareBuffersForDraw(GfxDevice& device, uint32_t, MeshBuffers& out) override {
    if (!m_VB) {
      m_Device = &device;
      m_VB = device.CreateVertexBuffer();
      device.UpdateBuffer(m_VB, kGfxBufferUsageStatic, 0, uint32_t(m_Data.size()), m_Data.data(), 0);
      m_IB = device.CreateIndexBuffer();
      device.UpdateBuffer(m_IB, kGfxBufferUsageStatic, 0, uint32_t(m_Indices.size() * 2), m_Indices.data(), 0);
    }
    out.indexBuffer = m_IB;
    // A shared buffer replaces only the vertex side; the indices still come from the mesh's own
    // buffer.
    out.streams[0].buffer = sharedVertexBuffer ? sharedVertexBuffer : m_VB;
    out.streams[0].stride = m_Stride;
    out.streamCount = 1;
    out.availableChannels = m_View.layout.GetChannelMask();
    out.layout = m_View.layout;
    out.vertexDeclaration = device.GetVertexDeclaration(m_View.layout);
    ++prepareCount;
    return true;
  }
  SharedMeshData* AcquireSharedMeshData() override {
    // The object is created with one reference, which the mesh keeps, and each call adds one for
    // the caller. Once all callers have released theirs, the count is 1.
    if (!m_Shared) m_Shared = NewWithLabel<Shared>(kMemVertexData, this);
    m_Shared->AddRef();
    return m_Shared;
  }
  int32_t SharedRefs() const { return m_Shared ? m_Shared->GetRefCount() : 0; }
  // Gives back the mesh's own reference, which the destructor does not do, so a test whose merge
  // acquired shared data calls this at its end. The pointer is cleared, so a second call does
  // nothing.
  void ReleaseShared() {
    if (m_Shared) m_Shared->Release(kMemVertexData);
    m_Shared = nullptr;
  }

  BatchSubMesh m_SubMesh;
  GfxBuffer* sharedVertexBuffer = nullptr;  // static batches share one buffer
  int prepareCount = 0;

 private:
  // Owns no data and reads straight from the mesh, so it must not be used after the mesh is gone.
  class Shared : public SharedMeshData {
   public:
    explicit Shared(TestMesh* mesh) : m_Mesh(mesh) {}
    const VertexDataView& GetVertexData() const override { return m_Mesh->m_View; }
    const uint16_t* GetIndexData() const override { return m_Mesh->m_Indices.data(); }
    uint32_t GetIndexCount() const override { return uint32_t(m_Mesh->m_Indices.size()); }
    TestMesh* m_Mesh;
  };

  std::vector<uint16_t> m_Indices;
  std::vector<uint8_t> m_Data;
  uint32_t m_Stride = 0;
  VertexDataView m_View;
  GfxDevice* m_Device = nullptr;
  GfxBuffer* m_VB = nullptr;
  GfxBuffer* m_IB = nullptr;
  Shared* m_Shared = nullptr;
};

// Borrows its mesh, which must outlive it. The world matrix is a pure translation, so moved
// positions are easy to work out by hand.
class TestRenderer : public BatchRenderer {
 public:
  explicit TestRenderer(TestMesh* mesh, Vector3f offset = Vector3f(0, 0, 0)) : m_Mesh(mesh) {
    m_Matrix.SetTranslate(offset);
  }
  BatchMesh* GetBatchMesh() override { return m_Mesh; }
  uint32_t GetStaticBatchIndex() const override { return staticBatch; }
  bool HasAdditionalVertexStreams() const override { return false; }
  const Matrix4x4f& GetWorldMatrix() const override { return m_Matrix; }
  int32_t GetTransformType() const override { return 0; }
  // Stays 0 in the tests that merge vertices; neighbours with the same non-zero value are drawn as
  // one static run.
  uint32_t staticBatch = 0;
  TestMesh* m_Mesh;
  Matrix4x4f m_Matrix;
};

std::vector<uint16_t> Sequence(uint32_t count) {
  std::vector<uint16_t> out(count);
  // Wraps at 200 to stay within the 200-vertex meshes it is used for: Sequence(300) runs 0 to 199
  // and then 0 to 99, which makes 100 triangles.
  for (uint32_t i = 0; i < count; ++i) out[i] = uint16_t(i % 200);
  return out;
}

// Binds each channel of the mask to the next free shader input, starting at 0, so the pass asks
// for exactly these channels.
BatchPassInfo Pass(uint32_t channels) {
  BatchPassInfo pass;
  int input = 0;
  for (int c = 0; c < kShaderChannelCount; ++c)
    if (channels & (1u << c)) pass.inputAssignment.Assign(input++, c);
  return pass;
}

constexpr uint32_t kPosNormalUV = kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0;

}  // namespace

// --- Merging draws -------------------------------------------------------------------------------

TEST(DynamicBatching, SmallMeshesMergeIntoOneDrawInWorldSpace) {
  NullDeviceScope device;
  TestMesh a(kPosNormalUV, 200, Sequence(300), kPrimitiveTriangles);
  TestMesh b(kPosNormalUV, 200, Sequence(300), kPrimitiveTriangles);
  TestRenderer ra(&a, Vector3f(0, 0, 0)), rb(&b, Vector3f(0, 10, 0));
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  // Leaves a matrix other than identity on the device, so the identity check further down shows
  // that the merged draw reset it.
  device->SetWorldMatrix(rb.GetWorldMatrix());
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(kPosNormalUV));

  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 1u);
  const NullDrawRecord& d = draws[0];
  // 200 + 200 vertices and 300 + 300 indices in a single range.
  EXPECT_EQ(d.ranges[0].vertexCount, 400u);
  EXPECT_EQ(d.ranges[0].indexCount, 600u);
  EXPECT_EQ(d.stride, 12u + 12u + 8u);
  EXPECT_EQ(d.indices[300], 200);  // the second mesh's indices follow its vertices
  // Vertex 5 of the second mesh, moved by its renderer's matrix.
  const uint8_t* v = d.GetDrawnVertex(300 + 5);
  EXPECT_EQ(ReadFloat(v, 0), 5.0f);
  EXPECT_EQ(ReadFloat(v, 4), 10.0f);
  EXPECT_EQ(ReadFloat(v, 16), 1.0f);  // the normal, not moved
  EXPECT_TRUE(CompareMatrices(device->GetWorldMatrix(), Matrix4x4f::identity, 0.0f));
  const GfxDeviceStatsCounters& stats = device->GetFrameStats().GetCounters();
  // One draw call still counts both meshes, and 600 indices make 200 triangles.
  EXPECT_EQ(stats.drawCalls, 1);
  EXPECT_EQ(stats.drawMeshes, 2);
  EXPECT_EQ(stats.drawPrimitives, 200);
  EXPECT_EQ(stats.drawVertices, 400);
  EXPECT_EQ(a.SharedRefs(), 1);  // every reference taken for the merge was released
  a.ReleaseShared();
  b.ReleaseShared();
}

// Stands in for the mesh side's declaration source and records what the batcher asks it.
struct RecordingDeclarationSource {
  // The old source is saved before the new one goes in, and the destructor puts it back, so a test
  // that stops early does not affect later ones.
  RecordingDeclarationSource() : saved(GetMergedVertexDeclarationFunc()) {
    active = this;
    SetMergedVertexDeclarationFunc(&Answer);
  }
  ~RecordingDeclarationSource() {
    SetMergedVertexDeclarationFunc(saved);
    active = nullptr;
  }
  static VertexDeclaration* Answer(GfxDevice& device, const VertexChannelLayout& layout, uint32_t required) {
    active->calls++;
    active->layout = layout;
    active->required = required;
    // A declaration of the position alone, which no real source would answer here, so that
    // the draw shows whose declaration it was given.
    VertexChannelLayout positionOnly;
    positionOnly.channels[kShaderChannelVertex] = layout.channels[kShaderChannelVertex];
    return device.GetVertexDeclaration(positionOnly);
  }
  // The source is a plain function pointer with no user data, so Answer finds the recorder through
  // this. Only one recorder can be in use at a time.
  static inline RecordingDeclarationSource* active = nullptr;
  MergedVertexDeclarationFunc saved;
  int calls = 0;
  VertexChannelLayout layout;
  uint32_t required = 0;
};

TEST(DynamicBatching, MergedDrawsTakeTheInstalledDeclarationAndNoSourceMeansNoMerge) {
  NullDeviceScope device;
  const uint32_t mesh = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
  // The pass asks for a colour the meshes lack, so the merged layout must differ from the mesh
  // layout.
  const uint32_t required = mesh | kShaderChannelMaskColor;
  TestMesh a(mesh, 3, {0, 1, 2}, kPrimitiveTriangles);
  TestMesh b(mesh, 3, {0, 1, 2}, kPrimitiveTriangles);
  TestRenderer ra(&a), rb(&b);
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  {
    RecordingDeclarationSource source;
    DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(required));
    ASSERT_EQ(device->GetRecordedDraws().size(), 1u);
    // Asked once for the merged draw, not once for each mesh.
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(source.required, required);
    EXPECT_EQ(source.layout.GetChannelMask(), required);  // the merged layout, colour filled in
    // The colour follows the three-float position, 3 x 4 = 12 bytes in.
    EXPECT_EQ(source.layout.channels[kShaderChannelColor].offset, 12);
    // The recorded draw has only the position, as Answer returned it, so the batcher used the
    // answer and did not build a declaration itself.
    EXPECT_EQ(device->GetRecordedDraws()[0].layout.GetChannelMask(), kShaderChannelMaskVertex);

    // With no source installed, each object is drawn alone. The recorder's destructor still
    // restores the source it saved.
    SetMergedVertexDeclarationFunc(nullptr);
    device->ClearRecordedDraws();
    DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(required));
    EXPECT_EQ(device->GetRecordedDraws().size(), 2u);
    EXPECT_EQ(source.calls, 1);
  }
  EXPECT_NE(GetMergedVertexDeclarationFunc(), nullptr);  // the mesh side's source is back
  a.ReleaseShared();
  b.ReleaseShared();
}

TEST(DynamicBatching, MeshesWithTooManyAttributesAreDrawnAlone) {
  NullDeviceScope device;
  // Six channels on 200 vertices make 1200 attributes, which is too many to merge; the three of
  // kPosNormalUV make 600 and do merge.
  const uint32_t six = kPosNormalUV | kShaderChannelMaskColor | kShaderChannelMaskTexCoord1 | kShaderChannelMaskTangent;
  TestMesh a(six, 200, Sequence(300), kPrimitiveTriangles);
  TestMesh b(six, 200, Sequence(300), kPrimitiveTriangles);
  TestRenderer ra(&a), rb(&b, Vector3f(0, 10, 0));
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(six));
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[1].ranges[0].vertexCount, 200u);
  // Height 0 although the renderer stands at 10: an unmerged draw leaves the vertices as they are
  // and relies on the world matrix, which is still set after the last object.
  EXPECT_EQ(ReadFloat(draws[1].GetDrawnVertex(0), 4), 0.0f);  // mesh space: the device moves it
  EXPECT_TRUE(CompareMatrices(device->GetWorldMatrix(), rb.GetWorldMatrix(), 0.0f));
  EXPECT_EQ(device->GetFrameStats().GetCounters().drawCalls, 2);
}

TEST(DynamicBatching, StripsJoinWithDegenerateIndicesAndKeepTheirWinding) {
  NullDeviceScope device;
  TestMesh a(kShaderChannelMaskVertex, 5, {0, 1, 2, 3, 4}, kPrimitiveTriangleStrip);
  TestMesh b(kShaderChannelMaskVertex, 4, {0, 1, 2, 3}, kPrimitiveTriangleStrip);
  TestRenderer ra(&a), rb(&b);
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(kShaderChannelMaskVertex));
  ASSERT_EQ(device->GetRecordedDraws().size(), 1u);
  const NullDrawRecord& d = device->GetRecordedDraws()[0];
  EXPECT_EQ(d.ranges[0].topology, kPrimitiveTriangleStrip);
  // The strips are joined by repeating a's last index and b's first. As a has an odd length, 4 is
  // repeated once more, so that b's own indices 5, 6, 7, 8 start at place 8. An even start keeps
  // the winding of b's triangles; without the extra index they would start at place 7 and face the
  // other way.
  const uint16_t expected[12] = {0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8};
  ASSERT_EQ(d.indices.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.indices[i], expected[i]) << i;
  // A strip of 12 indices counts as 12 - 2 = 10 triangles, the degenerate ones included; only 3 +
  // 2 of them have any area.
  EXPECT_EQ(device->GetFrameStats().GetCounters().drawPrimitives, 10);
  a.ReleaseShared();
  b.ReleaseShared();
}

TEST(DynamicBatching, QuadMeshesMergeAsTriangles) {
  NullDeviceScope device;
  TestMesh a(kShaderChannelMaskVertex, 4, {0, 1, 2, 3}, kPrimitiveQuads);
  TestMesh b(kShaderChannelMaskVertex, 4, {0, 1, 2, 3}, kPrimitiveQuads);
  TestRenderer ra(&a), rb(&b);
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(kShaderChannelMaskVertex));
  ASSERT_EQ(device->GetRecordedDraws().size(), 1u);
  const NullDrawRecord& d = device->GetRecordedDraws()[0];
  EXPECT_EQ(d.ranges[0].topology, kPrimitiveTriangles);
  // Each quad 0, 1, 2, 3 splits along its 0-2 diagonal into 0, 1, 2 and 0, 2, 3; the second quad's
  // indices are raised by 4.
  const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  ASSERT_EQ(d.indices.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.indices[i], expected[i]) << i;
  EXPECT_EQ(device->GetFrameStats().GetCounters().drawPrimitives, 4);
  a.ReleaseShared();
  b.ReleaseShared();
}

TEST(DynamicBatching, SingleObjectAndNeverBatchObjectsAreDrawnAlone) {
  NullDeviceScope device;
  // Held by pointer because the renderers keep raw mesh addresses, which must not change as the
  // vector grows.
  std::vector<std::unique_ptr<TestMesh>> meshes;
  std::vector<std::unique_ptr<TestRenderer>> renderers;
  for (int i = 0; i < 5; ++i) {
    meshes.push_back(
        std::make_unique<TestMesh>(kShaderChannelMaskVertex, 3, std::vector<uint16_t>{0, 1, 2}, kPrimitiveTriangles));
    renderers.push_back(std::make_unique<TestRenderer>(meshes.back().get()));
  }
  // A, B | never | C, D merge around the never-batch object.
  BatchRenderObject objects[5] = {{renderers[0].get(), 0, 0},
                                  {renderers[1].get(), 0, 0},
                                  {renderers[2].get(), 0, kRenderObjectNeverBatch},
                                  {renderers[3].get(), 0, 0},
                                  {renderers[4].get(), 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 5, true, Pass(kShaderChannelMaskVertex));
  const auto& draws = device->GetRecordedDraws();
  // Draws keep the order of the objects: 2 x 3 vertices, then the object that must stay alone,
  // then 2 x 3 again. Merging across the middle one would change the order.
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].ranges[0].vertexCount, 6u);
  EXPECT_EQ(draws[1].ranges[0].vertexCount, 3u);
  EXPECT_EQ(draws[2].ranges[0].vertexCount, 6u);

  device->ClearRecordedDraws();
  // A count of 1 passes only the first object; with nothing to merge with, it takes the plain path
  // and opens no merged draw.
  DynamicBatchMeshRenderers(*device, objects, 1, true, Pass(kShaderChannelMaskVertex));
  ASSERT_EQ(device->GetRecordedDraws().size(), 1u);
  EXPECT_FALSE(device->GetMergedDrawState().open);
  EXPECT_EQ(device->GetRecordedDraws()[0].stride, 12u);  // the mesh's own buffer

  device->ClearRecordedDraws();
  DynamicBatchMeshRenderers(*device, objects, 2, false, Pass(kShaderChannelMaskVertex));
  EXPECT_EQ(device->GetRecordedDraws().size(), 2u);  // batching off
  for (auto& m : meshes) m->ReleaseShared();
}

TEST(DynamicBatching, MissingRequiredColorIsFilledWhite) {
  NullDeviceScope device;
  const uint32_t mesh = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
  TestMesh a(mesh, 3, {0, 1, 2}, kPrimitiveTriangles);
  TestMesh b(mesh, 3, {0, 1, 2}, kPrimitiveTriangles);
  TestRenderer ra(&a), rb(&b);
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(mesh | kShaderChannelMaskColor));
  ASSERT_EQ(device->GetRecordedDraws().size(), 1u);
  const NullDrawRecord& d = device->GetRecordedDraws()[0];
  // Position 12, the added colour 4, texture coordinate 8: the colour sits between the two
  // channels the meshes do have.
  EXPECT_EQ(d.stride, 12u + 4u + 8u);
  ASSERT_TRUE(d.layout.channels[kShaderChannelColor].IsValid());
  uint32_t colorOffset = d.layout.channels[kShaderChannelColor].offset;
  for (uint32_t i = 0; i < d.GetDrawnVertexCount(); ++i) {
    uint32_t color;
    std::memcpy(&color, d.GetDrawnVertex(i) + colorOffset, 4);
    // All four bytes are 0xFF, so the check holds whatever the byte order or channel order.
    EXPECT_EQ(color, 0xFFFFFFFFu);
  }
  a.ReleaseShared();
  b.ReleaseShared();
}

TEST(DynamicBatching, DifferentTexCoordFormatsAreNotMerged) {
  NullDeviceScope device;
  const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;
  TestMesh a(channels, 3, {0, 1, 2}, kPrimitiveTriangles, kChannelFormatFloat);
  // Same channels and same size of mesh as a, but half-float texture coordinates. One merged
  // vertex layout has a single format for each channel, so the two are drawn apart.
  TestMesh b(channels, 3, {0, 1, 2}, kPrimitiveTriangles, kChannelFormatFloat16);
  TestRenderer ra(&a), rb(&b);
  BatchRenderObject objects[2] = {{&ra, 0, 0}, {&rb, 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 2, true, Pass(channels));
  EXPECT_EQ(device->GetRecordedDraws().size(), 2u);
}

TEST(DynamicBatching, StaticBatchRunsDrawOneRangePerObject) {
  NullDeviceScope device;
  GfxBuffer* shared = device->CreateVertexBuffer();
  // Room for three meshes of three 12-byte positions. No contents are given, as the test looks
  // only at ranges and counters.
  device->UpdateBuffer(shared, kGfxBufferUsageStatic, 0, 12 * 9, nullptr, 0);
  std::vector<std::unique_ptr<TestMesh>> meshes;
  std::vector<std::unique_ptr<TestRenderer>> renderers;
  for (int i = 0; i < 3; ++i) {
    meshes.push_back(
        std::make_unique<TestMesh>(kShaderChannelMaskVertex, 3, std::vector<uint16_t>{0, 1, 2}, kPrimitiveTriangles));
    meshes.back()->sharedVertexBuffer = shared;
    // Mesh i owns vertices 3i to 3i + 2 of the shared buffer, so its range can be told by its
    // first vertex: 0, 3 or 6.
    meshes.back()->m_SubMesh.firstVertex = uint32_t(3 * i);
    renderers.push_back(std::make_unique<TestRenderer>(meshes.back().get()));
    renderers.back()->staticBatch = 7;
  }
  renderers[2]->staticBatch = 8;  // another batch ends the run
  BatchRenderObject objects[3] = {{renderers[0].get(), 0, 0}, {renderers[1].get(), 0, 0}, {renderers[2].get(), 0, 0}};
  DynamicBatchMeshRenderers(*device, objects, 3, true, Pass(kShaderChannelMaskVertex));
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  // The first two objects share batch 7 and become one draw with two ranges; no vertices are
  // copied together.
  ASSERT_EQ(draws[0].ranges.size(), 2u);
  EXPECT_EQ(draws[0].ranges[1].firstVertex, 3u);
  EXPECT_EQ(draws[1].ranges.size(), 1u);
  const GfxDeviceStatsCounters& stats = device->GetFrameStats().GetCounters();
  // The lone object of batch 8 counts as a batch too: two batches, three ranges, one triangle
  // each.
  EXPECT_EQ(stats.batches, 2);
  EXPECT_EQ(stats.batchedSubDraws, 3);
  EXPECT_EQ(stats.batchedPrimitives, 3);
  // The meshes delete only the buffers they made, so the shared one is deleted here.
  device->DeleteBuffer(shared);
}

TEST(DynamicBatching, ChannelSetFillsTheGapsBetweenColorAndTexCoords) {
  // Without a colour, the missing first texture coordinate is not added. With one, as in the next
  // case, the coordinates between the colour and the one asked for are added.
  EXPECT_EQ(GetBatchChannelSet(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord1),
            uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord1));
  EXPECT_EQ(GetBatchChannelSet(kShaderChannelMaskColor | kShaderChannelMaskTexCoord2),
            uint32_t(kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 | kShaderChannelMaskTexCoord1 |
                     kShaderChannelMaskTexCoord2));
  EXPECT_EQ(GetBatchChannelSet(kShaderChannelMaskNormal | kShaderChannelMaskTangent),
            uint32_t(kShaderChannelMaskNormal | kShaderChannelMaskTangent));
}

TEST(DynamicBatching, BatchableMeshesAreSmallAndIndexed) {
  TestMesh indexed(kShaderChannelMaskVertex, 3, {0, 1, 2}, kPrimitiveTriangles);
  TestMesh plain(kShaderChannelMaskVertex, 3, {}, kPrimitiveTriangles);
  // Attributes are channels times vertices. The counts come from the arguments, not from the
  // three-vertex mesh: 3 x 300 passes, 4 x 300 does not.
  EXPECT_TRUE(CanDynamicBatch(indexed, 0x7, 300));   // 900 attributes
  EXPECT_FALSE(CanDynamicBatch(indexed, 0xF, 300));  // 1200
  // Only 301 attributes, so it is the vertex count alone that rules this one out.
  EXPECT_FALSE(CanDynamicBatch(indexed, 0x1, 301));  // too many vertices
  // Tiny, but without indices, so it cannot be merged.
  EXPECT_FALSE(CanDynamicBatch(plain, 0x1, 3));
}

// --- Render nodes and sprite geometry ------------------------------------------------------------

TEST(DynamicBatching, RenderNodesMergeFromTheirSharedMeshData) {
  NullDeviceScope device;
  TestMesh a(kPosNormalUV, 4, {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles);
  TestMesh b(kPosNormalUV, 4, {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles);
  // Three indices where the others have six, so its draw can be recognised by the index count.
  TestMesh c(kPosNormalUV, 4, {0, 1, 2}, kPrimitiveTriangles);
  MeshBuffers buffers[3];
  TestMesh* meshes[3] = {&a, &b, &c};
  BatchRenderNode nodes[4];
  for (int i = 0; i < 3; ++i) {
    // A node carries buffers that are already prepared, so this must happen before the nodes are
    // drawn.
    meshes[i]->PrepareBuffersForDraw(*device, kPosNormalUV, buffers[i]);
    nodes[i].meshData = meshes[i]->AcquireSharedMeshData();  // the node's own reference
    nodes[i].subMeshes = &meshes[i]->m_SubMesh;
    nodes[i].subMeshCount = 1;
    nodes[i].subMeshIndex = 5;  // clamped to the last sub-mesh
    nodes[i].buffers = &buffers[i];
    nodes[i].worldMatrix.SetTranslate(Vector3f(0, float(10 * i), 0));
  }
  // A plain copy of the node: it shares the mesh data pointer without a reference of its own, and
  // the release loop at the end therefore covers only the first three.
  nodes[3] = nodes[0];
  nodes[3].buffers = nullptr;  // not prepared: nothing to draw
  nodes[2].flags = kRenderObjectNeverBatch;

  // Of the four nodes, a and b merge, c is drawn alone and the last is skipped, which leaves two
  // draws.
  DynamicBatchMeshRenderNodes(*device, nodes, 4, true, Pass(kPosNormalUV));
  const auto& draws = device->GetRecordedDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].ranges[0].vertexCount, 8u);
  EXPECT_EQ(draws[0].indices[6], 4);                           // b's indices follow a's vertices
  EXPECT_EQ(ReadFloat(draws[0].GetDrawnVertex(6), 4), 10.0f);  // b's vertex moved into world space
  EXPECT_EQ(draws[1].ranges[0].indexCount, 3u);                // the never-batch node alone
  EXPECT_TRUE(CompareMatrices(device->GetWorldMatrix(), nodes[2].worldMatrix, 0.0f));
  EXPECT_EQ(device->GetFrameStats().GetCounters().drawCalls, 2);
  EXPECT_TRUE(CanDynamicBatch(*nodes[0].meshData, 0x7, 300));

  // A sub-mesh whose indices run past the node's index data is not merged from it.
  BatchSubMesh tooLong = a.m_SubMesh;
  // The shared data holds only six indices, so merging from it would read past its end.
  tooLong.indexCount = 600;
  // Both entries are copies of the same node, so the long sub-mesh is the only thing that keeps
  // them from merging.
  BatchRenderNode pair[2] = {nodes[1], nodes[1]};
  pair[1].subMeshes = &tooLong;
  device->ClearRecordedDraws();
  DynamicBatchMeshRenderNodes(*device, pair, 2, true, Pass(kPosNormalUV));
  EXPECT_EQ(device->GetRecordedDraws().size(), 2u);

  for (int i = 0; i < 3; ++i) {
    // Checked after both runs, so the run that refused to merge must have given back its
    // references as well.
    EXPECT_EQ(meshes[i]->SharedRefs(), 2);  // the mesh's and the node's; the batcher's were given back
    nodes[i].meshData->Release(kMemVertexData);
    meshes[i]->ReleaseShared();
  }
}

TEST(DynamicBatching, SpriteGeometryIsWrittenInTheLayoutItsChannelsAsk) {
  Matrix4x4f m;
  m.SetTranslate(Vector3f(1, 2, 3));
  const BatchSpriteVertex vertices[2] = {{{1, 0, 0}, {0.25f, 0.5f}}, {{0, 1, 0}, {1, 1}}};
  const uint16_t indices[3] = {0, 1, 1};
  const ColorRGBA32 tint(10, 20, 30, 40);
  struct Case {
    uint32_t mask;
    uint32_t stride;
    uint16_t indexBase;
  };
  // Position 12, colour 4 and texture coordinate 8 make 24 bytes; a normal adds 12 and a tangent
  // 16. The last base, 0xFFFF, shows the 16-bit wrap: index 1 becomes 0.
  const Case cases[] = {{kShaderChannelMaskVertex, 24, 0},
                        {kShaderChannelMaskTangent, 24, 7},  // a tangent needs the normal too
                        {kShaderChannelMaskNormal, 36, 7},
                        {kShaderChannelMaskNormal | kShaderChannelMaskTangent, 52, 0xFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(GetBatchGeometryStride(c.mask), c.stride);
    // Sized for two vertices of the widest layout, with a few bytes to spare.
    uint8_t vertexArea[2 * 52 + 4] = {};
    uint16_t indexArea[4] = {};
    // The writer moves the pointers it is given past what it wrote, so copies are passed and the
    // distance moved is checked.
    uint8_t* vw = vertexArea;
    uint16_t* iw = indexArea;
    WriteSpriteVertices(vw, iw, c.mask, m, vertices, 2, indices, 3, tint, c.indexBase);
    EXPECT_EQ(vw - vertexArea, 2 * ptrdiff_t(c.stride));
    EXPECT_EQ(iw - indexArea, 3);
    EXPECT_EQ(indexArea[1], uint16_t(1 + c.indexBase));
    const uint8_t* second = vertexArea + c.stride;
    // The vertex (0, 1, 0) moved by (1, 2, 3) lands at (1, 3, 3).
    EXPECT_EQ(ReadFloat(second, 0), 1.0f);
    EXPECT_EQ(ReadFloat(second, 4), 3.0f);
    EXPECT_EQ(ReadFloat(second, 8), 3.0f);
    // Tracks where the colour starts: 12 without a normal, 24 with one.
    size_t at = 12;
    if (c.stride >= 36) {
      // The matrix only translates, so its third column is (0, 0, 1) and the negated normal has z
      // = -1.
      EXPECT_EQ(ReadFloat(second, at + 8), -1.0f);  // -(third column)
      at += 12;
    }
    EXPECT_EQ(second[at], 10);
    EXPECT_EQ(second[at + 3], 40);
    EXPECT_EQ(ReadFloat(vertexArea, at + 4), 0.25f);
    if (c.stride == 52) {
      // The tangent follows 4 bytes of colour and 8 of texture coordinate, hence + 12; its
      // handedness is 12 bytes further on, at + 24, and is -1.
      EXPECT_EQ(ReadFloat(second, at + 12), 1.0f);  // first column
      EXPECT_EQ(ReadFloat(second, at + 24), -1.0f);
    }
  }
}

// --- Merged vertices -----------------------------------------------------------------------------

TEST(MergedVertices, HalfFloatPositionsAreReadAndTangentsKeepTheirSign) {
  VertexDataView view;
  // Three halves take 6 bytes, and the tangent starts at 8. With its 16 bytes that makes the
  // source stride 24.
  view.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat16, 3};
  view.layout.channels[kShaderChannelTangent] = {0, 8, kChannelFormatFloat, 4};
  uint8_t data[24] = {};
  const uint16_t half[3] = {0x3C00, 0xC000, 0x3800};  // 1, -2, 0.5
  std::memcpy(data, half, 6);
  const float tangent[4] = {0, 1, 0, -1};
  std::memcpy(data + 8, tangent, 16);
  view.data = data;
  view.streamStrides[0] = 24;
  view.vertexCount = 1;
  VertexChannelLayout layout;
  uint32_t stride = BuildMergedVertexLayout(view.layout, kShaderChannelMaskVertex | kShaderChannelMaskTangent, layout);
  // The merged position is full float whatever the source format: 12 + 16 bytes.
  EXPECT_EQ(stride, 28u);
  Matrix4x4f m;
  m.SetTranslate(Vector3f(1, 1, 1));
  uint8_t out[28];
  // The last argument names the channels to fill in; it is 0 because the source has both.
  TransformMergedVertices(m, view, 0, 1, layout, stride, out, 0);
  // (1, -2, 0.5) moved by (1, 1, 1) gives (2, -1, 1.5).
  EXPECT_EQ(ReadFloat(out, 0), 2.0f);
  EXPECT_EQ(ReadFloat(out, 4), -1.0f);
  EXPECT_EQ(ReadFloat(out, 8), 1.5f);
  // The tangent starts at 12, so its y is at 16 and its handedness at 24. A direction takes no
  // translation, so y stays 1.
  EXPECT_EQ(ReadFloat(out, 16), 1.0f);   // tangent y, not translated
  EXPECT_EQ(ReadFloat(out, 24), -1.0f);  // handedness kept
  // The smallest half above zero has no implicit leading one: 1/1024 x 2^-14 = 2^-24.
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST(MergedVertices, MissingNormalAndTangentAreTheMatrixColumns) {
  VertexDataView view;
  view.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
  const float position[3] = {1, 1, 1};
  // The view borrows this one position from the stack; there are no other channels to read.
  view.data = reinterpret_cast<const uint8_t*>(position);
  view.streamStrides[0] = 12;
  view.vertexCount = 1;
  const uint32_t channels =
      kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTangent;
  VertexChannelLayout layout;
  uint32_t stride = BuildMergedVertexLayout(view.layout, channels, layout);
  // Channels the source lacks still get their place: normal at 12, colour at 24, tangent at 28.
  ASSERT_EQ(stride, 12u + 12u + 4u + 16u);
  Matrix4x4f m;
  m.SetScale(Vector3f(2, 3, 4));
  uint8_t out[44];
  // Each of the three missing channels needs its own fill flag, as there is no source data to copy
  // for it.
  TransformMergedVertices(m, view, 0, 1, layout, stride, out,
                          kMergedFillNormal | kMergedFillColor | kMergedFillTangent);
  EXPECT_EQ(ReadFloat(out, 8), 4.0f);       // position z scaled
  // The column (0, 0, 4) is used as it is, scale included, and is not brought to unit length.
  EXPECT_EQ(ReadFloat(out, 12 + 8), 4.0f);  // normal: the third column
  EXPECT_EQ(ReadFloat(out, 12 + 0), 0.0f);
  EXPECT_EQ(ReadFloat(out, 28 + 0), 2.0f);                 // tangent: the first column
  EXPECT_EQ(ReadFloat(out, 28 + 12), 1.0f);                // with handedness 1
  // The AND of the four bytes is 0xFF only when each of them is.
  EXPECT_EQ(out[24] & out[25] & out[26] & out[27], 0xFF);  // white
}
