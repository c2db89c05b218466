// Sections: ETC1, ETC2 and EAC alpha; PVRTC; ASTC.

#include "Runtime/Textures/TextureDecompression.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <astcenc.h>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"

namespace {

// --- ETC1, ETC2 and EAC alpha --------------------------------------------------------------------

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

// The first byte lands in the top bits, so the bit numbers 63 down to 0 used by the ETC decoders
// follow the byte order of the block.
uint64_t ReadBigEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
// Returns bits high to low, both included, moved down to bit 0: Bits(w, 39, 37) is a value from 0
// to 7. The field must be narrower than 64 bits, as a shift by 64 is undefined.
int Bits(uint64_t word, int high, int low) { return int((word >> low) & ((uint64_t(1) << (high - low + 1)) - 1)); }
uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }
// The Extend helpers widen a field to 8 bits by repeating its top bits in the freed low ones, so 0
// stays 0 and the maximum becomes 255: Extend5(31) is 248 | 7.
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
  // Bit 32 is also part of a distance in T and H modes and of a colour in planar mode, so flip has
  // a meaning only in the sub-block loop at the end.
  const bool diff = (block >> 33) & 1, flip = (block >> 32) & 1;
  const bool opaque = !punchThrough || diff;
  // A texel's 2-bit index is split: its high bit is at 16 + i and its low bit at i. For texel 5,
  // bit 21 set and bit 5 clear give index 2.
  auto index = [&](int i) { return int((block >> (16 + i)) & 1) << 1 | int((block >> i) & 1); };
  // Used by T and H modes, which choose one of four finished colours per texel. In a block that is
  // not opaque, index 2 means transparent black whatever colour stands there.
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
  // Individual mode: each channel has two unrelated 4-bit values side by side, red in bits 63 to
  // 60 and 59 to 56, with green and blue 8 and 16 bits lower.
  if (!punchThrough && !diff) {
    for (int c = 0; c < 3; ++c) {
      base[0][c] = Extend4(Bits(block, 63 - 8 * c, 60 - 8 * c));
      base[1][c] = Extend4(Bits(block, 59 - 8 * c, 56 - 8 * c));
    }
  } else {
    int first[3], second[3];
    for (int c = 0; c < 3; ++c) {
      first[c] = Bits(block, 63 - 8 * c, 59 - 8 * c);
      // The offset is a 3-bit two's complement number from -4 to 3: raw 5 means -3, so a first
      // value of 10 gives a second of 7.
      const int delta = Bits(block, 58 - 8 * c, 56 - 8 * c);
      second[c] = first[c] + (delta >= 4 ? delta - 8 : delta);
    }
    // A sum outside 0 to 31 is no 5-bit colour and selects another mode instead, as with 30 + 3 =
    // 33. Red is tested before green and green before blue, and this order must stay: a red
    // overflow means T mode whatever the other two sums are.
    if (second[0] < 0 || second[0] > 31) {
      // T mode: two colours, the second spread by a distance.
      const int c1[3] = {Extend4(Bits(block, 60, 59) << 2 | Bits(block, 57, 56)), Extend4(Bits(block, 55, 52)),
                         Extend4(Bits(block, 51, 48))};
      const int c2[3] = {Extend4(Bits(block, 47, 44)), Extend4(Bits(block, 43, 40)), Extend4(Bits(block, 39, 36))};
      // The 3-bit index skips bit 33, which is the differential or opaque bit. Bits 35, 34 and 32
      // holding 1, 0 and 1 make index 5, a distance of 32.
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
      const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)}, c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
      // The block stores two bits of the distance index; the third is told by which colour is
      // larger as an RRGGBB number. With both stored bits 0, c1 >= c2 gives distance 6 and c1 < c2
      // gives 3.
      const int order = (c1[0] << 16 | c1[1] << 8 | c1[2]) >= (c2[0] << 16 | c2[1] << 8 | c2[2]) ? 1 : 0;
      const int d = kDistance[Bits(block, 34, 34) << 2 | Bits(block, 32, 32) << 1 | order];
      const int colors[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                                {c1[0] - d, c1[1] - d, c1[2] - d},
                                {c2[0] + d, c2[1] + d, c2[2] + d},
                                {c2[0] - d, c2[1] - d, c2[2] - d}};
      paint(colors);
      return;
    }
    // Red and green are in range here. The bits that the origin colour below leaves out (63, 55,
    // 47 to 45 and 42) exist to keep them so while blue overflows.
    if (second[2] < 0 || second[2] > 31) {
      // Planar mode: a colour at the origin and at the right and bottom edges, always opaque.
      const int o[3] = {Extend6(Bits(block, 62, 57)), Extend7(Bits(block, 56, 56) << 6 | Bits(block, 54, 49)),
                        Extend6(Bits(block, 48, 48) << 5 | Bits(block, 44, 43) << 3 | Bits(block, 41, 39))};
      const int h[3] = {Extend6(Bits(block, 38, 34) << 1 | Bits(block, 32, 32)), Extend7(Bits(block, 31, 25)),
                        Extend6(Bits(block, 24, 19))};
      const int v[3] = {Extend6(Bits(block, 18, 13)), Extend7(Bits(block, 12, 6)), Extend6(Bits(block, 5, 0))};
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
          uint8_t c[3];
          // Moves from the origin by quarters of the difference to each edge colour, with 2 added
          // to round. For o = 0, h = 255, x = 2, y = 0 this is (510 + 2) >> 2 = 128. Steep
          // gradients can leave 0 to 255 in the far corner, hence the clamp.
          for (int k = 0; k < 3; ++k) c[k] = Clamp255((x * (h[k] - o[k]) + y * (v[k] - o[k]) + 4 * o[k] + 2) >> 2);
          out[4 * x + y] = {c[0], c[1], c[2], 255};
        }
      return;
    }
    // Plain differential mode. The values are widened only now because the overflow tests above
    // need the 5-bit sums.
    for (int c = 0; c < 3; ++c) base[0][c] = Extend5(first[c]), base[1][c] = Extend5(second[c]);
  }

  // Individual and differential modes: two sub-blocks, each a base colour and a table.
  const int table[2] = {Bits(block, 39, 37), Bits(block, 36, 34)};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) {
      // With flip the halves are top and bottom, otherwise left and right. Texel x = 3, y = 1 is
      // number 13 and falls in half 1 without flip, in half 0 with it.
      const int i = 4 * x + y, half = flip ? (y >= 2) : (x >= 2), k = index(i);
      if (!opaque && k == 2) {
        out[i] = {0, 0, 0, 0};
        continue;
      }
      const int a = kIntensity[table[half]][0], b = kIntensity[table[half]][1];
      // Index bit 1 is the sign and bit 0 picks the larger step. In table 2, index 3 is -29, which
      // takes a base of 20 below zero and so to 0 after clamping.
      int modifier = k == 0 ? a : k == 1 ? b : k == 2 ? -a : -b;
      // Without the opaque bit, index 0 is the bare base colour and index 2 was made transparent
      // above; 1 and 3 keep their modifiers.
      if (!opaque && k == 0) modifier = 0;
      out[i] = {Clamp255(base[half][0] + modifier), Clamp255(base[half][1] + modifier),
                Clamp255(base[half][2] + modifier), 255};
    }
}

