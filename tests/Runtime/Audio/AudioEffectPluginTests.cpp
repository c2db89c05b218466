// The effect plug-in adapter over a started audio manager: the list refreshed from the loaded
// plug-ins (shared names, vanished plug-ins, kit types), units made from definitions (with and
// without a create callback, failing creation), the state the effect sees, parameters, the
// side-chain rule after a gap, spatializer data, and a unit heard through a channel group.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace {

// The definitions hold plain function pointers, so the callbacks have no test object to write to
// and leave their traces in this one record. SetUp replaces it with a fresh one, which makes a
// count such as creates == 1 exact for each test.
struct Calls {
  int creates = 0, releases = 0, resets = 0;
  float sideChainSeen = -1;
  uint32_t seenRate = 0;
  uint32_t seenVersion = 0;
  float gain = 0.5f;
};
Calls s_Calls;

int32_t GainCreate(AudioEffectState* state) {
  ++s_Calls.creates;
  s_Calls.seenRate = state->samplerate;
  s_Calls.seenVersion = state->hostapiversion;
  return 0;
}
int32_t GainRelease(AudioEffectState*) {
  ++s_Calls.releases;
  return 0;
}
int32_t GainReset(AudioEffectState*) {
  ++s_Calls.resets;
  return 0;
}
// The samples are interleaved and length counts frames, so 256 frames of 2 channels make 512
// samples. One index serves both buffers, which holds only while in has the same channel layout as
// out.
int32_t GainProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t, int32_t outchannels) {
  if (state->sidechainbuffer) s_Calls.sideChainSeen = state->sidechainbuffer[0];
  for (uint32_t i = 0; i < length * static_cast<uint32_t>(outchannels); ++i) out[i] = in[i] * s_Calls.gain;
  return 0;
}
// A nonzero return means failure. The adapter reports it as FMOD_ERR_UNSUPPORTED, which a test
// below checks with index 1.
int32_t GainSet(AudioEffectState*, int32_t index, float value) {
  if (index != 0) return 1;
  s_Calls.gain = value;
  return 0;
}
int32_t Fails(AudioEffectState*) { return 1; }

AudioEffectParameterDefinition s_GainParameter = {"Gain", "x", "How loud", 0.0f, 2.0f, 0.5f, 1.0f, 1.0f, 0};

// Every definition made here shares the same callbacks and s_Calls, so the counts do not tell
// effects apart. The struct starts zeroed: callbacks not assigned stay null, and the name keeps
// its terminator because strncpy writes at most one byte less than the field holds.
AudioEffectDefinition Definition(const char* name, uint64_t flags, bool withCreate) {
  AudioEffectDefinition d{};
  d.structsize = sizeof d;
  d.paramstructsize = sizeof(AudioEffectParameterDefinition);
  std::strncpy(d.name, name, sizeof d.name - 1);
  d.flags = flags;
  if (withCreate) d.create = &GainCreate;
  d.release = &GainRelease;
  d.reset = &GainReset;
  d.process = &GainProcess;
  d.setfloatparameter = &GainSet;
  d.numparameters = 1;
  d.paramdefs = &s_GainParameter;
  return d;
}

AudioEffectDefinition s_Gain = Definition("Gain", 0, true);
// Shares its name with s_Gain but has no create callback. A unit made through "Gain" still counts
// one creation, which shows that the first plug-in's definition is the one in use.
AudioEffectDefinition s_GainAgain = Definition("Gain", 0, false);
AudioEffectDefinition s_Duck = Definition("Duck", AudioEffectDefinition::kFlagSideChain, true);
AudioEffectDefinition s_Spatial = Definition("Spatial", AudioEffectDefinition::kFlagSpatializer, false);
AudioEffectDefinition* s_First[] = {&s_Gain, &s_Duck};
AudioEffectDefinition* s_Second[] = {&s_GainAgain, &s_Spatial};
// Read by the plug-in source on each call, so a test can lower it to 1 to make the second plug-in,
// and with it "Spatial", disappear.
uint32_t s_PluginCount = 2;

class AudioEffectPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentThreadAsMainThread();
    FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
    s_Calls = Calls{};
    s_PluginCount = 2;
    // The plus sign turns a captureless lambda into a plain function pointer, so what the source
    // returns has to live at file scope.
    SetAudioEffectPluginSource(
        +[] { return s_PluginCount; },
        +[](uint32_t index, AudioEffectDefinition*** out) {
          *out = index == 0 ? s_First : s_Second;
          return int32_t(2);
        });
    m_Manager = static_cast<AudioManager*>(
        CreateObjectFromClassID(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // GetAudioEffectDefinitions takes no manager, yet its answer depends on this one's entries and
    // m_DisableAudio, so the manager is registered before any test asks for the list.
    SetManagerInSlot(kAudioManagerSlot, m_Manager);
    m_Manager->ResetToDefaults();
    m_Manager->ApplySettings();
    ASSERT_TRUE(m_Manager->IsRunning());
  }
  void TearDown() override {
    // The slot is emptied first so that it does not point at a destroyed manager.
    SetManagerInSlot(kAudioManagerSlot, nullptr);
    DestroyObject(m_Manager);
    SetAudioEffectPluginSource(nullptr, nullptr);
  }
  // Asks for the list anew on each call, so the result reflects the plug-ins present at that
  // moment. Null means either that no entry has the name or that there is no list because audio is
  // disabled; entries without a description are skipped.
  AudioPluginEffectEntry* Find(const char* name) {
    int32_t count = 0;
    std::vector<AudioPluginEffectEntry*>* entries = GetAudioEffectDefinitions(&count);
    if (!entries) return nullptr;
    for (AudioPluginEffectEntry* entry : *entries)
      if (entry->GetDescription() && std::strcmp(entry->GetDescription()->definition.name, name) == 0) return entry;
    return nullptr;
  }
  AudioManager* m_Manager = nullptr;
};

TEST_F(AudioEffectPluginTest, TheListFollowsTheLoadedPlugins) {
  int32_t count = 0;
  ASSERT_NE(GetAudioEffectDefinitions(&count), nullptr);
  EXPECT_EQ(count, 3) << "two plug-ins' \"Gain\" share one entry";
  // This entry belongs to no plug-in, so the refresh that drops "Spatial" has to leave it alone.
  // The count therefore stays at 3: three shared or single names, plus this one, minus "Spatial".
  auto* builtin = new AudioPluginEffectEntry;
  builtin->InitBuiltin(FMOD_DSP_TYPE_LOWPASS_SIMPLE);
  m_Manager->GetEffectDefinitionArray().push_back(builtin);

  AudioPluginEffectEntry* spatial = Find("Spatial");
  ASSERT_NE(spatial, nullptr);
  // The unit exists only so that the entry has something live to release when its plug-in
  // vanishes.
  ASSERT_NE(spatial->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr), nullptr);
  EXPECT_EQ(spatial->GetLiveUnitCount(), 1u);
  s_PluginCount = 1;  // the second plug-in is gone
  GetAudioEffectDefinitions(&count);
  EXPECT_EQ(count, 3) << "\"Gain\", \"Duck\" and the kit type";
  EXPECT_EQ(Find("Spatial"), nullptr);
  EXPECT_EQ(s_Calls.releases, 1) << "its live unit was released";
  EXPECT_NE(Find("Gain"), nullptr);

  FMOD::DSP* lowpass = builtin->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
  ASSERT_NE(lowpass, nullptr);
  char name[32] = {};
  lowpass->getInfo(name, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(name, "FMOD Lowpass Simple");
  lowpass->release();

  m_Manager->m_DisableAudio = true;
  EXPECT_EQ(GetAudioEffectDefinitions(&count), nullptr);
  EXPECT_EQ(count, 0);
  m_Manager->m_DisableAudio = false;
}

