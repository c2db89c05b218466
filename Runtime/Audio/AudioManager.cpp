// Sections: the kit's memory, under labels chosen from its memory type; the kit's files, through
// the engine file layer; the master tick unit.

#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCall.h"
#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

namespace {

// Runs the audio kit for the engine: it creates the kit's system with engine memory and file
// hooks, builds the channel groups, and drives the registered listeners, sources and mixers each
// frame. Loading clamps the settings and ApplySettings starts the kit, or restarts it when the
// requested output differs from the applied one. Update then walks mixers, scheduled sources,
// listeners and sources before it updates the kit itself. Device changes arrive through the system
// callback, which raises flags that Update turns into a restart or a notification. Stopping goes
// the other way: whatever holds kit objects lets them go before the system closes.
constexpr const char* kSourcePath = "Runtime/Audio/AudioManager";
// File-level rather than a member, so the handler can be set before a manager exists and stays set
// across kit restarts. There is one slot: a new handler replaces the old one and null switches
// notification off.
AudioManager::ConfigurationChangedHandler s_ConfigurationChanged = nullptr;

// --- the kit's memory, under labels chosen from its memory type ----------------------------------

MemoryLabel LabelOfType(uint32_t type) {
  // Compares just the low 16 bits, so flags above them do not change the label: 0x80000004 still
  // gives kMemFMODSample. The match is exact, not bitwise; a combined value such as 3 falls to
  // kMemFMOD.
  switch (type & 0xFFFFu) {
    case 1:
    case 2: return kMemFMODStream;
    case 4: return kMemFMODSample;
    case 8: return kMemFMODExtraDSP;
    default: return kMemFMOD;
  }
}
void* FMODAlloc(unsigned int size, uint32_t type, const char*) {
  return AllocateMemoryWithOptions(size, 16, LabelOfType(type), 0, "", __LINE__);
}
void* FMODRealloc(void* p, unsigned int size, uint32_t type, const char*) {
  return ReallocateMemory(p, size, 16, LabelOfType(type), 0, "", __LINE__);
}
// The label is derived again from the type, so a block goes back to the label it was allocated
// under as long as the kit passes the same type for both calls.
void FMODFree(void* p, uint32_t type, const char*) { FreeMemory(p, LabelOfType(type)); }

// --- the kit's files, through the engine file layer ----------------------------------------------

FMOD_RESULT FMODFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**) {
  // The accessor is built by placement in labelled memory, so plain delete must not be used on it.
  // Each path that drops it runs the destructor by hand and then frees under kMemAudio. On success
  // the kit holds it as its handle until FMODFileClose.
  auto* file = new (AllocateMemory(sizeof(FileAccessor), kMemAudio, alignof(FileAccessor), "", __LINE__)) FileAccessor;
  if (!file) return FMOD_ERR_MEMORY;
  if (!name || !file->OpenPath(ToAbsolutePathInFileSystem(name).c_str(), kFileOpenRead)) {
    file->~FileAccessor();
    FreeMemory(file, kMemAudio);
    return FMOD_ERR_FILE_NOTFOUND;
  }
  const uint64_t size = file->Size();
  // The kit's size is 32-bit, so a larger file is reported at the maximum instead of wrapping: 5
  // GiB becomes 4294967295, where a bare cast would give 1 GiB.
  if (filesize) *filesize = static_cast<unsigned int>(std::min<uint64_t>(size, 0xFFFFFFFFu));
  *handle = file;
  return FMOD_OK;
}
FMOD_RESULT FMODFileClose(void* handle, void*) {
  auto* file = static_cast<FileAccessor*>(handle);
  if (!file) return FMOD_ERR_FILE_NOHANDLE;
  // The result is kept before the accessor is destroyed. A failed close still frees it, so the
  // handle is dead after this call whatever is returned.
  const bool closed = file->Close();
  file->~FileAccessor();
  FreeMemory(file, kMemAudio);
  return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*) {
  auto* file = static_cast<FileAccessor*>(handle);
  if (!file) return FMOD_ERR_FILE_NOHANDLE;
  uint64_t count = 0;
  if (!file->Read(size, buffer, &count)) return FMOD_ERR_FILE_BAD;
  if (read) *read = static_cast<unsigned int>(count);
  // A short read counts as end of file, not as an error, and the bytes obtained are still
  // reported. Asking for 4096 with 1000 left sets read to 1000 and returns FMOD_ERR_FILE_EOF.
  return count < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void*) {
  auto* file = static_cast<FileAccessor*>(handle);
  if (!file) return FMOD_ERR_FILE_NOHANDLE;
  return file->Seek(position, kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// --- the master tick unit ------------------------------------------------------------------------

int32_t MasterDSPProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t,
                         int32_t outchannels) {
  // effectdata has to be the shared host record, which InitializeFMOD hands over when it creates
  // this unit. The tick advances by sample frames, not by single samples: a block of 1024 stereo
  // frames adds 1024.
  static_cast<AudioEffectHostInfo*>(state->effectdata)->currentTick += length;
  // The audio passes through unchanged. The copy is sized by the output channels, so the input
  // must have at least as many: 1024 frames of 2 channels copy 2048 floats.
  std::memcpy(out, in, sizeof(float) * length * static_cast<uint32_t>(outchannels));
  return 0;
}

// The "MasterDSP" effect: only a process callback.
AudioEffectDefinition MakeMasterDefinition() {
  AudioEffectDefinition definition{};
  definition.structsize = sizeof(AudioEffectDefinition);
  definition.paramstructsize = sizeof(AudioEffectParameterDefinition);
  // The definition was zeroed above and the copy stops one byte short, so the name stays
  // terminated even if it fills the field.
  std::strncpy(definition.name, "MasterDSP", sizeof(definition.name) - 1);
  definition.process = &MasterDSPProcess;
  return definition;
}

}  // namespace

