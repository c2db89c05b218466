/*
 * Arranges an object's children in rows or columns, or snaps each to its nearest cell, then shifts
 * them to suit the pivot. Each query and layout gathers a fresh list, so an index here is a place
 * in the filtered, sorted list and not the transform's own child index. A full reposition places
 * the children, keeps them within the panel if asked and then calls the callback, while adding or
 * removing a child runs the placement alone.
 */
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Interaction/ChildShift.h"
#include "Game/Toolkits/Widgets/Interaction/ChildSorting.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Managed/Engine/Application.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;
using TransformList = System::Collections::Generic::List<VE::Transform*>;

namespace {
// The cell of a position on an axis: the nearest whole multiple, halves to the even one.
float SnapToCell(float value, float cell) { return cell > 0.0f ? std::nearbyint(value / cell) * cell : value; }
}  // namespace

// Compares character codes, so "item10" comes before "item2" and "Z" before "a".
int32_t UIGrid::SortByName(VE::Transform* a, VE::Transform* b) {
  return ManagedStrings::CompareOrdinal(a->get_name(), b->get_name());
}

int32_t UIGrid::SortHorizontal(VE::Transform* a, VE::Transform* b) {
  const float x = a->get_localPosition().x, y = b->get_localPosition().x;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The operands are swapped so that higher children come first: y 0 sorts before y -50.
int32_t UIGrid::SortVertical(VE::Transform* a, VE::Transform* b) {
  const float x = b->get_localPosition().y, y = a->get_localPosition().y;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Cells snapped to their own places keep the children's order.
TransformList* UIGrid::CollectChildren() {
  return SortedChildren(this, arrangement != Arrangement::CellSnap, onCustomSort);
}

VE::Transform* UIGrid::GetChild(int32_t index) {
  TransformList* list = CollectChildren();
  return index >= 0 && index < list->get_Count() ? list->get_Item(index) : nullptr;
}

// Gives -1 for a transform that is not in the list, such as an inactive child being hidden.
int32_t UIGrid::GetIndex(VE::Transform* trans) { return CollectChildren()->IndexOf(trans); }

void UIGrid::AddChild(VE::Transform* trans) {
  if (!VE::Present(trans)) return;
  trans->SetParent(get_transform(), true);
  ResetPosition(CollectChildren());
}

// Takes the transform out of this layout but leaves its parent alone; unless the caller moves it
// elsewhere, the next layout places it again.
bool UIGrid::RemoveChild(VE::Transform* t) {
  TransformList* list = CollectChildren();
  if (!list->Remove(t)) return false;
  ResetPosition(list);
  return true;
}

void UIGrid::InitBody() {
  initDone = true;
  panel = TarqTools::FindComponentInParents<UIPanel*>(get_gameObject());
}

void UIGrid::StartBody() {
  if (!initDone) Init();
  const bool smooth = animateSmoothly;
  // Smooth motion is off for the first layout, so children appear in place instead of gliding
  // there; the setting is restored afterwards.
  animateSmoothly = false;
  Reposition();
  animateSmoothly = smooth;
  set_enabled(false);
}

void UIGrid::RepositionBody() {
  // A reposition can come before the start step, and the panel must be known for the constraint
  // below.
  if (VE::Application::get_isPlaying() && !initDone && TarqTools::GetActive(get_gameObject())) Init();
  // The old flag is used up once and means alphabetic, unless a sorting has already been chosen.
  if (sorted) {
    sorted = false;
    if (sorting == Sorting::None) sorting = Sorting::Alphabetic;
  }
  ResetPosition(CollectChildren());
  if (keepWithinPanel) ConstrainWithinPanel();
  if (onReposition) onReposition->Invoke();
}

void UIGrid::ConstrainWithinPanel() {
  if (!VE::Present(panel)) return;
  panel->KeepTargetInsideClipArea(get_transform(), true);
  UIScrollView* view = panel->get_gameObject()->GetComponentGeneric<UIScrollView>();
  if (VE::Present(view)) view->UpdateScrollBars(true);
}

void UIGrid::ResetPositionBody(TransformList* list) {
  int32_t x = 0, y = 0, maxX = 0, maxY = 0;
  const bool playing = VE::Application::get_isPlaying();
  const int32_t count = list->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    VE::Transform* t = list->get_Item(i);
    const VE::Vector3 p = t->get_localPosition();
    VE::Vector3 target = p;
    if (arrangement == Arrangement::CellSnap) {
      // With a cell width of 100, x 260 is 2.6 cells and snaps to 300.
      target.x = SnapToCell(p.x, cellWidth);
      target.y = SnapToCell(p.y, cellHeight);
    } else if (arrangement == Arrangement::Horizontal) {
      // Here x counts along a line and y counts lines. With three per line and cells of 100 by 50,
      // the sixth child has x 2 and y 1: (200, -50) in rows, (100, -100) in columns.
      target = VE::Vector3{cellWidth * float(x), -cellHeight * float(y), p.z};
    } else {
      target = VE::Vector3{cellWidth * float(y), -cellHeight * float(x), p.z};
    }
    // A child within 0.01 units of its place is set directly instead of starting a spring.
    if (animateSmoothly && playing && VE::Vector3::SquaredLengthOf(VE::Vector3::Subtract(target, p)) >= 0.0001f) {
      SpringPosition* spring = SpringPosition::Begin(t->get_gameObject(), target, 15.0f);
      spring->useUnscaledTime = true;
      spring->refreshScrollView = true;
    } else {
      t->set_localPosition(target);
    }
    maxX = x > maxX ? x : maxX;
    maxY = y > maxY ? y : maxY;
    // A maxPerLine of 0 keeps everything on one line.
    if (++x >= maxPerLine && maxPerLine > 0) {
      x = 0;
      ++y;
    }
  }
  if (pivot == UIWidget::Pivot::TopLeft) return;
  // maxX and maxY are the highest indices, not counts. Three columns and two rows of 100 by 50
  // with offset (0.5, 0.5) give fx 100 and fy -25, midway between the first and last cells.
  const VE::Vector2 po = TarqMath::PivotOffset(int32_t(pivot));
  float fx, fy;
  if (arrangement == Arrangement::Horizontal) {
    fx = VE::Mathf::Lerp(0.0f, float(maxX) * cellWidth, po.x);
    fy = VE::Mathf::Lerp(-float(maxY) * cellHeight, 0.0f, po.y);
  } else {
    fx = VE::Mathf::Lerp(0.0f, float(maxY) * cellWidth, po.x);
    fy = VE::Mathf::Lerp(-float(maxX) * cellHeight, 0.0f, po.y);
  }
  ShiftChildrenBy(get_transform(), fx, fy);
}

}  // namespace Tarq
