// Internal calls of VeltoEngine.Random, VeltoEngine.PlayerPrefs and VeltoEngine.Light.
#include "Managed/Engine/Random.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Foundation/PlayerPrefs.h"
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
  constexpr uint32_t kScaleBits = 0x34000001u;
  float scale;
  std::memcpy(&scale, &kScaleBits, sizeof scale);
  return float(NextRandom(GetGlobalRandom()) & 0x7FFFFFu) * scale;
}

float Lerp(float u, float a, float b) { return u * a + (1.0f - u) * b; }

float Random_Get_Custom_PropValue() { return UnitFloat(); }
float Random_CUSTOM_Range(float min, float max) { return Lerp(UnitFloat(), min, max); }
int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max) {
  if (min == max) return min;
  if (min < max) return int32_t(uint32_t(min) + NextRandom(GetGlobalRandom()) % (uint32_t(max) - uint32_t(min)));
  return int32_t(uint32_t(min) - NextRandom(GetGlobalRandom()) % (uint32_t(min) - uint32_t(max)));
}
void Random_CUSTOM_GetRandomUnitCircle(Vector2& output) {
  const float angle = Lerp(UnitFloat(), 0.0f, 6.2831855f);
  const float radius = std::sqrt(Lerp(UnitFloat(), 0.0f, 1.0f));
  output = Vector2{std::cos(angle) * radius, std::sin(angle) * radius};
}

// --- PlayerPrefs: keys and texts as UTF-8 copies, null giving "" --------------------------------

std::string Key(ManagedString* text) { return text ? ScriptingStringToUTF8(text) : std::string(); }

bool PlayerPrefs_CUSTOM_TrySetInt(ManagedString* key, int32_t value) {
  ::PlayerPrefs::SetInt(Key(key), value);
  return true;
}
bool PlayerPrefs_CUSTOM_TrySetFloat(ManagedString* key, float value) {
  ::PlayerPrefs::SetFloat(Key(key), value);
  return true;
}
bool PlayerPrefs_CUSTOM_TrySetSetString(ManagedString* key, ManagedString* value) {
  ::PlayerPrefs::SetString(Key(key), Key(value));
  return true;
}
int32_t PlayerPrefs_CUSTOM_GetInt(ManagedString* key, int32_t defaultValue) {
  return ::PlayerPrefs::GetInt(Key(key), defaultValue);
}
float PlayerPrefs_CUSTOM_GetFloat(ManagedString* key, float defaultValue) {
  return ::PlayerPrefs::GetFloat(Key(key), defaultValue);
}
ManagedString* PlayerPrefs_CUSTOM_GetString(ManagedString* key, ManagedString* defaultValue) {
  const std::string text = ::PlayerPrefs::GetString(Key(key), Key(defaultValue));
  return CreateScriptingStringFromUTF8(text.data(), text.size());
}
bool PlayerPrefs_CUSTOM_HasKey(ManagedString* key) { return ::PlayerPrefs::HasKey(Key(key)); }
void PlayerPrefs_CUSTOM_DeleteKey(ManagedString* key) { ::PlayerPrefs::DeleteKey(Key(key)); }
void PlayerPrefs_CUSTOM_Save() { ::PlayerPrefs::Save(); }

// --- Light --------------------------------------------------------------------------------------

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
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetInt", PlayerPrefs_CUSTOM_TrySetInt);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_CUSTOM_TrySetFloat);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_CUSTOM_TrySetSetString);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetInt", PlayerPrefs_CUSTOM_GetInt);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetFloat", PlayerPrefs_CUSTOM_GetFloat);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::GetString", PlayerPrefs_CUSTOM_GetString);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::HasKey", PlayerPrefs_CUSTOM_HasKey);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::DeleteKey", PlayerPrefs_CUSTOM_DeleteKey);
VELTO_INTERNAL_CALL("VeltoEngine.PlayerPrefs::Save", PlayerPrefs_CUSTOM_Save);
VELTO_INTERNAL_CALL("VeltoEngine.Light::INTERNAL_get_color", Light_CUSTOM_INTERNAL_get_color);
VELTO_INTERNAL_CALL("VeltoEngine.Light::INTERNAL_set_color", Light_CUSTOM_INTERNAL_set_color);