// One record for the whole process, built on first use. InitializeFMOD fills in its rate and tick,
// the master unit advances the tick, and Update refreshes the rate and the flags, so it outlives
// kit restarts.
AudioEffectHostInfo& GetAudioEffectHostInfo() {
  static AudioEffectHostInfo s_Info;
  return s_Info;
}

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// Repeats the teardown of OnBeforeDestroy for a manager destroyed without it. The pointer is
// cleared after release, so when both run the second finds nothing to stop.
AudioManager::~AudioManager() {
  if (m_FMODSystem) {
    ShutdownFMOD();
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
  }
  ReleaseEffectDefinitions();
}

// Owns and deletes the raw entries. Call it after the system has been released, since units made
// from these definitions may live until then. A second call finds the list empty and does nothing.
void AudioManager::ReleaseEffectDefinitions() {
  // Their units went with the kit's close; the descriptions go now.
  for (AudioPluginEffectEntry* entry : m_EffectDefinitions) delete entry;
  m_EffectDefinitions.clear();
  m_MasterEntry.reset();
}

std::vector<AudioPluginEffectEntry*>& AudioManager::GetEffectDefinitionArray() {
  // Reserved once, on first access. Until more than 1024 entries are held, adding one does not
  // move the array, so references to its elements stay valid.
  if (m_EffectDefinitions.capacity() == 0) m_EffectDefinitions.reserve(1024);
  return m_EffectDefinitions;
}

// Looks up the configured spatializer by exact, case-sensitive name. The result is null when none
// is configured or when no available definition has that name, so callers must handle both. The
// entry still belongs to the manager.
AudioPluginEffectEntry* AudioManager::GetSpatializerDefinition() {
  if (m_SpatializerPlugin.text.empty()) return nullptr;
  std::vector<AudioPluginEffectEntry*> spatializers;
  GetSpatializerDefinitions(spatializers);
  for (AudioPluginEffectEntry* entry : spatializers)
    if (std::strcmp(entry->GetDescription()->definition.name, m_SpatializerPlugin.text.c_str()) == 0) return entry;
  return nullptr;
}

void AudioManager::SetConfigurationChangedHandler(ConfigurationChangedHandler handler) {
  s_ConfigurationChanged = handler;
}

void AudioManager::OnBeforeDestroy() {
  if (m_FMODSystem) {
    ShutdownFMOD();
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
  }
  ReleaseEffectDefinitions();
  Super::OnBeforeDestroy();
}

void AudioManager::OnLoadComplete(int32_t mode) {
  Super::OnLoadComplete(mode);
  // The loader runs no consistency pass over the global managers.
  CheckConsistency();
  ApplySettings();
}

void AudioManager::CheckConsistency() {
  Super::CheckConsistency();
  // NaN is tested first because clamp compares, and with NaN both comparisons are false, so it
  // would come out unchanged. Here NaN becomes 0, -1 becomes 0, and a rolloff scale of 12 becomes
  // 10.
  auto clampFloat = [](float& v, float high) { v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, high); };
  clampFloat(m_Volume, 1.0f);
  clampFloat(m_RolloffScale, 10.0f);
  clampFloat(m_DopplerFactor, 10.0f);
  m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
  m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
  m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
  m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
  m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

void AudioManager::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Volume = 1.0f;
  m_RolloffScale = 1.0f;
  m_DopplerFactor = 1.0f;
  m_DefaultSpeakerMode = 2;
  // Zero for the sample rate and for the buffer size means that the kit's own value is kept;
  // InitializeFMODOutput tests for it.
  m_SampleRate = 0;
  m_DSPBufferSize = 0;
  m_VirtualVoiceCount = 512;
  m_RealVoiceCount = 32;
  m_SpatializerPlugin = AlignedString();
  m_DisableAudio = false;
  std::memset(m_PreferredOutputDriver, 0, sizeof(m_PreferredOutputDriver));
}

AudioManager::OutputSettings AudioManager::GetRequestedOutputSettings() const {
  return OutputSettings{m_DefaultSpeakerMode, m_SampleRate, m_DSPBufferSize, m_VirtualVoiceCount, m_RealVoiceCount};
}

