// The internal calls of VeltoEngine.Mesh and MeshFilter over the engine's meshes: the
// script-access gate in front of every vertex and index access, the channel copies out of the
// interleaved vertex buffer, and the list forms that read a managed list's items in place.
#include "Managed/Engine/Mesh.h"

#include <cstring>

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

namespace VE = VeltoEngine;
using ListOfAny = System::Collections::Generic::List<uint8_t>;

// Texture sets follow one another from kChannelTexCoord0, so set n is channel 3 + n: set 0 is
// channel 3 and set 1 is channel 4. Tangents at 7 leave channels 3 to 6 for four sets. These
// numbers index VertexData::GetChannel, so they have to agree with the engine's own channel order.
enum : int { kChannelVertex = 0, kChannelNormal = 1, kChannelColor = 2, kChannelTexCoord0 = 3, kChannelTangent = 7 };

::Mesh& MeshOf(ScriptingObjectPtr self) { return NativeReceiver<::Mesh>(self); }

/// The gate: true when scripts may touch the mesh's data, else the refusal is logged with the
/// mesh as context ("%s" is its name).
bool Readable(const ::Mesh& mesh, const char* refusal) {
  // A refusal is an error in the log, not a managed exception: getters then hand back an empty
  // array and setters leave the mesh as it was. Each refusal text is used as a format string with
  // the mesh name as its one argument, so it must hold exactly one "%s".
  if (mesh.GetIsReadable()) return true;
  ErrorStringObject(FormatString(refusal, mesh.GetName()), mesh.GetInstanceID());
  return false;
}

/// A list's items and count (none for a null list); the items are the list's own array.
struct ListItems {
  // The pointer is borrowed from the managed list and nothing is copied. It is good only while the
  // list keeps that array, since a list that grows moves to a new one, so the callers use it at
  // once and never store it.
  const void* data = nullptr;
  uint32_t count = 0;
};
// One list type serves every element type because only the array's address and the item count are
// read here; no element is touched as a byte. The caller casts the pointer to the real element
// type, so it must know what the list holds.
ListItems ItemsOf(ManagedObject* list) {
  if (!list) return {};
  auto* typed = reinterpret_cast<ListOfAny*>(list);
  // The count is the list's size, not the length of its array, which may have spare room at the
  // end. A list with 5 items in an array of 8 gives 5, so the 3 unused slots never reach the mesh.
  return {typed->_items ? static_cast<const void*>(typed->_items->Data()) : nullptr, uint32_t(typed->_size)};
}

/// Channel copy: the channel's components taken as floats from the vertex buffer, `bytes` per
/// vertex, into a new array; empty when the channel is absent.
template <class T>
ManagedArrayOf<T>* CopyChannel(const ::Mesh& mesh, int channel) {
  // No conversion takes place: sizeof(T) raw bytes are copied for each vertex. T must therefore
  // match what the channel stores, such as three floats for positions and normals or four for
  // tangents.
  const VertexData& data = mesh.GetVertexData();
  const ChannelInfo& info = data.GetChannel(channel);
  // An absent channel gives an array of length zero, not null, so a script can read its length
  // without a null check.
  if (info.dimension == 0) return ManagedArrayOf<T>::New(0);
  const StreamInfo& stream = data.GetStream(info.stream);
  // The vertex buffer may have no data at all. In that case start stays null, the count below
  // becomes 0 and the loop never runs, so the result is again an empty array.
  const uint8_t* start = data.GetDataPtr() ? data.GetDataPtr() + stream.offset + info.offset : nullptr;
  const uint32_t count = start ? mesh.GetVertexCount() : 0;
  ManagedArrayOf<T>* array = ManagedArrayOf<T>::New(int32_t(count));
  // Vertex i lies at stream.offset + info.offset + i * stride. With a stream at 0, a channel at
  // offset 12 and a stride of 32, vertex 2 is read from byte 76. The stride steps over the other
  // channels interleaved in the same stream, which is why one large memcpy would not do.
  for (uint32_t i = 0; i < count; ++i) std::memcpy(&array->Data()[i], start + size_t(i) * stream.stride, sizeof(T));
  return array;
}

