/*
 * Registers the CoroutineYield class and its constructor with the managed runtime.
 */
#include "Managed/Engine/CoroutineYield.h"

namespace VeltoEngine {

VELTO_REGISTER_CLASS(CoroutineYield, "VeltoEngine.dll", "VeltoEngine", "CoroutineYield") {
  VELTO_CONSTRUCTOR(Ctor);
}

}  // namespace VeltoEngine
