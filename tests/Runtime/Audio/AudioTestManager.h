// The audio manager an audio test runs on: made, put in its slot and started on the capture
// output, then taken out of the slot and destroyed; and a clip over a sound file of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ClassRegistry.h"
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

/// A mono clip of `pcm` at `rate`, its sound container written as `fileName` into `folder` (the
/// data folder, which clip resources resolve inside); null when the file cannot be written. The
/// caller destroys the clip.
inline AudioClip* MakeContainerClip(const std::string& folder, const char* fileName, const std::vector<int16_t>& pcm,
                                    uint32_t rate) {
  std::vector<FMOD::ContainerEntry> entries(1);
  entries[0].rate = rate;
  entries[0].pcm = pcm;
  const std::vector<uint8_t> container = FMOD::WriteSoundContainer(entries);
  FILE* file = std::fopen((folder + fileName).c_str(), "wb");
  if (!file) return nullptr;
  const bool written = std::fwrite(container.data(), 1, container.size(), file) == container.size();
  if (std::fclose(file) != 0 || !written) return nullptr;
  auto* clip =
      static_cast<AudioClip*>(CreateObjectFromClassID(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  clip->m_Channels = 1;
  clip->m_Frequency = int32_t(rate);
  clip->m_Length = float(pcm.size()) / float(rate);
  clip->m_Resource.m_Source = fileName;
  clip->m_Resource.m_Size = container.size();
  clip->OnLoadComplete(kLoadCompleteAfterCreation);
  return clip;
}

/// A 16-bit WAV file of `pcm` (interleaved when `channels` > 1) at 48 kHz.
inline std::vector<uint8_t> Wav(const std::vector<int16_t>& pcm, uint32_t channels) {
  std::vector<uint8_t> b;
  auto put = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
  auto put32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&b](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto data = static_cast<uint32_t>(pcm.size() * 2);
  put("RIFF");
  put32(36 + data);
  put("WAVE");
  put("fmt ");
  put32(16);
  put16(1);
  put16(static_cast<uint16_t>(channels));
  put32(48000);
  put32(48000 * 2 * channels);
  put16(static_cast<uint16_t>(2 * channels));
  put16(16);
  put("data");
  put32(data);
  for (int16_t v : pcm) put16(static_cast<uint16_t>(v));
  return b;
}

/// The first frames of the clip on the manager's stereo capture output, from a channel made
/// paused, panned 2D and then started; empty when no channel was made.
inline std::vector<float> PlayCaptured(AudioManager& manager, AudioClip& clip, unsigned int frames) {
  SoundChannel channel = clip.CreateChannel(true);
  EXPECT_TRUE(channel.IsValid());
  if (!channel.IsValid()) return {};
  channel->GetFMODChannel()->set3DPanLevel(0.0f);
  channel->m_Paused = false;
  channel->UpdatePauseState();
  std::vector<float> out;
  manager.GetFMODSystem()->stepCapture(frames, &out);
  return out;
}
