/*
 * Publishes two service pointers through atomics, so one thread may install or clear a service
 * while others read it. Neither pointer is owned: a store leaves the previous object undeleted,
 * and getters return null until something is installed.
 */
#include "Runtime/AssetBundles/AssetBundleServices.h"

#include <atomic>

namespace {
std::atomic<IAssetBundlePersistence*> g_Persistence{nullptr};
std::atomic<IBuildTypeHashes*> g_BuildTypeHashes{nullptr};
}  // namespace

IAssetBundlePersistence::~IAssetBundlePersistence() = default;
IBuildTypeHashes::~IBuildTypeHashes() = default;

void SetAssetBundlePersistence(IAssetBundlePersistence* persistence) { g_Persistence.store(persistence); }
IAssetBundlePersistence* GetAssetBundlePersistence() { return g_Persistence.load(); }
void SetBuildTypeHashes(IBuildTypeHashes* hashes) { g_BuildTypeHashes.store(hashes); }
IBuildTypeHashes* GetBuildTypeHashes() { return g_BuildTypeHashes.load(); }
