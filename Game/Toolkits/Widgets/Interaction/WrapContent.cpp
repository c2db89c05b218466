/*
 * Shows a long list in a scroll view with a fixed set of child items. The sort methods find the
 * panel and scroll view, collect and order the children and lay them out in a row or column.
 * WrapContent then moves a child that lies too far from the view's centre to the other end, and
 * UpdateItem reports which entry it now stands for. StartBody runs both steps and registers OnMove
 * for the panel's clip movement.
 */
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;

void UIWrapContent::StartBody() {
  // The sort fills the cached fields that WrapContent needs. mFirstTime is cleared only at the
  // end, so that this first pass also reports the items it does not move.
  SortBasedOnScrollMovement();
  WrapContent();
  if (VE::Present(mScroll)) {
    // Added beside the panel's other listeners rather than over them.
    UIPanel* panel = mScroll->get_panel();
    if (VE::Present(panel))
      panel->onClipMoved = RuntimeApi::CombineDelegates(
          panel->onClipMoved, MakeDelegate<UIPanel::ClipMovedHandler, &UIWrapContent::OnMove>(this));
  }
  mFirstTime = false;
}

void UIWrapContent::CollectItems() {
  mChildren->Clear();
  const int32_t count = mTrans->get_childCount();
  for (int32_t i = 0; i < count; ++i) {
    VE::Transform* t = mTrans->GetChild(i);
    if (hideInactive && !t->get_gameObject()->get_activeInHierarchy()) continue;
    mChildren->Add(t);
  }
}

void UIWrapContent::SortBasedOnScrollMovementBody() {
  if (!CacheScrollView()) return;
  CollectItems();
  if (mHorizontal)
    mChildren->SortWith(&UIGrid::SortHorizontal);
  else
    mChildren->SortWith(&UIGrid::SortVertical);
  ResetChildPositions();
}

void UIWrapContent::SortAlphabeticallyBody() {
  if (!CacheScrollView()) return;
  CollectItems();
  mChildren->SortWith(&UIGrid::SortByName);
  ResetChildPositions();
}

// Refreshes the cached transform, panel and scroll view. It fails if the panel's object has no
// scroll view or its movement is neither Horizontal nor Vertical; the sorts then leave the
// children untouched.
bool UIWrapContent::CacheScrollView() {
  mTrans = get_transform();
  mPanel = TarqTools::FindComponentInParents<UIPanel*>(get_gameObject());
  mScroll = VE::Present(mPanel) ? mPanel->get_gameObject()->GetComponentGeneric<UIScrollView>() : nullptr;
  if (!VE::Present(mScroll)) return false;
  if (mScroll->movement == UIScrollView::Movement::Horizontal)
    mHorizontal = true;
  else if (mScroll->movement == UIScrollView::Movement::Vertical)
    mHorizontal = false;
  else
    return false;
  return true;
}

void UIWrapContent::ResetChildPositionsBody() {
  const int32_t count = mChildren->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    VE::Transform* t = mChildren->get_Item(i);
    // Vertical lists grow downwards: with itemSize 100 the third child sits at y -200.
    t->set_localPosition(mHorizontal ? VE::Vector3{float(i * itemSize), 0.0f, 0.0f}
                                     : VE::Vector3{0.0f, -float(i * itemSize), 0.0f});
    UpdateItem(t, i);
  }
}

void UIWrapContent::WrapContentBody() {
  if (!VE::Present(mPanel) || !VE::Present(mScroll) || !VE::Present(mTrans)) return;
  const int32_t count = mChildren->get_Count();
  const float size = float(itemSize);
  // Half the length of all children together. Five children of 100 give extents 250 and span 500,
  // which carries an item from one end to the free place at the other.
  const float extents = size * float(count) * 0.5f;
  const float span = extents * 2.0f;
  ManagedArrayOf<VE::Vector3>* corners = mPanel->GetWorldCorners();
  VE::Vector3 c0 = mTrans->InverseTransformPoint((*corners)[0]);
  VE::Vector3 c2 = mTrans->InverseTransformPoint((*corners)[2]);
  const VE::Vector3 centre = VE::Vector3::Lerp(c0, c2, 0.5f);
  // Equal limits mean a list without ends.
  const bool limited = minIndex != maxIndex;
  bool allInRange = true;
  const VE::Vector2 regionOffset = mPanel->GetRegionOffset();
  const VE::Vector3 own = mTrans->get_localPosition();
  // Along the scroll axis only: x for a horizontal list, y for a vertical one.
  const float lower = (mHorizontal ? c0.x : c0.y) - size, upper = (mHorizontal ? c2.x : c2.y) + size;
  for (int32_t i = 0; i < count; ++i) {
    VE::Transform* t = mChildren->get_Item(i);
    VE::Vector3 p = t->get_localPosition();
    // A reference into p, so assigning to axis below changes the vector that is written back.
    float& axis = mHorizontal ? p.x : p.y;
    float d = axis - (mHorizontal ? centre.x : centre.y);
    if (d < -extents || d > extents) {
      const float candidate = d < -extents ? axis + span : axis - span;
      // Vertical positions run below zero, so their indices do too: y -500 with a size of 100 is
      // -5, and minIndex and maxIndex have to be given in that sense.
      const int32_t realIndex = VE::Mathf::RoundToInt(candidate / size);
      if (!limited || (minIndex <= realIndex && realIndex <= maxIndex)) {
        axis = candidate;
        t->set_localPosition(p);
        UpdateItem(t, i);
      } else {
        // The item keeps its place, and the scroll view is told below to restrict itself within
        // the panel because an end of the list was reached.
        allInRange = false;
      }
      d = candidate - (mHorizontal ? centre.x : centre.y);
    } else if (mFirstTime) {
      UpdateItem(t, i);
    }
    if (cullContent) {
      VE::GameObject* go = t->get_gameObject();
      // A pressed item keeps its active state, so culling does not switch it off under the
      // pointer.
      if (!UICamera::IsPressedByAnyPointer(go)) {
        d += mHorizontal ? regionOffset.x - own.x : regionOffset.y - own.y;
        TarqTools::SetActiveWithChildren(go, d > lower && d < upper, false);
      }
    }
  }
  mScroll->restrictWithinPanel = !allInRange;
  mScroll->InvalidateBounds();
}

void UIWrapContent::UpdateItemBody(VE::Transform* item, int32_t index) {
  if (!onInitializeItem) return;
  const VE::Vector3 p = item->get_localPosition();
  // index is the child's place in mChildren, while realIndex follows from its position: child 0 of
  // 5, moved to x 500 with itemSize 100, is reported as 0 and 5.
  const int32_t realIndex =
      VE::Mathf::RoundToInt((mScroll->movement == UIScrollView::Movement::Vertical ? p.y : p.x) / float(itemSize));
  onInitializeItem->Invoke(item->get_gameObject(), index, realIndex);
}

}  // namespace Tarq
