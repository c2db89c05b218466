/*
 * Holds one atomic pointer for each optional subsystem; null means that it is not installed. The
 * release store pairs with the acquire load, so a thread that sees a new pointer also sees the
 * object as it was built before it was installed.
 */
#include "Runtime/Files/LoadingServices.h"

#include <atomic>

namespace {
// Installed on the main thread; read from the loading thread too.
std::atomic<ISubstanceSystem*> g_SubstanceSystem{nullptr};
std::atomic<IAsyncTextureUploads*> g_TextureUploads{nullptr};
std::atomic<IAudioSceneHooks*> g_AudioSceneHooks{nullptr};
std::atomic<IPreloadListExpansion*> g_PreloadListExpansion{nullptr};
std::atomic<IPlayerSceneHooks*> g_PlayerSceneHooks{nullptr};
}  // namespace

// Defined here, as each class's first virtual function that is neither pure nor inline, so that
// its vtable is placed in this one object file.
ISubstanceSystem::~ISubstanceSystem() = default;
IAsyncTextureUploads::~IAsyncTextureUploads() = default;
IAudioSceneHooks::~IAudioSceneHooks() = default;
IPreloadListExpansion::~IPreloadListExpansion() = default;
IPlayerSceneHooks::~IPlayerSceneHooks() = default;

// Replaces the pointer without deleting the earlier object, and null uninstalls. A reader may
// still hold the earlier pointer, so that object must outlive its use.
void SetSubstanceSystem(ISubstanceSystem* system) { g_SubstanceSystem.store(system, std::memory_order_release); }
ISubstanceSystem* GetSubstanceSystem() { return g_SubstanceSystem.load(std::memory_order_acquire); }
void SetAsyncTextureUploads(IAsyncTextureUploads* uploads) {
  g_TextureUploads.store(uploads, std::memory_order_release);
}
IAsyncTextureUploads* GetAsyncTextureUploads() { return g_TextureUploads.load(std::memory_order_acquire); }
void SetAudioSceneHooks(IAudioSceneHooks* hooks) { g_AudioSceneHooks.store(hooks, std::memory_order_release); }
IAudioSceneHooks* GetAudioSceneHooks() { return g_AudioSceneHooks.load(std::memory_order_acquire); }
void SetPreloadListExpansion(IPreloadListExpansion* expansion) {
  g_PreloadListExpansion.store(expansion, std::memory_order_release);
}
IPreloadListExpansion* GetPreloadListExpansion() { return g_PreloadListExpansion.load(std::memory_order_acquire); }
void SetPlayerSceneHooks(IPlayerSceneHooks* hooks) { g_PlayerSceneHooks.store(hooks, std::memory_order_release); }
IPlayerSceneHooks* GetPlayerSceneHooks() { return g_PlayerSceneHooks.load(std::memory_order_acquire); }
