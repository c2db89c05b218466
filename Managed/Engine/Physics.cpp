// The internal calls of VeltoEngine.Physics, Rigidbody, Collider, BoxCollider and MeshCollider over the
// engine's 3D physics, and the managed collision the engine hands to collision messages.
#include "Managed/Engine/Physics.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// The rigidbody wins over the collider when both are there. It is tested through the engine
// object's conversion to bool, not as a bare pointer, so a wrapper that converts to false falls
// back to the collider. The collider is returned untested and may be null.
Component* Collision::get_other() {
  return Object::ImplicitToBool(m_Rigidbody) ? static_cast<Component*>(m_Rigidbody)
                                             : static_cast<Component*>(m_Collider);
}

// Gives the accessors built on it one place to fail: with neither a usable rigidbody nor a
// collider, the script gets a null-reference exception instead of a null component.
Component* Collision::Chosen() {
  Component* chosen = get_other();
  if (!chosen) RuntimeApi::RaiseNullReferenceException();
  return chosen;
}

}  // namespace VeltoEngine

namespace {

namespace VE = VeltoEngine;

// ToManaged copies the leading bytes of the engine's hit straight into the managed one. This
// catches a change in size; the order of the fields before the collider must be kept equal by
// hand.
static_assert(sizeof(VE::RaycastHit) == sizeof(RaycastHit), "the managed hit has the engine's layout");
// The point and the normal take 12 bytes each and the two collider ids 4 each, which makes 32
// without padding.
static_assert(sizeof(VE::ContactPoint) == 32, "a managed contact point is 32 bytes");

/// The normalised direction, or false for one of length at most 0.00001.
bool NormalisedRay(const Vector3f& origin, const Vector3f& direction, Ray& ray) {
  // A direction of (0, 0, 5) has length 5 and gives the ray (0, 0, 1), so the length of the
  // caller's vector does not stretch maxDistance. The threshold also keeps the division below away
  // from zero.
  const float length = Magnitude(direction);
  // The ray is left untouched on failure, so callers must not use it after a false result.
  if (length <= 0.00001f) return false;
  ray = Ray(origin, direction / length);
  return true;
}

/// The engine's hit as the managed value: the collider pointer becomes its wrapper.
void ToManaged(const RaycastHit& native, VE::RaycastHit& managed) {
  // Copies everything that lies before the collider field in one go. The collider is left out
  // because the engine stores a native pointer there while the managed side needs a reference to a
  // wrapper.
  std::memcpy(static_cast<void*>(&managed), &native, offsetof(RaycastHit, collider));
  managed.m_Collider = static_cast<VE::Collider*>(ScriptingWrapperOf(native.collider));
}

// Makes one managed element per hit in the order given; an empty list gives an array of length 0.
ManagedArrayOf<VE::RaycastHit>* RaycastHitsToManagedArray(const std::vector<RaycastHit>& hits) {
  auto* array = ManagedArrayOf<VE::RaycastHit>::New(int32_t(hits.size()));
  for (size_t i = 0; i < hits.size(); ++i) ToManaged(hits[i], array->Data()[i]);
  return array;
}

ManagedArrayOf<VE::RaycastHit>* Physics_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector3f& origin,
                                                                        const Vector3f& direction, float maxDistance,
                                                                        int32_t layerMask, int32_t triggerMode) {
  Ray ray;
  PhysicsManager* manager = GetPhysicsManagerPtr();
  // Scripts get an empty array, not null, when there is no physics manager or the direction is too
  // short, so they can loop over the result without a test.
  if (!manager || !NormalisedRay(origin, direction, ray)) return ManagedArrayOf<VE::RaycastHit>::New(0);
  return RaycastHitsToManagedArray(manager->RaycastAll(ray, maxDistance, uint32_t(layerMask), triggerMode));
}

// Fills the caller's array instead of making one and returns how many slots were written. Only
// those slots are valid: the ones behind keep what they held before.
int32_t Physics_CUSTOM_INTERNAL_CALL_RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction,
                                                     ManagedArrayOf<VE::RaycastHit>* results, float maxDistance,
                                                     int32_t layerMask, int32_t triggerMode) {
  // A null or empty array ends the call before any query is made.
  if (!results || results->Length() == 0) return 0;
  Ray ray;
  PhysicsManager* manager = GetPhysicsManagerPtr();
  if (!manager || !NormalisedRay(origin, direction, ray)) return 0;
  // The manager's query keeps its hit list between calls, so a warm cast allocates nothing.
  const std::vector<RaycastHit>& hits = manager->RaycastAll(ray, maxDistance, uint32_t(layerMask), triggerMode);
  // The query itself knows no limit; the cut is made here. Five hits with an array of three write
  // and return 3, two hits with an array of eight return 2. Which hits are lost depends on the
  // order the manager returns them in.
  const size_t count = std::min(hits.size(), size_t(results->Length()));
  for (size_t i = 0; i < count; ++i) ToManaged(hits[i], results->Data()[i]);
  return int32_t(count);
}