// The alpha of an EAC block into the texels' alpha bytes.
void DecodeAlphaBlock(uint64_t block, Texel out[16]) {
  // Each texel has a 3-bit index, texel 0 in bits 47 to 45 and texel 15 in bits 2 to 0. Base 128,
  // multiplier 2, table 0 and index 7 give 128 + 14 * 2 = 156. A multiplier of 0 leaves the base
  // everywhere.
  const int base = Bits(block, 63, 56), multiplier = Bits(block, 55, 52), table = Bits(block, 51, 48);
  for (int i = 0; i < 16; ++i)
    out[i].a = Clamp255(base + kAlphaModifier[table][Bits(block, 47 - 3 * i, 45 - 3 * i)] * multiplier);
}

// Walks whole blocks in row order, so blocks must hold DecodedBlockBytes() bytes;
// DecompressTextureLevel pads shorter input beforehand. A 5 x 5 level takes 2 x 2 blocks.
bool DecodeETCLevel(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                    int32_t destinationWidth, int32_t destinationHeight, uint8_t* rgba) {
  const size_t blockBytes = format == kTexFormatETC2_RGBA8 ? 16 : 8;
  const int across = (width + 3) / 4, down = (height + 3) / 4;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx) {
      const uint8_t* block = blocks + (size_t(by) * size_t(across) + size_t(bx)) * blockBytes;
      Texel texels[16];
      if (format == kTexFormatETC2_RGBA8) {
        // The alpha half comes first in the 16 bytes but must be decoded second: the colour
        // decoder sets every alpha to 255, which would wipe out the decoded values.
        DecodeColorBlock(ReadBigEndian64(block + 8), false, texels);
        DecodeAlphaBlock(ReadBigEndian64(block), texels);
      } else {
        DecodeColorBlock(ReadBigEndian64(block), format == kTexFormatETC2_RGBA1, texels);
      }
      for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
          const int px = bx * 4 + x, py = by * 4 + y;
          // Blocks are decoded whole, so texels past the destination's right or bottom edge are
          // dropped here. Without this test they would land in the next row or beyond the buffer.
          if (px >= destinationWidth || py >= destinationHeight) continue;
          uint8_t* p = rgba + (size_t(py) * size_t(destinationWidth) + size_t(px)) * 4;
          const Texel& t = texels[4 * x + y];
          p[0] = t.r, p[1] = t.g, p[2] = t.b, p[3] = t.a;
        }
    }
  return true;
}