// Returns true on success and leaves the last error as it was, so the stored text and code
// describe the latest failure, not the latest call. A failure is stored, logged behind the
// message, and reported as false for the caller to stop on.
bool AudioManager::CheckFMODResult(FMOD_RESULT result, const char* message) {
  if (result == FMOD_OK) return true;
  m_LastErrorText = FMOD_ErrorString(result);
  m_LastErrorCode = result;
  ErrorString(std::string(message) + m_LastErrorText);
  return false;
}

#define VELTO_AUDIO_CALL(call) VELTO_AUDIO_KIT_CALL(call)

// Starts the kit, or starts it again after ShutdownFMOD. A restart finds the system object still
// there, because shutdown closes it without releasing it, so creation is skipped and the output,
// callbacks, groups and sound manager are set up anew.
bool AudioManager::InitializeFMOD() {
  if (m_DisableAudio) return false;
  if (!m_FMODSystem) {
    // The kit takes its memory hooks before its first allocation, so this must come ahead of
    // FMOD_System_Create. It is skipped on a restart, when blocks from these hooks are still in
    // use.
    FMOD_Memory_Initialize(nullptr, 0, &FMODAlloc, &FMODRealloc, &FMODFree, 0xFFFFFFFFu);
    if (!CheckFMODResult(FMOD_System_Create(&m_FMODSystem), "FMOD failed to initialize ... ")) {
      m_FMODSystem = nullptr;
      return false;
    }
    m_FMODSystem->setFileSystem(&FMODFileOpen, &FMODFileClose, &FMODFileRead, &FMODFileSeek, -1);
  }
  // Without an output nothing else can be set up, so the system is released and audio is disabled.
  // ApplySettings and later calls to this method then return at once instead of trying again.
  if (!InitializeFMODOutput()) {
    ShutdownFMOD();
    m_FMODSystem->release();
    m_FMODSystem = nullptr;
    m_DisableAudio = true;  // audio stays off for the rest of the run
    return false;
  }
  if (!CheckFMODResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES),
                       "FMOD failed to initialize ... "))
    return false;
  if (!CheckFMODResult(m_FMODSystem->setCallback(&AudioManager::SystemCallback),
                       "FMOD failed to setup system callbacks ... "))
    return false;
  if (!CheckFMODResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
                       "FMOD failed to setup channel callbacks ... "))
    return false;
  if (!CheckFMODResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                       "FMOD failed to setup channel groups ... "))
    return false;

  AudioEffectHostInfo& host = GetAudioEffectHostInfo();
  int rate = 0;
  m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
  host.sampleRate = static_cast<uint32_t>(rate);
  host.dspBufferSize = static_cast<uint32_t>(m_DSPBufferSize);
  // The tick starts from the kit's clock, not from zero, and the master unit counts on from there.
  host.currentTick = GetDSPClock();

  // The master tick unit: counts the samples that reach the master group.
  if (!m_MasterEntry) {
    // The entry is made once and kept over restarts. Shutdown releases just the unit created from
    // it, and the next start makes a new unit from the same entry.
    m_MasterEntry = std::make_unique<AudioPluginEffectEntry>();
    m_MasterEntry->Init(MakeMasterDefinition(), false);
  }
  m_MasterDSP = m_MasterEntry->CreateDSP(m_FMODSystem, &host, nullptr);
  // A missing unit is turned into an error code so that both failures are handled by the one call
  // below, and addDSP is not tried with a null unit.
  FMOD_RESULT result = m_MasterDSP ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
  if (result == FMOD_OK) result = m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, nullptr);
  VELTO_AUDIO_CALL(result);

  struct GroupSetup {
    const char* name;
    FMOD::ChannelGroup** group;
    FMOD::ChannelGroup** parent;
  } groups[] = {{"FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_FMODMaster},
                {"FX_UseVol", &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_FX_IgnoreVolume},
                {"NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume, &m_ChannelGroup_FMODMaster},
                {"NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume, &m_ChannelGroup_NoFX_IgnoreVolume}};
  // The table order matters: a parent must exist before its child is attached. "FX_UseVol" needs
  // "FX_IgnoreVol" from the step before. The table stores the addresses of the group members, so
  // each parent is read here, after it was created, and not when the table is built.
  for (const GroupSetup& setup : groups) {
    if (!CheckFMODResult(m_FMODSystem->createChannelGroup(setup.name, setup.group),
                         "FMOD failed to setup channel groups ... "))
      return false;
    if (!CheckFMODResult((*setup.parent)->addGroup(*setup.group), "FMOD failed to setup channel groups ... "))
      return false;
  }
  SetupMasterDSP();
  // InitializeFMODOutput may have lowered the speaker mode to what the driver offers. The request
  // is stored again here, so the comparison in ApplySettings sees no difference; otherwise a
  // request of 5 on a driver of 2 would restart the kit at each call.
  m_AppliedOutput = GetRequestedOutputSettings();
  // Created last, so a non-null sound manager tells ApplySettings that the whole setup was
  // completed.
  m_SoundManager = new SoundManager(m_FMODSystem);
  return true;
}

// Chooses driver, speaker mode, buffer, mix format and voice counts, then opens the output. The
// kit takes these settings only while it is not initialized, so they all have to come before init,
// and changing one later needs a restart through ReinitializeFMOD.
bool AudioManager::InitializeFMODOutput() {
  int drivers = 0;
  if (!CheckFMODResult(m_FMODSystem->getNumDrivers(&drivers), "FMOD failed to get number of drivers ... "))
    return false;
  // With no output device the kit runs on its silent output instead of failing, so its clock and
  // sounds still work.
  if (drivers == 0 || m_DisableAudio) {
    if (!CheckFMODResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                         "FMOD failed to initialize nosound device ... "))
      return false;
  }
  int driver = 0;
  m_FMODSystem->getDriver(&driver);
  if (!CheckFMODResult(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, nullptr, &m_DriverSpeakerMode),
                       "FMOD failed to get driver capabilities ... "))
    return false;
  m_AppliedOutput = GetRequestedOutputSettings();
  // The mode is lowered to the driver's, not raised: a request of 5 on a driver of 2 gives 2,
  // while a request of 2 on a driver of 5 stays 2. Mode 7 is passed on as requested.
  if (m_DriverSpeakerMode < m_AppliedOutput.speakerMode && m_AppliedOutput.speakerMode != 7)
    m_AppliedOutput.speakerMode = m_DriverSpeakerMode;

  // The handheld output's extra driver record: session category, speaker not forced, mixing.
  uint8_t extra[8] = {1, 0, 0, 0, 0, 1, 0, 0};

  if (m_FMODSystem->setSpeakerMode(m_AppliedOutput.speakerMode) != FMOD_OK) {
    WarningString(
        "FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
    m_AppliedOutput.speakerMode = 2;
    if (!CheckFMODResult(m_FMODSystem->setSpeakerMode(2), "FMOD failed to set speaker mode ... ")) return false;
  }
  if (m_DSPBufferSize != 0) {
    unsigned int length = 0;
    int count = 0;
    // Read first because the setter takes length and count together; just the length is replaced
    // and the kit's buffer count is kept.
    if (!CheckFMODResult(m_FMODSystem->getDSPBufferSize(&length, &count), "FMOD failed to get DSP Buffer size ... "))
      return false;
    if (!CheckFMODResult(m_FMODSystem->setDSPBufferSize(static_cast<unsigned int>(m_DSPBufferSize), count),
                         "FMOD failed to set DSP Buffer size ... "))
      return false;
  }
  int rate = 0, resampler = 0;
  FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
  if (!CheckFMODResult(m_FMODSystem->getSoftwareFormat(&rate, &format, nullptr, nullptr, &resampler, nullptr),
                       "FMOD failed to get driver capabilities ... "))
    return false;
  // A rate of 0 keeps the kit's current rate. If the kit rejects the requested one as an invalid
  // parameter, the next step tries again with its own rate, so an unusual project setting does not
  // cost all audio.
  const int requested = m_AppliedOutput.sampleRate != 0 ? m_AppliedOutput.sampleRate : rate;
  FMOD_RESULT result = m_FMODSystem->setSoftwareFormat(requested, format, 0, 8, resampler);
  if (result == FMOD_ERR_INVALID_PARAM) result = m_FMODSystem->setSoftwareFormat(rate, format, 0, 8, resampler);
  if (!CheckFMODResult(result, "FMOD failed to get driver capabilities ... ")) return false;
  if (!CheckFMODResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                       "FMOD failed to set software channel count ... "))
    return false;
  // A device that cannot be opened gets one more try on the silent output. If that fails too,
  // InitializeFMOD switches audio off.
  if (m_FMODSystem->init(m_VirtualVoiceCount, 0, extra) != FMOD_OK) {
    ErrorString("FMOD failed to initialize the output device, attempting to initialize the null output.");
    m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    if (!CheckFMODResult(m_FMODSystem->init(m_VirtualVoiceCount, 0, extra), "FMOD failed to initialize ... "))
      return false;
  }
  return true;
}

void AudioManager::SetupMasterDSP() {
  if (!m_FMODSystem || !m_ChannelGroup_FMODMaster) return;
  m_FMODSystem->update();
  FMOD::DSP* dspMaster = nullptr;
  FMOD::DSP* dspMasterParent = nullptr;
  FMOD::DSP* dspTarget = nullptr;
  FMOD_RESULT result = m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster);
  VELTO_AUDIO_CALL(result);
  if (!dspMaster) return;
  VELTO_AUDIO_CALL(dspMaster->getOutput(0, &dspMasterParent, NULL));
  VELTO_AUDIO_CALL(dspMaster->getInput(0, &dspTarget, NULL));
  // Goes one unit further down, from the first input of the master head to that unit's own first
  // input, which becomes the new place for the reverb. If there is no such unit the rerouting is
  // skipped.
  if (dspTarget) VELTO_AUDIO_CALL(dspTarget->getInput(0, &dspTarget, NULL));
  if (!dspMasterParent || !dspTarget) return;
  int numInputs = 0;
  VELTO_AUDIO_CALL(dspMasterParent->getNumInputs(&numInputs));
  // The kit's global reverb is mixed below the master tick unit and the master group.
  for (int n = numInputs - 1; n >= 0; --n) {
    FMOD::DSP* dspToBeRerouted = nullptr;
    VELTO_AUDIO_CALL(dspMasterParent->getInput(n, &dspToBeRerouted, NULL));
    if (!dspToBeRerouted) continue;
    char namebuf[32] = {};
    VELTO_AUDIO_CALL(dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL));
    if (std::strcmp(namebuf, "SFX Reverb") != 0) continue;
    // Cuts the outputs and keeps the inputs, so whatever feeds the reverb stays connected while it
    // moves under its new target.
    VELTO_AUDIO_CALL(dspToBeRerouted->disconnectAll(false, true));
    VELTO_AUDIO_CALL(dspTarget->addInput(dspToBeRerouted, NULL));
  }
}

