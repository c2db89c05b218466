/*
 * Cuts and joins path texts by searching for "/" and "." and copying the piece wanted. The
 * extension functions share one search that confines the "." to the last component. Results are
 * new texts, except that the separator normalizer edits its argument in place and the prefix
 * skipper answers a pointer into the caller's text, valid only as long as that text.
 */
#include "Runtime/Core/Utilities/PathNameUtility.h"

#include <cstring>

CoreString JoinPath(const CoreString& a, const CoreString& b) {
  if (b.empty()) return a;
  if (a.empty()) return b;
  CoreString joined(a);
  const bool aSlash = a[a.size() - 1] == '/';
  const bool bSlash = b[0] == '/';
  // Both sides bring a slash, so b is appended from its second character: "a/" and "/b" give
  // "a/b".
  if (aSlash && bSlash)
    joined.append(b, 1, CoreString::npos);
  else {
    if (!aSlash && !bSlash) joined += '/';
    joined += b;
  }
  return joined;
}

CoreString AddFileExtension(const CoreString& path, const CoreString& extension) {
  if (extension.empty()) return path;
  CoreString result(path);
  result += '.';
  result += extension;
  return result;
}

namespace {
// The position of the extension's ".", or npos when the last component has none.
size_t ExtensionDot(const CoreString& path) {
  size_t dot = path.rfind('.');
  if (dot == CoreString::npos) return dot;
  // A "." before the last slash belongs to a folder: in "a.b/c" the dot is at 1 and the slash at
  // 3, so there is no extension. A leading dot does count, so ".cfg" has the extension "cfg".
  size_t slash = path.rfind('/');
  if (slash != CoreString::npos && slash > dot) return CoreString::npos;
  return dot;
}
}  // namespace

CoreString FileExtensionOf(const CoreString& path) {
  size_t dot = ExtensionDot(path);
  return dot == CoreString::npos ? CoreString() : path.substr(dot + 1);
}

CoreString StripFileExtension(const CoreString& path) {
  size_t dot = ExtensionDot(path);
  return dot == CoreString::npos ? path : path.substr(0, dot);
}

CoreString LastPathComponent(const CoreString& path) {
  size_t slash = path.rfind('/');
  return slash == CoreString::npos ? path : path.substr(slash + 1);
}

CoreString DeleteLastPathComponent(const CoreString& path, const char* separators) {
  // strchr also finds the terminator of its text, so without the first test a zero character would
  // pass as a separator.
  auto isSeparator = [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
  size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;  // trailing separators
  if (end == 0) return CoreString();
  while (end > 0 && !isSeparator(path[end - 1])) --end;  // the last component
  if (end == 0) return CoreString();
  while (end > 0 && isSeparator(path[end - 1])) --end;  // the separators before it
  // Separators reached the very start, so the parent is the root: for "/a" end goes 2, 1, 0.
  if (end == 0) return CoreString("/");
  return path.substr(0, end);
}

CoreString RemoveLeadingSlash(const CoreString& path) {
  if (path.size() > 1 && path[0] == '/' && path[1] != '/') return path.substr(1);
  return path;
}

void NormalizePathSeparators(CoreString& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\\') text[i] = '/';
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool atStart) {
  const char* p = text;
  if (atStart) {
    if (std::strncmp(text, prefix, prefixLength) == 0) p = text + prefixLength;
  } else if (prefixLength > 0) {
    // strstr needs a terminated text, and the prefix is given by length, so it is copied first.
    const char* found = std::strstr(text, CoreString(prefix, prefixLength).c_str());
    if (found) p = found + prefixLength;
  }
  while (*p == '/') ++p;
  return p;
}
