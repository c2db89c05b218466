#pragma once
// The cache of laid-out text: one entry per distinct setting combination, holding a mesh of the
// text, its rectangle and every character's cursor position. Entries not asked for during more than
// 5 frames expire at the start of a frame; font texture rebuilds, scene loads and device
// re-creation clear the cache. Callers hold handles: a handle whose entry went (expired or cleared)
// reads as missing, and asserts in debug builds. The default font is the built-in "Arial.ttf";
// entry meshes are in the device's colour order; the cache answers anchor points and cursor queries
// and serves ITextRendering.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"

class Mesh;

namespace TextRenderingPrivate {
class Font;
}

struct TextCacheEntry {
  /// The texts mesh; a reference, since engine shutdown may destroy it before the cache.
  PPtr<Mesh> mesh;
  int32_t font = 0;  // instance id
  Rectf rect;        // the text's extents; y is 0
  int32_t anchor = 0;
  bool pixelCorrect = false;
  float wrapWidth = 0.0f;
  int32_t alignment = 0;
  float lineSpacing = 1.0f;
  float tabSize = 4.0f;
  bool richText = false;
  int32_t fontSize = 0;
  float pixelSnapScale = 1.0f;
  int32_t fontStyle = 0;
  ColorRGBA32 color = kOpaqueWhite32;
  dynamic_array<uint16_t> text;
  dynamic_array<Vector2f> cursorPositions;  // one per character and the end, y down
  int32_t lastUsedFrame = 0;

  /// The mesh, null once it was destroyed.
  Mesh* GetMesh() const;
  /// Lays the text out and builds the mesh.
  void Generate();
  /// Where in the rectangle the text's origin goes for the entry's anchor.
  Vector2f GetAnchorPoint(const Rectf& r) const;
  Vector2f GetCursorPosition(const Rectf& r, int32_t index) const;
  int32_t GetCursorIndex(const Rectf& r, const Vector2f& point) const;
  void Destroy();
};

namespace TextCache {

/// A generation-checked reference to an entry.
using Handle = TextCacheHandle;

/// The entry for these settings, made on a miss; a null font is the built-in default font.
/// Anchor 9 matches entries of any anchor and alignment.
Handle GetGenerator(const uint16_t* text, int32_t length, TextRenderingPrivate::Font* font, int32_t anchor,
                    int32_t alignment, bool richText, bool pixelCorrect, ColorRGBA32 color, int32_t fontSize,
                    float wrapWidth, float tabSize, float lineSpacing, float pixelSnapScale, int32_t fontStyle);
/// The handle's entry; null (and a debug assertion) when it expired or the cache was cleared.
TextCacheEntry* Resolve(Handle handle);
/// Whether the handle's entry still lives (no assertion).
bool IsAlive(Handle handle);
/// Destroys the entries not used during more than 5 frames.
void ExpireUnused();
/// Drops every cached text.
void Clear();
size_t GetEntryCount();
/// The built-in font "Arial.ttf", loaded on first need.
TextRenderingPrivate::Font* GetDefaultFont();
/// A new run-time mesh for laid-out text: completed as a copy, hidden and never saved.
Mesh* CreateTextMeshObject();
/// Start-up and shutdown of the list.
void Initialize();
void Cleanup();

}  // namespace TextCache

/// The player loop's text hook: expires cached texts not used for 5 frames.
void TextCacheExpireHook();
