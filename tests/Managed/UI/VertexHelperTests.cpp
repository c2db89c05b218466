// The vertex helper: its streams, quads and triangle lists, the stream conversions, the mesh it
// fills and the 65000-vertex limit, disposal back to the pools.
#include <vector>

#include "Managed/Engine/Mesh.h"
#include "Managed/UI/Core/VertexHelper.h"
#include "tests/Managed/UI/UITestSupport.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using VertexList = System::Collections::Generic::List<VE::UIVertex>;
using IntList = System::Collections::Generic::List<int32_t>;

using VertexHelper = UITest;

// The streams get values that differ from one another, so a stream that is skipped or mixed up
// shows in the checks. The first UV follows the position: Vertex(7, 8, 9) has uv0 (0.7, 0.8) and
// red 9.
VE::UIVertex Vertex(float x, float y, uint8_t red = 255) {
  VE::UIVertex v{};
  v.position = VE::Vector3{x, y, 0.0f};
  v.normal = VE::Vector3{0.0f, 0.0f, -1.0f};
  v.color = VE::Color32{red, 0, 0, 255};
  v.uv0 = VE::Vector2{x / 10.0f, y / 10.0f};
  v.uv1 = VE::Vector2{1.0f, 2.0f};
  v.tangent = VE::Vector4{1.0f, 0.0f, 0.0f, -1.0f};
  return v;
}

// The corners go lower left, upper left, upper right, lower right, in a square of side 1 that
// starts at x. `corners` may be smaller than 4 to make an array that is too short, but not larger,
// as only four vertices are prepared.
ManagedArrayOf<VE::UIVertex>* Quad(float x, uint32_t corners = 4) {
  auto* quad = ManagedArrayOf<VE::UIVertex>::New(static_cast<int32_t>(corners));
  const VE::UIVertex all[4] = {Vertex(x, 0), Vertex(x, 1), Vertex(x + 1, 1), Vertex(x + 1, 0)};
  for (uint32_t i = 0; i < corners; ++i) (*quad)[i] = all[i];
  return quad;
}

std::vector<int32_t> MeshIndices(VE::Mesh* mesh) {
  std::vector<int32_t> out;
  ManagedArrayOf<int32_t>* indices = mesh->GetIndices(0);
  // A null index array counts as no indices, so callers can compare the result without checking
  // first.
  for (int32_t i = 0; indices && i < indices->Length(); ++i) out.push_back((*indices)[static_cast<size_t>(i)]);
  return out;
}

TEST_F(VertexHelper, ANewHelperIsEmptyAndFillsAnEmptyMesh) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  EXPECT_EQ(vh->get_vertexCount(), 0);
  EXPECT_EQ(vh->get_indexCount(), 0);
  // Applying an empty helper has to work as well, because a graphic may have nothing to draw.
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  EXPECT_EQ(mesh->get_vertexCount(), 0);
  EXPECT_TRUE(MeshIndices(mesh).empty());
  vh->Dispose();
}

// The short form takes position, colour and first UV. The rest is filled for a flat element facing
// the viewer: normal along -z, tangent along +x with w = -1, and a zero second UV.
TEST_F(VertexHelper, TheShortAddVertexFillsTheDefaults) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddVertexShort(VE::Vector3{1, 2, 3}, VE::Color32{1, 2, 3, 4}, VE::Vector2{0.5f, 0.25f});
  VE::UIVertex v{};
  vh->ReadVertex(v, 0);
  EXPECT_EQ(v.position.x, 1.0f);
  EXPECT_EQ(v.position.z, 3.0f);
  EXPECT_EQ(v.color.a, 4);
  EXPECT_EQ(v.uv0.x, 0.5f);
  EXPECT_EQ(v.uv1.x, 0.0f);
  EXPECT_EQ(v.uv1.y, 0.0f);
  EXPECT_EQ(v.normal.x, 0.0f);
  EXPECT_EQ(v.normal.y, 0.0f);
  EXPECT_EQ(v.normal.z, -1.0f);
  EXPECT_EQ(v.tangent.x, 1.0f);
  EXPECT_EQ(v.tangent.y, 0.0f);
  EXPECT_EQ(v.tangent.z, 0.0f);
  EXPECT_EQ(v.tangent.w, -1.0f);
  EXPECT_EQ(vh->get_indexCount(), 0) << "vertices add no indices";
}

