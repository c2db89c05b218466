/*
 * Connects GUI styles to the engine: instance ids become textures, images and solid rectangles go
 * to the GUI texture drawing with a chosen material, and text calls are forwarded to a table of
 * hooks. The clip texture, the materials and the default skin are made or loaded on first request
 * and remembered by instance id, so one that no longer resolves is obtained again.
 * ForgetGUIResources clears those ids together. A hook that is not set answers false or 0, or
 * draws nothing, so styles keep working without text.
 */
#include "Runtime/IMGUI/GUIStyleRendering.h"

#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

// Handed out by reference through GetGUIStyleTextHooks, so hooks are installed by writing into
// this table. Each one may be null and is tested before its call.
GUIStyleTextHooks s_TextHooks;
int32_t s_DefaultFont = 0;
int32_t s_ClipTexture = 0;
int32_t s_Materials[3] = {0, 0, 0};
int32_t s_DefaultSkin = 0;
// The default skin could not be loaded: the GUI asks every frame, the failure is kept.
bool s_DefaultSkinFailed = false;

template <class T>
T* Cached(int32_t id) {
  // The cast also gives null when the id resolves to an object of another type, which callers
  // treat like a missing one.
  return id ? dynamic_cast<T*>(InstanceIDToObjectIfLive(id)) : nullptr;
}

// A missing table or shader is not remembered, so a request made too early simply succeeds on a
// later call.
Material* BuiltinGUIMaterial(int32_t slot, const char* shaderName) {
  if (Material* existing = Cached<Material>(s_Materials[slot])) return existing;
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  auto* shader = table ? dynamic_cast<Shader*>(table->GetResource(kShaderClassID, shaderName)) : nullptr;
  if (!shader) return nullptr;
  // Makes sure the clip texture exists and is published before a material is created. Its result
  // is ignored: the material is made even if the texture could not be.
  GetGUIClipTexture();
  Material* material = Material::CreateFromShader(shader, kEngineSupportObjectHideFlags);
  s_Materials[slot] = material ? material->GetInstanceID() : 0;
  return material;
}

// A background stored in a file (a skin's) loads on first use.
Texture* FindTexture(int32_t instanceID) {
  return instanceID ? dynamic_cast<Texture*>(PPtrDereference(instanceID)) : nullptr;
}

// GUI colours reach the GUI shaders at half intensity (the shaders double them).
uint32_t PackGUIColor(const ColorRGBAf& c) {
  // Alpha is halved along with the colours, so opaque white is packed from 0.5 in all four
  // channels.
  return ColorRGBAf(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, c.a * 0.5f).ToColorRGBA32().AsUInt32();
}

}  // namespace

GUIStyleTextHooks& GetGUIStyleTextHooks() { return s_TextHooks; }

void SetGUIStyleDefaultFont(int32_t font) { s_DefaultFont = font; }
int32_t GetGUIStyleDefaultFont() { return s_DefaultFont; }

// Publishes the texture to the shared pass context on every call, not only on creation, so a
// context that appears later still receives it.
Texture2D* GetGUIClipTexture() {
  auto* texture = Cached<Texture2D>(s_ClipTexture);
  if (!texture) {
    texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // On failure the id stays 0 and the next call tries again.
    if (!texture || !texture->InitTexture(16, 16, kTexFormatAlpha8, 0, 1, 1, 0)) return nullptr;
    texture->SetName("VeltoGUIClip");
    texture->SetHideFlags(kEngineSupportObjectHideFlags);
    uint8_t texels[16 * 16];
    FillGUIClipTexels(texels);
    ColorRGBA32 colors[16 * 16];
    // The mask goes into alpha, the one channel this format stores; the colour is plain white.
    for (int i = 0; i < 16 * 16; ++i) colors[i] = ColorRGBA32(255, 255, 255, texels[i]);
    texture->SetPixels32(0, colors, 16 * 16);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    texture->ApplyFromScript(false, false);
    // Recorded only once the texture is filled and applied, so a half-built one is never found by
    // a later call.
    s_ClipTexture = texture->GetInstanceID();
  }
  // The passes read global values from the shared pass context.
  if (PassContext* context = GetSharedPassContext())
    SetTextureWithDefaultScaleOffset(*texture, GetShaderPropertyId("_GUIClipTexture"), context->properties);
  return texture;
}

