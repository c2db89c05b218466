#pragma once
// SHA-1 digests as text, for names derived from outside strings (download cache entries).

#include <cstddef>

#include "Runtime/Core/Strings/CoreString.h"

/// The SHA-1 of `size` bytes as 40 lowercase hex digits.
CoreString SHA1HexDigest(const void* data, size_t size);
