// Texture records, uploads and the textures behind render surfaces of the Metal device.
//
// Sections: The record pool; Texture records; Uploads; Render surfaces; Platform surfaces.

#include "Runtime/GfxDevice/Metal/MetalTextures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxTextureServices.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/ShaderValues/GpuCapabilities.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

// Gives the pixel format of the texture and, through `convertedFormat`, the layout its bytes must
// have before they are uploaded. The two formats differ only where the caller has to convert: 2
// becomes 13, while 3, 5 and 8 become 4. An upload in format 3 thus makes an RGBA8 texture and has
// its pixels rewritten as format 4. The sRGB flag matters only for the formats that go through
// `pick`.
MTLPixelFormat TextureFormatToMetalPixelFormat(int32_t format, bool srgb, int32_t* convertedFormat) {
  if (convertedFormat) *convertedFormat = format;
  auto pick = [srgb](MTLPixelFormat linear, MTLPixelFormat gamma) { return srgb ? gamma : linear; };
  switch (format) {
    case 1: return MTLPixelFormatA8Unorm;
    case 2:
      if (convertedFormat) *convertedFormat = 13;
      return MTLPixelFormatABGR4Unorm;
    case 13: return MTLPixelFormatABGR4Unorm;
    case 3:
    case 5:
    case 8:
      if (convertedFormat) *convertedFormat = 4;
      return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 4: return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 6:
    case 20: return MTLPixelFormatRGBA32Float;
    case 7: return MTLPixelFormatB5G6R5Unorm;
    case 9: return MTLPixelFormatR16Unorm;
    case 14: return pick(MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB);
    case 15: return MTLPixelFormatR16Float;
    case 16: return MTLPixelFormatRG16Float;
    case 17: return MTLPixelFormatRGBA16Float;
    case 18: return MTLPixelFormatR32Float;
    case 19: return MTLPixelFormatRG32Float;
    case 30: return pick(MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB);
    case 31: return pick(MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB);
    case 32: return pick(MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP_sRGB);
    case 33: return pick(MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB);
    case 41: return MTLPixelFormatEAC_R11Unorm;
    case 42: return MTLPixelFormatEAC_R11Snorm;
    case 43: return MTLPixelFormatEAC_RG11Unorm;
    case 44: return MTLPixelFormatEAC_RG11Snorm;
    case 45: return pick(MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB);
    case 46: return pick(MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1_sRGB);
    case 47: return pick(MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB);
    // The ASTC formats come in two runs, 48 to 53 and 54 to 59, that share pixel formats in pairs:
    // 48 and 54 are both 4x4.
    case 48:
    case 54: return pick(MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_sRGB);
    case 49:
    case 55: return pick(MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_sRGB);
    case 50:
    case 56: return pick(MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB);
    case 51:
    case 57: return pick(MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_sRGB);
    case 52:
    case 58: return pick(MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_sRGB);
    case 53:
    case 59: return pick(MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB);
    // An unknown format leaves `convertedFormat` equal to the input, so callers have to test the
    // returned pixel format; `UploadTextureMetal` stops on it.
    default: return MTLPixelFormatInvalid;
  }
}

// Render texture formats have a numbering of their own, and the same number means something else
// in the function above: 4 is B5G6R5 here and RGBA8 there.
MTLPixelFormat RenderTextureFormatToMetalPixelFormat(int32_t format, bool srgb) {
  auto pick = [srgb](MTLPixelFormat linear, MTLPixelFormat gamma) { return srgb ? gamma : linear; };
  switch (format) {
    case 0:
    case 20: return pick(MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB);
    case 2: return MTLPixelFormatRGBA16Float;
    case 4: return MTLPixelFormatB5G6R5Unorm;
    case 5: return MTLPixelFormatABGR4Unorm;
    case 6: return MTLPixelFormatA1BGR5Unorm;
    case 7: return pick(MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB);
    case 8: return MTLPixelFormatRGB10A2Unorm;
    case 9: return MTLPixelFormatRG11B10Float;
    case 11: return MTLPixelFormatRGBA32Float;
    case 12: return MTLPixelFormatRG32Float;
    case 13: return MTLPixelFormatRG16Float;
    case 14: return MTLPixelFormatR32Float;
    case 15: return MTLPixelFormatR16Float;
    case 16: return pick(MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB);
    case 17: return MTLPixelFormatRGBA32Uint;
    case 18: return MTLPixelFormatRG32Uint;
    case 19: return MTLPixelFormatR32Uint;
    default: return MTLPixelFormatInvalid;
  }
}