// Stops the kit but keeps the system object for a restart; callers that are finished with it
// release it themselves. Users of kit objects go first, then groups, sounds and the sound manager,
// and the system closes last, since closing it invalidates what is left.
void AudioManager::ShutdownFMOD() {
  if (!m_FMODSystem) return;
  // Every source (live or not) lets its groups go: the kit's stop frees them.
  {
    dynamic_array<Object*> sources(kMemTempAlloc);
    FindObjectsOfClass(kAudioSourceClassID, sources, false);
    for (Object* source : sources) static_cast<AudioSource*>(source)->Cleanup();
  }
  m_Listeners.ForEach([](AudioListener& listener) { listener.RemoveFilters(); });
  m_Mixers.ForEach([](AudioMixer& mixer) { mixer.Release(); });
  ReleaseAllScriptFilterUnits();
  // Children come before their parents, the reverse of creation. The master group is not released,
  // because it belongs to the kit; its pointer is just cleared further down.
  for (FMOD::ChannelGroup** group : {&m_ChannelGroup_NoFX_UseVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                     &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_FX_IgnoreVolume}) {
    if (*group) (*group)->release();
    *group = nullptr;
  }
  if (m_MasterDSP) m_MasterDSP->release();
  m_MasterDSP = nullptr;
  m_ChannelGroup_FMODMaster = nullptr;
  // The sounds go before the system closes (their kit sounds are released by the flush).
  ReleaseAllClipSounds();
  delete m_SoundManager;
  m_SoundManager = nullptr;
  m_FMODSystem->close();
}

