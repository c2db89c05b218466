#pragma once
// The styles' drawing on the graphics device: textures by instance id, backgrounds and images
// drawn as (nine-sliced) GUI textures with the GUI texture material, and the text side through
// GUIStyleTextHooks, which the text module fills while it exists (without it, text measures
// as absent and draws nothing).

#include "Runtime/IMGUI/GUIStyle.h"

class Material;

struct GUIStyleTextHooks {
  bool (*getTextSize)(const GUITextRequest& request, Vector2f& size) = nullptr;
  float (*getLineHeight)(int32_t font, int32_t fontSize, int32_t fontStyle) = nullptr;
  /// Draws with the material (the GUI text material unless the renderer names another).
  void (*drawText)(const GUITextRequest& request, const Rectf& textRect, Material& material) = nullptr;
  bool (*getCursorPosition)(const GUITextRequest& request, int32_t index, Vector2f& position) = nullptr;
  bool (*getCursorIndex)(const GUITextRequest& request, const Vector2f& point, int32_t& index) = nullptr;
  int32_t (*getCharacterCountThatFits)(const GUITextRequest& request, float width) = nullptr;
};
GUIStyleTextHooks& GetGUIStyleTextHooks();

/// The GUI default font's instance id (0 = none): styles without a font of their own use it
/// before the built-in font.
void SetGUIStyleDefaultFont(int32_t font);
int32_t GetGUIStyleDefaultFont();

class Object;
class Texture2D;

/// The 16 x 16 clip texture "VeltoGUIClip" (made on first use, kept for the run), published as
/// the global shader texture "_GUIClipTexture".
Texture2D* GetGUIClipTexture();
/// The GUI materials of the built-in shaders, made on first use (null without the shader):
/// style textures, blits and text, each clipped per pixel by the clip texture.
Material* GetGUIClipMaterial();
Material* GetGUIBlitMaterial();
Material* GetGUITextMaterial();
/// The default skin, the built-in script asset "GameSkin/GameSkin.guiskin" (class 114), looked
/// up once and again when its object is gone; null when the built-in resources lack it.
Object* GetDefaultGUISkin();
/// Forgets the cached resources (their objects go with the other objects at shutdown).
void ForgetGUIResources();

class EngineGUIStyleRenderer final : public IGUIStyleRenderer {
 public:
  bool ResolveTexture(int32_t texture, int32_t& width, int32_t& height) override;
  bool GetTextSize(const GUITextRequest& request, Vector2f& size) override;
  float GetLineHeight(int32_t font, int32_t fontSize, int32_t fontStyle) override;
  void DrawImage(const Rectf& rect, int32_t texture, const ColorRGBAf& color, const GUIRectOffset& border) override;
  void DrawText(const GUITextRequest& request, const Rectf& textRect) override;
  bool GetCursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) override;
  bool GetCursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) override;
  int32_t GetCharacterCountThatFits(const GUITextRequest& request, float width) override;
  void DrawRect(const Rectf& rect, const ColorRGBAf& color) override;

  /// The material textures draw with; null: the clip material (else the GUI texture material).
  Material* material = nullptr;
  /// The material text draws with; null: the GUI text material.
  Material* textMaterial = nullptr;

 private:
  Material* StyleMaterial() const;
};