TEST_F(VertexHelper, ReadAndWriteVertexCoverEveryStreamAndCheckTheIndex) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddUIVertex(Vertex(0, 0));
  vh->WriteVertex(Vertex(7, 8, 9), 0);
  VE::UIVertex v{};
  vh->ReadVertex(v, 0);
  EXPECT_EQ(v.position.x, 7.0f);
  EXPECT_EQ(v.position.y, 8.0f);
  EXPECT_EQ(v.color.r, 9);
  EXPECT_FLOAT_EQ(v.uv0.x, 0.7f);
  EXPECT_EQ(v.uv1.y, 2.0f);
  // With one vertex stored, 1 is the first index past the end and -1 the first one before the
  // start.
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { vh->ReadVertex(v, 1); }));
  EXPECT_TRUE(RaisesManaged<System::ArgumentOutOfRangeException>([&] { vh->WriteVertex(v, -1); }));
}

// A quad whose first vertex has index s adds the triangles (s, s+1, s+2) and (s+2, s+3, s), so the
// second quad, with s = 4, gives 4, 5, 6, 6, 7, 4. The triangle stream writes out one vertex per
// index: 2 quads of 6 indices make 12 vertices.
TEST_F(VertexHelper, QuadsAddTwoTrianglesAroundTheirCorners) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddQuad(Quad(0));
  vh->AddQuad(Quad(5));
  EXPECT_EQ(vh->get_vertexCount(), 8);
  VertexList* stream = RuntimeApi::New<VertexList>();
  vh->GetTriangleStream(stream);
  ASSERT_EQ(stream->get_Count(), 12);
  EXPECT_EQ(stream->get_Item(6).position.x, 5.0f) << "index 4 first in the second quad";
  // Entry 8 stands for index 6, the upper right corner of the second quad, at x = 5 + 1.
  EXPECT_EQ(stream->get_Item(8).position.x, 6.0f);
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  EXPECT_EQ(MeshIndices(mesh), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));

  vh->Clear();
  // Adding a triangle stream does not merge equal vertices again: the 8 shared ones come back as
  // 12 separate ones, with the indices simply counting up. The stream is a list of its own, so
  // clearing the helper leaves it intact.
  vh->AddTriangleStream(stream);
  EXPECT_EQ(vh->get_vertexCount(), 12);
  vh->ApplyToMesh(mesh);
  EXPECT_EQ(MeshIndices(mesh), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  vh->AddTriangleStream(nullptr);
  vh->GetTriangleStream(nullptr);
  EXPECT_EQ(vh->get_vertexCount(), 12) << "null lists do nothing";
}

// The corners are added one at a time and the triangles only after the fourth, so a failure on the
// way leaves loose vertices but no index that refers to a missing one. A null array fails before
// the first corner is added.
TEST_F(VertexHelper, AShortOrMissingQuadAddsNoTriangle) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  EXPECT_TRUE(RaisesManaged<System::IndexOutOfRangeException>([&] { vh->AddQuad(Quad(0, 3)); }));
  EXPECT_EQ(vh->get_vertexCount(), 3) << "the corners that exist were added";
  EXPECT_EQ(vh->get_indexCount(), 0);
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { vh->AddQuad(nullptr); }));
  EXPECT_EQ(vh->get_vertexCount(), 3);
}

