// Sections: building; each frame; settings; releasing.

#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/PlayMode.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/ClothUpdate.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/ValueTransfers.h"

using namespace physx;

// The stored records of the cloth's arrays.
template <>
struct SerializeTraits<ClothSphereColliderPair> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  // Two 4-byte instance ids make 8 bytes; a field added to Transfer below changes this number too.
  static constexpr uint64_t kMinSerializedSize = 8;
  static const char* GetTypeString() { return "ClothSphereColliderPair"; }
  template <class TransferFunction>
  static void Transfer(ClothSphereColliderPair& data, TransferFunction& transfer) {
    transfer.Transfer(data.first, "first");
    transfer.Transfer(data.second, "second");
  }
};
template <>
struct SerializeTraits<ClothConstrainCoefficients> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  // Two 4-byte floats, so this has to follow any change to the fields transferred below.
  static constexpr uint64_t kMinSerializedSize = 8;
  static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
  template <class TransferFunction>
  static void Transfer(ClothConstrainCoefficients& data, TransferFunction& transfer) {
    transfer.Transfer(data.maxDistance, "maxDistance");
    transfer.Transfer(data.collisionSphereDistance, "collisionSphereDistance");
  }
};

namespace {

// The same literal as the defaults of ClothConstrainCoefficients, so that an untouched coefficient
// compares exactly equal to it in the set-up.
constexpr float kUnlimited = 3.4028235e38f;

Vector3f ReadVector(const void* base, size_t offset) {
  Vector3f v;
  // The copy goes through bytes because the offset is a position within an interleaved vertex
  // buffer, which need not be aligned for a Vector3f.
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}
void WriteVector(void* base, size_t offset, const Vector3f& v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, sizeof v);
}
PxVec3 ToKit(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
Vector3f FromKit(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

/// The range messages of the setters: the value clamped into [low, high], logged when outside.
float ClampLogged(float value, float low, bool lowInclusive, float high) {
  // The messages name 0 and 1 literally, so they fit only callers that pass that range, as the
  // setters below do. With [0, 1], a value of 1.5 is logged and comes back as 1.
  if (lowInclusive ? value < low : value <= low) {
    ErrorString(lowInclusive ? "value must be greater than or equal to 0" : "value must be greater than 0");
    return low;
  }
  if (value > high) {
    ErrorString("value must be smaller than or equal to 1");
    return high;
  }
  return value;
}

}  // namespace

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Cloth::~Cloth() {
  // The renderer is found through the game object, which is gone by now: only the kit cloth.
  if (m_KitCloth) {
    // The fabric is read while the cloth still exists and released after it, because the cloth
    // refers to its fabric for as long as it lives.
    PxClothFabric* fabric = m_KitCloth->getFabric();
    m_KitCloth->release();
    fabric->release();
    m_KitCloth = nullptr;
  }
}

template <class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Align();
  transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
  transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
  transfer.Transfer(m_UseTethers, "m_UseTethers");
  transfer.Transfer(m_UseGravity, "m_UseGravity");
  // Two one-byte flags precede this, so the stream is padded before the next float. Moving a flag
  // across an Align call changes the stored layout.
  transfer.Align();
  transfer.Transfer(m_Damping, "m_Damping");
  transfer.Transfer(m_InertiaScale, "m_InertiaScale");
  transfer.Transfer(m_Friction, "m_Friction");
  transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
  transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
  transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
  transfer.Align();
  transfer.Transfer(m_SolverFrequency, "m_SolverFrequency");
  transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
  transfer.Transfer(m_SkinnedBlend, "m_SkinnedBlend");
  transfer.Transfer(m_SphereColliders, "m_SphereColliders");
  transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
  transfer.Transfer(m_Coefficients, "m_Coefficients");
  if constexpr (TransferFunction::IsReading()) {
    // Values read are held to the setters' ranges, without their messages.
    const auto unit = [](float& v) { v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    // A stored 1.5 becomes 1 and -2 becomes 0. NaN is tested first because std::clamp would hand
    // it back unchanged.
    unit(m_BendingStiffness);
    unit(m_StretchingStiffness);
    unit(m_Damping);
    unit(m_Friction);
    // The negated comparison is also true for NaN, which a plain "< 0" would let through; infinity
    // is caught by the second test.
    if (!(m_CollisionMassScale >= 0) || !std::isfinite(m_CollisionMassScale)) m_CollisionMassScale = 0;
    if (!(m_SleepThreshold >= 0) || !std::isfinite(m_SleepThreshold)) m_SleepThreshold = 0;
    if (!std::isfinite(m_InertiaScale)) m_InertiaScale = 1;
    if (!std::isfinite(m_SkinnedBlend)) m_SkinnedBlend = 1;
    // A stored 0 is raised here, so SetSolverFrequency does not log about it when ApplySettings
    // runs after loading.
    m_SolverFrequency = std::max(m_SolverFrequency, 1u);
  }
}

VELTO_INSTANTIATE_TRANSFER(Cloth)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Cloth)

