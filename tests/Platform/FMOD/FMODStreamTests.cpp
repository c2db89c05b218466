// Streamed Vorbis sounds: a channel decodes its sound in a window as it plays, never the whole
// sound. What it plays matches the same sound decoded whole (forward, after seeks, looping, at
// another pitch), the memory it holds stays one window, and the mixing thread decodes while
// the caller seeks, stops and releases (the thread sanitizer build watches this).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FMOD/FMOD.h"
#include "Platform/FMOD/Internal.h"

namespace {

constexpr int kStreamRate = 48000;

std::vector<uint8_t> StreamFixtureBytes(const char* name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(VELTO_SOUND_FIXTURES) + "/" + name;
  FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return bytes;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

class FMODStreamTest : public ::testing::Test {
 protected:
  void Start(FMOD_OUTPUTTYPE output) {
    FMOD::SetCaptureDriver(FMOD_CAPTURE_DRIVER{});
    ASSERT_EQ(FMOD_System_Create(&m_System), FMOD_OK);
    ASSERT_EQ(m_System->setOutput(output), FMOD_OK);
    ASSERT_EQ(m_System->setSoftwareFormat(kStreamRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, 0), FMOD_OK);
    ASSERT_EQ(m_System->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(m_System->init(32, 0, nullptr), FMOD_OK);
  }
  void TearDown() override {
    if (m_System) m_System->release();
  }
  FMOD::Sound* Open(const std::vector<uint8_t>& bytes, FMOD_MODE extra) {
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound(reinterpret_cast<const char*>(bytes.data()),
                                    FMOD_OPENMEMORY | FMOD_SOFTWARE | extra, &info, &sound),
              FMOD_OK);
    return sound;
  }
  // What one channel of the sound plays: `frames` frames from `position`, at `frequency` (0:
  // the sound's own), in steps of an odd size so that blocks and windows never line up.
  std::vector<float> Played(FMOD::Sound* sound, unsigned int frames, unsigned int position = 0, float frequency = 0,
                            FMOD::Channel** playing = nullptr) {
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    if (position) {
      EXPECT_EQ(channel->setPosition(position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    }
    if (frequency != 0) {
      EXPECT_EQ(channel->setFrequency(frequency), FMOD_OK);
    }
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    std::vector<float> out;
    for (unsigned int done = 0; done < frames;) {
      const unsigned int n = std::min(frames - done, 777u);
      std::vector<float> block;
      EXPECT_EQ(m_System->stepCapture(n, &block), FMOD_OK);
      out.insert(out.end(), block.begin(), block.end());
      done += n;
    }
    if (playing) {
      *playing = channel;
    } else {
      channel->stop();
    }
    return out;
  }
  static void ExpectSame(const std::vector<float>& streamed, const std::vector<float>& whole, float tolerance,
                         const char* what) {
    ASSERT_EQ(streamed.size(), whole.size()) << what;
    size_t differing = 0;
    float worst = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      const float difference = std::fabs(streamed[i] - whole[i]);
      if (difference > tolerance) ++differing;
      worst = std::max(worst, difference);
    }
    EXPECT_EQ(differing, 0u) << what << ": worst difference " << worst;
  }
  static float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
  }

  FMOD::System* m_System = nullptr;
};

TEST_F(FMODStreamTest, AStreamedClipPlaysAsTheWholeDecodingDoesInOneWindowOfMemory) {
  Start(FMOD_OUTPUTTYPE_CAPTURE);
  for (const char* name : {"long.ogg", "longmono.ogg"}) {
    const std::vector<uint8_t> bytes = StreamFixtureBytes(name);
    FMOD::Sound* whole = Open(bytes, 0);
    FMOD::Sound* streamed = Open(bytes, FMOD_CREATESTREAM);
    ASSERT_TRUE(whole && streamed) << name;
    const FMOD::SoundData& decoded = *whole->impl()->data;
    const FMOD::SoundData& encoded = *streamed->impl()->data;
    EXPECT_FALSE(decoded.IsStreamed());
    EXPECT_TRUE(encoded.IsStreamed()) << name;
    EXPECT_EQ(encoded.frames, decoded.frames) << name << ": the length from the stream, undecoded";
    EXPECT_GE(decoded.frames, 20u * kStreamRate) << name;
    EXPECT_TRUE(encoded.samples.empty()) << name << ": nothing decoded at opening";
    EXPECT_EQ(decoded.samples.size(), size_t(decoded.frames) * size_t(decoded.channels));

    // Twelve windows forward: the same samples, decoded ahead without a seek.
    const unsigned int frames = 12 * FMOD::StreamWindow::kFrames + 333;
    const std::vector<float> reference = Played(whole, frames);
    FMOD::Channel* channel = nullptr;
    const std::vector<float> played = Played(streamed, frames, 0, 0, &channel);
    EXPECT_GT(Peak(reference), 0.1f) << name;
    ExpectSame(played, reference, 1e-6f, name);
    const FMOD::StreamWindow* window = channel->impl()->stream.get();
    ASSERT_NE(window, nullptr) << name;
    EXPECT_EQ(window->Seeks(), 0u) << name;
    EXPECT_EQ(window->CapacitySamples(), size_t(FMOD::StreamWindow::kFrames) * size_t(encoded.channels)) << name;
    EXPECT_TRUE(encoded.samples.empty()) << name << ": the sound itself still holds no samples";
    channel->stop();

    // Seeks: far ahead, back near the start, and into the last window of the sound.
    for (unsigned int position : {900000u, 1234u, decoded.frames - 3000u}) {
      const std::vector<float> afterSeek = Played(streamed, 6000, position);
      ExpectSame(afterSeek, Played(whole, 6000, position), 1e-6f, name);
    }
    // Another pitch: the resampler's other paths, the mono run among them.
    ExpectSame(Played(streamed, 50000, 77, kStreamRate * 1.37f), Played(whole, 50000, 77, kStreamRate * 1.37f), 1e-5f,
               name);
    streamed->release();
    whole->release();
  }
}

TEST_F(FMODStreamTest, AStreamedClipLoopsBetweenItsLoopPointsAndPlaysToItsEnd) {
  Start(FMOD_OUTPUTTYPE_CAPTURE);
  const std::vector<uint8_t> bytes = StreamFixtureBytes("longmono.ogg");
  FMOD::Sound* whole = Open(bytes, FMOD_LOOP_NORMAL);
  FMOD::Sound* streamed = Open(bytes, FMOD_LOOP_NORMAL | FMOD_CREATESTREAM);
  for (FMOD::Sound* sound : {whole, streamed})
    ASSERT_EQ(sound->setLoopPoints(5000, FMOD_TIMEUNIT_PCM, 40000, FMOD_TIMEUNIT_PCM), FMOD_OK);
  // Six passes of the loop, its wrap in the middle of a window and of a block.
  const std::vector<float> reference = Played(whole, 6 * 35001 + 1000);
  FMOD::Channel* channel = nullptr;
  const std::vector<float> played = Played(streamed, 6 * 35001 + 1000, 0, 0, &channel);
  ExpectSame(played, reference, 1e-6f, "looping");
  EXPECT_LE(channel->impl()->stream->Seeks(), 6u * 8u) << "a few seeks at each wrap, none between";
  channel->stop();

  // Unlooped, the stream ends where its sound does.
  FMOD::Sound* once = Open(bytes, FMOD_CREATESTREAM);
  unsigned int length = 0;
  ASSERT_EQ(once->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
  FMOD::Channel* last = nullptr;
  const std::vector<float> tail = Played(once, 4000, length - 1500, 0, &last);
  bool playing = true;
  ASSERT_EQ(last->isPlaying(&playing), FMOD_OK);
  EXPECT_FALSE(playing);
  EXPECT_EQ(Peak(std::vector<float>(tail.begin() + 2 * 1600, tail.end())), 0.0f) << "silence after the end";
}

// The mixing thread ("no sound" output) decodes streams while this thread seeks, stops,
// plays again and releases.
TEST_F(FMODStreamTest, TheMixingThreadDecodesWhileTheCallerSeeksStopsAndReleases) {
  Start(FMOD_OUTPUTTYPE_NOSOUND);
  const std::vector<uint8_t> bytes = StreamFixtureBytes("long.ogg");
  for (int round = 0; round < 3; ++round) {
    FMOD::Sound* sound = Open(bytes, FMOD_CREATESTREAM | FMOD_LOOP_NORMAL);
    FMOD::Channel* channels[2] = {};
    for (FMOD::Channel*& channel : channels)
      ASSERT_EQ(m_System->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    for (int seek = 0; seek < 40; ++seek) {
      unsigned int before = 0;
      ASSERT_EQ(channels[seek % 2]->getPosition(&before, FMOD_TIMEUNIT_PCM), FMOD_OK);
      ASSERT_EQ(channels[seek % 2]->setPosition((before + 250000u * unsigned(seek + 1)) % 1000000u, FMOD_TIMEUNIT_PCM),
                FMOD_OK);
      // Until the mixer has moved the other channel on: it decoded meanwhile.
      unsigned int at = 0, moved = 0;
      ASSERT_EQ(channels[(seek + 1) % 2]->getPosition(&at, FMOD_TIMEUNIT_PCM), FMOD_OK);
      for (int spin = 0; spin < 200000 && (moved == at || moved == 0); ++spin) {
        std::this_thread::yield();
        channels[(seek + 1) % 2]->getPosition(&moved, FMOD_TIMEUNIT_PCM);
      }
    }
    channels[round % 2]->stop();
    sound->release();  // the other channel is still playing it
  }
}

}  // namespace
