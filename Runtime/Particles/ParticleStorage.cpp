#include "Runtime/Particles/ParticleStorage.h"

#include <utility>

ParticleStorage::ParticleStorage() = default;

// Visits every present array.
template <class Visit>
void ParticleStorage::ForEachPresent(Visit visit) {
  visit(position);
  visit(velocity);
  visit(animatedVelocity);
  if (usesInitialVelocity) visit(initialVelocity);
  if (usesAxisOfRotation) visit(axisOfRotation);
  if (uses3DRotation) {
    visit(rotation[0]);
    visit(rotation[1]);
  }
  visit(rotation[2]);
  if (usesRotationalSpeed) {
    if (uses3DRotation) {
      visit(rotationalSpeed[0]);
      visit(rotationalSpeed[1]);
    }
    visit(rotationalSpeed[2]);
  }
  visit(size);
  visit(color);
  visit(randomSeed);
  visit(lifetime);
  visit(invStartLifetime);
  for (int32_t i = 0; i < emitAccumulatorCount; ++i) visit(emitAccumulator[i]);
}

void ParticleStorage::Reserve(size_t n) {
  ForEachPresent([n](auto& array) { array.reserve(n); });
}

void ParticleStorage::Resize(size_t n) {
  ForEachPresent([n](auto& array) { array.resize_uninitialized(n); });
}

void ParticleStorage::CopyParticle(size_t to, size_t from) {
  ForEachPresent([to, from](auto& array) { array[to] = array[from]; });
}

void ParticleStorage::Swap(size_t i, size_t j) {
  ForEachPresent([i, j](auto& array) { std::swap(array[i], array[j]); });
}

namespace {
template <class T>
void CopyInto(dynamic_array<T>& to, const dynamic_array<T>& from, size_t at) {
  for (size_t k = 0; k < from.size(); ++k) to[at + k] = from[k];
}
}  // namespace

void ParticleStorage::AppendFrom(const ParticleStorage& source, size_t at, bool withAxis, bool withAccumulators) {
  CopyInto(position, source.position, at);
  CopyInto(velocity, source.velocity, at);
  CopyInto(animatedVelocity, source.animatedVelocity, at);
  CopyInto(rotation[2], source.rotation[2], at);
  if (uses3DRotation) {
    CopyInto(rotation[0], source.rotation[0], at);
    CopyInto(rotation[1], source.rotation[1], at);
  }
  if (usesRotationalSpeed) {
    CopyInto(rotationalSpeed[2], source.rotationalSpeed[2], at);
    if (uses3DRotation) {
      CopyInto(rotationalSpeed[0], source.rotationalSpeed[0], at);
      CopyInto(rotationalSpeed[1], source.rotationalSpeed[1], at);
    }
  }
  if (usesInitialVelocity) CopyInto(initialVelocity, source.initialVelocity, at);
  CopyInto(size, source.size, at);
  CopyInto(color, source.color, at);
  CopyInto(randomSeed, source.randomSeed, at);
  CopyInto(lifetime, source.lifetime, at);
  CopyInto(invStartLifetime, source.invStartLifetime, at);
  if (withAxis) CopyInto(axisOfRotation, source.axisOfRotation, at);
  if (withAccumulators)
    for (int32_t i = 0; i < emitAccumulatorCount; ++i) CopyInto(emitAccumulator[i], source.emitAccumulator[i], at);
}

void ParticleStorage::EnableAxisOfRotation() {
  usesAxisOfRotation = true;
  axisOfRotation.resize_initialized(Count(), Vector3f(0, 1, 0));
}

void ParticleStorage::EnableRotationalSpeed() {
  usesRotationalSpeed = true;
  rotationalSpeed[2].resize_initialized(Count(), 0.0f);
  if (uses3DRotation) {
    rotationalSpeed[0].resize_initialized(Count(), 0.0f);
    rotationalSpeed[1].resize_initialized(Count(), 0.0f);
  }
}

void ParticleStorage::Enable3DRotation() {
  uses3DRotation = true;
  rotation[0].resize_initialized(Count(), 0.0f);
  rotation[1].resize_initialized(Count(), 0.0f);
  if (usesRotationalSpeed) EnableRotationalSpeed();
}

void ParticleStorage::EnableInitialVelocity() {
  usesInitialVelocity = true;
  initialVelocity.resize_initialized(Count(), Vector3f(0, 0, 0));
}

void ParticleStorage::SetEmitAccumulatorCount(int32_t n) {
  n = n < 0 ? 0 : n > 2 ? 2 : n;
  for (int32_t i = emitAccumulatorCount; i < n; ++i) emitAccumulator[i].resize_initialized(Count(), 0.0f);
  emitAccumulatorCount = n;
}

void ParticleStorage::SetUsesCollisionEvents(bool uses) {
  if (uses == usesCollisionEvents) return;
  usesCollisionEvents = uses;
  if (!uses) collisionEvents.Free();
}