// Restarts the kit with the current settings. Clips are reloaded before the sources, because
// shutdown released their sounds, and the listeners' filters follow once the new groups exist. The
// change is announced even when the restart failed, so the handler can react to lost audio too.
void AudioManager::ReinitializeFMOD() {
  if (!m_FMODSystem) return;
  ++m_RestartCount;
  ShutdownFMOD();
  InitializeFMOD();
  if (IsRunning()) {
    ReloadAllClips();
    m_Sources.ForEach([](AudioSource& source) { source.OnLoadComplete(0); });
    m_Listeners.ForEach([](AudioListener& listener) { listener.ApplyFilters(); });
  }
  m_ConfigurationChangePending = true;
  InvokeOnAudioConfigurationChanged();
}

void AudioManager::ApplySettings() {
  if (m_DisableAudio) return;
  if (!m_FMODSystem || !m_SoundManager) {
    InitializeFMOD();
    m_ListenerPause = false;
    if (!IsRunning()) return;
  }
  // After a first start both sides are equal and this is skipped. It matters when settings are
  // applied to a running kit: another speaker mode, rate, buffer size or voice count needs a
  // restart, while volume, doppler and rolloff are set live below.
  if (!(GetRequestedOutputSettings() == m_AppliedOutput)) {
    ReinitializeFMOD();
    if (!IsRunning()) return;
  }
  // The effects the loaded plug-ins publish are wrapped once the kit runs.
  GetAudioEffectDefinitions(nullptr);
  m_AppliedVolume = m_Volume;
  // Set on the two "UseVol" groups alone. They are children of the "IgnoreVol" groups, so sounds
  // attached directly to a parent keep their level.
  m_ChannelGroup_FX_UseVolume->setVolume(m_AppliedVolume);
  m_ChannelGroup_NoFX_UseVolume->setVolume(m_AppliedVolume);
  m_FMODSystem->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

// Called by the kit when its device list changes. It selects driver 0, and if that fails it just
// requests a reset: restarting here would close the system from inside its own callback. Update
// carries out the restart and the notification later.
FMOD_RESULT AudioManager::SystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*) {
  if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED || !system) return FMOD_OK;
  int drivers = 0;
  FMOD_RESULT result = system->getNumDrivers(&drivers);
  if (result != FMOD_OK || drivers == 0) return result;
  result = system->setDriver(0);
  AudioManager* manager = GetAudioManagerPtr();
  if (result != FMOD_OK) {
    WarningString(
        FormatString("Default audio device was changed, but the audio system failed to initialize it (%s). "
                     "Attempting to reset sound system.",
                     FMOD_ErrorString(result)));
    if (manager) manager->m_ResetRequested = true;
    return result;
  }
  if (manager) {
    manager->m_DeviceWasChanged = true;
    manager->m_ConfigurationChangePending = true;
  }
  return result;
}

