/*
 * Brings the managed runtime up and down together with the engine's hooks into it. Start-up
 * registers the internal calls and settings, starts the runtime and then installs the hooks;
 * shutdown takes the hooks out first and stops the runtime last, so they do not outlive the domain
 * they reach into. Between the two, a per-frame call works through pending finalizers.
 */
#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Threads/ManagedThreadHooks.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CameraScriptCallbacks.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/RectTransformScriptCallbacks.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

namespace {
void* CurrentDomainHook() { return RuntimeApi::GetDomain(); }
void AttachThreadHook(void* domain) { RuntimeApi::AttachThread(static_cast<ManagedDomain*>(domain)); }
void DetachThreadHook() { RuntimeApi::DetachThread(RuntimeApi::CurrentThread()); }
const ManagedThreadHooks kManagedThreadHooks = {&CurrentDomainHook, &AttachThreadHook, &DetachThreadHook};
}  // namespace

bool InitializeScriptingRuntime(const char* configDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments) {
  RegisterAllInternalCalls();
  // Policy, command line and directories are set before Init so that they are in place when the
  // root domain starts.
  RuntimeApi::SetUnhandledExceptionPolicy(0);
  RuntimeApi::SetCommandLine(argumentCount, arguments);
  RuntimeApi::SetConfigDirectory(configDirectory);
  RuntimeApi::SetDataDirectory(dataDirectory);
  RuntimeApi::Init("Ostrel Root Domain");
  // Each call the descriptions declare is resolved once here; a missing one is logged now.
  ResolveDeclaredInternalCalls();
  InstallScriptingObjectHooks();
  InstallComponentRuleQueries();
  InstallCameraScriptCallbacks();
  InstallRectTransformScriptCallbacks();
  // Set after Init, because CurrentDomainHook hands out the runtime's domain to threads that
  // attach.
  SetManagedThreadHooks(&kManagedThreadHooks);
  return true;
}

void ShutdownScriptingRuntime() {
  SetLogPreprocessHook(nullptr);
  UninstallScriptingObjectHooks();
  UninstallComponentRuleQueries();
  UninstallCameraScriptCallbacks();
  UninstallRectTransformScriptCallbacks();
  SetManagedThreadHooks(nullptr);
  // The modules' class tables go with the runtime, so nothing they allocated outlives it.
  GetModuleScriptingClassCleanupCallbacks().Invoke();
  RuntimeApi::Shutdown();
}

void RunScriptingFinalizersForFrame() {
  // With 600 finalizers due and none added, three frames run 256, 256 and 88.
  if (RuntimeApi::IsInitialized()) RuntimeApi::RunPendingFinalizers(kScriptingFinalizersPerFrame);
}
