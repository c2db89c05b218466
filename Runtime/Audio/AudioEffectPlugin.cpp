/*
 * Turns plug-in effect definitions into kit units and carries the kit's callbacks back to the
 * plug-in. GetAudioEffectDefinitions matches the manager's entries against the loaded plug-ins by
 * name; an entry holds one description, and CreateDSP makes a unit from it with a fresh
 * AudioEffectState as the unit's user data. The forwarding callbacks find that state again through
 * StateOf and call the matching definition function if there is one. States are linked in a ring
 * on their entry so that Release can reach live units. The entry and its units share the
 * description by reference count.
 */
#include "Runtime/Audio/AudioEffectPlugin.h"

#include <atomic>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/PluginInterfaces.h"

namespace {

// The kit's result for a unit without a state.
constexpr FMOD_RESULT kNoState = 36;
// Plug-in callbacks report any failure to the kit as "unsupported".
FMOD_RESULT FromPlugin(int32_t result) { return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

// The state of a unit, from the unit's user data.
FMOD_RESULT StateOf(FMOD_DSP_STATE* dspState, AudioEffectState** out) {
  *out = nullptr;
  if (!dspState || !dspState->instance) return FMOD_ERR_INVALID_PARAM;
  void* data = nullptr;
  if (FMOD_RESULT result = dspState->instance->getUserData(&data)) return result;
  // A unit whose user data is gone, as after PluginDSPRelease has cleared it, ends here; the
  // callbacks turn this result into kNoState.
  if (!data) return FMOD_ERR_INVALID_HANDLE;
  *out = static_cast<AudioEffectState*>(data);
  return FMOD_OK;
}

void RefreshFromHost(AudioEffectState& state) {
  const AudioEffectHostInfo& host = *state.hostinfo;
  // Only the play bits change here: the main thread may set another bit meanwhile.
  std::atomic_ref<uint32_t> flags(state.flags);
  const uint32_t play = host.flags.load() & 3u;
  // Two atomic steps that touch only the low two bits. Flags 9 (playing, side-chain target) with
  // host value 2 (paused): the and gives 8, the or gives 10.
  flags.fetch_and(~3u | play);
  flags.fetch_or(play);
  state.currdsptick = host.currentTick.load();
  state.samplerate = host.sampleRate.load();
  state.dspbuffersize = host.dspBufferSize.load();
}

void CopyText(char* to, const char* from, size_t size) {
  // The plug-in's fields need not end in a zero: at most size - 1 characters are taken.
  std::memset(to, 0, size);
  // The zero fill supplies the end mark, and a null source leaves an empty text. With size 16, a
  // source without a zero yields 15 characters and a zero.
  if (from) std::memcpy(to, from, strnlen(from, size - 1));
}

uint32_t PluginCountFromPlayer() { return GetLoadedNativePluginCount(); }
int32_t PluginDefinitionsFromPlayer(uint32_t index, AudioEffectDefinition*** definitions) {
  void* array = nullptr;
  const int32_t count = QueryNativePluginAudioEffects(index, &array);
  *definitions = static_cast<AudioEffectDefinition**>(array);
  return count;
}
AudioEffectPluginCount s_PluginCount = &PluginCountFromPlayer;
AudioEffectPluginSource s_PluginSource = &PluginDefinitionsFromPlayer;

}  // namespace

void SetAudioEffectPluginSource(AudioEffectPluginCount count, AudioEffectPluginSource source) {
  // Null brings back the player's function. The two are replaced separately, yet indexes below the
  // count go to the source, so both must describe the same table.
  s_PluginCount = count ? count : &PluginCountFromPlayer;
  s_PluginSource = source ? source : &PluginDefinitionsFromPlayer;
}

// --- descriptions --------------------------------------------------------------------------------

AudioPluginDSPDescription* AudioPluginDSPDescription::Build(const AudioEffectDefinition& definition) {
  // Starts with refCount 0: the caller must take the first reference, as Init does.
  auto* made = new AudioPluginDSPDescription;
  made->definition = definition;
  char name[32];
  CopyText(name, definition.name, sizeof name);  // never past the record's 32 characters
  std::memcpy(made->definition.name, name, sizeof name);
  std::memcpy(made->kit.name, name, sizeof name);
  // Without a parameter array the count is taken as 0, whatever the definition says.
  const uint32_t count = definition.paramdefs ? definition.numparameters : 0;
  made->definition.numparameters = count;
  made->kit.numparameters = static_cast<int32_t>(count);
  made->parameters.assign(definition.paramdefs, definition.paramdefs + count);
  made->kitParameters.resize(count);
  // Sized before any c_str() is taken: growing the vector later could move the strings and leave
  // the description pointers dangling.
  made->texts.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    AudioEffectParameterDefinition& parameter = made->parameters[i];
    FMOD_DSP_PARAMETERDESC& kit = made->kitParameters[i];
    kit.min = parameter.min;
    kit.max = parameter.max;
    kit.defaultval = parameter.defaultval;
    CopyText(kit.name, parameter.name, sizeof kit.name);
    CopyText(kit.label, parameter.unit, sizeof kit.label);
    made->texts[i] = parameter.description ? parameter.description : "";
    parameter.description = made->texts[i].c_str();
  }
  for (uint32_t i = 0; i < count; ++i) made->kitParameters[i].description = made->texts[i].c_str();
  // From here the definition points at the copied parameters instead of the plug-in's array, so
  // these vectors must not be resized any more.
  made->definition.paramdefs = made->parameters.empty() ? nullptr : made->parameters.data();
  made->kit.paramdesc = made->kitParameters.empty() ? nullptr : made->kitParameters.data();
  made->kit.create = &PluginDSPCreate;
  made->kit.release = &PluginDSPRelease;
  made->kit.reset = &PluginDSPReset;
  made->kit.read = &PluginDSPRead;
  made->kit.setposition = &PluginDSPSetPosition;
  made->kit.setparameter = &PluginDSPSetParameter;
  made->kit.getparameter = &PluginDSPGetParameter;
  return made;
}

