// VeltoEngine.CullingGroup's bodies and internal calls, over the engine's culling groups, and
// the scripting side of their reports.
#include "Managed/Engine/CullingGroup.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Lighting/CullingGroups.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace VeltoEngine {

static_assert(sizeof(CullingStateEvent) == sizeof(CullingGroupEvent), "events are read in place");

CullingGroup* CullingGroup::CreateWithNativeGroup() {
  auto* group = RuntimeApi::New<CullingGroup>();
  ::CullingGroup* native = ::CullingGroup::Create();
  // Weak: the group must stay collectable so that an undisposed one reaches its finalizer.
  native->SetManagedHandles(RuntimeApi::GCHandleNewWeak(group, false), 0);
  group->nativeGroup = native;
  return group;
}

void CullingGroup::Finalize() {
  if (nativeGroup) FinalizerFailure();
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count) {
  if (!group) RuntimeApi::RaiseNullReferenceException();
  if (!group->stateChanged || count <= 0) return;
  const auto* first = static_cast<const CullingStateEvent*>(events);
  for (int32_t i = 0; i < count; ++i) {
    // A callback may clear the delegate: it is read again for every event.
    StateChangedCallback* callback = group->stateChanged;
    if (!callback) RuntimeApi::RaiseNullReferenceException();
    callback->Invoke(first[i]);
  }
}

}  // namespace VeltoEngine

namespace {

using ManagedCullingGroup = VeltoEngine::CullingGroup;

void CullingGroup_CUSTOM_Dispose(ManagedCullingGroup* self) {
  if (!self) RuntimeApi::RaiseNullReferenceException();
  ::CullingGroup* native = self->nativeGroup;
  self->nativeGroup = nullptr;
  if (native) ::CullingGroup::Release(native);
}
VELTO_INTERNAL_CALL("VeltoEngine.CullingGroup::Dispose", CullingGroup_CUSTOM_Dispose);

void CullingGroup_CUSTOM_FinalizerFailure(ManagedCullingGroup* self) {
  if (!self) RuntimeApi::RaiseNullReferenceException();
  ::CullingGroup* native = self->nativeGroup;
  self->nativeGroup = nullptr;
  ::CullingGroup::ReleaseFromFinalizer(native);
}
VELTO_INTERNAL_CALL("VeltoEngine.CullingGroup::FinalizerFailure", CullingGroup_CUSTOM_FinalizerFailure);

// The engine's reports call "SendEvents" by name with the group's managed object; a group
// whose object is already unreachable gets none. A raising callback is logged by the invocation.
const CullingGroupScriptHost kScriptHost = {
    [](::CullingGroup& group, const CullingGroupEvent* events, int32_t count) {
      const ScriptingMethodPtr method = GetCoreScriptingClasses().cullingGroupSendEvents;
      ManagedObject* target = RuntimeApi::GCHandleGetTarget(group.GetManagedHandle());
      if (method.IsNull() || !target) return;
      ScriptingInvocation invocation(method);
      invocation.arguments.AddObject(target);
      invocation.arguments.AddPointer(const_cast<CullingGroupEvent*>(events));
      invocation.arguments.AddInt(count);
      ScriptingExceptionPtr exception = nullptr;
      invocation.Invoke(&exception);
    },
    [](uint32_t handle) { RuntimeApi::GCHandleFree(handle); },
};

// Installed with the library: the pointer is set before any culling group can exist.
const bool s_ScriptHostInstalled = (SetCullingGroupScriptHost(&kScriptHost), true);

}  // namespace
