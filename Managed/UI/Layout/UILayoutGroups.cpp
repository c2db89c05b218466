/*
 * Measures and places the children of linear and grid layout groups, and answers size queries
 * about any rect. Each axis has two steps: a compute step stores minimum, preferred and flexible
 * totals, and a placing step turns them and the rect's real size into child positions. The
 * horizontal compute step also collects the children that take part, so it must run before the
 * other steps, which reuse that list. Child sizes come from the layout utility, which settles
 * competing components on one rect by priority. Grid heights depend on the width already applied,
 * so the horizontal axis has to be finished before the vertical one is measured.
 */
#include "Managed/UI/Layout/UILayoutGroups.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace VeltoEngine::UI {

namespace layout_groups {
using ElementList = System::Collections::Generic::List<IUILayoutElement*>;
using IgnorerList = System::Collections::Generic::List<IUILayoutIgnorer*>;
using SizeSelector = System::Func<IUILayoutElement*, float>;

bool LayoutLive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

// Callers must be ready for null, which is the result for a transform that is not a RectTransform.
VeltoEngine::RectTransform* LayoutRectOf(VeltoEngine::Transform* transform) {
  return ManagedCast<VeltoEngine::RectTransform>(reinterpret_cast<ManagedObject*>(transform));
}

template <class F>
SizeSelector* MakeSizeSelector(F read) {
  return System::MakeCallableDelegate<SizeSelector>(read);
}

// Properties a layout group drives on each child: anchored position, anchors and size delta.
constexpr int32_t kDrivenByGroup = 0x3F06;

int32_t LayoutCeil(float value) { return static_cast<int32_t>(std::ceil(value)); }
int32_t LayoutFloor(float value) { return static_cast<int32_t>(std::floor(value)); }
int32_t LayoutClampInt(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}
float LayoutClamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
}  // namespace layout_groups
using namespace layout_groups;

// --- LayoutElement -------------------------------------------------------------------------------

void LayoutElement::SetDirty() {
  if (!IsActive()) return;
  UILayoutRebuilder::MarkLayoutForRebuild(LayoutRectOf(get_transform()));
}

// --- UILayoutUtility -----------------------------------------------------------------------------

void UILayoutUtility::StaticCtor() {
  // One delegate per property lets a single lookup loop serve all six size queries.
  s_MinWidth = MakeSizeSelector([](IUILayoutElement* e) { return e->get_minWidth(); });
  s_PreferredWidth = MakeSizeSelector([](IUILayoutElement* e) { return e->get_preferredWidth(); });
  s_FlexibleWidth = MakeSizeSelector([](IUILayoutElement* e) { return e->get_flexibleWidth(); });
  s_MinHeight = MakeSizeSelector([](IUILayoutElement* e) { return e->get_minHeight(); });
  s_PreferredHeight = MakeSizeSelector([](IUILayoutElement* e) { return e->get_preferredHeight(); });
  s_FlexibleHeight = MakeSizeSelector([](IUILayoutElement* e) { return e->get_flexibleHeight(); });
}

float UILayoutUtility::GetMinWidthBody(VeltoEngine::RectTransform* rect) {
  return GetLayoutProperty(rect, s_MinWidth, 0.0f);
}
float UILayoutUtility::GetPreferredWidthBody(VeltoEngine::RectTransform* rect) {
  // Preferred width never falls below the minimum: a minimum of 100 and a preferred of 80 give
  // 100.
  return std::max(GetLayoutProperty(rect, s_MinWidth, 0.0f), GetLayoutProperty(rect, s_PreferredWidth, 0.0f));
}
float UILayoutUtility::GetFlexibleWidthBody(VeltoEngine::RectTransform* rect) {
  return GetLayoutProperty(rect, s_FlexibleWidth, 0.0f);
}
float UILayoutUtility::GetMinHeightBody(VeltoEngine::RectTransform* rect) {
  return GetLayoutProperty(rect, s_MinHeight, 0.0f);
}
float UILayoutUtility::GetPreferredHeightBody(VeltoEngine::RectTransform* rect) {
  return std::max(GetLayoutProperty(rect, s_MinHeight, 0.0f), GetLayoutProperty(rect, s_PreferredHeight, 0.0f));
}
float UILayoutUtility::GetFlexibleHeightBody(VeltoEngine::RectTransform* rect) {
  return GetLayoutProperty(rect, s_FlexibleHeight, 0.0f);
}

