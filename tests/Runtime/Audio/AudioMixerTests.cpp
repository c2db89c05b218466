// The audio mixer runtime over a started audio manager on the capture output: the constant's
// checks, group levels through the fader units, snapshot transitions, mute and solo, output
// routing and suspension.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/Audio/AudioMixerConstantWriter.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/Runtime/Audio/AudioTestMixer.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

AudioMixerGroupIdentifier Id(uint32_t n) { return TestGroupId(n); }

/// Master (volume parameter 0) with "Music" (1) and "Voice" (2) below it, "Drums" (3) below
/// Music. Snapshot 0 has every group at 0 dB; snapshot 1 has Music at -80 dB, jumping at its
/// end when asked.
AudioMixerConstant FourGroups(int32_t secondInterpolation = 0) {
  AudioMixerConstant c = TestGroupTree({"Master", "Music", "Voice", "Drums"}, {-1, 0, 0, 1});
  c.parameterCount = 4;
  AudioMixerConstantSnapshot s0;
  s0.values = {0, 0, 0, 0};
  AudioMixerConstantSnapshot s1;
  s1.values = {0, -80, 0, 0};
  s1.interpolation = secondInterpolation;
  c.snapshots = {s0, s1};
  c.exposedParameters = {2};
  return c;
}

class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Manager = StartCapturedAudioManager();
    ASSERT_TRUE(m_Manager->IsRunning());
    m_Pcm.assign(48000, 16384);  // 0.5 for one second
  }
  void TearDown() override {
    m_Mixers.clear();
    StopCapturedAudioManager(m_Manager);
  }
  TestMixer* NewMixer(AudioMixerConstant constant, std::string name = "Test") {
    // Every constant goes through the block layout and back.
    const std::vector<uint8_t> block = WriteAudioMixerConstant(constant);
    AudioMixerConstant read;
    std::string error;
    EXPECT_TRUE(AudioMixerConstant::Read(block.data(), block.size(), &read, &error)) << error;
    m_Mixers.push_back(std::make_unique<TestMixer>(read, std::move(name)));
    TestMixer* mixer = m_Mixers.back().get();
    EXPECT_TRUE(mixer->EnsureRuntime());
    mixer->ReconnectOutput();
    return mixer;
  }
  FMOD::Channel* PlayInto(FMOD::ChannelGroup* group, unsigned int frames = 48000) {
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = frames * 2;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_Manager->GetFMODSystem()->createSound(reinterpret_cast<const char*>(m_Pcm.data()),
                                                      FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_SOFTWARE, &info, &sound),
              FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_Manager->GetFMODSystem()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    // As a source does: a mixer is made suspended and wakes when something plays into it.
    for (const auto& mixer : m_Mixers) mixer->Resume();
    channel->setChannelGroup(group);
    channel->setPaused(false);
    return channel;
  }
  float Peak(unsigned int frames) {
    std::vector<float> out;
    m_Manager->GetFMODSystem()->stepCapture(frames, &out);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }

  AudioManager* m_Manager = nullptr;
  std::vector<int16_t> m_Pcm;
  std::vector<std::unique_ptr<TestMixer>> m_Mixers;
};

