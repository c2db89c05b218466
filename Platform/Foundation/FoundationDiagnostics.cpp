/*
 * Formats each report into a fixed buffer, cutting it at 2047 characters, and passes it to the
 * installed hook or else to standard error.
 */
#include "Platform/Foundation/FoundationDiagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

static std::atomic<FoundationDiagnosticHook> g_Hook{nullptr};

void SetFoundationDiagnosticHook(FoundationDiagnosticHook hook) { g_Hook.store(hook); }

void FoundationReport(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Loaded once, so a hook cleared by another thread cannot turn null between the test and the
  // call. The line lives on this stack: a hook that keeps it must copy it.
  if (FoundationDiagnosticHook hook = g_Hook.load())
    hook(line);
  else
    std::fprintf(stderr, "%s\n", line);
}
