#pragma once
// What loading asks of neighbouring subsystems that are not part of this build yet: the
// procedural-material system, the asynchronous texture uploads and the audio module. Each is
// an interface that its subsystem installs; without one, loading skips that step.

#include <cstdint>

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
