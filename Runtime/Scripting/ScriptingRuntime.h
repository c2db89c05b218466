#pragma once
// Start and shutdown of the managed runtime.

/// Registers every internal call, sets the unhandled-exception policy, the command line and
/// the directories, starts the runtime with the root domain "Ostrel Root Domain" and lets the
/// object model keep managed wrappers.
bool InitializeScriptingRuntime(const char* configDirectory, const char* dataDirectory, int argumentCount,
                                const char* const* arguments);
/// Removes the log preprocess hook and the object model's wrapper hooks, runs the modules'
/// class-table tear-downs and shuts the runtime down.
void ShutdownScriptingRuntime();
