// Bodies of VeltoEngine.Rect that are not inline.
#include "Managed/Engine/Math/Rect.h"

#include "Managed/Engine/TextFormat.h"

namespace VeltoEngine {

bool Rect::Equals(ManagedObject* other) {
  if (!other || other->m_Class != ClassOf<Rect>()) return false;
  const Rect& o = *UnboxedValue<Rect>(other);
  return Mathf::FloatEquals(x, o.x) && Mathf::FloatEquals(y, o.y) && Mathf::FloatEquals(width, o.width) &&
         Mathf::FloatEquals(height, o.height);
}

ManagedString* Rect::ToString() {
  return TextFormat::FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", &x, 4);
}

}  // namespace VeltoEngine
