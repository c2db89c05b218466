#pragma once
// MurmurHash2 (multiplier 0x5bd1e995, the length mixed into the seed first): the hash of
// shader property sheets and render-state descriptions. Not keyed; see HashFunctions.h.

#include <cstddef>
#include <cstdint>

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed);
