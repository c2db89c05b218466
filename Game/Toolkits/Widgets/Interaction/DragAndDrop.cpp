/*
 * Passes press, drag, scroll and pan input on to a scroll view, and lets an item be picked up,
 * moved with the pointer and dropped into a container. A press records the touch; the drag then
 * begins from the drag-start event or, for press-and-hold, from the per-frame check. From there
 * the start step detaches the item, moves follow while the current pointer is the recorded touch,
 * and the release step puts it under a parent again or destroys a clone. Release falls back on the
 * parent saved by the start step, so the two must run in that order.
 */
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/RealTimeClock.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Interaction/Tweens.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragAndDropItem.h"
#include "Game/Toolkits/Widgets/Interaction/UIDragScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"
#include "Managed/Engine/Application.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
// A press with one of these ids returns before the touch is recorded, so it cannot begin a drag by
// itself.
bool IsRightOrMiddleButton(int32_t id) { return id == -2 || id == -3; }
void NotifyState(VE::GameObject* target, const char* name, bool state) {
  UICamera::Notify(target, MakeManagedString(name), RuntimeApi::Box(ClassOf<bool>(), &state));
}
template <class T>
void DisableOn(VE::GameObject* go) {
  T* component = go->GetComponentGeneric<T>();
  if (VE::Present(component)) component->set_enabled(false);
}
}  // namespace

// --- UIDragScrollView ----------------------------------------------------------------------------

void UIDragScrollView::OnEnable() {
  mTrans = get_transform();
  // The old field is handed over once and cleared, so a later enable works from scrollView alone.
  if (VE::Present(draggablePanel) && !VE::Present(scrollView)) {
    scrollView = draggablePanel;
    draggablePanel = nullptr;
  }
  if (mStarted && (mAutoFind || !VE::Present(mScroll))) FindScrollView();
}

// A view assigned by hand that differs from the one found above is kept while mAutoFind is off. If
// both are the same, mAutoFind goes on, so later moves to another parent are followed.
void UIDragScrollView::FindScrollView() {
  UIScrollView* found = TarqTools::FindComponentInParents<UIScrollView*>(mTrans);
  if (!VE::Present(scrollView) || (mAutoFind && found != scrollView)) {
    scrollView = found;
    mAutoFind = true;
  } else if (scrollView == found) {
    mAutoFind = true;
  }
  mScroll = scrollView;
}

void UIDragScrollView::OnDisable() {
  // A wrapping list re-uses and hides its rows while they are dragged: its press stays.
  if (VE::Present(mScroll) && !VE::Present(mScroll->get_gameObject()->GetComponentInChildrenGeneric<UIWrapContent>())) {
    // The release has to be sent here, because OnPress ignores it once this component is disabled.
    // Clearing mScroll makes the next OnEnable search again.
    mScroll->Press(false);
    mScroll = nullptr;
  }
}

void UIDragScrollView::OnPress(bool pressed) {
  // A difference here means scrollView was set from outside since the last search, so that choice
  // is taken and automatic search ends.
  if (mAutoFind && mScroll != scrollView) {
    mScroll = scrollView;
    mAutoFind = false;
  }
  if (VE::Present(mScroll) && get_enabled() && get_gameObject()->get_activeInHierarchy()) {
    mScroll->Press(pressed);
    // The object may have a new parent by the time it is released, so the view is looked up again
    // for the next press.
    if (!pressed && mAutoFind) {
      scrollView = TarqTools::FindComponentInParents<UIScrollView*>(mTrans);
      mScroll = scrollView;
    }
  }
}

void UIDragScrollView::OnDrag(VE::Vector2 delta) {
  (void)delta;
  if (VE::Present(mScroll) && TarqTools::GetActiveBehaviour(this)) mScroll->Drag();
}

void UIDragScrollView::OnScroll(float delta) {
  if (VE::Present(mScroll) && TarqTools::GetActiveBehaviour(this)) mScroll->Scroll(delta);
}

void UIDragScrollView::OnPan(VE::Vector2 delta) {
  if (VE::Present(mScroll) && TarqTools::GetActiveBehaviour(this)) mScroll->OnPan(delta);
}

// --- UIDragAndDropItem ---------------------------------------------------------------------------

void UIDragAndDropItem::AwakeBody() {
  mTrans = get_transform();
  mCollider = get_gameObject()->GetComponentGeneric<VE::Collider>();
  mCollider2D = get_gameObject()->GetComponentGeneric<VE::Collider2D>();
}

void UIDragAndDropItem::OnDisableBody() {
  if (mDragging) StopDragging(UICamera::GetHoveredObject());
}

