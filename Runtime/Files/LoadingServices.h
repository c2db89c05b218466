#pragma once
// What loading asks of neighbouring subsystems that sit above the files library or are not
// part of this build yet: the procedural-material system, the asynchronous texture uploads, the
// audio module, the asset-bundle manager and the player. Each is an interface that its
// subsystem installs; without one, loading skips that step.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"

class Object;

/// The procedural-material system.
class ISubstanceSystem {
 public:
  virtual ~ISubstanceSystem();
  /// True while any procedural-material queue still holds work.
  virtual bool IsBusy() = 0;
  /// Advances procedural-material work on the main thread.
  virtual void Update(bool stopping) = 0;
  /// Called by every load operation when its loading-thread work starts.
  virtual void IncrementLoadsInProgress() = 0;
};
void SetSubstanceSystem(ISubstanceSystem* system);
ISubstanceSystem* GetSubstanceSystem();

/// A texture's pixel upload that started while it loaded.
struct AsyncTextureUpload {
  /// The upload record; its 32-bit sequence value changes when the upload finishes.
  const void* record = nullptr;
  /// The sequence value when the upload was queued; 0 in its low 32 bits means no upload.
  uint64_t sequence = 0;
};

/// The asynchronous texture-upload manager.
class IAsyncTextureUploads {
 public:
  virtual ~IAsyncTextureUploads();
  /// Advances the pending uploads (called at every preload-manager step).
  virtual void Update() = 0;
  /// The upload a Texture2D (or derived) object started while loading.
  virtual AsyncTextureUpload QueryUpload(Object& texture) = 0;
  /// The record's current 32-bit sequence value.
  virtual uint32_t GetCurrentSequence(const void* record) = 0;
};
void SetAsyncTextureUploads(IAsyncTextureUploads* uploads);
IAsyncTextureUploads* GetAsyncTextureUploads();

/// The audio module's scene-change hook.
class IAudioSceneHooks {
 public:
  virtual ~IAudioSceneHooks();
  /// The scenes are being replaced by a single-mode load (before they are unloaded).
  virtual void OnScenesReplaced() = 0;
};
void SetAudioSceneHooks(IAudioSceneHooks* hooks);
IAudioSceneHooks* GetAudioSceneHooks();

/// The asset-bundle manager's expansion of a scene's preload list.
class IPreloadListExpansion {
 public:
  virtual ~IPreloadListExpansion();
  /// Adds to `ids` what the bundles of the dependency names preload and puts the list in load
  /// order (scripts first, then file by file in path-id order). Called on the loading thread.
  virtual void ExpandPreloadList(const std::vector<CoreString>& dependencyNames, dynamic_array<int32_t>& ids) = 0;
};
void SetPreloadListExpansion(IPreloadListExpansion* expansion);
IPreloadListExpansion* GetPreloadListExpansion();

/// What the player does when a single or first-scene load activates.
class IPlayerSceneHooks {
 public:
  virtual ~IPlayerSceneHooks();
  /// Prepares the engine for the newly woken scene objects (before the level-loaded message).
  virtual void ResetAfterSceneLoad() = 0;
  /// Makes the next frame the first frame of the time base (the last step of the activation).
  virtual void RestartTimeAfterLoad() = 0;
};
void SetPlayerSceneHooks(IPlayerSceneHooks* hooks);
IPlayerSceneHooks* GetPlayerSceneHooks();
