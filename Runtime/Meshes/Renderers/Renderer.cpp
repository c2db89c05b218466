/*
 * Decides when a renderer component enters and leaves the scene's renderer registry, and keeps the
 * state that entry is drawn with: transform, bounds, materials, subsets and sort key. Setters and
 * load callbacks don't add a renderer themselves; they queue it on a class-wide pending list, and
 * ProcessPendingRegistrations later rechecks its state and registers it or drops it. Removal takes
 * effect at once. m_SceneHandle tells whether the renderer is registered (-1 when it is not) and
 * m_RegistrationList which list its node is on, so both must change together with the registry and
 * the lists. Content changes mark the bounds dirty, and UpdateTransformInfo rebuilds them.
 */
#include "Runtime/Meshes/Renderers/Renderer.h"

#include <algorithm>

#include "Runtime/Camera/IntermediateRenderers.h"
#include "Runtime/Camera/SharedShaderPropertySheet.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
// Which registration list a renderer is on.
enum : uint8_t { kOnNoList = 0, kOnPendingList = 1, kOnDeferredList = 2 };
// Game-object message interest of "OnWillRenderObject".
constexpr uint32_t kWillRenderObjectInterest = 16;

// The game object of the fallback transform, by instance id (it may be destroyed by others).
int32_t s_FallbackObjectID = 0;
}  // namespace

/// The two class-wide lists of renderers whose registry membership is to be re-evaluated.
struct RendererRegistrationLists {
  // Renderers waiting for the next pass. New ones go in at the front.
  ObjectList<Renderer> pending;
  // Renderers held back until a pass runs with takeDeferred set: those that arrived during a pass
  // and those a locked registry refused.
  ObjectList<Renderer> deferred;

  static RendererRegistrationLists& Get() {
    static RendererRegistrationLists lists;
    return lists;
  }
  // Kind mirrors the list that Node is linked on. The push helpers don't unlink first, so callers
  // push only a node that is on no list.
  static uint8_t& Kind(Renderer& r) { return r.m_RegistrationList; }
  static ObjectListNode<Renderer>& Node(Renderer& r) { return r.m_RegistrationNode; }
  // Also called for renderers on no list, for example from the destructor, where it changes
  // nothing.
  void Unlink(Renderer& r) {
    Node(r).RemoveFromList();
    Kind(r) = kOnNoList;
  }
  void PushPendingFront(Renderer& r) {
    pending.push_front(Node(r));
    Kind(r) = kOnPendingList;
  }
  void PushDeferredBack(Renderer& r) {
    deferred.push_back(Node(r));
    Kind(r) = kOnDeferredList;
  }
};

namespace {
size_t RegistrySlotCount(const RendererRegistry& registry);
// World bounds depend on the transform as well as on the content, so a move invalidates both.
void HandleTransformChanged(Object* receiver, int32_t, MessageData&) {
  auto* renderer = static_cast<Renderer*>(receiver);
  renderer->SetTransformDirty();
  renderer->SetBoundsDirty();
}
// Writes the new layer straight into the scene node. A renderer without a handle needs nothing
// here, because UpdateSceneEntry copies the layer when it is registered.
void HandleLayersChanged(Object* receiver, int32_t, MessageData&) {
  auto* renderer = static_cast<Renderer*>(receiver);
  RendererRegistry* registry = GetRendererRegistry();
  const int32_t handle = renderer->GetSceneHandle();
  if (registry && handle >= 0 && size_t(handle) < RegistrySlotCount(*registry))
    registry->GetNode(handle).layer = renderer->GetLayer();
}
TagManager* Tags() { return GetTagManager(); }
// The registry's own slots (the ones handles address).
size_t RegistrySlotCount(const RendererRegistry& registry) {
  // Valid handles run from 0 to this count minus one: with 10 static and 5 dynamic entries, 0 to
  // 14. Callers test a handle against it before they call GetNode.
  return registry.GetStaticCount() + registry.GetDynamicCount();
}
}  // namespace

Renderer::Renderer(uint8_t rendererType, MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode),
      BaseRenderer(rendererType),
      m_Materials(label),
      m_SubsetIndices(label),
      m_RegistrationNode(this) {
  m_ReflectionProbeUsage = 1;
  m_LightProbeUsage = 1;
  m_OwnerComponent = this;
}

// The list node is a member of this object, so it must leave its list before the memory goes;
// otherwise the next pass would follow a dangling node.
Renderer::~Renderer() {
  RendererRegistrationLists::Get().Unlink(*this);
  ReleaseCustomProperties();
}

