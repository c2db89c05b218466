/*
 * Collides particles with planes taken from transforms or from physics casts. Update first finds
 * at most one plane per particle, then ResolveCollisions reflects, ages and kills. In plane mode,
 * CacheWorldPlanes has to run before Update, followed by TransformPlanesToLocal when the particles
 * move with the transform. In world mode, high quality casts a ray for every particle, while the
 * other qualities cast for a budgeted range and serve the rest from the cache. The cursor and ray
 * budget in the runtime state carry that range from step to step.
 */
#include "Runtime/Particles/CollisionModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

namespace {
// Marks a particle without a plane; it is compared with ==, so it has to be stored unchanged.
constexpr float kNoPlane = FLT_MAX;
constexpr float kParallel = 1.1920929e-7f;
constexpr float kWorldOffset = 1e-5f;

ParticlePlane NormalizedPlane(const Vector3f& normal, float distance) {
  // Normal and distance are scaled together, which keeps the plane in place: (0, 2, 0) with -6
  // becomes (0, 1, 0) with -3.
  float inverseLength = 0.0f;
  const Vector3f unit = NormalizeRobustInvLength(normal, inverseLength);
  return ParticlePlane{unit, distance * inverseLength};
}

void MarkNoPlane(ParticleCollisionPlane& plane, bool exact) {
  plane.distance = kNoPlane;
  plane.word = 0;
  plane.SetExactHit(exact);
  plane.SetColliderInstanceID(-1);
  plane.rigidbodyInstanceID = -1;
}

// The per-step values every part of the step reads.
struct CollisionStep {
  const ParticleSystemMainSettings& settings;
  ParticleSystemRuntimeState& state;
  ParticleStorage& particles;
  dynamic_array<ParticleCollisionPlane>& planes;
  // Null at high quality; LookupCachedPlanes needs it set.
  ParticleCollisionCache* cache;
  bool local;
  float dt;
};

void LookupCachedPlanes(const CollisionStep& step, float voxelSize, size_t begin, size_t end) {
  ParticleStorage& ps = step.particles;
  for (size_t i = begin; i < end; ++i) {
    ParticleCollisionPlane& plane = step.planes[i];
    MarkNoPlane(plane, false);
    Vector3f position = ps.position[i];
    // The position already includes this step's motion, so the start is found by going back along
    // the velocity.
    Vector3f from = position - (ps.velocity[i] + ps.animatedVelocity[i]) * step.dt;
    if (step.local) {
      // The cache is looked up by world-space rays, but its planes were stored in simulation
      // space, so the result below is used without conversion.
      position = step.state.localToWorld.MultiplyPoint3(position);
      from = step.state.localToWorld.MultiplyPoint3(from);
    }
    Vector3f normal;
    float distance;
    int32_t collider, body;
    // On a miss the particle keeps its no-plane mark and does not collide in this step.
    if (!step.cache->Lookup(from, position - from, voxelSize, normal, distance, collider, body)) continue;
    plane.normal = normal;
    plane.distance = distance;
    plane.SetColliderInstanceID(collider);
    plane.rigidbodyInstanceID = body;
  }
}
}  // namespace

void ParticleCollisionEvents::SortCurrent() {
  dynamic_array<ParticleCollisionEvent>& events = buffers[current];
  // Puts events of the same rigidbody next to each other; the order within one body is not
  // preserved.
  std::sort(events.begin(), events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
    return a.rigidbodyInstanceID < b.rigidbodyInstanceID;
  });
}

void ParticleCollisionEvents::SwapBuffers() {
  // Switching first leaves the buffer just filled readable as the other one, while the new current
  // buffer starts empty.
  current = (current + 1) % 2;
  buffers[current].clear_dealloc();
}

CollisionModule::CollisionModule() : m_Dampen(ZeroCurve()), m_EnergyLossOnCollision(ZeroCurve()) {
  collidesWith.m_Bits = 0xFFFFFFFFu;
  random = MakeSeededRandom(0);
}