void Cloth::ResetToDefaults() {
  // These values repeat the member initialisers in the header, so the two must change together.
  // Only the fields are set; a kit cloth that already exists takes them at the next ApplySettings.
  Super::ResetToDefaults();
  m_BendingStiffness = 0;
  m_StretchingStiffness = 1;
  m_UseTethers = true;
  m_UseGravity = true;
  m_Damping = 0;
  m_InertiaScale = 1;
  m_Friction = 0.5f;
  m_CollisionMassScale = 0;
  m_UseContinuousCollision = true;
  m_UseVirtualParticles = false;
  m_SolverFrequency = 300;
  m_SleepThreshold = 0.1f;
  m_SkinnedBlend = 1;
  m_SphereColliders.clear();
  m_CapsuleColliders.clear();
  m_Coefficients.clear();
}

// With no kit cloth yet, the setters only store their values; InitializeFromSkinnedMesh applies
// them again once there is a cloth to receive them.
void Cloth::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  ApplySettings();
}

void Cloth::OnWillDestroy() {
  // The renderer must not hand its vertices to a cloth that is going.
  Release();
  // Release comes before this because it finds the renderer through the game object, which the
  // destructor can no longer do.
  Super::OnWillDestroy();
}

// The renderer is looked up at every use instead of being kept, so one that was removed or
// replaced leaves no stale pointer. The result is null without a game object or a renderer, and
// callers test for that. The exact-class query is what makes the static cast valid.
SkinnedMeshRenderer* Cloth::FindRenderer() const {
  GameObject* go = GetGameObjectPtr();
  return go ? static_cast<SkinnedMeshRenderer*>(go->QueryComponentExactClass(kSkinnedMeshRendererClassID)) : nullptr;
}

// The root gives the frame in which the cloth is simulated. Callers accept null and then use the
// identity pose and a scale of 1.
Transform* Cloth::RootOf(SkinnedMeshRenderer& renderer) const { return renderer.GetActualRootBone(); }

void Cloth::StoreBounds() {
  if (!m_KitCloth) return;
  // A factor of 1 asks the kit for bounds without inflation. Corners at x = -1 and x = 3 give a
  // centre of 1 and an extent of 2, so extents are half sizes.
  const PxBounds3 b = m_KitCloth->getWorldBounds(1.0f);
  m_BoundsCenter = (FromKit(b.minimum) + FromKit(b.maximum)) * 0.5f;
  m_BoundsExtents = (FromKit(b.maximum) - FromKit(b.minimum)) * 0.5f;
}

// --- building ------------------------------------------------------------------------------------