// Runs for a managed Mesh that has no native object yet. The order matters: the defaults are set
// and the wrapper is bound before OnLoadComplete, so whatever that step does sees a complete
// object that already has its managed side.
void Mesh_CUSTOM_Internal_Create(ScriptingObjectPtr mono) {
  Object* mesh = CreateObjectFromClassID(::Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  mesh->ResetToDefaults();
  BindScriptingWrapper(mono, *mesh);
  mesh->OnLoadComplete(kCreatedFromScript);
}
// Goes straight to the mesh without the readable check, unlike the vertex and index calls.
void Mesh_CUSTOM_Clear(ScriptingObjectPtr self, bool keepVertexLayout) { MeshOf(self).Clear(keepVertexLayout); }

// These texts are shared by the getter, the array setter and the list setter of the same data, so
// a refusal reads alike whichever way the script came in.
constexpr char kVerticesRefusal[] = "Not allowed to access vertices on mesh '%s'";
constexpr char kNormalsRefusal[] = "Not allowed to access normals on mesh '%s'";
constexpr char kTangentsRefusal[] = "Not allowed to access tangents on mesh '%s'";
constexpr char kUVRefusal[] = "Not allowed to access uv on mesh '%s'";
constexpr char kColorsRefusal[] = "Not allowed to access colors on mesh '%s'";

// Each read makes a new managed array, so a change to the returned array does not alter the mesh
// until the script assigns it back. Reading the property inside a loop copies all vertices every
// time.
ManagedArrayOf<VE::Vector3>* Mesh_Get_Custom_PropVertices(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kVerticesRefusal)) return ManagedArrayOf<VE::Vector3>::New(0);
  return CopyChannel<VE::Vector3>(mesh, kChannelVertex);
}
void Mesh_Set_Custom_PropVertices(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector3>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kVerticesRefusal)) return;
  // A null array is passed on as a null pointer with count 0. The cast relies on the managed and
  // the engine vector both being three consecutive floats.
  mesh.SetVertices(values ? reinterpret_cast<const Vector3f*>(values->Data()) : nullptr, values ? values->Length() : 0);
}
// The list form hands the list's own storage to the mesh, which saves building a temporary array.
// A null list becomes a null pointer and count 0, the same as a null array in the property setter.
void Mesh_CUSTOM_SetVerticesInternal(ScriptingObjectPtr self, ManagedObject* list) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kVerticesRefusal)) return;
  const ListItems items = ItemsOf(list);
  mesh.SetVertices(static_cast<const Vector3f*>(items.data), items.count);
}
ManagedArrayOf<VE::Vector3>* Mesh_Get_Custom_PropNormals(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kNormalsRefusal)) return ManagedArrayOf<VE::Vector3>::New(0);
  return CopyChannel<VE::Vector3>(mesh, kChannelNormal);
}
void Mesh_Set_Custom_PropNormals(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector3>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kNormalsRefusal)) return;
  mesh.SetNormals(values ? reinterpret_cast<const Vector3f*>(values->Data()) : nullptr, values ? values->Length() : 0);
}
void Mesh_CUSTOM_SetNormalsInternal(ScriptingObjectPtr self, ManagedObject* list) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kNormalsRefusal)) return;
  const ListItems items = ItemsOf(list);
  mesh.SetNormals(static_cast<const Vector3f*>(items.data), items.count);
}
// Tangents have four components, so they go through Vector4 and 16 bytes per vertex where
// positions and normals use 12.
ManagedArrayOf<VE::Vector4>* Mesh_Get_Custom_PropTangents(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kTangentsRefusal)) return ManagedArrayOf<VE::Vector4>::New(0);
  return CopyChannel<VE::Vector4>(mesh, kChannelTangent);
}
void Mesh_Set_Custom_PropTangents(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector4>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kTangentsRefusal)) return;
  mesh.SetTangents(values ? reinterpret_cast<const Vector4f*>(values->Data()) : nullptr, values ? values->Length() : 0);
}
void Mesh_CUSTOM_SetTangentsInternal(ScriptingObjectPtr self, ManagedObject* list) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kTangentsRefusal)) return;
  const ListItems items = ItemsOf(list);
  mesh.SetTangents(static_cast<const Vector4f*>(items.data), items.count);
}

