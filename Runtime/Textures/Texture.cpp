/*
 * Keeps a texture's device id and sampling state in step with the graphics device. The constructor
 * takes an id and OnBeforeDestroy gives it back; in between, the setters store a changed value and
 * call the virtual PushSamplingSettings, which applies the settings as a whole. Shared by all
 * textures are the id map, which exists between InitializeClass and CleanupClass, the quality
 * level, and the listeners told after a reload. Quality changes and ReloadAllTextures use the same
 * reload loop.
 */
#include "Runtime/Textures/Texture.h"

#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

using TextureMap =
    std::map<uint32_t, Texture*, std::less<uint32_t>, StlAllocator<std::pair<const uint32_t, Texture*>, kMemTexture>>;
TextureMap* s_TextureIdMap = nullptr;
int32_t s_GlobalTextureQuality = 0;
TextureReloadListeners s_ReloadListeners;

void NotifyReloadListeners(bool unload, bool upload) {
  if (s_ReloadListeners.rebuildProceduralTextures) s_ReloadListeners.rebuildProceduralTextures(unload, upload);
  if (s_ReloadListeners.refreshSpriteTextureCoordinates) s_ReloadListeners.refreshSpriteTextureCoordinates();
}

// Unloads and/or uploads every live texture but procedural ones, each fetched again by its
// instance id (a reload may destroy others), then tells the listeners.
void ReloadTextures(bool unload, bool upload) {
  dynamic_array<int32_t> ids(kMemTempAlloc);
  FindObjectIDsOfClass(kTextureClassID, ids, true);
  for (int32_t id : ids) {
    Object* object = LookupObjectByInstanceID(id);
    if (!object || object->IsDerivedFromClassID(kProceduralTextureClassID)) continue;
    Texture* texture = static_cast<Texture*>(object);
    if (unload) texture->UnloadFromDevice(false);
    if (upload) texture->UploadToDevice();
  }
  NotifyReloadListeners(unload, upload);
}

}  // namespace

Texture::Texture(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  m_TextureId = AllocateDeviceTextureId();
}

// The device id is not released here but in OnBeforeDestroy, which must therefore run first.
Texture::~Texture() = default;

TextureID Texture::AllocateDeviceTextureId() {
  if (GfxDevice* device = GetRenderThreadGfxDeviceOrMain()) return device->AllocateTextureId();
  return AllocateProcessTextureId();
}

void Texture::ReleaseDeviceTextureId(TextureID id) {
  if (!id.IsValid()) return;
  if (GfxDevice* device = GetRenderThreadGfxDeviceOrMain()) device->ReleaseTextureId(id);
}

void Texture::OnBeforeDestroy() {
  // The map entry goes before the id is released, so a reused id cannot lead to this dying
  // texture. Zeroing the member afterwards makes a repeated release do nothing.
  TextureIdMapErase(m_TextureId);
  ReleaseDeviceTextureId(m_TextureId);
  m_TextureId = TextureID();
  Super::OnBeforeDestroy();
}

void Texture::CheckConsistency() {
  Super::CheckConsistency();
  m_TextureSettings.CheckConsistency();
}

void Texture::ResetToDefaults() {
  Super::ResetToDefaults();
  m_UsageMode = 0;
  m_ColorSpace = 0;
}

void Texture::PushSamplingSettings() {
  // Content marked sRGB (1) is passed on as 0 unless rendering is linear, so a change of the
  // active colour space reaches the device only with another push.
  const int32_t colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
  m_TextureSettings.Apply(uint32_t(GetTextureId().m_ID), GetDimension(), HasMipMap(), colorSpace,
                          GetShadowSamplingMode());
}

void Texture::UpdateTexelSize() {
  const int32_t width = GetDeviceWidth(), height = GetDeviceHeight();
  // A texture 512 wide gives 1 / 512 = 0.001953125; a width of 0 gives 1.0 instead of a division
  // by zero.
  m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
  m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
}

