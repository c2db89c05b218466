/*
 * Holds sprite geometry, computes its texture coordinates and bounds, and traces outlines into
 * polygons. Vertices and indices sit in a reference-counted block, so code that writes them
 * unshares the block first. Loading or replacing geometry only raises a refresh flag; the
 * coordinates are rebuilt by RefreshUVs once the texture resolves, which load completion tries
 * after checking the indices. An outline comes either from the mesh's boundary edges or from the
 * texture's pixels through an installed tracer, and the polygon code at the end receives it as
 * paths.
 */
#include "Runtime/Meshes/Renderers/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/Renderers/Polygon2D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Textures/Texture2D.h"

namespace {
// Null until a tracer is installed; pixel outlines then leave the caller's paths untouched, while
// mesh outlines work without it.
SpriteOutlineTracer s_OutlineTracer = nullptr;
}

void SetSpriteOutlineTracer(SpriteOutlineTracer tracer) { s_OutlineTracer = tracer; }

// --- SpriteVertex and SpriteRenderData -----------------------------------------------------------

template <class TransferFunction>
void SpriteVertex::Transfer(TransferFunction& transfer) {
  transfer.SetVersion(2);
  transfer.Transfer(pos, "pos");
  // Version 1 data also stored the texture coordinate; later ones recompute it after loading.
  if constexpr (TransferFunction::IsSafeRead()) {
    if (transfer.VersionAtMost(1)) transfer.Transfer(uv, "uv");
  }
}

SpriteRenderData::SpriteRenderData() = default;

SpriteRenderData::~SpriteRenderData() {
  if (shared) shared->Release(kMemSprites);
}

// Creates the block on first use, so the reference is always valid. It goes stale once UnshareData
// swaps the block, so fetch it again after that call.
SharedSpriteRenderData& SpriteRenderData::GetSharedData() {
  if (!shared) shared = NewWithLabel<SharedSpriteRenderData>(kMemSprites);
  return *shared;
}

// Copy on write: a sole owner keeps its block, otherwise the vertices and indices are copied into
// a new one. The copy comes before the release because `shared` is its source.
void SpriteRenderData::UnshareData() {
  if (!shared || shared->GetRefCount() == 1) return;
  auto* own = NewWithLabel<SharedSpriteRenderData>(kMemSprites);
  own->vertices = shared->vertices;
  own->indices = shared->indices;
  shared->Release(kMemSprites);
  shared = own;
}

// Does nothing unless the flag is raised. If the texture does not resolve the flag stays up, so a
// later call tries again.
void SpriteRenderData::RefreshUVs(const Vector2f& pivot, const Rectf& rect) {
  if (!needsUVRefresh) return;
  Texture2D* tex = texture.Dereference();
  if (!tex) return;
  // The coordinates are stored inside the vertices, so other holders of the block would see them
  // change without this.
  UnshareData();
  SharedSpriteRenderData& data = GetSharedData();
  GenerateSpriteUVs(data.vertices.data(), data.vertices.size(), float(tex->GetDeviceWidth()),
                    float(tex->GetDeviceHeight()), pivot, rect, uvTransform, textureRect, textureRectOffset,
                    GetPackingRotation());
  needsUVRefresh = false;
}

template <class TransferFunction>
void SpriteRenderData::Transfer(TransferFunction& transfer) {
  // Reading fills the vertices and indices in place, which must not reach other holders of the
  // block.
  UnshareData();
  SharedSpriteRenderData& data = GetSharedData();
  transfer.Transfer(texture, "texture");
  transfer.Transfer(alphaTexture, "alphaTexture");
  transfer.Transfer(data.vertices, "vertices");
  transfer.Transfer(data.indices, "indices", kMetaAlignBytes);
  // The 16-bit indices can end off a four-byte boundary: three of them take 6 bytes, so padding
  // must follow before the rect.
  transfer.Align();
  transfer.Transfer(textureRect, "textureRect");
  transfer.Transfer(textureRectOffset, "textureRectOffset");
  transfer.Transfer(settingsRaw, "settingsRaw");
  transfer.Transfer(uvTransform, "uvTransform");
}

