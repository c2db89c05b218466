// Sections: life cycle; routing; play and stop; pause; properties; 3D update and attenuation.

#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCurves.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCall.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfers.h"

namespace {
constexpr const char* kSourcePath = "Runtime/Audio/AudioSource";

void HandleDidAddComponent(Object* receiver, int32_t, MessageData&) {
  static_cast<AudioSource*>(receiver)->AttachFilterDSPs();
}

bool AudioRunning() {
  const AudioManager* manager = GetAudioManagerPtr();
  return manager && manager->IsRunning();
}
bool AudioDisabled() {
  const AudioManager* manager = GetAudioManagerPtr();
  return !manager || manager->IsAudioDisabled();
}

void SetSingleKey(AnimationCurve& curve, float value) {
  curve.GetKeys().clear();
  curve.AddKey(AnimationCurve::Keyframe(0.0f, value));
}

}  // namespace

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  SetSingleKey(m_PanLevelCustomCurve, 1.0f);
  SetSingleKey(m_SpreadCustomCurve, 0.0f);
  SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource() {
  // Done already when the source was destroyed (OnBeforeDestroy); here for one deleted at once.
  LetGoOfChannels();
}

void AudioSource::OnBeforeDestroy() {
  // On the main thread, before the batch-delete thread may run the destructor and free the
  // source: the channels and the manager's lists are the main thread's, and a channel the kit
  // ends from now on (its next update, its teardown) must not reach the source.
  LetGoOfChannels();
  Super::OnBeforeDestroy();
}

void AudioSource::LetGoOfChannels() {
  m_ScheduledNode.Unlink();
  m_LiveNode.Unlink();
  // Channels that outlive the source no longer report to it.
  auto forget = [this](const SoundChannel& channel) {
    if (SoundChannelInstance* instance = channel.Get(); instance && instance->m_Owner == this) {
      instance->m_OnEnded = nullptr;
      instance->m_Owner = nullptr;
    }
  };
  forget(m_Channel);
  for (const SoundChannel& channel : m_OneShots) forget(channel);
  m_Channel = SoundChannel();
  m_OneShots.clear();
  ReleaseSpatializer();
}

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(4);
  if constexpr (TransferFunction::IsSafeRead()) {
    if (!transfer.VersionIsCurrent()) m_NeedsLegacyUpgrade = true;
    if (transfer.VersionEquals(1)) {
      // The first form: a clip, its volumes and a rolloff factor, rebuilt as a custom curve.
      float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
      transfer.Transfer(m_AudioClip, "m_audioClip");
      transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
      transfer.Transfer(m_Volume, "m_Volume");
      transfer.Transfer(m_Pitch, "m_Pitch");
      transfer.Transfer(minVolume, "m_MinVolume");
      transfer.Transfer(maxVolume, "m_MaxVolume");
      transfer.Transfer(rolloffFactor, "m_RolloffFactor");
      transfer.Transfer(m_Loop, "Loop");
      BuildLegacyRolloffCurve(rolloffFactor, minVolume, maxVolume);
      m_RolloffMode = kRolloffCustom;
      return;
    }
  }
  transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
  transfer.Transfer(m_AudioClip, "m_audioClip");
  transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", TransferMetaFlags{0x800});
  transfer.Align();
  transfer.Transfer(m_Volume, "m_Volume");
  transfer.Transfer(m_Pitch, "m_Pitch");
  transfer.Transfer(m_Loop, "Loop");
  transfer.Transfer(m_Mute, "Mute");
  transfer.Transfer(m_Spatialize, "Spatialize");
  transfer.Align();
  transfer.Transfer(m_Priority, "Priority");
  transfer.Transfer(m_DopplerLevel, "DopplerLevel");
  transfer.Transfer(m_MinDistance, "MinDistance");
  transfer.Transfer(m_MaxDistance, "MaxDistance");
  transfer.Transfer(m_Pan2D, "Pan2D");
  transfer.Transfer(m_RolloffMode, "rolloffMode");
  transfer.Transfer(m_BypassEffects, "BypassEffects");
  transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
  transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
  transfer.Align();
  transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
  transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
  transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
  transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
  if constexpr (TransferFunction::IsSafeRead()) {
    // The second form kept its curves in world units: times become fractions of the maximum
    // distance and slopes follow.
    if (transfer.VersionEquals(2) && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance)) {
      for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
        curve->ScaleTime(1.0f / m_MaxDistance);
    }
  }
}

