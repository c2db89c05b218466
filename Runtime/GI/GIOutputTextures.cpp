/*
 * Creates the engine textures that hold GI data and ties the kit's output textures to pixels
 * inside a shared atlas. The creation helpers return objects with zeroed pixels of their own that
 * are already uploaded. For a system output, AtlasedSystem asks its source for an address in the
 * atlas, wraps it in an updater and the updater in a texture, and the kit then writes straight to
 * that address. Each output texture a system holds stands for one use of the atlas record, so
 * creation, replacement and destruction must keep the count in step. After a solve,
 * CommitUpdatedOutputs turns the per-output flags into per-texture marks for the upload.
 */
#include "Runtime/GI/GIOutputTextures.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/ShaderValues/ColorSpace.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace {

constexpr uint32_t kGITextureHideFlags = 61;
constexpr const char kUpdaterLabel[] = "VeltoGPUTextureUpdater";
constexpr const char kUpdaterThisLabel[] = "VeltoGPUTextureUpdater this";
constexpr const char kTextureLabel[] = "VeltoGPUTexture";
constexpr const char kTextureThisLabel[] = "VeltoGPUTexture this";
/// The byte order the kit writes into the atlas textures: theirs (R, G, B, A).
constexpr int32_t kUpdaterFormat = kTexFormatRGBA32;

// The cast relies on the registry creating a T for T::kClassID. Defaults are set before the load
// step runs, and the caller still has to give the object its pixels.
template <class T>
T* CreateGIObject() {
  T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!object) return nullptr;
  object->ResetToDefaults();
  object->OnLoadComplete(0);
  object->SetHideFlags(kGITextureHideFlags);
  return object;
}

}  // namespace

Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t textureType, const char* name) {
  Texture2D* texture = CreateGIObject<Texture2D>();
  if (!texture) return nullptr;
  if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0)) {
    // The object already exists at this point, so it is destroyed rather than left behind without
    // pixels.
    DestroyObject(texture);
    return nullptr;
  }
  texture->SetName(name);
  // Types 2 and 3 get lightmap format 2 and colour space 0, all other types format 0 and colour
  // space 1.
  const bool lightmap = textureType == 2 || textureType == 3;
  texture->SetLightmapFormat(lightmap ? 2 : 0);
  texture->SetColorSpace(lightmap ? 0 : 1);
  // Unsharing comes before the clear, so the zeros go into this texture's own pixels, and the
  // upload comes last, so the device receives the cleared state.
  texture->UnshareTextureData();
  if (SharedTextureData* data = texture->GetSharedData()) std::memset(data->pixels.data(), 0, data->pixels.size());
  // Type 3 is a lightmap too but is not in this list, so it keeps the default filter.
  if (textureType == 0 || textureType == 1 || textureType == 2 || textureType == 7) texture->SetFilterMode(0);
  texture->UploadTexture(false);
  return texture;
}

Cubemap* CreateGICubemap(int32_t size, bool mips) {
  Cubemap* cube = CreateGIObject<Cubemap>();
  if (!cube) return nullptr;
  if (!cube->InitTexture(size, size, kTexFormatRGBA32, mips ? uint32_t(kTextureCreateMipMaps) : 0u, 6, -1, 0)) {
    DestroyObject(cube);
    return nullptr;
  }
  cube->SetFilterMode(2);
  cube->SetName("Velto GI cubemap");
  cube->SetLightmapFormat(2);
  cube->SetColorSpace(0);
  cube->UnshareTextureData();
  // Clears the whole pixel buffer at once, which takes in all six faces and, when asked for, their
  // mips.
  if (SharedTextureData* data = cube->GetSharedData()) std::memset(data->pixels.data(), 0, data->pixels.size());
  cube->UploadTexture(false);
  return cube;
}

// --- kit textures --------------------------------------------------------------------------------

void VeltoGPUTextureUpdater::Release() {
  // The memory came from the kit's allocator, so the destructor is run by hand and the block given
  // back with GeoFree; a plain delete would go to the wrong heap. Nothing may touch the object
  // after this.
  this->~VeltoGPUTextureUpdater();
  Geo::GeoFree(this, kUpdaterThisLabel);
}

