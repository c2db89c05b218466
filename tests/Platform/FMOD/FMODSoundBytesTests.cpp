// Reading the container and WAV bytes: good bytes decode, every bad field is refused.
// (The codecs against sox: FMODCodecTests.)

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"

namespace {

// Appends the lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a container with a single subsound. The fields are not checked, so the tests can pass bad
// ones. The payload is always 16-bit samples, whatever codec the entry claims.
std::vector<uint8_t> Container(uint32_t codec, uint32_t channels, uint32_t rate, uint32_t frames,
                               uint32_t loopEnd = 0) {
  std::vector<uint8_t> b = {'V', 'S', 'N', 'D'};
  Put32(b, 1);
  Put32(b, 1);
  // The payload starts after the 12-byte header and one entry of ten 32-bit fields: 12 + 40 = 52.
  const uint32_t offset = 12 + 40;
  for (uint32_t v : {codec, channels, rate, frames, 0u, loopEnd, offset, 0u, frames * channels * 2, 0u}) Put32(b, v);
  for (uint32_t i = 0; i < frames * channels; ++i) {
    // Sample i has the value i, up to 255, which makes a decoded sample easy to tell by its index.
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(0);
  }
  return b;
}

TEST(FMODSoundBytes, ContainerAndWavDecode) {
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  auto bytes = Container(0, 2, 22050, 10);
  ASSERT_EQ(FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container), FMOD_OK);
  EXPECT_TRUE(container);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0]->channels, 2);
  EXPECT_EQ(parts[0]->rate, 22050);
  EXPECT_EQ(parts[0]->frames, 10u);
  // A loop end of 0 in the entry is read as the last frame, here 9 of 10.
  EXPECT_EQ(parts[0]->loopEnd, 9u);
  EXPECT_FLOAT_EQ(parts[0]->samples[3], 3 / 32768.0f);

  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put32(wav, 16);
  // Format 1 (PCM) and one channel, both as 16-bit values.
  for (uint8_t v : {1, 0, 1, 0}) wav.push_back(v);
  Put32(wav, 8000);
  // Bytes per second: 8000 frames of 2 bytes.
  Put32(wav, 16000);
  for (uint8_t v :
       {uint8_t{2}, uint8_t{0}, uint8_t{16}, uint8_t{0}, uint8_t{'d'}, uint8_t{'a'}, uint8_t{'t'}, uint8_t{'a'}})
    wav.push_back(v);
  Put32(wav, 4);
  // Low byte first, these are 0x4000 = 16384 and 0xC000 = -16384, so 0.5 and -0.5.
  for (uint8_t v : {0, 0x40, 0, 0xC0}) wav.push_back(v);
  parts.clear();
  ASSERT_EQ(FMOD::ReadSoundBytes(wav.data(), wav.size(), &parts, &container), FMOD_OK);
  // The flag is still true from the container read above, so this shows that the reader clears it
  // for a WAV.
  EXPECT_FALSE(container);
  ASSERT_EQ(parts[0]->frames, 2u);
  EXPECT_FLOAT_EQ(parts[0]->samples[0], 0.5f);
  EXPECT_FLOAT_EQ(parts[0]->samples[1], -0.5f);
}

TEST(FMODSoundBytes, BadFieldsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    FMOD_RESULT result;
  };
  auto truncated = Container(0, 1, 8000, 10);
  truncated.resize(truncated.size() - 1);
  auto badVersion = Container(0, 1, 8000, 10);
  // Byte 4 is the lowest byte of the version, which becomes 2.
  badVersion[4] = 2;
  auto hugeCount = Container(0, 1, 8000, 10);
  // Bytes 8 to 11 hold the subsound count, now 0x7F0000FF. At 40 bytes an entry, the table size no
  // longer fits in 32 bits, so the reader must refuse it without a wrapped product passing its
  // check.
  hugeCount[8] = 0xFF;
  hugeCount[11] = 0x7F;
  // Unknown versions, codecs and file types give a format error; known ones with impossible fields
  // or missing bytes give a bad file. A loop end of 10 is refused because the last of 10 frames is
  // 9.
  const Case cases[] = {
      {"truncated payload", truncated, FMOD_ERR_FILE_BAD},
      {"version", badVersion, FMOD_ERR_FORMAT},
      {"subsound count", hugeCount, FMOD_ERR_FILE_BAD},
      {"zero channels", Container(0, 0, 8000, 10), FMOD_ERR_FILE_BAD},
      {"rate", Container(0, 1, 5, 10), FMOD_ERR_FILE_BAD},
      {"loop end past the length", Container(0, 1, 8000, 10, 10), FMOD_ERR_FILE_BAD},
      {"Vorbis codec over PCM bytes", Container(1, 1, 8000, 10), FMOD_ERR_FILE_BAD},
      {"IMA ADPCM payload shorter than its length", Container(2, 1, 8000, 10000), FMOD_ERR_FILE_BAD},
      {"unknown codec", Container(3, 1, 8000, 10), FMOD_ERR_FORMAT},
      {"Ogg bytes without a Vorbis stream", {'O', 'g', 'g', 'S', 0, 0}, FMOD_ERR_FORMAT},
      {"MPEG bytes", {'I', 'D', '3', 3, 0, 0}, FMOD_ERR_FORMAT},
      {"too short", {'V', 'S'}, FMOD_ERR_FILE_BAD},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<FMOD::SoundData>> parts;
    bool container = false;
    EXPECT_EQ(FMOD::ReadSoundBytes(c.bytes.data(), c.bytes.size(), &parts, &container), c.result) << c.what;
  }
}

}  // namespace

namespace {

TEST(FMODSoundBytes, TheWriterRoundTripsSeveralSubsounds) {
  std::vector<FMOD::ContainerEntry> entries(2);
  entries[0].channels = 1;
  entries[0].rate = 22050;
  // Includes both ends of the 16-bit range; -32768 must come back as exactly -1.0.
  entries[0].pcm = {0, 16384, -16384, 32767, -32768};
  entries[1].channels = 2;
  entries[1].rate = 48000;
  entries[1].loopStart = 1;
  entries[1].loopEnd = 2;
  // Six samples in two channels make three frames, so the loop end of 2 is the last frame.
  entries[1].pcm = {1, 2, 3, 4, 5, 6};
  const auto bytes = FMOD::WriteSoundContainer(entries);
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  ASSERT_EQ(FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container), FMOD_OK);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->frames, 5u);
  EXPECT_EQ(parts[0]->rate, 22050);
  EXPECT_FLOAT_EQ(parts[0]->samples[4], -1.0f);
  EXPECT_EQ(parts[1]->frames, 3u);
  EXPECT_EQ(parts[1]->loopStart, 1u);
  EXPECT_EQ(parts[1]->loopEnd, 2u);
  // The last sample of the second part shows that its payload is read from its own place, not from
  // the first part's.
  EXPECT_FLOAT_EQ(parts[1]->samples[5], 6 / 32768.0f);
}

}  // namespace