TEST_F(AudioEffectPluginTest, AUnitForwardsToItsDefinitionAndSeesTheHost) {
  AudioPluginEffectEntry* gain = Find("Gain");
  ASSERT_NE(gain, nullptr);
  FMOD::DSP* dsp = gain->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(s_Calls.creates, 1);
  EXPECT_EQ(s_Calls.seenRate, 48000u);
  EXPECT_EQ(s_Calls.seenVersion, 0x10300u);
  FMOD_DSP_PARAMETERDESC parameter{};
  ASSERT_EQ(dsp->getParameterInfo(0, &parameter), FMOD_OK);
  EXPECT_STREQ(parameter.name, "Gain");
  EXPECT_STREQ(parameter.label, "x");
  EXPECT_STREQ(parameter.description, "How loud");
  EXPECT_FLOAT_EQ(parameter.max, 2.0f);
  EXPECT_FLOAT_EQ(parameter.defaultval, 0.5f);
  EXPECT_EQ(dsp->setParameter(0, 0.25f), FMOD_OK);
  EXPECT_FLOAT_EQ(s_Calls.gain, 0.25f);
  EXPECT_EQ(dsp->reset(), FMOD_OK);
  EXPECT_EQ(s_Calls.resets, 1);

  // Heard through a group: a constant level comes out scaled by the effect.
  std::vector<FMOD::ContainerEntry> entries(1);
  // 16384 is half of the 16-bit full scale of 32768, so the sound is a steady 0.5, and 4800
  // samples outlast the 256 frames mixed below.
  entries[0].pcm.assign(4800, 16384);
  const std::vector<uint8_t> bytes = FMOD::WriteSoundContainer(entries);
  FMOD_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof info;
  info.length = static_cast<unsigned int>(bytes.size());
  FMOD::Sound* sound = nullptr;
  // With FMOD_OPENMEMORY the first argument is the data itself and not a file name, so info.length
  // has to carry its size.
  ASSERT_EQ(m_Manager->GetFMODSystem()->createSound(reinterpret_cast<const char*>(bytes.data()),
                                                    FMOD_OPENMEMORY | FMOD_SOFTWARE | FMOD_2D, &info, &sound),
            FMOD_OK);
  FMOD::Sound* sub = nullptr;
  sound->getSubSound(0, &sub);
  ASSERT_EQ(m_Manager->GetChannelGroup_FX_UseVolume()->addDSP(dsp, nullptr), FMOD_OK);
  FMOD::Channel* channel = nullptr;
  // Started paused, so the group and pan level are set before the first sample is mixed. If
  // getSubSound gave nothing, the sound itself is played.
  ASSERT_EQ(m_Manager->GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sub ? sub : sound, true, &channel), FMOD_OK);
  channel->setChannelGroup(m_Manager->GetChannelGroup_FX_UseVolume());
  channel->set3DPanLevel(0.0f);
  channel->setPaused(false);
  std::vector<float> out;
  m_Manager->GetFMODSystem()->stepCapture(256, &out);
  // The level 0.5 times the gain 0.25 set through setParameter gives 0.125; the 0.5 default gain
  // would give 0.25.
  EXPECT_NEAR(out[200], 0.5f * 0.25f, 1e-5);

  // A plug-in's failure reaches the kit as "unsupported".
  FMOD_DSP_STATE kit{dsp, nullptr};
  EXPECT_EQ(PluginDSPSetParameter(&kit, 1, 1.0f), FMOD_ERR_UNSUPPORTED);
  EXPECT_EQ(PluginDSPGetParameter(&kit, 0, nullptr, nullptr), FMOD_OK) << "no callback: success";
  channel->stop();
  sound->release();
  // The entry releases the units it made, so the test does not release dsp itself and must not use
  // it after this.
  gain->Release();
  EXPECT_EQ(s_Calls.releases, 1);
}

TEST_F(AudioEffectPluginTest, CreationWithoutACallbackWorksAndAFailingOneLeavesNothing) {
  AudioEffectDefinition noCreate = Definition("Plain", 0, false);
  AudioPluginEffectEntry plain;
  plain.Init(noCreate, true);
  FMOD::DSP* dsp = plain.CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr);
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(s_Calls.creates, 0);
  // One reference is the entry's own and one belongs to the live unit. The failed creation below
  // ends with 1, so it must give back whatever it took.
  EXPECT_EQ(plain.GetDescription()->refCount, 2);

  AudioEffectDefinition failing = Definition("Broken", 0, false);
  failing.create = &Fails;
  AudioPluginEffectEntry broken;
  broken.Init(failing, true);
  EXPECT_EQ(broken.CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr), nullptr);
  EXPECT_EQ(broken.GetLiveUnitCount(), 0u);
  EXPECT_EQ(broken.GetDescription()->refCount, 1);
  EXPECT_EQ(s_Calls.releases, 0) << "a unit never made is not released";

  plain.Release();
  EXPECT_EQ(s_Calls.releases, 1);
  EXPECT_EQ(plain.GetLiveUnitCount(), 0u);
}

