// PLACEHOLDER: minimal console logging until the real log system lands.
#include "Runtime/Core/Logging/Log.h"

#include <cstdio>

static ConsoleOutputHook g_ConsoleHook = nullptr;

void SetConsoleOutputHook(ConsoleOutputHook hook) { g_ConsoleHook = hook; }

static void WriteLine(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (g_ConsoleHook) {
    va_list copy;
    va_copy(copy, args);
    int handled = g_ConsoleHook(level, format, copy);
    va_end(copy);
    if (handled == 0) {
      va_end(args);
      return;
    }
  }
  vfprintf(stdout, format, args);
  fflush(stdout);
  va_end(args);
}

void EmitLogEntry(const char* message, int32_t, const char*, int32_t, int32_t mode, int32_t, int32_t,
                  int64_t) {
  WriteLine((mode & 0x404) ? 3 : (mode & 0x280) ? 2 : 0, "%s\n", message);
}

void PrintLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[10240];
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  WriteLine(5, "%s", buffer);
}
