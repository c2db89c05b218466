// Bodies of VeltoEngine.TextFormat.
#include "Managed/Engine/TextFormat.h"

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace VeltoEngine {

// Formats text from managed arguments or from native arrays of floats, bytes or ints. The native
// overloads share one template that boxes the values into an object array and then goes through
// Format like a managed caller.
ManagedString* TextFormat::Format(ManagedString* format, ManagedArrayOf<ManagedObject*>* args) {
  return ManagedStrings::Format(format, args);
}

namespace {
template <class T>
ManagedString* FormatBoxed(const char* format, const T* values, int32_t count) {
  ManagedArrayOf<ManagedObject*>* arguments = ManagedArrayOf<ManagedObject*>::New(count);
  // T, deduced from the pointer type, selects the class to box as, so bytes are boxed as bytes and
  // not as ints. A count of 0 passes an empty array.
  for (int32_t i = 0; i < count; ++i) arguments->Data()[i] = RuntimeApi::Box(ClassOf<T>(), &values[i]);
  return TextFormat::Format(MakeManagedString(format), arguments);
}
}  // namespace

ManagedString* TextFormat::FormatFloats(const char* format, const float* values, int32_t count) {
  return FormatBoxed(format, values, count);
}

ManagedString* TextFormat::FormatBytes(const char* format, const uint8_t* values, int32_t count) {
  return FormatBoxed(format, values, count);
}

ManagedString* TextFormat::FormatInts(const char* format, const int32_t* values, int32_t count) {
  return FormatBoxed(format, values, count);
}

}  // namespace VeltoEngine
