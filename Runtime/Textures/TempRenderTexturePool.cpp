/*
 * Lends render textures and moves their instance ids between two records: a sorted in-use array
 * and a linked free list ordered by return time. Acquire searches the free list and creates a
 * texture if nothing matches, Release appends to the newest end, and Update advances the frame
 * counter and destroys entries that waited too long. Ids are stored instead of pointers, so a
 * texture destroyed elsewhere is noticed at lookup.
 */
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/RenderTexture.h"

namespace {
constexpr uint32_t kPooledHideFlags = 61;
TempRenderTexturePool* s_Pool = nullptr;

RenderTexture* LiveTexture(int32_t instanceID) {
  Object* object = InstanceIDToObjectIfLive(instanceID);
  return object && object->GetClassID() == kRenderTextureClassID ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyTexture(int32_t instanceID) {
  if (RenderTexture* texture = LiveTexture(instanceID)) DestroyObject(texture);
}

// A power of two has one bit set: 64 & 63 is 0, while 96 & 95 is 64.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
}  // namespace

/// A free texture: its id and the frame counter when it came back (24 bytes).
struct TempRenderTexturePool::FreeEntry {
  FreeEntry* older;
  FreeEntry* newer;
  int32_t instanceID;
  int32_t frame;
};

TempRenderTexturePool::TempRenderTexturePool() : m_InUse(kMemTexture) {
  static_assert(sizeof(FreeEntry) == 24, "the pool's blocks are 24 bytes");
}

TempRenderTexturePool::~TempRenderTexturePool() {
  // Both clears drop bookkeeping only, so textures stay alive unless ReleaseAll ran first. The
  // free list must be emptied before m_EntryPool goes, since each removal hands its block back to
  // it.
  ClearFreeList();
  ClearInUseSet();
  DeleteWithLabel(m_EntryPool, kMemTexture);
}

bool TempRenderTexturePool::IsInUse(int32_t instanceID) const {
  return std::binary_search(m_InUse.begin(), m_InUse.end(), instanceID);
}

// A missing neighbour means the entry is at that end, so m_Oldest or m_Newest is changed instead;
// removing the only entry makes both null. The block is gone afterwards, so callers read its
// fields first.
void TempRenderTexturePool::RemoveFreeEntry(FreeEntry* entry) {
  (entry->older ? entry->older->newer : m_Oldest) = entry->newer;
  (entry->newer ? entry->newer->older : m_Newest) = entry->older;
  m_EntryPool->Deallocate(entry);
  --m_FreeCount;
}

RenderTexture* TempRenderTexturePool::Acquire(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                              uint32_t flags, int32_t readWrite, int32_t antiAliasing) {
  GfxDevice* device = GetMainGfxDevice();
  const int32_t defaultHdr = device ? device->GetDefaultHdrTargetFormat() : int32_t(kRTFormatRGBAHalf);
  // Default formats are turned into real ones first, because the free-list match below compares
  // formats exactly.
  if (colorFormat == kRTFormatDefaultHDR)
    colorFormat = defaultHdr;
  else if (colorFormat == kRTFormatDefault)
    colorFormat = device ? device->GetDefaultTargetFormat() : int32_t(kRTFormatRGBA8);

  const bool linear = GetActiveColorSpace() == kLinearColorSpace;
  // The default HDR format gets no sRGB, even when the request names that format directly.
  const bool wantSrgb =
      (readWrite == kTempReadWriteSRGB || (readWrite == kTempReadWriteDefault && linear)) && colorFormat != defaultHdr;
  // What a texture made for the request really stores: sRGB only in linear space.
  const bool storedSrgb = wantSrgb && linear;

  const bool cube = (flags & kTempRenderTextureCube) != 0;
  if (width < 1 || height < 1) {
    if (cube) return nullptr;
    Camera* camera = GetCameraListManager() ? GetCameraListManager()->GetCurrentCamera() : nullptr;
    if (!camera) return nullptr;
    const RectInt rect = camera->GetPixelRectInt();
    // 0 takes the full camera size and -n a fraction of it: with a camera 1920 wide, -2 gives 1920
    // / 2 = 960.
    width = width < 0 ? rect.width / -width : rect.width;
    height = height < 0 ? rect.height / -height : rect.height;
  }
  if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8) return nullptr;
  if (cube && (width != height || !IsPowerOfTwo(width))) return nullptr;