void AudioSource::BuildLegacyRolloffCurve(float factor, float minVolume, float maxVolume) {
  ::BuildLegacyRolloffCurve(m_RolloffCustomCurve, m_Volume, m_MaxDistance, factor, minVolume, maxVolume);
}

void AudioSource::InitializeClass() {
  RegisterMessageCallback(kAudioSourceClassID, kOnDidAddComponent, &HandleDidAddComponent, kMessageParameterNone);
}

AudioClip* AudioSource::GetAudioClip() const { return m_AudioClip.Dereference(); }

// --- life cycle ----------------------------------------------------------------------------------

void AudioSource::ResetToDefaults() {
  Super::ResetToDefaults();
  m_PlayOnAwake = true;
  m_Volume = 1.0f;
  m_Pitch = 1.0f;
  m_Loop = m_Mute = m_Spatialize = false;
  m_Priority = 128;
  m_DopplerLevel = 1.0f;
  m_MinDistance = 1.0f;
  m_MaxDistance = 500.0f;
  m_Pan2D = 0.0f;
  m_RolloffMode = kRolloffLogarithmic;
  m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
  for (AnimationCurve* curve :
       {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
    curve->GetKeys().clear();
  CheckConsistency();
}

void AudioSource::CheckConsistency() {
  Super::CheckConsistency();
  // NaN settings take their defaults before the ranges hold them.
  auto finite = [](float& value, float fallback) {
    if (!std::isfinite(value)) value = fallback;
  };
  finite(m_Volume, 1.0f);
  finite(m_Pitch, 1.0f);
  finite(m_DopplerLevel, 1.0f);
  finite(m_MinDistance, 1.0f);
  finite(m_MaxDistance, 500.0f);
  finite(m_Pan2D, 0.0f);
  m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
  m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
  m_Priority = std::clamp(m_Priority, 0, 256);
  m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
  m_MinDistance = std::max(m_MinDistance, 0.0f);
  m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
  if (m_RolloffCustomCurve.GetKeyCount() == 0) {
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    m_RolloffCustomCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f));
  }
  if (m_PanLevelCustomCurve.GetKeyCount() == 0) SetSingleKey(m_PanLevelCustomCurve, 0.0f);
  if (m_SpreadCustomCurve.GetKeyCount() == 0) SetSingleKey(m_SpreadCustomCurve, 0.0f);
  if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0) SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
  SanitiseAudioCurve(m_RolloffCustomCurve, 1.0f, 1.0f);
  SanitiseAudioCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
  SanitiseAudioCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
  SanitiseAudioCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);
  if (m_NeedsLegacyUpgrade) {
    const AudioClip* clip = GetAudioClip();
    if (clip && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D) {
      m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
      m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
    }
    m_NeedsLegacyUpgrade = false;
  }
}

void AudioSource::OnLoadComplete(int32_t mode) {
  if (IsActive() && GetEnabled()) {
    ApplyAllProperties();
    if (mode & (0x1 | 0x4 | 0x8))
      if (const Transform* transform = GetTransform()) m_LastPosition = transform->GetPosition();
  }
  Super::OnLoadComplete(mode);
}

void AudioSource::AddToManager() {
  if (m_PlayOnAwake) Play(0.0);
}

void AudioSource::RemoveFromManager() {
  Stop(true);
  Cleanup();
}

void AudioSource::Cleanup() {
  // The script filters let their units go; a later play makes new ones.
  std::vector<FMOD::DSP*> dsps;
  GetFilterDSPs(dsps, false);
  for (FMOD::DSP* dsp : dsps)
    if (AudioCustomFilter* filter = AudioCustomFilter::OfDSP(dsp)) filter->ReleaseUnit();
  ReleaseSpatializer();
  m_PlayingDSP = nullptr;
  if (m_dryGroup) VELTO_AUDIO_KIT_CALL(m_dryGroup->release());
  if (m_wetGroup) VELTO_AUDIO_KIT_CALL(m_wetGroup->release());
  m_dryGroup = m_wetGroup = nullptr;
}

