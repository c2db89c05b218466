/*
 * Computes vertices, texture coordinates, colours, triangle indices and collider shapes for
 * sprites, writing them into arrays the caller has allocated. The caller asks a counts method
 * first, allocates, then calls the matching geometry and triangles methods with the same entry and
 * sizes; counts and writers must agree, or the arrays end up too short or partly unfilled. Quad
 * corners run bottom-left, bottom-right, top-left, top-right. The box collider method relies on
 * static tables and a shared matrix, so StaticCtor must have run before it.
 */
#include "Game/Toolkits/Sprites/PlivSpriteGeometry.h"

#include <cmath>

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
using VE::Mathf;
VE::Vector3 Add(VE::Vector3 a, VE::Vector3 b) { return VE::Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
// Each axis has its own factor, which lets WriteCutUvs cut a quad by different amounts across and
// up.
VE::Vector2 Lerp2(VE::Vector2 a, VE::Vector2 b, float tx, float ty) {
  return VE::Vector2{Mathf::Lerp(a.x, b.x, tx), Mathf::Lerp(a.y, b.y, ty)};
}
/// Pivot offsets as fractions of the size: 0, -0.5 or -1 by the pivot's column and row.
VE::Vector2 PivotShift(SpritePivot pivot) {
  const VE::Vector2 f = PlivSpriteGeometry::PivotFraction(pivot);
  return VE::Vector2{-f.x, -f.y};
}
// The sliced and clipped methods all ask this same question, so their counts and writers agree on
// skipping an entry that is not a four-corner quad.
bool IsQuad(PlivSpriteEntry* entry) { return Len(entry->positions) == 4; }
/// The four corners of a rectangle quad at `v`: bottom-left, bottom-right, top-left, top-right.
void WriteQuad(ManagedArrayOf<VE::Vector3>* positions, int32_t v, VE::Vector3 lo, VE::Vector3 hi) {
  // All four corners take their depth from lo; the z of hi is ignored.
  At(positions, v) = lo;
  At(positions, v + 1) = VE::Vector3{hi.x, lo.y, lo.z};
  At(positions, v + 2) = VE::Vector3{lo.x, hi.y, lo.z};
  At(positions, v + 3) = VE::Vector3{hi.x, hi.y, lo.z};
}
/// Texture coordinates of a cut quad; an entry stored rotated swaps the fractions' roles.
void WriteCutUvs(ManagedArrayOf<VE::Vector2>* uvs, int32_t v, PlivSpriteEntry* entry, VE::Vector2 c0, VE::Vector2 c1) {
  // Corners 0 and 3 are diagonal opposites, so they span the whole texture rectangle of the entry.
  const VE::Vector2 t0 = At(entry->uvs, 0), t3 = At(entry->uvs, 3);
  if (entry->flipMode == PlivFlip::Rotated || entry->flipMode == PlivFlip::RotatedByBuilder) {
    // In a rotated entry the sprite's width runs along the texture's second axis. Keeping the left
    // half, c1 = (0.5, 1), therefore gives b the full first coordinate and half of the second, and
    // the bottom-right vertex differs from the bottom-left one in its second coordinate only.
    const VE::Vector2 a = Lerp2(t0, t3, c0.y, c0.x), b = Lerp2(t0, t3, c1.y, c1.x);
    At(uvs, v) = a;
    At(uvs, v + 1) = VE::Vector2{a.x, b.y};
    At(uvs, v + 2) = VE::Vector2{b.x, a.y};
    At(uvs, v + 3) = b;
  } else {
    const VE::Vector2 a = Lerp2(t0, t3, c0.x, c0.y), b = Lerp2(t0, t3, c1.x, c1.y);
    At(uvs, v) = a;
    At(uvs, v + 1) = VE::Vector2{b.x, a.y};
    At(uvs, v + 2) = VE::Vector2{a.x, b.y};
    At(uvs, v + 3) = b;
  }
}
}  // namespace

