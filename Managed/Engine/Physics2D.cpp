// The internal calls of VeltoEngine.Physics2D, Rigidbody2D and the 2D colliders over the
// engine's 2D physics, and the managed 2D collision the engine hands to collision messages.
#include "Managed/Engine/Physics2D.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuery.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

// The hit stores no body of its own: it is reached through the collider, so a hit with no usable
// collider has no body either. This also makes a default hit fine to ask.
Rigidbody2D* RaycastHit2D::get_rigidbody() {
  return Object::ImplicitToBool(m_Collider) ? m_Collider->get_attachedRigidbody() : nullptr;
}

// Prefers the body's transform to the collider's. For a collider on a child object that belongs to
// a body on its parent, the script therefore gets the parent's transform. Null means that nothing
// was hit.
Transform* RaycastHit2D::get_transform() {
  if (Rigidbody2D* body = get_rigidbody(); Object::ImplicitToBool(body)) return body->get_transform();
  if (Object::ImplicitToBool(m_Collider)) return m_Collider->get_transform();
  return nullptr;
}

// Uses the body if it converts to true, otherwise the collider. The collider is tested only as a
// pointer, and a null one raises a null-reference exception in the script.
Component* Collision2D::Chosen() {
  Component* chosen =
      Object::ImplicitToBool(m_Rigidbody) ? static_cast<Component*>(m_Rigidbody) : static_cast<Component*>(m_Collider);
  if (!chosen) RuntimeApi::RaiseNullReferenceException();
  return chosen;
}

}  // namespace VeltoEngine

namespace {

namespace VE = VeltoEngine;

// The hit conversion copies raw bytes between the two types. Equal size is checked here; the
// fields before the collider must also stay in the same order.
static_assert(sizeof(VE::RaycastHit2D) == sizeof(RaycastHit2D), "the managed hit has the engine's layout");
// PointsOf hands a managed point array to the engine as Vector2f without copying, so the elements
// must have the same size and spacing.
static_assert(sizeof(VE::Vector2) == sizeof(Vector2f), "managed and engine points share a layout");

Vector2f ToEngine(const VE::Vector2& v) { return Vector2f(v.x, v.y); }
VE::Vector2 ToManaged(const Vector2f& v) { return VE::Vector2{v.x, v.y}; }

VE::Collider2D* WrapperOf(Collider2D* collider) { return static_cast<VE::Collider2D*>(ScriptingWrapperOf(collider)); }

/// The engine's hit as the managed value: the collider pointer becomes its wrapper.
void ToManaged(const RaycastHit2D& native, VE::RaycastHit2D& managed) {
  // Takes over all fields in front of the collider as bytes; the native collider pointer is then
  // replaced by its wrapper, as managed code cannot hold the pointer itself.
  std::memcpy(static_cast<void*>(&managed), &native, offsetof(RaycastHit2D, collider));
  managed.m_Collider = WrapperOf(native.collider);
}

// Shared by the calls that return all hits. The order of the hits is kept, and no hits give an
// array of length 0.
ManagedArrayOf<VE::RaycastHit2D>* CreateRaycastHit2DArray(const std::vector<RaycastHit2D>& hits) {
  auto* array = ManagedArrayOf<VE::RaycastHit2D>::New(int32_t(hits.size()));
  for (size_t i = 0; i < hits.size(); ++i) ToManaged(hits[i], array->Data()[i]);
  return array;
}

// Returns nothing: the script learns of a hit from the collider in the hit it passed in. On a miss
// that value is not written at all, so it must arrive in its empty state.
void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const VE::Vector2& origin, const VE::Vector2& direction,
                                                     float distance, int32_t layerMask, float minDepth, float maxDepth,
                                                     VE::RaycastHit2D& hit) {
  RaycastHit2D found;
  // Room for one result is offered, so the query returns 1 for a hit, and only then is the local
  // result converted.
  if (Physics2DQuery::Raycast(ToEngine(origin), ToEngine(direction), uint32_t(layerMask), false, &found, 1, distance,
                              minDepth, maxDepth) == 1)
    ToManaged(found, hit);
}

ManagedArrayOf<VE::RaycastHit2D>* Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(const VE::Vector2& origin,
                                                                            const VE::Vector2& direction,
                                                                            float distance, int32_t layerMask,
                                                                            float minDepth, float maxDepth) {
  // The native list lives only for this call; the managed array built from it holds wrappers and
  // copied values, so nothing in it points back here.
  std::vector<RaycastHit2D> hits;
  Physics2DQuery::RaycastAll(ToEngine(origin), ToEngine(direction), uint32_t(layerMask), false, hits, distance,
                             minDepth, maxDepth);
  return CreateRaycastHit2DArray(hits);
}