// Reports a single hit through hitInfo. On a false result the collider is null, while the other
// fields keep whatever the caller passed in.
bool Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f& origin, const Vector3f& direction,
                                                   VE::RaycastHit& hitInfo, float maxDistance, int32_t layerMask,
                                                   int32_t triggerMode) {
  // Cleared before the first early return, so a miss cannot leave the collider of an earlier cast
  // behind.
  hitInfo.m_Collider = nullptr;
  Ray ray;
  PhysicsManager* manager = GetPhysicsManagerPtr();
  if (!manager || !NormalisedRay(origin, direction, ray)) return false;
  RaycastHit hit{};
  // The manager writes to a local native hit, which is converted only on success, so hitInfo never
  // sees a raw engine pointer.
  if (!manager->Raycast(ray, maxDistance, hit, uint32_t(layerMask), triggerMode)) return false;
  ToManaged(hit, hitInfo);
  return true;
}

// The yes-or-no form: no hit is built or converted, so it suits callers that need neither the
// point nor the collider.
bool Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest(const Vector3f& origin, const Vector3f& direction,
                                                       float maxDistance, int32_t layerMask, int32_t triggerMode) {
  Ray ray;
  PhysicsManager* manager = GetPhysicsManagerPtr();
  if (!manager || !NormalisedRay(origin, direction, ray)) return false;
  return manager->RaycastTest(ray, maxDistance, uint32_t(layerMask), triggerMode);
}

::Collider& ColliderOf(ScriptingObjectPtr self) { return NativeReceiver<::Collider>(self); }

bool Collider_Get_Custom_PropEnabled(ScriptingObjectPtr self) { return ColliderOf(self).GetEnabled(); }
void Collider_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value) { ColliderOf(self).SetEnabled(value); }
ScriptingObjectPtr Collider_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(ColliderOf(self).GetRigidbody());
}
void Collider_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool value) { ColliderOf(self).SetIsTrigger(value); }
// Casts against this one collider alone, so neither the physics manager nor a layer mask takes
// part. The ray is passed on as it arrives, without the NormalisedRay step of the scene-wide
// casts.
bool Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Ray& ray, VE::RaycastHit& hitInfo,
                                                    float maxDistance) {
  ::Collider& collider = ColliderOf(self);
  hitInfo.m_Collider = nullptr;
  RaycastHit hit{};
  if (!collider.Raycast(ray, hit, maxDistance)) return false;
  std::memcpy(static_cast<void*>(&hitInfo), &hit, offsetof(RaycastHit, collider));
  // The collider that was hit can only be the receiver, so its wrapper is already at hand and
  // needs no lookup. That is why ToManaged is not used here.
  hitInfo.m_Collider = static_cast<VE::Collider*>(self);
  return true;
}

::Rigidbody& BodyOf(ScriptingObjectPtr self) { return NativeReceiver<::Rigidbody>(self); }
// The setters below share one pattern: BodyOf resolves the wrapper to its native body and the
// value goes to the engine's setter unchanged, so any checking of values is up to the engine
// class.
void Rigidbody_Set_Custom_PropUseGravity(ScriptingObjectPtr self, bool value) { BodyOf(self).SetUseGravity(value); }
void Rigidbody_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, bool value) { BodyOf(self).SetIsKinematic(value); }
void Rigidbody_CUSTOM_INTERNAL_set_centerOfMass(ScriptingObjectPtr self, const Vector3f& value) {
  BodyOf(self).SetCenterOfMass(value);
}
void Rigidbody_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value) {
  BodyOf(self).SetPosition(value);
}

