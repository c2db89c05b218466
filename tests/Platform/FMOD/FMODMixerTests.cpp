// The sound kit's capture output: what a channel plays reaches the output exactly, with pan,
// volume, groups, pitch, pause, delays, loops, virtual voices and end notices.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <vector>

#include "Platform/FMOD/FMOD.h"

namespace {

// The mix rate and the sounds' default frequency are both this number, so at normal pitch one
// source frame becomes one output frame. The tests rely on that when they compare output frame i
// with source frame i.
constexpr int kRate = 48000;

// Interleaved samples with a peak of 12000, about 0.366 of full scale. Each channel's phase is
// shifted by its index in radians, so channel 1 differs from channel 0 in the same frame.
std::vector<int16_t> Sine(int frames, int channels, float hz = 440.0f) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      pcm[static_cast<size_t>(i * channels + c)] =
          static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * hz * i / kRate + c)));
  return pcm;
}

// The creation record of mono or multi-channel PCM16 bytes in memory.
FMOD_CREATESOUNDEXINFO RawInfo(const std::vector<int16_t>& pcm, int channels) {
  FMOD_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  // The length is in bytes, two to a sample: 2000 samples give 4000.
  info.length = static_cast<unsigned int>(pcm.size() * 2);
  info.numchannels = channels;
  info.defaultfrequency = kRate;
  info.format = FMOD_SOUND_FORMAT_PCM16;
  return info;
}

class FMODMixerTest : public ::testing::Test {
 protected:
  // Output type, format and block size have to be chosen before init. Each test gets a new system,
  // so its DSP clock starts at 0 and delays can be written as plain sample numbers.
  void SetUp() override {
    FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
    ASSERT_EQ(FMOD_System_Create(&m_System), FMOD_OK);
    ASSERT_EQ(m_System->setOutput(FMOD_OUTPUTTYPE_CAPTURE), FMOD_OK);
    ASSERT_EQ(m_System->setSoftwareFormat(kRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 0), FMOD_OK);
    // Blocks of 256 frames: steps of 100, 512 or 1000 frames therefore also try partial blocks and
    // block borders.
    ASSERT_EQ(m_System->setDSPBufferSize(256, 4), FMOD_OK);
    ASSERT_EQ(m_System->init(512, 0, nullptr), FMOD_OK);
  }
  void TearDown() override { m_System->release(); }

  // Some tests pass a temporary vector that is gone before the first step, so createSound must be
  // done with the bytes when it returns.
  FMOD::Sound* Raw(const std::vector<int16_t>& pcm, int channels, FMOD_MODE extra = 0) {
    FMOD_CREATESOUNDEXINFO info = RawInfo(pcm, channels);
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(reinterpret_cast<const char*>(pcm.data()),
                                    FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_SOFTWARE | extra, &info, &sound),
              FMOD_OK);
    return sound;
  }
  // The channel starts paused, so pan, delays or frequency can be set before its first sample is
  // mixed. The caller must unpause it to hear anything.
  FMOD::Channel* Play(FMOD::Sound* sound) {
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    return channel;
  }
  // Mixes exactly this many frames on the calling thread's demand and returns them interleaved:
  // frame i has its left sample at 2 * i and its right one at 2 * i + 1.
  std::vector<float> Step(unsigned int frames) {
    std::vector<float> out;
    EXPECT_EQ(m_System->stepCapture(frames, &out), FMOD_OK);
    return out;
  }

  FMOD::System* m_System = nullptr;
};

TEST_F(FMODMixerTest, MonoSineAtPanZeroIsFullLevelInBothChannels) {
  const auto pcm = Sine(2000, 1);
  FMOD::Channel* channel = Play(Raw(pcm, 1, FMOD_3D));
  // Pan level 0 takes the 3D position out of the mix, so the sound plays as a 2D one, at full
  // level on both sides.
  ASSERT_EQ(channel->set3DPanLevel(0.0f), FMOD_OK);
  ASSERT_EQ(channel->setPaused(false), FMOD_OK);
  const auto out = Step(2000);
  for (size_t i = 0; i < pcm.size(); ++i) {
    ASSERT_NEAR(out[2 * i], pcm[i] / 32768.0f, 1e-4) << i;
    ASSERT_NEAR(out[2 * i + 1], pcm[i] / 32768.0f, 1e-4) << i;
  }
}

