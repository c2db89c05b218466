// Sections: pixel words; float and half; scalers; row buffers.

#include "Runtime/Textures/ImageBlitter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Logging/LogGuards.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Textures/HalfFloat.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PixelLayouts.h"

namespace {

const char* const kDifferentFormats = "Bilinear floating-point blitter is not supported for different pixel formats";
const char* const kOnlyRGBAFloat = "Bilinear floating-point blitter is only supported for RGBA float formats";

// --- pixel words ---------------------------------------------------------------------------------

template <int N>
inline uint32_t LoadPixel(const uint8_t* p) {
  if constexpr (N == 1)
    return p[0];
  else if constexpr (N == 2)
    return uint32_t(p[0] | p[1] << 8);
  else if constexpr (N == 3)
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
  else {
    // Copying through memcpy needs no alignment. The word is taken in the machine's byte order,
    // while the shorter sizes above are assembled low byte first, so the layouts' shifts fit all
    // sizes on a little-endian machine.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

template <int N>
inline void StorePixel(uint8_t* p, uint32_t v) {
  if constexpr (N == 4) {
    std::memcpy(p, &v, 4);
  } else {
    for (int i = 0; i < N; ++i) p[i] = uint8_t(v >> (8 * i));
  }
}

// One channel moved between integer layouts: narrowing keeps the top bits, widening repeats
// them, a missing alpha becomes opaque and a missing colour 0.
constexpr uint32_t MoveChannel(uint32_t pixel, PixelChannel from, PixelChannel to, bool alpha) {
  if (to.bits == 0) return 0;
  if (from.bits == 0) return alpha ? uint32_t(to.mask) : 0;
  // The channel is first brought down to bit 0. Going from 5 to 8 bits, 31 becomes 31 << 3 | 31 >>
  // 2 = 255, so full intensity stays full; going back, 255 >> 3 is 31 again. The widening formula
  // needs a target of at most twice the source bits, or the second shift would be negative.
  uint32_t v = (pixel & uint32_t(from.mask)) >> from.shift;
  if (from.bits >= to.bits)
    v >>= from.bits - to.bits;
  else
    v = v << (to.bits - from.bits) | v >> (2 * from.bits - to.bits);
  return (v << to.shift) & uint32_t(to.mask);
}

template <TextureFormat S, TextureFormat D>
void ConvertIntegerPixels(void* destination, const void* source, int32_t count) {
  // Both layouts are compile-time constants, so each format pair gets its own loop with fixed
  // shifts and pixel sizes.
  constexpr const PixelLayoutDescriptor& s = PixelLayoutOf(S);
  constexpr const PixelLayoutDescriptor& d = PixelLayoutOf(D);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i, in += s.bytesPerPixel, out += d.bytesPerPixel) {
    const uint32_t p = LoadPixel<s.bytesPerPixel>(in);
    StorePixel<d.bytesPerPixel>(out, MoveChannel(p, s.alpha, d.alpha, true) | MoveChannel(p, s.red, d.red, false) |
                                         MoveChannel(p, s.green, d.green, false) |
                                         MoveChannel(p, s.blue, d.blue, false));
  }
}

struct IntegerPair {
  TextureFormat source, destination;
  PixelConverterFunc convert;
};
#define VELTO_PAIR(S, D) \
  { kTexFormat##S, kTexFormat##D, &ConvertIntegerPixels<kTexFormat##S, kTexFormat##D> }
// Every other format named here has a pair to and a pair from ARGB32. MakeConversionPlan relies on
// that: BGR24 to RGB565 has no direct entry and runs through ARGB32. A new integer format needs
// both pairs to be reachable from the rest.
const IntegerPair kIntegerPairs[] = {
    VELTO_PAIR(ARGB32, Alpha8),   VELTO_PAIR(ARGB32, ARGB4444), VELTO_PAIR(ARGB32, RGB24),
    VELTO_PAIR(ARGB32, RGBA32),   VELTO_PAIR(ARGB32, RGB565),   VELTO_PAIR(ARGB32, BGR24),
    VELTO_PAIR(ARGB32, RGBA4444), VELTO_PAIR(ARGB32, BGRA32),   VELTO_PAIR(ARGB32, ABGR32),
    VELTO_PAIR(Alpha8, ARGB32),   VELTO_PAIR(ARGB4444, RGB24),  VELTO_PAIR(ARGB4444, ARGB32),
    VELTO_PAIR(ARGB4444, RGB565), VELTO_PAIR(ARGB4444, ABGR32), VELTO_PAIR(RGB24, ARGB32),
    VELTO_PAIR(RGB24, RGB565),    VELTO_PAIR(RGB24, ARGB4444),  VELTO_PAIR(RGB565, RGB24),
    VELTO_PAIR(RGB565, ARGB32),   VELTO_PAIR(RGB565, ARGB4444), VELTO_PAIR(RGB565, BGR24),
    VELTO_PAIR(BGR24, ARGB32),    VELTO_PAIR(RGBA4444, ARGB32), VELTO_PAIR(RGBA4444, ABGR32),
    VELTO_PAIR(BGRA32, ARGB32),   VELTO_PAIR(BGRA32, ABGR32),   VELTO_PAIR(RGBA32, ARGB32),
    VELTO_PAIR(RGBA32, ABGR32),   VELTO_PAIR(ABGR32, ARGB32),
};
#undef VELTO_PAIR

// --- float and half ------------------------------------------------------------------------------

constexpr float kByteToFloat = 0.003921568859368563f;  // single-precision 1/255, multiplied

inline uint8_t FloatToByte(float x) {
  // The test is written negated because every comparison with NaN is false. Both range checks must
  // come before the cast, since converting an out-of-range float to an integer is undefined.
  // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
  if (!(x >= 0.0f)) return 0;  // negative and NaN
  if (x > 1.0f) return 255;
  return uint8_t(int32_t(x * 255.0f + 0.5f));
}

template <TextureFormat F, int C>
constexpr PixelChannel ChannelOf() {
  constexpr const PixelLayoutDescriptor& l = PixelLayoutOf(F);
  return C == 0 ? l.red : C == 1 ? l.green : C == 2 ? l.blue : l.alpha;
}

// Channel C (R, G, B, A) of a float, half or ARGB32 pixel; 1 when the format lacks it.
template <TextureFormat F, int C>
inline float ReadChannel(const uint8_t* p) {
  // The shift field has two meanings: for ARGB32 it counts bits, so dividing by 8 gives the byte,
  // while for float and half layouts it counts whole channels and is multiplied by their size of 4
  // or 2 bytes.
  constexpr PixelChannel ch = ChannelOf<F, C>();
  if constexpr (ch.bits == 0) {
    return 1.0f;
  } else if constexpr (F == kTexFormatARGB32) {
    return float(p[ch.shift / 8]) * kByteToFloat;
  } else if constexpr (PixelLayoutOf(F).kind == kPixelLayoutHalf) {
    uint16_t h;
    std::memcpy(&h, p + 2 * ch.shift, 2);
    return HalfToFloatLookup(h);
  } else {
    float f;
    std::memcpy(&f, p + 4 * ch.shift, 4);
    return f;
  }
}

template <TextureFormat F, int C>
inline void WriteChannel(uint8_t* p, float v) {
  constexpr PixelChannel ch = ChannelOf<F, C>();
  // A channel that the destination lacks is dropped, mirroring ReadChannel, which supplies 1 for
  // one that the source lacks.
  if constexpr (ch.bits == 0) {
    (void)p, (void)v;
  } else if constexpr (F == kTexFormatARGB32) {
    p[ch.shift / 8] = FloatToByte(v);
  } else if constexpr (PixelLayoutOf(F).kind == kPixelLayoutHalf) {
    const uint16_t h = FloatToHalf(v);
    std::memcpy(p + 2 * ch.shift, &h, 2);
  } else {
    std::memcpy(p + 4 * ch.shift, &v, 4);
  }
}

template <TextureFormat S, TextureFormat D>
void ConvertFloatPixels(void* destination, const void* source, int32_t count) {
  constexpr int32_t sb = GetBytesPerPixel(S), db = GetBytesPerPixel(D);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i, in += sb, out += db) {
    // All four channels are held in locals before the first write, so reordering, as from
    // RGBAFloat to ARGBFloat, cannot overwrite a channel still to be read even when both rows are
    // the same memory.
    const float r = ReadChannel<S, 0>(in), g = ReadChannel<S, 1>(in), b = ReadChannel<S, 2>(in),
                a = ReadChannel<S, 3>(in);
    WriteChannel<D, 0>(out, r);
    WriteChannel<D, 1>(out, g);
    WriteChannel<D, 2>(out, b);
    WriteChannel<D, 3>(out, a);
  }
}

// Positions in this list are the row and column numbers of kFloatTable, and kFloatFamilyCount must
// match its length. ARGB32 is the only integer member and so the bridge to the other integer
// formats.
constexpr TextureFormat kFloatFamily[] = {kTexFormatRFloat,    kTexFormatRGFloat,   kTexFormatRGBFloat,
                                          kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRHalf,
                                          kTexFormatRGHalf,    kTexFormatRGBAHalf,  kTexFormatARGB32};
constexpr int kFloatFamilyCount = 9;

constexpr int FloatFamilyIndex(TextureFormat f) {
  for (int i = 0; i < kFloatFamilyCount; ++i)
    if (kFloatFamily[i] == f) return i;
  return -1;
}

template <int I, int J>
constexpr PixelConverterFunc FloatEntry() {
  // Equal formats get no converter. BlitImage copies unscaled images of one format before it
  // consults this table.
  if constexpr (I == J || (I == kFloatFamilyCount - 1 && J == kFloatFamilyCount - 1))
    return nullptr;
  else
    return &ConvertFloatPixels<kFloatFamily[I], kFloatFamily[J]>;
}
template <int I, int... J>
constexpr void FillFloatRow(PixelConverterFunc (&row)[kFloatFamilyCount], std::integer_sequence<int, J...>) {
  ((row[J] = FloatEntry<I, J>()), ...);
}
template <int... I>
constexpr void FillFloatTable(PixelConverterFunc (&table)[kFloatFamilyCount][kFloatFamilyCount],
                              std::integer_sequence<int, I...>) {
  (FillFloatRow<I>(table[I], std::make_integer_sequence<int, kFloatFamilyCount>()), ...);
}
// Filled at compile time by expanding the index sequences: entries[i][j] converts family member i
// to member j, so a lookup costs two index searches and one load.
struct FloatTable {
  PixelConverterFunc entries[kFloatFamilyCount][kFloatFamilyCount] = {};
  constexpr FloatTable() { FillFloatTable(entries, std::make_integer_sequence<int, kFloatFamilyCount>()); }
};
constexpr FloatTable kFloatTable;

bool IsFloatOrHalf(TextureFormat f) { return IsFloatTextureFormat(f) || IsHalfFloatTextureFormat(f); }

// --- scalers -------------------------------------------------------------------------------------

inline int32_t NextColumn(int32_t i, int32_t sourceWidth) { return i + 1 < sourceWidth ? i + 1 : i; }

template <int N>
void PointScaler(void* destination, const void* row, const void*, int32_t count, uint32_t xStart, uint32_t xStep,
                 uint32_t, int32_t) {
  // The position u is 16.16 fixed point: the upper 16 bits are the source column. Pixels are
  // copied whole, so only their size matters, and the next row, vertical fraction and source width
  // go unused.
  const uint8_t* in = static_cast<const uint8_t*>(row);
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t u = xStart;
  for (int32_t x = 0; x < count; ++x, u += xStep, out += N) std::memcpy(out, in + size_t(u >> 16) * N, N);
}

// Bytes as channels with 8-bit weights.
template <int N>
void BilinearScaler8(void* destination, const void* row, const void* nextRow, int32_t count, uint32_t xStart,
                     uint32_t xStep, uint32_t yFraction, int32_t sourceWidth) {
  const uint8_t* a = static_cast<const uint8_t*>(row);
  const uint8_t* b = static_cast<const uint8_t*>(nextRow);
  uint8_t* out = static_cast<uint8_t*>(destination);
  // Weights keep the top 8 of the 16 fraction bits and run from 0 to 255, so each pair of weights
  // sums to 256 and the shift by 8 restores the scale.
  const uint32_t fy = yFraction >> 8;
  uint32_t u = xStart;
  for (int32_t x = 0; x < count; ++x, u += xStep, out += N) {
    const int32_t i = int32_t(u >> 16), j = NextColumn(i, sourceWidth);
    const uint32_t fx = (u >> 8) & 0xFF;
    for (int c = 0; c < N; ++c) {
      // Blends along the row first, then between the two rows. Values 100 and 200 with fx = 128
      // give (12800 + 25600) >> 8 = 150. The shifts drop the remainder, so results round down.
      const uint32_t h0 = (a[i * N + c] * (256 - fx) + a[j * N + c] * fx) >> 8;
      const uint32_t h1 = (b[i * N + c] * (256 - fx) + b[j * N + c] * fx) >> 8;
      out[c] = uint8_t((h0 * (256 - fy) + h1 * fy) >> 8);
    }
  }
}

// 16-bit pixels of packed channels (shift, width pairs) with weights of W bits.
template <int W, int S0, int B0, int S1, int B1, int S2, int B2, int S3, int B3>
void BilinearScalerPacked(void* destination, const void* row, const void* nextRow, int32_t count, uint32_t xStart,
                          uint32_t xStep, uint32_t yFraction, int32_t sourceWidth) {
  const uint8_t* a = static_cast<const uint8_t*>(row);
  const uint8_t* b = static_cast<const uint8_t*>(nextRow);
  uint8_t* out = static_cast<uint8_t*>(destination);
  // Weights run from 0 to one - 1 and each pair sums to one, so a blend never exceeds the larger
  // input and stays within its channel's bits.
  constexpr uint32_t one = 1u << W;
  const uint32_t fy = yFraction >> (16 - W);
  constexpr int kShifts[4] = {S0, S1, S2, S3}, kBits[4] = {B0, B1, B2, B3};
  uint32_t u = xStart;
  for (int32_t x = 0; x < count; ++x, u += xStep, out += 2) {
    const int32_t i = int32_t(u >> 16), j = NextColumn(i, sourceWidth);
    const uint32_t fx = (u >> (16 - W)) & (one - 1);
    const uint32_t p00 = LoadPixel<2>(a + 2 * i), p01 = LoadPixel<2>(a + 2 * j);
    const uint32_t p10 = LoadPixel<2>(b + 2 * i), p11 = LoadPixel<2>(b + 2 * j);
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) {
      // A width of 0 marks an unused slot, as for the fourth channel of RGB565.
      if (kBits[c] == 0) continue;
      const uint32_t m = (1u << kBits[c]) - 1, s = uint32_t(kShifts[c]);
      const uint32_t h0 = (((p00 >> s) & m) * (one - fx) + ((p01 >> s) & m) * fx) >> W;
      const uint32_t h1 = (((p10 >> s) & m) * (one - fx) + ((p11 >> s) & m) * fx) >> W;
      result |= (((h0 * (one - fy) + h1 * fy) >> W) & m) << s;
    }
    StorePixel<2>(out, result);
  }
}

// --- row buffers ---------------------------------------------------------------------------------

struct RowBuffer {
  // Zero bytes leave the pointer null, which lets ScaleImage declare buffers it may not need.
  // Copying is disabled because two owners would delete the same block.
  uint8_t* data = nullptr;
  explicit RowBuffer(size_t bytes) : data(bytes ? new uint8_t[bytes] : nullptr) {}
  ~RowBuffer() { delete[] data; }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
};

// Start position and advance per destination pixel, both in 16.16 fixed point source pixels.
struct Steps {
  uint32_t start, step;
};

Steps PointSteps(int32_t s, int32_t d) {
  // Widened to 64 bits because a size of 65536 or more would overflow when shifted. Starting half
  // a step in samples near the middle of each destination pixel: 4 to 2 gives step 0x20000 and
  // start 0x10000, so columns 1 and 3 are taken. The destination size must not be 0.
  const uint32_t step = uint32_t((uint64_t(uint32_t(s)) << 16) / uint32_t(d));
  return {step / 2, step};
}

Steps BilinearSteps(int32_t s, int32_t d) {
  // Shrinking aligns pixel centres: 3 to 2 gives step 0x18000 and start 0xC000 - 0x8000 = 0x4000,
  // so the samples lie at 0.25 and 1.75. Since the step is at least 0x10000 here, the start cannot
  // go below 0.
  if (d < s) {
    const uint32_t step = uint32_t((uint64_t(uint32_t(s)) << 16) / uint32_t(d));
    return {step / 2 - 0x8000, step};
  }
  // Otherwise the first and last pixels of both images are aligned: 2 to 3 gives step 0x8000 and
  // positions 0, 0.5 and 1. The max keeps the divisor at 1 when the destination is one pixel wide.
  const uint32_t step = uint32_t(((uint64_t(uint32_t(s)) << 16) - 0x10000) / uint32_t(std::max(d - 1, 1)));
  return {0, step};
}

void ConvertRows(const ImageView& source, const ImageView& destination, PixelConverterFunc direct,
                 ConversionPlan* plan) {
  // Only the area both images share is converted; the rest of a larger destination is left as it
  // was. The plan is used only when no direct converter is given, so one of the two must be set.
  const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
  const int32_t columns = std::min(source.GetWidth(), destination.GetWidth());
  for (int32_t y = 0; y < rows; ++y) {
    if (direct)
      direct(destination.GetRow(y), source.GetRow(y), columns);
    else
      RunConversionPlan(*plan, destination.GetRow(y), source.GetRow(y), columns);
  }
}

// Float and half RGBA pixels of 16 bytes, bilinear, in float.
void BlitFloatBilinear(const ImageView& source, const ImageView& destination) {
  if (ErrorStringIf(source.GetFormat() != destination.GetFormat(), kDifferentFormats)) return;
  if (ErrorStringIf(GetBytesPerPixel(source.GetFormat()) != 16, kOnlyRGBAFloat)) return;
  const Steps xs = BilinearSteps(source.GetWidth(), destination.GetWidth());
  const Steps ys = BilinearSteps(source.GetHeight(), destination.GetHeight());
  uint32_t p = ys.start;
  for (int32_t y = 0; y < destination.GetHeight(); ++y, p += ys.step) {
    // On the last source row the lower neighbour is the row itself, so nothing past the image is
    // read. NextColumn does the same for columns.
    const int32_t r = int32_t(p >> 16), r1 = r + 1 < source.GetHeight() ? r + 1 : r;
    const float* row0 = reinterpret_cast<const float*>(source.GetRow(r));
    const float* row1 = reinterpret_cast<const float*>(source.GetRow(r1));
    float* out = reinterpret_cast<float*>(destination.GetRow(y));
    // The 16 fraction bits become a weight from 0 to just under 1; unlike in the integer scalers,
    // none are dropped.
    const float wy = float(p & 0xFFFF) * (1.0f / 65536.0f);
    uint32_t u = xs.start;
    for (int32_t x = 0; x < destination.GetWidth(); ++x, u += xs.step, out += 4) {
      const int32_t i = int32_t(u >> 16), j = NextColumn(i, source.GetWidth());
      const float wx = float(u & 0xFFFF) * (1.0f / 65536.0f);
      for (int c = 0; c < 4; ++c)
        out[c] = ((row0[i * 4 + c] * (1 - wx) + row0[j * 4 + c] * wx) * (1 - wy)) +
                 ((row1[i * 4 + c] * (1 - wx) + row1[j * 4 + c] * wx) * wy);
    }
  }
}

// Converts between a float or half format and an integer one at the same size: directly to or
// from ARGB32, else in two steps through it.
void ConvertFloatAndInteger(const ImageView& source, const ImageView& destination) {
  const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
  ConversionPlan plan;
  // The ARGB32 side uses the float table and any further integer format the pair table. RGBAFloat
  // to RGB565 runs through ARGB32, as does RGB24 to RGBAFloat with the tables in the opposite
  // order. Passing through bytes limits values to 0 to 1 in 256 steps.
  if (IsFloatOrHalf(s)) {
    plan.first = GetFloatConverter(s, kTexFormatARGB32);
    if (d != kTexFormatARGB32) plan.twoStep = true, plan.second = GetPixelConverter(kTexFormatARGB32, d);
  } else {
    if (s != kTexFormatARGB32) plan.twoStep = true, plan.first = GetPixelConverter(s, kTexFormatARGB32);
    PixelConverterFunc toFloat = GetFloatConverter(kTexFormatARGB32, d);
    if (plan.twoStep)
      plan.second = toFloat;
    else
      plan.first = toFloat;
  }
  plan.intermediateBytes = 4;
  // When a step has no converter, the destination is left untouched.
  if (!plan.IsValid()) return;
  ConvertRows(source, destination, nullptr, &plan);
}

// BlitImage calls this when at least one side is float or half. Unscaled images are only
// converted. Scaling works on 16-byte float pixels alone, so half formats and smaller float
// formats are refused with an error, and an integer side is converted before or after the scaling.
void BlitFloatImage(const ImageView& source, const ImageView& destination, bool scaling) {
  const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
  const bool sourceFloaty = IsFloatOrHalf(s), destinationFloaty = IsFloatOrHalf(d);
  if (sourceFloaty && destinationFloaty) {
    if (!scaling) {
      if (PixelConverterFunc convert = GetFloatConverter(s, d)) ConvertRows(source, destination, convert, nullptr);
      return;
    }
    if (IsHalfFloatTextureFormat(s)) {
      ErrorString(IsHalfFloatTextureFormat(d) && s == d ? kOnlyRGBAFloat : kDifferentFormats);
      return;
    }
    if (ErrorStringIf(IsHalfFloatTextureFormat(d), kDifferentFormats)) return;
    // Both are full float formats here; BlitFloatBilinear itself rejects a differing pair or a
    // pixel size other than 16 bytes.
    BlitFloatBilinear(source, destination);
    return;
  }
  if (sourceFloaty) {
    if (!scaling) {
      ConvertFloatAndInteger(source, destination);
      return;
    }
    if (ErrorStringIf(IsHalfFloatTextureFormat(s) || GetBytesPerPixel(s) != 16, kOnlyRGBAFloat)) return;
    // Scaled in float first and reduced to integers last, so the blend works on unrounded values.
    // The temporary image has the destination's size and the source's format.
    OwnedImage scaled(destination.GetWidth(), destination.GetHeight(), s);
    BlitFloatBilinear(source, scaled);
    ConvertFloatAndInteger(scaled, destination);
    return;
  }
  if (!scaling) {
    ConvertFloatAndInteger(source, destination);
    return;
  }
  if (ErrorStringIf(IsHalfFloatTextureFormat(d) || GetBytesPerPixel(d) != 16, kOnlyRGBAFloat)) return;
  // The opposite order: the integer source is widened at its own size, then scaled in float
  // straight into the destination.
  OwnedImage converted(source.GetWidth(), source.GetHeight(), d);
  ConvertFloatAndInteger(source, converted);
  BlitFloatBilinear(converted, destination);
}

TextureFormat ScaleWorkingFormat(TextureFormat s, TextureFormat d, int32_t mode, int32_t sourceWidth,
                                 int32_t destinationWidth) {
  if (s == d) return s;
  // Point scaling picks the side that converts fewer pixels per row. Going from 256 to 64 columns
  // it scales in the source format and converts 64 pixels; going from 64 to 256 it converts the 64
  // source pixels first.
  if (mode == kImageFilterPoint) return sourceWidth > destinationWidth ? s : d;
  static const TextureFormat kOrder[] = {kTexFormatARGB32,   kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32,
                                         kTexFormatRGB24,    kTexFormatBGR24,  kTexFormatRGB565, kTexFormatARGB4444,
                                         kTexFormatRGBA4444, kTexFormatAlpha8};
  // The order decides when the formats differ: RGB565 to ARGB32 blends in ARGB32, the earlier
  // entry, rather than in 5 and 6 bits. If neither is listed, ScaleImage falls back to ARGB32.
  for (TextureFormat f : kOrder)
    if (f == s || f == d) return f;
  return kTexFormatNone;
}

// Scales row by row in one working format, converting source rows on the way in and result rows on
// the way out only where the formats differ from it.
void ScaleImage(const ImageView& source, const ImageView& destination, int32_t mode) {
  const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
  TextureFormat working = ScaleWorkingFormat(s, d, mode, source.GetWidth(), destination.GetWidth());
  PixelScalerFunc scaler = working ? GetPixelScaler(working, mode) : nullptr;
  if (!scaler) working = kTexFormatARGB32, scaler = GetPixelScaler(working, mode);

  ConversionPlan in, out;
  const bool convertIn = s != working, convertOut = d != working;
  if (convertIn) MakeConversionPlan(in, s, working);
  if (convertOut) MakeConversionPlan(out, working, d);
  // Checked before any row is written, so an impossible conversion leaves the destination
  // unchanged. Plans that are not needed were never filled in and are not tested.
  if ((convertIn && !in.IsValid()) || (convertOut && !out.IsValid())) return;

  const size_t bpp = size_t(GetBytesPerPixel(working));
  // One size serves all row buffers: the wider of the sides that convert, plus one spare pixel.
  const size_t rowBytes =
      (size_t(std::max(convertIn ? source.GetWidth() : 0, convertOut ? destination.GetWidth() : 0)) + 1) * bpp;
  RowBuffer destinationRow(convertOut ? rowBytes : 0);
  RowBuffer sourceRows[2] = {RowBuffer(convertIn ? rowBytes : 0),
                             RowBuffer(convertIn && mode == kImageFilterBilinear ? rowBytes : 0)};
  uint8_t* cached[2] = {sourceRows[0].data, sourceRows[1].data};
  // Records which source row each buffer holds; -1 matches no row, so the first use always
  // converts.
  int32_t cachedRow[2] = {-1, -1};

  const bool point = mode == kImageFilterPoint;
  const Steps xs = point ? PointSteps(source.GetWidth(), destination.GetWidth())
                         : BilinearSteps(source.GetWidth(), destination.GetWidth());
  const Steps ys = point ? PointSteps(source.GetHeight(), destination.GetHeight())
                         : BilinearSteps(source.GetHeight(), destination.GetHeight());
  uint32_t p = ys.start;
  for (int32_t y = 0; y < destination.GetHeight(); ++y, p += ys.step) {
    const int32_t r = int32_t(p >> 16), r1 = r + 1 < source.GetHeight() ? r + 1 : r;
    const void* row0 = source.GetRow(r);
    const void* row1 = source.GetRow(r1);
    if (convertIn) {
      if (point) {
        // When the image grows in height, several destination rows take the same source row, which
        // is then converted once.
        if (cachedRow[0] != r) RunConversionPlan(in, cached[0], row0, source.GetWidth()), cachedRow[0] = r;
        row0 = row1 = cached[0];
      } else {
        if (cachedRow[0] != r) {
          // Moving down one source row turns the old lower row into the new upper one. With rows 0
          // and 1 cached and rows 1 and 2 wanted, the swap keeps row 1 and only row 2 is
          // converted.
          if (cachedRow[1] == r) {
            std::swap(cached[0], cached[1]);
            std::swap(cachedRow[0], cachedRow[1]);
          } else {
            RunConversionPlan(in, cached[0], row0, source.GetWidth());
            cachedRow[0] = r;
          }
        }
        // At the last source row both inputs are the same buffer, so the vertical blend has no
        // effect.
        if (r1 == r) {
          row1 = cached[0];
        } else {
          if (cachedRow[1] != r1) RunConversionPlan(in, cached[1], row1, source.GetWidth()), cachedRow[1] = r1;
          row1 = cached[1];
        }
        row0 = cached[0];
      }
    }
    void* target = convertOut ? static_cast<void*>(destinationRow.data) : static_cast<void*>(destination.GetRow(y));
    // The low 16 bits of the vertical position are the weight of the lower row.
    scaler(target, row0, row1, destination.GetWidth(), xs.start, xs.step, p & 0xFFFF, source.GetWidth());
    if (convertOut) RunConversionPlan(out, destination.GetRow(y), destinationRow.data, destination.GetWidth());
  }
}

}  // namespace

