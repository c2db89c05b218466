#include "Platform/FMOD/SoundBytes.h"

#include <cstring>

namespace FMOD {
namespace {

struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool Read32(uint32_t* v) {
    if (at > size || size - at < 4) return false;
    *v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    at += 4;
    return true;
  }
  bool Read64(uint64_t* v) {
    uint32_t lo = 0, hi = 0;
    if (!Read32(&lo) || !Read32(&hi)) return false;
    *v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }
};

int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

bool ValidFormat(uint32_t channels, uint32_t rate) { return channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 192000; }

FMOD_RESULT DecodePCM16(const uint8_t* p, size_t size, uint32_t channels, uint32_t frames, SoundData* out) {
  if (size / 2 / channels < frames) return FMOD_ERR_FILE_BAD;
  out->samples.resize(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < out->samples.size(); ++i) out->samples[i] = static_cast<float>(Read16(p + 2 * i)) / 32768.0f;
  return FMOD_OK;
}

FMOD_RESULT ReadContainer(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out) {
  Reader r{bytes, size, 4};
  uint32_t version = 0, count = 0;
  if (!r.Read32(&version) || !r.Read32(&count)) return FMOD_ERR_FILE_BAD;
  if (version != kContainerVersion) return FMOD_ERR_FORMAT;
  // Each entry takes 40 bytes: a count beyond what the bytes hold is refused before any allocation.
  if (count == 0 || count > (size - r.at) / 40) return FMOD_ERR_FILE_BAD;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t codec = 0, channels = 0, rate = 0, length = 0, loopStart = 0, loopEnd = 0;
    uint64_t offset = 0, payload = 0;
    if (!r.Read32(&codec) || !r.Read32(&channels) || !r.Read32(&rate) || !r.Read32(&length) || !r.Read32(&loopStart) ||
        !r.Read32(&loopEnd) || !r.Read64(&offset) || !r.Read64(&payload))
      return FMOD_ERR_FILE_BAD;
    if (!ValidFormat(channels, rate)) return FMOD_ERR_FILE_BAD;
    if (offset > size || payload > size - offset) return FMOD_ERR_FILE_BAD;
    if (loopEnd != 0 && (loopEnd >= length || loopStart > loopEnd)) return FMOD_ERR_FILE_BAD;
    if (codec != kCodecPCM16) return FMOD_ERR_FORMAT;  // the compressed codecs have no decoder yet
    auto data = std::make_shared<SoundData>();
    data->channels = static_cast<int32_t>(channels);
    data->rate = static_cast<int32_t>(rate);
    data->frames = length;
    data->loopStart = loopStart;
    data->loopEnd = loopEnd != 0 ? loopEnd : (length ? length - 1 : 0);
    if (FMOD_RESULT res = DecodePCM16(bytes + offset, payload, channels, length, data.get())) return res;
    out->push_back(std::move(data));
  }
  return FMOD_OK;
}

FMOD_RESULT ReadWav(const uint8_t* bytes, size_t size, SoundData* out) {
  if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return FMOD_ERR_FORMAT;
  size_t at = 12;
  uint32_t channels = 0, rate = 0, bits = 0, format = 0;
  bool haveFormat = false;
  while (size - at >= 8) {
    Reader r{bytes, size, at + 4};
    uint32_t chunk = 0;
    r.Read32(&chunk);
    const uint8_t* body = bytes + at + 8;
    const size_t avail = size - at - 8;
    if (chunk > avail) return FMOD_ERR_FILE_BAD;
    if (std::memcmp(bytes + at, "fmt ", 4) == 0) {
      if (chunk < 16) return FMOD_ERR_FILE_BAD;
      format = static_cast<uint32_t>(body[0] | body[1] << 8);
      channels = static_cast<uint32_t>(body[2] | body[3] << 8);
      Reader fr{body, chunk, 4};
      fr.Read32(&rate);
      bits = static_cast<uint32_t>(body[14] | body[15] << 8);
      if (format != 1 || bits != 16) return FMOD_ERR_FORMAT;
      if (!ValidFormat(channels, rate)) return FMOD_ERR_FILE_BAD;
      haveFormat = true;
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      if (!haveFormat) return FMOD_ERR_FILE_BAD;
      out->channels = static_cast<int32_t>(channels);
      out->rate = static_cast<int32_t>(rate);
      out->frames = static_cast<uint32_t>(chunk / 2 / channels);
      out->loopStart = 0;
      out->loopEnd = out->frames ? out->frames - 1 : 0;
      return DecodePCM16(body, chunk, channels, out->frames, out);
    }
    at += 8 + chunk + (chunk & 1);
    if (at > size) return FMOD_ERR_FILE_BAD;
  }
  return FMOD_ERR_FILE_BAD;
}

}  // namespace

