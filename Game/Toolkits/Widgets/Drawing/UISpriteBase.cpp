// Sections: helpers; set-up, sizes and colours; simple, sliced and tiled fills; filled and radial
// fills; the advanced fill.

#include "Game/Toolkits/Widgets/Drawing/UISpriteBase.h"

#include "Game/Toolkits/Widgets/Core/TarqTools.h"

namespace Tarq {
namespace VE = VeltoEngine;

// --- helpers -------------------------------------------------------------------------------------

namespace {
using SpriteCornerArray = ManagedArrayOf<VE::Vector2>;

// pi/2 as the single-precision value the radial cut is specified with.
constexpr float kSpriteHalfPi = 1.5707964f;

float SpriteLerp(float a, float b, float t) { return VE::Mathf::Lerp(a, b, t); }

// Room for n more items at the end of the list, grown as its Add grows it (32, then doubling);
// the list counts them at once and the caller writes them.
template <class T>
T* GrowSpriteList(TarqList<T>* list, int32_t n) {
  // A list without a buffer has capacity 0 and starts at 32. With 30 items in 32 places, room for
  // 4 more grows it to 64. The doubling stops at INT32_MAX so that it cannot overflow.
  const int32_t capacity = list->buffer ? list->buffer->Length() : 0;
  if (list->size + n > capacity) {
    int32_t grown = capacity;
    while (grown < list->size + n) grown = grown == 0 ? 32 : (grown > INT32_MAX / 2 ? INT32_MAX : grown * 2);
    list->Resize(grown);
  }
  // Taken after the resize, which may replace the buffer. The pointer is good only until the list
  // grows again, and all n items must be written because they are counted already.
  T* out = list->buffer->Data() + list->size;
  list->size += n;
  return out;
}

// One axis-aligned quad's corners and coordinates: (left, bottom), (left, top), (right, top),
// (right, bottom).
void PutSpriteQuad(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, float x0, float x1, float y0, float y1,
                   float uL, float uR, float vB, float vT) {
  VE::Vector3* p = GrowSpriteList(verts, 4);
  p[0] = VE::Vector3{x0, y0, 0.0f};
  p[1] = VE::Vector3{x0, y1, 0.0f};
  p[2] = VE::Vector3{x1, y1, 0.0f};
  p[3] = VE::Vector3{x1, y0, 0.0f};
  VE::Vector2* t = GrowSpriteList(uvs, 4);
  t[0] = VE::Vector2{uL, vB};
  t[1] = VE::Vector2{uL, vT};
  t[2] = VE::Vector2{uR, vT};
  t[3] = VE::Vector2{uR, vB};
}

// One colour for each corner of a quad; the colour list must grow in step with the positions and
// coordinates.
void PutSpriteColour4(TarqList<VE::Color>* cols, VE::Color c) {
  VE::Color* out = GrowSpriteList(cols, 4);
  // Each from the value, not one from another (that would read a store back).
  for (size_t i = 0; i < 4; ++i) out[i] = c;
}

bool IsZeroSpriteBorder(VE::Vector4 b) { return b.x == 0.0f && b.y == 0.0f && b.z == 0.0f && b.w == 0.0f; }
}  // namespace

// --- set-up, sizes and colours -------------------------------------------------------------------

void UISpriteBase::StaticCtor() {
  // These two arrays are scratch space shared by all sprites. Each fill must write them before
  // reading, and nothing in them outlives the fill, so two fills must not overlap.
  tempPos = SpriteCornerArray::New(4);
  tempUVs = SpriteCornerArray::New(4);
}

void UISpriteBase::SetFillAmount(float value) {
  // Clamped before comparing, so setting 1.5 on a full sprite counts as no change.
  const float v = VE::Mathf::ClampUnit(value);
  if (fillAmount == v) return;
  fillAmount = v;
  changed = true;
}

bool UISpriteBase::HasBorder() { return !IsZeroSpriteBorder(GetBorder()); }

int32_t UISpriteBase::get_minWidthBody() {
  if (type == Type::Sliced || type == Type::Advanced) {
    const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), GetPixelSize());
    // The widget may not get narrower than its two side borders, or the slices would overlap. The
    // sum is rounded up to even: 7 and 8 give 15, then 16.
    int32_t n = VE::Mathf::RoundToInt(b.x + b.z);
    n += n & 1;
    return VE::Mathf::MaxInt(n, UIWidget::get_minWidthBody());
  }
  return UIWidget::get_minWidthBody();
}

