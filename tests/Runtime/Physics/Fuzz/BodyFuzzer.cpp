// libFuzzer target over the rigid body's and the character controller's stored fields (the
// first byte picks), with the player's classes, the physics module and a physics manager brought
// up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics/Fuzz/BodyFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    Object* manager = CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetToDefaults();
    SetManagerInSlot(kPhysicsManagerSlot, static_cast<GameManager*>(manager));
    return true;
  }();
  (void)ready;
  FuzzBodyRead(data, size);
  return 0;
}
