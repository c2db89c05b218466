/*
 * Tests the product before calling calloc so that an overflow gets logged; the computed byte count
 * serves only that test.
 */
#include "Runtime/Core/Memory/SystemCalloc.h"

#include <cstdlib>

#include "Runtime/Core/Logging/Log.h"

void* SystemCalloc(size_t count, size_t size) {
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    EmitLogEntry("Overflow in memory allocator.", 0, "", 0, kLogModeSeriousError, 0, 0, 0);
    return nullptr;
  }
  return std::calloc(count, size);
}
