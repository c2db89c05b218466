#pragma once
// The two CRC-32 kernels behind CRC32Update, reachable one by one so that tests can hold
// each against the other and against zlib on every machine that has both.

#include <cstddef>
#include <cstdint>

/// Table-driven kernel, eight bytes per step (slicing by 8); runs everywhere.
uint32_t CRC32UpdateTable(uint32_t crc, const void* bytes, size_t count);

/// Whether this processor has the carry-less multiply kernel (x86-64 PCLMULQDQ + SSE4.1).
bool CRC32HasCarrylessKernel();

/// Carry-less multiply folding kernel; only call it when CRC32HasCarrylessKernel() is true.
/// Short inputs and tails go through the table kernel.
uint32_t CRC32UpdateCarryless(uint32_t crc, const void* bytes, size_t count);
