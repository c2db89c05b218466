// Sections: helpers and the fader unit; building the runtime; the frame; suspension and queries;
// mute, snapshots and exposed values; the owner.

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"

// --- helpers and the fader unit ------------------------------------------------------------------

namespace {
// Turns a mixer constant into a tree of FMOD channel groups and DSP units, then drives that tree
// once per Update. AudioMixer makes its AudioMixerRuntime on demand in EnsureRuntime and forwards
// calls to it. Transitions, blends and exposed values only record a goal; the next Update works
// out the current values and sends the changed ones to the kit. Gains travel through atomics that
// FaderRead picks up on the mixer thread, and the envelope it writes back lets Update suspend a
// silent mixer. A new tree hangs under the muted group, so ReconnectOutput has to move it before
// it can be heard.
constexpr const char* kSourcePath = "Runtime/Audio/mixer/audiomixerruntime";
// Negative infinity marks an empty slot in m_Overrides and m_LastApplied. Unlike NaN it equals
// itself, so a plain comparison finds it, and it differs from every finite value.
constexpr float kNotOverridden = -std::numeric_limits<float>::infinity();

// Failures are printed and execution goes on, so callers still have to test the pointers that a
// kit call should have filled.
void Check(FMOD_RESULT result, int line) {
  if (result != FMOD_OK)
    std::printf("FMOD error in %s line %d: code=%s (%d)\n", kSourcePath, line, FMOD_ErrorString(result), result);
}
// A macro rather than a function, so that __LINE__ is the line of the failing call.
#define VELTO_MIXER_CALL(call) Check((call), __LINE__)

/// 10^(dB/20); 0 at or below -80 dB.
float DecibelsToGain(float db) { return db <= -80.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }

// Maps progress p to a weight and mixes the two ends. At p = 0.25 the weight is 0.25 for code 0,
// 0.156 for code 1, 0.0625 for code 2 and 0.5 for code 3.
float Interpolate(int32_t code, float p, float from, float to) {
  // Equal ends come back untouched. With two equal infinities the subtraction below would give
  // NaN.
  if (from == to) return from;
  float w = 0.0f;
  switch (code) {
    case 0: w = p; break;
    case 1: {
      const float q = std::clamp(p, 0.0f, 1.0f);
      w = 3 * q * q - 2 * q * q * q;
      break;
    }
    case 2: w = p * p; break;
    case 3: w = std::sqrt(std::max(p, 0.0f)); break;
    // Codes 4 and 5 are steps: 4 jumps to the goal as soon as the move has begun, 5 holds the old
    // value until the move is complete.
    case 4: return p > 1e-9f ? to : from;
    case 5: return p >= 1.0f ? to : from;
    default: return 0.0f;
  }
  return from + w * (to - from);
}

/// The fader units' process: gain ramp, level meters and suspension tracking on one state.
FMOD_RESULT FaderRead(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels, int) {
  void* data = nullptr;
  if (!dspState || !dspState->instance || dspState->instance->getUserData(&data) != FMOD_OK || !data) return FMOD_OK;
  // The pointer is the userdata given in MakeFaderUnit. It belongs to the main thread's Group, so
  // the unit must be gone before that state is freed.
  auto& fader = *static_cast<AudioMixerFaderState*>(data);
  const size_t channels = static_cast<size_t>(std::max(inChannels, 1));
  const size_t n = static_cast<size_t>(length) * channels;
  const uint32_t flags = fader.flags.load(std::memory_order_relaxed);
  const float target = fader.targetGain.load(std::memory_order_relaxed);
  // A target within 0.001 of unity gain takes the plain copy below instead of a multiplication per
  // sample.
  if ((flags & AudioMixerFaderState::kApplyGain) && std::fabs(target - 1.0f) >= 0.001f) {
    const float start = fader.currentGain.load(std::memory_order_relaxed);
    const float step = length ? (target - start) / static_cast<float>(length) : 0.0f;
    for (size_t i = 0; i < length; ++i) {
      // Counting from i + 1 makes the last frame land on the target. With 4 frames from 0 to 1 the
      // gains are 0.25, 0.5, 0.75 and 1, and all channels of a frame share one gain.
      const float gain = start + step * static_cast<float>(i + 1);
      for (size_t c = 0; c < channels; ++c) out[i * channels + c] = in[i * channels + c] * gain;
    }
    // The reached gain is the starting point of the next ramp.
    fader.currentGain.store(target, std::memory_order_relaxed);
  } else {
    std::memcpy(out, in, n * sizeof(float));
  }
  const float attack = fader.attack.load(std::memory_order_relaxed);
  const float release = fader.release.load(std::memory_order_relaxed);
  if (flags & AudioMixerFaderState::kMeterLevels) {
    float rms = 0.0f, peak = 0.0f;
    // The state keeps meters for eight channels, so further channels are played but not metered.
    for (size_t c = 0; c < std::min<size_t>(channels, 8); ++c) {
      for (size_t i = 0; i < length; ++i) {
        const float x = out[i * channels + c];
        // This smooths the squared sample, so the level is a mean power with no square root taken.
        // The tiny added term keeps a silent channel from decaying into very slow denormal
        // numbers.
        fader.channelRms[c] += (x * x - fader.channelRms[c]) * attack + 1e-16f;
        // The peak jumps up at once and falls by the release factor per sample. Both meters carry
        // on from one block to the next.
        fader.channelPeak[c] = std::fabs(x) > fader.channelPeak[c] ? std::fabs(x) : fader.channelPeak[c] * release;
      }
      rms = std::max(rms, fader.channelRms[c]);
      peak = std::max(peak, fader.channelPeak[c]);
    }
    fader.rmsLevel.store(rms, std::memory_order_relaxed);
    fader.peakLevel.store(peak, std::memory_order_relaxed);
  }
  // The envelope follows the square of the loudest channel in each frame. It reads the output
  // after the gain, so a mixer faded to zero counts as silent even while its input is not.
  if (flags & AudioMixerFaderState::kTrackSuspension) {
    float envelope = fader.envelope.load(std::memory_order_relaxed);
    for (size_t i = 0; i < length; ++i) {
      float largest = 0.0f;
      for (size_t c = 0; c < channels; ++c) largest = std::max(largest, std::fabs(out[i * channels + c]));
      envelope += (largest * largest - envelope) * attack;
    }
    fader.envelope.store(envelope, std::memory_order_relaxed);
    const int64_t hold = fader.holdSamples.load(std::memory_order_relaxed);
    // The hold time runs down by the block length and stops at 0. The -1 that Update stores on
    // suspending also becomes 0 here, once the unit is processing again.
    fader.holdSamples.store(std::max<int64_t>(hold - static_cast<int64_t>(length), 0), std::memory_order_relaxed);
  }
  return FMOD_OK;
}

FMOD::DSP* MakeFaderUnit(FMOD::System* system, const char* name, AudioMixerFaderState* state) {
  FMOD_DSP_DESCRIPTION description{};
  // The description starts zeroed and the copy leaves out the last byte, so a name that is too
  // long is cut but still terminated.
  std::strncpy(description.name, name, sizeof description.name - 1);
  description.read = &FaderRead;
  description.userdata = state;
  FMOD::DSP* unit = nullptr;
  // If creation fails the unit stays null, and callers check for that.
  VELTO_MIXER_CALL(system->createDSP(&description, &unit));
  return unit;
}
}  // namespace

