// VeltoEngine.Mesh and MeshFilter through their managed wrappers on engine meshes: the
// script-access gate, channel copies, list forms, submeshes and the filter's own mesh.
#include <gtest/gtest.h>

#include <string>

#include "Managed/Engine/Mesh.h"
#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ManagedExpect.h"

namespace {

namespace VE = VeltoEngine;

template <class T>
ManagedArrayOf<T>* ArrayOf(std::initializer_list<T> items) {
  auto* array = ManagedArrayOf<T>::New(int32_t(items.size()));
  int32_t i = 0;
  for (const T& item : items) array->Data()[i++] = item;
  return array;
}

class MeshBindings : public BindingTest {
 protected:
  VE::Mesh* NewMesh() {
    auto* mesh = RuntimeApi::New<VE::Mesh>();
    mesh->set_vertices(ArrayOf<VE::Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    return mesh;
  }
  static ::Mesh& Native(VE::Mesh* mesh) { return *static_cast<::Mesh*>(NativeObjectFromScripting(mesh)); }
};

TEST_F(MeshBindings, AScriptMadeMeshKeepsWhatItIsGiven) {
  VE::Mesh* mesh = NewMesh();
  ASSERT_NE(mesh->NativePointer(), nullptr) << "bound inside the constructor";
  EXPECT_EQ(mesh->get_vertexCount(), 4);
  ManagedArrayOf<VE::Vector3>* vertices = mesh->get_vertices();
  ASSERT_EQ(vertices->Length(), 4);
  EXPECT_EQ(vertices->Data()[3].y, 1.0f);
  EXPECT_NE(mesh->get_vertices(), vertices) << "a fresh array each time";

  {
    LogCapture log;
    EXPECT_EQ(mesh->get_normals()->Length(), 0) << "no normals channel";
    EXPECT_EQ(mesh->get_tangents()->Length(), 0);
    EXPECT_EQ(mesh->get_uv2()->Length(), 0);
    EXPECT_EQ(mesh->get_colors32()->Length(), 0);
    EXPECT_TRUE(log.Lines().empty()) << log.Text();
  }
  mesh->set_normals(ArrayOf<VE::Vector3>({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}}));
  EXPECT_EQ(mesh->get_normals()->Data()[3].z, -1.0f);
  mesh->set_tangents(ArrayOf<VE::Vector4>({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, -1}}));
  EXPECT_EQ(mesh->get_tangents()->Data()[3].w, -1.0f);
  mesh->set_uv(ArrayOf<VE::Vector2>({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(mesh->get_uv()->Data()[1].x, 1.0f);
  mesh->set_uv2(ArrayOf<VE::Vector2>({{0, 0}, {2, 0}, {0, 2}, {2, 2}}));
  EXPECT_EQ(mesh->get_uv2()->Length(), 4);
  mesh->set_uv2(nullptr);
  EXPECT_EQ(mesh->get_uv2()->Length(), 0) << "a null array clears the set";
  mesh->set_colors32(ArrayOf<VE::Color32>({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}}));
  EXPECT_EQ(mesh->get_colors32()->Data()[3].a, 9);

  // One submesh after set_triangles; SetTriangles keeps the count.
  mesh->set_subMeshCount(3);
  mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(Native(mesh).GetSubMeshCount(), 1u);
  mesh->set_subMeshCount(2);
  mesh->SetTriangles(ArrayOf<int32_t>({0, 2, 3}), 1);
  EXPECT_EQ(Native(mesh).GetSubMeshCount(), 2u);
  EXPECT_EQ(mesh->GetIndices(1)->Length(), 3);
  EXPECT_EQ(mesh->GetIndices(0)->Data()[5], 3);
  {
    LogCapture log;
    mesh->set_subMeshCount(-1);
    EXPECT_TRUE(log.Contains("subMeshCount can't be set to negative value"));
  }
  EXPECT_EQ(Native(mesh).GetSubMeshCount(), 2u);

  mesh->RecalculateBounds();
  EXPECT_FLOAT_EQ(mesh->get_bounds().Center().x, 0.5f);
  VE::Bounds box{};
  box.Ctor({1, 2, 3}, {2, 2, 2});
  mesh->set_bounds(box);
  EXPECT_FLOAT_EQ(mesh->get_bounds().Extents().x, 1.0f);
  mesh->MarkDynamic();
  EXPECT_TRUE(Native(mesh).GetStateFlags() & 4);
  mesh->ClearAll();
  EXPECT_EQ(mesh->get_vertexCount(), 0);
}

TEST_F(MeshBindings, ListFormsReadTheListsItems) {
  VE::Mesh* mesh = RuntimeApi::New<VE::Mesh>();
  using System::Collections::Generic::List;
  auto* positions = RuntimeApi::New<List<VE::Vector3>>();
  for (float x : {0.0f, 1.0f, 2.0f}) positions->Add(VE::Vector3{x, 0, 0});
  mesh->SetVerticesList(positions);
  EXPECT_EQ(mesh->get_vertexCount(), 3) << "the list's count, not its capacity";
  auto* uvs = RuntimeApi::New<List<VE::Vector2>>();
  for (float u : {0.0f, 0.5f, 1.0f}) uvs->Add(VE::Vector2{u, u});
  mesh->SetUVsList(0, uvs);
  EXPECT_EQ(mesh->get_uv()->Data()[2].x, 1.0f);
  auto* indices = RuntimeApi::New<List<int32_t>>();
  for (int32_t i : {0, 1, 2}) indices->Add(i);
  mesh->SetTrianglesList(indices, 0);
  EXPECT_EQ(mesh->GetIndices(0)->Length(), 3);
  EXPECT_EQ(
      RaisedManagedMessage<System::NullReferenceException>([&] { mesh->SetUVsList(0, nullptr); }) != "<nothing raised>",
      true);
  // Wrong dimensions do nothing and say nothing.
  LogCapture log;
  for (int32_t dimension : {1, 5}) mesh->SetUVsInternal(reinterpret_cast<System::Array*>(uvs->_items), 1, dimension, 3);
  EXPECT_EQ(mesh->get_uv2()->Length(), 0);
  EXPECT_TRUE(log.Lines().empty()) << log.Text();
}

TEST_F(MeshBindings, AnUnreadableMeshRefusesItsDataWithoutRaising) {
  VE::Mesh* mesh = NewMesh();
  mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2}));
  Native(mesh).SetName("Rock");
  Native(mesh).SetIsReadable(false);
  LogCapture log;
  EXPECT_EQ(mesh->get_vertices()->Length(), 0);
  EXPECT_TRUE(log.Contains("Not allowed to access vertices on mesh 'Rock'")) << log.Text();
  mesh->set_vertices(ArrayOf<VE::Vector3>({{5, 5, 5}}));
  EXPECT_EQ(mesh->get_vertexCount(), 4) << "nothing changes";
  EXPECT_EQ(mesh->get_normals()->Length(), 0);
  EXPECT_TRUE(log.Contains("Not allowed to access normals on mesh 'Rock'"));
  EXPECT_EQ(mesh->get_uv()->Length(), 0);
  EXPECT_TRUE(log.Contains("Not allowed to access uv on mesh 'Rock'"));
  EXPECT_EQ(mesh->GetIndices(0)->Length(), 0);
  EXPECT_TRUE(log.Contains("Not allowed to call GetIndices() on mesh 'Rock'"));
  mesh->RecalculateBounds();
  EXPECT_TRUE(log.Contains("Not allowed to call RecalculateBounds() on mesh 'Rock'"));
  mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2, 1, 2, 3}));
  EXPECT_TRUE(log.Contains("Not allowed to access triangles on mesh 'Rock'"));
  const size_t lines = log.Lines().size();
  mesh->MarkDynamic();
  EXPECT_FALSE(Native(mesh).GetStateFlags() & 4) << "silently ignored";
  EXPECT_EQ(log.Lines().size(), lines);
  // What needs no access still works.
  mesh->get_bounds();
  mesh->Clear(false);
  EXPECT_EQ(mesh->get_vertexCount(), 0);

  DestroyObject(&Native(mesh));
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { mesh->get_uv(); }), "<nothing raised>");
  EXPECT_NE(RaisedManagedMessage<System::NullReferenceException>([&] { mesh->get_vertexCount(); }), "<nothing raised>");
  LogCapture negative;
  mesh->set_subMeshCount(-2);  // logs before it looks at the receiver
  EXPECT_TRUE(negative.Contains("subMeshCount can't be set to negative value"));
}

TEST_F(MeshBindings, TheFiltersOwnMeshIsACopyOfTheSharedOne) {
  GameObject* gameObject = MakeGameObjectWithComponents("Holder", "Transform", "MeshFilter", nullptr);
  auto* filter = static_cast<VE::MeshFilter*>(GetOrCreateScriptingWrapper(gameObject->QueryComponentExactClass(33)));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->get_sharedMesh(), nullptr);
  VE::Mesh* shared = NewMesh();
  filter->set_mesh(shared);
  EXPECT_EQ(filter->get_sharedMesh(), shared);
  VE::Mesh* own = filter->get_mesh();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared) << "copied once for the filter";
  EXPECT_EQ(filter->get_mesh(), own);
  EXPECT_EQ(filter->get_sharedMesh(), own);
  EXPECT_EQ(own->get_vertexCount(), 4);
  filter->set_mesh(nullptr);
  EXPECT_EQ(filter->get_sharedMesh(), nullptr);
}

}  // namespace