// A 3D channel's step follows the Doppler factor of the two speeds along the line between them,
// and a custom rolloff callback's gain, asked in the update, replaces the kit's own.
TEST_F(FMODMixerTest, DopplerShiftsThePitchAndTheCustomRolloffSetsTheGain) {
  const auto pcm = Sine(kRate, 1, 1000.0f);
  // The expected step is (340 + listenerSpeed) / (340 + sourceSpeed), with 340 as the speed of
  // sound and speeds along +z. A source coming closer at 34 gives 340 / 306, about 1.111.
  struct Case {
    float sourceSpeed, listenerSpeed, dopplerLevel, expectedStep;
  } cases[] = {
      {-34.0f, 0.0f, 1.0f, 340.0f / 306.0f},  // approaching source
      {34.0f, 0.0f, 1.0f, 340.0f / 374.0f},   // receding source
      {0.0f, 34.0f, 1.0f, 374.0f / 340.0f},   // listener running toward the source
      {-34.0f, 0.0f, 0.0f, 1.0f},             // doppler level 0
  };
  for (const Case& c : cases) {
    FMOD::Channel* channel = Play(Raw(pcm, 1, FMOD_3D));
    // The source is straight ahead on the z axis, so the whole z speed lies along the line to the
    // listener.
    const FMOD_VECTOR position{0, 0, 10}, velocity{0, 0, c.sourceSpeed};
    const FMOD_VECTOR ear{0, 0, 0}, earVelocity{0, 0, c.listenerSpeed}, forward{0, 0, 1}, up{0, 1, 0};
    ASSERT_EQ(m_System->set3DListenerAttributes(0, &ear, &earVelocity, &forward, &up), FMOD_OK);
    ASSERT_EQ(channel->set3DAttributes(&position, &velocity), FMOD_OK);
    ASSERT_EQ(channel->set3DDopplerLevel(c.dopplerLevel), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // A tenth of a second. Even at the fastest step, about 5333 source frames are used of 48000,
    // so the sound can't end and spoil the position.
    Step(4800);
    unsigned int position_ = 0;
    ASSERT_EQ(channel->getPosition(&position_, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // Source frames passed per output frame is the pitch step. The tolerance allows an error of
    // about 4.8 frames in 4800, enough for the position being a whole number.
    EXPECT_NEAR(position_ / 4800.0, c.expectedStep, 1e-3) << c.sourceSpeed << " " << c.listenerSpeed;
    channel->stop();
    // The update lets the stopped channel be cleaned up before the next case plays.
    m_System->update();
  }
  // The plus sign turns the lambda, which captures nothing, into the plain function pointer the
  // callback needs.
  ASSERT_EQ(m_System->set3DRolloffCallback(+[](FMOD_CHANNEL*, float distance) { return 1.0f / distance; }), FMOD_OK);
  FMOD::Channel* channel = Play(Raw(std::vector<int16_t>(4800, 16384), 1, FMOD_3D));
  const FMOD_VECTOR position{0, 0, 4}, still{0, 0, 0};
  ASSERT_EQ(channel->set3DAttributes(&position, &still), FMOD_OK);
  ASSERT_EQ(channel->setPaused(false), FMOD_OK);
  // Without this update the callback would not have been asked yet, and the step below would mix
  // with another gain.
  ASSERT_EQ(m_System->update(), FMOD_OK);
  const auto out = Step(256);
  // The sample 16384 is 0.5 of full scale, and distance 4 gives a gain of 1 / 4, so 0.125 is
  // expected.
  EXPECT_NEAR(out[0], 0.5f * 0.25f, 1e-6);
}

TEST_F(FMODMixerTest, PanVolumeAndGroupsScaleTheSides) {
  // Pan lowers only the side it moves away from: pan 0.5 leaves 0.5 on the left and 1 on the
  // right. With volume 0.5 that makes 0.25 and 0.5. Group volume multiplies both sides.
  struct Case {
    float pan, volume, groupVolume, left, right;
  } cases[] = {
      {0, 1, 1, 1, 1}, {1, 1, 1, 0, 1}, {-1, 1, 1, 1, 0}, {0.5f, 0.5f, 1, 0.25f, 0.5f}, {0, 1, 0.5f, 0.5f, 0.5f}};
  const std::vector<int16_t> pcm(512, 16384);
  FMOD::ChannelGroup* group = nullptr;
  ASSERT_EQ(m_System->createChannelGroup("g", &group), FMOD_OK);
  for (const Case& c : cases) {
    FMOD::Channel* channel = Play(Raw(pcm, 1));
    channel->setPan(c.pan);
    channel->setVolume(c.volume);
    channel->setChannelGroup(group);
    // The group outlives the cases, so its volume is set in each one; otherwise the last case's
    // value would carry over.
    group->setVolume(c.groupVolume);
    channel->setPaused(false);
    const auto out = Step(256);
    // Samples 100 and 101 are the left and right of frame 50.
    EXPECT_NEAR(out[100], 0.5f * c.left, 1e-5) << c.pan << " " << c.volume;
    EXPECT_NEAR(out[101], 0.5f * c.right, 1e-5) << c.pan << " " << c.volume;
    channel->stop();
    m_System->update();
  }
}

// A unit in a group passes on its output times its output connection's mix, plus its input
// times the dry path's mix; bypassed, its input takes the unit's place on the wet side.
TEST_F(FMODMixerTest, AUnitsWetAndDryConnectionsMixItsOutputWithItsInput) {
  FMOD_DSP_DESCRIPTION doubling{};
  doubling.read = [](FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int channels, int) -> FMOD_RESULT {
    for (size_t i = 0; i < static_cast<size_t>(length) * static_cast<size_t>(channels); ++i) out[i] = 2.0f * in[i];
    return FMOD_OK;
  };
  FMOD::DSP* unit = nullptr;
  ASSERT_EQ(m_System->createDSP(&doubling, &unit), FMOD_OK);
  FMOD::ChannelGroup* group = nullptr;
  ASSERT_EQ(m_System->createChannelGroup("g", &group), FMOD_OK);
  ASSERT_EQ(group->addDSP(unit, nullptr), FMOD_OK);
  FMOD::DSP* above = nullptr;
  FMOD::DSPConnection* wet = nullptr;
  FMOD::DSPConnection* dry = nullptr;
  // The connection to the unit above is looked up after addDSP has put the unit in the group. Its
  // mix is the wet level set below.
  ASSERT_EQ(unit->getOutput(0, &above, &wet), FMOD_OK);
  ASSERT_NE(wet, nullptr);
  // 4096 frames outlast the five steps of 256 in this test, so no reading falls after the end of
  // the sound.
  FMOD::Channel* channel = Play(Raw(std::vector<int16_t>(4096, 16384), 1));
  channel->setChannelGroup(group);
  channel->setPaused(false);
  EXPECT_NEAR(Step(256)[100], 1.0f, 1e-6);  // no dry path yet: the unit alone
  ASSERT_EQ(unit->addBypassConnection(&dry), FMOD_OK);
  FMOD::DSPConnection* again = nullptr;
  // A second request must hand back the existing dry connection, not add another path that would
  // count the input twice.
  unit->addBypassConnection(&again);
  EXPECT_EQ(again, dry);
  // The unit's input is 0.5 and its output 1.0. Wet 0.25 and dry 0.5 give 0.25 * 1.0 + 0.5 * 0.5 =
  // 0.5. Bypassed, the wet side carries the input instead: 0.25 * 0.5 + 0.5 * 0.5 = 0.375.
  struct Case {
    float wet, dry;
    bool bypass;
    float expected;
  } cases[] = {
      {0.25f, 0.5f, false, 0.5f}, {0.0f, 1.0f, false, 0.5f}, {0.25f, 0.5f, true, 0.375f}, {1.0f, 0.0f, false, 1.0f}};
  for (const Case& c : cases) {
    wet->setMix(c.wet);
    dry->setMix(c.dry);
    unit->setBypass(c.bypass);
    EXPECT_NEAR(Step(256)[100], c.expected, 1e-6) << c.wet << " " << c.dry << " " << c.bypass;
  }
  float mix = 0;
  EXPECT_EQ(wet->getMix(&mix), FMOD_OK);
  // The last case set the wet mix to 1.
  EXPECT_EQ(mix, 1.0f);
  // NaN fails every ordered comparison, so a plain range check can let it through; the mix must
  // refuse it.
  EXPECT_EQ(wet->setMix(std::nanf("")), FMOD_ERR_INVALID_PARAM);
}

TEST_F(FMODMixerTest, DelaysArePreciseToTheSampleAndTheEndIsNotifiedInUpdate) {
  const std::vector<int16_t> pcm(4000, 16384);
  FMOD::Channel* channel = Play(Raw(pcm, 1));
  // A callback passed as a plain function pointer can't capture locals, so the count is static. It
  // is reset by hand because a static keeps its value when the test is repeated in one process.
  static int s_Ended = 0;
  s_Ended = 0;
  channel->setCallback([](FMOD_CHANNEL*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*) -> FMOD_RESULT {
    if (type == FMOD_CHANNEL_CALLBACKTYPE_END) ++s_Ended;
    return FMOD_OK;
  });
  // The clock value comes as a high and a low 32-bit half, so this is sample 100. The start sample
  // is the first one heard, while the end sample is the first silent one: frames 100 to 299 play.
  channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 100);
  channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 300);
  channel->setPaused(false);
  // The sound has 4000 frames, so the silence from frame 300 comes from the end delay and not from
  // the data running out. Frame 300 also lies in the second block of 256.
  const auto out = Step(512);
  EXPECT_EQ(out[2 * 99], 0.0f);
  EXPECT_NEAR(out[2 * 100], 0.5f, 1e-6);
  EXPECT_NEAR(out[2 * 299], 0.5f, 1e-6);
  EXPECT_EQ(out[2 * 300], 0.0f);
  EXPECT_EQ(s_Ended, 0);  // only in update
  m_System->update();
  EXPECT_EQ(s_Ended, 1);
  bool playing = true;
  // Once the end has been notified the handle is no longer valid, so the call reports an error
  // rather than "not playing".
  EXPECT_EQ(channel->isPlaying(&playing), 36);  // the invalid-handle code the audio sources skip on
}

TEST_F(FMODMixerTest, PauseDelayPausesAtItsSample) {
  const std::vector<int16_t> pcm(4000, 16384);
  FMOD::Channel* channel = Play(Raw(pcm, 1));
  // Frames 0 to 49 play and the pause takes effect at 50. The channel then reads as paused, with
  // its position held at 50 so that it could go on from there.
  channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 50);
  channel->setPaused(false);
  const auto out = Step(256);
  EXPECT_NEAR(out[2 * 49], 0.5f, 1e-6);
  EXPECT_EQ(out[2 * 50], 0.0f);
  bool paused = false;
  channel->getPaused(&paused);
  EXPECT_TRUE(paused);
  unsigned int position = 0;
  channel->getPosition(&position, FMOD_TIMEUNIT_PCM);
  EXPECT_EQ(position, 50u);
}

