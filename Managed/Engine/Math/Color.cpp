// Bodies of VeltoEngine.Color and VeltoEngine.Color32 that are not inline.
#include "Managed/Engine/Math/Color.h"

#include "Managed/Engine/TextFormat.h"

namespace VeltoEngine {

bool Color::Equals(ManagedObject* other) {
  if (!other || other->m_Class != ClassOf<Color>()) return false;
  const Color& o = *UnboxedValue<Color>(other);
  return Mathf::FloatEquals(r, o.r) && Mathf::FloatEquals(g, o.g) && Mathf::FloatEquals(b, o.b) &&
         Mathf::FloatEquals(a, o.a);
}

ManagedString* Color::ToString() { return TextFormat::FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", &r, 4); }

ManagedString* Color32::ToString() { return TextFormat::FormatBytes("RGBA({0}, {1}, {2}, {3})", &r, 4); }

}  // namespace VeltoEngine