void AudioSource::ReleaseSpatializer() {
  m_SpatializerData = nullptr;
  if (m_SpatializerDSP) VELTO_AUDIO_KIT_CALL(m_SpatializerDSP->release());
  m_SpatializerDSP = nullptr;
}

// --- routing -------------------------------------------------------------------------------------

void AudioSource::SetupGroups() {
  AudioManager& manager = GetAudioManager();
  if (!m_dryGroup)
    VELTO_AUDIO_KIT_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_dryGroup));
  if (!m_wetGroup)
    VELTO_AUDIO_KIT_CALL(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_wetGroup));
  if (!m_Spatialize) {
    ReleaseSpatializer();
  } else if (!m_SpatializerDSP) {
    if (AudioPluginEffectEntry* definition = manager.GetSpatializerDefinition()) {
      m_SpatializerDSP = definition->CreateDSP(manager.GetFMODSystem(), nullptr, nullptr, &m_SpatializerData);
      if (m_SpatializerDSP && m_dryGroup) VELTO_AUDIO_KIT_CALL(m_dryGroup->addDSP(m_SpatializerDSP, 0));
    } else {
      WarningString(
          "Failed to initialize spatializer. No plugin has been selected. Please check that the project audio settings "
          "and the plugin importer settings have been set up correctly.");
    }
  }
  ReconnectOutput();
  UpdateAllChannels();
}

void AudioSource::ReconnectOutput() {
  if (!m_dryGroup || !m_wetGroup) return;
  AudioManager& manager = GetAudioManager();
  FMOD::ChannelGroup* newParentGroup = nullptr;
  const AudioMixerGroup* group = nullptr;
  if (AudioMixer* mixer = GetOutputMixer(&group))
    newParentGroup = mixer->GetGroupChannelGroup(group->GetGroupIdentifier());
  // A mixer group's channel group ("MuteGroup" while it is muted), else one of the four outputs.
  if (!newParentGroup && m_BypassListenerEffects)
    newParentGroup =
        m_IgnoreListenerVolume ? manager.GetChannelGroup_NoFX_IgnoreVolume() : manager.GetChannelGroup_NoFX_UseVolume();
  else if (!newParentGroup)
    newParentGroup =
        m_IgnoreListenerVolume ? manager.GetChannelGroup_FX_IgnoreVolume() : manager.GetChannelGroup_FX_UseVolume();
  if (!newParentGroup) return;
  FMOD::ChannelGroup* parentGroup = nullptr;
  if (m_BypassEffects) {
    VELTO_AUDIO_KIT_CALL(m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup) VELTO_AUDIO_KIT_CALL(newParentGroup->addGroup(m_dryGroup));
  } else {
    VELTO_AUDIO_KIT_CALL(m_dryGroup->getParentGroup(&parentGroup));
    if (parentGroup != m_wetGroup) VELTO_AUDIO_KIT_CALL(m_wetGroup->addGroup(m_dryGroup));
    VELTO_AUDIO_KIT_CALL(m_wetGroup->getParentGroup(&parentGroup));
    if (parentGroup != newParentGroup) VELTO_AUDIO_KIT_CALL(newParentGroup->addGroup(m_wetGroup));
  }
}

AudioMixer* AudioSource::GetOutputMixer(const AudioMixerGroup** group) const {
  const auto* output = static_cast<const AudioMixerGroup*>(m_OutputAudioMixerGroup.Dereference());
  if (group) *group = output;
  return output ? output->GetAudioMixer() : nullptr;
}

void AudioSource::ResumeOutputMixer() {
  if (AudioMixer* mixer = GetOutputMixer()) mixer->Resume();
}

void AudioSource::GetFilterDSPs(std::vector<FMOD::DSP*>& dsps, bool create) {
  GameObject* gameObject = GetGameObjectPtr();
  if (!gameObject) return;
  for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    if (FMOD::DSP* dsp = GetComponentFilterDSP(gameObject->GetComponentAtIndex(i), create)) dsps.push_back(dsp);
}

