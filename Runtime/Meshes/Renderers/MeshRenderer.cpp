/*
 * Keeps a renderer's mesh in step with the mesh filter on the same game object, and turns that
 * mesh into bounds, render nodes and draws. The filter holds the serialized reference and pushes
 * its instance ID to the renderer, which resolves it to a cached pointer and links itself into
 * that mesh's object list. Mesh messages then mark the renderer's transform and bounds dirty or
 * make it drop the pointer. Bounds, flattening and drawing work from the cached pointer rather
 * than resolving the reference again, so a changed reference has to go through UpdateCachedMesh
 * before it shows.
 */
#include "Runtime/Meshes/Renderers/MeshRenderer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Runtime/Camera/DrawBatchFrame.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Rendering/MeshRenderNode.h"
#include "Runtime/Serialization/SafeReadRegistries.h"
#include "Runtime/Serialization/Transfers.h"

// --- MeshFilter ----------------------------------------------------------------------------------

namespace {
void HandleDidAddComponent(Object* receiver, int32_t, MessageData&) {
  static_cast<MeshFilter*>(receiver)->PushMeshToRenderer();
}
// The mesh pointer is unchanged when its contents change, so UpdateCachedMesh would return early;
// the dirty flags have to be set directly.
void HandleMeshChanged(Object* receiver, int32_t, MessageData&) {
  auto* renderer = static_cast<MeshRenderer*>(receiver);
  renderer->SetTransformDirty();
  renderer->SetBoundsDirty();
}
void HandleMeshDeleted(Object* receiver, int32_t, MessageData&) {
  static_cast<MeshRenderer*>(receiver)->ForgetCachedMesh();
}
// Null when there is no game object or no renderer on it; callers must test the result. The cast
// relies on the lookup being made with the MeshRenderer class ID.
MeshRenderer* RendererOf(const GameObject* gameObject) {
  return gameObject ? static_cast<MeshRenderer*>(gameObject->QueryComponentExactClass(kMeshRendererClassID)) : nullptr;
}
}  // namespace

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
MeshFilter::~MeshFilter() = default;

void MeshFilter::InitializeClass() {
  RegisterMessageCallback(kMeshFilterClassID, kOnDidAddComponent, &HandleDidAddComponent, kMessageParameterNone);
  // Data stored under the older field name m_LodMesh is read into m_Mesh, the name that Transfer
  // uses.
  RegisterRenamedSerializedField("MeshFilter", "m_LodMesh", "m_Mesh");
}

void MeshFilter::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  PushMeshToRenderer();
}

// Stores the reference first, then forwards it if a renderer exists. Without one the ID stays here
// until PushMeshToRenderer runs. An ID of 0 means no mesh.
void MeshFilter::SetMeshReference(int32_t instanceID) {
  m_Mesh = PPtr<Mesh>(instanceID);
  if (MeshRenderer* renderer = RendererOf(m_GameObject)) renderer->SetMeshReference(instanceID);
}

void MeshFilter::SetSharedMesh(Mesh* mesh) { SetMeshReference(mesh ? mesh->GetInstanceID() : 0); }

Mesh* MeshFilter::GetSharedMesh() const { return m_Mesh.Dereference(); }

Mesh* MeshFilter::GetInstantiatedMesh() {
  Mesh* instance = Mesh::InstantiateForOwner(m_Mesh.Dereference(), *this);
  const int32_t id = instance ? instance->GetInstanceID() : 0;
  // A differing ID means the filter must switch to the instance, and the renderer with it; an
  // equal ID leaves both untouched. A null instance counts as ID 0, which clears a reference that
  // was set.
  if (id != m_Mesh.GetInstanceID()) SetMeshReference(id);
  return instance;
}

// Runs after loading and when a component is added, since either can leave the renderer without
// the filter's mesh. Equal IDs are skipped, so repeated calls cost only the lookup.
void MeshFilter::PushMeshToRenderer() {
  MeshRenderer* renderer = RendererOf(m_GameObject);
  if (renderer && renderer->GetMeshReference() != m_Mesh.GetInstanceID())
    renderer->SetMeshReference(m_Mesh.GetInstanceID());
}

template <class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(MeshFilter)

// --- MeshRenderer --------------------------------------------------------------------------------

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Super(kRendererTypeMesh, label, mode), m_MeshUserNode(this) {}

// Unlinking here as well as in OnBeforeDestroy keeps the mesh's list from holding a node inside a
// destroyed renderer.
MeshRenderer::~MeshRenderer() { m_MeshUserNode.RemoveFromList(); }

