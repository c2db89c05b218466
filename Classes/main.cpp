// The player program. For now it brings the runtime up, prints the memory overview and
// shuts down; the player core grows it into the game.
#include <cstdio>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"

int main(int /*argc*/, char** /*argv*/) {
  InitializeRuntime();
  std::printf("velto: runtime started\n");
  CleanupRuntime();
  return 0;
}