TEST_F(AudioEffectPluginTest, TheSideChainIsClearedBeforeABlockThatFollowsAGap) {
  AudioPluginEffectEntry* duck = Find("Duck");
  ASSERT_NE(duck, nullptr);
  std::vector<float> sideChain(512, 0.75f);
  // The unit works on this very buffer: it reads what the test writes there and clears it. The
  // vector must therefore keep its storage, and the loop refills it in place.
  FMOD::DSP* dsp = duck->CreateDSP(m_Manager->GetFMODSystem(), nullptr, sideChain.data());
  ASSERT_NE(dsp, nullptr);
  // The unit is in no group: the blocks below are the only ones it processes.
  AudioEffectHostInfo& host = GetAudioEffectHostInfo();
  FMOD_DSP_STATE kit{dsp, nullptr};
  float in[512] = {}, out[512] = {};
  // A block is 256 frames. Ticks 256 and 512 each lie 256 after the one before, so the side chain
  // is kept; 2048 lies 1536 after 512, so the old 0.75 is wiped and the effect sees 0.
  struct Step {
    uint64_t tick;
    float expectSeen;
  } steps[] = {{256, 0.75f}, {512, 0.75f}, {2048, 0.0f}};
  // The first block starts the previous tick; then one block later (kept), then after a gap (cleared).
  host.currentTick = 0;
  PluginDSPRead(&kit, in, out, 256, 2, 2);
  for (const Step& step : steps) {
    // Each block leaves the side chain zeroed, so without this refill the second step would read 0
    // where 0.75 is expected.
    std::fill(sideChain.begin(), sideChain.end(), 0.75f);
    host.currentTick = step.tick;
    // No step expects -1, so a block that does not reach the effect cannot pass on the value left
    // by the previous step.
    s_Calls.sideChainSeen = -1;
    ASSERT_EQ(PluginDSPRead(&kit, in, out, 256, 2, 2), FMOD_OK);
    EXPECT_FLOAT_EQ(s_Calls.sideChainSeen, step.expectSeen) << step.tick;
    EXPECT_EQ(sideChain[0], 0.0f) << "cleared after the block too";
  }
  // A state without a unit has to give an error instead of being followed; which error is left
  // open.
  FMOD_DSP_STATE none{nullptr, nullptr};
  EXPECT_NE(PluginDSPRead(&none, in, out, 256, 2, 2), FMOD_OK);
}

TEST_F(AudioEffectPluginTest, ASpatializerGetsIdentityMatricesAndIsFoundByName) {
  m_Manager->m_SpatializerPlugin.text = "Spatial";
  int32_t count = 0;
  GetAudioEffectDefinitions(&count);
  AudioPluginEffectEntry* entry = m_Manager->GetSpatializerDefinition();
  ASSERT_NE(entry, nullptr);
  SpatializerData* data = nullptr;
  ASSERT_NE(entry->CreateDSP(m_Manager->GetFMODSystem(), nullptr, nullptr, &data), nullptr);
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 16; ++i) {
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so the check holds for row and
    // column order alike.
    EXPECT_EQ(data->listenermatrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(data->sourcematrix[i], i % 5 == 0 ? 1.0f : 0.0f);
  }
  // "Gain" is in the list, so the lookup by name alone would succeed; it is refused because its
  // definition lacks kFlagSpatializer.
  m_Manager->m_SpatializerPlugin.text = "Gain";
  EXPECT_EQ(m_Manager->GetSpatializerDefinition(), nullptr) << "not a spatializer";
}

}  // namespace