void MeshRenderer::InitializeClass() {
  RegisterMessageCallback(kMeshRendererClassID, kOnDidModifyMeshBounds, &HandleMeshChanged, kMessageParameterNone);
  RegisterMessageCallback(kMeshRendererClassID, kOnDidModifyMeshDelete, &HandleMeshDeleted, kMessageParameterNone);
  RegisterMessageCallback(kMeshRendererClassID, kOnDidModifyMesh, &HandleMeshChanged, kMessageParameterNone);
}

void MeshRenderer::OnBeforeDestroy() {
  m_MeshUserNode.RemoveFromList();
  Super::OnBeforeDestroy();
}

void MeshRenderer::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  UpdateCachedMesh();
}

void MeshRenderer::SetMeshReference(int32_t instanceID) {
  m_MeshReference = PPtr<Mesh>(instanceID);
  UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams.Dereference(); }
void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh) {
  m_AdditionalVertexStreams = PPtr<Mesh>(mesh ? mesh->GetInstanceID() : 0);
}

// Resolves the reference and moves the renderer from the old mesh's list to the new one's. Subset
// indices are dropped only when a previous mesh is replaced, so indices already present when the
// first mesh is resolved survive.
void MeshRenderer::UpdateCachedMesh() {
  Mesh* mesh = m_MeshReference.Dereference();
  if (mesh == m_CachedMesh) return;
  // Subset indices belong to the combined mesh they were made for.
  if (m_CachedMesh) ClearSubsetIndices();
  m_CachedMesh = mesh;
  SetTransformDirty();
  SetBoundsDirty();
  // The node must leave the old list before it joins another; with a null mesh it stays unlinked.
  m_MeshUserNode.RemoveFromList();
  if (mesh) mesh->GetObjectList().push_back(m_MeshUserNode);
}

// Without a mesh the box is empty at the origin, and without subset indices it is the whole mesh's
// bounds. Otherwise only the submeshes this renderer draws count, so that it is not given the
// bounds of the entire combined mesh.
void MeshRenderer::UpdateLocalAABB() {
  AABB& local = m_TransformInfo.localAABB;
  if (!m_CachedMesh) {
    local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return;
  }
  if (m_SubsetIndices.empty()) {
    local = m_CachedMesh->GetBounds();
    return;
  }
  const int32_t count = GetMaterialCount();
  if (count == 1) {
    local = m_CachedMesh->GetSubMeshFull(uint32_t(GetSubsetIndex(0))).localAABB;
    return;
  }
  // Starting from inverted infinities lets the first box replace both corners.
  const float inf = std::numeric_limits<float>::infinity();
  Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
  for (int32_t i = 0; i < count; ++i) {
    const AABB& b = m_CachedMesh->GetSubMeshFull(uint32_t(GetSubsetIndex(i))).localAABB;
    const Vector3f a = b.GetCenter() - b.GetExtent(), c = b.GetCenter() + b.GetExtent();
    lo = Vector3f(std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z));
    hi = Vector3f(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
  }
  // Converts corners back to centre and half size. On one axis, boxes spanning -1 to 1 and 3 to 5
  // give lo -1 and hi 5, so centre 2 and extent 3.
  local = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// Renderers with subset indices that share a combined mesh get the same ID; 0 means not statically
// batched.
uint32_t MeshRenderer::GetStaticBatchId() const {
  return m_CachedMesh && !m_SubsetIndices.empty() ? uint32_t(m_CachedMesh->GetInstanceID()) : 0;
}

uint32_t MeshRenderer::GetMeshPoolIndex() const { return m_CachedMesh ? m_CachedMesh->GetMeshPoolIndex() : 0; }

void MeshRenderer::Render(int32_t subsetIndex, const VertexInputAssignment& channels) {
  if (!m_CachedMesh) return;
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return;
  // Custom properties have to reach the device before the draw call that reads them.
  if (m_CustomProperties) device->SetShaderPropertiesCopied(m_CustomProperties->GetProperties());
  DrawMeshRaw(channels, *m_CachedMesh, subsetIndex, GetAdditionalVertexStreams());
}

// Returns the node's index in the queue, or -1 without adding a node when there is no mesh.
int32_t MeshRenderer::Flatten(RenderNodeQueue& queue, uint32_t argumentA, uint32_t argumentB, int32_t replacementKey) {
  if (!m_CachedMesh) return -1;
  // Pending vertex or index changes are uploaded before the node is set up from the mesh.
  if (m_CachedMesh->GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty)) m_CachedMesh->UploadMeshData();
  const int32_t index = BaseRenderer::Flatten(queue, argumentA, argumentB, replacementKey);
  queue.GetNode(size_t(index)).rendererType = kRendererTypeMesh;
  MeshRenderNode::Setup(queue, uint32_t(index), *m_CachedMesh);
  return index;
}