void Renderer::InitializeClass() {
  RegisterMessageCallback(kRendererClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kRendererClassID, kOnLayersChanged, &HandleLayersChanged, kMessageParameterNone);
  SetPendingRendererRegistrationsHook(&ProcessPendingRendererRegistrations);
  RegisterAnimationBindings();
}

void Renderer::CleanupClass() {
  // The hook goes first, so no pass can start from the registry while the lists are being emptied.
  SetPendingRendererRegistrationsHook(nullptr);
  RendererRegistrationLists& lists = RendererRegistrationLists::Get();
  while (ObjectListNode<Renderer>* node = lists.pending.First()) lists.Unlink(*node->GetOwner());
  while (ObjectListNode<Renderer>* node = lists.deferred.First()) lists.Unlink(*node->GetOwner());
  // The fallback transform's game object is made on first use and goes with the class.
  if (Object* fallback = InstanceIDToObjectIfLive(s_FallbackObjectID)) DestroyObjectChecked(fallback, true);
  // With the id cleared, GetTransformForRendering makes a new fallback object if it is needed
  // again.
  s_FallbackObjectID = 0;
  UnregisterAnimationBindings();
}

// --- object and component operations -------------------------------------------------------------

void Renderer::OnBeforeDestroy() {
  RendererRegistrationLists::Get().Unlink(*this);
  Super::OnBeforeDestroy();
}

void Renderer::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // With bit 0 of the mode set, this immediate check is skipped and only the queueing below
  // applies.
  if (!(mode & 1)) SetRenderable(m_Renderable);
  // 13 is the bits 1, 4 and 8: mode 4 looks the layer index up again, mode 2 keeps the current
  // one. The index is not serialized, only the layer id is, so it has to be found before the sort
  // key is computed.
  if (mode & 13) {
    TagManager* tags = Tags();
    m_SortingLayerValue16 = int16_t(tags ? tags->SortingLayerIndexFromID(uint32_t(m_SortingLayerID)) : 0);
  }
  // Only the game object's state is tested here. A disabled renderer may be queued too, and
  // RefreshRegistryMembership then leaves it out. A renderer that is already registered is queued
  // as well, which refreshes its entry with the loaded values.
  SetPendingRegistration(m_GameObject && m_GameObject->IsActive());
  RecomputeSortKey();
}

// Loaded data can hold subset indices and materials of different lengths; this brings them to the
// same length.
void Renderer::CheckConsistency() {
  Super::CheckConsistency();
  SyncSubsetIndices();
}

void Renderer::OnReset() {
  Super::OnReset();
  SetMaterialCount(1);
}

void Renderer::OnMessageInterestChanged(uint32_t mask) {
  Super::OnMessageInterestChanged(mask);
  RendererRegistry* registry = GetRendererRegistry();
  if (!registry || m_SceneHandle < 0 || size_t(m_SceneHandle) >= RegistrySlotCount(*registry)) return;
  SceneNode& node = registry->GetNode(m_SceneHandle);
  // Bit 0 of the node flags says that the game object listens for "OnWillRenderObject"; the other
  // bits are kept. A mask of 48 contains 16 and sets the bit, a mask of 32 clears it.
  node.flags = (node.flags & ~1u) | ((mask & kWillRenderObjectInterest) ? 1u : 0u);
}

void Renderer::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  RemoveFromRegistry();
  // Unlinking comes last, so a registration queued by a visibility handler that RemoveFromRegistry
  // ran is dropped too.
  RendererRegistrationLists::Get().Unlink(*this);
}

// --- visibility and transform --------------------------------------------------------------------

void Renderer::BecameVisible() {
  // The flag changes before the event and the message go out, so handlers that ask GetIsVisible
  // get the new state. BecameInvisible does the same.
  m_Visible = 1;
  InvokeEvent(kObjectEventBecameVisible);
  SendMessage(kOnBecameVisible);
}

void Renderer::BecameInvisible() {
  m_Visible = 0;
  SendMessage(kOnBecameInvisible);
  InvokeEvent(kObjectEventBecameInvisible);
}

uint32_t Renderer::GetLayer() const { return m_GameObject ? m_GameObject->GetLayer() : 0; }

