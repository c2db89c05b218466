// The internal calls of VeltoEngine.Camera over the engine camera, its render lists and the
// physics modules' picking ray casts.
#include "Managed/Engine/Camera.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace {

::Camera& Cam(ScriptingObjectPtr self) { return NativeReceiver<::Camera>(self); }

// The property calls from here on hand values straight to the engine camera. No range is checked
// at this level, so any limit on an angle, plane or size has to come from the camera itself.
float Camera_Get_Custom_PropFieldOfView(ScriptingObjectPtr self) { return Cam(self).GetFieldOfView(); }
void Camera_Set_Custom_PropFieldOfView(ScriptingObjectPtr self, float value) { Cam(self).SetFieldOfView(value); }
float Camera_Get_Custom_PropNearClipPlane(ScriptingObjectPtr self) { return Cam(self).GetNear(); }
void Camera_Set_Custom_PropNearClipPlane(ScriptingObjectPtr self, float value) { Cam(self).SetNear(value); }
float Camera_Get_Custom_PropFarClipPlane(ScriptingObjectPtr self) { return Cam(self).GetFar(); }
void Camera_Set_Custom_PropFarClipPlane(ScriptingObjectPtr self, float value) { Cam(self).SetFar(value); }
float Camera_Get_Custom_PropOrthographicSize(ScriptingObjectPtr self) { return Cam(self).GetOrthographicSize(); }
void Camera_Set_Custom_PropOrthographicSize(ScriptingObjectPtr self, float value) {
  Cam(self).SetOrthographicSize(value);
}
bool Camera_Get_Custom_PropOrthographic(ScriptingObjectPtr self) { return Cam(self).GetOrthographic(); }
void Camera_Set_Custom_PropOrthographic(ScriptingObjectPtr self, bool value) { Cam(self).SetOrthographic(value); }
// The sort mode crosses as a plain integer in both directions, with no check here that it names a
// known mode.
int32_t Camera_Get_Custom_PropTransparencySortMode(ScriptingObjectPtr self) {
  return Cam(self).GetTransparencySortMode();
}
void Camera_Set_Custom_PropTransparencySortMode(ScriptingObjectPtr self, int32_t value) {
  Cam(self).SetTransparencySortMode(value);
}
float Camera_Get_Custom_PropDepth(ScriptingObjectPtr self) { return Cam(self).GetDepth(); }
void Camera_Set_Custom_PropDepth(ScriptingObjectPtr self, float value) { Cam(self).SetDepth(value); }
float Camera_Get_Custom_PropAspect(ScriptingObjectPtr self) { return Cam(self).GetAspect(); }
// Scripts see the mask as a signed integer while the camera holds 32 unsigned bits. The casts keep
// the bit pattern, so a mask with every layer set reads as -1, and writing -1 sets every layer.
int32_t Camera_Get_Custom_PropCullingMask(ScriptingObjectPtr self) { return int32_t(Cam(self).GetCullingMask()); }
void Camera_Set_Custom_PropCullingMask(ScriptingObjectPtr self, int32_t value) {
  Cam(self).SetCullingMask(uint32_t(value));
}
// Converted like the culling mask. The picking casts further down combine the two, so a layer
// cleared in either one cannot be picked.
int32_t Camera_Get_Custom_PropEventMask(ScriptingObjectPtr self) { return int32_t(Cam(self).GetEventMask()); }
void Camera_Set_Custom_PropEventMask(ScriptingObjectPtr self, int32_t value) {
  Cam(self).SetEventMask(uint32_t(value));
}
void Camera_CUSTOM_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf& value) {
  Cam(self).SetBackgroundColor(value);
}
// Structs travel through reference parameters instead of return values. The camera is resolved
// before the assignment, so a missing camera raises without the caller's rect having been written.
void Camera_CUSTOM_INTERNAL_get_rect(ScriptingObjectPtr self, Rectf& value) {
  value = Cam(self).GetNormalizedViewportRect();
}
void Camera_CUSTOM_INTERNAL_set_rect(ScriptingObjectPtr self, const Rectf& value) {
  Cam(self).SetNormalizedViewportRect(value);
}
void Camera_CUSTOM_INTERNAL_get_pixelRect(ScriptingObjectPtr self, Rectf& value) { value = Cam(self).GetPixelRect(); }
// The camera holds a reference to its texture, not a bare pointer, so it is dereferenced before
// the script wrapper is looked up.
ScriptingObjectPtr Camera_Get_Custom_PropTargetTexture(ScriptingObjectPtr self) {
  return ScriptingWrapperOf(Cam(self).GetTargetTexture().Dereference());
}
// Width and height come from the camera's integer pixel rect, whereas the pixelRect call returns
// the floating-point one. Keep the two sources apart when changing either.
int32_t Camera_Get_Custom_PropPixelWidth(ScriptingObjectPtr self) { return Cam(self).GetPixelRectInt().width; }
int32_t Camera_Get_Custom_PropPixelHeight(ScriptingObjectPtr self) { return Cam(self).GetPixelRectInt().height; }
void Camera_CUSTOM_INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f& value) {
  value = Cam(self).GetProjectionMatrix();
}
// Replaces the projection with the caller's matrix; ResetProjectionMatrix is the matching call for
// dropping it again.
void Camera_CUSTOM_INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f& value) {
  Cam(self).SetProjectionMatrix(value);
}
void Camera_CUSTOM_INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self) { Cam(self).ResetProjectionMatrix(); }
int32_t Camera_Get_Custom_PropClearFlags(ScriptingObjectPtr self) { return int32_t(Cam(self).GetClearFlags()); }
void Camera_Set_Custom_PropClearFlags(ScriptingObjectPtr self, int32_t value) {
  Cam(self).SetClearFlags(uint32_t(value));
}

