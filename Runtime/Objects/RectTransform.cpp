/*
 * Derives a local position and a cached rectangle from anchors, anchored position, size delta and
 * pivot. Setters pass through SetLayoutValue to RecalculateIfDirty, which goes on to the children
 * and sends dimension messages only where a rectangle changed. A move made directly on the
 * transform arrives in OnTransformChanged and is turned back into an anchored position. Changes
 * made by the recalculation carry kTransformInternalChange, which keeps the two directions from
 * feeding each other.
 */
#include "Runtime/Objects/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/SafeReadRegistries.h"

namespace {

RectTransformReapplyHook g_ReapplyHook = nullptr;
RectTransformSpriteQuery g_SpriteQuery = nullptr;

bool NearlyEqual(float a, float b) {
  // The fixed floor of 8e-5 decides until the larger magnitude passes 80, where 1e-6 x 80 reaches
  // it. So 0.5 and 0.50005 count as equal, and around 1000 the tolerance is 1e-3.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-5f);
}

}  // namespace

bool FloatsNearlyEqual(const Vector2f& a, const Vector2f& b) { return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y); }

void SetRectTransformReapplyHook(RectTransformReapplyHook hook) { g_ReapplyHook = hook; }
void SetRectTransformSpriteQuery(RectTransformSpriteQuery query) { g_SpriteQuery = query; }

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  m_TransformChangedReceivers = 1;
}

RectTransform::~RectTransform() = default;

void RectTransform::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Rect = Rect{0, 0, 0, 0};
  m_AnchorMin = Vector2f(0.5f, 0.5f);
  m_AnchorMax = Vector2f(0.5f, 0.5f);
  m_AnchoredPosition = Vector2f(0.0f, 0.0f);
  m_SizeDelta = Vector2f(100.0f, 100.0f);
  m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::OnReset() {
  Super::OnReset();
  Component* spriteRenderer = m_GameObject ? m_GameObject->QueryComponentExactClass(kSpriteRendererClassID) : nullptr;
  if (!spriteRenderer) return;
  RectTransformSpriteLayout sprite;
  if (!g_SpriteQuery || !g_SpriteQuery(*spriteRenderer, sprite)) {
    SetSizeDelta(Vector2f(1.0f, 1.0f));
    return;
  }
  // A sprite of 200 x 100 at 100 pixels per unit gives 2 x 1; with boundsMin (-1, -0.5) the pivot
  // below becomes (0.5, 0.5).
  const float width = sprite.rectWidth / sprite.pixelsPerUnit;
  const float height = sprite.rectHeight / sprite.pixelsPerUnit;
  SetSizeDelta(Vector2f(width, height));
  // A zero width or height keeps the old pivot, since the division has no usable result.
  if (width != 0.0f && height != 0.0f) SetPivot(Vector2f(-sprite.boundsMin.x / width, -sprite.boundsMin.y / height));
}

void RectTransform::OnMessageInterestChanged(uint32_t) { m_TransformChangedReceivers = 1; }

void RectTransform::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The rectangle is not among the transferred fields, so it has to be rebuilt from the loaded
  // layout values.
  RecalculateIfDirty();
  SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int32_t mode) {
  Super::Deactivate(mode);
  if (mode == kDeactivateDestroyingComponent) BroadcastMessage(kOnRectTransformRemoved);
  SendReapplyDrivenProperties();
}

void RectTransform::SendReapplyDrivenProperties() {
  if (g_ReapplyHook) g_ReapplyHook(*this);
}

const RectTransform::Rect& RectTransform::GetCachedRect() {
  // All zero doubles as "not computed yet", so a rectangle of zero size is recalculated on each
  // call. This path neither updates children nor sends the dimension message.
  if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f) Recalculate();
  return m_Rect;
}

void RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value) {
  // A change within tolerance is dropped, not accumulated: repeatedly adding 5e-5 to a small
  // stored value never moves it. One component outside the tolerance is enough to store both.
  if (FloatsNearlyEqual(field, value)) return;
  field = value;
  RecalculateIfDirty();
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetLayoutValue(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetLayoutValue(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetLayoutValue(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetLayoutValue(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetLayoutValue(m_Pivot, value); }

void RectTransform::CalculateRect(Vector2f& rectMin, Vector2f& rectSize, Vector2f& pivotPoint) {
  Rect parent{0, 0, 0, 0};
  // Under a plain Transform, or without a father, the parent rectangle stays zero: both anchors
  // fall on the origin and the size is the size delta alone. A father not yet computed is computed
  // by this call, and so on upwards.
  if (m_Father && m_Father->GetClassID() == kRectTransformClassID)
    parent = static_cast<RectTransform*>(m_Father)->GetCachedRect();
  const Vector2f parentPosition(parent.x, parent.y);
  const Vector2f parentSize(parent.width, parent.height);
  const Vector2f anchorMin = parentPosition + Scale(parentSize, m_AnchorMin);
  const Vector2f anchorMax = parentPosition + Scale(parentSize, m_AnchorMax);
  // Example: parent rectangle (-100, -50, 200, 100), anchors (0, 0.5) and (1, 0.5), size delta
  // (-20, 30), pivot (0.5, 0.5), anchored position 0. The anchors land at (-100, 0) and (100, 0),
  // the size is (180, 30), the minimum corner (-90, -15) and the pivot point (0, 0).
  rectSize = anchorMax - anchorMin + m_SizeDelta;
  rectMin = anchorMin + m_AnchoredPosition - Scale(m_SizeDelta, m_Pivot);
  // The size delta cancels out here, rounding aside, so resizing alone leaves the local position
  // where it was.
  pivotPoint = rectMin + Scale(rectSize, m_Pivot);
}

uint32_t RectTransform::Recalculate() {
  Vector2f rectMin, rectSize, pivotPoint;
  CalculateRect(rectMin, rectSize, pivotPoint);
  uint32_t result = 0;
  // Layout decides x and y only; z keeps its value.
  const Vector3f wanted(pivotPoint.x, pivotPoint.y, m_LocalPosition.z);
  if (wanted != m_LocalPosition) {
    SetLocalPositionWithPending(wanted, kTransformPositionChanged);
    // Without the internal bit, OnTransformChanged would take this derived position for an outside
    // move and fold it into the anchored position.
    NotifyTransformChanged(kTransformPositionChanged | kTransformInternalChange);
    result |= kPositionChanged;
  }
  // Stored relative to the pivot point, so moving the element without resizing it changes the
  // position bit but not the rectangle bit, and its children are not visited.
  const Rect rect{rectMin.x - pivotPoint.x, rectMin.y - pivotPoint.y, rectSize.x, rectSize.y};
  if (rect != m_Rect) {
    m_Rect = rect;
    result |= kRectChanged;
  }
  return result;
}

void RectTransform::UpdateChildren() {
  for (size_t i = 0; i < m_Children.size(); ++i) {
    Transform* child = m_Children[i];
    if (child->GetClassID() != kRectTransformClassID) continue;
    RectTransform* rectChild = static_cast<RectTransform*>(child);
    // Children depend only on their father's rectangle, so an unchanged one ends the descent.
    // Deeper descendants are updated and notified before this child gets its own message.
    if (rectChild->Recalculate() & kRectChanged) {
      rectChild->UpdateChildren();
      rectChild->SendMessage(kOnRectTransformDimensionsChange);
    }
  }
}

void RectTransform::RecalculateIfDirty() {
  if (!(Recalculate() & kRectChanged)) return;
  // The children come first, so a component that handles the message finds the rectangles below it
  // already settled.
  UpdateChildren();
  SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::OnTransformChanged(uint32_t mask) {
  // After a change of father the layout values win: the local position is derived again, and a
  // position bit in the same mask is not folded back.
  if (mask & kTransformParentChanged) {
    RecalculateIfDirty();
    return;
  }
  if (!(mask & kTransformPositionChanged) || (mask & (kTransformInternalChange | kTransformSiblingOrderChanged)))
    return;
  Vector2f rectMin, rectSize, pivotPoint;
  CalculateRect(rectMin, rectSize, pivotPoint);
  // Example: the layout puts the pivot at x 10 with anchored x 5, and the transform was moved to x
  // 25. Anchored x becomes 20, which puts the pivot at 25, so the recalculation agrees with the
  // move.
  SetAnchoredPosition(m_AnchoredPosition +
                      Vector2f(m_LocalPosition.x - pivotPoint.x, m_LocalPosition.y - pivotPoint.y));
}

RectTransform::WorldRect RectTransform::CaptureWorldRect() {
  WorldRect captured;
  captured.rect = GetCachedRect();
  captured.worldPosition = GetPosition();
  return captured;
}

void RectTransform::RestoreWorldRect(const WorldRect& captured) {
  // Measures the rectangle under the present father first. If the captured width was 100 and it is
  // now 150, the size delta loses 50.
  Recalculate();
  m_SizeDelta += Vector2f(captured.rect.width - m_Rect.width, captured.rect.height - m_Rect.height);
  Recalculate();
  const Vector3f d = captured.worldPosition - GetPosition();
  // The world offset is a direction, not a point, so only the 3 x 3 part of the matrix is applied
  // and its translation is left out.
  const Matrix4x4f m = (m_Father ? static_cast<Transform*>(m_Father) : this)->GetWorldToLocalMatrix();
  m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
  m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
  RecalculateIfDirty();
}

namespace {
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<RectTransform*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
}  // namespace

void RectTransform::InitializeClass() {
  // Stored data that names the field "m_Position" is read into m_AnchoredPosition.
  RegisterRenamedSerializedField("RectTransform", "m_Position", "m_AnchoredPosition");
  RegisterMessageCallback(kRectTransformClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer) {
  // Reading and writing share this walk, so the order of these lines is the order of the stored
  // data. The cached rectangle is left out because it is derived.
  Super::Transfer(transfer);
  transfer.Transfer(m_AnchorMin, "m_AnchorMin");
  transfer.Transfer(m_AnchorMax, "m_AnchorMax");
  transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
  transfer.Transfer(m_SizeDelta, "m_SizeDelta");
  transfer.Transfer(m_Pivot, "m_Pivot");
}

VELTO_INSTANTIATE_TRANSFER(RectTransform)
VELTO_IMPLEMENT_TRANSFER_SLOTS(RectTransform)
VELTO_IMPLEMENT_OBJECT_CLASS(RectTransform, &RectTransform::InitializeClass, nullptr, nullptr)
