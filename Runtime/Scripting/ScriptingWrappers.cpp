#include "Runtime/Scripting/ScriptingWrappers.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace {

uint32_t CreateStrongHandleHook(ScriptingObject* wrapper) { return CreateScriptingGCHandle(wrapper); }
void FreeHandleHook(uint32_t handle) { FreeScriptingGCHandle(handle); }
void SetNativeObjectHook(ScriptingObject* wrapper, Object* native) {
  ScriptingObject::SetCachedNativePtr(wrapper, native);
}

const ScriptingObjectHooks kScriptingObjectHooks = {&CreateStrongHandleHook, &FreeHandleHook, &SetNativeObjectHook};

/// The live object of the id; the caller holds the object lock.
Object* FindLiveObjectLocked(int32_t instanceID) {
  InstanceIDMap* map = GetInstanceIDMap();
  return map ? map->Find(instanceID) : nullptr;
}

}  // namespace

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object) {
  if (!object) return nullptr;
  {
    // The cached wrapper is written under the object lock, possibly by another thread.
    ObjectRegistryLock lock;
    if (ScriptingObject* cached = object->GetCachedScriptingObject()) return cached;
  }
  if (object->GetClassID() == kGameBehaviourClassID) return nullptr;
  // Made outside the lock, which is never held across a managed allocation; a thread that
  // loses the race to bind drops its wrapper.
  ScriptingObjectPtr wrapper = CreateScriptingWrapperForClassID(object->GetClassID());
  return wrapper ? BindScriptingWrapper(wrapper, *object) : nullptr;
}

ScriptingObjectPtr BindScriptingWrapper(ScriptingObjectPtr wrapper, Object& object) {
  ObjectRegistryLock lock;
  if (ScriptingObject* existing = object.GetCachedScriptingObject()) return existing;
  ScriptingObject::SetCachedNativePtr(wrapper, &object);
  ScriptingObject::SetInstanceID(wrapper, object.GetInstanceID());
  object.SetCachedScriptingObject(static_cast<ScriptingObject*>(wrapper));
  return wrapper;
}

ScriptingObjectPtr ScriptingWrapperForInstanceID(int32_t instanceID) {
  if (instanceID == 0) return nullptr;
  return GetOrCreateScriptingWrapper(LookupObjectByInstanceID(instanceID));
}

ScriptingObjectPtr InstanceIDToScriptingObject(int32_t instanceID, uint32_t options) {
  if (!(options & kTransferLoadingThread)) return ScriptingWrapperForInstanceID(instanceID);
  if (instanceID == 0) return nullptr;
  int32_t classID = -1;
  {
    ObjectRegistryLock lock;
    if (Object* object = FindLiveObjectLocked(instanceID)) {
      if (ScriptingObject* cached = object->GetCachedScriptingObject()) return cached;
      classID = object->GetClassID();
    }
  }
  if (classID < 0) {
    // Not loaded yet: found or loaded here, on the loading thread.
    return GetOrCreateScriptingWrapper(LookupObjectFromLoadingThread(instanceID, true));
  }
  if (classID == kGameBehaviourClassID) return nullptr;
  // The lock is never held across a managed allocation: the wrapper is made first, then bound
  // to the object only if the id still names a live one.
  ScriptingObjectPtr wrapper = CreateScriptingWrapperForClassID(classID);
  if (!wrapper) return nullptr;
  ObjectRegistryLock lock;
  Object* object = FindLiveObjectLocked(instanceID);
  return object ? BindScriptingWrapper(wrapper, *object) : nullptr;
}

void InstallScriptingObjectHooks() { SetScriptingObjectHooks(&kScriptingObjectHooks); }
void UninstallScriptingObjectHooks() { SetScriptingObjectHooks(nullptr); }
