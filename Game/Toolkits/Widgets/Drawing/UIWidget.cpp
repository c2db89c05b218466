/*
 * Keeps a widget's size, colour, visibility and anchored placement, and derives its corners and
 * drawn area from them. Size requests on a free axis go to SetDimensions, while on an anchored
 * axis they become edge moves so that the anchors stay in step. In the other direction,
 * ApplyAnchorsBody computes the four edges from the anchor targets and writes position and size
 * directly. Most changes end in the changed flag, and alpha is cached per frame by multiplying up
 * the chain of parents.
 */
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// IsVisible treats a final alpha at or below this as invisible.
constexpr float kVisibleAlpha = 0.001f;
// Rounds down to an even number, also below zero: 5 becomes 4 and -3 becomes -4.
int32_t ClearLowestBit(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) & ~1u); }
bool LeftColumn(UIWidget::Pivot p) {
  return p == UIWidget::Pivot::TopLeft || p == UIWidget::Pivot::Left || p == UIWidget::Pivot::BottomLeft;
}
bool RightColumn(UIWidget::Pivot p) {
  return p == UIWidget::Pivot::TopRight || p == UIWidget::Pivot::Right || p == UIWidget::Pivot::BottomRight;
}
bool TopRow(UIWidget::Pivot p) {
  return p == UIWidget::Pivot::TopLeft || p == UIWidget::Pivot::Top || p == UIWidget::Pivot::TopRight;
}
bool BottomRow(UIWidget::Pivot p) {
  return p == UIWidget::Pivot::BottomLeft || p == UIWidget::Pivot::Bottom || p == UIWidget::Pivot::BottomRight;
}
}  // namespace

void UIWidget::SetColor(VE::Color value) {
  if (value.r == color.r && value.g == color.g && value.b == color.b && value.a == color.a) return;
  // Must be compared before color is overwritten. Only a change of alpha is passed on to the
  // children, whose final alpha is multiplied by this one.
  const bool alphaChanged = value.a != color.a;
  color = value;
  MarkChanged(alphaChanged);
}

void UIWidget::SetWidth(int32_t value) {
  const int32_t minimum = get_minWidth();
  if (value < minimum) value = minimum;
  // When the width follows the height, a direct request is ignored; SetDimensions derives it
  // instead.
  if (value == width || aspectMode == AspectMode::BasedOnHeight) return;
  if (!get_hasHorizontalAnchor()) {
    SetDimensions(value, height);
    return;
  }
  // With both sides anchored, the pivot decides which edge stays: a left pivot moves the right
  // edge, a right pivot the left edge, and others share the change.
  if (HasTarget(leftAnchor) && HasTarget(rightAnchor)) {
    if (LeftColumn(pivot))
      MoveEdges(0, 0, float(value - width), 0);
    else if (RightColumn(pivot))
      MoveEdges(float(width - value), 0, 0, 0);
    else {
      // The change is made even so that each edge moves by a whole unit. From 100 to 105 the
      // difference 5 becomes 4, the edges move by -2 and 2, and the width ends at 104. A request
      // for one unit more does nothing.
      const int32_t diff = ClearLowestBit(value - width);
      if (diff != 0) MoveEdges(-float(diff) * 0.5f, 0, float(diff) * 0.5f, 0);
    }
  } else if (HasTarget(leftAnchor)) {
    // The anchored left edge holds still and the right one takes the whole change.
    MoveEdges(0, 0, float(value - width), 0);
  } else {
    // The left edge takes the change, so growth is negative: from 100 to 120 it moves by -20.
    MoveEdges(float(width - value), 0, 0, 0);
  }
}

