/*
 * Connects the rect transforms' reapply hook to a managed method, so native layout code can notify
 * scripts without depending on the scripting layer.
 */
#include "Runtime/Scripting/RectTransformScriptCallbacks.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {

// A raising handler is logged against the rect transform; the engine goes on.
void SendReapplyDrivenProperties(RectTransform& rectTransform) {
  if (!RuntimeApi::IsInitialized()) return;
  const ScriptingMethodPtr method = GetCoreScriptingClasses().rectTransformSendReapplyDrivenProperties;
  // A missing runtime, method or wrapper makes the request a silent no-op.
  if (method.IsNull()) return;
  ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&rectTransform);
  if (!wrapper) return;
  ScriptingInvocation invocation(method);
  // The wrapper travels as the call's argument, not as its target.
  invocation.arguments.AddObject(wrapper);
  invocation.instanceIDForException = rectTransform.GetInstanceID();
  ScriptingExceptionPtr exception = nullptr;
  invocation.Invoke(&exception);
}

}  // namespace

void InstallRectTransformScriptCallbacks() { SetRectTransformReapplyHook(&SendReapplyDrivenProperties); }
// Clearing the hook stops later requests from reaching the managed side at all.
void UninstallRectTransformScriptCallbacks() { SetRectTransformReapplyHook(nullptr); }