Object* GetDefaultGUISkin() {
  constexpr int32_t kGameBehaviourClass = 114;
  if (Object* skin = s_DefaultSkin ? InstanceIDToObjectIfLive(s_DefaultSkin) : nullptr) return skin;
  // The remembered failure lasts until ForgetGUIResources clears it.
  if (s_DefaultSkinFailed) return nullptr;
  constexpr int32_t kGameScriptClass = 115;
  BuiltinResourceTable* table = GetBuiltinResourceTable();
  // The skin's script first: a behaviour being read cannot load the script it names.
  if (table) table->GetResource(kGameScriptClass, "GUISkin");
  Object* skin = table ? table->GetResource(kGameBehaviourClass, "GameSkin/GameSkin.guiskin") : nullptr;
  s_DefaultSkin = skin ? skin->GetInstanceID() : 0;
  // Before the table is filled a lookup fails for now only.
  s_DefaultSkinFailed = !skin && IsBuiltinResourceTableInitialized();
  return skin;
}

// Each getter has its own slot in s_Materials; sharing a slot would return the material of
// whichever shader was asked for first.
Material* GetGUIClipMaterial() { return BuiltinGUIMaterial(0, "Internal-GUITextureClip.shader"); }
Material* GetGUIBlitMaterial() { return BuiltinGUIMaterial(1, "Internal-GUITextureBlit.shader"); }
Material* GetGUITextMaterial() { return BuiltinGUIMaterial(2, "Internal-GUITextureClipText.shader"); }

// Drops the ids without destroying the objects; the next request makes or looks them up again. The
// text hooks and the default font are kept.
void ForgetGUIResources() {
  s_ClipTexture = 0;
  s_DefaultSkin = 0;
  s_DefaultSkinFailed = false;
  for (int32_t& id : s_Materials) id = 0;
}

// Width and height are written only on success.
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
                            border.bottom, PackGUIColor(color), StyleMaterial());
}

// A material set on the renderer wins, then the clipping one. The plain GUI texture material is
// the last resort, so images still appear when the clip shader cannot be found.
Material* EngineGUIStyleRenderer::StyleMaterial() const {
  if (material) return material;
  if (Material* clip = GetGUIClipMaterial()) return clip;
  return GetGUITextureMaterial();
}

void EngineGUIStyleRenderer::DrawText(const GUITextRequest& request, const Rectf& textRect) {
  if (!s_TextHooks.drawText) return;
  // Text has no such last resort: without a text material nothing is drawn.
  if (Material* drawn = textMaterial ? textMaterial : GetGUITextMaterial())
    s_TextHooks.drawText(request, textRect, *drawn);
}

bool EngineGUIStyleRenderer::GetCursorPosition(const GUITextRequest& request, int32_t index, Vector2f& position) {
  return s_TextHooks.getCursorPosition && s_TextHooks.getCursorPosition(request, index, position);
}

bool EngineGUIStyleRenderer::GetCursorIndex(const GUITextRequest& request, const Vector2f& point, int32_t& index) {
  return s_TextHooks.getCursorIndex && s_TextHooks.getCursorIndex(request, point, index);
}

int32_t EngineGUIStyleRenderer::GetCharacterCountThatFits(const GUITextRequest& request, float width) {
  return s_TextHooks.getCharacterCountThatFits ? s_TextHooks.getCharacterCountThatFits(request, width) : 0;
}

void EngineGUIStyleRenderer::DrawRect(const Rectf& rect, const ColorRGBAf& color) {
  // Goes through StyleMaterial like the images, so cursors and selections get the same material as
  // the backgrounds around them.
  if (Texture2D* white = BuiltinTextures::GetWhiteTexture())
    DrawGUITextureSimple(rect.x, rect.y, rect.width, rect.height, white, PackGUIColor(color), StyleMaterial());
}
