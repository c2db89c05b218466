#pragma once
// The kit's inner records: shared by the system, the mixer and the outputs.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/SoundBytes.h"

namespace FMOD {

struct DSPConnection::Impl {
  DSPConnection face{this};
  System::Impl* sys = nullptr;
  float mix = 1.0f;
};

struct DSP::Impl {
  DSP face{this};
  System::Impl* sys = nullptr;
  std::string name;
  FMOD_DSP_DESCRIPTION description{};
  FMOD_DSP_STATE state{};
  void* userData = nullptr;
  bool bypass = false;
  bool active = true;
  bool builtin = false;  // group heads and the sound-card unit (released with their owner)
  std::vector<DSP::Impl*> inputs;
  std::vector<DSP::Impl*> outputs;
  /// Made on first request: the output (wet) connection and the dry path around the unit.
  std::unique_ptr<DSPConnection::Impl> wet;
  std::unique_ptr<DSPConnection::Impl> dry;
};

struct ChannelGroup::Impl {
  ChannelGroup face{this};
  System::Impl* sys = nullptr;
  std::string name;
  float volume = 1.0f;
  float pitch = 1.0f;
  bool paused = false;
  bool mute = false;
  Impl* parent = nullptr;
  std::vector<Impl*> children;
  DSP::Impl* head = nullptr;
  std::vector<DSP::Impl*> chain;  // units added below the head, top first
  std::vector<float> buffer;
};

struct Sound::Impl {
  Sound face{this};
  System::Impl* sys = nullptr;
  std::shared_ptr<SoundData> data;
  FMOD_MODE mode = 0;
  void* userData = nullptr;
  std::atomic<int32_t> openState{FMOD_OPENSTATE_READY};
  std::vector<std::unique_ptr<Sound::Impl>> subsounds;
  Sound::Impl* parent = nullptr;
};

struct Channel::Impl {
  Channel face{this};
  System::Impl* sys = nullptr;
  bool inUse = false;
  bool ended = false;
  std::shared_ptr<SoundData> data;
  std::unique_ptr<StreamWindow> stream;  // the decoded window of a streamed sound
  Sound::Impl* sound = nullptr;
  DSP::Impl* dspSource = nullptr;  // a unit played as the sound
  ChannelGroup::Impl* group = nullptr;
  double position = 0.0;
  float volume = 1.0f;
  float pan = 0.0f;
  float frequency = 0.0f;
  bool paused = false;
  bool mute = false;
  bool loop = false;
  int32_t priority = 128;
  uint64_t delay[4] = {0, 0, 0, 0};
  FMOD_CHANNEL_CALLBACK callback = nullptr;
  void* userData = nullptr;
  FMOD_REVERB_CHANNELPROPERTIES reverb{};
  FMOD_VECTOR pos{0, 0, 0};
  FMOD_VECTOR vel{0, 0, 0};
  float minDistance = 1.0f;
  float maxDistance = 10000.0f;
  float panLevel = 0.0f;
  float spread = 0.0f;
  float dopplerLevel = 1.0f;
  /// The distance gain the custom rolloff callback gave at the last update (1 before any).
  float customRolloff = 1.0f;
  void Reset();
};

struct System::Impl {
  System* face = nullptr;
  std::recursive_mutex lock;
  FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
  bool initialized = false;
  int32_t driver = 0;
  FMOD_SPEAKERMODE speakerMode = 2;
  unsigned int bufferLength = 1024;
  int32_t bufferCount = 4;
  int32_t sampleRate = 48000;
  int32_t softwareChannels = 32;
  int32_t resampler = 0;
  void* userData = nullptr;
  std::vector<std::unique_ptr<Channel::Impl>> channels;
  std::vector<std::unique_ptr<ChannelGroup::Impl>> groups;
  std::vector<std::unique_ptr<DSP::Impl>> dsps;
  std::vector<Sound::Impl*> sounds;  // every top-level sound not yet released (freed by release)
  ChannelGroup::Impl* master = nullptr;
  DSP::Impl* soundCard = nullptr;
  std::atomic<uint64_t> dspClock{0};
  std::vector<Channel::Impl*> endNotices;
  FMOD_FILE_OPENCALLBACK fileOpen = nullptr;
  FMOD_FILE_CLOSECALLBACK fileClose = nullptr;
  FMOD_FILE_READCALLBACK fileRead = nullptr;
  FMOD_FILE_SEEKCALLBACK fileSeek = nullptr;
  FMOD_SYSTEM_CALLBACK systemCallback = nullptr;
  FMOD_3D_ROLLOFFCALLBACK rolloffCallback = nullptr;
  std::atomic<bool> deviceListChanged{false};
  float dopplerScale = 1, distanceFactor = 1, rolloffScale = 1;
  FMOD_VECTOR listenerPos{0, 0, 0}, listenerVel{0, 0, 0}, listenerForward{0, 0, 1}, listenerUp{0, 0, 1};

  // Output thread ("no sound") or SDL device; stopped by close.
  std::thread clockThread;
  std::atomic<bool> clockRunning{false};
  uint32_t sdlDevice = 0;

  // Non-blocking opens.
  std::thread loaderThread;
  std::mutex loaderLock;
  std::condition_variable loaderWake;
  std::condition_variable loaderDone;
  std::deque<std::function<void()>> loaderJobs;
  bool loaderStop = false;
  int32_t loadsInFlight = 0;

  std::vector<float> mixScratch;
  std::vector<float> unitInput;

  /// Mixes `frames` stereo frames into `out` and advances the DSP clock (takes the lock).
  void Mix(float* out, unsigned int frames);
  void MixGroup(ChannelGroup::Impl* group, unsigned int frames);
  void MixChannel(Channel::Impl& channel, bool audible, unsigned int frames);
  void MixUnitChannel(Channel::Impl& channel, bool audible, unsigned int frames);
  void EndChannel(Channel::Impl& channel);
  /// The first channel not in use, or null.
  Channel::Impl* FreeChannel();
  FMOD_RESULT StartOutput();
  void StopOutput();
  void StopLoader();
  ChannelGroup::Impl* MakeGroup(const char* name);
  DSP::Impl* MakeDSP(const char* name, bool builtin);
  FMOD_RESULT OpenSound(Sound::Impl* sound, std::string name, const char* userName, std::vector<uint8_t> memory,
                        FMOD_MODE mode, FMOD_CREATESOUNDEXINFO info);
};

}  // namespace FMOD
