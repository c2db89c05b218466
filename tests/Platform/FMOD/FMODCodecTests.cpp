// The compressed codecs: Ogg Vorbis (alone and inside the container) and IMA ADPCM (WAV and
// container) decode within 1e-4 of sox's decoding of the same files; our IMA ADPCM encoder
// round-trips; a container whose table disagrees with its Vorbis stream is refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"

namespace {

std::vector<uint8_t> Fixture(const char* name) {
  std::vector<uint8_t> bytes;
  const std::string path = std::string(VELTO_SOUND_FIXTURES) + "/" + name;
  FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (!file) return bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

std::vector<float> Floats(const char* name) {
  const std::vector<uint8_t> bytes = Fixture(name);
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::shared_ptr<FMOD::SoundData> Decode(const std::vector<uint8_t>& bytes, FMOD_RESULT expected = FMOD_OK) {
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  EXPECT_EQ(FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container), expected);
  return parts.empty() ? nullptr : parts.back();
}

void ExpectNear(const FMOD::SoundData& data, const std::vector<float>& reference, size_t frames) {
  ASSERT_GE(reference.size(), frames * static_cast<size_t>(data.channels));
  ASSERT_GE(data.samples.size(), frames * static_cast<size_t>(data.channels));
  for (size_t i = 0; i < frames * static_cast<size_t>(data.channels); ++i)
    ASSERT_NEAR(data.samples[i], reference[i], 1e-4) << i;
}

TEST(FMODCodecs, AVorbisFileDecodesWithinATenThousandthOfSox) {
  const std::vector<uint8_t> ogg = Fixture("tone.ogg");
  const std::vector<float> reference = Floats("tone.f32");
  auto data = Decode(ogg);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->channels, 2);
  EXPECT_EQ(data->rate, 48000);
  EXPECT_EQ(data->frames, 24000u);
  EXPECT_EQ(reference.size(), 48000u);
  ExpectNear(*data, reference, data->frames);

  // The same stream inside the container, with loop points.
  FMOD::ContainerEntry entry;
  entry.codec = FMOD::kCodecVorbis;
  entry.channels = 2;
  entry.rate = 48000;
  entry.frames = 24000;
  entry.loopStart = 100;
  entry.loopEnd = 23999;
  entry.encoded = ogg;
  auto packed = Decode(FMOD::WriteSoundContainer({entry}));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->loopStart, 100u);
  ExpectNear(*packed, reference, packed->frames);

  // A table that disagrees with the stream is refused.
  for (auto change :
       {+[](FMOD::ContainerEntry& e) { e.channels = 1; }, +[](FMOD::ContainerEntry& e) { e.rate = 44100; },
        +[](FMOD::ContainerEntry& e) {
          e.frames = 24001;
          e.loopEnd = 0;
          e.loopStart = 0;
        }}) {
    FMOD::ContainerEntry wrong = entry;
    change(wrong);
    Decode(FMOD::WriteSoundContainer({wrong}), FMOD_ERR_FILE_BAD);
  }
  std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 3));
  FMOD::ContainerEntry truncated = entry;
  truncated.encoded = cut;
  Decode(FMOD::WriteSoundContainer({truncated}), FMOD_ERR_FILE_BAD);
}

TEST(FMODCodecs, AnIMAADPCMWavDecodesWithinATenThousandthOfSox) {
  auto data = Decode(Fixture("adpcm.wav"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->channels, 2);
  EXPECT_EQ(data->frames, 9600u) << "the fact chunk's length";
  ExpectNear(*data, Floats("adpcm.f32"), data->frames);

  std::vector<uint8_t> bad = Fixture("adpcm.wav");
  ASSERT_GT(bad.size(), 64u);
  bad[32] = 0x01;  // block align 257: not whole groups per channel
  Decode(bad, FMOD_ERR_FILE_BAD);
}

TEST(FMODCodecs, OurIMAADPCMEncoderRoundTripsThroughTheContainer) {
  for (uint32_t channels : {1u, 2u}) {
    const uint32_t frames = 3 * FMOD::IMAFramesPerBlock(FMOD::kIMABlockBytesPerChannel) + 77;  // a short last block
    FMOD::ContainerEntry entry;
    entry.codec = FMOD::kCodecIMAADPCM;
    entry.channels = channels;
    for (uint32_t i = 0; i < frames; ++i)
      for (uint32_t c = 0; c < channels; ++c)
        entry.pcm.push_back(
            static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * (300.0 + 200 * c) * i / 48000.0))));
    const auto bytes = FMOD::WriteSoundContainer({entry});
    EXPECT_LT(bytes.size(), 52 + entry.pcm.size()) << "about 4 bits a sample";
    auto data = Decode(bytes);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->frames, frames);
    // The step size adapts from its smallest over the first samples; after that the error stays small.
    double worst = 0;
    for (size_t i = 32 * channels; i < entry.pcm.size(); ++i)
      worst = std::max(worst, std::fabs(data->samples[i] - entry.pcm[i] / 32768.0));
    EXPECT_LT(worst, 0.01) << channels;

    std::vector<uint8_t> badIndex = bytes;
    badIndex[52 + 2] = 89;  // the first block's step index
    Decode(badIndex, FMOD_ERR_FILE_BAD);
  }
}

}  // namespace