// Subset indices mark a statically batched renderer, which is drawn from the batch root's
// transform and not from its own. When the root is gone, one fallback object shared by such
// renderers stands in. The result is null when there is no game object to take a transform from.
Transform* Renderer::GetTransformForRendering() const {
  if (!m_SubsetIndices.empty()) {
    if (Transform* root = m_StaticBatchRoot.Dereference()) return root;
    auto* fallback = static_cast<GameObject*>(InstanceIDToObjectIfLive(s_FallbackObjectID));
    if (!fallback) {
      fallback = MakeGameObjectWithFlags("StaticBatchFallback", false, 61, "Transform", nullptr);
      s_FallbackObjectID = fallback ? fallback->GetInstanceID() : 0;
    }
    return fallback ? fallback->GetTransform() : nullptr;
  }
  return m_GameObject ? m_GameObject->GetTransform() : nullptr;
}

// Local bounds are refreshed before the world bounds, which are derived from them and the matrix.
// The last step runs on every call, as either input may have changed. Without a transform the
// matrix is identity, so world bounds equal local bounds.
void Renderer::UpdateTransformInfo() {
  Transform* t = GetTransformForRendering();
  if (m_TransformDirty) {
    if (t) {
      m_TransformInfo.transformType = int32_t(t->CalculateLocalToWorld(m_TransformInfo.worldMatrix));
    } else {
      m_TransformInfo.worldMatrix = Matrix4x4f::identity;
      m_TransformInfo.transformType = 0;
    }
  }
  if (m_BoundsDirty) UpdateLocalAABB();
  TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

// The flag makes UpdateTransformInfo recompute the local bounds; the registry is told only when
// there is an entry to mark.
void Renderer::SetBoundsDirty() {
  m_BoundsDirty = 1;
  if (m_SceneHandle < 0) return;
  if (RendererRegistry* registry = GetRendererRegistry()) registry->MarkBoundsDirty(m_SceneHandle);
}

// --- registry membership -------------------------------------------------------------------------

bool Renderer::IsEnabledAndActive() const {
  return m_Enabled && m_Renderable && m_GameObject && m_GameObject->IsActive();
}

bool Renderer::IsOnPendingList() const { return m_RegistrationList == kOnPendingList; }
bool Renderer::IsOnDeferredList() const { return m_RegistrationList == kOnDeferredList; }

void Renderer::SetEnabled(bool enabled) {
  if (m_Enabled == enabled) return;
  m_Enabled = enabled;
  // Passes the unchanged renderable flag just to have membership evaluated again.
  SetRenderable(m_Renderable);
}

void Renderer::SetRenderable(bool renderable) {
  m_Renderable = renderable;
  const bool should = IsEnabledAndActive();
  const bool registered = m_SceneHandle != -1;
  // A renderer that is switched off while still queued returns here and stays on the list. That
  // does no harm, since the pass checks IsEnabledAndActive again before adding it.
  if (should == registered) return;
  RendererRegistrationLists& lists = RendererRegistrationLists::Get();
  if (!should) {
    RemoveFromRegistry();
    lists.Unlink(*this);
    InvokeEvent(kObjectEventBecameInvisible);
  } else if (m_RegistrationList == kOnNoList) {
    // Queued, not added: the handle stays -1 until a pass runs, so switching on twice in between
    // must not link the node twice, hence the list test.
    lists.PushPendingFront(*this);
  }
}

void Renderer::SetPendingRegistration(bool wanted) {
  RendererRegistrationLists& lists = RendererRegistrationLists::Get();
  if (m_RegistrationList != kOnNoList && !wanted)
    lists.Unlink(*this);
  else if (m_RegistrationList == kOnNoList && wanted)
    lists.PushPendingFront(*this);
}

// One pass over the queue. With A and B pending, if refreshing A enables C, then B is still
// handled in this pass while C moves to the deferred list and waits for a pass with takeDeferred
// set.
void Renderer::ProcessPendingRegistrations(bool takeDeferred) {
  RendererRegistrationLists& lists = RendererRegistrationLists::Get();
  if (takeDeferred) {
    while (ObjectListNode<Renderer>* node = lists.deferred.PopFront()) {
      lists.pending.push_back(*node);
      RendererRegistrationLists::Kind(*node->GetOwner()) = kOnPendingList;
    }
  }
  // Walk what is pending now; renderers put back at the front meanwhile wait for the next pass.
  ObjectList<Renderer> walk;
  walk.SpliceBack(lists.pending);
  // Takes the front node each time instead of holding an iterator, because a refresh can run
  // handlers that unlink other waiting renderers. The list kind is cleared before the refresh so
  // that the renderer can be queued again from inside it.
  while (ObjectListNode<Renderer>* node = walk.PopFront()) {
    Renderer& renderer = *node->GetOwner();
    RendererRegistrationLists::Kind(renderer) = kOnNoList;
    renderer.RefreshRegistryMembership();
  }
  // What is pending now arrived during the walk. Moving it to the deferred list bounds the pass,
  // even when renderers keep queueing each other.
  while (ObjectListNode<Renderer>* node = lists.pending.PopFront()) {
    Renderer& renderer = *node->GetOwner();
    lists.PushDeferredBack(renderer);
  }
}

void ProcessPendingRendererRegistrations(bool takeDeferred) { Renderer::ProcessPendingRegistrations(takeDeferred); }

// State may have changed since the renderer was queued, so it is tested again here. A renderer
// that already has a handle passes through AddToRegistry untouched and just gets its entry
// refreshed.
void Renderer::RefreshRegistryMembership() {
  if (!IsEnabledAndActive()) {
    RemoveFromRegistry();
    return;
  }
  AddToRegistry();
  if (m_SceneHandle >= 0) {
    UpdateSceneEntry();
    return;
  }
  // A registry locked while scripts run refuses the renderer: it waits on the deferred list for
  // the next per-frame pass instead of being lost.
  RendererRegistry* registry = GetRendererRegistry();
  if (registry && registry->GetLockCount() > 0 && m_RegistrationList == kOnNoList)
    RendererRegistrationLists::Get().PushDeferredBack(*this);
}

void Renderer::AddToRegistry() {
  if (m_SceneHandle != -1) return;
  if (RendererRegistry* registry = GetRendererRegistry()) m_SceneHandle = registry->AddRenderer(*this);
}

// Visibility is read first and the handle is cleared before BecameInvisible, so handlers that come
// back into this renderer find it unregistered and a nested removal returns at once.
void Renderer::RemoveFromRegistry() {
  if (m_SceneHandle == -1) return;
  const bool wasVisible = m_Visible != 0;
  if (RendererRegistry* registry = GetRendererRegistry()) registry->RemoveRenderer(m_SceneHandle);
  m_SceneHandle = -1;
  if (wasVisible) BecameInvisible();
}

// Brings over everything that may have changed while the renderer had no entry, since the change
// handlers skip unregistered renderers.
void Renderer::UpdateSceneEntry() {
  RendererRegistry* registry = GetRendererRegistry();
  if (!registry || m_SceneHandle < 0 || size_t(m_SceneHandle) >= RegistrySlotCount(*registry)) return;
  registry->SetBounds(m_SceneHandle, GetWorldAABB());
  SceneNode& node = registry->GetNode(m_SceneHandle);
  const uint32_t interest = m_GameObject ? m_GameObject->GetMessageInterest() : 0;
  node.flags = (node.flags & ~1u) | ((interest & kWillRenderObjectInterest) ? 1u : 0u);
  node.layer = GetLayer();
  // Renderers of this system belong to no LOD group.
  node.lodGroup = 0;
  node.lodIndexMask = 0;
}

// --- materials and subsets -----------------------------------------------------------------------

int32_t Renderer::GetSubsetIndex(int32_t index) const {
  // An empty array means slot and submesh numbers are equal: slot 2 draws submesh 2. With {4, 5,
  // 6} slot 2 draws submesh 6. The index must be below the array's size.
  return m_SubsetIndices.empty() ? index : int32_t(m_SubsetIndices[size_t(index)]);
}

void Renderer::SetMaterialCount(int32_t count) {
  if (count < 0) count = 0;
  if (size_t(count) == m_Materials.size()) return;
  const size_t old = m_Materials.size();
  // The resize leaves new slots uninitialized, so the loop below must null them: going from 2 to 4
  // writes slots 2 and 3. When shrinking, the loop does nothing.
  m_Materials.resize_uninitialized(size_t(count));
  for (size_t i = old; i < size_t(count); ++i) m_Materials[i] = PPtr<Material>();
  SyncSubsetIndices();
  SetBoundsDirty();
}

// The index must not be negative, but it may lie past the last slot; the array then grows to reach
// it.
Material* Renderer::GetMaterialAt(int32_t index, int32_t flags) {
  Material* instance;
  if (index < GetMaterialCount()) {
    Material* material = m_Materials[size_t(index)].Dereference();
    instance = Material::InstantiateForRenderer(material, GetInstanceID(), flags != 0);
    // Getting the same pointer back means the slot already holds the right material, so nothing is
    // written.
    if (instance == material) return material;
  } else {
    instance = Material::InstantiateForRenderer(nullptr, GetInstanceID(), flags != 0);
  }
  // Asking for index 3 with one slot gives four slots, with 1 and 2 empty; the max keeps the array
  // from shrinking when the index is inside it.
  SetMaterialCount(std::max(GetMaterialCount(), index + 1));
  m_Materials[size_t(index)] = PPtr<Material>(instance ? instance->GetInstanceID() : 0);
  return instance;
}

void Renderer::SyncSubsetIndices() {
  // An empty array must stay empty: filling it would turn the renderer into a statically batched
  // one for GetTransformForRendering.
  if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size()) return;
  const size_t old = m_SubsetIndices.size();
  m_SubsetIndices.resize_uninitialized(m_Materials.size());
  // Added slots map to their own number: {5, 6} with four materials becomes {5, 6, 2, 3}.
  for (size_t i = old; i < m_SubsetIndices.size(); ++i) m_SubsetIndices[i] = uint32_t(i);
  SetBoundsDirty();
}

