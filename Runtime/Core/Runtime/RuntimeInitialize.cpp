// PLACEHOLDER until the memory manager lands: records the main thread and runs the table.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"

#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

void InitializeRuntime() {
  SetCurrentThreadAsMainThread();
  RunStartupCallbacks();
}
void CleanupRuntime() { RunShutdownCallbacks(); }