// --- PVRTC ---------------------------------------------------------------------------------------

struct Color32i {
  // PVRTCColorA and PVRTCColorB return 0 to 31 in r, g and b and 0 to 15 in a; PVRTCInterpolate
  // returns the same type with channels of 0 to 255.
  int32_t r, g, b, a;
};

// Colour A (bits 1 to 15 of the colour word): opaque 5-5-4 (blue widened), or 4-4-3 with a
// 3-bit alpha, each widened to 5 bits (alpha to 4).
Color32i PVRTCColorA(uint32_t c) {
  // Bit 0 is masked out of blue because it holds the modulation mode. Blue's 4 bits already sit
  // one place up, and its top bit is copied into the gap: 0x1E becomes 31.
  if (c & 0x8000)
    return {int32_t((c & 0x7C00) >> 10), int32_t((c & 0x3E0) >> 5), int32_t((c & 0x1E) | ((c & 0x1E) >> 4)), 0xF};
  // The 3-bit alpha is doubled to an even value from 0 to 14, so only the opaque form reaches 15.
  return {int32_t(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11)), int32_t(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7)),
          int32_t(((c & 0xE) << 1) | ((c & 0xE) >> 2)), int32_t((c & 0x7000) >> 11)};
}

// Colour B (bits 16 to 31): opaque 5-5-5, or 4-4-4 with a 3-bit alpha.
Color32i PVRTCColorB(uint32_t c) {
  if (c & 0x80000000u)
    return {int32_t((c & 0x7C000000) >> 26), int32_t((c & 0x3E00000) >> 21), int32_t((c & 0x1F0000) >> 16), 0xF};
  return {int32_t(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27)),
          int32_t(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23)),
          int32_t(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19)), int32_t((c & 0x70000000) >> 27)};
}

// The Morton index of a block: row bits at even positions, column bits at odd ones, for the
// bits of the smaller grid side; the larger coordinate's remaining bits above them.
uint32_t PVRTCBlockIndex(uint32_t column, uint32_t row, uint32_t across, uint32_t down) {
  // In an 8 x 4 grid, column 5 and row 1 interleave their two low bits to 3, and the column's
  // remaining bit adds 1 << 4, giving block 19. The scheme needs power-of-two sides to give each
  // block its own index.
  const uint32_t minimum = std::min(across, down);
  uint32_t index = 0, bit = 1, shift = 0;
  while (bit < minimum) {
    if (row & bit) index |= 1u << (2 * shift);
    if (column & bit) index |= 1u << (2 * shift + 1);
    bit <<= 1, ++shift;
  }
  // On a square grid the loop has used up all the bits, so this adds nothing.
  const uint32_t rest = (across < down ? row : column) >> shift;
  return index | rest << (2 * shift);
}

// Scratch space refilled for each window position. The first index is x. At 4 bits per texel only
// the first 8 of the 16 columns are written, and only those are read.
struct PVRTCWindow {
  int32_t values[16][8];  // modulation by (x, y) over the 2 x 2 blocks
  int32_t modes[16][8];
};

