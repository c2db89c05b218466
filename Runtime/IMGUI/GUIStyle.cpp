#include "Runtime/IMGUI/GUIStyle.h"

#include <memory>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/InputEvent.h"

namespace {
IGUIStyleRenderer* s_Renderer = nullptr;

bool Inside(const Rectf& r, const float* p) {
  return r.x <= p[0] && p[0] < r.x + r.width && r.y <= p[1] && p[1] < r.y + r.height;
}
}  // namespace

IGUIStyleRenderer::~IGUIStyleRenderer() = default;
IGUIStyleRenderer* GetGUIStyleRenderer() { return s_Renderer; }
void SetGUIStyleRenderer(IGUIStyleRenderer* renderer) { s_Renderer = renderer; }

int32_t GUIStyleRecord::ChooseState(bool hover, bool active, bool on, bool focus) {
  int32_t index = 0;
  if (hover && active)
    index = 2;
  else if (hover)
    index = 1;
  else if (focus)
    index = 3;
  return on ? index + 4 : index;
}

void GUIStyleRecord::DrawWithControlID(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content,
                                       int32_t id, bool on) {
  const bool hot = gui.shared->hotControl == id;
  const bool mouseInside = gui.clip.IsMouseInside() && Inside(rect, gui.event->mousePosition);
  const bool hover = hot || (mouseInside && gui.shared->hoverAllowed && gui.shared->hotControl == 0);
  const bool focus = gui.keyboardControl == id && gui.focusShown != 0;
  if (!content.tooltip.empty()) {
    if (hot || (mouseInside && gui.shared->hoverAllowed))
      gui.mouseTooltip = std::make_unique<std::u16string>(content.tooltip);
    if (gui.keyboardControl == id) gui.keyTooltip = std::make_unique<std::u16string>(content.tooltip);
  }
  Draw(gui, rect, content, hover, hot && gui.enabled, on, focus);
}

void GUIStyleRecord::Draw(GUIDisplayState& gui, const Rectf& rect, const GUIContentRecord& content, bool hover,
                          bool active, bool on, bool focus) {
  if (!s_Renderer || gui.event->type != InputEvent::kRepaint) return;
  GUIStyleDrawRequest request;
  request.rect = rect;
  request.content = &content;
  request.stateIndex = ChooseState(hover && gui.enabled, active, on, focus);
  request.state = &states[request.stateIndex];
  auto tint = [](const ColorRGBAf& a, const ColorRGBAf& b) {
    return ColorRGBAf{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
  };
  request.backgroundColor = tint(gui.color, gui.backgroundColor);
  request.contentColor = tint(gui.color, gui.contentColor);
  s_Renderer->DrawStyle(request);
}
