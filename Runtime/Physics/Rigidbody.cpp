// Sections: actor; settings; state; messages.

#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

namespace {

// Callbacks are plain functions, so these two recover the object. The unchecked cast holds because
// InitializeClass registers them for the rigid body class only.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<Rigidbody*>(receiver)->OnTransformChanged(uint32_t(data.data.intValue));
}
void HandleAnimatorMove(Object* receiver, int32_t, MessageData& data) {
  if (auto* record = static_cast<AnimatorMoveRecord*>(data.data.pointerValue))
    static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*record);
}

// Both libraries keep quaternions as x, y, z, w, so the components copy across without reordering.
PxVec3 ToKit(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
PxQuat ToKit(const Quaternionf& q) { return PxQuat(q.x, q.y, q.z, q.w); }
Vector3f FromKit(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf FromKit(const PxQuat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

bool Finite(float v) { return std::isfinite(v); }

/// The colliders whose shapes the actor holds.
std::vector<Collider*> CollidersOf(const PxRigidActor& actor) {
  // Returns a copy of the list, because callers go on to recreate colliders or release the actor,
  // which changes or destroys the actor's own shape list during the walk.
  std::vector<Collider*> colliders;
  const uint32_t count = actor.getNbShapes();
  std::vector<PxShape*> shapes(count);
  actor.getShapes(shapes.data(), count, 0);
  for (PxShape* shape : shapes)
    if (shape && shape->userData) colliders.push_back(static_cast<Collider*>(shape->userData));
  return colliders;
}

}  // namespace

// Tolerates a small rounding error in length: (0, 0, 0, 1.005) passes, while an all-zero
// quaternion has length 0 and fails.
bool IsValidBodyRotation(const Quaternionf& q) {
  if (!Finite(q.x) || !Finite(q.y) || !Finite(q.z) || !Finite(q.w)) return false;
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return std::fabs(length - 1.0f) < 0.01f;
}

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_DepthNode(this) {}

Rigidbody::~Rigidbody() {
  // The node sits in a list outside this object, which would otherwise keep a pointer into freed
  // memory. The actor is not handled here, since OnBeforeDestroy has that task.
  m_DepthNode.RemoveFromList();
  delete m_Interpolation;
}

void Rigidbody::InitializeClass() {
  RegisterMessageCallback(kRigidbodyClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
  RegisterMessageCallback(kRigidbodyClassID, kOnAnimatorMoveBuiltin, &HandleAnimatorMove,
                          kMessageParameterAnimatorMove);
}

// One template serves both reading and writing. The order of the calls is the order of the fields
// in the data, so moving or renaming one affects data already saved.
template <class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(2);
  if constexpr (TransferFunction::IsReading()) {
    // Values that are not finite are refused like out-of-range ones: the field keeps its value.
    float mass = m_Mass, drag = m_Drag, angularDrag = m_AngularDrag;
    transfer.Transfer(mass, "m_Mass", 2048);
    transfer.Transfer(drag, "m_Drag", 2048);
    transfer.Transfer(angularDrag, "m_AngularDrag", 2048);
    // A finite mass outside the range is clamped, whereas a negative drag is dropped and the old
    // value stays.
    if (Finite(mass)) m_Mass = std::clamp(mass, kMinMass, kMaxMass);
    if (Finite(drag) && drag >= 0) m_Drag = drag;
    if (Finite(angularDrag) && angularDrag >= 0) m_AngularDrag = angularDrag;
  } else {
    transfer.Transfer(m_Mass, "m_Mass", 2048);
    transfer.Transfer(m_Drag, "m_Drag", 2048);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 2048);
  }
  transfer.Transfer(m_UseGravity, "m_UseGravity", 2048);
  transfer.Transfer(m_IsKinematic, "m_IsKinematic");
  transfer.Transfer(m_Interpolate, "m_Interpolate");
  // The small fields above can end off an integer boundary, so padding is added before the next
  // value.
  transfer.Align();
  bool readOld = false;
  // Version 1 stored a single flag for rotation, which becomes the full rotation mask. Only the
  // safe-read path can meet such data.
  if constexpr (TransferFunction::IsSafeRead()) readOld = transfer.VersionEquals(1);
  if (readOld) {
    bool freezeRotation = false;
    transfer.Transfer(freezeRotation, "m_FreezeRotation");
    m_Constraints = freezeRotation ? kFreezeRotation : 0;
  } else {
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
  }
  transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
  if constexpr (TransferFunction::IsReading()) {
    // Stored data may hold anything, so unknown constraint bits are cleared and modes outside 0 to
    // 2 fall back to 0.
    m_Constraints &= kFreezePosition | kFreezeRotation;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 2) m_CollisionDetection = 0;
    if (m_Interpolate > 2) m_Interpolate = 0;
  }
}

