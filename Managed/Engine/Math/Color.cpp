// Bodies of VeltoEngine.Color and VeltoEngine.Color32 that are not inline.
#include "Managed/Engine/Math/Color.h"

#include "Managed/Engine/TextFormat.h"

namespace VeltoEngine {

ManagedString* Color::ToString() { return TextFormat::FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", &r, 4); }

ManagedString* Color32::ToString() { return TextFormat::FormatBytes("RGBA({0}, {1}, {2}, {3})", &r, 4); }

}  // namespace VeltoEngine
