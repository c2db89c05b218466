#pragma once
// System.Security.Cryptography.MD5 and SHA1 over OpenSSL's digests, and System.Random.

#include "Platform/ManagedRuntime/Corlib/System.h"

namespace System {

namespace Security::Cryptography {

/// The base of the two hash algorithms: ComputeHash over a whole array or a range of it.
struct HashAlgorithm : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(HashAlgorithm);
  /// 0 MD5 (16 bytes), 1 SHA-1 (20 bytes).
  int32_t m_Algorithm;

  ManagedArrayOf<uint8_t>* ComputeHash(ManagedArrayOf<uint8_t>* buffer);
  /// A null buffer raises System.ArgumentNullException, a range outside it
  /// System.ArgumentException.
  ManagedArrayOf<uint8_t>* ComputeHash(ManagedArrayOf<uint8_t>* buffer, int32_t offset, int32_t count);
  int32_t get_HashSize();
  void Clear() {}
};

struct MD5 : HashAlgorithm {
  VELTO_MANAGED_CLASS_BODY(MD5);
  static MD5* Create();
};

struct SHA1 : HashAlgorithm {
  VELTO_MANAGED_CLASS_BODY(SHA1);
  static SHA1* Create();
};

}  // namespace Security::Cryptography

/// System.Random: uniformly distributed numbers from a seeded generator (the standard
/// library's Mersenne twister); equal seeds give equal sequences.
struct Random : ManagedObject {
  VELTO_MANAGED_CLASS_BODY(Random);
  uint32_t m_StateHandle;  // native generator, released by the finalizer

  /// Seeded from the clock.
  void Ctor();
  void Ctor(int32_t seed);
  /// [0, Int32.MaxValue).
  int32_t Next();
  /// [0, maxValue); a negative bound raises System.ArgumentOutOfRangeException.
  int32_t Next(int32_t maxValue);
  /// [minValue, maxValue); minValue above maxValue raises System.ArgumentOutOfRangeException.
  int32_t Next(int32_t minValue, int32_t maxValue);
  /// [0, 1).
  double NextDouble();
  void NextBytes(ManagedArrayOf<uint8_t>* buffer);
  void Finalize();
};

}  // namespace System
