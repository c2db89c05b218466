// PLACEHOLDER until the memory manager and the start-up table land.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"

#include "Runtime/Core/Threads/ThreadIdentity.h"

void InitializeRuntime() { SetCurrentThreadAsMainThread(); }
void CleanupRuntime() {}