VELTO_INSTANTIATE_TRANSFER(Rigidbody)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Rigidbody)

// --- actor ---------------------------------------------------------------------------------------

void Rigidbody::CreateActor(bool active) {
  // An actor already in the wanted state is kept. Changing scene membership does not move the
  // existing actor but builds a new one and carries the old state over.
  if (m_Actor && active == m_InScene) return;
  PxPhysics* physics = PhysicsManager::GetPhysics();
  PxScene* scene = PhysicsManager::GetScene();
  if (!physics || !scene) return;
  PhysicsManager* manager = GetPhysicsManagerPtr();
  // Made before the old actor is touched, so a failure here leaves the body as it was.
  PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
  if (!actor) return;
  actor->setSolverIterationCounts(uint32_t(manager ? manager->GetSolverIterationCount() : 6), 1);
  actor->setSleepThreshold(manager ? manager->GetSleepThreshold() : 0.005f);
  actor->userData = this;
  if (PxRigidDynamic* old = m_Actor) {
    // Everything worth keeping is read now, because DestroyActor releases the old actor and leaves
    // this pointer dangling.
    const PxTransform massPose = old->getCMassLocalPose();
    const PxVec3 inertia = old->getMassSpaceInertiaTensor();
    const PxVec3 velocity = old->getLinearVelocity();
    const PxVec3 angular = old->getAngularVelocity();
    uint32_t positionIterations = 0, velocityIterations = 0;
    old->getSolverIterationCounts(positionIterations, velocityIterations);
    const float sleep = old->getSleepThreshold();
    const PxTransform pose = old->getGlobalPose();
    // Clears m_Actor and m_InScene, so both are assigned after it. It also deletes the
    // interpolation record, which the last line of this method makes again if needed.
    DestroyActor(true);
    m_Actor = actor;
    m_InScene = active;
    actor->setGlobalPose(pose, false);
    // Only values set by hand are carried over; automatic ones are derived again from the shapes.
    // PhysX keeps the centre of mass and the inertia axes in one pose, so writing one half has to
    // pass the other half through.
    if (!m_AutomaticInertia) {
      actor->setCMassLocalPose(PxTransform(actor->getCMassLocalPose().p, massPose.q));
      actor->setMassSpaceInertiaTensor(inertia);
    }
    if (!m_AutomaticCenterOfMass) actor->setCMassLocalPose(PxTransform(massPose.p, actor->getCMassLocalPose().q));
    actor->setLinearVelocity(velocity, false);
    actor->setAngularVelocity(angular, false);
    actor->setSolverIterationCounts(positionIterations, velocityIterations);
    actor->setSleepThreshold(sleep);
    const bool kinematic = m_IsKinematic;
    m_IsKinematic = !kinematic;  // so the setter does its work
    // SetIsKinematic compares with the actor's own flag and returns early on a match. For a body
    // that is not kinematic the flag is therefore raised first, and the setter lowers it again and
    // refreshes the mass properties.
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, !kinematic);
    SetIsKinematic(kinematic);
    const float mass = m_Mass;
    SetMass(mass);
    actor->setLinearDamping(m_Drag);
    actor->setAngularDamping(m_AngularDrag);
    SetUseGravity(m_UseGravity);
    // No valid mode is -1, so the setter sees a change and rebuilds the colliders.
    m_AppliedCollisionDetection = -1;
    SetCollisionDetectionMode(m_CollisionDetection);
    m_AppliedDetectCollisions = !m_DetectCollisions;
    SetDetectCollisions(m_DetectCollisions);
    const int32_t constraints = m_Constraints;
    // The inverted value has bits outside the constraint mask, so it cannot equal the masked one
    // and SetConstraints does not return early, even for 0.
    m_Constraints = ~constraints;
    SetConstraints(constraints);
  } else {
    m_Actor = actor;
    m_InScene = active;
    // A first actor has no earlier state, so the fields go straight in without the setters and
    // their collider rebuilds.
    actor->setCMassLocalPose(PxTransform());
    actor->setMass(m_Mass);
    actor->setLinearDamping(m_Drag);
    actor->setAngularDamping(m_AngularDrag);
    actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
  }
  // Added last, so the simulation first sees the actor with its settings in place.
  if (active) {
    scene->addActor(*actor);
    if (m_GameObject) OnMessageInterestChanged(m_GameObject->GetMessageInterest());
  }
  UpdateInterpolationRecord();
}

