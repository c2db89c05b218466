#include "Runtime/Particles/ParticleRenderValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"

void FreeParticleRenderShare(ParticleStorage* particles, const ParticleRenderModules& modules) {
  delete modules.color;
  delete modules.colorBySpeed;
  delete modules.initial;
  delete modules.rotation;
  delete modules.rotationBySpeed;
  delete modules.size;
  delete modules.sizeBySpeed;
  delete modules.uv;
  delete particles;
}

void ReleaseParticleRenderShare(ParticleStorage* particles, const ParticleRenderModules& modules) {
  if (particles && particles->Release() == 0) FreeParticleRenderShare(particles, modules);
}

std::pair<float, float> GetInverseRange(const Vector2f& range) {
  const float scale = 1.0f / (range.y - range.x);
  return {scale, -range.x * scale};
}

namespace {

float SpeedOf(const ParticleStorage& particles, size_t i) {
  Vector3f v = particles.velocity[i];
  if (particles.animatedVelocity.size() > i) v = v + particles.animatedVelocity[i];
  return Magnitude(v);
}

/// t clamped to [0, 1]; NaN gives 0.
float UnitClamp(float t) { return t > 0.0f ? std::min(t, 1.0f) : 0.0f; }

/// The size factor of a curve: the constant, the polynomials or the general curves.
float SizeFactor(const MinMaxCurve& curve, float t, uint32_t seed, uint32_t stream) {
  if (curve.minMaxState == kMMConstant) return curve.scalar;
  const float r = ParticleStreamFloat(seed, stream);
  if (curve.polynomialsValid) {
    if (curve.minMaxState == kMMTwoCurves || curve.minMaxState == kMMTwoConstants)
      return (1.0f - r) * curve.polynomials[1].Evaluate(t) + r * curve.polynomials[0].Evaluate(t);
    return curve.polynomials[0].Evaluate(t);
  }
  const float f = curve.maxCurve.Evaluate(t) * curve.scalar;
  if (curve.minMaxState == kMMTwoCurves) return r * f + (1.0f - r) * (curve.minCurve.Evaluate(t) * curve.scalar);
  return f;
}

/// The gradient's colour at u through its tables; the random byte is drawn only for the modes
/// that blend two.
ColorRGBA32 GradientColor(const MinMaxGradient& gradient, const MinMaxGradient::Tables& tables, float u, uint32_t seed,
                          uint32_t stream) {
  const uint32_t rb = gradient.minMaxState >= 2 ? RandomByteOf(ParticleStreamRaw(seed, stream, 1)) : 0u;
  return gradient.Evaluate(tables, u, rb);
}

}  // namespace

void ColorModule::Update(const ParticleStorage& particles, ColorRGBA32* colors, size_t first, size_t end) const {
  if (gradient.minMaxState == 0) {
    for (size_t i = first; i < end; ++i) colors[i] = Modulate(colors[i], gradient.maxColor);
    return;
  }
  MinMaxGradient::Tables tables;
  gradient.BuildTables(tables);
  for (size_t i = first; i < end; ++i) {
    const float t = UnitClamp(particles.lifetime[i] * 0.01f);
    colors[i] =
        Modulate(colors[i], GradientColor(gradient, tables, t, particles.randomSeed[i], ParticleStream::kColor));
  }
}

void ColorBySpeedModule::Update(const ParticleStorage& particles, ColorRGBA32* colors, size_t first, size_t end) const {
  const auto [scale, offset] = GetInverseRange(range);
  MinMaxGradient::Tables tables;
  gradient.BuildTables(tables);
  for (size_t i = first; i < end; ++i) {
    const float u = UnitClamp(SpeedOf(particles, i) * scale + offset);
    colors[i] =
        Modulate(colors[i], GradientColor(gradient, tables, u, particles.randomSeed[i], ParticleStream::kColorBySpeed));
  }
}

void SizeModule::Update(const ParticleStorage& particles, float* sizes, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const float f = SizeFactor(curve, particles.lifetime[i] * 0.01f, particles.randomSeed[i], ParticleStream::kSize);
    sizes[i] *= std::max(f, 0.0f);
  }
}

void SizeBySpeedModule::Update(const ParticleStorage& particles, float* sizes, size_t first, size_t end) const {
  const auto [scale, offset] = GetInverseRange(range);
  for (size_t i = first; i < end; ++i) {
    // The constant needs no speed.
    const float t = curve.minMaxState == kMMConstant ? 0.0f : UnitClamp(SpeedOf(particles, i) * scale + offset);
    const float f = SizeFactor(curve, t, particles.randomSeed[i], ParticleStream::kSizeBySpeed);
    sizes[i] *= std::max(f, 0.0f);
  }
}

