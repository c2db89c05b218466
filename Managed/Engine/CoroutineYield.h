#pragma once
// VeltoEngine.CoroutineYield: the base of the objects a coroutine yields to wait on.

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace VeltoEngine {

struct CoroutineYield : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(CoroutineYield);
  void Ctor() {}
};

}  // namespace VeltoEngine
