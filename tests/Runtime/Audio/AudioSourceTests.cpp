// Audio sources and listeners over a started audio manager on the capture output at 44.1 kHz:
// scheduling, pause, one-shots, routing, the distance attenuation and reverb send, the 3D
// update and the rendered output against sox's own scaling of the same tone.
//
// Sections: The fixture; Playing, scheduling and one-shots; Routing and mixer groups; Stored forms,
// rolloff and the reverb send; Listeners and spatialisation; Setters, consistency and a disabled
// source.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffectPlugin.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixerGroup.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Files/BatchDelete.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "tests/Runtime/Audio/AudioTestFilters.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/Runtime/Audio/AudioTestMixer.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"
#include "tests/TestSupport/ProcessTempDir.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

constexpr uint32_t kRate = 44100;

template <class T>
std::vector<T> ReadRaw(const std::string& name) {
  std::vector<T> data;
  FILE* file = std::fopen((std::string(VELTO_AUDIO_FIXTURES) + "/" + name).c_str(), "rb");
  if (!file) return data;
  T value{};
  while (std::fread(&value, sizeof(T), 1, file) == 1) data.push_back(value);
  std::fclose(file);
  return data;
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Manager = StartCapturedAudioManager(kRate);
    ASSERT_TRUE(m_Manager->IsRunning());
    m_DataFolder = ProcessTempDir();
    m_PreviousDirectory = GetFileSystem()->GetCurrentDirectory().c_str();
    SetCurrentDirectory(m_DataFolder.c_str());
    m_Tone = ReadRaw<int16_t>("tone440.s16");
    ASSERT_EQ(m_Tone.size(), kRate);
    m_Clip = MakeContainerClip(m_DataFolder, "tone.resource", m_Tone, kRate);
    ASSERT_NE(m_Clip, nullptr);
  }
  void TearDown() override {
    for (GameObject* gameObject : m_Objects) DestroyGameObjectHierarchy(*gameObject);
    m_Objects.clear();
    DestroyObject(m_Clip);
    StopCapturedAudioManager(m_Manager);
    SetCurrentDirectory(m_PreviousDirectory.c_str());
  }
  /// An inactive game object with a source on the tone, 2D unless `spatial`.
  AudioSource* NewSource(bool spatial = false) {
    GameObject* gameObject = MakeGameObjectWithFlags("Source", false, 0, "Transform", "AudioSource", nullptr);
    m_Objects.push_back(gameObject);
    auto* source = static_cast<AudioSource*>(gameObject->QueryComponentExactClass(kAudioSourceClassID));
    source->SetPlayOnAwake(false);
    source->SetAudioClip(m_Clip);
    source->m_PanLevelCustomCurve.GetKey(0).value = spatial ? 1.0f : 0.0f;
    gameObject->Activate();
    return source;
  }
  AudioListener* NewListener(const Vector3f& position) {
    GameObject* gameObject = MakeGameObjectWithComponents("Ear", "Transform", "AudioListener", nullptr);
    m_Objects.push_back(gameObject);
    gameObject->GetTransform()->SetPosition(position);
    return static_cast<AudioListener*>(gameObject->QueryComponentExactClass(kAudioListenerClassID));
  }
  void Frame() {
    m_Manager->Update();
    m_Manager->GetSoundManager()->Update();
  }
  std::vector<float> Render(unsigned int frames) {
    std::vector<float> out;
    m_Manager->GetFMODSystem()->stepCapture(frames, &out);
    return out;
  }
  static int64_t FirstNonZero(const std::vector<float>& stereo) {
    for (size_t i = 0; i < stereo.size(); i += 2)
      if (stereo[i] != 0.0f) return static_cast<int64_t>(i / 2);
    return -1;
  }

  AudioManager* m_Manager = nullptr;
  AudioClip* m_Clip = nullptr;
  std::string m_DataFolder;
  std::string m_PreviousDirectory;
  std::vector<int16_t> m_Tone;
  std::vector<GameObject*> m_Objects;
};

// --- Playing, scheduling and one-shots -----------------------------------------------------------

