#pragma once
// An audio mixer at run time: one constant turned into kit objects (a channel group per mixer
// group under a silent "MuteGroup", a "VUFader" unit per group, the effects), the current
// parameter values moving between snapshots, mute, solo and bypass, and the suspension of the
// whole mixer while it is silent. Main thread, except the fader units' process callback (the
// kit's mixer thread), which shares only the fader states' atomics with it.
//
// The owner (AudioMixer) holds the constant, the runtime, the output group of another mixer it
// plays into, the suspension threshold and switch, and answers four queries: its name, its
// starting snapshot, a hook after the runtime is made, and the constant.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioRegistry.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

/// What a fader unit and the main thread share (relaxed atomics: single values, no order).
struct AudioMixerFaderState {
  enum : uint32_t { kApplyGain = 1, kMeterLevels = 2, kTrackSuspension = 4 };
  std::atomic<float> targetGain{1.0f};
  std::atomic<float> currentGain{1.0f};
  std::atomic<float> attack{0.0f};
  std::atomic<float> release{0.0f};
  std::atomic<float> envelope{0.0f};
  std::atomic<int64_t> holdSamples{0};
  std::atomic<uint32_t> flags{0};
  std::atomic<float> rmsLevel{0.0f};
  std::atomic<float> peakLevel{0.0f};
  float channelRms[8] = {};   // mixer thread only
  float channelPeak[8] = {};  // mixer thread only
  /// The level detector for the output rate: 99% in 0.3 s up, to 10% in 1.7 s down.
  void Prepare(int32_t rate);
};

class AudioPluginEffectEntry;

class AudioMixerRuntime {
 public:
  /// Makes every kit object of the constant; kit failures are printed and creation goes on.
  static std::unique_ptr<AudioMixerRuntime> Create(const AudioMixerConstant& constant, FMOD::System* system,
                                                   int32_t startSnapshot, bool suspensionEnabled);
  ~AudioMixerRuntime();
  AudioMixerRuntime(const AudioMixerRuntime&) = delete;
  AudioMixerRuntime& operator=(const AudioMixerRuntime&) = delete;

  /// Advances the transition by dt, applies the changed parameters, and suspends the mixer
  /// when it is silent below the threshold (linear power) past its hold time.
  void Update(float dt, float threshold);
  void SetSuspended(bool suspended);
  bool IsSuspended() const;
  /// A channel playing in group 0 or below.
  bool IsAnyChannelPlaying() const;
  int32_t FindGroup(const AudioMixerGroupIdentifier& identifier) const;
  void SetGroupMuted(int32_t group, bool muted);
  bool IsGroupMuted(int32_t group) const { return m_Groups[static_cast<size_t>(group)].muted; }
  /// The group's channel group, "MuteGroup" while it is muted.
  FMOD::ChannelGroup* GetGroupChannelGroup(int32_t group) const;
  FMOD::ChannelGroup* GetMasterGroup() const { return m_Groups.empty() ? nullptr : m_Groups[0].channelGroup; }
  /// The bypass rule for every effect with a unit.
  void ApplyEffectBypass();

  // The snapshot moves (ours): to a snapshot over a duration, a weighted blend, exposed values.
  void TransitionToSnapshot(int32_t snapshot, float duration);
  void BlendTo(const std::vector<float>& values, float duration);
  void SetExposedParameter(int32_t exposedIndex, float value);
  void ClearExposedParameter(int32_t exposedIndex);
  float GetCurrentValue(int32_t parameter) const { return m_Current[static_cast<size_t>(parameter)]; }
  int32_t GetTargetSnapshot() const { return m_TargetSnapshot; }
  const AudioMixerFaderState& GetGroupFader(int32_t group) const {
    return *m_Groups[static_cast<size_t>(group)].vuFader;
  }
  const AudioMixerConstant& GetConstant() const { return m_Constant; }
  /// The effect's unit (null when it was left out) and its record.
  FMOD::DSP* GetEffectUnit(int32_t effect) const { return m_Effects[static_cast<size_t>(effect)]->unit; }
  const AudioMixerEffectRecord& GetEffectRecord(int32_t effect) const {
    return m_Effects[static_cast<size_t>(effect)]->record;
  }

 private:
  struct Group {
    FMOD::ChannelGroup* channelGroup = nullptr;
    FMOD::DSP* vuUnit = nullptr;
    std::unique_ptr<AudioMixerFaderState> embeddedFader;
    std::unique_ptr<AudioMixerFaderState> vuFader;
    bool muted = false;
  };
  struct Effect {
    FMOD::DSP* unit = nullptr;
    FMOD::DSPConnection* wet = nullptr;  // the unit's output connection
    FMOD::DSPConnection* dry = nullptr;  // the path around the unit
    float wetLevel = 0.0f;
    AudioMixerEffectRecord record;  // what the side-chain effects' callbacks work on
  };
  AudioMixerRuntime() = default;
  bool AnyChannelBelow(FMOD::ChannelGroup* group) const;
  bool EffectBypassed(size_t effect) const;

  AudioMixerConstant m_Constant;
  FMOD::System* m_System = nullptr;
  FMOD::ChannelGroup* m_MuteGroup = nullptr;
  std::vector<Group> m_Groups;
  std::vector<std::unique_ptr<Effect>> m_Effects;
  std::vector<float> m_SideChainMemory;
  // The side-chain effects' definitions as the adapter wraps them (their units keep them).
  std::unique_ptr<AudioPluginEffectEntry> m_DuckEntry, m_ReceiveEntry, m_SendEntry;
  std::vector<float> m_Start, m_Current, m_LastApplied, m_BlendTarget, m_Overrides;
  std::vector<uint8_t> m_Changed;
  float m_Progress = 1.0f;
  float m_Duration = 0.0f;
  bool m_Blend = false;
  int32_t m_TargetSnapshot = 0;
  int32_t m_OutputRate = 48000;
};

/// The owner of one mixer constant and its runtime (class 240 is not registered: tests and
/// tools make these directly).
class AudioMixer {
 public:
  AudioMixer();
  virtual ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  virtual std::string GetName() const = 0;
  virtual int32_t GetStartSnapshotIndex() const { return 0; }
  virtual void OnRuntimeCreated() {}
  virtual const AudioMixerConstant& GetConstant() const = 0;

  bool EnsureRuntime();
  void ReconnectOutput();
  /// The group's channel group ("MuteGroup" while muted), or null for an identifier that is
  /// not in the mixer.
  FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerGroupIdentifier& identifier);
  /// Reactivates this mixer and every mixer it plays into.
  void Resume();
  void Update(float dt);
  void Release();
  void ApplyMuteSolo();
  void ApplyEffectBypass();

  AudioMixerRuntime* GetRuntime() const { return m_Runtime.get(); }
  AudioListNode<AudioMixer>& GetNode() { return m_Node; }

  /// Another mixer's group this one plays into (none: "FX_UseVol").
  AudioMixer* m_OutputMixer = nullptr;
  AudioMixerGroupIdentifier m_OutputGroup{};
  float m_SuspendThreshold = -80.0f;  // dB
  bool m_EnableSuspend = true;

 private:
  std::unique_ptr<AudioMixerRuntime> m_Runtime;
  AudioListNode<AudioMixer> m_Node{this};
};
