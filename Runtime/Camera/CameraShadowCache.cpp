/*
 * Keeps one shadow record per light id from its first insertion until ReleaseAll, which returns
 * the maps that are set before clearing, so pointers from Find must not outlive it.
 */
#include "Runtime/Camera/CameraShadowCache.h"

CachedShadowData* CameraShadowCache::Find(int32_t lightInstanceID) {
  auto it = m_Entries.find(lightInstanceID);
  return it == m_Entries.end() ? nullptr : &it->second;
}

void CameraShadowCache::Insert(int32_t lightInstanceID, const CachedShadowData& data) {
  m_Entries.emplace(lightInstanceID, data);
}

void CameraShadowCache::ReleaseAll() {
  CameraServices& services = GetCameraServices();
  for (auto& [light, data] : m_Entries)
    if (data.shadowMap) services.ReleaseTemporaryRenderTexture(*data.shadowMap);
  m_Entries.clear();
}
