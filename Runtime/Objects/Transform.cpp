// Sections: local pose; world space; matrices; hierarchy; path lookup; notification; life cycle;
// merging; scene root lists; serialization.

#include "Runtime/Objects/Transform.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/AngleConstants.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/SceneRootLists.h"

namespace {

constexpr float kScaleTolerance = 1e-4f;
constexpr float kDeferredEpsilonSq = 1e-5f * 1e-5f;
constexpr float kInverseScaleEpsilon = 1e-5f;
constexpr int kMatrixStackDepth = 31;
constexpr int kMaxPathRecursion = 2000;

int g_PathRecursionDepth = 0;

float SafeInverse(float s) { return std::fabs(s) <= kInverseScaleEpsilon ? 0.0f : 1.0f / s; }

Vector3f InverseScale(const Vector3f& s) { return Vector3f(SafeInverse(s.x), SafeInverse(s.y), SafeInverse(s.z)); }

void RotationScale3x3(const Quaternionf& rotation, const Vector3f& scale, Matrix3x3f& out) {
  QuaternionToMatrix3x3(rotation, out);
  for (int r = 0; r < 3; ++r) {
    out.Get(r, 0) *= scale.x;
    out.Get(r, 1) *= scale.y;
    out.Get(r, 2) *= scale.z;
  }
}

bool IsRectTransform(const Transform& t) { return t.GetClassID() == kRectTransformClassID; }

void UnlinkFromSceneRootList(Transform& transform) {
  if (!transform.GetRootListNode().IsInList()) return;
  if (ISceneRootLists* lists = GetSceneRootLists())
    lists->RemoveRootTransform(transform);
  else
    transform.GetRootListNode().RemoveFromList();
}

}  // namespace

Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Super(label, mode),
      m_LocalRotation(Quaternionf::identity()),
      m_LocalPosition(Vector3f::zero),
      m_LocalScale(Vector3f::one),
      m_CachedLocalToWorld(Matrix4x4f::identity),
      m_Children(label),
      m_RootListNode(this) {}

Transform::~Transform() { m_RootListNode.RemoveFromList(); }

void Transform::OnBeforeDestroy() {
  Super::OnBeforeDestroy();
  if (!m_Father) UnlinkFromSceneRootList(*this);
}

uint8_t Transform::ClassifyScaleValue(const Vector3f& s) {
  if (std::fabs(s.x - s.y) > kScaleTolerance || std::fabs(s.y - s.z) > kScaleTolerance)
    return s.x * s.y * s.z < 0.0f ? (kNonUniformScaleTransform | kOddNegativeScaleTransform)
                                  : kNonUniformScaleTransform;
  if (std::fabs(s.x - 1.0f) <= kScaleTolerance) return kNoScaleTransform;
  return s.x < 0.0f ? (kNonUniformScaleTransform | kOddNegativeScaleTransform) : kUniformScaleTransform;
}

void Transform::ClassifyScale() { m_ScaleClassification = ClassifyScaleValue(m_LocalScale); }

void Transform::InvalidateSubtree() {
  m_CachedMatrixValid = 0;
  m_HasChanged = 1;
  for (Transform* child : m_Children) child->InvalidateSubtree();
}

// --- local pose ----------------------------------------------------------------------------------

void Transform::SetLocalPosition(const Vector3f& position) {
  if (position == m_LocalPosition) return;
  m_LocalPosition = position;
  NotifyTransformChanged(kTransformPositionChanged);
}

void Transform::SetLocalPositionWithPending(const Vector3f& position, uint32_t pendingBits) {
  m_LocalPosition = position;
  m_PendingChanges = uint8_t(m_PendingChanges | pendingBits);
}

