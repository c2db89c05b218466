/*
 * Keeps lights in a circular doubly linked list threaded through the lights themselves, so adding
 * and removing allocate nothing. A null next link means unlisted, and a lone light links to
 * itself. The first light's previous link is the tail, so appending needs no walk. Callers loop
 * from GetFirst through GetNext, on the single manager that GetLightManager makes on demand.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"

namespace {
LightManager* s_Manager = nullptr;
}

bool LightManager::IsListed(const Light& light) { return light.m_ListNext != nullptr; }

void LightManager::RemoveLight(Light& light) {
  if (!IsListed(light)) return;
  if (light.m_ListNext == &light) {
    m_First = nullptr;
  } else {
    light.m_ListPrev->m_ListNext = light.m_ListNext;
    light.m_ListNext->m_ListPrev = light.m_ListPrev;
    if (m_First == &light) m_First = light.m_ListNext;
  }
  // Nulling the links is what makes IsListed false, so a second removal does nothing.
  light.m_ListPrev = light.m_ListNext = nullptr;
  --m_Count;
}

void LightManager::AddLight(Light& light) {
  RemoveLight(light);
  if (!m_First) {
    m_First = &light;
    light.m_ListPrev = light.m_ListNext = &light;
  } else {
    Light* last = m_First->m_ListPrev;
    last->m_ListNext = &light;
    light.m_ListPrev = last;
    light.m_ListNext = m_First;
    m_First->m_ListPrev = &light;
  }
  ++m_Count;
}

Light* LightManager::GetNext(const Light& light) const {
  // The ring closes on the first light, so meeting it again ends the walk.
  return light.m_ListNext == m_First ? nullptr : light.m_ListNext;
}

void InitializeLightManager() {
  if (!s_Manager) s_Manager = NewWithLabel<LightManager>(kMemDefault);
}

// Unlinks every light first, so none keeps links to its neighbours after the manager is gone.
void CleanupLightManager() {
  if (!s_Manager) return;
  while (Light* light = s_Manager->GetFirst()) s_Manager->RemoveLight(*light);
  DeleteWithLabel(s_Manager, kMemDefault);
  s_Manager = nullptr;
}

LightManager& GetLightManager() {
  InitializeLightManager();
  return *s_Manager;
}

Light* FindBrightestDirectionalLight(bool onlyRelevant) {
  LightManager& manager = GetLightManager();
  Light* best = nullptr;
  float bestScore = -1.0f;
  for (Light* light = manager.GetFirst(); light; light = manager.GetNext(*light)) {
    const SharedLightData& data = light->GetSharedData();
    if (data.m_Type != kLightDirectional || data.m_RenderMode == kLightRenderNotImportant) continue;
    if (onlyRelevant && !IsLightRelevant(data, 0xFFFFFFFFu)) continue;
    const float score = data.GetLuminance() * (data.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
    if (score > bestScore) {
      bestScore = score;
      best = light;
    }
  }
  return best;
}
