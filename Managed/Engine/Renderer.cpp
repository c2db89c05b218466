// The internal calls of VeltoEngine.Renderer, Sprite, SpriteRenderer and
// Sprites.DataUtility over the engine's renderers and sprites.
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/SpriteData.h"

#include <algorithm>

#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Textures/Texture2D.h"

namespace {

::Renderer& RendererOf(ScriptingObjectPtr self) { return NativeReceiver<::Renderer>(self); }

// Reads slot 0 through GetMaterialAt, while get_sharedMaterial below reads the slot's stored
// reference with GetMaterial and resolves it itself. The two getters take different native paths,
// so a change to one does not reach the other.
ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(RendererOf(self).GetMaterialAt(0, 0));
}
void Renderer_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material) {
  ::Renderer& renderer = RendererOf(self);
  // Makes sure slot 0 exists before it is written. A renderer with no materials grows to one slot,
  // and a renderer with three keeps its three, so the other slots are not dropped by setting the
  // first.
  renderer.SetMaterialCount(std::max(renderer.GetMaterialCount(), 1));
  Object* native = OptionalNativeObject(material);
  // The slot holds an instance ID, not a pointer. A null material is stored as ID 0, which empties
  // the slot but keeps it in the count.
  renderer.SetMaterialRefAt(native ? native->GetInstanceID() : 0, 0);
}
ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self) {
  ::Renderer& renderer = RendererOf(self);
  // A renderer without materials has no slot 0 to read, so the answer is null before the slot is
  // touched.
  if (renderer.GetMaterialCount() == 0) return nullptr;
  return ScriptingWrapperOf(PPtrDereference(renderer.GetMaterial(0)));
}
// Replaces the whole material list of the renderer with the array's contents, slot by slot and in
// the same order.
void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials) {
  // A null array raises before the renderer is changed. An empty array is accepted and leaves the
  // renderer with a material count of 0.
  if (!materials) RaiseNullReferenceException("material array is null");
  ::Renderer& renderer = RendererOf(self);
  const int32_t count = ScriptingArray::GetLength(materials);
  // The count must be set before the loop so that each index written below has its slot. It also
  // shortens the list: two materials given to a renderer of four leave it with two.
  renderer.SetMaterialCount(count);
  for (int32_t i = 0; i < count; ++i) {
    Object* native = OptionalNativeObject(ScriptingArray::GetObjectElement(materials, i));
    // A null element still takes its slot, as ID 0, so the materials after it keep their index.
    // For the array {A, null, B}, B stays in slot 2.
    renderer.SetMaterialRefAt(native ? native->GetInstanceID() : 0, i);
  }
}
ManagedString* Renderer_Get_Custom_PropSortingLayerName(ScriptingObjectPtr self) {
  return CreateScriptingString(RendererOf(self).GetSortingLayerName());
}
void Renderer_Set_Custom_PropSortingLayerName(ScriptingObjectPtr self, ManagedString* name) {
  // The UTF-8 text is a temporary that lives until the end of this statement, so the pointer
  // handed to SetSortingLayerName is valid just for the duration of that call.
  RendererOf(self).SetSortingLayerName(ScriptingStringToUTF8(name).c_str());
}
int32_t Renderer_Get_Custom_PropSortingLayerID(ScriptingObjectPtr self) { return RendererOf(self).GetSortingLayerID(); }
int32_t Renderer_Get_Custom_PropSortingOrder(ScriptingObjectPtr self) { return RendererOf(self).GetSortingOrder(); }
void Renderer_Set_Custom_PropSortingOrder(ScriptingObjectPtr self, int32_t order) {
  // The native order is 16 bits wide, so the low 16 bits are kept and read as a signed number.
  // Values from -32768 to 32767 pass unchanged and others wrap: 40000 becomes -25536, and 65536
  // becomes 0.
  RendererOf(self).SetSortingOrder(int16_t(uint16_t(uint32_t(order) & 0xFFFFu)));
}

::Sprite& SpriteOf(ScriptingObjectPtr self) { return NativeReceiver<::Sprite>(self); }
// Guards the getters whose rectangle has a meaning just for sprites packed as rectangles. The
// message goes in as an argument of "%s", so a percent sign in it would be printed and not taken
// as a format.
void RequireRectanglePacking(const ::Sprite& sprite, const char* message) {
  if (sprite.GetRenderData().IsTightPacked()) RaiseVeltoException("%s", message);
}
void Sprite_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf& value) { value = SpriteOf(self).GetRect(); }
float Sprite_Get_Custom_PropPixelsPerUnit(ScriptingObjectPtr self) { return SpriteOf(self).GetPixelsToUnits(); }
ScriptingObjectPtr Sprite_Get_Custom_PropTexture(ScriptingObjectPtr self) {
  // The texture comes from the sprite's render data, where it is held as a reference that must be
  // dereferenced before it can be wrapped.
  return ScriptingWrapperOf(SpriteOf(self).GetRenderData().texture.Dereference());
}
void Sprite_CUSTOM_INTERNAL_get_textureRect(ScriptingObjectPtr self, Rectf& value) {
  const ::Sprite& sprite = SpriteOf(self);
  // The check comes before the write, so a tightly packed sprite raises and leaves the caller's
  // value as it was.
  RequireRectanglePacking(sprite, "Sprite is not rectangle-packed. TextureRect is invalid.");
  value = sprite.GetRenderData().textureRect;
}
// Follows the same rule as get_textureRect: the offset is handed out after the packing check has
// passed. The two checks differ in their message, which names the property that was asked for.
void Sprite_CUSTOM_Internal_GetTextureRectOffset(ScriptingObjectPtr sprite, Vector2f& output) {
  const ::Sprite& native = SpriteOf(sprite);
  RequireRectanglePacking(native, "Sprite is not rectangle-packed. TextureRectOffset is invalid.");
  output = native.GetRenderData().textureRectOffset;
}
void Sprite_CUSTOM_INTERNAL_get_border(ScriptingObjectPtr self, Vector4f& value) { value = SpriteOf(self).GetBorder(); }