TEST_F(AudioSourceTest, PlayOnlySchedulesAndTheNextUpdateStartsTheChannel) {
  AudioSource* source = NewSource();
  source->Play();
  ASSERT_TRUE(source->GetChannel().IsValid());
  EXPECT_TRUE(source->IsPlayingScheduled());
  EXPECT_EQ(FirstNonZero(Render(1024)), -1);
  Frame();
  EXPECT_FALSE(source->IsPlayingScheduled());
  EXPECT_TRUE(m_Manager->GetLiveSources().Contains(source->GetLiveNode()));
  EXPECT_GE(FirstNonZero(Render(1024)), 0);
  EXPECT_EQ(m_Clip->GetPlayCount(), 1u);
}

TEST_F(AudioSourceTest, A2DSourceAtHalfVolumeMatchesSoxScaling) {
  const std::vector<float> reference = ReadRaw<float>("tone440_vol05.f32");
  ASSERT_EQ(reference.size(), kRate);
  AudioSource* source = NewSource();
  source->SetVolume(0.5f);
  source->Play();
  Frame();
  const std::vector<float> out = Render(kRate / 2);
  for (uint32_t i = 0; i < kRate / 2; ++i) {
    ASSERT_NEAR(out[2 * i], reference[i], 1e-4) << i;
    ASSERT_NEAR(out[2 * i + 1], reference[i], 1e-4) << i;
  }
}

TEST_F(AudioSourceTest, PitchTwoLastsHalfTheTimeAtTwiceTheFrequency) {
  AudioSource* source = NewSource();
  source->SetPitch(2.0f);
  source->Play();
  Frame();
  const std::vector<float> out = Render(kRate);
  int64_t last = -1;
  for (size_t i = 0; i < out.size(); i += 2)
    if (out[i] != 0.0f) last = static_cast<int64_t>(i / 2);
  EXPECT_NEAR(static_cast<double>(last + 1), kRate / 2.0, 2.0);
  // The strongest frequency of the first 0.4 s, searched in 0.1 Hz steps around 880 Hz.
  const size_t n = kRate * 2 / 5;
  double bestHz = 0, bestPower = 0;
  for (double hz = 860; hz <= 900; hz += 0.1) {
    std::complex<double> sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(out[2 * i]) * std::polar(1.0, -2 * M_PI * hz * double(i) / kRate);
    if (std::norm(sum) > bestPower) bestPower = std::norm(sum), bestHz = hz;
  }
  EXPECT_NEAR(bestHz, 880.0, 1.0);
}

TEST_F(AudioSourceTest, ADelayedPlayStartsExactlyThatManySamplesAfterTheUpdate) {
  AudioSource* source = NewSource();
  source->Play(-1.0);
  Frame();
  const std::vector<float> out = Render(kRate + 1024);
  EXPECT_EQ(FirstNonZero(out), static_cast<int64_t>(kRate));
}

TEST_F(AudioSourceTest, APauseShiftsAScheduledStartByThePausedSpan) {
  AudioSource* source = NewSource();
  source->Play(-0.5);
  Frame();
  Render(4410);
  m_Manager->SetPause(true);
  Render(8820);  // paused for 0.2 s of DSP clock
  m_Manager->SetPause(false);
  const std::vector<float> out = Render(kRate);
  // Scheduled at 22050 after the update; 4410 passed before the pause, 8820 while paused.
  EXPECT_EQ(FirstNonZero(out), static_cast<int64_t>(22050 - 4410));
}

TEST_F(AudioSourceTest, OneShotsNeverLoopAndOutliveAStopWithoutThem) {
  AudioSource* source = NewSource();
  source->SetLoop(true);
  source->PlayOneShot(m_Clip, 1.0f);
  ASSERT_EQ(source->GetOneShotCount(), 1u);
  EXPECT_FALSE(source->GetOneShot(0)->m_Buffer.loop);
  source->Play();
  Frame();
  source->Stop(false);
  EXPECT_FALSE(source->GetChannel().IsValid());
  EXPECT_EQ(source->GetOneShotCount(), 1u);
  EXPECT_TRUE(m_Manager->GetLiveSources().Contains(source->GetLiveNode()));
  // The one-shot ends on its own after its second of sound.
  Render(kRate + 2048);
  Frame();
  EXPECT_EQ(source->GetOneShotCount(), 0u);
  source->PlayOneShot(m_Clip, 1.0f);
  source->Stop(true);
  Frame();
  EXPECT_EQ(source->GetOneShotCount(), 0u);
  source->Stop(false);
  EXPECT_FALSE(m_Manager->GetLiveSources().Contains(source->GetLiveNode()));
}

