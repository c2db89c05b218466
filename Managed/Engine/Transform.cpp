// Bodies of VeltoEngine.Transform, its child enumerator and TrackedHandle, and the native side
// of Transform's internal calls over the engine's transform hierarchy.
#include "Managed/Engine/Transform.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace VeltoEngine {

static_assert(sizeof(Vector3) == sizeof(Vector3f) && sizeof(Quaternion) == sizeof(Quaternionf) &&
              sizeof(Matrix4x4) == sizeof(Matrix4x4f));

void Transform::set_parent(Transform* value) {
  // Only the class itself (not a subclass test): rect transforms are placed by their layout.
  if (std::strcmp(m_Class->m_Name, "RectTransform") == 0 && std::strcmp(m_Class->m_Namespace, "VeltoEngine") == 0)
    WarningStringObject(
        "Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, "
        "with the worldPositionStays argument set to false. This will retain local orientation and scale rather "
        "than world orientation and scale, which can prevent common UI scaling issues.",
        InstanceId());
  set_parentInternal(value);
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
  const Vector3 start = get_position();
  const Vector3 offset = relativeTo == Space::Global ? translation : TransformDirection(translation);
  set_position(Vector3{start.x + offset.x, start.y + offset.y, start.z + offset.z});
}

void Transform::Rotate(Vector3 eulerAngles, Space relativeTo) {
  const Quaternion q = Quaternion::FromEulerVector(eulerAngles);
  if (relativeTo == Space::Self) {
    set_localRotation(Quaternion::Multiply(get_localRotation(), q));
    return;
  }
  // r * ((inverse(r) * q) * r), r read afresh for each use; r is a unit rotation, so its
  // inverse is its conjugate.
  const Quaternion first = get_rotation();
  const Quaternion inverse{-first.x, -first.y, -first.z, first.w};
  const Quaternion local = Quaternion::Multiply(inverse, q);
  const Quaternion turned = Quaternion::Multiply(local, get_rotation());
  set_rotation(Quaternion::Multiply(get_rotation(), turned));
}

bool TrackedHandle::OperatorEqual(TrackedHandle* a, TrackedHandle* b) {
  if (!a && !b) return true;
  if (!a) return b->handlePtr == nullptr;
  if (!b) return a->handlePtr == nullptr;
  return a->handlePtr == b->handlePtr;
}

bool TrackedHandle::EqualsBody(ManagedObject* other) {
  return OperatorEqual(this, static_cast<TrackedHandle*>(RuntimeApi::IsInstance(other, ClassOf<TrackedHandle>())));
}

}  // namespace VeltoEngine

// --- internal calls ------------------------------------------------------------------------------
namespace {
using VeltoEngine::Space;

/// The native transform of a wrapper; null or destroyed raises the empty NullReferenceException.
Transform& ScriptingObjectToTransformOrThrow(ScriptingObjectPtr wrapper) {
  void* native = wrapper ? ScriptingObject::GetCachedNativePtr(wrapper) : nullptr;
  if (!native) RaiseNullReferenceForMissingObject(wrapper);
  return *static_cast<Transform*>(static_cast<Object*>(native));
}
Transform* ScriptingObjectToTransformOrNull(ScriptingObjectPtr wrapper) {
  return wrapper ? static_cast<Transform*>(static_cast<Object*>(ScriptingObject::GetCachedNativePtr(wrapper)))
                 : nullptr;
}
ScriptingObjectPtr WrapperOf(Transform* transform) { return GetOrCreateScriptingWrapper(transform); }

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetPosition();
}
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value) {
  ScriptingObjectToTransformOrThrow(self).SetPosition(value);
}
void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetLocalPosition();
}
void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f& value) {
  ScriptingObjectToTransformOrThrow(self).SetLocalPosition(value);
}
void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetLocalEulerAngles(kOrderZXY);
}
void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f& value) {
  ScriptingObjectToTransformOrThrow(self).SetLocalEulerAngles(value, kOrderZXY);
}
void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetRotation();
}
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf& value) {
  ScriptingObjectToTransformOrThrow(self).SetRotationSafe(value);
}
void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetLocalRotation();
}
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf& value) {
  ScriptingObjectToTransformOrThrow(self).SetLocalRotation(value);
}
void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetLocalScale();
}
void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f& value) {
  ScriptingObjectToTransformOrThrow(self).SetLocalScale(value);
}
void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetWorldScale();
}
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f& value) {
  value = ScriptingObjectToTransformOrThrow(self).GetWorldToLocalMatrix();
}
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f& value) {
  ScriptingObjectToTransformOrThrow(self).CalculateLocalToWorld(value);
}
ScriptingObjectPtr Transform_Get_Custom_PropParentInternal(ScriptingObjectPtr self) {
  return WrapperOf(ScriptingObjectToTransformOrThrow(self).GetParent());
}
void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent) {
  ScriptingObjectToTransformOrThrow(self).SetParent(ScriptingObjectToTransformOrNull(parent), kWorldPositionStays);
}
void Transform_CUSTOM_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays) {
  ScriptingObjectToTransformOrThrow(self).SetParent(ScriptingObjectToTransformOrNull(parent),
                                                    worldPositionStays ? kWorldPositionStays : kLocalPositionStays);
}
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = ScriptingObjectToTransformOrThrow(self).TransformDirection(in);
}
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f& in,
                                                              Vector3f& out) {
  out = ScriptingObjectToTransformOrThrow(self).InverseTransformDirection(in);
}
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = ScriptingObjectToTransformOrThrow(self).TransformPoint(in);
}
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f& in, Vector3f& out) {
  out = ScriptingObjectToTransformOrThrow(self).InverseTransformPoint(in);
}
int32_t Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self) {
  return ScriptingObjectToTransformOrThrow(self).GetChildCount();
}
ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int32_t index) {
  Transform& transform = ScriptingObjectToTransformOrThrow(self);
  if (index < 0 || index >= transform.GetChildCount()) RaiseVeltoException("Transform child out of bounds");
  return WrapperOf(transform.GetChild(index));
}
void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectPtr self) {
  ScriptingObjectToTransformOrThrow(self).SetSiblingIndex(0);
}
bool Transform_CUSTOM_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent) {
  Transform& transform = ScriptingObjectToTransformOrThrow(self);
  return transform.IsChildOf(ScriptingObjectToTransformOrThrow(parent));
}
bool Transform_Get_Custom_PropHasChanged(ScriptingObjectPtr self) {
  return ScriptingObjectToTransformOrThrow(self).GetHasChanged();
}
void Transform_Set_Custom_PropHasChanged(ScriptingObjectPtr self, bool value) {
  ScriptingObjectToTransformOrThrow(self).SetHasChanged(value);
}
}  // namespace

