/*
 * Turns managed exceptions and the current managed call stack into text for log entries by
 * invoking managed helper methods. LogManagedException extracts a report, which passes its raw
 * trace through PostprocessScriptingStackTrace, and then dispatches one entry;
 * ExtractStackTraceForLogEntry feeds the same post-processing from the live stack. Because these
 * helpers may log, and logging may call back in here, each failure path ends quickly instead of
 * trying again.
 */
#include "Runtime/Scripting/ManagedExceptionLogging.h"

#include <atomic>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace {
// Set before the first hand-over is tried, so it is tried at most once even when it fails.
// An atomic exchange rather than a call_once: the hand-over may log, and the log hook comes
// back here on the same thread.
std::atomic<bool> g_ProjectFolderGiven{false};
}  // namespace

// Without the extract method both strings stay null, and the report has an empty message and an
// empty full trace.
ManagedExceptionReport ExtractManagedExceptionReport(ScriptingExceptionPtr exception) {
  ManagedExceptionReport report;
  ScriptingStringPtr message = nullptr;
  ScriptingStringPtr trace = nullptr;
  const ScriptingMethodPtr extract = GetCoreScriptingClasses().stackTraceUtilityExtractStringFromExceptionInternal;
  if (extract) {
    // The exception is passed as the object itself, while the two output strings are passed as
    // addresses the managed method writes through.
    void* arguments[] = {exception, &message, &trace};
    ScriptingExceptionPtr raised = nullptr;
    RuntimeInvoke(extract.m_Method, nullptr, arguments, &raised);
    if (raised) {
      const std::string text =
          std::string("Couldn't extract exception string from exception (another exception of class '") +
          ScriptingClass::GetName(ScriptingObject::GetClass(raised)) + "' was thrown while processing the stack trace)";
      EmitLogEntry(text.c_str(), 0, "", 425, kLogModeError, 0, 0, 0);
      // A fresh report drops anything the failed call may already have written to message or
      // trace.
      return ManagedExceptionReport();
    }
  }
  if (message) report.exceptionMessage = ScriptingStringToUTF8(message);
  const std::string raw = trace ? ScriptingStringToUTF8(trace) : std::string();
  PostprocessScriptingStackTrace(raw, report.strippedStackTrace);
  report.fullStackTrace = raw;
  return report;
}

void LogManagedException(ScriptingExceptionPtr exception, int32_t instanceID) {
  const ManagedExceptionReport r = ExtractManagedExceptionReport(exception);
  FormatAndDispatchLogEntry(r.exceptionMessage.c_str(), r.strippedStackTrace.c_str(), r.fullStackTrace.c_str(),
                            r.errorNumber, r.sourceFile, r.sourceLine, kLogModeScriptingException, instanceID, 0, 0);
}

void PostprocessScriptingStackTrace(const std::string& stackTrace, std::string& output) {
  const CoreScriptingClasses& core = GetCoreScriptingClasses();
  // The flag flips before the call. If the call raises, LogManagedException comes back through
  // here, finds true and skips this block, so the recursion is one level deep.
  if (!g_ProjectFolderGiven.exchange(true) && core.stackTraceUtilitySetProjectFolder) {
    void* arguments[] = {CreateScriptingString("OSTRELTOBEIMPLEMENTED")};
    ScriptingExceptionPtr raised = nullptr;
    RuntimeInvoke(core.stackTraceUtilitySetProjectFolder.m_Method, nullptr, arguments, &raised);
    if (raised) LogManagedException(raised, 0);
  }
  if (!core.stackTraceUtilityPostprocessStacktrace) return;
  int32_t strip = 1;
  // The string goes in as an object, the integer as the address of a local that must live until
  // the call returns.
  void* arguments[] = {CreateScriptingString(stackTrace), &strip};
  ScriptingExceptionPtr raised = nullptr;
  ScriptingObjectPtr result =
      RuntimeInvoke(core.stackTraceUtilityPostprocessStacktrace.m_Method, nullptr, arguments, &raised);
  if (raised) {
    PrintLog("Failed to postprocess stacktrace\n");
    return;
  }
  output = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result));
}

void ExtractStackTraceForLogEntry(const std::string&, std::string& strippedTrace, std::string& fullTrace, int32_t,
                                  std::string& file, int32_t& line, int32_t mode, int32_t) {
  // This bit lets an entry opt out before any managed code runs.
  if (mode & kLogModeDontExtractStacktrace) return;
  // A thread the runtime does not know has no managed stack and cannot invoke managed code.
  if (!RuntimeApi::CurrentThread()) return;
  ScriptingClassPtr utility = FindClassInScriptingImages("VeltoEngine", "StackTraceUtility");
  if (!utility) return;
  const ScriptingMethodPtr extract = ScriptingClass::FindMethod(utility, "ExtractStackTrace", 0);
  if (!extract) return;
  ScriptingExceptionPtr raised = nullptr;
  ScriptingObjectPtr result = RuntimeInvoke(extract.m_Method, nullptr, nullptr, &raised);
  if (raised) {
    PrintLog("Failed to extract ostrel stacktrace from Log message\n");
    return;
  }
  fullTrace = ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result));
  if (fullTrace.empty()) return;
  if (!(mode & kLogModeDontAppendFileLine))
    fullTrace = FormatString("%s\n[%s line %d]", fullTrace.c_str(), file.c_str(), line);
  // If post-processing fails, strippedTrace keeps what the caller passed in, while fullTrace is
  // already replaced.
  PostprocessScriptingStackTrace(fullTrace, strippedTrace);
}
