#pragma once
// A system's particles as parallel arrays, one per attribute, all of the particle count's
// length. Optional arrays exist only once a module or the renderer asks for them. The live
// storage is shared with render jobs through an atomic reference count.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3f.h"

/// One particle's hit of a collider, world space: the point, the plane normal, the particle's
/// total velocity before the response, and the collider and its rigidbody (or the collider).
struct ParticleCollisionEvent {
  Vector3f intersection;
  Vector3f normal;
  Vector3f velocity;
  int32_t colliderInstanceID;
  int32_t rigidbodyInstanceID;
};

/// The two collision event buffers of a storage and the index of the current (write) one; the
/// collision module appends in the update job, the main thread sorts, swaps and sends.
struct ParticleCollisionEvents {
  dynamic_array<ParticleCollisionEvent> buffers[2] = {dynamic_array<ParticleCollisionEvent>(kMemParticles),
                                                      dynamic_array<ParticleCollisionEvent>(kMemParticles)};
  int32_t current = 0;
  void Free() {
    for (auto& buffer : buffers) buffer.clear_dealloc();
  }
  void Add(const ParticleCollisionEvent& event) { buffers[current].push_back(event); }
  /// The current array by rigidbody id, ascending.
  void SortCurrent();
  /// The other array becomes current and is emptied; the last update's events stay readable.
  void SwapBuffers();
  const dynamic_array<ParticleCollisionEvent>& LastUpdateEvents() const { return buffers[current ^ 1]; }
};

class ParticleStorage {
 public:
  ParticleStorage();
  ParticleStorage(const ParticleStorage&) = delete;
  ParticleStorage& operator=(const ParticleStorage&) = delete;

  size_t Count() const { return position.size(); }
  size_t Capacity() const { return position.capacity(); }

  void Reserve(size_t n);
  void Resize(size_t n);
  void CopyParticle(size_t to, size_t from);
  void Swap(size_t i, size_t j);
  /// Copies every particle of `source` to [at, at + source count); this storage already has
  /// that length and the same optional arrays.
  void AppendFrom(const ParticleStorage& source, size_t at, bool withAxis, bool withAccumulators);

  void EnableAxisOfRotation();
  void EnableRotationalSpeed();
  void Enable3DRotation();
  void EnableInitialVelocity();
  void SetEmitAccumulatorCount(int32_t n);
  void SetUsesCollisionEvents(bool uses);

  /// Atomic with full barriers: the last holder frees the storage.
  int32_t AddReference() { return referenceCount.fetch_add(1, std::memory_order_seq_cst) + 1; }
  int32_t Release() { return referenceCount.fetch_sub(1, std::memory_order_seq_cst) - 1; }

  dynamic_array<Vector3f> position;
  dynamic_array<Vector3f> velocity;
  dynamic_array<Vector3f> animatedVelocity;
  dynamic_array<Vector3f> initialVelocity;
  dynamic_array<Vector3f> axisOfRotation;
  dynamic_array<float> rotation[3];         // x, y, z
  dynamic_array<float> rotationalSpeed[3];  // x, y, z
  dynamic_array<float> size;
  dynamic_array<ColorRGBA32> color;
  dynamic_array<uint32_t> randomSeed;
  dynamic_array<float> lifetime;
  dynamic_array<float> invStartLifetime;
  dynamic_array<float> emitAccumulator[2];
  ParticleCollisionEvents collisionEvents;
  bool usesAxisOfRotation = false;
  bool usesRotationalSpeed = false;
  bool uses3DRotation = false;
  bool usesInitialVelocity = false;
  bool usesCollisionEvents = false;
  int32_t emitAccumulatorCount = 0;
  std::atomic<int32_t> referenceCount{1};

 private:
  template <class Visit>
  void ForEachPresent(Visit visit);
};