int32_t UISpriteBase::get_minHeightBody() {
  if (type == Type::Sliced || type == Type::Advanced) {
    const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), GetPixelSize());
    int32_t n = VE::Mathf::RoundToInt(b.y + b.w);
    n += n & 1;
    return VE::Mathf::MaxInt(n, UIWidget::get_minHeightBody());
  }
  return UIWidget::get_minHeightBody();
}

void UISpriteBase::OnAttachBody() {
  UIWidget::OnAttachBody();
  UpgradeIfLegacy();
}

VE::Vector4 UISpriteBase::GetDrawingUVs() {
  // The result pairs with the drawing rectangle: x and y belong to its left bottom corner, z and w
  // to its right top. A flip swaps the ends of an axis and leaves the positions untouched.
  const float xMin = outerUV.x, yMin = outerUV.y, xMax = outerUV.x + outerUV.width, yMax = outerUV.y + outerUV.height;
  switch (flip) {
    case Flip::Horizontally: return VE::Vector4{xMax, yMin, xMin, yMax};
    case Flip::Vertically: return VE::Vector4{xMin, yMax, xMax, yMin};
    case Flip::Both: return VE::Vector4{xMax, yMax, xMin, yMin};
    default: return VE::Vector4{xMin, yMin, xMax, yMax};
  }
}

VE::Color UISpriteBase::GetDrawingColor() {
  VE::Color c = color;
  // The final alpha replaces the widget's own before the premultiplied scaling, which has to work
  // with the alpha that is really drawn.
  c.a = cachedFinalAlpha;
  if (GetPremultipliedAlpha()) c = TarqTools::ScaleColor(c);
  return c;
}

void UISpriteBase::AddVertexColours(TarqList<VE::Color>* cols, VE::Color colour, int32_t column, int32_t row) {
  (void)column;
  // Rows are the four horizontal grid lines from the bottom up. Rows 0 and 1 share the bottom
  // colour and 2 and 3 the top one, so the blend lies between rows 1 and 2. The conversion to
  // linear happens here, so callers pass a colour not yet converted. Another row adds nothing.
  if (row == 2 || row == 3)
    cols->Add(TarqTools::GammaToLinearColor(VE::Color::MultiplyColors(colour, gradientTop)));
  else if (row == 0 || row == 1)
    cols->Add(TarqTools::GammaToLinearColor(VE::Color::MultiplyColors(colour, gradientBottom)));
}

void UISpriteBase::AddQuadBody(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols,
                               float x0, float x1, float y0, float y1, float uL, float uR, float vB, float vT,
                               VE::Color colour) {
  PutSpriteQuad(verts, uvs, x0, x1, y0, y1, uL, uR, vB, vT);
  PutSpriteColour4(cols, colour);
}

void UISpriteBase::AppendScratchQuad(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs,
                                     TarqList<VE::Color>* cols, VE::Color colour) {
  // The scratch arrays must hold the four corners in the order left bottom, left top, right top,
  // right bottom, with matching coordinates.
  const SpriteCornerArray& xy = *tempPos.Get();
  const SpriteCornerArray& uv = *tempUVs.Get();
  VE::Vector3* p = GrowSpriteList(verts, 4);
  VE::Vector2* t = GrowSpriteList(uvs, 4);
  for (size_t i = 0; i < 4; ++i) {
    p[i] = VE::Vector3{xy[i].x, xy[i].y, 0.0f};
    t[i] = uv[i];
  }
  PutSpriteColour4(cols, colour);
}

