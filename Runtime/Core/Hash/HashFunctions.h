#pragma once
// Non-cryptographic hashes of names and byte ranges. None of them is keyed; never use them
// where an adversary chooses the input to collide.

#include <cstddef>
#include <cstdint>

/// Hash of a NUL-terminated name for lookup tables: FNV-1a with each byte taken as signed,
/// followed by a final avalanche mix.
uint32_t HashString32(const char* text);

/// MurmurHash2A (incremental-safe variant: the length is mixed in at the end).
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);

/// MurmurHash64A, the 64-bit variant for 64-bit processors.
uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed);
