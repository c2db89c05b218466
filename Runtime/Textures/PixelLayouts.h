#pragma once
// The per-format pixel layout descriptors as compile-time constants, for the format table and
// the converters that are specialised per format pair.

#include "Runtime/Textures/TextureFormat.h"

namespace pixel_layouts {

inline constexpr PixelChannel kNone = {0, 0, 0};
constexpr PixelChannel Int(int32_t bits, int32_t shift, uint32_t mask) { return {bits, shift, int32_t(mask)}; }
constexpr PixelChannel Comp(int32_t index) { return {1, index, 1 << index}; }

inline constexpr PixelLayoutDescriptor kRGBA32 = {
    kPixelLayoutInteger, 4, kNone, Int(8, 24, 0xFF000000u), Int(8, 0, 0xFF), Int(8, 8, 0xFF00), Int(8, 16, 0xFF0000)};
inline constexpr PixelLayoutDescriptor kAlpha8 = {kPixelLayoutInteger, 1, kNone, Int(8, 0, 0xFF), kNone, kNone, kNone};
inline constexpr PixelLayoutDescriptor kARGB4444 = {
    kPixelLayoutInteger, 2, kNone, Int(4, 12, 0xF000), Int(4, 8, 0x0F00), Int(4, 4, 0xF0), Int(4, 0, 0xF)};
inline constexpr PixelLayoutDescriptor kRGB24 = {
    kPixelLayoutInteger, 3, kNone, kNone, Int(8, 0, 0xFF), Int(8, 8, 0xFF00), Int(8, 16, 0xFF0000)};
inline constexpr PixelLayoutDescriptor kARGB32 = {
    kPixelLayoutInteger, 4, kNone, Int(8, 0, 0xFF), Int(8, 8, 0xFF00), Int(8, 16, 0xFF0000), Int(8, 24, 0xFF000000u)};
inline constexpr PixelLayoutDescriptor kARGBFloat = {kPixelLayoutFloat, 16, kNone, Comp(0), Comp(1), Comp(2), Comp(3)};
inline constexpr PixelLayoutDescriptor kRGB565 = {
    kPixelLayoutInteger, 2, kNone, kNone, Int(5, 11, 0xF800), Int(6, 5, 0x07E0), Int(5, 0, 0x1F)};
inline constexpr PixelLayoutDescriptor kBGR24 = {
    kPixelLayoutInteger, 3, kNone, kNone, Int(8, 16, 0xFF0000), Int(8, 8, 0xFF00), Int(8, 0, 0xFF)};
inline constexpr PixelLayoutDescriptor kRGBA4444 = {
    kPixelLayoutInteger, 2, kNone, Int(4, 0, 0xF), Int(4, 12, 0xF000), Int(4, 8, 0x0F00), Int(4, 4, 0xF0)};
inline constexpr PixelLayoutDescriptor kBGRA32 = {
    kPixelLayoutInteger, 4, kNone, Int(8, 24, 0xFF000000u), Int(8, 16, 0xFF0000), Int(8, 8, 0xFF00), Int(8, 0, 0xFF)};
inline constexpr PixelLayoutDescriptor kRHalf = {kPixelLayoutHalf, 2, kNone, kNone, Comp(0), kNone, kNone};
inline constexpr PixelLayoutDescriptor kRGHalf = {kPixelLayoutHalf, 4, kNone, kNone, Comp(0), Comp(1), kNone};
inline constexpr PixelLayoutDescriptor kRGBAHalf = {kPixelLayoutHalf, 8, kNone, Comp(3), Comp(0), Comp(1), Comp(2)};
inline constexpr PixelLayoutDescriptor kRFloat = {kPixelLayoutFloat, 4, kNone, kNone, Comp(0), kNone, kNone};
inline constexpr PixelLayoutDescriptor kRGFloat = {kPixelLayoutFloat, 8, kNone, kNone, Comp(0), Comp(1), kNone};
inline constexpr PixelLayoutDescriptor kRGBFloat = {kPixelLayoutFloat, 12, kNone, kNone, Comp(0), Comp(1), Comp(2)};
inline constexpr PixelLayoutDescriptor kRGBAFloat = {kPixelLayoutFloat, 16, kNone, Comp(3), Comp(0), Comp(1), Comp(2)};
inline constexpr PixelLayoutDescriptor kABGR32 = {
    kPixelLayoutInteger, 4, kNone, Int(8, 0, 0xFF), Int(8, 24, 0xFF000000u), Int(8, 16, 0xFF0000), Int(8, 8, 0xFF00)};

}  // namespace pixel_layouts

/// The descriptor of a format; RGBA32's for formats without one of their own.
constexpr const PixelLayoutDescriptor& PixelLayoutOf(TextureFormat format) {
  using namespace pixel_layouts;
  switch (format) {
    case kTexFormatAlpha8: return kAlpha8;
    case kTexFormatARGB4444: return kARGB4444;
    case kTexFormatRGB24: return kRGB24;
    case kTexFormatARGB32: return kARGB32;
    case kTexFormatARGBFloat: return kARGBFloat;
    case kTexFormatRGB565: return kRGB565;
    case kTexFormatBGR24: return kBGR24;
    case kTexFormatRGBA4444: return kRGBA4444;
    case kTexFormatBGRA32: return kBGRA32;
    case kTexFormatRHalf: return kRHalf;
    case kTexFormatRGHalf: return kRGHalf;
    case kTexFormatRGBAHalf: return kRGBAHalf;
    case kTexFormatRFloat: return kRFloat;
    case kTexFormatRGFloat: return kRGFloat;
    case kTexFormatRGBFloat: return kRGBFloat;
    case kTexFormatRGBAFloat: return kRGBAFloat;
    case kTexFormatABGR32: return kABGR32;
    default: return kRGBA32;
  }
}
