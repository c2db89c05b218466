/*
 * Draws a widget from a named entry of an atlas. The name is the lasting choice, while the entry
 * pointer is a cache that a new atlas, a new name or the frame step drops and GetAtlasSprite fills
 * again on demand. Size limits, borders and drawing edges ask for the entry first. OnFillBody
 * turns the entry's pixel rectangles into texture coordinates and hands them to the fill code of
 * the base class.
 */
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"

#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
bool IsEmptyName(ManagedString* name) { return !name || name->GetLength() == 0; }
}  // namespace

void UISprite::SetAtlas(UIAtlas* value) {
  if (VE::Object::OperatorEqual(atlas, value)) return;
  // Another atlas is another material: the sprite joins a fitting panel again on its next frame.
  RemoveFromPanel();
  atlas = value;
  spriteResolved = false;
  sprite = nullptr;
  // With no name chosen yet, the first entry of the new atlas supplies one. An empty list leaves
  // the name empty, and the block below is then skipped.
  if (IsEmptyName(spriteName) && VE::Present(value)) {
    System::Collections::Generic::List<UISpriteEntry*>* list = value->GetSpriteList();
    if (list && list->get_Count() > 0) {
      SetAtlasSprite(list->get_Item(0));
      if (sprite) spriteName = sprite->name;
    }
  }
  if (!IsEmptyName(spriteName)) {
    ManagedString* name = spriteName;
    // The name is emptied first because SetSpriteName returns early on an equal name, which would
    // leave the sprite tied to no fresh lookup in the new atlas.
    spriteName = MakeManagedString("");
    SetSpriteName(name);
    MarkAsChanged();
  }
}

void UISprite::SetSpriteName(ManagedString* value) {
  if (IsEmptyName(value)) {
    if (IsEmptyName(spriteName)) return;
    spriteName = MakeManagedString("");
  } else if (!ManagedStrings::Equals(spriteName, value)) {
    spriteName = value;
  } else {
    return;
  }
  // Nothing is looked up here; the next GetAtlasSprite finds the entry, so several names set in
  // one frame cost one lookup.
  sprite = nullptr;
  spriteResolved = false;
  changed = true;
}

UISpriteEntry* UISprite::GetAtlasSprite() {
  if (!spriteResolved)
    sprite = nullptr;
  else if (sprite)
    return sprite;
  // The cache is null by now, so without an atlas this returns null.
  if (!VE::Present(atlas)) return sprite;
  if (!IsEmptyName(spriteName)) {
    UISpriteEntry* found = atlas->GetSprite(spriteName);
    // An unknown name leaves spriteResolved as it was and does not fall back to the first entry,
    // so a later call tries the same name again.
    if (!found) return nullptr;
    SetAtlasSprite(found);
  }
  // Reached with a null sprite only when the name is empty; the first entry then becomes the
  // choice and gives its name.
  if (!sprite) {
    System::Collections::Generic::List<UISpriteEntry*>* list = atlas->GetSpriteList();
    if (list && list->get_Count() > 0) {
      UISpriteEntry* first = list->get_Item(0);
      if (!first) return nullptr;
      SetAtlasSprite(first);
      spriteName = first->name;
    }
  }
  return sprite;
}

void UISprite::SetAtlasSprite(UISpriteEntry* entry) {
  changed = true;
  spriteResolved = true;
  if (entry) {
    sprite = entry;
    spriteName = entry->name;
  } else {
    // The name must be read before the pointer is cleared: passing null drops the entry but keeps
    // its name for a later lookup.
    spriteName = sprite ? sprite->name : MakeManagedString("");
    sprite = nullptr;
  }
}

}  // namespace Tarq

