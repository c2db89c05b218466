#pragma once
// Random UUIDs from the operating system's random source (the stand-in for the platform's
// UUID service).

#include <cstdint>
#include <string>

/// Fills 16 bytes with a random version-4 UUID (RFC 4122 byte order: byte 6 carries the
/// version in its high nibble, byte 8 the variant in its two top bits).
void PlatformCreateRandomUUID(uint8_t uuid[16]);

/// Whether the text is a random UUID as these are written: 36 characters, 8-4-4-4-12 hexadecimal
/// digits of either case, version 4 and the RFC 4122 variant.
bool PlatformIsRandomUUIDText(const std::string& text);