void CollisionModule::CheckConsistency() {
  ClampCurveScalar(m_Dampen, 0.0f, 1.0f);
  ClampCurveScalar(m_Bounce, 0.0f, 2.0f);
  ClampCurveScalar(m_EnergyLossOnCollision, 0.0f, 1.0f);
  // A NaN fails the comparison and becomes 0.01 too.
  radiusScale = radiusScale >= 0.01f ? radiusScale : 0.01f;
  // A voxel of zero, negative or NaN size, an unknown quality or a negative shape count would
  // make cells meaningless, read past the budget logic or size buffers negatively.
  voxelSize = voxelSize >= 0.01f ? voxelSize : 0.01f;
  quality = std::clamp(quality, int32_t(kQualityHigh), int32_t(kQualityLow));
  maxCollisionShapes = std::max(maxCollisionShapes, 0);
}

void CollisionModule::ResetSeed(const ParticleSystemMainSettings& settings) {
  // A seed of 0 asks for an automatic one.
  SeedRandom(random, settings.randomSeed != 0 ? settings.randomSeed : NextAutoRandomSeed());
}

void CollisionModule::CacheWorldPlanes(const ParticleSystemMainSettings&, ParticleSystemRuntimeState& state) const {
  FreePlanes(state);
  if (type != kTypePlanes) return;
  // Planes are resolved before allocating, so empty or dead references take no slot and the count
  // covers live transforms only.
  Transform* resolved[kPlanes];
  int32_t count = 0;
  for (const PPtr<Transform>& plane : planes)
    if (Transform* transform = plane.Dereference()) resolved[count++] = transform;
  if (count == 0) return;
  state.collisionPlanes = static_cast<ParticlePlane*>(
      AllocateMemory(sizeof(ParticlePlane) * size_t(count), kMemTempAlloc, alignof(ParticlePlane), __FILE__, __LINE__));
  for (int32_t i = 0; i < count; ++i) {
    Vector3f position;
    Quaternionf rotation;
    resolved[i]->GetPositionAndRotation(position, rotation);
    const Vector3f normal = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    // Makes Dot(normal, p) + distance the signed height above the plane: an unrotated transform at
    // y 3 gives distance -3, so a point at y 5 has height 2.
    state.collisionPlanes[i] = NormalizedPlane(normal, -Dot(normal, position));
  }
  state.collisionPlaneCount = count;
}

void CollisionModule::TransformPlanesToLocal(const ParticleSystemMainSettings& settings,
                                             ParticleSystemRuntimeState& state) const {
  // The planes are rewritten in place, so this may run only once after each CacheWorldPlanes.
  if (type != kTypePlanes || !settings.moveWithTransform) return;
  const Matrix4x4f& m = state.worldToLocal;
  for (int32_t i = 0; i < state.collisionPlaneCount; ++i) {
    ParticlePlane& plane = state.collisionPlanes[i];
    // With a unit normal this is the plane's point nearest the origin. If worldToLocal halves
    // sizes, the plane y = 3 yields the point y 1.5 and normal (0, 0.5, 0), which normalise to
    // distance -1.5.
    const Vector3f onPlane = plane.normal * -plane.distance;
    const Vector3f normal = m.MultiplyVector3(plane.normal);
    plane = NormalizedPlane(normal, -Dot(normal, m.MultiplyPoint3(onPlane)));
  }
}

void CollisionModule::FreePlanes(ParticleSystemRuntimeState& state) {
  FreeMemory(state.collisionPlanes, kMemTempAlloc);
  state.collisionPlanes = nullptr;
  state.collisionPlaneCount = 0;
}