// A source destroyed while its one-shots play, its object deleted on the batch-delete thread as
// the player's shutdown deletes a battle's objects, and the sound kit ending the stopped channels
// on the main thread at once (its next update, or its teardown): by the time the destroy returns
// the channels no longer name the source and the manager no longer lists it, so nothing the main
// thread does with them reaches the source the other thread frees. (The source once let go of
// them in its destructor, on that thread: a race the thread sanitizer reports and, once in
// a thousand shutdowns, an address sanitizer's use after free in AudioSource::ChannelEnded.)
TEST_F(AudioSourceTest, ADestroyedSourceLetsGoOfItsChannelsBeforeTheBatchThreadFreesIt) {
  struct BatchThread {
    BatchThread() { CreateBatchDeleteThread(); }
    ~BatchThread() { StopBatchDeleteThread(); }
  } batchThread;
  for (int round = 0; round < 8; ++round) {
    AudioSource* source = NewSource();
    source->Play();
    source->PlayOneShot(m_Clip, 1.0f);
    source->PlayOneShot(m_Clip, 0.5f);
    Frame();
    ASSERT_EQ(source->GetOneShotCount(), 2u);
    const std::vector<SoundChannel> channels{source->GetChannel(), source->GetOneShot(0), source->GetOneShot(1)};
    GameObject* object = m_Objects.back();
    m_Objects.pop_back();
    DestroyGameObjectHierarchy(*object);
    for (const SoundChannel& channel : channels) {
      if (!channel.IsValid()) continue;
      EXPECT_EQ(channel.Get()->m_Owner, nullptr) << "round " << round;
      EXPECT_EQ(channel.Get()->m_OnEnded, nullptr) << "round " << round;
    }
    EXPECT_TRUE(m_Manager->GetLiveSources().IsEmpty()) << "round " << round;
    // The kit ends the stopped channels here, on the main thread, while the other thread frees.
    Frame();
    if (round % 2 == 1) {
      // The kit's own teardown ends whatever still plays, as the shutdown's manager teardown does.
      StopCapturedAudioManager(m_Manager);
      m_Manager = StartCapturedAudioManager(kRate);
      ASSERT_TRUE(m_Manager->IsRunning());
    }
  }
}

TEST_F(AudioSourceTest, PlayOnAPausedSourceResumesWithoutRestarting) {
  AudioSource* source = NewSource();
  source->Play();
  Frame();
  Render(4410);
  SoundChannel channel = source->GetChannel();
  channel->m_Paused = true;
  channel->UpdatePauseState();
  source->Play();
  EXPECT_EQ(source->GetChannel().Get(), channel.Get());
  unsigned int position = 0;
  channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
  EXPECT_EQ(position, 4410u);
}

// --- Routing and mixer groups --------------------------------------------------------------------

TEST_F(AudioSourceTest, RoutingFollowsTheBypassSwitches) {
  AudioSource* source = NewSource();
  source->Play();
  FMOD::ChannelGroup* parent = nullptr;
  source->GetWetGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_FX_UseVolume());
  source->GetDryGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, source->GetWetGroup());

  source->SetBypassListenerEffects(true);
  source->ReconnectOutput();
  source->GetWetGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_NoFX_UseVolume());
  source->SetIgnoreListenerVolume(true);
  source->ReconnectOutput();
  source->GetWetGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_NoFX_IgnoreVolume());

  source->SetBypassEffects(true);
  source->ReconnectOutput();
  source->GetDryGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_NoFX_IgnoreVolume());
}