// Unpacks one block's modulation into the window at (offsetX, offsetY). 4 bpp stores weights
// directly (punch-through: +10); 2 bpp stores 2-bit codes, doubled 1-bit ones in mode 0.
void UnpackPVRTCModulation(uint32_t modulation, uint32_t color, int32_t offsetX, int32_t offsetY, bool twoBpp,
                           PVRTCWindow& window) {
  int32_t mode = int32_t(color & 1);
  if (twoBpp) {
    if (mode) {
      // Bit 0 here belongs to the first texel's code but is borrowed as a flag: set, it says that
      // averaging runs along one axis, and bit 20 says which. Bit 20 must be read before it is
      // overwritten.
      if (modulation & 1) {
        mode = (modulation & (1u << 20)) ? 3 : 2;  // vertical-only, else horizontal-only
        if (modulation & (1u << 21))
          modulation |= 1u << 20;
        else
          modulation &= ~(1u << 20);
      }
      // Borrowed low bits are restored by copying the code's high bit, so the texel at (0, 0),
      // like the one at (4, 2) above, can hold only 0 or 3.
      if (modulation & 2)
        modulation |= 1;
      else
        modulation &= ~1u;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          window.modes[x + offsetX][y + offsetY] = mode;
          // Sixteen 2-bit codes use up the 32 bits, enough for half of the 32 texels in a
          // checkerboard. The other entries stay unset, and PVRTCWeight derives their weights from
          // neighbours.
          if (((x ^ y) & 1) == 0) {
            window.values[x + offsetX][y + offsetY] = int32_t(modulation & 3);
            modulation >>= 2;
          }
        }
    } else {
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          window.modes[x + offsetX][y + offsetY] = 0;
          // One bit per texel: 3 and 0 are the codes that PVRTCWeight turns into full weight 8 and
          // weight 0.
          window.values[x + offsetX][y + offsetY] = (modulation & 1) ? 3 : 0;
          modulation >>= 1;
        }
    }
    return;
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int32_t m = int32_t(modulation & 3);
      modulation >>= 2;
      window.modes[x + offsetX][y + offsetY] = mode;
      // 14 is weight 4 plus the punch-through mark of 10, which DecodePVRTCLevel takes off again.
      // Real weights end at 8, so the two cannot be confused.
      if (mode)
        window.values[x + offsetX][y + offsetY] = m == 1 ? 4 : m == 2 ? 14 : m == 3 ? 8 : 0;
      else
        window.values[x + offsetX][y + offsetY] = m == 0 ? 0 : m == 1 ? 3 : m == 2 ? 5 : 8;
    }
}

// Gives the share of colour B in eighths. The caller passes x from 4 to 11 and y from 2 to 5 for 2
// bpp, so the neighbours read below stay inside the window.
int32_t PVRTCWeight(const PVRTCWindow& w, int32_t x, int32_t y, bool twoBpp) {
  if (!twoBpp) return w.values[x][y];
  static const int32_t kRep[4] = {0, 3, 5, 8};
  const int32_t mode = w.modes[x][y];
  // Looked up per texel, since the blocks in one window can differ in mode. The direct neighbours
  // of an odd checkerboard texel always have a stored code, whichever block they are in.
  if (mode == 0 || ((x ^ y) & 1) == 0) return kRep[w.values[x][y]];
  // Rounded mean of the four neighbours: weights 3, 5, 8 and 8 give (24 + 2) / 4 = 6.
  if (mode == 1)
    return (kRep[w.values[x][y - 1]] + kRep[w.values[x][y + 1]] + kRep[w.values[x - 1][y]] + kRep[w.values[x + 1][y]] +
            2) /
           4;
  if (mode == 2) return (kRep[w.values[x - 1][y]] + kRep[w.values[x + 1][y]] + 1) / 2;
  return (kRep[w.values[x][y - 1]] + kRep[w.values[x][y + 1]] + 1) / 2;
}

