/*
 * Decodes ETC1 and ETC2 texture levels into RGBA bytes on the CPU. DecompressTextureLevel walks
 * the 4 x 4 blocks row by row, has DecodeColorBlock fill 16 texels and, for 16-byte blocks,
 * DecodeAlphaBlock replace their alpha, then copies the texels that fall inside the destination.
 * The support check and the warning cover more formats than the decoder does, so callers still
 * need to look at the decoder's result.
 */
#include "Runtime/GfxDevice/TextureDecompression.h"

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {

constexpr int32_t kFormatETC1 = 34, kFormatETC2RGB = 45, kFormatETC2RGBA1 = 46, kFormatETC2RGBA = 47;

// Intensity modifiers of the individual and differential modes, by table codeword.
const int kIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// Distances of the T and H modes.
const int kDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// Alpha modifiers of EAC blocks, by table index.
const int kAlphaModifier[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

// The first byte lands in bits 63 to 56 on any host, which the bit positions used below depend on.
uint64_t ReadBigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
// Both ends are inclusive: Bits(block, 39, 37) yields three bits, 0 to 7.
int Bits(uint64_t word, int high, int low) {
  return int((word >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}
uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }
// The Extend functions repeat the top bits in the low ones, so the full range is reached: 31 in
// five bits becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
int Extend4(int v) { return v << 4 | v; }
int Extend5(int v) { return v << 3 | v >> 2; }
int Extend6(int v) { return v << 2 | v >> 4; }
int Extend7(int v) { return v << 1 | v >> 6; }

struct Texel {
  uint8_t r, g, b, a;
};

// One ETC1 / ETC2 colour block into 16 texels, indexed 4x + y (column order). With
// punchThrough the differential bit is the opaque bit and there is no individual mode.
void DecodeColorBlock(uint64_t block, bool punchThrough, Texel out[16]) {
  const bool diff = (block >> 33) & 1, flip = (block >> 32) & 1;
  const bool opaque = !punchThrough || diff;
  // A texel's two index bits lie 16 apart: the high one at 16 + i, the low one at i.
  auto index = [&](int i) { return int((block >> (16 + i)) & 1) << 1 | int((block >> i) & 1); };
  auto paint = [&](const int colors[4][3]) {
    for (int i = 0; i < 16; ++i) {
      const int k = index(i);
      if (!opaque && k == 2) {
        out[i] = {0, 0, 0, 0};
      } else {
        out[i] = {Clamp255(colors[k][0]), Clamp255(colors[k][1]), Clamp255(colors[k][2]), 255};
      }
    }
  };

  int base[2][3];
  // Each base colour has its own four bits per channel here, so nothing can leave the range and
  // the T, H and planar modes cannot occur.
  if (!punchThrough && !diff) {
    for (int c = 0; c < 3; ++c) {
      base[0][c] = Extend4(Bits(block, 63 - 8 * c, 60 - 8 * c));
      base[1][c] = Extend4(Bits(block, 59 - 8 * c, 56 - 8 * c));
    }
  } else {
    int first[3], second[3];
    for (int c = 0; c < 3; ++c) {
      first[c] = Bits(block, 63 - 8 * c, 59 - 8 * c);
      const int delta = Bits(block, 58 - 8 * c, 56 - 8 * c);
      // The delta is a signed three-bit number: 3 stays 3, 4 means -4 and 7 means -1. A first
      // value of 30 with delta 3 gives 33, and leaving 0 to 31 is what selects one of the special
      // modes below.
      second[c] = first[c] + (delta >= 4 ? delta - 8 : delta);
    }
    // Red must be tested before green and green before blue, because once a mode is selected the
    // later channels' bits hold other data.
    if (second[0] < 0 || second[0] > 31) {
      // T mode: two colours, the second spread by a distance.
      const int c1[3] = {Extend4(Bits(block, 60, 59) << 2 | Bits(block, 57, 56)),
                         Extend4(Bits(block, 55, 52)), Extend4(Bits(block, 51, 48))};
      const int c2[3] = {Extend4(Bits(block, 47, 44)), Extend4(Bits(block, 43, 40)),
                         Extend4(Bits(block, 39, 36))};
      // Bit 33 is skipped because it is the differential or opaque bit. Bits 35 and 34 holding 2
      // with bit 32 set give index 5, a distance of 32.
      const int d = kDistance[Bits(block, 35, 34) << 1 | Bits(block, 32, 32)];
      const int colors[4][3] = {{c1[0], c1[1], c1[2]},
                                {c2[0] + d, c2[1] + d, c2[2] + d},
                                {c2[0], c2[1], c2[2]},
                                {c2[0] - d, c2[1] - d, c2[2] - d}};
      paint(colors);
      return;
    }
    if (second[1] < 0 || second[1] > 31) {
      // H mode: both colours spread by a distance whose low bit is their order.
      const int r1 = Bits(block, 62, 59), g1 = Bits(block, 58, 56) << 1 | Bits(block, 52, 52),
                b1 = Bits(block, 51, 51) << 3 | Bits(block, 49, 47);
      const int r2 = Bits(block, 46, 43), g2 = Bits(block, 42, 39), b2 = Bits(block, 38, 35);
      const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)},
                c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
      // The colours are compared as 24-bit numbers with red highest, and equal colours count as 1.
      // With bit 34 set, bit 32 clear and order 1, the index is 5 and the distance 32.
      const int order = (c1[0] << 16 | c1[1] << 8 | c1[2]) >= (c2[0] << 16 | c2[1] << 8 | c2[2]) ? 1 : 0;
      const int d = kDistance[Bits(block, 34, 34) << 2 | Bits(block, 32, 32) << 1 | order];
      const int colors[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                                {c1[0] - d, c1[1] - d, c1[2] - d},
                                {c2[0] + d, c2[1] + d, c2[2] + d},
                                {c2[0] - d, c2[1] - d, c2[2] - d}};
      paint(colors);
      return;
    }
    if (second[2] < 0 || second[2] > 31) {
      // Planar mode: a colour at the origin and at the right and bottom edges, always opaque.
      const int o[3] = {Extend6(Bits(block, 62, 57)), Extend7(Bits(block, 56, 56) << 6 | Bits(block, 54, 49)),
                        Extend6(Bits(block, 48, 48) << 5 | Bits(block, 44, 43) << 3 | Bits(block, 41, 39))};
      const int h[3] = {Extend6(Bits(block, 38, 34) << 1 | Bits(block, 32, 32)), Extend7(Bits(block, 31, 25)),
                        Extend6(Bits(block, 24, 19))};
      const int v[3] = {Extend6(Bits(block, 18, 13)), Extend7(Bits(block, 12, 6)),
                        Extend6(Bits(block, 5, 0))};
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
          uint8_t c[3];
          // Works in quarters, with 2 added for rounding: origin 100, right 140 and bottom 100
          // give (2 * 40 + 400 + 2) >> 2 = 120 at x = 2, y = 0. The clamp is needed because the
          // sum of both slopes can leave the byte range.
          for (int k = 0; k < 3; ++k)
            c[k] = Clamp255((x * (h[k] - o[k]) + y * (v[k] - o[k]) + 4 * o[k] + 2) >> 2);
          out[4 * x + y] = {c[0], c[1], c[2], 255};
        }
      return;
    }
    for (int c = 0; c < 3; ++c) base[0][c] = Extend5(first[c]), base[1][c] = Extend5(second[c]);
  }

  // Individual and differential modes: two sub-blocks, each a base colour and a table.
  const int table[2] = {Bits(block, 39, 37), Bits(block, 36, 34)};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      // With flip the halves are top and bottom, otherwise left and right.
      const int i = 4 * x + y, half = flip ? (y >= 2) : (x >= 2), k = index(i);
      if (!opaque && k == 2) {
        out[i] = {0, 0, 0, 0};
        continue;
      }
      const int a = kIntensity[table[half]][0], b = kIntensity[table[half]][1];
      // For table 3 the pair is 13 and 42, so index 3 turns a base of 100 into 58.
      int modifier = k == 0 ? a : k == 1 ? b : k == 2 ? -a : -b;
      // Index 2 is spent on transparency in such a block, and index 0 gives the plain base colour.
      if (!opaque && k == 0) modifier = 0;
      out[i] = {Clamp255(base[half][0] + modifier), Clamp255(base[half][1] + modifier),
                Clamp255(base[half][2] + modifier), 255};
    }
}

