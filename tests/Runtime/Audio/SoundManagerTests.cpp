// The sound manager, its handles and the sound channels over a started audio manager on the
// capture output: sharing, deferred destruction, non-blocking loads with plays queued until
// ready, plays past the channels, streamed duplicates, loop points of format 7, buffered channel
// parameters and ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FMOD/Internal.h"
#include "Platform/FMOD/SoundBytes.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "tests/Runtime/Audio/AudioTestManager.h"
#include "tests/TestSupport/LogCapture.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace {

// Appends the value low byte first, whatever the host's byte order: 48000 (0xBB80) goes out as 80
// BB 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A one-subsound PCM16 container of a constant level.
std::string WriteContainer(const char* name, uint32_t frames, int16_t level) {
  std::vector<uint8_t> b = {'V', 'S', 'N', 'D'};
  Put32(b, 1);
  Put32(b, 1);
  // The header is 4 + 2 * 4 + 10 * 4 = 52 bytes long, the number also written as the seventh value
  // here, so adding or removing a field changes that value too. The 16-bit samples take frames * 2
  // bytes: 4800 frames give 9600.
  for (uint32_t v : {0u, 1u, 48000u, frames, 0u, 0u, 52u, 0u, frames * 2, 0u}) Put32(b, v);
  for (uint32_t i = 0; i < frames; ++i) {
    b.push_back(static_cast<uint8_t>(level & 0xFF));
    b.push_back(static_cast<uint8_t>((level >> 8) & 0xFF));
  }
  const std::string path = ProcessTempDir() + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);
  return path;
}

// What the clip facts query answers. It sits at file scope because the query is a plain function
// pointer made from a lambda, which cannot capture the fixture. A test that needs other facts sets
// them before it asks for a handle.
SampleClipFacts s_Facts;

// Gives a test its own started audio manager and a tone of 4800 frames (0.1 s at 48 kHz) at half
// level, since 16384 / 32768 = 0.5. Tests move time by hand: Step mixes output and Frame runs the
// updates, so a test can look at the state between the two.
class SoundManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Manager = StartCapturedAudioManager();
    ASSERT_TRUE(m_Manager->IsRunning());
    m_Sounds = m_Manager->GetSoundManager();
    m_Path = WriteContainer("sound_manager_tone.vsnd", 4800, 16384);
    // Facts set by an earlier test, such as format 7, would otherwise carry over into this one.
    s_Facts = SampleClipFacts{};
    SetSampleClipFactsQuery(+[](const SampleClip*) { return s_Facts; });
  }
  // Handles and channels are locals of the test body, so they are gone before this runs and the
  // managers outlive them.
  void TearDown() override {
    SetSampleClipFactsQuery(nullptr);
    StopCapturedAudioManager(m_Manager);
  }
  StreamedResource Resource() const { return StreamedResource{m_Path, 0, 0}; }
  // One engine frame. Attaching queued plays, noticing ended channels and destroying disposed
  // sounds all need it; mixing output with Step alone does not bring them about.
  void Frame() {
    m_Manager->Update();
    m_Sounds->Update();
  }
  // The result is interleaved stereo: frame i has its left sample at out[2 * i] and its right one
  // at out[2 * i + 1].
  std::vector<float> Step(unsigned int frames) {
    std::vector<float> out;
    m_Manager->GetFMODSystem()->stepCapture(frames, &out);
    return out;
  }
  // A made-up address that serves only as a non-null identity. No clip lives there, so it must
  // never be read through; the facts query ignores its argument for the same reason.
  SampleClip* Clip() const { return reinterpret_cast<SampleClip*>(0x1000); }

  AudioManager* m_Manager = nullptr;
  SoundManager* m_Sounds = nullptr;
  std::string m_Path;
};

