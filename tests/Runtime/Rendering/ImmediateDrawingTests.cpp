/*
 * Draws small meshes and procedural primitives through a null device and checks what the device
 * recorded rather than any image. The fixture's meshes give their sub-meshes different index
 * counts, so a recorded count tells which sub-mesh was drawn. Capability flags and the renderer
 * type are shared state, so the tests that change them put the old values back at the end. The
 * render node tests go through a queue, which holds references to the mesh's data until it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Meshes/SharedMeshRenderingData.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/MeshRenderNode.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Objects/HierarchyTestSupport.h"
#include "tests/Runtime/Objects/ObjectTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

class ImmediateDrawingTest : public HierarchyTest {
 protected:
  /// A mesh of `subMeshes` triangles over shared vertices (sub-mesh i draws i+1 triangles).
  Mesh* NewMesh(uint32_t subMeshes) {
    Mesh* mesh = NewTestObject<Mesh>();
    std::vector<Vector3f> positions;
    for (int i = 0; i < 8; ++i) positions.emplace_back(float(i), 0.0f, float(i & 1));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetSubMeshCount(subMeshes, false);
    for (uint32_t s = 0; s < subMeshes; ++s) {
      std::vector<int32_t> indices;
      // Index 2 + t has to stay below the eight vertices, so six sub-meshes are the limit:
      // sub-mesh 5 ends on vertex 7. NewMesh(3) gives index counts of 3, 6 and 9.
      for (uint32_t t = 0; t <= s; ++t) indices.insert(indices.end(), {0, 1, int32_t(2 + t)});
      EXPECT_TRUE(mesh->SetTriangles(indices.data(), uint32_t(indices.size()), s));
    }
    return mesh;
  }
  VertexInputAssignment PositionOnly() const {
    VertexInputAssignment channels;
    channels.Assign(0, 0);
    return channels;
  }
};

// Flattens the ranges in draw order, so one draw with three ranges and three draws with one range
// each give the same list.
std::vector<uint32_t> DrawnIndexCounts(const GfxDeviceNull& device) {
  std::vector<uint32_t> counts;
  for (const NullDrawRecord& draw : device.GetRecordedDraws())
    for (const DrawBuffersRange& range : draw.ranges) counts.push_back(range.indexCount);
  return counts;
}

/// Sets a device's renderer type, as a platform device does when it starts.
struct RendererTypeSetter : GfxDeviceNull {
  // C++ lets a derived class form a pointer to a protected base member only by naming it through
  // itself. The pointer's type still belongs to the declaring base, so it can be applied to a
  // plain GfxDevice reference.
  static void Set(GfxDevice& device, RendererType type) { (device.*(&RendererTypeSetter::SetRendererType))(type); }
};

}  // namespace

TEST_F(ImmediateDrawingTest, DrawMeshNowDrawsTheSubMeshesAndRestoresTheMatrices) {
  NullDeviceScope scope;
  GfxDeviceNull& device = *scope.device;
  Mesh* mesh = NewMesh(3);
  // The three translations differ, so a view or world matrix left over from the draw shows up as a
  // mismatch.
  Matrix4x4f view, world, object;
  view.SetTranslate(Vector3f(0, 0, -5));
  world.SetTranslate(Vector3f(1, 2, 3));
  object.SetTranslate(Vector3f(9, 9, 9));
  device.SetViewMatrix(view);
  device.SetWorldMatrix(world);

  // -1 draws the three sub-meshes, 7 is past the end and falls back to the last one (nine
  // indices), and 0 draws just the first.
  const struct {
    int32_t subMesh;
    std::vector<uint32_t> indexCounts;
  } cases[] = {{-1, {3, 6, 9}}, {7, {9}}, {0, {3}}};
  for (const auto& c : cases) {
    device.ClearRecordedDraws();
    DrawMeshNow(PositionOnly(), *mesh, object, c.subMesh, 0);
    EXPECT_EQ(DrawnIndexCounts(device), c.indexCounts) << "sub-mesh " << c.subMesh;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(device.GetViewMatrix().m_Data[i], view.m_Data[i]);
      EXPECT_EQ(device.GetWorldMatrix().m_Data[i], world.m_Data[i]);
    }
  }
}

TEST_F(ImmediateDrawingTest, MeshesWithoutVerticesOrSubMeshesWithoutIndicesDrawNothing) {
  NullDeviceScope scope;
  Mesh* empty = NewTestObject<Mesh>();
  DrawMeshNow(PositionOnly(), *empty, Matrix4x4f::identity, -1, 0);
  Mesh* mesh = NewMesh(2);
  // Sub-mesh 1 still exists but now has no indices, so the raw draw below passes a valid index and
  // must still record nothing.
  mesh->SetTriangles(nullptr, 0, 1);
  DrawMeshRaw(PositionOnly(), *mesh, 1);
  EXPECT_TRUE(scope.device->GetRecordedDraws().empty());
}

TEST_F(ImmediateDrawingTest, ProceduralDrawsNeedInstancingAndAValidBuffer) {
  NullDeviceScope scope;
  GpuCapabilities& caps = GetGpuCapabilities();
  // The capabilities outlive this test, so both flags are saved here and restored after the last
  // draw.
  const bool instancing = caps.hasInstancing, indirect = caps.hasIndirectDraw;
  caps.hasInstancing = false;
  caps.hasIndirectDraw = true;
  {
    LogCapture log;
    // A single instance is an ordinary draw and works with instancing off: one draw call, six
    // vertices, no log line.
    DrawProceduralNow(kPrimitiveTriangles, 6, 1);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(scope.device->GetFrameStats().GetCounters().drawCalls, 1);
    EXPECT_EQ(scope.device->GetFrameStats().GetCounters().drawVertices, 6);
    // Two instances need the capability. The refusal is logged and the draw call counter stays at
    // 1.
    DrawProceduralNow(kPrimitiveTriangles, 6, 2);
    EXPECT_EQ(log.Count("Can't do instanced Graphics.DrawProcedural"), 1u);
    EXPECT_EQ(scope.device->GetFrameStats().GetCounters().drawCalls, 1);
    // Indirect drawing is switched on here, yet the call is refused because it needs instancing as
    // well.
    DrawProceduralIndirectNow(kPrimitiveTriangles, 5, 0);
    EXPECT_EQ(log.Count("Can't do indirect Graphics.DrawProcedural"), 1u);
    caps.hasInstancing = true;
    // With both capabilities on, the buffer id is what gets checked: 0 is refused with its own
    // message, while 5 below passes and becomes the second counted draw call.
    DrawProceduralIndirectNow(kPrimitiveTriangles, 0, 0);
    EXPECT_EQ(log.Count("Graphics.DrawProcedural with invalid buffer"), 1u);
    DrawProceduralIndirectNow(kPrimitiveTriangles, 5, 16);
    EXPECT_EQ(scope.device->GetFrameStats().GetCounters().drawCalls, 2);
  }
  caps.hasInstancing = instancing;
  caps.hasIndirectDraw = indirect;
}

TEST_F(ImmediateDrawingTest, DrawMeshNowCheckedUsesTheDynamicBufferOnTypesZeroAnd18) {
  NullDeviceScope scope;
  GfxDeviceNull& device = *scope.device;
  Mesh* mesh = NewMesh(2);  // 3 + 6 indices over 8 vertices
  const RendererType original = device.GetRenderer();
  const uint32_t positions = 1u << kShaderChannelVertex;
  // A stride of 0 marks the case that skips the vertex checks. The 9 is 3 + 6 indices merged into
  // one range, and 12 bytes are three floats of position.
  const struct {
    int32_t renderer;
    std::vector<uint32_t> indexCounts;  // per recorded range
    uint32_t stride;
  } cases[] = {
      {int32_t(original), {3}, 0},        // sub-mesh 0 from the mesh's own buffers
      {int32_t(kRendererNone), {9}, 12},  // every index, positions packed
      {18, {9}, 12},
  };
  for (const auto& c : cases) {
    RendererTypeSetter::Set(device, RendererType(c.renderer));
    device.ClearRecordedDraws();
    DrawMeshNowChecked(PositionOnly(), *mesh, positions);
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(DrawnIndexCounts(device), c.indexCounts);
    // EXPECT_EQ does not stop the test, so the emptiness check keeps the index below valid when
    // nothing was recorded.
    if (c.stride && !device.GetRecordedDraws().empty()) {
      const NullDrawRecord& draw = device.GetRecordedDraws()[0];
      EXPECT_EQ(draw.stride, c.stride);
      ASSERT_GE(draw.vertices.size(), size_t(3 * c.stride));
      // The third index of sub-mesh 0 is vertex 2: (2, 0, 0).
      float third[3];
      std::memcpy(third, draw.vertices.data() + 2 * c.stride, sizeof(third));
      EXPECT_EQ(third[0], 2.0f);
      EXPECT_EQ(third[2], 0.0f);
    }
  }
  RendererTypeSetter::Set(device, original);
}

TEST_F(ImmediateDrawingTest, MeshRenderNodeDrawsItsSubMeshAndReleasesItsReferences) {
  NullDeviceScope scope;
  GfxDeviceNull& device = *scope.device;
  Mesh* mesh = NewMesh(3);
  // The upload comes before the rendering data is fetched and its reference counts are taken as
  // the baseline.
  mesh->UploadMeshData();
  SharedMeshRenderingData* rendering = mesh->GetRenderingData();
  MeshData* data = mesh->GetSharedMeshData();
  ASSERT_NE(rendering, nullptr);
  const int32_t renderingRefs = rendering->GetRefCount();
  const int32_t dataRefs = data->GetRefCount();

  Matrix4x4f object;
  object.SetTranslate(Vector3f(4, 5, 6));
  {
    RenderNodeQueue queue;
    RenderNode& node = queue.AddNode();
    // The fields are set after the memset, which would otherwise wipe them. It also leaves the
    // callback null, so the one called below is the one Setup installs.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererDataOffset = -1;
    node.worldMatrix = object;
    ASSERT_TRUE(MeshRenderNode::Setup(queue, 0, *mesh));
    EXPECT_EQ(rendering->GetRefCount(), renderingRefs + 1);
    EXPECT_EQ(data->GetRefCount(), dataRefs + 1);

    // The callback clamps the sub-mesh: 9 becomes 2 (nine indices) and -4 becomes 0 (three). A
    // negative index does not mean the whole mesh here, unlike in DrawMeshNow.
    const struct {
      int32_t subMesh;
      uint32_t indexCount;
    } cases[] = {{0, 3}, {1, 6}, {9, 9}, {-4, 3}};
    for (const auto& c : cases) {
      device.ClearRecordedDraws();
      queue.GetNode(0).renderCallback(queue, 0, PositionOnly(), c.subMesh);
      EXPECT_EQ(DrawnIndexCounts(device), std::vector<uint32_t>{c.indexCount}) << c.subMesh;
    }
    // Element 12 is the x translation. The callback leaves the node's world matrix set on the
    // device, whereas DrawMeshNow restores the previous one.
    EXPECT_EQ(device.GetWorldMatrix().m_Data[12], 4.0f);
  }
  // The queue's clean-up gave both references back.
  EXPECT_EQ(rendering->GetRefCount(), renderingRefs);
  EXPECT_EQ(data->GetRefCount(), dataRefs);
}

TEST_F(ImmediateDrawingTest, MeshRenderNodeDrawsQuadsAsTriangles) {
  NullDeviceScope scope;
  Mesh* mesh = NewMesh(1);
  const int32_t quad[] = {0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(mesh->SetTriangles(quad, 8, 0, kMeshQuads));
  mesh->UploadMeshData();
  RenderNodeQueue queue;
  RenderNode& node = queue.AddNode();
  std::memset(static_cast<void*>(&node), 0, sizeof(node));
  node.worldMatrix = Matrix4x4f::identity;
  ASSERT_TRUE(MeshRenderNode::Setup(queue, 0, *mesh));
  queue.GetNode(0).renderCallback(queue, 0, PositionOnly(), 0);
  // A fatal check, because the next line indexes the first recorded draw.
  ASSERT_EQ(scope.device->GetRecordedDraws().size(), 1u);
  const DrawBuffersRange& range = scope.device->GetRecordedDraws()[0].ranges[0];
  EXPECT_EQ(range.topology, int32_t(kMeshTriangles));
  EXPECT_EQ(range.indexCount, 12u);  // two quads, six indices each
}