// Not a full inverse of the first function: the sRGB variants lose their flag, and whatever is not
// listed is taken as format 14, BGRA with four bytes a pixel.
int32_t MetalPixelFormatToTextureFormat(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
    case MTLPixelFormatRGBA8Unorm_sRGB: return 4;
    case MTLPixelFormatRGBA16Float: return 17;
    case MTLPixelFormatRGBA32Float: return 20;
    case MTLPixelFormatB5G6R5Unorm: return 7;  // two bytes a pixel: read as four, rows would overrun
    default: return 14;
  }
}

// --- The record pool -----------------------------------------------------------------------------
// Records come from 4 KiB pages of 255 with an embedded free list: a free record's first byte
// names the next free one.

namespace {
// Indices run from 0 to 254, which leaves 255 free as the end mark of a free list kept in single
// bytes.
constexpr uint8_t kRecordsPerPage = 255;

// The records come first, so a record's index is its distance from the start of the page; the link
// and the two counters fill the tail.
struct MetalTextureRecordPage {
  MetalTextureRecord records[kRecordsPerPage];
  MetalTextureRecordPage* next;
  uint8_t firstFree;
  uint8_t freeCount;
};
// With 8-byte pointers and 16-byte records: 255 x 16 = 4080, plus 8 for the link, 2 for the
// counters and 6 of padding. A larger record breaks this, and the page size or the count then has
// to change.
static_assert(sizeof(MetalTextureRecordPage) == 4096);

// Pages are only ever appended and are freed together in `ReleaseAll`, so a record's address holds
// from `Allocate` to `Free`. The two remembered pages are shortcuts that spare a walk of the list.
// Nothing here locks, so calls must not overlap.
class MetalTextureRecordPool {
 public:
  ~MetalTextureRecordPool() { ReleaseAll(); }

  /// Releases the textures of the records still in use and frees every page.
  void ReleaseAll() {
    while (m_First) {
      MetalTextureRecordPage* next = m_First->next;
      // Free slots hold only a link byte and no live object, so the free list is walked first to
      // mark them; the loop after it then touches just the records in use. Both the count and the
      // index range bound the walk.
      bool free[kRecordsPerPage] = {};
      uint8_t index = m_First->firstFree;
      for (uint8_t n = 0; n < m_First->freeCount && index < kRecordsPerPage; ++n) {
        free[index] = true;
        index = *reinterpret_cast<const uint8_t*>(&m_First->records[index]);
      }
      for (uint8_t i = 0; i < kRecordsPerPage; ++i)
        if (!free[i]) {
          MTLRelease(m_First->records[i].texture);
          m_First->records[i].~MetalTextureRecord();
        }
      FreeMemory(m_First, kMemGfxDevice);
      m_First = next;
    }
    // The remembered pages are gone by now. Clearing them along with the empty list lets the pool
    // be used again, starting with a new page.
    m_LastAllocated = m_LastFreed = nullptr;
  }

  MetalTextureRecord* Allocate() {
    // Tries the page used last, then the first page with room, and appends a new page only when
    // all are full.
    if (!m_LastAllocated || m_LastAllocated->freeCount == 0) {
      m_LastAllocated = nullptr;
      for (MetalTextureRecordPage* page = m_First; page && !m_LastAllocated; page = page->next)
        if (page->freeCount > 0) m_LastAllocated = page;
      if (!m_LastAllocated) m_LastAllocated = m_LastFreed = AppendPage();
    }
    MetalTextureRecordPage& page = *m_LastAllocated;
    MetalTextureRecord* record = &page.records[page.firstFree];
    // The link has to be read before the constructor below overwrites it. On a new page record 0
    // holds 1, so the first allocation returns record 0, sets `firstFree` to 1 and leaves 254
    // free.
    page.firstFree = *reinterpret_cast<uint8_t*>(record);
    --page.freeCount;
    return new (record) MetalTextureRecord();
  }

