// The audio showcase: a listener, and a speaker whose source loops the player's packed warning
// beep (the folder's copy of "sharedassets0.resource", decoded on load) into the stored mixer
// group "Showcase Master". The speaker's script makes the mixer that group belongs to at run
// time, listens to the group's output and plays the source (it does not play on awake).
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixerGroup.h"
#include "tools/PlayerData/Scripts/MixerProbe.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

constexpr const char* kSoundContainer = "sharedassets0.resource";

/// The container's first sound (the beep) as a clip decoded on load; null with a message when
/// the folder has no readable container.
AudioClip* BeepClip(Scene& scene) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen((scene.GetFolder() + "/" + kSoundContainer).c_str(), "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
  }
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  if (bytes.empty() || FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container) != FMOD_OK || !container ||
      parts.empty()) {
    std::fprintf(stderr, "velto_make_player_data: the audio showcase needs the sound container %s in %s\n",
                 kSoundContainer, scene.GetFolder().c_str());
    return nullptr;
  }
  auto* clip = scene.AddAsset<AudioClip>(AudioClip::kClassID);
  clip->SetName("WarningBeep");
  clip->m_LoadType = 0;
  clip->m_CompressionFormat = 0;
  clip->m_Channels = parts[0]->channels;
  clip->m_Frequency = parts[0]->rate;
  clip->m_BitsPerSample = 16;
  clip->m_Length = float(parts[0]->frames) / float(parts[0]->rate);
  clip->m_SubsoundIndex = 0;
  clip->m_Resource.m_Source = kSoundContainer;
  clip->m_Resource.m_Size = bytes.size();
  return clip;
}

}  // namespace

bool BuildAudio(Scene& scene) {
  scene.AddOrthographicCamera(0, 2, 3, kShowcaseSky);
  AudioClip* beep = BeepClip(scene);
  if (!beep) return false;
  auto* group = scene.AddAsset<AudioMixerGroup>(AudioMixerGroup::kClassID);
  group->SetName(Battle::MixerProbe::kGroupName);
  scene.AddObject("Listener", {"AudioListener"}, Vector3f(0, 0, 0));
  GameObject* speaker = scene.AddObject("Speaker", {"AudioSource"}, Vector3f(0, 0, 0));
  auto* source = ComponentOf<AudioSource>(*speaker, AudioSource::kClassID);
  source->m_AudioClip = PPtr<AudioClip>(beep);
  source->m_Loop = true;
  source->SetPlayOnAwake(false);
  source->m_OutputAudioMixerGroup.SetInstanceID(group->GetInstanceID());
  return scene.AddScript(*speaker, ClassOf<Battle::MixerProbe>()) != nullptr;
}

}  // namespace showcase
