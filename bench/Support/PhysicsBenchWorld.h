#pragma once
// The runtime and object model of the physics benchmarks: the player's classes and the physics
// module (with whatever else a program registers), a tag manager and a physics manager in their
// slots; and the teardown that destroys every object left before the object model goes.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"

inline PhysicsManager* StartPhysicsBenchWorld(void (*registerMore)() = nullptr) {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterPhysicsModule();
  if (registerMore) registerMore();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  auto* manager = static_cast<PhysicsManager*>(
      CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(kPhysicsManagerSlot, manager);
  manager->ResetToDefaults();
  return manager;
}

inline void EndPhysicsBenchWorld() {
  SetManagerInSlot(kPhysicsManagerSlot, nullptr);
  SetManagerInSlot(kTagManagerSlot, nullptr);
  // The managers (and whatever else is left) are destroyed before the object model goes.
  dynamic_array<Object*> objects(kMemTempAlloc);
  FindObjectsOfClass(0, objects, false);
  for (Object* object : objects) DestroyObject(object);
  CleanupObjectModel();
  SetPhysicsInterface(nullptr);
  CleanupRuntime();
}
