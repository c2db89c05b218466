#include "Runtime/Scripting/CoreScriptingClasses.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"

static_assert(sizeof(CoreScriptingClasses) == 73 * sizeof(void*) + 49 * sizeof(ScriptingMethodPtr),
              "73 class entries and 49 method entries");

namespace {
// Built and read on the main thread (other threads read entries only after start-up).
CoreScriptingClasses* g_Current = nullptr;
bool g_Registered = false;
}  // namespace

void BuildCoreScriptingClasses() {
  void* memory = AllocateMemory(sizeof(CoreScriptingClasses), kMemScriptManager, 16, __FILE__, __LINE__);
  auto* table = new (memory) CoreScriptingClasses();
  CoreScriptingClasses* previous = g_Current;
  g_Current = table;
  if (previous) FreeMemory(previous, kMemScriptManager);
  const char* kAssembly = "VeltoEngine.dll";
#define VELTO_CORE_CLASS(field, nameSpace, className, report) \
  table->field = (report) ? FindScriptingClassOrError(kAssembly, nameSpace, className) \
                          : FindScriptingClass(kAssembly, nameSpace, className);
#define VELTO_CORE_METHOD(field, nameSpace, className, methodName, report)                     \
  table->field = (report) ? FindScriptingMethodOrError(kAssembly, nameSpace, className, methodName) \
                          : FindScriptingMethod(kAssembly, nameSpace, className, methodName);
#include "Runtime/Scripting/CoreScriptingClassList.inc"
#undef VELTO_CORE_CLASS
#undef VELTO_CORE_METHOD
}

void FreeCoreScriptingClasses() {
  if (!g_Current) return;
  FreeMemory(g_Current, kMemScriptManager);
  g_Current = nullptr;
}

const CoreScriptingClasses& GetCoreScriptingClasses() {
  if (!g_Current) {
    BuildCoreScriptingClasses();
    if (!g_Registered) {
      g_Registered = true;
      RegisterModuleScriptingClassCallbacks(&BuildCoreScriptingClasses, &FreeCoreScriptingClasses);
    }
  }
  return *g_Current;
}