TEST_F(FMODMixerTest, PitchHalvesTheStepAndReverseAndLoopsWrap) {
  std::vector<int16_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(i * 100);
  FMOD::Sound* sound = Raw(ramp, 1, FMOD_LOOP_NORMAL);
  // Both loop points belong to the loop: frames 10 to 19, ten frames in all.
  ASSERT_EQ(sound->setLoopPoints(10, FMOD_TIMEUNIT_PCM, 19, FMOD_TIMEUNIT_PCM), FMOD_OK);
  FMOD::Channel* channel = Play(sound);
  // Half the rate gives a step of 0.5, so output frame 2 reads source frame 1 (value 100) and
  // output frame 3 reads 1.5 (value 150).
  channel->setFrequency(kRate / 2.0f);
  channel->setPaused(false);
  auto out = Step(64);
  EXPECT_NEAR(out[2 * 2], 100 / 32768.0f, 1e-6);  // frame 1 at half speed
  EXPECT_NEAR(out[2 * 3], 150 / 32768.0f, 1e-6);  // cubic between 1 and 2 on a ramp
  channel->stop();
  m_System->update();

  // The halved frequency belonged to the stopped channel; a new one starts at the sound's own
  // rate.
  FMOD::Channel* looping = Play(sound);
  looping->setPaused(false);
  out = Step(40);
  EXPECT_NEAR(out[2 * 20], 1000 / 32768.0f, 1e-6);  // 20 wraps to 10
  EXPECT_NEAR(out[2 * 29], 1900 / 32768.0f, 1e-6);
  looping->stop();
  m_System->update();

  FMOD::Channel* reverse = Play(sound);
  // Frames 15 down to 10 fill outputs 0 to 5. Output 6 would read frame 9, below the loop start,
  // and takes frame 19 instead.
  reverse->setPosition(15, FMOD_TIMEUNIT_PCM);
  reverse->setFrequency(-static_cast<float>(kRate));
  reverse->setPaused(false);
  out = Step(8);
  EXPECT_NEAR(out[0], 1500 / 32768.0f, 1e-6);
  EXPECT_NEAR(out[2 * 5], 1000 / 32768.0f, 1e-6);
  EXPECT_NEAR(out[2 * 6], 1900 / 32768.0f, 1e-6);  // below the loop start back to its end
}

