// The kit's cloth: the fabric cooker (stretch and bending phases from a triangle mesh, tethers
// to the nearest fixed particle) and a position-based solver that steps each cloth of a scene
// inside the scene's step task.
//
// Sections: small vector helpers; fabric; cloth.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <utility>

#include "Platform/PhysX/Internal.h"

namespace physx {
namespace detail {
namespace {

// --- small vector helpers ------------------------------------------------------------------------

PxVec3 operator+(const PxVec3& a, const PxVec3& b) { return PxVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
PxVec3 operator-(const PxVec3& a, const PxVec3& b) { return PxVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
PxVec3 operator*(const PxVec3& a, float s) { return PxVec3(a.x * s, a.y * s, a.z * s); }
float Dot(const PxVec3& a, const PxVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// In double: the square of a far or huge float distance would overflow.
float Length(const PxVec3& a) { return float(std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z)); }

// For a unit quaternion the conjugate is the inverse rotation, which saves a division; a
// quaternion of another length would not be undone by it.
PxQuat Conjugate(const PxQuat& q) { return PxQuat(-q.x, -q.y, -q.z, q.w); }
// Undoing x -> R*x + p gives x -> R'*x - R'*p, so the new translation is the old one turned by the
// inverse rotation and negated. This relies on t.q being a unit quaternion.
PxTransform Inverse(const PxTransform& t) {
  const PxQuat q = Conjugate(t.q);
  const PxTransform rotation(PxVec3(), q);
  return PxTransform(rotation.rotate(t.p) * -1.0f, q);
}
// Blends two rotations along the shorter arc and returns a unit quaternion, or the default one if
// the blend has no length.
PxQuat Slerp(const PxQuat& a, PxQuat b, float t) {
  float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q describe the same rotation, so a negative cosine means that b lies on the long way
  // round; flipping it picks the short way.
  if (cosine < 0) {
    b = PxQuat(-b.x, -b.y, -b.z, -b.w);
    cosine = -cosine;
  }
  float wa = 1 - t, wb = t;
  // For nearly equal rotations sin(angle) approaches zero and the division below would lose its
  // precision. The plain linear weights set above serve there, and the normalisation at the end
  // corrects the length.
  if (cosine < 0.9995f) {
    const float angle = std::acos(cosine);
    const float s = std::sin(angle);
    wa = std::sin((1 - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  PxQuat q(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return n > 0 ? PxQuat(q.x / n, q.y / n, q.z / n, q.w / n) : PxQuat();
}
PxTransform Lerp(const PxTransform& a, const PxTransform& b, float t) {
  return PxTransform(a.p + (b.p - a.p) * t, Slerp(a.q, b.q, t));
}
// An exact comparison without a tolerance: it tells whether a pose was changed at all. A
// quaternion and its negation count as different here, though they rotate alike.
bool SamePose(const PxTransform& a, const PxTransform& b) {
  return a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.q.x == b.q.x && a.q.y == b.q.y && a.q.z == b.q.z &&
         a.q.w == b.q.w;
}

// --- fabric --------------------------------------------------------------------------------------

struct DistanceConstraint {
  uint32_t a, b;
  float rest;
};
// A group of constraints solved one after the other. The type selects which entry of a cloth's
// m_Stretch sets the stiffness and limits for the whole group.
struct Phase {
  PxClothFabricPhaseType::Enum type;
  KitVector<DistanceConstraint> constraints;
};
// A limit on how far a particle may be from a fixed one. The length is measured in the rest mesh,
// either along its edges or straight, as the fabric's creator asked.
struct Tether {
  uint32_t anchor;  // kNoAnchor when the particle has none
  float length;
};
constexpr uint32_t kNoAnchor = 0xFFFFFFFFu;

// The cooked rest shape. Cloths hold a reference to it and read its phases and tethers in each
// step without changing them, so several cloths can share one fabric.
class Fabric final : public PxClothFabric {
 public:
  uint32_t getNbParticles() const override { return m_Particles; }
  uint32_t getNbPhases() const override { return uint32_t(m_Phases.size()); }
  PxClothFabricPhaseType::Enum getPhaseType(uint32_t phase) const override {
    return phase < m_Phases.size() ? m_Phases[phase].type : PxClothFabricPhaseType::eINVALID;
  }
  uint32_t getNbConstraints(uint32_t phase) const override {
    return phase < m_Phases.size() ? uint32_t(m_Phases[phase].constraints.size()) : 0;
  }
  // Counts just the particles that have an anchor, so the result is usually less than the size of
  // m_Tethers, which has a slot for fixed and unreachable particles too.
  uint32_t getNbTethers() const override {
    return uint32_t(
        std::count_if(m_Tethers.begin(), m_Tethers.end(), [](const Tether& t) { return t.anchor != kNoAnchor; }));
  }
  float getTetherLength(uint32_t particle) const override {
    return particle < m_Tethers.size() && m_Tethers[particle].anchor != kNoAnchor ? m_Tethers[particle].length : 0.0f;
  }
  // Gives up the creator's reference. The fabric stays alive while a cloth still holds its own
  // reference, and whoever drops the last one deletes it.
  void release() override { RemoveReference(); }
  uint32_t getReferenceCount() const override { return m_References; }
  void AddReference() { ++m_References; }
  void RemoveReference() {
    if (--m_References == 0) KitDelete(this);
  }

  uint32_t m_Particles = 0;
  KitVector<Phase> m_Phases;
  KitVector<Tether> m_Tethers;  // one per particle
  KitVector<uint32_t> m_Triangles;
  // Starts at one for whoever created the fabric; each cloth adds one in its constructor and drops
  // it in its destructor.
  uint32_t m_References = 1;
};

// Reads the i-th index of the flat list: i / 3 selects the triangle's row and i % 3 the corner.
// Index 7, for instance, is corner 1 of triangle 2. The stride is that of a whole triangle, so
// rows may carry padding or other data.
uint32_t ReadIndex(const PxClothMeshDesc& desc, uint32_t i) {
  const auto* base = static_cast<const uint8_t*>(desc.triangles.data) + size_t(i / 3) * desc.triangles.stride;
  if (desc.flags & PxMeshFlag::e16_BIT_INDICES) {
    uint16_t v;
    // Copied bytewise because the caller's stride need not keep the index aligned.
    std::memcpy(&v, base + (i % 3) * sizeof(uint16_t), sizeof v);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, base + (i % 3) * sizeof(uint32_t), sizeof v);
  return v;
}
// Fetches element i from a strided caller buffer by copying, so neither alignment nor tight
// packing is required. It does no bounds check: callers compare the count first.
template <class T>
T ReadElement(const PxBoundedData& data, uint32_t i) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(data.data) + size_t(i) * data.stride, sizeof v);
  return v;
}

// Orders the two ends so that both directions of an edge give one key: (5, 2) and (2, 5) both
// become 2 in the high half and 5 in the low half. The smaller index can thus be read back from
// the top 32 bits.
uint64_t EdgeKey(uint32_t a, uint32_t b) { return (uint64_t(std::min(a, b)) << 32) | std::max(a, b); }

}  // namespace

// --- cloth ---------------------------------------------------------------------------------------

namespace {

// The handle given out by Cloth::lockParticleData. It is a member of the cloth, so unlocking
// clears a flag and frees nothing, and the handle dies with the cloth.
class ParticleLock final : public PxClothParticleData {
 public:
  void unlock() override { locked = false; }
  bool locked = false;
};

// One cloth instance: positions are kept in the cloth's local frame, with m_Pose placing them in
// the world. Setters store state for the next Simulate, which moves the frame, integrates, then
// applies distances, tethers, motion and separation limits and collisions in that order.
class Cloth final : public ClothImpl {
 public:
  Cloth(const PxTransform& pose, Fabric& fabric, const PxClothParticle* particles, uint16_t flags)
      : m_Fabric(fabric), m_Pose(pose), m_Target(pose), m_Flags(flags) {
    fabric.AddReference();
    // Copies one particle per fabric particle, so the caller's array must hold at least that many.
    m_Current.assign(particles, particles + fabric.m_Particles);
    // Equal current and previous positions mean zero velocity, so a new cloth starts at rest.
    m_Previous = m_Current;
    for (uint32_t t = 0; t < PxClothFabricPhaseType::eCOUNT; ++t) m_Stretch[t] = PxClothStretchConfig();
  }
  ~Cloth() override { m_Fabric.RemoveReference(); }

  PxActorType::Enum getType() const override { return PxActorType::eCLOTH; }
  PxScene* getScene() const override { return m_Scene; }
  void release() override {
    // The scene has to let go of the cloth before the memory is returned, or it would be left with
    // a dangling pointer.
    if (m_Scene) m_Scene->removeActor(*this, false);
    KitDelete(this);
  }
  PxClothFabric* getFabric() const override { return &m_Fabric; }
  uint32_t getNbParticles() const override { return uint32_t(m_Current.size()); }
  // Lends out pointers straight into the particle arrays rather than copies. One lock can be held
  // at a time; a second request reports an error and returns null until unlock() is called.
  PxClothParticleData* lockParticleData(uint8_t) override {
    if (m_Lock.locked) {
      PxReportError(PxErrorCode::eINVALID_OPERATION, "lockParticleData: the cloth is locked already", __FILE__,
                    __LINE__);
      return nullptr;
    }
    m_Lock.locked = true;
    m_Lock.particles = m_Current.data();
    m_Lock.previousParticles = m_Previous.data();
    return &m_Lock;
  }
  void setParticles(const PxClothParticle* current, const PxClothParticle* previous) override {
    if (current) std::copy(current, current + m_Current.size(), m_Current.begin());
    // With no previous positions given, the current ones are used for both, which stops the cloth.
    // With just previous positions given, the current ones stay and only the velocity changes.
    const PxClothParticle* before = previous ? previous : current;
    if (before) std::copy(before, before + m_Previous.size(), m_Previous.begin());
    wakeUp();
  }
  void setMotionConstraints(const PxClothParticleMotionConstraint* constraints) override {
    SetConstraints(m_Motion, constraints);
  }
  // Returns false and leaves `out` untouched when no constraints are set; otherwise `out` needs
  // room for one entry per particle.
  bool getMotionConstraints(PxClothParticleMotionConstraint* out) const override {
    if (m_Motion.empty()) return false;
    std::copy(m_Motion.begin(), m_Motion.end(), out);
    return true;
  }
  uint32_t getNbMotionConstraints() const override { return uint32_t(m_Motion.size()); }
  void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints) override {
    SetConstraints(m_Separation, constraints);
  }
  bool getSeparationConstraints(PxClothParticleSeparationConstraint* out) const override {
    if (m_Separation.empty()) return false;
    std::copy(m_Separation.begin(), m_Separation.end(), out);
    return true;
  }
  uint32_t getNbSeparationConstraints() const override { return uint32_t(m_Separation.size()); }
  // Replaces the whole set; a null pointer empties it whatever the count says.
  void setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count) override {
    m_Spheres.assign(spheres, spheres + (spheres ? count : 0));
    const auto stale = [&](const std::pair<uint32_t, uint32_t>& c) {
      return c.first >= m_Spheres.size() || c.second >= m_Spheres.size();
    };
    // PushOut indexes the spheres through the capsules without a check, so capsules naming a
    // sphere that is gone must go too. Shrinking from four spheres to two drops capsule (1, 3) and
    // keeps (0, 1).
    m_Capsules.erase(std::remove_if(m_Capsules.begin(), m_Capsules.end(), stale), m_Capsules.end());
  }
  uint32_t getNbCollisionSpheres() const override { return uint32_t(m_Spheres.size()); }
  void getCollisionData(PxClothCollisionSphere* spheres, uint32_t* capsules) const override {
    if (spheres) std::copy(m_Spheres.begin(), m_Spheres.end(), spheres);
    if (capsules)
      for (size_t i = 0; i < m_Capsules.size(); ++i) {
        capsules[2 * i] = m_Capsules[i].first;
        capsules[2 * i + 1] = m_Capsules[i].second;
      }
  }
  // A capsule is a pair of indices into the current spheres, so the spheres have to be set first.
  // An index out of range is reported and nothing is added.
  void addCollisionCapsule(uint32_t first, uint32_t second) override {
    if (first >= m_Spheres.size() || second >= m_Spheres.size()) {
      PxReportError(PxErrorCode::eINVALID_PARAMETER, "addCollisionCapsule: sphere index out of range", __FILE__,
                    __LINE__);
      return;
    }
    m_Capsules.emplace_back(first, second);
  }
  uint32_t getNbCollisionCapsules() const override { return uint32_t(m_Capsules.size()); }
  // Each virtual particle takes four indices: three cloth particles and one entry of the weight
  // table. Collide uses the result unchecked, so a single bad index discards the whole list.
  void setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount,
                           const PxVec3* weights) override {
    // The weights are stored first because the index check below compares against the new table's
    // size.
    m_VirtualWeights.assign(weights, weights + (weights ? weightCount : 0));
    m_Virtual.clear();
    for (uint32_t i = 0; indices && i < count; ++i) {
      const uint32_t* v = indices + 4 * i;
      if (v[0] >= m_Current.size() || v[1] >= m_Current.size() || v[2] >= m_Current.size() ||
          v[3] >= m_VirtualWeights.size()) {
        PxReportError(PxErrorCode::eINVALID_PARAMETER, "setVirtualParticles: index out of range", __FILE__, __LINE__);
        m_Virtual.clear();
        return;
      }
      m_Virtual.push_back({v[0], v[1], v[2], v[3]});
    }
  }
  uint32_t getNbVirtualParticles() const override { return uint32_t(m_Virtual.size()); }
  uint32_t getNbVirtualParticleWeights() const override { return uint32_t(m_VirtualWeights.size()); }
  void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config) override {
    if (type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT) m_Stretch[type] = config;
  }
  PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const override {
    return type > PxClothFabricPhaseType::eINVALID && type < PxClothFabricPhaseType::eCOUNT ? m_Stretch[type]
                                                                                            : PxClothStretchConfig();
  }
  void setTetherConfig(const PxClothTetherConfig& config) override { m_Tether = config; }
  PxClothTetherConfig getTetherConfig() const override { return m_Tether; }
  void setDampingCoefficient(const PxVec3& damping) override { m_Damping = damping; }
  PxVec3 getDampingCoefficient() const override { return m_Damping; }
  void setFrictionCoefficient(float friction) override { m_Friction = friction; }
  float getFrictionCoefficient() const override { return m_Friction; }
  void setCollisionMassScale(float scale) override { m_CollisionMassScale = scale; }
  float getCollisionMassScale() const override { return m_CollisionMassScale; }
  void setClothFlag(PxClothFlag::Enum flag, bool value) override {
    m_Flags = value ? uint16_t(m_Flags | flag) : uint16_t(m_Flags & ~flag);
  }
  uint16_t getClothFlags() const override { return m_Flags; }
  // The floor of 1 keeps the iteration count in Simulate from being driven by a zero or negative
  // frequency.
  void setSolverFrequency(float frequency) override { m_Frequency = std::max(frequency, 1.0f); }
  float getSolverFrequency() const override { return m_Frequency; }
  void setSleepLinearVelocity(float velocity) override { m_SleepVelocity = velocity; }
  float getSleepLinearVelocity() const override { return m_SleepVelocity; }
  void setInertiaScale(float scale) override { m_InertiaScale = scale; }
  float getInertiaScale() const override { return m_InertiaScale; }
  // Sets where the frame should be at the end of the next step; Simulate interpolates towards it
  // and so gives the cloth inertia. Passing the same target again does not wake a sleeping cloth.
  void setTargetPose(const PxTransform& pose) override {
    if (!SamePose(pose, m_Target)) wakeUp();
    m_Target = pose;
  }
  // Moves pose and target together, so the next step sees no frame motion to turn into inertia:
  // the cloth is teleported along with its frame.
  void setGlobalPose(const PxTransform& pose) override {
    if (!SamePose(pose, m_Pose)) wakeUp();
    m_Pose = pose;
    m_Target = pose;
  }
  PxTransform getGlobalPose() const override { return m_Pose; }
  // Drops a pending move by making the target the present pose.
  void clearInterpolation() override { m_Target = m_Pose; }
  void setActorFlag(PxActorFlag::Enum flag, bool value) override {
    m_ActorFlags = value ? uint8_t(m_ActorFlags | flag) : uint8_t(m_ActorFlags & ~flag);
  }
  uint8_t getActorFlags() const override { return m_ActorFlags; }
  // Boxes the particles in world space and scales the box about its centre by `inflation`, where 1
  // leaves it tight. A span from 2 to 4 with inflation 1.5 has centre 3 and half-size 1.5, giving
  // 1.5 to 4.5. Without particles the box is the pose's position.
  PxBounds3 getWorldBounds(float inflation) const override {
    PxBounds3 bounds;
    if (m_Current.empty()) {
      bounds.minimum = bounds.maximum = m_Pose.p;
      return bounds;
    }
    constexpr float kHuge = std::numeric_limits<float>::max();
    // The box starts inside out, so the first particle sets both ends.
    PxVec3 lo(kHuge, kHuge, kHuge), hi(-kHuge, -kHuge, -kHuge);
    for (const PxClothParticle& particle : m_Current) {
      const PxVec3 p = m_Pose.transform(particle.pos);
      lo = PxVec3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = PxVec3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const PxVec3 centre = (lo + hi) * 0.5f, extent = (hi - lo) * (0.5f * inflation);
    bounds.minimum = centre - extent;
    bounds.maximum = centre + extent;
    return bounds;
  }
  bool isSleeping() const override { return m_Sleeping; }
  // The quiet count has to restart as well, or a cloth just woken could fall asleep again after
  // one slow frame.
  void wakeUp() override {
    m_Sleeping = false;
    m_QuietFrames = 0;
  }
  uint32_t getNbSimulatedFrames() const override { return m_Frames; }

  void Simulate(float dt, const PxVec3& gravity) override;

 private:
  struct VirtualParticle {
    uint32_t a, b, c, weight;
  };
  // Null removes the constraints; otherwise the array must hold one entry per particle. The list
  // held is therefore either empty or as long as m_Current, which lets the solver index both with
  // one counter.
  template <class C>
  void SetConstraints(KitVector<C>& held, const C* constraints) {
    if (!constraints) {
      held.clear();
      return;
    }
    // Wakes the cloth only if the bytes differ, so a caller may send unchanged constraints every
    // frame and the cloth can still fall asleep. The size is compared first because memcmp reads
    // that many held entries.
    if (held.size() != m_Current.size() || std::memcmp(held.data(), constraints, held.size() * sizeof(C)) != 0)
      wakeUp();
    held.assign(constraints, constraints + m_Current.size());
  }
  void SolveDistances(const Phase& phase, const PxClothStretchConfig& config);
  void SolveTethers();
  void SolveMotionAndSeparation();
  void Collide();
  /// Pushes `p` out of the spheres and capsules; returns the push (0 when none) and its normal.
  bool PushOut(const PxVec3& p, PxVec3& push, PxVec3& normal) const;
  void ApplyFriction(PxClothParticle& current, PxClothParticle& previous, const PxVec3& normal) const;

  Fabric& m_Fabric;
  // m_Pose is the frame at the start of a step and m_Target the one at its end; they are equal
  // once the step is done.
  PxTransform m_Pose, m_Target;
  uint16_t m_Flags;
  uint8_t m_ActorFlags = 0;
  // Velocity is not stored: it is the difference between a particle's current and previous
  // position. Code that moves one array without the other changes the velocity as well.
  KitVector<PxClothParticle> m_Current, m_Previous;
  KitVector<PxClothParticleMotionConstraint> m_Motion;
  KitVector<PxClothParticleSeparationConstraint> m_Separation;
  KitVector<PxClothCollisionSphere> m_Spheres;
  KitVector<std::pair<uint32_t, uint32_t>> m_Capsules;
  KitVector<VirtualParticle> m_Virtual;
  KitVector<PxVec3> m_VirtualWeights;
  PxClothStretchConfig m_Stretch[PxClothFabricPhaseType::eCOUNT];
  PxClothTetherConfig m_Tether;
  PxVec3 m_Damping;
  float m_Friction = 0;
  float m_CollisionMassScale = 0;
  float m_Frequency = 60;
  float m_SleepVelocity = 0;
  float m_InertiaScale = 1;
  ParticleLock m_Lock;
  bool m_Sleeping = false;
  // Consecutive frames below the sleep velocity; one faster frame or a wake-up sets it back to
  // zero.
  uint32_t m_QuietFrames = 0;
  uint32_t m_Frames = 0;
};

// Frames below the sleep velocity before a cloth sleeps.
constexpr uint32_t kFramesToSleep = 10;
// Solver iterations a frame at most: a huge solver frequency would otherwise hold the step for
// minutes (60 kHz over a sixtieth of a second fits).
constexpr float kMaxIterationsPerFrame = 1024;

// Pulls each pair towards its permitted length range, one constraint after another, so later ones
// see the positions that earlier ones have changed.
void Cloth::SolveDistances(const Phase& phase, const PxClothStretchConfig& config) {
  const float stiffness = std::clamp(config.stiffness * config.stiffnessMultiplier, 0.0f, 1.0f);
  if (stiffness <= 0) return;
  // Forcing the limits to either side of 1 keeps the rest length inside the range and the clamp's
  // bounds in order.
  const float lower = std::min(config.compressionLimit, 1.0f), upper = std::max(config.stretchLimit, 1.0f);
  for (const DistanceConstraint& c : phase.constraints) {
    PxClothParticle& a = m_Current[c.a];
    PxClothParticle& b = m_Current[c.b];
    const float weights = a.invWeight + b.invWeight;
    // Two fixed ends cannot move, and their weight sum of zero would be divided by below.
    if (weights <= 0) continue;
    const PxVec3 d = b.pos - a.pos;
    const float length = Length(d);
    if (length <= 1e-12f) continue;
    // Inside the range the target equals the length and nothing is done. With rest 1 and a stretch
    // limit of 1.1, a length of 1.2 gets the target 1.1.
    const float target = std::clamp(length, c.rest * lower, c.rest * upper);
    if (target == length) continue;
    // The correction is shared by inverse weight. For the excess of 0.1 at stiffness 1 and inverse
    // weights of 1 and 1, each end moves 0.05; if one end is fixed, the other moves the full 0.1.
    const PxVec3 correction = d * ((length - target) / length * stiffness / weights);
    a.pos = a.pos + correction * a.invWeight;
    b.pos = b.pos - correction * b.invWeight;
  }
}

// Acts as a long-range limit that stops the cloth from sagging when the distance constraints have
// not converged. Only the free particle is moved, and only when it is too far away; being closer
// than the tether length is fine.
void Cloth::SolveTethers() {
  const float stiffness = std::clamp(m_Tether.stiffness, 0.0f, 1.0f);
  if (stiffness <= 0) return;
  const float limit = std::max(m_Tether.stretchLimit, 1.0f);
  for (size_t i = 0; i < m_Current.size(); ++i) {
    const Tether& tether = m_Fabric.m_Tethers[i];
    PxClothParticle& p = m_Current[i];
    if (tether.anchor == kNoAnchor || p.invWeight <= 0) continue;
    const PxVec3 d = p.pos - m_Current[tether.anchor].pos;
    const float length = Length(d), allowed = tether.length * limit;
    // Removes the stiffness's share of the excess. With 2.2 allowed, a distance of 2.5 and
    // stiffness 0.5, the particle moves 0.15 towards the anchor, to 2.35.
    if (length > allowed && length > 0) p.pos = p.pos - d * ((length - allowed) / length * stiffness);
  }
}

// Motion constraints keep a particle inside a sphere, separation constraints outside one.
// Separation comes second, so it prevails where the two conflict. Either list may be empty, and
// its loop then does nothing.
void Cloth::SolveMotionAndSeparation() {
  for (size_t i = 0; i < m_Motion.size(); ++i) {
    PxClothParticle& p = m_Current[i];
    if (p.invWeight <= 0) continue;
    const PxClothParticleMotionConstraint& c = m_Motion[i];
    // A radius of zero or less pins the particle to the constraint's position.
    if (c.radius <= 0) {
      p.pos = c.pos;
      continue;
    }
    const PxVec3 d = p.pos - c.pos;
    const float length = Length(d);
    if (length > c.radius) p.pos = c.pos + d * (c.radius / length);
  }
  for (size_t i = 0; i < m_Separation.size(); ++i) {
    PxClothParticle& p = m_Current[i];
    const PxClothParticleSeparationConstraint& c = m_Separation[i];
    if (p.invWeight <= 0 || c.radius <= 0) continue;
    const PxVec3 d = p.pos - c.pos;
    const float length = Length(d);
    // A particle right at the centre has no direction to be pushed in and is left alone.
    if (length < c.radius && length > 1e-12f) p.pos = c.pos + d * (c.radius / length);
  }
}

bool Cloth::PushOut(const PxVec3& p, PxVec3& push, PxVec3& normal) const {
  // Distances and the capsule projection in double: far or huge shapes would overflow their
  // squares in float, and a push that leaves the finite range is not made.
  bool pushed = false;
  // The point is moved by one shape after another, and each test uses the place the previous push
  // left it in. The total is taken at the end, while the normal is that of the last shape that
  // pushed.
  PxVec3 at = p;
  const auto away = [&](const PxVec3& centre, double radius) {
    const double dx = double(at.x) - centre.x, dy = double(at.y) - centre.y, dz = double(at.z) - centre.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN distance also counts as outside.
    if (!(length < radius) || length <= 1e-12) return;
    const PxVec3 unit(float(dx / length), float(dy / length), float(dz / length));
    const PxVec3 moved(float(centre.x + unit.x * radius), float(centre.y + unit.y * radius),
                       float(centre.z + unit.z * radius));
    if (!std::isfinite(moved.x) || !std::isfinite(moved.y) || !std::isfinite(moved.z)) return;
    normal = unit;
    at = moved;
    pushed = true;
  };
  for (const PxClothCollisionSphere& sphere : m_Spheres) away(sphere.pos, sphere.radius);
  for (const auto& [first, second] : m_Capsules) {
    const PxClothCollisionSphere& s0 = m_Spheres[first];
    const PxClothCollisionSphere& s1 = m_Spheres[second];
    const double ax = double(s1.pos.x) - s0.pos.x, ay = double(s1.pos.y) - s0.pos.y, az = double(s1.pos.z) - s0.pos.z;
    const double axisLength2 = ax * ax + ay * ay + az * az;
    const double along =
        (double(at.x) - s0.pos.x) * ax + (double(at.y) - s0.pos.y) * ay + (double(at.z) - s0.pos.z) * az;
    // The point's projection on the axis, held between the two sphere centres. A zero-length axis
    // has no direction, so t stays 0 and the first sphere is used.
    const double t = axisLength2 > 0 ? std::clamp(along / axisLength2, 0.0, 1.0) : 0.0;
    // The capsule tapers from the first sphere's radius to the second's.
    const PxVec3 centre(float(s0.pos.x + ax * t), float(s0.pos.y + ay * t), float(s0.pos.z + az * t));
    // With radii 1 and 2, a point a quarter of the way along is tested against a radius of 1.25.
    away(centre, double(s0.radius) + (double(s1.radius) - s0.radius) * t);
  }
  push = at - p;
  return pushed;
}

void Cloth::ApplyFriction(PxClothParticle& current, PxClothParticle& previous, const PxVec3& normal) const {
  if (m_Friction <= 0) return;
  // The caller has applied the push already, so this motion includes it.
  const PxVec3 motion = current.pos - previous.pos;
  const PxVec3 tangential = motion - normal * Dot(motion, normal);
  previous.pos = previous.pos + tangential * std::min(m_Friction, 1.0f);
}

void Cloth::Collide() {
  // Capsules refer to spheres, so without spheres there are no capsules to test either.
  if (m_Spheres.empty()) return;
  PxVec3 push, normal;
  for (size_t i = 0; i < m_Current.size(); ++i) {
    PxClothParticle& p = m_Current[i];
    if (p.invWeight <= 0 || !PushOut(p.pos, push, normal)) continue;
    p.pos = p.pos + push;
    ApplyFriction(p, m_Previous[i], normal);
  }
  // Virtual particles are weighted points on a triangle, tested so that shapes do not slip through
  // between its corners. Their pushes go to the real corners and no friction is applied.
  for (const VirtualParticle& v : m_Virtual) {
    const PxVec3& w = m_VirtualWeights[v.weight];
    PxClothParticle* corners[3] = {&m_Current[v.a], &m_Current[v.b], &m_Current[v.c]};
    const float weights[3] = {w.x, w.y, w.z};
    PxVec3 centre;
    float sum2 = 0;
    for (int k = 0; k < 3; ++k) {
      centre = centre + corners[k]->pos * weights[k];
      // Only movable corners count, since only they can take a share of the push; if none can
      // move, the virtual particle is skipped.
      if (corners[k]->invWeight > 0) sum2 += weights[k] * weights[k];
    }
    if (sum2 <= 0 || !PushOut(centre, push, normal)) continue;
    // Spread the push so that the weighted centre moves by it.
    for (int k = 0; k < 3; ++k)
      if (corners[k]->invWeight > 0) corners[k]->pos = corners[k]->pos + push * (weights[k] / sum2);
  }
}

void Cloth::Simulate(float dt, const PxVec3& gravity) {
  if (!(dt > 0) || m_Current.empty()) return;
  if (m_Sleeping) {
    m_Pose = m_Target;
    return;
  }
  const uint32_t iterations = uint32_t(std::clamp(std::ceil(m_Frequency * dt - 1e-4f), 1.0f, kMaxIterationsPerFrame));
  const float h = dt / float(iterations);
  const bool useGravity = !(m_ActorFlags & PxActorFlag::eDISABLE_GRAVITY);
  // Velocity kept per iteration: the coefficient is the share lost per sixtieth of a second.
  const auto keep = [&](float d) { return std::pow(1.0f - std::clamp(d, 0.0f, 1.0f), h * 60.0f); };
  const PxVec3 keepAxis(keep(m_Damping.x), keep(m_Damping.y), keep(m_Damping.z));
  const PxTransform start = m_Pose;
  float fastest = 0;
  for (uint32_t it = 0; it < iterations; ++it) {
    const PxTransform from = Lerp(start, m_Target, float(it) / float(iterations));
    const PxTransform to = Lerp(start, m_Target, float(it + 1) / float(iterations));
    // Particles resist the frame's motion by the inertia scale: the share of them that stays
    // where it was in the world is expressed in the new frame.
    const PxTransform carry = Inverse(to).transform(from);
    const bool moves = m_InertiaScale != 0 && !SamePose(from, to);
    const PxVec3 g = useGravity ? Inverse(to).rotate(gravity) * (h * h) : PxVec3();
    for (size_t i = 0; i < m_Current.size(); ++i) {
      PxClothParticle& p = m_Current[i];
      PxClothParticle& q = m_Previous[i];
      if (moves) {
        p.pos = p.pos + (carry.transform(p.pos) - p.pos) * m_InertiaScale;
        q.pos = q.pos + (carry.transform(q.pos) - q.pos) * m_InertiaScale;
      }
      if (p.invWeight <= 0) {
        q.pos = p.pos;
        continue;
      }
      const PxVec3 v = p.pos - q.pos;
      q.pos = p.pos;
      p.pos = p.pos + PxVec3(v.x * keepAxis.x, v.y * keepAxis.y, v.z * keepAxis.z) + g;
    }
    for (const Phase& phase : m_Fabric.m_Phases) SolveDistances(phase, m_Stretch[phase.type]);
    SolveTethers();
    SolveMotionAndSeparation();
    Collide();
    if (it + 1 == iterations)
      for (size_t i = 0; i < m_Current.size(); ++i)
        fastest = std::max(fastest, Length(m_Current[i].pos - m_Previous[i].pos) / h);
  }
  m_Pose = m_Target;
  ++m_Frames;
  if (m_SleepVelocity > 0 && fastest < m_SleepVelocity) {
    if (++m_QuietFrames >= kFramesToSleep) m_Sleeping = true;
  } else {
    m_QuietFrames = 0;
  }
}

}  // namespace

PxCloth* CreateCloth(const PxTransform& pose, PxClothFabric& fabric, const PxClothParticle* particles, uint16_t flags) {
  if (!particles) {
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "createCloth: no particles", __FILE__, __LINE__);
    return nullptr;
  }
  return KitNew<Cloth>(pose, static_cast<Fabric&>(fabric), particles, flags);
}

}  // namespace detail

PxClothFabric* PxClothFabricCreate(PxPhysics&, const PxClothMeshDesc& desc, const PxVec3& gravityDir,
                                   bool useGeodesicTether) {
  using namespace detail;
  const uint32_t n = desc.points.count;
  const uint32_t indexCount = desc.triangles.count * 3;
  if (n == 0 || !desc.points.data || !desc.triangles.data || desc.triangles.count == 0 ||
      (desc.invMasses.data && desc.invMasses.count < n)) {
    PxReportError(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: the mesh description is not valid", __FILE__,
                  __LINE__);
    return nullptr;
  }
  KitVector<PxVec3> points(n);
  KitVector<float> inverseMasses(n, 1.0f);
  for (uint32_t i = 0; i < n; ++i) {
    points[i] = ReadElement<PxVec3>(desc.points, i);
    if (desc.invMasses.data) inverseMasses[i] = ReadElement<float>(desc.invMasses, i);
  }
  auto* fabric = KitNew<Fabric>();
  fabric->m_Particles = n;
  fabric->m_Triangles.resize(indexCount);
  for (uint32_t i = 0; i < indexCount; ++i) {
    const uint32_t index = ReadIndex(desc, i);
    if (index >= n) {
      PxReportError(PxErrorCode::eINVALID_PARAMETER, "PxClothFabricCreate: a triangle index is out of range", __FILE__,
                    __LINE__);
      KitDelete(fabric);
      return nullptr;
    }
    fabric->m_Triangles[i] = index;
  }
  // Edges, each with the vertices opposite it in the (at most two) triangles that share it.
  struct Edge {
    uint64_t key;
    uint32_t opposite;
  };
  KitVector<Edge> edges;
  edges.reserve(indexCount);
  for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
    const uint32_t* v = &fabric->m_Triangles[t];
    for (int e = 0; e < 3; ++e) edges.push_back({EdgeKey(v[e], v[(e + 1) % 3]), v[(e + 2) % 3]});
  }
  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.key != b.key ? a.key < b.key : a.opposite < b.opposite; });
  const float gLength = Length(gravityDir);
  const PxVec3 down = gLength > 0 ? gravityDir * (1.0f / gLength) : PxVec3(0, -1, 0);
  Phase vertical{PxClothFabricPhaseType::eVERTICAL, {}}, horizontal{PxClothFabricPhaseType::eHORIZONTAL, {}},
      bending{PxClothFabricPhaseType::eBENDING, {}};
  KitVector<KitVector<std::pair<uint32_t, float>>> neighbours(n);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j].key == edges[i].key) ++j;
    const uint32_t a = uint32_t(edges[i].key >> 32), b = uint32_t(edges[i].key & 0xFFFFFFFFu);
    if (a != b) {
      const PxVec3 d = points[b] - points[a];
      const float rest = Length(d);
      const bool upright = rest > 0 && std::fabs(Dot(d, down)) / rest > 0.76604444f;  // within 40 degrees
      (upright ? vertical : horizontal).constraints.push_back({a, b, rest});
      neighbours[a].emplace_back(b, rest);
      neighbours[b].emplace_back(a, rest);
      if (j - i >= 2 && edges[i].opposite != edges[i + 1].opposite) {
        const uint32_t c = edges[i].opposite, e = edges[i + 1].opposite;
        bending.constraints.push_back({c, e, Length(points[e] - points[c])});
      }
    }
    i = j;
  }
  for (Phase* phase : {&vertical, &horizontal, &bending})
    if (!phase->constraints.empty()) fabric->m_Phases.push_back(std::move(*phase));
  // Tethers: each free particle to its nearest fixed one, along the edges or straight.
  fabric->m_Tethers.assign(n, Tether{kNoAnchor, 0});
  KitVector<uint32_t> fixed;
  for (uint32_t i = 0; i < n; ++i)
    if (inverseMasses[i] <= 0) fixed.push_back(i);
  if (!fixed.empty()) {
    if (useGeodesicTether) {
      using Item = std::pair<float, uint32_t>;
      std::priority_queue<Item, KitVector<Item>, std::greater<Item>> open;
      KitVector<float> distance(n, std::numeric_limits<float>::infinity());
      for (uint32_t f : fixed) {
        distance[f] = 0;
        fabric->m_Tethers[f] = {f, 0};
        open.emplace(0.0f, f);
      }
      while (!open.empty()) {
        const auto [d, v] = open.top();
        open.pop();
        if (d > distance[v]) continue;
        for (const auto& [w, length] : neighbours[v]) {
          if (d + length >= distance[w]) continue;
          distance[w] = d + length;
          fabric->m_Tethers[w] = {fabric->m_Tethers[v].anchor, distance[w]};
          open.emplace(distance[w], w);
        }
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        float best = std::numeric_limits<float>::infinity();
        for (uint32_t f : fixed) {
          const float d = Length(points[i] - points[f]);
          if (d < best) {
            best = d;
            fabric->m_Tethers[i] = {f, d};
          }
        }
      }
    }
    for (uint32_t f : fixed) fabric->m_Tethers[f] = {kNoAnchor, 0};
  }
  return fabric;
}

}  // namespace physx
