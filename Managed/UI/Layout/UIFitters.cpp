/*
 * Sizes rects from an aspect ratio or from their content, and scales a root canvas to the screen.
 * The two fitters record the properties they drive in a tracker, write the rect's size, and ask
 * the layout rebuilder for a new pass when they are disabled. The canvas scaler works apart from
 * them: it picks a scale by render mode and scale mode, then passes it through two setters that
 * skip values already applied.
 */
#include "Managed/UI/Layout/UIFitters.h"

#include <algorithm>

#include "Managed/Engine/Application.h"

namespace VeltoEngine::UI {

namespace fitters_detail {
bool FitterLive(VeltoEngine::Object* object) { return VeltoEngine::Object::ImplicitToBool(object); }

// Driven-property masks told to the trackers (the player keeps no record of them).
constexpr int32_t kDrivenSizeDeltaX = 0x1000;
constexpr int32_t kDrivenSizeDeltaY = 0x2000;
constexpr int32_t kDrivenParentFit = 0x3F06;
}  // namespace fitters_detail
using namespace fitters_detail;

// --- AspectRatioFitter ---------------------------------------------------------------------------

VeltoEngine::RectTransform* AspectRatioFitter::get_rectTransform() {
  // The rect is cached on first use and fetched again once the cached object is no longer alive.
  if (!FitterLive(m_Rect)) m_Rect = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_Rect;
}

void AspectRatioFitter::OnDisableBody() {
  m_Tracker.Clear();
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

VeltoEngine::Vector2 AspectRatioFitter::GetParentSize() { return get_rectTransform()->ParentRectSize(); }

// Solves size = parent * anchor span + sizeDelta for sizeDelta. With a parent 800 wide and anchors
// from 0 to 1, a wanted width of 600 gives -200.
float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis) {
  VeltoEngine::RectTransform* rect = get_rectTransform();
  const VeltoEngine::Vector2 parent = GetParentSize();
  const VeltoEngine::Vector2 anchorMin = rect->get_anchorMin(), anchorMax = rect->get_anchorMax();
  return axis == 0 ? size - parent.x * (anchorMax.x - anchorMin.x) : size - parent.y * (anchorMax.y - anchorMin.y);
}

void AspectRatioFitter::UpdateRect() {
  if (!IsActive()) return;
  // Tracking restarts from nothing on each update, so a change of mode does not leave the previous
  // mode's axes marked as driven.
  m_Tracker.Clear();
  VeltoEngine::RectTransform* rect = get_rectTransform();
  // A stored ratio of 0 (or below 0.001) would divide by zero; it counts as 0.001.
  const float ratio = m_AspectRatio < 0.001f ? 0.001f : m_AspectRatio;
  switch (m_AspectMode) {
    case UIAspectMode::WidthDrivesHeight:
      m_Tracker.Add(this, rect, kDrivenSizeDeltaY);
      rect->SetAxisSizeKeepingAnchors(VeltoEngine::RectTransform::Axis::Vertical, rect->get_rect().width / ratio);
      break;
    case UIAspectMode::HeightDrivesWidth:
      m_Tracker.Add(this, rect, kDrivenSizeDeltaX);
      rect->SetAxisSizeKeepingAnchors(VeltoEngine::RectTransform::Axis::Horizontal, rect->get_rect().height * ratio);
      break;
    case UIAspectMode::FitInsideParent:
    case UIAspectMode::CoverParent: {
      m_Tracker.Add(this, rect, kDrivenParentFit);
      // The anchors must be stretched before the size is worked out, because
      // GetSizeDeltaToProduceSize reads them back from the rect.
      rect->set_anchorMin(VeltoEngine::Vector2{0.0f, 0.0f});
      rect->set_anchorMax(VeltoEngine::Vector2{1.0f, 1.0f});
      rect->set_anchoredPosition(VeltoEngine::Vector2{0.0f, 0.0f});
      VeltoEngine::Vector2 sizeDelta{0.0f, 0.0f};
      const VeltoEngine::Vector2 parent = GetParentSize();
      // True when the parent is wider than the ratio asks for. Parent 800x600 with ratio 2 needs
      // 1200 of width, so this is false: fitting inside takes the full width and sets y to 400 -
      // 600 = -200, giving 800x400, while covering takes the full height and sets x to 1200 - 800
      // = 400, giving 1200x600.
      const bool wide = parent.y * ratio < parent.x;
      if (wide != (m_AspectMode == UIAspectMode::FitInsideParent))
        sizeDelta.y = GetSizeDeltaToProduceSize(parent.x / ratio, 1);
      else
        sizeDelta.x = GetSizeDeltaToProduceSize(parent.y * ratio, 0);
      rect->set_sizeDelta(sizeDelta);
      break;
    }
    default: break;
  }
}

// --- ContentSizeFitter ---------------------------------------------------------------------------

VeltoEngine::RectTransform* ContentSizeFitter::get_rectTransform() {
  if (!FitterLive(m_Rect)) m_Rect = GetComponentGeneric<VeltoEngine::RectTransform>();
  return m_Rect;
}

void ContentSizeFitter::SetDirty() {
  if (!IsActive()) return;
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Marks the layout directly, since SetDirty returns early when the component is not active.
void ContentSizeFitter::OnDisableBody() {
  m_Tracker.Clear();
  UILayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis) {
  const UIFitMode fit = axis == 0 ? m_HorizontalFit : m_VerticalFit;
  // An unconstrained axis is neither tracked nor resized.
  if (fit == UIFitMode::Unconstrained) return;
  VeltoEngine::RectTransform* rect = get_rectTransform();
  m_Tracker.Add(this, rect, axis == 0 ? kDrivenSizeDeltaX : kDrivenSizeDeltaY);
  const float size = fit == UIFitMode::MinSize ? UILayoutUtility::GetMinSize(rect, axis)
                                               : UILayoutUtility::GetPreferredSize(rect, axis);
  // The cast relies on the Axis enum numbering its axes as this parameter does, 0 for horizontal
  // and 1 for vertical.
  rect->SetAxisSizeKeepingAnchors(static_cast<VeltoEngine::RectTransform::Axis>(axis), size);
}

// --- CanvasScaler --------------------------------------------------------------------------------

void CanvasScaler::Ctor() {
  m_ReferencePixelsPerUnit = 100.0f;
  m_ScaleFactor = 1.0f;
  m_ReferenceResolution = VeltoEngine::Vector2{800.0f, 600.0f};
  m_PhysicalUnit = UIPhysicalUnit::Points;
  m_FallbackScreenDpi = 96.0f;
  m_DefaultSpriteDpi = 96.0f;
  m_DynamicPixelsPerUnit = 1.0f;
  m_PrevScaleFactor = 1.0f;
  m_PrevReferencePixelsPerUnit = 100.0f;
}

// Keeps both components away from zero, since the screen-size mode divides by them. The sign
// survives: 0 becomes 0.00001 and -0.000001 becomes -0.00001.
void CanvasScaler::set_referenceResolution(VeltoEngine::Vector2 value) {
  constexpr float kMinimum = 0.00001f;
  auto lift = [](float component) {
    if (component > -kMinimum && component < kMinimum) return component < 0.0f ? -kMinimum : kMinimum;
    return component;
  };
  m_ReferenceResolution = VeltoEngine::Vector2{lift(value.x), lift(value.y)};
}

void CanvasScaler::OnEnableBody() {
  // The canvas has to be fetched before Handle, which gives up without a live one.
  m_Canvas = GetComponentGeneric<VeltoEngine::Canvas>();
  Handle();
}

void CanvasScaler::HandleBody() {
  if (!FitterLive(m_Canvas) || !m_Canvas->get_isRootCanvas()) return;
  // This test comes before the scale mode, so a canvas in render mode 2 takes the world path
  // whatever mode is set.
  if (m_Canvas->get_renderMode() == 2) {
    HandleWorldCanvas();
    return;
  }
  switch (m_ScaleMode) {
    case UIScaleMode::PixelSizeFixed: HandleFixedPixelScale(); break;
    case UIScaleMode::ScreenSizeRelative: HandleScreenSizeScale(); break;
    case UIScaleMode::PhysicalSizeFixed: HandlePhysicalSizeScale(); break;
    default: break;
  }
}

void CanvasScaler::HandleScreenSizeScaleBody() {
  const float width = static_cast<float>(VeltoEngine::Screen::get_width());
  const float height = static_cast<float>(VeltoEngine::Screen::get_height());
  float scale = 0.0f;
  switch (m_ScreenMatchMode) {
    // Blends the two ratios as powers of two, so doubling one side and halving the other cancel
    // out. With reference 800x600, screen 1600x300 and weight 0.5, the logs are 1 and -1, the
    // blend is 0 and the scale is 1; a plain average of 2 and 0.5 would give 1.25.
    case UIScreenMatchMode::BlendWidthHeight: {
      const float logWidth = VeltoEngine::Mathf::LogBase(width / m_ReferenceResolution.x, 2.0f);
      const float logHeight = VeltoEngine::Mathf::LogBase(height / m_ReferenceResolution.y, 2.0f);
      const float weight = std::clamp(m_WidthOrHeightWeight, 0.0f, 1.0f);
      scale = VeltoEngine::Mathf::Pow(2.0f, logWidth + (logHeight - logWidth) * weight);
      break;
    }
    // With reference 800x600 and screen 1600x900 the ratios are 2 and 1.5: this mode takes 1.5, so
    // the reference area fits, and FillScreen takes 2.
    case UIScreenMatchMode::FitInside:
      scale = std::min(width / m_ReferenceResolution.x, height / m_ReferenceResolution.y);
      break;
    case UIScreenMatchMode::FillScreen:
      scale = std::max(width / m_ReferenceResolution.x, height / m_ReferenceResolution.y);
      break;
    default: break;
  }
  SetScaleFactor(scale);
  SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

void CanvasScaler::HandlePhysicalSizeScaleBody() {
  float dpi = VeltoEngine::Screen::get_dpi();
  // A reported dpi of 0 means the platform does not know it.
  if (dpi == 0.0f) dpi = m_FallbackScreenDpi;
  float unitsPerInch = 1.0f;
  switch (m_PhysicalUnit) {
    case UIPhysicalUnit::Centimeters: unitsPerInch = 2.54f; break;
    case UIPhysicalUnit::Millimeters: unitsPerInch = 25.4f; break;
    case UIPhysicalUnit::Inches: unitsPerInch = 1.0f; break;
    case UIPhysicalUnit::Points: unitsPerInch = 72.0f; break;
    case UIPhysicalUnit::Picas: unitsPerInch = 6.0f; break;
    default: break;
  }
  // In points at 144 dpi the scale is 144 / 72 = 2. With the constructor's defaults the reference
  // pixels per unit become 100 * 72 / 96 = 75.
  SetScaleFactor(dpi / unitsPerInch);
  SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * unitsPerInch / m_DefaultSpriteDpi);
}

void CanvasScaler::SetScaleFactor(float scaleFactor) {
  // The remembered value changes only after a write to a live canvas, so a scale that arrives
  // without one is not taken as applied and can be sent again later.
  if (scaleFactor == m_PrevScaleFactor || !FitterLive(m_Canvas)) return;
  m_Canvas->set_scaleFactor(scaleFactor);
  m_PrevScaleFactor = scaleFactor;
}

void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit) {
  if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit || !FitterLive(m_Canvas)) return;
  m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
  m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

}  // namespace VeltoEngine::UI