// Maps each position to texels as position * scale + offset per axis, then divides by the texture
// size. `uvTransform` holds x scale, x offset, y scale, y offset. An unhandled rotation or a zero
// texture side leaves the coordinates as they were.
void GenerateSpriteUVs(SpriteVertex* vertices, size_t count, float texW, float texH, const Vector2f& pivot,
                       const Rectf& rect, const Vector4f& uvTransform, const Rectf& tr, const Vector2f& tro,
                       uint32_t rotation) {
  if (rotation > kSpriteRotation90 || texW == 0.0f || texH == 0.0f) return;
  const float sx = uvTransform.x, ox = uvTransform.y, sy = uvTransform.z, oy = uvTransform.w;
  // `ax` and `bx` are the high and low u of the texture rect, and `ay` and `by` the same for v.
  // With a 100 wide texture, a 20 wide rect and texture rect, pivot 0.5, x offset 50 and no rect
  // offset, mx = 0 + 20 + 50 - 10 = 60, giving ax = 0.6 and bx = 0.4.
  const float mx = tro.x + (tr.width + (ox - rect.width * pivot.x));
  const float ax = mx / texW, bx = (mx - tr.width) / texW;
  const float my = tro.y + (tr.height + (oy - rect.height * pivot.y));
  const float ay = my / texH, by = (my - tr.height) / texH;
  for (size_t i = 0; i < count; ++i) {
    const Vector3f& p = vertices[i].pos;
    const float u = (p.x * sx + ox) / texW;
    const float v = (p.y * sy + oy) / texH;
    Vector2f& uv = vertices[i].uv;
    switch (rotation) {
      case kSpriteRotationNone: uv = Vector2f(u, v); break;
      // A flip mirrors within the texture rect, not the whole texture: between 0.4 and 0.6, u =
      // 0.45 becomes 0.4 + (0.6 - 0.45) = 0.55.
      case kSpriteRotationFlipHorizontal: uv = Vector2f(bx + (ax - u), v); break;
      case kSpriteRotationFlipVertical: uv = Vector2f(u, by + (ay - v)); break;
      case kSpriteRotation180: uv = Vector2f(bx + (ax - u), by + (ay - v)); break;
      // The quarter turn swaps the position's axes, while scale and offset stay with the texture
      // axis they belong to.
      default: uv = Vector2f((p.y * sx + ox) / texW, (p.x * sy + oy) / texH); break;
    }
  }
}

// --- mesh outline --------------------------------------------------------------------------------

namespace {
// A mesh edge and how many triangle sides use it. The stored direction follows the triangle's
// winding, which the outline needs to chain edges end to start.
struct OutlineEdge {
  uint16_t a, b;  // the orientation of the first insertion
  int32_t count;  // 0: empty bucket
};

// An open-addressing hash set of undirected edges. The bucket count stays a power of two, as the
// mask in Find requires, and at least half the buckets stay empty, so a probe ends.
class EdgeTable {
 public:
  EdgeTable() : m_Buckets(32, OutlineEdge{0, 0, 0}) {}
  void Add(uint16_t a, uint16_t b) {
    // Growing must come before Find, since it replaces the storage the returned slot points into.
    // With 32 buckets, 16 edges fit; the next Add doubles the table because 17 * 2 > 32.
    if ((m_Used + 1) * 2 > m_Buckets.size()) Grow();
    OutlineEdge& slot = Find(a, b);
    if (slot.count == 0) {
      slot = OutlineEdge{a, b, 1};
      ++m_Used;
    } else {
      ++slot.count;
    }
  }
  const std::vector<OutlineEdge>& Buckets() const { return m_Buckets; }

 private:
  // Returns the edge's bucket or the empty one where it belongs. Ordering the two indices first
  // makes 3-7 and 7-3 the same edge, starting at bucket 7 of 32. Collisions step by 1, 2, 3 and so
  // on, which visits every bucket of a power-of-two table.
  OutlineEdge& Find(uint16_t a, uint16_t b) {
    const uint16_t lo = a < b ? a : b, hi = a < b ? b : a;
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = (uint32_t(hi) | (uint32_t(lo) << 16)) & mask;
    for (size_t k = 0;; ++k) {
      OutlineEdge& e = m_Buckets[bucket];
      if (e.count == 0) return e;
      const uint16_t elo = e.a < e.b ? e.a : e.b, ehi = e.a < e.b ? e.b : e.a;
      if (elo == lo && ehi == hi) return e;
      bucket = (bucket + k + 1) & mask;
    }
  }
  // Each edge is placed anew because its bucket depends on the mask; whole records are copied, so
  // counts and directions survive.
  void Grow() {
    std::vector<OutlineEdge> old;
    old.swap(m_Buckets);
    m_Buckets.assign(old.size() * 2, OutlineEdge{0, 0, 0});
    for (const OutlineEdge& e : old)
      if (e.count) Find(e.a, e.b) = e;
  }
  std::vector<OutlineEdge> m_Buckets;
  size_t m_Used = 0;
};
}  // namespace

