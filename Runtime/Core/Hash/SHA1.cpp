#include "Runtime/Core/Hash/SHA1.h"

#include <openssl/sha.h>

std::string SHA1HexDigest(const void* data, size_t size) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(static_cast<const unsigned char*>(data), size, digest);
  static const char kDigits[] = "0123456789abcdef";
  std::string text(2 * SHA_DIGEST_LENGTH, '0');
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 15];
  }
  return text;
}
