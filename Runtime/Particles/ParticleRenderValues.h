#pragma once
// What a geometry pass computes from a system before it writes vertices: the render colours,
// sizes and texture-sheet frame positions of its particles (the appearance modules act on these
// copies, never on the storage), and the sort that puts the storage in drawing order.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Color.h"

class ParticleStorage;
class ColorModule;
class ColorBySpeedModule;
class InitialModule;
class RotationModule;
class RotationBySpeedModule;
class SizeModule;
class SizeBySpeedModule;
class UVModule;
struct ParticleRenderView;
struct Vector2f;

enum ParticleSystemSortMode : uint16_t {
  kParticleSortNone = 0,
  kParticleSortDistance = 1,
  kParticleSortYoungestFirst = 2,
  kParticleSortOldestFirst = 3,
};

/// The eight modules a geometry job reads, shared with it like the live storage: the last
/// holder of the storage's reference frees them.
struct ParticleRenderModules {
  ColorModule* color = nullptr;
  ColorBySpeedModule* colorBySpeed = nullptr;
  InitialModule* initial = nullptr;
  RotationModule* rotation = nullptr;
  RotationBySpeedModule* rotationBySpeed = nullptr;
  SizeModule* size = nullptr;
  SizeBySpeedModule* sizeBySpeed = nullptr;
  UVModule* uv = nullptr;
};
/// Deletes the storage and the eight modules.
void FreeParticleRenderShare(ParticleStorage* particles, const ParticleRenderModules& modules);
/// Drops one reference of the storage; the last one frees the storage and the modules.
void ReleaseParticleRenderShare(ParticleStorage* particles, const ParticleRenderModules& modules);

/// (scale, offset) mapping range.x to 0 and range.y to 1.
std::pair<float, float> GetInverseRange(const Vector2f& range);

/// Render colours and sizes from the particles, then the colour, size and texture-sheet modules
/// when enabled; `framePositions` (may be null) are zeroed when the sheet module is off.
void UpdateParticleRenderValues(const ParticleRenderModules& modules, const ParticleStorage& particles,
                                ColorRGBA32* colors, float* sizes, float* framePositions);

/// Reorders the storage for drawing (nothing for mode 0): farthest first, youngest first or
/// oldest first. The new order stays for the following updates.
void SortParticles(const ParticleRenderView& view, ParticleStorage& particles, uint16_t sortMode);