void AudioPluginDSPDescription::Release() {
  // The entry holds one reference and each unit's state another: with two live units the count is
  // 3.
  if (--refCount == 0) delete this;
}

// --- entries -------------------------------------------------------------------------------------

void AudioPluginEffectEntry::Init(const AudioEffectDefinition& definition, bool withInstanceRing) {
  m_Description = AudioPluginDSPDescription::Build(definition);
  m_Description->AddRef();
  // Without a ring units can still be made, but Release and GetLiveUnitCount do not see them.
  if (withInstanceRing) {
    m_Ring = static_cast<AudioEffectState*>(
        AllocateMemory(sizeof(AudioEffectState), kMemAudio, alignof(AudioEffectState), __FILE__, __LINE__));
    std::memset(m_Ring, 0, sizeof(AudioEffectState));
    // An empty ring is the sentinel linked to itself, so inserting and unlinking need no null
    // checks.
    m_Ring->ringPrev = m_Ring->ringNext = m_Ring;
  }
}

size_t AudioPluginEffectEntry::GetLiveUnitCount() const {
  size_t count = 0;
  if (m_Ring)
    for (AudioEffectState* at = m_Ring->ringNext; at != m_Ring; at = at->ringNext) ++count;
  return count;
}

FMOD::DSP* AudioPluginEffectEntry::CreateDSP(FMOD::System* system, void* effectData, float* sideChainBuffer,
                                             SpatializerData** spatializer) {
  if (!system) return nullptr;
  FMOD::DSP* dsp = nullptr;
  // A kit type has no plug-in state: effectData and sideChainBuffer are ignored and *spatializer
  // is left as it was.
  if (m_BuiltinType != FMOD_DSP_TYPE_UNKNOWN)
    return system->createDSPByType(m_BuiltinType, &dsp) == FMOD_OK ? dsp : nullptr;
  if (!m_Description) return nullptr;
  auto* state = static_cast<AudioEffectState*>(
      AllocateMemory(sizeof(AudioEffectState), kMemAudio, alignof(AudioEffectState), __FILE__, __LINE__));
  if (!state) return nullptr;
  std::memset(state, 0, sizeof(AudioEffectState));
  // The size told to the plug-in covers the public part only, not the adapter's fields behind it.
  state->structsize = 80;
  state->effectdata = effectData;
  state->sidechainbuffer = sideChainBuffer;
  state->hostinfo = &GetAudioEffectHostInfo();
  state->hostapiversion = kAudioEffectHostAPIVersion;
  state->description = m_Description;
  m_Description->AddRef();
  if (m_Description->definition.flags & AudioEffectDefinition::kFlagSideChain)
    state->flags |= AudioEffectState::kFlagSideChainTarget;
  // Linked to itself first, so that the unlinking code also works for an entry without a ring.
  state->ringPrev = state->ringNext = state;
  if (m_Ring) {
    state->ringNext = m_Ring;
    state->ringPrev = m_Ring->ringPrev;
    m_Ring->ringPrev->ringNext = state;
    m_Ring->ringPrev = state;
  }
  // The kit description is shared by the entry's units, so the state is lent to it for this call
  // only; the new unit takes the pointer as its user data, where StateOf finds it. Two units must
  // not be made from one description at the same time.
  m_Description->kit.userdata = state;
  const FMOD_RESULT result = system->createDSP(&m_Description->kit, &dsp);
  m_Description->kit.userdata = nullptr;
  if (result != FMOD_OK || !dsp) {
    // The kit dropped the unit without releasing it: the state goes here.
    state->ringPrev->ringNext = state->ringNext;
    state->ringNext->ringPrev = state->ringPrev;
    state->description->Release();
    delete state->spatializerdata;
    FreeMemory(state, kMemAudio);
    return nullptr;
  }
  // Still null while the create callback runs inside createDSP. The spatializer data made by that
  // callback is ready to hand out now, or null for other effects.
  state->dsp = dsp;
  if (spatializer) *spatializer = state->spatializerdata;
  return dsp;
}

