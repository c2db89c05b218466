/*
 * Converts float colours to bytes and parses HTML-style colour text. Text without a leading '#' is
 * looked up in a name table; the rest is read as hexadecimal digits, which are all checked and
 * combined into bytes before any channel is written.
 */
#include "Runtime/Core/Math/Color.h"

namespace {
// Rounds to nearest: 0.5 gives 127.5 + 0.5, so 128. The range tests come first because converting
// an out-of-range float to an integer is undefined.
uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN lands here too
  if (v > 1.0f) return 255;
  return uint8_t(v * 255.0f + 0.5f);
}

struct NamedColor {
  const char* name;
  uint8_t r, g, b;
};
// Names must be lower case, because the comparison folds only the input text.
constexpr NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255},
};

bool EqualsIgnoreAsciiCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

ColorRGBA32 ColorRGBAf::ToColorRGBA32() const { return ColorRGBA32(ToByte(r), ToByte(g), ToByte(b), ToByte(a)); }

bool HtmlColorToRGBA(std::string_view text, ColorRGBA32& out) {
  out = kOpaqueWhite32;
  if (text.empty() || text[0] != '#') {
    for (const NamedColor& c : kNamedColors) {
      if (EqualsIgnoreAsciiCase(text, c.name)) {
        out = ColorRGBA32(c.r, c.g, c.b, 255);
        return true;
      }
    }
    return false;
  }

  // At most '#' and eight digits, which keeps the writes to digits in bounds.
  if (text.size() > 9) return false;
  int digits[8];
  const size_t digitCount = text.size() - 1;
  for (size_t i = 0; i < digitCount; ++i) {
    digits[i] = HexDigitValue(text[i + 1]);
    if (digits[i] < 0) return false;
  }

  uint8_t bytes[4];
  size_t byteCount;
  if (digitCount == 3 || digitCount == 4) {  // each digit doubled: #f80 is #ff8800
    // Multiplying by 17 repeats the digit: 8 * 17 is 136, or 0x88.
    for (size_t i = 0; i < digitCount; ++i) bytes[i] = uint8_t(digits[i] * 17);
    byteCount = digitCount;
  } else if (digitCount == 6 || digitCount == 8) {
    byteCount = digitCount / 2;
    // The first digit of a pair is the high one: "a5" gives 10 * 16 + 5 = 165.
    for (size_t i = 0; i < byteCount; ++i) bytes[i] = uint8_t(digits[2 * i] * 16 + digits[2 * i + 1]);
  } else {
    return false;
  }
  uint8_t* channels[4] = {&out.r, &out.g, &out.b, &out.a};
  // With three bytes the alpha is not touched and keeps the 255 set at the top.
  for (size_t i = 0; i < byteCount; ++i) *channels[i] = bytes[i];
  return true;
}
