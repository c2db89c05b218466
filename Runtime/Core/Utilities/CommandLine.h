#pragma once
// The process's command line, handed over once by the platform layer before anything reads
// it, and the queries on it. Switches are written "-name" and compared ASCII
// case-insensitively; a switch's values are the arguments after it up to the next one
// starting with "-".

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

/// Stores the arguments (argument 0 is the program path), computes the batch-mode,
/// automated and run-native-tests switches and reads "-stackTraceLogType".
void ParseCommandLine(int count, const char* const* arguments);

bool HasCommandLineArgument(const char* name);
/// The arguments after the first "-name", up to the next one starting with "-".
dynamic_array<CoreString> GetCommandLineArgumentValues(const char* name);
/// The first value of "-name", or the empty text.
CoreString GetCommandLineArgumentValue(const char* name);

int GetCommandLineArgumentCount();
/// Argument i as stored, or null past the end.
const char* GetCommandLineArgument(int index);

/// Neither "-batchmode" nor "-automated" was given.
bool IsInteractiveSession();
bool IsBatchmode();
bool IsAutomated();
bool IsRunNativeTests();

/// The stack-trace level chosen with "-stackTraceLogType": "None" 0, "ScriptOnly" 1,
/// "Full" 2 (exact spelling); 1 when absent or any other value.
int GetCommandLineStackTraceLogType();