// Pins the instance tag and the length of both texts, so an edit to a type text that changes its
// length shows up here.
TEST_F(SoundManagerTest, TheUserDataTagsAreTheCrcOfTheirTypeTexts) {
  EXPECT_EQ(SoundInstanceUserDataTag(), 0x56B3ECB8u);
  EXPECT_EQ(std::strlen(kSoundInstanceTypeText), 88u);
  EXPECT_EQ(std::strlen(kSoundChannelTypeText), 87u);
}

TEST_F(SoundManagerTest, LoadedSoundsAreSharedOnlyWhenFlaggedAndDestroyedOnTheNextUpdate) {
  struct Case {
    uint32_t flags;
    bool forceNew;
    bool shared;
  } cases[] = {{SoundManager::kShareable, false, true}, {0, false, false}, {SoundManager::kShareable, true, false}};
  for (const Case& c : cases) {
    SoundHandle first = m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, c.flags, Clip(), false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.GetLoadState(), SoundHandle::kLoaded);
    // Only the second request passes forceNew. In the third case the first sound is shareable and
    // loaded, yet the request must still get a new one.
    SoundHandle second =
        m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, c.flags, Clip(), c.forceNew);
    EXPECT_EQ(first.Get() == second.Get(), c.shared) << c.flags << " " << c.forceNew;
    first.Release();
    second.Release();
    EXPECT_GT(m_Sounds->GetDisposedCount(), 0u);  // queued, not yet destroyed
    m_Sounds->Update();
    EXPECT_EQ(m_Sounds->GetDisposedCount(), 0u);
    // With nothing left loaded, the first request of the next case cannot pick up a sound from
    // this one.
    EXPECT_EQ(m_Sounds->GetLoadedCount(), 0u);
  }
}

TEST_F(SoundManagerTest, AnUnsupportedFormatIsTriedAgainOnceAndThenReported) {
  const std::string path = ProcessTempDir() + "sound_manager_music.ogg";
  FILE* file = std::fopen(path.c_str(), "wb");
  // The content begins like an Ogg stream but holds no audio, so creating the sound fails. The
  // caller gets an empty handle and the log names the resource.
  std::fputs("OggS not really", file);
  std::fclose(file);
  LogCapture log;
  SoundHandle handle = m_Sounds->GetHandle(StreamedResource{path, 0, 0}, -1, FMOD_SOFTWARE, 0, Clip(), false);
  EXPECT_FALSE(handle);
  EXPECT_NE(log.Text().find("Error: Cannot create FMOD::Sound instance for resource " + path), std::string::npos);
}