// Mono data takes a four-frames-at-a-time path away from the data's edges, stereo data the
// frame-by-frame one: the same sine in both, at an uneven rate and a pan, sounds the same.
TEST_F(FMODMixerTest, MonoAndStereoCopiesOfOneSoundMixAlikeAtAnUnevenRate) {
  const auto mono = Sine(3000, 1, 997.0f);
  std::vector<int16_t> twice;
  for (int16_t sample : mono) twice.insert(twice.end(), {sample, sample});
  // The const reference gives both pairs below the same type, a pointer to a const vector; with
  // &twice the list would mix two types and not compile.
  const std::vector<int16_t>& stereo = twice;
  std::vector<std::vector<float>> outs;
  for (const auto& [pcm, channels] : {std::pair{&mono, 1}, std::pair{&stereo, 2}}) {
    FMOD::Channel* channel = Play(Raw(*pcm, channels));
    // A step of 0.73 puts most reads between two source frames, so the interpolation of both paths
    // is compared, not just copying.
    ASSERT_EQ(channel->setFrequency(kRate * 0.73f), FMOD_OK);
    ASSERT_EQ(channel->setPan(0.3f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    auto out = Step(1000);
    // The second step must go on from the fractional position where the first stopped. Together
    // they use about 1460 of the 3000 source frames.
    const auto more = Step(1000);
    out.insert(out.end(), more.begin(), more.end());
    outs.push_back(std::move(out));
    channel->stop();
    m_System->update();
  }
  float loudest = 0.0f;
  for (size_t i = 0; i < outs[0].size(); ++i) {
    ASSERT_NEAR(outs[0][i], outs[1][i], 1e-6) << i;
    loudest = std::max(loudest, std::fabs(outs[0][i]));
  }
  // Two silent outputs would also be alike, so this makes sure that something was heard.
  EXPECT_GT(loudest, 0.3f);
}

TEST_F(FMODMixerTest, VirtualVoicesBeyondTheRealCountKeepTimeSilently) {
  // The fixture's system is already initialised, and the number of real voices has to be set
  // before init, so this test makes its own.
  FMOD::System* system = nullptr;
  ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
  system->setOutput(FMOD_OUTPUTTYPE_CAPTURE);
  system->setSoftwareChannels(1);
  // Two channels in all but one real voice: two sounds can play, one of them virtual, and a third
  // finds no channel.
  ASSERT_EQ(system->init(2, 0, nullptr), FMOD_OK);
  const std::vector<int16_t> pcm(1000, 8192);
  FMOD_CREATESOUNDEXINFO info = RawInfo(pcm, 1);
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(
      system->createSound(reinterpret_cast<const char*>(pcm.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &info, &sound),
      FMOD_OK);
  FMOD::Channel *a = nullptr, *b = nullptr, *c = nullptr;
  system->playSound(FMOD_CHANNEL_FREE, sound, true, &a);
  system->playSound(FMOD_CHANNEL_FREE, sound, true, &b);
  EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &c), FMOD_ERR_CHANNEL_ALLOC);
  // A larger number means less important, and b keeps the default priority.
  a->setPriority(200);  // less important: virtual
  a->setPaused(false);
  b->setPaused(false);
  std::vector<float> out;
  system->stepCapture(100, &out);
  // Each voice is 8192 / 32768 = 0.25, so hearing both would give 0.5.
  EXPECT_NEAR(out[0], 0.25f, 1e-6);  // one voice only
  unsigned int position = 0;
  a->getPosition(&position, FMOD_TIMEUNIT_PCM);
  // The silent voice has still moved on by the 100 frames stepped, so it could become audible at
  // the right place.
  EXPECT_EQ(position, 100u);
  system->release();
}

TEST_F(FMODMixerTest, MasterUnitSeesEveryMixedSampleAndTheClockCounts) {
  static uint64_t s_Seen = 0;
  s_Seen = 0;
  FMOD_DSP_DESCRIPTION description{};
  std::strcpy(description.name, "Tick");
  description.read = [](FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outch) -> FMOD_RESULT {
    // The length counts frames, whatever the number of channels, so the sum can be compared with
    // the DSP clock.
    s_Seen += length;
    std::memcpy(out, in, sizeof(float) * length * static_cast<unsigned int>(outch));
    return FMOD_OK;
  };
  FMOD::DSP* dsp = nullptr;
  ASSERT_EQ(m_System->createDSP(&description, &dsp), FMOD_OK);
  FMOD::ChannelGroup* master = nullptr;
  m_System->getMasterChannelGroup(&master);
  ASSERT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);
  FMOD::DSP* head = nullptr;
  FMOD::DSP* below = nullptr;
  master->getDSPHead(&head);
  // The added unit sits directly below the group's head, as its first input.
  ASSERT_EQ(head->getInput(0, &below, nullptr), FMOD_OK);
  EXPECT_EQ(below, dsp);
  // 1000 is three blocks of 256 and 232 more. The unit and the clock must both count exactly 1000,
  // with nothing rounded up to a whole block.
  Step(1000);
  EXPECT_EQ(s_Seen, 1000u);
  // The high half starts as 1, so the check for 0 shows that the call wrote it.
  unsigned int hi = 1, lo = 0;
  m_System->getDSPClock(&hi, &lo);
  EXPECT_EQ(hi, 0u);
  EXPECT_EQ(lo, 1000u);
  dsp->release();
}

