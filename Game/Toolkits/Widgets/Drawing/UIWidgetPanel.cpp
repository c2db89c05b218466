// The widget's link to its panel and draw call, and its side of the panel's per-frame pass:
// transform check, visibility, geometry refill and transform, and writing into draw calls.
#include "Game/Toolkits/Widgets/Drawing/UIWidget.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The same limit serves visibility and filling: MarkChangedInPanel hides a widget at or below it,
// and UpdateGeometry does not fill one.
constexpr float kWidgetPassVisibleAlpha = 0.001f;
float WidgetPassSquaredDistance(VE::Vector3 a, VE::Vector3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}
// The message starts with the class name of the object itself, so a derived widget shows up under
// its own name. It does not return, which is why the setters below have nothing after the call.
[[noreturn]] void RaiseNoSetter(UIWidget* w, const char* text) {
  const std::string message = RuntimeApi::GetClassFullName(w->m_Class) + text;
  RuntimeApi::RaiseException(RuntimeApi::NewExceptionByName(RuntimeApi::GetCorlibImage(), "System",
                                                            "NotImplementedException", message.c_str()));
}
}  // namespace

void UIWidget::set_materialBody(VE::Material* value) {
  (void)value;
  RaiseNoSetter(this, Texts::kNoMaterialSetter);
}

VE::Texture* UIWidget::get_mainTextureBody() {
  VE::Material* m = get_material();
  return VE::Present(m) ? m->GetMainTexture() : nullptr;
}

void UIWidget::set_mainTextureBody(VE::Texture* value) {
  (void)value;
  RaiseNoSetter(this, Texts::kNoMainTextureSetter);
}

VE::Shader* UIWidget::get_shaderBody() {
  VE::Material* m = get_material();
  return VE::Present(m) ? m->get_shader() : nullptr;
}

void UIWidget::set_shaderBody(VE::Shader* value) {
  (void)value;
  RaiseNoSetter(this, Texts::kNoShaderSetter);
}

void UIWidget::SetRenderCallback(UIDrawCall::RenderCallback* value) {
  if (value == renderCallback) return;
  // The old callback leaves the draw call's combined delegate while renderCallback still names it.
  // Once the field is overwritten there would be nothing left to remove it by.
  if (drawCall && drawCall->renderCallback && renderCallback)
    drawCall->renderCallback = RuntimeApi::RemoveDelegate(drawCall->renderCallback, renderCallback);
  renderCallback = value;
  if (drawCall) drawCall->renderCallback = RuntimeApi::CombineDelegates(drawCall->renderCallback, value);
}

void UIWidget::SetDrawArea(VE::Vector4 value) {
  if (!VE::Vector4::OperatorNotEqual(drawArea, value)) return;
  drawArea = value;
  MarkAsChanged();
}

void UIWidget::SetDepth(int32_t value) {
  if (value == depth) return;
  // The widget leaves its panel under the old depth and registers again under the new one, so its
  // depth does not change while the panel holds it.
  if (VE::Present(panel)) panel->UnregisterWidget(this);
  depth = value;
  if (VE::Present(panel)) panel->RegisterWidget(this);
}

int32_t UIWidget::GetRaycastDepth() {
  if (!VE::Present(panel)) FindOrCreatePanel();
  // Each panel depth spans 1000 places: depth 5 in a panel of depth 2 gives 2005. A widget depth
  // of 1000 or more reaches into the next panel's span.
  return VE::Present(panel) ? depth + panel->depth * 1000 : depth;
}

// Sorts by depth, then puts widgets of one material side by side by ordering on the material's
// instance id. At equal depth, widgets without a material come last.
int32_t UIWidget::PanelCompare(UIWidget* a, UIWidget* b) {
  if (a->depth < b->depth) return -1;
  if (a->depth > b->depth) return 1;
  VE::Material* ma = a->GetMaterial();
  VE::Material* mb = b->GetMaterial();
  if (VE::Object::OperatorEqual(ma, mb)) return 0;
  if (!VE::Present(ma)) return 1;
  if (!VE::Present(mb)) return -1;
  return ma->InstanceId() < mb->InstanceId() ? -1 : 1;
}

int32_t UIWidget::FullCompare(UIWidget* a, UIWidget* b) {
  const int32_t byPanel = UIPanel::ComparePanels(a->panel, b->panel);
  return byPanel != 0 ? byPanel : PanelCompare(a, b);
}

void UIWidget::FindOrCreatePanel() {
  // Also returns when a panel is already held, so a caller that wants a new panel has to call
  // RemoveFromPanel first.
  if (VE::Present(panel) || !started || !TarqTools::GetActiveBehaviour(this)) return;
  panel = UIPanel::FindForTransformWithLayer(GetCachedTransform(), true, GetCachedGameObject()->get_layer());
  if (!VE::Present(panel)) {
    panel = nullptr;
    return;
  }
  parentFound = false;
  panel->RegisterWidget(this);
  CheckLayer();
  MarkChanged(true);
}

void UIWidget::OnAttachBody() {
  UIAnchoredRect::OnAttachBody();
  // The old link has to go before Update runs. Setting moved makes the next UpdateTransform take
  // fresh corners without asking the transform whether it changed.
  RemoveFromPanel();
  moved = true;
  Update();
}

void UIWidget::RemoveFromPanel() {
  if (VE::Present(panel)) panel->UnregisterWidget(this);
  panel = nullptr;
  drawCall = nullptr;
}

// The panel decides the layer: a widget object on another one is moved over with a warning. The
// other way round never happens here.
void UIWidget::CheckLayer() {
  if (!VE::Present(panel)) return;
  const int32_t layer = panel->get_gameObject()->get_layer();
  if (layer == get_gameObject()->get_layer()) return;
  VE::Debug::LogWarningWithContext(MakeManagedString(Texts::kWidgetLayerWarning), this);
  get_gameObject()->set_layer(layer);
}

