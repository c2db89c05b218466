#pragma once
// Numbers to text and back, bytes as hexadecimal text, and engine version texts packed into
// integers whose order is the order of the versions.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"

CoreString IntToString(int32_t value);        // "%i"
CoreString UnsignedToString(uint32_t value);  // "%u"
CoreString Int64ToString(int64_t value);      // "%lli"
CoreString UInt64ToString(uint64_t value);    // "%llu"
CoreString DoubleToString(double value);      // "%f": six decimals

/// Leading white space, an optional sign and decimal digits, as the C library's atol reads
/// them; 0 when there are no digits. Values beyond the range of long saturate.
int StringToInt(const char* text);

/// An optional sign, decimal digits and, when a "." is followed by a digit, fraction digits;
/// no exponent. consumed (when not null) receives the number of characters taken.
float ParseFloat(const char* text, size_t* consumed);

/// 2 x count lowercase hexadecimal digits, high digit first.
CoreString BytesToHexString(const void* bytes, size_t count);

/// Reads count bytes from 2 x count characters, high digit first ("0"-"9", "A"-"Z" and
/// "a"-"z" count from 0, 10 and 10; other characters are not checked). A text that ends
/// early fills the remaining bytes with 0 and answers false.
bool HexStringToBytes(const char* text, size_t count, void* bytes);

/// Packs a version text such as "3.4.2b7": two digits of major, minor, revision, the release
/// kind (d 2, a 4, b 6, f or r or none 8, p 10, others 0) and three digits of build, one
/// decimal digit per 4 bits from the top ("3.4.2b7" -> 0x03426007). The empty text gives 0.
uint32_t VersionStringToNumber(const char* text);