  // The caller releases the texture first, as `ReleaseMetalTexture` does. A record may be freed
  // only once: a second call would link it to itself and the list would hand it out twice.
  void Free(MetalTextureRecord* record) {
    if (!record) return;
    // Records freed in a row often share a page, so the last page is tested before the list is
    // searched.
    if (!m_LastFreed || !Contains(*m_LastFreed, record)) {
      m_LastFreed = nullptr;
      for (MetalTextureRecordPage* page = m_First; page && !m_LastFreed; page = page->next)
        if (Contains(*page, record)) m_LastFreed = page;
      if (!m_LastFreed) return;  // not one of ours
    }
    MetalTextureRecordPage& page = *m_LastFreed;
    // The object has to end before its first byte is reused as a link.
    record->~MetalTextureRecord();
    *reinterpret_cast<uint8_t*>(record) = page.firstFree;
    // The freed record goes to the head of the list and is the next one its page gives out.
    // Freeing record 7 while `firstFree` is 12 stores 12 in record 7 and sets `firstFree` to 7.
    page.firstFree = uint8_t(record - page.records);
    ++page.freeCount;
  }

  size_t PageCount() const {
    size_t n = 0;
    for (const MetalTextureRecordPage* page = m_First; page; page = page->next) ++n;
    return n;
  }

 private:
  static bool Contains(const MetalTextureRecordPage& page, const MetalTextureRecord* record) {
    return record >= page.records && record < page.records + kRecordsPerPage;
  }
  MetalTextureRecordPage* AppendPage() {
    auto* page = static_cast<MetalTextureRecordPage*>(AllocateMemory(
        sizeof(MetalTextureRecordPage), kMemGfxDevice, alignof(MetalTextureRecordPage), __FILE__, __LINE__));
    // Links every record to its neighbour; the last one, 254, gets 255, the end mark.
    for (uint8_t i = 0; i < kRecordsPerPage; ++i) *reinterpret_cast<uint8_t*>(&page->records[i]) = uint8_t(i + 1);
    page->next = nullptr;
    page->firstFree = 0;
    page->freeCount = kRecordsPerPage;
    // Added at the tail, so the search in `Allocate` meets older pages first and fills their gaps
    // before newer ones.
    MetalTextureRecordPage** tail = &m_First;
    while (*tail) tail = &(*tail)->next;
    *tail = page;
    return page;
  }

  MetalTextureRecordPage* m_First = nullptr;
  MetalTextureRecordPage* m_LastAllocated = nullptr;
  MetalTextureRecordPage* m_LastFreed = nullptr;
};

RuntimeStatic<MetalTextureRecordPool> s_RecordPool(kMemGfxDevice, alignof(MetalTextureRecordPool), "GfxDevice",
                                                   "MetalTextureRecordPool", kRuntimeStaticCreateAtStartup);

MetalTextureRecordPool& RecordPool() {
  s_RecordPool.CreateIfAbsent();  // programs that never run the start-up table
  return *s_RecordPool;
}
}  // namespace

size_t MetalTextureRecordPageCount() { return RecordPool().PageCount(); }

void GfxDeviceMetal::ReleaseTextureRecords() {
  // The ids first, so that the id map keeps no entry of a freed record; then whatever records
  // no id reaches any more (the map may be gone already).
  const std::set<int32_t> ids = std::move(m_TextureRecordIds);
  // `ReleaseMetalTexture` erases each id from the member set, so the loop below has to walk the
  // moved-out copy. A moved-from set has no promised content, hence the clear.
  m_TextureRecordIds.clear();
  for (int32_t id : ids) ReleaseMetalTexture(TextureID(id));
  RecordPool().ReleaseAll();
}

// --- Texture records -----------------------------------------------------------------------------

MetalTextureRecord* GfxDeviceMetal::FindTextureRecord(TextureID id) const {
  // Null for an invalid id or when there is no map yet, so callers have to test the result. The
  // map's pointer is cast without a check, which means that ids looked up here must have been
  // entered by `RegisterMetalTexture`.
  return id.IsValid() && HasTextureIdMap() ? static_cast<MetalTextureRecord*>(TextureIdMapQuery(id)) : nullptr;
}

void GfxDeviceMetal::RegisterMetalTexture(TextureID id, MTLTexture* texture) {
  if (!id.IsValid()) return;
  // A known id keeps its record, and with it the sampling settings stored there; only the texture
  // is replaced.
  if (MetalTextureRecord* record = FindTextureRecord(id)) {
    MTLAssign(record->texture, texture);
    return;
  }
  if (!HasTextureIdMap()) CreateTextureIdMap();
  MetalTextureRecord* record = RecordPool().Allocate();
  // The record takes a reference of its own, so the caller still owns, and has to release, the one
  // it holds.
  record->texture = MTLRetain(texture);
  TextureIdMapUpdate(id, record);
  m_TextureRecordIds.insert(id.m_ID);
}