void UIWidget::SetDirty() {
  // With a draw call it is enough to mark that call. Without one, a panel is looked for only when
  // the widget is visible and has vertices to show.
  if (drawCall)
    drawCall->isDirty = true;
  else if (IsVisible() && HasVertices())
    FindOrCreatePanel();
}

void UIWidget::RefreshParentBody() {
  UIAnchoredRect::RefreshParentBody();
  if (!VE::Present(panel)) return;
  UIPanel* found = UIPanel::FindForTransformWithLayer(GetCachedTransform(), true, GetCachedGameObject()->get_layer());
  // Staying under the same panel keeps the registration and the draw call. Otherwise both are
  // dropped before the new search.
  if (found == panel) return;
  RemoveFromPanel();
  FindOrCreatePanel();
}

void UIWidget::MarkChangedInPanel(bool includeChildren) {
  const int32_t frame = VE::Time::get_frameCount();
  // The panel's own visibility test is asked only when the widget culls off screen or some panel
  // above clips. Otherwise the widget counts as inside.
  const bool byPanel =
      (cullOffScreen || UIPanel::CountClippingAncestors(panel) != 0) ? panel->IsWidgetVisible(this) : true;
  const bool byAlpha = GetCumulativeAlpha(frame) > kWidgetPassVisibleAlpha;
  UpdateVisibility(byAlpha, byPanel);
  RecomputeFinalAlpha(frame);
  if (includeChildren) UIAnchoredRect::MarkChangedBody(true);
}

// Goes from local to world to panel space. It needs a panel, and a worldToPanel matrix that is
// already up to date for this frame.
VE::Vector3 UIWidget::CornerInPanel(float x, float y) {
  const VE::Vector3 world = GetCachedTransform()->TransformPoint(VE::Vector3{x, y, 0.0f});
  return UIGeometryBuffer::TransformPoint(panel->worldToPanel, world);
}

bool UIWidget::UpdateTransform(int32_t frame) {
  (void)frame;
  playing = VE::Application::get_isPlaying();
  VE::Transform* t = GetCachedTransform();
  const VE::Vector2 o = GetPivotOffset();
  // The corners are relative to the pivot: width 100 with a pivot offset of 0.5 gives x0 = -50 and
  // x1 = 50.
  const float x0 = -o.x * float(width), y0 = -o.y * float(height);
  const float x1 = float(width) - o.x * float(width), y1 = float(height) - o.y * float(height);
  if (moved) {
    // A frame number of -1 matches no frame, so UpdateGeometry rebuilds localToPanel.
    matrixFrame = -1;
    t->set_hasChanged(false);
    lastPanelCorner0 = CornerInPanel(x0, y0);
    lastPanelCorner1 = CornerInPanel(x1, y1);
  } else if (!panel->staticWidgets && t->get_hasChanged()) {
    matrixFrame = -1;
    t->set_hasChanged(false);
    const VE::Vector3 c0 = CornerInPanel(x0, y0), c1 = CornerInPanel(x1, y1);
    // The limit is on squared distance, so 1e-6 means a shift of 0.001 in panel units. A transform
    // flagged as changed whose two corners stay put, as when widget and panel move together, does
    // not count as moved.
    if (WidgetPassSquaredDistance(c0, lastPanelCorner0) > 1e-6f ||
        WidgetPassSquaredDistance(c1, lastPanelCorner1) > 1e-6f) {
      lastPanelCorner0 = c0;
      lastPanelCorner1 = c1;
      moved = true;
    }
  }
  if (moved && onMoved) onMoved->Invoke();
  return moved || changed;
}

// Returns true when the panel has different geometry to write, which includes going from some
// vertices to none. It clears moved and changed, so a second call without new changes returns
// false.
bool UIWidget::UpdateGeometry(int32_t frame) {
  const float a = ComputeFinalAlpha(frame);
  // A new final alpha counts as changed content, because the colours are produced by OnFill and a
  // new transform alone would not update them.
  if (alphaVisible && lastAlpha != a) changed = true;
  lastAlpha = a;
  bool result = false;
  auto transformBuffer = [&]() {
    // The matrix is built once per frame at most, unless UpdateTransform reset matrixFrame.
    if (matrixFrame != frame) {
      localToPanel = VE::Matrix4x4::Multiply(panel->worldToPanel, GetCachedTransform()->get_localToWorldMatrix());
      matrixFrame = frame;
    }
    geometry->TransformToPanel(localToPanel, panel->writeNormals);
  };
  if (changed) {
    if (a > kWidgetPassVisibleAlpha && alphaVisible && VE::Present(get_shader())) {
      const bool hadVertices = geometry->HasVertices();
      // With refillGeometry off the present vertices are kept and just transformed again.
      if (refillGeometry) {
        geometry->Clear();
        OnFill(geometry->verts, geometry->uvs, geometry->cols);
      }
      if (geometry->HasVertices()) {
        transformBuffer();
        moved = false;
        result = true;
      } else {
        // An empty fill matters to the panel only if there were vertices before it.
        result = hadVertices;
      }
    } else if (geometry->HasVertices()) {
      if (refillGeometry) geometry->Clear();
      moved = false;
      result = true;
    } else {
      moved = false;
    }
  } else if (moved && geometry->HasVertices()) {
    // Movement alone reuses the filled vertices and skips OnFill.
    transformBuffer();
    moved = false;
    result = true;
  } else {
    moved = false;
  }
  changed = false;
  return result;
}

}  // namespace Tarq
