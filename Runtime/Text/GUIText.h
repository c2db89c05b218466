#pragma once
// The screen-space text element (class 132): its transform's position, read as viewport
// coordinates, places text from the text cache over the camera image. Pixel-correct text is
// drawn in pixels with a pixel offset; otherwise its size follows the transform's world scale
// and the font's pixel scale. A null font draws with the built-in "Arial.ttf".

#include <cstdint>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/PPtr.h"

class Material;
struct TextCacheEntry;

namespace TextRenderingPrivate {

class Font;

class GUIText : public GUIElement {
  VELTO_DECLARE_OBJECT_CLASS(GUIText, GUIElement)

 public:
  GUIText(MemoryLabel label, ObjectCreationMode mode);
  ~GUIText() override;

  void ResetToDefaults() override;
  void Render(const Rectf& cameraPixelRect) override;
  /// Screen pixels, y up; empty for an empty text or when no font can be found.
  Rectf GetScreenRect(const Rectf& cameraPixelRect) override;

  /// The font and material to draw with (the font's default material, else the built-in
  /// font's); false when nothing can be drawn.
  bool GetFontAndMaterial(Font*& font, Material*& material);
  /// The cached laid-out text for the current settings; null without a font.
  TextCacheEntry* LookUpText(Font& font);
  /// Where the text's origin goes relative to the element's position (y down): the anchor's
  /// point of the text block, plus the alignment's shift when asked.
  Vector2f GetOriginOffset(const TextCacheEntry& entry, bool withAlignment) const;
  /// The view matrix the text's mesh is drawn with for the camera's pixel rectangle: pixels
  /// (y flipped) when pixel correct, else viewport units scaled by the font's pixel scale.
  Matrix4x4f GetViewMatrix(const Rectf& cameraPixelRect, const TextCacheEntry& entry, const Font& font) const;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  CoreString m_Text;
  int16_t m_Alignment = 0;
  int16_t m_Anchor = 0;
  float m_LineSpacing = 1.0f;
  float m_TabSize = 4.0f;
  bool m_PixelCorrect = true;
  bool m_RichText = true;
  Vector2f m_PixelOffset{0.0f, 0.0f};
  int32_t m_FontSize = 0;
  int32_t m_FontStyle = 0;
  ColorRGBA32 m_Color = kOpaqueWhite32;
  PPtr<Font> m_Font;
  PPtr<Material> m_Material;
};

}  // namespace TextRenderingPrivate

/// Records the text element's implementation (before the class list registers).
void RegisterGUITextClass();
