#pragma once
// Start and shutdown of the managed runtime, and its per-frame work.

/// Registers every internal call, sets the unhandled-exception policy, the command line and
/// the directories, starts the runtime with the root domain "Ostrel Root Domain", lets the
/// object model keep managed wrappers and lets engine threads attach to the domain.
bool InitializeScriptingRuntime(const char* configDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments);
/// Removes the log preprocess hook, the object model's wrapper hooks and the thread hooks,
/// runs the modules' class-table tear-downs and shuts the runtime down.
void ShutdownScriptingRuntime();

/// Finalizers run per frame at most; the rest wait for the next frames.
constexpr int kScriptingFinalizersPerFrame = 256;
/// The frame's share of due finalizers, on the main thread (the player loop calls it once a
/// frame); nothing while the runtime is stopped.
void RunScriptingFinalizersForFrame();
