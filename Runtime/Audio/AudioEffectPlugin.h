#pragma once
// The adapter between the engine's audio effect plug-in form and the kit's DSP units: effect
// definitions published by native plug-ins are wrapped into kit unit descriptions whose
// callbacks forward to the definition; each unit keeps a state record telling the effect the
// host's sample rate, DSP tick, buffer size and play flags. Definitions are refreshed and units
// made on the main thread; the forwarding callbacks run on the kit's mixer thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/FMOD/FMOD.h"

struct AudioEffectHostInfo;
struct AudioEffectState;

using AudioEffectCallback = int32_t (*)(AudioEffectState* state);
using AudioEffectProcessCallback = int32_t (*)(AudioEffectState* state, float* in, float* out, uint32_t length,
                                               int32_t inchannels, int32_t outchannels);
using AudioEffectSetPositionCallback = int32_t (*)(AudioEffectState* state, uint32_t position);
using AudioEffectSetFloatCallback = int32_t (*)(AudioEffectState* state, int32_t index, float value);
using AudioEffectGetFloatCallback = int32_t (*)(AudioEffectState* state, int32_t index, float* value, char* valuestr);

/// One parameter of an effect definition (64 bytes).
struct AudioEffectParameterDefinition {
  char name[16];
  char unit[16];
  const char* description;
  float min;
  float max;
  float defaultval;
  float displayscale;
  float displayexponent;
  uint32_t reserved;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "a parameter definition is 64 bytes");

/// A plug-in's effect record (136 bytes).
struct AudioEffectDefinition {
  enum : uint64_t { kFlagSideChain = 1, kFlagSpatializer = 2 };
  uint32_t structsize;
  uint32_t paramstructsize;
  uint8_t unread0[12];
  uint32_t numparameters;
  uint64_t flags;
  char name[32];
  AudioEffectCallback create;
  AudioEffectCallback release;
  AudioEffectCallback reset;
  AudioEffectProcessCallback process;
  AudioEffectSetPositionCallback setposition;
  AudioEffectParameterDefinition* paramdefs;
  AudioEffectSetFloatCallback setfloatparameter;
  AudioEffectGetFloatCallback getfloatparameter;
  uint8_t unread1[8];
};
static_assert(sizeof(AudioEffectDefinition) == 136, "an effect definition is 136 bytes");
static_assert(offsetof(AudioEffectDefinition, create) == 64 &&
                  offsetof(AudioEffectDefinition, getfloatparameter) == 120,
              "the callbacks sit where plug-ins put them");

/// What a spatializer effect reads of its source: two 4x4 matrices (identity at creation),
/// the source's distance-driven values, and the plug-in's own distance attenuation (given the
/// plug-in state, the out value, the distance and the engine's attenuation; 0 means that its
/// value is to be used).
struct SpatializerData {
  float listenermatrix[16];
  float sourcematrix[16];
  float spatialblend;
  float reverbzonemix;
  float spread;
  float stereopan;
  int32_t (*distanceattenuationcallback)(void* state, float* attenuation, float distance, float engineAttenuation);
};
static_assert(sizeof(SpatializerData) == 152, "the spatializer data is 152 bytes");

struct AudioPluginDSPDescription;

/// The record handed to every effect callback: 80 public bytes, then the adapter's own.
struct AudioEffectState {
  enum : uint32_t { kFlagPlaying = 1, kFlagPaused = 2, kFlagMuted = 4, kFlagSideChainTarget = 8 };
  uint32_t structsize;
  uint32_t samplerate;
  uint64_t currdsptick;
  uint64_t prevdsptick;
  float* sidechainbuffer;
  void* effectdata;
  uint32_t flags;
  uint32_t unused;
  AudioEffectHostInfo* hostinfo;
  SpatializerData* spatializerdata;
  uint32_t dspbuffersize;
  uint32_t hostapiversion;
  uint8_t reserved[8];
  // The adapter's part.
  AudioEffectState* ringPrev;
  AudioEffectState* ringNext;
  AudioPluginDSPDescription* description;
  FMOD::DSP* dsp;
  uint8_t padding[32];
};
static_assert(offsetof(AudioEffectState, ringPrev) == 80, "the public part is 80 bytes");
static_assert(sizeof(AudioEffectState) == 144, "a state is 144 bytes");
inline constexpr uint32_t kAudioEffectHostAPIVersion = 0x10300;

