#include "Managed/Engine/Math/Vector.h"

namespace VeltoEngine {

VELTO_REGISTER_CLASS(Vector2, "VeltoEngine.dll", "VeltoEngine", "Vector2") {
  builder.Serializable();
  VELTO_FIELD(x);
  VELTO_FIELD(y);
  VELTO_CONSTRUCTOR(Ctor);
}

}  // namespace VeltoEngine
