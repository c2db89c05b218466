#pragma once
// The component through which a game object makes sound: its clip on one main channel and any
// number of one-shot channels, all routed through the source's own "ASrcDryGroup" and
// "ASrcWetGroup" into the output its settings choose, with the script filters of its game
// object on the wet group (or, without a clip, the first of them played as the sound). It keeps
// every channel's 3D position, velocity and distance-driven parameters current and answers the
// kit's custom rolloff. Registered with the audio manager, which starts it at its scheduled
// time, updates it and pauses it. Main thread only, except RolloffCallback (the kit's update) and
// the destructor, which the batch-delete thread may run: a destroyed source lets go of its
// channels and the manager's lists before that, on the main thread (OnBeforeDestroy).
//
// Class 82; transfer version 4, reading version 1 (volumes and a rolloff factor rebuilt as a
// custom rolloff curve) and version 2 (curve times in world units rescaled). Its dry and wet
// groups go into its output mixer group's channel group while that group's mixer is registered
// (Play and PlayOneShot wake the mixer), else by its bypass switches. Play only schedules: the
// manager's next update starts it at its DSP time; pause shifts scheduled delays by the paused
// span; one-shots never loop. Its clean-up (disable, the kit's stop) lets its object's script
// filters release their units. The per-channel 3D update sets pan level, spread, pan, reverb
// send and spatializer data, and the kit asks the distance attenuation through the custom rolloff
// callback.

#include <cstdint>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioRegistry.h"
#include "Runtime/Audio/mixer/AudioMixerGroup.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Curves/AnimationCurve.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;

inline constexpr char kAudioMixerGroupTypeName[] = "PPtr<AudioMixerGroup>";

class AudioSource : public AudioBehaviour {
  VELTO_DECLARE_OBJECT_CLASS(AudioSource, AudioBehaviour)

 public:
  enum RolloffMode : int32_t { kRolloffLogarithmic = 0, kRolloffLinear = 1, kRolloffCustom = 2 };

  AudioSource(MemoryLabel label, ObjectCreationMode mode);
  ~AudioSource() override;
  /// Lets go of the channels and leaves the manager's lists on the main thread, before the
  /// batch-delete thread may delete the source (LetGoOfChannels).
  void OnBeforeDestroy() override;

  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;
  void Update() override;
  void FixedUpdate() override;
  void AddToManager() override;
  void RemoveFromManager() override;