namespace {
// Reflects particle i about the plane through X with normal N, fires the collision
// sub-emitters, takes the energy loss off its life and records the event.
void ReflectParticle(CollisionModule& module, const CollisionStep& step, size_t i, const Vector3f& V, const Vector3f& N,
                     const Vector3f& X, const ParticleCollisionPlane& plane) {
  ParticleStorage& ps = step.particles;
  RandomState& random = module.GetRandom();
  // The three draws share the module's random state, so changing their order changes what a given
  // seed produces. The curves are read at time 0.
  const float b = EvaluateForParticle(module.m_Bounce, 0.0f, NextRandomFloat(random));
  const float l = EvaluateForParticle(module.m_EnergyLossOnCollision, 0.0f, NextRandomFloat(random));
  const float d = EvaluateForParticle(module.m_Dampen, 0.0f, NextRandomFloat(random));
  // The mirrored vector keeps its full normal part, and removing the share k leaves the bounce
  // factor. With N (0, 1, 0), bounce 0.5 and dampen 0, V (3, -4, 0) mirrors to (3, 4, 0) and ends
  // as (3, 2, 0).
  const float k = 1.0f - b;
  const float m = 1.0f - d;
  // The offset from the contact point gets the same treatment as the velocity, so the distance
  // travelled behind the plane comes out in front of it.
  const Vector3f P = ps.position[i] - X;
  const Vector3f P1 = (P - N * (2.0f * Dot(N, P))) * m;
  ps.position[i] = X + P1 - N * (k * Dot(N, P1));
  const Vector3f V1 = (V - N * (2.0f * Dot(N, V))) * m;
  const Vector3f V2 = V1 - N * (k * Dot(N, V1));
  // The stored velocity excludes the animated part, which is added again wherever the total is
  // needed.
  ps.velocity[i] = V2 - ps.animatedVelocity[i];
  ParticleSystemRuntimeState& state = step.state;
  const int32_t records = state.subEmitterRecordCounts[kSubEmitterCollision];
  for (int32_t r = 0; r < records; ++r) {
    // Each record starts from a fresh emission state. The emission runs after the bounce is stored
    // but before the energy loss ages the particle.
    EmissionState fresh;
    EmitForSubEmitterEvent(fresh, state.subEmitterRecords[kSubEmitterCollision][r], step.settings, state, ps,
                           kSubEmitterCollision, r, i, 1e-4f, 1e-4f, 1.0f);
  }
  // Lifetime counts up in percent: a loss of 0.25 adds 25, and passing 100 makes ResolveCollisions
  // kill the particle.
  ps.lifetime[i] += l * 100.0f;
  // Plane mode stores collider id 0, so its collisions record no event.
  if (ps.usesCollisionEvents && plane.ColliderInstanceID() != 0) {
    ParticleCollisionEvent event;
    event.intersection = step.local ? state.localToWorld.MultiplyPoint3(X) : X;
    event.normal = step.local ? state.localToWorld.MultiplyVector3(N) : N;
    // Events are in world space and carry the velocity from before the bounce.
    event.velocity = step.local ? state.localToWorld.MultiplyVector3(V) : V;
    event.colliderInstanceID = plane.ColliderInstanceID();
    event.rigidbodyInstanceID = plane.rigidbodyInstanceID;
    ps.collisionEvents.Add(event);
  }
}

void ResolveCollisions(CollisionModule& module, const CollisionStep& step, size_t i0) {
  ParticleStorage& ps = step.particles;
  dynamic_array<ParticleCollisionPlane>& planes = step.planes;
  const bool world = module.type == CollisionModule::kTypeWorld;
  const float minKillSquared = module.minKillSpeed * module.minKillSpeed;
  size_t n = ps.Count();
  for (size_t i = i0; i < n;) {
    const ParticleCollisionPlane plane = planes[i];
    if (plane.distance == kNoPlane) {
      ++i;
      continue;
    }
    const Vector3f V = ps.velocity[i] + ps.animatedVelocity[i];
    const Vector3f& N = plane.normal;
    const Vector3f p = ps.position[i];
    Vector3f X;
    if (world) {
      const Vector3f s = V * step.dt;
      const float e = Dot(N, s);
      // A motion parallel to the plane would divide by almost zero below. A plane that is not
      // exact must also be approached from its front, so e has to be negative.
      if (std::fabs(e) < kParallel || (!plane.ExactHit() && e >= 0.0f)) {
        ++i;
        continue;
      }
      // Solves for the fraction of the step at which the path meets the plane: from height 1 to
      // -1, e is -2 and t is 0.5.
      const float t = -(plane.distance + Dot(N, p - s)) / e;
      // Planes that are not exact must be crossed within the step's own motion (NaN fails too).
      if (!plane.ExactHit() && !(t >= 0.0f && t <= 1.0f)) {
        ++i;
        continue;
      }
      // The small offset along the normal keeps the contact point just in front of the surface.
      X = N * kWorldOffset + (p - s) + s * t;
    } else {
      const float D = ps.size[i] * 0.5f * module.radiusScale;
      const float h = Dot(N, p) + plane.distance;
      const float e = Dot(N, V);
      // The particle touches once its centre is within its scaled radius D of the plane, or behind
      // it.
      if (h > D || std::fabs(e) < kParallel) {
        ++i;
        continue;
      }
      // Slides the centre along the velocity to where its height equals D: with h 0.2, D 0.5 and e
      // -2 the factor is -0.15, which raises the height to 0.5.
      X = p + V * (-(h - D) / e);
    }
    ReflectParticle(module, step, i, V, N, X, plane);
    if (ps.lifetime[i] > 100.0f || minKillSquared > SqrMagnitude(ps.velocity[i] + ps.animatedVelocity[i])) {
      // The kill fills slot i from the end and lowers n, so the plane must move the same way
      // first, while n - 1 still names the last particle. The index stays put so that the moved
      // particle is handled next.
      planes[i] = planes[n - 1];
      KillParticleWithDeathSubEmitters(step.settings, step.state, ps, i, n);
      continue;
    }
    ++i;
  }
  ps.Resize(n);
}
}  // namespace