namespace Tarq {
namespace VE = VeltoEngine;

void UISprite::SetFillCentre(bool value) {
  // Any visible centre counts as filled, so passing true leaves a Tiled centre Tiled.
  if (value == (centerType != AdvancedType::Invisible)) return;
  centerType = value ? AdvancedType::Sliced : AdvancedType::Invisible;
  MarkAsChanged();
}

void UISprite::SetGradientTop(VE::Color value) {
  if (!VE::Color::OperatorNotEqual(gradientTop, value)) return;
  gradientTop = value;
  // The colour is stored either way, but the geometry depends on it only while the gradient is on.
  if (applyGradient) MarkAsChanged();
}

void UISprite::SetGradientBottom(VE::Color value) {
  if (!VE::Color::OperatorNotEqual(gradientBottom, value)) return;
  gradientBottom = value;
  if (applyGradient) MarkAsChanged();
}

VE::Vector4 UISprite::GetBorderBody() {
  UISpriteEntry* entry = GetAtlasSprite();
  if (!entry) return VE::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  // Borders travel as x left, y bottom, z right, w top, in unscaled sprite pixels.
  return VE::Vector4{float(entry->borderLeft), float(entry->borderBottom), float(entry->borderRight),
                     float(entry->borderTop)};
}

int32_t UISprite::get_minWidthBody() {
  if (type != Type::Sliced && type != Type::Advanced) return UISpriteBase::get_minWidthBody();
  const float p = GetPixelSize();
  const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), p);
  int32_t m = VE::Mathf::RoundToInt(b.x + b.z);
  if (UISpriteEntry* entry = GetAtlasSprite())
    m += VE::Mathf::RoundToInt(p * float(entry->marginLeft + entry->marginRight));
  // Rounded up to an even number: borders 5 and 6 with margins 1 and 1 at pixel size 1 give 11 + 2
  // = 13, then 14.
  m += m & 1;
  return VE::Mathf::MaxInt(m, UISpriteBase::get_minWidthBody());
}

int32_t UISprite::get_minHeightBody() {
  if (type != Type::Sliced && type != Type::Advanced) return UISpriteBase::get_minHeightBody();
  const float p = GetPixelSize();
  const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), p);
  int32_t m = VE::Mathf::RoundToInt(b.y + b.w);
  if (UISpriteEntry* entry = GetAtlasSprite())
    m += VE::Mathf::RoundToInt(p * float(entry->marginTop + entry->marginBottom));
  m += m & 1;
  return VE::Mathf::MaxInt(m, UISpriteBase::get_minHeightBody());
}

VE::Vector4 UISprite::GetDrawingDimensionsBody() {
  const VE::Vector2 o = GetPivotOffset();
  // The rectangle is laid out around the pivot: an offset of 0.5 and a width of 100 give edges -50
  // and 50.
  float x0 = -o.x * float(width), y0 = -o.y * float(height);
  float x1 = x0 + float(width), y1 = y0 + float(height);
  UISpriteEntry* entry = GetAtlasSprite();
  if (entry && type != Type::Tiled) {
    int32_t pl = entry->marginLeft, pb = entry->marginBottom, pr = entry->marginRight, pt = entry->marginTop;
    const float p = GetPixelSize();
    // Simple and filled sprites skip this, since their margins are stretched with the widget
    // below.
    if (type != Type::Simple && p != 1.0f) {
      pl = VE::Mathf::RoundToInt(p * float(pl));
      pb = VE::Mathf::RoundToInt(p * float(pb));
      pr = VE::Mathf::RoundToInt(p * float(pr));
      pt = VE::Mathf::RoundToInt(p * float(pt));
    }
    const int32_t w = entry->width + pl + pr, h = entry->height + pb + pt;
    float sx = 1.0f, sy = 1.0f;
    // Margins follow the stretch of the whole sprite: an entry 60 wide with margins 10 and 30
    // makes w 100, so a widget 200 wide has sx 2 and insets of 20 and 60. An odd size adds one
    // pixel to the right or top margin, after w and h were taken.
    if (w > 0 && h > 0 && (type == Type::Simple || type == Type::Filled)) {
      if (w & 1) ++pr;
      if (h & 1) ++pt;
      sx = (1.0f / float(w)) * float(width);
      sy = (1.0f / float(h)) * float(height);
    }
    // A mirrored sprite swaps its margins too, or the picture would shift inside the widget.
    if (MirrorsHorizontally()) {
      x0 += float(pr) * sx;
      x1 -= float(pl) * sx;
    } else {
      x0 += float(pl) * sx;
      x1 -= float(pr) * sx;
    }
    if (MirrorsVertically()) {
      y0 += float(pt) * sy;
      y1 -= float(pb) * sy;
    } else {
      y0 += float(pb) * sy;
      y1 -= float(pt) * sy;
    }
  }
  const VE::Vector4 b = VE::Present(atlas) ? VE::Vector4::MultiplyScalar(GetBorder(), GetPixelSize())
                                           : VE::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  // The borders are kept out of the range that drawArea can cut. With edges 0 and 100, fw 20 and
  // drawArea x and z both 0.5, the result is 40 to 60, still wide enough for both borders.
  const float fw = b.x + b.z, fh = b.y + b.w;
  return VE::Vector4{VE::Mathf::Lerp(x0, x1 - fw, drawArea.x), VE::Mathf::Lerp(y0, y1 - fh, drawArea.y),
                     VE::Mathf::Lerp(x0 + fw, x1, drawArea.z), VE::Mathf::Lerp(y0 + fh, y1, drawArea.w)};
}

