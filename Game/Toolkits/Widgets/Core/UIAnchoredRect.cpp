/*
 * Ties the edges of a rectangle to targets, each edge lying at a fraction of its target's extent
 * plus a whole-number offset. CacheAnchors works out whether a target is another rectangle or an
 * object seen by a camera, and the later steps read those cached answers. Update brings target
 * rectangles up to date first and then has ApplyAnchors place this one, with updateFrame marking
 * the frame of the last refresh. Parent and root lookups are cached behind flags; attaching,
 * re-parenting and disabling reset those flags and keep the parent's list of children in step.
 */
#include "Game/Toolkits/Widgets/Core/UIAnchoredRect.h"

#include <cstdlib>

namespace Tarq {
namespace VE = VeltoEngine;
using AnchorPoint = UIAnchoredRect::AnchorPoint;

// --- anchor points -------------------------------------------------------------------------------

void AnchorPoint::PickNearest(float rel0, float rel1, float rel2, int32_t abs0, int32_t abs1, int32_t abs2) {
  // Sizes are compared without their sign, but the signed offset is stored: offsets 5, -3 and 10
  // select rel1 with -3.
  const int32_t a0 = std::abs(abs0), a1 = std::abs(abs1), a2 = std::abs(abs2);
  if (a0 < a1 && a0 < a2)
    Set(rel0, float(abs0));
  else if (a1 < a0 && a1 < a2)
    Set(rel1, float(abs1));
  else
    Set(rel2, float(abs2));
}

// Recomputes the offset so that the edge stays at localPos with the present target and fraction.
// With target sides at x -100 and 100 and a fraction of 0.25, the anchor is at -50; a localPos of
// 30.4 then gives floor(80.9) = 80. The target must be set, since it is used without a check when
// there is no target rectangle.
void AnchorPoint::RebaseHorizontal(VE::Transform* parent, float localPos) {
  float anchorX = 0.0f;
  if (VE::Present(targetRect)) {
    ManagedArrayOf<VE::Vector3>* sides = targetRect->GetSideCentres(parent);
    // In the array of side centres, 0 is the left side and 2 the right.
    anchorX = VE::Mathf::Lerp((*sides)[0].x, (*sides)[2].x, relative);
  } else {
    VE::Vector3 position = target->get_position();
    if (VE::Present(parent)) position = parent->InverseTransformPoint(position);
    anchorX = position.x;
  }
  // Adding a half before the floor rounds to the nearest whole number, with halves going up: -2.5
  // becomes -2.
  absolute = VE::Mathf::FloorToInt(localPos - anchorX + 0.5f);
}

void AnchorPoint::RebaseVertical(VE::Transform* parent, float localPos) {
  float anchorY = 0.0f;
  if (VE::Present(targetRect)) {
    ManagedArrayOf<VE::Vector3>* sides = targetRect->GetSideCentres(parent);
    // Side 3 is the bottom and side 1 the top, so a fraction of 0 means the bottom edge.
    anchorY = VE::Mathf::Lerp((*sides)[3].y, (*sides)[1].y, relative);
  } else {
    VE::Vector3 position = target->get_position();
    if (VE::Present(parent)) position = parent->InverseTransformPoint(position);
    anchorY = position.y;
  }
  absolute = VE::Mathf::FloorToInt(localPos - anchorY + 0.5f);
}

// Prefers the target's rectangle, then a camera on the target object. Null means the target has no
// extent, only a position, and callers have to handle that.
ManagedArrayOf<VE::Vector3>* AnchorPoint::GetSideCentres(VE::Transform* relativeTo) {
  if (!VE::Present(target)) return nullptr;
  if (VE::Present(targetRect)) return targetRect->GetSideCentres(relativeTo);
  VE::Camera* camera = target->get_gameObject()->GetComponentGeneric<VE::Camera>();
  if (VE::Present(camera)) return TarqTools::GetCameraSidesRelative(camera, relativeTo);
  return nullptr;
}

// --- the rectangle -------------------------------------------------------------------------------

void UIAnchoredRect::Ctor() {
  leftAnchor = RuntimeApi::New<AnchorPoint>(0.0f);
  rightAnchor = RuntimeApi::New<AnchorPoint>(1.0f);
  bottomAnchor = RuntimeApi::New<AnchorPoint>(0.0f);
  topAnchor = RuntimeApi::New<AnchorPoint>(1.0f);
  anchorUpdateMode = AnchorUpdateMode::EveryFrame;
  childRects = RuntimeApi::New<TarqList<UIAnchoredRect*>>();
  changed = true;
  updateAnchorsNow = true;
  // No frame count equals -1, so the first Update is not mistaken for a repeat within the same
  // frame.
  updateFrame = -1;
  cachedFinalAlpha = 1.0f;
}

VE::GameObject* UIAnchoredRect::GetCachedGameObject() {
  if (!VE::Present(cachedGameObject)) cachedGameObject = get_gameObject();
  return cachedGameObject;
}

VE::Transform* UIAnchoredRect::GetCachedTransform() {
  if (!VE::Present(cachedTransform)) cachedTransform = get_transform();
  return cachedTransform;
}

bool UIAnchoredRect::get_hasAllAnchors() {
  return HasTarget(leftAnchor) && HasTarget(rightAnchor) && HasTarget(bottomAnchor) && HasTarget(topAnchor);
}
bool UIAnchoredRect::get_hasHorizontalAnchorBody() { return HasTarget(leftAnchor) || HasTarget(rightAnchor); }
bool UIAnchoredRect::get_hasVerticalAnchorBody() { return HasTarget(bottomAnchor) || HasTarget(topAnchor); }

// A target on one edge is enough, but get_canAnchor can still refuse.
bool UIAnchoredRect::IsAnchored() {
  return (HasTarget(leftAnchor) || HasTarget(rightAnchor) || HasTarget(topAnchor) || HasTarget(bottomAnchor)) &&
         get_canAnchor();
}

void UIAnchoredRect::MarkChangedBody(bool includeChildren) {
  changed = true;
  if (!includeChildren) return;
  TarqList<UIAnchoredRect*>* children = childRects;
  // Each child passes the mark on, so it reaches the whole subtree registered through childRects.
  // The buffer can be longer than the list, hence the bound of size.
  for (int32_t i = 0; i < children->size; ++i) (*children->buffer)[size_t(i)]->MarkChanged(true);
}

// Without a camera the rectangle has no extent here, so its position is returned four times. That
// array is scratch storage which the next such call overwrites, so values must be read or copied
// before then.
ManagedArrayOf<VE::Vector3>* UIAnchoredRect::GetSideCentresBody(VE::Transform* relativeTo) {
  VE::Camera* camera = get_layerCamera();
  if (VE::Present(camera)) return TarqTools::GetCameraSides(camera, GetViewDepth(), relativeTo);
  ManagedArrayOf<VE::Vector3>* sides = scratchSides;
  VE::Vector3 position = GetCachedTransform()->get_position();
  if (VE::Present(relativeTo)) position = relativeTo->InverseTransformPoint(position);
  for (size_t i = 0; i < 4; ++i) (*sides)[i] = position;
  return sides;
}

UIAnchoredRect* UIAnchoredRect::GetParentRect() {
  // The flag is tested instead of the pointer so that finding no parent is remembered too, and the
  // search is not repeated at each call.
  if (!parentFound) {
    parentFound = true;
    // Starts from the parent transform, as a search from this object could find the rectangle
    // itself.
    parentRect = TarqTools::FindComponentInParents<UIAnchoredRect*>(GetCachedTransform()->get_parent());
  }
  return parentRect;
}

UIRoot* UIAnchoredRect::GetRoot() {
  UIAnchoredRect* parent = GetParentRect();
  // Passing the question upwards means that the topmost rectangle does the search and holds the
  // cached root for those below it.
  if (VE::Present(parent)) return parent->GetRoot();
  if (!rootFound) {
    rootFound = true;
    root = TarqTools::FindComponentInParents<UIRoot*>(GetCachedGameObject());
  }
  return root;
}

// Distance from the camera at which the rectangle's sides are to be measured. In perspective it is
// where the camera's forward ray meets the rectangle's plane: camera at z -2 and rectangle at z 0,
// both unrotated, give -2 / -1 = 2.
float UIAnchoredRect::GetViewDepth() {
  VE::Camera* camera = get_layerCamera();
  if (!VE::Present(camera)) return 0.0f;
  if (!camera->get_orthographic()) {
    VE::Transform* t = GetCachedTransform();
    const VE::Vector3 normal = VE::Quaternion::RotateVector(t->get_rotation(), VE::Vector3{0.0f, 0.0f, -1.0f});
    const VE::Vector3 point = t->get_position();
    VE::Transform* ct = camera->get_transform();
    const VE::Vector3 origin = ct->get_position();
    const VE::Vector3 direction = VE::Quaternion::RotateVector(ct->get_rotation(), VE::Vector3{0.0f, 0.0f, 1.0f});
    // The ray's hit distance on the plane through the rectangle.
    const float facing = VE::Vector3::Dot(direction, normal);
    // Zero means the ray runs parallel to the plane, and dividing by it would be meaningless.
    if (facing != 0.0f) {
      const float distance =
          VE::Vector3::Dot(VE::Vector3{point.x - origin.x, point.y - origin.y, point.z - origin.z}, normal) / facing;
      if (distance > 0.0f) return distance;
    }
  }
  // Used for orthographic cameras, and in perspective when the plane is parallel or behind the
  // camera. Planes of -10 and 10 give 0.
  return (camera->get_nearClipPlane() + camera->get_farClipPlane()) * 0.5f;
}

VE::Vector3 UIAnchoredRect::GetTargetLocalPosition(AnchorPoint* anchor, VE::Transform* relativeTo) {
  VE::Camera* camera = get_layerCamera();
  VE::Camera* targetCamera = anchor->targetCamera;
  if (!VE::Present(camera) || !VE::Present(targetCamera)) {
    // The target's own position: the rectangle's position here would move it by its offsets
    // again at every refresh.
    VE::Vector3 p = anchor->target->get_position();
    return VE::Present(relativeTo) ? relativeTo->InverseTransformPoint(p) : p;
  }
  // The two objects may be drawn by different cameras, so the position goes through the screen:
  // out of the target camera's view and back into the world through this rectangle's camera.
  VE::Vector3 viewport = targetCamera->WorldToViewportPoint(anchor->target->get_position());
  const VE::Rect r = targetCamera->get_rect();
  // Turns a position within the target camera's part of the screen into one on the full screen:
  // 0.5 in a rect with x 0.5 and width 0.5 becomes 0.75.
  viewport.x = viewport.x * r.width + r.x;
  viewport.y = viewport.y * r.height + r.y;
  VE::Vector3 p = camera->ViewportToWorldPoint(viewport);
  if (VE::Present(relativeTo)) p = relativeTo->InverseTransformPoint(p);
  p.x = VE::Mathf::Floor(p.x + 0.5f);
  p.y = VE::Mathf::Floor(p.y + 0.5f);
  return p;
}

void UIAnchoredRect::RefreshAnchors() {
  if (!IsAnchored()) return;
  updateFrame = -1;
  updateAnchorsNow = true;
  // Called directly, which bypasses both the frame check and the update mode in Update. It stamps
  // the current frame, so an Update later in that frame returns early.
  RefreshAnchorsForFrame(VE::Time::get_frameCount());
}

void UIAnchoredRect::CacheAnchors() {
  anchorsCached = true;
  AnchorPoint* anchors[] = {leftAnchor, bottomAnchor, rightAnchor, topAnchor};
  // Target rectangles are resolved for all four edges first, because the camera loop below needs a
  // camera only for targets that have none.
  for (AnchorPoint* anchor : anchors)
    anchor->targetRect = HasTarget(anchor) ? anchor->target->GetComponentGeneric<UIAnchoredRect>() : nullptr;
  layerCameraField = TarqTools::FindCameraRenderingLayer(GetCachedGameObject()->get_layer());
  for (AnchorPoint* anchor : anchors)
    anchor->targetCamera = (!HasTarget(anchor) || VE::Present(anchor->targetRect))
                               ? nullptr
                               : TarqTools::FindCameraRenderingLayer(anchor->target->get_gameObject()->get_layer());
  // Makes the next Update apply the new targets even when the mode is not EveryFrame.
  updateAnchorsNow = true;
}

void UIAnchoredRect::SetAnchorTargetObject(VE::GameObject* target) {
  SetAnchorTarget(VE::Present(target) ? target->get_transform() : nullptr);
}

// Changes the target alone; the fractions and offsets of the edges stay as they were. A null
// target detaches all four.
void UIAnchoredRect::SetAnchorTarget(VE::Transform* target) {
  leftAnchor->target = target;
  rightAnchor->target = target;
  topAnchor->target = target;
  bottomAnchor->target = target;
  CacheAndRefreshAnchors();
}

void UIAnchoredRect::SetAnchors(VE::GameObject* target, int32_t left, int32_t bottom, int32_t right, int32_t top) {
  VE::Transform* t = VE::Present(target) ? target->get_transform() : nullptr;
  // Fractions 0 and 1 put each edge on the matching edge of the target, so left 10 and right -10
  // inset it by 10 on both sides.
  leftAnchor->SetWithTarget(t, 0.0f, float(left));
  rightAnchor->SetWithTarget(t, 1.0f, float(right));
  bottomAnchor->SetWithTarget(t, 0.0f, float(bottom));
  topAnchor->SetWithTarget(t, 1.0f, float(top));
  CacheAndRefreshAnchors();
}

void UIAnchoredRect::SetAnchorsRelative(VE::GameObject* target, float left, float bottom, float right, float top) {
  VE::Transform* t = VE::Present(target) ? target->get_transform() : nullptr;
  // With zero offsets the fractions alone decide: left 0.25 and right 0.75 cover the middle half
  // of the target's width.
  leftAnchor->SetWithTarget(t, left, 0.0f);
  rightAnchor->SetWithTarget(t, right, 0.0f);
  bottomAnchor->SetWithTarget(t, bottom, 0.0f);
  topAnchor->SetWithTarget(t, top, 0.0f);
  CacheAndRefreshAnchors();
}

void UIAnchoredRect::SetAnchorsFull(VE::Transform* target, float leftRelative, int32_t leftAbsolute,
                                    float bottomRelative, int32_t bottomAbsolute, float rightRelative,
                                    int32_t rightAbsolute, float topRelative, int32_t topAbsolute) {
  leftAnchor->SetWithTarget(target, leftRelative, float(leftAbsolute));
  rightAnchor->SetWithTarget(target, rightRelative, float(rightAbsolute));
  bottomAnchor->SetWithTarget(target, bottomRelative, float(bottomAbsolute));
  topAnchor->SetWithTarget(target, topRelative, float(topAbsolute));
  CacheAndRefreshAnchors();
}

void UIAnchoredRect::AnchorToParent(float leftRelative, int32_t leftAbsolute, float bottomRelative,
                                    int32_t bottomAbsolute, float rightRelative, int32_t rightAbsolute,
                                    float topRelative, int32_t topAbsolute) {
  SetAnchorsFull(GetCachedTransform()->get_parent(), leftRelative, leftAbsolute, bottomRelative, bottomAbsolute,
                 rightRelative, rightAbsolute, topRelative, topAbsolute);
}

void UIAnchoredRect::SetPixelRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Here y counts downwards from the parent's top-left corner, while offsets count upwards, hence
  // the minus signs. For x 10, y 20, width 100 and height 50 the offsets are left 10, right 110,
  // top -20 and bottom -70.
  AnchorToParent(0.0f, x, 1.0f, -y - height, 0.0f, x + width, 1.0f, -y);
}