void AudioManager::InvokeOnAudioConfigurationChanged() {
  // Taking the flag and clearing it in one step means that a change is announced once, however
  // many callers arrive, and one raised during the handler is kept for the next call.
  if (!m_ConfigurationChangePending.exchange(false)) return;
  const bool deviceWasChanged = m_DeviceWasChanged.exchange(false);
  // A handler may restart the kit, which calls this method again from inside. Depths 0 and 1 call
  // the handler and a third nested call logs the error instead, which ends the loop. The counter
  // rises in both cases, so the decrement below always matches.
  if (m_ConfigurationNesting++ < 2) {
    if (s_ConfigurationChanged) s_ConfigurationChanged(deviceWasChanged);
  } else {
    ErrorString(
        "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
        "aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration "
        "in response to device changes.");
  }
  --m_ConfigurationNesting;
}

void AudioManager::Update() {
  if (!IsRunning()) return;
  const TimeManager* time = GetTimeManager();
  const float delta = time ? time->GetDeltaTime() : 0.0f;
  // Mixers and scheduled sources go ahead of the listeners and sources, so a source started from
  // the schedule joins the live list in time for this frame's update. The kit update comes after
  // all of them and picks up their changes together.
  m_Mixers.ForEach([delta](AudioMixer& mixer) { mixer.Update(delta); });
  ProcessScheduledSources();
  m_Listeners.ForEach([](AudioListener& listener) { listener.Update(); });
  m_Sources.ForEach([](AudioSource& source) { source.Update(); });
  AudioEffectHostInfo& host = GetAudioEffectHostInfo();
  int rate = 0;
  m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
  host.sampleRate = static_cast<uint32_t>(rate);
  uint32_t flags = host.flags.load() | 1u;
  // Bit 1 is always set here and bit 2 follows the player pause, leaving other bits alone: from 0
  // the result is 3 when paused and 1 when not. The value is built locally and stored once, so the
  // mixing side does not see a half-made state.
  flags = m_PlayerPause ? (flags | 2u) : (flags & ~2u);
  host.flags = flags;
  m_FMODSystem->update();
  // Handled after the kit's update, so a reset requested during it is done in the same frame.
  // ReinitializeFMOD sends its own notification, and the call below then normally finds the flag
  // already cleared.
  if (m_ResetRequested.exchange(false)) ReinitializeFMOD();
  InvokeOnAudioConfigurationChanged();
}

void AudioManager::FixedUpdate() {
  if (!IsRunning()) return;
  m_Listeners.ForEach([](AudioListener& listener) { listener.FixedUpdate(); });
  m_Sources.ForEach([](AudioSource& source) { source.FixedUpdate(); });
}

void AudioManager::AddAudioSource(AudioSource* source) { m_Sources.PushBack(source->GetLiveNode()); }
void AudioManager::RemoveAudioSource(AudioSource* source) {
  // Leaves both lists, so neither keeps a node of a source that is going away, whether it was
  // playing or still waiting for its start.
  source->GetLiveNode().Unlink();
  source->GetScheduledNode().Unlink();
}
void AudioManager::AddAudioListener(AudioListener* listener) { m_Listeners.PushBack(listener->GetNode()); }
void AudioManager::RemoveAudioListener(AudioListener* listener) { listener->GetNode().Unlink(); }
AudioListener* AudioManager::GetAudioListener() const {
  return m_Listeners.GetFirst() ? m_Listeners.GetFirst()->GetOwner() : nullptr;
}
void AudioManager::ScheduleSource(AudioSource* source, double time) {
  // Scheduling again replaces the earlier request, since a source has one scheduled node and one
  // time. The sign of the time selects its meaning in ProcessScheduledSources.
  source->GetScheduledNode().Unlink();
  source->SetScheduledTime(time);
  m_ScheduledSources.PushFront(source->GetScheduledNode());
}
void AudioManager::UnscheduleSource(AudioSource* source) { source->GetScheduledNode().Unlink(); }

