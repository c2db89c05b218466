#pragma once
// The reader entry for fuzzing the lightmap settings read: the first byte picks the stored
// serialized version (older versions run the upgrade path), the rest is read as the stored
// fields (scene mapping, probes reference, lightmaps, mode, GI record, CPU usage) through the
// name-matching safe read; then the mapping is walked the way the GI glue walks it. The object
// model with the class must be up. True when the read returned without harm.
//
// Given a GI data folder, the read settings then go on through the GI frame update: installed
// as the scene's settings with real-time lightmaps on and each system's hashes taken from the
// folder's systems in turn (so that the stored atlas sizes and offsets reach the atlas output
// and its bounds), the GI module is made, loads the scene's data, runs two frames with their
// solves and uploads, and is taken down. The caller has the file system up and no GI module.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GI/EnlightenModule.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/HLRTManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

/// A GI data folder and the hashes of the systems it holds.
struct LightmapSettingsFuzzGIData {
  std::string folder;
  std::vector<Hash128> systems;
};

inline void RunLightmapSettingsThroughFrameUpdate(LightmapSettings& settings, const LightmapSettingsFuzzGIData& gi) {
  EnlightenSceneMapping& mapping = settings.GetSceneMapping();
  // Larger atlases only cost memory (an RGBA texture of the side squared, twice), no new path.
  constexpr int32_t kLargestAtlas = 1024;
  for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    if (atlas.atlasSize > kLargestAtlas) return;
  if (gi.systems.empty()) return;
  for (size_t i = 0; i < mapping.m_Systems.size(); ++i) {
    mapping.m_Systems[i].inputSystemHash = gi.systems[i % gi.systems.size()];
    mapping.m_Systems[i].radiositySystemHash = mapping.m_Systems[i].inputSystemHash;
  }
  mapping.RebuildRendererLookup();
  settings.m_GISettings.m_EnableRealtimeLightmaps = true;
  SetManagerInSlot(kLightmapSettingsSlot, &settings);
  SetProcessorCountOverride(2);
  CreateEnlightenRuntimeManager();
  if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager()) {
    manager->UpdateSceneGIData(gi.folder.c_str());
    for (int frame = 0; frame < 2; ++frame) {
      manager->Update();
      if (HLRTManager* worker = manager->GetUpdateManager()) worker->WaitForWorker();
    }
    manager->UploadUpdatedAtlasTextures();
  }
  DestroyEnlightenRuntimeManager();
  SetProcessorCountOverride(0);
  SetManagerInSlot(kLightmapSettingsSlot, nullptr);
}

inline bool FuzzLightmapSettingsRead(const uint8_t* data, size_t size, const LightmapSettingsFuzzGIData* gi = nullptr) {
  if (size == 0) return true;
  auto* settings = static_cast<LightmapSettings*>(
      CreateObjectFromClassID(kLightmapSettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!settings) return false;
  settings->ResetToDefaults();
  TypeTree tree = TransferTest::BuildTree(*settings);
  tree.NodeAt(tree.Root()).m_Version = int16_t(data[0] % 8);
  const std::vector<uint8_t> bytes(data + 1, data + size);
  TransferTest::SafeRead(*settings, tree, bytes);
  settings->CheckConsistency();
  settings->RebuildLightmapTextureIDs();
  // What the GI glue and a scene unload do with a loaded mapping.
  EnlightenSceneMapping& mapping = settings->GetSceneMapping();
  for (const EnlightenRendererInformation& r : mapping.m_Renderers) {
    mapping.GetInputSystemHashForRenderer(r.renderer.GetInstanceID());
    float rect[4];
    mapping.GetTerrainChunkUVRect(rect, r.renderer.GetInstanceID(), Hash128());
    mapping.GetDynamicLightmapST(nullptr, r);
  }
  for (int32_t s = 0; s < int32_t(mapping.m_Systems.size()); ++s) {
    mapping.GetAtlasInformation(&mapping.m_Systems[size_t(s)]);
    mapping.GetSystemRenderers(s);
  }
  if (gi) RunLightmapSettingsThroughFrameUpdate(*settings, *gi);
  mapping.SetSingleScene(1);
  if (mapping.FindSceneRange(1) >= 0) mapping.RemoveScene(mapping.FindSceneRange(1));
  DestroyObject(settings);
  return true;
}