void UIWidget::SetHeight(int32_t value) {
  const int32_t minimum = get_minHeight();
  if (value < minimum) value = minimum;
  if (value == height || aspectMode == AspectMode::BasedOnWidth) return;
  if (!get_hasVerticalAnchor()) {
    SetDimensions(width, value);
    return;
  }
  if (HasTarget(bottomAnchor) && HasTarget(topAnchor)) {
    // Works as in SetWidth, with y pointing up: under a top pivot, growing from 50 to 80 moves the
    // bottom edge by -30.
    if (TopRow(pivot))
      MoveEdges(0, float(height - value), 0, 0);
    else if (BottomRow(pivot))
      MoveEdges(0, 0, 0, float(value - height));
    else {
      const int32_t diff = ClearLowestBit(value - height);
      if (diff != 0) MoveEdges(0, -float(diff) * 0.5f, 0, float(diff) * 0.5f);
    }
  } else if (HasTarget(bottomAnchor)) {
    MoveEdges(0, 0, 0, float(value - height));
  } else {
    MoveEdges(0, float(height - value), 0, 0);
  }
}

void UIWidget::MoveEdges(float left, float bottom, float right, float top) {
  // Offsets are signed along the axes, so widening needs a negative left or a positive right, and
  // likewise for bottom and top.
  TarqMath::ResizeWidgetFull(this, 2, 2, 100000, 100000, left, bottom, right, top);
}

void UIWidget::SetDimensions(int32_t w, int32_t h) {
  if (w == width && h == height) return;
  width = w;
  height = h;
  // A free widget records its new ratio; the other modes keep the ratio and overwrite the
  // dependent side. With aspect 2 and BasedOnWidth, a width of 300 gives height 150 whatever h was
  // passed.
  if (aspectMode == AspectMode::Free)
    aspect = float(width) / float(height);
  else if (aspectMode == AspectMode::BasedOnWidth)
    height = VE::Mathf::RoundToInt(float(width) / aspect);
  else if (aspectMode == AspectMode::BasedOnHeight)
    width = VE::Mathf::RoundToInt(float(height) * aspect);
  moved = true;
  MarkAsChanged();
}

void UIWidget::set_alphaBody(float value) {
  if (color.a == value) return;
  color.a = value;
  MarkChanged(true);
}

float UIWidget::ComputeFinalAlphaBody(int32_t frame) {
  // Computed once per frame number, so many children can ask the same parent cheaply.
  // MarkChangedBody sets alphaFrame to -1 to force a new computation.
  if (alphaFrame != frame) {
    alphaFrame = frame;
    RecomputeFinalAlpha(frame);
  }
  return cachedFinalAlpha;
}

void UIWidget::RecomputeFinalAlpha(int32_t frame) {
  // A hidden widget gets 0 without asking its parents, and its children then multiply by that 0.
  if (!alphaVisible || !inFront) {
    cachedFinalAlpha = 0.0f;
    return;
  }
  UIAnchoredRect* parent = GetParentRect();
  cachedFinalAlpha = VE::Present(parent) ? parent->ComputeFinalAlpha(frame) * color.a : color.a;
}

// Unlike the final alpha, this ignores the widget's own visibility flags and leaves its cache
// alone, though the parent's flags still count.
float UIWidget::GetCumulativeAlpha(int32_t frame) {
  UIAnchoredRect* parent = GetParentRect();
  return VE::Present(parent) ? parent->ComputeFinalAlpha(frame) * color.a : color.a;
}

bool UIWidget::UpdateVisibility(bool byAlpha, bool byPanel) {
  // The result tells the caller whether either flag really changed.
  if (alphaVisible == byAlpha && panelVisible == byPanel) return false;
  changed = true;
  alphaVisible = byAlpha;
  panelVisible = byPanel;
  return true;
}

bool UIWidget::IsVisible() {
  // Reads the cached alpha without refreshing it, so ComputeFinalAlpha has to run first for the
  // answer to be current.
  return panelVisible && alphaVisible && inFront && cachedFinalAlpha > kVisibleAlpha &&
         TarqTools::GetActiveBehaviour(this);
}