TEST_F(AudioMixerTest, TheReaderRefusesBlocksWhoseFieldsLeaveTheBlockOrNameNothing) {
  const std::vector<uint8_t> good = WriteAudioMixerConstant(FourGroups());
  AudioMixerConstant read;
  std::string error;
  ASSERT_TRUE(AudioMixerConstant::Read(good.data(), good.size(), &read, &error)) << error;
  EXPECT_EQ(read.groups.size(), 4u);
  EXPECT_EQ(read.groups[3].name, "Drums");
  EXPECT_EQ(read.groups[3].identifier, Id(31));
  struct Case {
    const char* what;
    size_t at;
    int64_t value;
    int width;
  } cases[] = {
      {"group count beyond the records", 0, 1000, 4},
      {"no groups", 0, 0, 4},
      {"group records before the block", 8, -4096, 8},
      {"identifiers past the end", 16, 1 << 20, 8},
      {"snapshot records past the end", 64, int64_t{1} << 40, 8},
      {"names past the end", 88, 1 << 30, 8},
      {"an offset that would overflow the sum", 16, std::numeric_limits<int64_t>::max(), 8},
      {"an offset that would underflow the sum", 16, std::numeric_limits<int64_t>::min(), 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, static_cast<size_t>(c.width));
    EXPECT_FALSE(AudioMixerConstant::Read(bad.data(), bad.size(), &read, &error)) << c.what;
  }
  EXPECT_FALSE(AudioMixerConstant::Read(good.data(), 100, &read, &error));
  AudioMixerConstant cycle = FourGroups();
  cycle.groups[1].parent = 3;
  const std::vector<uint8_t> cyclic = WriteAudioMixerConstant(cycle);
  EXPECT_FALSE(AudioMixerConstant::Read(cyclic.data(), cyclic.size(), &read, &error));
  AudioMixerConstant nan = FourGroups();
  nan.snapshots[0].values[1] = std::nanf("");
  const std::vector<uint8_t> withNaN = WriteAudioMixerConstant(nan);
  ASSERT_TRUE(AudioMixerConstant::Read(withNaN.data(), withNaN.size(), &read, &error));
  EXPECT_EQ(read.snapshots[0].values[1], 0.0f);
}

TEST_F(AudioMixerTest, AGroupAtMinus80IsSilentAndAt0dBPassesUnchanged) {
  TestMixer* mixer = NewMixer(FourGroups());
  PlayInto(mixer->GetGroupChannelGroup(Id(11)));
  EXPECT_NEAR(Peak(1024), 0.5f, 1e-4);
  mixer->GetRuntime()->TransitionToSnapshot(1, 0.0f);
  mixer->Update(0.0f);
  Peak(1024);  // the fader ramps within one block
  EXPECT_EQ(Peak(1024), 0.0f);
}

TEST_F(AudioMixerTest, TransitionsLandByTheirInterpolation) {
  TestMixer* mixer = NewMixer(FourGroups(5));
  AudioMixerRuntime& runtime = *mixer->GetRuntime();
  runtime.TransitionToSnapshot(1, 0.0f);
  runtime.Update(0.0f, 0.0f);
  EXPECT_EQ(runtime.GetCurrentValue(1), -80.0f);  // duration 0: at once
  runtime.TransitionToSnapshot(0, 1.0f);
  runtime.Update(0.5f, 0.0f);
  EXPECT_EQ(runtime.GetCurrentValue(1), -40.0f);  // snapshot 0 is linear: halfway
  runtime.TransitionToSnapshot(1, 1.0f);
  runtime.Update(0.5f, 0.0f);
  EXPECT_EQ(runtime.GetCurrentValue(1), -40.0f);  // jump at the end keeps the start value
  runtime.Update(0.5f, 0.0f);
  EXPECT_EQ(runtime.GetCurrentValue(1), -80.0f);
  runtime.SetExposedParameter(0, -6.0f);
  runtime.Update(0.0f, 0.0f);
  EXPECT_EQ(runtime.GetCurrentValue(2), -6.0f);
}

TEST_F(AudioMixerTest, SoloKeepsTheSoloedChainAndMuteReachesTheChildren) {
  AudioMixerConstant solo = FourGroups();
  solo.groups[3].solo = true;
  TestMixer* soloed = NewMixer(solo, "Solo");
  const AudioMixerRuntime& a = *soloed->GetRuntime();
  EXPECT_FALSE(a.IsGroupMuted(0));
  EXPECT_FALSE(a.IsGroupMuted(1));
  EXPECT_TRUE(a.IsGroupMuted(2));
  EXPECT_FALSE(a.IsGroupMuted(3));
  AudioMixerConstant mute = FourGroups();
  mute.groups[1].mute = true;
  TestMixer* muted = NewMixer(mute, "Mute");
  const AudioMixerRuntime& b = *muted->GetRuntime();
  EXPECT_TRUE(b.IsGroupMuted(1));
  EXPECT_TRUE(b.IsGroupMuted(3));
  EXPECT_FALSE(b.IsGroupMuted(2));
  // A muted group's channels land in the silent group.
  PlayInto(muted->GetGroupChannelGroup(Id(31)));
  EXPECT_EQ(Peak(1024), 0.0f);
}

