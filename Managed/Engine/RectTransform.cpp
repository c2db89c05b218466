// Bodies of VeltoEngine.RectTransform's composed operations and the native side of its
// internal calls: reads of the engine's rect transform fields and writes through its
// change-aware setters.
#include "Managed/Engine/RectTransform.h"

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"

namespace VeltoEngine {

namespace {
/// The component of a vector along an axis code (0 x, 1 y).
float& Along(Vector2& v, int32_t axis) { return axis == 0 ? v.x : v.y; }
}  // namespace

// Corners run clockwise from the lower left, with z at 0. A rect at (-50, -25) sized 100 by 50
// gives (-50, -25), (-50, 25), (50, 25), (50, -25). Elements past the fourth are left alone.
void RectTransform::FillLocalCorners(ManagedArrayOf<Vector3>* corners) {
  if (!corners || corners->Length() < 4) {
    Debug::LogError(MakeManagedString(kLocalCornersError));
    return;
  }
  const Rect r = get_rect();
  Vector3* a = corners->Data();
  a[0] = Vector3{r.x, r.y, 0.0f};
  a[1] = Vector3{r.x, r.y + r.height, 0.0f};
  a[2] = Vector3{r.x + r.width, r.y + r.height, 0.0f};
  a[3] = Vector3{r.x + r.width, r.y, 0.0f};
}

void RectTransform::FillWorldCorners(ManagedArrayOf<Vector3>* corners) {
  // Tested here as well as in FillLocalCorners, because that call only logs and returns: without
  // this test the loop below would still index a null or short array.
  if (!corners || corners->Length() < 4) {
    Debug::LogError(MakeManagedString(kWorldCornersError));
    return;
  }
  // The array doubles as scratch space: local corners are written first, then each is replaced by
  // its transformed point.
  FillLocalCorners(corners);
  for (int32_t i = 0; i < 4; ++i) corners->Data()[i] = TransformPoint(corners->Data()[i]);
}

// Moves the lower left corner while the upper right stays put. On one axis with position 0, size
// 100 and pivot 0.5, that corner is at -50; an offset of 10 gives d = 60, size 40 and position 30,
// so the edges are 10 and 50.
void RectTransform::SetLowerLeftOffset(Vector2 offset) {
  const Vector2 position = get_anchoredPosition();
  const Vector2 size = get_sizeDelta();
  const Vector2 pivotPoint = get_pivot();
  const Vector2 d = Vector2::Subtract(offset, Vector2::Subtract(position, Vector2::Scale(size, pivotPoint)));
  set_sizeDelta(Vector2::Subtract(size, d));
  // Shrinking by d pulls the upper right in by (1 - pivot) * d, so the position moves by that same
  // share to hold it.
  set_anchoredPosition(
      Vector2::Add(get_anchoredPosition(), Vector2::Scale(d, Vector2::Subtract(Vector2::One(), pivotPoint))));
}

// The mirror case, with the lower left held. With position 0, size 100 and pivot 0.5, an offset of
// 80 gives d = 30, size 130 and position 15: the edges are -50 and 80.
void RectTransform::SetUpperRightOffset(Vector2 offset) {
  const Vector2 position = get_anchoredPosition();
  const Vector2 size = get_sizeDelta();
  const Vector2 pivotPoint = get_pivot();
  const Vector2 d = Vector2::Subtract(
      offset, Vector2::Add(position, Vector2::Scale(size, Vector2::Subtract(Vector2::One(), pivotPoint))));
  set_sizeDelta(Vector2::Add(size, d));
  set_anchoredPosition(Vector2::Add(get_anchoredPosition(), Vector2::Scale(d, pivotPoint)));
}

void RectTransform::AnchorToParentEdge(RectTransformEdge edge, float inset, float size) {
  // Left and Right fall to axis 0. Only this axis is altered: each vector is read whole, changed
  // in one component and written back.
  const int32_t axis = edge == RectTransformEdge::Top || edge == RectTransformEdge::Bottom ? 1 : 0;
  const bool far = edge == RectTransformEdge::Right || edge == RectTransformEdge::Top;
  const float anchor = far ? 1.0f : 0.0f;
  Vector2 v = get_anchorMin();
  // Both anchors get the same value on this axis, so they span nothing and sizeDelta below is the
  // size itself.
  Along(v, axis) = anchor;
  set_anchorMin(v);
  v = get_anchorMax();
  Along(v, axis) = anchor;
  set_anchorMax(v);
  v = get_sizeDelta();
  Along(v, axis) = size;
  set_sizeDelta(v);
  v = get_anchoredPosition();
  Vector2 p = get_pivot();
  // The position is that of the pivot, measured from the anchored edge. With inset 10, size 100
  // and pivot 0.5, the far case gives -10 - 50 = -60, which puts the far edge at -10; the near
  // case gives 50 + 10 = 60, with the near edge at 10.
  Along(v, axis) = far ? -inset - (1.0f - Along(p, axis)) * size : Along(p, axis) * size + inset;
  set_anchoredPosition(v);
}

void RectTransform::SetAxisSizeKeepingAnchors(RectTransformAxis axis, float size) {
  // Any axis value other than 1 is treated as x.
  const int32_t k = int32_t(axis) == 1 ? 1 : 0;
  Vector2 parentSize = ParentRectSize();
  Vector2 low = get_anchorMin();
  Vector2 high = get_anchorMax();
  Vector2 v = get_sizeDelta();
  // sizeDelta is what the size adds to the stretch between the anchors. For a parent 800 wide,
  // anchors 0.25 and 0.75 and a size of 500, it is 500 - 400 = 100. It may be negative.
  Along(v, k) = size - Along(parentSize, k) * (Along(high, k) - Along(low, k));
  set_sizeDelta(v);
}

Vector2 RectTransform::ParentRectSize() {
  auto* parent = ManagedCast<RectTransform>(get_parent());
  // With no usable parent the size is zero, so SetAxisSizeKeepingAnchors writes the requested size
  // as it is, whatever the anchors.
  if (!Object::ImplicitToBool(parent)) return Vector2{0.0f, 0.0f};
  const Rect r = parent->get_rect();
  return Vector2{r.width, r.height};
}

}  // namespace VeltoEngine