void SpriteRenderer_CUSTOM_SetSprite_INTERNAL(ScriptingObjectPtr self, ScriptingObjectPtr sprite) {
  ::SpriteRenderer& renderer = NativeReceiver<::SpriteRenderer>(self);
  Object* native = OptionalNativeObject(sprite);
  // Hands the sprite over by instance ID, as the material setters do. A null sprite becomes ID 0,
  // which leaves the renderer without one.
  renderer.SetSprite(native ? native->GetInstanceID() : 0);
}
void SpriteRenderer_CUSTOM_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf& value) {
  value = NativeReceiver<::SpriteRenderer>(self).GetColor();
}
void SpriteRenderer_CUSTOM_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf& value) {
  NativeReceiver<::SpriteRenderer>(self).SetColor(value);
}

// The sprite is an ordinary argument of these DataUtility calls and not their receiver, but it is
// resolved by the same SpriteOf as in the Sprite calls.
void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(ScriptingObjectPtr sprite, Vector4f& value) {
  value = SpriteOf(sprite).GetInnerUV();
}
void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(ScriptingObjectPtr sprite, Vector4f& value) {
  value = SpriteOf(sprite).GetOuterUV();
}
void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(ScriptingObjectPtr sprite, Vector4f& value) {
  value = SpriteOf(sprite).GetPadding();
}
void DataUtility_CUSTOM_Internal_GetMinSize(ScriptingObjectPtr sprite, Vector2f& output) {
  // Opposite borders are added up: x with z for the width and y with w for the height. A border of
  // (4, 6, 8, 10) gives a minimum size of (12, 16), and a sprite without borders gives (0, 0).
  const Vector4f& border = SpriteOf(sprite).GetBorder();
  output = Vector2f(border.x + border.z, border.y + border.w);
}

}  // namespace

// Pairs the managed name of a call with the function that serves it. The string has to follow the
// managed declaration exactly, and the function's parameters have to follow the managed signature.
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::get_material", Renderer_Get_Custom_PropMaterial);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::set_material", Renderer_Set_Custom_PropMaterial);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::get_sharedMaterial", Renderer_Get_Custom_PropSharedMaterial);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::set_sharedMaterials", Renderer_Set_Custom_PropSharedMaterials);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::get_sortingLayerName", Renderer_Get_Custom_PropSortingLayerName);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::set_sortingLayerName", Renderer_Set_Custom_PropSortingLayerName);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::get_sortingLayerID", Renderer_Get_Custom_PropSortingLayerID);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::get_sortingOrder", Renderer_Get_Custom_PropSortingOrder);
VELTO_INTERNAL_CALL("VeltoEngine.Renderer::set_sortingOrder", Renderer_Set_Custom_PropSortingOrder);
// Calls whose value is a struct, such as this rectangle, write it through a reference parameter,
// while plain numbers and objects are returned directly.
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::INTERNAL_get_rect", Sprite_CUSTOM_INTERNAL_get_rect);
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::get_pixelsPerUnit", Sprite_Get_Custom_PropPixelsPerUnit);
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::get_texture", Sprite_Get_Custom_PropTexture);
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::INTERNAL_get_textureRect", Sprite_CUSTOM_INTERNAL_get_textureRect);
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::Internal_GetTextureRectOffset", Sprite_CUSTOM_Internal_GetTextureRectOffset);
VELTO_INTERNAL_CALL("VeltoEngine.Sprite::INTERNAL_get_border", Sprite_CUSTOM_INTERNAL_get_border);
VELTO_INTERNAL_CALL("VeltoEngine.SpriteRenderer::SetSprite_INTERNAL", SpriteRenderer_CUSTOM_SetSprite_INTERNAL);
VELTO_INTERNAL_CALL("VeltoEngine.SpriteRenderer::INTERNAL_get_color", SpriteRenderer_CUSTOM_INTERNAL_get_color);
VELTO_INTERNAL_CALL("VeltoEngine.SpriteRenderer::INTERNAL_set_color", SpriteRenderer_CUSTOM_INTERNAL_set_color);
VELTO_INTERNAL_CALL("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
                    DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV);
VELTO_INTERNAL_CALL("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
                    DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV);
VELTO_INTERNAL_CALL("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
                    DataUtility_CUSTOM_INTERNAL_CALL_GetPadding);
VELTO_INTERNAL_CALL("VeltoEngine.Sprites.DataUtility::Internal_GetMinSize", DataUtility_CUSTOM_Internal_GetMinSize);
