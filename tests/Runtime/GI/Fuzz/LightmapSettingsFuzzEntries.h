#pragma once
// The reader entry for fuzzing the lightmap settings read: the first byte picks the stored
// serialized version (older versions run the upgrade path), the rest is read as the stored
// fields (scene mapping, probes reference, lightmaps, mode, GI record, CPU usage) through the
// name-matching safe read; then the mapping is walked the way the GI glue walks it. The object
// model with the class must be up. True when the read returned without harm.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

inline bool FuzzLightmapSettingsRead(const uint8_t* data, size_t size) {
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
  mapping.SetSingleScene(1);
  if (mapping.FindSceneRange(1) >= 0) mapping.RemoveScene(mapping.FindSceneRange(1));
  DestroyObject(settings);
  return true;
}