float UILayoutUtility::GetLayoutPropertyBody(VeltoEngine::RectTransform* rect, SizeSelector* property,
                                             float defaultValue) {
  IUILayoutElement* source = nullptr;
  return GetLayoutPropertyWithSource(rect, property, defaultValue, source);
}

// Picks one value from all layout components on the rect. The highest priority wins, and equal
// priorities take the larger size: 50 at priority 0 with 30 and 40 at priority 1 gives 40. The
// source receives the component that supplied the value, or null when none did.
float UILayoutUtility::GetLayoutPropertyWithSourceBody(VeltoEngine::RectTransform* rect, SizeSelector* property,
                                                       float defaultValue, IUILayoutElement*& source) {
  source = nullptr;
  // A dead rect yields 0, not the caller's default; the default is for a live rect on which no
  // component gives a usable size.
  if (!LayoutLive(rect)) return 0.0f;
  float value = defaultValue;
  int32_t bestPriority = INT32_MIN;
  ElementList* elements = UIListPool<IUILayoutElement*>::Get();
  elements->Clear();
  rect->GetComponentsIntoList(RuntimeApi::GetTypeObject(ClassOf<IUILayoutElement>()),
                              reinterpret_cast<ManagedObject*>(elements));
  for (int32_t i = 0; i < elements->get_Count(); ++i) {
    IUILayoutElement* element = elements->get_Item(i);
    auto* behaviour = ManagedCast<VeltoEngine::Behaviour>(reinterpret_cast<ManagedObject*>(element));
    // Inactive or disabled behaviours have no say. A component that is not a Behaviour has no such
    // state and always counts.
    if (behaviour && !behaviour->get_isActiveAndEnabled()) continue;
    const int32_t priority = element->get_layoutPriority();
    if (priority < bestPriority) continue;
    const float size = property->Invoke(element);
    // A negative size means the component has no opinion. Skipping it before bestPriority is
    // raised lets lower priorities still answer: -1 at priority 2 does not hide 50 at priority 0.
    if (size < 0.0f) continue;
    if (priority > bestPriority) {
      value = size;
      bestPriority = priority;
      source = element;
    } else if (size > value) {
      value = size;
      source = element;
    }
  }
  UIListPool<IUILayoutElement*>::Release(elements);
  return value;
}

// --- UILayoutGroupBase ---------------------------------------------------------------------------

void UILayoutGroupBase::Ctor() {
  m_Padding = RuntimeApi::New<VeltoEngine::RectOffset>();
  m_LayoutChildren = RuntimeApi::New<System::Collections::Generic::List<VeltoEngine::RectTransform*>>();
}

VeltoEngine::RectTransform* UILayoutGroupBase::get_rectTransform() {
  if (!LayoutLive(m_Rect)) m_Rect = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_Rect;
}

// Rebuilds the list of children that the later steps of both axes work on, in child order. A child
// added or switched on since the last run is not laid out until this has run again.
void UILayoutGroupBase::ComputeHorizontalInputBody() {
  m_LayoutChildren->Clear();
  IgnorerList* ignorers = UIListPool<IUILayoutIgnorer*>::Get();
  VeltoEngine::RectTransform* self = get_rectTransform();
  const int32_t count = self->get_childCount();
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::RectTransform* child = LayoutRectOf(self->GetChild(i));
    if (!child || !child->get_gameObject()->get_activeInHierarchy()) continue;
    ignorers->Clear();
    child->GetComponentsIntoList(RuntimeApi::GetTypeObject(ClassOf<IUILayoutIgnorer>()),
                                 reinterpret_cast<ManagedObject*>(ignorers));
    // A child without ignorers takes part, and one with several is left out only if all of them
    // ask for it. Answers of true and false together keep it in.
    bool takesPart = ignorers->get_Count() == 0;
    for (int32_t j = 0; !takesPart && j < ignorers->get_Count(); ++j)
      if (!ignorers->get_Item(j)->get_ignoreLayout()) takesPart = true;
    if (takesPart) m_LayoutChildren->Add(child);
  }
  UIListPool<IUILayoutIgnorer*>::Release(ignorers);
  // Forgets the children driven in the last pass. Those still in the list are tracked again as
  // they are placed, and those that dropped out stay released.
  m_DrivenTracker.Clear();
}