void Rigidbody::DestroyActor(bool moveColliders) {
  if (m_Actor) {
    // Collected while the shapes still exist, as the colliders are needed again after the release.
    std::vector<Collider*> colliders = CollidersOf(*m_Actor);
    PxRigidDynamic* actor = m_Actor;
    // After the physics class cleanup the scene took every actor with it.
    if (PhysicsManager::GetScene()) {
      // Colliders let go of their shape pointers first, because releasing the actor can free the
      // shapes they point to.
      for (Collider* collider : colliders) collider->ForgetShape();
      actor->release();
    }
    m_Actor = nullptr;
    m_InScene = false;
    // Runs after m_Actor is null, so a collider being rebuilt cannot attach to the released actor.
    if (moveColliders)
      for (Collider* collider : colliders) collider->RecreateIgnoringBody(this);
  }
  delete m_Interpolation;
  m_Interpolation = nullptr;
  // No shapes are left that could be out of date, so the applied values are set equal to the
  // wanted ones. A later setter call with the same value then does not rebuild colliders.
  m_AppliedCollisionDetection = m_CollisionDetection;
  m_AppliedDetectCollisions = m_DetectCollisions;
  m_DepthNode.RemoveFromList();
}

void Rigidbody::OnBeforeDestroy() {
  // Passing false leaves the colliders unbuilt; the actor has to go before the base class finishes
  // the teardown.
  DestroyActor(false);
  Super::OnBeforeDestroy();
}

void Rigidbody::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  const bool active = m_GameObject && m_GameObject->IsActive();
  CreateActor(active);
  // CreateActor does nothing for an actor already in the right state, so freshly loaded values
  // would not reach it. Unless the lowest mode bit is set, they are pushed again through the
  // setters.
  if (!(mode & 1)) {
    SetIsKinematic(m_IsKinematic);
    SetMass(m_Mass);
    if (m_Actor) {
      m_Actor->setLinearDamping(m_Drag);
      m_Actor->setAngularDamping(m_AngularDrag);
    }
    SetUseGravity(m_UseGravity);
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
    const int32_t constraints = m_Constraints;
    m_Constraints = ~constraints;
    SetConstraints(constraints);
  }
  UpdateInterpolationRecord();
  if (active) SyncPoseFromTransform();
  // SyncPoseFromTransform raises this flag only for kinematic bodies, so a value left from an
  // earlier kinematic state is cleared here.
  if (!m_IsKinematic) m_TransformDriven = false;
  if ((mode & 8) && GetTransform()) GetTransform()->BroadcastMessage(kForceRecreateCollider);
  UpdateDepth();
}

void Rigidbody::CheckConsistency() {
  Super::CheckConsistency();
  // Written as a negation so that NaN also ends at the minimum; a plain less-than test would let
  // it through.
  if (!(m_Mass >= kMinMass)) m_Mass = kMinMass;
}

void Rigidbody::ResetToDefaults() {
  Super::ResetToDefaults();
  // With an actor the values go through the setters so that PhysX follows. Without one the fields
  // are enough, since CreateActor reads them later.
  if (m_Actor) {
    SetMass(1);
    SetAngularDrag(0.05f);
    SetDrag(0);
    SetConstraints(0);
    SetIsKinematic(false);
    WakeIfSimulated();
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
  } else {
    m_Mass = 1;
    m_Drag = 0;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    m_DetectCollisions = true;
  }
  m_Interpolate = 0;
}

void Rigidbody::Deactivate(int32_t mode) {
  // The pairs are dropped while the actor they refer to still exists.
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->ForgetTriggerPairsOfRigidbody(*this);
  // Any mode but 2 swaps the actor for one outside the scene, which keeps the settings and
  // velocities for a later activation.
  if (mode != 2) CreateActor(false);
  m_DepthNode.RemoveFromList();
  Super::Deactivate(mode);
}