void GfxDeviceMetal::ReleaseMetalTexture(TextureID id) {
  MetalTextureRecord* record = FindTextureRecord(id);
  if (!record) return;
  MTLRelease(record->texture);
  // The id leaves the map before the record returns to the pool; in the other order a lookup could
  // reach a slot already free or reused. An id without a record ends at the test above, so
  // releasing it again does nothing.
  TextureIdMapRemove(id);
  RecordPool().Free(record);
  m_TextureRecordIds.erase(id.m_ID);
}

void GfxDeviceMetal::AdoptExternalTexture(TextureID texture, void* nativeTexture, uint32_t) {
  // The pointer must really be a Metal texture, since it is cast unchecked. The device holds its
  // own reference until the id is forgotten or deleted.
  RegisterMetalTexture(texture, static_cast<MTLTexture*>(nativeTexture));
}

void GfxDeviceMetal::ForgetExternalTexture(TextureID texture) { ReleaseMetalTexture(texture); }

void GfxDeviceMetal::DeleteTexture(TextureID texture) { ReleaseMetalTexture(texture); }

// --- Uploads -------------------------------------------------------------------------------------

namespace {
bool IsPVRTCFormat(int32_t format) { return format >= 30 && format <= 33; }

// Rows of texels one row of compressed blocks covers.
int32_t BlockRowHeight(int32_t format) {
  // Other compressed formats use blocks four rows high; uncompressed ones count single rows.
  if (const int32_t astc = GetASTCBlockEdge(TextureFormat(format))) return astc;
  return IsCompressedTextureFormat(TextureFormat(format)) ? 4 : 1;
}

// One request shared by the 2D, cube and 3D uploads. Those fill it by position, so a field added
// or moved here has to be matched in all three.
struct MetalUpload {
  TextureID id;
  int32_t dimension;
  int32_t format;
  const uint8_t* data;
  size_t dataSize;   // bytes the caller holds at data; nothing past them is read
  size_t faceBytes;  // the byte size of one cube face
  int32_t width, height, depth, mipCount;
  bool srgb;
};

// Settles the format, finds or makes the texture, then copies face by face, level by level and
// slice by slice. Null data stops after the second step and leaves a texture to be filled later.
void UploadTextureMetal(GfxDeviceMetal& device, const MetalUpload& u) {
  if (u.width <= 0 || u.height <= 0) return;
  // The format the bytes take in the texture, decoding compressed formats the device lacks.
  int32_t target = u.format;
  MTLPixelFormat pixelFormat;
  const bool decompress = DeviceNeedsSoftwareDecompression(GetGpuCapabilities(), u.format);
  if (decompress) {
    DeviceWarnTextureFormatDecompressed(u.format);
    target = kTexFormatRGBA32;
    pixelFormat = MTLPixelFormatRGBA8Unorm;
  } else {
    pixelFormat = TextureFormatToMetalPixelFormat(u.format, u.srgb, &target);
  }
  if (pixelFormat == MTLPixelFormatInvalid) return;
  // Levels smaller than the target format's smallest size are left out.
  const int32_t minimum = u.dimension == kTexDimCube && (target == 32 || target == 33)
                              ? 16
                              : GetTextureFormatMinimumSize(TextureFormat(target));
  // With a minimum of 8, whose own chain is 8, 4, 2, 1, three levels are dropped: a 512 texture
  // with 10 levels keeps 7, the last being 512 >> 6 = 8. At least one level stays, however small
  // the texture is.
  const int32_t levels = std::max(u.mipCount - (MipLevelCount(minimum, minimum, 1) - 1), 1);
  // The texture: the id's own when it matches, else a new one (writing into a texture of
  // another size, format or level count would write outside it).
  const MTLTextureType type = u.dimension == kTexDim3D     ? MTLTextureType3D
                              : u.dimension == kTexDimCube ? MTLTextureTypeCube
                                                           : MTLTextureType2D;
  MetalTextureRecord* record = device.FindTextureRecord(u.id);
  MTLTexture* texture = record ? record->texture : nullptr;
  if (texture && (texture->width() != uint64_t(u.width) || texture->height() != uint64_t(u.height) ||
                  texture->depth() != uint64_t(u.depth) || texture->pixelFormat() != pixelFormat ||
                  texture->mipmapLevelCount() != uint64_t(levels) || texture->textureType() != type))
    texture = nullptr;
  if (!texture) {
    MTLTextureDescriptor* descriptor = MTLTextureDescriptor::newObject();
    descriptor->width = uint64_t(u.width), descriptor->height = uint64_t(u.height);
    descriptor->depth = uint64_t(u.depth);
    descriptor->pixelFormat = pixelFormat;
    descriptor->arrayLength = 1;
    descriptor->mipmapLevelCount = uint64_t(levels);
    descriptor->textureType = type;
    texture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
    descriptor->release();
    device.RegisterMetalTexture(u.id, texture);
    MTLRelease(texture);  // the record holds it
    // The failed texture was registered as null just before, so the id is released again and does
    // not keep an empty record.
    if (!texture) {
      device.ReleaseMetalTexture(u.id);
      return;
    }
  }
  if (!u.data) return;
  // Each face's levels, each level's slices, back to back; converted levels go through one
  // buffer of a full-size level in the target format.
  const bool convert = decompress || target != u.format;
  const int32_t sourceBpp = GetBytesPerPixel(TextureFormat(u.format));
  const int32_t targetBpp = GetBytesPerPixel(TextureFormat(target));
  // Converting needs the row size on both sides, which a format without a whole number of bytes
  // per pixel cannot give.
  if (convert && !decompress && (sourceBpp == 0 || targetBpp == 0)) return;
  dynamic_array<uint8_t> converted(kMemTempAlloc);
  // The sides are raised to 4 and the size to 16 bytes, so that even a tiny level has room for a
  // whole 4x4 block. Level 0 is the largest, so the buffer serves all levels, slices and faces.
  if (convert)
    converted.resize_initialized(
        std::max<size_t>(ImageLevelByteSize(std::max(u.width, 4), std::max(u.height, 4), TextureFormat(target)), 16),
        0);
  const int32_t faces = u.dimension == kTexDimCube ? 6 : 1;
  for (int32_t f = 0; f < faces; ++f) {
    // Each face starts at a fixed distance and not where the previous one stopped: levels dropped
    // above are still present in the data, and running on would read them as the next face.
    const size_t faceStart = size_t(f) * u.faceBytes;
    // From here on `source` never passes `end`, because it only advances after the size test
    // below; the unsigned difference there therefore cannot wrap.
    if (faceStart > u.dataSize) return;
    const uint8_t* source = u.data + faceStart;
    const uint8_t* end = u.data + u.dataSize;
    for (int32_t l = 0; l < levels; ++l) {
      // Each side halves on its own and stops at 1: an 8 x 2 image is 2 x 1 at level 2.
      const int32_t w = std::max(u.width >> l, 1), h = std::max(u.height >> l, 1), d = std::max(u.depth >> l, 1);
      // This size, in the caller's format, moves through the data; the two below are in the
      // texture's format and describe what Metal is handed. They differ when the level is
      // converted.
      const size_t sourceImage = ImageLevelByteSize(w, h, TextureFormat(u.format));
      const uint64_t imageBytes = ImageLevelByteSize(w, h, TextureFormat(target));
      // The bytes of one row of blocks, found as the size of an image just one block high. A level
      // 16 texels wide takes 32 bytes in ETC2 RGB8 (four blocks of 8) and 64 in RGBA8. The `min`
      // covers levels lower than a block.
      const uint64_t rowBytes = ImageLevelByteSize(w, std::min(h, BlockRowHeight(target)), TextureFormat(target));
      for (int32_t z = 0; z < d; ++z) {
        if (size_t(end - source) < sourceImage) return;  // a short block uploads what it holds
        const uint8_t* bytes = source;
        if (decompress) {
          DeviceDecompressTextureLevel(u.format, w, h, source, sourceImage, w, h, converted.data());
          bytes = converted.data();
        } else if (convert) {
          DeviceConvertImage(ImageView(w, h, w * targetBpp, TextureFormat(target), converted.data()),
                             ImageView(w, h, w * sourceBpp, TextureFormat(u.format), const_cast<uint8_t*>(source)));
          bytes = converted.data();
        }
        // Metal demands zero for both strides with PVRTC data, which is not stored in rows.
        const bool pvrtc = IsPVRTCFormat(target);
        // A volume's slice is chosen by the z origin of the region, a cube's face by the slice
        // argument.
        texture->replaceRegion({{0, 0, uint64_t(z)}, {uint64_t(w), uint64_t(h), 1}}, uint64_t(l), uint64_t(f), bytes,
                               pvrtc ? 0 : rowBytes, pvrtc ? 0 : imageBytes);
        source += sourceImage;
      }
    }
  }
}
}  // namespace

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int32_t dimension, const uint8_t* data, int32_t dataSize,
                                     int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t, int32_t,
                                     int32_t colorSpace) {
  // A negative size becomes 0, so the texture is still created but no level is read. A 2D texture
  // is a single face, which makes the face size irrelevant.
  UploadTextureMetal(*this, {texture, dimension, format, data, size_t(std::max(dataSize, 0)), 0, width, height, 1,
                             mipCount, colorSpace == 1});
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t faceDataSize,
                                       int32_t size, int32_t format, int32_t mipCount, uint32_t, int32_t colorSpace) {
  UploadTextureMetal(*this, {texture, kTexDimCube, format, data, size_t(std::max(dataSize, 0)),
                             size_t(std::max(faceDataSize, 0)), size, size, 1, mipCount, colorSpace == 1});
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t width,
                                     int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t) {
  // The shared code tests width and height but not depth, so depth is raised to 1 here. Volumes
  // are uploaded as linear.
  UploadTextureMetal(*this, {texture, kTexDim3D, format, data, size_t(std::max(dataSize, 0)), 0, width, height,
                             std::max(depth, 1), mipCount, false});
}

