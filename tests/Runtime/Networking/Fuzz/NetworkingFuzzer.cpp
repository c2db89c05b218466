// libFuzzer target over the legacy networking's wire readers, chosen at build time
// (VELTO_FUZZ_ENTRY: FuzzViewIDs, FuzzStateRead, FuzzLibraryFrames, FuzzManagerPackets,
// FuzzRPCCalls, FuzzRelayMessages or FuzzMasterServerMessages). Built with -DVELTO_FUZZ=ON
// and clang; run each on its corpus folder beside this file, for example:
//   build-fuzz/tests/Runtime/Networking/velto_network_state_read_fuzzer tests/Runtime/Networking/Fuzz/state_read_corpus
#include <openssl/crypto.h>

#include <cstdarg>
#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "tests/Runtime/Networking/Fuzz/NetworkManagerFuzzEntry.h"
#include "tests/Runtime/Networking/Fuzz/NetworkingFuzzEntries.h"
#include "tests/TestSupport/ObjectTeardown.h"

namespace {
int SilentConsole(int, const char*, va_list) { return 0; }

// The world's peers service their sockets on threads of their own that use the crypto library;
// they end with their objects before the exit frees that library's state.
void EndFuzzedWorld() {
  SetManagerInSlot(kNetworkManagerSlot, nullptr);
  DestroyRootGameObjects();
  DestroyEveryObject();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitializeRuntime();
  SetConsoleOutputHook(&SilentConsole);
  // The crypto library's exit handler is registered first, so that it runs after the world's.
  OPENSSL_init_crypto(0, nullptr);
  std::atexit(&EndFuzzedWorld);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!VELTO_FUZZ_ENTRY(data, size)) __builtin_trap();
  return 0;
}
