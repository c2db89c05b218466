#pragma once
// The vertices of the four quad render modes: the 52-byte particle vertex, the view a geometry
// pass works from (matrices, size clamp, texture-sheet constants, billboard axes, normal terms)
// and the writer of four vertices per particle in storage order.
//
// A job completes its view, sorts the live storage by distance or age when asked (SortParticles:
// integer keys, the inverse permutation applied with one swap per moved particle), fills the render
// colours, sizes and frame positions (the colour, colour-by-speed, size, size-by-speed and
// texture-sheet modules' updates, the colour modules reading their gradients through packed tables
// built once per call; a sheet row starts at row / tilesY) and writes the quads
// (here: the 52-byte vertex, size clamp, sheet frames, billboard axes and normal
// terms, corners per mode) or the mesh copies (ParticleMeshGeometry.h: at most eight ranges of
// fewer than 32768 vertices, the mesh chosen by seed, the layout widened to every used mesh's
// texture coordinates; the cached triangle lists are reference-counted, so a cache rebuild or the
// renderer's end never frees them under a job).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"

class ParticleStorage;
struct DynamicVBOSubDraw;

enum ParticleSystemRenderMode : uint16_t {
  kParticleRenderBillboard = 0,
  kParticleRenderStretch = 1,
  kParticleRenderHorizontalBillboard = 2,
  kParticleRenderVerticalBillboard = 3,
  kParticleRenderMesh = 4,
};
enum ParticleSystemRenderSpace : int32_t { kParticleAlignView = 0, kParticleAlignWorld = 1, kParticleAlignLocal = 2 };

/// Position, normal, colour, texture coordinate 0 and tangent (next frame's UV, blend, 0).
struct ParticleVertex {
  Vector3f position;
  Vector3f normal;
  ColorRGBA32 color;
  float uv[2];
  float tangent[4];
};
static_assert(sizeof(ParticleVertex) == 52);
/// Channels position, normal, colour, texture coordinate 0 and tangent.
constexpr uint32_t kParticleVertexChannelMask = 0x8Fu;
constexpr uint32_t kParticleBytesPerQuad = 4 * sizeof(ParticleVertex);
/// Quads per draw: their indices stay within 16 bits.
constexpr uint32_t kMaxParticleQuadsPerDraw = 16384;

/// The renderer's settings as a geometry pass reads them (a copy: the pass never reads the renderer).
struct ParticleRenderSettings {
  uint16_t renderMode = kParticleRenderBillboard;
  uint16_t sortMode = 0;
  float minParticleSize = 0.0f;
  float maxParticleSize = 0.5f;
  float cameraVelocityScale = 0.0f;
  float velocityScale = 0.0f;
  float lengthScale = 2.0f;
  float sortingFudge = 0.0f;
  float normalDirection = 1.0f;
  int32_t renderAlignment = kParticleAlignView;
  Vector3f pivot{0, 0, 0};
};

struct ParticleRenderView {
  Matrix4x4f worldToCamera = Matrix4x4f::identity;
  Matrix4x4f simulationToWorld = Matrix4x4f::identity;
  Matrix4x4f emitterRotation = Matrix4x4f::identity;
  // Completed by CompleteParticleRenderView.
  Matrix4x4f simulationToCamera = Matrix4x4f::identity;
  Matrix4x4f cameraToWorld = Matrix4x4f::identity;
  /// World space on input, camera space once completed.
  Vector3f cameraVelocity{0, 0, 0};
  /// The drawn size limits at view depth z are slope x z + offset.
  float minSlope = 0.0f, minOffset = 0.0f, maxSlope = 0.0f, maxOffset = 0.0f;
  int32_t tilesX = 1, tilesY = 1;
  float frameCount = 1.0f, invTilesX = 1.0f, invTilesY = 1.0f;
  Vector3f right{-1, 0, 0}, up{0, 0, 1};
  float cornerNormalFactor = 0.0f;
  Vector3f faceNormal{0, 0, 1};
  Vector3f emitterScale{1, 1, 1};
  bool uniformRotation = false;
};

/// Per-particle values of one pass: render colour, render size, frame position (0..1, may be null).
struct ParticleRenderArrays {
  const ColorRGBA32* colors = nullptr;
  const float* sizes = nullptr;
  const float* framePositions = nullptr;
};

/// The size clamp of a camera: W is the world width of the camera's pixel rectangle at the far
/// clip distance.
void SetParticleSizeClamp(ParticleRenderView& view, const ParticleRenderSettings& settings, bool orthographic,
                          float farWidth, float farDistance);
/// Derived matrices, camera-space velocity, sheet constants, billboard axes, normal terms and the
/// uniform-rotation flag (true when every particle's rotation equals particle 0's on the axes in use).
void CompleteParticleRenderView(ParticleRenderView& view, const ParticleRenderSettings& settings,
                                const ParticleStorage& particles);
/// Writes 4 x particle count vertices: top-left, top-right, bottom-right, bottom-left per particle.
void GenerateBillboardGeometry(const ParticleRenderView& view, const ParticleRenderSettings& settings,
                               const ParticleStorage& particles, const ParticleRenderArrays& arrays,
                               ParticleVertex* out);
/// Sub-draws needed for `quads` quads: runs of at most 16384.
inline uint32_t CountParticleQuadRuns(uint32_t quads) {
  return (quads + kMaxParticleQuadsPerDraw - 1) / kMaxParticleQuadsPerDraw;
}
/// Writes the sub-draws {52, byte offset, 4 x run, 0, 6 x run} of `quads` quads whose vertices
/// start at `firstByte`; every run starts at index 0 (all runs share one index pattern).
/// Answers the number written (CountParticleQuadRuns).
uint32_t WriteParticleQuadSubDraws(uint32_t quads, uint32_t firstByte, DynamicVBOSubDraw* out);