void Transform::SetLocalRotation(const Quaternionf& rotation) {
  const Quaternionf q = NormalizeSafe(rotation);
  if (q == m_LocalRotation) return;
  m_LocalRotation = q;
  NotifyTransformChanged(kTransformRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale) {
  if (scale == m_LocalScale) return;
  m_LocalScale = scale;
  ClassifyScale();
  NotifyTransformChanged(kTransformPoseChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale) {
  const Quaternionf q = NormalizeSafe(rotation);
  if (position == m_LocalPosition && q == m_LocalRotation && scale == m_LocalScale) return;
  m_LocalRotation = q;
  m_LocalPosition = position;
  if (scale == m_LocalScale) {
    ClassifyScale();
    NotifyTransformChanged(kTransformPositionChanged | kTransformRotationChanged);
  } else {
    m_LocalScale = scale;
    ClassifyScale();
    NotifyTransformChanged(kTransformPoseChanged);
  }
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order) {
  SetLocalRotation(EulerToQuaternion(degrees * kDeg2Rad, order));
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const {
  Vector3f angles = QuaternionToEuler(NormalizeSafe(m_LocalRotation), order);
  for (int i = 0; i < 3; ++i) {
    if (angles[i] < -1e-4f)
      angles[i] += 6.2831855f;
    else if (angles[i] > 6.2830853f)
      angles[i] -= 6.2831855f;
  }
  return angles * kRad2Deg;
}

void Transform::SetPositionDeferred(const Vector3f& position) {
  if (SqrMagnitude(position - m_LocalPosition) <= kDeferredEpsilonSq) return;
  SetLocalPositionWithPending(position, kTransformPositionChanged);
}

void Transform::SetRotationDeferred(const Quaternionf& rotation) {
  // q and -q are the same rotation: store only when both the difference and the sum are large.
  if (SqrMagnitude(rotation - m_LocalRotation) <= kDeferredEpsilonSq ||
      SqrMagnitude(rotation + m_LocalRotation) <= kDeferredEpsilonSq)
    return;
  m_LocalRotation = rotation;
  m_PendingChanges |= kTransformRotationChanged;
}

void Transform::SetScaleDeferred(const Vector3f& scale) {
  if (SqrMagnitude(scale - m_LocalScale) <= kDeferredEpsilonSq) return;
  m_LocalScale = scale;
  m_PendingChanges |= kTransformScaleChanged;
  ClassifyScale();
}

void Transform::StoreRotationPending(const Quaternionf& rotation) {
  m_LocalRotation = rotation;
  m_PendingChanges |= kTransformRotationChanged;
}

void Transform::StoreScalePending(const Vector3f& scale) {
  m_LocalScale = scale;
  m_PendingChanges |= kTransformScaleChanged;
  ClassifyScale();
}

void Transform::SendPendingChanges() {
  if (m_PendingChanges) {
    NotifyTransformChanged(m_PendingChanges);
    return;
  }
  for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->SendPendingChanges();
}

// --- world space ---------------------------------------------------------------------------------

Vector3f Transform::GetPosition() const {
  Vector3f p = m_LocalPosition;
  for (const Transform* a = m_Father; a; a = a->m_Father)
    p = a->m_LocalPosition + RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p));
  return p;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const {
  Vector3f p = point;
  for (const Transform* a = this; a; a = a->m_Father)
    p = a->m_LocalPosition + RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p));
  return p;
}