// The alpha of an EAC block into the texels' alpha bytes.
void DecodeAlphaBlock(uint64_t block, Texel out[16]) {
  // Must run after DecodeColorBlock, which sets alpha itself. Base 128, multiplier 2, table 0 and
  // index 7 give 128 + 14 * 2 = 156.
  const int base = Bits(block, 63, 56), multiplier = Bits(block, 55, 52), table = Bits(block, 51, 48);
  for (int i = 0; i < 16; ++i)
    out[i].a = Clamp255(base + kAlphaModifier[table][Bits(block, 47 - 3 * i, 45 - 3 * i)] * multiplier);
}

}  // namespace

bool NeedsSoftwareDecompression(const GpuCapabilities& caps, int32_t format) {
  const bool compressed =
      (format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
  // The range test comes first, so the support array is indexed only with ids from those ranges.
  return compressed && caps.textureFormatSupport[format] == 0;
}

void WarnTextureFormatDecompressed(int32_t format) {
  const char* family = format >= 10 && format <= 12   ? "DXT"
                       : format >= 30 && format <= 33 ? "PVRTC"
                       : format == 34                 ? "ETC"
                       : format >= 35 && format <= 36 ? "ATC"
                       : format >= 41 && format <= 44 ? "EAC"
                       : format >= 45 && format <= 47 ? "ETC2"
                       : format >= 48 && format <= 59 ? "ASTC"
                       : format >= 28 && format <= 29 ? "Crunch"
                                                      : nullptr;
  // Every format NeedsSoftwareDecompression accepts has a family, so the numeric message is for
  // other ids.
  if (family)
    PrintLog("WARNING: %s texture format is not supported, decompressing texture\n", family);
  else
    PrintLog("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool DecompressTextureLevel(int32_t format, int32_t width, int32_t height, const uint8_t* blocks,
                            int32_t destinationWidth, int32_t destinationHeight, uint8_t* rgba) {
  if (format != kFormatETC1 && format != kFormatETC2RGB && format != kFormatETC2RGBA1 &&
      format != kFormatETC2RGBA)
    return false;
  // No buffer length is passed: blocks must hold across * down * blockBytes bytes.
  if (!blocks || !rgba || width <= 0 || height <= 0) return false;
  const size_t blockBytes = format == kFormatETC2RGBA ? 16 : 8;
  // Partial blocks count whole: a width of 5 takes two blocks.
  const int across = (width + 3) / 4, down = (height + 3) / 4;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx) {
      const uint8_t* block = blocks + (size_t(by) * size_t(across) + size_t(bx)) * blockBytes;
      Texel texels[16];
      if (format == kFormatETC2RGBA) {
        // The alpha word comes first in memory, the colour word 8 bytes later.
        DecodeColorBlock(ReadBigEndian64(block + 8), false, texels);
        DecodeAlphaBlock(ReadBigEndian64(block), texels);
      } else {
        DecodeColorBlock(ReadBigEndian64(block), format == kFormatETC2RGBA1, texels);
      }
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
          const int px = bx * 4 + x, py = by * 4 + y;
          // The limit is the destination's size, not the level's: width 5 into a destination 8
          // wide also writes columns 5 to 7 from the second block.
          if (px >= destinationWidth || py >= destinationHeight) continue;
          uint8_t* p = rgba + (size_t(py) * size_t(destinationWidth) + size_t(px)) * 4;
          const Texel& t = texels[4 * x + y];
          p[0] = t.r, p[1] = t.g, p[2] = t.b, p[3] = t.a;
        }
    }
  return true;
}