// Finds the sides used by exactly one triangle and chains them into one path. For triangles 0,1,2
// and 0,2,3 the diagonal 0-2 counts twice and drops out, leaving 0-1, 1-2, 2-3, 3-0 and the path
// 0, 1, 2, 3. Indices past the last full triangle are ignored.
void ExtractMeshOutline(const uint16_t* indices, size_t indexCount, const SpriteVertex* vertices, size_t vertexCount,
                        dynamic_array<Vector2f>& path) {
  EdgeTable table;
  for (size_t i = 0; i + 2 < indexCount; i += 3) {
    const uint16_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
    table.Add(a, b);
    table.Add(b, c);
    table.Add(c, a);
  }
  std::vector<OutlineEdge> edges;
  for (const OutlineEdge& e : table.Buckets())
    if (e.count == 1) edges.push_back(e);
  // Swaps into place i an edge that starts where edge i - 1 ends. When there is none, the edge
  // already at i stays and begins a new run. The search is quadratic in the number of boundary
  // edges.
  for (size_t i = 1; i < edges.size(); ++i) {
    for (size_t j = i; j < edges.size(); ++j) {
      if (edges[j].a == edges[i - 1].b) {
        std::swap(edges[i], edges[j]);
        break;
      }
    }
  }
  path.clear();
  for (const OutlineEdge& e : edges) {
    // Guards the vertex read below against an index outside the array.
    if (e.a >= vertexCount) continue;
    path.push_back(Vector2f(vertices[e.a].pos.x, vertices[e.a].pos.y));
  }
}

// --- Sprite --------------------------------------------------------------------------------------

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) { m_RD.GetSharedData(); }
Sprite::~Sprite() = default;

// The pivot as a fraction of the rect, which works out to 0.5 + offset / size: an offset of 10 on
// a width of 40 gives 0.75. A zero side yields 0.5 instead of a division by zero.
Vector2f Sprite::ComputePivot() const {
  // A texture rect with a zero side cannot place the pivot: the sprite's own rect does.
  const Rectf& tr = m_RD.textureRect;
  const Rectf& r = (tr.width == 0.0f || tr.height == 0.0f) ? m_Rect : tr;
  const float px = r.width != 0.0f ? ((r.x + r.width * 0.5f + m_Offset.x) - r.x) / r.width : 0.5f;
  const float py = r.height != 0.0f ? ((r.y + r.height * 0.5f + m_Offset.y) - r.y) / r.height : 0.5f;
  return Vector2f(px, py);
}

void Sprite::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  CheckIndices();
  m_RD.RefreshUVs(ComputePivot(), m_Rect);
}

// Requires whole triangles whose indices are all below the vertex count; with 4 vertices, index 4
// fails. An empty list passes. On failure only the indices are dropped and the vertices stay.
void Sprite::CheckIndices() {
  SharedSpriteRenderData& data = m_RD.GetSharedData();
  const size_t vertexCount = data.vertices.size();
  bool bad = data.indices.size() % 3 != 0;
  for (uint16_t index : data.indices) bad = bad || index >= vertexCount;
  if (!bad) return;
  ErrorStringObject(FormatString("Sprite '%s' has %u indices that do not form triangles of its %u vertices; its "
                                 "mesh is not drawn.",
                                 GetName(), unsigned(data.indices.size()), unsigned(vertexCount)),
                    GetInstanceID());
  m_RD.UnshareData();
  // Fetched again because `data` may still name the block that was just given up.
  m_RD.GetSharedData().indices.clear();
}

void Sprite::SetGeometry(const SpriteVertex* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount) {
  m_RD.UnshareData();
  SharedSpriteRenderData& data = m_RD.GetSharedData();
  data.vertices.assign(vertices, vertices + vertexCount);
  data.indices.assign(indices, indices + indexCount);
  // The new vertices' coordinates are not computed here; the next RefreshUVs does it.
  m_RD.needsUVRefresh = true;
  CheckIndices();
}