// Bilinear interpolation of four block colours at window texel (x, y), in the units of the
// reference decoder, brought to 8 bits.
Color32i PVRTCInterpolate(const Color32i c[4], int32_t x, int32_t y, int32_t wordWidth, bool twoBpp) {
  const int32_t h = 4;
  // The four factors add up to 4 * wordWidth, so the result is the colour times 16 at 4 bpp and
  // times 32 at 2 bpp. The shifts below depend on that scale.
  auto mix = [&](int32_t p, int32_t q, int32_t r, int32_t s) {
    return (h - y) * ((wordWidth - x) * p + x * q) + y * ((wordWidth - x) * r + x * s);
  };
  const int32_t v[4] = {mix(c[0].r, c[1].r, c[2].r, c[3].r), mix(c[0].g, c[1].g, c[2].g, c[3].g),
                        mix(c[0].b, c[1].b, c[2].b, c[3].b), mix(c[0].a, c[1].a, c[2].a, c[3].a)};
  if (twoBpp)
    return {(v[0] >> 7) + (v[0] >> 2), (v[1] >> 7) + (v[1] >> 2), (v[2] >> 7) + (v[2] >> 2), (v[3] >> 5) + (v[3] >> 1)};
  // Scales to 8 bits with the top bits repeated below. Full red is 31 * 16 = 496, and 7 + 248 =
  // 255; full alpha is 15 * 16 = 240, and 15 + 240 = 255.
  return {(v[0] >> 6) + (v[0] >> 1), (v[1] >> 6) + (v[1] >> 1), (v[2] >> 6) + (v[2] >> 1), (v[3] >> 4) + v[3]};
}

bool DecodePVRTCLevel(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                      int32_t destinationWidth, int32_t destinationHeight, uint8_t* rgba) {
  const bool twoBpp = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
  const int32_t wordWidth = twoBpp ? 8 : 4, wordHeight = 4;
  // Small levels still occupy 2 x 2 blocks, and DecodedBlockBytes counts them the same way; the
  // two must change together.
  const int32_t across = std::max(width / wordWidth, 2), down = std::max(height / wordHeight, 2);
  const int32_t fullWidth = across * wordWidth, fullHeight = down * wordHeight;
  auto word = [&](int32_t column, int32_t row, uint32_t& modulation, uint32_t& color) {
    const uint8_t* p =
        blocks + size_t(PVRTCBlockIndex(uint32_t(column), uint32_t(row), uint32_t(across), uint32_t(down))) * 8;
    // Both words are little-endian, modulation first. The top byte is cast before its shift
    // because a value of 128 or more moved up 24 places does not fit an int.
    modulation = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
    color = uint32_t(p[4] | p[5] << 8 | p[6] << 16) | uint32_t(p[7]) << 24;
  };
  PVRTCWindow window;
  // A window spans the area between four block centres, so it starts half a block in. Beginning at
  // -1 covers the outer edges: on an 8-texel-wide level at 4 bpp, window -1 writes columns 6, 7, 0
  // and 1, and window 0 writes 2 to 5.
  for (int32_t wy = -1; wy < down - 1; ++wy)
    for (int32_t wx = -1; wx < across - 1; ++wx) {
      // The 2 x 2 blocks around the window, neighbours wrapping around the grid.
      const int32_t columns[2] = {(wx + across) % across, (wx + 1) % across};
      const int32_t rows[2] = {(wy + down) % down, (wy + 1) % down};
      Color32i a[4], b[4];
      for (int k = 0; k < 4; ++k) {
        uint32_t modulation, color;
        word(columns[k & 1], rows[k >> 1], modulation, color);
        // Bit 0 of k is the column and bit 1 the row, the same order in which PVRTCInterpolate
        // expects its four colours.
        UnpackPVRTCModulation(modulation, color, (k & 1) * wordWidth, (k >> 1) * wordHeight, twoBpp, window);
        a[k] = PVRTCColorA(color), b[k] = PVRTCColorB(color);
      }
      for (int32_t y = 0; y < wordHeight; ++y)
        for (int32_t x = 0; x < wordWidth; ++x) {
          const int32_t px = (wx * wordWidth + wordWidth / 2 + x + fullWidth) % fullWidth;
          const int32_t py = (wy * wordHeight + wordHeight / 2 + y + fullHeight) % fullHeight;
          if (px >= destinationWidth || py >= destinationHeight) continue;
          // Shifted by half a block because the window arrays begin at the corner of the first
          // block, while x and y count from its centre.
          int32_t weight = PVRTCWeight(window, x + wordWidth / 2, y + wordHeight / 2, twoBpp);
          bool punchThrough = false;
          // Only alpha is forced to 0 for such a texel; its colour is still blended, with weight
          // 4.
          if (weight > 10) punchThrough = true, weight -= 10;
          const Color32i ca = PVRTCInterpolate(a, x, y, wordWidth, twoBpp);
          const Color32i cb = PVRTCInterpolate(b, x, y, wordWidth, twoBpp);
          uint8_t* out = rgba + (size_t(py) * size_t(destinationWidth) + size_t(px)) * 4;
          // Colours 200 and 40 with weight 3 give (200 * 5 + 40 * 3) / 8 = 140.
          out[0] = uint8_t((ca.r * (8 - weight) + cb.r * weight) / 8);
          out[1] = uint8_t((ca.g * (8 - weight) + cb.g * weight) / 8);
          out[2] = uint8_t((ca.b * (8 - weight) + cb.b * weight) / 8);
          out[3] = punchThrough ? 0 : uint8_t((ca.a * (8 - weight) + cb.a * weight) / 8);
        }
    }
  return true;
}

