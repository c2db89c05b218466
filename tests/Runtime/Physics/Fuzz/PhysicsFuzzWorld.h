#pragma once
// The world of the physics fuzz targets, brought up once: the runtime, the player's classes,
// the physics module (its class initialisation starts the kit; its classes include the cloth's),
// the object model and a physics manager in its slot.
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/PlayerClasses.h"

inline void StartPhysicsFuzzWorld() {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterPhysicsModule();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  Object* manager = CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  manager->ResetToDefaults();
  SetManagerInSlot(kPhysicsManagerSlot, static_cast<GameManager*>(manager));
}