namespace {

namespace VE = VeltoEngine;

::RectTransform& RectOf(ScriptingObjectPtr self) { return NativeReceiver<::RectTransform>(self); }

void RectTransform_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, VE::Rect& value) {
  const ::RectTransform::Rect& r = RectOf(self).GetCachedRect();
  value = VE::Rect{r.x, r.y, r.width, r.height};
}
/// A layout value read from the field.
template <const Vector2f& (::RectTransform::*Get)() const>
void GetLayoutValue(ScriptingObjectPtr self, VE::Vector2& value) {
  // The getter is a template argument, so each property gets its own plain function to register,
  // with no state to carry.
  const Vector2f& v = (RectOf(self).*Get)();
  value = VE::Vector2{v.x, v.y};
}
/// A layout value written through the change-aware setter.
template <void (::RectTransform::*Set)(const Vector2f&)>
void SetLayoutValue(ScriptingObjectPtr self, const VE::Vector2& value) {
  (RectOf(self).*Set)(Vector2f(value.x, value.y));
}

}  // namespace

// The prefix is joined to the name by literal concatenation, so the name has to be a string
// literal.
#define VELTO_RECT_TRANSFORM_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.RectTransform::" name, function)
// The rect has a getter only; it is changed through the layout values below.
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_rect", RectTransform_CUSTOM_INTERNAL_get_rect);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_anchorMin", GetLayoutValue<&::RectTransform::GetAnchorMin>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_set_anchorMin", SetLayoutValue<&::RectTransform::SetAnchorMin>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_anchorMax", GetLayoutValue<&::RectTransform::GetAnchorMax>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_set_anchorMax", SetLayoutValue<&::RectTransform::SetAnchorMax>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_anchoredPosition", GetLayoutValue<&::RectTransform::GetAnchoredPosition>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_set_anchoredPosition", SetLayoutValue<&::RectTransform::SetAnchoredPosition>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_sizeDelta", GetLayoutValue<&::RectTransform::GetSizeDelta>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_set_sizeDelta", SetLayoutValue<&::RectTransform::SetSizeDelta>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_get_pivot", GetLayoutValue<&::RectTransform::GetPivot>);
VELTO_RECT_TRANSFORM_CALL("INTERNAL_set_pivot", SetLayoutValue<&::RectTransform::SetPivot>);
#undef VELTO_RECT_TRANSFORM_CALL