void UISpriteBase::FillFromTexturePixels(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs,
                                         TarqList<VE::Color>* cols, VE::Rect outer, VE::Vector4 border, float tw,
                                         float th) {
  VE::Rect inner = outer;
  // The border is x left, y bottom, z right, w top, in pixels. An outer rectangle from 10 to 110
  // with side borders 5 and 7 gives an inner one from 15 to 103.
  inner.SetMinXEdge(inner.MinXEdge() + border.x);
  inner.SetMinYEdge(inner.MinYEdge() + border.y);
  inner.SetMaxXEdge(inner.MaxXEdge() - border.z);
  inner.SetMaxYEdge(inner.MaxYEdge() - border.w);
  // Into texture coordinates: the lower edge first, each keeping the opposite one.
  auto scale = [tw, th](VE::Rect& r) {
    // The upper edges are read while still in pixels, before moving the lower edge changes the
    // stored width and height.
    const float xMax = r.MaxXEdge(), yMax = r.MaxYEdge();
    r.SetMinXEdge(r.MinXEdge() * (1.0f / tw));
    r.SetMaxXEdge(xMax * (1.0f / tw));
    r.SetMinYEdge(r.MinYEdge() * (1.0f / th));
    r.SetMaxYEdge(yMax * (1.0f / th));
  };
  scale(outer);
  scale(inner);
  // Marks where this sprite's vertices start, for the callback after the fill.
  const int32_t offset = verts->size;
  FillGeometry(verts, uvs, cols, outer, inner);
  if (afterFill) afterFill->Invoke(this, offset, verts, uvs, cols);
}

void UISpriteBase::FillGeometry(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols,
                                VE::Rect outer, VE::Rect inner) {
  // The fills below read both rectangles from these fields instead of taking them as arguments, so
  // they must be set before the switch. A type outside the list adds no geometry.
  outerUV = outer;
  innerUV = inner;
  switch (type) {
    case Type::Simple: SimpleFill(verts, uvs, cols); break;
    case Type::Sliced: SlicedFill(verts, uvs, cols); break;
    case Type::Tiled: TiledFill(verts, uvs, cols); break;
    case Type::Filled: FilledFill(verts, uvs, cols); break;
    case Type::Advanced: AdvancedFill(verts, uvs, cols); break;
    default: break;
  }
}

// --- simple, sliced and tiled fills --------------------------------------------------------------

void UISpriteBase::SimpleFill(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  const VE::Vector4 d = GetDrawingDimensions();
  const VE::Vector4 u = GetDrawingUVs();
  const VE::Color c = GetDrawingColor();
  PutSpriteQuad(verts, uvs, d.x, d.z, d.y, d.w, u.x, u.z, u.y, u.w);
  if (applyGradient) {
    // Rows 1, 2, 2, 1 follow the corner order of the quad: bottom, top, top, bottom.
    AddVertexColours(cols, c, 1, 1);
    AddVertexColours(cols, c, 1, 2);
    AddVertexColours(cols, c, 1, 2);
    AddVertexColours(cols, c, 1, 1);
  } else {
    PutSpriteColour4(cols, TarqTools::GammaToLinearColor(c));
  }
}

