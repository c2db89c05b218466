#pragma once
// A group of an audio mixer as an object that sources name as their output
// ("OutputAudioMixerGroup"): the mixer it belongs to and the group's identifier there. Its
// serialized form beyond the name belongs to the mixer asset, which this build does not
// load, so the mixer's user ties the two together at run time. Class 273 of the class list;
// RegisterAudioClasses adds its implementation.

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Objects/NamedObject.h"

class AudioMixer;

class AudioMixerGroup : public NamedObject {
  VELTO_DECLARE_OBJECT_IDENTITY(AudioMixerGroup, NamedObject)

 public:
  AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode);
  ~AudioMixerGroup() override;

  /// Ties the group to a mixer's group (null unties it).
  void SetAudioMixer(AudioMixer* mixer, const AudioMixerGroupIdentifier& identifier);
  /// The group's mixer while that mixer is registered with the audio manager, else null (so a
  /// destroyed or unregistered mixer is never reached).
  AudioMixer* GetAudioMixer() const;
  const AudioMixerGroupIdentifier& GetGroupIdentifier() const { return m_Identifier; }

 private:
  AudioMixer* m_Mixer = nullptr;
  AudioMixerGroupIdentifier m_Identifier{};
};
