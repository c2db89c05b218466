// velto_pack_sounds <out.vsnd> <in.wav>...: one subsound per 16-bit PCM WAV, in order.

#include <cmath>
#include <cstdio>
#include <vector>

#include "Platform/FMOD/SoundBytes.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <out.vsnd> <in.wav>...\n", argv[0]);
    return 2;
  }
  std::vector<FMOD::ContainerEntry> entries;
  for (int i = 2; i < argc; ++i) {
    FILE* file = std::fopen(argv[i], "rb");
    if (!file) {
      std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[i]);
      return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    std::vector<std::shared_ptr<FMOD::SoundData>> parts;
    bool container = false;
    if (FMOD::ReadSoundBytes(bytes.data(), bytes.size(), &parts, &container) != FMOD_OK || container) {
      std::fprintf(stderr, "%s: %s is not a 16-bit PCM WAV file\n", argv[0], argv[i]);
      return 1;
    }
    const FMOD::SoundData& data = *parts.front();
    FMOD::ContainerEntry entry;
    entry.channels = static_cast<uint32_t>(data.channels);
    entry.rate = static_cast<uint32_t>(data.rate);
    entry.pcm.reserve(data.samples.size());
    for (float v : data.samples) entry.pcm.push_back(static_cast<int16_t>(std::lround(v * 32768.0f)));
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
