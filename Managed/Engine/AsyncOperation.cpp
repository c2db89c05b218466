/*
 * Binds managed operation objects to reference-counted native operations and answers their
 * internal calls. Wrap creates the managed object, takes one native reference and stores the
 * pointer in m_Ptr; InternalDestroy clears that pointer and gives the reference back. In between,
 * the property calls reach the native side through GetRef, which raises when the pointer is null.
 * The bundle requests reuse the same field and downcast it, so a wrapper's managed class must
 * match the type of its native operation.
 */
#include "Managed/Engine/AsyncOperation.h"

#include "Runtime/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/AssetBundleRequest.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/AsyncOperation.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace VeltoEngine {

// --- managed side --------------------------------------------------------------------------------

void AsyncOperation::Finalize() { InternalDestroy(); }

// The native handle's type follows from the managed class, which only these make.
AsyncOperation* AsyncOperation::Wrap(ManagedClass* klass, ::AsyncOperation* operation) {
  auto* wrapper = static_cast<AsyncOperation*>(ScriptingObject::New(klass));
  // A failed allocation returns null before any reference is taken, so nothing leaks. A null
  // operation yields a wrapper with nothing bound.
  if (!wrapper || !operation) return wrapper;
  // This reference keeps the native operation alive for the wrapper and is balanced by the Release
  // in InternalDestroy.
  operation->Retain();
  wrapper->m_Ptr = operation;
  return wrapper;
}
AsyncOperation* AsyncOperation::Wrap(::AsyncOperation* operation) { return Wrap(ClassOf<AsyncOperation>(), operation); }
AssetBundleCreateRequest* AssetBundleCreateRequest::Wrap(::AssetBundleLoadFromAsyncOperation* operation) {
  // The downcast holds because the object was created with this very class.
  return static_cast<AssetBundleCreateRequest*>(AsyncOperation::Wrap(ClassOf<AssetBundleCreateRequest>(), operation));
}
AssetBundleRequest* AssetBundleRequest::Wrap(::AssetBundleRequest* operation) {
  return static_cast<AssetBundleRequest*>(AsyncOperation::Wrap(ClassOf<AssetBundleRequest>(), operation));
}

// --- native side ---------------------------------------------------------------------------------

namespace {

/// The native operation behind a managed one; raises for a null receiver or handle.
template <class T = ::AsyncOperation>
T& GetRef(AsyncOperation* self) {
  // The code below relies on the raise not returning, as it dereferences the pointer.
  if (!self || !self->m_Ptr) RaiseNullReferenceException("GetRef");
  // An unchecked cast: T has to be the type that the matching Wrap stored.
  return static_cast<T&>(*self->m_Ptr);
}

void AsyncOperation_CUSTOM_InternalDestroy(AsyncOperation* self) {
  ::AsyncOperation& operation = GetRef(self);
  // Cleared before the release, so a second call raises in GetRef instead of releasing twice. The
  // reference taken above still reaches the operation.
  self->m_Ptr = nullptr;
  operation.Release();
}
bool AsyncOperation_Get_Custom_PropIsDone(AsyncOperation* self) { return GetRef(self).IsDone(); }
float AsyncOperation_Get_Custom_PropProgress(AsyncOperation* self) { return GetRef(self).GetProgress(); }
int32_t AsyncOperation_Get_Custom_PropPriority(AsyncOperation* self) { return GetRef(self).GetPriority(); }
void AsyncOperation_Set_Custom_PropPriority(AsyncOperation* self, int32_t priority) {
  // Setting -3 logs an error and stores 0. This runs before the handle check, so a negative value
  // on an unbound operation logs first and then raises.
  if (priority < 0) {
    ErrorString("Priority can't be set to negative value");
    priority = 0;
  }
  GetRef(self).SetPriority(priority);
}
bool AsyncOperation_Get_Custom_PropAllowSceneActivation(AsyncOperation* self) {
  return GetRef(self).GetAllowSceneActivation();
}
void AsyncOperation_Set_Custom_PropAllowSceneActivation(AsyncOperation* self, bool allow) {
  GetRef(self).SetAllowSceneActivation(allow);
}

AssetBundle* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(AssetBundleCreateRequest* self) {
  // The native result is an instance ID, so the wrapper is found by ID and not from an object
  // pointer.
  return ManagedCast<AssetBundle>(
      ScriptingWrapperForInstanceID(GetRef<AssetBundleLoadFromAsyncOperation>(self).GetResultBundle()));
}
void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(AssetBundleCreateRequest* self) {
  GetRef<AssetBundleLoadFromAsyncOperation>(self).DisableCompatibilityChecks();
}

Object* AssetBundleRequest_Get_Custom_PropAsset(AssetBundleRequest* self) {
  return ManagedCast<Object>(GetOrCreateScriptingWrapper(GetRef<::AssetBundleRequest>(self).GetLoadedAsset()));
}
ManagedArrayOf<Object*>* AssetBundleRequest_Get_Custom_PropAllAssets(AssetBundleRequest* self) {
  dynamic_array<::Object*> assets(kMemTempAlloc);
  GetRef<::AssetBundleRequest>(self).GetAllLoadedAssets(assets);
  // The class registered for ID 0 is preferred as element type, with the wrapper class as fallback
  // when none is registered.
  ManagedClass* objectClass = GetScriptingClassForClassID(0);
  ScriptingArrayPtr array =
      ScriptingArray::New(objectClass ? objectClass : ClassOf<Object>(), sizeof(void*), int64_t(assets.size()));
  // The array keeps one slot for each asset. An asset without a wrapper is skipped, so with three
  // assets and no wrapper for the second, slots 0 and 2 are filled and slot 1 stays unset.
  for (size_t i = 0; i < assets.size(); ++i)
    if (ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(assets[i]))
      ScriptingArray::SetObjectElement(array, int64_t(i), wrapper);
  return static_cast<ManagedArrayOf<Object*>*>(array);
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::InternalDestroy", AsyncOperation_CUSTOM_InternalDestroy);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::get_isDone", AsyncOperation_Get_Custom_PropIsDone);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::get_progress", AsyncOperation_Get_Custom_PropProgress);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::get_priority", AsyncOperation_Get_Custom_PropPriority);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::set_priority", AsyncOperation_Set_Custom_PropPriority);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::get_allowSceneActivation",
                    AsyncOperation_Get_Custom_PropAllowSceneActivation);
VELTO_INTERNAL_CALL("VeltoEngine.AsyncOperation::set_allowSceneActivation",
                    AsyncOperation_Set_Custom_PropAllowSceneActivation);
VELTO_INTERNAL_CALL("VeltoEngine.AssetBundleCreateRequest::get_assetBundle",
                    AssetBundleCreateRequest_Get_Custom_PropAssetBundle);
VELTO_INTERNAL_CALL("VeltoEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                    AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks);
VELTO_INTERNAL_CALL("VeltoEngine.AssetBundleRequest::get_asset", AssetBundleRequest_Get_Custom_PropAsset);
VELTO_INTERNAL_CALL("VeltoEngine.AssetBundleRequest::get_allAssets", AssetBundleRequest_Get_Custom_PropAllAssets);

}  // namespace VeltoEngine