void UIDragAndDropItem::StartBody() {
  mButton = get_gameObject()->GetComponentGeneric<UIButton>();
  mDragScrollView = get_gameObject()->GetComponentGeneric<UIDragScrollView>();
}

void UIDragAndDropItem::OnPressBody(bool isPressed) {
  if (!interactable || IsRightOrMiddleButton(UICamera::currentPointerId)) return;
  if (isPressed) {
    // A second press while one is held is ignored, so the first touch keeps the item and its own
    // release is the one that clears it.
    if (mPressed) return;
    mTouch = UICamera::currentPointer;
    // Earliest time for a press-and-hold drag: pressed at 10.0 with a delay of 1.0, the item
    // starts in the first update after 11.0.
    mDragStartTime = RealTimeClock::GetTime() + pressAndHoldDelay;
    mPressed = true;
  } else if (mPressed && mTouch == UICamera::currentPointer.Get()) {
    mPressed = false;
    mTouch = nullptr;
  }
}

void UIDragAndDropItem::UpdateBody() {
  if (restriction == Restriction::PressAndHold && mPressed && !mDragging && mDragStartTime < RealTimeClock::GetTime())
    StartDragging();
}

void UIDragAndDropItem::OnDragStartBody() {
  if (!interactable || !get_enabled() || !mTouch || mTouch != UICamera::currentPointer.Get()) return;
  // The movement since the press decides the direction. A total of (3, -8) fails Horizontal and
  // passes Vertical; an even (5, 5) passes both.
  const VE::Vector2 delta = mTouch->totalDelta;
  switch (restriction) {
    case Restriction::Horizontal:
      if (std::fabs(delta.x) < std::fabs(delta.y)) return;
      break;
    case Restriction::Vertical:
      if (std::fabs(delta.x) > std::fabs(delta.y)) return;
      break;
    case Restriction::PressAndHold: return;
    default: break;
  }
  StartDragging();
}

// Without cloning the item itself is dragged. With cloning the original stays where it is and a
// copy takes over the touch and the drag state.
void UIDragAndDropItem::StartDraggingBody() {
  if (!interactable || mDragging) return;
  if (!cloneOnDrag) {
    mDragging = true;
    OnDragDropStart();
    return;
  }
  // Cleared first so that UpdateBody on the original does not start another copy from the same
  // press.
  mPressed = false;
  VE::Transform* parent = mTrans->get_parent();
  VE::GameObject* clone =
      TarqTools::AddChildFromPrefab(VE::Present(parent) ? parent->get_gameObject() : nullptr, get_gameObject());
  if (!VE::Present(clone)) return;
  VE::Transform* t = clone->get_transform();
  t->set_localPosition(mTrans->get_localPosition());
  t->set_localRotation(mTrans->get_localRotation());
  t->set_localScale(mTrans->get_localScale());
  UIButtonColor* copyColour = clone->GetComponentGeneric<UIButtonColor>();
  UIButtonColor* ownColour = get_gameObject()->GetComponentGeneric<UIButtonColor>();
  if (VE::Present(copyColour) && VE::Present(ownColour)) copyColour->SetNormalColor(ownColour->GetNormalColor());
  // The touch is pointed at the copy so that the rest of the gesture, including the drop, goes to
  // it instead of the original.
  if (mTouch && mTouch->pressedObject == get_gameObject()) {
    mTouch->currentObject = clone;
    mTouch->pressedObject = clone;
    mTouch->draggedObject = clone;
    mTouch->lastObject = clone;
  }
  UIDragAndDropItem* copy = clone->GetComponentGeneric<UIDragAndDropItem>();
  if (!VE::Present(copy)) return;
  // The copy received no press of its own, so its state is filled in by hand; OnDragBody compares
  // mTouch with the current pointer.
  copy->mTouch = mTouch;
  copy->mPressed = true;
  copy->mDragging = true;
  // Started now because OnDragDropStart uses the button and scroll forwarder that the start step
  // looks up.
  copy->Start();
  copy->OnClone(get_gameObject());
  copy->OnDragDropStart();
  // A press-and-hold start comes from the per-frame update, where no pointer need be current.
  if (!UICamera::currentPointer.Get()) UICamera::currentPointer = mTouch;
  mTouch = nullptr;
  // The touch now belongs to the copy, so the original is told itself that press and hover have
  // ended.
  NotifyState(get_gameObject(), Texts::kOnPress, false);
  NotifyState(get_gameObject(), Texts::kOnHover, false);
}