void Cloth::InitializeFromSkinnedMesh() {
  // A rebuild starts with no cloth, so each early return below leaves m_KitCloth null, which the
  // other methods test before they use it.
  Release();
  SkinnedMeshRenderer* renderer = FindRenderer();
  if (!renderer) {
    ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
    return;
  }
  // The link is made before the mesh is checked and therefore survives a build that stops below.
  // SetupFromSkinnedVertices tries again when the renderer's mesh differs from m_Mesh.
  renderer->SetCloth(this);
  Mesh* mesh = renderer->GetMesh();
  if (!mesh) return;
  Transform* root = RootOf(*renderer);
  // Coefficients are stored per particle and mean nothing on another mesh. On the first build
  // m_Mesh is 0, so the coefficients that were loaded are kept.
  if ((m_Mesh != 0 && m_Mesh != mesh->GetInstanceID()) ||
      (m_SourceVertexCount != 0 && m_SourceVertexCount != mesh->GetVertexCount()))
    m_Coefficients.clear();
  m_Mesh = mesh->GetInstanceID();
  if (!ExtractCollisionMeshData(*mesh, m_Positions, m_Indices, m_Remap)) {
    ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
    return;
  }
  // m_Positions holds one entry per welded particle, m_Remap one per mesh vertex, giving its
  // particle. A cube whose 24 vertices weld to 8 corners has 8 particles and 24 remap entries.
  m_ParticleCount = uint32_t(m_Positions.size());
  m_SourceVertexCount = uint32_t(m_Remap.size());
  // Degenerate triangles go: each is overwritten by the last one.
  for (size_t t = 0; t + 2 < m_Indices.size();) {
    const uint16_t a = m_Indices[t], b = m_Indices[t + 1], c = m_Indices[t + 2];
    if (a == b || b == c || a == c) {
      const size_t last = m_Indices.size() - 3;
      for (int k = 0; k < 3; ++k) m_Indices[t + size_t(k)] = m_Indices[last + size_t(k)];
      m_Indices.resize_uninitialized(last);
      // The index t stays put so that the triangle just moved in is tested as well. With 9 indices
      // and a bad triangle at 3, entries 6 to 8 move to 3 to 5, the size becomes 6 and t is still
      // 3. A bad last triangle copies onto itself and is cut off.
      continue;
    }
    t += 3;
  }
  ComputeParticleNormals();
  PxScene* scene = ClothUpdate::CreateClothScene();
  PxPhysics* physics = PhysicsManager::GetPhysics();
  if (!scene || !physics) return;
  const PxVec3 g = scene->getGravity();
  // Particles without a stored coefficient get the default, an unlimited distance, so an empty
  // array gives a cloth with no fixed particles.
  if (m_Coefficients.size() < m_ParticleCount) m_Coefficients.resize(m_ParticleCount);
  m_HasFixedParticles = false;
  Matrix4x4f rotationScale = root ? root->GetLocalToWorldMatrix() : Matrix4x4f(Matrix4x4f::kInitIdentity);
  // Elements 12 to 14 are the translation. Without them the points keep the root's rotation and
  // scale but stay around its origin, and the fabric's rest lengths are measured at the scaled
  // size.
  rotationScale.m_Data[12] = rotationScale.m_Data[13] = rotationScale.m_Data[14] = 0.0f;
  for (Vector3f& p : m_Positions) p = rotationScale.MultiplyPoint3(p);
  dynamic_array<PxClothParticle> particles(kMemPhysics);
  particles.resize_uninitialized(m_ParticleCount);
  bool anyFree = false;
  for (uint32_t i = 0; i < m_ParticleCount; ++i) {
    // The weight is an inverse mass: 0 makes a particle immovable for the solver, 1 leaves it
    // free. A maximum distance of 0 or less therefore pins the particle.
    const float w = m_Coefficients[i].maxDistance > 0 ? 1.0f : 0.0f;
    particles[i] = PxClothParticle(ToKit(m_Positions[i]), w);
    if (w > 0)
      anyFree = true;
    else
      m_HasFixedParticles = true;
  }
  if (!anyFree) {
    LogString("All cloth particles are fixed so the Cloth component is not initialized");
    return;
  }
  PxClothMeshDesc desc;
  desc.points.data = particles.data();
  desc.points.stride = sizeof(PxClothParticle);
  desc.points.count = m_ParticleCount;
  // Points and inverse masses are two views of the same particle array, which is why both use the
  // particle's size as stride. Element 0 exists here, since anyFree can be set only when there is
  // at least one particle.
  desc.invMasses.data = &particles[0].invWeight;
  desc.invMasses.stride = sizeof(PxClothParticle);
  desc.invMasses.count = m_ParticleCount;
  desc.triangles.data = m_Indices.data();
  desc.triangles.stride = 3 * sizeof(uint16_t);
  desc.triangles.count = uint32_t(m_Indices.size() / 3);
  desc.flags = PxMeshFlag::e16_BIT_INDICES;
  // Gravity in the root's frame: multiplied by the transpose of the root's world rotation.
  const Quaternionf rotation = root ? root->GetRotation() : Quaternionf(0, 0, 0, 1);
  const Vector3f localGravity = RotateVectorByQuat(Inverse(rotation), FromKit(g));
  // PhysX uses the gravity direction to sort the fabric's edges into vertical and horizontal
  // phases, the two that SetStretchingStiffness configures. The last argument asks for geodesic
  // tethers, measured along the surface from the fixed particles.
  PxClothFabric* fabric = PxClothFabricCreate(*physics, desc, ToKit(localGravity), true);
  if (!fabric) {
    ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
    return;
  }
  m_KitCloth = physics->createCloth(PxTransform(), *fabric, particles.data(), 0);
  if (!m_KitCloth) {
    // No cloth took the fabric, so nothing else would release it.
    fabric->release();
    return;
  }
  SetupCollisionShapes();
  m_KitCloth->userData = this;
  scene->addActor(*m_KitCloth);
  // The new cloth has not been given skinned vertices, so WriteBack does nothing until the next
  // SetupFromSkinnedVertices.
  m_HasSkinnedVertices = false;
  m_NormalOffset = -1;
  StoreBounds();
  // This comes last because the setters read what was built above: SetUseTethers needs
  // m_HasFixedParticles, and SetUseVirtualParticles needs the cleaned m_Indices.
  ApplySettings();
}

