#pragma once
// The sprite renderer (class 212): draws one sprite with a tint and optional mirroring, alone
// through the device's dynamic vertex buffer, or many per draw call with their vertices written
// in world space by worker jobs (up to 128 jobs of 64 sprites, below 32768 vertices). It binds
// the sprite's texture through its own property sheet and keeps its materials' external-alpha
// keyword in step with the sprite. A run of renderers with one sprite resolves it once and takes
// and gives back its references with one atomic operation. Its default material is
// "Sprites-Default.mat" of the default resources; its sprite animation binding is registered
// through IAnimation::RegisterBinding.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

class Sprite;
class SharedSpriteRenderData;

/// The vertex channels sprites are written with for a pass: position, colour and texture
/// coordinate 0 always, the normal and the tangent when the pass reads them; a tangent brings
/// the normal with it (the writer only makes tangents together with normals).
uint32_t GetSpriteChannelMask(uint32_t passChannels);
/// The tint as vertex bytes: r, g, b converted to linear in the linear colour space.
ColorRGBA32 SpriteTintToColor32(const ColorRGBAf& tint, bool linearColorSpace);

constexpr int32_t kSpritesPerBatchJob = 64;
constexpr int32_t kSpriteBatchJobsPerDraw = 128;
/// A batch ends before its vertex total would reach this.
constexpr uint32_t kSpriteBatchVertexLimit = 32768;
/// Batches of fewer vertices are written on the drawing thread rather than by job workers.
/// Measured with the sprite batch benchmark (15 cores): the per-sprite job data is written on
/// the drawing thread either way, and handing a full batch (32767 vertices in 128 jobs) to 2 or
/// 8 workers took 2x to 3.5x the time of writing it in place, so every batch is written in
/// place until the staging itself moves to the workers.
constexpr uint32_t kSpriteBatchInlineVertices = kSpriteBatchVertexLimit;

/// One job of the batched draw: up to 64 sprites with their references, tints and matrices.
struct SpriteBatchJobData {
  // The per-sprite arrays are filled up to `count` and never read beyond: they are left
  // uninitialised rather than zeroed (6 KiB per job).
  SpriteBatchJobData() {}
  GeometryJobData geometry;  // destinations, filled in by the device
  SharedSpriteRenderData* sprites[kSpritesPerBatchJob];
  ColorRGBAf colors[kSpritesPerBatchJob];
  uint32_t channelMasks[kSpritesPerBatchJob];
  Matrix4x4f matrices[kSpritesPerBatchJob];
  uint32_t firstVertex = 0;
  uint32_t count = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  bool linearColorSpace = false;
  bool ran = false;
};
/// The job: writes each sprite (indices rebased onto the batch's vertices) and releases its
/// references; without destinations it only releases them.
void RunSpriteBatchJob(void* geometryJobData);

/// What the last batched draw did: draw calls of batches, jobs, sprites drawn on their own.
struct SpriteBatchStats {
  int32_t batches = 0;
  int32_t jobs = 0;
  int32_t drawnAlone = 0;
  uint32_t lastJobFirstVertex = 0;
};
const SpriteBatchStats& GetLastSpriteBatchStats();

class SpriteRenderer : public Renderer {
  VELTO_DECLARE_OBJECT_CLASS(SpriteRenderer, Renderer)

 public:
  SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
  ~SpriteRenderer() override;

  void OnLoadComplete(int32_t mode) override;
  /// One material slot: the default sprite material.
  void OnReset() override;
  void UpdateTransformInfo() override;
  void UpdateLocalAABB() override;

  void Render(int32_t subsetIndex, const VertexInputAssignment& channels) override;
  uint32_t GetBatchingFlags() const override { return 1; }
  void RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass& pass) override;

  int32_t GetSpriteID() const { return m_Sprite.GetInstanceID(); }
  Sprite* GetSprite() const;
  void SetSprite(int32_t instanceID);
  const ColorRGBAf& GetColor() const { return m_Color; }
  void SetColor(const ColorRGBAf& color) { m_Color = color; }
  bool GetFlipX() const { return m_FlipX; }
  bool GetFlipY() const { return m_FlipY; }
  void SetFlipX(bool flip) { m_FlipX = flip; }
  void SetFlipY(bool flip) { m_FlipY = flip; }

  /// The sprite's shared mesh with one reference for the caller (released with label
  /// "Sprites"), or null without a sprite, vertices or indices.
  SharedSpriteRenderData* AcquireRenderData() const;
  void SetupMaterialProperties();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();
  static void CleanupClass();
  /// The built-in "Sprites-Default.mat", once engine graphics are initialised.
  static Material* GetDefaultSpriteMaterial();
  static void LoadDefaultSpriteMaterial();

 private:
  PPtr<Sprite> m_Sprite;
  ColorRGBAf m_Color{1, 1, 1, 1};
  bool m_FlipX = false;
  bool m_FlipY = false;
};

/// The animation binding of "m_Sprite" (class 212, custom type 23), registered when the
/// animation module is present.
namespace SpriteRendererAnimationBinding {
void Register();
void Unregister();
}  // namespace SpriteRendererAnimationBinding