void GfxDeviceMetal::UploadTextureRegion2D(TextureID texture, const uint8_t* data, int32_t dataSize, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                           int32_t) {
  // Writes into a texture that already exists and never creates one. The region has to lie inside
  // the level, and the bytes, once converted, have to match the texture's pixel format.
  MetalTextureRecord* record = FindTextureRecord(texture);
  if (!record || !record->texture || !data || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0) return;
  // Formats the table converts (2, 3, 5 and 8) are converted first; nothing is decompressed here.
  int32_t target = format;
  TextureFormatToMetalPixelFormat(format, false, &target);
  const int32_t sourceBpp = GetBytesPerPixel(TextureFormat(format));
  const int32_t targetBpp = GetBytesPerPixel(TextureFormat(target));
  // The product is formed in `size_t`, because three 32-bit values could overflow an int and let a
  // short block pass.
  if (sourceBpp > 0 && size_t(std::max(dataSize, 0)) < size_t(width) * size_t(height) * size_t(sourceBpp)) return;
  dynamic_array<uint8_t> converted(kMemTempAlloc);
  if (target != format) {
    if (sourceBpp == 0 || targetBpp == 0) return;
    converted.resize_initialized(size_t(width) * size_t(height) * size_t(targetBpp), 0);
    DeviceConvertImage(ImageView(width, height, width * targetBpp, TextureFormat(target), converted.data()),
                       ImageView(width, height, width * sourceBpp, TextureFormat(format), const_cast<uint8_t*>(data)));
    data = converted.data();
  }
  record->texture->replaceRegion({{uint64_t(x), uint64_t(y), 0}, {uint64_t(width), uint64_t(height), 1}},
                                 uint64_t(mipLevel), data, uint64_t(width) * uint64_t(targetBpp));
}

