// velto_pack_sounds <out.vsnd> [--adpcm] <in.wav|in.ogg>...: one subsound per input, in order.
// A 16-bit PCM WAV is stored as PCM16 (or as IMA ADPCM after --adpcm, which applies to the
// inputs that follow it); an Ogg Vorbis file is stored as it is, its format and length taken
// from decoding it.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <out.vsnd> [--adpcm] <in.wav|in.ogg>...\n", argv[0]);
    return 2;
  }
  std::vector<FMOD::ContainerEntry> entries;
  bool adpcm = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--adpcm") == 0) {
      adpcm = true;
      continue;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWhole(argv[i], &bytes)) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    std::vector<std::shared_ptr<FMOD::SoundData>> parts;
    bool container = false;
    if (FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container) != FMOD_OK || container) {
      std::fprintf(stderr, "%s: %s is neither a 16-bit PCM WAV nor an Ogg Vorbis file\n", argv[0], argv[i]);
      return 1;
    }
    const FMOD::SoundData& data = *parts.front();
    FMOD::ContainerEntry entry;
    entry.channels = static_cast<uint32_t>(data.channels);
    entry.rate = static_cast<uint32_t>(data.rate);
    if (ogg) {
      entry.codec = FMOD::kCodecVorbis;
      entry.encoded = std::move(bytes);
      entry.frames = data.frames;
    } else {
      entry.codec = adpcm ? FMOD::kCodecIMAADPCM : FMOD::kCodecPCM16;
      entry.pcm.reserve(data.samples.size());
      for (float v : data.samples)
        entry.pcm.push_back(static_cast<int16_t>(std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, v * 32768.0f)))));
    }
    entries.push_back(std::move(entry));
  }
  const std::vector<uint8_t> out = FMOD::WriteSoundContainer(entries);
  FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    if (file) std::fclose(file);
    return 1;
  }
  return std::fclose(file) == 0 ? 0 : 1;
}
