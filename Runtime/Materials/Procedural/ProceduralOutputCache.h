#pragma once
// Generated outputs of materials with loading behaviour 4 or 5, kept LZ4-compressed in the
// download cache: one entry folder per material hash, one "%u.cache" file per output (named
// by its authored UID), so that only missing or bad outputs are generated again. Worker thread.
//
// File: u32 magic 0xF0000D01, u16 width, u16 height, u8 kit pixel format, u8 channel order,
// u8 mip count (0: full chain), u8 0, u32 compressed size C, u32 uncompressed size U, then one
// raw LZ4 block of C bytes. A file is used only when it is exactly C + 20 bytes, U is the byte
// size of the output's mip chain in its requested format, and the block decodes to U bytes;
// any other file is deleted and its output generated.

#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"

namespace ProceduralOutputCache {

constexpr uint32_t kMagic = 0xF0000D01u;
constexpr uint32_t kHeaderSize = 20;

/// True when every output came from the cache; the authored UIDs read go into `loaded`.
bool LoadOutputs(ProceduralMaterialData& snapshot, std::set<uint32_t>& loaded);
/// Writes the outputs that were generated (not loaded) and sets bit 0x10000 on success.
void StoreOutputs(ProceduralMaterialData& snapshot, const std::map<uint32_t, SubstanceOutputImage>& outputs,
                  const std::set<uint32_t>& loaded);
bool ReadFile(const CoreString& path, std::map<uint32_t, SubstanceOutputImage>& images,
              const ProceduralOutputDesc& desc);
bool WriteFile(const CoreString& path, const CoreString& folder, const ProceduralOutputDesc& desc,
               const SubstanceOutputImage& image);
/// The hash's 16 bytes as unsigned decimals without separators, inside the current cache.
CoreString GetFolderName(const Hash128& hash);
CoreString GetFolderPath(const ProceduralMaterialData& snapshot);
CoreString GetFileName(const ProceduralOutputDesc& desc);
/// Byte size of an output's mip chain in its requested format (mip count 0: the full chain).
uint32_t ExpectedByteSize(uint32_t width, uint32_t height, int32_t requestedFormat, uint32_t mipCount);

}  // namespace ProceduralOutputCache