#define VELTO_TRANSFORM_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.Transform::" name, function)
VELTO_TRANSFORM_CALL("INTERNAL_get_position", Transform_CUSTOM_INTERNAL_get_position);
VELTO_TRANSFORM_CALL("INTERNAL_set_position", Transform_CUSTOM_INTERNAL_set_position);
VELTO_TRANSFORM_CALL("INTERNAL_get_localPosition", Transform_CUSTOM_INTERNAL_get_localPosition);
VELTO_TRANSFORM_CALL("INTERNAL_set_localPosition", Transform_CUSTOM_INTERNAL_set_localPosition);
VELTO_TRANSFORM_CALL("INTERNAL_get_localEulerAngles", Transform_CUSTOM_INTERNAL_get_localEulerAngles);
VELTO_TRANSFORM_CALL("INTERNAL_set_localEulerAngles", Transform_CUSTOM_INTERNAL_set_localEulerAngles);
VELTO_TRANSFORM_CALL("INTERNAL_get_rotation", Transform_CUSTOM_INTERNAL_get_rotation);
VELTO_TRANSFORM_CALL("INTERNAL_set_rotation", Transform_CUSTOM_INTERNAL_set_rotation);
VELTO_TRANSFORM_CALL("INTERNAL_get_localRotation", Transform_CUSTOM_INTERNAL_get_localRotation);
VELTO_TRANSFORM_CALL("INTERNAL_set_localRotation", Transform_CUSTOM_INTERNAL_set_localRotation);
VELTO_TRANSFORM_CALL("INTERNAL_get_localScale", Transform_CUSTOM_INTERNAL_get_localScale);
VELTO_TRANSFORM_CALL("INTERNAL_set_localScale", Transform_CUSTOM_INTERNAL_set_localScale);
VELTO_TRANSFORM_CALL("INTERNAL_get_lossyScale", Transform_CUSTOM_INTERNAL_get_lossyScale);
VELTO_TRANSFORM_CALL("INTERNAL_get_worldToLocalMatrix", Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix);
VELTO_TRANSFORM_CALL("INTERNAL_get_localToWorldMatrix", Transform_CUSTOM_INTERNAL_get_localToWorldMatrix);
VELTO_TRANSFORM_CALL("get_parentInternal", Transform_Get_Custom_PropParentInternal);
VELTO_TRANSFORM_CALL("set_parentInternal", Transform_Set_Custom_PropParentInternal);
VELTO_TRANSFORM_CALL("SetParent", Transform_CUSTOM_SetParent);
VELTO_TRANSFORM_CALL("INTERNAL_CALL_TransformDirection", Transform_CUSTOM_INTERNAL_CALL_TransformDirection);
VELTO_TRANSFORM_CALL("INTERNAL_CALL_InverseTransformDirection",
                     Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection);
VELTO_TRANSFORM_CALL("INTERNAL_CALL_TransformPoint", Transform_CUSTOM_INTERNAL_CALL_TransformPoint);
VELTO_TRANSFORM_CALL("INTERNAL_CALL_InverseTransformPoint", Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint);
VELTO_TRANSFORM_CALL("get_childCount", Transform_Get_Custom_PropChildCount);
VELTO_TRANSFORM_CALL("GetChild", Transform_CUSTOM_GetChild);
VELTO_TRANSFORM_CALL("SetAsFirstSibling", Transform_CUSTOM_SetAsFirstSibling);
VELTO_TRANSFORM_CALL("IsChildOf", Transform_CUSTOM_IsChildOf);
VELTO_TRANSFORM_CALL("get_hasChanged", Transform_Get_Custom_PropHasChanged);
VELTO_TRANSFORM_CALL("set_hasChanged", Transform_Set_Custom_PropHasChanged);
#undef VELTO_TRANSFORM_CALL
