// Sections: helpers and set-up; properties; meshes; shared quad, border and cut helpers; alpha hit
// test.

#include "Managed/UI/Graphics/UIImage.h"

#include <cmath>

#include "Managed/Engine/RectTransform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace VeltoEngine::UI {

// --- helpers and set-up --------------------------------------------------------------------------

namespace {
using VeltoEngine::Mathf;
using V2 = VeltoEngine::Vector2;
using V3 = VeltoEngine::Vector3;
using V4 = VeltoEngine::Vector4;
using Sprites = VeltoEngine::Sprites::DataUtility;

// Index order is left, bottom, right, top. Sides i and i + 2 are therefore opposite each other on
// axis i, which the per-axis loops below rely on.
float Side(const V4& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
void SetSide(V4& v, int i, float value) {
  if (i == 0)
    v.x = value;
  else if (i == 1)
    v.y = value;
  else if (i == 2)
    v.z = value;
  else
    v.w = value;
}
// Returns a reference, so MapCoordinate can change the chosen component in place.
float& Axis(V2& v, int i) { return i == 0 ? v.x : v.y; }
}  // namespace

void Image::StaticCtor() {
  // Scratch arrays shared by all images. The mesh builders rewrite the four entries before reading
  // them, so nothing may rely on their contents between calls. This has to run before the first
  // sliced or filled mesh is built.
  s_SlicePositions = ManagedArrayOf<V2>::New(4);
  s_SliceUVs = ManagedArrayOf<V2>::New(4);
  s_FillPositions = ManagedArrayOf<V3>::New(4);
  s_FillUVs = ManagedArrayOf<V3>::New(4);
}

bool Image::IsDrawableSprite(VeltoEngine::Sprite* sprite) {
  if (!VeltoEngine::Present(sprite)) return false;
  const VeltoEngine::Rect r = sprite->get_rect();
  // Tests the rounded size because GetDrawingDimensions divides by it. A sprite 0.4 wide rounds to
  // 0 and is refused.
  return Mathf::RoundToInt(r.width) > 0 && Mathf::RoundToInt(r.height) > 0;
}

// --- properties ----------------------------------------------------------------------------------

VeltoEngine::Texture* Image::get_mainTextureBody() {
  VeltoEngine::Sprite* active = get_activeSprite();
  // The sprite's texture comes first, then the material's, then plain white, so a solid colour can
  // be drawn without a sprite.
  if (VeltoEngine::Present(active)) return active->get_texture();
  VeltoEngine::Material* m = get_material();
  if (VeltoEngine::Present(m)) {
    VeltoEngine::Texture* texture = m->GetMainTexture();
    if (VeltoEngine::Present(texture)) return texture;
  }
  return s_WhiteTexture;
}

bool Image::get_hasBorder() {
  VeltoEngine::Sprite* active = get_activeSprite();
  if (!VeltoEngine::Present(active)) return false;
  const V4 border = active->get_border();
  // The squared length is above zero as soon as one side is non-zero, so a border on a single side
  // is enough.
  return V4::SquaredLengthOf(border) > 0.0f;
}

float Image::get_pixelsPerUnit() {
  float spritePixelsPerUnit = 100.0f;
  if (VeltoEngine::Present(m_Sprite)) spritePixelsPerUnit = m_Sprite->get_pixelsPerUnit();
  float referencePixelsPerUnit = 100.0f;
  VeltoEngine::Canvas* c = get_canvas();
  if (VeltoEngine::Present(c)) referencePixelsPerUnit = c->get_referencePixelsPerUnit();
  // Sprite pixels per canvas unit. A sprite at 200 on a canvas with reference 100 gives 2, so 64
  // pixels cover 32 units. Both values default to 100, which gives 1.
  return spritePixelsPerUnit / referencePixelsPerUnit;
}

void Image::SnapToNativeSizeBody() {
  VeltoEngine::Sprite* active = get_activeSprite();
  if (!VeltoEngine::Present(active)) return;
  const VeltoEngine::Rect r = active->get_rect();
  const float ppu = get_pixelsPerUnit();
  VeltoEngine::RectTransform* rect = get_rectTransform();
  // With both anchors at the same point, sizeDelta is the size itself rather than an offset from
  // the parent's size.
  rect->set_anchorMax(rect->get_anchorMin());
  rect->set_sizeDelta(V2{r.width / ppu, r.height / ppu});
  MarkAllDirty();
}

float Image::get_preferredWidthBody() {
  VeltoEngine::Sprite* active = get_activeSprite();
  if (!VeltoEngine::Present(active)) return 0.0f;
  // Sliced and tiled images can shrink until their borders meet, so they ask for the sprite's
  // minimum size. The other types ask for its full size.
  if (m_Type == UIImageType::Sliced || m_Type == UIImageType::Tiled)
    return Sprites::GetMinSize(active).x / get_pixelsPerUnit();
  return active->get_rect().width / get_pixelsPerUnit();
}

float Image::get_preferredHeightBody() {
  VeltoEngine::Sprite* active = get_activeSprite();
  if (!VeltoEngine::Present(active)) return 0.0f;
  if (m_Type == UIImageType::Sliced || m_Type == UIImageType::Tiled)
    return Sprites::GetMinSize(active).y / get_pixelsPerUnit();
  return active->get_rect().height / get_pixelsPerUnit();
}

void Image::OnAfterDeserializeBody() {
  // Horizontal and vertical fills have two origins, 0 and 1, and the radial ones have four. A
  // stored 3 is kept for a radial fill but becomes 0 for a horizontal one.
  if (m_FillOrigin < 0)
    m_FillOrigin = 0;
  else if ((m_FillMethod == UIFillMethod::Horizontal || m_FillMethod == UIFillMethod::Vertical) && m_FillOrigin > 1)
    m_FillOrigin = 0;
  else if (m_FillOrigin > 3)
    m_FillOrigin = 0;
  m_FillAmount = Mathf::Clamp(m_FillAmount, 0.0f, 1.0f);
}

// --- meshes --------------------------------------------------------------------------------------

void Image::OnPopulateMeshBody(VertexHelper* toFill) {
  // Without a usable sprite the base class draws a plain quad. This check also keeps zero sizes
  // away from the divisions in the mesh builders.
  if (!IsDrawableSprite(get_activeSprite())) {
    UIGraphic::OnPopulateMeshBody(toFill);
    return;
  }
  switch (m_Type) {
    case UIImageType::Simple: GenerateSimpleMesh(toFill, m_PreserveAspect); break;
    case UIImageType::Sliced: GenerateSlicedMesh(toFill); break;
    case UIImageType::Tiled: GenerateTiledMesh(toFill); break;
    case UIImageType::Filled: GenerateFilledMesh(toFill, m_PreserveAspect); break;
  }
}

// Returns the drawn area as minimum x and y followed by maximum x and y. It divides by the rounded
// sprite size, so it needs a sprite that passed IsDrawableSprite.
V4 Image::GetDrawingDimensions(bool shouldPreserveAspect) {
  VeltoEngine::Sprite* active = get_activeSprite();
  const V4 padding = VeltoEngine::Present(active) ? Sprites::GetPadding(active) : V4{0, 0, 0, 0};
  V2 size{0.0f, 0.0f};
  if (VeltoEngine::Present(active)) size = V2{active->get_rect().width, active->get_rect().height};
  VeltoEngine::Rect r = GetPixelSnappedRect();
  const float w = static_cast<float>(Mathf::RoundToInt(size.x));
  const float h = static_cast<float>(Mathf::RoundToInt(size.y));
  // Padding as fractions of the sprite. A width of 100 with 10 padded on the left and 20 on the
  // right gives 0.1 and 0.8.
  const V4 v{padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h};
  if (shouldPreserveAspect && size.SquaredLength() > 0.0f) {
    const float spriteRatio = size.x / size.y;
    const float rectRatio = r.width / r.height;
    const V2 pivot = get_rectTransform()->get_pivot();
    // The sprite is relatively wider than the rectangle, so the height shrinks. A 200 x 100 sprite
    // in a 100 x 100 rectangle gets height 50, and with pivot y at 0.5 the bottom moves up by 25.
    if (spriteRatio > rectRatio) {
      const float oldHeight = r.height;
      r.height = r.width * (1.0f / spriteRatio);
      r.y += (oldHeight - r.height) * pivot.y;
    } else {
      const float oldWidth = r.width;
      r.width = r.height * spriteRatio;
      r.x += (oldWidth - r.width) * pivot.x;
    }
  }
  // The fractions are applied after the aspect correction, so the padding scales with the
  // corrected rectangle.
  return V4{r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

void Image::GenerateSimpleMesh(VertexHelper* vh, bool lPreserveAspect) {
  const V4 v = GetDrawingDimensions(lPreserveAspect);
  VeltoEngine::Sprite* active = get_activeSprite();
  const V4 uv = VeltoEngine::Present(active) ? Sprites::GetOuterUV(active) : V4{0, 0, 0, 0};
  const VeltoEngine::Color32 color32 = VeltoEngine::Color32::FromColor(get_color());
  vh->Clear();
  // Same corner order and triangles as the base quad, with v holding the positions and uv the
  // matching texture corners.
  vh->AddVertexShort(V3{v.x, v.y, 0.0f}, color32, V2{uv.x, uv.y});
  vh->AddVertexShort(V3{v.x, v.w, 0.0f}, color32, V2{uv.x, uv.w});
  vh->AddVertexShort(V3{v.z, v.w, 0.0f}, color32, V2{uv.z, uv.w});
  vh->AddVertexShort(V3{v.z, v.y, 0.0f}, color32, V2{uv.z, uv.y});
  vh->AddTriangle(0, 1, 2);
  vh->AddTriangle(2, 3, 0);
}

void Image::GenerateSlicedMesh(VertexHelper* toFill) {
  // Without a border there is nothing to slice. The aspect setting is not passed on, so the sprite
  // stretches over the whole rectangle.
  if (!get_hasBorder()) {
    GenerateSimpleMesh(toFill, false);
    return;
  }
  VeltoEngine::Sprite* active = get_activeSprite();
  const V4 outer = Sprites::GetOuterUV(active);
  const V4 inner = Sprites::GetInnerUV(active);
  V4 padding = Sprites::GetPadding(active);
  const V4 border = active->get_border();
  const VeltoEngine::Rect rect = GetPixelSnappedRect();
  const float ppu = get_pixelsPerUnit();
  // Borders go from sprite pixels to canvas units first and are then squeezed to fit the
  // rectangle, because the rectangle is measured in canvas units.
  const V4 adjusted = GetAdjustedBorders(V4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, rect);
  padding = V4{padding.x / ppu, padding.y / ppu, padding.z / ppu, padding.w / ppu};

  V2* positions = s_SlicePositions->Data();
  V2* uvs = s_SliceUVs->Data();
  // The four points hold the column lines in x and the row lines in y: outer edge, inner edge,
  // inner edge, outer edge. With width 200, borders 10 and 20 and no padding, x runs 0, 10, 180,
  // 200.
  positions[0] = V2{padding.x, padding.y};
  positions[3] = V2{rect.width - padding.z, rect.height - padding.w};
  positions[1] = V2{adjusted.x, adjusted.y};
  positions[2] = V2{rect.width - adjusted.z, rect.height - adjusted.w};
  // Until here the points are relative to the rectangle's corner; this moves them to its real
  // origin.
  for (int i = 0; i < 4; ++i) {
    positions[i].x += rect.x;
    positions[i].y += rect.y;
  }
  uvs[0] = V2{outer.x, outer.y};
  uvs[1] = V2{inner.x, inner.y};
  uvs[2] = V2{inner.z, inner.w};
  uvs[3] = V2{outer.z, outer.w};

  const VeltoEngine::Color32 color32 = VeltoEngine::Color32::FromColor(get_color());
  toFill->Clear();
  // Builds a 3 x 3 grid from neighbouring lines. Column 0 with row 0 is a corner, while column 1
  // with row 0 is the bottom edge, which stretches in x alone.
  for (int x = 0; x < 3; ++x) {
    const int x2 = x + 1;
    for (int y = 0; y < 3; ++y) {
      // The middle cell is the one cell left out when the centre is not filled, which leaves a
      // frame.
      if (!m_FillCenter && x == 1 && y == 1) continue;
      const int y2 = y + 1;
      AddQuadCorners(toFill, color32, V2{positions[x].x, positions[y].y}, V2{positions[x2].x, positions[y2].y},
                     V2{uvs[x].x, uvs[y].y}, V2{uvs[x2].x, uvs[y2].y});
    }
  }
}

void Image::GenerateTiledMesh(VertexHelper* toFill) {
  VeltoEngine::Sprite* active = get_activeSprite();
  const V4 outer = Sprites::GetOuterUV(active);
  const V4 inner = Sprites::GetInnerUV(active);
  V4 border = active->get_border();
  const V2 spriteSize{active->get_rect().width, active->get_rect().height};
  const VeltoEngine::Rect rect = GetPixelSnappedRect();
  const V2 rp{rect.x, rect.y};
  const float ppu = get_pixelsPerUnit();
  // One tile is the sprite's middle part in canvas units: 64 pixels with borders of 8 at 2 pixels
  // per unit give (64 - 16) / 2 = 24. It needs the border in pixels, so it must come before border
  // is overwritten below.
  float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
  float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
  border = GetAdjustedBorders(V4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, rect);
  const V2 uvMin{inner.x, inner.y};
  const V2 uvMax{inner.z, inner.w};
  toFill->Clear();
  const float xMin = border.x;
  const float xMax = rect.width - border.z;
  const float yMin = border.y;
  const float yMax = rect.height - border.w;
  // When the borders take up the whole sprite the middle has no width, and one tile then spans the
  // entire gap instead of the loop never advancing.
  if (tileWidth == 0.0f) tileWidth = xMax - xMin;
  if (tileHeight == 0.0f) tileHeight = yMax - yMin;
  const VeltoEngine::Color32 color32 = VeltoEngine::Color32::FromColor(get_color());
  // The code below works relative to the rectangle's corner, and this helper adds the origin back.
  auto add = [&](V2 posMin, V2 posMax, V2 qMin, V2 qMax) {
    AddQuadCorners(toFill, color32, V2{posMin.x + rp.x, posMin.y + rp.y}, V2{posMax.x + rp.x, posMax.y + rp.y}, qMin,
                   qMax);
  };
  // Tiles need a positive size (borders larger than the sprite give a negative one, a NaN size
  // none at all), and no more of them than the vertex helper can hold.
  const bool tiles = tileWidth > 0.0f && tileHeight > 0.0f;
  // Four quads are held back for the corners, which are added last and without a check. The centre
  // tiles spend the budget first and the edges share what remains.
  int32_t budget = kMaxTileQuads - (get_hasBorder() ? 4 : 0);

  if (m_FillCenter && tiles) {
    for (float y1 = yMin; y1 < yMax && budget > 0; y1 += tileHeight) {
      float y2 = y1 + tileHeight;
      float clippedV = uvMax.y;
      if (y2 > yMax) {
        // The last row is cut at the border and its texture with it, so the pattern is cropped
        // instead of squashed. With tiles of 10 and an end at 25, the third row covers 20 to 25
        // and uses half of the V range.
        clippedV = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
        y2 = yMax;
      }
      for (float x1 = xMin; x1 < xMax && budget > 0; x1 += tileWidth) {
        float x2 = x1 + tileWidth;
        float clippedU = uvMax.x;
        if (x2 > xMax) {
          // Same cropping as for the rows, here for the last column.
          clippedU = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
          x2 = xMax;
        }
        add(V2{x1, y1}, V2{x2, y2}, uvMin, V2{clippedU, clippedV});
        --budget;
      }
    }
  }
  if (!get_hasBorder()) return;
  if (tiles) {
    // A left and a right quad are added per step, so at least two must remain in the budget.
    for (float y1 = yMin; y1 < yMax && budget > 1; y1 += tileHeight) {
      float y2 = y1 + tileHeight;
      float clippedV = uvMax.y;
      if (y2 > yMax) {
        clippedV = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
        y2 = yMax;
      }
      add(V2{0.0f, y1}, V2{xMin, y2}, V2{outer.x, uvMin.y}, V2{uvMin.x, clippedV});
      add(V2{xMax, y1}, V2{rect.width, y2}, V2{uvMax.x, uvMin.y}, V2{outer.z, clippedV});
      budget -= 2;
    }
    // Bottom and top edges, with U cropped at the end in the same way as in the centre tiles.
    for (float x1 = xMin; x1 < xMax && budget > 1; x1 += tileWidth) {
      float x2 = x1 + tileWidth;
      float clippedU = uvMax.x;
      if (x2 > xMax) {
        clippedU = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
        x2 = xMax;
      }
      add(V2{x1, 0.0f}, V2{x2, yMin}, V2{uvMin.x, outer.y}, V2{clippedU, uvMin.y});
      add(V2{x1, yMax}, V2{x2, rect.height}, V2{uvMin.x, uvMax.y}, V2{clippedU, outer.w});
      budget -= 2;
    }
  }
  // The corners do not repeat, so they are drawn even when no tile size is valid.
  add(V2{0.0f, 0.0f}, V2{xMin, yMin}, V2{outer.x, outer.y}, V2{uvMin.x, uvMin.y});
  add(V2{xMax, 0.0f}, V2{rect.width, yMin}, V2{uvMax.x, outer.y}, V2{outer.z, uvMin.y});
  add(V2{0.0f, yMax}, V2{xMin, rect.height}, V2{outer.x, uvMax.y}, V2{uvMin.x, outer.w});
  add(V2{xMax, yMax}, V2{rect.width, rect.height}, V2{uvMax.x, uvMax.y}, V2{outer.z, outer.w});
}

namespace {
/// Corners 0 and 1 take x at fx min, 2 and 3 at fx max; 0 and 3 y at fy min, 1 and 2 at fy max.
void SubRectangle(V3* corners, float x0, float y0, float x1, float y1, float fxMin, float fxMax, float fyMin,
                  float fyMax) {
  // Fractions choose a part of the full rectangle. For x from 0 to 100, fractions 0.5 and 1 give
  // 50 and 100. The z values are left alone.
  corners[0].x = corners[1].x = Mathf::Lerp(x0, x1, fxMin);
  corners[2].x = corners[3].x = Mathf::Lerp(x0, x1, fxMax);
  corners[0].y = corners[3].y = Mathf::Lerp(y0, y1, fyMin);
  corners[1].y = corners[2].y = Mathf::Lerp(y0, y1, fyMax);
}
}  // namespace

void Image::GenerateFilledMesh(VertexHelper* toFill, bool preserveAspect) {
  toFill->Clear();
  // The helper is cleared before this return, so an almost empty fill draws nothing rather than an
  // old mesh.
  if (m_FillAmount < 0.001f) return;
  const V4 v = GetDrawingDimensions(preserveAspect);
  VeltoEngine::Sprite* active = get_activeSprite();
  const V4 outer = VeltoEngine::Present(active) ? Sprites::GetOuterUV(active) : V4{0, 0, 0, 0};
  float x0 = v.x, y0 = v.y, x1 = v.z, y1 = v.w;
  float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
  const float amount = m_FillAmount;
  // Origins outside 0..3 (only settable at run time) are taken modulo 4.
  const int32_t origin = ((m_FillOrigin % 4) + 4) % 4;
  // Straight fills move one edge of the positions and of the UVs by the same fraction, so the
  // sprite is uncovered rather than squeezed.
  if (m_FillMethod == UIFillMethod::Horizontal || m_FillMethod == UIFillMethod::Vertical) {
    if (m_FillMethod == UIFillMethod::Horizontal) {
      const float fill = (tx1 - tx0) * amount;
      if (m_FillOrigin == 1) {
        // Origin 1 keeps the far end. With x from 0 to 100 and an amount of 0.25, x0 becomes 75,
        // whereas the other branch would set x1 to 25.
        x0 = x1 - (x1 - x0) * amount;
        tx0 = tx1 - fill;
      } else {
        x1 = x0 + (x1 - x0) * amount;
        tx1 = tx0 + fill;
      }
    } else {
      const float fill = (ty1 - ty0) * amount;
      if (m_FillOrigin == 1) {
        y0 = y1 - (y1 - y0) * amount;
        ty0 = ty1 - fill;
      } else {
        y1 = y0 + (y1 - y0) * amount;
        ty1 = ty0 + fill;
      }
    }
  }
  V3* xy = s_FillPositions->Data();
  V3* uv = s_FillUVs->Data();
  // Same corner order as the other quads. RadialCut numbers its corners by this order, so the two
  // have to agree.
  xy[0] = V3{x0, y0, 0.0f};
  xy[1] = V3{x0, y1, 0.0f};
  xy[2] = V3{x1, y1, 0.0f};
  xy[3] = V3{x1, y0, 0.0f};
  uv[0] = V3{tx0, ty0, 0.0f};
  uv[1] = V3{tx0, ty1, 0.0f};
  uv[2] = V3{tx1, ty1, 0.0f};
  uv[3] = V3{tx1, ty0, 0.0f};
  const VeltoEngine::Color32 color32 = VeltoEngine::Color32::FromColor(get_color());
  // A full image skips all cutting and is added as one quad at the end.
  if (amount < 1.0f) {
    switch (m_FillMethod) {
      case UIFillMethod::Radial90:
        // RadialCut edits the arrays in place, and a false result means there is nothing to add.
        if (RadialCut(s_FillPositions, s_FillUVs, amount, m_FillClockwise, origin))
          AddQuadArrays(toFill, s_FillPositions, color32, s_FillUVs);
        return;
      case UIFillMethod::Radial180:
        // Handled as two halves with a quarter-turn cut in each. Origins 0 and 2 split the image
        // into left and right, 1 and 3 into top and bottom.
        for (int32_t side = 0; side < 2; ++side) {
          float fx0, fx1, fy0, fy1;
          const int32_t even = origin > 1 ? 1 : 0;
          if (origin == 0 || origin == 2) {
            fy0 = 0.0f;
            fy1 = 1.0f;
            if (side == even) {
              fx0 = 0.0f;
              fx1 = 0.5f;
            } else {
              fx0 = 0.5f;
              fx1 = 1.0f;
            }
          } else {
            fx0 = 0.0f;
            fx1 = 1.0f;
            if (side == even) {
              fy0 = 0.5f;
              fy1 = 1.0f;
            } else {
              fy0 = 0.0f;
              fy1 = 0.5f;
            }
          }
          // Both arrays are derived afresh from the full rectangle, because the cut for the
          // previous half has changed them.
          SubRectangle(xy, x0, y0, x1, y1, fx0, fx1, fy0, fy1);
          SubRectangle(uv, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
          // Shares the amount between the halves. Clockwise at 0.75, side 0 gets 1.5, clamped to
          // 1, and side 1 gets 0.5. Counterclockwise, the two swap.
          const float value =
              m_FillClockwise ? amount * 2.0f - static_cast<float>(side) : amount * 2.0f - static_cast<float>(1 - side);
          // The corner picked is the one both halves share at the middle of the origin edge. For
          // origin 0, side 0 uses its bottom right corner (3) and side 1 its bottom left (0).
          if (RadialCut(s_FillPositions, s_FillUVs, Mathf::ClampUnit(value), m_FillClockwise, (side + origin + 3) % 4))
            AddQuadArrays(toFill, s_FillPositions, color32, s_FillUVs);
        }
        return;
      case UIFillMethod::Radial360:
        // The quarters follow the corner numbering: bottom left, top left, top right, bottom
        // right.
        for (int32_t corner = 0; corner < 4; ++corner) {
          float fx0, fx1, fy0, fy1;
          if (corner < 2) {
            fx0 = 0.0f;
            fx1 = 0.5f;
          } else {
            fx0 = 0.5f;
            fx1 = 1.0f;
          }
          if (corner == 0 || corner == 3) {
            fy0 = 0.0f;
            fy1 = 0.5f;
          } else {
            fy0 = 0.5f;
            fy1 = 1.0f;
          }
          SubRectangle(xy, x0, y0, x1, y1, fx0, fx1, fy0, fy1);
          SubRectangle(uv, tx0, ty0, tx1, ty1, fx0, fx1, fy0, fy1);
          // k is the quarter's turn in the sweep. Clockwise from origin 0 at 0.6, the quarters get
          // 2.4, 1.4, 0.4 and -0.6, which clamp to 1, 1, 0.4 and 0, and the last one is not drawn.
          const int32_t k = (corner + origin) % 4;
          const float value =
              m_FillClockwise ? amount * 4.0f - static_cast<float>(k) : amount * 4.0f - static_cast<float>(3 - k);
          // The opposite corner of a quarter is the image's centre, so all four cuts turn around
          // the same point. For the bottom left quarter that is its top right corner, 2.
          if (RadialCut(s_FillPositions, s_FillUVs, Mathf::ClampUnit(value), m_FillClockwise, (corner + 2) % 4))
            AddQuadArrays(toFill, s_FillPositions, color32, s_FillUVs);
        }
        return;
      case UIFillMethod::Horizontal:
      // The quad was already shortened above, so it goes in without a radial cut.
      case UIFillMethod::Vertical: AddQuadArrays(toFill, s_FillPositions, color32, s_FillUVs); return;
      default: return;
    }
  }
  AddQuadArrays(toFill, s_FillPositions, color32, s_FillUVs);
}

// --- shared quad, border and cut helpers ---------------------------------------------------------

void Image::AddQuadCornersBody(VertexHelper* vertexHelper, VeltoEngine::Color32 color, V2 posMin, V2 posMax, V2 uvMin,
                               V2 uvMax) {
  // Indices count from the vertices already present, so quads can be added one after another. With
  // 8 vertices in place the triangles are 8, 9, 10 and 10, 11, 8.
  const int32_t start = vertexHelper->get_vertexCount();
  vertexHelper->AddVertexShort(V3{posMin.x, posMin.y, 0.0f}, color, V2{uvMin.x, uvMin.y});
  vertexHelper->AddVertexShort(V3{posMin.x, posMax.y, 0.0f}, color, V2{uvMin.x, uvMax.y});
  vertexHelper->AddVertexShort(V3{posMax.x, posMax.y, 0.0f}, color, V2{uvMax.x, uvMax.y});
  vertexHelper->AddVertexShort(V3{posMax.x, posMin.y, 0.0f}, color, V2{uvMax.x, uvMin.y});
  vertexHelper->AddTriangle(start, start + 1, start + 2);
  vertexHelper->AddTriangle(start + 2, start + 3, start);
}

void Image::AddQuadArraysBody(VertexHelper* vertexHelper, ManagedArrayOf<V3>* quadPositions, VeltoEngine::Color32 color,
                              ManagedArrayOf<V3>* quadUVs) {
  const int32_t start = vertexHelper->get_vertexCount();
  for (int32_t i = 0; i < 4; ++i) {
    // UVs are kept as three-component vectors so that the cut can treat them like positions; z is
    // dropped here.
    const V3 uv = quadUVs->Data()[i];
    vertexHelper->AddVertexShort(quadPositions->Data()[i], color, V2{uv.x, uv.y});
  }
  vertexHelper->AddTriangle(start, start + 1, start + 2);
  vertexHelper->AddTriangle(start + 2, start + 3, start);
}

V4 Image::GetAdjustedBordersBody(V4 border, VeltoEngine::Rect rect) {
  const V2 size{rect.width, rect.height};
  for (int axis = 0; axis <= 1; ++axis) {
    const float combined = Side(border, axis) + Side(border, axis + 2);
    const float rectSize = axis == 0 ? size.x : size.y;
    // Scales both borders of an axis when together they exceed the rectangle. Borders of 20 and 40
    // in a width of 30 are halved to 10 and 20. The zero check avoids a division by zero when the
    // size is negative and there is no border.
    if (rectSize < combined && combined != 0.0f) {
      const float borderScaleRatio = rectSize / combined;
      SetSide(border, axis, Side(border, axis) * borderScaleRatio);
      SetSide(border, axis + 2, Side(border, axis + 2) * borderScaleRatio);
    }
  }
  return border;
}

// Cuts a quad along a line through one corner, changing both arrays in place. False means that
// nothing is left to draw; true means that the caller should add the quad.
bool Image::RadialCutBody(ManagedArrayOf<V3>* xy, ManagedArrayOf<V3>* uv, float fill, bool invert, int32_t corner) {
  if (fill < 0.001f) return false;
  corner = ((corner % 4) + 4) % 4;
  // Going round the quad, neighbouring corners have their two edges swapped, so odd corners need
  // the opposite sense to keep one sweep direction.
  if ((corner & 1) == 1) invert = !invert;
  // Uninverted and full, the quad is left whole. An inverted full cut carries on and ends up with
  // angle 0.
  if (!invert && fill > 0.999f) return true;
  float angle = Mathf::ClampUnit(fill);
  if (invert) angle = 1.0f - angle;
  // Maps 0..1 to a quarter turn in radians, so a fill of 0.5 becomes 45 degrees.
  angle *= 1.5707964f;
  const float cos = std::cos(angle);
  const float sin = std::sin(angle);
  // Positions and UVs get the same cut, which keeps the texture in place while the visible part
  // changes.
  RadialCutCorners(xy, cos, sin, invert, corner);
  RadialCutCorners(uv, cos, sin, invert, corner);
  return true;
}

void Image::RadialCutCornersBody(ManagedArrayOf<V3>* xyArray, float cos, float sin, bool invert, int32_t corner) {
  V3* xy = xyArray->Data();
  // i0 is the corner the cut turns around and stays put. i2 lies opposite, and i1 and i3 are the
  // neighbours.
  const int i0 = corner;
  const int i1 = (corner + 1) % 4;
  const int i2 = (corner + 2) % 4;
  const int i3 = (corner + 3) % 4;
  if ((corner & 1) == 1) {
    if (sin > cos) {
      // Dividing by the larger value gives the point where the line leaves the quad on the far
      // edge, as a fraction of that edge. The larger one becomes 1, so the final step below leaves
      // that coordinate at the edge.
      cos /= sin;
      sin = 1.0f;
      if (invert) {
        xy[i1].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
        xy[i2].x = xy[i1].x;
      }
    } else if (cos > sin) {
      sin /= cos;
      cos = 1.0f;
      if (!invert) {
        xy[i2].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
        xy[i3].y = xy[i2].y;
      }
    } else {
      // At exactly 45 degrees the line runs through the opposite corner, so neither fraction
      // shortens an edge.
      cos = 1.0f;
      sin = 1.0f;
    }
    if (invert)
      xy[i1].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
    else
      xy[i3].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
  } else {
    // Example with corner 0 of a unit quad, not inverted, at 30 degrees: sin / cos is about 0.577,
    // so i1 and i2 both end at (1, 0.577). The quad collapses to the triangle below the line.
    if (cos > sin) {
      sin /= cos;
      cos = 1.0f;
      if (!invert) {
        xy[i1].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
        xy[i2].y = xy[i1].y;
      }
    } else if (sin > cos) {
      // At 60 degrees in the same setting, i1 moves to (0.577, 1) while i2 and i3 stay, so the
      // part under the line keeps four corners.
      cos /= sin;
      sin = 1.0f;
      if (invert) {
        xy[i2].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
        xy[i3].x = xy[i2].x;
      }
    } else {
      cos = 1.0f;
      sin = 1.0f;
    }
    // Reads the coordinate of i2 that the branches above did not change, so the far edge is still
    // the original one.
    if (invert)
      xy[i3].y = Mathf::Lerp(xy[i0].y, xy[i2].y, sin);
    else
      xy[i1].x = Mathf::Lerp(xy[i0].x, xy[i2].x, cos);
  }
}

// --- alpha hit test ------------------------------------------------------------------------------

V2 Image::MapCoordinate(V2 local, VeltoEngine::Rect rect) {
  // Converts a point measured from the rectangle's bottom left corner into sprite pixels, undoing
  // the stretching or tiling of the mesh builders.
  const VeltoEngine::Rect spriteRect = m_Sprite->get_rect();
  // One linear scale per axis: 50 in a width of 100 lands on pixel 32 of a 64 pixel sprite.
  if (m_Type == UIImageType::Simple || m_Type == UIImageType::Filled)
    return V2{local.x * spriteRect.width / rect.width, local.y * spriteRect.height / rect.height};
  const V4 border = m_Sprite->get_border();
  const float ppu = get_pixelsPerUnit();
  const V4 adjusted = GetAdjustedBorders(V4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, rect);
  V2 rectSize{rect.width, rect.height};
  V2 spriteSize{spriteRect.width, spriteRect.height};
  for (int i = 0; i < 2; ++i) {
    float& value = Axis(local, i);
    const float size = Axis(rectSize, i);
    const float spriteLength = Axis(spriteSize, i);
    if (value <= Side(adjusted, i)) continue;
    // Near the far side the distance to that side is what counts. With size 200 and sprite length
    // 64, 195 becomes 59, and both are 5 from the end.
    if (size - value <= Side(adjusted, i + 2)) {
      value -= size - spriteLength;
      continue;
    }
    if (m_Type == UIImageType::Sliced) {
      // The stretched middle maps linearly. With borders of 8 at one pixel per unit, size 200 and
      // sprite length 64, 100 lies halfway and gives 32.
      const float t = Mathf::InverseLerp(Side(adjusted, i), size - Side(adjusted, i + 2), value);
      value = Mathf::Lerp(Side(border, i), spriteLength - Side(border, i + 2), t);
    } else {
      // The tiled middle repeats instead. With the same numbers, 110 is 102 past the border, wraps
      // to 6 within the 48 pixel tile and gives 14.
      value -= Side(adjusted, i);
      value = Mathf::WrapToLength(value, spriteLength - Side(border, i) - Side(border, i + 2));
      value += Side(border, i);
    }
  }
  return local;
}

bool Image::IsValidRaycastPointBody(V2 screenPoint, VeltoEngine::Camera* eventCamera) {
  // A threshold of 1 or more switches the alpha test off, and the whole rectangle then counts as a
  // hit.
  if (m_AlphaHitThreshold >= 1.0f) return true;
  VeltoEngine::Sprite* active = get_activeSprite();
  if (!VeltoEngine::Present(active)) return true;
  // The mapping reads the sprite itself; an override alone gives it nothing to map with.
  if (!VeltoEngine::Present(m_Sprite)) return true;
  V2 local{0.0f, 0.0f};
  VeltoEngine::RectTransformUtility::ScreenToRectLocalPoint(get_rectTransform(), screenPoint, eventCamera, local);
  const VeltoEngine::Rect rect = GetPixelSnappedRect();
  const V2 pivot = get_rectTransform()->get_pivot();
  // The local point is relative to the pivot, while MapCoordinate expects the bottom left corner
  // as zero. With pivot 0.5 and width 100, -50 becomes 0.
  local.x += pivot.x * rect.width;
  local.y += pivot.y * rect.height;
  local = MapCoordinate(local, rect);
  bool result = true;
  // Sampling can throw an engine exception. It is caught here, logged with the image as context
  // and counted as a hit, so the image still receives input.
  CatchManaged<VeltoEngine::VeltoException>(
      [&] {
        const VeltoEngine::Rect textureRect = active->get_textureRect();
        const V2 normalized{local.x / textureRect.width, local.y / textureRect.height};
        VeltoEngine::Texture2D* texture = active->get_texture();
        // Moves from sprite space to the whole texture, where the sprite may be one region of
        // many. A region at x = 128, 64 wide, in a 512 wide texture maps pixel 32 to 160 / 512 =
        // 0.3125.
        const float u = Mathf::Lerp(textureRect.x, textureRect.x + textureRect.width, normalized.x) /
                        static_cast<float>(texture->get_width());
        const float v = Mathf::Lerp(textureRect.y, textureRect.y + textureRect.height, normalized.y) /
                        static_cast<float>(texture->get_height());
        // An alpha equal to the threshold still counts as a hit.
        result = texture->GetPixelBilinear(u, v).a >= m_AlphaHitThreshold;
      },
      [&](VeltoEngine::VeltoException* e) {
        VeltoEngine::Debug::LogErrorWithContext(
            ManagedStrings::Concat(ManagedStrings::Concat(MakeManagedString(kUnreadableLeadIn), e->get_Message()),
                                   MakeManagedString(kUnreadableClosing)),
            this);
        result = true;
      });
  return result;
}

}  // namespace VeltoEngine::UI
