#pragma once
// A request for assets out of a loaded bundle: a range of entries of one of the bundle's two
// maps (its container, by path, or its name lookup, by short name) and the managed class the
// assets must be of, or the bundle's main asset. The assets and their preload lists are read
// on the loading thread like any other load; once the request is done its results are the
// range's assets that have a managed wrapper of the requested class, in range order.
//
// The range's entries are copied when the request is made, so that a request outlives changes
// to the bundle (and the bundle itself): the assets of an unloaded bundle simply no longer
// dereference.

#include <cstdint>

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/LoadSceneOperation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AssetBundleRequest : public LoadOperation {
 public:
  /// The assets of [first, last), an entry range of `bundle.m_Container` or
  /// `bundle.m_NameLookup`, of the managed class `klass` or derived from it. One reference,
  /// the creator's; queue it with the preload manager to have it performed.
  AssetBundleRequest(const AssetBundle& bundle, ScriptingClassPtr klass, AssetBundle::AssetMap::const_iterator first,
                     AssetBundle::AssetMap::const_iterator last);
  /// The bundle's main asset, whatever its class.
  explicit AssetBundleRequest(const AssetBundle& bundle);
  ~AssetBundleRequest() override;

  /// Empties `out`; nothing more before the request is done. The main asset (null included),
  /// else the range's assets (loaded on demand) that are live, have a wrapper and are of the
  /// requested class; only the first of them with `firstOnly`.
  void CollectLoadedAssets(dynamic_array<Object*>& out, bool firstOnly) const;
  /// The first result, or null.
  Object* GetLoadedAsset() const;
  void GetAllLoadedAssets(dynamic_array<Object*>& out) const;

  ScriptingClassPtr GetRequestedClass() const { return m_Class; }
  bool IsMainAssetRequest() const { return m_MainAsset; }

 private:
  void AddPreloads(const AssetBundle& bundle, const AssetInfo& info);

  /// The requested assets by instance id, in range order (the main asset alone for a
  /// main-asset request).
  dynamic_array<int32_t> m_Assets;
  ScriptingClassPtr m_Class = nullptr;
  bool m_MainAsset = false;
};