// Bounds in units around the pivot. A 100 pixel width at 100 pixels per unit with offset 25 spans
// -0.75 to 0.25.
AABB Sprite::GetLocalBounds(bool flipX, bool flipY) const {
  const float ppu = m_PixelsToUnits;
  const float w = m_Rect.width / ppu, h = m_Rect.height / ppu;
  const float ox = m_Offset.x / ppu, oy = m_Offset.y / ppu;
  float minX = w * -0.5f - ox, maxX = w * 0.5f - ox;
  float minY = h * -0.5f - oy, maxY = h * 0.5f - oy;
  // A flip mirrors about the pivot, so the limits swap and change sign: -0.75 to 0.25 becomes
  // -0.25 to 0.75. The old minimum is saved because it is overwritten first.
  if (flipX) {
    const float t = minX;
    minX = -maxX;
    maxX = -t;
  }
  if (flipY) {
    const float t = minY;
    minY = -maxY;
    maxY = -t;
  }
  return AABB(Vector3f((minX + maxX) * 0.5f, (minY + maxY) * 0.5f, 0.0f),
              Vector3f((maxX - minX) * 0.5f, (maxY - minY) * 0.5f, 0.1f));
}

// The trimmed margin on each side, as low x, low y, high x, high y. A 64 wide rect whose texture
// rect starts at 4 and is 50 wide has 4 and 10 in x.
Vector4f Sprite::GetPadding() const {
  const Rectf& tr = m_RD.textureRect;
  const Vector2f& tro = m_RD.textureRectOffset;
  return Vector4f(tro.x, tro.y, m_Rect.width - (tro.x + tr.width), m_Rect.height - (tro.y + tr.height));
}

// The texture rect as low and high corners in texture coordinates; without a usable texture it is
// the full 0 to 1 range.
Vector4f Sprite::GetOuterUV() const {
  Texture2D* tex = m_RD.texture.Dereference();
  if (!tex || tex->GetDeviceWidth() == 0 || tex->GetDeviceHeight() == 0) return Vector4f(0, 0, 1, 1);
  const float sx = 1.0f / float(tex->GetDeviceWidth()), sy = 1.0f / float(tex->GetDeviceHeight());
  const Rectf& tr = m_RD.textureRect;
  return Vector4f(sx * tr.x, sy * tr.y, sx * (tr.x + tr.width), sy * (tr.y + tr.height));
}

Vector4f Sprite::GetInnerUV() const {
  Texture2D* tex = m_RD.texture.Dereference();
  if (!tex || tex->GetDeviceWidth() == 0 || tex->GetDeviceHeight() == 0) return Vector4f(0, 0, 1, 1);
  const float sx = 1.0f / float(tex->GetDeviceWidth()), sy = 1.0f / float(tex->GetDeviceHeight());
  const Rectf& tr = m_RD.textureRect;
  const Vector2f& tro = m_RD.textureRectOffset;
  const Vector4f& b = m_Border;
  // Borders are measured from the full rect, so the margin already trimmed is taken off each one.
  // For a 64 wide rect, texture rect x 100 and width 50, offset 4 and borders 10 and 16, the edges
  // are 100 + 10 - 4 = 106 and 150 - (16 - 10) = 144.
  return Vector4f(sx * (tr.x + b.x - tro.x), sy * (tr.y + b.y - tro.y),
                  sx * (tr.x + tr.width - (b.z - (m_Rect.width - (tro.x + tr.width)))),
                  sy * (tr.y + tr.height - (b.w - (m_Rect.height - (tro.y + tr.height)))));
}