// The managed ray is taken apart into engine vectors, because the 2D query wants origin and
// direction as separate arguments.
Vector3f Origin(const VE::Ray& ray) { return Vector3f(ray.origin.x, ray.origin.y, ray.origin.z); }
Vector3f Direction(const VE::Ray& ray) { return Vector3f(ray.direction.x, ray.direction.y, ray.direction.z); }

// Sends a ray through 3D space against the 2D colliders. It has no depth range, unlike the casts
// within the plane.
ManagedArrayOf<VE::RaycastHit2D>* Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll(const VE::Ray& ray,
                                                                                       float distance,
                                                                                       int32_t layerMask) {
  std::vector<RaycastHit2D> hits;
  Physics2DQuery::GetRayIntersectionAll(Origin(ray), Direction(ray), uint32_t(layerMask), hits, distance);
  return CreateRaycastHit2DArray(hits);
}

// Writes into the caller's array and returns the number of slots used. With four slots and two
// hits it fills slots 0 and 1 and returns 2; slots 2 and 3 keep their old content.
int32_t Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc(const VE::Ray& ray,
                                                                  ManagedArrayOf<VE::RaycastHit2D>* results,
                                                                  float distance, int32_t layerMask) {
  if (!results || results->Length() == 0) return 0;
  // The query cannot write to the managed array directly, since its elements hold wrappers where
  // the engine puts native pointers. The buffer has the array's length, which caps the query.
  std::vector<RaycastHit2D> hits(size_t(results->Length()));
  const size_t count = Physics2DQuery::GetRayIntersectionNonAlloc(Origin(ray), Direction(ray), uint32_t(layerMask),
                                                                  hits.data(), hits.size(), distance);
  // Stays within both arrays because the capacity given to the query is the length they share.
  for (size_t i = 0; i < count; ++i) ToManaged(hits[i], results->Data()[i]);
  return int32_t(count);
}

VE::Collider2D* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint(const VE::Vector2& point, int32_t layerMask, float minDepth,
                                                            float maxDepth) {
  // The single result is turned into its wrapper directly; no hit value is involved, as a point
  // test has no distance or normal to report.
  return WrapperOf(Physics2DQuery::OverlapPoint(ToEngine(point), uint32_t(layerMask), minDepth, maxDepth));
}

ManagedArrayOf<VE::Collider2D*>* Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll(const VE::Vector2& point,
                                                                                int32_t layerMask, float minDepth,
                                                                                float maxDepth) {
  std::vector<Collider2D*> colliders;
  Physics2DQuery::OverlapPointAll(ToEngine(point), uint32_t(layerMask), colliders, minDepth, maxDepth);
  auto* array = ManagedArrayOf<VE::Collider2D*>::New(int32_t(colliders.size()));
  // The elements are references, so each collider is wrapped one at a time; the array cannot be
  // filled by copying the native list.
  for (size_t i = 0; i < colliders.size(); ++i) array->Data()[i] = WrapperOf(colliders[i]);
  return array;
}

void Rigidbody2D_Set_Custom_PropIsKinematic(ScriptingObjectPtr self, bool value) {
  NativeReceiver<::Rigidbody2D>(self).SetIsKinematic(value);
}

::Collider2D& Collider2DOf(ScriptingObjectPtr self) { return NativeReceiver<::Collider2D>(self); }
void Collider2D_Set_Custom_PropIsTrigger(ScriptingObjectPtr self, bool value) {
  Collider2DOf(self).SetIsTrigger(value);
}
void Collider2D_CUSTOM_INTERNAL_set_offset(ScriptingObjectPtr self, const VE::Vector2& value) {
  Collider2DOf(self).SetOffset(ToEngine(value));
}
// Returns the wrapper of the body, not the native object. RaycastHit2D::get_rigidbody asks the
// collider for this same property.
ScriptingObjectPtr Collider2D_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(Collider2DOf(self).GetAttachedRigidbody(true));
}

void BoxCollider2D_CUSTOM_INTERNAL_set_size(ScriptingObjectPtr self, const VE::Vector2& value) {
  NativeReceiver<::BoxCollider2D>(self).SetSize(ToEngine(value));
}

// Views the managed array's storage as engine points. Null and empty arrays both give a null
// pointer, and CountOf gives 0 for both, so the pointer is null exactly when the count is 0.
const Vector2f* PointsOf(ManagedArrayOf<VE::Vector2>* points) {
  // The result points into the managed array, so it is meant for the length of one call and must
  // not be stored.
  return points && points->Length() > 0 ? reinterpret_cast<const Vector2f*>(points->Data()) : nullptr;
}
size_t CountOf(ManagedArrayOf<VE::Vector2>* points) { return points ? size_t(points->Length()) : 0; }

void EdgeCollider2D_Set_Custom_PropPoints(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector2>* points) {
  ::EdgeCollider2D& collider = NativeReceiver<::EdgeCollider2D>(self);
  // The collider decides whether the points are acceptable. A refusal is logged and the setter
  // then returns normally, so the script sees no exception.
  if (!collider.SetPoints(PointsOf(points), CountOf(points)))
    ErrorString("Invalid points assigned to 2D edge collider.");
}