void UIDragAndDropItem::OnDragBody(VE::Vector2 delta) {
  if (!interactable || !mDragging || !get_enabled() || mTouch != UICamera::currentPointer.Get()) return;
  // Turns screen pixels into the root's units: at a scale of 0.5, a delta of (10, 4) moves the
  // item by (5, 2).
  if (VE::Present(mRoot))
    delta = VE::Vector2::MultiplyScalar(delta, mRoot->GetPixelScaleForHeight(VE::Screen::get_height()));
  OnDragDropMove(delta);
}

void UIDragAndDropItem::OnDragEndBody() {
  if (!interactable || !get_enabled() || mTouch != UICamera::currentPointer.Get()) return;
  StopDragging(UICamera::GetHoveredObject());
}

void UIDragAndDropItem::StopDragging(VE::GameObject* go) {
  if (!mDragging) return;
  // Cleared before the release step, so if destroying a clone disables it, OnDisableBody does not
  // release it a second time.
  mDragging = false;
  OnDragDropRelease(go);
}

// Switches just the first one present: button, then collider, then 2D collider.
void UIDragAndDropItem::SwitchInput(bool on) {
  if (VE::Present(mButton))
    mButton->set_isEnabled(on);
  else if (VE::Present(mCollider))
    mCollider->set_enabled(on);
  else if (VE::Present(mCollider2D))
    mCollider2D->set_enabled(on);
}

// Searches upwards from mParent, which must be up to date before the call.
void UIDragAndDropItem::FindLayouts() {
  mRoot = TarqTools::FindComponentInParents<UIRoot*>(mParent);
  mGrid = TarqTools::FindComponentInParents<UIGrid*>(mParent);
  mTable = TarqTools::FindComponentInParents<UITable*>(mParent);
}

void UIDragAndDropItem::RequestLayouts() {
  if (VE::Present(mTable)) mTable->SetRepositionNow(true);
  if (VE::Present(mGrid)) mGrid->set_repositionNow(true);
}

void UIDragAndDropItem::OnDragDropStartBody() {
  if (!draggedItems->Contains(this)) draggedItems->Add(this);
  if (VE::Present(mDragScrollView)) mDragScrollView->set_enabled(false);
  SwitchInput(false);
  // Read before the move to the drag root; afterwards the old parent, its grid and its table could
  // not be found from the item.
  mParent = mTrans->get_parent();
  FindLayouts();
  VE::Transform* dragRoot = UIDragAndDropRoot::root;
  if (VE::Present(dragRoot)) mTrans->SetParent(dragRoot, true);
  VE::Vector3 pos = mTrans->get_localPosition();
  pos.z = 0.0f;
  mTrans->set_localPosition(pos);
  // A running tween or spring would pull the item away from the pointer.
  DisableOn<TweenPosition>(get_gameObject());
  DisableOn<SpringPosition>(get_gameObject());
  TarqTools::MarkParentChanged(get_gameObject());
  RequestLayouts();
}

void UIDragAndDropItem::OnDragDropMoveBody(VE::Vector2 delta) {
  mTrans->set_localPosition(VE::Vector3::Add(mTrans->get_localPosition(), VE::Vector3{delta.x, delta.y, 0.0f}));
}

void UIDragAndDropItem::OnDragDropReleaseBody(VE::GameObject* surface) {
  if (cloneOnDrag) {
    TarqTools::Destroy(get_gameObject());
  } else {
    SwitchInput(true);
    // No surface, or one without a container above it, sends the item back to the parent it came
    // from.
    UIDragAndDropContainer* container =
        VE::Present(surface) ? TarqTools::FindComponentInParents<UIDragAndDropContainer*>(surface) : nullptr;
    if (VE::Present(container)) {
      VE::Transform* into =
          VE::Present(container->reparentTarget) ? container->reparentTarget : container->get_transform();
      mTrans->SetParent(into, true);
      VE::Vector3 pos = mTrans->get_localPosition();
      pos.z = 0.0f;
      mTrans->set_localPosition(pos);
    } else {
      mTrans->SetParent(mParent, true);
    }
    // Read again so that the layouts asked to reposition are those of the new place.
    mParent = mTrans->get_parent();
    FindLayouts();
    // The short delay keeps the scroll forwarder off until this release has been handled. The
    // string must match the method's name.
    if (VE::Present(mDragScrollView)) Invoke(MakeManagedString("EnableDragScrollView"), 0.001f);
    TarqTools::MarkParentChanged(get_gameObject());
    RequestLayouts();
  }
  OnDragDropEnd(surface);
}

void UIDragAndDropItem::OnDragDropEndBody(VE::GameObject* surface) {
  (void)surface;
  draggedItems->Remove(this);
}

void UIDragAndDropItem::EnableDragScrollView() {
  if (VE::Present(mDragScrollView)) mDragScrollView->set_enabled(true);
}

}  // namespace Tarq