// Prepares the lines of a four by four grid in the scratch arrays. The x of element i is the
// vertical line i and its y the horizontal line i, so the two parts of one element are
// independent. The cell (x, y) lies between lines x and x + 1, and y and y + 1.
void UISpriteBase::FillSlicedGrid(VE::Vector4 d, VE::Vector4 b) {
  SpriteCornerArray& p = *tempPos.Get();
  SpriteCornerArray& t = *tempUVs.Get();
  const float oxMin = outerUV.x, oyMin = outerUV.y, oxMax = outerUV.x + outerUV.width,
              oyMax = outerUV.y + outerUV.height;
  const float ixMin = innerUV.x, iyMin = innerUV.y, ixMax = innerUV.x + innerUV.width,
              iyMax = innerUV.y + innerUV.height;
  p[0] = VE::Vector2{d.x, d.y};
  p[3] = VE::Vector2{d.z, d.w};
  if (MirrorsHorizontally()) {
    p[1].x = p[0].x + b.z;
    p[2].x = p[3].x - b.x;
    t[0].x = oxMax;
    t[1].x = ixMax;
    t[2].x = ixMin;
    t[3].x = oxMin;
  } else {
    p[1].x = p[0].x + b.x;
    p[2].x = p[3].x - b.z;
    t[0].x = oxMin;
    t[1].x = ixMin;
    t[2].x = ixMax;
    t[3].x = oxMax;
  }
  if (MirrorsVertically()) {
    p[1].y = p[0].y + b.w;
    p[2].y = p[3].y - b.y;
    t[0].y = oyMax;
    t[1].y = iyMax;
    t[2].y = iyMin;
    t[3].y = oyMin;
  } else {
    p[1].y = p[0].y + b.y;
    p[2].y = p[3].y - b.w;
    t[0].y = oyMin;
    t[1].y = iyMin;
    t[2].y = iyMax;
    t[3].y = oyMax;
  }
}

void UISpriteBase::SlicedFill(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), GetPixelSize());
  // Without borders the nine cells would shrink to the centre one, so a single quad does the work.
  if (IsZeroSpriteBorder(b)) {
    SimpleFill(verts, uvs, cols);
    return;
  }
  const VE::Color c = GetDrawingColor();
  // The gradient needs the unconverted c, since AddVertexColours converts after multiplying; the
  // plain case converts once here for all cells.
  const VE::Color lc = TarqTools::GammaToLinearColor(c);
  FillSlicedGrid(GetDrawingDimensions(), b);
  const SpriteCornerArray& p = *tempPos.Get();
  const SpriteCornerArray& t = *tempUVs.Get();
  for (int32_t x = 0; x < 3; ++x) {
    const size_t x2 = size_t(x) + 1;
    for (int32_t y = 0; y < 3; ++y) {
      // Leaving out the centre gives a frame of eight quads.
      if (centerType == AdvancedType::Invisible && x == 1 && y == 1) continue;
      const size_t y2 = size_t(y) + 1;
      PutSpriteQuad(verts, uvs, p[size_t(x)].x, p[x2].x, p[size_t(y)].y, p[y2].y, t[size_t(x)].x, t[x2].x,
                    t[size_t(y)].y, t[y2].y);
      if (applyGradient) {
        // The grid lines serve as gradient rows, so the bottom cells are all bottom colour, the
        // top cells all top colour, and the middle ones blend.
        AddVertexColours(cols, c, x, y);
        AddVertexColours(cols, c, x, y + 1);
        AddVertexColours(cols, c, x + 1, y + 1);
        AddVertexColours(cols, c, x + 1, y);
      } else {
        PutSpriteColour4(cols, lc);
      }
    }
  }
}