TEST_F(VertexHelper, AVertexStreamReplacesTheVerticesAndAppendsTheIndices) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddQuad(Quad(0));
  VertexList* verts = RuntimeApi::New<VertexList>();
  verts->Add(Vertex(3, 3));
  verts->Add(Vertex(4, 4));
  IntList* indices = RuntimeApi::New<IntList>();
  indices->Add(1);
  indices->Add(0);
  indices->Add(9);
  // The two lists are treated differently: the 4 vertices of the quad give way to the 2 new ones,
  // while the 3 new indices join the quad's 6 to make 9. Indices are not checked against the
  // vertex count, neither the 9 in this list nor the quad's older ones, so the caller has to keep
  // both in step.
  vh->AddVertexStream(verts, indices);
  EXPECT_EQ(vh->get_vertexCount(), 2);
  VE::UIVertex v{};
  vh->ReadVertex(v, 1);
  EXPECT_EQ(v.position.x, 4.0f);
  EXPECT_EQ(vh->get_indexCount(), 9);
  vh->AddTriangle(20, 21, 22);  // beyond the vertex count: not checked
  EXPECT_EQ(vh->get_indexCount(), 12);
}

TEST_F(VertexHelper, TheMeshHoldsAtMost64999Vertices) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  for (int i = 0; i < 64999; ++i)
    vh->AddVertexShort(VE::Vector3{float(i % 100), float(i / 100), 0}, VE::Color32{}, VE::Vector2{});
  vh->AddTriangle(0, 1, 2);
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  EXPECT_EQ(mesh->get_vertexCount(), 64999);
  // This is vertex number 65000, the first count that is refused; 64999 was still accepted above.
  vh->AddVertexShort(VE::Vector3{}, VE::Color32{}, VE::Vector2{});
  EXPECT_TRUE(RaisesManaged<System::ArgumentException>([&] { vh->ApplyToMesh(mesh); }));
  // The mesh held 64999 vertices from the call before, so the refused call cleared it first and
  // then raised. A caller that catches the exception cannot count on the old geometry.
  EXPECT_EQ(mesh->get_vertexCount(), 0) << "the mesh is left empty";
  EXPECT_TRUE(MeshIndices(mesh).empty());
  EXPECT_EQ(vh->get_vertexCount(), 65000) << "the helper is unchanged";
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { vh->ApplyToMesh(nullptr); }));
}

// Goes through a mesh and back, which shows that both directions agree on the streams. Vertex 2 of
// Quad(2) is the upper right corner, so its x is 2 + 1 = 3.
TEST_F(VertexHelper, TheMeshConstructorCopiesTheMeshBack) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddQuad(Quad(2));
  auto* mesh = RuntimeApi::New<VE::Mesh>();
  vh->ApplyToMesh(mesh);
  auto* copy = RuntimeApi::New<UIC::VertexHelper>(mesh);
  EXPECT_EQ(copy->get_vertexCount(), 4);
  EXPECT_EQ(copy->get_indexCount(), 6);
  VE::UIVertex v{};
  copy->ReadVertex(v, 2);
  EXPECT_EQ(v.position.x, 3.0f);
  EXPECT_EQ(v.uv1.y, 2.0f);
  EXPECT_EQ(v.color.r, 255);
  copy->Dispose();
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>(
      [] { RuntimeApi::New<UIC::VertexHelper>(static_cast<VE::Mesh*>(nullptr)); }));
}

TEST_F(VertexHelper, DisposeGivesTheListsBackAndLeavesTheHelperUnusable) {
  auto* vh = RuntimeApi::New<UIC::VertexHelper>();
  vh->AddQuad(Quad(0));
  // The pool is shared by all helpers and its count depends on earlier tests, so it is read after
  // the helper has taken its lists and only the difference is checked.
  const int32_t freeIndexLists = UIC::UIListPool<int32_t>::Pool()->get_countInactive();
  vh->Dispose();
  EXPECT_EQ(UIC::UIListPool<int32_t>::Pool()->get_countInactive(), freeIndexLists + 1);
  // Disposal drops the helper's references to its lists, so later use raises instead of writing
  // into lists that another helper may have taken from the pool.
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { vh->get_vertexCount(); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { vh->Clear(); }));
  EXPECT_TRUE(RaisesManaged<System::NullReferenceException>([&] { vh->AddTriangle(0, 1, 2); }));
  auto* again = RuntimeApi::New<UIC::VertexHelper>();
  EXPECT_EQ(again->get_indexCount(), 0) << "a pooled list comes back empty";
}

}  // namespace