void AudioSource::AttachFilterDSPs() {
  if (!m_wetGroup) return;
  std::vector<FMOD::DSP*> dsps;
  GetFilterDSPs(dsps, true);
  for (FMOD::DSP* dsp : dsps) {
    if (dsp == m_PlayingDSP) continue;
    VELTO_AUDIO_KIT_CALL(dsp->remove());
    VELTO_AUDIO_KIT_CALL(m_wetGroup->addDSP(dsp, 0));
  }
}

// --- play and stop -------------------------------------------------------------------------------

void AudioSource::Play(double scheduledTime) {
  if (AudioDisabled() || !AudioRunning()) return;
  if (!(IsActive() && GetEnabled())) {
    WarningStringObject("Can not play a disabled audio source", GetInstanceID());
    return;
  }
  SetupGroups();
  ResumeOutputMixer();
  AudioClip* clip = GetAudioClip();
  if (clip && clip->GetLoadState() == 0) clip->LoadAudioData();
  if (m_Channel.IsValid()) {
    VELTO_AUDIO_KIT_CALL(m_Channel->setChannelGroup(m_dryGroup));
    if (m_Channel->m_Paused) {
      // A paused source resumes where it was.
      ApplyAllProperties();
      m_Paused = false;
      UpdatePauseState();
      return;
    }
    Stop(false);
  }
  if (clip) {
    m_Channel = clip->CreateChannel(true);
    if (!m_Channel.IsValid()) return;
    clip->IncrementPlayCount();
    m_Channel->m_Owner = this;
    m_Channel->m_OnEnded = &AudioSource::OnChannelEnded;
  } else {
    std::vector<FMOD::DSP*> dsps;
    GetFilterDSPs(dsps, true);
    if (dsps.empty()) {
      const GameObject* gameObject = GetGameObjectPtr();
      WarningString(
          FormatString("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                       "audiosource (%s).",
                       gameObject ? gameObject->GetName() : ""));
      return;
    }
    AudioCustomFilter* filter = AudioCustomFilter::OfDSP(dsps.front());
    if (filter && filter->GetUsingListener()) {
      WarningStringObject(
          "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
          "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource "
          "or AudioListener at a time. In this case it was attached to the AudioListener first, so it remains "
          "connected "
          "to this.",
          GetInstanceID());
      return;
    }
    if (filter) filter->SetPlayingSource(this);
    m_PlayingDSP = dsps.front();
    VELTO_AUDIO_KIT_CALL(m_PlayingDSP->remove());
    FMOD::Channel* fmodChannel = nullptr;
    const FMOD_RESULT result =
        GetAudioManager().GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, m_PlayingDSP, true, &fmodChannel);
    if (result == FMOD_ERR_CHANNEL_ALLOC) {
      GetAudioManager().GetSoundManager()->NoteOutOfChannels(GetInstanceID());
      return;
    }
    if (result != FMOD_OK) {
      ErrorString(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)));
      return;
    }
    GetAudioManager().GetSoundManager()->NoteChannelFound();
    const FMOD_MODE mode = 0x52;
    VELTO_AUDIO_KIT_CALL(fmodChannel->setMode(mode));
    int samplerate = 0;
    VELTO_AUDIO_KIT_CALL(
        GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL));
    VELTO_AUDIO_KIT_CALL(fmodChannel->setFrequency(samplerate));
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(fmodChannel);
    m_Channel->m_Owner = this;
    m_Channel->m_OnEnded = &AudioSource::OnChannelEnded;
  }
  VELTO_AUDIO_KIT_CALL(m_Channel->setChannelGroup(m_dryGroup));
  AttachFilterDSPs();
  ApplyAllProperties();
  m_Paused = false;
  VELTO_AUDIO_KIT_CALL(m_Channel->SetPositionPCM(m_StartSamplePosition));
  GetAudioManager().ScheduleSource(this, scheduledTime);
}

