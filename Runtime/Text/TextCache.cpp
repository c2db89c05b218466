/*
 * Keeps laid-out texts with their meshes so that repeated requests with equal settings share one
 * layout. GetGenerator normalises the request, searches the live entries, and otherwise generates
 * a new one and returns a handle. Resolve turns a handle into its entry while the slot's
 * generation still matches. Each hit renews the entry's frame stamp, and ExpireUnused drops
 * entries whose stamp is too old. An entry also answers where a cursor index lies and which index
 * is nearest to a point.
 */
#include "Runtime/Text/TextCache.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Files/BuiltinResourceTable.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/FrameTimeSource.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

using TextRenderingPrivate::Font;

namespace {

constexpr int32_t kHideAndDontSave = 61;
// An entry last used in frame 100 survives frame 105 and goes in frame 106.
constexpr int32_t kExpiryFrames = 5;
// Equal to 4 * 16383: the cut falls between quads, and every kept vertex can be reached with a
// 16-bit index.
constexpr uint32_t kMaxTextMeshVertices = 65532;

// Entries live in slots; a slot's generation grows whenever its entry goes, so that handles
// to a gone entry never reach another one or freed memory.
struct Slot {
  TextCacheEntry* entry = nullptr;
  uint32_t generation = 0;
};
struct CacheState {
  std::vector<Slot> slots;
  std::vector<uint32_t> order;  // live slots in creation order
  // Slots whose entry is gone, reused from the back. Between calls a slot is either here or in
  // `order`.
  std::vector<uint32_t> freeSlots;
  PPtr<Font> defaultFont;
};
// Created by the first Cache() call. Queries and clean-up test it for null instead, so they do not
// create a cache.
CacheState* s_Cache = nullptr;

CacheState& Cache() {
  if (!s_Cache) s_Cache = NewWithLabel<CacheState>(kMemUtility);
  return *s_Cache;
}

int32_t FrameCount() { return GetFrameTimeSource().GetFrameCount(); }

// Needs a live slot and leaves `order` alone: the caller removes it there. After the generation
// grows, a handle with slot 3 and generation 0 stays dead even when slot 3 is filled again.
void DestroySlot(uint32_t slot) {
  CacheState& cache = Cache();
  TextCacheEntry* entry = cache.slots[slot].entry;
  entry->Destroy();
  DeleteWithLabel(entry, kMemUtility);
  cache.slots[slot].entry = nullptr;
  ++cache.slots[slot].generation;
  cache.freeSlots.push_back(slot);
}

bool SameSettings(const TextCacheEntry& e, const uint16_t* text, int32_t length, int32_t font, int32_t anchor,
                  int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                  float wrapWidth, float tabSize, float lineSpacing, float pixelSnapScale, int32_t fontStyle) {
  if (e.font != font) return false;
  // Anchor 9 accepts an entry with whatever anchor and alignment it has.
  if (anchor != 9 && (e.anchor != anchor || e.alignment != alignment)) return false;
  // Floats are compared exactly, so the slightest change of wrap width makes another entry.
  if (e.wrapWidth != wrapWidth || e.tabSize != tabSize || e.lineSpacing != lineSpacing) return false;
  if (int32_t(e.text.size()) != length || (length && std::memcmp(e.text.data(), text, size_t(length) * 2) != 0))
    return false;
  if (e.fontSize != fontSize || e.pixelSnapScale != pixelSnapScale || e.fontStyle != fontStyle) return false;
  if (e.richText != richText || e.pixelCorrect != pixelCorrect) return false;
  // Colour belongs to the key because it is baked into the mesh's vertices.
  return e.color.r == color.r && e.color.g == color.g && e.color.b == color.b && e.color.a == color.a;
}

}  // namespace

// --- entries -------------------------------------------------------------------------------------