::BoxCollider& BoxOf(ScriptingObjectPtr self) { return NativeReceiver<::BoxCollider>(self); }
// Vectors travel through a reference argument in both directions: the getters write their result
// into the caller's variable instead of returning it.
void BoxCollider_CUSTOM_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f& value) {
  value = BoxOf(self).GetCenter();
}
void BoxCollider_CUSTOM_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f& value) {
  BoxOf(self).SetCenter(value);
}
void BoxCollider_CUSTOM_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f& value) { value = BoxOf(self).GetSize(); }
void BoxCollider_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f& value) {
  BoxOf(self).SetSize(value);
}

::MeshCollider& MeshColliderOf(ScriptingObjectPtr self) { return NativeReceiver<::MeshCollider>(self); }
void MeshCollider_Set_Custom_PropSharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh) {
  ::MeshCollider& collider = MeshColliderOf(self);
  // Unlike the receiver, the mesh may be missing, hence the optional lookup.
  Object* native = OptionalNativeObject(mesh);
  // The collider is given the mesh's instance id, not its pointer. Assigning null from script
  // therefore passes id 0.
  collider.SetSharedMesh(native ? native->GetInstanceID() : 0);
}
void MeshCollider_Set_Custom_PropConvex(ScriptingObjectPtr self, bool value) { MeshColliderOf(self).SetConvex(value); }

int32_t CharacterController_CUSTOM_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f& motion) {
  // The result of the move goes back to the script unchanged.
  return NativeReceiver<::CharacterController>(self).Move(motion);
}

/// The managed hit of one controller move's record.
void* CreateManagedControllerHit(const ControllerHitMessage& message) {
  auto* hit = RuntimeApi::New<VE::ControllerColliderHit>();
  // A failed allocation is returned as null. A message without a record still gives a hit object,
  // with its fields as the allocation left them.
  if (!hit || !message.record) return hit;
  const ControllerHitRecord& record = *message.record;
  // The controller comes from the message, the collider and the geometry from the record of the
  // single contact.
  hit->m_Controller = static_cast<VE::CharacterController*>(ScriptingWrapperOf(message.controller));
  hit->m_Collider = static_cast<VE::Collider*>(ScriptingWrapperOf(record.collider));
  hit->m_Point = VE::Vector3{record.point.x, record.point.y, record.point.z};
  hit->m_Normal = VE::Vector3{record.normal.x, record.normal.y, record.normal.z};
  hit->m_MoveDirection = VE::Vector3{record.moveDirection.x, record.moveDirection.y, record.moveDirection.z};
  hit->m_MoveLength = record.moveLength;
  // Set here and not taken from the record, so each hit is handed out with this field at zero.
  hit->m_Push = 0;
  return hit;
}
// The comma expression exists for its side effect: initialising this constant hands the function
// to the engine. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool s_ControllerHitFactoryInstalled =
    (SetManagedControllerHitFactory(&CreateManagedControllerHit), true);

/// The managed collision of a record, seen from the side it is delivered to.
void* CreateManagedCollision(void* data) {
  // The factory interface passes an untyped pointer, so the engine must call this with a
  // CollisionRecord and nothing else.
  const auto& record = *static_cast<const CollisionRecord*>(data);
  auto* collision = RuntimeApi::New<VE::Collision>();
  if (!collision) return nullptr;
  // One record serves both objects of a collision. With flipped at 0 the receiver is side 0 and
  // the other party is body1 and collider1; otherwise the roles are exchanged.
  const bool side0 = record.flipped == 0;
  // The impulse is copied with the same sign for both sides, unlike the velocity and the normals.
  collision->m_Impulse = VE::Vector3{record.impulse.x, record.impulse.y, record.impulse.z};
  // Negated for side 0: a recorded (1, 0, 0) is delivered as (-1, 0, 0) when flipped is 0 and as
  // (1, 0, 0) when it is set.
  const Vector3f velocity = side0 ? -record.relativeVelocity : record.relativeVelocity;
  collision->m_RelativeVelocity = VE::Vector3{velocity.x, velocity.y, velocity.z};
  // These fields name the other party, not the receiver, and they are what get_other chooses
  // between.
  collision->m_Rigidbody = static_cast<VE::Rigidbody*>(ScriptingWrapperOf(side0 ? record.body1 : record.body0));
  collision->m_Collider = static_cast<VE::Collider*>(ScriptingWrapperOf(side0 ? record.collider1 : record.collider0));
  auto* contacts = ManagedArrayOf<VE::ContactPoint>::New(int32_t(record.points.size()));
  for (size_t i = 0; i < record.points.size(); ++i) {
    const ContactPointRecord& point = record.points[i];
    VE::ContactPoint& out = contacts->Data()[i];
    // The sign rule is the reverse of the velocity's: side 0 gets the recorded normal and the
    // flipped side gets it negated. Keep the two apart when editing.
    const Vector3f normal = side0 ? point.normal : -point.normal;
    // Read for each point and not once for the record, so every contact names the colliders stored
    // with that point.
    const ::Collider* self = side0 ? point.collider0 : point.collider1;
    const ::Collider* other = side0 ? point.collider1 : point.collider0;
    out.m_Point = VE::Vector3{point.point.x, point.point.y, point.point.z};
    out.m_Normal = VE::Vector3{normal.x, normal.y, normal.z};
    // Contacts hold instance ids and not wrappers, which keeps the element free of references; 0
    // marks a missing collider.
    out.m_ThisColliderInstanceID = self ? self->GetInstanceID() : 0;
    out.m_OtherColliderInstanceID = other ? other->GetInstanceID() : 0;
  }
  collision->m_Contacts = contacts;
  return collision;
}