FMOD_RESULT ReadSoundBytes(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                           bool* isContainer) {
  *isContainer = false;
  if (!bytes || size < 4) return FMOD_ERR_FILE_BAD;
  if (std::memcmp(bytes, "VSND", 4) == 0) {
    *isContainer = true;
    return ReadContainer(bytes, size, out);
  }
  if (std::memcmp(bytes, "RIFF", 4) == 0) {
    auto data = std::make_shared<SoundData>();
    if (FMOD_RESULT res = ReadWav(bytes, size, data.get())) return res;
    out->push_back(std::move(data));
    return FMOD_OK;
  }
  // Ogg, MPEG and tracker data: no decoder in this layer.
  return FMOD_ERR_FORMAT;
}

std::vector<uint8_t> WriteSoundContainer(const std::vector<ContainerEntry>& entries) {
  std::vector<uint8_t> bytes;
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (char c : {'V', 'S', 'N', 'D'}) bytes.push_back(static_cast<uint8_t>(c));
  put32(kContainerVersion);
  put32(static_cast<uint32_t>(entries.size()));
  uint64_t offset = 12 + 40 * static_cast<uint64_t>(entries.size());
  for (const ContainerEntry& e : entries) {
    const uint64_t size = e.pcm.size() * 2;
    const auto frames = static_cast<uint32_t>(e.channels ? e.pcm.size() / e.channels : 0);
    for (uint32_t v : {static_cast<uint32_t>(kCodecPCM16), e.channels, e.rate, frames, e.loopStart, e.loopEnd}) put32(v);
    put32(static_cast<uint32_t>(offset));
    put32(static_cast<uint32_t>(offset >> 32));
    put32(static_cast<uint32_t>(size));
    put32(static_cast<uint32_t>(size >> 32));
    offset += size;
  }
  for (const ContainerEntry& e : entries) {
    for (int16_t v : e.pcm) {
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
      bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
  }
  return bytes;
}

FMOD_RESULT ReadRawPCM(const uint8_t* bytes, size_t size, int32_t channels, int32_t rate, FMOD_SOUND_FORMAT format,
                       SoundData* out) {
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 192000) return FMOD_ERR_INVALID_PARAM;
  out->channels = channels;
  out->rate = rate;
  const auto ch = static_cast<uint32_t>(channels);
  if (format == FMOD_SOUND_FORMAT_PCM16) {
    out->frames = static_cast<uint32_t>(size / 2 / ch);
    if (FMOD_RESULT res = DecodePCM16(bytes, size, ch, out->frames, out)) return res;
  } else if (format == FMOD_SOUND_FORMAT_PCMFLOAT) {
    out->frames = static_cast<uint32_t>(size / 4 / ch);
    out->samples.resize(static_cast<size_t>(out->frames) * ch);
    if (!out->samples.empty()) std::memcpy(out->samples.data(), bytes, out->samples.size() * 4);
  } else {
    return FMOD_ERR_FORMAT;
  }
  out->loopStart = 0;
  out->loopEnd = out->frames ? out->frames - 1 : 0;
  return FMOD_OK;
}

}  // namespace FMOD
