#pragma once
// Software decoding of compressed texture levels into RGBA32 texels, for devices that lack a
// format and for CPU readers of compressed textures: ETC1, ETC2 (with punch-through alpha and
// EAC alpha), PVRTC 2 and 4 bits per texel, and ASTC through libastcenc. Also the block-row copy
// of compressed levels and edge replication into an image's margin.

#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/TextureFormat.h"

class ImageView;
struct GpuCapabilities;

/// A compressed format (10 to 12, 28 to 36, 41 to 59) whose support flag in the capabilities
/// is 0: its levels must be decoded before upload.
bool NeedsSoftwareDecompression(TextureFormat format);
bool NeedsSoftwareDecompression(const GpuCapabilities& caps, TextureFormat format);
/// Prints the console line of the format's family, saying it is decompressed.
void WarnTextureFormatDecompressed(TextureFormat format);
/// Decodes one level of width x height texels into RGBA32 rows of destinationWidth texels,
/// writing no texel outside the destination. blockBytes is what the caller holds at blocks; no
/// byte past it is read, and the whole blocks it lacks decode as zero bytes. False (nothing
/// written) for a format not decoded.
bool DecompressTextureLevel(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                            size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                            uint8_t* destination);
/// The same entry, for the texture pixel readers.
bool DecompressTextureLevelForRead(TextureFormat format, int32_t width, int32_t height, const uint8_t* blocks,
                                   size_t blockBytes, int32_t destinationWidth, int32_t destinationHeight,
                                   uint8_t* destination);
/// The bytes of whole blocks the decoder walks for a level (at least 2 x 2 blocks for PVRTC).
size_t DecodedBlockBytes(TextureFormat format, int32_t width, int32_t height);
/// Copies the block rows of a compressed level into a destination laid out for a larger size;
/// with clear, zeroes the rest of every row and the remaining rows.
void CopyCompressedBlockRows(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                             uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, bool clear);
/// Fills the image beyond the used width and height with copies of the edge texels.
void ReplicateImageEdges(const ImageView& image, int32_t usedWidth, int32_t usedHeight);
/// The ASTC block edge of formats 48 to 59; 0 for every other format.
int32_t GetASTCBlockEdge(TextureFormat format);
/// A decoded ASTC channel (0 to 1; NaN, negative and infinite values clamped) as a byte.
uint8_t ASTCFloatToByte(float value);