void UISpriteBase::TiledFill(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  const float ps = GetPixelSize();
  // The size of one tile in drawing units: an inner width of 0.25 in a texture 256 wide is 64 at
  // pixel size 1.
  const float sizeX = innerUV.width * float(tex->get_width()) * ps,
              sizeY = innerUV.height * float(tex->get_height()) * ps;
  // Tiles under two units would flood the lists with quads, so nothing is drawn.
  if (sizeX < 2.0f || sizeY < 2.0f) return;
  const VE::Color lc = TarqTools::GammaToLinearColor(GetDrawingColor());
  const VE::Vector4 d = GetDrawingDimensions();
  const float ixMin = innerUV.x, iyMin = innerUV.y, ixMax = innerUV.x + innerUV.width,
              iyMax = innerUV.y + innerUV.height;
  // A flip mirrors each tile in itself; the tiles are still laid from the left bottom corner.
  const float uA = MirrorsHorizontally() ? ixMax : ixMin, uB = MirrorsHorizontally() ? ixMin : ixMax;
  const float vA = MirrorsVertically() ? iyMax : iyMin, vB = MirrorsVertically() ? iyMin : iyMax;
  for (float y = d.y; y < d.w; y += sizeY) {
    float yTop = y + sizeY, vTop = vB;
    if (yTop > d.w) {
      vTop = SpriteLerp(vA, vB, (d.w - y) / sizeY);
      yTop = d.w;
    }
    for (float x = d.x; x < d.z; x += sizeX) {
      float xRight = x + sizeX, uRight = uB;
      // The last tile is cut, not squeezed. With tiles of 64 over a width of 100, the second
      // covers 36, so its coordinate stops at 36 / 64 = 0.5625 of the tile.
      if (xRight > d.z) {
        uRight = SpriteLerp(uA, uB, (d.z - x) / sizeX);
        xRight = d.z;
      }
      AddQuad(verts, uvs, cols, x, xRight, y, yTop, uA, uRight, vA, vTop, lc);
      // A drawing too large for float steps ends where a step no longer moves.
      if (x + sizeX == x) break;
    }
    if (y + sizeY == y) break;
  }
}

// --- filled and radial fills ---------------------------------------------------------------------

