#pragma once
// The audio settings (manager slot 3) and the one owner of the sound system: starts, restarts
// and stops the kit's system object, builds the four channel groups under the master group,
// inserts the master tick unit that counts every mixed sample, keeps the pause state and the
// paused-time total, and runs the per-frame and per-fixed-step audio work. Main thread only,
// except the system callback (kit thread), which only sets the atomic request flags.
//
// With "m_DisableAudio" on the kit is never started and every audio operation does nothing; a
// failed output start turns it on for the rest of the run.
//
// Class 11. The kit starts with output fallbacks (no driver or a failed device: the "no sound"
// output; a refused rate: the driver's) and restarts when an output setting changes; the master
// tick unit counts into AudioEffectHostInfo; device-change notices stop after two recursions. It
// advances its registered mixers each frame and releases their runtimes at the kit's stop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioRegistry.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/TransferFlags.h"

/// What the master tick unit and effect instances read of the host: the tick counts the
/// output samples that reached the master group.
struct AudioEffectHostInfo {
  std::atomic<uint64_t> currentTick{0};
  std::atomic<uint32_t> flags{0};  // bit 0 set by every update, bit 1 while the player is paused
  std::atomic<uint32_t> sampleRate{0};
  std::atomic<uint32_t> dspBufferSize{0};
};
AudioEffectHostInfo& GetAudioEffectHostInfo();

class AudioListener;
class AudioMixer;
class AudioSource;
class GameObject;
struct Vector3f;

class AudioManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(AudioManager, GlobalGameManager)

 public:
  /// The output settings whose change needs a restart.
  struct OutputSettings {
    int32_t speakerMode = 2;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 512;
    int32_t realVoiceCount = 32;
    bool operator==(const OutputSettings&) const = default;
  };

  AudioManager(MemoryLabel label, ObjectCreationMode mode);
  ~AudioManager() override;

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;
  void CheckConsistency() override;
  void ResetToDefaults() override;

  void ApplySettings();
  bool InitializeFMOD();
  bool InitializeFMODOutput();
  void SetupMasterDSP();
  void ShutdownFMOD();
  void ReinitializeFMOD();
  void Update();
  void FixedUpdate();
  void SetListenerPause(bool pause);
  void SetPause(bool pause);
  bool IsPaused(bool ignoreListenerPause) const;
  void UpdatePauseState();
  uint64_t GetDSPClock() const;
  bool SetOutputDriver(const FMOD_GUID* identifier);

  // The registries of live sources, listeners and scheduled sources.
  void AddAudioSource(AudioSource* source);
  void RemoveAudioSource(AudioSource* source);
  void AddAudioListener(AudioListener* listener);
  void RemoveAudioListener(AudioListener* listener);
  /// The first registered listener, or null.
  AudioListener* GetAudioListener() const;
  /// Unlinks the source from the scheduled registry, stores the time, links it at the front.
  void ScheduleSource(AudioSource* source, double time);
  void UnscheduleSource(AudioSource* source);
  /// Starts the scheduled sources at their DSP times and moves them to the live registry.
  void ProcessScheduledSources();
  /// Kit listener 0.
  void SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward,
                             const Vector3f& up);
  /// 1 (fixed steps) when the game object or an ancestor has a Rigidbody, else 2 (frames).
  static int32_t GetAutomaticUpdateMode(const GameObject* gameObject);
  /// Lets every live source and every mixer reconnect its output.
  void ReconnectOutputs();
  void AddAudioMixer(AudioMixer* mixer);
  void RemoveAudioMixer(AudioMixer* mixer);
  AudioList<AudioMixer>& GetMixers() { return m_Mixers; }
  AudioList<AudioSource>& GetLiveSources() { return m_Sources; }
  AudioList<AudioSource>& GetScheduledSources() { return m_ScheduledSources; }
  AudioList<AudioListener>& GetListeners() { return m_Listeners; }
  void InvokeOnAudioConfigurationChanged();
  /// 0 is success (true); otherwise keeps the result text and code as the last error and logs
  /// the message followed by the text.
  bool CheckFMODResult(FMOD_RESULT result, const char* message);
  /// The kit sound of a clip fed by a download (read through the clip's web file callbacks),
  /// or of one fed by queued movie audio; null on failure, which is kept as the last error.
  SoundHandle::Instance* CreateFMODSoundFromWWW(class AudioWebRequest* request, bool stream, bool secondFlag,
                                                int32_t audioType, int32_t format, int32_t channels, int32_t frequency,
                                                class AudioClip* clip);
  SoundHandle::Instance* CreateFMODSoundFromMovie(class AudioClip* clip, bool stream);
  /// The wrapped effect definitions (refreshed by GetAudioEffectDefinitions).
  std::vector<class AudioPluginEffectEntry*>& GetEffectDefinitionArray();
  /// The spatializer definition named by "m_SpatializerPlugin", or null.
  AudioPluginEffectEntry* GetSpatializerDefinition();
  static FMOD_RESULT SystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* data1, void* data2);

  bool IsAudioDisabled() const { return m_DisableAudio; }
  bool IsRunning() const { return m_FMODSystem != nullptr && m_SoundManager != nullptr; }
  SoundManager* GetSoundManager() const { return m_SoundManager; }
  FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
  FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
  FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
  FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
  FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
  FMOD::ChannelGroup* GetMasterGroup() const { return m_ChannelGroup_FMODMaster; }
  const OutputSettings& GetAppliedOutputSettings() const { return m_AppliedOutput; }
  OutputSettings GetRequestedOutputSettings() const;
  uint64_t GetPausedTotal() const { return m_PausedTotal; }
  uint64_t GetPauseStart() const { return m_PauseStart; }
  float GetAppliedVolume() const { return m_AppliedVolume; }
  const std::string& GetLastErrorText() const { return m_LastErrorText; }
  FMOD_RESULT GetLastErrorCode() const { return m_LastErrorCode; }
  int32_t GetRestartCount() const { return m_RestartCount; }
  /// The managed "InvokeOnAudioConfigurationChanged" call (installed by the scripting side;
  /// none makes the notice a no-op).
  using ConfigurationChangedHandler = void (*)(bool deviceWasChanged);
  static void SetConfigurationChangedHandler(ConfigurationChangedHandler handler);

  // Settings (serialized).
  float m_Volume = 1.0f;
  float m_RolloffScale = 1.0f;
  float m_DopplerFactor = 1.0f;
  int32_t m_DefaultSpeakerMode = 2;
  int32_t m_SampleRate = 0;
  int32_t m_DSPBufferSize = 0;
  int32_t m_VirtualVoiceCount = 512;
  int32_t m_RealVoiceCount = 32;
  AlignedString m_SpatializerPlugin;
  bool m_DisableAudio = false;
  uint8_t m_PreferredOutputDriver[16] = {};

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", TransferMetaFlags{2048});
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Align();
  }

 private:
  void ReleaseEffectDefinitions();

  AudioList<AudioSource> m_Sources;
  AudioList<AudioSource> m_ScheduledSources;
  AudioList<AudioListener> m_Listeners;
  AudioList<AudioMixer> m_Mixers;
  FMOD::System* m_FMODSystem = nullptr;
  FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
  FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
  FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
  FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
  FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
  FMOD::DSP* m_MasterDSP = nullptr;
  std::unique_ptr<AudioPluginEffectEntry> m_MasterEntry;
  std::vector<AudioPluginEffectEntry*> m_EffectDefinitions;
  SoundManager* m_SoundManager = nullptr;
  float m_AppliedVolume = 1.0f;
  FMOD_SPEAKERMODE m_DriverSpeakerMode = 2;
  uint32_t m_DriverCaps = 0;
  OutputSettings m_AppliedOutput;
  std::string m_LastErrorText;
  FMOD_RESULT m_LastErrorCode = FMOD_OK;
  bool m_ListenerPause = false;
  bool m_PlayerPause = false;
  uint64_t m_PausedTotal = 0;
  uint64_t m_PauseStart = 0;
  std::atomic<bool> m_ConfigurationChangePending{false};
  std::atomic<bool> m_DeviceWasChanged{false};
  std::atomic<bool> m_ResetRequested{false};
  int32_t m_ConfigurationNesting = 0;
  int32_t m_RestartCount = 0;
};

/// The manager in slot 3 (null when the table has none), and the same as a required reference.
AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();