// The first call writes out the one-to-one mapping and then changes one entry: with three
// materials, slot 1 set to 7 gives {0, 7, 2}. An index out of range changes no entry, yet the
// mapping has been filled in by then.
void Renderer::SetSubsetIndex(int32_t index, int32_t subset) {
  if (m_SubsetIndices.empty()) {
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    for (size_t i = 0; i < m_SubsetIndices.size(); ++i) m_SubsetIndices[i] = uint32_t(i);
  }
  if (index >= 0 && size_t(index) < m_SubsetIndices.size()) m_SubsetIndices[size_t(index)] = uint32_t(subset);
  SetBoundsDirty();
}

// Returns to the one-to-one mapping and to the game object's own transform.
void Renderer::ClearSubsetIndices() {
  m_SubsetIndices.clear_dealloc();
  SetBoundsDirty();
}

// --- custom properties ---------------------------------------------------------------------------

ShaderPropertySheet& Renderer::GetWritableCustomProperties() {
  // A count above 1 means someone else still reads this sheet, so writing in place would change
  // what they see. The contents and hash are copied before this renderer's reference is released,
  // as that release may free the old sheet.
  if (m_CustomProperties && m_CustomProperties->GetRefCount() != 1) {
    auto* copy = NewWithLabel<SharedShaderPropertySheet>(kMemShader, GetMemoryLabel());
    copy->GetProperties().CopyFrom(m_CustomProperties->GetProperties());
    copy->SetHash(m_CustomProperties->GetHash());
    m_CustomProperties->Release();
    m_CustomProperties = copy;
  } else if (!m_CustomProperties) {
    m_CustomProperties = NewWithLabel<SharedShaderPropertySheet>(kMemShader, GetMemoryLabel());
  }
  return m_CustomProperties->GetProperties();
}