// Unlike CopyChannel, this lets the mesh write the coordinates as two floats per vertex. The
// managed array must be sized to the vertex count first, because GetUVs receives only a pointer
// and no length.
ManagedArrayOf<VE::Vector2>* GetUVSet(ScriptingObjectPtr self, int set) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kUVRefusal)) return ManagedArrayOf<VE::Vector2>::New(0);
  // Checked before the array is made, so an unused set gives an empty array and not one of zeros
  // that looks like real coordinates.
  if (!mesh.GetVertexData().GetChannel(kChannelTexCoord0 + set).IsValid()) return ManagedArrayOf<VE::Vector2>::New(0);
  ManagedArrayOf<VE::Vector2>* array = ManagedArrayOf<VE::Vector2>::New(int32_t(mesh.GetVertexCount()));
  // The array is passed as one run of floats starting at the first x. That works because Vector2
  // is asserted to be 8 bytes with no padding: element 3 starts at float 6.
  mesh.GetUVs(set, &array->Data()->x, 2);
  return array;
}
void SetUVSet(ScriptingObjectPtr self, int set, ManagedArrayOf<VE::Vector2>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kUVRefusal)) return;
  // Null needs its own branch, since taking the address of the first x would go through the null
  // array pointer. An empty array does not come this way; it reaches SetUVs with count 0.
  if (!values) {
    mesh.SetUVs2D(set, nullptr, 0);
    return;
  }
  mesh.SetUVs(set, &values->Data()->x, 2, values->Length());
}
ManagedArrayOf<VE::Vector2>* Mesh_Get_Custom_PropUv(ScriptingObjectPtr self) { return GetUVSet(self, 0); }
ManagedArrayOf<VE::Vector2>* Mesh_Get_Custom_PropUv2(ScriptingObjectPtr self) { return GetUVSet(self, 1); }
void Mesh_Set_Custom_PropUv(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector2>* values) { SetUVSet(self, 0, values); }
void Mesh_Set_Custom_PropUv2(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector2>* values) {
  SetUVSet(self, 1, values);
}
// Takes an untyped array, so element count and floats per element come as separate arguments and
// have to be checked against the array itself.
void Mesh_CUSTOM_SetUVsInternal(ScriptingObjectPtr self, ScriptingArrayPtr uvs, int32_t channel, int32_t dimension,
                                int32_t count) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kUVRefusal)) return;
  // Texture coordinates have two to four components; other values are dropped without a log line.
  // This also keeps a zero dimension out of the division below.
  if (dimension < 2 || dimension > 4) return;
  if (!uvs) {
    mesh.SetUVs2D(channel, nullptr, 0);
    return;
  }
  // The count is capped to what the array holds at that many floats per element, so a wrong
  // count or dimension cannot read past it.
  const auto* array = reinterpret_cast<const ManagedArray*>(uvs);
  // Worked out in bytes, so the element type does not matter. Ten Vector2 are 80 bytes: at
  // dimension 2 that allows 80 / 8 = 10 elements, at dimension 3 it allows 80 / 12 = 6, rounded
  // down, and at dimension 4 it allows 5.
  const int64_t available = int64_t(array->GetLength() * array->GetElementSize() / (sizeof(float) * size_t(dimension)));
  // A negative count becomes 0. A list with spare room keeps its own count: with 5 items in an
  // array of 8, available is 8 and used is 5.
  const int64_t used = count < 0 ? 0 : (count < available ? count : available);
  mesh.SetUVs(channel, static_cast<const float*>(array->GetData()), dimension, uint32_t(used));
}
// Returns the list's live array, not a copy, and its length is the capacity. A caller must pass
// the item count along with it, as SetUVsList does.
ScriptingArrayPtr Mesh_CUSTOM_ExtractListData(ManagedObject* list) {
  return list ? reinterpret_cast<ScriptingArrayPtr>(reinterpret_cast<ListOfAny*>(list)->_items) : nullptr;
}