// Derives per-sample factors from times. At 48000 Hz, 0.3 s is 14400 samples, and attack is chosen
// so that (1 - attack)^14400 = 0.01; release to the power of 81600 samples gives 0.1. A rate below
// 1 counts as 1, which avoids a division by zero.
void AudioMixerFaderState::Prepare(int32_t rate) {
  const float r = static_cast<float>(std::max(rate, 1));
  attack.store(1.0f - std::pow(0.01f, 1.0f / (0.3f * r)), std::memory_order_relaxed);
  release.store(std::pow(0.1f, 1.0f / (1.7f * r)), std::memory_order_relaxed);
}

// --- building the runtime ------------------------------------------------------------------------

std::unique_ptr<AudioMixerRuntime> AudioMixerRuntime::Create(const AudioMixerConstant& constant, FMOD::System* system,
                                                             int32_t startSnapshot, bool suspensionEnabled) {
  // A runtime needs a group 0 as its master and at least one snapshot to start from. Later code
  // indexes both without checking.
  if (!system || constant.groups.empty() || constant.snapshots.empty()) return nullptr;
  std::unique_ptr<AudioMixerRuntime> runtime(new AudioMixerRuntime);
  AudioMixerRuntime& r = *runtime;
  r.m_Constant = constant;
  r.m_System = system;
  // An index out of range picks the nearest snapshot: with 3 snapshots, 7 becomes 2 and -1 becomes
  // 0.
  startSnapshot = std::clamp(startSnapshot, 0, static_cast<int32_t>(constant.snapshots.size()) - 1);
  r.m_Groups.resize(constant.groups.size());
  // Effects are allocated one by one because kit units keep pointers to their records, so the
  // addresses must not move. Each constant effect gets an entry, even one that ends up without a
  // unit, which keeps the indices of both lists equal.
  for (size_t i = 0; i < constant.effects.size(); ++i) r.m_Effects.push_back(std::make_unique<Effect>());

  VELTO_MIXER_CALL(system->createChannelGroup("MuteGroup", &r.m_MuteGroup));
  if (r.m_MuteGroup) VELTO_MIXER_CALL(r.m_MuteGroup->setMute(true));
  int rate = 0, outputChannels = 0;
  // Rate and channel count are asked for separately, so each falls back to its own default if its
  // query fails.
  if (system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK || rate <= 0)
    rate = 48000;
  if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK ||
      outputChannels <= 0)
    outputChannels = 8;
  unsigned int bufferLength = 0;
  int bufferCount = 0;
  VELTO_MIXER_CALL(system->getDSPBufferSize(&bufferLength, &bufferCount));
  r.m_OutputRate = rate;

  for (size_t i = 0; i < constant.groups.size(); ++i) {
    Group& group = r.m_Groups[i];
    group.vuFader = std::make_unique<AudioMixerFaderState>();
    group.embeddedFader = std::make_unique<AudioMixerFaderState>();
    // The gain starts out in the VU fader. An effect of type -2 later takes it over for its group.
    group.vuFader->flags = AudioMixerFaderState::kApplyGain;
    group.vuFader->Prepare(rate);
    if (i == 0) group.vuFader->flags |= AudioMixerFaderState::kMeterLevels;
    VELTO_MIXER_CALL(system->createChannelGroup(constant.groups[i].name.c_str(), &group.channelGroup));
  }
  // A second pass, because a parent may come later in the list than its child and its channel
  // group has to exist first. Group 0 goes under the mute group and its parent index is not read.
  for (size_t i = 0; i < constant.groups.size(); ++i) {
    FMOD::ChannelGroup* parent =
        i == 0 ? r.m_MuteGroup : r.m_Groups[static_cast<size_t>(constant.groups[i].parent)].channelGroup;
    if (parent && r.m_Groups[i].channelGroup) VELTO_MIXER_CALL(parent->addGroup(r.m_Groups[i].channelGroup));
  }

  // The plug-in entry an effect of code 1000 and above names, or null.
  auto pluginEntry = [](const AudioMixerConstantEffect& stored) -> AudioPluginEffectEntry* {
    // Matches by name among the registered definitions. The loop does not stop at a hit, so the
    // last of several equal names wins.
    AudioPluginEffectEntry* entry = nullptr;
    if (AudioManager* manager = GetAudioManagerPtr())
      for (AudioPluginEffectEntry* candidate : manager->GetEffectDefinitionArray())
        if (candidate->GetDescription() && stored.name == candidate->GetDescription()->definition.name)
          entry = candidate;
    return entry;
  };
  // Side chains: one slice of a block (buffer length x output channels) for every effect that
  // can receive one, in effect order.
  const size_t slice = static_cast<size_t>(bufferLength) * static_cast<size_t>(outputChannels);
  auto receivesSideChain = [&pluginEntry](const AudioMixerConstantEffect& stored) {
    if (stored.type == -5 || stored.type == -4) return true;
    if (stored.type < 1000) return false;
    const AudioPluginEffectEntry* entry = pluginEntry(stored);
    return entry && (entry->GetDescription()->definition.flags & AudioEffectDefinition::kFlagSideChain);
  };
  size_t receivers = 0;
  for (const AudioMixerConstantEffect& stored : constant.effects) receivers += receivesSideChain(stored) ? 1 : 0;
  // The block is sized once, before pointers into it are handed out. Resizing it later would leave
  // the records and units with dangling pointers.
  r.m_SideChainMemory.assign(receivers * slice, 0.0f);
  for (size_t i = 0, next = 0; i < constant.effects.size(); ++i)
    if (receivesSideChain(constant.effects[i])) {
      // With 1024 frames and 8 channels a slice is 8192 floats, so the second receiver starts at
      // offset 8192. All slices are assigned before any unit is made, which lets a send come
      // before its target in the list.
      r.m_Effects[i]->record.sideChain = r.m_SideChainMemory.data() + slice * next++;
      r.m_Effects[i]->record.sideChainSize = slice;
    }
  auto engineEntry = [](std::unique_ptr<AudioPluginEffectEntry>& entry, const AudioEffectDefinition& definition) {
    // The entry is made on first use, then shared by all effects of that kind in this runtime.
    if (!entry) {
      entry = std::make_unique<AudioPluginEffectEntry>();
      entry->Init(definition, false);
    }
    return entry.get();
  };

  for (size_t i = 0; i < constant.effects.size(); ++i) {
    const AudioMixerConstantEffect& stored = constant.effects[i];
    Effect& effect = *r.m_Effects[i];
    Group& group = r.m_Groups[static_cast<size_t>(stored.group)];
    int32_t kitType = stored.type;
    if (stored.type == -5) {
      kitType = 1;
      effect.unit = engineEntry(r.m_DuckEntry, GetDuckVolumeDefinition())
                        ->CreateDSP(system, &effect.record, effect.record.sideChain);
    } else if (stored.type == -4) {
      kitType = 1;
      effect.unit = engineEntry(r.m_ReceiveEntry, GetReceiveDefinition())
                        ->CreateDSP(system, &effect.record, effect.record.sideChain);
    } else if (stored.type == -3) {
      // A send needs a target that receives a side chain; without one it is left out quietly.
      if (stored.sendTarget < 0 || !r.m_Effects[static_cast<size_t>(stored.sendTarget)]->record.sideChain) continue;
      kitType = 1;
      const AudioMixerEffectRecord& target = r.m_Effects[static_cast<size_t>(stored.sendTarget)]->record;
      // The send borrows the slice of its target, so sender and receiver work on the same memory.
      effect.record.sideChain = target.sideChain;
      effect.record.sideChainSize = target.sideChainSize;
      effect.unit = engineEntry(r.m_SendEntry, GetSendDefinition())->CreateDSP(system, &effect.record, nullptr);
    } else if (stored.type == -2) {
      kitType = 1;
      group.embeddedFader->Prepare(rate);
      // The gain moves from the VU fader to the embedded one. If both applied it, -6 dB would
      // become -12 dB.
      group.vuFader->flags &= ~AudioMixerFaderState::kApplyGain;
      group.embeddedFader->flags = AudioMixerFaderState::kApplyGain;
      effect.unit = MakeFaderUnit(system, "EmbeddedFader", group.embeddedFader.get());
    } else if (stored.type < 0) {
      kitType = 1;  // other engine effects are unknown
    } else if (stored.type < 1000) {
      if (system->createDSPByType(static_cast<FMOD_DSP_TYPE>(stored.type), &effect.unit) != FMOD_OK) {
        effect.unit = nullptr;
        ErrorString("Could not initialise internal audio effect");
      }
    } else {
      AudioPluginEffectEntry* entry = pluginEntry(stored);
      if (!entry) {
        ErrorString(
            FormatString("Audio effect %s could not be found. Check that the project contains the correct native "
                         "audio plugin libraries and that the importer settings are set up correctly.",
                         stored.name.c_str()));
        continue;
      }
      effect.unit = entry->CreateDSP(system, &effect, effect.record.sideChain);
      if (!effect.unit) {
        ErrorString(
            FormatString("Audio effect %s could not be found. Check that the project contains the correct native "
                         "audio plugin libraries and that the importer settings are set up correctly.",
                         entry->GetDescription()->definition.name));
        continue;
      }
    }
    // Catches a failed creation from the branches above, and also negative types that have no
    // branch. The effect keeps its slot with a null unit, which later loops skip.
    if (!effect.unit) {
      ErrorString(
          FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not "
                       "seem to support it.\n",
                       kitType));
      continue;
    }
    // Units stay bypassed while the chain is being built; the bypass is lifted once the parameter
    // state is ready.
    VELTO_MIXER_CALL(effect.unit->setBypass(true));
    if (group.channelGroup) VELTO_MIXER_CALL(group.channelGroup->addDSP(effect.unit, nullptr));
  }
  for (Group& group : r.m_Groups) {
    // A group whose gain moved to an embedded fader needs no VU unit, except group 0, which still
    // meters levels. This runs after the effects loop because that loop decides the flags.
    if (!(group.vuFader->flags & (AudioMixerFaderState::kApplyGain | AudioMixerFaderState::kMeterLevels))) continue;
    group.vuUnit = MakeFaderUnit(system, "VUFader", group.vuFader.get());
    if (!group.vuUnit) continue;
    VELTO_MIXER_CALL(group.vuUnit->setBypass(true));
    if (group.channelGroup) VELTO_MIXER_CALL(group.channelGroup->addDSP(group.vuUnit, nullptr));
  }
  // Effects with a wet level get a dry path around them; the wet and dry mixes follow it.
  for (size_t i = 0; i < constant.effects.size(); ++i) {
    const AudioMixerConstantEffect& stored = constant.effects[i];
    Effect& effect = *r.m_Effects[i];
    // A level of 1 is the default for effects without a wet parameter. Left at 0, EffectBypassed
    // would keep them bypassed.
    effect.wetLevel = effect.unit ? 1.0f : 0.0f;
    effect.record.wetLevel.store(effect.wetLevel, std::memory_order_relaxed);
    effect.record.previousSendLevel = effect.wetLevel;
    if (!effect.unit || stored.type == -5 || stored.type == -4 || stored.type == -3 || stored.wetParameter < 0)
      continue;
    FMOD::DSP* output = nullptr;
    // Asked for only after all units are in their chains, since the wet connection is the link
    // from this unit to the next one.
    VELTO_MIXER_CALL(effect.unit->getOutput(0, &output, &effect.wet));
    VELTO_MIXER_CALL(effect.unit->addBypassConnection(&effect.dry));
  }

  const size_t parameters = static_cast<size_t>(constant.parameterCount);
  r.m_TargetSnapshot = startSnapshot;
  // With every slot marked as never applied, the first Update sees each finite value as changed
  // and sends the full state to the kit.
  r.m_LastApplied.assign(parameters, kNotOverridden);
  r.m_Overrides.assign(constant.exposedParameters.size(), kNotOverridden);
  r.m_Start = constant.snapshots[static_cast<size_t>(startSnapshot)].values;
  r.m_Current = r.m_Start;
  r.m_BlendTarget = r.m_Start;
  r.m_Changed.assign(parameters, 0);
  r.m_Progress = 1.0f;
  r.m_Duration = 0.0f;
  r.m_Blend = false;

  for (const auto& effect : r.m_Effects)
    if (effect->unit) VELTO_MIXER_CALL(effect->unit->setBypass(false));
  for (Group& group : r.m_Groups)
    if (group.vuUnit) VELTO_MIXER_CALL(group.vuUnit->setBypass(false));
  // Must be set before the Update below, which tests this flag.
  if (suspensionEnabled) r.m_Groups[0].vuFader->flags |= AudioMixerFaderState::kTrackSuspension;
  // Applies the start snapshot without advancing time. The huge threshold exceeds the initial
  // envelope of 0, so with suspension enabled a new mixer with no channels starts out suspended
  // until Resume.
  r.Update(0.0f, 10000.0f);
  return runtime;
}

