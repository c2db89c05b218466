/*
 * Brings a chosen child of a scroll view to the centre of its panel by springing the panel.
 * Recenter picks the nearest child, CenterOnTarget takes a given one, and both end in CenterOn,
 * which stores mCenteredObject, starts the spring and reports through onCenter. The first Recenter
 * also finds the scroll view among the parents and subscribes to its drag events, so until then
 * the component is not connected. The click component uses a centring component above it if there
 * is one and otherwise moves the panel itself.
 */
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UICenterScrollViewOnChild.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"
#include "Managed/Engine/Debug.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;
using TransformList = System::Collections::Generic::List<VE::Transform*>;

// Takes the midpoint of two opposite corners in world space. The scroll view and its panel must
// both be present.
VE::Vector3 UICenterScrollViewOnChild::PanelCentre() {
  ManagedArrayOf<VE::Vector3>* corners = mScrollView->get_panel()->GetWorldCorners();
  return VE::Vector3::Lerp((*corners)[0], (*corners)[2], 0.5f);
}

void UICenterScrollViewOnChild::OnEnable() {
  // No view is known before the first successful Recenter, so enabling does nothing until then.
  if (!VE::Present(mScrollView)) return;
  mScrollView->centerOnChild = this;
  Recenter();
}

void UICenterScrollViewOnChild::Recenter() {
  if (!VE::Present(mScrollView)) {
    mScrollView = TarqTools::FindComponentInParents<UIScrollView*>(get_gameObject());
    if (!VE::Present(mScrollView)) {
      VE::Debug::LogWarningWithContext(
          MakeManagedString("UICenterScrollViewOnChild requires UIScrollView on a parent object in order to work"),
          this);
      set_enabled(false);
      return;
    }
    mScrollView->centerOnChild = this;
    // Reached only while mScrollView is unset, which keeps the drag handlers from being added
    // again by later calls.
    mScrollView->onDragFinished = RuntimeApi::CombineDelegates(
        mScrollView->onDragFinished,
        MakeDelegate<UIScrollView::DragNotification, &UICenterScrollViewOnChild::OnDragFinished>(this));
    for (UIProgressBar* bar : {mScrollView->horizontalScrollBar, mScrollView->verticalScrollBar})
      if (VE::Present(bar))
        bar->onDragFinished = RuntimeApi::CombineDelegates(
            bar->onDragFinished,
            MakeDelegate<UIProgressBar::DragFinished, &UICenterScrollViewOnChild::OnDragFinished>(this));
  }
  if (!VE::Present(mScrollView->get_panel())) return;
  VE::Transform* trans = get_transform();
  if (trans->get_childCount() == 0) return;
  const VE::Vector3 panelCenter = PanelCentre();
  // Where the momentum will still carry the content.
  VE::Vector3 velocity = VE::Vector3::MultiplyScalar(mScrollView->currentMomentum, mScrollView->momentumAmount);
  const VE::Vector3 travel = TarqMath::SpringDampen(velocity, 9.0f, 2.0f);
  // The content will still drift by about this travel, so the child that ends at the centre now
  // lies that far before it. Measuring from there picks the child the throw is heading for.
  const VE::Vector3 pickingPoint = VE::Vector3::Subtract(panelCenter, VE::Vector3::MultiplyScalar(travel, 0.01f));
  UIGrid* grid = get_gameObject()->GetComponentGeneric<UIGrid>();
  TransformList* candidates = nullptr;
  // The order of this list decides which child counts as previous or next below; a grid supplies
  // its own order, otherwise the transform order is used.
  if (VE::Present(grid)) {
    candidates = grid->CollectChildren();
  } else {
    candidates = RuntimeApi::New<TransformList>();
    for (int32_t i = 0, n = trans->get_childCount(); i < n; ++i) candidates->Add(trans->GetChild(i));
  }
  float best = 3.402823466e+38f;
  VE::Transform* winner = nullptr;
  int32_t index = 0, activeIndex = 0, active = 0;
  for (int32_t i = 0, n = candidates->get_Count(); i < n; ++i) {
    VE::Transform* t = candidates->get_Item(i);
    if (!t->get_gameObject()->get_activeInHierarchy()) continue;
    // Squared distances are enough for finding the smallest and avoid the root. If no child is
    // active, winner stays null and CenterOn clears the centred object.
    const float d = VE::Vector3::SquaredLengthOf(VE::Vector3::Subtract(t->get_position(), pickingPoint));
    if (d < best) {
      best = d;
      winner = t;
      index = i;
      activeIndex = active;
    }
    ++active;
  }
  UICamera::MouseOrTouch* pointer = UICamera::currentPointer;
  // Applies when the nearest child is the one already centred: a drag too short to reach a
  // neighbour can still turn the page if it passes the threshold.
  if (nextPageThreshold > 0.0f && pointer && VE::Present(winner) && VE::Present(mCenteredObject) &&
      mCenteredObject == winner->get_gameObject()) {
    VE::Vector3 total = VE::Quaternion::RotateVector(trans->get_rotation(),
                                                     VE::Vector3{pointer->totalDelta.x, pointer->totalDelta.y, 0.0f});
    float delta = 0.0f;
    switch (mScrollView->movement) {
      case UIScrollView::Movement::Horizontal: delta = total.x; break;
      case UIScrollView::Movement::Vertical: delta = total.y; break;
      default: delta = total.Length(); break;
    }
    const bool cyclic = VE::Present(get_gameObject()->GetComponentGeneric<UIWrapContent>());
    const int32_t count = candidates->get_Count();
    (void)index;
    if (std::fabs(delta) > nextPageThreshold && count > 0) {
      // With all children active and a threshold of 50, a drag of 80 picks the child before and a
      // drag of -80 the child after. At either end the choice wraps round if a UIWrapContent is
      // present and otherwise stays on the end child.
      if (delta > nextPageThreshold) {
        if (activeIndex > 0)
          winner = candidates->get_Item(activeIndex - 1);
        else
          winner = cyclic ? candidates->get_Item(count - 1) : candidates->get_Item(0);
      } else if (delta < -nextPageThreshold) {
        if (activeIndex < count - 1)
          winner = candidates->get_Item(activeIndex + 1);
        else
          winner = cyclic ? candidates->get_Item(0) : candidates->get_Item(count - 1);
      }
    }
  }
  CenterOn(winner, panelCenter);
}

