#pragma once
// The sprite asset (class 213): a rectangle of a texture with a pivot, a nine-slice border and
// a pixels-per-unit scale, carrying a small triangle mesh (its render data) in world units
// relative to the pivot. The mesh's vertices and indices live in a reference-counted record
// shared with the batched draw's worker jobs and copied before any write (copy on write).

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class Texture2D;
class Polygon2D;

/// One sprite vertex in memory: position (world units from the pivot) and texture coordinate.
struct SpriteVertex {
  Vector3f pos;
  Vector2f uv;
  static const char* GetTypeString() { return "SpriteVertex"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SpriteVertex) == 20);

/// The vertices and indices of a sprite's mesh, shared with draw jobs.
class SharedSpriteRenderData : public ThreadSharedObject {
 public:
  SharedSpriteRenderData() : ThreadSharedObject(kMemSprites), vertices(kMemDynamicArray), indices(kMemDynamicArray) {}
  dynamic_array<SpriteVertex> vertices;
  dynamic_array<uint16_t> indices;
};

/// "settingsRaw" parts.
enum SpritePackingRotation : uint32_t {
  kSpriteRotationNone = 0,
  kSpriteRotationFlipHorizontal = 1,
  kSpriteRotationFlipVertical = 2,
  kSpriteRotation180 = 3,
  kSpriteRotation90 = 4,
};

struct SpriteRenderData {
  SpriteRenderData();
  ~SpriteRenderData();
  SpriteRenderData(const SpriteRenderData&) = delete;
  SpriteRenderData& operator=(const SpriteRenderData&) = delete;

  /// The shared record (made empty when missing); no reference is added.
  SharedSpriteRenderData& GetSharedData();
  /// Gives this record its own copy when anyone else holds the shared one.
  void UnshareData();
  /// Recomputes the texture coordinates when marked and the texture resolves.
  void RefreshUVs(const Vector2f& pivot, const Rectf& rect);
  bool IsPacked() const { return (settingsRaw & 1) != 0; }
  /// Packed tight: "textureRect" is not meaningful.
  bool IsTightPacked() const { return (settingsRaw & 3) == 1; }
  uint32_t GetPackingRotation() const { return (settingsRaw >> 2) & 15; }

  static const char* GetTypeString() { return "SpriteRenderData"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  PPtr<Texture2D> texture;
  PPtr<Texture2D> alphaTexture;
  Rectf textureRect{0, 0, 0, 0};
  Vector2f textureRectOffset{0, 0};
  uint32_t settingsRaw = 0;
  Vector4f uvTransform{1, 0, 1, 0};
  bool needsUVRefresh = true;
  SharedSpriteRenderData* shared = nullptr;
};

/// Writes the normalized texture coordinates of the vertices from their positions.
void GenerateSpriteUVs(SpriteVertex* vertices, size_t count, float textureWidth, float textureHeight,
                       const Vector2f& pivot, const Rectf& rect, const Vector4f& uvTransform, const Rectf& textureRect,
                       const Vector2f& textureRectOffset, uint32_t rotation);

/// The boundary of a triangle list as one path of loops (the first vertex of each boundary edge).
void ExtractMeshOutline(const uint16_t* indices, size_t indexCount, const SpriteVertex* vertices, size_t vertexCount,
                        dynamic_array<Vector2f>& path);

/// The outline tracer over a region of pixels (32-bit colours, bottom row first): fills one
/// point list per outline, in region pixels. Installed by the outline generator; without it
/// a non-polygon sprite yields no outline.
struct SpriteOutlineRequest {
  const uint32_t* pixels;
  int32_t width;
  int32_t height;
  uint8_t alphaTolerance;
  bool holeDetection;
  uint32_t extrude;
  int32_t mode;
  float reduction;
  float pushDistance;
};
using SpriteOutlineTracer = void (*)(const SpriteOutlineRequest& request,
                                     std::vector<dynamic_array<Vector2f>>& outlines);
void SetSpriteOutlineTracer(SpriteOutlineTracer tracer);

class Sprite : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Sprite, NamedObject)

 public:
  Sprite(MemoryLabel label, ObjectCreationMode mode);
  ~Sprite() override;

  /// Computes the pivot and refreshes the texture coordinates.
  void OnLoadComplete(int32_t mode) override;

  SpriteRenderData& GetRenderData() { return m_RD; }
  const SpriteRenderData& GetRenderData() const { return m_RD; }
  /// The normalized pivot from the texture rect and the offset ("m_Rect" when a side of the
  /// texture rect is zero).
  Vector2f ComputePivot() const;
  /// Centre and extents of the sprite's box, mirrored by the flips; depth half-extent 0.1.
  AABB GetLocalBounds(bool flipX, bool flipY) const;
  /// The outline in world units from the pivot; `extrude` below 0 takes "m_Extrude". False
  /// when nothing could be traced.
  bool GenerateOutline(uint8_t alphaTolerance, bool holeDetection, Polygon2D& paths, int32_t extrude, float detail);
  /// Left, bottom, right, top transparent margins in pixels.
  Vector4f GetPadding() const;
  Vector4f GetOuterUV() const;
  Vector4f GetInnerUV() const;
  Vector2f GetMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }

  const Rectf& GetRect() const { return m_Rect; }
  void SetRect(const Rectf& rect) { m_Rect = rect; }
  const Vector2f& GetOffset() const { return m_Offset; }
  void SetOffset(const Vector2f& offset) { m_Offset = offset; }
  const Vector4f& GetBorder() const { return m_Border; }
  void SetBorder(const Vector4f& border) { m_Border = border; }
  float GetPixelsToUnits() const { return m_PixelsToUnits; }
  void SetPixelsToUnits(float ppu) { m_PixelsToUnits = ppu; }
  uint32_t GetExtrude() const { return m_Extrude; }
  void SetExtrude(uint32_t extrude) { m_Extrude = extrude; }
  bool IsPolygon() const { return m_IsPolygon; }
  void SetIsPolygon(bool polygon) { m_IsPolygon = polygon; }
  /// Replaces the mesh (copy on write); the texture coordinates are marked for a refresh.
  void SetGeometry(const SpriteVertex* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  /// Drops indices that point past the vertices (with an error) so no draw reads outside them.
  void CheckIndices();

  Rectf m_Rect{0, 0, 0, 0};
  Vector2f m_Offset{0, 0};
  Vector4f m_Border{0, 0, 0, 0};
  float m_PixelsToUnits = 100.0f;
  uint32_t m_Extrude = 0;
  bool m_IsPolygon = false;
  SpriteRenderData m_RD;
};

/// Marks every loaded sprite for a texture-coordinate refresh (after textures were reloaded).
void MarkAllSpritesForUVRefresh();