// Sums the face normals of the triangles around each particle and normalises the result. It reads
// m_Positions, so WriteBack stores the simulated positions there before calling it.
void Cloth::ComputeParticleNormals() {
  m_Normals.resize_initialized(m_Positions.size(), Vector3f(0, 0, 0));
  // The loop below adds to the entries, so sums from the previous call have to be cleared.
  std::fill(m_Normals.begin(), m_Normals.end(), Vector3f(0, 0, 0));
  for (size_t t = 0; t + 2 < m_Indices.size(); t += 3) {
    const uint16_t a = m_Indices[t], b = m_Indices[t + 1], c = m_Indices[t + 2];
    if (a >= m_Positions.size() || b >= m_Positions.size() || c >= m_Positions.size()) continue;
    // The cross product is left unnormalised: its length is twice the triangle's area, so large
    // triangles count for more. Corners (0,0,0), (2,0,0) and (0,1,0) give (0,0,2) for an area of
    // 1.
    const Vector3f n = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
    m_Normals[a] += n;
    m_Normals[b] += n;
    m_Normals[c] += n;
  }
  for (Vector3f& n : m_Normals) {
    const float length = Magnitude(n);
    // A particle without triangles, or whose face normals cancel out, gets a zero normal instead
    // of a division by almost nothing.
    n = length > 0.00001f ? n / length : Vector3f(0, 0, 0);
  }
}

// Builds the sphere list and the capsules that refer to it by index. Distinct sphere colliders
// come first, then two end spheres per capsule collider. Pairs (A,B) and (B,C) with one capsule
// collider give spheres A=0, B=1, C=2 and ends 3 and 4, and the capsules (0,1), (1,2) and (3,4).
// UpdateCollisionSpheres must emit its spheres in this same order.
void Cloth::SetupCollisionShapes() {
  if (!m_KitCloth) return;
  m_DistinctSpheres.clear();
  std::vector<std::pair<uint32_t, uint32_t>> capsules;
  const auto sphereAt = [&](int32_t id) -> int32_t {
    // An id that is no longer live, or is not a sphere collider, gives -1 and takes no index.
    if (!dynamic_cast<SphereCollider*>(InstanceIDToObjectIfLive(id))) return -1;
    auto it = std::find(m_DistinctSpheres.begin(), m_DistinctSpheres.end(), id);
    if (it != m_DistinctSpheres.end()) return int32_t(it - m_DistinctSpheres.begin());
    m_DistinctSpheres.push_back(id);
    return int32_t(m_DistinctSpheres.size() - 1);
  };
  for (const ClothSphereColliderPair& pair : m_SphereColliders) {
    const int32_t first = sphereAt(pair.first), second = sphereAt(pair.second);
    // A pair with one usable end still contributes that sphere. Naming the same sphere twice adds
    // it once and makes no capsule.
    if (first >= 0 && second >= 0 && first != second) capsules.emplace_back(uint32_t(first), uint32_t(second));
  }
  uint32_t next = uint32_t(m_DistinctSpheres.size());
  for (int32_t id : m_CapsuleColliders) {
    if (!dynamic_cast<CapsuleCollider*>(InstanceIDToObjectIfLive(id))) continue;
    capsules.emplace_back(next, next + 1);
    next += 2;
  }
  // Reads m_DistinctSpheres, so it has to run after the pairs above have filled it.
  UpdateCollisionSpheres();
  std::vector<PxClothCollisionSphere> spheres;
  for (const ClothCollisionSphere& s : m_CollisionSpheres) spheres.push_back({ToKit(s.centre), s.radius});
  m_KitCloth->setCollisionSpheres(spheres.data(), uint32_t(spheres.size()));
  // The capsules index into the cloth's spheres, so the spheres must be set first.
  for (const auto& [first, second] : capsules) m_KitCloth->addCollisionCapsule(first, second);
}

