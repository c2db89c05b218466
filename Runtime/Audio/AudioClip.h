#pragma once
// Sound assets: SampleClip (class 271) describes one sound, AudioClip (class 83) is its one
// concrete kind. A clip turns its serialized description into a kit sound through the sound
// manager (decoded, kept compressed or streamed from its resource file), hands out channels,
// loads and unloads on demand, and, when no asset file backs it, is fed by a web download,
// by queued movie audio or by script callbacks. Those callbacks run on the kit's threads;
// everything else runs on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioWebRequest.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/StreamedResource.h"

/// The managed side of a script-generated clip: its PCM-reader and set-position methods. A
/// method that failed returns false, with the exception's text when it is left to the caller
/// to log (an empty text: already logged).
class AudioClipScriptMethods {
 public:
  virtual ~AudioClipScriptMethods() = default;
  virtual bool ReadPCM(float* samples, size_t count, std::string* exception) = 0;
  virtual bool SetPosition(int32_t position, std::string* exception) = 0;
  /// The managed domain callback threads attach to.
  virtual void* GetDomain() const { return nullptr; }
};

/// The script sample-buffer cache's two locks (filter before PCM reader) and its PCM-read
/// array of 4096 floats.
class ScriptBufferManager {
 public:
  static constexpr size_t kPCMReaderLength = 4096;
  std::recursive_mutex& FilterMutex() { return m_FilterMutex; }
  std::recursive_mutex& PCMReaderMutex() { return m_PCMReaderMutex; }
  /// The cache's array when its length matches, else `scratch` sized to the length.
  float* GetPCMReaderArray(size_t length, std::vector<float>* scratch);

 private:
  std::recursive_mutex m_FilterMutex;
  std::recursive_mutex m_PCMReaderMutex;
  std::vector<float> m_PCMReaderArray = std::vector<float>(kPCMReaderLength);
};
ScriptBufferManager& GetScriptBufferManager();

/// Attaches the calling thread to the managed runtime when it is not the main thread (the
/// scripting side installs the attach and detach calls; none installed attaches nothing).
class ScopedThreadAttach {
 public:
  using AttachCall = bool (*)(void* domain);
  using DetachCall = void (*)();
  static void SetCalls(AttachCall attach, DetachCall detach);
  void Begin(void* domain);
  void End();
  ~ScopedThreadAttach() { End(); }

 private:
  bool m_Attached = false;
};

class SampleClip : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

 public:
  SampleClip(MemoryLabel label, ObjectCreationMode mode);
  ~SampleClip() override;

  /// 0 while audio is disabled, else the sound's load state.
  virtual int32_t GetLoadState() const;

  const SoundHandle& GetSoundHandle() const { return m_Sound; }
  uint32_t GetPlayCount() const { return m_PlayCount.load(); }
  /// A source started the clip on its main channel.
  void IncrementPlayCount() { m_PlayCount.fetch_add(1); }
  bool IsLoadedOnDemand() const { return m_LoadedOnDemand; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 protected:
  SoundHandle m_Sound;
  std::atomic<uint32_t> m_PlayCount{0};
  bool m_LoadedOnDemand = false;
};

class AudioClip : public SampleClip {
  VELTO_DECLARE_OBJECT_CLASS(AudioClip, SampleClip)

 public:
  AudioClip(MemoryLabel label, ObjectCreationMode mode);
  ~AudioClip() override;

  void OnBeforeDestroy() override;
  void CompleteLoadedData() override;
  void OnLoadComplete(int32_t mode) override;