void AudioSource::PlayOneShot(AudioClip* clip, float volumeScale) {
  if (AudioDisabled() || !AudioRunning() || !clip) return;
  if (!(IsActive() && GetEnabled())) {
    WarningStringObject("Can not play a disabled audio source", GetInstanceID());
    return;
  }
  SetupGroups();
  ResumeOutputMixer();
  if (clip->GetLoadState() == 0) clip->LoadAudioData();
  SoundChannel channel = clip->CreateChannel(true);
  if (!channel.IsValid()) return;
  clip->IncrementPlayCount();
  channel->m_Flags |= 1u;
  channel->m_OneShotVolume = volumeScale;
  channel->UpdateVolume();
  VELTO_AUDIO_KIT_CALL(channel->SetLoop(false));
  channel->m_Owner = this;
  channel->m_OnEnded = &AudioSource::OnChannelEnded;
  AttachFilterDSPs();
  if (m_dryGroup) VELTO_AUDIO_KIT_CALL(channel->setChannelGroup(m_dryGroup));
  if (const Transform* transform = GetTransform()) {
    const Vector3f p = transform->GetPosition();
    const FMOD_VECTOR position{p.x, p.y, p.z};
    VELTO_AUDIO_KIT_CALL(channel->set3DAttributes(&position, nullptr));
  }
  m_OneShots.push_back(channel);
  ApplyAllProperties();
  UpdateChannel(channel);
  GetAudioManager().AddAudioSource(this);
  m_Paused = false;
  UpdatePauseState();
}

void AudioSource::Stop(bool stopOneShots) {
  m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
  if (m_Channel.IsValid()) {
    m_Channel->Stop();
    // The kit channel ends later: its end no longer concerns this source.
    if (SoundChannelInstance* instance = m_Channel.Get(); instance && instance->m_Owner == this) {
      instance->m_OnEnded = nullptr;
      instance->m_Owner = nullptr;
    }
  }
  m_Channel = SoundChannel();
  if (stopOneShots) {
    // The records leave through ChannelEnded as their channels end.
    std::vector<SoundChannel> stopList(m_OneShots);
    for (const SoundChannel& channel : stopList)
      if (channel.IsValid()) channel->Stop();
  }
  if (m_PlayingDSP) {
    VELTO_AUDIO_KIT_CALL(m_PlayingDSP->remove());
    if (AudioCustomFilter* filter = AudioCustomFilter::OfDSP(m_PlayingDSP)) filter->SetPlayingSource(nullptr);
    m_PlayingDSP = nullptr;
  }
  // Ended channels whose end notice has not come yet leave now.
  m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                                  [](const SoundChannel& channel) { return !channel.IsValid(); }),
                   m_OneShots.end());
  if (m_OneShots.empty()) {
    std::vector<FMOD::DSP*> dsps;
    GetFilterDSPs(dsps, false);
    for (FMOD::DSP* dsp : dsps) VELTO_AUDIO_KIT_CALL(dsp->remove());
    if (AudioManager* manager = GetAudioManagerPtr()) manager->RemoveAudioSource(this);
  }
}

void AudioSource::OnChannelEnded(void* owner, SoundChannelInstance::SharedData* channel) {
  if (owner) static_cast<AudioSource*>(owner)->ChannelEnded(channel);
}

void AudioSource::ChannelEnded(SoundChannelInstance::SharedData* channel) {
  if (m_Channel.IsValid() && m_Channel.Get()->GetSharedData() == channel) {
    m_Channel = SoundChannel();
    m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
    if (AudioManager* manager = GetAudioManagerPtr()) manager->UnscheduleSource(this);
    return;
  }
  m_OneShots.erase(
      std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                     [channel](const SoundChannel& c) { return c.Get() && c.Get()->GetSharedData() == channel; }),
      m_OneShots.end());
}

bool AudioSource::IsPlayingScheduled() const { return m_ScheduledNode.IsLinked(); }

// --- pause ---------------------------------------------------------------------------------------

void AudioSource::UpdatePauseState() {
  AudioManager* manager = GetAudioManagerPtr();
  if (!manager) return;
  const bool paused = manager->IsPaused(m_IgnoreListenerPause);
  if (paused && m_PauseStartDSPClock == 0) {
    m_PauseStartDSPClock = manager->GetDSPClock();
  } else if (!paused && m_PauseStartDSPClock != 0) {
    if (m_HasScheduledStartDelay || m_HasScheduledEndDelay)
      ShiftScheduledTimes(manager->GetDSPClock() - m_PauseStartDSPClock);
    m_PauseStartDSPClock = 0;
  }
  const bool channelPaused = paused || m_Paused;
  auto apply = [channelPaused](const SoundChannel& channel) {
    if (!channel.IsValid()) return;
    channel->m_Paused = channelPaused;
    channel->UpdatePauseState();
  };
  apply(m_Channel);
  for (const SoundChannel& channel : m_OneShots) apply(channel);
}