void UIAnchoredRect::RefreshParentBody() {
  // Saved first, because GetParentRect overwrites parentRect once the flag is cleared.
  UIAnchoredRect* old = parentRect;
  parentFound = false;
  UIAnchoredRect* found = GetParentRect();
  // With the same parent the child list is already right, and adding again would enter this
  // rectangle twice.
  if (found == old) return;
  if (VE::Present(old)) old->childRects->Remove(this);
  parentRect = found;
  if (VE::Present(found)) found->childRects->Add(this);
  rootFound = false;
}

void UIAnchoredRect::OnAttachBody() {
  rootFound = false;
  changed = true;
  parentFound = false;
  UIAnchoredRect* parent = GetParentRect();
  // Paired with the Remove in OnDisableBody; MarkChanged reaches this rectangle through that list.
  if (VE::Present(parent)) parent->childRects->Add(this);
}

void UIAnchoredRect::Awake() {
  started = false;
  cachedGameObject = get_gameObject();
  cachedTransform = get_transform();
}

void UIAnchoredRect::OnEnable() {
  shownTime = VE::Time::get_unscaledTime();
  updateFrame = -1;
  if (anchorUpdateMode == AnchorUpdateMode::OnEnable) {
    // In this mode each enabling makes the next Update resolve the targets again and apply the
    // anchors once.
    anchorsCached = false;
    updateAnchorsNow = true;
  }
  // Awake clears started, so the first enabling does not attach; later ones do, after
  // OnDisableBody has detached.
  if (started) OnAttach();
  updateFrame = -1;
}

