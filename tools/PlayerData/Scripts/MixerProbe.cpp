/*
 * Checks that a sound played by a scene object really passes through an audio mixer group. Start
 * builds a one-group mixer in code, ties the source's stored group to it, hooks a listening unit
 * into the group's channel and only then plays the source. The unit's callback raises a shared
 * peak on the mixer's thread, and Update polls that peak and logs once when it is loud enough.
 * OnDestroy takes the chain apart in reverse, with the mixer last.
 */
#include "tools/PlayerData/Scripts/MixerProbe.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Managed/Engine/Debug.h"
#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixerGroup.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"

namespace Battle {
namespace VE = VeltoEngine;

namespace {

/// The showcase's mixer: one master group at 0 dB, no effects, one snapshot.
class ShowcaseMixer : public AudioMixer {
 public:
  ShowcaseMixer() {
    AudioMixerConstantGroup master;
    // An index into the parameter list, not a level. The single parameter's value comes from the
    // snapshot below, whose one entry 0 is the group's volume in dB.
    master.volumeParameter = 0;
    // The identifier must be the same bytes that Start uses, since it looks this group up and
    // binds the stored one by them.
    std::memcpy(master.identifier.data, MixerProbe::kGroupIdentifier, sizeof master.identifier.data);
    master.name = "Master";
    m_Constant.groups.push_back(master);
    m_Constant.parameterCount = 1;
    m_Constant.snapshots.resize(1);
    m_Constant.snapshots[0].values = {0};
  }
  std::string GetName() const override { return "Showcase"; }
  const AudioMixerConstant& GetConstant() const override { return m_Constant; }

 private:
  AudioMixerConstant m_Constant;
};

// What the probe keeps between its messages (one probe per scene): the mixer, the stored group
// tied to it and the listening unit, whose largest sample the mixer's thread writes. The mixer
// goes only in OnDestroy, while the audio manager is alive, never at the program's exit.
struct ProbeState {
  ShowcaseMixer* mixer = nullptr;
  AudioMixerGroup* group = nullptr;
  FMOD::DSP* listener = nullptr;
  std::atomic<float> peak{0};
  bool logged = false;
};
// A function-local static is built on the first call. It gives the audio callback, which is a
// plain function without a probe pointer, access to the same state as the component's messages.
ProbeState& State() {
  static ProbeState state;
  return state;
}

FMOD_RESULT ListenRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int outChannels) {
  float peak = 0;
  // Samples are interleaved, so the count is frames times channels: 1024 frames of stereo are 2048
  // floats.
  const size_t count = size_t(length) * size_t(inChannels);
  for (size_t i = 0; i < count; ++i) peak = std::fmax(peak, std::fabs(in[i]));
  // The unit sits in the signal path, so the input has to be copied on for the sound to remain
  // audible.
  if (inChannels == outChannels) std::memcpy(out, in, count * sizeof(float));
  float seen = State().peak.load(std::memory_order_relaxed);
  // Raises the peak without a lock. A failed exchange reloads seen with the current value, and the
  // loop ends once that value is at least as large as this block's peak.
  while (peak > seen && !State().peak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
  }
  return FMOD_OK;
}

void Fail(const char* what) { VE::Debug::LogError(MakeManagedString((std::string("MixerProbe: ") + what).c_str())); }

}  // namespace

void MixerProbe::Start() {
  ProbeState& state = State();
  auto* gameObject = static_cast<GameObject*>(OptionalNativeObject(get_gameObject()));
  auto* source =
      gameObject ? static_cast<AudioSource*>(gameObject->QueryComponentExactClass(AudioSource::kClassID)) : nullptr;
  AudioManager* manager = GetAudioManagerPtr();
  auto* stored = source ? static_cast<AudioMixerGroup*>(source->m_OutputAudioMixerGroup.Dereference()) : nullptr;
  // The name test comes last because it reads through the stored group, which the earlier tests
  // have shown to be present.
  if (!source || !manager || !stored || std::strcmp(stored->GetName(), kGroupName) != 0) {
    Fail("the speaker's source, its output group or the audio manager is missing");
    return;
  }
  state.group = stored;
  state.mixer = new ShowcaseMixer();
  manager->AddAudioMixer(state.mixer);
  // The runtime has to exist before the group's channel can be fetched from it further down.
  if (!state.mixer->EnsureRuntime()) {
    Fail("the mixer did not start");
    return;
  }
  AudioMixerGroupIdentifier identifier;
  std::memcpy(identifier.data, kGroupIdentifier, sizeof identifier.data);
  state.group->SetAudioMixer(state.mixer, identifier);
  FMOD::ChannelGroup* master = state.mixer->GetGroupChannelGroup(identifier);
  FMOD_DSP_DESCRIPTION description{};
  std::strcpy(description.name, "Showcase Listener");
  description.read = &ListenRead;
  // The conditions run in order and stop at the first failure: without a channel group no unit is
  // created, and without a unit nothing is added.
  if (!master || manager->GetFMODSystem()->createDSP(&description, &state.listener) != FMOD_OK ||
      master->addDSP(state.listener, nullptr) != FMOD_OK) {
    Fail("cannot listen to the mixer's group");
    return;
  }
  // Playback starts after the routing and the listener are in place, so the first blocks are
  // measured too.
  source->Play();
  VE::Debug::Log(MakeManagedString("MixerProbe: the speaker plays through the mixer's master group"));
}

void MixerProbe::Update() {
  ProbeState& state = State();
  // Relaxed order is enough, as the peak is a single number and no other data depends on it. After
  // the first report the flag ends the work of every later frame.
  if (state.logged || state.peak.load(std::memory_order_relaxed) < kAudible) return;
  state.logged = true;
  VE::Debug::Log(MakeManagedString("MixerProbe: the mixer's master group mixed a block that is not silent"));
}

void MixerProbe::OnDestroy() {
  ProbeState& state = State();
  if (state.listener) {
    // The unit leaves the channel's chain before it is released, so the mixer no longer calls a
    // unit that is gone.
    state.listener->remove();
    state.listener->release();
    state.listener = nullptr;
  }
  // The stored group belongs to the scene and is only detached here. This comes before the delete,
  // so it does not keep a pointer to a destroyed mixer.
  if (state.group) state.group->SetAudioMixer(nullptr, AudioMixerGroupIdentifier{});
  state.group = nullptr;
  // The mixer's destructor leaves the manager's list and releases its runtime.
  delete state.mixer;
  state.mixer = nullptr;
}

}  // namespace Battle