// Bounds are read and written without the readable check, because they are kept apart from the
// vertex data. RecalculateBounds does check, since it is a call scripts may be refused.
void Mesh_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB& value) { value = MeshOf(self).GetBounds(); }
void Mesh_CUSTOM_INTERNAL_set_bounds(ScriptingObjectPtr self, const AABB& value) { MeshOf(self).SetBounds(value); }

void Mesh_Set_Custom_PropColors(ScriptingObjectPtr self, ManagedArrayOf<VE::Color>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kColorsRefusal)) return;
  mesh.SetVertexChannelChecked(values ? reinterpret_cast<const ColorRGBAf*>(values->Data()) : nullptr,
                               values ? values->Length() : 0);
}
ManagedArrayOf<VE::Color32>* Mesh_Get_Custom_PropColors32(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  // The gate comes first, so an unreadable mesh is logged, while a readable mesh without colors
  // quietly gives an empty array.
  if (!Readable(mesh, kColorsRefusal) || !mesh.GetVertexData().GetChannel(kChannelColor).IsValid())
    return ManagedArrayOf<VE::Color32>::New(0);
  ManagedArrayOf<VE::Color32>* array = ManagedArrayOf<VE::Color32>::New(int32_t(mesh.GetVertexCount()));
  // The mesh fills the array in place, one color per vertex, so its length has to be the vertex
  // count before this call.
  mesh.GetColors32(reinterpret_cast<ColorRGBA32*>(array->Data()));
  return array;
}
void Mesh_Set_Custom_PropColors32(ScriptingObjectPtr self, ManagedArrayOf<VE::Color32>* values) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kColorsRefusal)) return;
  mesh.SetColors32(values ? reinterpret_cast<const ColorRGBA32*>(values->Data()) : nullptr,
                   values ? values->Length() : 0);
}
void Mesh_CUSTOM_SetColors32Internal(ScriptingObjectPtr self, ManagedObject* list) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, kColorsRefusal)) return;
  const ListItems items = ItemsOf(list);
  mesh.SetColors32(static_cast<const ColorRGBA32*>(items.data), items.count);
}