// --- Render surfaces -----------------------------------------------------------------------------

namespace {
// Counts the halvings of the longer side down to 1: 256 x 64 gives 9 levels, and 300 also gives 9.
// Sizes of zero or less give 1.
uint64_t FullMipCount(int32_t width, int32_t height) {
  uint64_t levels = 1;
  for (uint32_t size = uint32_t(std::max({width, height, 1})); size > 1; size >>= 1) ++levels;
  return levels;
}

// Replaces the surface's textures and returns the descriptor it used, so that the depth path can
// change a few fields and make its stencil texture from the same sizes.
MTLTextureDescriptor* NewSurfaceTextureMetal(GfxDeviceMetal& device, RenderSurfaceMetal& surface,
                                             MTLPixelFormat format) {
  MTLTextureDescriptor* descriptor = MTLTextureDescriptor::newObject();
  descriptor->textureType = surface.dim == kTexDimCube ? MTLTextureTypeCube
                            : surface.samples < 2      ? MTLTextureType2D
                                                       : MTLTextureType2DMultisample;
  descriptor->width = uint64_t(std::max(surface.width, 1));
  descriptor->height = uint64_t(std::max(surface.height, 1));
  descriptor->pixelFormat = format;
  descriptor->mipmapLevelCount = (surface.flags & kSurfaceHasMipMaps) ? FullMipCount(surface.width, surface.height) : 1;
  // Counts outside 1 to 4 are clamped, so a request for 8 samples gets 4.
  descriptor->sampleCount = uint64_t(std::clamp(surface.samples, 1, 4));
  MTLRelease(surface.texture);
  surface.texture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
  // The id's record has to follow the new texture, or draws that use the id would still read the
  // old one.
  if (surface.texture && surface.textureID.IsValid()) device.RegisterMetalTexture(surface.textureID, surface.texture);
  MTLRelease(surface.secondTexture);
  surface.secondTexture = nullptr;
  // A multisampled surface also gets a single-sample texture of the same size and format, which
  // `ResolveMultisampledColor` later hands to the destination.
  if (surface.samples > 1) {
    descriptor->sampleCount = 1;
    descriptor->textureType = MTLTextureType2D;
    surface.secondTexture = device.GetSystemDevice()->newTextureWithDescriptor(descriptor);
  }
  // The caller must not release the result; it lives until the current autorelease pool is
  // drained.
  return MTLAutorelease(descriptor);
}

// Both cases need no texture, and the two create functions report them as success.
bool IsDummySurface(const RenderSurfaceBase* surface) { return !surface || (surface->flags & kSurfaceNoStorage); }
}  // namespace

