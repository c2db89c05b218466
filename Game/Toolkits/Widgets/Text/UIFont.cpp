/*
 * Resolves what a font draws with (atlas sprite, material, UV rect, dynamic font) and matches the
 * text sequences that stand for sprites. Apart from the replacement setter, the property accessors
 * here first walk to the end of the replacement chain and work on that font's fields, so a font
 * with a replacement acts as a front for it. Sprite and shader answers are cached on the resolved
 * font. A setter that really changes a value finishes with MarkChanged, which drops the cached
 * sprite and makes related active labels take their font again. The symbol methods work on the
 * font they are called on, without that walk.
 */
#include "Game/Toolkits/Widgets/Text/UIFont.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
// The main texture of a material, or null.
VE::Texture* MainTextureOf(VE::Material* material) {
  return VE::Present(material) ? material->GetMainTexture() : nullptr;
}

// The atlas texture (its material's main texture), through its replacement chain.
VE::Texture* AtlasTexture(UIAtlas* atlas) {
  return VE::Present(atlas) ? MainTextureOf(atlas->FollowReplacement()->material) : nullptr;
}

// Case-sensitive substring test on the shader's name; an absent material or shader counts as not
// having the marker.
bool ShaderNameHas(VE::Material* material, const char* marker) {
  if (!VE::Present(material)) return false;
  VE::Shader* shader = material->get_shader();
  return VE::Present(shader) && RuntimeApi::StringToUTF8(shader->get_name()).find(marker) != std::string::npos;
}
}  // namespace

// With A replaced by B and B by C, A.Follow() gives C; a font without a replacement gives itself.
// In a loop A, B, A the walk stops at B, because B's next font is the starting one.
UIFont* UIFont::Follow() {
  UIFont* font = this;
  // A longer loop than the two-font one the setter breaks ends where it would repeat.
  for (int32_t guard = 0; VE::Present(font->ownReplacement) && font->ownReplacement != this && guard < 64; ++guard)
    font = font->ownReplacement;
  return font;
}

void UIFont::set_atlas(UIAtlas* value) {
  UIFont* f = Follow();
  if (f->ownAtlas == value) return;
  // The cached shader answer belongs to the previous source of the material, so it goes back to
  // -1, meaning not yet worked out.
  f->premultipliedCache = -1;
  f->ownAtlas = value;
  if (VE::Present(value)) {
    f->ownMaterial = value->FollowReplacement()->material;
    if (f->get_sprite()) f->UpdateUVRect();
  }
  f->MarkChanged();
}

// Looks the sprite up once and keeps it until MarkChanged clears it. The stored sprite name is
// tried first, then the font object's own name.
UISpriteEntry* UIFont::get_sprite() {
  UIFont* f = Follow();
  if (f->cachedSprite) return f->cachedSprite;
  if (!VE::Present(f->ownAtlas) || !f->ownFont || !f->ownFont->spriteName || f->ownFont->spriteName->GetLength() == 0)
    return nullptr;
  UISpriteEntry* found = f->ownAtlas->GetSprite(f->ownFont->spriteName);
  if (!found) found = f->ownAtlas->GetSprite(f->get_name());
  f->cachedSprite = found;
  // A hit refreshes the UV rect at once, since that rect is derived from the sprite. A miss clears
  // the stored name, so later calls return early instead of searching the atlas again.
  if (found)
    f->UpdateUVRect();
  else
    f->ownFont->spriteName = nullptr;
  if (f->ownSymbols)
    for (int32_t i = 0, n = f->ownSymbols->get_Count(); i < n; ++i) f->ownSymbols->get_Item(i)->MarkChanged();
  return found;
}

// Without an atlas or a found sprite the whole texture is reported. Asking for the sprite first
// also brings ownUVRect up to date when the cache was empty.
VE::Rect UIFont::get_uvRect() {
  UIFont* f = Follow();
  return VE::Present(f->ownAtlas) && f->get_sprite() ? f->ownUVRect : VE::Rect{0.0f, 0.0f, 1.0f, 1.0f};
}

void UIFont::set_uvRect(VE::Rect value) {
  UIFont* f = Follow();
  // A found sprite dictates the rect, so a value set by hand is ignored then.
  if (f->get_sprite()) return;
  if (!VE::Rect::OperatorNotEqual(f->ownUVRect, value)) return;
  f->ownUVRect = value;
  f->MarkChanged();
}