Vector3f Transform::InverseTransformPointRecursive(const Vector3f& point) const {
  Vector3f p = m_Father ? m_Father->InverseTransformPointRecursive(point) : point;
  p = RotateVectorByQuat(Conjugate(m_LocalRotation), p - m_LocalPosition);
  if (m_ScaleClassification != kNoScaleTransform) p = Scale(p, InverseScale(m_LocalScale));
  return p;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const { return InverseTransformPointRecursive(point); }

Quaternionf Transform::GetRotation() const {
  Quaternionf q = m_LocalRotation;
  for (const Transform* a = m_Father; a; a = a->m_Father) q = a->m_LocalRotation * q;
  return q;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const {
  Vector3f p = m_LocalPosition;
  Quaternionf q = m_LocalRotation;
  for (const Transform* a = m_Father; a; a = a->m_Father) {
    p = a->m_LocalPosition + RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, p));
    q = a->m_LocalRotation * q;
  }
  position = p;
  rotation = q;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const {
  return RotateVectorByQuat(GetRotation(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const {
  return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

void Transform::SetPosition(const Vector3f& position) {
  SetLocalPosition(m_Father ? m_Father->InverseTransformPoint(position) : position);
}

void Transform::SetPositionWithOffset(const Vector3f& worldTarget, const Vector3f& localOffset) {
  SetPosition(worldTarget - TransformPoint(localOffset) + GetPosition());
}

void Transform::SetRotation(const Quaternionf& rotation) {
  const Quaternionf local = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
  if (local == m_LocalRotation) return;
  m_LocalRotation = local;
  NotifyTransformChanged(kTransformRotationChanged);
}

void Transform::SetRotationSafe(const Quaternionf& rotation) {
  const Quaternionf local = NormalizeSafe(m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation);
  if (local == m_LocalRotation) return;
  m_LocalRotation = local;
  NotifyTransformChanged(kTransformRotationChanged);
}

void Transform::SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation) {
  SetPositionAndRotationWithoutNotification(position, rotation);
  NotifyTransformChanged(kTransformPositionChanged | kTransformRotationChanged);
}

void Transform::SetPositionWithoutNotification(const Vector3f& position) {
  m_LocalPosition = m_Father ? m_Father->InverseTransformPoint(position) : position;
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation) {
  m_LocalRotation = m_Father ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation) {
  if (m_Father) {
    m_LocalPosition = m_Father->InverseTransformPoint(position);
    m_LocalRotation = NormalizeSafe(Conjugate(m_Father->GetRotation()) * rotation);
  } else {
    m_LocalPosition = position;
    m_LocalRotation = NormalizeSafe(rotation);
  }
}

Matrix3x3f Transform::GetWorldLinearMatrix() const {
  Matrix3x3f local;
  RotationScale3x3(m_LocalRotation, m_LocalScale, local);
  if (!m_Father) return local;
  Matrix3x3f world;
  MultiplyMatrices3x3(m_Father->GetWorldLinearMatrix(), local, world);
  return world;
}

Matrix3x3f Transform::GetWorldRotationScaleMatrix() const {
  Matrix3x3f inverseRotation;
  QuaternionToMatrix3x3(GetRotation(), inverseRotation);
  inverseRotation.TransposeInPlace();
  Matrix3x3f result;
  MultiplyMatrices3x3(inverseRotation, GetWorldLinearMatrix(), result);
  return result;
}

Vector3f Transform::GetWorldScale() const {
  const Matrix3x3f m = GetWorldRotationScaleMatrix();
  return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

// --- matrices ------------------------------------------------------------------------------------

Matrix4x4f Transform::GetLocalTRSMatrix() const {
  Matrix4x4f m;
  if (m_ScaleClassification != kNoScaleTransform)
    m.SetTranslationRotationScale(m_LocalPosition, m_LocalRotation, m_LocalScale);
  else
    m.SetTranslationRotation(m_LocalPosition, m_LocalRotation);
  return m;
}

uint32_t Transform::CombineTransformType(uint32_t bits) const {
  if (bits & kOddNegativeScaleTransform) {
    // Bit 4 becomes the parity of the mirrored levels from here to the root.
    bits &= ~uint32_t(kOddNegativeScaleTransform);
    for (const Transform* t = this; t; t = t->m_Father) {
      bits |= t->m_ScaleClassification & (kUniformScaleTransform | kNonUniformScaleTransform);
      bits ^= t->m_ScaleClassification & kOddNegativeScaleTransform;
    }
  }
  if (bits & kNonUniformScaleTransform) bits &= ~uint32_t(kUniformScaleTransform);
  return bits;
}

void Transform::ComputeDeepAncestorMatrix() const {
  if (m_CachedMatrixValid) return;
  Matrix4x4f m = GetLocalTRSMatrix();
  uint32_t type = m_ScaleClassification;
  for (const Transform* a = m_Father; a; a = a->m_Father) {
    Matrix4x4f product;
    if (a->m_CachedMatrixValid) {
      MultiplyAffineMatrices(a->m_CachedLocalToWorld, m, product);
      m = product;
      type |= a->m_CachedTransformType;
      break;
    }
    MultiplyAffineMatrices(a->GetLocalTRSMatrix(), m, product);
    m = product;
    type |= a->m_ScaleClassification;
  }
  m_CachedLocalToWorld = m;
  m_CachedTransformType = uint8_t(CombineTransformType(type));
  m_CachedMatrixValid = 1;
}

uint32_t Transform::CalculateLocalToWorld(Matrix4x4f& out) const {
  if (!m_CachedMatrixValid) {
    const Transform* stack[kMatrixStackDepth];
    int count = 0;
    const Transform* base = this;
    while (base && !base->m_CachedMatrixValid && count < kMatrixStackDepth) {
      stack[count++] = base;
      base = base->m_Father;
    }
    // base is now a valid ancestor, null at the root, or the first transform beyond the stack.
    if (base) base->ComputeDeepAncestorMatrix();

    uint32_t type = 0;
    for (int i = count - 1; i >= 0; --i) {
      const Transform* entry = stack[i];
      const Matrix4x4f local = entry->GetLocalTRSMatrix();
      type |= entry->m_ScaleClassification;
      if (base) {
        type |= base->m_CachedTransformType;
        MultiplyAffineMatrices(base->m_CachedLocalToWorld, local, entry->m_CachedLocalToWorld);
      } else {
        entry->m_CachedLocalToWorld = local;
      }
      entry->m_CachedTransformType = uint8_t(entry->CombineTransformType(type));
      entry->m_CachedMatrixValid = 1;
      base = entry;
    }
  }
  out = m_CachedLocalToWorld;
  return m_CachedTransformType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const {
  Matrix4x4f m;
  CalculateLocalToWorld(m);
  return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const {
  Matrix4x4f m;
  m.SetInverseTranslationRotation(m_LocalPosition, m_LocalRotation);
  if (m_ScaleClassification != kNoScaleTransform) {
    Matrix4x4f inverseScale;
    inverseScale.SetScale(InverseScale(m_LocalScale));
    Matrix4x4f scaled;
    MultiplyAffineMatrices(inverseScale, m, scaled);
    m = scaled;
  }
  if (!m_Father) return m;
  Matrix4x4f result;
  MultiplyAffineMatrices(m, m_Father->GetWorldToLocalMatrix(), result);
  return result;
}

Matrix4x4f Transform::GetLocalToWorldNoScale() const {
  Vector3f position;
  Quaternionf rotation;
  GetPositionAndRotation(position, rotation);
  Matrix4x4f m;
  m.SetTranslationRotation(position, rotation);
  return m;
}

Matrix4x4f Transform::GetWorldToLocalNoScale() const {
  Vector3f position;
  Quaternionf rotation;
  GetPositionAndRotation(position, rotation);
  Matrix4x4f m;
  m.SetInverseTranslationRotation(position, rotation);
  return m;
}

Matrix4x4f Transform::GetWorldScaleMatrix() const {
  Matrix4x4f localToWorld;
  const uint32_t type = CalculateLocalToWorld(localToWorld);
  if (!(type & (kUniformScaleTransform | kNonUniformScaleTransform))) return Matrix4x4f::identity;
  Matrix4x4f result;
  MultiplyAffineMatrices(GetWorldToLocalNoScale(), localToWorld, result);
  result[12] = result[13] = result[14] = 0.0f;
  return result;
}

// --- hierarchy -----------------------------------------------------------------------------------

Transform* Transform::GetChild(int32_t index) const {
  if (index < 0 || size_t(index) >= m_Children.size()) return nullptr;
  return m_Children[size_t(index)];
}

void Transform::RemoveChild(Transform& child) {
  for (size_t i = 0; i < m_Children.size(); ++i) {
    if (m_Children[i] == &child) {
      m_Children.erase(m_Children.begin() + i);
      return;
    }
  }
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->m_Father)
    if (t == &ancestor) return true;
  return false;
}

int32_t Transform::GetDepth() const {
  int32_t depth = 0;
  for (const Transform* t = m_Father; t; t = t->m_Father) ++depth;
  return depth;
}

void Transform::PreserveWorldScale(const Matrix3x3f& linear) {
  m_LocalScale = Vector3f::one;
  Matrix3x3f inverseWorld = GetWorldLinearMatrix();
  inverseWorld.Invert();
  Matrix3x3f m;
  MultiplyMatrices3x3(inverseWorld, linear, m);
  m_LocalScale = Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
  ClassifyScale();
}

bool Transform::SetParent(Transform* parent, uint32_t options) {
  if (parent == m_Father) return true;
  GameObject* self = m_GameObject;
  GameObject* parentObject = parent ? parent->m_GameObject : nullptr;
  if ((self && self->IsBeingDestroyed()) || (parentObject && parentObject->IsBeingDestroyed())) return false;
  GameObject* fatherObject = m_Father ? m_Father->m_GameObject : nullptr;
  if ((fatherObject && fatherObject->IsActivating()) || (parentObject && parentObject->IsActivating())) {
    ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                      GetInstanceID());
    return false;
  }
  if (parent && parent->IsChildOf(*this)) return false;

  const bool sendMessages = !(options & kDisableTransformMessage);
  if (sendMessages) BroadcastMessage(kOnBeforeTransformParentChanged);

  const bool keepWorld = (options & kWorldPositionStays) != 0;
  Vector3f worldPosition;
  Quaternionf worldRotation;
  Matrix3x3f worldLinear;
  if (keepWorld) {
    GetPositionAndRotation(worldPosition, worldRotation);
    worldLinear = GetWorldLinearMatrix();
  }
  RectTransform::WorldRect worldRect;
  if (IsRectTransform(*this)) worldRect = static_cast<RectTransform*>(this)->CaptureWorldRect();

  Transform* oldFather = m_Father;
  if (oldFather) oldFather->RemoveChild(*this);
  if (parent) parent->m_Children.push_back(this);
  m_Father = parent;

  if (sendMessages) {
    if (keepWorld) {
      SetPositionAndRotationWithoutNotification(worldPosition, worldRotation);
      PreserveWorldScale(worldLinear);
      if (IsRectTransform(*this)) static_cast<RectTransform*>(this)->RestoreWorldRect(worldRect);
      NotifyTransformChanged(kTransformParentChanged);
    } else {
      NotifyTransformChanged(kTransformPoseChanged | kTransformParentChanged);
    }
    if (oldFather && oldFather->m_GameObject)
      oldFather->m_GameObject->SendMessageToComponents(kOnTransformChildrenChanged);
    if (m_Father && m_Father->m_GameObject)
      m_Father->m_GameObject->SendMessageToComponents(kOnTransformChildrenChanged);
  }

  if (!oldFather) {
    UnlinkFromSceneRootList(*this);
  } else if (!parent && !m_Father && !IsPersistent()) {
    if (ISceneRootLists* lists = GetSceneRootLists()) {
      if (RuntimeScene* scene = lists->GetActiveOrLoadingScene()) lists->AddRootTransform(*scene, *this);
    }
  }

  InvalidateSubtree();
  return true;
}

void Transform::DetachFromParent(bool notify) {
  Transform* father = m_Father;
  if (!father) return;
  const bool tell = notify && m_GameObject;
  if (tell) BroadcastMessage(kOnBeforeTransformParentChanged);
  father->RemoveChild(*this);
  if (tell) {
    NotifyTransformChanged(kTransformParentChanged);
    if (father->m_GameObject) father->m_GameObject->SendMessageToComponents(kOnTransformChildrenChanged);
  }
}

void Transform::SetSiblingIndex(int32_t index, bool notify) {
  if (!m_Father) return;
  dynamic_array<Transform*>& siblings = m_Father->m_Children;
  const size_t count = siblings.size();
  const size_t requested = size_t(uint32_t(index));
  if (requested < count && siblings[requested] == this) return;
  const size_t target = requested < count - 1 ? requested : count - 1;
  m_Father->RemoveChild(*this);
  siblings.insert(siblings.begin() + target, this);
  if (notify) NotifyTransformChanged(kTransformSiblingOrderChanged);
}

int32_t Transform::GetSiblingIndex() const {
  if (!m_Father) return 0;
  for (size_t i = 0; i < m_Father->m_Children.size(); ++i)
    if (m_Father->m_Children[i] == this) return int32_t(i);
  return -1;
}

void Transform::CopyLocalPose(const Transform& source) {
  m_LocalRotation = source.m_LocalRotation;
  m_LocalPosition = source.m_LocalPosition;
  m_LocalScale = source.m_LocalScale;
  m_ScaleClassification = source.m_ScaleClassification;
}

// --- path lookup ---------------------------------------------------------------------------------

namespace {

struct PathRecursionGuard {
  PathRecursionGuard() { ++g_PathRecursionDepth; }
  ~PathRecursionGuard() { --g_PathRecursionDepth; }
  bool TooDeep() const { return g_PathRecursionDepth > kMaxPathRecursion; }
};

Transform* MatchRootPath(const char* path, GameObject& gameObject, bool rootOnly) {
  const char* name = gameObject.GetName();
  const size_t length = std::strlen(name);
  if (std::strncmp(path, name, length) != 0) return nullptr;
  if (path[length] != '/' && path[length] != '\0') return nullptr;
  Transform* transform = gameObject.GetTransform();
  if (!transform || (rootOnly && transform->GetParent())) return nullptr;
  if (path[length] == '\0') return transform;
  return transform->FindChildByPath(path + length + 1, true);
}

}  // namespace

Transform* Transform::FindChildByPath(const char* path, bool onlyActive) {
  PathRecursionGuard guard;
  if (guard.TooDeep() || !path) return nullptr;
  if (path[0] == '\0') return this;
  if (path[0] == '.' && path[1] == '.') {
    if (path[2] == '\0') return m_Father;
    if (path[2] == '/') return m_Father ? m_Father->FindChildByPath(path + 3, onlyActive) : nullptr;
  }
  if (path[0] == '/') return FindGameObjectByPath(path);

  const char* end = std::strchr(path, '/');
  const size_t length = end ? size_t(end - path) : std::strlen(path);
  for (size_t i = 0; i < m_Children.size(); ++i) {
    Transform* child = m_Children[i];
    GameObject* childObject = child->GetGameObjectPtr();
    if (onlyActive && (!childObject || !childObject->IsActive())) continue;
    const char* name = child->GetName();
    if (std::strlen(name) != length || std::memcmp(name, path, length) != 0) continue;
    if (path[length] == '\0') return child;
    if (Transform* found = child->FindChildByPath(path + length + 1, false)) return found;
  }
  return nullptr;
}

Transform* FindGameObjectByPath(const char* path) {
  if (!path) return nullptr;
  bool rootOnly = false;
  if (path[0] == '/') {
    rootOnly = true;
    ++path;
  }
  if (path[0] == '\0') return nullptr;
  GameObjectLists* lists = GetGameObjectLists();
  if (!lists) return nullptr;
  for (GameObjectList& list : lists->lists) {
    for (auto* node = list.First(); node; node = list.Next(node))
      if (Transform* found = MatchRootPath(path, *node->GetOwner(), rootOnly)) return found;
  }
  return nullptr;
}

CoreString Transform::GetPathFrom(const Transform* ancestor) const {
  dynamic_array<const Transform*> chain(kMemTempAlloc);
  for (const Transform* t = this; t && t != ancestor; t = t->m_Father) chain.push_back(t);
  CoreString path;
  for (size_t i = chain.size(); i-- > 0;) {
    path += chain[i]->GetName();
    if (i) path += '/';
  }
  return path;
}

// --- notification --------------------------------------------------------------------------------

void Transform::NotifyTransformChanged(uint32_t mask) {
  const uint32_t own = m_PendingChanges;
  const uint32_t combined = own | mask;
  m_PendingChanges = 0;
  const uint32_t reported = own == 0 ? combined : (combined & ~uint32_t(kTransformAncestorChanged));
  const uint32_t childMask = combined | kTransformAncestorChanged | kTransformPositionChanged;

  m_CachedMatrixValid = 0;
  m_HasChanged = 1;

  if (m_GameObject && (m_TransformChangedReceivers || (reported & kTransformParentChanged))) {
    if (m_TransformChangedReceivers) {
      MessageData data = MessageData::FromInt(int32_t(reported));
      m_GameObject->SendMessageToComponents(kOnTransformChanged, data);
    }
    if (reported & (kTransformParentChanged | kTransformSiblingOrderChanged)) {
      m_GameObject->RefreshActivation();
      m_GameObject->SendMessageToComponents(kOnTransformParentChanged);
    }
  }

  for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->NotifyTransformChanged(childMask);
}

void Transform::BroadcastMessage(const MessageIdentifier& message, MessageData& data) {
  if (m_GameObject) m_GameObject->SendMessageToComponents(message, data);
  for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->BroadcastMessage(message, data);
}

void Transform::BroadcastMessage(const MessageIdentifier& message) {
  MessageData none;
  BroadcastMessage(message, none);
}

uint32_t Transform::QueryMessageInterest() {
  return m_GameObject && m_GameObject->HandlesMessage(kOnTransformChanged) ? kTransformChangedInterest : 0;
}

void Transform::OnMessageInterestChanged(uint32_t mask) {
  m_TransformChangedReceivers = (mask & kTransformChangedInterest) ? 1 : 0;
}

// --- life cycle ----------------------------------------------------------------------------------

void Transform::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  if (mode == kLoadCompleteAfterCreation) {
    InvalidateSubtree();
    ClassifyScale();
    NotifyTransformChanged(kTransformPoseChanged | kTransformInternalChange);
  }
  if (m_RootListNode.IsInList() || m_Father || IsPersistent()) return;
  ISceneRootLists* lists = GetSceneRootLists();
  if (!lists) return;
  RuntimeScene* scene = lists->GetLastLoadingScene();
  if (!scene) scene = lists->GetActiveOrLoadingScene();
  if (scene) lists->AddRootTransform(*scene, *this);
}

void Transform::ResetToDefaults() {
  Super::ResetToDefaults();
  m_LocalRotation = Quaternionf::identity();
  m_LocalPosition = Vector3f::zero;
  m_LocalScale = Vector3f::one;
  ClassifyScale();
  m_CachedMatrixValid = 0;
  m_HasChanged = 1;
  if (m_GameObject) NotifyTransformChanged(kTransformPoseChanged);
}

// Whether walking up from `start` comes back to it; a loop above `start` that does not pass
// through it ends the walk too (the tortoise and the hare), so this never runs for ever.
static bool FatherChainLoopsBackTo(const Transform& start) {
  const Transform* slow = &start;
  const Transform* fast = &start;
  while (fast && fast->GetParent()) {
    fast = fast->GetParent()->GetParent();
    slow = slow->GetParent();
    if (slow == &start || fast == &start) return true;
    if (fast == slow) {
      // A loop: `start` is on it when walking once round from the meeting point passes it.
      const Transform* t = slow;
      do {
        if (t == &start) return true;
        t = t->GetParent();
      } while (t != slow);
      return false;
    }
  }
  return false;
}

void Transform::CheckConsistency() {
  Super::CheckConsistency();
  float* values[10] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
  for (float* value : values)
    if (!std::isfinite(*value)) *value = 0.0f;
  m_LocalRotation = NormalizeSafe(m_LocalRotation);

  // Damaged data can make a Transform its own ancestor; every walk up or down the hierarchy
  // would then run for ever. The link from inside the loop is cut and this becomes a root.
  if (m_Father && FatherChainLoopsBackTo(*this)) {
    ErrorStringObject("CheckConsistency: Transform is its own ancestor; it is made a root", GetInstanceID());
    m_Father->RemoveChild(*this);
    m_Father = nullptr;
  }

  if (m_Father) {
    bool listed = false;
    for (Transform* sibling : m_Father->m_Children) listed |= sibling == this;
    if (!listed) m_Father->m_Children.push_back(this);
  }

  for (size_t i = 0; i < m_Children.size();) {
    Transform* child = m_Children[i];
    if (!child) {
      ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
      m_Children.erase(m_Children.begin() + i);
      continue;
    }
    if (child->m_Father != this) {
      ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
      m_Children.erase(m_Children.begin() + i);
      continue;
    }
    bool duplicates = false;
    for (size_t j = i + 1; j < m_Children.size();) {
      if (m_Children[j] == child) {
        m_Children.erase(m_Children.begin() + j);
        duplicates = true;
      } else {
        ++j;
      }
    }
    if (duplicates)
      ErrorStringObject(
          "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
          "from parent",
          child->GetInstanceID());
    ++i;
  }
}

// --- merging -------------------------------------------------------------------------------------

void MergeTransformInto(Transform& source, Transform& target, bool withPose) {
  const Quaternionf rotation = source.m_LocalRotation;
  const Vector3f position = source.m_LocalPosition;
  const Vector3f scale = source.m_LocalScale;
  target.m_TransformChangedReceivers = source.m_TransformChangedReceivers;

  if (Transform* father = source.m_Father) {
    source.m_Father = nullptr;
    dynamic_array<Transform*>& siblings = father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i] != &source) continue;
      if (target.m_Father) {
        siblings.erase(siblings.begin() + i);
      } else {
        UnlinkFromSceneRootList(target);
        siblings[i] = &target;
        target.m_Father = father;
      }
      break;
    }
  }

  for (Transform* child : source.m_Children) {
    bool listed = false;
    for (Transform* existing : target.m_Children) listed |= existing == child;
    if (listed) continue;
    target.m_Children.push_back(child);
    child->m_Father = &target;
  }
  source.m_Children.clear_dealloc();

  if (withPose) {
    target.SetLocalPositionWithPending(position, kTransformPositionChanged);
    if (IsRectTransform(target))
      static_cast<RectTransform&>(target).m_AnchoredPosition = Vector2f(position.x, position.y);
    target.m_LocalRotation = rotation;
    target.m_LocalScale = scale;
    target.m_PendingChanges |= kTransformRotationChanged | kTransformScaleChanged;
    target.ClassifyScale();
  }
}

// --- scene root lists ----------------------------------------------------------------------------

namespace {
ISceneRootLists* g_SceneRootLists = nullptr;
}

ISceneRootLists::~ISceneRootLists() = default;
void SetSceneRootLists(ISceneRootLists* lists) { g_SceneRootLists = lists; }
ISceneRootLists* GetSceneRootLists() { return g_SceneRootLists; }

// --- serialization -------------------------------------------------------------------------------

template <class TransferFunction>
void Transform::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_LocalRotation, "m_LocalRotation", kMetaManagedField);
  transfer.Transfer(m_LocalPosition, "m_LocalPosition", kMetaManagedField);
  transfer.Transfer(m_LocalScale, "m_LocalScale", kMetaManagedField);
  if (!(transfer.GetOptions() & kTransferSkipHierarchy)) {
    dynamic_array<PPtr<Transform>> children(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading()) {
      children.resize_initialized(m_Children.size());
      for (size_t i = 0; i < m_Children.size(); ++i) children[i] = PPtr<Transform>(m_Children[i]);
    }
    transfer.Transfer(children, "m_Children", kMetaHierarchyReference);
    if (TransferUpdatesReferences(transfer)) {
      m_Children.resize_initialized(children.size(), nullptr);
      for (size_t i = 0; i < children.size(); ++i)
        m_Children[i] = DereferenceObjectAs<Transform>(children[i].GetInstanceID(), transfer.GetOptions());
    }
    TransferObjectPointer(transfer, m_Father, "m_Father", kMetaFatherReference);
  }
  if constexpr (TransferFunction::IsReading()) ClassifyScale();
}

VELTO_INSTANTIATE_TRANSFER(Transform)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Transform)
VELTO_IMPLEMENT_OBJECT_CLASS(Transform, nullptr, nullptr, nullptr)
