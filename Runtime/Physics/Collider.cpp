/*
 * Ties a component to one physics shape and keeps that shape in step with the component's state.
 * Loading, enabling and recreate requests lead to the virtual Create; CreateActorAndShape then
 * takes the geometry, finds a body or makes a static actor, and lets CreateShape set the filter
 * words and flags. The actor's user data holds the Rigidbody, or null for a static actor, and
 * Cleanup, GetRigidbody and the pose code branch on it. While m_Shape is null, SetMaterial and
 * SetIsTrigger just store their value for the next shape. Ignored pairs live apart from the shape,
 * in mirrored sorted lists with one shared count.
 */
#include "Runtime/Physics/Collider.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfers.h"

using namespace physx;

namespace {

void HandleLayersChanged(Object* receiver, int32_t, MessageData&) {
  static_cast<Collider*>(receiver)->OnLayersChanged();
}
void HandleForceRecreate(Object* receiver, int32_t, MessageData&) {
  static_cast<Collider*>(receiver)->OnForceRecreate();
}
// The message carries the change mask as an int; the cast back to unsigned keeps its top bit
// usable as a flag.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data) {
  static_cast<Collider*>(receiver)->TransformChanged(uint32_t(data.data.intValue));
}

PxTransform PoseOf(const Vector3f& position, const Quaternionf& rotation) {
  return PxTransform(PxVec3(position.x, position.y, position.z),
                     PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

// Keeps the rotation and position of the matrix. A PxTransform has no room for scale, so scale has
// to reach the shape through its geometry instead.
PxTransform PoseOfMatrix(const Matrix4x4f& m) {
  Quaternionf q;
  MatrixToQuaternion(m, q);
  return PoseOf(m.GetPosition(), q);
}

}  // namespace

// Bit 1 is tested first and wins over bit 2: an interest of 3 gives 0x21C00, 2 gives 0x21400 and 4
// gives 0. All results leave the low eight bits clear, because the layer is stored there in the
// same word.
uint32_t ContactReportBitsOfInterest(uint32_t interest) {
  if (interest & 1) return 0x21C00;
  if (interest & 2) return 0x21400;
  return 0;
}

// The default offset is read once, at construction, and CreateShape applies it to each new shape.
// Without a manager it is 0.
Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {
  m_ContactOffset = PhysicsManager::HasManager() ? GetPhysicsManager().GetDefaultContactOffset() : 0.0f;
}

namespace {
// Collider pairs that ignore each other, over all colliders: while there are none, the filter
// shader skips the colliders' lists. Changed on the main thread (and by a collider's
// destructor, wherever it runs); read by the step's workers.
std::atomic<size_t> s_IgnoredPairs{0};
}  // namespace

Collider::~Collider() { ForgetIgnoredPairs(); }

// Relaxed order is enough for a bare test of the count. It does not publish the contents of the
// lists to another thread.
bool Collider::AnyIgnoredPairs() { return s_IgnoredPairs.load(std::memory_order_relaxed) != 0; }

void Collider::ForgetIgnoredPairs() {
  // Taken out first: a collider may ignore itself, and its own list must not change under the
  // loop.
  std::vector<Collider*> list;
  list.swap(m_IgnoreList);
  // The lists mirror each other, so this one names every pair the collider is in, and each pair
  // was counted once. Its size is therefore the amount to subtract, a pair with itself included.
  s_IgnoredPairs -= list.size();
  for (Collider* other : list) {
    if (other == this) continue;
    // The other list is sorted by address, so the entry for this collider is found by binary
    // search; erasing it leaves the order intact.
    auto it = std::lower_bound(other->m_IgnoreList.begin(), other->m_IgnoreList.end(), this);
    if (it != other->m_IgnoreList.end() && *it == this) other->m_IgnoreList.erase(it);
  }
}

void Collider::InitializeClass() {
  RegisterMessageCallback(kColliderClassID, kOnLayersChanged, &HandleLayersChanged, kMessageParameterNone);
  RegisterMessageCallback(kColliderClassID, kForceRecreateCollider, &HandleForceRecreate, kMessageParameterNone);
  RegisterMessageCallback(kColliderClassID, kOnTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

template <class TransferFunction>
void Collider::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.Transfer(m_Material, "m_Material", 2048);
  transfer.Transfer(m_IsTrigger, "m_IsTrigger", 2048);
  transfer.Transfer(m_Enabled, "m_Enabled", 257);
  transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER(Collider)
VELTO_IMPLEMENT_TRANSFER_SLOTS(Collider)

bool Collider::IsActiveAndEnabled() const { return m_GameObject && m_GameObject->IsActive() && m_Enabled; }

// --- life cycle ----------------------------------------------------------------------------------

void Collider::OnLoadComplete(int32_t mode) {
  // A collider that is not active and enabled ends up without a shape. Otherwise an existing shape
  // is kept and given the loaded material and trigger setting, a missing one is created, and the
  // body, if there is one, works out its mass again.
  Super::OnLoadComplete(mode);
  if (!IsActiveAndEnabled()) {
    Cleanup();
    return;
  }
  if (m_Shape) {
    SetMaterial(m_Material.GetInstanceID());
    SetIsTrigger(m_IsTrigger != 0);
  }
  CreateIfActive();
  UpdateBodyMass();
}

// Other colliders hold plain pointers to this one in their ignore lists, so the pairs are dropped
// here along with the shape. SetEnabled, by contrast, leaves the ignore lists alone.
void Collider::Deactivate(int32_t mode) {
  if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->ForgetTriggerPairsOfCollider(*this);
  Cleanup();
  ForgetIgnoredPairs();
  Super::Deactivate(mode);
}

void Collider::Cleanup() {
  if (!m_Shape) return;
  // After the physics class cleanup the scene took every actor and shape with it.
  if (!PhysicsManager::GetScene()) {
    m_Shape = nullptr;
    return;
  }
  // User data marks an actor owned by a Rigidbody: it may carry other colliders' shapes, so just
  // this shape is detached. An actor without user data was made for this collider alone and is
  // released whole.
  PxRigidActor* actor = m_Shape->getActor();
  if (actor && actor->userData) {
    actor->detachShape(*m_Shape);
  } else if (actor) {
    actor->release();  // the static actor takes its shape with it
  }
  m_Shape = nullptr;
}

// Does nothing without a shape, so a disabled or inactive collider is not brought to life by it.
// OnForceRecreate differs: it calls Create for any active and enabled collider, whether or not it
// has a shape.
void Collider::Recreate() {
  if (!m_Shape) return;
  Cleanup();
  Create(nullptr);
}

void Collider::CreateIfActive() {
  if (!m_Shape && IsActiveAndEnabled()) Create(nullptr);
}

// The given body is passed down to FindAttachedRigidbody, which skips it, so the shape lands on
// the next active body further up or on a static actor.
void Collider::RecreateIgnoringBody(Component* body) {
  if (IsActiveAndEnabled()) Create(body);
}

void Collider::OnForceRecreate() {
  if (IsActiveAndEnabled()) Create(nullptr);
}

// --- actor and shape -----------------------------------------------------------------------------

Rigidbody* Collider::GetRigidbody() const {
  // The answer comes from where the shape sits now, not from the hierarchy. After a change of
  // parent it can differ from FindAttachedRigidbody until the shape is recreated, and
  // TransformChanged relies on that difference.
  if (!m_Shape || !m_Shape->getActor()) return nullptr;
  return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// The collider's own game object is tried first, then each ancestor upwards, and the first match
// wins. An ignored body or one on an inactive object does not end the search; the walk goes on to
// the next parent.
Rigidbody* Collider::FindAttachedRigidbody(Component* ignoreBody) const {
  if (!m_GameObject) return nullptr;
  if (Component* body = m_GameObject->QueryComponentExactClass(kRigidbodyClassID);
      body && body != ignoreBody && m_GameObject->IsActive())
    return static_cast<Rigidbody*>(body);
  for (Transform* t = GetTransform() ? GetTransform()->GetParent() : nullptr; t; t = t->GetParent()) {
    GameObject* owner = t->GetGameObjectPtr();
    if (!owner) continue;
    Component* body = owner->QueryComponentExactClass(kRigidbodyClassID);
    if (body && body != ignoreBody && owner->IsActive()) return static_cast<Rigidbody*>(body);
  }
  return nullptr;
}

bool Collider::CalculateLocalPose(const Transform& bodyTransform, Matrix4x4f& out) const {
  // Body scale is left out because the kit pose cannot carry it, so offsets stay in world units.
  // With no rotation, a body at x = 1 and a collider at x = 3 give a local x of 2.
  out = bodyTransform.GetWorldToLocalNoScale() * GetWorldPoseMatrix();
  bool finite = std::isfinite(out.Get(3, 3));
  // Checks the three rows that hold rotation and translation. On failure the matrix is still
  // written to the output, so callers must test the result before they use it; those here then
  // leave the shape's pose as it was.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) finite = finite && std::isfinite(out.Get(row, column));
  if (finite) return true;
  ErrorString(std::string("Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                          "Collider. ") +
              DescribeHierarchyPath(m_GameObject).c_str());
  return false;
}

void Collider::SetLocalPose(const Matrix4x4f& local) {
  if (!m_Shape) return;
  m_Shape->setLocalPose(PoseOfMatrix(local));
  PxRigidActor* actor = m_Shape->getActor();
  // Waking is valid just for a dynamic actor that is in a scene and not kinematic; PhysX reports
  // an error for others. A sleeping body has to wake, or it would not react to its moved shape.
  if (actor && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->getScene()) {
    auto* dynamic = static_cast<PxRigidDynamic*>(actor);
    if (!(dynamic->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC)) dynamic->wakeUp();
  }
}

void Collider::UpdateBodyLocalPose() {
  Rigidbody* body = GetRigidbody();
  Matrix4x4f local;
  if (body && body->GetTransform() && CalculateLocalPose(*body->GetTransform(), local)) SetLocalPose(local);
}

void Collider::UpdateBodyMass() {
  if (Rigidbody* body = GetRigidbody()) body->UpdateMassProperties();
}

// The caller must have cleared any earlier shape, since m_Shape is overwritten. With no physics,
// scene or game object nothing is created and m_Shape stays as it was.
void Collider::CreateActorAndShape(const PxGeometry& geometry, Component* ignoreBody) {
  PxPhysics* physics = PhysicsManager::GetPhysics();
  PxScene* scene = PhysicsManager::GetScene();
  if (!physics || !scene || !m_GameObject) return;
  if (Rigidbody* body = FindAttachedRigidbody(ignoreBody)) {
    // The collider may be set up before its body, so the body's actor is made on demand.
    if (!body->GetActor()) body->CreateActor(body->GetGameObjectPtr() && body->GetGameObjectPtr()->IsActive());
    PxRigidDynamic* actor = body->GetActor();
    if (!actor) {
      ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
                        GetInstanceID());
      return;
    }
    const int32_t mode = body->GetCollisionDetectionMode();
    actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode == 1 || mode == 2);
    CreateShape(geometry, *actor, mode, !body->GetDetectCollisions());
    if (!m_Shape) return;
    Matrix4x4f local;
    if (body->GetTransform() && CalculateLocalPose(*body->GetTransform(), local))
      m_Shape->setLocalPose(PoseOfMatrix(local));
    // A new simulating shape changes how the mass is spread. Triggers, kinematic bodies and bodies
    // with inertia set by hand are left out.
    if (body->GetAutomaticInertia() && (m_Shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) &&
        !body->GetIsKinematic())
      body->UpdateMassProperties();
    return;
  }
  PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
  if (!actor) {
    ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?",
                      GetInstanceID());
    return;
  }
  // Null user data is what marks the actor as static for Cleanup, GetRigidbody and
  // FollowTransformChange.
  actor->userData = nullptr;
  CreateShape(geometry, *actor, 0, false);
  // The real pose is set before the actor joins the scene, so the scene first sees it in the right
  // place.
  UpdateStaticPose();
  scene->addActor(*actor);
  // CreateShape has already stored the report bits; this call also registers stay pairs when the
  // interest has bit 512.
  OnMessageInterestChanged(m_GameObject->GetMessageInterest());
}

uint8_t Collider::ComputeShapeFlags(uint8_t flags, PxGeometryType::Enum geometry, const PxRigidActor& actor) const {
  const uint8_t queryAndSimulation = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
  if (m_IsTrigger) {
    // PhysX does not allow a shape to be both simulated and a trigger, so the simulation flag is
    // cleared before the trigger flag is set. Triggers stay visible to scene queries.
    flags &= uint8_t(~(queryAndSimulation | PxShapeFlag::eTRIGGER_SHAPE));
    return uint8_t(flags | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
  }
  const bool meshLike = geometry == PxGeometryType::eTRIANGLEMESH || geometry == PxGeometryType::eHEIGHTFIELD;
  const bool dynamic = actor.getType() == PxActorType::eRIGID_DYNAMIC;
  const bool kinematic =
      dynamic && (static_cast<const PxRigidDynamic&>(actor).getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
  // PhysX does not simulate triangle meshes or height fields on a dynamic actor unless it is
  // kinematic. Such a shape loses its simulation flag but can still be found by queries.
  if (dynamic && meshLike && !kinematic)
    flags &= uint8_t(~PxShapeFlag::eSIMULATION_SHAPE);
  else
    flags |= PxShapeFlag::eSIMULATION_SHAPE;
  flags |= PxShapeFlag::eSCENE_QUERY_SHAPE;
  return uint8_t(flags & ~PxShapeFlag::eTRIGGER_SHAPE);
}

void Collider::CreateShape(const PxGeometry& geometry, PxRigidActor& actor, int32_t detectionMode,
                           bool collisionsDisabled) {
  PxMaterial* material = PhysicsManager::GetDefaultKitMaterial();
  if (!material) return;
  m_Shape =
      actor.createShape(geometry, *material,
                        PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
  if (!m_Shape) return;
  m_Shape->userData = this;
  const uint8_t flags = ComputeShapeFlags(m_Shape->getFlags(), geometry.getType(), actor);
  const bool dynamic = actor.getType() == PxActorType::eRIGID_DYNAMIC;
  // The pointer is split into two 32-bit halves to fit the filter words. An address of
  // 0x0000000712345678 is stored as 0x12345678 in word 1 and 0x7 in word 3.
  const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(this));
  const uint32_t addressHigh = uint32_t(uint64_t(reinterpret_cast<uintptr_t>(this)) >> 32);
  uint32_t interest = m_GameObject->GetMessageInterest();
  // On a body, contact messages may be wanted by the body's object as well as the collider's, so
  // both interests are merged before the report bits are chosen.
  if (dynamic && actor.userData)
    if (GameObject* bodyObject = static_cast<Rigidbody*>(actor.userData)->GetGameObjectPtr())
      interest |= bodyObject->GetMessageInterest();
  const uint32_t word0 = (m_GameObject->GetLayer() & 0xFF) | ContactReportBitsOfInterest(interest);
  // Mode 1 gives 4 and mode 2 gives 12, which includes the 4. A dynamic actor adds 2, a static one
  // 1, and disabled collisions add 16: a body in mode 2 with collisions disabled gets 12 + 2 + 16
  // = 30.
  uint32_t word2 = detectionMode == 1 ? 4u : detectionMode == 2 ? 12u : 0u;
  word2 |= dynamic ? 2u : 1u;
  if (collisionsDisabled) word2 |= 16u;
  m_Shape->setSimulationFilterData(PxFilterData(word0, address, word2, addressHigh));
  m_Shape->setQueryFilterData(PxFilterData(word0, address, 0, addressHigh));
  m_Shape->setFlags(flags);
  m_Shape->setRestOffset(0);
  m_Shape->setContactOffset(m_ContactOffset);
  SetCollisionsDisabled(collisionsDisabled);
}

Matrix4x4f Collider::GetWorldPoseMatrix() const {
  Matrix4x4f m;
  m.SetIdentity();
  if (Transform* t = GetTransform()) {
    Vector3f position;
    Quaternionf rotation;
    t->GetPositionAndRotation(position, rotation);
    m.SetTranslationRotation(position, rotation);
  }
  return m;
}

void Collider::UpdateStaticPose() {
  if (!m_Shape) return;
  if (PxRigidActor* actor = m_Shape->getActor()) actor->setGlobalPose(PoseOfMatrix(GetWorldPoseMatrix()), true);
}

// --- settings ------------------------------------------------------------------------------------

void Collider::SetMaterial(int32_t materialInstanceID) {
  m_Material.SetInstanceID(materialInstanceID);
  if (!m_Shape) return;
  // Physic materials are not in this build: every shape takes the kit's default material.
  PxMaterial* material = PhysicsManager::GetDefaultKitMaterial();
  if (material) m_Shape->setMaterials(&material, 1);
}

void Collider::SetIsTrigger(bool trigger) {
  m_IsTrigger = trigger ? 1 : 0;
  if (!m_Shape) return;
  // The flags are computed from the current ones so that unrelated bits, such as visualization,
  // survive. The change can add or remove the shape from simulation, hence the mass update that
  // follows.
  m_Shape->setFlags(ComputeShapeFlags(m_Shape->getFlags(), m_Shape->getGeometryType(), *m_Shape->getActor()));
  UpdateBodyMass();
}

void Collider::SetEnabled(bool enabled) {
  if ((m_Enabled != 0) == enabled) return;
  // The field must change before CreateIfActive runs, because that tests it: after disabling,
  // Cleanup removes the shape and no new one is made.
  m_Enabled = enabled ? 1 : 0;
  if (!enabled)
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->ForgetTriggerPairsOfCollider(*this);
  Cleanup();
  CreateIfActive();
}

void Collider::OnLayersChanged() {
  if (!m_Shape || !m_GameObject) return;
  PxFilterData simulation = m_Shape->getSimulationFilterData();
  PxFilterData query = m_Shape->getQueryFilterData();
  // Just the low eight bits change, so the report bits survive: 0x21405 moved to layer 8 becomes
  // 0x21408.
  const uint32_t word0 = (simulation.word0 & ~0xFFu) | (m_GameObject->GetLayer() & 0xFF);
  const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(this));
  const uint32_t addressHigh = uint32_t(uint64_t(reinterpret_cast<uintptr_t>(this)) >> 32);
  simulation.word0 = query.word0 = word0;
  simulation.word1 = query.word1 = address;
  simulation.word3 = query.word3 = addressHigh;
  m_Shape->setSimulationFilterData(simulation);
  m_Shape->setQueryFilterData(query);
}

void Collider::OnMessageInterestChanged(uint32_t mask) {
  Super::OnMessageInterestChanged(mask);
  // Shapes on a body are skipped: their report bits were merged with the body's interest in
  // CreateShape, and this mask alone would overwrite that.
  if (!m_Shape || (m_Shape->getActor() && m_Shape->getActor()->userData)) return;
  if (mask & 512)
    if (PhysicsManager* manager = GetPhysicsManagerPtr()) manager->AddStayPairsOfCollider(*this);
  PxFilterData simulation = m_Shape->getSimulationFilterData();
  simulation.word0 = ContactReportBitsOfInterest(mask) | (simulation.word0 & 0xFF);
  m_Shape->setSimulationFilterData(simulation);
}

void Collider::SetCollisionsDisabled(bool disabled) {
  if (!m_Shape) return;
  PxFilterData simulation = m_Shape->getSimulationFilterData();
  simulation.word2 = disabled ? (simulation.word2 | 16u) : (simulation.word2 & ~16u);
  m_Shape->setSimulationFilterData(simulation);
}

void Collider::TransformChanged(uint32_t mask) {
  if ((mask & kTransformParentChanged) && m_Shape) {
    // A move to another parent under the same body keeps the shape. A new one is needed just when
    // the nearest active body has changed, including from or to none.
    if (GetRigidbody() != FindAttachedRigidbody(nullptr)) Recreate();
  }
}

void Collider::IgnoreCollision(Collider& other, bool ignore) {
  const auto edit = [ignore](std::vector<Collider*>& list, Collider* entry) {
    auto it = std::lower_bound(list.begin(), list.end(), entry);
    const bool present = it != list.end() && *it == entry;
    if (ignore && !present) list.insert(it, entry);
    if (!ignore && present) list.erase(it);
  };
  // Read before the edits, so that the shared count moves just on a real change and repeating a
  // call has no effect. For a collider ignoring itself the second edit finds the entry already
  // there, giving one entry and a count of one.
  const bool was = IsIgnoring(other);
  edit(m_IgnoreList, &other);
  edit(other.m_IgnoreList, this);
  if (ignore && !was) ++s_IgnoredPairs;
  if (!ignore && was) --s_IgnoredPairs;
}

bool Collider::IsIgnoring(const Collider& other) const {
  // Binary search depends on the address order that IgnoreCollision keeps when it inserts.
  return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), const_cast<Collider*>(&other));
}

AABB Collider::GetBounds() const {
  if (!m_Shape) {
    const Vector3f position = GetTransform() ? GetTransform()->GetPosition() : Vector3f(0, 0, 0);
    return AABB(position, Vector3f(0, 0, 0));
  }
  // The shape's local pose is relative to its actor, so the two are combined to get the world
  // pose.
  const PxTransform pose = m_Shape->getActor()->getGlobalPose().transform(m_Shape->getLocalPose());
  PxBoxGeometry box;
  PxTriangleMeshGeometry triangles;
  PxConvexMeshGeometry convex;
  PxBounds3 bounds;
  if (m_Shape->getBoxGeometry(box))
    bounds = PxGeometryQuery::getWorldBounds(box, pose, 1.0f);
  else if (m_Shape->getTriangleMeshGeometry(triangles))
    bounds = PxGeometryQuery::getWorldBounds(triangles, pose, 1.0f);
  else if (m_Shape->getConvexMeshGeometry(convex))
    bounds = PxGeometryQuery::getWorldBounds(convex, pose, 1.0f);
  else
    bounds.minimum = bounds.maximum = pose.p;
  const Vector3f lo(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
  const Vector3f hi(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
  // Corners become centre and half size: x from 2 to 6 gives centre 4 and extent 2.
  return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

// --- queries -------------------------------------------------------------------------------------

void FillRaycastHit(const PxRaycastHit& kitHit, RaycastHit& hit) {
  hit.point = Vector3f(kitHit.position.x, kitHit.position.y, kitHit.position.z);
  hit.normal = Vector3f(kitHit.normal.x, kitHit.normal.y, kitHit.normal.z);
  hit.collider = kitHit.shape ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
  hit.distance = kitHit.distance;
  hit.faceIndex = -1;
  PxTriangleMeshGeometry mesh;
  // Cooking may reorder triangles, so the kit's index is mapped back to the source mesh through
  // the remap table. The range test keeps an invalid face index from reading past the table; the
  // result then stays -1.
  if (kitHit.shape && kitHit.shape->getTriangleMeshGeometry(mesh) && mesh.triangleMesh &&
      kitHit.faceIndex < mesh.triangleMesh->getNbTriangles())
    hit.faceIndex = int32_t(mesh.triangleMesh->getTrianglesRemap()[kitHit.faceIndex]);
  hit.barycentric = Vector2f(kitHit.u, kitHit.v);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  if (!m_Shape) return false;
  const PxTransform pose = m_Shape->getActor()->getGlobalPose().transform(m_Shape->getLocalPose());
  // An infinite distance is replaced by the largest finite float, as the kit expects a finite
  // length.
  const float distance = std::isinf(maxDistance) ? 3.4028235e38f : maxDistance;
  const PxVec3 origin(ray.origin.x, ray.origin.y, ray.origin.z);
  const PxVec3 direction(ray.direction.x, ray.direction.y, ray.direction.z);
  PxRaycastHit kitHit;
  PxBoxGeometry box;
  PxTriangleMeshGeometry triangles;
  PxConvexMeshGeometry convex;
  uint32_t count = 0;
  const uint16_t flags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eUV;
  if (m_Shape->getBoxGeometry(box))
    count = PxGeometryQuery::raycast(origin, direction, box, pose, distance, flags, 1, &kitHit);
  else if (m_Shape->getTriangleMeshGeometry(triangles))
    count = PxGeometryQuery::raycast(origin, direction, triangles, pose, distance, flags, 1, &kitHit);
  else if (m_Shape->getConvexMeshGeometry(convex))
    count = PxGeometryQuery::raycast(origin, direction, convex, pose, distance, flags, 1, &kitHit);
  // A ray that starts inside a solid shape is reported at distance 0 and counts as a miss here, as
  // does a NaN distance. On a miss the caller's hit record is left untouched.
  if (count == 0 || !(kitHit.distance > 0)) return false;
  // The geometry query works without a shape object, so the shape is filled in by hand;
  // FillRaycastHit needs it to find the triangle remap.
  kitHit.shape = m_Shape;
  FillRaycastHit(kitHit, hit);
  hit.collider = const_cast<Collider*>(this);
  return true;
}

void Collider::FollowTransformChange(uint32_t mask) {
  if (!m_Shape) return;
  if (mask & kTransformScaleChanged) ScaleChanged();
  PxRigidActor* actor = m_Shape->getActor();
  if (!actor || !actor->userData) {
    UpdateStaticPose();
    return;
  }
  UpdateBodyLocalPose();
  const Rigidbody* body = GetRigidbody();
  // A collider on a child object can shift relative to the body, which moves the centre of mass.
  // One on the body's own object moves along with it, so its mass is recomputed just for a scale
  // change or when the mask's top bit is set.
  if ((mask & (kTransformScaleChanged | 0x80000000u)) || (body && body->GetGameObjectPtr() != GetGameObjectPtr()))
    UpdateBodyMass();
}
