// libFuzzer target over the 2D collider reads and the polygon test, with the player's classes
// and the 2D classes brought up once (their class initialisation makes the world).
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics2D/Fuzz/Collider2DFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterPhysics2DClasses();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    return true;
  }();
  (void)ready;
  FuzzCollider2DRead(data, size);
  return 0;
}
