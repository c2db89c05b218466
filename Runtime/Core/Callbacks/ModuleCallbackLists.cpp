#include "Runtime/Core/Callbacks/ModuleCallbackLists.h"

#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"

namespace {
RuntimeStatic<ModuleCallbackLists> g_ModuleCallbackLists(kMemManager, 16, nullptr, nullptr,
                                                         kRuntimeStaticCreateOnDemand);
}  // namespace

ModuleCallbackLists& GetModuleCallbackLists() {
  g_ModuleCallbackLists.CreateIfAbsent();
  return *g_ModuleCallbackLists;
}

void EnsureStaticModulesRegistered(ModuleCallbackLists& lists) {
  if (lists.staticModulesRegistered) return;
  // Set first: a start-up or after-registration callback that runs a module list must not
  // register the modules a second time.
  lists.staticModulesRegistered = true;
  RegisterStaticModules();
  RunStartupCallbacks();
  lists.afterRegistration.Invoke(lists);
}

void RunModuleInitializeCallbacks(ModuleCallbackLists& lists) {
  EnsureStaticModulesRegistered(lists);
  lists.initialize.Invoke();
}

void RunModuleCleanupCallbacks(ModuleCallbackLists& lists) {
  EnsureStaticModulesRegistered(lists);
  lists.cleanup.Invoke();
}