void AudioManager::ProcessScheduledSources() {
  m_ScheduledSources.ForEach([this](AudioSource& source) {
    const double time = source.GetScheduledTime();
    const SoundChannel& channel = source.GetChannel();
    if (time != 0.0 && channel.IsValid()) {
      int rate = 0;
      m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
      // A positive time is absolute, in seconds of unpaused clock, so the paused samples are
      // added: 2.0 at 48000 with 4800 paused gives 100800. A negative time is a delay from now:
      // -0.5 at clock 96000 gives 120000. Zero sets no delay.
      const uint64_t start = time > 0.0 ? static_cast<uint64_t>(time * rate) + m_PausedTotal
                                        : GetDSPClock() + static_cast<uint64_t>(-time * rate);
      // The kit takes the 64-bit clock as two 32-bit halves, high one first. This is done ahead of
      // UpdatePauseState, so the start time is in place when the channel's pause state is settled.
      channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32),
                        static_cast<uint32_t>(start & 0xFFFFFFFFu));
      source.SetHasScheduledStartDelay(true);
    }
    // Removes the node that is being visited, so ForEach must allow that. The list is empty
    // afterwards and each request is handled once.
    source.GetScheduledNode().Unlink();
    m_Sources.PushBack(source.GetLiveNode());
    source.UpdateAllChannels();
    source.UpdatePauseState();
  });
}

void AudioManager::SetListenerAttributes(const Vector3f& position, const Vector3f& velocity, const Vector3f& forward,
                                         const Vector3f& up) {
  if (!m_FMODSystem) return;
  const FMOD_VECTOR p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
  const FMOD_VECTOR f{forward.x, forward.y, forward.z}, u{up.x, up.y, up.z};
  VELTO_AUDIO_CALL(m_FMODSystem->set3DListenerAttributes(0, &p, &v, &f, &u));
}

// Looks for a rigidbody on the object and then on each ancestor. One found anywhere gives mode 1,
// fixed steps, as such objects move with physics; a microphone on a child of a rigidbody vehicle
// gets 1. Otherwise, and for a null object, it is 2, frames.
int32_t AudioManager::GetAutomaticUpdateMode(const GameObject* gameObject) {
  for (const Transform* t = gameObject ? gameObject->GetTransform() : nullptr; t; t = t->GetParent()) {
    const GameObject* owner = t->GetGameObjectPtr();
    if (owner && owner->QueryComponentDerivedFrom(kRigidbodyClassID)) return 1;
  }
  return 2;
}

void AudioManager::ReconnectOutputs() {
  m_Sources.ForEach([](AudioSource& source) { source.ReconnectOutput(); });
  m_Mixers.ForEach([](AudioMixer& mixer) {
    if (mixer.GetRuntime()) mixer.ReconnectOutput();
  });
}
void AudioManager::AddAudioMixer(AudioMixer* mixer) { m_Mixers.PushBack(mixer->GetNode()); }
void AudioManager::RemoveAudioMixer(AudioMixer* mixer) { mixer->GetNode().Unlink(); }

void AudioManager::SetListenerPause(bool pause) {
  if (m_ListenerPause == pause) return;
  m_ListenerPause = pause;
  UpdatePauseState();
}

void AudioManager::SetPause(bool pause) {
  if (m_PlayerPause == pause) return;
  m_PlayerPause = pause;
  UpdatePauseState();
}

bool AudioManager::IsPaused(bool ignoreListenerPause) const {
  // A source may opt out of the listener pause, but not of the player pause.
  return m_PlayerPause || (m_ListenerPause && !ignoreListenerPause);
}

void AudioManager::UpdatePauseState() {
  if (!IsRunning()) return;
  const uint64_t now = GetDSPClock();
  const bool paused = m_ListenerPause || m_PlayerPause;
  // A start of 0 means that no pause is running. Overlapping pauses count as one: listener paused
  // at 1000, player at 3000, listener resumed at 5000 and player at 9000 adds 8000 to the total.
  // ProcessScheduledSources uses that total to shift absolute start times.
  if (paused && m_PauseStart == 0) {
    m_PauseStart = now;
  } else if (!paused && m_PauseStart != 0) {
    m_PausedTotal += now - m_PauseStart;
    m_PauseStart = 0;
  }
  m_Sources.ForEach([](AudioSource& source) { source.UpdatePauseState(); });
}

uint64_t AudioManager::GetDSPClock() const {
  if (!m_FMODSystem) return 0;
  unsigned int hi = 0, lo = 0;
  m_FMODSystem->getDSPClock(&hi, &lo);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return static_cast<uint64_t>(hi) << 32 | lo;
}

// Selects the output by its identifier, because driver indices can change when devices come and
// go. Null selects driver 0. It returns false when the kit is absent, no driver matches or the
// switch fails.
bool AudioManager::SetOutputDriver(const FMOD_GUID* identifier) {
  if (!m_FMODSystem) return false;
  if (!identifier) return m_FMODSystem->setDriver(0) == FMOD_OK;
  int drivers = 0;
  if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK || drivers == 0) return false;
  for (int i = 0; i < drivers; ++i) {
    char name[64] = {};
    FMOD_GUID guid{};
    if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &guid) != FMOD_OK) continue;
    if (std::memcmp(guid.data, identifier->data, sizeof(guid.data)) != 0) continue;
    int current = 0;
    m_FMODSystem->getDriver(&current);
    const FMOD_RESULT result = m_FMODSystem->setDriver(i);
    if (result == FMOD_OK) return true;
    // When the new device cannot be opened, the driver that was in use is selected again, so a
    // failed switch does not leave the output on a dead device. The result is still false.
    if (result == FMOD_ERR_OUTPUT_INIT) m_FMODSystem->setDriver(current);
    return false;
  }
  return false;
}