void Mesh_CUSTOM_RecalculateBounds(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  if (Readable(mesh, "Not allowed to call RecalculateBounds() on mesh '%s'")) mesh.RecalculateBounds();
}
void Mesh_Set_Custom_PropTriangles(ScriptingObjectPtr self, ManagedArrayOf<int32_t>* triangles) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, "Not allowed to access triangles on mesh '%s'")) return;
  // Assigning triangles turns the mesh into a single submesh: one that had three has one
  // afterwards. The count is set first so that the index 0 used on the next line names the only
  // submesh left.
  mesh.SetSubMeshCount(1, true);
  mesh.SetTriangles(triangles ? triangles->Data() : nullptr, triangles ? triangles->Length() : 0, 0);
}
// Replaces the indices of one submesh and leaves the submesh count alone, unlike the triangles
// property.
void Mesh_CUSTOM_SetTriangles(ScriptingObjectPtr self, ManagedArrayOf<int32_t>* triangles, int32_t submesh) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, "Not allowed to call SetTriangles() on mesh '%s'")) return;
  mesh.SetTriangles(triangles ? triangles->Data() : nullptr, triangles ? triangles->Length() : 0, uint32_t(submesh));
}
void Mesh_CUSTOM_SetTrianglesInternal(ScriptingObjectPtr self, ManagedObject* list, int32_t submesh) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, "Not allowed to call SetTriangles() on mesh '%s'")) return;
  const ListItems items = ItemsOf(list);
  mesh.SetTriangles(static_cast<const int32_t*>(items.data), items.count, uint32_t(submesh));
}
ManagedArrayOf<int32_t>* Mesh_CUSTOM_GetIndices(ScriptingObjectPtr self, int32_t submesh) {
  ::Mesh& mesh = MeshOf(self);
  if (!Readable(mesh, "Not allowed to call GetIndices() on mesh '%s'")) return ManagedArrayOf<int32_t>::New(0);
  // The number of indices is known only after the mesh has produced them. They are collected in
  // temporary memory first, and the managed array is then made at exactly that size.
  dynamic_array<int32_t> indices(kMemTempAlloc);
  mesh.GetIndicesChecked(indices, uint32_t(submesh));
  ManagedArrayOf<int32_t>* array = ManagedArrayOf<int32_t>::New(int32_t(indices.size()));
  // An empty result skips the copy, as neither side need have a usable data pointer then.
  if (!indices.empty()) std::memcpy(array->Data(), indices.data(), indices.size() * sizeof(int32_t));
  return array;
}
int32_t Mesh_Get_Custom_PropVertexCount(ScriptingObjectPtr self) { return int32_t(MeshOf(self).GetVertexCount()); }
void Mesh_Set_Custom_PropSubMeshCount(ScriptingObjectPtr self, int32_t count) {
  // Tested before the cast to unsigned, where -1 would turn into 4294967295 submeshes.
  if (count < 0) {
    ErrorString("subMeshCount can't be set to negative value");
    return;
  }
  MeshOf(self).SetSubMeshCount(uint32_t(count), true);
}
void Mesh_CUSTOM_MarkDynamic(ScriptingObjectPtr self) {
  ::Mesh& mesh = MeshOf(self);
  // Reads the flag directly rather than through Readable, so on an unreadable mesh the call does
  // nothing and logs nothing.
  if (mesh.GetIsReadable()) mesh.MarkDynamic();
}

// The mesh getter goes through GetInstantiatedMesh, while sharedMesh below only follows the stored
// reference. Code that just wants to look at the mesh should use the second.
ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(NativeReceiver<::MeshFilter>(self).GetInstantiatedMesh());
}
void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) {
  ::MeshFilter& filter = NativeReceiver<::MeshFilter>(self);
  // Setting mesh stores the object as the shared mesh; no copy is made here. The cast is
  // unchecked, so it relies on the managed signature to let only a Mesh through.
  filter.SetSharedMesh(static_cast<::Mesh*>(OptionalNativeObject(mesh)));
}
ScriptingObjectPtr MeshFilter_Get_Custom_PropSharedMesh(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(PPtrDereference(NativeReceiver<::MeshFilter>(self).GetMeshReference()));
}

}  // namespace