ConversionPlan::~ConversionPlan() { delete[] buffer; }

PixelConverterFunc GetPixelConverter(TextureFormat source, TextureFormat destination) {
  for (const IntegerPair& pair : kIntegerPairs)
    if (pair.source == source && pair.destination == destination) return pair.convert;
  return nullptr;
}

PixelScalerFunc GetPixelScaler(TextureFormat format, int32_t mode) {
  if (mode == kImageFilterPoint) {
    // Point scaling never looks inside a pixel, so the byte size alone picks the function;
    // bilinear scaling has to know where the channels lie.
    switch (GetBytesPerPixel(format)) {
      case 1: return &PointScaler<1>;
      case 2: return &PointScaler<2>;
      case 3: return &PointScaler<3>;
      case 4: return &PointScaler<4>;
      default: return nullptr;
    }
  }
  if (mode != kImageFilterBilinear) return nullptr;
  switch (format) {
    case kTexFormatAlpha8: return &BilinearScaler8<1>;
    // Every byte is blended the same way, so formats that differ only in channel order share one
    // scaler.
    case kTexFormatRGB24:
    case kTexFormatBGR24: return &BilinearScaler8<3>;
    case kTexFormatARGB32:
    case kTexFormatABGR32:
    case kTexFormatBGRA32:
    case kTexFormatRGBA32: return &BilinearScaler8<4>;
    // The first argument is the number of weight bits, followed by a shift and width for each of
    // four channels.
    case kTexFormatRGB565: return &BilinearScalerPacked<5, 11, 5, 5, 6, 0, 5, 0, 0>;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444: return &BilinearScalerPacked<4, 0, 4, 4, 4, 8, 4, 12, 4>;
    default: return nullptr;
  }
}

