/*
 * Lays out the sorted children of a table in columns and rows sized by their contents.
 * RepositionBody drives a pass: it initialises if needed, fetches the children, has LayOut measure
 * them all before placing any, then fits the result to the panel and notifies onReposition. The
 * panel found by InitBody is kept between passes, and the fitting step is skipped while it is
 * absent.
 */
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPosition.h"
#include "Game/Toolkits/Widgets/Interaction/ChildShift.h"
#include "Game/Toolkits/Widgets/Interaction/ChildSorting.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollView.h"
#include "Game/Toolkits/Widgets/Interaction/UITable.h"

#include <vector>

namespace Tarq {
namespace VE = VeltoEngine;
using TransformList = System::Collections::Generic::List<VE::Transform*>;

TransformList* UITable::GetChildList() { return SortedChildren(this, true, customSort); }

void UITable::SortBody(TransformList* list) { list->SortWith(&UIGrid::SortByName); }

void UITable::InitBody() {
  initialised = true;
  panel = TarqTools::FindComponentInParents<UIPanel*>(get_gameObject());
}

void UITable::RepositionBody() {
  if (!initialised && TarqTools::GetActiveBehaviour(this)) Init();
  // Cleared before onReposition runs, so a request raised by a listener survives for a later pass.
  repositionRequested = false;
  TransformList* children = GetChildList();
  if (children->get_Count() > 0) LayOut(children);
  if (keepWithinPanel && VE::Present(panel)) {
    panel->KeepTargetInsideClipArea(get_transform(), true);
    UIScrollView* view = panel->get_gameObject()->GetComponentGeneric<UIScrollView>();
    // Follows the clamp, which may have moved the table.
    if (VE::Present(view)) view->UpdateScrollBars(true);
  }
  if (onReposition) onReposition->Invoke();
}

void UITable::LayOut(TransformList* children) {
  const int32_t n = children->get_Count();
  const int32_t perRow = columns > 0 ? columns : n;
  // Rounds up for a part-filled last row: 7 children in 3 columns give 7 / 3 + 1 = 3. An exact fit
  // such as 6 leaves one spare entry that is not read.
  const int32_t lines = columns > 0 ? n / columns + 1 : 1;
  std::vector<VE::Bounds> cells(static_cast<size_t>(n)), cols(static_cast<size_t>(perRow)),
      rows(static_cast<size_t>(lines));
  std::vector<bool> colSeen(static_cast<size_t>(perRow), false), rowSeen(static_cast<size_t>(lines), false);
  // Measure: each child's own widget bounds, scaled by its local scale.
  for (int32_t i = 0; i < n; ++i) {
    VE::Transform* t = children->get_Item(i);
    VE::Bounds b = TarqMath::CalculateRelativeBoundsFull(t, t, !hideInactive, true);
    const VE::Vector3 scale = t->get_localScale();
    b.SetCorners(VE::Vector3::Scale(b.MinCorner(), scale), VE::Vector3::Scale(b.MaxCorner(), scale));
    cells[size_t(i)] = b;
    const size_t x = size_t(i % perRow), y = size_t(i / perRow);
    // The seen flags let the first child set the extent alone, so a default Bounds never takes
    // part in the union.
    if (colSeen[x])
      cols[x].GrowToBounds(b);
    else
      cols[x] = b, colSeen[x] = true;
    if (rowSeen[y])
      rows[y].GrowToBounds(b);
    else
      rows[y] = b, rowSeen[y] = true;
  }
  // Place, row by row.
  const VE::Vector2 align = TarqMath::PivotOffset(int32_t(cellAlignment));
  float xOffset = 0.0f, yOffset = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    VE::Transform* t = children->get_Item(i);
    VE::Bounds b = cells[size_t(i)], c = cols[size_t(i % perRow)], r = rows[size_t(i / perRow)];
    const VE::Vector3 bc = b.Center(), be = b.Extents(), bs = b.Size(), cs = c.Size(), rs = r.Size();
    VE::Vector3 p = t->get_localPosition();
    // Subtracting the bounds centre puts the child's visible edge, not its origin, on the grid. In
    // a column 100 wide, a child 60 wide moves right by 0 at align.x 0 and by 40 at align.x 1,
    // plus the margin.
    p.x = xOffset + be.x - bc.x - (VE::Mathf::Lerp(0.0f, bs.x - cs.x, align.x) - cellMargin.x);
    if (direction == Direction::Down)
      p.y = -yOffset - be.y - bc.y + (VE::Mathf::Lerp(bs.y - rs.y, 0.0f, align.y) - cellMargin.y);
    else
      p.y = yOffset + be.y - bc.y - (VE::Mathf::Lerp(0.0f, bs.y - rs.y, align.y) - cellMargin.y);
    t->set_localPosition(p);
    xOffset += cs.x + 2.0f * cellMargin.x;
    if (columns > 0 && (i + 1) % columns == 0) {
      xOffset = 0.0f;
      yOffset += rs.y + 2.0f * cellMargin.y;
    }
  }
  if (pivot == UIWidget::Pivot::TopLeft) return;
  // The whole table's pivot: every child shifts, active or not.
  const VE::Vector2 po = TarqMath::PivotOffset(int32_t(pivot));
  VE::Transform* self = get_transform();
  // Measured after placement, since the shift depends on the finished size: 300 by 100 with
  // offsets of 0.5 gives fx 150 and fy -50.
  VE::Bounds whole = TarqMath::CalculateRelativeBounds(self);
  const VE::Vector3 size = whole.Size();
  const float fx = VE::Mathf::Lerp(0.0f, size.x, po.x), fy = VE::Mathf::Lerp(-size.y, 0.0f, po.y);
  ShiftChildrenBy(self, fx, fy);
}

}  // namespace Tarq
