// libFuzzer target over the cloth's and its sphere and capsule colliders' stored fields (the
// first byte picks), with the player's classes, the physics module, the cloth with its renderer
// and colliders (not in the class list, so added here) and a physics manager brought up once.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"
#include "tests/Runtime/Physics/Fuzz/ClothFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitializeRuntime();
    RegisterPlayerClasses();
    RegisterPhysicsModule();
    RegisterClassCallbacks(
        kSkinnedMeshRendererClassID, [] { RegisterClassTypeInfo<SkinnedMeshRenderer>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(kClothClassID, [] { RegisterClassTypeInfo<Cloth>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(
        kSphereColliderClassID, [] { RegisterClassTypeInfo<SphereCollider>(); }, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(
        kCapsuleColliderClassID, [] { RegisterClassTypeInfo<CapsuleCollider>(); }, nullptr, nullptr, nullptr);
    InitializeObjectModel();
    InitializeObjectModelGraphics();
    Object* manager = CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetToDefaults();
    SetManagerInSlot(kPhysicsManagerSlot, static_cast<GameManager*>(manager));
    return true;
  }();
  (void)ready;
  FuzzClothRead(data, size);
  return 0;
}