void UISpriteBase::FilledFill(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  if (fillAmount < 0.001f) return;
  const VE::Color lc = TarqTools::GammaToLinearColor(GetDrawingColor());
  VE::Vector4 d = GetDrawingDimensions();
  VE::Vector4 u = GetDrawingUVs();
  if (fillDirection == FillDirection::Horizontal) {
    // Positions and coordinates lose the same fraction, so the picture is cut and not squeezed.
    // From 0 to 200, an amount of 0.25 leaves 0 to 50, or 150 to 200 when inverted.
    const float w = (d.z - d.x) * fillAmount, wu = (u.z - u.x) * fillAmount;
    if (invert) {
      d.x = d.z - w;
      u.x = u.z - wu;
    } else {
      d.z = d.x + w;
      u.z = u.x + wu;
    }
  } else if (fillDirection == FillDirection::Vertical) {
    const float h = (d.w - d.y) * fillAmount, hv = (u.w - u.y) * fillAmount;
    if (invert) {
      d.y = d.w - h;
      u.y = u.w - hv;
    } else {
      d.w = d.y + h;
      u.w = u.y + hv;
    }
  }
  // The cuts below work on these arrays in place, so every part has to be written afresh before
  // its cut.
  SpriteCornerArray* xy = tempPos.Get();
  SpriteCornerArray* uv = tempUVs.Get();
  SpriteCornerArray& p = *xy;
  SpriteCornerArray& t = *uv;
  // Writes one part of d and u, given as fractions of the rectangle, into the scratch quad.
  auto setPart = [&](float xa, float xb, float ya, float yb) {
    p[0].x = p[1].x = SpriteLerp(d.x, d.z, xa);
    p[2].x = p[3].x = SpriteLerp(d.x, d.z, xb);
    p[0].y = p[3].y = SpriteLerp(d.y, d.w, ya);
    p[1].y = p[2].y = SpriteLerp(d.y, d.w, yb);
    t[0].x = t[1].x = SpriteLerp(u.x, u.z, xa);
    t[2].x = t[3].x = SpriteLerp(u.x, u.z, xb);
    t[0].y = t[3].y = SpriteLerp(u.y, u.w, ya);
    t[1].y = t[2].y = SpriteLerp(u.y, u.w, yb);
  };
  // The whole quad, as left by the linear cut above. Linear fills and full radial fills use it
  // unchanged through the last line of the method; Radial90 cuts it around corner 0.
  p[0] = VE::Vector2{d.x, d.y};
  p[1] = VE::Vector2{d.x, d.w};
  p[2] = VE::Vector2{d.z, d.w};
  p[3] = VE::Vector2{d.z, d.y};
  t[0] = VE::Vector2{u.x, u.y};
  t[1] = VE::Vector2{u.x, u.w};
  t[2] = VE::Vector2{u.z, u.w};
  t[3] = VE::Vector2{u.z, u.y};
  if (fillAmount < 1.0f) {
    if (fillDirection == FillDirection::Radial90) {
      if (RadialCut(xy, uv, fillAmount, invert, 0)) AppendScratchQuad(verts, uvs, cols, lc);
      return;
    }
    if (fillDirection == FillDirection::Radial180) {
      // Two halves side by side, each swept through a quarter turn around the middle of the bottom
      // edge.
      for (int32_t side = 0; side < 2; ++side) {
        const float t0 = side == 0 ? 0.0f : 0.5f, t1 = side == 0 ? 0.5f : 1.0f;
        p[0].x = p[1].x = SpriteLerp(d.x, d.z, t0);
        p[2].x = p[3].x = SpriteLerp(d.x, d.z, t1);
        p[0].y = p[3].y = d.y;
        p[1].y = p[2].y = d.w;
        t[0].x = t[1].x = SpriteLerp(u.x, u.z, t0);
        t[2].x = t[3].x = SpriteLerp(u.x, u.z, t1);
        t[0].y = t[3].y = u.y;
        t[1].y = t[2].y = u.w;
        // Each half covers half of the amount: 0.75 gives 1.5 for the left, clamped to full, and
        // 0.5 for the right. Inverting lets the right half fill first.
        const float value = fillAmount * 2.0f - float(invert ? 1 - side : side);
        // The corner is 3 for the left half, its right bottom, and 0 for the right half, its left
        // bottom; both are the same point at the bottom middle.
        if (RadialCut(xy, uv, VE::Mathf::ClampUnit(value), !invert, TarqMath::RepeatIndex(side + 3, 4)))
          AppendScratchQuad(verts, uvs, cols, lc);
      }
      return;
    }
    if (fillDirection == FillDirection::Radial360) {
      for (int32_t corner = 0; corner < 4; ++corner) {
        // The quadrants go left bottom, left top, right top, right bottom, matching the corner
        // numbers.
        const float xa = corner < 2 ? 0.0f : 0.5f, xb = corner < 2 ? 0.5f : 1.0f;
        const float ya = (corner == 0 || corner == 3) ? 0.0f : 0.5f, yb = (corner == 0 || corner == 3) ? 0.5f : 1.0f;
        setPart(xa, xb, ya, yb);
        // The corner opposite the quadrant's own number is the one that touches the centre, where
        // the sweep turns: quadrant 0 at the left bottom turns around its corner 2.
        const int32_t r = TarqMath::RepeatIndex(corner + 2, 4);
        // Uninverted, the quadrant with r 3 fills first, then 2, 1 and 0. An amount of 0.6 gives
        // 2.4, so r 3 and r 2 are full, r 1 gets 0.4 and r 0 clamps to nothing.
        const float value = fillAmount * 4.0f - float(invert ? r : 3 - r);
        if (RadialCut(xy, uv, VE::Mathf::ClampUnit(value), invert, r)) AppendScratchQuad(verts, uvs, cols, lc);
      }
      return;
    }
  }
  AppendScratchQuad(verts, uvs, cols, lc);
}

bool UISpriteBase::RadialCutBody(SpriteCornerArray* xy, SpriteCornerArray* uv, float fill, bool invertCut,
                                 int32_t corner) {
  // False tells the caller to add no quad. In that case the arrays stay uncut.
  if (fill < 0.001f) return false;
  // Neighbouring corners see the sweep in opposite senses, so an odd corner reverses the meaning
  // of invertCut.
  const bool o = ((corner & 1) == 1) != invertCut;
  if (fill > 0.999f && !o) return true;
  float a = VE::Mathf::ClampUnit(fill);
  // In the reversed sense the angle runs back from the quarter turn: a fill of 0.25 is cut at 0.75
  // of it, 67.5 degrees. A full fill gives angle 0 here, for which the cut leaves the corners in
  // place.
  if (o) a = 1.0f - a;
  const float angle = a * kSpriteHalfPi;
  const float cs = VE::Mathf::Cos(angle), sn = VE::Mathf::Sin(angle);
  // Positions and coordinates are cut with the same angle, so the texture stays still while the
  // edge sweeps over it.
  RadialCutCorner(xy, cs, sn, o, corner);
  RadialCutCorner(uv, cs, sn, o, corner);
  return true;
}