void Cloth::UpdateCollisionSpheres() {
  m_CollisionSpheres.clear();
  SkinnedMeshRenderer* renderer = FindRenderer();
  Transform* root = renderer ? RootOf(*renderer) : nullptr;
  // The root's scale is left out, so sphere radii and distances keep their world size in the
  // cloth's frame.
  const Matrix4x4f w = root ? root->GetWorldToLocalNoScale() : Matrix4x4f(Matrix4x4f::kInitIdentity);
  for (int32_t id : m_DistinctSpheres)
    if (auto* sphere = dynamic_cast<SphereCollider*>(InstanceIDToObjectIfLive(id)))
      m_CollisionSpheres.push_back({w.MultiplyPoint3(sphere->GetWorldCenter()), sphere->GetScaledRadius()});
  for (int32_t id : m_CapsuleColliders) {
    auto* capsule = dynamic_cast<CapsuleCollider*>(InstanceIDToObjectIfLive(id));
    if (!capsule) continue;
    float r, l;
    capsule->GetScaledRadiusAndHeight(Vector3f(1, 1, 1), r, l);
    const Matrix4x4f f = w * capsule->GetWorldPoseMatrix();
    // PhysX capsules lie along their local x axis. Normalising removes any scale from the axis,
    // and half the length goes to each side: a length of 2 puts the end spheres 1 away from the
    // middle.
    const Vector3f half = Normalize(f.GetAxisX()) * (l * 0.5f);
    m_CollisionSpheres.push_back({f.GetPosition() + half, r});
    m_CollisionSpheres.push_back({f.GetPosition() - half, r});
  }
}

// --- each frame ----------------------------------------------------------------------------------

