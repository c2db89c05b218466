/*
 * Brings the core runtime up and down around a single flag. The start-up callbacks run once the
 * file-system hook has been called, and the shutdown callbacks run before its counterpart.
 */
#include "Runtime/Core/Runtime/RuntimeInitialize.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {
bool g_RuntimeInitialized = false;
RuntimeServiceHook g_CreateFileSystem = nullptr;
RuntimeServiceHook g_DestroyFileSystem = nullptr;
}  // namespace

void SetFileSystemHooks(RuntimeServiceHook create, RuntimeServiceHook destroy) {
  g_CreateFileSystem = create;
  g_DestroyFileSystem = destroy;
}

void InitializeRuntime() {
  if (g_RuntimeInitialized) return;
  SetCurrentThreadAsMainThread();
  // Set before any callback runs, so a nested call made from one of them returns at once instead
  // of starting the sequence again.
  g_RuntimeInitialized = true;
  CreateMainThreadTempAllocator();
  if (g_CreateFileSystem) g_CreateFileSystem();
  RunStartupCallbacks();
}

void CleanupRuntime() {
  if (!g_RuntimeInitialized) return;
  g_RuntimeInitialized = false;
  RunShutdownCallbacks();
  if (g_DestroyFileSystem) g_DestroyFileSystem();
  GetMemoryManager().FrameMaintenance(true);
  CleanupLogSystem();
  ReleaseThreadTempAllocators();
}
