/*
 * Ties a group object to its mixer and looks that mixer up among the registered ones on every
 * request.
 */
#include "Runtime/Audio/mixer/AudioMixerGroup.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"

AudioMixerGroup::AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
AudioMixerGroup::~AudioMixerGroup() = default;

void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer, const AudioMixerGroupIdentifier& identifier) {
  m_Mixer = mixer;
  m_Identifier = identifier;
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const {
  AudioManager* manager = GetAudioManagerPtr();
  if (!m_Mixer || !manager) return nullptr;
  AudioMixer* found = nullptr;
  manager->GetMixers().ForEach([this, &found](AudioMixer& mixer) {
    // Only addresses are compared; m_Mixer is never dereferenced, as it may point at a mixer
    // already destroyed.
    if (&mixer == m_Mixer) found = &mixer;
  });
  return found;
}