// A source whose output is a mixer group plays into that group's channel group ("MuteGroup"
// while it is muted) and wakes the mixer; a group whose mixer is not registered routes as if
// there were none.
TEST_F(AudioSourceTest, AnOutputMixerGroupTakesTheSourceWhileItsMixerIsRegistered) {
  AudioMixerConstant constant = TestGroupTree({"Master", "Music"}, {-1, 0});
  constant.parameterCount = 2;
  constant.snapshots.resize(2);
  constant.snapshots[0].values = {0, 0};
  constant.snapshots[1].values = {0, -80};
  TestMixer mixer(constant);
  m_Manager->AddAudioMixer(&mixer);
  auto* group = static_cast<AudioMixerGroup*>(
      CreateObjectFromClassID(kAudioMixerGroupClassID, 0, kMemBaseObject, kCreateObjectDefault));
  ASSERT_NE(group, nullptr);
  group->SetAudioMixer(&mixer, TestGroupId(11));
  AudioSource* source = NewSource();
  source->m_OutputAudioMixerGroup.SetInstanceID(group->GetInstanceID());
  source->SetBypassListenerEffects(true);  // a mixer group wins over the bypass outputs
  source->Play();
  Frame();
  ASSERT_NE(mixer.GetRuntime(), nullptr);
  EXPECT_FALSE(mixer.GetRuntime()->IsSuspended());
  FMOD::ChannelGroup* parent = nullptr;
  source->GetWetGroup()->getParentGroup(&parent);
  FMOD::ChannelGroup* music = mixer.GetRuntime()->GetGroupChannelGroup(1);
  EXPECT_EQ(parent, music);
  EXPECT_GT(FirstNonZero(Render(1024)), -1);

  mixer.GetRuntime()->TransitionToSnapshot(1, 0.0f);  // Music at -80 dB
  mixer.Update(0.0f);
  Render(1024);  // the fader's ramp to silence
  const std::vector<float> quiet = Render(1024);
  EXPECT_EQ(FirstNonZero(quiet), -1);

  mixer.m_Constant.groups[1].mute = true;
  mixer.ApplyMuteSolo();  // reconnects every source
  source->GetWetGroup()->getParentGroup(&parent);
  EXPECT_TRUE(mixer.GetRuntime()->IsGroupMuted(1));
  EXPECT_NE(parent, music);
  EXPECT_EQ(parent, mixer.GetRuntime()->GetGroupChannelGroup(1));  // "MuteGroup"

  m_Manager->RemoveAudioMixer(&mixer);
  EXPECT_EQ(group->GetAudioMixer(), nullptr);
  source->ReconnectOutput();
  source->GetWetGroup()->getParentGroup(&parent);
  EXPECT_EQ(parent, m_Manager->GetChannelGroup_NoFX_UseVolume());
  source->Stop(true);
  DestroyObject(group);
}

// --- Stored forms, rolloff and the reverb send ---------------------------------------------------

