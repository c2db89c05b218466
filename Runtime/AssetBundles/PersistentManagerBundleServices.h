#pragma once
// The persistent manager's side of what asset bundles ask of it (AssetBundleServices.h).

class PersistentManager;

/// Installs bundle services over the manager; null removes them.
void InstallAssetBundlePersistence(PersistentManager* manager);