// The point conversions share one shape: the result is computed in full and then assigned, so
// passing the same vector as input and output is harmless.
void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = Cam(self).WorldToScreenPoint(in);
}
void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = Cam(self).WorldToViewportPoint(in);
}
void Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = Cam(self).ViewportToWorldPoint(in);
}
void Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = Cam(self).ScreenToWorldPoint(in);
}
void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = Cam(self).ScreenToViewportPoint(in);
}
// Only x and y of the screen point are used; z has no influence on the ray.
void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f& in, Ray& out) {
  out = Cam(self).ScreenPointToRay(in.x, in.y);
}

// Takes no receiver, since it asks for the main camera of the whole engine, so no missing-object
// check applies here.
ScriptingObjectPtr Camera_Get_Custom_PropMain() { return ScriptingWrapperOf(FindMainCamera()); }
int32_t Camera_Get_Custom_PropAllCamerasCount() {
  // The camera list manager may be absent, in which case the count is 0.
  const CameraListManager* list = GetCameraListManager();
  return list ? int32_t(list->GetCameraCount()) : 0;
}
// Fills the caller's array and returns how many cameras were written. Without a list manager the
// whole array is cleared and 0 returned.
int32_t Camera_CUSTOM_GetAllCameras(ScriptingArrayPtr cameras) {
  RaiseNullReferenceIfNull(cameras);
  const CameraListManager* list = GetCameraListManager();
  const int32_t length = ScriptingArray::GetLength(cameras);
  // Tested before the first write, so an array that is too short is left as it was. A longer one
  // is accepted. The test protects the loops below only as long as GetCameraCount covers both the
  // onscreen and the offscreen list.
  if (list && size_t(length) < list->GetCameraCount())
    RaiseArgumentException(
        "Passed in array to fill with cameras is to small to hold the number of cameras. Use "
        "Camera.allCamerasCount to get the needed size.");
  int32_t written = 0;
  if (list) {
    // Onscreen cameras come first, then offscreen ones, with one running index across both. Two
    // onscreen and one offscreen camera in an array of five fill slots 0 to 2, clear 3 and 4, and
    // return 3.
    for (const dynamic_array<int32_t>* ids : {&list->GetOnscreenCameras(), &list->GetOffscreenCameras()})
      for (int32_t id : *ids)
        ScriptingArray::SetObjectElement(cameras, written++, ScriptingWrapperOf(PPtrDereference(id)));
  }
  // The tail is cleared: callers walk the array up to its first null.
  for (int32_t i = written; i < length; ++i) ScriptingArray::SetObjectElement(cameras, i, nullptr);
  return written;
}