// Order of choice: the atlas's material, then the font's own material, then the dynamic font's.
VE::Material* UIFont::get_material() {
  UIFont* f = Follow();
  if (VE::Present(f->ownAtlas)) return f->ownAtlas->FollowReplacement()->material;
  if (VE::Present(f->ownMaterial)) {
    if (VE::Present(f->ownDynamicFont)) {
      VE::Material* fontMaterial = f->ownDynamicFont->get_material();
      // An own material still has to show the dynamic font's glyphs, so that font's main texture
      // is copied into it on each read. When both are the same material there is nothing to copy.
      if (VE::Present(fontMaterial) && fontMaterial != f->ownMaterial)
        f->ownMaterial->SetMainTexture(fontMaterial->GetMainTexture());
    }
    return f->ownMaterial;
  }
  return VE::Present(f->ownDynamicFont) ? f->ownDynamicFont->get_material() : nullptr;
}

void UIFont::set_material(VE::Material* value) {
  UIFont* f = Follow();
  if (f->ownMaterial == value) return;
  f->premultipliedCache = -1;
  f->packedCache = -1;
  f->ownMaterial = value;
  f->MarkChanged();
}

bool UIFont::get_premultipliedAlphaShader() {
  UIFont* f = Follow();
  // With an atlas the answer is read afresh each time and the cache is left alone; the cache
  // serves only fonts without one.
  if (VE::Present(f->ownAtlas))
    return ShaderNameHas(f->ownAtlas->FollowReplacement()->material, Texts::kPremultipliedMarker);
  if (f->premultipliedCache == -1)
    f->premultipliedCache = ShaderNameHas(f->get_material(), Texts::kPremultipliedMarker) ? 1 : 0;
  return f->premultipliedCache == 1;
}

bool UIFont::IsPackedFontShader() {
  UIFont* f = Follow();
  if (VE::Present(f->ownAtlas)) return false;
  if (f->packedCache == -1) f->packedCache = ShaderNameHas(f->get_material(), TextTexts::kPackedFontMarker) ? 1 : 0;
  return f->packedCache == 1;
}

VE::Texture2D* UIFont::get_texture() { return ManagedCast<VE::Texture2D>(MainTextureOf(Follow()->get_material())); }

// Ignored when there is no bitmap font data to hold the name. MarkChanged clears the cached
// sprite, so the next get_sprite searches by the new name.
void UIFont::set_spriteName(ManagedString* value) {
  UIFont* f = Follow();
  if (!f->ownFont || ManagedStrings::Equals(f->ownFont->spriteName, value)) return;
  f->ownFont->spriteName = value;
  f->MarkChanged();
}

int32_t UIFont::get_defaultSize() {
  UIFont* f = Follow();
  if (VE::Present(f->ownDynamicFont) || !f->ownFont) return f->ownDynamicSize;
  return f->ownFont->charSize;
}

// Acts on this very font, not on the end of its chain, since it edits the chain itself. Passing
// the font itself means no replacement.
void UIFont::set_replacement(UIFont* value) {
  if (value == this) value = nullptr;
  if (ownReplacement == value) return;
  // If the new replacement already points back here, its link is cut, so the two fonts cannot
  // replace each other.
  if (VE::Present(value) && value->ownReplacement == this) value->ownReplacement = nullptr;
  // MarkChanged passes the change on through ownReplacement, so it has to run once while the old
  // replacement is still linked; the call at the end then covers the new one.
  if (VE::Present(ownReplacement)) MarkChanged();
  ownReplacement = value;
  if (VE::Present(value)) {
    premultipliedCache = -1;
    packedCache = -1;
    ownMaterial = nullptr;
    ownFont = nullptr;
    ownDynamicFont = nullptr;
  }
  MarkChanged();
}

void UIFont::set_dynamicFont(VE::Font* value) {
  UIFont* f = Follow();
  if (f->ownDynamicFont == value) return;
  // A material held alongside the previous dynamic font is dropped, so get_material falls back to
  // the new font's own material unless an atlas takes precedence.
  if (VE::Present(f->ownDynamicFont)) f->ownMaterial = nullptr;
  f->ownDynamicFont = value;
  f->MarkChanged();
}