bool GfxDeviceMetal::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format) {
  if (IsDummySurface(surface)) return true;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  NewSurfaceTextureMetal(*this, metal, RenderTextureFormatToMetalPixelFormat(format, metal.flags & kSurfaceSRGB));
  return true;
}

bool GfxDeviceMetal::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat) {
  if (IsDummySurface(surface) || depthFormat == 0) return true;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  metal.samples = std::max(metal.samples, 1);
  const int32_t samples = metal.samples;
  MTLTextureDescriptor* descriptor = NewSurfaceTextureMetal(*this, metal, MTLPixelFormatDepth32Float);
  // A depth surface's second texture is its stencil, never a resolve texture.
  MTLRelease(metal.secondTexture);
  metal.secondTexture = nullptr;
  // Depth itself is always 32-bit float; format 2 adds stencil as a texture of its own.
  if (depthFormat == 2) {
    descriptor->pixelFormat = MTLPixelFormatStencil8;
    // On a multisampled surface the helper left the descriptor at one sample and plain 2D for its
    // resolve texture. Both are set again, because attachments of one pass need equal sample
    // counts: with 4 samples the stencil must have 4 too.
    descriptor->sampleCount = uint64_t(std::clamp(samples, 1, 4));
    descriptor->textureType = samples < 2 ? MTLTextureType2D : MTLTextureType2DMultisample;
    metal.secondTexture = GetSystemDevice()->newTextureWithDescriptor(descriptor);
  }
  return true;
}

void GfxDeviceMetal::DestroySurfaceObject(RenderSurfaceBase* surface) {
  if (!surface) return;
  auto& metal = *static_cast<RenderSurfaceMetal*>(surface);
  if (metal.textureID.IsValid()) {
    // The render thread's device may be another object than this one, so the id is deleted there
    // and then released here. If the first call already dropped the record, the second finds none.
    GetRenderThreadGfxDevice()->DeleteTexture(metal.textureID);
    ReleaseMetalTexture(metal.textureID);
  }
  // These are the surface's own references, separate from the one the texture record held.
  MTLRelease(metal.texture);
  MTLRelease(metal.secondTexture);
  metal.texture = metal.secondTexture = nullptr;
}

