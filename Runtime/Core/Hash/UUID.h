#pragma once
// Random 128-bit identifiers, and their text form for naming folders.

#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

/// A new random (version 4) UUID, its 16 bytes in the platform service's order.
void GenerateUUID(uint8_t uuid[16]);

/// Writes 32 lowercase hexadecimal digits (no terminator): the bytes read as four
/// little-endian 32-bit words, each word's eight digits least significant first, which
/// puts every byte's low digit before its high digit.
void WriteUUIDHexDigits(const uint8_t uuid[16], char digits[32]);

/// The 32 digits of WriteUUIDHexDigits as a string.
CoreString UUIDToHexText(const uint8_t uuid[16]);
