#pragma once
// The component that places a GameObject in space and in the hierarchy: local rotation,
// position and scale relative to the father, the ordered children and a cached
// local-to-world matrix. Every change of the local pose or of the parent link is recorded as
// change bits and, where somebody listens, announced to the components of the changed object
// and of every descendant. World values are computed on demand by walking up the father
// chain; only the local-to-world matrix is cached. Root transforms of a scene are linked into
// that scene's root list (SceneRootLists.h).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/RotationOrder.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectListNode.h"

class RuntimeScene;

/// Bits of the pending changes and of the mask passed down a notification.
enum TransformChangeFlags : uint32_t {
  kTransformPositionChanged = 0x01,
  kTransformRotationChanged = 0x02,
  kTransformScaleChanged = 0x08,
  kTransformParentChanged = 0x20,
  /// Loading or layout, not a direct local edit.
  kTransformInternalChange = 0x40,
  kTransformSiblingOrderChanged = 0x80,
  /// Changed only through an ancestor.
  kTransformAncestorChanged = 0x100,
  kTransformPoseChanged = 0x0B,
};

/// Scale classification of a local scale, also the type bits of a local matrix.
enum TransformType : uint8_t {
  kNoScaleTransform = 0,
  kUniformScaleTransform = 1,
  kNonUniformScaleTransform = 2,
  kOddNegativeScaleTransform = 4,
};

/// Options of Transform::SetParent.
enum : uint32_t {
  /// Keep the world position, rotation and (as far as possible) scale.
  kWorldPositionStays = 1,
  /// Local values stay (no effect of its own).
  kLocalPositionStays = 2,
  /// No messages, no notification and no pose adjustment.
  kDisableTransformMessage = 8,
};

class Transform : public Component {
  VELTO_DECLARE_OBJECT_CLASS(Transform, Component)

 public:
  Transform(MemoryLabel label, ObjectCreationMode mode);
  ~Transform() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  uint32_t QueryMessageInterest() override;
  void OnMessageInterestChanged(uint32_t mask) override;

