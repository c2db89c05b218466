// Bodies of VeltoEngine.Rect that are not inline.
#include "Managed/Engine/Math/Rect.h"

#include "Managed/Engine/TextFormat.h"

namespace VeltoEngine {

ManagedString* Rect::ToString() {
  return TextFormat::FormatFloats("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", &x, 4);
}

}  // namespace VeltoEngine
