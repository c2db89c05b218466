/*
 * Carries out the engine's player services by forwarding each call to the build's own managers and
 * global functions. File names arrive relative to the data folder and get its path from InData on
 * the way. Creating the persistent manager also installs the scene, asset bundle and player hooks,
 * and destroying it takes them out again, so the two calls belong together as a pair. Where a
 * member shares its name with a global function, the leading :: is what reaches the global one
 * instead of the member itself.
 */
#include "Classes/HostPlayerServices.h"

#include <cstring>

#include "Platform/Foundation/PlayerPrefs.h"
#include "Runtime/Networking/HardwareInfoReporter.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/AssetBundles/AssetBundleManager.h"
#include "Runtime/AssetBundles/PersistentManagerBundleServices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/GlobalManagers.h"
#include "Runtime/Files/LoadSceneOperation.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Files/PreloadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/PlayerSceneHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

void HostPlayerServices::CreatePersistentManager() {
  ::CreatePersistentManager();
  InstallSceneLoadingHooks();
  // Needs the manager made above, as its pointer is handed over here.
  InstallAssetBundlePersistence(GetPersistentManager());  // bundles load through the same files
  InstallAssetBundlePreloadExpansion();
  InstallPlayerSceneHooks();
}

// The hooks go and the bundle code is given null while the manager still exists; the pointer
// handed over at creation would dangle after the last call.
void HostPlayerServices::DestroyPersistentManager() {
  SetSceneLoadingHooks(nullptr);
  UninstallPlayerSceneHooks();
  UninstallAssetBundlePreloadExpansion();
  InstallAssetBundlePersistence(nullptr);
  ::DestroyPersistentManager();
}

void HostPlayerServices::SetPathRemap(const std::string& from, const std::string& to) {
  // Without a persistent manager the remap is dropped silently, so it has to come after the
  // creation.
  if (PersistentManager* files = GetPersistentManager()) files->SetPathRemap(from, to);
}

std::string HostPlayerServices::LoadGlobalManagersNoGraphics(const std::string& path) {
  // The temporary path lives until the end of the statement, and the result is copied into the
  // returned string before its own temporary goes.
  return ::LoadGlobalManagersNoGraphics(InData(path).c_str()).c_str();
}

std::string HostPlayerServices::LoadGlobalManagersGraphics(const std::string& path, const std::string& assetsPath,
                                                           uint32_t slotMask) {
  return ::LoadGlobalManagersGraphics(InData(path).c_str(), InData(assetsPath).c_str(), int32_t(slotMask)).c_str();
}

void HostPlayerServices::CreateInitialScene() { GetRuntimeSceneManager().CreateInitialScene(); }

void HostPlayerServices::ClearDontDestroyOnLoad() { GetRuntimeSceneManager().ClearDontDestroyObjects(); }

void HostPlayerServices::LoadSceneSync(const std::string& scenePath, const std::string& levelFile,
                                       const std::string& sharedAssetsFile, int32_t buildIndex, int32_t mode) {
  // A scene load starts with the on-screen keyboard hidden.
  EngineKeyboardHide();
  // Only the two file names get the data folder, "level0" becoming "<data folder>/level0"; the
  // scene path is passed on as given.
  GetRuntimeSceneManager().LoadSceneSync(CoreString(scenePath.c_str()), CoreString(InData(levelFile).c_str()),
                                         CoreString(InData(sharedAssetsFile).c_str()), Hash128(), buildIndex, mode);
}

std::string HostPlayerServices::CheckRequiredGraphicsApiVersion() {
  GfxDevice* device = GetMainGfxDevice();
  if (!device) return {};
  return ::CheckRequiredGraphicsApiVersion(GetGpuCapabilities(), device->GetRenderer()).c_str();
}

void HostPlayerServices::StopPreloadThread() { StopPreloadManager(); }

void HostPlayerServices::DestroyPreloadManager() { ::DestroyPreloadManager(); }

void HostPlayerServices::UpdatePreloadManager() {
  // Looks the manager up without creating one, so a frame with no preload manager does nothing
  // here.
  if (PreloadManager* preload = GetPreloadManagerIfExists()) preload->UpdateFromMainThread();
}

void HostPlayerServices::SendMessageToAllActiveGameObjects(const char* message, const bool* argument) {
  // The player's application-wide messages: quit, pause and focus.
  const MessageIdentifier* identifier = nullptr;
  // The name is matched by its text to one of three known identifiers; a message with another name
  // is dropped without a word.
  for (const MessageIdentifier* known : {&kOnApplicationQuit, &kOnApplicationPause, &kOnApplicationFocus})
    if (std::strcmp(known->messageName, message) == 0) identifier = known;
  if (!identifier) return;
  // A null argument means a message without a value, which is not the same as one carrying false.
  MessageData data = argument ? MessageData::FromBool(*argument) : MessageData();
  ::SendMessageToAllActiveGameObjects(*identifier, data);
}

void HostPlayerServices::SendFirstHardwareReport() { GetHardwareInfoReporter().SendFirstReport(); }
void HostPlayerServices::ShutdownHardwareReporter() { GetHardwareInfoReporter().Shutdown(); }

void HostPlayerServices::SavePlayerPrefs() {
  // Counts the requests to save, whatever becomes of the write.
  ++m_PreferenceSaves;
  PlayerPrefs::Save();
}

void HostPlayerServices::ShutdownTouchInput() { ::ShutdownTouchInput(); }

void HostPlayerServices::ShutdownScriptingRuntime() { ::ShutdownScriptingRuntime(); }

void HostPlayerServices::SetAudioSecondaryPause(bool paused) { SetAudioPlayerPause(paused); }
void HostPlayerServices::StopAllAudioSources() { ::StopAllAudioSources(); }
