/*
 * Keeps generated output images on disk between runs, one LZ4-compressed file per output inside a
 * folder named after the snapshot's hash. LoadOutputs reads what it can, hands the images to the
 * substance system and records the authored UIDs it found; StoreOutputs later takes that same set
 * and writes the outputs that were not loaded. ReadFile and WriteFile share one header layout, and
 * both measure an image with ExpectedByteSize, so a change to either has to be made in both. An
 * info file in the folder lists the valid paths, and a folder whose list ends up empty is deleted.
 */
#include "Runtime/Materials/Procedural/ProceduralOutputCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/Caching/CachingManager.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/TextureFormat.h"

namespace ProceduralOutputCache {
namespace {

// The texture format a kit pixel format stands for (-1: none).
int32_t TextureFormatOfPixelFormat(uint8_t pixelFormat) {
  // For example, pixel format 7 gives 33, and WriteFile stores such an image only if the output's
  // requestedFormat is 33 too.
  switch (pixelFormat) {
    case 0: return kTexFormatRGBA32;
    case 1: return 10;
    case 7: return 33;
    case 11: return 34;
    case 17: return 12;
    default: return -1;
  }
}

void RemovePath(std::vector<CoreString>& files, const CoreString& path) {
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
}

// Scratch memory freed at scope exit. Allocation failure leaves data null, so callers test it
// before use; copying is disabled because two owners would free the same block.
struct TempBuffer {
  explicit TempBuffer(size_t size)
      : data(static_cast<uint8_t*>(AllocateMemoryWithOptions(size ? size : 1, 16, kMemSubstance,
                                                             kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__))) {}
  ~TempBuffer() {
    if (data) VELTO_FREE(kMemSubstance, data);
  }
  TempBuffer(const TempBuffer&) = delete;
  TempBuffer& operator=(const TempBuffer&) = delete;
  uint8_t* data;
};

CoreString JoinPath(const CoreString& folder, const CoreString& name) {
  CoreString path = folder;
  path += "/";
  path += name.c_str();
  return path;
}

}  // namespace

// A mipCount of 0 means the full chain: a 4x4 RGBA32 image has levels of 16, 4 and 1 texels, so 84
// bytes. With mipCount 1 it would be 64.
uint32_t ExpectedByteSize(uint32_t width, uint32_t height, int32_t requestedFormat, uint32_t mipCount) {
  int32_t levels = mipCount ? static_cast<int32_t>(mipCount)
                            : MipLevelCount(static_cast<int32_t>(width), static_cast<int32_t>(height), 1);
  return MipChainByteSize(static_cast<int32_t>(width), static_cast<int32_t>(height), requestedFormat, levels);
}

CoreString GetFolderName(const Hash128& hash) {
  std::string name;
  // Bytes are written in decimal without padding or separators, so 0, 17, 255 begin the name as
  // "017255" and its length varies from 16 to 48 characters.
  for (int i = 0; i < 16; ++i) name += std::to_string(static_cast<unsigned>(hash.Bytes()[i]));
  return CoreString(name.c_str());
}

CoreString GetFolderPath(const ProceduralMaterialData& snapshot) {
  CachingManager& manager = GetCachingManager();
  return manager.GetCachePath(manager.GetCurrentCache(), GetFolderName(snapshot.hash).c_str(), true);
}

// Uses the authored half of outputUID because SetLinkedUID can change the lower half while leaving
// this one alone. An outputUID of 0x0000002A00000007 gives "42.cache".
CoreString GetFileName(const ProceduralOutputDesc& desc) {
  return CoreString(FormatString("%u.cache", desc.AuthoredUID()).c_str());
}

bool ReadFile(const CoreString& path, std::map<uint32_t, SubstanceOutputImage>& images,
              const ProceduralOutputDesc& desc) {
  FileHandle file;
  if (!file.OpenPath(path.c_str(), kFileOpenRead)) return false;
  uint8_t header[kHeaderSize];
  uint64_t size = file.Size();
  // The size is tested first so that a truncated file is rejected before its header is read.
  bool ok = size >= kHeaderSize && file.ReadAt(0, header, kHeaderSize) == kHeaderSize;
  uint32_t magic = 0, compressed = 0, uncompressed = 0;
  if (ok) {
    std::memcpy(&magic, header, 4);
    std::memcpy(&compressed, header + 12, 4);
    std::memcpy(&uncompressed, header + 16, 4);
    // The file must be exactly header plus payload. The sum is done in 64 bits, so a large
    // compressed count cannot wrap around and match a small file.
    ok = magic == kMagic && compressed != 0 && size == uint64_t(compressed) + kHeaderSize && uncompressed != 0;
  }
  SubstanceOutputImage image;
  if (ok) {
    std::memcpy(&image.width, header + 4, 2);
    std::memcpy(&image.height, header + 6, 2);
    image.pixelFormat = header[8];
    image.channelOrder = header[9];
    image.mipCount = header[10];
    // Only a file whose size is that of the output's mip chain can be handed to an upload.
    ok = image.width && image.height &&
         uncompressed == ExpectedByteSize(image.width, image.height, desc.requestedFormat, image.mipCount);
  }
  if (ok) {
    TempBuffer block(compressed);
    ok = block.data && file.ReadAt(kHeaderSize, block.data, compressed) == compressed;
    // This buffer leaves the function inside images, so it comes from the system's allocator and
    // every later release goes through OnFree. The compressed block is scratch and ends with this
    // scope.
    if (ok) image.buffer = SubstanceSystem::OnMalloc(uncompressed, 16);
    ok = ok && image.buffer;
    if (ok) {
      Lz4Decompressor lz4;
      uint64_t in = compressed, out = uncompressed;
      // Decompression must fill the buffer completely; a shorter result counts as a failed read.
      ok = lz4.Decompress(block.data, &in, image.buffer, &out) && out == uncompressed;
    }
  }
  file.Close();
  if (!ok) {
    SubstanceSystem::OnFree(image.buffer);
    return false;
  }
  // If two descriptions share a texture id, the later image replaces the earlier one, whose buffer
  // is freed here first. On failure images is left untouched.
  SubstanceOutputImage& slot = images[desc.textureId];
  SubstanceSystem::OnFree(slot.buffer);
  slot = image;
  return true;
}

bool WriteFile(const CoreString& path, const CoreString& folder, const ProceduralOutputDesc& desc,
               const SubstanceOutputImage& image) {
  (void)folder;
  if (FileExists(path.c_str()) && (desc.uploadState == 3 || desc.uploadState == 4)) return true;
  // The bytes to store are the output's chain in its requested format; an image the kit
  // delivered in another format has another size and is not stored.
  if (TextureFormatOfPixelFormat(image.pixelFormat) != desc.requestedFormat || !image.buffer) return false;
  uint32_t uncompressed = ExpectedByteSize(image.width, image.height, desc.requestedFormat, image.mipCount);
  FileHandle file;
  if (!file.OpenPath(path.c_str(), kFileOpenWrite)) return false;
  bool ok = false;
  Lz4Compressor lz4;
  // The buffer is sized for the worst case, since the compressed length is known only after
  // Compress has run.
  uint64_t bound = lz4.GetMaxCompressedSize(uncompressed);
  TempBuffer block(bound);
  if (!block.data) {
    ErrorString(FormatString("Could not allocate %d bytes for cache data compression", static_cast<int>(bound)));
  } else {
    uint64_t compressed = bound;
    if (!lz4.Compress(image.buffer, uncompressed, block.data, &compressed, 0)) {
      // Space is requested after compression so that the cache makes room for the real size,
      // header included. If it cannot, ok stays false and StoreOutputs deletes the path.
      ErrorString("LZ4 compression failure during cache data compression");
    } else if (GetCachingManager().GetCurrentCache().FreeSpace(static_cast<int64_t>(compressed) + kHeaderSize)) {
      // Layout: magic at 0, width at 4, height at 6, three single-byte fields at 8 to 10,
      // compressed size at 12 and uncompressed size at 16. Byte 11 stays zero from the
      // initialiser. ReadFile relies on the same offsets.
      uint8_t header[kHeaderSize] = {};
      uint32_t c = static_cast<uint32_t>(compressed);
      std::memcpy(header, &kMagic, 4);
      std::memcpy(header + 4, &image.width, 2);
      std::memcpy(header + 6, &image.height, 2);
      header[8] = image.pixelFormat;
      header[9] = image.channelOrder;
      header[10] = image.mipCount;
      std::memcpy(header + 12, &c, 4);
      std::memcpy(header + 16, &uncompressed, 4);
      ok = c != 0 && uncompressed != 0 && file.Write(header, kHeaderSize) && file.Write(block.data, compressed);
      if (!ok) ErrorString("Error while writing compressed cache data");
    }
  }
  file.Close();
  SetExcludedFromBackup(path.c_str(), true);
  return ok;
}

// Returns true only when every output with a texture id was read. After a partial load it returns
// false, yet loaded and the system still receive the images that succeeded.
bool LoadOutputs(ProceduralMaterialData& snapshot, std::set<uint32_t>& loaded) {
  if (!snapshot.UsesCache() || snapshot.HasFlag(kProceduralFlagInputChangedSinceCache)) return false;
  CachingManager& manager = GetCachingManager();
  CoreString folder = GetFolderPath(snapshot);
  std::vector<CoreString> files;
  manager.ReadInfoFile(folder, nullptr, &files);
  if (files.empty()) return false;
  bool result = true;
  std::map<uint32_t, SubstanceOutputImage> images;
  for (const ProceduralOutputDesc& desc : snapshot.outputs) {
    if (desc.textureId == 0) continue;
    CoreString path = JoinPath(folder, GetFileName(desc));
    if (ReadFile(path, images, desc)) {
      loaded.insert(desc.AuthoredUID());
    } else {
      // An unreadable file is deleted and unlisted, so the next StoreOutputs can write it afresh;
      // the loop goes on to the remaining outputs.
      DeletePathRecursive(path.c_str());
      RemovePath(files, path);
      result = false;
    }
  }
  if (SubstanceSystem* system = SubstanceSystem::Get()) {
    system->SetGeneratedOutputs(images);
  } else {
    // Without a system nobody takes the images over, so their buffers are freed here.
    for (auto& entry : images) SubstanceSystem::OnFree(entry.second.buffer);
  }
  if (files.empty()) {
    DeletePathRecursive(folder.c_str());
    manager.GetCurrentCache().ForgetEntry(folder);
    return false;
  }
  // One timestamp serves both the info file and the cache entry, so the two agree on when the
  // folder was last used.
  int64_t now = manager.Now();
  manager.WriteInfoFile(folder, files, now);
  manager.GetCurrentCache().UpdateEntryTime(folder, now);
  return result;
}

void StoreOutputs(ProceduralMaterialData& snapshot, const std::map<uint32_t, SubstanceOutputImage>& outputs,
                  const std::set<uint32_t>& loaded) {
  if (!snapshot.UsesCache() || snapshot.HasFlag(kProceduralFlagCacheWritten) ||
      snapshot.HasFlag(kProceduralFlagInputChangedSinceCache))
    return;
  CachingManager& manager = GetCachingManager();
  CoreString folder = GetFolderPath(snapshot);
  std::vector<CoreString> files;
  // Starting from the existing list matters: outputs in loaded are skipped below, and their files
  // would otherwise drop out of the rewritten info file.
  manager.ReadInfoFile(folder, nullptr, &files);
  for (const auto& entry : outputs) {
    const ProceduralOutputDesc* desc = nullptr;
    for (const ProceduralOutputDesc& d : snapshot.outputs)
      if (d.textureId == entry.first) {
        desc = &d;
        break;
      }
    // Entries without a matching description are ignored, and loaded outputs already have a valid
    // file.
    if (!desc || loaded.count(desc->AuthoredUID())) continue;
    CoreString path = JoinPath(folder, GetFileName(*desc));
    if (WriteFile(path, folder, *desc, entry.second)) {
      if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    } else {
      DeletePathRecursive(path.c_str());
      RemovePath(files, path);
    }
  }
  if (files.empty()) {
    DeletePathRecursive(folder.c_str());
    return;
  }
  manager.WriteInfoFile(folder, files);
  // One listed file is enough to set the flag, after which further calls with this snapshot return
  // at the top.
  snapshot.flags |= kProceduralFlagCacheWritten;
}

}  // namespace ProceduralOutputCache