void Cloth::SetupFromSkinnedVertices(const void* positions, const void* normals, int32_t stride) {
  SkinnedMeshRenderer* renderer = FindRenderer();
  Mesh* mesh = renderer ? renderer->GetMesh() : nullptr;
  // No mesh counts as id 0, so taking away the mesh of a built cloth also leads to a rebuild,
  // whose Release removes the old one. Release also zeroes the vertex count, so a released cloth
  // is built again here.
  if ((mesh ? mesh->GetInstanceID() : 0) != m_Mesh || (mesh && mesh->GetVertexCount() != m_SourceVertexCount))
    InitializeFromSkinnedMesh();
  if (!m_KitCloth || !renderer || !positions || stride <= 0) return;
  Transform* root = RootOf(*renderer);
  const Vector3f rootPosition = root ? root->GetPosition() : Vector3f(0, 0, 0);
  const Quaternionf rootRotation = root ? root->GetRotation() : Quaternionf(0, 0, 0, 1);
  const PxTransform rootPose(ToKit(rootPosition),
                             PxQuat(rootRotation.x, rootRotation.y, rootRotation.z, rootRotation.w));
  // The cloth is led towards the root's new pose during the step instead of being placed there, so
  // the root's movement acts on the particles as inertia, weighted by the inertia scale.
  m_KitCloth->setTargetPose(rootPose);
  const size_t sourceCount = std::min<size_t>(m_SourceVertexCount, m_Remap.size());
  if (m_TeleportPending || !IsPlayModeActive()) {
    m_TeleportPending = false;
    dynamic_array<PxClothParticle> copy(kMemPhysics);
    if (PxClothParticleData* data = m_KitCloth->lockParticleData(PxDataAccessFlag::eREADABLE)) {
      // The whole particles are copied because setParticles also takes the inverse weights; only
      // the positions are replaced below, so fixed particles stay fixed.
      copy.assign(data->particles, data->particles + m_KitCloth->getNbParticles());
      data->unlock();
    }
    for (size_t i = 0; i < sourceCount; ++i)
      if (m_Remap[i] < copy.size()) copy[m_Remap[i]].pos = ToKit(ReadVector(positions, i * size_t(stride)));
    // Passing the same array as current and previous particles leaves them without velocity, so a
    // teleport does not fling the cloth.
    if (!copy.empty()) m_KitCloth->setParticles(copy.data(), copy.data());
    m_KitCloth->setGlobalPose(rootPose);
    m_KitCloth->clearInterpolation();
  }
  const Vector3f s = root ? root->GetWorldScale() : Vector3f(1, 1, 1);
  // The kit takes one radius per particle, so a non-uniform scale is averaged: (1, 2, 3) gives 2,
  // and a maximum distance of 0.5 becomes a radius of 1.
  const float u = (s.x + s.y + s.z) / 3.0f;
  dynamic_array<PxClothParticleMotionConstraint> motion(kMemPhysics);
  motion.resize_initialized(m_ParticleCount, PxClothParticleMotionConstraint());
  bool anyFinite = false;
  for (size_t i = 0; i < sourceCount; ++i) {
    const uint16_t p = m_Remap[i];
    if (p >= m_ParticleCount) continue;
    const float maxDistance = m_Coefficients[p].maxDistance;
    motion[p].pos = ToKit(ReadVector(positions, i * size_t(stride)));
    // The unlimited value is passed on as it is, because multiplying it by a scale above 1 would
    // overflow to infinity.
    motion[p].radius = maxDistance == kUnlimited ? kUnlimited : maxDistance * u;
    if (maxDistance < kUnlimited) anyFinite = true;
  }
  // Even when every distance is unlimited, a skinned blend other than 1 needs the constraints:
  // WriteBack reads the skinned positions back from them.
  if (anyFinite || m_SkinnedBlend != 1)
    m_KitCloth->setMotionConstraints(motion.data());
  else if (m_KitCloth->getNbMotionConstraints() > 0)
    m_KitCloth->setMotionConstraints(nullptr);
  bool separated = false;
  if (normals && mesh) {
    const float e = Magnitude(mesh->GetBounds().GetExtent());
    dynamic_array<PxClothParticleSeparationConstraint> separation(kMemPhysics);
    separation.resize_initialized(m_ParticleCount, PxClothParticleSeparationConstraint());
    for (size_t i = 0; i < sourceCount; ++i) {
      const uint16_t p = m_Remap[i];
      if (p >= m_ParticleCount) continue;
      const float f = std::min(e, 2 * m_Coefficients[p].maxDistance);
      // The separation sphere sits behind the surface by the allowed depth plus its own radius.
      // With maxDistance 0.5, collisionSphereDistance 0.1, e = 3 and scale 1, f is 1 and c is 1.1:
      // the centre lies 1.1 behind and the sphere's near side 0.1 behind. An unlimited
      // collisionSphereDistance keeps c at the limit, so that particle does not ask for
      // separation.
      const float c = m_Coefficients[p].collisionSphereDistance + f;
      const Vector3f normal = ReadVector(normals, i * size_t(stride));
      separation[p].pos = ToKit(FromKit(motion[p].pos) - normal * c);
      separation[p].radius = c < kUnlimited ? u * f : f;
      if (c < kUnlimited) separated = true;
    }
    if (separated) m_KitCloth->setSeparationConstraints(separation.data());
  }
  // Constraints left from an earlier frame would go on pushing particles when normals are no
  // longer given or no coefficient asks for separation.
  if (!separated && m_KitCloth->getNbSeparationConstraints() > 0) m_KitCloth->setSeparationConstraints(nullptr);
  m_HasSkinnedVertices = true;
  m_Stride = stride;
  const ptrdiff_t normalOffset =
      normals ? static_cast<const uint8_t*>(normals) - static_cast<const uint8_t*>(positions) : -1;
  // Normals lie after the position within each vertex; any other place is not taken.
  m_NormalOffset = normalOffset >= ptrdiff_t(sizeof(Vector3f)) && normalOffset + ptrdiff_t(sizeof(Vector3f)) <= stride
                       ? int32_t(normalOffset)
                       : -1;
  // Colliders and root may have moved since the last frame, so centres and radii are sent again;
  // the capsules' index pairs stay as SetupCollisionShapes made them.
  UpdateCollisionSpheres();
  if (!m_CollisionSpheres.empty()) {
    std::vector<PxClothCollisionSphere> spheres;
    for (const ClothCollisionSphere& sphere : m_CollisionSpheres)
      spheres.push_back({ToKit(sphere.centre), sphere.radius});
    m_KitCloth->setCollisionSpheres(spheres.data(), uint32_t(spheres.size()));
  }
}