// Cells as (bottom-left, top-right, bottom-right), (top-left, top-right, bottom-left): the
// clipped quad's winding; the centre cell (5, 6, 9, 10) last.
const int32_t PlivSpriteGeometry::kSlicedTriangles[54] = {
    0,  5,  1, 4, 5,  0, 1,  6,  2, 5, 6,  1,  2,  7,  3, 6,  7,  2,  4,  9,  5,  8, 9,  4, 6, 11, 7,
    10, 11, 6, 8, 13, 9, 12, 13, 8, 9, 14, 10, 13, 14, 9, 10, 15, 11, 14, 15, 10, 5, 10, 6, 9, 10, 5};

// Fills the tables that AppendBoxCollider reads. The mirrored table holds the same triangles with
// their corners reversed, so 0, 1, 5 becomes 5, 1, 0 and faces the other way.
void PlivSpriteGeometry::StaticCtor() {
  // Faces -x, +x, -y, +y, -z, +z over the corners (x, y, z in {-1, 1}, index 4y' + 2x' + z').
  static const int32_t kOutward[36] = {0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1,
                                       4, 5, 7, 4, 7, 6, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  boxTriangles = ManagedArrayOf<int32_t>::New(36);
  boxTrianglesMirrored = ManagedArrayOf<int32_t>::New(36);
  for (int32_t t = 0; t < 12; ++t)
    for (int32_t k = 0; k < 3; ++k) {
      (*boxTriangles)[size_t(t * 3 + k)] = kOutward[t * 3 + k];
      (*boxTrianglesMirrored)[size_t(t * 3 + k)] = kOutward[t * 3 + (2 - k)];
    }
  boxCorners = ManagedArrayOf<VE::Vector3>::New(8);
  // The bits of k choose the signs: 2 for x, 4 for y and 1 for z. Corner 6 is (1, 1, -1). The
  // triangle table above depends on this numbering.
  for (int32_t k = 0; k < 8; ++k)
    (*boxCorners)[size_t(k)] = VE::Vector3{(k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f, (k & 1) ? 1.0f : -1.0f};
  // AppendBoxCollider rewrites only the diagonal and the translation, so the other elements must
  // keep the identity's values.
  boxMatrix = VE::Matrix4x4::Identity();
}

// Fills a run of vertices with one colour. For premultiplied textures the alpha is multiplied in
// before the conversion to Color32, so (1, 0.5, 0, 0.5) is stored from (0.5, 0.25, 0, 0.5).
void PlivSpriteGeometry::WriteSpriteColorsBody(ManagedArrayOf<VE::Color32>* destination, int32_t offset, int32_t count,
                                               bool premultiplied, VE::Color colour) {
  if (count <= 0) return;
  if (premultiplied) colour = VE::Color{colour.r * colour.a, colour.g * colour.a, colour.b * colour.a, colour.a};
  const VE::Color32 value = VE::Color32::FromColor(colour);
  for (int32_t i = 0; i < count; ++i) At(destination, offset + i) = value;
}

// Spreads the four corner normals and tangents of an entry over vertices that lie inside its
// rectangle, by bilinear weights from each position. Either stream is skipped unless the entry has
// exactly four values and a destination was given. The results are not normalised again.
void PlivSpriteGeometry::BlendNormalsTangentsBody(ManagedArrayOf<VE::Vector3>* positions,
                                                  ManagedArrayOf<VE::Vector3>* entryNormals,
                                                  ManagedArrayOf<VE::Vector4>* entryTangents,
                                                  ManagedArrayOf<VE::Vector3>* normals,
                                                  ManagedArrayOf<VE::Vector4>* tangents, VE::Vector3 minimum,
                                                  VE::Vector3 maximum) {
  const bool blendNormals = entryNormals && entryNormals->Length() == 4 && normals;
  const bool blendTangents = entryTangents && entryTangents->Length() == 4 && tangents;
  for (int32_t i = 0; i < Len(positions); ++i) {
    const VE::Vector3 p = (*positions)[size_t(i)];
    // Position within the rectangle as fractions, 0 at minimum and 1 at maximum. The two bounds
    // must differ in x and in y, since their differences are divisors.
    const float h = (p.x - minimum.x) / (maximum.x - minimum.x), l = (p.y - minimum.y) / (maximum.y - minimum.y);
    // Weights follow the quad's corner order and add up to 1: h = 0.25 and l = 0.5 give 0.375,
    // 0.125, 0.375, 0.125.
    const float w[4] = {(1 - h) * (1 - l), h * (1 - l), (1 - h) * l, h * l};
    // The destination may be shorter than the positions; vertices past its end are left out.
    if (blendNormals && i < normals->Length()) {
      VE::Vector3 n{0, 0, 0};
      for (int32_t k = 0; k < 4; ++k) {
        const VE::Vector3 e = (*entryNormals)[size_t(k)];
        n = VE::Vector3{n.x + e.x * w[k], n.y + e.y * w[k], n.z + e.z * w[k]};
      }
      (*normals)[size_t(i)] = n;
    }
    if (blendTangents && i < tangents->Length()) {
      VE::Vector4 t{0, 0, 0, 0};
      for (int32_t k = 0; k < 4; ++k) {
        const VE::Vector4 e = (*entryTangents)[size_t(k)];
        t = VE::Vector4{t.x + e.x * w[k], t.y + e.y * w[k], t.z + e.z * w[k], t.w + e.w * w[k]};
      }
      (*tangents)[size_t(i)] = t;
    }
  }
}

// Writes a grid of 4 by 4 vertices, row by row from the bottom. The outer cells keep the size they
// have in the entry's own quad while the middle ones stretch to fill the requested size. Insets
// are fractions of the entry's quad, not texels.
void PlivSpriteGeometry::WriteSlicedGeometryBody(ManagedArrayOf<VE::Vector3>* positions,
                                                 ManagedArrayOf<VE::Vector2>* uvs, int32_t offset,
                                                 VE::Vector3& boxCentre, VE::Vector3& boxHalfSize,
                                                 PlivSpriteEntry* entry, SpritePivot pivot, VE::Vector3 scale,
                                                 VE::Vector2 pixelSize, VE::Vector2 insetsLeftBottom,
                                                 VE::Vector2 insetsRightTop, float boxZCentre, float boxZHalfSize) {
  // The box is cleared before the quad test, so an entry that is skipped reports a zero box rather
  // than leaving the caller's old values.
  boxCentre = boxHalfSize = VE::Vector3{0, 0, 0};
  if (!IsQuad(entry)) return;
  // Whole-texel pivot offsets: a 51-texel centred sprite moves by 25 texels.
  const VE::Vector2 shift = PivotShift(pivot);
  // Both offsets count texels and are multiplied by the texel extent below.
  const float ox = -std::trunc(pixelSize.x * -shift.x), oy = -std::trunc(pixelSize.y * -shift.y);
  const VE::Vector2 texel = entry->texelExtent;
  const float W = pixelSize.x * texel.x, H = pixelSize.y * texel.y;
  const VE::Vector3 p0 = At(entry->positions, 0), p1 = At(entry->positions, 1), p2 = At(entry->positions, 2);
  const float qw = p1.x - p0.x, qh = p2.y - p0.y;
  // The box follows the truncated offset: 51 texels of 0.01 centred give a width of 0.51 and an
  // offset of -0.25, so the centre sits at 0.005 instead of 0.
  boxCentre = VE::Vector3{scale.x * (W * 0.5f + texel.x * ox), scale.y * (H * 0.5f + texel.y * oy), boxZCentre};
  boxHalfSize = VE::Vector3{scale.x * W * 0.5f, scale.y * H * 0.5f, boxZHalfSize};
  const float left = insetsLeftBottom.x, bottom = insetsLeftBottom.y, right = insetsRightTop.x, top = insetsRightTop.y;
  const float ys[4] = {0, bottom * qh, H - top * qh, H};
  // Column edges from the left. With an entry quad 1 wide, insets of 0.25 on both sides and W = 3
  // they are 0, 0.25, 2.75 and 3, so only the middle column grows.
  const float xs[4] = {0, left * qw, W - right * qw, W};
  const VE::Vector2 t0 = At(entry->uvs, 0), t1 = At(entry->uvs, 1), t2 = At(entry->uvs, 2);
  // Steps along the sprite's width and height in texture space. Taking them from the stored
  // corners makes an entry rotated in the texture work without a separate case.
  const VE::Vector2 du{t1.x - t0.x, t1.y - t0.y}, dv{t2.x - t0.x, t2.y - t0.y};
  const float rows[4] = {0, bottom, 1 - top, 1};
  // The texture is divided by the same inset fractions as the entry quad, whatever size is drawn,
  // so borders are not stretched.
  const float columns[4] = {0, left, 1 - right, 1};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) {
      // Row 1, column 2 is vertex 6; the triangle table is written for this numbering.
      const int32_t v = offset + 4 * r + c;
      At(positions, v) = Mul(VE::Vector3{texel.x * ox + xs[c], texel.y * oy + ys[r], 0}, scale);
      At(uvs, v) = VE::Vector2{t0.x + dv.x * rows[r] + du.x * columns[c], t0.y + dv.y * rows[r] + du.y * columns[c]};
    }
}

void PlivSpriteGeometry::WriteSlicedTrianglesBody(ManagedArrayOf<int32_t>* destination, int32_t offset,
                                                  int32_t vertexBase, PlivSpriteEntry* entry, bool edgesOnly) {
  if (!IsQuad(entry)) return;
  // The last six indices of the table are the centre cell, so stopping at 48 leaves the middle
  // open. Reordering the table would break this.
  const int32_t count = edgesOnly ? 48 : 54;
  for (int32_t i = 0; i < count; ++i) At(destination, offset + i) = vertexBase + kSlicedTriangles[i];
}

void PlivSpriteGeometry::GetSlicedCountsBody(PlivSpriteEntry* entry, bool edgesOnly, int32_t& vertexCount,
                                             int32_t& indexCount) {
  const bool quad = IsQuad(entry);
  vertexCount = quad ? 16 : 0;
  indexCount = quad ? (edgesOnly ? 48 : 54) : 0;
}

// Counts whole and cut tiles alike, four vertices and six indices each. An area 1.0 by 0.5 with a
// frame of 0.3 by 0.3 needs 4 columns and 2 rows: 8 tiles, 32 vertices, 48 indices. The frame size
// is a divisor and must not be zero.
void PlivSpriteGeometry::GetTiledCountsBody(int32_t& vertexCount, int32_t& indexCount, PlivSpriteEntry* entry,
                                            VE::Vector2 pixelSize) {
  const VE::Vector3 frame = At(entry->fullBox, 1);
  const int32_t columns = int32_t(std::ceil(pixelSize.x * entry->texelExtent.x / frame.x));
  const int32_t rows = int32_t(std::ceil(pixelSize.y * entry->texelExtent.y / frame.y));
  const int32_t tiles = columns * rows;
  vertexCount = 4 * tiles;
  indexCount = 6 * tiles;
}

// Covers the requested size with copies of the entry, starting at the bottom-left; tiles that
// cross the right or top edge are cut there. Sizes here include the scale, unlike those in
// GetTiledCounts.
void PlivSpriteGeometry::WriteTiledGeometryBody(ManagedArrayOf<VE::Vector3>* positions,
                                                ManagedArrayOf<VE::Vector2>* uvs, int32_t offset,
                                                VE::Vector3& boxCentre, VE::Vector3& boxHalfSize,
                                                PlivSpriteEntry* entry, SpritePivot pivot, VE::Vector3 scale,
                                                VE::Vector2 pixelSize, float boxZCentre, float boxZHalfSize) {
  boxCentre = boxHalfSize = VE::Vector3{0, 0, 0};
  const VE::Vector2 texel = entry->texelExtent;
  const float W = scale.x * pixelSize.x * texel.x, H = scale.y * pixelSize.y * texel.y;
  // A tenth of a texel of tolerance, so that rounding does not cut a last tile that fits exactly.
  const float ex = 0.1f * texel.x * scale.x, ey = 0.1f * texel.y * scale.y;
  const VE::Vector2 shift = PivotShift(pivot);
  const float ox = W * shift.x, oy = H * shift.y;
  VE::Vector3 q[4];
  for (int32_t k = 0; k < 4; ++k) q[k] = Mul(At(entry->positions, k), scale);
  // Adding q[0] to this origin gives (ox, oy, 0), which puts the first tile's bottom-left corner
  // on the corner of the tiled area whatever the entry's own pivot is.
  const VE::Vector3 origin{ox - q[0].x, oy - q[0].y, -q[0].z};
  boxCentre = VE::Vector3{ox + W * 0.5f, oy + H * 0.5f, boxZCentre};
  boxHalfSize = VE::Vector3{W * 0.5f, H * 0.5f, boxZHalfSize};
  const VE::Vector3 frame = At(entry->fullBox, 1);
  const float TW = frame.x * scale.x, TH = frame.y * scale.y;
  // The scale is left out so that rows and columns match GetTiledCounts, which sized the arrays
  // and does not know the scale.
  const int32_t rows = int32_t(std::ceil(pixelSize.y * texel.y / frame.y));
  const int32_t columns = int32_t(std::ceil(pixelSize.x * texel.x / frame.x));
  // With no rows there is nothing to write, but the box has already been set.
  if (rows < 1) return;
  const VE::Vector3 p0 = At(entry->positions, 0), p3 = At(entry->positions, 3);
  for (int32_t j = 0; j < rows; ++j)
    for (int32_t i = 0; i < columns; ++i) {
      const float x = float(i) * TW, y = float(j) * TH;
      // Tiles are numbered along each row first, and WriteTiledTriangles relies only on every tile
      // owning four consecutive vertices.
      const int32_t v = offset + 4 * (j * columns + i);
      // The fraction of the tile that stays. With W = 1 and TW = 0.3, the tile at x = 0.9 would
      // end at 1.2, so the remainder 0.1 over 0.3 keeps a third of it. Magnitudes are compared
      // because a negative scale makes both W and TW negative.
      const float fx = std::fabs(x + TW) > ex + std::fabs(W) ? std::fmod(W, TW) / TW : 1.0f;
      const float fy = std::fabs(y + TH) > ey + std::fabs(H) ? std::fmod(H, TH) / TH : 1.0f;
      const VE::Vector3 T = Add(VE::Vector3{x, y, 0}, origin);
      // Whole tiles copy the entry's corners and coordinates as they are stored; only cut ones
      // need interpolation.
      if (fx == 1.0f && fy == 1.0f) {
        for (int32_t k = 0; k < 4; ++k) {
          At(positions, v + k) = Add(T, q[k]);
          At(uvs, v + k) = At(entry->uvs, k);
        }
        continue;
      }
      const VE::Vector3 lo = q[0];
      // The cut moves the top-right corner towards the bottom-left one, which stays in place.
      const VE::Vector3 hi{scale.x * Mathf::Lerp(p0.x, p3.x, fx), scale.y * Mathf::Lerp(p0.y, p3.y, fy),
                           scale.z * p0.z};
      WriteQuad(positions, v, Add(T, lo), Add(T, VE::Vector3{hi.x, hi.y, lo.z}));
      WriteCutUvs(uvs, v, entry, VE::Vector2{0, 0}, VE::Vector2{fx, fy});
    }
}

// Repeats the entry's own six indices for each tile. With a vertex base of 100, tile 2 adds 108 to
// each of them. The tile count comes from GetTiledCounts, so pixelSize must be the one used for
// the geometry.
void PlivSpriteGeometry::WriteTiledTrianglesBody(ManagedArrayOf<int32_t>* destination, int32_t offset,
                                                 int32_t vertexBase, PlivSpriteEntry* entry, VE::Vector2 pixelSize) {
  int32_t vertexCount = 0, indexCount = 0;
  GetTiledCounts(vertexCount, indexCount, entry, pixelSize);
  for (int32_t k = 0; k < indexCount / 6; ++k)
    for (int32_t m = 0; m < 6; ++m) At(destination, offset + 6 * k + m) = vertexBase + 4 * k + At(entry->triangles, m);
}

// Cuts the entry's quad to a rectangle given as fractions of its full, untrimmed box. The
// rectangle is first placed in the full box, then expressed as fractions of the trimmed box,
// because the stored quad and texture coordinates cover only the trimmed part.
void PlivSpriteGeometry::WriteClippedGeometryBody(ManagedArrayOf<VE::Vector3>* positions,
                                                  ManagedArrayOf<VE::Vector2>* uvs, int32_t offset,
                                                  VE::Vector3& boxCentre, VE::Vector3& boxHalfSize,
                                                  PlivSpriteEntry* entry, VE::Vector3 scale, VE::Vector2 clipMinimum,
                                                  VE::Vector2 clipMaximum, float boxZCentre, float boxZHalfSize) {
  boxCentre = boxHalfSize = VE::Vector3{0, 0, 0};
  if (!IsQuad(entry)) return;
  // Element 0 of each box is the centre and element 1 the size.
  const VE::Vector3 fc = At(entry->fullBox, 0), fs = At(entry->fullBox, 1);
  const VE::Vector3 F0{fc.x - fs.x * 0.5f, fc.y - fs.y * 0.5f, 0}, F1{fc.x + fs.x * 0.5f, fc.y + fs.y * 0.5f, 0};
  const float x0 = Mathf::Lerp(F0.x, F1.x, clipMinimum.x), x1 = Mathf::Lerp(F0.x, F1.x, clipMaximum.x);
  const float y0 = Mathf::Lerp(F0.y, F1.y, clipMinimum.y), y1 = Mathf::Lerp(F0.y, F1.y, clipMaximum.y);
  const VE::Vector3 tc = At(entry->trimmedBox, 0), S = At(entry->trimmedBox, 1);
  const VE::Vector3 T0{tc.x - S.x * 0.5f, tc.y - S.y * 0.5f, 0};
  // Take a full box from -5 to 5 and a trimmed one from -3 to 3. A clip from 0.2 starts at -3,
  // fraction 0, and cuts nothing; one from 0.5 starts at 0 and keeps the right half. A clip lying
  // wholly in the trimmed border clamps both ends to the same value, giving a quad without area
  // but still four vertices, as counted.
  const VE::Vector2 c0{Mathf::ClampUnitValue((x0 - T0.x) / S.x), Mathf::ClampUnitValue((y0 - T0.y) / S.y)};
  const VE::Vector2 c1{Mathf::ClampUnitValue((x1 - T0.x) / S.x), Mathf::ClampUnitValue((y1 - T0.y) / S.y)};
  const VE::Vector3 p0 = At(entry->positions, 0), p3 = At(entry->positions, 3);
  const VE::Vector3 lo{scale.x * Mathf::Lerp(p0.x, p3.x, c0.x), scale.y * Mathf::Lerp(p0.y, p3.y, c0.y),
                       scale.z * p0.z};
  const VE::Vector3 hi{scale.x * Mathf::Lerp(p0.x, p3.x, c1.x), scale.y * Mathf::Lerp(p0.y, p3.y, c1.y),
                       scale.z * p0.z};
  // The box encloses what is left after the cut, not the whole sprite.
  boxCentre = VE::Vector3{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f, boxZCentre};
  boxHalfSize = VE::Vector3{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, boxZHalfSize};
  WriteQuad(positions, offset, lo, hi);
  WriteCutUvs(uvs, offset, entry, c0, c1);
}

void PlivSpriteGeometry::WriteClippedTrianglesBody(ManagedArrayOf<int32_t>* destination, int32_t offset,
                                                   int32_t vertexBase, PlivSpriteEntry* entry) {
  if (!IsQuad(entry)) return;
  // Both triangles run clockwise when x points right and y up.
  static const int32_t kQuad[6] = {0, 3, 1, 2, 3, 0};
  for (int32_t i = 0; i < 6; ++i) At(destination, offset + i) = vertexBase + kQuad[i];
}

void PlivSpriteGeometry::GetClippedCountsBody(PlivSpriteEntry* entry, int32_t& vertexCount, int32_t& indexCount) {
  const bool quad = IsQuad(entry);
  vertexCount = quad ? 4 : 0;
  indexCount = quad ? 6 : 0;
}

// Plain entries may have any number of vertices, so the stored lengths are reported without the
// quad test.
void PlivSpriteGeometry::GetEntryCountsBody(PlivSpriteEntry* entry, int32_t& vertexCount, int32_t& indexCount) {
  vertexCount = Len(entry->positions);
  indexCount = Len(entry->triangles);
}

// Copies a plain entry with its positions scaled. Normals and tangents are copied unscaled.
void PlivSpriteGeometry::CopyEntryGeometryBody(ManagedArrayOf<VE::Vector3>* positions, ManagedArrayOf<VE::Vector2>* uvs,
                                               ManagedArrayOf<VE::Vector3>* normals,
                                               ManagedArrayOf<VE::Vector4>* tangents, int32_t offset,
                                               PlivSpriteEntry* entry, VE::Vector3 scale) {
  const int32_t count = Len(entry->positions);
  for (int32_t i = 0; i < count; ++i) {
    At(positions, offset + i) = Mul(At(entry->positions, i), scale);
    At(uvs, offset + i) = At(entry->uvs, i);
  }
  // A destination can exist although this entry has no normals, because the batcher allocates the
  // stream when some other item needs it; those elements are then left as allocated.
  if (normals && entry->normals && entry->normals->Length() > 0)
    for (int32_t i = 0; i < count; ++i) At(normals, offset + i) = At(entry->normals, i);
  if (tangents && entry->tangents && entry->tangents->Length() > 0)
    for (int32_t i = 0; i < count; ++i) At(tangents, offset + i) = At(entry->tangents, i);
}

void PlivSpriteGeometry::CopyEntryTrianglesBody(ManagedArrayOf<int32_t>* destination, int32_t offset,
                                                int32_t vertexBase, PlivSpriteEntry* entry) {
  for (int32_t k = 0; k < Len(entry->triangles); ++k)
    At(destination, offset + k) = vertexBase + At(entry->triangles, k);
}

// Appends one box as 8 vertices and 36 indices. The corners of a cube from -1 to 1 are stretched
// to the half size and moved to the centre by a matrix, then placed by the caller's matrix.
void PlivSpriteGeometry::AppendBoxColliderBody(ManagedArrayOf<VE::Vector3>* vertices, ManagedArrayOf<int32_t>* indices,
                                               int32_t vertexOffset, int32_t indexOffset, int32_t vertexBase,
                                               VE::Matrix4x4 matrix, VE::Vector3 centre, VE::Vector3 halfSize,
                                               VE::Vector3 scale) {
  // This is the shared static matrix, not a copy. The six elements below are rewritten on each
  // call, so nothing carries over from the box before.
  VE::Matrix4x4& box = boxMatrix;
  box.m00 = halfSize.x * scale.x;
  box.m11 = halfSize.y * scale.y;
  box.m22 = halfSize.z * scale.z;
  box.m03 = centre.x * scale.x;
  box.m13 = centre.y * scale.y;
  box.m23 = centre.z * scale.z;
  VE::Matrix4x4 placed = VE::Matrix4x4::Multiply(matrix, box);
  for (int32_t k = 0; k < 8; ++k) At(vertices, vertexOffset + k) = placed.TransformPointAffine(At(boxCorners.Get(), k));
  // A mirrored placement would turn the faces inside out, so a negative product selects the
  // reversed table: a scale of (-1, 1, 1) under an identity matrix gives -1.
  const bool upright = matrix.m00 * matrix.m11 * matrix.m22 * scale.x * scale.y * scale.z >= 0;
  ManagedArrayOf<int32_t>* table = upright ? boxTriangles.Get() : boxTrianglesMirrored.Get();
  for (int32_t k = 0; k < 36; ++k) At(indices, indexOffset + k) = vertexBase + At(table, k);
}

void PlivSpriteGeometry::AppendMeshColliderBody(ManagedArrayOf<VE::Vector3>* vertices, ManagedArrayOf<int32_t>* indices,
                                                int32_t vertexOffset, int32_t indexOffset, int32_t vertexBase,
                                                PlivSpriteEntry* entry, VE::Matrix4x4 matrix, VE::Vector3 scale) {
  for (int32_t i = 0; i < Len(entry->colliderPoints); ++i)
    At(vertices, vertexOffset + i) = matrix.TransformPointAffine(Mul(At(entry->colliderPoints, i), scale));
  // The batcher counts indices by the front list, so the back list must have the same length.
  ManagedArrayOf<int32_t>* triangles =
      matrix.m00 * matrix.m11 * matrix.m22 >= 0 ? entry->colliderTrianglesFront : entry->colliderTrianglesBack;
  for (int32_t k = 0; k < Len(triangles); ++k) At(indices, indexOffset + k) = vertexBase + At(triangles, k);
}

// Gives the pivot in texels from the top-left corner with y growing downwards, hence 0 for the top
// row and the full height for the bottom one. Halves are cut to whole texels: a 51 by 20 centre is
// (25, 10).
VE::Vector2 PlivSpriteGeometry::AnchorOffsetBody(SpritePivot anchor, float width, float height) {
  const float w = float(int32_t(width)), h = float(int32_t(height));
  const float halfW = float(int32_t(width * 0.5f)), halfH = float(int32_t(height * 0.5f));
  switch (anchor) {
    case SpritePivot::BottomLeft: return VE::Vector2{0, h};
    case SpritePivot::BottomCentre: return VE::Vector2{halfW, h};
    case SpritePivot::BottomRight: return VE::Vector2{w, h};
    case SpritePivot::CentreLeft: return VE::Vector2{0, halfH};
    case SpritePivot::Centre: return VE::Vector2{halfW, halfH};
    case SpritePivot::CentreRight: return VE::Vector2{w, halfH};
    case SpritePivot::TopLeft: return VE::Vector2{0, 0};
    case SpritePivot::TopCentre: return VE::Vector2{halfW, 0};
    case SpritePivot::TopRight: return VE::Vector2{w, 0};
  }
  // Reached only for a value outside the enumeration; it is treated like the top-left corner.
  return VE::Vector2{0, 0};
}

// Reads the pivot number as three columns from the left and three rows from the bottom: 5 is
// column 2, row 1, giving (1, 0.5). Y grows upwards here, opposite to AnchorOffset. The
// enumeration's numbering must not change, and numbers outside 0 to 8 give (0, 0).
VE::Vector2 PlivSpriteGeometry::PivotFractionBody(SpritePivot pivot) {
  const int32_t value = int32_t(pivot);
  if (value < 0 || value > 8) return VE::Vector2{0, 0};
  return VE::Vector2{float(value % 3) * 0.5f, float(value / 3) * 0.5f};
}

}  // namespace Pliv