/// A definition wrapped as a kit unit description; shared by its entry and its live units.
struct AudioPluginDSPDescription {
  FMOD_DSP_DESCRIPTION kit{};
  AudioEffectDefinition definition{};
  std::vector<AudioEffectParameterDefinition> parameters;
  std::vector<FMOD_DSP_PARAMETERDESC> kitParameters;
  std::vector<std::string> texts;
  int32_t refCount = 0;

  static AudioPluginDSPDescription* Build(const AudioEffectDefinition& definition);
  void AddRef() { ++refCount; }
  void Release();
};

/// One known effect: a plug-in definition (with the ring of its live states) or a kit type.
class AudioPluginEffectEntry {
 public:
  AudioPluginEffectEntry() = default;
  AudioPluginEffectEntry(const AudioPluginEffectEntry&) = delete;
  AudioPluginEffectEntry& operator=(const AudioPluginEffectEntry&) = delete;
  ~AudioPluginEffectEntry() { Release(); }

  void Init(const AudioEffectDefinition& definition, bool withInstanceRing);
  void InitBuiltin(FMOD_DSP_TYPE type) { m_BuiltinType = type; }
  /// A new unit, or null; `spatializer` receives the spatializer data when asked and present.
  FMOD::DSP* CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                       SpatializerData** spatializer = nullptr);
  /// Releases every live unit, then drops the description.
  void Release();

  const AudioPluginDSPDescription* GetDescription() const { return m_Description; }
  FMOD_DSP_TYPE GetBuiltinType() const { return m_BuiltinType; }
  size_t GetLiveUnitCount() const;
  bool m_Present = false;

 private:
  AudioPluginDSPDescription* m_Description = nullptr;
  FMOD_DSP_TYPE m_BuiltinType = FMOD_DSP_TYPE_UNKNOWN;
  AudioEffectState* m_Ring = nullptr;  // sentinel
};

/// Sets or clears a state flag of a plug-in unit from the main thread (the mixer thread changes
/// the play bits of the same word, so both sides change it atomically).
void SetAudioEffectStateFlag(AudioEffectState& state, uint32_t flag, bool set);

/// The kit callbacks installed in every wrapped description (mixer thread).
FMOD_RESULT PluginDSPCreate(FMOD_DSP_STATE* state);
FMOD_RESULT PluginDSPRelease(FMOD_DSP_STATE* state);
FMOD_RESULT PluginDSPReset(FMOD_DSP_STATE* state);
FMOD_RESULT PluginDSPRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels,
                          int outchannels);
FMOD_RESULT PluginDSPSetPosition(FMOD_DSP_STATE* state, unsigned int position);
FMOD_RESULT PluginDSPSetParameter(FMOD_DSP_STATE* state, int index, float value);
FMOD_RESULT PluginDSPGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

/// Where the effect definitions come from: plug-in `index`'s array of definition pointers and
/// their count (the player's native plug-in table unless a test installs its own).
using AudioEffectPluginSource = int32_t (*)(uint32_t index, AudioEffectDefinition*** definitions);
using AudioEffectPluginCount = uint32_t (*)();
void SetAudioEffectPluginSource(AudioEffectPluginCount count, AudioEffectPluginSource source);

/// The audio manager's entries, refreshed from the loaded plug-ins (none while audio is off).
std::vector<AudioPluginEffectEntry*>* GetAudioEffectDefinitions(int32_t* count);
/// Appends the entries whose definition is a spatializer.
void GetSpatializerDefinitions(std::vector<AudioPluginEffectEntry*>& out);
