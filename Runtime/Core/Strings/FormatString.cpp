/*
 * Formats text through a stack buffer of fixed size, then copies the result into an owning or a
 * scratch string. One helper handles failure and cutting for both kinds.
 */
#include "Runtime/Core/Strings/FormatString.h"

#include <cstdio>

namespace {
size_t FormatIntoFixedBuffer(char (&buffer)[kFormatStringBufferSize], const char* format, va_list args) {
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  // A negative count reports a formatting error, which becomes empty text.
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  // vsnprintf returns the uncut length: 12000 characters give n = 12000, but only 10239 were
  // stored before the terminator.
  return static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
}
}  // namespace

std::string FormatStringV(const char* format, va_list args) {
  char buffer[kFormatStringBufferSize];
  size_t n = FormatIntoFixedBuffer(buffer, format, args);
  return std::string(buffer, n);
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatStringV(format, args);
  va_end(args);
  return result;
}

ScratchString FormatScratchString(const char* format, ...) {
  char buffer[kFormatStringBufferSize];
  va_list args;
  va_start(args, format);
  size_t n = FormatIntoFixedBuffer(buffer, format, args);
  va_end(args);
  return ScratchString(buffer, n);
}

int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args) {
  return vsnprintf(buffer, size, format, args);
}