void Cloth::WriteBack() {
  if (!m_HasSkinnedVertices || !m_KitCloth || !GetEnabled()) return;
  // Clearing the flag lets each set-up be written back at most once.
  m_HasSkinnedVertices = false;
  // The renderer's buffer is taken again: the set-up's may have been replaced since.
  SkinnedMeshRenderer* renderer = FindRenderer();
  if (!renderer) return;
  dynamic_array<uint8_t>& vertices = renderer->GetWritableSkinnedVertices();
  const size_t sourceCount = std::min<size_t>(m_SourceVertexCount, m_Remap.size());
  // A buffer too small for the vertices at the stride seen in the set-up is left untouched.
  if (m_Stride <= 0 || vertices.size() < sourceCount * size_t(m_Stride)) return;
  // The particle data stays locked until unlock below, so a return added between the two would
  // leave it locked.
  PxClothParticleData* data = m_KitCloth->lockParticleData(PxDataAccessFlag::eREADABLE);
  if (!data) return;
  dynamic_array<PxClothParticleMotionConstraint> motion(kMemPhysics);
  const bool blend = m_SkinnedBlend != 1 && m_KitCloth->getNbMotionConstraints() > 0;
  if (blend) {
    motion.resize_uninitialized(m_KitCloth->getNbMotionConstraints());
    m_KitCloth->getMotionConstraints(motion.data());
  }
  const float b = m_SkinnedBlend;
  for (size_t i = 0; i < sourceCount; ++i) {
    const uint16_t p = m_Remap[i];
    if (p >= m_ParticleCount) continue;
    Vector3f position = FromKit(data->particles[p].pos);
    // A blend of 1 is pure simulation and 0 the pure skinned pose. With 0.25, a simulated x of 4
    // and a skinned x of 0 give 1.
    if (blend && p < motion.size()) position = position * b + FromKit(motion[p].pos) * (1 - b);
    m_Positions[p] = position;
    // Vertices welded to the same particle all receive its position, so seams in the mesh stay
    // closed.
    WriteVector(vertices.data(), i * size_t(m_Stride), position);
  }
  if (m_NormalOffset >= 0) {
    ComputeParticleNormals();
    for (size_t i = 0; i < sourceCount; ++i)
      if (m_Remap[i] < m_Normals.size())
        WriteVector(vertices.data(), i * size_t(m_Stride) + size_t(m_NormalOffset), m_Normals[m_Remap[i]]);
  }
  data->unlock();
  StoreBounds();
}

// --- settings ------------------------------------------------------------------------------------

void Cloth::ApplySettings() {
  // Each setting passes through its own setter, so range checks and kit calls stay in one place.
  // The skinned blend is absent because only this class reads it, and the collider lists go
  // through SetupCollisionShapes.
  SetBendingStiffness(m_BendingStiffness);
  SetStretchingStiffness(m_StretchingStiffness);
  SetUseTethers(m_UseTethers);
  SetUseGravity(m_UseGravity);
  SetDamping(m_Damping);
  SetInertiaScale(m_InertiaScale);
  SetFriction(m_Friction);
  SetCollisionMassScale(m_CollisionMassScale);
  SetUseContinuousCollision(m_UseContinuousCollision);
  SetUseVirtualParticles(m_UseVirtualParticles);
  SetSolverFrequency(m_SolverFrequency);
  SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetBendingStiffness(float value) {
  m_BendingStiffness = ClampLogged(value, 0, true, 1);
  if (!m_KitCloth) return;
  // The configuration is read, changed and written back so that its other values stay as the kit
  // has them.
  PxClothStretchConfig config = m_KitCloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
  config.stiffness = m_BendingStiffness;
  m_KitCloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value) {
  m_StretchingStiffness = ClampLogged(value, 0, false, 1);
  if (!m_KitCloth) return;
  for (PxClothFabricPhaseType::Enum type : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL}) {
    PxClothStretchConfig config = m_KitCloth->getStretchConfig(type);
    config.stiffness = m_StretchingStiffness;
    m_KitCloth->setStretchConfig(type, config);
  }
}

