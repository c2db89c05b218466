/*
 * Gives number pairs of a current value and a base value their text, equality and hash.
 * ResettableNumber is built from any boxed number, boolean or numeric text through FloatOf, and
 * starts with both values the same.
 */
#include "Game/Flow/ResettableValues.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "Game/Flow/TextNumbers.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
// Six significant digits at most, so 64 bytes are ample: 2.5 and 10 give "[2.5 / 10]".
ManagedString* PairText(float value, float baseValue) {
  char text[64];
  std::snprintf(text, sizeof text, "[%g / %g]", double(value), double(baseValue));
  return MakeManagedString(text);
}

// A boxed number, boolean or numeric text as a float; anything else (and none) is 0.
float FloatOf(ManagedObject* v) {
  // Null gives 0, but a text that does not parse or a type not listed below raises. The data
  // pointer is read only after an exact class match, since each cast relies on that layout.
  if (!v) return 0.0f;
  ManagedClass* klass = v->GetClass();
  void* data = RuntimeApi::Unbox(v);
  if (klass == ClassOf<float>()) return *static_cast<float*>(data);
  if (klass == ClassOf<double>()) return float(*static_cast<double*>(data));
  if (klass == ClassOf<int32_t>()) return float(*static_cast<int32_t*>(data));
  if (klass == ClassOf<int64_t>()) return float(*static_cast<int64_t*>(data));
  if (klass == ClassOf<bool>()) return *static_cast<bool*>(data) ? 1.0f : 0.0f;
  if (auto* text = ManagedCast<ManagedString>(v)) {
    float f = 0;
    if (ParseFloatC(ManagedStrings::TrimBlanks(ManagedStrings::View(text)), f)) return f;
    RuntimeApi::RaiseFormatException("the text is not a number");
  }
  RuntimeApi::RaiseInvalidCastException("the value does not convert to a float");
}
}  // namespace

ManagedString* ResettableFloat::ToString() { return PairText(value, baseValue); }

void ResettableNumber::Ctor(ManagedObject* v) {
  value = FloatOf(v);
  baseValue = value;
}
ManagedString* ResettableNumber::ToString() { return PairText(value, baseValue); }
bool ResettableNumber::Equals(ManagedObject* other) {
  if (!other || other->GetClass() != ClassOf<ResettableNumber>()) return false;
  auto* o = static_cast<ResettableNumber*>(RuntimeApi::Unbox(other));
  return o->value == value && o->baseValue == baseValue;
}
// The upper half is folded into the lower before the cut to 32 bits, so both halves affect the
// result.
int32_t ResettableNumber::GetHashCode() {
  size_t h = std::hash<float>()(value) * 31 + std::hash<float>()(baseValue);
  return int32_t(h ^ (h >> 32));
}
}  // namespace Game