void Rigidbody::SyncPoseFromTransform() {
  Transform* t = GetTransform();
  if (!m_Actor || !t) return;
  Vector3f position;
  Quaternionf rotation;
  t->GetPositionAndRotation(position, rotation);
  const PxTransform pose(ToKit(position), ToKit(rotation));
  // PhysX accepts a kinematic target only for an actor in a scene. The target takes effect in the
  // next step, so the pose is also set directly below to place the body at once.
  if (m_IsKinematic && m_InScene) {
    m_Actor->setKinematicTarget(pose);
    m_TransformDriven = true;
  }
  m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::UpdateDepth() {
  // Unlinking first lets this be called again after the parent changes, moving the node to its new
  // depth without linking it twice.
  m_DepthNode.RemoveFromList();
  if (!m_InScene) return;
  if (PhysicsManager* manager = GetPhysicsManagerPtr())
    manager->SetRigidbodyDepth(GetTransform() ? GetTransform()->GetDepth() : 0, m_DepthNode);
}

void Rigidbody::UpdateInterpolationRecord() {
  PhysicsManager* manager = GetPhysicsManagerPtr();
  // A record exists only while interpolation is on, the actor is in the scene and there is a
  // manager. The method can be called after a change to any of these.
  if (m_Interpolate == 0 || !m_InScene || !manager) {
    delete m_Interpolation;
    m_Interpolation = nullptr;
    return;
  }
  // An existing record is kept, so what it has gathered is not lost.
  if (m_Interpolation) return;
  m_Interpolation = new RigidbodyInterpolationInfo(this);
  manager->LinkInterpolationRecord(*m_Interpolation);
}

void Rigidbody::OnMessageInterestChanged(uint32_t mask) {
  Super::OnMessageInterestChanged(mask);
  if (!m_Actor) return;
  if (mask & 512)
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->AddStayPairsOfRigidbody(*this);
  const uint32_t bits = ContactReportBitsOfInterest(mask);
  PxShape* shapes[8];
  // Reads the shapes in pages of eight to avoid an allocation. A page that is not full is the last
  // one: with 16 shapes, a third read returns 0 and ends the loop.
  for (uint32_t start = 0;; start += 8) {
    const uint32_t n = m_Actor->getShapes(shapes, 8, start);
    for (uint32_t i = 0; i < n; ++i) {
      PxFilterData data = shapes[i]->getSimulationFilterData();
      // Replaces the report bits and keeps the low byte: bits 0x300 on a word of 0x10A give 0x30A.
      data.word0 = bits | (data.word0 & 0xFF);
      shapes[i]->setSimulationFilterData(data);
    }
    if (n < 8) break;
  }
}

// --- settings ------------------------------------------------------------------------------------

void Rigidbody::WakeIfSimulated() {
  // PhysX permits waking only a non-kinematic actor that is in a scene, so callers can use this
  // without checking.
  if (m_Actor && !m_IsKinematic && m_Actor->getScene()) m_Actor->wakeUp();
}

void Rigidbody::SetMass(float mass) {
  // Tested before the clamp, because std::clamp hands NaN straight through.
  if (!Finite(mass)) return;
  m_Mass = std::clamp(mass, kMinMass, kMaxMass);
  if (!m_Actor) return;
  // Automatic inertia scales with the mass and has to be derived again; a tensor set by hand stays
  // as it is.
  if (m_AutomaticInertia)
    UpdateMassProperties();
  else
    m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float drag) {
  if (!Finite(drag) || drag < 0) return;
  m_Drag = drag;
  if (m_Actor) m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag) {
  if (!Finite(drag) || drag < 0) return;
  m_AngularDrag = drag;
  if (m_Actor) m_Actor->setAngularDamping(drag);
}

float Rigidbody::GetKitMass() const { return m_Actor ? m_Actor->getMass() : 0.0f; }

void Rigidbody::UpdateMassProperties() {
  if (!m_Actor) return;
  // Forces do not move a kinematic body, so the plain mass is enough. SetIsKinematic calls this
  // again when the body turns dynamic, and the inertia is built then.
  if (m_IsKinematic) {
    m_Actor->setMass(m_Mass);
    return;
  }
  if (!m_AutomaticInertia && !m_AutomaticCenterOfMass) return;
  bool solid = false;
  const std::vector<Collider*> colliders = CollidersOf(*m_Actor);
  // Triggers add no mass, so a body with nothing but triggers counts as having no solid shape.
  for (Collider* collider : colliders)
    if (collider->GetShape() && !(collider->GetShape()->getFlags() & PxShapeFlag::eTRIGGER_SHAPE)) solid = true;
  bool correct = false;
  if (solid) {
    const PxTransform massPose = m_Actor->getCMassLocalPose();
    const PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
    const PxVec3 keep = massPose.p;
    // A null pointer lets PhysX derive the centre from the shapes; otherwise the given centre is
    // used. The call overwrites the inertia and its axes in both cases, which is why hand-set
    // values are saved above and restored below.
    PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &keep);
    if (!m_AutomaticInertia) {
      m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, massPose.q));
      m_Actor->setMassSpaceInertiaTensor(inertia);
    }
    correct = true;
  } else {
    // With no solid shape there is nothing to derive from, so automatic values become a centre at
    // the origin and a unit inertia.
    if (m_AutomaticCenterOfMass) m_Actor->setCMassLocalPose(PxTransform(PxVec3(), m_Actor->getCMassLocalPose().q));
    if (m_AutomaticInertia) {
      m_Actor->setMass(m_Mass);
      m_Actor->setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
      correct = true;
    }
  }
  // The fresh inertia has undone the zeroed components of frozen axes, so the constraints are
  // applied again. The same recalculation is what gives an axis its inertia back once it is
  // unfrozen.
  if (correct && m_Constraints != 0) ApplyConstraints();
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor) {
  m_AutomaticInertia = false;
  if (!m_Actor) return;
  // PhysX treats a zero inertia component as a locked axis, so zero is refused here and locking is
  // left to the constraints. Comparing with > inside a negation also rejects NaN.
  const float minimum = 0.00000011920929f;
  if (!(tensor.x > minimum && tensor.y > minimum && tensor.z > minimum) || !Finite(tensor.x) || !Finite(tensor.y) ||
      !Finite(tensor.z)) {
    ErrorStringObject("Inertia tensor must be larger then zero in all coordinates.", GetInstanceID());
    return;
  }
  m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
}