ManagedArrayOf<VE::Vector3>* UIWidget::GetLocalCornersBody() {
  const VE::Vector2 o = GetPivotOffset();
  const float w = float(width), h = float(height);
  const float x0 = -o.x * w, y0 = -o.y * h, x1 = x0 + w, y1 = y0 + h;
  // The corners go bottom left, top left, top right, bottom right. The array is shared with
  // GetWorldCornersBody and GetSideCentresBody and is overwritten by the next call to any of them,
  // so a caller that needs the values longer must copy them.
  ManagedArrayOf<VE::Vector3>* c = cornerScratch;
  (*c)[0] = VE::Vector3{x0, y0, 0.0f};
  (*c)[1] = VE::Vector3{x0, y1, 0.0f};
  (*c)[2] = VE::Vector3{x1, y1, 0.0f};
  (*c)[3] = VE::Vector3{x1, y0, 0.0f};
  return c;
}

ManagedArrayOf<VE::Vector3>* UIWidget::GetWorldCornersBody() {
  ManagedArrayOf<VE::Vector3>* c = GetLocalCornersBody();
  VE::Transform* t = GetCachedTransform();
  for (size_t i = 0; i < 4; ++i) (*c)[i] = t->TransformPoint((*c)[i]);
  return c;
}

VE::Vector4 UIWidget::GetDrawingDimensionsBody() {
  const VE::Vector2 o = GetPivotOffset();
  const float x0 = -o.x * float(width), y0 = -o.y * float(height);
  const float x1 = x0 + float(width), y1 = y0 + float(height);
  // Untouched sides use the exact edge, which avoids rounding error from the interpolation.
  return VE::Vector4{drawArea.x == 0.0f ? x0 : VE::Mathf::Lerp(x0, x1, drawArea.x),
                     drawArea.y == 0.0f ? y0 : VE::Mathf::Lerp(y0, y1, drawArea.y),
                     drawArea.z == 1.0f ? x1 : VE::Mathf::Lerp(x0, x1, drawArea.z),
                     drawArea.w == 1.0f ? y1 : VE::Mathf::Lerp(y0, y1, drawArea.w)};
}