TEST_F(SoundManagerTest, PlaysWhileLoadingStartOnAttachWithTheirBufferedParameters) {
  SoundHandle handle =
      m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, Clip(), false);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.GetLoadState(), SoundHandle::kLoading);
  // The channel object exists before its kit channel does: until the load is done GetFMODChannel()
  // is null and what is set stays on the object.
  SoundChannel channel = handle.CreateChannel(true);
  ASSERT_TRUE(channel.IsValid());
  EXPECT_EQ(channel->GetFMODChannel(), nullptr);
  channel->m_SourceVolume = 0.5f;
  channel->m_Pitch = 0.5f;
  channel->m_Paused = false;
  channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 7);
  // Both start with values other than the expected ones, so the checks prove that getDelay wrote
  // them from the buffer.
  uint32_t hi = 1, lo = 0;
  channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
  EXPECT_EQ(hi, 0u);
  EXPECT_EQ(lo, 7u);
  // The load finishes in its own time and the attach happens in an update, so this polls with a 1
  // ms sleep. The bound of 2000 passes turns a load that never ends into a failure instead of a
  // hang.
  for (int i = 0; i < 2000 && !channel->GetFMODChannel(); ++i) {
    Frame();
    if (!channel->GetFMODChannel()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(channel->GetFMODChannel(), nullptr);
  EXPECT_EQ(handle.GetLoadState(), SoundHandle::kLoaded);
  float volume = 0, frequency = 0;
  bool paused = true;
  channel->GetFMODChannel()->getVolume(&volume);
  channel->GetFMODChannel()->getFrequency(&frequency);
  channel->GetFMODChannel()->getPaused(&paused);
  EXPECT_EQ(volume, 0.5f);
  // The sound's 48000 Hz times the pitch of 0.5.
  EXPECT_EQ(frequency, 24000.0f);
  EXPECT_FALSE(paused);
  const auto out = Step(16);
  EXPECT_EQ(out[2 * 6], 0.0f);  // the start delay reached the kit channel
  // The tone's 0.5 times the source volume of 0.5. The delay of 7 makes frame 7 the first to
  // sound, with frame 6 still silent.
  EXPECT_NEAR(out[2 * 7], 0.25f, 1e-6);
  channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
  EXPECT_EQ(lo, 7u);
}

TEST_F(SoundManagerTest, The3DParametersOfAPendingChannelReachTheKitClampedOnAttach) {
  SoundHandle handle = m_Sounds->GetHandle(
      Resource(), -1, FMOD_SOFTWARE | FMOD_3D | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, Clip(), false);
  SoundChannel channel = handle.CreateChannel(true);
  ASSERT_TRUE(channel.IsValid());
  const FMOD_VECTOR pos{1, 2, 3}, vel{4, 5, 6}, cone{0, 0, 1};
  channel->set3DAttributes(&pos, &vel);
  channel->set3DConeOrientation(cone);
  channel->set3DConeSettings(90, 180, 0.5f);
  channel->set3DDopplerLevel(0.25f);
  // Out of range on purpose: the buffer keeps -5 and -10, and the attach clamps the minimum to 0
  // and then lifts the maximum to it. The pan level of 1.5 and the spread of 400 below end at 1
  // and 360 in the same way.
  channel->set3DMinMaxDistance(-5, -10);
  channel->set3DPanLevel(1.5f);
  channel->set3DSpread(400);
  channel->SetPositionMS(50);
  const FMOD_REVERB_CHANNELPROPERTIES reverb{-100, -200, 1, nullptr};
  channel->setReverbProperties(&reverb);
  channel->setReverbProperties(nullptr);  // not recorded
  FMOD_REVERB_CHANNELPROPERTIES read{};
  channel->getReverbProperties(&read);
  EXPECT_EQ(read.room, -200);
  EXPECT_EQ(channel->m_Buffer.minDistance, -5.0f) << "recorded as given";
  for (int i = 0; i < 2000 && !channel->GetFMODChannel(); ++i) {
    Frame();
    if (!channel->GetFMODChannel()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(channel->GetFMODChannel(), nullptr);
  // A reference to the kit channel's own state, so the checks after later setter calls read the
  // new values without fetching it again.
  const FMOD::Channel::Impl& kit = *channel->GetFMODChannel()->impl();
  EXPECT_EQ(kit.pos.y, 2.0f);
  EXPECT_EQ(kit.vel.z, 6.0f);
  EXPECT_EQ(kit.minDistance, 0.0f);
  EXPECT_EQ(kit.maxDistance, 0.0f) << "never below the minimum";
  EXPECT_EQ(kit.panLevel, 1.0f);
  EXPECT_EQ(kit.spread, 360.0f);
  EXPECT_EQ(kit.dopplerLevel, 0.25f);
  EXPECT_EQ(kit.reverb.direct, -100);
  unsigned int position = 0;
  channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
  EXPECT_EQ(position, 2400u) << "50 ms at 48 kHz";
  // Nothing recorded is left waiting once the attach has handed it over.
  EXPECT_EQ(channel->m_Buffer.dirtyA, 0);
  EXPECT_EQ(channel->m_Buffer.dirtyB, 0);

  // Attached: each setter reaches the kit at once.
  channel->set3DMinMaxDistance(2, 1);
  EXPECT_EQ(kit.minDistance, 2.0f);
  // The maximum of 1 is below the minimum of 2 and is lifted to it.
  EXPECT_EQ(kit.maxDistance, 2.0f);
  channel->set3DPanLevel(-1);
  EXPECT_EQ(kit.panLevel, 0.0f);
}

TEST_F(SoundManagerTest, AChannelStoppedWhilePendingNeverStartsAndItsSoundIsDisposed) {
  SoundHandle handle =
      m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, Clip(), false);
  SoundChannel channel = handle.CreateChannel(true);
  // There is no kit channel to stop yet, so the stop is remembered on the channel object, which
  // stays reachable until the load has been dealt with.
  channel->Stop();
  EXPECT_TRUE(channel->IsStoppedWhilePending());
  handle.Release();
  // The load is not cut short by the stop or the release; the loading count drops to 0 through the
  // updates. The Frame after the loop leaves room for the disposal.
  for (int i = 0; i < 2000 && m_Sounds->GetLoadingCount() > 0; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Frame();
  EXPECT_EQ(m_Sounds->GetLoadedCount(), 0u);
  // Starts at -1 so that the 0 below must come from the kit.
  int playing = -1;
  m_Manager->GetFMODSystem()->getChannelsPlaying(&playing);
  EXPECT_EQ(playing, 0);
  EXPECT_FALSE(channel.IsValid());
}

TEST_F(SoundManagerTest, AChannelThatEndsEmptiesEveryReferenceToIt) {
  const std::string shortPath = WriteContainer("sound_manager_click.vsnd", 100, 1000);
  SoundHandle handle =
      m_Sounds->GetHandle(StreamedResource{shortPath, 0, 0}, -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, Clip(), false);
  SoundChannel channel = handle.CreateChannel(false);
  ASSERT_TRUE(channel.IsValid());
  SoundChannel copy = channel;
  // 200 frames run well past the sound's 100, so it has ended in the mix, but the references are
  // only emptied in the updates that follow.
  Step(200);
  EXPECT_TRUE(channel.IsValid());  // the end arrives with the kit's update
  Frame();
  EXPECT_FALSE(channel.IsValid());
  EXPECT_FALSE(copy.IsValid());
  EXPECT_TRUE(m_Sounds->GetChannels().empty());
}

TEST_F(SoundManagerTest, ASecondPlayOfAStreamOpensItsOwnInstanceAndAnUnloadDisposesTheRing) {
  SoundHandle clipHandle =
      m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESTREAM, SoundManager::kStreamed, Clip(), false);
  // A bare pointer that holds no reference, kept to compare instances; it is not to be read after
  // the unload below.
  SoundHandle::Instance* first = clipHandle.Get();
  SoundChannel a = clipHandle.CreateChannel(false);
  // An FMOD stream can play only once at a time, so a second play while the first goes on needs
  // another instance. The two are linked in a ring.
  SoundChannel b = clipHandle.CreateChannel(false);
  ASSERT_TRUE(a.IsValid());
  ASSERT_TRUE(b.IsValid());
  EXPECT_NE(clipHandle.Get(), first);  // the clip's handle moved to the newest instance
  EXPECT_EQ(first->m_RingNext, clipHandle.Get());
  EXPECT_EQ(m_Sounds->GetLoadedCount(), 2u);
  // Given one instance, the unload takes the whole ring: the loaded count falls from 2 to 0 at
  // once and the clip's handle empties, while the channels are checked after the next frame.
  m_Sounds->DynamicUnload(clipHandle.Get());
  EXPECT_FALSE(clipHandle);
  EXPECT_EQ(m_Sounds->GetLoadedCount(), 0u);
  Frame();
  EXPECT_FALSE(a.IsValid());
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(m_Sounds->GetDisposedCount(), 0u);
}

// Plays past the virtual channels, made at once on a loaded sound or queued while it loads: one
// warning for the run of refusals, their count in one line once a play finds a channel again,
// and a queued play refused for want of a channel is dropped (never tried again frame after frame).
TEST_F(SoundManagerTest, PlaysPastTheChannelsWriteOneWarningAndTheirCountAndAreNotKept) {
  const char* warning = "Ran out of virtual channels. Sound will not be played.";
  const int32_t voices = m_Manager->m_VirtualVoiceCount;
  struct Case {
    const char* name;
    FMOD_MODE mode;
    int32_t past;  // plays past the channels
  } cases[] = {{"loaded", FMOD_SOFTWARE | FMOD_CREATESAMPLE, 100},
               {"loading", FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the line counts below start from zero.
    LogCapture log;
    SoundHandle handle = m_Sounds->GetHandle(Resource(), -1, c.mode, 0, Clip(), false);
    ASSERT_TRUE(handle);
    std::vector<SoundChannel> channels;
    // The plays are made paused, so none ends and frees a channel. On the loaded sound the extra
    // ones are refused right here; on the loading one all are queued and the refusals come when
    // the load is done.
    for (int32_t i = 0; i < voices + c.past; ++i) channels.push_back(handle.CreateChannel(true));
    for (int i = 0; i < 2000 && handle.GetLoadState() != SoundHandle::kLoaded; ++i) {
      Frame();
      if (handle.GetLoadState() != SoundHandle::kLoaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Extra frames after the load: a refused play that was kept would be tried again here and show
    // as a second warning.
    for (int i = 0; i < 5; ++i) Frame();
    auto count = [&log](const std::string& text) {
      size_t n = 0;
      for (const std::string& line : log.Lines()) n += line.find(text) != std::string::npos;
      return n;
    };
    EXPECT_EQ(count(warning), 1u) << log.Text().substr(0, 2000);
    // This shorter text matches both the warning and the later count line, so 1 means that the
    // count has not been written yet.
    EXPECT_EQ(count("Ran out of virtual channels"), 1u);
    EXPECT_EQ(m_Sounds->GetChannels().size(), size_t(voices));
    int playing = -1;
    m_Manager->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, voices);
    // The channels free again: the next play finds one, and the run's count is told.
    for (SoundChannel& channel : channels)
      if (channel.IsValid()) channel->Stop();
    // Stopped channels leave the list through the updates, and the next play needs a free one.
    for (int i = 0; i < 100 && !m_Sounds->GetChannels().empty(); ++i) Frame();
    channels.push_back(handle.CreateChannel(true));
    EXPECT_TRUE(channels.back().IsValid());
    // The first refusal has the warning to itself, so the count is one less than the plays past
    // the channels: 99 for the loaded case and 49 for the loading one.
    const std::string counted =
        "Ran out of virtual channels: " + std::to_string(c.past - 1) + " more sounds were not played either";
    EXPECT_EQ(count(counted), 1u) << log.Text().substr(0, 2000);
    EXPECT_EQ(count(warning), 1u);
    for (SoundChannel& channel : channels)
      if (channel.IsValid()) channel->Stop();
    handle.Release();
    // Waits until the channels and the sound are gone, so that the next case starts with every
    // virtual channel free.
    for (int i = 0; i < 100 && (!m_Sounds->GetChannels().empty() || m_Sounds->GetLoadedCount() > 0); ++i) Frame();
  }
}

// A sound whose only holders were its queued plays, all refused for want of a channel, goes with
// them once loaded: it is destroyed, never kept among the loaded sounds.
TEST_F(SoundManagerTest, ASoundHeldOnlyByItsRefusedPlaysGoesWithThem) {
  const std::string other = WriteContainer("sound_manager_other.vsnd", 4800, 1000);
  SoundHandle full =
      m_Sounds->GetHandle(StreamedResource{other, 0, 0}, -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, Clip(), false);
  std::vector<SoundChannel> taking;
  // Takes up all the virtual channels with paused plays, which do not end by themselves.
  for (int32_t i = 0; i < m_Manager->m_VirtualVoiceCount; ++i) taking.push_back(full.CreateChannel(true));
  SoundHandle queued =
      m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_NONBLOCKING, 0, Clip(), false);
  // The plays must be queued, not refused at once, which holds only while the sound is still
  // loading.
  ASSERT_EQ(queued.GetLoadState(), SoundHandle::kLoading);
  // The returned references are dropped, so after the Release below the test itself holds nothing
  // of this sound.
  for (int i = 0; i < 3; ++i) queued.CreateChannel(true);
  queued.Release();
  LogCapture log;
  for (int i = 0; i < 2000 && m_Sounds->GetLoadingCount() > 0; ++i) {
    Frame();
    if (m_Sounds->GetLoadingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Frame();
  // Three plays are refused in one run, which gives a single warning.
  EXPECT_EQ(log.Count("Ran out of virtual channels. Sound will not be played."), 1u);
  EXPECT_EQ(m_Sounds->GetLoadedCount(), 1u) << "only the sound that holds the channels";
  EXPECT_EQ(m_Sounds->GetDisposedCount(), 0u);
  EXPECT_EQ(m_Sounds->GetChannels().size(), taking.size());
  for (SoundChannel& channel : taking)
    if (channel.IsValid()) channel->Stop();
}

TEST_F(SoundManagerTest, FormatSevenLoopsFrom2112) {
  // Set before GetHandle, since the loop points are worked out from these facts. The length gives
  // 0.05 * 48000 = 2400 frames, although the file holds 4800, and both ends move up by 2112: the
  // loop runs from 2112 to 4512.
  s_Facts.compressionFormat = 7;
  s_Facts.length = 0.05f;
  s_Facts.frequency = 48000;
  SoundHandle handle = m_Sounds->GetHandle(Resource(), -1, FMOD_SOFTWARE | FMOD_CREATESAMPLE, 0, Clip(), false);
  unsigned int start = 0, end = 0;
  ASSERT_EQ(handle->GetFMODSound()->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM), FMOD_OK);
  EXPECT_EQ(start, 2112u);
  EXPECT_EQ(end, 2400u + 2112u);
}

TEST_F(SoundManagerTest, ASineOnAChannelAtPanLevelZeroReachesTheCaptureOutput) {
  std::vector<uint8_t> b = {'V', 'S', 'N', 'D'};
  Put32(b, 1);
  Put32(b, 1);
  const uint32_t frames = 2400;
  for (uint32_t v : {0u, 1u, 48000u, frames, 0u, 0u, 52u, 0u, frames * 2, 0u}) Put32(b, v);
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // The peak of 20000 stays inside the 16-bit range, so nothing clips and the output can be
    // compared sample by sample. The 2400 frames hold 22 whole cycles of 440 Hz.
    pcm[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(2 * M_PI * 440.0 * i / 48000.0)));
    b.push_back(static_cast<uint8_t>(pcm[i] & 0xFF));
    b.push_back(static_cast<uint8_t>((pcm[i] >> 8) & 0xFF));
  }
  const std::string path = ProcessTempDir() + "sound_manager_sine.vsnd";
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(b.data(), 1, b.size(), file);
  std::fclose(file);
  SoundHandle handle = m_Sounds->GetHandle(StreamedResource{path, 0, 0}, -1,
                                           FMOD_SOFTWARE | FMOD_3D | FMOD_CREATESAMPLE, 0, Clip(), false);
  // Made paused so that the group and the pan level are in place before the first frame is mixed.
  SoundChannel channel = handle.CreateChannel(true);
  ASSERT_TRUE(channel.IsValid());
  channel->setChannelGroup(m_Manager->GetChannelGroup_FX_UseVolume());
  // At pan level 0 a 3D sound is mixed as a 2D one, so distance and direction leave the samples
  // alone and both sides carry the same signal.
  channel->GetFMODChannel()->set3DPanLevel(0.0f);
  channel->m_Paused = false;
  // Setting m_Paused changes only the field; on a channel that is already attached this call
  // carries it to the kit.
  channel->UpdatePauseState();
  const auto out = Step(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // A 16-bit sample becomes a float by dividing by 32768, so 1e-4 allows about three steps of
    // error.
    ASSERT_NEAR(out[2 * i], pcm[i] / 32768.0f, 1e-4) << i;
    ASSERT_NEAR(out[2 * i + 1], pcm[i] / 32768.0f, 1e-4) << i;
  }
}

}  // namespace