// Units go first because they point at fader states, records and side-chain memory, which are
// members and are freed only after this body. The groups follow, with the mute group last.
AudioMixerRuntime::~AudioMixerRuntime() {
  for (const auto& effect : m_Effects)
    if (effect->unit) VELTO_MIXER_CALL(effect->unit->release());
  for (Group& group : m_Groups) {
    if (group.vuUnit) VELTO_MIXER_CALL(group.vuUnit->release());
    if (group.channelGroup) VELTO_MIXER_CALL(group.channelGroup->release());
  }
  if (m_MuteGroup) VELTO_MIXER_CALL(m_MuteGroup->release());
  if (m_System) VELTO_MIXER_CALL(m_System->update());
}

// --- the frame -----------------------------------------------------------------------------------

bool AudioMixerRuntime::EffectBypassed(size_t index) const {
  const AudioMixerConstantEffect& stored = m_Constant.effects[index];
  const Effect& effect = *m_Effects[index];
  // Duck, receive and embedded fader units (-5, -4, -2) are never bypassed. A send (-3) is
  // bypassed only at wet level 0, whatever its own or its group's bypass switch says; types from 0
  // up obey all three conditions.
  const bool byType = stored.type >= 0 || (stored.type == -3 && effect.wetLevel == 0.0f);
  return byType && (effect.wetLevel == 0.0f || m_Constant.groups[static_cast<size_t>(stored.group)].bypassEffects ||
                    stored.bypass);
}