ManagedArrayOf<VE::Vector3>* UIWidget::GetSideCentresBody(VE::Transform* relativeTo) {
  ManagedArrayOf<VE::Vector3>* c = GetLocalCornersBody();
  // Copied out first because the midpoints overwrite the same array, and the last one still needs
  // the first corner. The result runs left, top, right, bottom, the order ApplyAnchorsBody relies
  // on.
  const VE::Vector3 bl = (*c)[0], tl = (*c)[1], tr = (*c)[2], br = (*c)[3];
  auto mid = [](VE::Vector3 a, VE::Vector3 b) {
    return VE::Vector3{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  };
  (*c)[0] = mid(bl, tl);
  (*c)[1] = mid(tl, tr);
  (*c)[2] = mid(tr, br);
  (*c)[3] = mid(br, bl);
  VE::Transform* t = GetCachedTransform();
  for (size_t i = 0; i < 4; ++i) {
    (*c)[i] = t->TransformPoint((*c)[i]);
    // Without a relative transform the points stay in world space.
    if (VE::Present(relativeTo)) (*c)[i] = relativeTo->InverseTransformPoint((*c)[i]);
  }
  return c;
}

void UIWidget::MarkChangedBody(bool includeChildren) {
  changed = true;
  alphaFrame = -1;
  // Without a panel neither the visibility nor the children are marked.
  if (!VE::Present(panel)) return;
  MarkChangedInPanel(includeChildren);
}

void UIWidget::MarkAsChangedBody() {
  // An inactive widget is not flagged here, whereas MarkChangedBody flags it regardless.
  if (!TarqTools::GetActiveBehaviour(this)) return;
  changed = true;
}

void UIWidget::SetRectBody(float x, float y, float newWidth, float newHeight) {
  const VE::Vector2 po = GetPivotOffset();
  // x and y are the lower left corner, while the transform sits at the pivot: x 10 and width 100
  // with a centred pivot place it at 60.
  const float fx = VE::Mathf::Lerp(x, x + newWidth, po.x), fy = VE::Mathf::Lerp(y, y + newHeight, po.y);
  int32_t w = VE::Mathf::FloorToInt(newWidth + 0.5f), h = VE::Mathf::FloorToInt(newHeight + 0.5f);
  // A centred pivot needs an even size, or both edges would fall on half units; 101 becomes 100.
  if (po.x == 0.5f) w = ClearLowestBit(w);
  if (po.y == 0.5f) h = ClearLowestBit(h);
  VE::Transform* t = GetCachedTransform();
  const VE::Vector3 position = t->get_localPosition();
  t->set_localPosition(
      VE::Vector3{float(VE::Mathf::FloorToInt(fx + 0.5f)), float(VE::Mathf::FloorToInt(fy + 0.5f)), position.z});
  if (w < get_minWidth()) w = get_minWidth();
  if (h < get_minHeight()) h = get_minHeight();
  SetWidth(w);
  SetHeight(h);
  if (!IsAnchored()) return;
  VE::Transform* parent = t->get_parent();
  // The anchors are rebased onto the requested rectangle; otherwise the next anchor pass would
  // work from the old offsets and pull the widget back.
  if (HasTarget(leftAnchor)) leftAnchor->RebaseHorizontal(parent, x);
  if (HasTarget(rightAnchor)) rightAnchor->RebaseHorizontal(parent, x + newWidth);
  if (HasTarget(bottomAnchor)) bottomAnchor->RebaseVertical(parent, y);
  if (HasTarget(topAnchor)) topAnchor->RebaseVertical(parent, y + newHeight);
}

void UIWidget::ApplyAnchorsBody() {
  VE::Transform* t = GetCachedTransform();
  VE::Transform* parent = t->get_parent();
  const VE::Vector3 pos = t->get_localPosition();
  const VE::Vector2 po = GetPivotOffset();
  float lt = 0, rt = 0, bt = 0, tt = 0;
  if (leftAnchor->target == bottomAnchor->target && leftAnchor->target == rightAnchor->target &&
      leftAnchor->target == topAnchor->target) {
    // One target for all four edges: its sides are read once.
    ManagedArrayOf<VE::Vector3>* sides = leftAnchor->GetSideCentres(parent);
    if (sides) {
      const VE::Vector3 s0 = (*sides)[0], s1 = (*sides)[1], s2 = (*sides)[2], s3 = (*sides)[3];
      // relative picks a point between the target's sides and absolute shifts it. For a target
      // from 0 to 200, relative 1 and absolute -10 give 190.
      lt = TarqMath::Lerp(s0.x, s2.x, leftAnchor->relative) + float(leftAnchor->absolute);
      rt = TarqMath::Lerp(s0.x, s2.x, rightAnchor->relative) + float(rightAnchor->absolute);
      bt = TarqMath::Lerp(s3.y, s1.y, bottomAnchor->relative) + float(bottomAnchor->absolute);
      tt = TarqMath::Lerp(s3.y, s1.y, topAnchor->relative) + float(topAnchor->absolute);
      inFront = true;
    } else {
      // A target without sides counts as a single point, so relative plays no part and the
      // absolute offsets alone set the size.
      const VE::Vector3 p = GetTargetLocalPosition(leftAnchor, parent);
      lt = p.x + float(leftAnchor->absolute);
      rt = p.x + float(rightAnchor->absolute);
      bt = p.y + float(bottomAnchor->absolute);
      tt = p.y + float(topAnchor->absolute);
      // With culling on, a target at negative z clears inFront, which makes RecomputeFinalAlpha
      // return zero alpha.
      inFront = !cullOffScreen || p.z >= 0.0f;
    }
  } else {
    inFront = true;
    auto edge = [&](AnchorPoint* anchor, size_t from, size_t to, bool vertical, float free) {
      // An edge without a target stays where the current position and size put it.
      if (!HasTarget(anchor)) return free;
      float at = 0.0f;
      if (ManagedArrayOf<VE::Vector3>* sides = anchor->GetSideCentres(parent)) {
        at = vertical ? TarqMath::Lerp((*sides)[from].y, (*sides)[to].y, anchor->relative)
                      : TarqMath::Lerp((*sides)[from].x, (*sides)[to].x, anchor->relative);
      } else {
        const VE::Vector3 p = GetTargetLocalPosition(anchor, parent);
        at = vertical ? p.y : p.x;
      }
      return at + float(anchor->absolute);
    };
    const float x0 = pos.x - po.x * float(width), y0 = pos.y - po.y * float(height);
    lt = edge(leftAnchor, 0, 2, false, x0);
    rt = edge(rightAnchor, 0, 2, false, x0 + float(width));
    bt = edge(bottomAnchor, 3, 1, true, y0);
    tt = edge(topAnchor, 3, 1, true, y0 + float(height));
  }
  const VE::Vector3 placed{VE::Mathf::Round(VE::Mathf::Lerp(lt, rt, po.x)),
                           VE::Mathf::Round(VE::Mathf::Lerp(bt, tt, po.y)), pos.z};
  int32_t w = VE::Mathf::FloorToInt(rt - lt + 0.5f), h = VE::Mathf::FloorToInt(tt - bt + 0.5f);
  // The anchors supply only the leading side here; the other follows the ratio, replacing the
  // distance between its own two edges.
  if (aspectMode != AspectMode::Free && aspect != 0.0f) {
    if (aspectMode == AspectMode::BasedOnHeight)
      w = VE::Mathf::RoundToInt(float(h) * aspect);
    else
      h = VE::Mathf::RoundToInt(float(w) / aspect);
  }
  if (w < get_minWidth()) w = get_minWidth();
  if (h < get_minHeight()) h = get_minHeight();
  const float dx = placed.x - pos.x, dy = placed.y - pos.y;
  // This is a squared distance, so moves shorter than about 0.03 units are taken as float noise
  // and skipped.
  if (dx * dx + dy * dy > 0.001f) {
    t->set_localPosition(placed);
    if (inFront) changed = true;
  }
  if (w != width || h != height) {
    // Written directly, since SetWidth and SetHeight would turn the new size into edge moves on an
    // anchored widget.
    width = w;
    height = h;
    if (inFront) changed = true;
    if (fitCollider) ResizeCollider();
  }
}

void UIWidget::MakePixelPerfectBody() {
  VE::Transform* t = GetCachedTransform();
  const VE::Vector3 p = t->get_localPosition();
  t->set_localPosition(VE::Vector3{VE::Mathf::Round(p.x), VE::Mathf::Round(p.y), VE::Mathf::Round(p.z)});
  const VE::Vector3 s = t->get_localScale();
  // Scale is reduced to its sign so that a mirrored widget stays mirrored: -2.5 becomes -1. Depth
  // is set to 1 regardless.
  t->set_localScale(VE::Vector3{s.x >= 0.0f ? 1.0f : -1.0f, s.y >= 0.0f ? 1.0f : -1.0f, 1.0f});
}

void UIWidget::UpgradeLegacySizeBody() {
  const VE::Vector3 s = GetCachedTransform()->get_localScale();
  // Here the scale holds the size, so a scale of 200 by 50 becomes that width and height, and a
  // mirroring sign is dropped.
  SetWidth(VE::Mathf::RoundToInt(std::fabs(s.x)));
  SetHeight(VE::Mathf::RoundToInt(std::fabs(s.y)));
  TarqTools::UpdateWidgetCollider(get_gameObject(), true);
}

bool UIWidget::UpgradeIfLegacy() {
  if (width != 100 || height != 100) return false;
  VE::Transform* t = GetCachedTransform();
  const VE::Vector3 s = t->get_localScale();
  // Compares the squared length with 64, so the scale must be longer than 8. A scale of (10, 10,
  // 1) gives 201 and is converted; (1, 1, 1) gives 3 and is left alone.
  if (s.x * s.x + s.y * s.y + s.z * s.z <= 64.0f) return false;
  UpgradeLegacySize();
  // Reset only after the upgrade, which reads the size from this scale. It also keeps a second
  // call from converting the widget again.
  t->set_localScale(VE::Vector3{1.0f, 1.0f, 1.0f});
  return true;
}

void UIWidget::ResizeCollider() {
  if (TarqTools::GetActiveBehaviour(this)) TarqTools::UpdateWidgetColliderActive(get_gameObject());
}

}  // namespace Tarq