void UIFont::set_dynamicFontStyle(int32_t value) {
  UIFont* f = Follow();
  if (f->ownDynamicStyle == value) return;
  f->ownDynamicStyle = value;
  f->MarkChanged();
}

VE::Texture* UIFont::get_dynamicTexture() {
  UIFont* f = Follow();
  return VE::Present(f->ownDynamicFont) ? MainTextureOf(f->ownDynamicFont->get_material()) : nullptr;
}

void UIFont::MarkChanged() {
  // The label rebuild below re-enters through the labels' font setter; a chain is walked once.
  if (VE::Present(ownReplacement) && ownReplacement != this) ownReplacement->MarkChanged();
  cachedSprite = nullptr;
  if (TarqList<UILabel*>* labels = UILabel::list) {
    for (int32_t i = labels->size - 1; i >= 0; --i) {
      // Setting a label's font can run code that shortens the list, so the index is checked
      // against the current size on each pass.
      if (i >= labels->size) continue;
      UILabel* label = (*labels->buffer)[i];
      if (!TarqTools::GetActiveBehaviour(label) || !CheckIfRelated(this, label->bitmapFont)) continue;
      UIFont* font = label->bitmapFont;
      // The font is kept aside and null is set first, so that the second call is a real change of
      // value although the label ends with the same font.
      label->set_bitmapFont(nullptr);
      label->set_bitmapFont(font);
    }
  }
  if (System::Collections::Generic::List<BitmapSymbol*>* list = get_symbols())
    for (int32_t i = 0, n = list->get_Count(); i < n; ++i) list->get_Item(i)->MarkChanged();
}

void UIFont::UpdateUVRect() {
  if (!VE::Present(ownAtlas)) return;
  VE::Texture* texture = AtlasTexture(ownAtlas);
  if (!VE::Present(texture) || !cachedSprite) return;
  UISpriteEntry* s = cachedSprite;
  // The rect covers the sprite plus its margins, because glyph positions refer to the untrimmed
  // image. A sprite at x 100, width 200, with margins of 4 left and 6 right gives x 94 + 2 = 96
  // and width 210.
  ownUVRect = TarqMath::PixelsToTexCoords(
      VE::Rect{float(s->x - s->marginLeft), float(s->y - s->marginTop),
               float(s->marginLeft + s->width + s->marginRight), float(s->marginTop + s->height + s->marginBottom)},
      texture->get_width(), texture->get_height());
  if (s->HasMargins()) Trim();
}

// Passes the bitmap font the bounds of the sprite's real pixels, relative to the rect with
// margins. For a sprite at x 100, width 200, left margin 4, the rect starts at 96, so the
// horizontal bounds are 4 and 204. Relies on ownUVRect having just been computed from the same
// sprite.
void UIFont::Trim() {
  if (!VE::Present(ownAtlas) || !ownFont) return;
  VE::Texture* texture = AtlasTexture(ownAtlas);
  if (!VE::Present(texture) || !cachedSprite) return;
  const VE::Rect r = TarqMath::TexCoordsToPixels(ownUVRect, texture->get_width(), texture->get_height(), true);
  const UISpriteEntry* s = cachedSprite;
  ownFont->Trim(VE::Mathf::RoundToInt(float(s->x) - r.x), VE::Mathf::RoundToInt(float(s->y) - r.y),
                VE::Mathf::RoundToInt(float(s->x + s->width) - r.x),
                VE::Mathf::RoundToInt(float(s->y + s->height) - r.y));
}

// True for the font itself as well as for one further down its replacement chain. The walk ends on
// returning to the start, and after 64 steps for a loop that never does.
bool UIFont::References(UIFont* font) {
  if (!VE::Present(font)) return false;
  UIFont* at = this;
  for (int32_t guard = 0; VE::Present(at) && guard < 64; ++guard, at = at->ownReplacement) {
    if (at == font) return true;
    if (at->ownReplacement == this) break;
  }
  return false;
}