void AudioSource::ShiftScheduledTimes(uint64_t span) {
  if (!m_Channel.IsValid()) return;
  auto shift = [this, span](FMOD_DELAYTYPE type) {
    uint32_t hi = 0, lo = 0;
    VELTO_AUDIO_KIT_CALL(m_Channel->getDelay(type, &hi, &lo));
    const uint64_t moved = ((uint64_t{hi} << 32) | lo) + span;
    VELTO_AUDIO_KIT_CALL(m_Channel->setDelay(type, static_cast<uint32_t>(moved >> 32), static_cast<uint32_t>(moved)));
  };
  if (m_HasScheduledStartDelay) shift(FMOD_DELAYTYPE_DSPCLOCK_START);
  if (m_HasScheduledEndDelay) shift(FMOD_DELAYTYPE_DSPCLOCK_END);
}

// --- properties ----------------------------------------------------------------------------------

void AudioSource::ForEachChannel(void (*f)(SoundChannelInstance& channel, AudioSource& source)) {
  if (m_Channel.IsValid()) f(*m_Channel.Get(), *this);
  for (const SoundChannel& channel : m_OneShots)
    if (channel.IsValid()) f(*channel.Get(), *this);
}

void AudioSource::ApplyAllProperties() {
  ReconnectOutput();
  SetDopplerLevel(m_DopplerLevel);
  SetPitch(m_Pitch);
  SetPriority(m_Priority);
  SetMinDistance(m_MinDistance);
  SetMaxDistance(m_MaxDistance);
  m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
  UpdateAllChannels();
  SetVolume(m_Volume);
  SetLoop(m_Loop);
  SetMute(m_Mute);
  SetSpatialize(m_Spatialize);
}

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) return;
  m_Volume = std::clamp(volume, 0.0f, 1.0f);
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    float value = source.m_Volume;
    if (source.m_SpatializerData)
      value *= (source.CalculateAttenuation() - 1.0f) * source.m_SpatializerData->spatialblend + 1.0f;
    channel.m_SourceVolume = value;
    channel.UpdateVolume();
  });
}

void AudioSource::SetPitch(float pitch) {
  if (std::isinf(pitch)) {
    WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
    return;
  }
  if (std::isnan(pitch)) {
    WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
    return;
  }
  if (const AudioClip* clip = GetAudioClip()) {
    if (pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0) {
      WarningStringObject(
          "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for "
          "AudioClips which are stored in an uncompressed format or will be decompressed at load time.",
          GetInstanceID());
      return;
    }
    if (clip->GetLegacyData() && clip->GetLegacyData()->movie) pitch = std::clamp(pitch, 0.0f, 3.0f);
  }
  m_Pitch = pitch;
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    channel.m_Pitch = source.m_Pitch;
    channel.UpdatePitch();
  });
}

void AudioSource::SetPriority(int32_t priority) {
  m_Priority = std::clamp(priority, 0, 256);
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    VELTO_AUDIO_KIT_CALL(channel.setPriority(source.m_Priority));
  });
}

void AudioSource::SetMinDistance(float distance) {
  if (std::isnan(distance)) return;
  m_MinDistance = std::max(distance, 0.0f);
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    VELTO_AUDIO_KIT_CALL(channel.set3DMinMaxDistance(source.m_MinDistance, source.m_MaxDistance));
  });
}

void AudioSource::SetMaxDistance(float distance) {
  if (std::isnan(distance)) return;
  m_MaxDistance = std::max(distance, m_MinDistance);
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    VELTO_AUDIO_KIT_CALL(channel.set3DMinMaxDistance(source.m_MinDistance, source.m_MaxDistance));
  });
}

void AudioSource::SetDopplerLevel(float level) {
  if (std::isnan(level)) return;
  m_DopplerLevel = std::clamp(level, 0.0f, 5.0f);
  ForEachChannel([](SoundChannelInstance& channel, AudioSource& source) {
    VELTO_AUDIO_KIT_CALL(channel.set3DDopplerLevel(source.m_DopplerLevel));
  });
}

