// The audio manager an audio test runs on: made, put in its slot and started on the capture
// output, then taken out of the slot and destroyed.
#pragma once

#include <cstdint>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ObjectRegistry.h"

/// A started manager on the capture output at `sampleRate` (0: the capture driver's rate); the
/// caller checks `IsRunning()`.
inline AudioManager* StartCapturedAudioManager(int32_t sampleRate = 0) {
  SetCurrentThreadAsMainThread();
  FMOD_CAPTURE_DRIVER driver{};
  if (sampleRate > 0) driver.sampleRate = sampleRate;
  FMOD::SetCaptureDriver(driver);
  auto* manager = static_cast<AudioManager*>(
      CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  SetManagerInSlot(kAudioManagerSlot, manager);
  manager->ResetToDefaults();
  if (sampleRate > 0) manager->m_SampleRate = sampleRate;
  manager->ApplySettings();
  return manager;
}

inline void StopCapturedAudioManager(AudioManager* manager) {
  SetManagerInSlot(kAudioManagerSlot, nullptr);
  DestroyObject(manager);
}
