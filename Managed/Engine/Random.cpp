// Internal calls of VeltoEngine.Random and VeltoEngine.Light.
#include "Managed/Engine/Random.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Random/Random.h"
#include "Runtime/GI/Light.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Scripting/ScriptingBridge.h"

using VeltoEngine::Color;
using VeltoEngine::Vector2;

namespace {

/// In [0, 1]: the low 23 bits of a draw times the float nearest 1/8388607.
float UnitFloat() {
  // The bits are 2^-23 times (1 + 2^-23), one step above 2^-23. That step lets the top draw,
  // 8388607, round to exactly 1.0; plain 2^-23 would stop just below it.
  constexpr uint32_t kScaleBits = 0x34000001u;
  float scale;
  std::memcpy(&scale, &kScaleBits, sizeof scale);
  return float(NextRandom(GetGlobalRandom()) & 0x7FFFFFu) * scale;
}

// The weight u belongs to a, the reverse of the common order: u = 1 gives a, u = 0 gives b, and
// Lerp(0.25, 0, 10) is 7.5. Swapping the operands would change the results for a given generator
// state.
float Lerp(float u, float a, float b) { return u * a + (1.0f - u) * b; }

float Random_Get_Custom_PropValue() { return UnitFloat(); }
float Random_CUSTOM_Range(float min, float max) { return Lerp(UnitFloat(), min, max); }
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max) {
  // Equal bounds return without a draw, so the shared generator does not advance; this also keeps
  // a zero divisor out of the modulo below.
  if (min == max) return min;
  // The span is taken unsigned, so it cannot overflow even from the lowest to the highest int. The
  // max is excluded: -2 to 3 has span 5, and a draw of 7 gives -2 + 2 = 0.
  if (min < max) return int32_t(uint32_t(min) + NextRandom(GetGlobalRandom()) % (uint32_t(max) - uint32_t(min)));
  // Reversed bounds count down from min and still exclude max: 5 to 2 gives 5, 4 or 3.
  return int32_t(uint32_t(min) - NextRandom(GetGlobalRandom()) % (uint32_t(min) - uint32_t(max)));
}
void Random_CUSTOM_GetRandomUnitCircle(Vector2& output) {
  const float angle = Lerp(UnitFloat(), 0.0f, 6.2831855f);
  // The square root spreads points evenly over the disc's area; a plain radius would crowd them at
  // the centre. The angle is drawn first, and that order fixes which point a generator state
  // yields.
  const float radius = std::sqrt(Lerp(UnitFloat(), 0.0f, 1.0f));
  output = Vector2{std::cos(angle) * radius, std::sin(angle) * radius};
}

// --- Light ---------------------------------------------------------------------------------------

void Light_CUSTOM_INTERNAL_get_color(VeltoEngine::Light* self, Color& value) {
  const ColorRGBAf& color = NativeReceiver<::Light>(self).GetColor();
  value = Color{color.r, color.g, color.b, color.a};
}
void Light_CUSTOM_INTERNAL_set_color(VeltoEngine::Light* self, Color& value) {
  NativeReceiver<::Light>(self).SetColor(ColorRGBAf{value.r, value.g, value.b, value.a});
}

}  // namespace

VELTO_INTERNAL_CALL("VeltoEngine.Random::get_value", Random_Get_Custom_PropValue);
VELTO_INTERNAL_CALL("VeltoEngine.Random::Range", Random_CUSTOM_Range);
VELTO_INTERNAL_CALL("VeltoEngine.Random::RandomRangeInt", Random_CUSTOM_RandomRangeInt);
VELTO_INTERNAL_CALL("VeltoEngine.Random::GetRandomUnitCircle", Random_CUSTOM_GetRandomUnitCircle);
VELTO_INTERNAL_CALL("VeltoEngine.Light::INTERNAL_get_color", Light_CUSTOM_INTERNAL_get_color);
VELTO_INTERNAL_CALL("VeltoEngine.Light::INTERNAL_set_color", Light_CUSTOM_INTERNAL_set_color);
