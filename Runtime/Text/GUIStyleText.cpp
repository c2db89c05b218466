/*
 * Answers the GUI styles' text calls by turning a request into a text cache entry and reading the
 * size, cursor or mesh from it. StyleEntry is the shared way in for measuring, cursors and
 * drawing, while line height and the fitting count work from the font without an entry.
 * GetStyleFont picks the font on all these paths, so measured and drawn text agree. The functions
 * are reached through the global hook table, which InstallGUIStyleTextHooks fills and
 * RemoveGUIStyleTextHooks resets.
 */
#include "Runtime/Text/GUIStyleText.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIStyleRendering.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextCache.h"

using TextRenderingPrivate::Font;

namespace {

// Style text: tabs of 16, single line spacing, laid out in whole pixels.
constexpr float kStyleTabSize = 16.0f;
constexpr float kStyleLineSpacing = 1.0f;
constexpr int32_t kAnchorColumnAlignment = 3;
constexpr int32_t kMaxLineHeightFontSize = 500;

// Id 0 means no font. The dynamic cast turns an id that belongs to another kind of object into
// null.
Font* LiveFont(int32_t id) { return id ? dynamic_cast<Font*>(PPtr<Object>(id).Dereference()) : nullptr; }

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// RGBA in one word, red in the lowest byte.
uint32_t PackRGBA(const ColorRGBAf& c) {
  // Opaque red packs to 0xFF0000FF.
  return uint32_t(ToByte(c.r)) | uint32_t(ToByte(c.g)) << 8 | uint32_t(ToByte(c.b)) << 16 | uint32_t(ToByte(c.a)) << 24;
}

// The text cache entry of a style's request (through the text module), null without one.
TextCacheEntry* StyleEntry(const GUITextRequest& request) {
  ITextRendering* text = GetTextRenderingInterface();
  if (!text || !request.text) return nullptr;
  const std::u16string& s = *request.text;
  const TextCacheHandle handle = text->GetGenerator(
      reinterpret_cast<const uint16_t*>(s.data()), int32_t(s.size()), GetStyleFont(request.font), request.alignment,
      kAnchorColumnAlignment, request.richText, true, PackRGBA(request.color), request.fontSize, request.wrapWidth,
      kStyleTabSize, kStyleLineSpacing, request.pixelsPerPoint, request.fontStyle);
  // The handle is checked before it is resolved, and callers treat null as "no text available".
  return TextCache::IsAlive(handle) ? TextCache::Resolve(handle) : nullptr;
}

// Like the cursor functions below, returns false and leaves the output untouched when there is no
// entry.
bool TextSize(const GUITextRequest& request, Vector2f& size) {
  const TextCacheEntry* entry = StyleEntry(request);
  if (!entry) return false;
  size = Vector2f(entry->rect.width, entry->rect.height);
  return true;
}

float LineHeight(int32_t styleFont, int32_t fontSize, int32_t /*fontStyle*/) {
  const Font* font = GetStyleFont(styleFont);
  if (!font) return 0.0f;
  // Scales the font's own spacing to the requested size: spacing 18 at font size 16 becomes 36 at
  // size 32. Requests above 500 are treated as 500. A zero on either side skips the scaling, which
  // also avoids dividing by zero.
  if (fontSize != 0 && font->m_FontSize != 0)
    return float(std::min(fontSize, kMaxLineHeightFontSize)) * font->m_LineSpacing / float(font->m_FontSize);
  return font->m_LineSpacing;
}

// The entry's mesh on the text material, coloured and with the font's texture, placed at
// the entry's anchor point in the text rectangle by the view (the GUI's pixel matrix is the
// projection).
void DrawText(const GUITextRequest& request, const Rectf& textRect, Material& material) {
  TextCacheEntry* entry = StyleEntry(request);
  Mesh* mesh = entry ? entry->GetMesh() : nullptr;
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  // All checks come before the material or device is touched, so an early return changes no state.
  if (!mesh || mesh->GetPrimitiveCount() == 0 || !device || !context) return;
  static const int32_t colorID = FastPropertyName::IdForName("_Color");
  static const int32_t mainTexID = FastPropertyName::IdForName("_MainTex");
  const ColorRGBAf& c = request.color;
  // The colour and texture stay set on the material after the call; only the matrices are put
  // back.
  material.SetColor(colorID, Vector4f(c.r, c.g, c.b, c.a));
  // Goes through the same font choice as StyleEntry, so the texture belongs to the font the mesh
  // was laid out with.
  if (const Font* font = GetStyleFont(request.font)) material.SetTexture(mainTexID, font->GetTexture());

  const Matrix4x4f savedView = device->GetViewMatrix();
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  const Vector2f anchor = entry->GetAnchorPoint(textRect);
  // A pure translation: with an identity world matrix and the anchor at (100, 40), a vertex at (5,
  // 10) lands at (105, 50).
  Matrix4x4f view;
  view.SetIdentity();
  view.Get(0, 3) = anchor.x;
  view.Get(1, 3) = anchor.y;
  device->SetViewMatrix(view);
  const int32_t passes = material.GetPassCount();
  for (int32_t pass = 0; pass < passes; ++pass) {
    const ChannelBindings* bindings = material.SetPass(pass, *context, 0);
    if (!bindings) continue;
    const VertexInputAssignment inputs = EffectVertexInputsForPass(bindings);
    for (uint32_t sub = 0; sub < mesh->GetSubMeshCount(); ++sub) DrawMeshRaw(inputs, *mesh, int32_t(sub));
  }
  // GUI elements drawn later rely on the view they had before, so it must be restored once the
  // passes are done.
  device->SetViewMatrix(savedView);
  device->SetWorldMatrix(savedWorld);
}

// Cursor queries lay the text out in request.rect, whereas DrawText is handed its text rectangle
// separately.
bool CursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) {
  const TextCacheEntry* entry = StyleEntry(request);
  if (!entry) return false;
  position = entry->GetCursorPosition(request.rect, index);
  return true;
}

