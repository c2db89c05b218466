#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

bool InitializeScriptingRuntime(const char* configDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments) {
  RegisterAllInternalCalls();
  RuntimeApi::SetUnhandledExceptionPolicy(0);
  RuntimeApi::SetCommandLine(argumentCount, arguments);
  RuntimeApi::SetConfigDirectory(configDirectory);
  RuntimeApi::SetDataDirectory(dataDirectory);
  RuntimeApi::Init("Ostrel Root Domain");
  InstallScriptingObjectHooks();
  return true;
}

void ShutdownScriptingRuntime() {
  SetLogPreprocessHook(nullptr);
  UninstallScriptingObjectHooks();
  // The modules' class tables go with the runtime, so nothing they allocated outlives it.
  GetModuleScriptingClassCleanupCallbacks().Invoke();
  RuntimeApi::Shutdown();
}
