/*
 * Turns numbers and raw bytes into text and reads them back, partly through the C library and
 * partly with plain character arithmetic. The number writers share one snprintf template, and the
 * two hexadecimal functions agree on high digit first, so one undoes the other. The version reader
 * walks its text once from left to right and packs what it has gathered as soon as the text ends.
 * No state is kept between calls. The version reader accepts null, while the other readers expect
 * terminated, non-null text.
 */
#include "Runtime/Core/Utilities/NumberText.h"

#include <cstdio>
#include <cstdlib>

namespace {
template <class T>
CoreString Format(const char* format, T value) {
  char buffer[255];
  // snprintf answers the length the whole text would need, so a text that does not fit is cut to
  // 254 characters; a very large double written with "%f" can reach that.
  int n = std::snprintf(buffer, sizeof buffer, format, value);
  if (n < 0) return CoreString();
  return CoreString(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}
}  // namespace

CoreString IntToString(int32_t value) { return Format("%i", value); }
CoreString UnsignedToString(uint32_t value) { return Format("%u", value); }
CoreString Int64ToString(int64_t value) { return Format("%lli", static_cast<long long>(value)); }
CoreString UInt64ToString(uint64_t value) { return Format("%llu", static_cast<unsigned long long>(value)); }
CoreString DoubleToString(double value) { return Format("%f", value); }

int StringToInt(const char* text) {
  // strtol is atol with defined behaviour out of range (it saturates).
  return static_cast<int>(std::strtol(text, nullptr, 10));
}

float ParseFloat(const char* text, size_t* consumed) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  // The "." is taken only when a digit follows: "3." reads as 3 with one character consumed,
  // "2.5x" as 2.5 with three.
  if (p[0] == '.' && p[1] >= '0' && p[1] <= '9') {
    ++p;
    double factor = 0.1;
    for (; *p >= '0' && *p <= '9'; ++p, factor *= 0.1) value += (*p - '0') * factor;
  }
  if (consumed) *consumed = static_cast<size_t>(p - text);
  return static_cast<float>(negative ? -value : value);
}

CoreString BytesToHexString(const void* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  CoreString text;
  text.resize(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[p[i] >> 4];
    text[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  return text;
}

namespace {
int HexDigitValue(char c) {
  // The tests follow ASCII order: digits lie below ':', capitals end at 'Z' ('A' is 65 - 55 = 10),
  // and anything above is read as a small letter ('a' is 97 - 87 = 10).
  if (c < ':') return c - '0';
  if (c <= 'Z') return c - 55;
  return c - 87;
}
}  // namespace

bool HexStringToBytes(const char* text, size_t count, void* bytes) {
  uint8_t* out = static_cast<uint8_t*>(bytes);
  const char* p = text;
  size_t i = 0;
  // p[1] is read only once p[0] is known not to be the terminator. A lone last digit is dropped:
  // "4f5" with count 2 gives 0x4f, then 0x00, and false.
  for (; i < count && p[0] != '\0' && p[1] != '\0'; ++i, p += 2)
    out[i] = static_cast<uint8_t>(uint32_t(HexDigitValue(p[0])) << 4 | uint32_t(HexDigitValue(p[1])));
  const bool complete = i == count;
  for (; i < count; ++i) out[i] = 0;
  return complete;
}

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline uint32_t Digit(uint32_t value) { return value % 10; }
inline uint32_t CharValue(char c) { return static_cast<uint32_t>(static_cast<int>(c) - '0'); }

uint32_t ReleaseKind(char letter) {
  switch (letter) {
    case 'd':
    case 'D': return 2;
    case 'a':
    case 'A': return 4;
    case 'b':
    case 'B': return 6;
    case 'f':
    case 'F':
    case 'r':
    case 'R': return 8;
    case 'p':
    case 'P': return 10;
    default: return 0;
  }
}

// Digit cuts the decimal fields to one digit per 4 bits, so a large value cannot spill into its
// neighbour; build 123 becomes the nibbles 1, 2 and 3.
uint32_t Pack(uint32_t major, uint32_t minor, uint32_t revision, uint32_t kind, uint32_t build) {
  return Digit(major / 10) << 28 | Digit(major) << 24 | Digit(minor) << 20 | Digit(revision) << 16 | kind << 12 |
         Digit(build / 100) << 8 | Digit(build / 10) << 4 | Digit(build);
}
}  // namespace

uint32_t VersionStringToNumber(const char* text) {
  if (!text || text[0] == '\0') return 0;
  const char* p = text;
  uint32_t major = CharValue(*p++);
  if (IsDigit(*p)) major = major * 10 + CharValue(*p++);

  uint32_t minor = 0, revision = 0;
  if (*p == '.') {
    if (*++p == '\0') return Pack(major, 0, 0, 8, 0);
    minor = CharValue(*p++);
  }
  if (*p == '.') {
    if (*++p == '\0') return Pack(major, minor, 0, 8, 0);
    revision = CharValue(*p++);
  }
  // With no letter the kind is 8, the same as for f and r: "10.2" packs to 0x10208000.
  if (*p == '\0') return Pack(major, minor, revision, 8, 0);

  const uint32_t kind = ReleaseKind(*p++);
  uint32_t build = 0;
  for (int i = 0; i < 3 && *p != '\0'; ++i) build = build * 10 + CharValue(*p++);
  return Pack(major, minor, revision, kind, build);
}
