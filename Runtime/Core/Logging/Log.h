#pragma once
// The one logging entry of native engine code, and small helpers over it.
//
// An entry passes the preprocess hook (installed by the scripting host to attach managed
// stack traces), goes to the log-message callbacks of the engine callback record, and is
// printed to the console in one of a fixed set of line formats. PrintLog prints a line
// without any of that. Every function here may be called from any thread.
//
// The console output goes through an optional console hook that the platform layer (and the tests'
// LogCapture) installs.

#include <cstdarg>
#include <cstdint>
#include <string>

/// Mode flags of a log entry (a flag set; these are the combinations in use).
enum LogMode : int32_t {
  kLogModeError = 0x1,
  kLogModeAssert = 0x2,
  kLogModeLog = 0x4,
  kLogModeFatalError = 0x10,
  kLogModeWarning = 0x200,
  kLogModeDontExtractStacktrace = 0x40000,
  kLogModeSeriousError = 0x11,
  kLogModeSeriousErrorReport = 0x8011,
};

/// What log callbacks receive, derived from the mode.
enum LogType : int32_t {
  kLogTypeError = 0,
  kLogTypeAssert = 1,
  kLogTypeWarning = 2,
  kLogTypeLog = 3,
  kLogTypeException = 4,
};

/// How much stack trace log entries carry: 0 None, 1 ScriptOnly (the default), 2 Full.
enum StackTraceLogType : int32_t {
  kStackTraceLogNone = 0,
  kStackTraceLogScriptOnly = 1,
  kStackTraceLogFull = 2,
};

/// Console level that PrintLog prints at.
constexpr int kConsoleLevelPrint = 5;

void EmitLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                  int32_t instanceId, int32_t identifier, int64_t tag);

/// The dispatch step of EmitLogEntry: log-message callbacks, then the console. Either trace
/// may be null. An entry raised on a thread that is already dispatching one is dropped.
void FormatAndDispatchLogEntry(const char* message, const char* listenerTrace, const char* consoleTrace,
                               int32_t errorNumber, const char* file, int32_t line, int32_t mode, int32_t instanceId,
                               int32_t identifier, int64_t tag);

/// Logs (message, 0, "", 0, mode, instanceId) unless the same (text, mode, instance id) was
/// logged once before; before the start-up callbacks and after their clean-up it always logs.
void EmitLogEntryOnce(const std::string& message, int32_t mode, int32_t instanceId);
/// Forgets what was logged once (called before every scene load).
void ClearLogOnceSet();

LogType GetLogTypeForMode(int32_t mode);
/// 3 for 0x4/0x400, else 2 for 0x80/0x200, else 1 for 0x2/0x200000, else 0.
int GetConsoleLevelForMode(int32_t mode);

/// Receives (console level, printf format, arguments); returning 0 means the line was
/// handled and must not also reach the standard output.
using ConsoleOutputHook = int (*)(int level, const char* format, va_list args);
void SetConsoleOutputHook(ConsoleOutputHook hook);
ConsoleOutputHook GetConsoleOutputHook();

/// Rewrites an entry before dispatch: receives the message and fills the listener and
/// console traces; it may replace the file and line.
using LogPreprocessHook = void (*)(const std::string& message, std::string& listenerTrace, std::string& consoleTrace,
                                   int32_t errorNumber, std::string& file, int32_t& line, int32_t mode,
                                   int32_t instanceId);
void SetLogPreprocessHook(LogPreprocessHook hook);

void SetStackTraceLogType(int32_t level);
int32_t GetStackTraceLogType();

/// Called for every log entry, on the thread that logged it.
using LogMessageCallback = void (*)(const std::string& message, const std::string& trace, LogType type,
                                    bool isMainThread);
/// Adds to / removes from the log-message list of the engine callback record under the log
/// lock, so that other threads may log meanwhile.
bool RegisterLogMessageCallback(LogMessageCallback callback);
bool UnregisterLogMessageCallback(LogMessageCallback callback);

/// The console printer: the console output hook first, then the standard output.
void WriteLogOutputV(int level, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

/// printf-style console print at level 5 that bypasses log callbacks and hooks' classification.
void PrintLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Prints a multi-line text line by line with PrintLog("%s\n"); lines longer than
/// maxLineLength (1023 when -1) are cut and continued; runs of line breaks are skipped.
void PrintLinesToConsole(const char* text, int maxLineLength = -1);

/// Releases the log system's state at runtime clean-up. Logging afterwards still prints.
void CleanupLogSystem();

inline void ErrorString(const char* message) { EmitLogEntry(message, 0, "", 0, kLogModeError, 0, 0, 0); }
inline void ErrorString(const std::string& message) { ErrorString(message.c_str()); }
inline void ErrorStringObject(const char* message, int32_t instanceId) {
  EmitLogEntry(message, 0, "", 0, kLogModeError, instanceId, 0, 0);
}
inline void ErrorStringObject(const std::string& message, int32_t instanceId) {
  ErrorStringObject(message.c_str(), instanceId);
}
inline void WarningString(const char* message) { EmitLogEntry(message, 0, "", 0, kLogModeWarning, 0, 0, 0); }
inline void WarningString(const std::string& message) { WarningString(message.c_str()); }
inline void WarningStringObject(const char* message, int32_t instanceId) {
  EmitLogEntry(message, 0, "", 0, kLogModeWarning, instanceId, 0, 0);
}
inline void LogString(const char* message) { EmitLogEntry(message, 0, "", 0, kLogModeLog, 0, 0, 0); }
inline void LogString(const std::string& message) { LogString(message.c_str()); }