// Installed when the engine assembly's classes register, before any message is sent.
[[maybe_unused]] const bool s_CollisionFactoryInstalled = (SetManagedCollisionFactory(&CreateManagedCollision), true);

}  // namespace

// Binds the functions above to their managed names. A renamed or re-ordered parameter on one side
// has to be matched on the other, since the link is made through this text alone.
VELTO_INTERNAL_CALL("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll", Physics_CUSTOM_INTERNAL_CALL_RaycastAll);
VELTO_INTERNAL_CALL("VeltoEngine.Physics::INTERNAL_CALL_RaycastNonAlloc", Physics_CUSTOM_INTERNAL_CALL_RaycastNonAlloc);
VELTO_INTERNAL_CALL("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                    Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast);
VELTO_INTERNAL_CALL("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
                    Physics_CUSTOM_INTERNAL_CALL_Internal_RaycastTest);
VELTO_INTERNAL_CALL("VeltoEngine.Rigidbody::set_useGravity", Rigidbody_Set_Custom_PropUseGravity);
VELTO_INTERNAL_CALL("VeltoEngine.Rigidbody::set_isKinematic", Rigidbody_Set_Custom_PropIsKinematic);
VELTO_INTERNAL_CALL("VeltoEngine.Rigidbody::INTERNAL_set_centerOfMass", Rigidbody_CUSTOM_INTERNAL_set_centerOfMass);
VELTO_INTERNAL_CALL("VeltoEngine.Rigidbody::INTERNAL_set_position", Rigidbody_CUSTOM_INTERNAL_set_position);
VELTO_INTERNAL_CALL("VeltoEngine.Collider::get_enabled", Collider_Get_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Collider::set_enabled", Collider_Set_Custom_PropEnabled);
VELTO_INTERNAL_CALL("VeltoEngine.Collider::get_attachedRigidbody", Collider_Get_Custom_PropAttachedRigidbody);
VELTO_INTERNAL_CALL("VeltoEngine.Collider::set_isTrigger", Collider_Set_Custom_PropIsTrigger);
// Has the same short method name as the scene-wide cast; the class part of the text keeps the two
// apart.
VELTO_INTERNAL_CALL("VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast",
                    Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast);
VELTO_INTERNAL_CALL("VeltoEngine.BoxCollider::INTERNAL_get_center", BoxCollider_CUSTOM_INTERNAL_get_center);
VELTO_INTERNAL_CALL("VeltoEngine.BoxCollider::INTERNAL_set_center", BoxCollider_CUSTOM_INTERNAL_set_center);
VELTO_INTERNAL_CALL("VeltoEngine.BoxCollider::INTERNAL_get_size", BoxCollider_CUSTOM_INTERNAL_get_size);
VELTO_INTERNAL_CALL("VeltoEngine.BoxCollider::INTERNAL_set_size", BoxCollider_CUSTOM_INTERNAL_set_size);
VELTO_INTERNAL_CALL("VeltoEngine.CharacterController::INTERNAL_CALL_Move",
                    CharacterController_CUSTOM_INTERNAL_CALL_Move);
VELTO_INTERNAL_CALL("VeltoEngine.MeshCollider::set_sharedMesh", MeshCollider_Set_Custom_PropSharedMesh);
VELTO_INTERNAL_CALL("VeltoEngine.MeshCollider::set_convex", MeshCollider_Set_Custom_PropConvex);