void UVModule::Update(const ParticleStorage& particles, float* framePositions, size_t first, size_t end) const {
  const float rowSize = (1.0f / float(tilesX * tilesY)) * float(tilesX);
  // A row starts at row / tilesY, the first position of its tiles: a product with the rounded
  // row size can fall just short of it and show the previous row's last tile.
  const float rows = float(tilesY);
  const float fixedStart = float(rowIndex) / rows;
  for (size_t i = first; i < end; ++i) {
    const uint32_t seed = particles.randomSeed[i];
    const float r = ParticleStreamFloat(seed, ParticleStream::kTextureSheetFrame);
    const float v = EvaluateForParticle(frameOverTime, particles.lifetime[i] * 0.01f, r);
    const float a = cycles * v;
    const float f = a - std::trunc(a);
    if (animationType == kWholeSheet) {
      framePositions[i] = f;
    } else if (animationType == kSingleRow) {
      if (randomRow) {
        const float r2 = ParticleStreamFloat(seed, ParticleStream::kRandomRow);
        const float start = std::trunc(rows * r2) / rows;
        framePositions[i] = (1.0f - f) * start + f * (rowSize + start);
      } else {
        framePositions[i] = (rowSize + fixedStart) * f + fixedStart * (1.0f - f);
      }
    }
  }
}

void UpdateParticleRenderValues(const ParticleRenderModules& modules, const ParticleStorage& particles,
                                ColorRGBA32* colors, float* sizes, float* framePositions) {
  const size_t n = particles.Count();
  if (n == 0) return;
  std::memcpy(colors, particles.color.data(), n * sizeof(ColorRGBA32));
  std::memcpy(sizes, particles.size.data(), n * sizeof(float));
  if (modules.color && modules.color->enabled) modules.color->Update(particles, colors, 0, n);
  if (modules.colorBySpeed && modules.colorBySpeed->enabled) modules.colorBySpeed->Update(particles, colors, 0, n);
  if (modules.size && modules.size->enabled) modules.size->Update(particles, sizes, 0, n);
  if (modules.sizeBySpeed && modules.sizeBySpeed->enabled) modules.sizeBySpeed->Update(particles, sizes, 0, n);
  if (!framePositions) return;
  if (modules.uv && modules.uv->enabled)
    modules.uv->Update(particles, framePositions, 0, n);
  else
    std::fill(framePositions, framePositions + n, 0.0f);
}

namespace {
struct SortEntry {
  uint32_t index;
  uint32_t key;
};
constexpr size_t kStackSortEntries = (2000 - 15) / sizeof(SortEntry);

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}
}  // namespace

void SortParticles(const ParticleRenderView& view, ParticleStorage& particles, uint16_t sortMode) {
  const size_t n = particles.Count();
  if (sortMode == kParticleSortNone || n < 2 || n > 0xFFFFFFFFu) return;
  std::array<SortEntry, kStackSortEntries> onStack;
  dynamic_array<SortEntry> onHeap(kMemTempAlloc);
  SortEntry* entries = onStack.data();
  if (n > kStackSortEntries) {
    onHeap.resize_uninitialized(n);
    entries = onHeap.data();
  }

  if (sortMode == kParticleSortDistance) {
    const Matrix4x4f& m = view.simulationToCamera;
    Vector3f plane(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    const float length = Magnitude(plane);
    plane = length > 0.0f ? plane / length : Vector3f(0, 0, 0);
    const float d = -Dot(plane, view.cameraToWorld.GetPosition());
    constexpr float kBehind = -1.1920929e-7f;  // -2^-23: at or behind the camera plane
    for (size_t i = 0; i < n; ++i) {
      const float depth = Dot(plane, particles.position[i]) + d;
      entries[i] = SortEntry{uint32_t(i), FloatBits(depth < kBehind ? depth : kBehind)};  // NaN gives kBehind
    }
  } else if (sortMode == kParticleSortYoungestFirst) {
    for (size_t i = 0; i < n; ++i) entries[i] = SortEntry{uint32_t(i), FloatBits(100.0f - particles.lifetime[i])};
  } else {
    for (size_t i = 0; i < n; ++i) entries[i] = SortEntry{uint32_t(i), FloatBits(particles.lifetime[i])};
  }
  std::sort(entries, entries + n, [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });

  // Each entry's key becomes the destination of the particle that starts at its position.
  for (size_t j = 0; j < n; ++j) entries[entries[j].index].key = uint32_t(j);
  for (size_t i = 0; i < n; ++i) {
    while (entries[i].key != i) {
      const uint32_t destination = entries[i].key;
      std::swap(entries[i], entries[destination]);
      particles.Swap(i, destination);
    }
  }
}
