/*
 * Takes a log entry through the preprocess hook, then the registered callbacks, then one of
 * several console formats. EmitLogEntry runs the hook and hands over to FormatAndDispatchLogEntry,
 * and console text ends in WriteLogOutputV, which offers it to the console hook before stdout. A
 * thread-local flag drops entries raised while the same thread is in the hook or the dispatch
 * step. One mutex covers the log-once set and the callback list, and it is released before foreign
 * code is called. The hooks and the trace level are atomics, so they can change while other
 * threads log.
 */
#include "Runtime/Core/Logging/Log.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <set>

#include "Runtime/Core/Callbacks/EngineCallbackLists.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {
constexpr int kDefaultMaxConsoleLine = 1023;

std::atomic<ConsoleOutputHook> g_ConsoleOutputHook{nullptr};
std::atomic<LogPreprocessHook> g_PreprocessHook{nullptr};
std::atomic<int32_t> g_StackTraceLogType{kStackTraceLogScriptOnly};

// Set while this thread is inside the preprocess hook or the dispatch step: entries raised
// from there (by a callback, a console hook or the preprocess hook) are dropped.
thread_local bool t_Dispatching = false;

// The destructor clears the flag instead of restoring an earlier value, so scopes must not nest:
// an inner one would reopen logging while the outer one still runs. Both users test the flag
// before they open a scope.
struct DispatchScope {
  DispatchScope() { t_Dispatching = true; }
  ~DispatchScope() { t_Dispatching = false; }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

/// Guards the log-once set and the log-message list. Made on first use and never destroyed,
/// so that logging keeps working in static initialisers and destructors.
Mutex& LogLock() {
  // Static storage with placement new means no destructor is registered for exit, and the
  // function-local static makes the first use thread-safe.
  alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
  static Mutex* lock = new (storage) Mutex();
  return *lock;
}

struct LogOnceKey {
  std::string text;
  int32_t mode;
  int32_t instanceId;
};
// The two integers are compared first, so the texts are compared only for keys with equal instance
// id and mode.
struct LogOnceKeyLess {
  bool operator()(const LogOnceKey& a, const LogOnceKey& b) const {
    if (a.instanceId != b.instanceId) return a.instanceId < b.instanceId;
    if (a.mode != b.mode) return a.mode < b.mode;
    return a.text < b.text;
  }
};
using LogOnceSet = std::set<LogOnceKey, LogOnceKeyLess, StlAllocator<LogOnceKey, kMemUtility>>;

LogOnceSet* g_LogOnceSet = nullptr;  // guarded by LogLock()

void CreateLogOnceSet(void*) {
  MutexLock lock(LogLock());
  if (!g_LogOnceSet) g_LogOnceSet = NewWithLabel<LogOnceSet>(kMemUtility);
}
// The pointer is taken and nulled under the lock, so a concurrent EmitLogEntryOnce sees either the
// whole set or null. The set is then freed with the lock released.
void DestroyLogOnceSet(void*) {
  LogOnceSet* set;
  {
    MutexLock lock(LogLock());
    set = g_LogOnceSet;
    g_LogOnceSet = nullptr;
  }
  DeleteWithLabel(set, kMemUtility);
}
StartupCallbackRegistration g_LogOnceRegistration(&CreateLogOnceSet, &DestroyLogOnceSet, 0, nullptr);

// GCC accepts the format attribute on a declaration but not after the declarator of a definition,
// hence the separate line. It lets the compiler check arguments against the format.
void WriteLogOutput(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLogOutput(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogOutputV(level, format, args);
  va_end(args);
}

FILE* ConsoleStream() {
  static FILE* const stream = stdout;
  return stream;
}

// Walks the list by index, taking the lock just long enough to copy one callback. A callback may
// therefore register, unregister or take time without holding up the lock.
void CallLogMessageCallbacks(const char* message, const char* listenerTrace, LogType type) {
  std::string messageText, traceText;
  bool built = false;
  for (uint32_t i = 0;; ++i) {
    LogMessageCallback callback;
    {
      // The count is read again before every call; the lock is not held during the call.
      MutexLock lock(LogLock());
      const auto& list = GetEngineCallbackLists().logMessage;
      if (i >= list.GetCount()) break;
      callback = list.Get(i);
    }
    // The strings are built once, when the first callback is found, so an entry with no listeners
    // costs no copies. A null trace reaches callbacks as an empty string.
    if (!built) {
      messageText = message;
      if (listenerTrace) traceText = listenerTrace;
      built = true;
    }
    callback(messageText, traceText, type, CurrentThreadIsMainThread());
  }
}
}  // namespace

// The order of the tests decides when several flags are set: 0x3 holds both the error and the
// assert bit and gives Error, because the error mask comes first.
LogType GetLogTypeForMode(int32_t mode) {
  if (mode & 0x20000) return kLogTypeException;
  if (mode & 0x102951) return kLogTypeError;
  if (mode & 0x200002) return kLogTypeAssert;
  if (mode & 0x1280) return kLogTypeWarning;
  return kLogTypeLog;
}

// The order differs from GetLogTypeForMode: 0x204 prints at level 3 here, while its type is
// Warning. A plain error (0x1) matches no mask and prints at level 0.
int GetConsoleLevelForMode(int32_t mode) {
  if (mode & 0x404) return 3;
  if (mode & 0x280) return 2;
  if (mode & 0x200002) return 1;
  return 0;
}

void EmitLogEntry(const char* message, int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                  int32_t instanceId, int32_t identifier, int64_t tag) {
  if (t_Dispatching) return;
  if (!message) message = "";
  if (!file) file = "";

  // Loaded once into a local, so that a change by another thread cannot come between the null test
  // and the call.
  LogPreprocessHook hook = g_PreprocessHook.load(std::memory_order_acquire);
  if (!hook) {
    FormatAndDispatchLogEntry(message, "", "", errorNumber, file, line, mode, instanceId, identifier, tag);
    return;
  }
  std::string messageText(message), listenerTrace, consoleTrace, fileText(file);
  int32_t hookLine = line;
  {
    // This scope must close before the dispatch below, which would otherwise see the flag set and
    // drop the entry.
    DispatchScope scope;
    hook(messageText, listenerTrace, consoleTrace, errorNumber, fileText, hookLine, mode, instanceId);
  }
  // The hook runs even at level None, since it may still replace the file and line; only its
  // traces are discarded.
  if (GetStackTraceLogType() == kStackTraceLogNone) {
    listenerTrace.clear();
    consoleTrace.clear();
  }
  FormatAndDispatchLogEntry(message, listenerTrace.c_str(), consoleTrace.c_str(), errorNumber, fileText.c_str(),
                            hookLine, mode, instanceId, identifier, tag);
}

void FormatAndDispatchLogEntry(const char* message, const char* listenerTrace, const char* consoleTrace,
                               int32_t errorNumber, const char* file, int32_t line, int32_t mode,
                               int32_t /*instanceId*/, int32_t /*identifier*/, int64_t /*tag*/) {
  // Tested here as well because this function can be called directly, without EmitLogEntry.
  if (t_Dispatching) return;
  DispatchScope scope;
  if (!message) message = "";
  if (!file) file = "";

  CallLogMessageCallbacks(message, listenerTrace, GetLogTypeForMode(mode));

  std::string consoleText(message);
  // An empty but non-null trace still adds the line break: "hi" with "" becomes "hi\n" and takes
  // the multi-line form below. Only a null trace leaves a one-line message on one line.
  if (consoleTrace) {
    consoleText += '\n';
    consoleText += consoleTrace;
  }
  const bool multiLine = consoleText.find('\n') != std::string::npos;
  const int level = GetConsoleLevelForMode(mode);
  // A non-zero error number always prints the location. Without one, the location is left out only
  // when traces are off and the mode has no 0x300 bit, so a warning (0x200) keeps it. Text is
  // passed as a %s argument, so percent signs in a message are printed as they are.
  if (errorNumber != 0) {
    if (multiLine)
      WriteLogOutput(level, "%s \n(Error: %i Filename: %s Line: %i)\n\n", consoleText.c_str(), errorNumber, file, line);
    else
      WriteLogOutput(level, "%s (Error: %i Filename: %s Line: %i)\n", consoleText.c_str(), errorNumber, file, line);
  } else if (GetStackTraceLogType() != kStackTraceLogNone || (mode & 0x300)) {
    if (multiLine)
      WriteLogOutput(level, "%s \n(Filename: %s Line: %i)\n\n", consoleText.c_str(), file, line);
    else
      WriteLogOutput(level, "%s (Filename: %s Line: %i)\n", consoleText.c_str(), file, line);
  } else {
    WriteLogOutput(level, "%s\n", message);
  }
}

void EmitLogEntryOnce(const std::string& message, int32_t mode, int32_t instanceId) {
  // A nested entry would be dropped; don't remember it as logged either.
  if (t_Dispatching) return;
  {
    // Test and insert are one locked step, so of two threads logging the same key only one goes
    // on. The lock must be released before EmitLogEntry, whose callback walk takes it again.
    MutexLock lock(LogLock());
    if (g_LogOnceSet && !g_LogOnceSet->insert(LogOnceKey{message, mode, instanceId}).second) return;
  }
  EmitLogEntry(message.c_str(), 0, "", 0, mode, instanceId, 0, 0);
}

void ClearLogOnceSet() {
  MutexLock lock(LogLock());
  if (g_LogOnceSet) g_LogOnceSet->clear();
}

// The release store pairs with the acquire load in the getter, so a thread that sees the hook also
// sees what was set up before it was installed. Null removes the hook.
void SetConsoleOutputHook(ConsoleOutputHook hook) { g_ConsoleOutputHook.store(hook, std::memory_order_release); }
ConsoleOutputHook GetConsoleOutputHook() { return g_ConsoleOutputHook.load(std::memory_order_acquire); }
void SetLogPreprocessHook(LogPreprocessHook hook) { g_PreprocessHook.store(hook, std::memory_order_release); }
void SetStackTraceLogType(int32_t level) { g_StackTraceLogType.store(level, std::memory_order_relaxed); }
int32_t GetStackTraceLogType() { return g_StackTraceLogType.load(std::memory_order_relaxed); }

bool RegisterLogMessageCallback(LogMessageCallback callback) {
  MutexLock lock(LogLock());
  return GetEngineCallbackLists().logMessage.Register(callback);
}

bool UnregisterLogMessageCallback(LogMessageCallback callback) {
  MutexLock lock(LogLock());
  return GetEngineCallbackLists().logMessage.Unregister(callback);
}

void WriteLogOutputV(int level, const char* format, va_list args) {
  if (ConsoleOutputHook hook = GetConsoleOutputHook()) {
    // The hook may consume its argument list, so it gets a copy and args stays usable for
    // vfprintf.
    va_list copy;
    va_copy(copy, args);
    const int passOn = hook(level, format, copy);
    va_end(copy);
    if (passOn == 0) return;
  }
  FILE* stream = ConsoleStream();
  vfprintf(stream, format, args);
  fflush(stream);
}

// Does not look at the dispatch flag, so a log callback can still print with it.
void PrintLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogOutputV(kConsoleLevelPrint, format, args);
  va_end(args);
}

void PrintLinesToConsole(const char* text, int maxLineLength) {
  if (!text) return;
  // -1 asks for the default; other values below 1 would never advance, so they do too.
  const size_t maximum = static_cast<size_t>(maxLineLength < 1 ? kDefaultMaxConsoleLine : maxLineLength);
  auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
  const char* p = text;
  while (isBreak(*p)) ++p;
  std::string line;
  // Each pass starts on a character that is not a break, so no blank line is printed. With a
  // maximum of 3, "abcde\n\nfg" prints "abc", "de" and "fg".
  while (*p) {
    const char* end = p;
    while (*end && !isBreak(*end) && static_cast<size_t>(end - p) < maximum) ++end;
    line.assign(p, end);
    PrintLog("%s\n", line.c_str());
    while (isBreak(*end)) ++end;
    p = end;
  }
}

// Releases the log-once set alone; the lock, the hooks and the callback list stay in place.
void CleanupLogSystem() { DestroyLogOnceSet(nullptr); }