void AudioMixerRuntime::ApplyEffectBypass() {
  for (size_t i = 0; i < m_Effects.size(); ++i)
    if (m_Effects[i]->unit) VELTO_MIXER_CALL(m_Effects[i]->unit->setBypass(EffectBypassed(i)));
}

void AudioMixerRuntime::Update(float dt, float threshold) {
  // A duration of 2 s and a dt of 0.5 s add 0.25 per call. A duration of 0 completes the move at
  // once.
  m_Progress = m_Duration > 0.0f ? std::min(1.0f, m_Progress + dt / m_Duration) : 1.0f;
  const size_t count = m_Current.size();
  const AudioMixerConstantSnapshot& target = m_Constant.snapshots[static_cast<size_t>(m_TargetSnapshot)];
  for (size_t k = 0; k < count; ++k) {
    // A blend is linear for all parameters. A snapshot move uses the curve of the target snapshot
    // instead.
    if (m_Blend)
      m_Current[k] =
          m_Start[k] == m_BlendTarget[k] ? m_Start[k] : m_Start[k] + m_Progress * (m_BlendTarget[k] - m_Start[k]);
    else
      m_Current[k] = Interpolate(target.interpolation, m_Progress, m_Start[k], target.values[k]);
  }
  // Parameters with their own curve are computed again over the snapshot-wide result. A blend
  // skips this, as the curves belong to the snapshot.
  if (!m_Blend)
    for (size_t o = 0; o < target.overrideParameters.size(); ++o) {
      const auto k = static_cast<size_t>(target.overrideParameters[o]);
      m_Current[k] = Interpolate(target.overrideCodes[o], m_Progress, m_Start[k], target.values[k]);
    }
  // Exposed values are written last, so they win over any move. They also become part of
  // m_Current, so a later transition starts from them.
  for (size_t e = 0; e < m_Overrides.size(); ++e)
    if (m_Overrides[e] != kNotOverridden)
      m_Current[static_cast<size_t>(m_Constant.exposedParameters[e])] = m_Overrides[e];
  // Comparing with what was last sent keeps the kit calls below down to real changes; an idle
  // mixer sends nothing.
  for (size_t k = 0; k < count; ++k) m_Changed[k] = m_Current[k] != m_LastApplied[k];
  auto changed = [this](int32_t k) { return k >= 0 && m_Changed[static_cast<size_t>(k)] != 0; };

  for (size_t g = 0; g < m_Groups.size(); ++g) {
    const AudioMixerConstantGroup& stored = m_Constant.groups[g];
    Group& group = m_Groups[g];
    if (changed(stored.volumeParameter)) {
      // The gain is applied once, by the fader that applies gain.
      const float gain = DecibelsToGain(m_Current[static_cast<size_t>(stored.volumeParameter)]);
      AudioMixerFaderState& fader =
          (group.embeddedFader->flags & AudioMixerFaderState::kApplyGain) ? *group.embeddedFader : *group.vuFader;
      // Only the goal is stored here. FaderRead ramps to it over its next block, which avoids a
      // click.
      fader.targetGain.store(gain, std::memory_order_relaxed);
    }
    if (changed(stored.pitchParameter) && group.channelGroup)
      VELTO_MIXER_CALL(group.channelGroup->setPitch(m_Current[static_cast<size_t>(stored.pitchParameter)]));
  }
  for (size_t e = 0; e < m_Effects.size(); ++e) {
    const AudioMixerConstantEffect& stored = m_Constant.effects[e];
    Effect& effect = *m_Effects[e];
    if (!effect.unit) continue;
    if (changed(stored.wetParameter)) {
      effect.wetLevel = DecibelsToGain(m_Current[static_cast<size_t>(stored.wetParameter)]);
      // The record is what the side-chain callbacks read, so the level goes there as well as into
      // the connection mix.
      effect.record.wetLevel.store(effect.wetLevel, std::memory_order_relaxed);
      if (effect.wet) VELTO_MIXER_CALL(effect.wet->setMix(effect.wetLevel));
      if (effect.dry) {
        // A named second effect's level scales the dry path.
        float g = 1.0f;
        if (stored.dryEffect >= 0 && m_Effects[static_cast<size_t>(stored.dryEffect)]->dry)
          g = std::pow(10.0f, 0.05f * m_Effects[static_cast<size_t>(stored.dryEffect)]->wetLevel);
        // Dry fills what wet leaves: at -20 dB wet is 0.1 and dry is 0.9 when no second effect
        // scales it.
        VELTO_MIXER_CALL(effect.dry->setMix((1.0f - effect.wetLevel) * g));
      }
      // The bypass rule depends on the wet level, so it is evaluated again whenever that level
      // changes.
      VELTO_MIXER_CALL(effect.unit->setBypass(EffectBypassed(e)));
    }
    // The position in the list is the parameter index of the unit; the stored number is the index
    // into the mixer's values.
    for (size_t k = 0; k < stored.parameters.size(); ++k)
      if (changed(stored.parameters[k]))
        effect.unit->setParameter(static_cast<int>(k), m_Current[static_cast<size_t>(stored.parameters[k])]);
  }
  m_LastApplied = m_Current;

  if (IsAnyChannelPlaying()) return;  // active
  // Suspension needs all of this: no channel in the tree, tracking switched on, an envelope below
  // the threshold and a hold time that has run out.
  AudioMixerFaderState& master = *m_Groups[0].vuFader;
  if ((master.flags.load(std::memory_order_relaxed) & AudioMixerFaderState::kTrackSuspension) &&
      threshold > master.envelope.load(std::memory_order_relaxed) &&
      master.holdSamples.load(std::memory_order_relaxed) == 0) {
    // Anything but 0 keeps the next frames from suspending again, because the counter changes only
    // while the fader unit runs.
    master.holdSamples.store(-1, std::memory_order_relaxed);
    SetSuspended(true);
  }
}