void TextCacheEntry::Generate() {
  Font* f = PPtr<Font>(font).Dereference();
  // With the font gone, the entry stays without a mesh or cursor positions.
  if (!f) return;
  const int32_t length = int32_t(text.size());
  // The array starts as default vertices, so that the bytes of every vertex are defined.
  dynamic_array<UIVertex> vertices(kMemTempAlloc);
  vertices.resize_initialized(4 * size_t(length) + 4, UIVertex());

  TextRenderingPrivate::TextGenerationSettings settings;
  settings.text = text.data();
  settings.length = length;
  settings.font = f;
  settings.color = color;
  settings.fontSize = fontSize;
  settings.maxWidth = wrapWidth;
  settings.richText = richText;
  settings.style = fontStyle;
  settings.lineSpacing = lineSpacing;
  settings.pixelSnapScale = pixelSnapScale;
  settings.alignment = alignment;
  settings.tabSize = TextRenderingPrivate::TruncateToInt(tabSize);
  settings.pixelCorrect = pixelCorrect;
  TextRenderingPrivate::TextMeshGenerator generator(settings, vertices);
  generator.Prepare();
  // The budget is read after Prepare. Six indices a character make the two triangles of its quad.
  generator.GetIndices(0).reserve(6 * size_t(generator.GetCharacterBudget()));
  generator.Generate();
  rect = generator.GetExtents();

  Mesh* made = TextCache::CreateTextMeshObject();
  // Stored as a reference that is looked up again on use; Destroy removes the mesh through it.
  mesh = made;
  made->SetRefilledEveryFrame(true);
  const uint32_t count = std::min<uint32_t>(uint32_t(vertices.size()), kMaxTextMeshVertices);
  dynamic_array<Vector3f> positions(kMemTempAlloc);
  dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
  dynamic_array<Vector2f> uvs(kMemTempAlloc);
  positions.resize_uninitialized(count);
  colors.resize_uninitialized(count);
  uvs.resize_uninitialized(count);
  for (uint32_t v = 0; v < count; ++v) {
    positions[v] = vertices[v].position;
    colors[v] = vertices[v].color;
    uvs[v] = vertices[v].uv0;
  }
  made->SetVertices(positions.data(), count);
  made->SetColors32(colors.data(), count);
  made->SetUVs2D(0, uvs.data(), count);
  made->SetColorLayout(GetGpuCapabilities().meshColorLayoutFlag);
  // One submesh per material, so the submesh number equals the material index. A material without
  // indices still keeps its submesh.
  made->SetSubMeshCount(uint32_t(generator.GetMaterialCount()), false);
  for (int32_t m = 0; m < generator.GetMaterialCount(); ++m) {
    const dynamic_array<uint16_t>& indices = generator.GetIndices(m);
    if (!indices.empty())
      made->SetIndicesChecked(indices.data(), uint32_t(indices.size()), uint32_t(m), kMeshTriangles,
                              kIndices16Bit | kIndicesNoSubMeshBounds);
  }
  // Bounds take a centre and half sizes: a rectangle of 100 by 20 at the origin gives centre (50,
  // 10) and extents (50, 10), flat in z.
  made->SetBounds(AABB(Vector3f(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f, 0.0f),
                       Vector3f(rect.width * 0.5f, rect.height * 0.5f, 0.0f)));
  made->SetChannelsDirty((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0),
                         true);
  const auto& cursors = generator.GetCursorPositions();
  // The generator dies with this call, so the positions are copied for the cursor queries.
  cursorPositions.assign(cursors.begin(), cursors.end());
}

Mesh* TextCacheEntry::GetMesh() const { return mesh.Dereference(); }

// The point of the rectangle where the text block's origin goes, y down. Only the rows take off
// the text height: with y 10, height 100 and 20 of text, middle is 50 and lower is 90.
Vector2f TextCacheEntry::GetAnchorPoint(const Rectf& r) const {
  // Pixel-correct text is moved to whole pixels.
  auto R = [this](float v) { return pixelCorrect ? std::floor(v + 0.5f) : v; };
  const float th = rect.height;
  const float middle = (r.y + (r.y + r.height) - th) * 0.5f;
  const float lower = r.y + r.height - th;
  switch (anchor) {
    case 0: return {R(r.x), R(r.y)};
    case 1: return {R(r.x + r.width * 0.5f), R(r.y)};
    case 2: return {R(r.x + r.width), R(r.y)};
    case 3: return {R(r.x), R(middle)};
    case 4: return {R(r.x + r.width * 0.5f), R(middle)};
    case 5: return {R(r.x + r.width), R(middle)};
    case 6: return {R(r.x), R(lower)};
    case 7: return {R((r.x + (r.x + r.width)) * 0.5f), R(lower)};
    case 8: return {R(r.x + r.width), R(lower)};
    default: return {0.0f, 0.0f};
  }
}

