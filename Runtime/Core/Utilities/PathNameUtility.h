#pragma once
// Path text manipulation. Paths use "/" as the only separator (NormalizePathSeparators turns
// "\\" into "/" first where outside text may hold them). Nothing here touches the disk.

#include <cstddef>

#include "Runtime/Core/Strings/CoreString.h"

/// a and b with exactly one "/" between them; a when b is empty, b when a is empty.
CoreString JoinPath(const CoreString& a, const CoreString& b);
/// path + "." + extension, or the path unchanged for an empty extension.
CoreString AddFileExtension(const CoreString& path, const CoreString& extension);
/// The text after the last "." of the last component; empty when there is none.
CoreString FileExtensionOf(const CoreString& path);
/// The path without the last component's extension (and its "."); otherwise unchanged.
CoreString StripFileExtension(const CoreString& path);
/// The text after the last "/" (the whole path without one; empty after a trailing "/").
CoreString LastPathComponent(const CoreString& path);
/// The path without its last component and the separators before it, trailing separators
/// ignored: "/a/b//" -> "/a", "/a" -> "/", "a" -> "" (also "" for a text of separators only).
CoreString DeleteLastPathComponent(const CoreString& path, const char* separators);
inline CoreString ParentDirectory(const CoreString& path) { return DeleteLastPathComponent(path, "/"); }
/// Drops one leading "/" unless the path is the root alone or starts with "//".
CoreString RemoveLeadingSlash(const CoreString& path);
/// Replaces every "\\" by "/".
void NormalizePathSeparators(CoreString& text);
/// With atStart, skips the prefix when the text begins with it; otherwise skips past its first
/// occurrence anywhere (the text unchanged when absent). Then skips any "/" characters.
/// Returns a position inside text.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool atStart);