// --- suspension and queries ----------------------------------------------------------------------

void AudioMixerRuntime::SetSuspended(bool suspended) {
  FMOD::ChannelGroup* master = GetMasterGroup();
  FMOD::DSP* head = nullptr;
  if (!master || master->getDSPHead(&head) != FMOD_OK || !head) return;
  // Waking grants one second of output before silence can suspend the mixer again. At 48000 Hz and
  // 1024 frames per block that is 47 blocks.
  if (!suspended) m_Groups[0].vuFader->holdSamples.store(m_OutputRate, std::memory_order_relaxed);
  VELTO_MIXER_CALL(head->setActive(!suspended));
}

bool AudioMixerRuntime::IsSuspended() const {
  FMOD::ChannelGroup* master = GetMasterGroup();
  FMOD::DSP* head = nullptr;
  bool active = true;
  // If the master group or its head unit cannot be reached, the mixer counts as not suspended.
  if (master && master->getDSPHead(&head) == FMOD_OK && head) head->getActive(&active);
  return !active;
}

// Searches depth first and stops at the first group holding a channel. Another mixer routed into
// one of these groups is part of the tree, so its channels keep this mixer awake too.
bool AudioMixerRuntime::AnyChannelBelow(FMOD::ChannelGroup* group) const {
  if (!group) return false;
  int channels = 0, groups = 0;
  if (group->getNumChannels(&channels) == FMOD_OK && channels > 0) return true;
  group->getNumGroups(&groups);
  for (int i = 0; i < groups; ++i) {
    FMOD::ChannelGroup* child = nullptr;
    if (group->getGroup(i, &child) == FMOD_OK && AnyChannelBelow(child)) return true;
  }
  return false;
}

