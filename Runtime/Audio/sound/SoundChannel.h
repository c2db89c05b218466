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

  /// The buffered parameters and their dirty bits (word B: delays, pan, positions, mute, loop).
  struct ParameterBuffer {
    uint32_t delayHi[4] = {};
    uint32_t delayLo[4] = {};
    float pan = 0.0f;
    uint32_t positionPCM = 0;
    int32_t priority = 0;
    FMOD::ChannelGroup* group = nullptr;
    bool mute = false;
    bool loop = false;
    uint16_t dirtyA = 0;  // bit 12 channel group
    uint16_t dirtyB = 0;  // bits 0-3 delays, 8 pan, 9 PCM position, 11 priority, 13 mute, 14 loop, 15 anything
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
  FMOD_RESULT SetLoop(bool loop);
  FMOD_RESULT isPlaying(bool* playing);
  static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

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
