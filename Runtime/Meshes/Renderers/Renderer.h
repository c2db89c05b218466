#pragma once
// The renderer component (class 25): the abstract base of every drawable component of a game
// object. It holds the materials (one per submesh), the static-batching subset indices, the
// lightmap, shadow and probe settings and the sorting layer and order, and keeps its entry in
// the renderer registry in step with its state: additions wait on a pending list and are
// applied at fixed points of the frame (after each camera's cull and once per frame), removals
// are immediate. The render loop sees only its BaseRenderer side.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectListNode.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class ShaderPropertySheet;

/// Renderer types of the BaseRenderer side.
enum : uint8_t { kRendererTypeMesh = 1, kRendererTypeSprite = 4, kRendererTypeParticles = 8 };

class Renderer : public Component, public BaseRenderer {
  VELTO_DECLARE_OBJECT_CLASS(Renderer, Component)

 public:
  Renderer(uint8_t rendererType, MemoryLabel label, ObjectCreationMode mode);
  ~Renderer() override;

  // --- object and component operations -----------------------------------------------------------
  /// Leaves the registration lists.
  void OnBeforeDestroy() override;
  /// After load or creation: membership, sorting layer value, pending registration.
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  /// One empty material slot.
  void OnReset() override;
  /// Copies the game object's "OnWillRenderObject" interest into the registry entry.
  void OnMessageInterestChanged(uint32_t mask) override;
  void Deactivate(int32_t mode) override;

  // --- BaseRenderer side -------------------------------------------------------------------------
  void BecameVisible() override;
  void BecameInvisible() override;
  uint32_t GetLayer() const override;
  void UpdateTransformInfo() override;
  int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
  int32_t GetMaterial(int32_t index) const override { return m_Materials[size_t(index)].GetInstanceID(); }
  int32_t GetSubsetIndex(int32_t index) const override;

  /// The local bounds from the renderer's content (nothing here; drawable classes override).
  virtual void UpdateLocalAABB() {}
  virtual void SetSubsetIndex(int32_t index, int32_t subset);
  virtual void RefreshRegistryMembership();
  virtual void AddToRegistry();
  virtual void RemoveFromRegistry();

  // --- state -------------------------------------------------------------------------------------
  /// Enabled, renderable, attached, and its game object active.
  bool IsEnabledAndActive() const;
  bool GetEnabled() const { return m_Enabled; }
  /// Stores the flag and re-evaluates membership (the managed "enabled" setter).
  void SetEnabled(bool enabled);
  void SetRenderable(bool renderable);
  void SetPendingRegistration(bool wanted);
  bool IsOnPendingList() const;
  bool IsOnDeferredList() const;
  /// Applies the pending registrations; `takeDeferred` first moves the deferred ones back.
  static void ProcessPendingRegistrations(bool takeDeferred);
  void SetBoundsDirty();
  Transform* GetTransformForRendering() const;
  bool GetIsVisible() const { return m_Visible != 0; }

  // --- materials and subsets ---------------------------------------------------------------------
  void SetMaterialCount(int32_t count);
  void SetMaterialRefAt(int32_t instanceID, int32_t index) { m_Materials[size_t(index)] = PPtr<Material>(instanceID); }
  /// The renderer's own instance of the material in the slot (the managed "material").
  Material* GetMaterialAt(int32_t index, int32_t flags);
  const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
  void SyncSubsetIndices();
  void ClearSubsetIndices();

  // --- custom properties -------------------------------------------------------------------------
  /// A sheet only this renderer holds (copied when the render side still holds the current one).
  ShaderPropertySheet& GetWritableCustomProperties();
  void ReleaseCustomProperties();

  // --- sorting -----------------------------------------------------------------------------------
  int32_t GetSortingLayerID() const { return m_SortingLayerID; }
  void SetSortingLayerID(int32_t id);
  const char* GetSortingLayerName() const;
  void SetSortingLayerName(const char* name);
  int16_t GetSortingOrder() const { return m_SortingOrder; }
  void SetSortingOrder(int16_t order);
  int16_t GetSortingLayerValue() const { return m_SortingLayerValue16; }
  uint32_t GetSortKey() const { return m_SortingValues; }
  /// ((layer value + 32768) mod 65536) << 16 | (order + 32768).
  static uint32_t ComputeSortKey(int32_t layerValue, int32_t order);

  uint8_t GetCastShadows() const { return m_ShadowCastingMode; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();
  /// The material-slot and material-property animation bindings of every renderer kind, made
  /// and registered when the animation module is present; freed at class cleanup.
  static void RegisterAnimationBindings();
  static void UnregisterAnimationBindings();

 protected:
  /// Refreshes the registry entry from the renderer (bounds, flags, layer, LOD fields).
  void UpdateSceneEntry();
  void RecomputeSortKey() { m_SortingValues = ComputeSortKey(m_SortingLayerValue16, m_SortingOrder); }

  dynamic_array<PPtr<Material>> m_Materials;
  dynamic_array<uint32_t> m_SubsetIndices;
  PPtr<Transform> m_StaticBatchRoot;
  bool m_Enabled = true;
  bool m_Renderable = true;
  int32_t m_SortingLayerID = 0;
  int16_t m_SortingOrder = 0;
  int16_t m_SortingLayerValue16 = 0;

 private:
  friend struct RendererRegistrationLists;
  ObjectListNode<Renderer> m_RegistrationNode;
  uint8_t m_RegistrationList = 0;
};

/// The bounds of the game object's renderer in the game object's own local space: true with
/// them, false with zero bounds when the object has no renderer or its local bounds are empty
/// (what a collider added to the object fits itself to).
bool CalculateRendererLocalBounds(GameObject& gameObject, AABB& bounds);

/// Whether the renderer scripting calls and the player loop reach this renderer library.
void RegisterRendererClasses();
/// Runs the pending registrations (installed as the registry's hook at class start-up).
void ProcessPendingRendererRegistrations(bool takeDeferred);
