/*
 * Computes MD5 and SHA-1 digests through OpenSSL and draws random numbers from native Mersenne
 * twisters. A hash object holds just the algorithm number its Create set, while a Random holds a
 * handle into a process-wide table, so a constructor must run before any draw and Finalize gives
 * the generator back.
 */
#include "Platform/ManagedRuntime/Corlib/Cryptography.h"
#include "Platform/ManagedRuntime/Corlib/Random.h"

#include <openssl/evp.h>

#include <chrono>
#include <random>

#include "Platform/ManagedRuntime/Corlib/NativeHandleTable.h"

namespace System {

namespace Security::Cryptography {

ManagedArrayOf<uint8_t>* HashAlgorithm::ComputeHash(ManagedArrayOf<uint8_t>* buffer) {
  if (!buffer) RuntimeApi::RaiseArgumentNullException("buffer");
  return ComputeHash(buffer, 0, buffer->Length());
}

ManagedArrayOf<uint8_t>* HashAlgorithm::ComputeHash(ManagedArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) {
  if (!buffer) RuntimeApi::RaiseArgumentNullException("buffer");
  // Subtracting avoids the overflow that offset + count could cause. With 10 bytes and a count of
  // 4 the largest offset is 6; a count above the length makes the right side negative, so it is
  // refused too.
  if (offset < 0 || count < 0 || offset > buffer->Length() - count)
    RuntimeApi::RaiseArgumentException("offset", "Offset and count do not fit the buffer.");
  const EVP_MD* md = m_Algorithm == 0 ? EVP_md5() : EVP_sha1();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!EVP_Digest(buffer->Data() + offset, static_cast<size_t>(count), digest, &size, md, nullptr))
    RuntimeApi::RaiseInvalidOperationException("The hash could not be computed.");
  auto* out = ManagedArrayOf<uint8_t>::New(static_cast<int32_t>(size));
  std::memcpy(out->Data(), digest, size);
  return out;
}

// In bits, not bytes: 16 * 8 and 20 * 8.
int32_t HashAlgorithm::get_HashSize() { return m_Algorithm == 0 ? 128 : 160; }

MD5* MD5::Create() {
  auto* md5 = RuntimeApi::New<MD5>();
  md5->m_Algorithm = 0;
  return md5;
}

SHA1* SHA1::Create() {
  auto* sha1 = RuntimeApi::New<SHA1>();
  sha1->m_Algorithm = 1;
  return sha1;
}

}  // namespace Security::Cryptography

namespace {
NativeHandleTable<std::mt19937>& Generators() {
  // Allocated once and never deleted, so finalizers that run late in shutdown still find the
  // table.
  static auto* table = new NativeHandleTable<std::mt19937>();
  return *table;
}
std::mt19937& GeneratorOf(const Random* random) { return Generators().Get(random->m_StateHandle); }
}  // namespace

// The cast keeps the low 32 bits of the tick count, the part that changes fastest.
void Random::Ctor() { Ctor(static_cast<int32_t>(std::chrono::steady_clock::now().time_since_epoch().count())); }

void Random::Ctor(int32_t seed) {
  m_StateHandle = Generators().Add(std::make_unique<std::mt19937>(static_cast<uint32_t>(seed)));
}

void Random::Finalize() {
  Generators().Release(m_StateHandle);
  m_StateHandle = 0;
}

int32_t Random::Next() { return Next(0, INT32_MAX); }

int32_t Random::Next(int32_t maxValue) {
  if (maxValue < 0) RuntimeApi::RaiseArgumentOutOfRangeException("maxValue", "'maxValue' must be greater than zero.");
  return Next(0, maxValue);
}

int32_t Random::Next(int32_t minValue, int32_t maxValue) {
  if (minValue > maxValue)
    RuntimeApi::RaiseArgumentOutOfRangeException("minValue", "'minValue' cannot be greater than maxValue.");
  // An empty range returns its bound without advancing the generator; the distribution below needs
  // a non-empty one.
  if (minValue == maxValue) return minValue;
  // The distribution includes both ends, hence the - 1: Next(0, 10) draws 0 to 9. The 64-bit type
  // keeps that subtraction from overflowing.
  std::uniform_int_distribution<int64_t> range(minValue, int64_t(maxValue) - 1);
  return static_cast<int32_t>(range(GeneratorOf(this)));
}

double Random::NextDouble() { return std::uniform_real_distribution<double>(0.0, 1.0)(GeneratorOf(this)); }

void Random::NextBytes(ManagedArrayOf<uint8_t>* buffer) {
  if (!buffer) RuntimeApi::RaiseArgumentNullException("buffer");
  std::mt19937& g = GeneratorOf(this);
  // One draw per byte, keeping its top 8 bits, so filling n bytes advances the sequence by n.
  for (uint8_t& b : *buffer) b = static_cast<uint8_t>(g() >> 24);
}

}  // namespace System