Vector2f TextCacheEntry::GetCursorPosition(const Rectf& r, int32_t index) const {
  // An index equal to the text length is valid and means the place after the last unit.
  int32_t i = index < 0 ? 0 : std::min(index, int32_t(text.size()));
  // Index 16382 is the last whose quad ends within 16-bit vertex numbers: 4 * 16382 + 4 is 65532,
  // while the next gives 65536.
  if (4 * int64_t(i) + 4 > 65535) i = 16382;
  const Vector2f anchorPoint = GetAnchorPoint(r);
  if (cursorPositions.empty()) return anchorPoint;
  i = std::min(i, int32_t(cursorPositions.size()) - 1);
  return {cursorPositions[size_t(i)].x + anchorPoint.x, cursorPositions[size_t(i)].y + anchorPoint.y};
}

// A binary search that relies on the cursor positions being in reading order: y grows from line to
// line, x within a line.
int32_t TextCacheEntry::GetCursorIndex(const Rectf& r, const Vector2f& point) const {
  const Vector2f a = GetAnchorPoint(r);
  const float qx = point.x - a.x, qy = point.y - a.y;
  float lh = 0.0f;
  if (const Font* f = PPtr<Font>(font).Dereference()) {
    // The font's line spacing is scaled to the requested size: spacing 18 at font size 16 becomes
    // 22.5 for size 20, and 23 once rounded for pixel-correct text.
    lh = (fontSize == 0 || f->m_FontSize == 0)
             ? f->m_LineSpacing
             : float(std::min(fontSize, Font::kMaxFontSize)) * f->m_LineSpacing / float(f->m_FontSize);
  }
  if (pixelCorrect) lh = std::floor(lh + 0.5f);
  const int32_t count = int32_t(cursorPositions.size());
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const Vector2f& p = cursorPositions[size_t(mid)];
    // The point is on this cursor's line when p.y lies above qy - lh and not beyond qy; otherwise
    // half of the range is dropped.
    if (p.y <= qy - lh) {
      lo = mid + 1;
    } else if (p.y > qy) {
      hi = mid - 1;
    } else {
      // A neighbour on another line counts as far away, so points beyond a line's end stay on that
      // line. The borders are the midpoints between cursors: with x at 0, 10 and 20, a point at 13
      // gives index 1 and one at 16 gives index 2.
      const float nextX =
          mid + 1 < count ? (cursorPositions[size_t(mid + 1)].y == p.y ? cursorPositions[size_t(mid + 1)].x : 10000.0f)
                          : p.x;
      const float prevX =
          mid > 0 ? (cursorPositions[size_t(mid - 1)].y == p.y ? cursorPositions[size_t(mid - 1)].x : -10000.0f) : p.x;
      if (qx > (p.x + nextX) * 0.5f)
        lo = mid + 1;
      else if (qx < (p.x + prevX) * 0.5f)
        hi = mid - 1;
      else
        return mid;
    }
  }
  // `hi` is -1 for a point before the first cursor or when there are no cursors; both give 0.
  return std::max(hi, 0);
}

void TextCacheEntry::Destroy() {
  // The mesh may already have been destroyed elsewhere, hence the lookup first.
  if (Mesh* made = mesh.Dereference()) DestroyObjectChecked(made, 0);
  mesh = PPtr<Mesh>();
  text.clear_dealloc();
  cursorPositions.clear_dealloc();
}

// --- the cache -----------------------------------------------------------------------------------

