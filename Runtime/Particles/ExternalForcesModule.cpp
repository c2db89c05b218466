// The wind of the scene's wind sources on particles: directional sources push along their
// forward axis, spherical ones pull towards their centre, strongest there and zero at the radius.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystemTypes.h"
#include "Runtime/Particles/ParticleWindSources.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"

namespace {
// A borrowed pointer that nothing here frees; null counts as no wind sources.
const WindSourceList* s_WindSources = nullptr;
}  // namespace

void SetParticleWindSourceList(const WindSourceList* list) { s_WindSources = list; }
const WindSourceList* GetParticleWindSourceList() { return s_WindSources; }

// Three cosines of different speeds sum to at most 3, and 0.333 brings that back to about 1, so
// the strength stays within mainStrength times 1 plus or minus pulseMagnitude. At time 0, strength
// 2 and magnitude 0.5 give about 3.
float WindStrengthAt(const WindSourceReading& source, double time) {
  const float a = float(time) * 3.14159265f * source.pulseFrequency;
  const float pulse = (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f;
  return source.mainStrength * (1.0f + source.pulseMagnitude * pulse);
}

// Releases earlier snapshots first, so a repeated call doesn't leak them. The new entries hold no
// values until CaptureWindSources runs; until then windSnapshotCount is the capacity, not the
// number of entries that can be read.
void AllocateWindSnapshots(const ParticleSystemMainSettings&, ParticleSystemRuntimeState& state) {
  FreeWindSnapshots(state);
  const size_t count = s_WindSources ? s_WindSources->GetCount() : 0;
  if (count == 0) return;
  state.windSnapshots = static_cast<WindSourceSnapshot*>(
      AllocateMemory(count * sizeof(WindSourceSnapshot), kMemTempAlloc, 16, __FILE__, __LINE__));
  state.windSnapshotCount = int32_t(std::min<size_t>(count, INT32_MAX));
}

// Takes windSnapshotCount as the capacity and leaves it as the number filled, so a second capture
// without a new allocation can't hold more than the first one filled.
void CaptureWindSources(const ParticleSystemMainSettings&, ParticleSystemRuntimeState& state) {
  if (!state.windSnapshots || !s_WindSources) {
    state.windSnapshotCount = 0;
    return;
  }
  const double time = GetParticleCurrentTime();
  // Read in small runs so that the capture needs no scratch beyond the snapshots.
  constexpr size_t kRun = 16;
  WindSourceReading readings[kRun];
  const size_t capacity = size_t(state.windSnapshotCount);
  size_t filled = 0;
  while (filled < capacity) {
    const size_t asked = std::min(kRun, capacity - filled);
    // The result is capped at the number asked for, since the loop below indexes `readings` with
    // it.
    const size_t n = std::min(s_WindSources->Read(filled, readings, asked), asked);
    // The list may have shrunk since the allocation; an empty read ends the capture with the
    // entries gathered so far.
    if (n == 0) break;
    for (size_t k = 0; k < n; ++k) {
      const WindSourceReading& r = readings[k];
      WindSourceSnapshot& s = state.windSnapshots[filled + k];
      s.position[0] = r.position.x;
      s.position[1] = r.position.y;
      s.position[2] = r.position.z;
      s.direction[0] = r.forward.x;
      s.direction[1] = r.forward.y;
      s.direction[2] = r.forward.z;
      s.mode = r.mode;
      s.radius = r.radius;
      // The pulse is evaluated once here, so all particles of an update feel the same strength and
      // Update needs no clock.
      s.strength = WindStrengthAt(r, time);
    }
    filled += n;
  }
  state.windSnapshotCount = int32_t(filled);
}

// The label must match the one used by AllocateWindSnapshots. Clearing pointer and count lets this
// be called again, or before anything was allocated.
void FreeWindSnapshots(ParticleSystemRuntimeState& state) {
  if (state.windSnapshots) FreeMemory(state.windSnapshots, kMemTempAlloc);
  state.windSnapshots = nullptr;
  state.windSnapshotCount = 0;
}

// Works from the snapshots alone and not from the source list. A source whose mode is neither 0
// nor 1 has no effect.
void ExternalForcesModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                  ParticleStorage& particles, size_t first, size_t end, float dt) const {
  const bool local = settings.moveWithTransform;
  const AABB box((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
  Vector3f* velocity = particles.velocity.data();
  const Vector3f* position = particles.position.data();
  for (int32_t k = 0; k < state.windSnapshotCount; ++k) {
    const WindSourceSnapshot& source = state.windSnapshots[k];
    const float s = source.strength * multiplier;
    const Vector3f direction(source.direction[0], source.direction[1], source.direction[2]);
    const Vector3f center(source.position[0], source.position[1], source.position[2]);
    if (source.mode == 0) {
      // The wind is brought into the space of the particles once per source: as a vector here, and
      // as a point for the centre of a spherical source.
      const Vector3f w = (local ? state.worldToLocal.MultiplyVector3(direction) : direction) * (s * dt);
      for (size_t i = first; i < end; ++i) velocity[i] += w;
    } else if (source.mode == 1) {
      const Vector3f c = local ? state.worldToLocal.MultiplyPoint3(center) : center;
      // A sphere that misses the bounds is skipped whole. This relies on the bounds enclosing the
      // particles in the same space as `c`, since beyond the radius the falloff is zero anyway.
      if (!SphereIntersectsAABB(box, Sphere(c, source.radius))) continue;
      const float radius = source.radius;
      for (size_t i = first; i < end; ++i) {
        const Vector3f d = c - position[i];
        const float dist = Magnitude(d);
        // Within 1e-5 of the centre there is no direction to pull in.
        if (!(dist > 1e-5f)) continue;
        // The clamp keeps the falloff from going negative outside the radius, and a radius of zero
        // gives q = 1 and no pull. At distance 5 of radius 10, q is 0.5 and the falloff 0.75.
        const float q = std::fmin(std::fmax(dist / radius, 0.0f), 1.0f);
        const float falloff = 1.0f - q * q;
        // Dividing by `dist` makes `d` a unit vector; a negative strength or multiplier turns the
        // pull into a push.
        velocity[i] += d * (s * falloff * dt / dist);
      }
    }
  }
}
