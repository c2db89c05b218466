#pragma once
// Path-text helpers of the file system over C strings ("/" is the separator); the path
// rules themselves are the engine's path utilities.

#include <cstring>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace PathText {

inline CoreString Join(const char* a, const char* b) { return JoinPath(CoreString(a), CoreString(b)); }
inline CoreString Parent(const char* path) { return ParentDirectory(CoreString(path)); }
inline CoreString AddExtension(const char* path, const char* extension) {
  return AddFileExtension(CoreString(path), CoreString(extension));
}
/// Pointer into the path after its last "/"; the whole path without one.
inline const char* LastComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}
/// Replaces every backslash with "/" in place.
inline void NormalizeSeparators(char* text) {
  for (; *text; ++text)
    if (*text == '\\') *text = '/';
}
inline bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }
inline int CompareIgnoreCase(const char* a, const char* b) { return ::CompareIgnoreCase(a, b); }
inline bool EndsWithIgnoreCase(const char* text, const char* suffix) {
  return ::EndsWithIgnoreCase(text, strlen(text), suffix, strlen(suffix));
}

}  // namespace PathText