// The checks both picking casts share; false when nothing is to be asked of the physics
// module. The ray's direction comes back normalised; the mask is the camera's culling and
// event masks without layer 2.
bool PreparePickingRay(::Camera& camera, Ray& ray, float distance, uint32_t& mask) {
  // Zero, negative and vanishingly small distances ask nothing of physics. On either early return
  // the ray and the mask are left unchanged.
  if (distance < 1.1920929e-7f) return false;
  const float length = Magnitude(ray.direction);
  // Checked before the division, so a direction of almost no length is never normalised.
  if (length <= 1e-5f) return false;
  // The distance is not rescaled along with the direction. A direction of (0, 0, 5) becomes (0, 0,
  // 1), and a distance of 10 then reaches 10 units, not 50.
  ray.direction = ray.direction / length;
  // A layer must be in both masks to be hit, and clearing bit value 4 removes layer 2. With all
  // culling bits set and an event mask of 7 (layers 0 to 2), the result is 3, which leaves layers
  // 0 and 1.
  mask = camera.GetCullingMask() & camera.GetEventMask() & ~uint32_t(4);
  return true;
}

// The caller's layer mask is not consulted: the mask sent to physics is built from the camera
// alone. The trigger setting is passed on unchanged.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray& ray, float distance,
                                                          int32_t /*layerMask*/, int32_t queryTriggerInteraction) {
  ::Camera& camera = Cam(self);
  // Fetched after the camera, so a missing camera raises even when there is no physics module to
  // ask.
  IRaycast* raycast = GetRaycastInterface();
  // The incoming ray is const and belongs to the caller, so normalising works on a copy.
  Ray normalised = ray;
  uint32_t mask = 0;
  // A missing module and a rejected ray both end as null, so a script cannot tell either from a
  // cast that hit nothing.
  if (!raycast || !PreparePickingRay(camera, normalised, distance, mask)) return nullptr;
  return ScriptingWrapperOf(raycast->RaycastClosestGameObject(normalised, distance, mask, queryTriggerInteraction));
}
// The 2D counterpart follows the same steps against the 2D physics module and takes no trigger
// setting. Changes to the shared checks in PreparePickingRay affect both casts.
ScriptingObjectPtr Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray& ray, float distance,
                                                            int32_t /*layerMask*/) {
  ::Camera& camera = Cam(self);
  IPhysics2D* physics = GetPhysics2DInterface();
  Ray normalised = ray;
  uint32_t mask = 0;
  // The module is tested first, so without one the ray is not even prepared.
  if (!physics || !PreparePickingRay(camera, normalised, distance, mask)) return nullptr;
  return ScriptingWrapperOf(physics->RaycastClosestGameObject2D(normalised, distance, mask));
}

}  // namespace