  FMOD_MODE GetMode() const;
  uint32_t GetStreamKind() const;
  void CreateSoundHandle();
  bool LoadAudioData();
  bool UnloadAudioData();
  /// A channel of the clip's sound; a DSP-clock start time (non-zero) delays its start.
  SoundChannel CreateChannel(bool paused, uint64_t startTime = 0);
  bool Reload();
  void ReleaseSound();
  /// Destroys a sound made with the asset and not yet integrated.
  void DropPendingSound();
  /// Feeds the clip from a web request (or a movie source); the audio type 0 comes from the
  /// URL's extension.
  bool InitStream(AudioWebRequest* request, void* movie, bool stream, bool secondFlag, int32_t audioType = 0);
  /// Makes the clip script-generated: `samples` per channel, read through the methods.
  bool InitScriptGenerated(int32_t samples, int32_t channels, int32_t frequency, bool stream,
                           AudioClipScriptMethods* methods);
  /// The same with methods the clip owns from then on (null fails like a missing reader).
  bool InitScriptGenerated(int32_t samples, int32_t channels, int32_t frequency, bool stream,
                           std::unique_ptr<AudioClipScriptMethods> methods);
  /// Takes `size` bytes from the front of the movie-audio queue; false when fewer are queued.
  bool GetQueuedAudioData(void** destination, unsigned int size);
  /// Appends movie audio to the queue.
  void QueueAudioData(const void* data, size_t size);
  static bool IsSupportedTypeForURL(const std::string& url);
  /// The sound instance named by a kit sound's user data, or null (the tag must match).
  static SoundHandle::Instance* InstanceOfSound(FMOD_SOUND* sound);

  // Kit callbacks (kit threads).
  static FMOD_RESULT WWWSoundOpen(const char* name, int unicode, unsigned int* filesize, void** handle,
                                  void** userdata);
  static FMOD_RESULT WWWSoundClose(void* handle, void* userdata);
  static FMOD_RESULT WWWSoundRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void* userdata);
  static FMOD_RESULT WWWSoundSeek(void* handle, unsigned int position, void* userdata);
  static FMOD_RESULT moviepcmread(FMOD_SOUND* sound, void* data, unsigned int length);
  static FMOD_RESULT ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, unsigned int length);
  static FMOD_RESULT ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int subsound, unsigned int position,
                                                  FMOD_TIMEUNIT unit);
  /// Installs the clip facts the sound manager reads; once, at class registration.
  static void InitializeClass();

  /// The extension record of clips no asset file backs.
  struct LegacyData {
    int32_t audioType = 0;
    int32_t format = 0;
    std::vector<uint8_t> queue;  // movie audio, under the clip-queue lock
    bool scriptGenerated = false;
    int32_t samples = 0;
    bool stream = true;
    AudioClipScriptMethods* methods = nullptr;
    std::unique_ptr<AudioClipScriptMethods> ownedMethods;  // when the clip owns `methods`
    AudioWebRequest* request = nullptr;
    bool fedFromOutside = false;
    void* movie = nullptr;
    bool streamed = false;
    bool secondFlag = false;
  };
  const LegacyData* GetLegacyData() const { return m_Legacy; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  int32_t m_LoadType = 0;
  int32_t m_Channels = 0;
  int32_t m_Frequency = 0;
  int32_t m_BitsPerSample = 0;
  float m_Length = 0.0f;
  bool m_IsTrackerFormat = false;
  int32_t m_SubsoundIndex = 0;
  bool m_PreloadAudioData = true;
  bool m_LoadInBackground = false;
  bool m_Legacy3D = false;
  StreamedResource m_Resource;
  int32_t m_CompressionFormat = 0;

 private:
  LegacyData& GetOrCreateLegacy();
  SoundHandle CreateSound();
  /// The resource with its path resolved inside the data folder (empty path when refused).
  StreamedResource ResolvedResource() const;

  SoundHandle::Instance* m_PendingInstance = nullptr;
  LegacyData* m_Legacy = nullptr;
};

/// The process-wide lock of every clip's movie-audio queue.
std::recursive_mutex& GetClipQueueLock();
/// The audio manager's stop and restart: every clip lets its sound go, or loads it again.
void ReleaseAllClipSounds();
void ReloadAllClips();
