#pragma once
// The engine's side of one playing kit channel. It exists before the kit channel (while its
// sound loads) and remembers every parameter set on it, replaying them the moment a kit channel
// is attached. Engine code holds a SoundChannel, a weak reference that reads empty once the kit
// has reported the channel's end (the end notice deletes the instance). Main thread only.

#include <atomic>
#include <cstdint>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/sound/SoundManager.h"

class SoundChannelInstance {
 public:
  struct SharedData {
    std::atomic<int32_t> m_RefCount{1};
    SoundChannelInstance* m_Target = nullptr;
  };

  /// The buffered parameters and their dirty bits. Word A: 0 position, 1 velocity, 2 cone
  /// orientation, 3-5 cone settings, 6 doppler level, 7 minimum and 8 maximum distance, 9 3D pan
  /// level, 10 3D spread, 11 callback, 12 channel group. Word B: 0-3 delays (4-7 with them),
  /// 8 pan, 9 PCM position, 10 millisecond position, 11 priority, 12 reverb properties, 13 mute,
  /// 14 loop, 15 something is buffered.
  struct ParameterBuffer {
    FMOD_VECTOR position{0, 0, 0};
    FMOD_VECTOR velocity{0, 0, 0};
    FMOD_VECTOR coneOrientation{0, 0, 0};
    float coneInsideAngle = 0.0f;
    float coneOutsideAngle = 0.0f;
    float coneOutsideVolume = 0.0f;
    float dopplerLevel = 0.0f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float panLevel = 0.0f;
    float spread = 0.0f;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    uint32_t delayHi[4] = {};
    uint32_t delayLo[4] = {};
    float pan = 0.0f;
    uint32_t positionPCM = 0;
    uint32_t positionMS = 0;
    int32_t priority = 0;
    FMOD_REVERB_CHANNELPROPERTIES reverb{};
    bool mute = false;
    bool loop = false;
    uint16_t dirtyA = 0;
    uint16_t dirtyB = 0;
    void Apply(FMOD::Channel* channel);
  };

  SoundChannelInstance(const SoundHandle& handle, bool paused);
  virtual ~SoundChannelInstance();

  void SetFMODChannel(FMOD::Channel* channel);
  void ApplyBufferedParameters();
  void UpdateVolume();
  void UpdatePitch();
  void UpdatePauseState();
  void Stop();
  void Update();
  FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
  FMOD_RESULT setDelay(FMOD_DELAYTYPE type, uint32_t hi, uint32_t lo);
  FMOD_RESULT getDelay(FMOD_DELAYTYPE type, uint32_t* hi, uint32_t* lo);
  FMOD_RESULT setMute(bool mute);
  FMOD_RESULT setPan(float pan);
  FMOD_RESULT setPriority(int32_t priority);
  FMOD_RESULT SetPositionPCM(uint32_t samples);
  FMOD_RESULT SetPositionMS(uint32_t milliseconds);
  FMOD_RESULT SetLoop(bool loop);
  FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
  FMOD_RESULT set3DConeOrientation(const FMOD_VECTOR& orientation);
  FMOD_RESULT set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
  FMOD_RESULT set3DDopplerLevel(float dopplerlevel);
  /// Recorded as given; the kit gets min = max(min, 0) and max = max(max, that min).
  FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
  /// The kit gets the level clamped to [0, 1].
  FMOD_RESULT set3DPanLevel(float level);
  /// The kit gets the angle clamped to [0, 360].
  FMOD_RESULT set3DSpread(float angle);
  FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
  /// A null record is not recorded.
  FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
  /// The buffered record, overwritten by the kit's when a kit channel exists.
  FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
  FMOD_RESULT isPlaying(bool* playing);
  static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1,
                                         void* data2);

  FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
  SharedData* GetSharedData() const { return m_Shared; }
  bool IsStoppedWhilePending() const { return m_StoppedWhilePending; }

  ParameterBuffer m_Buffer;
  SoundUserDataGeneric m_UserData;
  FMOD::Channel* m_FMODChannel = nullptr;
  SoundHandle m_Handle;
  float m_Gain[2] = {1.0f, 1.0f};
  float m_SourceVolume = 1.0f;
  float m_OneShotVolume = 1.0f;
  float m_Pitch = 1.0f;
  float m_BaseFrequency = 1.0f;
  bool m_Paused = false;
  bool m_SecondPaused = false;
  bool m_StoppedWhilePending = false;
  bool m_InPendingList = false;
  uint32_t m_Flags = 0;  // bit 0 one-shot
  /// Told when the channel ends or is stopped while pending (the audio source's side).
  void (*m_OnEnded)(void* owner, SharedData* channel) = nullptr;
  void* m_Owner = nullptr;
  /// The sound instance whose lists hold this channel (cleared when that instance goes first).
  SoundHandle::Instance* m_Instance = nullptr;

 private:
  SharedData* m_Shared = nullptr;
  SoundManager* m_Manager = nullptr;
};

/// A weak reference to a channel instance: empty once the channel ended.
class SoundChannel {
 public:
  SoundChannel() = default;
  explicit SoundChannel(SoundChannelInstance::SharedData* data);
  SoundChannel(const SoundChannel& other);
  SoundChannel& operator=(const SoundChannel& other);
  ~SoundChannel();
  static SoundChannel Create(const SoundHandle& handle, bool paused);
  bool IsValid() const { return m_Data && m_Data->m_Target; }
  SoundChannelInstance* operator->() const;
  SoundChannelInstance* Get() const { return m_Data ? m_Data->m_Target : nullptr; }

 private:
  SoundChannelInstance::SharedData* m_Data = nullptr;
};

/// Drops one reference of a channel's weak block (freeing it at the last).
void ReleaseChannelSharedData(SoundChannelInstance::SharedData* data);
