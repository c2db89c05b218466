// The raycasters' registration and the 3D and 2D physics raycasters.
#include "Managed/UI/EventSystems/EventSystems.h"

#include "Managed/Engine/Camera.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Physics.h"
#include "Managed/Engine/Physics2D.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/Transform.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine::EventSystems {

// Keeps raycasters registered while they are enabled, and turns a pointer position into physics
// hits. Both RaycastBody methods start with PointerRay, which takes the camera from
// get_eventCamera and gives back a ray and its length; get_finalEventMask then limits the layers
// that are queried. Hits are appended to a list the caller passes in, which may already hold other
// results. The 3D version sorts its hits by distance first, while the 2D version keeps the query's
// order and adds sorting data from a renderer.
void UIRaycasterBase::OnEnableBody() {
  UIComponentBase::OnEnableBody();
  UIRaycasterRegistry::AddRaycaster(this);
}

void UIRaycasterBase::OnDisableBody() {
  // Leaves the registry before the base class is disabled, the reverse of the enable order.
  UIRaycasterRegistry::RemoveRaycaster(this);
  UIComponentBase::OnDisableBody();
}

ManagedString* UIRaycasterBase::ToStringBody() {
  return ManagedStrings::FormatValues("Name: {0}\neventCamera: {1}\nsortOrderPriority: {2}\nrenderOrderPriority: {3}",
                                      static_cast<ManagedObject*>(get_gameObject()),
                                      static_cast<ManagedObject*>(get_eventCamera()), get_sortOrderPriority(),
                                      get_renderOrderPriority());
}

VeltoEngine::Camera* PhysicsRaycaster::get_eventCameraBody() {
  // The lookup repeats on each call until this object has a camera. The main camera fallback is
  // not stored, so a change of main camera shows on the next call.
  if (!VeltoEngine::Object::ImplicitToBool(m_EventCamera)) m_EventCamera = GetComponentGeneric<VeltoEngine::Camera>();
  return VeltoEngine::Object::ImplicitToBool(m_EventCamera) ? m_EventCamera : VeltoEngine::Camera::get_main();
}

int32_t PhysicsRaycaster::get_depthBody() {
  VeltoEngine::Camera* camera = get_eventCamera();
  // The cast drops the fraction: a camera depth of 1.9 gives 1, and -0.5 gives 0.
  return VeltoEngine::Object::ImplicitToBool(camera) ? static_cast<int32_t>(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_finalEventMask() {
  VeltoEngine::Camera* camera = get_eventCamera();
  // A layer must be set in both masks: culling 0b0111 with event mask 0b0110 leaves 0b0110.
  // Without a camera, -1 has all bits set and so excludes no layer.
  return VeltoEngine::Object::ImplicitToBool(camera) ? (camera->get_cullingMask() & m_EventMask) : -1;
}

bool PhysicsRaycaster::PointerRay(UIPointerEventData* eventData, VeltoEngine::Ray& ray, float& distance) {
  VeltoEngine::Camera* camera = get_eventCamera();
  // On false, ray and distance are left as they were, so callers must return without using them.
  if (!VeltoEngine::Object::ImplicitToBool(camera)) return false;
  ray = camera->ScreenPointToRay(VeltoEngine::Vector3{eventData->position.x, eventData->position.y, 0});
  // The gap between the clip planes, for example 1000 - 0.3 = 999.7.
  distance = camera->get_farClipPlane() - camera->get_nearClipPlane();
  return true;
}

void PhysicsRaycaster::RaycastBody(UIPointerEventData* eventData,
                                   System::Collections::Generic::List<UIRaycastResult>* resultAppendList) {
  VeltoEngine::Ray ray{};
  float distance = 0;
  if (!PointerRay(eventData, ray, distance)) return;
  ManagedArrayOf<VeltoEngine::RaycastHit>* hits =
      VeltoEngine::Physics::RaycastAllRay(ray, distance, get_finalEventMask());
  // A null array counts as no hits; h then stays null and both loops are skipped.
  const int32_t count = hits ? hits->Length() : 0;
  // The sort below works in place on the returned array. Distances 5, 2, 3 become 2, 5, 3 and then
  // 2, 3, 5; the strict comparison keeps equal distances in their order.
  VeltoEngine::RaycastHit* h = count ? hits->Data() : nullptr;
  // Nearest first (insertion order: a handful of hits).
  for (int32_t i = 1; i < count; ++i)
    for (int32_t j = i; j > 0 && h[j].get_distance() < h[j - 1].get_distance(); --j) std::swap(h[j], h[j - 1]);
  for (int32_t i = 0; i < count; ++i) {
    UIRaycastResult result{};
    result.gameObject = h[i].get_collider()->get_gameObject();
    result.module = this;
    result.distance = h[i].get_distance();
    result.worldPosition = h[i].get_point();
    result.worldNormal = h[i].get_normal();
    result.screenPosition = eventData->position;
    // Read before Add, so it equals the slot the result will take: with three results already in
    // the list, the first hit here gets 3.
    result.index = static_cast<float>(resultAppendList->get_Count());
    resultAppendList->Add(result);
  }
}

void Physics2DRaycaster::RaycastBody(UIPointerEventData* eventData,
                                     System::Collections::Generic::List<UIRaycastResult>* resultAppendList) {
  VeltoEngine::Ray ray{};
  float distance = 0;
  if (!PointerRay(eventData, ray, distance)) return;
  ManagedArrayOf<VeltoEngine::RaycastHit2D>* hits =
      VeltoEngine::Physics2D::GetRayIntersectionAll(ray, distance, get_finalEventMask());
  const int32_t count = hits ? hits->Length() : 0;
  // PointerRay returns true only once it has a camera, so the camera is used here without another
  // test.
  const VeltoEngine::Vector3 cameraPosition = get_eventCamera()->get_transform()->get_position();
  for (int32_t i = 0; i < count; ++i) {
    VeltoEngine::RaycastHit2D& hit = hits->Data()[i];
    VeltoEngine::Collider2D* collider = hit.get_collider();
    // Skipping adds nothing to the list, so the indexes stay without gaps.
    if (!VeltoEngine::Object::ImplicitToBool(collider)) continue;
    UIRaycastResult result{};
    result.gameObject = collider->get_gameObject();
    result.module = this;
    VeltoEngine::Transform* hitTransform = hit.get_transform();
    // Measured to the object's transform, not to the point that was hit: with the camera at z -10
    // and the object straight ahead at z 5, this is 15 wherever the ray met the collider.
    result.distance = VeltoEngine::Vector3::Distance(cameraPosition, hitTransform->get_position());
    const VeltoEngine::Vector2 point = hit.get_point();
    const VeltoEngine::Vector2 normal = hit.get_normal();
    // 2D points and normals carry no z, so 0 is filled in whatever the object's own z is.
    result.worldPosition = VeltoEngine::Vector3{point.x, point.y, 0};
    result.worldNormal = VeltoEngine::Vector3{normal.x, normal.y, 0};
    result.screenPosition = eventData->position;
    result.index = static_cast<float>(resultAppendList->get_Count());
    // Without a renderer, both sorting fields keep the values that result{} gave them.
    if (auto* renderer = result.gameObject->GetComponentGeneric<VeltoEngine::Renderer>();
        VeltoEngine::Object::ImplicitToBool(renderer)) {
      result.sortingLayer = renderer->get_sortingLayerID();
      result.sortingOrder = renderer->get_sortingOrder();
    }
    resultAppendList->Add(result);
  }
}

}  // namespace VeltoEngine::EventSystems
