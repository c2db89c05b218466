#pragma once
// Path-text helpers of the file system ("/" is the separator).

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Strings/CoreString.h"

namespace PathText {

/// a and b with exactly one "/" between them; a when b is empty, b when a is empty.
CoreString Join(const char* a, const char* b);
/// The path without its last component and the "/" run before it ("/a" gives "/", a path
/// without "/" gives the empty text); trailing "/" characters are ignored.
CoreString Parent(const char* path);
/// Text after the last "/"; the whole path without one.
const char* LastComponent(const char* path);
/// Path + "." + extension; unchanged for an empty extension.
CoreString AddExtension(const char* path, const char* extension);
/// Replaces every backslash with "/".
void NormalizeSeparators(char* text);
/// ASCII case-insensitive comparison; 0 when equal.
int CompareIgnoreCase(const char* a, const char* b);
bool EndsWithIgnoreCase(const char* text, const char* suffix);
inline bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace PathText