Vector3f Rigidbody::GetInertiaTensor() const {
  return m_Actor ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1, 1, 1);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation) {
  m_AutomaticInertia = false;
  if (!m_Actor || !IsValidBodyRotation(rotation)) return;
  // The check allows a length slightly off 1, so the rotation is normalised before it reaches
  // PhysX. The centre of mass shares this pose and is passed through unchanged.
  m_Actor->setCMassLocalPose(PxTransform(m_Actor->getCMassLocalPose().p, ToKit(NormalizeSafe(rotation))));
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre) {
  if (!Finite(centre.x) || !Finite(centre.y) || !Finite(centre.z)) return;
  m_AutomaticCenterOfMass = false;
  if (!m_Actor) return;
  // Stored before the update, which picks this centre up from the actor and computes any automatic
  // inertia around it.
  m_Actor->setCMassLocalPose(PxTransform(ToKit(centre), m_Actor->getCMassLocalPose().q));
  UpdateMassProperties();
}

Vector3f Rigidbody::GetCenterOfMass() const {
  return m_Actor ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

void Rigidbody::SetConstraints(int32_t constraints) {
  constraints &= kFreezePosition | kFreezeRotation;
  if (constraints == m_Constraints) return;
  // Finds bits that were set and no longer are: going from 6 to 2 leaves 4. A sleeping body is
  // then woken, since the lifted constraint may have been all that held it.
  const bool removed = (m_Constraints & ~constraints) != 0;
  m_Constraints = constraints;
  if (removed) WakeIfSimulated();
  UpdateMassProperties();
}

void Rigidbody::ApplyConstraints() {
  if (!m_Actor || !GetTransform()) return;
  const PxTransform massLocal = m_Actor->getCMassLocalPose();
  const PxTransform actorPose = m_Actor->getGlobalPose();
  Vector3f tPosition;
  Quaternionf tRotation;
  GetTransform()->GetPositionAndRotation(tPosition, tRotation);
  // Frozen axes return to where the transform puts the centre of mass, which removes any drift of
  // the actor. The centre is used and not the actor's origin because the body turns around it.
  const PxVec3 fromTransform = PxTransform(ToKit(tPosition), ToKit(tRotation)).transform(massLocal.p);
  PxVec3 centre = actorPose.transform(massLocal.p);
  PxVec3 velocity = m_Actor->getLinearVelocity();
  if (m_Constraints & kFreezePositionX) centre.x = fromTransform.x, velocity.x = 0;
  if (m_Constraints & kFreezePositionY) centre.y = fromTransform.y, velocity.y = 0;
  if (m_Constraints & kFreezePositionZ) centre.z = fromTransform.z, velocity.z = 0;
  // A kinematic actor takes no velocity, so this applies to dynamic bodies only.
  if ((m_Constraints & kFreezePosition) && !m_IsKinematic) m_Actor->setLinearVelocity(velocity, false);
  if (m_Constraints & kFreezeRotation) {
    // In the mass frame: frozen axes lose their inertia (the kit then locks them) and their spin.
    const Quaternionf massRotation = FromKit(actorPose.q) * FromKit(massLocal.q);
    // Inertia is stored per axis of the mass frame, so the spin is turned into that frame to clear
    // matching components.
    Vector3f spin = RotateVectorByQuat(Inverse(massRotation), FromKit(m_Actor->getAngularVelocity()));
    PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
    bool changed = false;
    const auto freeze = [&](int32_t bit, float& component, float& spinAxis) {
      // An axis already at zero is passed over, so applying the same constraints again writes
      // nothing and does not wake the body.
      if (!(m_Constraints & bit) || !(component > 0)) return;
      component = 0;
      spinAxis = 0;
      changed = true;
    };
    freeze(kFreezeRotationX, inertia.x, spin.x);
    freeze(kFreezeRotationY, inertia.y, spin.y);
    freeze(kFreezeRotationZ, inertia.z, spin.z);
    if (changed) {
      m_Actor->setMassSpaceInertiaTensor(inertia);
      if (!m_IsKinematic) m_Actor->setAngularVelocity(ToKit(RotateVectorByQuat(massRotation, spin)), true);
    }
  }
  // Turns the wanted centre back into an actor position: with an unrotated local centre of (0, 1,
  // 0) and a wanted height of 5, the actor goes to height 4.
  const PxVec3 offset = actorPose.rotate(massLocal.p);
  m_Actor->setGlobalPose(
      PxTransform(PxVec3(centre.x - offset.x, centre.y - offset.y, centre.z - offset.z), actorPose.q), false);
}

bool Rigidbody::HasConcaveMeshCollider() const {
  if (!m_Actor) return false;
  // The class id is compared first, which is what makes the unchecked cast to MeshCollider valid.
  for (Collider* collider : CollidersOf(*m_Actor))
    if (collider->GetClassID() == kMeshColliderClassID && !static_cast<MeshCollider*>(collider)->GetConvex())
      return true;
  return false;
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  m_IsKinematic = kinematic;
  if (!m_Actor) return;
  const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
  // The comparison is with the actor's flag and not the field, so the field alone cannot make this
  // return early.
  if (current == kinematic) return;
  // PhysX does not accept triangle mesh shapes on a dynamic actor that is not kinematic, so
  // concave colliders have to be rebuilt around the change.
  const bool concave = HasConcaveMeshCollider() && m_InScene;
  Transform* t = GetTransform();
  // Turning dynamic, the rebuild comes before the flag is cleared; turning kinematic, it comes
  // after the flag is set. Either way the actor is kinematic while it holds concave shapes. The
  // field already carries the new state during the broadcast.
  if (concave && !kinematic && t) t->BroadcastMessage(kForceRecreateCollider);
  // The broadcast may have re-made the actor's shapes; the flag change follows.
  if (m_Actor) m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
  if (concave && kinematic && t) t->BroadcastMessage(kForceRecreateCollider);
  if (!m_Actor) return;
  UpdateInterpolationRecord();
  UpdateMassProperties();
  // Read back from the actor, so the field shows what PhysX actually accepted.
  m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
  m_TransformDriven = false;
  if (!m_IsKinematic) WakeIfSimulated();
}

void Rigidbody::SetUseGravity(bool use) {
  if (m_Actor) {
    // A sleeping body is not simulated and would hang in the air after gravity is switched on.
    if (use) WakeIfSimulated();
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
  }
  m_UseGravity = use;
}

void Rigidbody::RecreateColliders() {
  if (!m_Actor) return;
  for (Collider* collider : CollidersOf(*m_Actor)) collider->Recreate();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode) {
  if (mode < 0 || mode > 2) mode = 0;
  // The applied value records what the present shapes were built with, so setting the same mode
  // again skips a costly rebuild.
  if (mode == m_AppliedCollisionDetection) {
    m_CollisionDetection = mode;
    return;
  }
  // Both are stored before the rebuild, so colliders that ask for the mode meet the new one.
  m_CollisionDetection = m_AppliedCollisionDetection = mode;
  RecreateColliders();
}

void Rigidbody::SetDetectCollisions(bool detect) {
  if (detect == m_AppliedDetectCollisions) {
    m_DetectCollisions = detect;
    return;
  }
  m_DetectCollisions = m_AppliedDetectCollisions = detect;
  RecreateColliders();
}

void Rigidbody::SetInterpolation(uint8_t mode) {
  // Values above 2 turn interpolation off, and the record is created or removed right away.
  m_Interpolate = mode > 2 ? 0 : mode;
  UpdateInterpolationRecord();
}

// --- state ---------------------------------------------------------------------------------------

void Rigidbody::SetVelocity(const Vector3f& velocity) {
  if (!m_Actor || !Finite(velocity.x) || !Finite(velocity.y) || !Finite(velocity.z)) return;
  Vector3f v = velocity;
  // Clears frozen axes before PhysX sees them: with Y frozen, (3, 2, 0) becomes (3, 0, 0).
  if (m_Constraints & kFreezePositionX) v.x = 0;
  if (m_Constraints & kFreezePositionY) v.y = 0;
  if (m_Constraints & kFreezePositionZ) v.z = 0;
  m_Actor->setLinearVelocity(ToKit(v), true);
}

Vector3f Rigidbody::GetVelocity() const { return m_Actor ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0); }

