#pragma once
// The 3D physics module's registration: its classes (the physics manager, the colliders, the
// character controller, the rigid body and the cloth) and the engine interface through which meshes
// cook collision data, the scripting host builds managed collisions and the particle system reads
// gravity. Call before the engine initialises (its class registry is built once per start-up).

#include "Runtime/Objects/ModuleInterfaces.h"

void RegisterPhysicsClasses();
void RegisterPhysicsModule();
/// The installed module (null when it is not registered).
IPhysics* GetPhysicsModule();

/// Builds the managed "Collision" of a collision record; the managed physics classes install
/// it (null leaves collisions without a managed object).
using ManagedCollisionFactory = void* (*)(void* record);
void SetManagedCollisionFactory(ManagedCollisionFactory factory);
