#pragma once
// Software decoding of compressed texture levels into RGBA bytes, for uploads of formats the
// context lacks. A small stand-in until the texture subsystem provides it: it decodes the ETC
// family (ETC1, ETC2 RGB8, RGB8 with punch-through alpha, RGBA8 with EAC alpha); the other
// compressed formats are not decoded.

#include <cstdint>

struct GpuCapabilities;

/// Whether uploads must decode the format on the CPU: a compressed format (10 to 12, 28 to
/// 36, 41 to 59) whose support byte in the capabilities is 0.
bool NeedsSoftwareDecompression(const GpuCapabilities& caps, int32_t format);
/// Prints the console line of the format's family, saying it is decompressed.
void WarnTextureFormatDecompressed(int32_t format);
/// Decodes one level of width x height texels into RGBA bytes with rows of destinationWidth
/// texels; texels outside the destination are not written. False (nothing written) for a
/// format that is not decoded.
bool DecompressTextureLevel(int32_t format, int32_t width, int32_t height, const uint8_t* blocks,
                            int32_t destinationWidth, int32_t destinationHeight, uint8_t* rgba);
