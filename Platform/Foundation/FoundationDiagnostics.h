#pragma once
// How the platform stand-ins report failures that their callers cannot see in a result
// (a preference file that could not be written, say). The engine installs a hook that
// forwards to its log; without one the line goes to the standard error stream.

using FoundationDiagnosticHook = void (*)(const char* message);

void SetFoundationDiagnosticHook(FoundationDiagnosticHook hook);

/// Formats one line and hands it to the hook.
void FoundationReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