// The first stored form had a clip, volumes and a rolloff factor; the second kept curve times
// in world units. Both are read into the current form, and a 2D clip keeps a legacy source 2D.
TEST_F(AudioSourceTest, OlderStoredFormsConvertTheirRolloffAndCurves) {
  auto make = [] {
    return static_cast<AudioSource*>(
        CreateObjectFromClassID(kAudioSourceClassID, 0, kMemBaseObject, kCreateObjectDefault));
  };
  AudioSource* original = make();
  original->m_AudioClip = PPtr<AudioClip>(m_Clip->GetInstanceID());
  original->m_Volume = 0.8f;
  original->m_Pitch = 1.5f;
  original->m_Loop = true;
  original->m_DopplerLevel = 0.2f;  // stored below as the minimum volume
  original->m_MinDistance = 0.9f;   // as the maximum volume
  original->m_Pan2D = 0.5f;         // as the rolloff factor
  const std::vector<uint8_t> bytes = TransferTest::WriteNative(*original, kTransferSkipHierarchy);
  TypeTree first = TransferTest::BuildTree(*original, kTransferSkipHierarchy);
  first.NodeAt(first.Root()).m_Version = 1;
  first.SetName(first.Root().FindPath("DopplerLevel"), "m_MinVolume");
  first.SetName(first.Root().FindPath("MinDistance"), "m_MaxVolume");
  first.SetName(first.Root().FindPath("Pan2D"), "m_RolloffFactor");
  AudioSource* legacy = make();
  legacy->m_MaxDistance = 2.0f;  // not stored in the first form
  TransferTest::SafeRead(*legacy, first, bytes, kTransferSkipHierarchy);
  EXPECT_EQ(legacy->m_RolloffMode, AudioSource::kRolloffCustom);
  EXPECT_EQ(legacy->m_Pitch, 1.5f);
  EXPECT_TRUE(legacy->m_Loop);
  EXPECT_EQ(legacy->m_MinDistance, 1.0f) << "nothing else is read";
  // 0.8 / ((t - 1) * 0.5 + 1) held to [0.2, 0.9], keys at 0, 0.1 doubling below 2, and 2.
  const AnimationCurve& rolloff = legacy->m_RolloffCustomCurve;
  const float times[] = {0, 0.1f, 0.2f, 0.4f, 0.8f, 1.6f, 2};
  const float values[] = {0.9f, 0.9f, 0.9f, 0.9f, 0.888889f, 0.615385f, 0.533333f};
  ASSERT_EQ(rolloff.GetKeyCount(), 7);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(rolloff.GetKey(i).time, times[i]) << i;
    EXPECT_NEAR(rolloff.GetKey(i).value, values[i], 1e-5) << i;
  }
  EXPECT_NEAR(rolloff.GetKey(5).inSlope, -0.252206f, 1e-4);
  EXPECT_NEAR(rolloff.GetKey(5).outSlope, -0.222968f, 1e-4);
  EXPECT_EQ(rolloff.GetKey(0).outSlope, 0.0f);
  EXPECT_EQ(rolloff.GetKey(6).inSlope, 0.0f);
  legacy->m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
  legacy->CheckConsistency();
  EXPECT_EQ(legacy->m_PanLevelCustomCurve.GetKey(0).value, 0.0f) << "a 2D clip stays 2D";
  EXPECT_EQ(legacy->m_ReverbZoneMixCustomCurve.GetKey(0).value, 0.0f) << "and dry";

  original->m_MaxDistance = 10.0f;
  original->m_RolloffCustomCurve.GetKeys() = {
      AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(5, 0.5f, -0.1f, -0.1f), AnimationCurve::Keyframe(10, 0)};
  original->m_ReverbZoneMixCustomCurve.GetKeys() = {AnimationCurve::Keyframe(0, 1), AnimationCurve::Keyframe(5, 0.5f)};
  const std::vector<uint8_t> second = TransferTest::WriteNative(*original, kTransferSkipHierarchy);
  TypeTree secondTree = TransferTest::BuildTree(*original, kTransferSkipHierarchy);
  secondTree.NodeAt(secondTree.Root()).m_Version = 2;
  AudioSource* rescaled = make();
  TransferTest::SafeRead(*rescaled, secondTree, second, kTransferSkipHierarchy);
  ASSERT_EQ(rescaled->m_RolloffCustomCurve.GetKeyCount(), 3);
  EXPECT_FLOAT_EQ(rescaled->m_RolloffCustomCurve.GetKey(1).time, 0.5f);
  EXPECT_FLOAT_EQ(rescaled->m_RolloffCustomCurve.GetKey(2).time, 1.0f);
  EXPECT_FLOAT_EQ(rescaled->m_RolloffCustomCurve.GetKey(1).inSlope, -1.0f);
  EXPECT_FLOAT_EQ(rescaled->m_ReverbZoneMixCustomCurve.GetKey(1).time, 5.0f)
      << "the reverb curve was never in world units";

  TypeTree current = TransferTest::BuildTree(*original, kTransferSkipHierarchy);
  AudioSource* same = make();
  TransferTest::SafeRead(*same, current, second, kTransferSkipHierarchy);
  EXPECT_FLOAT_EQ(same->m_RolloffCustomCurve.GetKey(1).time, 5.0f);
  same->m_PanLevelCustomCurve.GetKey(0).value = 1.0f;
  same->CheckConsistency();
  EXPECT_EQ(same->m_PanLevelCustomCurve.GetKey(0).value, 1.0f) << "the current form needs no upgrade";
  for (AudioSource* source : {original, legacy, rescaled, same}) DestroyObject(source);
}

TEST_F(AudioSourceTest, RolloffModesGiveTheirAttenuation) {
  AudioSource* source = NewSource();
  struct Case {
    int32_t mode;
    float minDistance, maxDistance, distance, expected;
  } cases[] = {
      {AudioSource::kRolloffLogarithmic, 1, 500, 0.5f, 1.0f}, {AudioSource::kRolloffLogarithmic, 1, 500, 2, 0.5f},
      {AudioSource::kRolloffLinear, 1, 1, 0.5f, 1.0f},        {AudioSource::kRolloffLinear, 0, 10, 5, 0.5f},
      {AudioSource::kRolloffCustom, 0, 0, 3, 1.0f},           {AudioSource::kRolloffCustom, 0, 10, 5, 0.5f},
  };
  for (const Case& c : cases) {
    source->m_RolloffMode = c.mode;
    source->m_MinDistance = c.minDistance;
    source->m_MaxDistance = c.maxDistance;
    EXPECT_FLOAT_EQ(source->EvaluateRolloff(c.distance), c.expected) << c.mode << " at " << c.distance;
  }
}

