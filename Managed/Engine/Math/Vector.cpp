// Bodies of VeltoEngine.Vector3, Vector2 and Vector4 that are not inline: indexers and text.
#include "Managed/Engine/Math/Vector.h"

#include "Managed/Engine/TextFormat.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

namespace {
// Component i of a vector of n floats, or the index-out-of-range exception with the type's message.
template <class V>
float& ComponentAt(V& v, int32_t index, uint32_t count, const char* message) {
  if (static_cast<uint32_t>(index) >= count) RaiseIndexOutOfRangeException("%s", message);
  float* components[] = {&v.x, &v.y, nullptr, nullptr};
  if constexpr (requires { v.z; }) components[2] = &v.z;
  if constexpr (requires { v.w; }) components[3] = &v.w;
  return *components[index];
}
}  // namespace

float Vector3::GetByIndex(int32_t index) { return ComponentAt(*this, index, 3, "Invalid Vector3 index!"); }
void Vector3::SetByIndex(int32_t index, float value) { ComponentAt(*this, index, 3, "Invalid Vector3 index!") = value; }
float Vector2::GetByIndex(int32_t index) { return ComponentAt(*this, index, 2, "Invalid Vector2 index!"); }
void Vector2::SetByIndex(int32_t index, float value) { ComponentAt(*this, index, 2, "Invalid Vector2 index!") = value; }
float Vector4::GetByIndex(int32_t index) { return ComponentAt(*this, index, 4, "Invalid Vector4 index!"); }
void Vector4::SetByIndex(int32_t index, float value) { ComponentAt(*this, index, 4, "Invalid Vector4 index!") = value; }

ManagedString* Vector3::ToString() { return TextFormat::FormatFloats("({0:F1}, {1:F1}, {2:F1})", &x, 3); }
ManagedString* Vector2::ToString() { return TextFormat::FormatFloats("({0:F1}, {1:F1})", &x, 2); }
ManagedString* Vector4::ToString() { return TextFormat::FormatFloats(kTextFormat, &x, 4); }

}  // namespace VeltoEngine