// --- ASTC ----------------------------------------------------------------------------------------

// One decompress-only codec context per block edge, made on first use under the mutex; a
// context serves one decode at a time.
struct ASTCContexts {
  std::mutex mutex;
  // Indexed by the edge's position in the list 4, 5, 6, 8, 10, 12; null until a level with that
  // edge has been decoded.
  astcenc_context* contexts[6] = {};
};
ASTCContexts& GetASTCContexts() {
  // Never deleted, so it stays usable while other static objects are being destroyed at exit.
  static ASTCContexts* contexts = new ASTCContexts();  // created at static initialisation, kept
  return *contexts;
}
// Exists for its initialiser, which makes the holder before main; the codec contexts themselves
// still wait for their first use.
[[maybe_unused]] const bool s_ASTCContextsCreated = (GetASTCContexts(), true);

void ReportASTCError(const char* file, int line) { PrintLog("ASTCenc: Internal error: File=%s Line=%d\n", file, line); }

bool DecodeASTCLevel(int32_t edge, int32_t width, int32_t height, const uint8_t* blocks, int32_t destinationWidth,
                     int32_t destinationHeight, uint8_t* rgba) {
  static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
  // The edge must be one of the six. DecompressTextureLevel ensures this by passing what
  // GetASTCBlockEdge returned, after ruling out 0.
  const int slot = int(std::find(kEdges, kEdges + 6, edge) - kEdges);
  ASTCContexts& state = GetASTCContexts();
  // Held until return, as the context is in use throughout the decode. ASTC levels are therefore
  // decoded one at a time, even with different edges.
  std::lock_guard<std::mutex> lock(state.mutex);
  astcenc_context*& context = state.contexts[slot];
  if (!context) {
    astcenc_config config;
    if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FASTEST,
                            ASTCENC_FLG_DECOMPRESS_ONLY, &config) != ASTCENC_SUCCESS ||
        astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS) {
      ReportASTCError(__FILE__, __LINE__);
      // Leaves the slot empty so that the next level with this edge tries to create the context
      // again.
      context = nullptr;
      return true;
    }
  }
  // Decoded as floats, which carry the codec's 16-bit intermediate exactly as value / 65536 (not
  // / 65535: scaling by 65535 and rounding loses one step on multiples of 256 above 0x8000); each
  // texel byte is the intermediate's top 8 bits, as the standard's 8-bit decode and GL drivers
  // make it.
  const size_t count = size_t(width) * size_t(height) * 4;
  // The codec writes the full level here, since the destination can have another size and holds
  // bytes. Zeroing it means that texels a failed decode did not reach are copied out as 0.
  float* pixels = static_cast<float*>(AllocateMemory(count * sizeof(float), kMemTempAlloc, 16, "", __LINE__));
  std::memset(pixels, 0, count * sizeof(float));
  void* slices[1] = {pixels};
  astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_F32, slices};
  const astcenc_swizzle identity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
  const size_t dataBytes = size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge) * 16;
  if (astcenc_decompress_image(context, blocks, dataBytes, &image, &identity, 0) != ASTCENC_SUCCESS)
    ReportASTCError(__FILE__, __LINE__);
  // Returns the context to its starting state so that the slot can serve the next level.
  astcenc_decompress_reset(context);
  // Copies the part common to both sizes. Each side steps by its own row length, and destination
  // texels outside that part are left untouched.
  const int32_t columns = std::min(width, destinationWidth);
  for (int32_t y = 0; y < std::min(height, destinationHeight); ++y) {
    const float* in = pixels + size_t(y) * size_t(width) * 4;
    uint8_t* out = rgba + size_t(y) * size_t(destinationWidth) * 4;
    for (int32_t i = 0; i < columns * 4; ++i) {
      out[i] = ASTCFloatToByte(in[i]);
    }
  }
  FreeMemory(pixels, kMemTempAlloc);
  return true;
}