void Renderer::ReleaseCustomProperties() {
  if (m_CustomProperties) m_CustomProperties->Release();
  m_CustomProperties = nullptr;
}

// --- sorting -------------------------------------------------------------------------------------

uint32_t Renderer::ComputeSortKey(int32_t layerValue, int32_t order) {
  // Adding 32768 maps the signed 16-bit range onto 0 to 65535, so comparing keys as unsigned
  // numbers orders by layer first and then by order. Layer 0 with order 0 gives 0x80008000; layer
  // -1 with order 5 gives 0x7FFF8005, which sorts before it.
  return (uint32_t(layerValue + 32768) & 0xFFFFu) << 16 | (uint32_t(order + 32768) & 0xFFFFu);
}

void Renderer::SetSortingLayerID(int32_t id) {
  if (id == m_SortingLayerID) return;
  TagManager* tags = Tags();
  // Id 0 is accepted even without a tag manager. A refused id leaves the id, the layer value and
  // the key as they were.
  const bool valid = id == 0 || (tags && tags->IsValidSortingLayerID(uint32_t(id)));
  if (!valid) {
    ErrorString(
        "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
    return;
  }
  m_SortingLayerID = id;
  m_SortingLayerValue16 = int16_t(tags ? tags->SortingLayerIndexFromID(uint32_t(id)) : 0);
  RecomputeSortKey();
}

const char* Renderer::GetSortingLayerName() const {
  TagManager* tags = Tags();
  // Without a tag manager only id 0 has a name.
  return tags ? tags->SortingLayerIDToName(uint32_t(m_SortingLayerID)) : (m_SortingLayerID == 0 ? "Default" : "");
}

void Renderer::SetSortingLayerName(const char* name) {
  TagManager* tags = Tags();
  // A null or empty name, or a missing tag manager, selects layer id 0.
  SetSortingLayerID(tags && name && *name ? int32_t(tags->SortingLayerNameToID(name)) : 0);
}

void Renderer::SetSortingOrder(int16_t order) {
  if (order == m_SortingOrder) return;
  m_SortingOrder = order;
  RecomputeSortKey();
}

// --- serialization -------------------------------------------------------------------------------

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer) {
  // The order of the calls, the names and the alignment points define the stored layout, so moving
  // one changes how existing data is read.
  Super::Transfer(transfer);
  transfer.Transfer(m_Enabled, "m_Enabled", 1);
  transfer.Align();
  transfer.Transfer(m_ShadowCastingMode, "m_CastShadows");
  bool receiveShadows = m_ReceiveShadows != 0;
  transfer.Transfer(receiveShadows, "m_ReceiveShadows");
  transfer.Align();
  transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", 0x800001);
  transfer.Transfer(m_RealtimeLightmapIndex, "m_LightmapIndexDynamic", 0x800001);
  transfer.Transfer(m_LightmapScaleOffset, "m_LightmapTilingOffset", 0x800001);
  transfer.Transfer(m_RealtimeLightmapScaleOffset, "m_LightmapTilingOffsetDynamic", 0x800001);
  transfer.Transfer(m_Materials, "m_Materials");
  transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", 1);
  transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 1);
  // Written as "uses probes" (usage 1), read back as 0 or 1.
  bool useLightProbes = m_LightProbeUsage == 1;
  transfer.Transfer(useLightProbes, "m_UseLightProbes");
  transfer.Align();
  // Goes through a 32-bit local, which fixes the stored width whatever the field's own type is.
  int32_t reflectionProbeUsage = m_ReflectionProbeUsage;
  transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
  transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
  transfer.Align();
  transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
  transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
  transfer.Align();
  if constexpr (TransferFunction::IsReading()) {
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    m_LightProbeUsage = useLightProbes ? 1 : 0;
    m_ReflectionProbeUsage = reflectionProbeUsage;
    // The key is derived and not stored. It uses the layer value known at this point;
    // OnLoadComplete computes it again once the index has been looked up.
    RecomputeSortKey();
  }
  if constexpr (TransferFunction::IsRemapTransfer()) m_LightProbeUsage = m_LightProbeUsage == 1 ? 1 : 0;
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Renderer)