void AudioPluginEffectEntry::Release() {
  if (m_Ring) {
    // Takes the first state until only the sentinel is left. After release() the state may be
    // freed memory, so its address is compared first and its fields are touched only if it is
    // still linked.
    while (m_Ring->ringNext != m_Ring) {
      AudioEffectState* state = m_Ring->ringNext;
      if (state->dsp) {
        state->dsp->release();  // the release callback unlinks and frees the state
      }
      if (m_Ring->ringNext == state) {  // a unit the kit no longer had: unlink it here
        state->ringPrev->ringNext = state->ringNext;
        state->ringNext->ringPrev = state->ringPrev;
        state->ringPrev = state->ringNext = state;
      }
    }
    FreeMemory(m_Ring, kMemAudio);
    m_Ring = nullptr;
  }
  if (m_Description) m_Description->Release();
  // With both pointers cleared, a second Release, such as the destructor's, finds nothing to do.
  m_Description = nullptr;
}

void SetAudioEffectStateFlag(AudioEffectState& state, uint32_t flag, bool set) {
  std::atomic_ref<uint32_t> flags(state.flags);
  if (set)
    flags.fetch_or(flag);
  else
    flags.fetch_and(~flag);
}

// --- forwarding callbacks ------------------------------------------------------------------------

FMOD_RESULT PluginDSPCreate(FMOD_DSP_STATE* dspState) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  // Sample rate, buffer size and tick must be in place before the plug-in's create sees the state.
  RefreshFromHost(*state);
  const AudioEffectDefinition& definition = state->description->definition;
  if (definition.flags & AudioEffectDefinition::kFlagSpatializer) {
    // Made before the plug-in's create runs, so that it can already install its attenuation
    // callback, which starts as null.
    auto* data = new SpatializerData{};
    // Steps of 5 hit the diagonal of a 4x4 matrix: elements 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i) data->listenermatrix[i * 5] = data->sourcematrix[i * 5] = 1.0f;
    state->spatializerdata = data;
  }
  return definition.create ? FromPlugin(definition.create(state)) : FMOD_OK;
}

FMOD_RESULT PluginDSPRead(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inchannels,
                          int outchannels) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  RefreshFromHost(*state);
  const AudioEffectDefinition& definition = state->description->definition;
  // Worked out once, so both clearing tests below use the same answer even if the main thread
  // changes the flag meanwhile.
  const bool sideChain = state->sidechainbuffer &&
                         (std::atomic_ref<uint32_t>(state->flags).load() & AudioEffectState::kFlagSideChainTarget);
  // 1024 frames of 2 channels are 2048 floats. The buffer given to CreateDSP must hold at least
  // that many.
  const size_t sideChainFloats = static_cast<size_t>(length) * static_cast<size_t>(inchannels > 0 ? inchannels : 0);
  // After a gap the side-chain holds stale samples: it is cleared before this block.
  if (sideChain && state->currdsptick - state->prevdsptick != length)
    std::memset(state->sidechainbuffer, 0, sideChainFloats * sizeof(float));
  FMOD_RESULT result = FMOD_OK;
  if (definition.process) result = FromPlugin(definition.process(state, in, out, length, inchannels, outchannels));
  // Consecutive blocks clear after use, so the samples just read do not turn up again in the next
  // block. With length 1024, ticks 4096 then 5120 are consecutive; 4096 then 6144 is a gap and was
  // cleared above.
  if (sideChain && state->currdsptick - state->prevdsptick == length)
    std::memset(state->sidechainbuffer, 0, sideChainFloats * sizeof(float));
  // Moved on even when the plug-in failed, so a failed block does not look like a gap next time.
  state->prevdsptick = state->currdsptick;
  return result;
}