void CollisionModule::Update(const ParticleSystemMainSettings& settings, ParticleSystemRuntimeState& state,
                             ParticleStorage& particles, size_t fromIndex, float dt) {
  size_t count = particles.Count();
  if (fromIndex >= count) return;
  particles.SetUsesCollisionEvents(collisionMessages);
  const bool world = type == kTypeWorld;
  ParticleCollisionCache* worldCache = quality >= kQualityMedium ? &cache : nullptr;
  IRaycast* raycast = world && collisionMode == kCollision3D ? GetRaycastInterface() : nullptr;
  IPhysics2D* physics2D = world && collisionMode == kCollision2D ? GetPhysics2DInterface() : nullptr;
  const int64_t budget = state.collisionRayBudget;
  const uint64_t cursor = state.collisionCursor;
  // Resumes where the last step stopped: with cursor 500, budget 200 and 1000 particles, 500 to
  // 699 cast now and the cursor becomes 700. A cursor at or past the count starts over at
  // fromIndex.
  const size_t start = cursor < count ? std::max(fromIndex, size_t(cursor)) : fromIndex;
  if (world && !raycast && !physics2D) return;
  if (!world && state.collisionPlaneCount == 0) {
    state.collisionCursor = uint64_t(start) + uint64_t(std::max<int64_t>(budget, 0));
    return;
  }

  dynamic_array<ParticleCollisionPlane> planes(kMemTempAlloc);
  // Planes share the particles' indices. Every entry from fromIndex on must be written below,
  // because ResolveCollisions reads them all; earlier ones stay uninitialised and unread.
  planes.resize_uninitialized(count);
  const bool local = settings.moveWithTransform;
  CollisionStep step{settings, state, particles, planes, worldCache, local, dt};
  int64_t raysCast = 0;
  if (!world) {
    for (size_t i = fromIndex; i < count; ++i) {
      ParticleCollisionPlane& plane = planes[i];
      plane.word = 0;
      plane.distance = kNoPlane;
      const float r = particles.size[i] * 0.5f * radiusScale;
      for (int32_t k = 0; k < state.collisionPlaneCount; ++k) {
        const ParticlePlane& p = state.collisionPlanes[k];
        // The first touching plane in list order wins, even if a later one is penetrated more
        // deeply.
        if (Dot(p.normal, particles.position[i]) + p.distance > r) continue;
        plane.normal = p.normal;
        plane.distance = p.distance;
        plane.SetColliderInstanceID(0);
        plane.rigidbodyInstanceID = 0;
        break;
      }
    }
  } else {
    if (worldCache) worldCache->MatchSettings(voxelSize, quality);
    // Without a cache every particle casts, whatever the budget. With one, a zero or negative
    // budget gives an empty range and all particles rely on lookups.
    const size_t end =
        worldCache
            ? std::min(count, size_t(std::min<int64_t>(int64_t(start) + std::max<int64_t>(budget, 0), int64_t(count))))
            : count;
    const size_t begin = worldCache ? std::min(start, end) : fromIndex;
    const size_t n = end - begin;
    if (n > 0) {
      dynamic_array<ParticleCollisionRay> rays(kMemTempAlloc);
      rays.resize_uninitialized(n);
      for (size_t k = 0; k < n; ++k) {
        const size_t i = begin + k;
        const Vector3f to = particles.position[i];
        const Vector3f from = to - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
        Vector3f end3 = to;
        if (worldCache) {
          // An extended ray, four voxels long, serves every later particle of its voxel and face.
          const Vector3f d = to - from;
          // With voxel size 0.5, a motion of 0.1 becomes a ray of length 2. Its hit may lie beyond
          // this step, which is why ResolveCollisions tests t for planes that are not exact.
          const float length = Magnitude(d);
          end3 = length > 0.0f ? from + d * (std::max(voxelSize, 4.0f * voxelSize) / length) : from;
        }
        const Vector3f a = local ? state.localToWorld.MultiplyPoint3(from) : from;
        const Vector3f b = local ? state.localToWorld.MultiplyPoint3(end3) : end3;
        ParticleCollisionRay& ray = rays[k];
        ray.index = int32_t(k);
        ray.from[0] = a.x, ray.from[1] = a.y, ray.from[2] = a.z;
        ray.to[0] = b.x, ray.to[1] = b.y, ray.to[2] = b.z;
        ray.radius = particles.size[i] * 0.5f * radiusScale;
        // Without a cache the ray spans exactly this step's motion, so a hit needs no further
        // crossing test.
        MarkNoPlane(planes[i], worldCache == nullptr);
      }
      dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
      hits.resize_uninitialized(n);
      int32_t hitCount = 0;
      const int32_t rayCount = int32_t(n);
      if (raycast) {
        dynamic_array<RaycastSegment> segments(kMemTempAlloc);
        segments.resize_uninitialized(n);
        for (size_t k = 0; k < n; ++k) {
          RaycastSegment& s = segments[k];
          s.leading = uint32_t(k);
          std::copy(rays[k].from, rays[k].from + 3, s.from);
          std::copy(rays[k].to, rays[k].to + 3, s.to);
          s.trailing = 0;
        }
        hitCount = raycast->IntersectSegments(segments.data(), rayCount, hits.data(), collidesWith.m_Bits,
                                              collidesWithDynamic, maxCollisionShapes, 0, interiorCollisions);
      } else {
        hitCount = physics2D->CircleCastBatch(rays.data(), rayCount, hits.data(), collidesWith.m_Bits,
                                              std::min(maxCollisionShapes, rayCount));
      }
      hitCount = std::clamp(hitCount, 0, rayCount);
      raysCast = rayCount;
      for (int32_t h = 0; h < hitCount; ++h) {
        const ParticleCollisionHit& hit = hits[size_t(h)];
        // The index selects the plane to write, so a value outside the batch is skipped.
        if (hit.segmentIndex < 0 || hit.segmentIndex >= rayCount) continue;
        Vector3f point(hit.point[0], hit.point[1], hit.point[2]);
        Vector3f normal(hit.normal[0], hit.normal[1], hit.normal[2]);
        if (local) {
          point = state.worldToLocal.MultiplyPoint3(point);
          normal = state.worldToLocal.MultiplyVector3(normal);
        }
        // Segment indices count from the start of the batch, so begin maps them back to particles.
        ParticleCollisionPlane& plane = planes[begin + size_t(hit.segmentIndex)];
        plane.normal = normal;
        plane.distance = -Dot(point, normal);
        plane.SetColliderInstanceID(hit.colliderInstanceID);
        plane.rigidbodyInstanceID = hit.bodyInstanceID;
        if (worldCache) {
          const ParticleCollisionRay& ray = rays[size_t(hit.segmentIndex)];
          const Vector3f from(ray.from[0], ray.from[1], ray.from[2]);
          const Vector3f to(ray.to[0], ray.to[1], ray.to[2]);
          worldCache->Insert(from, to - from, plane.normal, plane.distance, hit.colliderInstanceID, hit.bodyInstanceID,
                             voxelSize);
        }
      }
    }
    if (worldCache) {
      // Lookups follow the inserts, so particles outside the cast range can use planes found in
      // this same step.
      LookupCachedPlanes(step, voxelSize, fromIndex, begin);
      LookupCachedPlanes(step, voxelSize, end, count);
    }
  }
  // Advances by the whole budget, even past the last particle; the next step then wraps around.
  state.collisionCursor = uint64_t(start) + uint64_t(std::max<int64_t>(budget, 0));
  // Every ray is charged, hit or not: 150 rays from a budget of 200 leave 50.
  state.collisionRayBudget = std::max<int64_t>(budget - raysCast, 0);
  // Has to come after all plane searches, because kills reorder the particles.
  ResolveCollisions(*this, step, fromIndex);
  if (particles.usesCollisionEvents) particles.collisionEvents.SortCurrent();
}
