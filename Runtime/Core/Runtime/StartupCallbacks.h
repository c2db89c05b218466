#pragma once
// The start-up and shutdown callback table. Global services that allocate through the
// memory manager register here from static initialisers; the runtime initialisation runs
// the initialisation callbacks (ascending order key) and the clean-up runs the clean-up
// callbacks in reverse table order. Main thread only; not locked.

using StartupCallback = void (*)(void* userData);

constexpr int kMaxStartupCallbacks = 350;

/// Appends an entry; a build registering more than the table holds stops the process.
void AddStartupCallbacks(StartupCallback initialize, StartupCallback cleanup, int order, void* userData);
/// Sorts by order and runs every initialisation callback not yet run, including entries
/// that callbacks add while the walk is under way.
void RunStartupCallbacks();
/// Runs every clean-up callback, last entry first, whether or not its initialisation ran.
void RunShutdownCallbacks();

/// Registers at static-initialisation time: one object per registering translation unit.
struct StartupCallbackRegistration {
  StartupCallbackRegistration(StartupCallback initialize, StartupCallback cleanup, int order = 0,
                              void* userData = nullptr) {
    AddStartupCallbacks(initialize, cleanup, order, userData);
  }
};
