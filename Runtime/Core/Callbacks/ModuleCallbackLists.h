#pragma once
// The life-cycle hooks of the optional engine modules (physics, audio, animation, text, GUI,
// particles and the others). The core never calls a module directly: each module's
// registration function adds three hooks here, and engine initialisation and clean-up run
// them. The modules register lazily, the first time either list is run. Main thread only,
// during initialisation and shutdown.

#include "Runtime/Core/Callbacks/CallbackList.h"

struct ModuleCallbackLists {
  // 0: each module creates and publishes its interface object (engine initialisation).
  CallbackList<void()> initialize;
  // 1: filled by the modules' registrations (mostly empty functions) and never run.
  CallbackList<void()> reserved;
  // 2: each module destroys its interface object (engine clean-up).
  CallbackList<void()> cleanup;
  // 3: run once, after every static module has registered.
  CallbackList<void(ModuleCallbackLists& lists)> afterRegistration;
  bool staticModulesRegistered = false;
};

/// The process-wide lists, created zero-filled (label Manager) on the first call and freed by
/// the start-up table's clean-up. Not for static initialisers: modules register through
/// RegisterStaticModules.
ModuleCallbackLists& GetModuleCallbackLists();

/// Once per lists object: RegisterStaticModules, then the start-up callbacks not yet run
/// (RunStartupCallbacks), then every after-registration callback in order. Later calls, also
/// those made from within the callbacks, do nothing.
void EnsureStaticModulesRegistered(ModuleCallbackLists& lists);
/// EnsureStaticModulesRegistered, then every initialise callback in registration order.
void RunModuleInitializeCallbacks(ModuleCallbackLists& lists);
/// EnsureStaticModulesRegistered, then every clean-up callback in registration order.
void RunModuleCleanupCallbacks(ModuleCallbackLists& lists);

/// The generated list of the statically linked modules: calls each module's registration
/// function in a fixed order (StaticModules.cpp). Each registration function registers its
/// three hooks in GetModuleCallbackLists() with CallbackList::Register, on the lists
/// reserved, initialize and cleanup, in that order.
void RegisterStaticModules();