namespace {
// Traces the sprite's pixels into `paths` (pixels from the pivot); untouched when the texture
// does not resolve, the rect leaves it, or its pixels cannot be read.
void GenerateSpriteOutline(const PPtr<Texture2D>& texture, const Rectf& rect, const Vector2f& offset,
                           uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, float detail,
                           Polygon2D& paths) {
  Texture2D* tex = texture.Dereference();
  if (!tex) return;
  const int32_t dataW = tex->GetDataWidth(), dataH = tex->GetDataHeight();
  // Rounds outward so that partly covered pixels are included.
  int32_t x0 = int32_t(std::floor(rect.x)), y0 = int32_t(std::floor(rect.y));
  int32_t x1 = int32_t(std::ceil(rect.x + rect.width)), y1 = int32_t(std::ceil(rect.y + rect.height));
  // One pixel of overshoot at the high sides is tolerated and then cut off: on a 64 wide texture
  // an end of 65 becomes 64, while 66 gives up.
  if (x0 < 0 || y0 < 0 || y1 > dataH + 1 || x1 > dataW + 1) return;
  x1 = std::min(x1, dataW);
  y1 = std::min(y1, dataH);
  const int32_t w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;
  // The pivot within the copied region, subtracted from the traced points below. A whole-pixel
  // rect 64 wide with offset 8 gives 40, so a point at x = 40 lands at 0.
  const float c = float(w) * 0.5f + offset.x - (rect.x - float(x0));
  const float d = float(h) * 0.5f + offset.y - (rect.y - float(y0));
  dynamic_array<ColorRGBA32> image(kMemDefault);
  image.resize_uninitialized(size_t(dataW) * size_t(dataH));
  if (!tex->GetPixels32(0, image.data(), int64_t(image.size()))) {
    ErrorString(
        "Sprite outline generation failed - could not read texture pixel data. Did you forget to make the "
        "texture readable?");
    return;
  }
  dynamic_array<uint32_t> region(kMemDefault);
  region.resize_uninitialized(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(region.data() + size_t(y) * size_t(w), image.data() + size_t(y0 + y) * size_t(dataW) + size_t(x0),
                size_t(w) * 4);
  // The full-size image is no longer needed once its rows are copied, so its memory is returned
  // before tracing.
  image.clear_dealloc();
  if (!s_OutlineTracer) return;
  SpriteOutlineRequest request;
  request.pixels = region.data();
  request.width = w;
  request.height = h;
  request.alphaTolerance = alphaTolerance;
  request.holeDetection = holeDetection;
  request.extrude = extrude == 0 ? 1 : (extrude > 32 ? 32 : extrude);
  request.mode = 1;
  // More detail means less reduction: 0.25 gives 0.75, and values above 1 act as 1. A negative
  // detail is handed to the tracer unchanged.
  request.reduction = detail >= 0.0f ? 1.0f - std::clamp(detail, 0.0f, 1.0f) : detail;
  request.pushDistance = 1.0f;
  std::vector<dynamic_array<Vector2f>> outlines;
  s_OutlineTracer(request, outlines);
  paths.SetPathCount(outlines.size());
  for (size_t i = 0; i < outlines.size(); ++i) {
    Polygon2D::Path& path = paths.GetPath(i);
    path.clear();
    for (const Vector2f& p : outlines[i]) path.push_back(Vector2f(p.x - c, p.y - d));
  }
}
}  // namespace

// A polygon sprite returns its mesh boundary in the vertices' own units; otherwise the traced
// pixel paths are divided by the pixels per unit. A negative `extrude` selects the sprite's own
// value, while 0 is raised to 1 before tracing.
bool Sprite::GenerateOutline(uint8_t alphaTolerance, bool holeDetection, Polygon2D& paths, int32_t extrude,
                             float detail) {
  if (m_IsPolygon) {
    SharedSpriteRenderData& data = m_RD.GetSharedData();
    paths.SetPathCount(1);
    // Holds the block for as long as the extraction reads its raw arrays.
    data.AddRef();
    ExtractMeshOutline(data.indices.data(), data.indices.size(), data.vertices.data(), data.vertices.size(),
                       paths.GetPath(0));
    data.Release(kMemSprites);
    return paths.GetPath(0).size() > 0;
  }
  const uint32_t e = extrude < 0 ? m_Extrude : uint32_t(extrude);
  GenerateSpriteOutline(m_RD.texture, m_Rect, m_Offset, alphaTolerance, holeDetection, e, detail, paths);
  if (paths.GetPathCount() == 0 || m_PixelsToUnits == 0.0f) return paths.GetPathCount() > 0;
  const float scale = 1.0f / m_PixelsToUnits;
  for (size_t i = 0; i < paths.GetPathCount(); ++i)
    for (Vector2f& p : paths.GetPath(i)) p = Vector2f(p.x * scale, p.y * scale);
  return true;
}

template <class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Rect, "m_Rect");
  transfer.Transfer(m_Offset, "m_Offset");
  transfer.Transfer(m_Border, "m_Border");
  transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
  transfer.Transfer(m_Extrude, "m_Extrude");
  transfer.Transfer(m_IsPolygon, "m_IsPolygon", kMetaAlignBytes);
  transfer.Align();
  transfer.Transfer(m_RD, "m_RD", kMetaAlignBytes);
  transfer.Align();
  // Current data carries no texture coordinates, so every read asks for them; OnLoadComplete then
  // makes the first attempt.
  if constexpr (TransferFunction::IsReading()) m_RD.needsUVRefresh = true;
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(Sprite)