bool CursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) {
  const TextCacheEntry* entry = StyleEntry(request);
  if (!entry) return false;
  index = entry->GetCursorIndex(request.rect, point);
  return true;
}

// Asks the text module directly and creates no cache entry here. Without a module, font or text
// the answer is 0.
int32_t CharacterCountThatFits(const GUITextRequest& request, float width) {
  ITextRendering* text = GetTextRenderingInterface();
  Font* font = GetStyleFont(request.font);
  if (!text || !font || !request.text) return 0;
  return text->GetCharacterCountThatFits(*font, reinterpret_cast<const uint16_t*>(request.text->data()),
                                         int32_t(request.text->size()), request.fontSize, request.fontStyle, width);
}

}  // namespace

Font* GetStyleFont(int32_t styleFont) {
  // Tried in order, so a style whose font id no longer resolves still gets text in the GUI
  // default. Callers must handle null, which is left when the built-in font is missing too.
  if (Font* font = LiveFont(styleFont)) return font;
  if (Font* font = LiveFont(GetGUIStyleDefaultFont())) return font;
  Font* builtin = TextCache::GetDefaultFont();
  if (!builtin) LogString("Couldn't load default font or font material!");
  return builtin;
}

void InstallGUIStyleTextHooks() {
  GUIStyleTextHooks& hooks = GetGUIStyleTextHooks();
  hooks.getTextSize = &TextSize;
  hooks.getLineHeight = &LineHeight;
  hooks.drawText = &DrawText;
  hooks.getCursorPosition = &CursorPosition;
  hooks.getCursorIndex = &CursorIndex;
  hooks.getCharacterCountThatFits = &CharacterCountThatFits;
}

// Assigning a default-constructed table clears every hook at once, including any added to the
// struct later.
void RemoveGUIStyleTextHooks() { GetGUIStyleTextHooks() = GUIStyleTextHooks{}; }