// Each setter stores and pushes only a value that differs.
void Texture::SetFilterMode(int32_t mode) {
  if (m_TextureSettings.filterMode == mode) return;
  m_TextureSettings.filterMode = mode;
  PushSamplingSettings();
}

void Texture::SetAnisoLevel(int32_t level) {
  if (m_TextureSettings.aniso == level) return;
  m_TextureSettings.aniso = level;
  PushSamplingSettings();
}

void Texture::SetWrapMode(int32_t mode) {
  if (m_TextureSettings.wrapMode == mode) return;
  m_TextureSettings.wrapMode = mode;
  PushSamplingSettings();
}

void Texture::SetLightmapFormat(int32_t value) {
  if (m_UsageMode == value) return;
  m_UsageMode = value;
  PushSamplingSettings();
}

void Texture::SetColorSpace(int32_t value) {
  if (m_ColorSpace == value) return;
  m_ColorSpace = value;
  PushSamplingSettings();
}

void Texture::SetGlobalTextureQuality(int32_t level, bool reloadTextures) {
  // An equal level returns before the reload even if reloadTextures is true, so after a change
  // stored without a reload, ReloadAllTextures is the way to refresh loaded textures. A new level
  // is stored first so that the uploads see it.
  if (level == s_GlobalTextureQuality) return;
  s_GlobalTextureQuality = level;
  if (reloadTextures) ReloadTextures(true, true);
}

int32_t Texture::GetGlobalTextureQuality() { return s_GlobalTextureQuality; }

void Texture::ReloadAllTextures(bool unload, bool upload) { ReloadTextures(unload, upload); }

void Texture::SetAnisotropicFilteringMode(int32_t mode, bool force) {
  // The leading :: picks the global function; without it this method would call itself. On a false
  // result no texture pushes its settings.
  if (!::SetAnisotropicFilteringMode(mode, force)) return;
  dynamic_array<Object*> textures(kMemTempAlloc);
  FindObjectsOfClass(kTextureClassID, textures, false);
  for (Object* object : textures) static_cast<Texture*>(object)->PushSamplingSettings();
}

void Texture::SetGlobalAnisoLimits(int32_t minimum, int32_t maximum) { ::SetGlobalAnisoLimits(minimum, maximum); }

void Texture::GetGlobalAnisoLimits(int32_t& minimum, int32_t& maximum) { ::GetGlobalAnisoLimits(minimum, maximum); }

void Texture::TextureIdMapInsert(TextureID id, Texture* texture) {
  // emplace keeps an existing entry: after inserting texture A and then B under id 7, a lookup
  // still gives A. Without a map the call does nothing.
  if (s_TextureIdMap) s_TextureIdMap->emplace(uint32_t(id.m_ID), texture);
}

void Texture::TextureIdMapErase(TextureID id) {
  if (s_TextureIdMap) s_TextureIdMap->erase(uint32_t(id.m_ID));
}

Texture* Texture::FindTextureByID(TextureID id) {
  if (!s_TextureIdMap) return nullptr;
  const auto found = s_TextureIdMap->find(uint32_t(id.m_ID));
  return found == s_TextureIdMap->end() ? nullptr : found->second;
}

size_t Texture::TextureIdMapSize() { return s_TextureIdMap ? s_TextureIdMap->size() : 0; }

void Texture::InitializeClass() {
  if (!s_TextureIdMap) s_TextureIdMap = NewWithLabel<TextureMap>(kMemTexture);
}

void Texture::CleanupClass() {
  DeleteWithLabel(s_TextureIdMap, kMemTexture);
  // The other map functions test for null, so a texture destroyed after cleanup can still call
  // TextureIdMapErase.
  s_TextureIdMap = nullptr;
}

// Replaces both callbacks at once; one left null is skipped when a reload notifies.
void SetTextureReloadListeners(const TextureReloadListeners& listeners) { s_ReloadListeners = listeners; }
TextureReloadListeners GetTextureReloadListeners() { return s_ReloadListeners; }

VELTO_IMPLEMENT_TRANSFER_SLOTS(Texture)