bool IsCompressed(TextureFormat format) { return IsCompressedTextureFormat(format); }

}  // namespace

uint8_t ASTCFloatToByte(float value) {
  // HDR blocks may decode to NaN, which no clamp turns into a number: it reads as 0.
  const float unit = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
  // 0.5 becomes 32768 and then 128. The limit of 65535 matters for 1.0, which would otherwise be
  // 65536 >> 8 = 256 and wrap to 0 as a byte.
  return uint8_t(std::min(uint32_t(unit * 65536.0f + 0.5f), 65535u) >> 8);
}

// The RGB and RGBA formats form two runs of six with the same order of edges, hence the remainder:
// format 55 is 7 past the first, 7 % 6 = 1, edge 5.
int32_t GetASTCBlockEdge(TextureFormat format) {
  static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
  return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12
             ? kEdges[(format - kTexFormatASTC_RGB_4x4) % 6]
             : 0;
}

bool NeedsSoftwareDecompression(const GpuCapabilities& caps, TextureFormat format) {
  // The format is tested first, so the support table is indexed only with compressed formats.
  return IsCompressed(format) && caps.textureFormatSupport[format] == 0;
}

bool NeedsSoftwareDecompression(TextureFormat format) {
  return NeedsSoftwareDecompression(GetGpuCapabilities(), format);
}

void WarnTextureFormatDecompressed(TextureFormat format) {
  const char* family = format >= 10 && format <= 12   ? "DXT"
                       : format >= 30 && format <= 33 ? "PVRTC"
                       : format == 34                 ? "ETC"
                       : format >= 35 && format <= 36 ? "ATC"
                       : format >= 41 && format <= 44 ? "EAC"
                       : format >= 45 && format <= 47 ? "ETC2"
                       : format >= 48 && format <= 59 ? "ASTC"
                       : format >= 28 && format <= 29 ? "Crunch"
                                                      : nullptr;
  if (family)
    PrintLog("WARNING: %s texture format is not supported, decompressing texture\n", family);
  else
    PrintLog("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

// Must agree with the block counts of the three decoders, because DecompressTextureLevel pads its
// input to this size and they read that far without checking.
size_t DecodedBlockBytes(TextureFormat format, int32_t width, int32_t height) {
  const int32_t edge = GetASTCBlockEdge(format);
  if (edge) return size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge) * 16;
  if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4) {
    // Words are 8 texels wide at 2 bpp and 4 at 4 bpp, always 4 high and 8 bytes long. A 4 x 4
    // level at 4 bpp still counts 2 x 2 of them, 32 bytes.
    const int32_t wordWidth = format <= kTexFormatPVRTC_RGBA2 ? 8 : 4;
    return size_t(std::max(width / wordWidth, 2)) * size_t(std::max(height / 4, 2)) * 8;
  }
  return size_t((width + 3) / 4) * size_t((height + 3) / 4) * (format == kTexFormatETC2_RGBA8 ? 16 : 8);
}

