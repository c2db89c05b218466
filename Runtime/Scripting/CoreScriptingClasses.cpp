#include "Runtime/Scripting/CoreScriptingClasses.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingLookup.h"

static_assert(sizeof(CoreScriptingClasses) == 73 * sizeof(void*) + 49 * sizeof(ScriptingMethodPtr),
              "73 class entries and 49 method entries");

namespace {
// Built on the main thread; the log hook reads entries on any attached thread, so the table
// is published atomically, and a rebuilt table keeps its predecessor (a reader may still
// hold it) until the tear-down.
std::atomic<CoreScriptingClasses*> g_Current{nullptr};
std::mutex g_BuildMutex;
bool g_Registered = false;
// Never destroyed: a process that ends without the tear-down still reaches its retired tables
// through it (a destroyed list would leave them unreferenced, a leak to the leak checker).
std::vector<CoreScriptingClasses*>& RetiredTables() {
  static auto* retired = new std::vector<CoreScriptingClasses*>();
  return *retired;
}
}  // namespace

void BuildCoreScriptingClasses() {
  void* memory = AllocateMemory(sizeof(CoreScriptingClasses), kMemScriptManager, 16, __FILE__, __LINE__);
  auto* table = new (memory) CoreScriptingClasses();
  // Current at once: the lookups below may log, and the log hook reads the table.
  if (CoreScriptingClasses* previous = g_Current.exchange(table, std::memory_order_acq_rel))
    RetiredTables().push_back(previous);
  const char* kAssembly = "VeltoEngine.dll";
#define VELTO_CORE_CLASS(field, nameSpace, className, report)                          \
  table->field = (report) ? FindScriptingClassOrError(kAssembly, nameSpace, className) \
                          : FindScriptingClass(kAssembly, nameSpace, className);
#define VELTO_CORE_METHOD(field, nameSpace, className, methodName, report)                          \
  table->field = (report) ? FindScriptingMethodOrError(kAssembly, nameSpace, className, methodName) \
                          : FindScriptingMethod(kAssembly, nameSpace, className, methodName);
#include "Runtime/Scripting/CoreScriptingClassList.inc"
#undef VELTO_CORE_CLASS
#undef VELTO_CORE_METHOD
}

void FreeCoreScriptingClasses() {
  if (CoreScriptingClasses* current = g_Current.exchange(nullptr, std::memory_order_acq_rel))
    FreeMemory(current, kMemScriptManager);
  for (CoreScriptingClasses* retired : RetiredTables()) FreeMemory(retired, kMemScriptManager);
  RetiredTables().clear();
}

const CoreScriptingClasses& GetCoreScriptingClasses() {
  if (CoreScriptingClasses* current = g_Current.load(std::memory_order_acquire)) return *current;
  std::lock_guard<std::mutex> lock(g_BuildMutex);
  if (!g_Current.load(std::memory_order_acquire)) {
    BuildCoreScriptingClasses();
    if (!g_Registered) {
      g_Registered = true;
      RegisterModuleScriptingClassCallbacks(&BuildCoreScriptingClasses, &FreeCoreScriptingClasses);
    }
  }
  return *g_Current.load(std::memory_order_acquire);
}