bool AudioMixerRuntime::IsAnyChannelPlaying() const { return AnyChannelBelow(GetMasterGroup()); }

int32_t AudioMixerRuntime::FindGroup(const AudioMixerGroupIdentifier& identifier) const {
  for (size_t i = 0; i < m_Constant.groups.size(); ++i)
    if (m_Constant.groups[i].identifier == identifier) return static_cast<int32_t>(i);
  return -1;
}

// --- mute, snapshots and exposed values ----------------------------------------------------------

void AudioMixerRuntime::SetGroupMuted(int32_t group, bool muted) {
  // Only the flag changes here. Sound moves when GetGroupChannelGroup is asked again and answers
  // with the mute group, so ApplyMuteSolo reconnects the outputs afterwards. The index must be
  // valid.
  m_Groups[static_cast<size_t>(group)].muted = muted;
  // Plug-in effects of the group hear of it through their state's muted flag.
  for (size_t e = 0; e < m_Effects.size(); ++e) {
    const AudioMixerConstantEffect& stored = m_Constant.effects[e];
    void* state = nullptr;
    if (stored.group != group || stored.type < 1000 || !m_Effects[e]->unit) continue;
    if (m_Effects[e]->unit->getUserData(&state) == FMOD_OK && state)
      SetAudioEffectStateFlag(*static_cast<AudioEffectState*>(state), AudioEffectState::kFlagMuted, muted);
  }
}

FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(int32_t group) const {
  // Also turns the -1 that FindGroup returns for an unknown identifier into null.
  if (group < 0 || group >= static_cast<int32_t>(m_Groups.size())) return nullptr;
  const Group& g = m_Groups[static_cast<size_t>(group)];
  return g.muted ? m_MuteGroup : g.channelGroup;
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t snapshot, float duration) {
  // Starting from the current values lets a new transition interrupt a running one without a jump.
  // Nothing is audible until the next Update.
  m_Start = m_Current;
  m_TargetSnapshot = std::clamp(snapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
  // Negative, infinite and NaN durations become 0, so the next Update completes the move.
  m_Duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  m_Progress = 0.0f;
  m_Blend = false;
}

void AudioMixerRuntime::BlendTo(const std::vector<float>& values, float duration) {
  // Values match parameters by position, so a list of another length is ignored and the running
  // move continues.
  if (values.size() != m_Current.size()) return;
  m_Start = m_Current;
  m_BlendTarget = values;
  for (float& value : m_BlendTarget)
    if (!std::isfinite(value)) value = 0.0f;
  m_Duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  m_Progress = 0.0f;
  m_Blend = true;
}

void AudioMixerRuntime::SetExposedParameter(int32_t exposedIndex, float value) {
  // Rejecting non-finite values also keeps negative infinity free as the marker for an empty slot.
  if (exposedIndex < 0 || exposedIndex >= static_cast<int32_t>(m_Overrides.size()) || !std::isfinite(value)) return;
  m_Overrides[static_cast<size_t>(exposedIndex)] = value;
}

void AudioMixerRuntime::ClearExposedParameter(int32_t exposedIndex) {
  if (exposedIndex < 0 || exposedIndex >= static_cast<int32_t>(m_Overrides.size())) return;
  // The next Update returns the parameter to the value of the running move in one step, with no
  // fade of its own.
  m_Overrides[static_cast<size_t>(exposedIndex)] = kNotOverridden;
}

// --- the owner -----------------------------------------------------------------------------------

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() {
  m_Node.Unlink();
  Release();
}

bool AudioMixer::EnsureRuntime() {
  AudioManager* manager = GetAudioManagerPtr();
  // Tested before the existing runtime, so disabled audio gives false even when a runtime has
  // already been made.
  if (!manager || manager->IsAudioDisabled()) return false;
  if (m_Runtime) return true;
  if (manager->IsRunning())
    m_Runtime =
        AudioMixerRuntime::Create(GetConstant(), manager->GetFMODSystem(), GetStartSnapshotIndex(), m_EnableSuspend);
  if (!m_Runtime) {
    ErrorString("Mixer is not initialized");
    return false;
  }
  // m_Runtime is set by now, which matters because the two calls below enter EnsureRuntime again
  // and must return early there instead of creating a second runtime.
  OnRuntimeCreated();
  ApplyMuteSolo();
  ApplyEffectBypass();
  return true;
}

void AudioMixer::ReconnectOutput() {
  if (!EnsureRuntime()) return;
  AudioManager& manager = GetAudioManager();
  FMOD::ChannelGroup* target = manager.GetChannelGroup_FX_UseVolume();
  if (m_OutputMixer) {
    // This may create the other mixer's runtime. If its group is muted the result is the mute
    // group, so this whole mixer goes silent with it.
    if (FMOD::ChannelGroup* group = m_OutputMixer->GetGroupChannelGroup(m_OutputGroup))
      target = group;
    else
      ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                               GetName().c_str()));
  }
  // Adding the master group to a new parent takes it away from the old one, at first the mute
  // group.
  if (target && m_Runtime->GetMasterGroup()) VELTO_MIXER_CALL(target->addGroup(m_Runtime->GetMasterGroup()));
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const AudioMixerGroupIdentifier& identifier) {
  if (!EnsureRuntime()) return nullptr;
  return m_Runtime->GetGroupChannelGroup(m_Runtime->FindGroup(identifier));
}