void Cloth::SetUseTethers(bool value) {
  m_UseTethers = value;
  if (!m_KitCloth) return;
  PxClothTetherConfig config;
  // Tethers hold particles to fixed ones, so without any they get stiffness 0, which turns them
  // off. The setting itself is kept for a later build. A stretch limit of 1 allows no more than
  // the rest length.
  config.stiffness = value && m_HasFixedParticles ? 1.0f : 0.0f;
  config.stretchLimit = 1;
  m_KitCloth->setTetherConfig(config);
}

void Cloth::SetUseGravity(bool value) {
  m_UseGravity = value;
  if (m_KitCloth) m_KitCloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value) {
  m_Damping = ClampLogged(value, 0, true, 1);
  if (m_KitCloth) m_KitCloth->setDampingCoefficient(PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetInertiaScale(float value) {
  m_InertiaScale = value;
  if (m_KitCloth) m_KitCloth->setInertiaScale(value);
}

void Cloth::SetFriction(float value) {
  m_Friction = ClampLogged(value, 0, true, 1);
  if (m_KitCloth) m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value) {
  // Zero is allowed and there is no upper limit, so ClampLogged with its range up to 1 does not
  // fit.
  if (value < 0) {
    ErrorString("value must be greater than or equal to 0");
    value = 0;
  }
  m_CollisionMassScale = value;
  if (m_KitCloth) m_KitCloth->setCollisionMassScale(value);
}

void Cloth::SetUseContinuousCollision(bool value) {
  m_UseContinuousCollision = value;
  if (m_KitCloth) m_KitCloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value) {
  m_UseVirtualParticles = value;
  if (!m_KitCloth) return;
  // One weight triple serves all virtual particles; equal thirds place each at the centre of its
  // triangle.
  const PxVec3 weights(1.0f / 3, 1.0f / 3, 1.0f / 3);
  if (!value) {
    m_KitCloth->setVirtualParticles(0, nullptr, 1, &weights);
    return;
  }
  std::vector<uint32_t> indices;
  indices.reserve(m_Indices.size() / 3 * 4);
  for (size_t t = 0; t + 2 < m_Indices.size(); t += 3)
    indices.insert(indices.end(), {uint32_t(m_Indices[t]), uint32_t(m_Indices[t + 1]), uint32_t(m_Indices[t + 2]), 0u});
  m_KitCloth->setVirtualParticles(uint32_t(indices.size() / 4), indices.data(), 1, &weights);
}

void Cloth::SetSolverFrequency(uint32_t value) {
  if (value == 0) {
    ErrorString("value must be greater than or equal to 1");
    value = 1;
  }
  m_SolverFrequency = value;
  if (m_KitCloth) m_KitCloth->setSolverFrequency(float(value));
}

void Cloth::SetSleepThreshold(float value) {
  if (value < 0) {
    ErrorString("value must be greater than or equal to 0");
    value = 0;
  }
  m_SleepThreshold = value;
  if (m_KitCloth) m_KitCloth->setSleepLinearVelocity(value);
}

void Cloth::SetSphereColliders(const std::vector<ClothSphereColliderPair>& pairs) {
  m_SphereColliders = pairs;
  // Without a kit cloth the list is only stored; InitializeFromSkinnedMesh sets up the shapes when
  // it builds one.
  if (m_KitCloth) SetupCollisionShapes();
}

void Cloth::SetCapsuleColliders(const std::vector<int32_t>& capsules) {
  m_CapsuleColliders = capsules;
  if (m_KitCloth) SetupCollisionShapes();
}

// --- releasing -----------------------------------------------------------------------------------

void Cloth::Release() {
  if (m_KitCloth) {
    // Taken before the cloth goes, since it can be reached only through the cloth.
    PxClothFabric* fabric = m_KitCloth->getFabric();
    m_KitCloth->release();
    fabric->release();
    m_KitCloth = nullptr;
  }
  // The link is cleared only while it points here, so another cloth that has taken over the
  // renderer keeps its own.
  if (SkinnedMeshRenderer* renderer = FindRenderer())
    if (renderer->GetCloth() == this) renderer->SetCloth(nullptr);
  // m_Mesh is kept on purpose of the next build, which compares it with the renderer's mesh to
  // decide whether the coefficients still apply.
  m_ParticleCount = 0;
  m_SourceVertexCount = 0;
  m_HasSkinnedVertices = false;
}
