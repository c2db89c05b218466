#pragma once
// Colour value types: ColorRGBAf (four floats, linear 0..1 nominal range) and ColorRGBA32 (four
// bytes in memory order R, G, B, A; as a little-endian 32-bit word R is the lowest byte).

#include <cstdint>
#include <cstring>
#include <string_view>

#include "Runtime/Serialization/ValueTransfers.h"

struct ColorRGBA32;

struct ColorRGBAf {
  float r, g, b, a;

  ColorRGBAf() = default;  // left uninitialised, like the other math value types
  constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

  float* GetPtr() { return &r; }
  const float* GetPtr() const { return &r; }

  // Each channel at or below 0 (or NaN) gives 0, above 1 gives 255, otherwise value * 255 + 0.5
  // truncated.
  ColorRGBA32 ToColorRGBA32() const;

  bool operator==(const ColorRGBAf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const ColorRGBAf& o) const { return !(*this == o); }

  // Serialized as "ColorRGBA" version 1: "r", "g", "b", "a" floats.
  static const char* GetTypeString() { return "ColorRGBA"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferColorRGBAFields(*this, transfer);
  }
};

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) {
  return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y) {
  return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline ColorRGBAf operator*(const ColorRGBAf& x, float s) { return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s); }
inline ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y) {
  return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline ColorRGBAf Lerp(const ColorRGBAf& x, const ColorRGBAf& y, float t) { return x + (y - x) * t; }

struct ColorRGBA32 {
  uint8_t r, g, b, a;

  ColorRGBA32() = default;  // left uninitialised, like the other math value types
  constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
  // From the 32-bit word with R in the lowest byte.
  constexpr explicit ColorRGBA32(uint32_t word)
      : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24)) {}

  constexpr uint32_t AsUInt32() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
  ColorRGBAf ToColorRGBAf() const { return ColorRGBAf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

  constexpr bool operator==(const ColorRGBA32& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  constexpr bool operator!=(const ColorRGBA32& o) const { return !(*this == o); }

  // Serialized as "ColorRGBA" version 2: one "unsigned int" "rgba" holding the four bytes in
  // their memory order, which they keep in data of either byte order.
  static const char* GetTypeString() { return "ColorRGBA"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    uint32_t rgba;
    std::memcpy(&rgba, this, 4);
    TransferColorRGBA32Fields(rgba, transfer);
    std::memcpy(this, &rgba, 4);
  }
};
static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes");

inline constexpr ColorRGBA32 kOpaqueWhite32{255, 255, 255, 255};

// Parses "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hexadecimal, either case) or one of 22 colour
// names (ASCII case ignored). The output is set to opaque white first; a missing alpha stays 255.
// False for an unknown name, a character that is not a hexadecimal digit or a bad length, with
// the output left opaque white.
bool HtmlColorToRGBA(std::string_view text, ColorRGBA32& out);
