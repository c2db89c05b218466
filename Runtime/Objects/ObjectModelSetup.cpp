/*
 * Drives the class, message and manager registries through two start-up phases and one cleanup,
 * holding no state itself, so callers must keep the order.
 */
#include "Runtime/Objects/ObjectModelSetup.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"

void InitializeObjectModel() {
  RegisterAllNativeClasses();
  InitializeAllClasses();
  CreateMessageRegistry();
  InitializeManagerTable();
  RunClassInitializers();
}

void InitializeObjectModelGraphics() {
  RunClassPostInitializers();
  BuildMessageHandlerTable();
}

void CleanupObjectModel() {
  CleanupAllClasses();
  DestroyMessageRegistry();
}