FMOD_RESULT PluginDSPRelease(FMOD_DSP_STATE* dspState) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  // Cut off first: a later callback on this unit gets kNoState instead of the freed state.
  dspState->instance->setUserData(nullptr);
  const AudioEffectDefinition& definition = state->description->definition;
  // The plug-in's release runs while the state, its spatializer data and the description are all
  // still alive.
  const FMOD_RESULT result = definition.release ? FromPlugin(definition.release(state)) : FMOD_OK;
  delete state->spatializerdata;
  state->spatializerdata = nullptr;
  state->ringPrev->ringNext = state->ringNext;
  state->ringNext->ringPrev = state->ringPrev;
  // May delete the description, and with it the definition referred to above, so nothing may use
  // that afterwards.
  state->description->Release();
  FreeMemory(state, kMemAudio);
  return result;
}

FMOD_RESULT PluginDSPReset(FMOD_DSP_STATE* dspState) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  // Host values are not refreshed here or in the callbacks below; the plug-in sees those of the
  // last create or read.
  const AudioEffectDefinition& definition = state->description->definition;
  return definition.reset ? FromPlugin(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT PluginDSPSetPosition(FMOD_DSP_STATE* dspState, unsigned int position) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  const AudioEffectDefinition& definition = state->description->definition;
  return definition.setposition ? FromPlugin(definition.setposition(state, position)) : FMOD_OK;
}

FMOD_RESULT PluginDSPSetParameter(FMOD_DSP_STATE* dspState, int index, float value) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  const AudioEffectDefinition& definition = state->description->definition;
  return definition.setfloatparameter ? FromPlugin(definition.setfloatparameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT PluginDSPGetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* valuestr) {
  AudioEffectState* state = nullptr;
  if (FMOD_RESULT result = StateOf(dspState, &state)) return result == FMOD_ERR_INVALID_HANDLE ? kNoState : result;
  const AudioEffectDefinition& definition = state->description->definition;
  return definition.getfloatparameter ? FromPlugin(definition.getfloatparameter(state, index, value, valuestr))
                                      : FMOD_OK;
}

// --- the manager's list --------------------------------------------------------------------------

std::vector<AudioPluginEffectEntry*>* GetAudioEffectDefinitions(int32_t* count) {
  // Zeroed first so that the early returns report no entries.
  if (count) *count = 0;
  AudioManager* audio = GetAudioManagerPtr();
  if (!audio || audio->IsAudioDisabled()) return nullptr;
  std::vector<AudioPluginEffectEntry*>& entries = audio->GetEffectDefinitionArray();
  // Kit types always stay; a plug-in entry must be found again below or it is deleted at the end.
  for (AudioPluginEffectEntry* entry : entries) entry->m_Present = entry->GetBuiltinType() != FMOD_DSP_TYPE_UNKNOWN;
  const uint32_t plugins = s_PluginCount();
  for (uint32_t p = 0; p < plugins; ++p) {
    AudioEffectDefinition** definitions = nullptr;
    const int32_t n = s_PluginSource(p, &definitions);
    for (int32_t i = 0; definitions && i < n; ++i) {
      const AudioEffectDefinition* definition = definitions[i];
      if (!definition) continue;
      // Cut the same way as in Build. Otherwise a name filling all 32 characters would not match
      // its stored 31 and would be added again on each refresh.
      char name[32];
      CopyText(name, definition->name, sizeof name);
      AudioPluginEffectEntry* found = nullptr;
      for (AudioPluginEffectEntry* entry : entries)
        if (entry->GetDescription() && std::strcmp(entry->GetDescription()->definition.name, name) == 0) found = entry;
      // A known name keeps its entry, description and live units; the definition is not copied
      // again. Two plug-ins using one name share the first one's entry.
      if (found) {
        found->m_Present = true;
        continue;
      }
      auto* made = new AudioPluginEffectEntry;
      made->Init(*definition, true);
      made->m_Present = true;
      entries.push_back(made);
    }
  }
  // The last entry fills the gap, so i stays put to test it: [A, B, C] without A becomes [C, B].
  // Indexes into the list may therefore change with a refresh.
  for (size_t i = 0; i < entries.size();) {
    if (entries[i]->m_Present) {
      ++i;
      continue;
    }
    delete entries[i];  // releases its live units
    entries[i] = entries.back();
    entries.pop_back();
  }
  if (count) *count = static_cast<int32_t>(entries.size());
  return entries.empty() ? nullptr : &entries;
}

void GetSpatializerDefinitions(std::vector<AudioPluginEffectEntry*>& out) {
  AudioManager* audio = GetAudioManagerPtr();
  if (!audio) return;
  // Reads the list as the last refresh left it, without asking the plug-ins. Kit types have no
  // description and are passed over.
  for (AudioPluginEffectEntry* entry : audio->GetEffectDefinitionArray())
    if (entry->GetDescription() &&
        (entry->GetDescription()->definition.flags & AudioEffectDefinition::kFlagSpatializer))
      out.push_back(entry);
}