// Cuts a quad along a ray from corner c0. c2 lies opposite, c1 and c3 beside it. The corners on
// the removed side slide to where the ray leaves the rectangle. Past the diagonal two of them meet
// in one point, so the quad becomes a triangle.
void UISpriteBase::RadialCutCornerBody(SpriteCornerArray* corners, float cs, float sn, bool inv, int32_t corner) {
  SpriteCornerArray& p = *corners;
  const size_t c0 = size_t(corner), c1 = size_t(TarqMath::RepeatIndex(corner + 1, 4)),
               c2 = size_t(TarqMath::RepeatIndex(corner + 2, 4)), c3 = size_t(TarqMath::RepeatIndex(corner + 3, 4));
  // Fractions of width and height at which the ray meets the far sides. Up to 45 degrees it leaves
  // through the far vertical side at height sn / cs, above that through the far horizontal side at
  // width cs / sn; the other fraction is then 1.
  const float fx = sn > cs ? cs / sn : 1.0f;
  const float fy = cs > sn ? sn / cs : 1.0f;
  if ((corner & 1) == 0) {
    // With corner 0, a unit square, 22.5 degrees and inv false, fy is 0.414. c1 and c2 drop to
    // that height, then c1 moves across to x 1 and joins c2, leaving the triangle below the ray.
    if (cs > sn && !inv) {
      p[c1].y = SpriteLerp(p[c0].y, p[c2].y, fy);
      p[c2].y = p[c1].y;
    } else if (sn > cs && inv) {
      p[c2].x = SpriteLerp(p[c0].x, p[c2].x, fx);
      p[c3].x = p[c2].x;
    }
    // These reads still see the uncut value of c2: the block above changes its x only when inv is
    // set and its y only when it is not, and each line here uses the other one.
    if (inv)
      p[c3].y = SpriteLerp(p[c0].y, p[c2].y, fy);
    else
      p[c1].x = SpriteLerp(p[c0].x, p[c2].x, fx);
  } else {
    // At an odd corner c1 lies across from c0 and c3 above or below it, the reverse of the even
    // case, so the two neighbours trade roles.
    if (sn > cs && inv) {
      p[c1].x = SpriteLerp(p[c0].x, p[c2].x, fx);
      p[c2].x = p[c1].x;
    } else if (cs > sn && !inv) {
      p[c2].y = SpriteLerp(p[c0].y, p[c2].y, fy);
      p[c3].y = p[c2].y;
    }
    if (inv)
      p[c1].y = SpriteLerp(p[c0].y, p[c2].y, fy);
    else
      p[c3].x = SpriteLerp(p[c0].x, p[c2].x, fx);
  }
}

// --- the advanced fill ---------------------------------------------------------------------------

