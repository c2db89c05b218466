#pragma once
// Null dereferences in managed code. Managed bodies are C++ over plain pointers, so a member
// read or call through a null reference faults on the first pages of the address space. The
// trap turns such a fault into the managed System.NullReferenceException when the faulting
// thread is running managed code (it has a managed frame).
//
// The signal handler only records the fault in the thread's slot and resumes the thread in a
// small trampoline, which stands in for a call made by the faulting instruction: its unwind
// information restores every general register the fault left and is marked as a signal frame,
// so the unwinder looks the faulting instruction itself up. The trampoline raises the exception
// outside the signal frame, where allocation, locks and the collector are allowed. Every library
// of managed classes is built with -fnon-call-exceptions, so the instructions of managed bodies
// unwind like calls.
//
// A fault in native code that a managed body called (engine code, built without the flag) is
// raised the same way where the unwinder can pass the faulting function: it has nothing to clean
// up there, or its exception table covers the instruction. Where it cannot (the function has
// destructors to run that the compiler never planned for at that instruction), the run ends
// with one line on stderr naming the faulting function and the managed method that reached it.
//
// Any other fault goes on to the handler installed before (or ends the process as it would
// have). The sanitizer build reports a null dereference where it happens instead, before any
// fault.

/// Installs the trap for SIGSEGV once; the collector's start calls it after the collector's
/// own set-up.
void InstallNullReferenceTrap();
/// Whether the trap is installed (for tests).
bool IsNullReferenceTrapInstalled();