TEST_F(AudioMixerTest, AnInvalidOutputRoutesToTheDeviceWithItsError) {
  TestMixer* target = NewMixer(FourGroups(), "Target");
  TestMixer* mixer = NewMixer(FourGroups(), "Sub");
  mixer->m_OutputMixer = target;
  mixer->m_OutputGroup = Id(11);
  mixer->ReconnectOutput();
  FMOD::ChannelGroup* parent = nullptr;
  mixer->GetRuntime()->GetMasterGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, target->GetGroupChannelGroup(Id(11)));
  mixer->m_OutputGroup = Id(99);
  LogCapture log;
  mixer->ReconnectOutput();
  EXPECT_EQ(log.Count("Invalid AudioMixerGroup output for mixer: Sub, routing directly to device output."), 1u);
  mixer->GetRuntime()->GetMasterGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_FX_UseVolume());
}

TEST_F(AudioMixerTest, ASilentMixerSuspendsAfterItsHoldAndResumesWhenAsked) {
  TestMixer* mixer = NewMixer(FourGroups());
  FMOD::Channel* channel = PlayInto(mixer->GetGroupChannelGroup(Id(11)), 4800);  // 0.1 s
  unsigned int rendered = 0;
  while (!mixer->GetRuntime()->IsSuspended() && rendered < 3 * 48000) {
    Peak(1024);
    rendered += 1024;
    m_Manager->GetFMODSystem()->update();
    mixer->Update(1024.0f / 48000.0f);
  }
  (void)channel;
  EXPECT_TRUE(mixer->GetRuntime()->IsSuspended());
  // Not before the hold second; then once the master's level (falling 99% per 0.3 s from the
  // end of the 0.1 s sound) is below -80 dB, about 1.2 s after the start.
  EXPECT_GE(rendered, 48000u);
  EXPECT_LT(rendered, 48000u * 13 / 10);
  EXPECT_EQ(Peak(1024), 0.0f);
  mixer->Resume();
  EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
  PlayInto(mixer->GetGroupChannelGroup(Id(11)));
  EXPECT_NEAR(Peak(1024), 0.5f, 1e-4);
}