AudioManager* GetAudioManagerPtr() { return static_cast<AudioManager*>(FindManagerBySlot(kAudioManagerSlot)); }
// Dereferences without a check, so use it just where the manager is known to exist;
// GetAudioManagerPtr lets the caller test for null.
AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }

VELTO_IMPLEMENT_TRANSFER_SLOTS(AudioManager)

SoundHandle::Instance* AudioManager::CreateFMODSoundFromWWW(AudioWebRequest* request, bool stream, bool secondFlag,
                                                            int32_t audioType, int32_t format, int32_t channels,
                                                            int32_t frequency, AudioClip* clip) {
  // Opens a sound whose data comes from a web request through the clip's four file callbacks. The
  // caller owns the returned instance. Null means that the kit, the sound manager or the request
  // is absent, or that the kit refused the sound.
  if (!m_FMODSystem || !m_SoundManager || !request) return nullptr;
  FMOD_CREATESOUNDEXINFO exinfo{};
  exinfo.cbsize = sizeof(exinfo);
  exinfo.suggestedsoundtype = audioType;
  exinfo.format = static_cast<FMOD_SOUND_FORMAT>(format);
  exinfo.numchannels = channels;
  exinfo.defaultfrequency = frequency;
  exinfo.decodebuffersize = 16384;
  exinfo.useropen = &AudioClip::WWWSoundOpen;
  exinfo.userclose = &AudioClip::WWWSoundClose;
  exinfo.userread = &AudioClip::WWWSoundRead;
  exinfo.userseek = &AudioClip::WWWSoundSeek;
  // stream takes precedence: secondFlag is looked at just for sounds that are not streamed.
  FMOD_MODE mode = stream ? 0x20000D1u : (secondFlag ? 0x2000251u : 0x2000151u);
  if (audioType == 13) mode = (mode & ~FMOD_IGNORETAGS) | FMOD_MPEGSEARCH;
  if (audioType == 16) mode |= FMOD_OPENRAW;
  // Made before the sound because the kit gets the address of its user data field and may pass it
  // to callbacks during createSound. The instance must therefore stay where it is for as long as
  // the sound exists.
  auto* instance = new SoundHandle::Instance(*m_SoundManager, clip);
  instance->m_Mode = mode;
  exinfo.userdata = &instance->m_UserData;
  FMOD::Sound* sound = nullptr;
  // The name handed to the kit is the request itself: the open callback takes it back.
  const FMOD_RESULT result = m_FMODSystem->createSound(reinterpret_cast<const char*>(request), mode, &exinfo, &sound);
  // The failure is stored but not logged, and the instance is deleted here, so the caller has
  // nothing to clean up.
  if (result != FMOD_OK) {
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    delete instance;
    return nullptr;
  }
  sound->setUserData(&instance->m_UserData);
  instance->m_Sound = sound;
  return instance;
}

SoundHandle::Instance* AudioManager::CreateFMODSoundFromMovie(AudioClip* clip, bool stream) {
  if (!m_FMODSystem || !m_SoundManager || !clip) return nullptr;
  // Missing clip values fall back to stereo at 48000, which makes the length below 2 * 48000 * 2 =
  // 192000 bytes. The sound loops over that second while the read callback keeps supplying data,
  // so playback does not end with it.
  const int32_t channels = clip->m_Channels > 0 ? clip->m_Channels : 2;
  const int32_t frequency = clip->m_Frequency > 0 ? clip->m_Frequency : 48000;
  FMOD_CREATESOUNDEXINFO exinfo{};
  exinfo.cbsize = sizeof(exinfo);
  exinfo.format = FMOD_SOUND_FORMAT_PCM16;
  exinfo.numchannels = channels;
  exinfo.defaultfrequency = frequency;
  exinfo.decodebuffersize = 16384;
  // One second of 16-bit audio taken from the clip's movie-audio queue.
  exinfo.length = static_cast<unsigned int>(channels * frequency * 2);
  exinfo.pcmreadcallback = &AudioClip::moviepcmread;
  const FMOD_MODE mode =
      FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | (stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
  auto* instance = new SoundHandle::Instance(*m_SoundManager, clip);
  instance->m_Mode = mode;
  exinfo.userdata = &instance->m_UserData;
  FMOD::Sound* sound = nullptr;
  const FMOD_RESULT result = m_FMODSystem->createSound("", mode, &exinfo, &sound);
  if (result != FMOD_OK) {
    m_LastErrorText = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    delete instance;
    return nullptr;
  }
  instance->m_Sound = sound;
  return instance;
}