  const int32_t dimension = cube ? kTextureDimensionCube : kTextureDimension2D;
  const bool depthOption = (flags & kTempRenderTextureDepthOption) != 0;
  const bool contentsNotNeeded = (flags & kTempRenderTextureContentsNotNeeded) != 0;
  // The search starts at the oldest end, so among equal matches the one that waited longest is
  // reused. Entries whose texture has died are passed over and stay listed until aging or a clear
  // removes them.
  for (FreeEntry* entry = m_Oldest; entry; entry = entry->newer) {
    RenderTexture* texture = LiveTexture(entry->instanceID);
    if (!texture || texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat ||
        texture->GetDimension() != dimension || texture->GetSrgbReadWrite() != storedSrgb ||
        texture->GetAntiAliasing() != antiAliasing || texture->GetDepthOption() != depthOption ||
        texture->GetWidth() != width || texture->GetHeight() != height)
      continue;
    // The id must be copied before the entry is freed; lower_bound finds the place that keeps the
    // array sorted for binary searches.
    m_InUse.insert(std::lower_bound(m_InUse.begin(), m_InUse.end(), entry->instanceID), entry->instanceID);
    RemoveFreeEntry(entry);
    GLTextureSettings& settings = texture->GetSettings();
    // The last borrower may have changed the sampling. These direct writes bypass the setters, so
    // one explicit push follows.
    settings.Reset();
    settings.wrapMode = 1;
    settings.aniso = 0;
    texture->PushSamplingSettings();
    texture->SetDiscardOnAcquire(contentsNotNeeded);
    if (contentsNotNeeded) texture->DiscardAllContents();
    return texture;
  }

  ++m_CreatedCount;
  RenderTexture* texture = static_cast<RenderTexture*>(
      CreateObjectFromClassID(kRenderTextureClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!texture) return nullptr;
  texture->SetHideFlags(kPooledHideFlags);
  char name[64];
  std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, width, height);
  texture->SetName(name);
  texture->SetWidth(width);
  texture->SetHeight(height);
  texture->SetColorFormat(colorFormat);
  texture->SetDepthFormat(depthFormat);
  texture->SetDimension(dimension);
  texture->SetSrgbReadWrite(wantSrgb);
  texture->SetAntiAliasing(antiAliasing);
  texture->SetDepthOption(depthOption);
  texture->OnLoadComplete(kLoadCompleteAfterCopy);  // mode 4, as for engine-made objects
  if (!contentsNotNeeded) texture->Create();
  const int32_t id = texture->GetInstanceID();
  m_InUse.insert(std::lower_bound(m_InUse.begin(), m_InUse.end(), id), id);
  return texture;
}

void TempRenderTexturePool::Release(RenderTexture* texture) {
  if (!texture) return;
  const int32_t id = texture->GetInstanceID();
  // lower_bound gives the first id not below this one, so equality is checked too. A second
  // release of the same texture fails here, which keeps it from being listed as free twice.
  auto found = std::lower_bound(m_InUse.begin(), m_InUse.end(), id);
  if (found == m_InUse.end() || *found != id) {
    ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", id);
    return;
  }
  m_InUse.erase(found);
  if (!m_EntryPool) m_EntryPool = NewWithLabel<MemoryPool>(kMemTexture, true, "mempoolalloc", 24, 32768, kMemTexture);
  FreeEntry* entry = static_cast<FreeEntry*>(m_EntryPool->AllocateBlock());
  *entry = FreeEntry{m_Newest, nullptr, id, m_FrameCounter};
  (m_Newest ? m_Newest->newer : m_Oldest) = entry;
  m_Newest = entry;
  ++m_FreeCount;
}

void TempRenderTexturePool::Update(int32_t maxAge) {
  // Counting before the scan gives a texture returned since the last pass age 1, so maxAge 0
  // destroys it.
  ++m_FrameCounter;
  for (FreeEntry* entry = m_Oldest; entry;) {
    FreeEntry* newer = entry->newer;
    // With maxAge 15, an entry returned at frame 10 stays at frame 25 (age 15) and goes at 26 (age
    // 16). A negative age is treated as too old.
    const int32_t age = int32_t(uint32_t(m_FrameCounter) - uint32_t(entry->frame));
    if (age > maxAge || age < 0) {
      const int32_t id = entry->instanceID;
      RemoveFreeEntry(entry);
      DestroyTexture(id);
    }
    entry = newer;
  }
}

void TempRenderTexturePool::ReleaseAll() {
  dynamic_array<int32_t> inUse(kMemTempAlloc);
  // Emptying the member first lets the loop walk a private list that pool calls made during
  // destruction cannot change.
  inUse.swap(m_InUse);
  for (int32_t id : inUse) DestroyTexture(id);
  while (m_Oldest) {
    const int32_t id = m_Oldest->instanceID;
    RemoveFreeEntry(m_Oldest);
    DestroyTexture(id);
  }
}

void TempRenderTexturePool::ClearFreeList() {
  while (m_Oldest) RemoveFreeEntry(m_Oldest);
}

void TempRenderTexturePool::ClearInUseSet() {
  m_InUse.clear();
  m_InUse.shrink_to_fit();
}

void CreateTemporaryRenderTexturePool() {
  // A second call keeps the existing pool and its textures.
  if (!s_Pool) s_Pool = NewWithLabel<TempRenderTexturePool>(kMemTexture);
}

void DestroyTemporaryRenderTexturePool() {
  DeleteWithLabel(s_Pool, kMemTexture);
  s_Pool = nullptr;
}

TempRenderTexturePool* GetTemporaryRenderTexturePool() { return s_Pool; }

void UpdateTemporaryRenderTexturePool(int32_t maxAge) {
  if (s_Pool) s_Pool->Update(maxAge);
}
