/*
 * Decodes standard Base-64 text into a new managed byte array. Blanks and line breaks are dropped
 * first, then up to two trailing '=' are counted as padding, and each remaining character adds six
 * bits to an accumulator that gives up a byte whenever it holds eight.
 */
#include "Platform/ManagedRuntime/Corlib/Convert.h"

#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"

namespace System {
namespace {
constexpr const char* kBase64Refusal =
    "The input is not a valid Base-64 string as it contains a non-base 64 character, more than two padding characters, "
    "or an "
    "illegal character among the padding characters.";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

ManagedArrayOf<uint8_t>* Convert::FromBase64String(ManagedString* s) {
  if (!s) RuntimeApi::RaiseArgumentNullException("s");
  const std::string input = RuntimeApi::StringToUTF8(s);
  std::string text;
  text.reserve(input.size());
  for (char c : input)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text.push_back(c);
  if (text.size() % 4 != 0) RuntimeApi::RaiseFormatException("Invalid length for a Base-64 char array or string.");
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const size_t data = text.size() - padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t accumulator = 0;
  int bits = 0;
  for (size_t i = 0; i < data; ++i) {
    const int value = Base64Value(text[i]);
    // This also catches an '=' that is not trailing padding, since Base64Value returns -1 for it.
    if (value < 0) RuntimeApi::RaiseFormatException(kBase64Refusal);
    accumulator = (accumulator << 6) | uint32_t(value);
    bits += 6;
    // "TQ==" yields 19 and 16: the accumulator is 1232 with 12 bits, so 1232 >> 4 gives 77 ('M')
    // and the 4 bits left over are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(char((accumulator >> bits) & 0xff));
    }
  }
  auto* result = ManagedArrayOf<uint8_t>::New(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) result->Data()[i] = uint8_t(bytes[i]);
  return result;
}
}  // namespace System
