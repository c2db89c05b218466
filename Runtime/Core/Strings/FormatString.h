#pragma once
// printf-style formatting into strings. Results are formatted through a 10240-byte buffer,
// so they are cut after 10239 characters; formatting never fails.

#include <cstdarg>
#include <cstddef>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"

constexpr size_t kFormatStringBufferSize = 10240;

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
/// The same into a temporary string (label TempAlloc): for texts that die on this thread soon.
ScratchString FormatScratchString(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// vsnprintf itself, for callers with their own buffer.
int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