void GfxDeviceMetal::CopySurfaceRecord(RenderSurfaceBase* destination, const RenderSurfaceBase* source) {
  if (!destination || !source) return;
  auto& to = *static_cast<RenderSurfaceMetal*>(destination);
  const auto& from = *static_cast<const RenderSurfaceMetal*>(source);
  // Both retains come before the releases: if the two surfaces share a texture, or are the same
  // surface, releasing first could destroy it.
  MTLTexture* texture = MTLRetain(from.texture);
  MTLTexture* second = MTLRetain(from.secondTexture);
  MTLRelease(to.texture);
  MTLRelease(to.secondTexture);
  // Copies only the base part, texture id included, so both surfaces then name the same id. The
  // Metal pointers belong to the derived type and are set afterwards.
  static_cast<RenderSurfaceBase&>(to) = from;
  to.texture = texture;
  to.secondTexture = second;
}

void GfxDeviceMetal::ResolveMultisampledColor(RenderSurfaceBase* source, RenderSurfaceBase* destination) {
  if (!source || !destination) return;
  auto& from = *static_cast<RenderSurfaceMetal*>(source);
  auto& to = *static_cast<RenderSurfaceMetal*>(destination);
  // No pixels are copied: the destination comes to share the source's resolve texture. The source
  // must be a multisampled colour surface, since a depth surface keeps its stencil in that field.
  MTLAssign(to.texture, from.secondTexture);
  if (to.textureID.IsValid()) RegisterMetalTexture(to.textureID, to.texture);
}

// --- Platform surfaces ---------------------------------------------------------------------------

namespace {
void InitDummyRecord(RenderSurfaceBase& record, bool colorSurface, const MetalSurfaceDescription& description) {
  // Clears just the base part; the Metal fields of a larger record behind it are not touched.
  std::memset(static_cast<void*>(&record), 0, sizeof(RenderSurfaceBase));
  record.samples = 1;
  record.colorSurface = colorSurface ? 1 : 0;
  record.width = int32_t(description.width);
  record.height = int32_t(description.height);
  record.backBuffer = description.screen != 0 ? 1 : 0;
  record.flags = kSurfaceNoStorage;
  record.dim = kTexDim2D;
}
}  // namespace

RenderSurfaceBase* InitDummySurfaceRecordMTL(bool colorSurface, const MetalSurfaceDescription& description) {
  GfxDevice* device = GetRenderThreadGfxDevice();
  if (!device) return nullptr;
  RenderSurfaceBase* record = device->AllocateSurfaceRecord(colorSurface);
  InitDummyRecord(*record, colorSurface, description);
  return record;
}

RenderSurfaceBase* InitSurfaceRecordMTL(RenderSurfaceBase* record, bool colorSurface, int32_t dimension,
                                        TextureID textureId, uintptr_t, uint32_t flags,
                                        const MetalSurfaceDescription& description) {
  // `colorSurface` is used here only for a new record; a record passed in keeps its own kind
  // unless it becomes one without storage.
  if (!record) {
    GfxDevice* device = GetRenderThreadGfxDevice();
    if (!device) return nullptr;
    record = device->AllocateSurfaceRecord(colorSurface);
  }
  if (flags & kSurfaceNoStorage) {
    InitDummyRecord(*record, colorSurface, description);
    return record;
  }
  record->textureID = textureId;
  record->flags = flags;
  record->dim = dimension;
  record->width = int32_t(description.width);
  record->height = int32_t(description.height);
  record->volumeDepth = int32_t(description.volumeDepth);
  record->samples = int32_t(std::clamp<uint32_t>(description.sampleCount, 1, 4));
  record->backBuffer = description.screen != 0 ? 1 : 0;
  return record;
}

TextureID RegisterSurfaceTextureMTL(const RenderSurfaceBase* surface, MTLTexture* texture) {
  // The surface is const, so a new id is not written back to it; the caller has to keep the
  // returned value.
  TextureID id = surface ? surface->textureID : TextureID();
  if (texture && !id.IsValid())
    if (GfxDevice* main = GetMainGfxDevice()) id = main->AllocateTextureId();
  // A surface that has an id but comes without a texture gets null registered under it: its record
  // stays, emptied. Without a Metal device rendering, the id is returned but nothing is
  // registered.
  if (id.IsValid())
    if (GfxDeviceMetal* device = GetRenderingMetalDevice()) device->RegisterMetalTexture(id, texture);
  return id;
}

void RegisterMetalTextureMTL(TextureID textureId, MTLTexture* texture) {
  if (GfxDeviceMetal* device = GetRenderingMetalDevice()) device->RegisterMetalTexture(textureId, texture);
}