TEST_F(AudioSourceTest, ReverbZoneMixBecomesTheRoomLevel) {
  EXPECT_EQ(AudioSource::ReverbRoomLevel(1.0f), 0);
  EXPECT_EQ(AudioSource::ReverbRoomLevel(0.5f), -602);
  EXPECT_EQ(AudioSource::ReverbRoomLevel(1.1f), 1000);
  EXPECT_EQ(AudioSource::ReverbRoomLevel(0.0f), -10000);
  EXPECT_EQ(AudioSource::ReverbRoomLevel(std::nanf("")), -10000);
  AudioSource* source = NewSource();
  source->m_BypassReverbZones = true;
  source->Play();
  Frame();
  EXPECT_EQ(source->GetChannel()->m_Buffer.reverb.room, -10000);
}

TEST_F(AudioSourceTest, TheKitAttenuatesA3DSourceThroughTheSourcesRolloff) {
  NewListener(Vector3f(0, 0, 0));
  AudioSource* source = NewSource(true);
  source->GetTransform()->SetPosition(Vector3f(0, 0, 2));
  source->Play();
  Frame();
  Frame();  // the kit's 3D pass has asked the source's rolloff
  const std::vector<float> out = Render(4410);
  float peak = 0;
  for (size_t i = 0; i < out.size(); i += 2) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_NEAR(peak, 0.8f * 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(source->CalculateAttenuation(), 0.5f);
}

// --- Listeners and spatialisation ----------------------------------------------------------------

TEST_F(AudioSourceTest, AListenerReportsNoVelocityAtFirstAndThenItsMotion) {
  AudioListener* listener = NewListener(Vector3f(1, 2, 3));
  EXPECT_EQ(listener->GetLastVelocity().x, 0.0f);
  EXPECT_EQ(listener->GetVelocityUpdateMode(), 0);
  Frame();
  EXPECT_EQ(listener->GetVelocityUpdateMode(), 2);
  EXPECT_EQ(m_Manager->GetAudioListener(), listener);
  AudioListener* second = NewListener(Vector3f(0, 0, 0));
  EXPECT_EQ(m_Manager->GetAudioListener(), listener);
  second->GetGameObject().Deactivate(0);
  listener->GetGameObject().Deactivate(0);
  EXPECT_EQ(m_Manager->GetAudioListener(), nullptr);
}

// A built-in filter on the listener's object hangs in "FX_IgnoreVol"; a low-pass one follows
// its level at every update (22 kHz open, 10 Hz closed) and lets its unit go at the kit's stop.
// Without a spatializer the kit pans the channel by the curves (the spread curve's fraction
// turned into degrees once); with one the kit's panning is neutral, the values go to the
// plug-in's data and the distance attenuation moves into the channel's volume.
TEST_F(AudioSourceTest, ASpatializedSourceLeavesThePanningToItsPlugin) {
  static AudioEffectDefinition spatial = [] {
    AudioEffectDefinition d{};
    d.structsize = sizeof d;
    d.paramstructsize = sizeof(AudioEffectParameterDefinition);
    d.flags = AudioEffectDefinition::kFlagSpatializer;
    std::strncpy(d.name, "Spatial", sizeof d.name - 1);
    return d;
  }();
  static AudioEffectDefinition* list[] = {&spatial};
  SetAudioEffectPluginSource(
      +[] { return uint32_t{1}; },
      +[](uint32_t, AudioEffectDefinition*** out) {
        *out = list;
        return int32_t{1};
      });
  GetAudioEffectDefinitions(nullptr);
  m_Manager->m_SpatializerPlugin.text = "Spatial";
  NewListener(Vector3f(0, 0, 0));
  AudioSource* source = NewSource(true);
  source->GetTransform()->SetPosition(Vector3f(0, 0, 2));  // attenuation 0.5
  source->m_SpreadCustomCurve.GetKey(0).value = 0.5f;
  source->m_Pan2D = 0.25f;
  source->SetVolume(0.8f);
  source->Play();
  Frame();
  const SoundChannelInstance::ParameterBuffer& plain = source->GetChannel()->m_Buffer;
  EXPECT_EQ(plain.panLevel, 1.0f);
  EXPECT_EQ(plain.spread, 180.0f);
  EXPECT_EQ(plain.pan, 0.25f);
  EXPECT_FLOAT_EQ(source->GetChannel()->m_SourceVolume, 0.8f);

  source->SetSpatialize(true);
  Frame();
  const SoundChannelInstance::ParameterBuffer& spatialized = source->GetChannel()->m_Buffer;
  EXPECT_EQ(spatialized.panLevel, 0.0f);
  EXPECT_EQ(spatialized.spread, 180.0f);
  EXPECT_EQ(spatialized.pan, 0.0f);
  EXPECT_FLOAT_EQ(source->GetChannel()->m_SourceVolume, 0.8f * 0.5f);
  source->Stop(true);
  source->SetSpatialize(false);
  m_Manager->m_SpatializerPlugin.text.clear();
  SetAudioEffectPluginSource(nullptr, nullptr);
  GetAudioEffectDefinitions(nullptr);
}

TEST_F(AudioSourceTest, AListenersLowPassFilterFollowsItsLevel) {
  static float s_Cutoff = 0.0f;
  FMOD_DSP_DESCRIPTION description{};
  description.numparameters = 1;
  description.setparameter = [](FMOD_DSP_STATE*, int, float value) -> FMOD_RESULT {
    s_Cutoff = value;
    return FMOD_OK;
  };
  GameObject* gameObject =
      MakeGameObjectWithFlags("Ear", false, 0, "Transform", "AudioListener", "TestAudioLowPassFilter", nullptr);
  m_Objects.push_back(gameObject);
  auto* filter = static_cast<TestAudioLowPassFilter*>(gameObject->QueryComponentExactClass(kAudioLowPassFilterClassID));
  ASSERT_NE(filter, nullptr);
  ASSERT_EQ(m_Manager->GetFMODSystem()->createDSP(&description, &filter->m_DSP), FMOD_OK);
  filter->m_Level = 0.5f;
  gameObject->Activate();  // the listener applies its filters and updates once
  EXPECT_FLOAT_EQ(s_Cutoff, 11005.0f);
  FMOD::DSP* above = nullptr;
  FMOD::DSP* head = nullptr;
  filter->m_DSP->getOutput(0, &above, nullptr);
  m_Manager->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
  EXPECT_EQ(above, head);
  filter->m_Level = 3.0f;
  Frame();
  EXPECT_FLOAT_EQ(s_Cutoff, 10.0f);
  filter->m_Level = -1.0f;
  Frame();
  EXPECT_FLOAT_EQ(s_Cutoff, 22000.0f);
  static_cast<AudioListener*>(gameObject->QueryComponentExactClass(kAudioListenerClassID))->RemoveFilters();
  EXPECT_EQ(filter->m_DSP, nullptr);
}

// --- Setters, consistency and a disabled source --------------------------------------------------

TEST_F(AudioSourceTest, SettersClampAndBadPitchIsIgnored) {
  AudioSource* source = NewSource();
  source->SetVolume(3.0f);
  EXPECT_EQ(source->GetVolume(), 1.0f);
  source->SetPriority(999);
  EXPECT_EQ(source->GetPriority(), 256);
  source->SetMinDistance(-1.0f);
  EXPECT_EQ(source->m_MinDistance, 0.0f);
  source->SetPitch(1.5f);
  LogCapture log;
  source->SetPitch(std::nanf(""));
  source->SetPitch(INFINITY);
  EXPECT_EQ(source->GetPitch(), 1.5f);
  EXPECT_TRUE(log.Contains("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"));
  EXPECT_TRUE(log.Contains("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"));
}

TEST_F(AudioSourceTest, CheckConsistencyFillsEmptyCurvesAndTakesNaNKeysToTheirFallback) {
  AudioSource* source = NewSource();
  source->m_RolloffCustomCurve.GetKeys().clear();
  source->m_SpreadCustomCurve.GetKey(0).value = std::nanf("");
  source->m_ReverbZoneMixCustomCurve.GetKey(0).value = 7.0f;
  source->m_MaxDistance = std::nanf("");
  source->CheckConsistency();
  EXPECT_EQ(source->m_RolloffCustomCurve.GetKeyCount(), 2u);
  EXPECT_EQ(source->m_SpreadCustomCurve.GetKey(0).value, 0.0f);
  EXPECT_FLOAT_EQ(source->m_ReverbZoneMixCustomCurve.GetKey(0).value, 1.1f);
  EXPECT_EQ(source->m_MaxDistance, 500.0f);
}

TEST_F(AudioSourceTest, ADisabledSourceDoesNotPlay) {
  AudioSource* source = NewSource();
  source->SetEnabled(false);
  LogCapture log;
  source->Play();
  EXPECT_FALSE(source->GetChannel().IsValid());
  EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
}

}  // namespace