// The derived renderers' transfers run this one first.
template void Renderer::Transfer(BinaryWriteTransfer&);
template void Renderer::Transfer(BinaryReadTransfer&);
template void Renderer::Transfer(SwappedBinaryReadTransfer&);
template void Renderer::Transfer(PPtrRemapTransfer&);
template void Renderer::Transfer(TypeTreeBuildTransfer&);
template void Renderer::Transfer(SafeReadTransfer&);

bool CalculateRendererLocalBounds(GameObject& gameObject, AABB& bounds) {
  // Zeroed first, so that each early return leaves empty bounds.
  bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
  auto* renderer = static_cast<Renderer*>(gameObject.QueryComponentDerivedFrom(kRendererClassID));
  if (!renderer) return false;
  const AABB& local = renderer->GetLocalAABB();
  // Empty means zero on all three axes; a flat quad with extent (1, 1, 0) still counts as having
  // bounds.
  if (local.GetExtent() == Vector3f(0, 0, 0)) return false;
  // A renderer drawn from another Transform (a static batch root) keeps its bounds in that
  // Transform's space: carry them into the game object's.
  Transform* own = gameObject.GetTransform();
  // The matrix product works from right to left, from the drawing transform to world space and
  // then into the object's space. With the root at the origin and the object at (10, 0, 0), both
  // unrotated and unscaled, bounds centred at (12, 0, 0) end up centred at (2, 0, 0).
  Transform* drawn = renderer->GetTransformForRendering();
  if (!own || !drawn || own == drawn)
    bounds = local;
  else
    TransformAABB(local, own->GetWorldToLocalMatrix() * renderer->GetTransformInfo().worldMatrix, bounds);
  return true;
}
