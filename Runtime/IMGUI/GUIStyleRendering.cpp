#include "Runtime/IMGUI/GUIStyleRendering.h"

#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Textures/Texture.h"

namespace {

GUIStyleTextHooks s_TextHooks;

Texture* FindTexture(int32_t instanceID) {
  return instanceID ? dynamic_cast<Texture*>(InstanceIDToObjectIfLive(instanceID)) : nullptr;
}

// GUI colours reach the GUI shaders at half intensity (the shaders double them).
uint32_t PackGUIColor(const ColorRGBAf& c) {
  return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f).ToColorRGBA32().AsUInt32();
}

}  // namespace

GUIStyleTextHooks& GetGUIStyleTextHooks() { return s_TextHooks; }

bool EngineGUIStyleRenderer::ResolveTexture(int32_t texture, int32_t& width, int32_t& height) {
  Texture* t = FindTexture(texture);
  if (!t) return false;
  width = t->GetDataWidth();
  height = t->GetDataHeight();
  return true;
}

bool EngineGUIStyleRenderer::GetTextSize(const GUITextRequest& request, Vector2f& size) {
  return s_TextHooks.getTextSize && s_TextHooks.getTextSize(request, size);
}

float EngineGUIStyleRenderer::GetLineHeight(int32_t font, int32_t fontSize, int32_t fontStyle) {
  return s_TextHooks.getLineHeight ? s_TextHooks.getLineHeight(font, fontSize, fontStyle) : 0.0f;
}

void EngineGUIStyleRenderer::DrawImage(const Rectf& rect, int32_t texture, const ColorRGBAf& color,
                                       const GUIRectOffset& border) {
  Texture* t = FindTexture(texture);
  if (!t) return;
  DrawGUITextureWithBorders(rect.x, rect.y, rect.width, rect.height, t, border.left, border.right, border.top,
                            border.bottom, PackGUIColor(color), material ? material : GetGUITextureMaterial());
}

void EngineGUIStyleRenderer::DrawText(const GUITextRequest& request, const Rectf& textRect) {
  if (s_TextHooks.drawText) s_TextHooks.drawText(request, textRect);
}