void AudioSource::SetLoop(bool loop) {
  m_Loop = loop;
  if (m_Channel.IsValid()) VELTO_AUDIO_KIT_CALL(m_Channel->SetLoop(m_Loop));
  for (const SoundChannel& channel : m_OneShots)
    if (channel.IsValid()) VELTO_AUDIO_KIT_CALL(channel->SetLoop(false));
}

void AudioSource::SetMute(bool mute) {
  m_Mute = mute;
  ForEachChannel(
      [](SoundChannelInstance& channel, AudioSource& source) { VELTO_AUDIO_KIT_CALL(channel.setMute(source.m_Mute)); });
}

void AudioSource::SetSpatialize(bool spatialize) {
  m_Spatialize = spatialize;
  if (m_Spatialize != (m_SpatializerDSP != nullptr) && AudioRunning()) SetupGroups();
}

void AudioSource::SetAudioClip(AudioClip* clip) {
  const int32_t id = clip ? clip->GetInstanceID() : 0;
  if (id == m_AudioClip.GetInstanceID()) return;
  Stop(true);
  m_AudioClip = PPtr<AudioClip>(id);
}

// --- 3D update and attenuation -------------------------------------------------------------------

void AudioSource::Update() {
  if (m_UpdateMode == 0) m_UpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
  if (m_UpdateMode == 2 && IsActive() && GetEnabled()) UpdateAllChannels();
}

void AudioSource::FixedUpdate() {
  if (m_UpdateMode == 0) m_UpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
  if (m_UpdateMode == 1 && IsActive() && GetEnabled()) UpdateAllChannels();
}

void AudioSource::UpdateAllChannels() {
  // A copy: an update may end a one-shot.
  const std::vector<SoundChannel> oneShots(m_OneShots);
  // The source's volume reaches every channel at once: it is set once, after all are placed.
  bool placed = false;
  for (const SoundChannel& channel : oneShots) placed |= PlaceChannel(channel);
  placed |= PlaceChannel(m_Channel);
  if (placed) SetVolume(m_Volume);
}

void AudioSource::UpdateChannel(const SoundChannel& channel) {
  if (PlaceChannel(channel)) SetVolume(m_Volume);
}

bool AudioSource::PlaceChannel(const SoundChannel& channel) {
  if (!channel.IsValid()) return false;
  bool playing = false;
  if (channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE) return false;
  const Transform* transform = GetTransform();
  if (!transform) return false;
  const Vector3f position = transform->GetPosition();
  Vector3f velocity(0, 0, 0);
  const GameObject* gameObject = GetGameObjectPtr();
  Object* body = gameObject ? gameObject->QueryComponentDerivedFrom(kRigidbodyClassID) : nullptr;
  if (body) {
    if (IPhysics* physics = GetPhysicsInterface()) velocity = physics->GetRigidbodyVelocity(*body);
  } else {
    const TimeManager* time = GetTimeManager();
    velocity = (position - m_LastPosition) * (time ? time->GetInvDeltaTime() : 0.0f);
  }
  const FMOD_VECTOR p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
  VELTO_AUDIO_KIT_CALL(channel->set3DAttributes(&p, &v));
  float distance = 0.0f;
  if (const AudioListener* listener = GetAudioManager().GetAudioListener()) {
    if (const Transform* ear = listener->GetTransform()) distance = Magnitude(position - ear->GetPosition());
  }
  ApplySpatialParameters(channel, distance);
  ApplyReverbZoneMix(channel, distance);
  UpdateSpatializerMatrices();
  m_LastPosition = position;
  return true;
}

float AudioSource::CurveValue(const AnimationCurve& curve, float distance) const {
  return EvaluateAudioCurve(curve, distance, m_MaxDistance);
}