void PolygonCollider2D_Set_Custom_PropPoints(ScriptingObjectPtr self, ManagedArrayOf<VE::Vector2>* points) {
  // Passes the points in the same way as the edge collider: an array without elements arrives as a
  // null pointer with count 0.
  NativeReceiver<::PolygonCollider2D>(self).SetPoints(PointsOf(points), CountOf(points));
}

/// The managed collision of a queued record, seen from the side its swap flag names.
void* CreateCollision2D(const ContactPair2D& record) {
  auto* collision = RuntimeApi::New<VE::Collision2D>();
  // When no object could be made the engine gets null, and the record is not read.
  if (!collision) return nullptr;
  // The flag picks the side for everything below: the sign, the pair of colliders and the body.
  // These must all follow the same flag, or the collision would mix two points of view.
  const bool sideA = record.swap != 0;
  // With swap set, a normal of (0, 1) becomes (0, -1) and a relative velocity of (0, -3) becomes
  // (0, 3), and body and collider B are reported. With swap at 0 the values stay as recorded and
  // the A side is reported.
  const float sign = sideA ? -1.0f : 1.0f;
  Collider2D* collider = sideA ? record.colliderB : record.colliderA;
  Collider2D* other = sideA ? record.colliderA : record.colliderB;
  // Worked out once, as the record has a single normal for the whole pair; each contact point
  // below receives the same one.
  const Vector2f normal = record.normal * sign;
  collision->m_Rigidbody =
      static_cast<VE::Rigidbody2D*>(ScriptingWrapperOf(sideA ? record.rigidbodyB : record.rigidbodyA));
  collision->m_Collider = WrapperOf(collider);
  // Sized by the record's own count and not by the capacity of its point storage, so the script
  // sees just the points in use.
  auto* contacts = ManagedArrayOf<VE::ContactPoint2D>::New(record.pointCount);
  for (int32_t i = 0; i < record.pointCount; ++i) {
    VE::ContactPoint2D& out = contacts->Data()[i];
    out.m_Point = ToManaged(record.points[i]);
    out.m_Normal = ToManaged(normal);
    // Every contact repeats the collider of the collision itself, and the next field names the
    // opposite one.
    out.m_Collider = collision->m_Collider;
    out.m_OtherCollider = WrapperOf(other);
  }
  collision->m_Contacts = contacts;
  // Takes the same sign as the normal. The 3D collision differs here: it negates velocity and
  // normals for opposite sides.
  collision->m_RelativeVelocity = ToManaged(record.relativeVelocity * sign);
  // Reduces any nonzero flag to exactly 1, so the managed field holds 0 or 1.
  collision->m_Enabled = record.enabled != 0 ? 1 : 0;
  return collision;
}

// Installed when the engine assembly's classes register, before any message is sent.
[[maybe_unused]] const bool s_Collision2DFactoryInstalled = (SetManagedCollision2DFactory(&CreateCollision2D), true);

}  // namespace

// Each entry ties one managed method to its function by name. The three casts and the two point
// tests belong to the Physics2D class itself and have no receiver, while the collider and body
// entries further down take the wrapper first.
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                    Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast);
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_RaycastAll", Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll);
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll",
                    Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll);
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc",
                    Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionNonAlloc);
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_OverlapPoint", Physics2D_CUSTOM_INTERNAL_CALL_OverlapPoint);
VELTO_INTERNAL_CALL("VeltoEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
                    Physics2D_CUSTOM_INTERNAL_CALL_OverlapPointAll);
VELTO_INTERNAL_CALL("VeltoEngine.Rigidbody2D::set_isKinematic", Rigidbody2D_Set_Custom_PropIsKinematic);
VELTO_INTERNAL_CALL("VeltoEngine.Collider2D::set_isTrigger", Collider2D_Set_Custom_PropIsTrigger);
VELTO_INTERNAL_CALL("VeltoEngine.Collider2D::INTERNAL_set_offset", Collider2D_CUSTOM_INTERNAL_set_offset);
VELTO_INTERNAL_CALL("VeltoEngine.Collider2D::get_attachedRigidbody", Collider2D_Get_Custom_PropAttachedRigidbody);
VELTO_INTERNAL_CALL("VeltoEngine.BoxCollider2D::INTERNAL_set_size", BoxCollider2D_CUSTOM_INTERNAL_set_size);
// Edge and polygon colliders use the same managed property name but separate functions, since only
// the edge version reports refused points.
VELTO_INTERNAL_CALL("VeltoEngine.EdgeCollider2D::set_points", EdgeCollider2D_Set_Custom_PropPoints);
VELTO_INTERNAL_CALL("VeltoEngine.PolygonCollider2D::set_points", PolygonCollider2D_Set_Custom_PropPoints);