void UILayoutGroupBase::StoreAxisTotals(float totalMin, float totalPreferred, float totalFlexible, int32_t axis) {
  if (axis == 0) {
    m_TotalMin.x = totalMin;
    m_TotalPreferred.x = totalPreferred;
    m_TotalFlexible.x = totalFlexible;
  } else {
    m_TotalMin.y = totalMin;
    m_TotalPreferred.y = totalPreferred;
    m_TotalFlexible.y = totalFlexible;
  }
}

// Finds where a block of content starts on one axis, measured from the left or top edge. The
// caller passes the block's size without padding, as padding is added here.
float UILayoutGroupBase::AlignedStart(int32_t axis, float requiredSpaceWithoutPadding) {
  const float required = requiredSpaceWithoutPadding +
                         static_cast<float>(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
  const float surplus = RectSize(axis) - required;
  const int32_t anchor = static_cast<int32_t>(m_ChildAlignment);
  // The alignment is read as a cell of a 3x3 grid, column by remainder and row by quotient, giving
  // a fraction of 0, 0.5 or 1. Value 5 is column 2, row 1. In a width of 200 with padding 10 on
  // both sides and content of 100, the surplus is 80, so the start is 10 + 80 * 1 = 90 and the
  // content ends at 190. Oversized content makes the surplus negative, which moves centred and
  // end-aligned blocks back past the padding.
  const float fraction = static_cast<float>(axis == 0 ? anchor % 3 : anchor / 3) * 0.5f;
  return static_cast<float>(axis == 0 ? m_Padding->get_left() : m_Padding->get_top()) + surplus * fraction;
}

void UILayoutGroupBase::PlaceChild(VeltoEngine::RectTransform* rect, int32_t axis, float pos, float size) {
  if (!LayoutLive(rect)) return;
  m_DrivenTracker.Add(this, rect, kDrivenByGroup);
  // Positions are distances from the left or top edge, so a larger vertical value lies further
  // down.
  rect->AnchorToParentEdge(axis == 0 ? VeltoEngine::RectTransform::Edge::Left : VeltoEngine::RectTransform::Edge::Top,
                           pos, size);
}

// Looks at the direct parent alone: a group further up, behind a parent without one, does not stop
// this from being a root.
bool UILayoutGroupBase::get_isRootGroup() {
  VeltoEngine::Transform* parent = get_transform()->get_parent();
  if (!LayoutLive(parent)) return true;
  return !LayoutLive(parent->GetComponentOfType(RuntimeApi::GetTypeObject(ClassOf<IUILayoutGroup>())));
}

void UILayoutGroupBase::MarkDirty() {
  if (!IsActive()) return;
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void UILayoutGroupBase::OnDisableBody() {
  m_DrivenTracker.Clear();
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// --- UILinearLayoutGroup -------------------------------------------------------------------------

namespace layout_groups {
struct ChildSizes {
  float min, preferred, flexible;
};
ChildSizes LinearChildSizes(VeltoEngine::RectTransform* child, int32_t axis, bool forceExpand) {
  ChildSizes s{UILayoutUtility::GetMinSize(child, axis), UILayoutUtility::GetPreferredSize(child, axis),
               UILayoutUtility::GetFlexibleSize(child, axis)};
  // Forced expansion gives each child a flexible weight of at least 1, so all of them share in
  // surplus space. A larger weight of its own is kept, and minimum and preferred stay as they are.
  if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}
}  // namespace layout_groups

// Sums the children along the group's own direction and takes the largest child across it. Three
// children preferring 50, with spacing 10 and padding 20, total 20 + 3 * 60 - 10 = 190 along the
// axis, but 20 + 50 = 70 across it.
void UILinearLayoutGroup::ComputeAxisTotals(int32_t axis, bool isVertical) {
  const float pad = static_cast<float>(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
  const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
  // True for a vertical group on axis 1 and a horizontal group on axis 0.
  const bool along = isVertical == (axis == 1);
  float totalMin = pad, totalPreferred = pad, totalFlexible = 0.0f;
  auto* children = get_layoutChildren();
  const int32_t count = children->get_Count();
  for (int32_t i = 0; i < count; ++i) {
    const ChildSizes s = LinearChildSizes(children->get_Item(i), axis, forceExpand);
    if (!along) {
      totalMin = std::max(pad + s.min, totalMin);
      totalPreferred = std::max(pad + s.preferred, totalPreferred);
      totalFlexible = std::max(s.flexible, totalFlexible);
    } else {
      totalMin += s.min + m_Spacing;
      totalPreferred += s.preferred + m_Spacing;
      totalFlexible += s.flexible;
    }
  }
  // The loop adds spacing after each child, so the last one is taken off again. An empty group
  // added none and must keep its bare padding.
  if (along && count > 0) {
    totalMin -= m_Spacing;
    totalPreferred -= m_Spacing;
  }
  // Keeps preferred at or above minimum, which the interpolation in PlaceChildrenAlongAxis relies
  // on when it divides by their difference.
  totalPreferred = std::max(totalMin, totalPreferred);
  StoreAxisTotals(totalMin, totalPreferred, totalFlexible, axis);
}

// Needs the totals that ComputeAxisTotals stored for the same axis, and the children in the same
// list, or the shares will not add up to the rect's size.
void UILinearLayoutGroup::PlaceChildrenAlongAxis(int32_t axis, bool isVertical) {
  const float size = RectSize(axis);
  const float pad = static_cast<float>(axis == 0 ? m_Padding->get_horizontal() : m_Padding->get_vertical());
  const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
  const bool along = isVertical == (axis == 1);
  auto* children = get_layoutChildren();
  const int32_t count = children->get_Count();
  if (!along) {
    const float inner = size - pad;
    for (int32_t i = 0; i < count; ++i) {
      VeltoEngine::RectTransform* child = children->get_Item(i);
      const ChildSizes s = LinearChildSizes(child, axis, forceExpand);
      // Across the group each child is sized alone. With 180 inside the padding, a minimum of 50
      // and a preferred of 100, a rigid child gets 100 and a flexible one fills 180. A minimum
      // above 180 wins and the child overflows.
      const float limit = s.flexible > 0.0f ? size : s.preferred;
      float childSize = inner;
      if (childSize < s.min)
        childSize = s.min;
      else if (childSize > limit)
        childSize = limit;
      PlaceChild(child, axis, AlignedStart(axis, childSize), childSize);
    }
    return;
  }
  float pos = static_cast<float>(axis == 0 ? m_Padding->get_left() : m_Padding->get_top());
  const float totalMin = TotalMin(axis), totalPreferred = TotalPreferred(axis), totalFlexible = TotalFlexible(axis);
  // With spare room and nobody to absorb it, the whole row is aligned as one block. Padding is
  // taken off because AlignedStart adds it back.
  if (totalFlexible == 0.0f && totalPreferred < size) pos = AlignedStart(axis, totalPreferred - pad);
  float lerp = 0.0f;
  // Says how far all children grow from minimum towards preferred. Totals of 100 and 300 in a size
  // of 200 give 0.5. Below the minimum total it stays 0, so children keep their minimum and run
  // over the edge.
  if (totalMin != totalPreferred) lerp = LayoutClamp01((size - totalMin) / (totalPreferred - totalMin));
  float extraPerFlexible = 0.0f;
  // Space beyond the preferred total is split by flexible weight: size 400, preferred 300 and
  // total weight 4 give 25 per unit, so a child of weight 2 gains 50.
  if (size > totalPreferred && totalFlexible > 0.0f) extraPerFlexible = (size - totalPreferred) / totalFlexible;
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::RectTransform* child = children->get_Item(i);
    const ChildSizes s = LinearChildSizes(child, axis, forceExpand);
    const float childSize = s.min + (s.preferred - s.min) * lerp + s.flexible * extraPerFlexible;
    PlaceChild(child, axis, pos, childSize);
    pos += childSize + m_Spacing;
  }
}

// --- GridLayoutGroup -----------------------------------------------------------------------------

void GridLayoutGroup::ComputeHorizontalInputBody() {
  // The base step has to come first, since it fills the list that is counted next.
  UILayoutGroupBase::ComputeHorizontalInputBody();
  const int32_t n = get_layoutChildren()->get_Count();
  int32_t minColumns, preferredColumns;
  if (m_Constraint == UIGridConstraint::FixedColumnCount) {
    minColumns = preferredColumns = m_ConstraintCount;
  } else if (m_Constraint == UIGridConstraint::FixedRowCount) {
    // The 0.001 keeps rounding noise from pushing an exact quotient up a step: 6 cells in 3 rows
    // give 1.999 and so 2 columns, while 7 cells still give 3.
    minColumns = preferredColumns = LayoutCeil(static_cast<float>(n) / static_cast<float>(m_ConstraintCount) - 0.001f);
  } else {
    // Without a constraint the grid can shrink to one column but prefers a near square: 10 cells
    // ask for 4 columns.
    minColumns = 1;
    preferredColumns = LayoutCeil(std::sqrt(static_cast<float>(n)));
  }
  const float padH = static_cast<float>(m_Padding->get_horizontal());
  StoreAxisTotals(padH + (m_CellSize.x + m_Spacing.x) * static_cast<float>(minColumns) - m_Spacing.x,
                  padH + (m_CellSize.x + m_Spacing.x) * static_cast<float>(preferredColumns) - m_Spacing.x, -1.0f, 0);
}

void GridLayoutGroup::ComputeVerticalInputBody() {
  const int32_t n = get_layoutChildren()->get_Count();
  int32_t rows;
  if (m_Constraint == UIGridConstraint::FixedColumnCount) {
    rows = LayoutCeil(static_cast<float>(n) / static_cast<float>(m_ConstraintCount) - 0.001f);
  } else if (m_Constraint == UIGridConstraint::FixedRowCount) {
    rows = m_ConstraintCount;
  } else {
    // Reads the width the rect has now, so the horizontal layout must already be applied. One
    // spacing is added because the last column has none after it: width 350, no padding, cells of
    // 100 and spacing 10 give 360 / 110, so 3 columns, and 10 cells then need 4 rows.
    const float width = RectSize(0);
    const int32_t columns =
        std::max(1, LayoutFloor((width - static_cast<float>(m_Padding->get_horizontal()) + m_Spacing.x + 0.001f) /
                                (m_CellSize.x + m_Spacing.x)));
    rows = LayoutCeil(static_cast<float>(n) / static_cast<float>(columns));
  }
  const float v = static_cast<float>(m_Padding->get_vertical()) +
                  (m_CellSize.y + m_Spacing.y) * static_cast<float>(rows) - m_Spacing.y;
  StoreAxisTotals(v, v, -1.0f, 1);
}

// The horizontal pass fixes just anchors and cell size. Positions on both axes wait for the
// vertical pass, because the number of columns and rows can depend on the final width and height.
void GridLayoutGroup::PlaceCells(int32_t axis) {
  auto* children = get_layoutChildren();
  const int32_t n = children->get_Count();
  if (axis == 0) {
    for (int32_t i = 0; i < n; ++i) {
      VeltoEngine::RectTransform* child = children->get_Item(i);
      m_DrivenTracker.Add(this, child, kDrivenByGroup);
      child->set_anchorMin(VeltoEngine::Vector2{0.0f, 1.0f});
      child->set_anchorMax(VeltoEngine::Vector2{0.0f, 1.0f});
      child->set_sizeDelta(m_CellSize);
    }
    return;
  }
  const float width = RectSize(0), height = RectSize(1);
  int32_t columns, rows;
  if (m_Constraint == UIGridConstraint::FixedColumnCount) {
    columns = m_ConstraintCount;
    rows = LayoutCeil(static_cast<float>(n) / static_cast<float>(m_ConstraintCount) - 0.001f);
  } else if (m_Constraint == UIGridConstraint::FixedRowCount) {
    rows = m_ConstraintCount;
    columns = LayoutCeil(static_cast<float>(n) / static_cast<float>(m_ConstraintCount) - 0.001f);
  } else {
    const float stepX = m_CellSize.x + m_Spacing.x, stepY = m_CellSize.y + m_Spacing.y;
    // A step of zero or less cannot be divided by, so the count becomes unlimited and is cut down
    // to the number of children further on.
    columns =
        stepX <= 0.0f
            ? INT32_MAX
            : std::max(1, LayoutFloor((width - static_cast<float>(m_Padding->get_horizontal()) + m_Spacing.x + 0.001f) /
                                      stepX));
    rows =
        stepY <= 0.0f
            ? INT32_MAX
            : std::max(1, LayoutFloor((height - static_cast<float>(m_Padding->get_vertical()) + m_Spacing.y + 0.001f) /
                                      stepY));
  }
  // The corner value splits into two flags: an odd value starts from the right, and 2 or more
  // starts from the bottom.
  const int32_t cornerX = static_cast<int32_t>(m_StartCorner) % 2;
  const int32_t cornerY = static_cast<int32_t>(m_StartCorner) / 2;
  // The used counts cover just the cells that are filled, so alignment centres the real block and
  // not the empty grid. Five children in 4 columns and 6 possible rows use 4 columns and 2 rows.
  int32_t perMain, usedColumns, usedRows;
  if (m_StartAxis == UIGridAxis::Horizontal) {
    perMain = columns;
    usedColumns = LayoutClampInt(columns, 1, n);
    usedRows = LayoutClampInt(rows, 1, LayoutCeil(static_cast<float>(n) / static_cast<float>(perMain)));
  } else {
    perMain = rows;
    usedRows = LayoutClampInt(rows, 1, n);
    usedColumns = LayoutClampInt(columns, 1, LayoutCeil(static_cast<float>(n) / static_cast<float>(perMain)));
  }
  const float requiredX =
      static_cast<float>(usedColumns) * m_CellSize.x + static_cast<float>(usedColumns - 1) * m_Spacing.x;
  const float requiredY = static_cast<float>(usedRows) * m_CellSize.y + static_cast<float>(usedRows - 1) * m_Spacing.y;
  const float startX = AlignedStart(0, requiredX), startY = AlignedStart(1, requiredY);
  for (int32_t i = 0; i < n; ++i) {
    int32_t column, row;
    // The start axis decides which index runs fastest. With 4 cells per line, child 6 lands in
    // column 2, row 1 when filling horizontally, and in column 1, row 2 when filling vertically.
    if (m_StartAxis == UIGridAxis::Horizontal) {
      column = i % perMain;
      row = i / perMain;
    } else {
      column = i / perMain;
      row = i % perMain;
    }
    // Mirrors within the used block: with 4 used columns, column 0 becomes 3.
    if (cornerX == 1) column = usedColumns - 1 - column;
    if (cornerY == 1) row = usedRows - 1 - row;
    VeltoEngine::RectTransform* child = children->get_Item(i);
    PlaceChild(child, 0, startX + (m_CellSize.x + m_Spacing.x) * static_cast<float>(column), m_CellSize.x);
    PlaceChild(child, 1, startY + (m_CellSize.y + m_Spacing.y) * static_cast<float>(row), m_CellSize.y);
  }
}

}  // namespace VeltoEngine::UI
