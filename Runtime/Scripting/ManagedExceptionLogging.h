#pragma once
// Managed exceptions and managed stack traces in the engine's log: an exception that
// reaches the engine becomes one exception entry with its message and stack traces, and
// every ordinary entry written while managed code is on the stack gets the managed stack
// trace through the log's preprocess hook. Both use VeltoEngine.StackTraceUtility.

#include <cstdint>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

/// The mode of exception entries.
constexpr int32_t kLogModeScriptingException = 0x20104;
/// Entries with this mode bit get the managed trace without the "[file line n]" suffix.
constexpr int32_t kLogModeDontAppendFileLine = 0x4000;

struct ManagedExceptionReport {
  std::string exceptionMessage;
  std::string strippedStackTrace;
  std::string fullStackTrace;
  int32_t errorNumber = 0;
  const char* sourceFile = "currently not available on ostrel";
  int32_t sourceLine = -1;
};

/// Logs the exception as one exception entry attached to the instance id (0: no object).
void LogManagedException(ScriptingExceptionPtr exception, int32_t instanceID);
ManagedExceptionReport ExtractManagedExceptionReport(ScriptingExceptionPtr exception);
/// Writes the cleaned-up trace into `output`, or leaves it as it was.
void PostprocessScriptingStackTrace(const std::string& stackTrace, std::string& output);
/// The log preprocess hook (installed by the scripting manager, removed at shutdown).
void ExtractStackTraceForLogEntry(const std::string& message, std::string& strippedTrace, std::string& fullTrace,
                                  int32_t errorNumber, std::string& file, int32_t& line, int32_t mode,
                                  int32_t instanceID);
