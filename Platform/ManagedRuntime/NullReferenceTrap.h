#pragma once
// Null dereferences in managed code. Managed bodies are C++ over plain pointers, so a member
// read or call through a null reference faults on the first pages of the address space. The
// trap turns such a fault into the managed System.NullReferenceException, thrown from the
// faulting instruction, when the faulting thread is running managed code (it has a managed
// frame); every library of managed classes is built with -fnon-call-exceptions, so those
// instructions unwind like calls. Any other fault goes on to the handler installed before (or
// ends the process as it would have). The sanitizer build reports a null dereference where it
// happens instead, before any fault.

/// Installs the trap for SIGSEGV once; the collector's start calls it after the collector's
/// own set-up.
void InstallNullReferenceTrap();
/// Whether the trap is installed (for tests).
bool IsNullReferenceTrapInstalled();
