#include "Platform/ManagedRuntime/NullReferenceTrap.h"

#include <signal.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace {

// Field offsets of any managed object fall far below this; larger addresses are not nulls.
constexpr uintptr_t kNullRegionBytes = 64 * 1024;

struct sigaction g_PreviousFault;
std::atomic<bool> g_TrapInstalled{false};

void PassOn(int signal, siginfo_t* info, void* context) {
  if (g_PreviousFault.sa_flags & SA_SIGINFO) {
    if (g_PreviousFault.sa_sigaction) {
      g_PreviousFault.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_PreviousFault.sa_handler != SIG_DFL && g_PreviousFault.sa_handler != SIG_IGN) {
    g_PreviousFault.sa_handler(signal);
    return;
  }
  // The default action: returning re-runs the faulting instruction, which now ends the process.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

void OnFault(int signal, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  // Page faults only: a general-protection fault (a non-canonical address) also reports 0.
  const bool pageFault = info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR;
  if (pageFault && address < kNullRegionBytes && CurrentManagedFrame() != nullptr)
    RuntimeApi::RaiseNullReferenceException();  // unwinds out of the handler's signal frame
  PassOn(signal, info, context);
}

}  // namespace

void InstallNullReferenceTrap() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = &OnFault;
    // No deferral: the handler is left by a throw, never by a return that would restore the
    // mask, so the signal must not stay blocked.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &g_PreviousFault) == 0) g_TrapInstalled.store(true);
  });
}

bool IsNullReferenceTrapInstalled() { return g_TrapInstalled.load(); }
