// The player program. For now it brings the runtime up, prints the memory overview and shuts
// down; the player core grows it into the game.
#include <cstdio>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Strings/CoreString.h"

int main(int /*argc*/, char** /*argv*/) {
  InitializeRuntime();
  {
    ScratchString overview;
    AppendMemoryOverview(overview);
    std::fputs(overview.c_str(), stdout);
    std::fflush(stdout);
  }
  CleanupRuntime();
  return 0;
}