namespace {

/// A renderer's cached mesh as the device's batching reads it.
class MeshBatchView final : public BatchMesh {
 public:
  MeshBatchView(Mesh& mesh, Mesh* additional) : m_Mesh(&mesh), m_Additional(additional) {}
  int32_t GetSubMeshCount() const override { return int32_t(m_Mesh->GetSubMeshCount()); }
  // The returned reference points at a member that the next call on this view overwrites, so copy
  // it before asking for another submesh.
  const BatchSubMesh& GetSubMesh(int32_t index) const override {
    const SubMesh s = m_Mesh->GetSubMesh(uint32_t(index), false);
    m_SubMesh.topology = s.topology;
    // Indices are 16 bits wide, so a byte offset of 12 becomes index 6.
    m_SubMesh.firstIndex = s.firstByte / 2;
    m_SubMesh.indexCount = s.indexCount;
    m_SubMesh.firstVertex = s.firstVertex;
    m_SubMesh.vertexCount = s.vertexCount;
    return m_SubMesh;
  }
  bool HasIndexData() const override { return !m_Mesh->GetIndexBuffer().empty(); }
  const uint16_t* GetIndexData() const override {
    return reinterpret_cast<const uint16_t*>(m_Mesh->GetIndexBuffer().data());
  }
  bool PrepareBuffersForDraw(GfxDevice&, uint32_t requiredChannels, MeshBuffers& out) override {
    return Mesh::PrepareBuffersForDraw(*m_Mesh, out, requiredChannels, m_Additional, 0);
  }
  SharedMeshData* AcquireSharedMeshData() override { return m_Mesh->AcquireSharedMeshData(); }

 private:
  Mesh* m_Mesh;
  Mesh* m_Additional;
  mutable BatchSubMesh m_SubMesh;
};

// Joins one pending draw with its renderer for the batching code. It keeps a reference to the
// draw, so the frame's draw array must outlive it.
class MeshBatchRenderer final : public BatchRenderer {
 public:
  MeshBatchRenderer(MeshRenderer& renderer, const PendingDraw& draw)
      : m_Renderer(renderer), m_Draw(draw), m_Additional(renderer.GetAdditionalVertexStreams()) {
    if (renderer.GetCachedMesh()) m_View.emplace_back(*renderer.GetCachedMesh(), m_Additional);
  }
  BatchMesh* GetBatchMesh() override { return m_View.empty() ? nullptr : &m_View[0]; }
  uint32_t GetStaticBatchIndex() const override { return m_Renderer.GetStaticBatchId(); }
  bool HasAdditionalVertexStreams() const override { return m_Additional != nullptr; }
  const Matrix4x4f& GetWorldMatrix() const override { return m_Draw.worldMatrix; }
  int32_t GetTransformType() const override { return m_Draw.transformType; }

 private:
  MeshRenderer& m_Renderer;
  const PendingDraw& m_Draw;
  Mesh* m_Additional;
  // Holds zero or one view, serving as an optional value.
  std::vector<MeshBatchView> m_View;
};

}  // namespace

void MeshRenderer::RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) {
  GfxDevice* device = GetMainGfxDevice();
  if (!device || frame.count <= 0) return;
  std::vector<MeshBatchRenderer> adapters;
  std::vector<BatchRenderObject> objects;
  // The objects store pointers to elements of adapters. Reserving the full count up front prevents
  // a reallocation that would leave those pointers dangling.
  adapters.reserve(size_t(frame.count));
  objects.reserve(size_t(frame.count));
  for (int32_t i = 0; i < frame.count; ++i) {
    const PendingDraw& draw = frame.draws[i];
    auto* renderer = static_cast<MeshRenderer*>(draw.renderer);
    // Draws without a renderer or mesh are skipped, so objects can be shorter than the frame's
    // count.
    if (!renderer || !renderer->GetCachedMesh()) continue;
    adapters.emplace_back(*renderer, draw);
    objects.push_back(BatchRenderObject{&adapters.back(), draw.subsetIndex, 0});
  }
  if (objects.empty()) return;
  BatchPassInfo info;
  info.inputAssignment = pass.channels;
  const auto* first = static_cast<MeshRenderer*>(frame.draws[0].renderer);
  // One property set is passed for the whole call, taken from the first draw's renderer.
  if (first && first->GetCustomProperties()) info.properties = &first->GetCustomProperties()->GetProperties();
  DynamicBatchMeshRenderers(*device, objects.data(), int32_t(objects.size()), frame.dynamicBatching != 0, info);
}

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // The mesh reference is not transferred here; it arrives from the filter through
  // SetMeshReference.
  transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 1);
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(MeshRenderer)