  // Setters: store the clamped value and push it to every channel.
  void SetVolume(float volume);
  void SetPitch(float pitch);
  void SetPriority(int32_t priority);
  void SetMinDistance(float distance);
  void SetMaxDistance(float distance);
  void SetDopplerLevel(float level);
  void SetLoop(bool loop);
  void SetMute(bool mute);
  void SetSpatialize(bool spatialize);
  void SetAudioClip(AudioClip* clip);
  void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
  void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
  void SetBypassListenerEffects(bool bypass) { m_BypassListenerEffects = bypass; }
  void SetIgnoreListenerVolume(bool ignore) { m_IgnoreListenerVolume = ignore; }
  void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }

  /// Seconds: negative a delay from now, positive an absolute DSP time, 0 now.
  void Play(double scheduledTime = 0.0);
  void PlayOneShot(AudioClip* clip, float volumeScale = 1.0f);
  void Stop(bool stopOneShots);
  bool IsPlayingScheduled() const;

  void SetupGroups();
  void ReconnectOutput();
  void GetFilterDSPs(std::vector<FMOD::DSP*>& dsps, bool create);
  void AttachFilterDSPs();
  void ChannelEnded(SoundChannelInstance::SharedData* channel);
  /// The main and one-shot channels forget the source (their ends no longer reach it) and are
  /// dropped, the source leaves the manager's scheduled and live lists and frees its spatializer.
  void LetGoOfChannels();
  void Cleanup();
  void UpdatePauseState();
  void ShiftScheduledTimes(uint64_t span);
  void ApplyAllProperties();
  /// The first stored form's rolloff (factor, volume limits) as keys of the custom curve, in
  /// world units.
  void BuildLegacyRolloffCurve(float factor, float minVolume, float maxVolume);

  // 3D update and attenuation.
  void UpdateChannel(const SoundChannel& channel);
  void UpdateAllChannels();
  /// A channel's 3D state from the transform and the listener; false when the channel is gone
  /// or the source has no transform (nothing applied).
  bool PlaceChannel(const SoundChannel& channel);
  void ApplySpatialParameters(const SoundChannel& channel, float distance);
  void ApplyReverbZoneMix(const SoundChannel& channel, float distance);
  void UpdateSpatializerMatrices();
  float EvaluateRolloff(float distance) const;
  float CalculateAttenuation() const;
  static float RolloffCallback(FMOD_CHANNEL* channel, float distance);
  /// The room level (millibels) of a reverb zone mix.
  static int32_t ReverbRoomLevel(float mix);

  /// Marks the main channel as started at a DSP-clock delay (the manager's scheduled start).
  void SetHasScheduledStartDelay(bool value) { m_HasScheduledStartDelay = value; }
  const SoundChannel& GetChannel() const { return m_Channel; }
  size_t GetOneShotCount() const { return m_OneShots.size(); }
  const SoundChannel& GetOneShot(size_t i) const { return m_OneShots[i]; }
  FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
  FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
  FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
  AudioClip* GetAudioClip() const;
  float GetVolume() const { return m_Volume; }
  float GetPitch() const { return m_Pitch; }
  int32_t GetPriority() const { return m_Priority; }
  bool GetLoop() const { return m_Loop; }
  bool GetPlayOnAwake() const { return m_PlayOnAwake; }
  int32_t GetUpdateMode() const { return m_UpdateMode; }
  double GetScheduledTime() const { return m_ScheduledTime; }
  void SetScheduledTime(double time) { m_ScheduledTime = time; }
  AudioListNode<AudioSource>& GetLiveNode() { return m_LiveNode; }
  AudioListNode<AudioSource>& GetScheduledNode() { return m_ScheduledNode; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  static void InitializeClass();

  // Serialized.
  PPtrByClassID<kAudioMixerGroupClassID, kAudioMixerGroupTypeName> m_OutputAudioMixerGroup;
  PPtr<AudioClip> m_AudioClip;
  bool m_PlayOnAwake = true;
  float m_Volume = 1.0f;
  float m_Pitch = 1.0f;
  bool m_Loop = false;
  bool m_Mute = false;
  bool m_Spatialize = false;
  int32_t m_Priority = 128;
  float m_DopplerLevel = 1.0f;
  float m_MinDistance = 1.0f;
  float m_MaxDistance = 500.0f;
  float m_Pan2D = 0.0f;
  int32_t m_RolloffMode = kRolloffLogarithmic;
  bool m_BypassEffects = false;
  bool m_BypassListenerEffects = false;
  bool m_BypassReverbZones = false;
  AnimationCurve m_RolloffCustomCurve;
  AnimationCurve m_PanLevelCustomCurve;
  AnimationCurve m_SpreadCustomCurve;
  AnimationCurve m_ReverbZoneMixCustomCurve;

 private:
  static void OnChannelEnded(void* owner, SoundChannelInstance::SharedData* channel);
  void ForEachChannel(void (*f)(SoundChannelInstance& channel, AudioSource& source));
  float CurveValue(const AnimationCurve& curve, float distance) const;
  /// The output mixer group's mixer (null without one or when it cannot be found).
  AudioMixer* GetOutputMixer(const AudioMixerGroup** group = nullptr) const;
  void ResumeOutputMixer();
  void ReleaseSpatializer();

  SoundChannel m_Channel;
  std::vector<SoundChannel> m_OneShots;  // oldest first
  FMOD::ChannelGroup* m_dryGroup = nullptr;
  FMOD::ChannelGroup* m_wetGroup = nullptr;
  FMOD::DSP* m_PlayingDSP = nullptr;
  FMOD::DSP* m_SpatializerDSP = nullptr;
  SpatializerData* m_SpatializerData = nullptr;
  bool m_IgnoreListenerVolume = false;
  bool m_IgnoreListenerPause = false;
  bool m_Paused = true;
  bool m_HasScheduledStartDelay = false;
  bool m_HasScheduledEndDelay = false;
  double m_ScheduledTime = 0.0;
  uint64_t m_PauseStartDSPClock = 0;
  uint32_t m_StartSamplePosition = 0;
  Vector3f m_LastPosition{0, 0, 0};
  int32_t m_UpdateMode = 0;  // 0 not computed, 1 fixed step, 2 every frame
  AudioListNode<AudioSource> m_LiveNode{this};
  AudioListNode<AudioSource> m_ScheduledNode{this};
  bool m_NeedsLegacyUpgrade = false;
};
