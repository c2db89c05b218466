/*
 * Turns entries of a bundle into instance ids to load, and after the load turns the wanted ids
 * back into objects. The constructors copy ids only, putting an asset's preloads ahead of the
 * asset in m_InstanceIDs, while m_Assets keeps just the ids that can become results.
 * CollectLoadedAssets looks those up afresh on each call, so no object pointer is held between
 * calls.
 */
#include "Runtime/AssetBundles/AssetBundleRequest.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

AssetBundleRequest::AssetBundleRequest(const AssetBundle& bundle, ScriptingClassPtr klass,
                                       AssetBundle::AssetMap::const_iterator first,
                                       AssetBundle::AssetMap::const_iterator last)
    : m_Assets(kMemBaseObject), m_Class(klass) {
  for (auto it = first; it != last; ++it) {
    m_Assets.push_back(it->second.asset.GetInstanceID());
    AddPreloads(bundle, it->second);
  }
}

AssetBundleRequest::AssetBundleRequest(const AssetBundle& bundle) : m_Assets(kMemBaseObject), m_MainAsset(true) {
  m_Assets.push_back(bundle.m_MainAsset.asset.GetInstanceID());
  AddPreloads(bundle, bundle.m_MainAsset);
}

AssetBundleRequest::~AssetBundleRequest() = default;

// With preloadIndex 4 and preloadSize 3, table entries 4, 5 and 6 are queued and then the asset
// itself. Zero ids are skipped; an id shared by two entries is queued twice.
void AssetBundleRequest::AddPreloads(const AssetBundle& bundle, const AssetInfo& info) {
  // The bundle keeps every range inside its preload table.
  for (int32_t i = 0; i < info.preloadSize; ++i)
    if (int32_t id = bundle.m_PreloadTable[size_t(info.preloadIndex + i)].GetInstanceID()) m_InstanceIDs.push_back(id);
  if (int32_t id = info.asset.GetInstanceID()) m_InstanceIDs.push_back(id);
}

void AssetBundleRequest::CollectLoadedAssets(dynamic_array<Object*>& out, bool firstOnly) const {
  out.clear();
  if (!IsDone()) return;
  if (m_MainAsset) {
    // The main-asset constructor pushes exactly one id, even a zero, so index 0 exists. The class
    // filter below is bypassed because m_Class stays null for such a request.
    out.push_back(LookupObjectByInstanceID(m_Assets[0]));
    return;
  }
  for (int32_t id : m_Assets) {
    Object* asset = LookupObjectByInstanceID(id);
    if (!asset) continue;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(asset);
    if (!wrapper || !ScriptingClass::IsSubclassOf(ScriptingObject::GetClass(wrapper), m_Class)) continue;
    out.push_back(asset);
    if (firstOnly) return;
  }
}

Object* AssetBundleRequest::GetLoadedAsset() const {
  dynamic_array<Object*> assets(kMemTempAlloc);
  CollectLoadedAssets(assets, true);
  return assets.empty() ? nullptr : assets[0];
}

void AssetBundleRequest::GetAllLoadedAssets(dynamic_array<Object*>& out) const { CollectLoadedAssets(out, false); }