// Joins the class prefix to a literal method name and registers the function under the result. The
// names are plain strings, so the compiler cannot notice a misspelt one.
#define VELTO_CAMERA_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Camera::" name, function)
VELTO_CAMERA_CALL("get_fieldOfView", Camera_Get_Custom_PropFieldOfView);
VELTO_CAMERA_CALL("set_fieldOfView", Camera_Set_Custom_PropFieldOfView);
VELTO_CAMERA_CALL("get_nearClipPlane", Camera_Get_Custom_PropNearClipPlane);
VELTO_CAMERA_CALL("set_nearClipPlane", Camera_Set_Custom_PropNearClipPlane);
VELTO_CAMERA_CALL("get_farClipPlane", Camera_Get_Custom_PropFarClipPlane);
VELTO_CAMERA_CALL("set_farClipPlane", Camera_Set_Custom_PropFarClipPlane);
VELTO_CAMERA_CALL("get_orthographicSize", Camera_Get_Custom_PropOrthographicSize);
VELTO_CAMERA_CALL("set_orthographicSize", Camera_Set_Custom_PropOrthographicSize);
VELTO_CAMERA_CALL("get_orthographic", Camera_Get_Custom_PropOrthographic);
VELTO_CAMERA_CALL("set_orthographic", Camera_Set_Custom_PropOrthographic);
VELTO_CAMERA_CALL("get_transparencySortMode", Camera_Get_Custom_PropTransparencySortMode);
VELTO_CAMERA_CALL("set_transparencySortMode", Camera_Set_Custom_PropTransparencySortMode);
VELTO_CAMERA_CALL("get_depth", Camera_Get_Custom_PropDepth);
VELTO_CAMERA_CALL("set_depth", Camera_Set_Custom_PropDepth);
VELTO_CAMERA_CALL("get_aspect", Camera_Get_Custom_PropAspect);
VELTO_CAMERA_CALL("get_cullingMask", Camera_Get_Custom_PropCullingMask);
VELTO_CAMERA_CALL("set_cullingMask", Camera_Set_Custom_PropCullingMask);
VELTO_CAMERA_CALL("get_eventMask", Camera_Get_Custom_PropEventMask);
VELTO_CAMERA_CALL("set_eventMask", Camera_Set_Custom_PropEventMask);
// In this table, calls that pass structs by reference carry an INTERNAL_ prefix, while plain
// scalar properties use bare get_ and set_ names.
VELTO_CAMERA_CALL("INTERNAL_set_backgroundColor", Camera_CUSTOM_INTERNAL_set_backgroundColor);
VELTO_CAMERA_CALL("INTERNAL_get_rect", Camera_CUSTOM_INTERNAL_get_rect);
VELTO_CAMERA_CALL("INTERNAL_set_rect", Camera_CUSTOM_INTERNAL_set_rect);
VELTO_CAMERA_CALL("INTERNAL_get_pixelRect", Camera_CUSTOM_INTERNAL_get_pixelRect);
VELTO_CAMERA_CALL("get_targetTexture", Camera_Get_Custom_PropTargetTexture);
VELTO_CAMERA_CALL("get_pixelWidth", Camera_Get_Custom_PropPixelWidth);
VELTO_CAMERA_CALL("get_pixelHeight", Camera_Get_Custom_PropPixelHeight);
VELTO_CAMERA_CALL("INTERNAL_get_projectionMatrix", Camera_CUSTOM_INTERNAL_get_projectionMatrix);
VELTO_CAMERA_CALL("INTERNAL_set_projectionMatrix", Camera_CUSTOM_INTERNAL_set_projectionMatrix);
VELTO_CAMERA_CALL("INTERNAL_CALL_ResetProjectionMatrix", Camera_CUSTOM_INTERNAL_CALL_ResetProjectionMatrix);
VELTO_CAMERA_CALL("get_clearFlags", Camera_Get_Custom_PropClearFlags);
VELTO_CAMERA_CALL("set_clearFlags", Camera_Set_Custom_PropClearFlags);
VELTO_CAMERA_CALL("INTERNAL_CALL_WorldToScreenPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint);
VELTO_CAMERA_CALL("INTERNAL_CALL_WorldToViewportPoint", Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint);
VELTO_CAMERA_CALL("INTERNAL_CALL_ViewportToWorldPoint", Camera_CUSTOM_INTERNAL_CALL_ViewportToWorldPoint);
VELTO_CAMERA_CALL("INTERNAL_CALL_ScreenToWorldPoint", Camera_CUSTOM_INTERNAL_CALL_ScreenToWorldPoint);
VELTO_CAMERA_CALL("INTERNAL_CALL_ScreenToViewportPoint", Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint);
VELTO_CAMERA_CALL("INTERNAL_CALL_ScreenPointToRay", Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay);
// This entry and the next two are bound to functions without a self parameter, so they must stay
// static on the managed side.
VELTO_CAMERA_CALL("get_main", Camera_Get_Custom_PropMain);
VELTO_CAMERA_CALL("get_allCamerasCount", Camera_Get_Custom_PropAllCamerasCount);
VELTO_CAMERA_CALL("GetAllCameras", Camera_CUSTOM_GetAllCameras);
VELTO_CAMERA_CALL("INTERNAL_CALL_RaycastTry", Camera_CUSTOM_INTERNAL_CALL_RaycastTry);
VELTO_CAMERA_CALL("INTERNAL_CALL_RaycastTry2D", Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D);
#undef VELTO_CAMERA_CALL
