#pragma once
// SHA-1 digests as text, for names derived from outside strings (download cache entries).

#include <cstddef>
#include <string>

/// The SHA-1 of `size` bytes as 40 lowercase hex digits.
std::string SHA1HexDigest(const void* data, size_t size);
inline std::string SHA1HexDigest(const std::string& text) { return SHA1HexDigest(text.data(), text.size()); }
