/*
 * Builds mesh geometry in six parallel per-vertex streams plus an index list, all borrowed from
 * list pools. A constructor takes the lists, the add methods append to them, ApplyToMesh or
 * GetTriangleStream copies the result out, and Dispose gives the lists back. One index names the
 * same vertex in each stream, so the streams must grow together. After Dispose the list pointers
 * are null, and Live turns further access into a null reference error.
 */
#include "Managed/UI/Core/VertexHelper.h"

namespace VeltoEngine::UI {

namespace {
template <class T>
void AppendArray(System::Collections::Generic::List<T>* list, ManagedArrayOf<T>* items) {
  if (!items) return;
  for (int32_t i = 0; i < items->Length(); ++i) list->Add((*items)[static_cast<size_t>(i)]);
}

/// A list of a disposed helper: use after Dispose is a null reference.
template <class T>
T* Live(T* list) {
  if (!list) RuntimeApi::RaiseNullReferenceException();
  return list;
}
}  // namespace

void VertexHelper::StaticCtor() {
  s_DefaultTangent = VeltoEngine::Vector4{1.0f, 0.0f, 0.0f, -1.0f};
  s_DefaultNormal = VeltoEngine::Vector3{0.0f, 0.0f, -1.0f};
}

// The helper owns these lists until Dispose releases them.
void VertexHelper::TakeLists() {
  m_PositionStream = UIListPool<VeltoEngine::Vector3>::Get();
  m_ColorStream = UIListPool<VeltoEngine::Color32>::Get();
  m_Uv0Stream = UIListPool<VeltoEngine::Vector2>::Get();
  m_Uv1Stream = UIListPool<VeltoEngine::Vector2>::Get();
  m_NormalStream = UIListPool<VeltoEngine::Vector3>::Get();
  m_TangentStream = UIListPool<VeltoEngine::Vector4>::Get();
  m_IndexList = UIListPool<int32_t>::Get();
}

void VertexHelper::Ctor() { TakeLists(); }

void VertexHelper::Ctor(VeltoEngine::Mesh* m) {
  TakeLists();
  if (!m) RuntimeApi::RaiseNullReferenceException();
  AppendArray(m_PositionStream, m->get_vertices());
  AppendArray(m_ColorStream, m->get_colors32());
  AppendArray(m_Uv0Stream, m->get_uv());
  AppendArray(m_Uv1Stream, m->get_uv2());
  AppendArray(m_NormalStream, m->get_normals());
  AppendArray(m_TangentStream, m->get_tangents());
  // Only the indices of submesh 0 are read.
  AppendArray(m_IndexList, m->GetIndices(0));
}

void VertexHelper::Dispose() {
  // A second Dispose raises at this first check, before any list could be returned to its pool
  // twice.
  UIListPool<VeltoEngine::Vector3>::Release(Live(m_PositionStream));
  UIListPool<VeltoEngine::Color32>::Release(Live(m_ColorStream));
  UIListPool<VeltoEngine::Vector2>::Release(Live(m_Uv0Stream));
  UIListPool<VeltoEngine::Vector2>::Release(Live(m_Uv1Stream));
  UIListPool<VeltoEngine::Vector3>::Release(Live(m_NormalStream));
  UIListPool<VeltoEngine::Vector4>::Release(Live(m_TangentStream));
  UIListPool<int32_t>::Release(Live(m_IndexList));
  // Cleared because the pool may hand the same lists to another user, whose data a stale pointer
  // would then change.
  m_PositionStream = nullptr;
  m_ColorStream = nullptr;
  m_Uv0Stream = nullptr;
  m_Uv1Stream = nullptr;
  m_NormalStream = nullptr;
  m_TangentStream = nullptr;
  m_IndexList = nullptr;
}

// Empties the lists but keeps them, so the helper can be refilled without going back to the pools.
void VertexHelper::Clear() {
  Live(m_PositionStream)->Clear();
  Live(m_ColorStream)->Clear();
  Live(m_Uv0Stream)->Clear();
  Live(m_Uv1Stream)->Clear();
  Live(m_NormalStream)->Clear();
  Live(m_TangentStream)->Clear();
  Live(m_IndexList)->Clear();
}

// The position stream stands for all six, which holds as long as they have equal length.
int32_t VertexHelper::get_vertexCount() { return Live(m_PositionStream)->get_Count(); }

int32_t VertexHelper::get_indexCount() { return Live(m_IndexList)->get_Count(); }

// The index must exist in all six streams, not just in the position stream.
void VertexHelper::ReadVertex(VeltoEngine::UIVertex& vertex, int32_t i) {
  vertex.position = Live(m_PositionStream)->get_Item(i);
  vertex.color = Live(m_ColorStream)->get_Item(i);
  vertex.uv0 = Live(m_Uv0Stream)->get_Item(i);
  vertex.uv1 = Live(m_Uv1Stream)->get_Item(i);
  vertex.normal = Live(m_NormalStream)->get_Item(i);
  vertex.tangent = Live(m_TangentStream)->get_Item(i);
}

// Overwrites an existing vertex; it never lengthens the streams.
void VertexHelper::WriteVertex(VeltoEngine::UIVertex vertex, int32_t i) {
  Live(m_PositionStream)->set_Item(i, vertex.position);
  Live(m_ColorStream)->set_Item(i, vertex.color);
  Live(m_Uv0Stream)->set_Item(i, vertex.uv0);
  Live(m_Uv1Stream)->set_Item(i, vertex.uv1);
  Live(m_NormalStream)->set_Item(i, vertex.normal);
  Live(m_TangentStream)->set_Item(i, vertex.tangent);
}

// Appends exactly one entry to each stream, which is what keeps them equal in length.
void VertexHelper::AddVertexFull(VeltoEngine::Vector3 position, VeltoEngine::Color32 color, VeltoEngine::Vector2 uv0,
                                 VeltoEngine::Vector2 uv1, VeltoEngine::Vector3 normal, VeltoEngine::Vector4 tangent) {
  Live(m_PositionStream)->Add(position);
  Live(m_ColorStream)->Add(color);
  Live(m_Uv0Stream)->Add(uv0);
  Live(m_Uv1Stream)->Add(uv1);
  Live(m_NormalStream)->Add(normal);
  Live(m_TangentStream)->Add(tangent);
}

// Fills in what the caller leaves out: a zero second UV and the shared default normal and tangent.
void VertexHelper::AddVertexShort(VeltoEngine::Vector3 position, VeltoEngine::Color32 color, VeltoEngine::Vector2 uv0) {
  AddVertexFull(position, color, uv0, VeltoEngine::Vector2{0.0f, 0.0f}, s_DefaultNormal, s_DefaultTangent);
}

void VertexHelper::AddUIVertex(VeltoEngine::UIVertex v) {
  AddVertexFull(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
}

// The indices are stored as given and are not checked against the vertex count.
void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2) {
  System::Collections::Generic::List<int32_t>* indices = Live(m_IndexList);
  indices->Add(idx0);
  indices->Add(idx1);
  indices->Add(idx2);
}

void VertexHelper::AddQuad(ManagedArrayOf<VeltoEngine::UIVertex>* verts) {
  if (!verts) RuntimeApi::RaiseNullReferenceException();
  // Must be read before the corners are added, since both triangles are numbered from it. With 8
  // vertices present, the quad becomes (8, 9, 10) and (10, 11, 8), sharing the diagonal 8 to 10.
  const int32_t start = get_vertexCount();
  // The array's own range check raises after the corners that exist were added.
  for (size_t i = 0; i < 4; ++i) AddUIVertex((*verts)[i]);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

// Either list may be null and is then skipped. The indices are copied without adding an offset, so
// they must already count any vertices the helper held before.
void VertexHelper::AddVertexStream(System::Collections::Generic::List<VeltoEngine::UIVertex>* verts,
                                   System::Collections::Generic::List<int32_t>* indices) {
  if (verts)
    VeltoEngine::CanvasRenderer::SplitUIVertexStreamsNoIndices(verts, Live(m_PositionStream), Live(m_ColorStream),
                                                               Live(m_Uv0Stream), Live(m_Uv1Stream),
                                                               Live(m_NormalStream), Live(m_TangentStream));
  if (indices) {
    System::Collections::Generic::List<int32_t>* target = Live(m_IndexList);
    // Fixed before the loop, which therefore ends even if the source is the helper's own index
    // list.
    const int32_t count = indices->get_Count();
    for (int32_t i = 0; i < count; ++i) target->Add(indices->get_Item(i));
  }
}

void VertexHelper::AddTriangleStream(System::Collections::Generic::List<VeltoEngine::UIVertex>* verts) {
  if (!verts) return;
  // The splitter receives the index list too, so the caller supplies vertices alone.
  VeltoEngine::CanvasRenderer::SplitUIVertexStreams(verts, Live(m_PositionStream), Live(m_ColorStream),
                                                    Live(m_Uv0Stream), Live(m_Uv1Stream), Live(m_NormalStream),
                                                    Live(m_TangentStream), Live(m_IndexList));
}

void VertexHelper::GetTriangleStream(System::Collections::Generic::List<VeltoEngine::UIVertex>* stream) {
  // Tested before the Live checks, so a null target returns quietly even on a disposed helper.
  if (!stream) return;
  VeltoEngine::CanvasRenderer::CreateUIVertexStream(stream, Live(m_PositionStream), Live(m_ColorStream),
                                                    Live(m_Uv0Stream), Live(m_Uv1Stream), Live(m_NormalStream),
                                                    Live(m_TangentStream), Live(m_IndexList));
}

void VertexHelper::ApplyToMesh(VeltoEngine::Mesh* mesh) {
  if (!mesh) RuntimeApi::RaiseNullReferenceException();
  // The mesh is emptied before the size check, so a rejected mesh is left without geometry.
  mesh->ClearAll();
  // A count equal to kMaxVertices is already rejected. This call also raises for a disposed
  // helper, which is why the lists below are used without Live.
  if (get_vertexCount() >= kMaxVertices) RuntimeApi::RaiseArgumentException("mesh", kTooManyVerticesMessage);
  mesh->SetVerticesList(m_PositionStream);
  mesh->SetColors32List(m_ColorStream);
  mesh->SetUVsList(0, m_Uv0Stream);
  mesh->SetUVsList(1, m_Uv1Stream);
  mesh->SetNormalsList(m_NormalStream);
  mesh->SetTangentsList(m_TangentStream);
  // Set after the vertex data, because the indices refer to it.
  mesh->SetTrianglesList(m_IndexList, 0);
  mesh->RecalculateBounds();
}

}  // namespace VeltoEngine::UI
