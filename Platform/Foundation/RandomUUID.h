#pragma once
// Random UUIDs from the operating system's random source (the stand-in for the platform's
// UUID service).

#include <cstdint>

/// Fills 16 bytes with a random version-4 UUID (RFC 4122 byte order: byte 6 carries the
/// version in its high nibble, byte 8 the variant in its two top bits).
void PlatformCreateRandomUUID(uint8_t uuid[16]);