void VeltoGPUTexture::Release() {
  // The texture owns its updater and releases it first, while its own memory still exists.
  if (m_Updater) m_Updater->Release();
  m_Updater = nullptr;
  this->~VeltoGPUTexture();
  Geo::GeoFree(this, kTextureThisLabel);
}

// Ownership of the updater passes over only on success. On null the caller still holds it and has
// to release it, as CreateOutputTexture does.
VeltoGPUTexture* CreateVeltoGPUTexture(VeltoGPUTextureUpdater* updater) {
  if (!updater) return nullptr;
  return Geo::GeoNew<VeltoGPUTexture>(kTextureLabel, updater);
}

Enlighten::IGpuTexture* VeltoGPUTextureAllocator::CreateDynamicCubemap(int32_t /*size*/) {
  // The kit never gets a cubemap from the engine, so none is made (each request used to
  // leave one behind).
  return nullptr;
}

// --- atlased systems -----------------------------------------------------------------------------

AtlasedSystem::AtlasedSystem(const Enlighten::SystemProperties& properties, IAtlasOutputSource* source)
    : Enlighten::CpuSystem(properties), m_Source(source) {
  for (auto& flag : m_OutputUpdated) flag.store(false);
}

AtlasedSystem::~AtlasedSystem() {
  for (int32_t index = 0; index < Enlighten::kOutputCount; ++index) {
    // Gives back one use for each texture still held, the counterpart of the acquire in
    // CreateOutputTexture. The record itself is not freed here.
    if (m_AtlasRecord && m_OutputTextures[index]) m_AtlasRecord->useCount.fetch_sub(1);
    m_OutputUpdated[index].store(false);
    if (m_OutputTextures[index]) m_OutputTextures[index]->Release();
    m_OutputTextures[index] = nullptr;
  }
}

void AtlasedSystem::Release() {
  this->~AtlasedSystem();
  Geo::GeoFree(this, kAtlasedSystemLabel);
}

Enlighten::IGpuTexture* AtlasedSystem::CreateOutputTexture(int32_t index, int32_t kind) {
  if (index < 0 || index >= Enlighten::kOutputCount || !m_Source) return nullptr;
  int32_t width = 0, height = 0;
  Enlighten::GetTextureSize(m_Properties.core, 0, width, height);
  const Hash128 id = ToHash128(GetId());
  const int32_t rowPitch = m_Source->GetAtlasRowBytes(id);
  AtlasRecord* record = nullptr;
  // Counts one use of the atlas. From here on, each path either keeps that use with a stored
  // texture or subtracts it again.
  void* destination = m_Source->AcquireAtlasOutput(id, record, index);
  if (record) m_AtlasRecord = record;
  if (!destination) return nullptr;
  // The updater only borrows the destination pointer, so the atlas pixels have to outlive it.
  auto* updater = Geo::GeoNew<VeltoGPUTextureUpdater>(kUpdaterLabel, kind, rowPitch, destination, width, height,
                                                      int32_t(GetActiveColorSpace()), kUpdaterFormat, index);
  VeltoGPUTexture* texture = CreateVeltoGPUTexture(updater);
  if (!texture) {
    // A failed updater allocation ends up here too, because the texture is then refused for want
    // of an updater.
    if (updater) updater->Release();
    if (m_AtlasRecord) m_AtlasRecord->useCount.fetch_sub(1);
    return nullptr;
  }
  if (m_OutputTextures[index]) {
    // A second request for the same output replaces the first, which stops counting.
    if (m_AtlasRecord) m_AtlasRecord->useCount.fetch_sub(1);
    m_OutputTextures[index]->Release();
  }
  m_OutputTextures[index] = texture;
  return texture;
}

void AtlasedSystem::CommitUpdatedOutputs() {
  for (int32_t index = 0; index < Enlighten::kOutputCount; ++index) {
    if (!m_OutputUpdated[index].load()) continue;
    if (m_OutputTextures[index])
      if (Enlighten::IGpuTextureUpdater* updater = m_OutputTextures[index]->GetUpdater()) updater->EndUpdate();
    m_OutputUpdated[index].store(false);
    // Output 1 marks texture slot 1 and every other output marks slot 0, so several outputs
    // finished in one solve can share a single mark.
    if (m_AtlasRecord) m_AtlasRecord->updated[index == 1 ? 1 : 0].store(1);
  }
}