void UISprite::MakePixelPerfectBody() {
  if (!GetAtlasSprite()) return;
  UIWidget::MakePixelPerfectBody();
  if (type == Type::Tiled) return;
  UISpriteEntry* entry = GetAtlasSprite();
  if (!entry || !VE::Present(get_mainTexture())) return;
  // A sliced or advanced sprite with a border is meant to stretch, so it keeps its size. The
  // others take the entry's size with margins, rounded up to even: 31 + 2 at pixel size 1 becomes
  // 34.
  if (type == Type::Simple || type == Type::Filled || !entry->HasBorder()) {
    const float p = GetPixelSize();
    int32_t w = VE::Mathf::RoundToInt(p * float(entry->width + entry->marginLeft + entry->marginRight));
    int32_t h = VE::Mathf::RoundToInt(p * float(entry->height + entry->marginTop + entry->marginBottom));
    w += w & 1;
    h += h & 1;
    SetWidth(w);
    SetHeight(h);
  }
}

void UISprite::OnFillBody(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  // Looked up directly rather than through SetAtlasSprite, which would raise the changed flag in
  // the middle of a fill.
  if (!sprite) sprite = VE::Present(atlas) ? atlas->GetSprite(spriteName) : nullptr;
  if (!sprite) return;
  const UISpriteEntry* e = sprite;
  const VE::Rect outerPixels{float(e->x), float(e->y), float(e->width), float(e->height)};
  // The top border is added to y, so entry rows count down from the top here.
  const VE::Rect innerPixels{float(e->x + e->borderLeft), float(e->y + e->borderTop),
                             float(e->width - e->borderLeft - e->borderRight),
                             float(e->height - e->borderBottom - e->borderTop)};
  const int32_t tw = tex->get_width(), th = tex->get_height();
  const VE::Rect outer = TarqMath::PixelsToTexCoords(outerPixels, tw, th);
  const VE::Rect inner = TarqMath::PixelsToTexCoords(innerPixels, tw, th);
  // Taken before the fill so that the callback knows where this sprite's vertices begin in the
  // shared list.
  const int32_t offset = verts->size;
  FillGeometry(verts, uvs, cols, outer, inner);
  if (afterFill) afterFill->Invoke(this, offset, verts, uvs, cols);
}

void UISprite::OnAttachBody() {
  // A false flag is turned into an invisible centre once; setting it true keeps later attaches
  // from overwriting centerType.
  if (!legacyFillCentre) {
    legacyFillCentre = true;
    centerType = AdvancedType::Invisible;
  }
  UISpriteBase::OnAttachBody();
}

void UISprite::OnFrameBody() {
  UIWidget::OnFrameBody();
  // After a change the cached entry is dropped even though it counts as resolved, so the next
  // GetAtlasSprite searches the atlas by name again.
  if (changed || !spriteResolved) {
    spriteResolved = true;
    sprite = nullptr;
    changed = true;
  }
}

}  // namespace Tarq