void AudioSource::ApplySpatialParameters(const SoundChannel& channel, float distance) {
  const float spatialBlendLevel = std::clamp(CurveValue(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
  // The curve gives a fraction of a full turn: scaled to degrees once, here.
  const float spread = std::clamp(CurveValue(m_SpreadCustomCurve, distance), 0.0f, 1.0f) * 360.0f;
  const float stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
  if (m_SpatializerDSP) {
    VELTO_AUDIO_KIT_CALL(channel->set3DPanLevel(0.0f));
    VELTO_AUDIO_KIT_CALL(channel->set3DSpread(180.0f));
    VELTO_AUDIO_KIT_CALL(channel->setPan(0.0f));
  } else {
    VELTO_AUDIO_KIT_CALL(channel->set3DPanLevel(spatialBlendLevel));
    VELTO_AUDIO_KIT_CALL(channel->set3DSpread(spread));
    VELTO_AUDIO_KIT_CALL(channel->setPan(stereoPan));
  }
  if (m_SpatializerData) {
    m_SpatializerData->spatialblend = spatialBlendLevel;
    m_SpatializerData->spread = spread;
    m_SpatializerData->stereopan = stereoPan;
  }
}

int32_t AudioSource::ReverbRoomLevel(float mix) {
  if (!(mix > 0.0f)) return -10000;
  if (mix > 1.0f) return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
  return static_cast<int32_t>(std::log10(mix) * 2000.0f);
}

void AudioSource::ApplyReverbZoneMix(const SoundChannel& channel, float distance) {
  const float mix =
      m_BypassReverbZones ? 0.0f : std::clamp(CurveValue(m_ReverbZoneMixCustomCurve, distance), 0.0f, 1.1f);
  FMOD_REVERB_CHANNELPROPERTIES props{};
  VELTO_AUDIO_KIT_CALL(channel->getReverbProperties(&props));
  props.room = ReverbRoomLevel(mix);
  VELTO_AUDIO_KIT_CALL(channel->setReverbProperties(&props));
  if (m_SpatializerData) m_SpatializerData->reverbzonemix = mix;
}

void AudioSource::UpdateSpatializerMatrices() {
  if (!m_SpatializerDSP || !m_SpatializerData) return;
  const Transform* transform = GetTransform();
  if (!transform) return;
  const Matrix4x4f source = transform->GetLocalToWorldMatrix();
  std::copy(source.m_Data, source.m_Data + 16, m_SpatializerData->sourcematrix);
  const AudioListener* listener = GetAudioManager().GetAudioListener();
  const Matrix4x4f& ear = listener ? listener->GetWorldToLocalMatrix() : source;
  std::copy(ear.m_Data, ear.m_Data + 16, m_SpatializerData->listenermatrix);
}

float AudioSource::EvaluateRolloff(float distance) const {
  const AudioManager* manager = GetAudioManagerPtr();
  return EvaluateAudioRolloff(m_RolloffMode, m_MinDistance, m_MaxDistance, manager ? manager->m_RolloffScale : 1.0f,
                              m_RolloffCustomCurve, distance);
}

float AudioSource::CalculateAttenuation() const {
  float distance = 0.0f;
  const AudioManager* manager = GetAudioManagerPtr();
  const AudioListener* listener = manager ? manager->GetAudioListener() : nullptr;
  const Transform* transform = GetTransform();
  if (listener && transform)
    if (const Transform* ear = listener->GetTransform())
      distance = Magnitude(transform->GetPosition() - ear->GetPosition());
  float attenuation = EvaluateRolloff(distance);
  if (m_SpatializerDSP && m_SpatializerData && m_SpatializerData->distanceattenuationcallback) {
    void* state = nullptr;
    if (m_SpatializerDSP->getUserData(&state) == FMOD_OK && state) {
      float pluginValue = attenuation;
      if (m_SpatializerData->distanceattenuationcallback(state, &pluginValue, distance, attenuation) == 0)
        attenuation = pluginValue;
    }
  }
  return attenuation;
}

float AudioSource::RolloffCallback(FMOD_CHANNEL* channel, float /*distance*/) {
  SoundUserDataGeneric* userData = nullptr;
  if (!channel || channel->getUserData(reinterpret_cast<void**>(&userData)) != FMOD_OK || !userData ||
      userData->m_Tag != SoundChannelUserDataTag() || !userData->m_Owner)
    return 1.0f;
  const auto* instance = static_cast<const SoundChannelInstance*>(userData->m_Owner);
  if (instance->m_OnEnded != &AudioSource::OnChannelEnded || !instance->m_Owner) return 1.0f;
  return static_cast<const AudioSource*>(instance->m_Owner)->CalculateAttenuation();
}

VELTO_INSTANTIATE_TRANSFER(AudioSource)
VELTO_IMPLEMENT_TRANSFER_SLOTS(AudioSource)
