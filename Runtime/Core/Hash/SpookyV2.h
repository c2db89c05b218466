#pragma once
// SpookyHash V2 (Bob Jenkins' public-domain 128-bit hash).

#include <cstddef>
#include <cstdint>

class SpookyHash {
 public:
  /// Hashes length bytes. hash1 and hash2 carry the two seeds in and the 128-bit result out,
  /// so several inputs chain by passing the previous result as the next seeds.
  static void Hash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2);
};