void UICenterScrollViewOnChild::CenterOnTarget(VE::Transform* target) {
  if (!VE::Present(mScrollView) || !VE::Present(mScrollView->get_panel())) {
    // The zero centre is not used: CenterOn finds the same view or panel missing, clears
    // mCenteredObject and reports that.
    CenterOn(target, VE::Vector3{});
    return;
  }
  CenterOn(target, PanelCentre());
}

void UICenterScrollViewOnChild::CenterOn(VE::Transform* target, VE::Vector3 panelCenter) {
  UIPanel* panel = VE::Present(mScrollView) ? mScrollView->get_panel() : nullptr;
  if (VE::Present(target) && VE::Present(panel)) {
    mCenteredObject = target->get_gameObject();
    VE::Transform* panelTrans = panel->GetCachedTransform();
    // Both points are taken in the panel's local space. A child 120 to the right of the centre
    // gives offset 120, and a panel at x 0 is sent to -120.
    VE::Vector3 offset = VE::Vector3::Subtract(panelTrans->InverseTransformPoint(target->get_position()),
                                               panelTrans->InverseTransformPoint(panelCenter));
    if (!mScrollView->CanMoveHorizontally()) offset.x = 0.0f;
    if (!mScrollView->CanMoveVertically()) offset.y = 0.0f;
    offset.z = 0.0f;
    SpringPanel* spring = SpringPanel::Begin(
        panel->get_gameObject(), VE::Vector3::Subtract(panelTrans->get_localPosition(), offset), springStrength);
    spring->finishedCallback = onFinished;
  } else {
    mCenteredObject = nullptr;
  }
  // Invoked with null too, so listeners learn that nothing is centred.
  if (onCenter) onCenter->Invoke(mCenteredObject);
}

void UICenterScrollViewOnClick::OnClick() {
  UICenterScrollViewOnChild* center = TarqTools::FindComponentInParents<UICenterScrollViewOnChild*>(get_gameObject());
  UIPanel* panel = TarqTools::FindComponentInParents<UIPanel*>(get_gameObject());
  if (VE::Present(center)) {
    // A disabled centring component still ends the click here; the panel is not moved by the code
    // below.
    if (center->get_enabled()) center->CenterOnTarget(get_transform());
    return;
  }
  if (!VE::Present(panel) || panel->GetClippingMode() == UIDrawCall::Clipping::None) return;
  UIScrollView* view = panel->get_gameObject()->GetComponentGeneric<UIScrollView>();
  if (!VE::Present(view)) return;
  VE::Transform* panelTrans = panel->GetCachedTransform();
  VE::Vector3 offset = VE::Vector3::Negate(panelTrans->InverseTransformPoint(get_transform()->get_position()));
  const VE::Vector3 current = panelTrans->get_localPosition();
  // offset holds the panel's new position, not a shift, so a locked axis keeps its current value
  // and is not set to zero.
  if (!view->CanMoveHorizontally()) offset.x = current.x;
  if (!view->CanMoveVertically()) offset.y = current.y;
  SpringPanel::Begin(panel->get_gameObject(), offset, 6.0f);
}

}  // namespace Tarq