PixelConverterFunc GetFloatConverter(TextureFormat source, TextureFormat destination) {
  const int i = FloatFamilyIndex(source), j = FloatFamilyIndex(destination);
  return i < 0 || j < 0 ? nullptr : kFloatTable.entries[i][j];
}

// Prefers a direct pair and otherwise joins two through ARGB32, whose 4 bytes per pixel set the
// intermediate size. Nothing is reported when a step is missing; callers test IsValid. An existing
// buffer stays with the plan.
void MakeConversionPlan(ConversionPlan& plan, TextureFormat source, TextureFormat destination) {
  plan.first = GetPixelConverter(source, destination);
  plan.twoStep = plan.first == nullptr;
  plan.second = nullptr;
  plan.intermediateBytes = 4;
  if (plan.twoStep) {
    plan.first = GetPixelConverter(source, kTexFormatARGB32);
    plan.second = GetPixelConverter(kTexFormatARGB32, destination);
  }
}

void RunConversionPlan(ConversionPlan& plan, void* destination, const void* source, int32_t count) {
  if (!plan.IsValid() || count <= 0) return;
  if (!plan.twoStep) {
    plan.first(destination, source, count);
    return;
  }
  // The buffer only ever grows and stays with the plan, so converting an image row by row
  // allocates once. The plan's destructor frees it.
  if (count > plan.capacity) {
    delete[] plan.buffer;
    plan.buffer = new uint8_t[(size_t(count) + 1) * size_t(plan.intermediateBytes)];
    plan.capacity = count;
  }
  plan.first(plan.buffer, source, count);
  plan.second(destination, plan.buffer, count);
}

void BlitImage(const ImageView& source, const ImageView& destination, int32_t mode) {
  if (!source.IsValid() || !destination.IsValid()) return;
  const TextureFormat s = source.GetFormat(), d = destination.GetFormat();
  // With any other mode, images of different sizes are not scaled; their shared top-left part is
  // copied or converted instead.
  const bool scaling = (mode == kImageFilterPoint || mode == kImageFilterBilinear) &&
                       (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight());
  if (!scaling && s == d) {
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) * size_t(GetBytesPerPixel(s));
    // Within a row, memmove allows source and destination bytes to overlap.
    for (int32_t y = 0; y < rows; ++y) std::memmove(destination.GetRow(y), source.GetRow(y), bytes);
    return;
  }
  // Must come before the integer paths, whose pair table has no float or half formats.
  if (IsFloatOrHalf(s) || IsFloatOrHalf(d)) {
    BlitFloatImage(source, destination, scaling);
    return;
  }
  if (!scaling) {
    ConversionPlan plan;
    MakeConversionPlan(plan, s, d);
    if (plan.IsValid()) ConvertRows(source, destination, nullptr, &plan);
    return;
  }
  ScaleImage(source, destination, mode);
}