TEST_F(AudioMixerTest, OnARealOutputTheFadersRunOnTheMixerThreadAndTheMixerStillSuspends) {
  // No driver: the "no sound" output mixes on its own clock thread.
  FMOD_CAPTURE_DRIVER none;
  none.driverCount = 0;
  FMOD::SetCaptureDriver(none);
  m_Manager->ReinitializeFMOD();
  ASSERT_TRUE(m_Manager->IsRunning());
  TestMixer* mixer = NewMixer(FourGroups());
  m_Manager->AddAudioMixer(mixer);
  PlayInto(mixer->GetGroupChannelGroup(Id(11)), 2400);
  mixer->GetRuntime()->TransitionToSnapshot(1, 0.0f);
  for (int attempt = 0; attempt < 400 && !mixer->GetRuntime()->IsSuspended(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_Manager->GetFMODSystem()->update();
    mixer->Update(0.01f);
  }
  EXPECT_TRUE(mixer->GetRuntime()->IsSuspended());
  EXPECT_GT(mixer->GetRuntime()->GetGroupFader(0).peakLevel.load(), 0.0f);
  m_Manager->RemoveAudioMixer(mixer);
  m_Mixers.clear();
  FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
}

/// Master with "Music" (1) and "Voice" (2) below it; parameters 0-2 their volumes, 3 a send
/// level, 4 a wet level, every one 0 dB in snapshot 0 and as given in snapshot 1.
AudioMixerConstant TwoBranches(std::vector<AudioMixerConstantEffect> effects, std::vector<float> second) {
  AudioMixerConstant c = TestGroupTree({"Master", "Music", "Voice"}, {-1, 0, 0});
  c.effects = std::move(effects);
  c.parameterCount = 5;
  AudioMixerConstantSnapshot s0, s1;
  s0.values = {0, 0, 0, 0, 0};
  s1.values = std::move(second);
  c.snapshots = {s0, s1};
  return c;
}

AudioMixerConstantEffect Effect(int32_t type, int32_t group, int32_t sendTarget = -1, int32_t wetParameter = -1,
                                std::string name = "") {
  AudioMixerConstantEffect e;
  e.type = type;
  e.group = group;
  e.sendTarget = sendTarget;
  e.wetParameter = wetParameter;
  e.name = std::move(name);
  return e;
}

// A send in one group adds the signal, at its level, to a receive in another within the same
// block; a send whose target takes no side chain is left out without a word.
TEST_F(AudioMixerTest, ASendFeedsAReceiveAtItsLevel) {
  LogCapture log;
  TestMixer* mixer = NewMixer(
      TwoBranches({Effect(-4, 2), Effect(-3, 1, 0, 3), Effect(-2, 1), Effect(-3, 2, 2)}, {0, 0, 0, -6.0206f, 0}));
  AudioMixerRuntime& runtime = *mixer->GetRuntime();
  EXPECT_NE(runtime.GetEffectUnit(0), nullptr);
  EXPECT_NE(runtime.GetEffectUnit(1), nullptr);
  EXPECT_EQ(runtime.GetEffectUnit(3), nullptr);
  EXPECT_TRUE(log.Lines().empty());
  PlayInto(mixer->GetGroupChannelGroup(Id(11)));
  Peak(1024);
  EXPECT_NEAR(Peak(1024), 1.0f, 1e-4);  // Music's 0.5 and Voice's received 0.5
  runtime.TransitionToSnapshot(1, 0.0f);
  mixer->Update(0.0f);
  Peak(1024);  // the send ramps within one block
  EXPECT_NEAR(Peak(1024), 0.75f, 1e-3);
}

// A duck listens to a side chain: with nothing sent it leaves the signal alone, with a loud
// send it lowers it by its knee's curve, and its level reading shows both.
TEST_F(AudioMixerTest, ADuckLowersItsGroupWhileItsSideChainIsLoud) {
  TestMixer* mixer = NewMixer(TwoBranches({Effect(-5, 1), Effect(-3, 2, 0, 3)}, {0, 0, 0, 0, 0}));
  const AudioMixerRuntime& runtime = *mixer->GetRuntime();
  // Whole blocks only: a block of another length is a gap after which the side chain starts
  // empty.
  PlayInto(mixer->GetGroupChannelGroup(Id(11)));
  Peak(9 * 1024);
  float detector = 0, gain = 0;
  ReadDuckLevels(runtime.GetEffectRecord(0), &detector, &gain);
  EXPECT_NEAR(gain, 0.0f, 0.01f);
  EXPECT_NEAR(Peak(1024), 0.5f, 1e-3);
  // Voice at 0.5 sent at 0 dB: a detector level of 0.25 (-6 dB) is 4 dB above the -10 dB
  // threshold, inside the 10 dB knee, where ratio 2 gives about -2.4 dB.
  PlayInto(mixer->GetGroupChannelGroup(Id(21)));
  Peak(19 * 1024);  // the detector's attack (99% in 0.1 s) is long past
  ReadDuckLevels(runtime.GetEffectRecord(0), &detector, &gain);
  EXPECT_NEAR(detector, -6.02f, 0.1f);
  EXPECT_NEAR(gain, -2.44f, 0.15f);
  EXPECT_NEAR(Peak(1024), 0.5f + 0.5f * std::pow(10.0f, gain / 20.0f), 2e-3);
}

uint32_t s_SilenceFlags = 0;

// An effect with a wet level runs beside a dry path: wet and dry mixes follow the level, and at
// silence the effect is bypassed and the dry path carries the signal alone. A plug-in effect
// in a muted group sees the muted flag.
TEST_F(AudioMixerTest, AnEffectsWetLevelMixesItWithItsDryPath) {
  static AudioEffectDefinition silence = [] {
    AudioEffectDefinition d{};
    d.structsize = sizeof d;
    d.paramstructsize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(d.name, "Silence", sizeof d.name - 1);
    d.process = [](AudioEffectState* state, float*, float* out, uint32_t length, int32_t channels, int32_t) {
      s_SilenceFlags = state->flags;
      std::fill(out, out + static_cast<size_t>(length) * static_cast<size_t>(channels), 0.0f);
      return int32_t{0};
    };
    return d;
  }();
  static AudioEffectDefinition* list[] = {&silence};
  SetAudioEffectPluginSource(
      +[] { return uint32_t{1}; },
      +[](uint32_t, AudioEffectDefinition*** out) {
        *out = list;
        return int32_t{1};
      });
  GetAudioEffectDefinitions(nullptr);
  struct Case {
    float wetDb, peak;
  } cases[] = {{0.0f, 0.0f}, {-6.0206f, 0.25f}, {-80.0f, 0.5f}};
  for (const Case& c : cases) {
    TestMixer* mixer = NewMixer(TwoBranches({Effect(1000, 1, -1, 4, "Silence")}, {0, 0, 0, 0, c.wetDb}));
    ASSERT_NE(mixer->GetRuntime()->GetEffectUnit(0), nullptr);
    mixer->GetRuntime()->TransitionToSnapshot(1, 0.0f);
    mixer->Update(0.0f);
    FMOD::Channel* channel = PlayInto(mixer->GetGroupChannelGroup(Id(11)));
    EXPECT_NEAR(Peak(1024), c.peak, 1e-4) << c.wetDb;
    channel->stop();
    m_Manager->GetFMODSystem()->update();
    m_Mixers.clear();
  }
  AudioMixerConstant muted = TwoBranches({Effect(1000, 1, -1, 4, "Silence")}, {0, 0, 0, 0, 0});
  muted.groups[1].mute = true;
  TestMixer* mixer = NewMixer(muted);
  mixer->Resume();
  Peak(1024);  // a muted group's effects still run, on silence
  EXPECT_EQ(s_SilenceFlags & AudioEffectState::kFlagMuted, AudioEffectState::kFlagMuted);
  mixer->m_Constant.groups[1].mute = false;
  mixer->ApplyMuteSolo();
  Peak(1024);
  EXPECT_EQ(s_SilenceFlags & AudioEffectState::kFlagMuted, 0u);
  m_Mixers.clear();
  SetAudioEffectPluginSource(nullptr, nullptr);
  GetAudioEffectDefinitions(nullptr);
}

// On a real output the side-chain effects run on the mixer thread while the main thread moves
// the send level and reads the duck.
TEST_F(AudioMixerTest, SideChainEffectsRunOnTheMixerThreadWhileTheirLevelsMove) {
  FMOD_CAPTURE_DRIVER none;
  none.driverCount = 0;
  FMOD::SetCaptureDriver(none);
  m_Manager->ReinitializeFMOD();
  ASSERT_TRUE(m_Manager->IsRunning());
  TestMixer* mixer = NewMixer(
      TwoBranches({Effect(-5, 1), Effect(-3, 2, 0, 3), Effect(-4, 1), Effect(-3, 2, 2, 3)}, {0, 0, 0, -20, 0}));
  PlayInto(mixer->GetGroupChannelGroup(Id(11)));
  PlayInto(mixer->GetGroupChannelGroup(Id(21)));
  float lowest = 0.0f;
  for (int attempt = 0; attempt < 60; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (attempt % 10 == 0) mixer->GetRuntime()->TransitionToSnapshot((attempt / 10) % 2, 0.02f);
    m_Manager->GetFMODSystem()->update();
    mixer->Update(0.005f);
    float detector = 0, gain = 0;
    ReadDuckLevels(mixer->GetRuntime()->GetEffectRecord(0), &detector, &gain);
    lowest = std::min(lowest, gain);
  }
  EXPECT_LT(lowest, -0.5f);
  m_Mixers.clear();
  FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
}

TEST_F(AudioMixerTest, TheManagerAdvancesItsMixersAndReleasesThemAtTheKitsStop) {
  TestMixer* mixer = NewMixer(FourGroups());
  m_Manager->AddAudioMixer(mixer);
  mixer->GetRuntime()->TransitionToSnapshot(1, 0.0f);
  m_Manager->Update();
  EXPECT_EQ(mixer->GetRuntime()->GetCurrentValue(1), -80.0f);
  m_Manager->ReinitializeFMOD();
  EXPECT_EQ(mixer->GetRuntime(), nullptr);
  EXPECT_TRUE(mixer->EnsureRuntime());
  m_Manager->RemoveAudioMixer(mixer);
}

}  // namespace