void MarkAllSpritesForUVRefresh() {
  dynamic_array<Object*> sprites(kMemTempAlloc);
  FindObjectsOfClass(kSpriteClassID, sprites, false);
  // Only raises the flags; each sprite recomputes at its next RefreshUVs.
  for (Object* object : sprites) static_cast<Sprite*>(object)->GetRenderData().needsUVRefresh = true;
}

// --- Polygon2D -----------------------------------------------------------------------------------

Polygon2D::Polygon2D() { Reset(); }

// Back to one path, a 2 by 2 square about the origin, listed clockwise with y up.
void Polygon2D::Reset() {
  SetPathCount(1);
  Path& path = m_Paths[0];
  path.clear();
  path.reserve(4);
  path.push_back(Vector2f(-1, -1));
  path.push_back(Vector2f(-1, 1));
  path.push_back(Vector2f(1, 1));
  path.push_back(Vector2f(1, -1));
}

// Works at the end of the list, so the paths that remain keep their points and added ones are
// empty.
void Polygon2D::SetPathCount(size_t count) {
  while (m_Paths.size() > count) m_Paths.pop_back();
  while (m_Paths.size() < count) m_Paths.emplace_back(kMemDynamicArray);
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count) {
  // Creating the first path here gives it the physics label; SetPathCount would use its own label,
  // and after this it only has to trim.
  if (m_Paths.empty()) m_Paths.emplace_back(kMemPhysics);
  SetPathCount(1);
  m_Paths[0].assign(points, points + count);
}

// Index 0 may be set on an empty polygon, which creates the path; any other index must already
// exist.
void Polygon2D::SetPath(int32_t index, const Path& path) {
  if (index == 0 && m_Paths.empty()) SetPathCount(1);
  if (index < 0 || size_t(index) >= m_Paths.size()) {
    ErrorString("Failed setting path. Index is out of bounds.");
    return;
  }
  Path& target = m_Paths[size_t(index)];
  // Assigning a path to itself would copy from the storage being overwritten.
  if (&target == &path) return;
  target.assign(path.begin(), path.end());
}

bool Polygon2D::GenerateFromSprite(Sprite& sprite, const Vector2f& offset, uint8_t alphaTolerance, bool holeDetection,
                                   float detail) {
  // A trace that stops early leaves the paths as it found them and success is judged by their
  // count, so old paths must go first.
  Clear();
  const bool generated = sprite.GenerateOutline(alphaTolerance, holeDetection, *this, 0, detail);
  // Applied after the outline has been scaled, so the offset is in the outline's final units.
  if (offset.x != 0.0f || offset.y != 0.0f)
    for (Path& path : m_Paths)
      for (Vector2f& p : path) p = Vector2f(p.x + offset.x, p.y + offset.y);
  return generated;
}

// Spaces the points evenly on an ellipse, starting at the top and going clockwise with y up: 4
// sides at scale 1 give (0,1), (1,0), (0,-1), (-1,0), up to rounding. Zero or negative sides leave
// one empty path.
void Polygon2D::CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& centre) {
  Clear();
  SetPathCount(1);
  if (sides < 0) sides = 0;
  Path& path = m_Paths[0];
  path.resize_uninitialized(size_t(sides));
  float angle = 0.0f;
  // A full turn in radians divided by the sides; the 1 avoids dividing by zero when there are
  // none.
  const float step = 6.2831855f / float(sides == 0 ? 1 : sides);
  for (int32_t k = 0; k < sides; ++k) {
    path[size_t(k)] = Vector2f(centre.x + scale.x * std::sin(angle), centre.y + scale.y * std::cos(angle));
    angle = angle + step;
  }
}
