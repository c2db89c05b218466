#pragma once
// The serialized main settings of a particle system and the run-time state its update works on.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Particles/MinMaxCurve.h"

enum ParticleScalingMode : int32_t { kWorldScaling = 0, kLocalScaling = 1, kShapeOnlyScaling = 2 };

struct ParticleSystemMainSettings {
  float lengthInSec = 5.0f;
  MinMaxCurve startDelay;  // constant 0
  float speed = 1.0f;
  uint32_t randomSeed = 0;
  bool looping = true;
  bool prewarm = false;
  bool playOnAwake = true;
  bool moveWithTransform = true;
  int32_t scalingMode = kLocalScaling;

  ParticleSystemMainSettings();
  /// Duration into 0.1..100000 (NaN to 0.1), start delay and speed at least 0.
  void CheckConsistency();
};

/// Interval and carry of the continuous emission.
struct EmissionState {
  float interval = 0.0f;
  float carry = 0.0f;
  void Clear() { interval = carry = 0.0f; }
};

/// One emission of the procedural path, from which its particles are recreated.
struct ProceduralEmissionRecord {
  float emissionTime;  // system time at the end of the emitting step
  float age;           // time since that step
  float carry;         // the emission carry right after the emission
  float spacing;       // time between two spread particles
  int32_t count;
  uint64_t spreadCount;  // the first particles spread over the step; the rest are bursts
};

/// A collision plane: normal . p + distance is the signed distance of point p.
struct ParticlePlane {
  Vector3f normal;
  float distance;
};

struct SubEmitterRecord;
struct SubEmitterEventRecord;
struct WindSourceSnapshot;

struct ParticleSystemRuntimeState {
  float pendingTime = 0.0f;
  float remainingDelay = 0.0f;
  bool playing = false;
  bool restartOnPlay = true;
  bool stopEmitting = false;
  int64_t collisionRayBudget = 0;
  uint64_t collisionCursor = 0;
  bool isSubEmitter = false;
  bool queueSubEmitterEvents = false;
  bool proceduralSupported = true;
  bool proceduralBlocked = false;
  bool scalingModeChanged = false;
  bool culled = false;
  bool firstUpdatePending = true;
  double culledTime = 0.0;
  int32_t loopCount = 0;
  Matrix4x4f localToWorld{Matrix4x4f::kInitIdentity};
  Matrix4x4f worldToLocal{Matrix4x4f::kInitIdentity};
  Vector3f previousPosition{0, 0, 0};
  Vector3f emitterVelocity{0, 0, 0};
  Vector3f shapeScale{1, 1, 1};
  Vector3f emitterScale{1, 1, 1};
  Vector3f boundsMin{0, 0, 0};
  Vector3f boundsMax{0, 0, 0};
  /// The renderer's terms of the measured bounds, taken on the main thread before the bounds are
  /// measured: stretched tails (velocity and length scales), the mesh extent in Mesh mode (0 when
  /// the margin is not scaled) and the largest absolute pivot component.
  bool hasRenderer = false;
  bool boundsStretched = false;
  float boundsVelocityScale = 0.0f;
  float boundsLengthScale = 0.0f;
  float boundsMeshExtent = 0.0f;
  float boundsPivot = 0.0f;
  float time = 0.0f;
  dynamic_array<ProceduralEmissionRecord> proceduralRecords;
  EmissionState emission;
  /// The collision module's planes for one update (Planes type), built on the main thread.
  ParticlePlane* collisionPlanes = nullptr;
  int32_t collisionPlaneCount = 0;
  /// Sub-emitter records by kind (birth, collision, death) and the queued events, from the
  /// update's preparation to its completion (ParticleSubEmitters.h).
  SubEmitterRecord* subEmitterRecords[3] = {nullptr, nullptr, nullptr};
  int32_t subEmitterRecordCounts[3] = {0, 0, 0};
  SubEmitterEventRecord* subEmitterEvents = nullptr;
  int32_t subEmitterEventCount = 0;
  int32_t subEmitterEventCapacity = 0;

  /// Destroys and frees the three record arrays and the event queue (the owning system also
  /// runs it when it goes; copies of a state share these arrays and never free them).
  void ReleaseSubEmitterData();
  /// The frame's wind sources (ParticleWindSources.h), freed after the frame's update.
  WindSourceSnapshot* windSnapshots = nullptr;
  int32_t windSnapshotCount = 0;
};