TEST_F(FMODMixerTest, NonBlockingOpensBecomeReadyOnTheLoaderThread) {
  // The vector lives to the end of the test, so the bytes stay valid while the loader thread may
  // be reading them.
  const auto pcm = Sine(100, 1);
  FMOD_CREATESOUNDEXINFO info = RawInfo(pcm, 1);
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(m_System->createSound(reinterpret_cast<const char*>(pcm.data()),
                                  FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_NONBLOCKING, &info, &sound),
            FMOD_OK);
  FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
  // The limit of 2000 waits of at least a millisecond turns a load that never finishes into a
  // failed check instead of a hang.
  for (int i = 0; i < 2000 && state == FMOD_OPENSTATE_LOADING; ++i) {
    sound->getOpenState(&state, nullptr, nullptr, nullptr);
    if (state == FMOD_OPENSTATE_LOADING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(state, FMOD_OPENSTATE_READY);
  EXPECT_EQ(sound->release(), FMOD_OK);
}

TEST(FMODSystem, ErrorTextsAndNoSoundOutput) {
  // A code outside the known errors gets the fallback text, while a known one must have its own.
  EXPECT_STREQ(FMOD_ErrorString(96), "Unknown error.");
  EXPECT_STRNE(FMOD_ErrorString(54), "Unknown error.");
  FMOD::System* system = nullptr;
  ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
  ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
  ASSERT_EQ(system->init(32, 0, nullptr), FMOD_OK);
  unsigned int lo = 0;
  // Nothing here steps the mixer, so the clock can only move if the output drives itself. Polling
  // stops at the first movement, or after 500 tries.
  for (int i = 0; i < 500 && lo == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    system->getDSPClock(nullptr, &lo);
  }
  EXPECT_GT(lo, 0u);  // the clock thread mixes
  EXPECT_EQ(system->release(), FMOD_OK);
}

// The SDL output, whose library is loaded when it is first asked for (this program does not link
// SDL): SDL's dummy driver has one device, and its audio thread pulls blocks from the mixer.
TEST(FMODSystem, TheSDLOutputLoadsSDLAndItsDeviceMixes) {
  // The last argument 0 keeps a driver already chosen in the environment. It is set before the
  // output is chosen, because SDL reads it when its audio starts.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  FMOD::System* system = nullptr;
  ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
  ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_SDL), FMOD_OK);
  int drivers = 0;
  // The drivers counted are those of the output type just chosen.
  ASSERT_EQ(system->getNumDrivers(&drivers), FMOD_OK);
  ASSERT_GE(drivers, 1);
  ASSERT_EQ(system->init(32, 0, nullptr), FMOD_OK);
  unsigned int lo = 0;
  // The limit only ends a run whose device never pulls; a block is due every few milliseconds.
  for (int i = 0; i < 10000 && lo == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    system->getDSPClock(nullptr, &lo);
  }
  EXPECT_GT(lo, 0u);
  EXPECT_EQ(system->release(), FMOD_OK);
}

}  // namespace