namespace TextCache {

// The caller owns the new mesh and has to destroy it, as TextCacheEntry::Destroy does.
Mesh* CreateTextMeshObject() {
  Mesh* made = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  made->ResetToDefaults();
  made->OnLoadComplete(kLoadCompleteAfterCopy);
  made->SetHideFlags(kHideAndDontSave);
  return made;
}

Font* GetDefaultFont() {
  CacheState& cache = Cache();
  // The lookup notices a font that has been destroyed, and a failed load is stored as null, so
  // both lead to a new request.
  if (Font* font = cache.defaultFont.Dereference()) return font;
  BuiltinResourceTable* builtins = GetBuiltinResourceTable();
  Font* font = builtins ? static_cast<Font*>(builtins->GetResource(Font::kClassID, "Arial.ttf")) : nullptr;
  cache.defaultFont = font;
  return font;
}

Handle GetGenerator(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment, bool richText,
                    bool pixelCorrect, ColorRGBA32 color, int32_t fontSize, float wrapWidth, float tabSize,
                    float lineSpacing, float pixelSnapScale, int32_t fontStyle) {
  if (!font) font = GetDefaultFont();
  if (!font) return Handle();
  if (!text || length < 0) length = 0;
  const int32_t askedSize = fontSize, askedStyle = fontStyle;
  // Done before the search, so that requests to a static font differing only in size or style
  // share an entry.
  if (!font->IsDynamic()) {
    fontSize = 0;
    fontStyle = 0;
  }
  fontSize = std::min(fontSize, Font::kMaxFontSize);
  // Alignment 3 follows the anchor's column: anchor 5 becomes alignment 2.
  if (anchor >= 0 && anchor <= 8 && alignment == 3) alignment = anchor % 3;

  CacheState& cache = Cache();
  const int32_t fontID = font->GetInstanceID();
  for (uint32_t slot : cache.order) {
    TextCacheEntry& e = *cache.slots[slot].entry;
    if (SameSettings(e, text, length, fontID, anchor, alignment, richText, pixelCorrect, color, fontSize, wrapWidth,
                     tabSize, lineSpacing, pixelSnapScale, fontStyle)) {
      e.lastUsedFrame = FrameCount();
      return Handle{slot, cache.slots[slot].generation};
    }
  }
  // Reached only when no entry matched, so the warning is not repeated while the entry lives.
  if (!font->IsDynamic() && (askedSize != 0 || askedStyle != 0))
    WarningString("Font size and style overrides are only supported for dynamic fonts.");

  TextCacheEntry* entry = NewWithLabel<TextCacheEntry>(kMemUtility);
  entry->font = fontID;
  // Stored as 0 because 9 is a search wildcard without a point in GetAnchorPoint.
  entry->anchor = anchor == 9 ? 0 : anchor;
  entry->pixelCorrect = pixelCorrect;
  entry->wrapWidth = wrapWidth;
  entry->alignment = alignment;
  entry->lineSpacing = lineSpacing;
  entry->tabSize = tabSize;
  entry->richText = richText;
  entry->fontSize = fontSize;
  entry->pixelSnapScale = pixelSnapScale;
  entry->fontStyle = fontStyle;
  entry->color = color;
  // The entry has its own copy; the caller's buffer is not needed after the call.
  entry->text.assign(text, text + length);
  // A font texture rebuild inside the generation clears the cache: the entry joins it after.
  entry->Generate();
  entry->lastUsedFrame = FrameCount();
  uint32_t slot;
  // Chosen after Generate, since a clear during it can free slots. A reused slot keeps its grown
  // generation, so older handles do not match the new entry.
  if (!cache.freeSlots.empty()) {
    slot = cache.freeSlots.back();
    cache.freeSlots.pop_back();
  } else {
    slot = uint32_t(cache.slots.size());
    cache.slots.emplace_back();
  }
  cache.slots[slot].entry = entry;
  cache.order.push_back(slot);
  return Handle{slot, cache.slots[slot].generation};
}

bool IsAlive(Handle handle) {
  if (!s_Cache || handle.slot >= s_Cache->slots.size()) return false;
  const Slot& slot = s_Cache->slots[handle.slot];
  return slot.entry && slot.generation == handle.generation;
}

// Slot 0xFFFFFFFF quietly gives null; another dead handle also trips the assert where asserts are
// on. The pointer is good only until the entry is dropped.
TextCacheEntry* Resolve(Handle handle) {
  if (!IsAlive(handle)) {
    assert(handle.slot == 0xFFFFFFFFu && "a text cache handle outlived its entry");
    return nullptr;
  }
  return s_Cache->slots[handle.slot].entry;
}

void ExpireUnused() {
  if (!s_Cache) return;
  const int32_t frame = FrameCount();
  auto& order = s_Cache->order;
  // Going backwards, an erase moves only elements that were already visited.
  for (size_t k = order.size(); k-- > 0;) {
    const uint32_t slot = order[k];
    if (frame - s_Cache->slots[slot].entry->lastUsedFrame > kExpiryFrames) {
      DestroySlot(slot);
      order.erase(order.begin() + ptrdiff_t(k));
    }
  }
}

// Slots and their generations stay, so handles given out earlier are recognised as dead.
void Clear() {
  if (!s_Cache) return;
  auto& order = s_Cache->order;
  while (!order.empty()) {
    const uint32_t slot = order.back();
    order.pop_back();
    DestroySlot(slot);
  }
}

size_t GetEntryCount() { return s_Cache ? s_Cache->order.size() : 0; }

void Initialize() { Cache(); }

void Cleanup() {
  if (!s_Cache) return;
  // Entries are held by raw pointer, so deleting the state alone would leave them and their meshes
  // behind.
  Clear();
  DeleteWithLabel(s_Cache, kMemUtility);
  s_Cache = nullptr;
}

}  // namespace TextCache

void TextCacheExpireHook() { TextCache::ExpireUnused(); }