void UIAnchoredRect::OnDisableBody() {
  // Reads the field and not GetParentRect, which could start a new search and return a rectangle
  // that this one was not added to.
  if (VE::Present(parentRect)) parentRect->childRects->Remove(this);
  parentFound = false;
  rootFound = false;
  root = nullptr;
  parentRect = nullptr;
}

void UIAnchoredRect::Update() {
  if (!anchorsCached) CacheAnchors();
  const int32_t frame = VE::Time::get_frameCount();
  // A rectangle that others are anchored to may already have been refreshed through them in this
  // frame.
  if (updateFrame == frame) return;
  if (anchorUpdateMode == AnchorUpdateMode::EveryFrame || updateAnchorsNow) RefreshAnchorsForFrame(frame);
  OnFrame();
}

void UIAnchoredRect::RefreshAnchorsForFrame(int32_t frame) {
  // Stamped before the targets are visited, so two rectangles anchored to each other do not
  // recurse without end.
  updateFrame = frame;
  updateAnchorsNow = false;
  bool live = false;
  AnchorPoint* anchors[] = {leftAnchor, bottomAnchor, rightAnchor, topAnchor};
  for (AnchorPoint* anchor : anchors) {
    if (!HasTarget(anchor)) continue;
    UIAnchoredRect* rect = anchor->targetRect;
    // Brings the target up to date first; otherwise this rectangle would follow where the target
    // was before this frame's refresh.
    if (VE::Present(rect) && rect->updateFrame != frame) rect->Update();
    live = true;
  }
  if (live) ApplyAnchors();
}

}  // namespace Tarq