// The class prefix is joined to the name as adjacent string literals, so name must itself be a
// literal. The text must match the managed declaration exactly; get_ and set_ are the accessor
// names of C# properties.
#define VELTO_MESH_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Mesh::" name, function)
VELTO_MESH_CALL("Internal_Create", Mesh_CUSTOM_Internal_Create);
VELTO_MESH_CALL("Clear", Mesh_CUSTOM_Clear);
VELTO_MESH_CALL("get_vertices", Mesh_Get_Custom_PropVertices);
VELTO_MESH_CALL("set_vertices", Mesh_Set_Custom_PropVertices);
VELTO_MESH_CALL("SetVerticesInternal", Mesh_CUSTOM_SetVerticesInternal);
VELTO_MESH_CALL("get_normals", Mesh_Get_Custom_PropNormals);
VELTO_MESH_CALL("set_normals", Mesh_Set_Custom_PropNormals);
VELTO_MESH_CALL("SetNormalsInternal", Mesh_CUSTOM_SetNormalsInternal);
VELTO_MESH_CALL("get_tangents", Mesh_Get_Custom_PropTangents);
VELTO_MESH_CALL("set_tangents", Mesh_Set_Custom_PropTangents);
VELTO_MESH_CALL("SetTangentsInternal", Mesh_CUSTOM_SetTangentsInternal);
VELTO_MESH_CALL("get_uv", Mesh_Get_Custom_PropUv);
VELTO_MESH_CALL("get_uv2", Mesh_Get_Custom_PropUv2);
VELTO_MESH_CALL("set_uv", Mesh_Set_Custom_PropUv);
VELTO_MESH_CALL("set_uv2", Mesh_Set_Custom_PropUv2);
VELTO_MESH_CALL("SetUVsInternal", Mesh_CUSTOM_SetUVsInternal);
VELTO_MESH_CALL("ExtractListData", Mesh_CUSTOM_ExtractListData);
VELTO_MESH_CALL("INTERNAL_get_bounds", Mesh_CUSTOM_INTERNAL_get_bounds);
VELTO_MESH_CALL("INTERNAL_set_bounds", Mesh_CUSTOM_INTERNAL_set_bounds);
VELTO_MESH_CALL("set_colors", Mesh_Set_Custom_PropColors);
VELTO_MESH_CALL("get_colors32", Mesh_Get_Custom_PropColors32);
VELTO_MESH_CALL("set_colors32", Mesh_Set_Custom_PropColors32);
VELTO_MESH_CALL("SetColors32Internal", Mesh_CUSTOM_SetColors32Internal);
VELTO_MESH_CALL("RecalculateBounds", Mesh_CUSTOM_RecalculateBounds);
VELTO_MESH_CALL("set_triangles", Mesh_Set_Custom_PropTriangles);
VELTO_MESH_CALL("SetTriangles", Mesh_CUSTOM_SetTriangles);
VELTO_MESH_CALL("SetTrianglesInternal", Mesh_CUSTOM_SetTrianglesInternal);
VELTO_MESH_CALL("GetIndices", Mesh_CUSTOM_GetIndices);
VELTO_MESH_CALL("get_vertexCount", Mesh_Get_Custom_PropVertexCount);
VELTO_MESH_CALL("set_subMeshCount", Mesh_Set_Custom_PropSubMeshCount);
VELTO_MESH_CALL("MarkDynamic", Mesh_CUSTOM_MarkDynamic);
#undef VELTO_MESH_CALL
VELTO_INTERNAL_CALL("VeltoEngine.MeshFilter::get_mesh", MeshFilter_Get_Custom_PropMesh);
VELTO_INTERNAL_CALL("VeltoEngine.MeshFilter::set_mesh", MeshFilter_Set_Custom_PropMesh);
VELTO_INTERNAL_CALL("VeltoEngine.MeshFilter::get_sharedMesh", MeshFilter_Get_Custom_PropSharedMesh);

namespace VeltoEngine {
// The texture channel from a list: its backing array, then the null check, then its count.
void Mesh::SetUVsList(int32_t channel, System::Collections::Generic::List<Vector2>* uvs) {
  // Comes before the null check without harm, because the native side of ExtractListData answers
  // null for a null list.
  System::Array* data = ExtractListData(reinterpret_cast<ManagedObject*>(uvs));
  if (!uvs) RuntimeApi::RaiseNullReferenceException();
  // The list's own count goes along because the backing array can be longer. The 2 is the floats
  // per Vector2.
  SetUVsInternal(data, channel, 2, uvs->get_Count());
}
}  // namespace VeltoEngine
