#pragma once
// The wind sources the external-forces module reads: a source list that the scene's wind code
// installs (none by default), and the per-frame snapshots a system takes of it on the main
// thread right after allocating them, which its update job then only reads.
//
// The wind of the external forces comes from this installable source list (none until the
// scene's wind code installs one), snapshotted into "TempAlloc" on the main thread
// in BeginUpdate right after the count is taken, so the jobs only read the snapshots.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector3f.h"

struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

/// What the particle code reads of one wind source.
struct WindSourceReading {
  Vector3f position{0, 0, 0};  // world position of its transform
  Vector3f forward{0, 0, 1};   // third column of its local-to-world matrix (scaled, not normalised)
  int32_t mode = 0;            // 0 directional, 1 spherical
  float radius = 0.0f;
  float mainStrength = 0.0f;
  float pulseMagnitude = 0.0f;
  float pulseFrequency = 0.0f;
};

/// The scene's wind sources in list order.
class WindSourceList {
 public:
  virtual ~WindSourceList() = default;
  virtual size_t GetCount() const = 0;
  /// Reads at most `capacity` sources from the `first`-th on into `out`, in list order; returns how many.
  virtual size_t Read(size_t first, WindSourceReading* out, size_t capacity) const = 0;
};

/// Installs the list the particle systems read (null: no wind sources). Main thread.
void SetParticleWindSourceList(const WindSourceList* list);
const WindSourceList* GetParticleWindSourceList();

/// One wind source as a system saw it at the start of its frame.
struct WindSourceSnapshot {
  float position[3];
  float direction[3];
  int32_t mode;
  float radius;
  float strength;
};

/// The source's strength at `time` seconds with its pulsing.
float WindStrengthAt(const WindSourceReading& source, double time);

/// One snapshot per listed source, under "TempAlloc" with 16-byte alignment (main thread).
void AllocateWindSnapshots(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state);
/// Fills the snapshots in list order, at most as many as were allocated (main thread).
void CaptureWindSources(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state);
void FreeWindSnapshots(ParticleSystemRuntimeState& state);