void Rigidbody::SetAngularVelocity(const Vector3f& velocity) {
  if (!m_Actor || !Finite(velocity.x) || !Finite(velocity.y) || !Finite(velocity.z)) return;
  Vector3f v = velocity;
  if (m_Constraints & kFreezeRotationX) v.x = 0;
  if (m_Constraints & kFreezeRotationY) v.y = 0;
  if (m_Constraints & kFreezeRotationZ) v.z = 0;
  m_Actor->setAngularVelocity(ToKit(v), true);
}

Vector3f Rigidbody::GetAngularVelocity() const {
  return m_Actor ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

// Dereferences the actor without a check, so callers must have made sure it exists, as SetPosition
// and SetRotation do.
void Rigidbody::SetGlobalPose(const Vector3f& position, const Quaternionf& rotation) {
  if (m_IsKinematic) {
    m_Actor->setKinematicTarget(PxTransform(ToKit(position), ToKit(rotation)));
    m_TransformDriven = false;
  } else if (m_Interpolation) {
    // Marks the record because the body jumps to this pose instead of moving there in a step.
    m_Interpolation->skip = 1;
  }
  m_Actor->setGlobalPose(PxTransform(ToKit(position), ToKit(rotation)), true);
}

void Rigidbody::SetPosition(const Vector3f& position) {
  if (!m_Actor || !Finite(position.x) || !Finite(position.y) || !Finite(position.z)) return;
  SetGlobalPose(position, FromKit(m_Actor->getGlobalPose().q));
}

Vector3f Rigidbody::GetPosition() const { return m_Actor ? FromKit(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0); }

void Rigidbody::SetRotation(const Quaternionf& rotation) {
  // Checked before the actor, so a bad rotation is reported even on a body without one.
  if (!IsValidBodyRotation(rotation)) {
    ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
    return;
  }
  if (!m_Actor) return;
  SetGlobalPose(FromKit(m_Actor->getGlobalPose().p), rotation);
}

Quaternionf Rigidbody::GetRotation() const {
  return m_Actor ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(0, 0, 0, 1);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation) {
  if (!IsValidBodyRotation(rotation)) {
    ErrorStringObject("Rotation quaternions must be unit length.", GetInstanceID());
    return;
  }
  if (!m_Actor) return;
  if (m_IsKinematic) {
    PxTransform target;
    // A target already waiting for the next step keeps its position and only its rotation is
    // replaced. If none is waiting, the current pose is the starting point.
    if (!m_Actor->getKinematicTarget(target)) target = m_Actor->getGlobalPose();
    target.q = ToKit(rotation);
    m_Actor->setKinematicTarget(target);
    m_TransformDriven = false;
    return;
  }
  m_Actor->setGlobalPose(PxTransform(m_Actor->getGlobalPose().p, ToKit(rotation)), true);
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode) {
  if (!m_Actor || !m_InScene || (force.x == 0 && force.y == 0 && force.z == 0) || m_IsKinematic) return;
  if (!Finite(force.x) || !Finite(force.y) || !Finite(force.z)) return;
  // Maps the caller's mode to one of four cases, with unknown modes treated as a plain force. Mode
  // 2 with mass 4 and (0, 3, 0) becomes an impulse of (0, 12, 0), which changes the velocity by 3
  // at any mass. Mode 5 gives a force scaled in the same way.
  static constexpr int32_t kKitModes[6] = {0, 1, 2, 0, 0, 3};
  const int32_t kit = mode >= 0 && mode < 6 ? kKitModes[mode] : 0;
  PxVec3 f = ToKit(force);
  PxForceMode::Enum kitMode = PxForceMode::eFORCE;
  if (kit == 1) kitMode = PxForceMode::eIMPULSE;
  if (kit == 2 || kit == 3) {
    // Velocity changes become impulses and accelerations forces, scaled by the mass.
    f = PxVec3(f.x * m_Mass, f.y * m_Mass, f.z * m_Mass);
    kitMode = kit == 2 ? PxForceMode::eIMPULSE : PxForceMode::eFORCE;
  }
  m_Actor->addForce(f, kitMode, true);
}

// A body without an actor counts as asleep.
bool Rigidbody::IsSleeping() const { return !m_Actor || m_Actor->isSleeping(); }

void Rigidbody::WakeUp() { WakeIfSimulated(); }

// --- messages ------------------------------------------------------------------------------------

void Rigidbody::OnTransformChanged(uint32_t mask) {
  if (!m_Actor) return;
  const PhysicsManager* manager = GetPhysicsManagerPtr();
  // With transform messages off, the simulation owns the pose of an awake dynamic body, and
  // changes to its transform are ignored. Sleeping and kinematic bodies still follow.
  if (!m_IsKinematic && manager && !manager->GetColliderTransformMessages() && !m_Actor->isSleeping()) return;
  Transform* t = GetTransform();
  if (!t) return;
  Vector3f position;
  Quaternionf rotation;
  t->GetPositionAndRotation(position, rotation);
  const PxTransform current = m_Actor->getGlobalPose();
  PxTransform pose;
  // Only the half that changed is taken from the transform. The other half stays at the actor's
  // value, so a moved transform does not overwrite a simulated rotation.
  const bool both = (mask & kTransformPositionChanged) && (mask & kTransformRotationChanged);
  if (both || (mask & kTransformScaleChanged))
    pose = PxTransform(ToKit(position), ToKit(rotation));
  else if (mask & kTransformRotationChanged)
    pose = PxTransform(current.p, ToKit(rotation));
  else if (mask & kTransformPositionChanged)
    pose = PxTransform(ToKit(position), current.q);
  else
    return;
  if (m_IsKinematic) {
    // With this bit set the body is not placed at once and reaches the pose through its target in
    // the next step.
    if (!(mask & 16)) m_Actor->setGlobalPose(pose, true);
    PxTransform target;
    // Merges with a waiting target: a rotation followed by a move before the next step keeps both.
    const bool hasTarget = m_Actor->getKinematicTarget(target);
    if (!hasTarget) target = current;
    if (both || (mask & kTransformScaleChanged))
      target = pose;
    else if (mask & kTransformRotationChanged)
      target.q = pose.q;
    else
      target.p = pose.p;
    m_Actor->setKinematicTarget(target);
    m_TransformDriven = true;
    return;
  }
  m_Actor->setGlobalPose(pose, true);
  if (m_Interpolation) m_Interpolation->skip = 1;
}

void Rigidbody::OnAnimatorMoveBuiltin(AnimatorMoveRecord& record) {
  // The applied mark stops the same movement from being used twice, and it stays unset when there
  // is no actor to move.
  if (!m_Actor || record.applied) return;
  if (m_IsKinematic) {
    SetPosition(FromKit(m_Actor->getGlobalPose().p) + record.deltaPosition);
    SetRotation(record.rotation);
  } else {
    const float w = record.gravityWeight;
    const Quaternionf r = FromKit(m_Actor->getGlobalPose().q);
    const TimeManager* time = GetTimeManager();
    // Turns the movement of one frame into a velocity. Without a time manager the factor is 0 and
    // the desired velocity is zero.
    const float inverseDelta = time ? time->GetInvDeltaTime() : 0.0f;
    // Both velocities are brought into the body's frame, so the blend below works along the body's
    // own up axis.
    const Vector3f desired = RotateVectorByQuat(Inverse(r), record.deltaPosition * inverseDelta);
    const Vector3f current = RotateVectorByQuat(Inverse(r), FromKit(m_Actor->getLinearVelocity()));
    // The weight says how much of the body's vertical speed survives: w = 0.25 with a current -4
    // and a desired 2 gives -1 + 1.5 = 0.5. Sideways motion comes wholly from the animation.
    const Vector3f local(desired.x, w * current.y + (1 - w) * desired.y, desired.z);
    // The added share cancels part of gravity: w = 0 cancels all of it, w = 0.25 leaves a quarter,
    // and w = 1 gives a zero vector that AddForce ignores.
    if (!(m_Actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY))
      if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        // The gravity share is an acceleration, whatever the body's mass.
        AddForce(manager->GetGravity() * (w - 1), 5);
    SetVelocity(RotateVectorByQuat(r, local));
    MoveRotation(record.rotation);
  }
  record.applied = 1;
}