// Two dynamic fonts are related when their first names match; later names are not compared, so
// {"A", "B"} and {"A"} match but {"B", "A"} and {"A"} do not. Otherwise one font must reach the
// other by replacement, in either direction.
bool UIFont::CheckIfRelated(UIFont* a, UIFont* b) {
  if (!VE::Present(a) || !VE::Present(b)) return false;
  if (a->IsDynamic() && b->IsDynamic()) {
    ManagedArrayOf<ManagedString*>* na = a->get_dynamicFont()->get_fontNames();
    ManagedArrayOf<ManagedString*>* nb = b->get_dynamicFont()->get_fontNames();
    // Fonts without names are related only by the references below.
    if (na && nb && na->GetLength() > 0 && nb->GetLength() > 0 && ManagedStrings::Equals((*na)[0], (*nb)[0]))
      return true;
  }
  return a == b || a->References(b) || b->References(a);
}

// With createIfMissing the result is never null, which AddSymbol relies on. A new symbol has only
// its sequence; the caller supplies the sprite name.
BitmapSymbol* UIFont::GetSymbol(ManagedString* sequence, bool createIfMissing) {
  if (!ownSymbols) ownSymbols = RuntimeApi::New<System::Collections::Generic::List<BitmapSymbol*>>();
  for (int32_t i = 0, n = ownSymbols->get_Count(); i < n; ++i) {
    BitmapSymbol* symbol = ownSymbols->get_Item(i);
    if (ManagedStrings::Equals(symbol->sequence, sequence)) return symbol;
  }
  if (!createIfMissing) return nullptr;
  BitmapSymbol* symbol = RuntimeApi::New<BitmapSymbol>();
  symbol->sequence = sequence;
  ownSymbols->Add(symbol);
  return symbol;
}

// The first match in list order wins, not the longest: with ":)" listed before ":))", the text
// ":))" yields ":)" if that symbol validates. textLength counts from the start of chars, not from
// offset.
BitmapSymbol* UIFont::MatchSymbolChars(const char16_t* chars, int32_t offset, int32_t textLength) {
  if (!ownSymbols) return nullptr;
  const int32_t count = ownSymbols->get_Count();
  if (count == 0) return nullptr;
  UIAtlas* fontAtlas = get_atlas();
  const int32_t left = textLength - offset;
  for (int32_t i = 0; i < count; ++i) {
    BitmapSymbol* symbol = ownSymbols->get_Item(i);
    const int32_t length = symbol->get_length();
    // With textLength 10 and offset 8 only two characters are left, so a sequence of three is
    // skipped before the comparison could read past the end.
    if (length == 0 || length > left) continue;
    const char16_t* sequence = symbol->sequence->GetChars();
    int32_t k = 0;
    while (k < length && sequence[k] == chars[offset + k]) ++k;
    if (k == length && symbol->Validate(fontAtlas)) return symbol;
  }
  return nullptr;
}

BitmapSymbol* UIFont::MatchSymbol(ManagedString* text, int32_t offset, int32_t textLength) {
  if (!text) RuntimeApi::RaiseNullReferenceException();
  if (textLength > text->GetLength()) textLength = text->GetLength();
  return MatchSymbolChars(text->GetChars(), offset, textLength);
}

void UIFont::AddSymbol(ManagedString* sequence, ManagedString* name) {
  GetSymbol(sequence, true)->spriteName = name;
  MarkChanged();
}

void UIFont::RemoveSymbol(ManagedString* sequence) {
  BitmapSymbol* symbol = GetSymbol(sequence, false);
  if (symbol) get_symbols()->Remove(symbol);
  MarkChanged();
}

void UIFont::RenameSymbol(ManagedString* sequence, ManagedString* newName) {
  BitmapSymbol* symbol = GetSymbol(sequence, false);
  if (symbol) {
    symbol->sequence = newName;
    // The stored length belongs to the old sequence, so it is reset along with the text.
    symbol->sequenceLength = 0;
  }
  MarkChanged();
}

// An empty or null name matches nothing, so symbols without a sprite name are not counted as
// users.
bool UIFont::UsesSprite(ManagedString* name) {
  if (!name || name->GetLength() == 0) return false;
  if (ManagedStrings::Equals(name, get_spriteName())) return true;
  System::Collections::Generic::List<BitmapSymbol*>* list = get_symbols();
  if (list)
    for (int32_t i = 0, n = list->get_Count(); i < n; ++i)
      if (ManagedStrings::Equals(name, list->get_Item(i)->spriteName)) return true;
  return false;
}

}  // namespace Tarq
