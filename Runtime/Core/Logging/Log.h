#pragma once
// The one logging entry of native engine code, and small helpers over it.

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

void EmitLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line,
                  int32_t mode, int32_t instanceId, int32_t identifier, int64_t tag);

/// Receives (console level, printf format, arguments); returning 0 means the line was
/// handled and must not also reach the standard output.
using ConsoleOutputHook = int (*)(int level, const char* format, va_list args);
void SetConsoleOutputHook(ConsoleOutputHook hook);

/// printf-style console print that bypasses log callbacks and hooks' classification.
void PrintLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