  // --- local pose --------------------------------------------------------------------------------
  const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
  const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
  const Vector3f& GetLocalScale() const { return m_LocalScale; }
  void SetLocalPosition(const Vector3f& position);
  void SetLocalRotation(const Quaternionf& rotation);
  void SetLocalScale(const Vector3f& scale);
  void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
  void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order = kOrderZXY);
  Vector3f GetLocalEulerAngles(RotationOrder order = kOrderZXY) const;

  /// Deferred setters: store and set pending bits only (SendPendingChanges announces them);
  /// cached matrices stay as they were.
  void SetPositionDeferred(const Vector3f& position);
  void SetRotationDeferred(const Quaternionf& rotation);
  void SetScaleDeferred(const Vector3f& scale);
  /// Stores without comparing and raises the pending bit (1 position, 2 rotation, 8 scale; a
  /// scale is classified again).
  void StorePositionPending(const Vector3f& position) {
    SetLocalPositionWithPending(position, kTransformPositionChanged);
  }
  void StoreRotationPending(const Quaternionf& rotation);
  void StoreScalePending(const Vector3f& scale);
  void SendPendingChanges();

  // --- world space -------------------------------------------------------------------------------
  Vector3f GetPosition() const;
  Quaternionf GetRotation() const;
  void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
  Vector3f TransformPoint(const Vector3f& point) const;
  Vector3f InverseTransformPoint(const Vector3f& point) const;
  Vector3f TransformDirection(const Vector3f& direction) const;
  Vector3f InverseTransformDirection(const Vector3f& direction) const;
  void SetPosition(const Vector3f& position);
  void SetPositionWithOffset(const Vector3f& worldTarget, const Vector3f& localOffset);
  void SetRotation(const Quaternionf& rotation);
  /// SetRotation with the resulting local rotation normalised.
  void SetRotationSafe(const Quaternionf& rotation);
  void SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
  void SetPositionWithoutNotification(const Vector3f& position);
  void SetRotationWithoutNotification(const Quaternionf& rotation);
  void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
  Matrix3x3f GetWorldLinearMatrix() const;
  Matrix3x3f GetWorldRotationScaleMatrix() const;
  /// The diagonal of GetWorldRotationScaleMatrix (approximate world scale).
  Vector3f GetWorldScale() const;

  // --- matrices ----------------------------------------------------------------------------------
  /// Fills the local-to-world matrix and returns its TransformType bits; caches every level
  /// it computes.
  uint32_t CalculateLocalToWorld(Matrix4x4f& out) const;
  Matrix4x4f GetLocalToWorldMatrix() const;
  Matrix4x4f GetWorldToLocalMatrix() const;
  Matrix4x4f GetLocalToWorldNoScale() const;
  Matrix4x4f GetWorldToLocalNoScale() const;
  Matrix4x4f GetWorldScaleMatrix() const;
  /// T x R x S (T x R when the scale classification is 0).
  Matrix4x4f GetLocalTRSMatrix() const;
  bool IsLocalToWorldCached() const { return m_CachedMatrixValid != 0; }

  // --- hierarchy ---------------------------------------------------------------------------------
  Transform* GetParent() const { return m_Father; }
  int32_t GetChildCount() const { return int32_t(m_Children.size()); }
  /// The child at index, or null outside 0 .. count - 1.
  Transform* GetChild(int32_t index) const;
  const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
  /// Moves the transform under parent (null: a root). False when refused (destroyed objects,
  /// cycles, a parent being activated).
  bool SetParent(Transform* parent, uint32_t options = kWorldPositionStays);
  /// Leaves the father's children list (the father link stays for the destroying caller).
  void DetachFromParent(bool notify);
  /// Forgets the father after DetachFromParent, while the object is being destroyed.
  void ClearParentLink() { m_Father = nullptr; }
  /// Raw access for building hierarchies outside the rules (loading, cloning): the caller
  /// keeps children and fathers consistent.
  dynamic_array<Transform*>& GetMutableChildren() { return m_Children; }
  Transform*& GetMutableFather() { return m_Father; }
  void SetFatherInternal(Transform* father) { m_Father = father; }
  void SetSiblingIndex(int32_t index, bool notify = true);
  int32_t GetSiblingIndex() const;
  bool IsChildOf(const Transform& ancestor) const;
  int32_t GetDepth() const;
  Transform* FindChildByPath(const char* path, bool onlyActive = false);
  /// Names from just below ancestor down to this transform, joined with "/".
  CoreString GetPathFrom(const Transform* ancestor) const;
  /// Copies rotation, position, scale and the scale classification.
  void CopyLocalPose(const Transform& source);

  // --- notification ------------------------------------------------------------------------------
  void NotifyTransformChanged(uint32_t mask);
  /// Sends the message to this GameObject's components and then to every descendant's.
  void BroadcastMessage(const MessageIdentifier& message, MessageData& data);
  void BroadcastMessage(const MessageIdentifier& message);
  uint32_t GetPendingChanges() const { return m_PendingChanges; }
  bool GetHasChanged() const { return m_HasChanged != 0; }
  void SetHasChanged(bool changed) { m_HasChanged = changed ? 1 : 0; }
  bool HasTransformChangedReceivers() const { return m_TransformChangedReceivers != 0; }
  void SetTransformChangedReceivers(bool receivers) { m_TransformChangedReceivers = receivers ? 1 : 0; }
  uint32_t GetScaleClassification() const { return m_ScaleClassification; }
  /// Classifies the local scale again.
  void ClassifyScale();
  /// Clears the cached matrices of this transform and its subtree and sets has-changed.
  void InvalidateSubtree();

  // --- scene root list (SceneRootLists.h) --------------------------------------------------------
  ObjectListNode<Transform>& GetRootListNode() { return m_RootListNode; }
  RuntimeScene* GetScene() const { return m_Scene; }
  void SetScene(RuntimeScene* scene) { m_Scene = scene; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// The classification of a scale (tolerance 1e-4).
  static uint8_t ClassifyScaleValue(const Vector3f& scale);

 protected:
  friend void MergeTransformInto(Transform& source, Transform& target, bool withPose);
  friend class RectTransform;

  void SetLocalPositionWithPending(const Vector3f& position, uint32_t pendingBits);
  void PreserveWorldScale(const Matrix3x3f& linear);
  void RemoveChild(Transform& child);
  uint32_t CombineTransformType(uint32_t bits) const;
  void ComputeDeepAncestorMatrix() const;
  Vector3f InverseTransformPointRecursive(const Vector3f& point) const;

  Quaternionf m_LocalRotation;
  Vector3f m_LocalPosition;
  Vector3f m_LocalScale;
  uint8_t m_TransformChangedReceivers = 0;
  mutable Matrix4x4f m_CachedLocalToWorld;
  mutable uint8_t m_CachedTransformType = 0;
  mutable uint8_t m_CachedMatrixValid = 0;
  uint8_t m_HasChanged = 1;
  uint8_t m_PendingChanges = 0x0B;
  uint8_t m_ScaleClassification = 0;
  dynamic_array<Transform*> m_Children;
  Transform* m_Father = nullptr;
  ObjectListNode<Transform> m_RootListNode;
  RuntimeScene* m_Scene = nullptr;
};

/// Moves source's place in the hierarchy and its children to target (and, with pose, its
/// local pose); no notification. Used when a GameObject must end up with one transform.
void MergeTransformInto(Transform& source, Transform& target, bool withPose);

/// Finds a GameObject's transform by path over the global GameObject lists; a leading "/"
/// requires the first name to be a root.
Transform* FindGameObjectByPath(const char* path);