bool DecompressTextureLevel(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                            size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                            uint8_t* destination) {
  const bool etc = format == kTexFormatETC_RGB4 || (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8);
  const bool pvrtc = format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
  const int32_t edge = GetASTCBlockEdge(format);
  // Compressed formats outside these families, DXT for one, are refused here before anything is
  // written, so the caller must check the result.
  if (!etc && !pvrtc && edge == 0) return false;
  if (!blocks || !destination || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
    return false;
  // Levels laid out by the byte-size rule can hold less than the whole blocks the decoders
  // walk (a 6 x 6 ETC1 level is 18 bytes of four 8-byte blocks): the missing bytes read as zeros.
  const size_t needed = DecodedBlockBytes(format, width, height);
  uint8_t* padded = nullptr;
  // Working on a padded copy lets the decoders run without bounds checks on their input. The copy
  // lives only for this call and is freed below; the caller's buffer is never changed.
  if (blockBytes < needed) {
    padded = static_cast<uint8_t*>(AllocateMemory(needed, kMemTempAlloc, 16, "", __LINE__));
    std::memcpy(padded, blocks, blockBytes);
    std::memset(padded + blockBytes, 0, needed - blockBytes);
    blocks = padded;
  }
  if (etc)
    DecodeETCLevel(format, width, height, blocks, destinationWidth, destinationHeight, destination);
  else if (pvrtc)
    DecodePVRTCLevel(format, width, height, blocks, destinationWidth, destinationHeight, destination);
  else
    DecodeASTCLevel(edge, width, height, blocks, destinationWidth, destinationHeight, destination);
  if (padded) FreeMemory(padded, kMemTempAlloc);
  return true;
}

bool DecompressTextureLevelForRead(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                                   size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                                   uint8_t* destination) {
  return DecompressTextureLevel(format, width, height, blocks, blockBytes, destinationWidth, destinationHeight,
                                destination);
}

void CopyCompressedBlockRows(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                             uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clear) {
  // Formats other than ASTC are treated as having 4 x 4 blocks. Sizes round up to whole blocks, so
  // a 5-texel-wide level has two of them per row.
  const int32_t astcEdge = GetASTCBlockEdge(format), edge = astcEdge ? astcEdge : 4;
  const bool eightBytes = format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4 ||
                          format == kTexFormatEAC_R || format == kTexFormatEAC_R_SIGNED ||
                          format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA1;
  const size_t blockBytes = eightBytes ? 8 : 16;
  const size_t sourceRow = size_t((sourceWidth + edge - 1) / edge) * blockBytes;
  const size_t destinationRow = size_t((destinationWidth + edge - 1) / edge) * blockBytes;
  const int32_t sourceRows = (sourceHeight + edge - 1) / edge, destinationRows = (destinationHeight + edge - 1) / edge;
  // The smaller row limits the copy, so a wider source is cropped. An 8 x 8 DXT1 level going into
  // 16 x 16 copies 16 of 32 bytes in two rows; clear then zeroes the other 16 bytes of each and
  // the last two rows.
  const size_t copied = std::min(sourceRow, destinationRow);
  const int32_t rows = std::min(sourceRows, destinationRows);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(destination + size_t(r) * destinationRow, source + size_t(r) * sourceRow, copied);
    if (clear) std::memset(destination + size_t(r) * destinationRow + copied, 0, destinationRow - copied);
  }
  if (clear && destinationRows > rows)
    std::memset(destination + size_t(rows) * destinationRow, 0, size_t(destinationRows - rows) * destinationRow);
}

void ReplicateImageEdges(const ImageView& image, int32_t usedWidth, int32_t usedHeight) {
  // Used sizes of at least 1 are needed because the loops read texel w - 1 and row h - 1 as their
  // source.
  if (!image.IsValid() || usedWidth <= 0 || usedHeight <= 0) return;
  const int32_t n = GetBytesPerPixel(image.GetFormat());
  const int32_t w = std::min(usedWidth, image.GetWidth()), h = std::min(usedHeight, image.GetHeight());
  if (n <= 0) return;
  // Extends each used row to the right: with 3 of 4 columns used, column 3 becomes a copy of
  // column 2.
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image.GetRow(y);
    for (int32_t x = w; x < image.GetWidth(); ++x) std::memcpy(row + size_t(x) * n, row + size_t(w - 1) * n, size_t(n));
  }
  const uint8_t* last = image.GetRow(h - 1);
  for (int32_t y = h; y < image.GetHeight(); ++y) {
    uint8_t* row = image.GetRow(y);
    // Rows below the used part repeat the last used row, and the loop after this fills their
    // corner area with its last used texel.
    std::memcpy(row, last, size_t(w) * n);
    for (int32_t x = w; x < image.GetWidth(); ++x)
      std::memcpy(row + size_t(x) * n, last + size_t(w - 1) * n, size_t(n));
  }
}
