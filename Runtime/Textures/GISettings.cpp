/*
 * Finds the lightmap settings manager by its slot and has the installed accessor fetch the record
 * from it on each call.
 */
#include "Runtime/Textures/GISettings.h"

#include "Runtime/Objects/GameManager.h"

namespace {
LightmapSettingsRecordAccessor s_Accessor = nullptr;
}  // namespace

void SetLightmapSettingsRecordAccessor(LightmapSettingsRecordAccessor accessor) { s_Accessor = accessor; }

GISettings* GetLightmapSettingsRecord() {
  GameManager* manager = FindManagerBySlot(kLightmapSettingsSlot);
  return manager && s_Accessor ? s_Accessor(*manager) : nullptr;
}
