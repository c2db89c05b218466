#pragma once
// Ends a case's object world: the root game objects first (each with its hierarchy), then every
// other object. Each object is found again by its instance id when its turn comes, since
// destroying one may take others with it: the delayed-call manager, when it goes, runs the
// destroys still queued.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

/// Destroys every root game object with its hierarchy.
inline void DestroyRootGameObjects() {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(kGameObjectClassID, ids, false);
  for (int32_t id : ids)
    if (auto* gameObject = static_cast<GameObject*>(InstanceIDToObjectIfLive(id)))
      if (!gameObject->GetTransform() || !gameObject->GetTransform()->GetParent())
        DestroyObjectChecked(gameObject, false);
}

/// Destroys every live object, each as it is found still alive.
inline void DestroyEveryObject() {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(0, ids, false);
  for (int32_t id : ids)
    if (Object* object = InstanceIDToObjectIfLive(id)) DestroyObject(object);
}
