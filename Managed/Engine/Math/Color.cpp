#include "Managed/Engine/Math/Color.h"

namespace VeltoEngine {

VELTO_REGISTER_CLASS(Color, "VeltoEngine.dll", "VeltoEngine", "Color") {
  builder.Serializable();
  VELTO_FIELD(r);
  VELTO_FIELD(g);
  VELTO_FIELD(b);
  VELTO_FIELD(a);
  VELTO_CONSTRUCTOR(Ctor);
  VELTO_CONSTRUCTOR(CtorRGB);
}

}  // namespace VeltoEngine