void UISpriteBase::AdvancedFill(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  const float ps = GetPixelSize();
  const VE::Vector4 b = VE::Vector4::MultiplyScalar(GetBorder(), ps);
  // The single quad of SimpleFill replaces the grid here, and it is also the one path of this fill
  // that applies the gradient.
  if (IsZeroSpriteBorder(b)) {
    SimpleFill(verts, uvs, cols);
    return;
  }
  float tileX = innerUV.width * float(tex->get_width()) * ps, tileY = innerUV.height * float(tex->get_height()) * ps;
  // Small tiles are raised to one unit instead of ending the fill, because the corners and untiled
  // sides must still be drawn.
  if (tileX < 1.0f) tileX = 1.0f;
  if (tileY < 1.0f) tileY = 1.0f;
  const VE::Color lc = TarqTools::GammaToLinearColor(GetDrawingColor());
  // The grid already holds any mirroring, so the cells below need no flip handling of their own.
  FillSlicedGrid(GetDrawingDimensions(), b);
  const SpriteCornerArray& p = *tempPos.Get();
  const SpriteCornerArray& t = *tempUVs.Get();
  // One cell, tiled along x, y, both or neither.
  auto cell = [&](int32_t x, int32_t y, bool alongX, bool alongY) {
    const float x0 = p[size_t(x)].x, x1 = p[size_t(x) + 1].x, y0 = p[size_t(y)].y, y1 = p[size_t(y) + 1].y;
    const float u0 = t[size_t(x)].x, u1 = t[size_t(x) + 1].x, v0 = t[size_t(y)].y, v1 = t[size_t(y) + 1].y;
    // The step is only used as a divisor where its direction is tiled, so the zero never divides.
    const float stepY = alongY ? tileY : 0.0f, stepX = alongX ? tileX : 0.0f;
    // An untiled direction is one span of the cell, even an empty one; a tiled one stops
    // when a step no longer moves the position (a drawing too large for float steps).
    for (float ya = y0; !alongY || ya < y1;) {
      float yb = y1, vb = v1;
      if (alongY) {
        yb = ya + stepY;
        // The last tile in a row or column is cut at the cell's edge, and its coordinate is cut by
        // the same fraction.
        if (yb > y1) {
          vb = SpriteLerp(v0, v1, (y1 - ya) / stepY);
          yb = y1;
        }
      }
      for (float xa = x0; !alongX || xa < x1;) {
        float xb = x1, ub = u1;
        if (alongX) {
          xb = xa + stepX;
          if (xb > x1) {
            ub = SpriteLerp(u0, u1, (x1 - xa) / stepX);
            xb = x1;
          }
        }
        // Each tile restarts at u0 and v0, so the whole texture part of the cell repeats.
        AddQuad(verts, uvs, cols, xa, xb, ya, yb, u0, ub, v0, vb, lc);
        if (!alongX || xa + stepX == xa) break;
        xa += stepX;
      }
      if (!alongY || ya + stepY == ya) break;
      ya += stepY;
    }
  };
  // The nine cells sort into a centre, four sides and four corners, and each kind has its own
  // rule.
  for (int32_t x = 0; x < 3; ++x) {
    for (int32_t y = 0; y < 3; ++y) {
      const bool edgeColumn = x != 1, edgeRow = y != 1;
      if (!edgeColumn && !edgeRow) {
        // A centre of any other kind is left open.
        if (centerType == AdvancedType::Sliced)
          cell(x, y, false, false);
        else if (centerType == AdvancedType::Tiled)
          cell(x, y, true, true);
      } else if (!edgeColumn) {
        // The bottom and top sides repeat along x only, keeping their border height. Kinds other
        // than Tiled and Invisible are drawn as one stretched quad.
        const AdvancedType kind = y == 0 ? bottomType : topType;
        if (kind == AdvancedType::Tiled)
          cell(x, y, true, false);
        else if (kind != AdvancedType::Invisible)
          cell(x, y, false, false);
      } else if (!edgeRow) {
        // The left and right sides repeat along y only, keeping their border width.
        const AdvancedType kind = x == 0 ? leftType : rightType;
        if (kind == AdvancedType::Tiled)
          cell(x, y, false, true);
        else if (kind != AdvancedType::Invisible)
          cell(x, y, false, false);
      } else {
        const AdvancedType rowKind = y == 0 ? bottomType : topType, columnKind = x == 0 ? leftType : rightType;
        // A corner belongs to two sides and is drawn while at least one of them is visible. It is
        // never tiled, since the borders fix its size.
        if (rowKind != AdvancedType::Invisible || columnKind != AdvancedType::Invisible) cell(x, y, false, false);
      }
    }
  }
}

}  // namespace Tarq
