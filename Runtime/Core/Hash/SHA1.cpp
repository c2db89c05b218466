/*
 * Hashes the bytes in one OpenSSL call and turns the 20-byte digest into hex text.
 */
#include "Runtime/Core/Hash/SHA1.h"

#include <openssl/sha.h>

#include "Runtime/Core/Utilities/NumberText.h"

CoreString SHA1HexDigest(const void* data, size_t size) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(static_cast<const unsigned char*>(data), size, digest);
  return BytesToHexString(digest, sizeof digest);
}