void AudioMixer::Resume() {
  // Bounded: a damaged chain of outputs that loops stops after as many steps as can differ.
  int steps = 64;
  // Outputs are woken as well, because a suspended mixer further down would still swallow the
  // sound.
  for (AudioMixer* mixer = this; mixer && steps-- > 0; mixer = mixer->m_OutputMixer)
    if (mixer->EnsureRuntime()) mixer->m_Runtime->SetSuspended(false);
}

void AudioMixer::Update(float dt) {
  if (!EnsureRuntime()) return;
  // The envelope is a power, hence the division by 10 and not 20: -80 dB gives 1e-8. With
  // suspension off the threshold is 0, and the envelope cannot fall below that.
  m_Runtime->Update(dt, m_EnableSuspend ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f);
}

void AudioMixer::Release() { m_Runtime.reset(); }

void AudioMixer::ApplyMuteSolo() {
  if (!EnsureRuntime()) return;
  const auto& groups = GetConstant().groups;
  // A single solo anywhere switches the whole mixer to solo rules, and the mute flags are then
  // ignored.
  bool anySolo = false;
  for (const AudioMixerConstantGroup& group : groups) anySolo = anySolo || group.solo;
  for (size_t i = 0; i < groups.size(); ++i) {
    bool muted = false;
    if (anySolo) {
      // Muted unless it or an ancestor is soloed, or it leads to a soloed group.
      bool soloed = false;
      // Say group 1 under root 0 is soloed, 2 is its child and 3 is another child of 0. Groups 1
      // and 2 pass this walk up the parents, 0 passes the next loop as it leads to 1, and 3 is
      // muted.
      for (int32_t g = static_cast<int32_t>(i); g >= 0; g = groups[static_cast<size_t>(g)].parent)
        soloed = soloed || groups[static_cast<size_t>(g)].solo;
      for (size_t d = 0; d < groups.size() && !soloed; ++d) {
        if (!groups[d].solo) continue;
        for (int32_t g = static_cast<int32_t>(d); g >= 0; g = groups[static_cast<size_t>(g)].parent)
          if (static_cast<size_t>(g) == i) soloed = true;
      }
      muted = !soloed;
    } else {
      // Without a solo, a group is muted if it or any ancestor is.
      for (int32_t g = static_cast<int32_t>(i); g >= 0; g = groups[static_cast<size_t>(g)].parent)
        muted = muted || groups[static_cast<size_t>(g)].mute;
    }
    m_Runtime->SetGroupMuted(static_cast<int32_t>(i), muted);
  }
  // Comes last, so that the manager reconnects with all the new flags in place.
  if (AudioManager* manager = GetAudioManagerPtr()) manager->ReconnectOutputs();
}

void AudioMixer::ApplyEffectBypass() {
  if (EnsureRuntime()) m_Runtime->ApplyEffectBypass();
}
