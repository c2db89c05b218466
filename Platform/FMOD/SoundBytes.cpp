// Sections: readers; containers, WAV and the entry; writing and ADPCM; Vorbis and raw PCM; the
// stream window.

#include "Platform/FMOD/SoundBytes.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace FMOD {

// --- readers -------------------------------------------------------------------------------------

namespace {

// Indexed by IMAState::index, which has to stay within 0 to 88. Decode clamps it after each nibble
// and DecodeIMAADPCM checks the value it reads from a block header.
constexpr int16_t kIMASteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a nibble, the size without its sign: small differences shrink
// the step slowly, large ones grow it quickly.
constexpr int8_t kIMAIndexSteps[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Running state of one channel. Encoder and decoder must go through the same sequence of states,
// otherwise the error builds up until the next block header resets it.
struct IMAState {
  int32_t predictor = 0;
  int32_t index = 0;
  // Rebuilds the difference from the step in eighths: bit 4 adds a whole step, bit 2 a half, bit 1
  // a quarter, and an eighth is always added as rounding. With predictor 0, index 0 and nibble 6,
  // the step is 7, the difference 0 + 7 + 3 = 10, so the predictor becomes 10 and the index 6.
  int16_t Decode(uint8_t nibble) {
    const int32_t step = kIMASteps[index];
    int32_t diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    predictor += (nibble & 8) ? -diff : diff;
    // Quantised differences can overshoot, so the sum is held to the 16-bit range before the cast
    // below.
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kIMAIndexSteps[nibble & 7], 0, 88);
    return static_cast<int16_t>(predictor);
  }
  // Finds the nibble by successive comparison with the step, its half and its quarter. For sample
  // 10 at predictor 0 and index 0: 10 >= 7 sets bit 4 and leaves 3, 3 >= 3 sets bit 2 and leaves
  // 0, and 0 >= 1 fails, which gives nibble 6.
  uint8_t Encode(int16_t sample) {
    int32_t diff = sample - predictor;
    uint8_t nibble = 0;
    if (diff < 0) {
      nibble = 8;
      diff = -diff;
    }
    int32_t step = kIMASteps[index];
    if (diff >= step) {
      nibble |= 4;
      diff -= step;
    }
    step >>= 1;
    if (diff >= step) {
      nibble |= 2;
      diff -= step;
    }
    step >>= 1;
    if (diff >= step) nibble |= 1;
    // Moves the state by what a decoder will reconstruct, not by the true sample, so the
    // quantisation error is carried into the next difference instead of adding up.
    Decode(nibble);
    return nibble;
  }
};

// Ogg bytes read from memory by libvorbisfile.
struct MemoryStream {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
};
// Follows the fread contract: it returns whole items, not bytes, and 0 at the end. The subtraction
// relies on `at` never passing `size`, which StreamSeek also keeps.
size_t StreamRead(void* out, size_t size, size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const size_t n = std::min(count, (stream->size - stream->at) / size);
  std::memcpy(out, stream->bytes + stream->at, n * size);
  stream->at += n * size;
  return n;
}
int StreamSeek(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  const ogg_int64_t base = whence == SEEK_SET   ? 0
                           : whence == SEEK_CUR ? static_cast<ogg_int64_t>(stream->at)
                                                : static_cast<ogg_int64_t>(stream->size);
  const ogg_int64_t target = base + offset;
  // A target equal to the size is accepted, because libvorbisfile seeks to the end to learn the
  // length of the stream.
  if (target < 0 || target > static_cast<ogg_int64_t>(stream->size)) return -1;
  stream->at = static_cast<size_t>(target);
  return 0;
}
long StreamTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->at); }

// Bounds-checked little-endian cursor. Values are put together byte by byte, so neither the host's
// byte order nor the alignment of the data matters.
struct Reader {
  const uint8_t* bytes;
  size_t size;
  size_t at = 0;
  bool Read32(uint32_t* v) {
    // The first test keeps `size - at` from wrapping when the cursor starts beyond the end. A
    // failed read leaves both the cursor and the output unchanged.
    if (at > size || size - at < 4) return false;
    *v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    at += 4;
    return true;
  }
  // The low half comes first, matching the order in which WriteSoundContainer stores offsets and
  // sizes. If only the high half is missing, the cursor has already moved by 4.
  bool Read64(uint64_t* v) {
    uint32_t lo = 0, hi = 0;
    if (!Read32(&lo) || !Read32(&hi)) return false;
    *v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }
};

// Goes through uint16_t so that the top bit becomes the sign: bytes FF FF give -1, and 00 80 give
// -32768.
int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

// Besides limiting the range, this guarantees a non-zero channel count, which later divisions by
// `channels` depend on.
bool ValidFormat(uint32_t channels, uint32_t rate) {
  return channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 192000;
}

// Fills only the samples; the caller sets channels, rate, frames and loop. `channels` must not be
// zero. Surplus bytes are ignored: 10 bytes of stereo hold 10 / 2 / 2 = 2 frames. Output lies from
// -1.0 to just below 1.0.
FMOD_RESULT DecodePCM16(const uint8_t* p, size_t size, uint32_t channels, uint32_t frames, SoundData* out) {
  if (size / 2 / channels < frames) return FMOD_ERR_FILE_BAD;
  out->samples.resize(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < out->samples.size(); ++i) out->samples[i] = static_cast<float>(Read16(p + 2 * i)) / 32768.0f;
  return FMOD_OK;
}

// Declared early because the container and entry readers call it, while its body stands with the
// stream window code below.
FMOD_RESULT ProbeVorbis(const uint8_t* bytes, size_t size, SoundData* out);

// A streamed sound's data: the stream's place in the shared bytes, no samples.
void KeepEncoded(SoundData* data, const std::shared_ptr<const std::vector<uint8_t>>& streamed, const uint8_t* bytes,
                 size_t size) {
  // Sharing ownership keeps the encoded bytes alive as long as the sound. `bytes` must point into
  // this same vector, since the offset is a pointer difference.
  data->encoded = streamed;
  data->encodedOffset = static_cast<size_t>(bytes - streamed->data());
  data->encodedSize = size;
}

// --- containers, WAV and the entry ---------------------------------------------------------------

FMOD_RESULT ReadContainer(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                          const std::shared_ptr<const std::vector<uint8_t>>& streamed) {
  // Starts at 4, past the tag that ReadSoundBytes has already compared. When a later entry fails,
  // the entries read before it are still in `out`, so the result code has to be checked first.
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
    // Compared by subtraction because `offset + payload` could wrap in 64 bits and pass a plain
    // sum test.
    if (offset > size || payload > size - offset) return FMOD_ERR_FILE_BAD;
    // A loopEnd of 0 means that none was given. Otherwise it is inclusive, so with length 1000 the
    // largest accepted value is 999.
    if (loopEnd != 0 && (loopEnd >= length || loopStart > loopEnd)) return FMOD_ERR_FILE_BAD;
    // The last branch below treats every remaining codec as Vorbis, so unknown numbers have to
    // stop here.
    if (codec > kCodecIMAADPCM) return FMOD_ERR_FORMAT;
    // The product is taken in 64 bits so it can't wrap, and it is tested before a decoder sizes
    // its buffer from it.
    if (static_cast<uint64_t>(length) * channels > kMaxDecodedSamples) return FMOD_ERR_FILE_BAD;
    auto data = std::make_shared<SoundData>();
    FMOD_RESULT res = FMOD_OK;
    if (codec == kCodecPCM16) {
      res = DecodePCM16(bytes + offset, payload, channels, length, data.get());
    } else if (codec == kCodecIMAADPCM) {
      res = DecodeIMAADPCM(bytes + offset, payload, channels, kIMABlockBytesPerChannel * channels, length, data.get());
    } else {
      // With shared bytes the stream is only probed for format and length, and StreamWindow
      // decodes it later. Without them it is decoded in full here.
      res = streamed ? ProbeVorbis(bytes + offset, payload, data.get())
                     : DecodeVorbis(bytes + offset, payload, data.get());
      if (res == FMOD_OK && streamed) KeepEncoded(data.get(), streamed, bytes + offset, payload);
      // The stream must be what the table says, and hold the whole length.
      if (res == FMOD_OK && (data->channels != static_cast<int32_t>(channels) ||
                             data->rate != static_cast<int32_t>(rate) || data->frames < length))
        res = FMOD_ERR_FILE_BAD;
      if (res == FMOD_ERR_FORMAT) res = FMOD_ERR_FILE_BAD;  // the table named Vorbis: other bytes are bad ones
      // Vorbis data may hold more frames than the table states; the surplus is cut so that the
      // samples match `frames`.
      if (res == FMOD_OK && !streamed) data->samples.resize(static_cast<size_t>(length) * channels);
    }
    if (res != FMOD_OK) return res;
    // Set for every codec: the PCM16 and ADPCM decoders fill only samples, and for Vorbis the
    // table's length replaces the one found in the stream.
    data->channels = static_cast<int32_t>(channels);
    data->rate = static_cast<int32_t>(rate);
    data->frames = length;
    data->loopStart = loopStart;
    data->loopEnd = loopEnd != 0 ? loopEnd : (length ? length - 1 : 0);
    out->push_back(std::move(data));
  }
  return FMOD_OK;
}

// Walks the chunks in file order and returns as soon as it meets "data", so "fmt " has to come
// before it and a "fact" chunk counts only if it does too. The caller has already matched "RIFF";
// the size field after it is not used.
FMOD_RESULT ReadWav(const uint8_t* bytes, size_t size, SoundData* out) {
  if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return FMOD_ERR_FORMAT;
  size_t at = 12;
  uint32_t channels = 0, rate = 0, bits = 0, format = 0, blockAlign = 0, blockFrames = 0, factFrames = 0;
  bool haveFormat = false, haveFact = false;
  // `at` never exceeds `size` here, so the subtraction can't wrap, and the 8 bytes tested cover
  // the chunk's tag and length, so the read below can't fail.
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
      blockAlign = static_cast<uint32_t>(body[12] | body[13] << 8);
      bits = static_cast<uint32_t>(body[14] | body[15] << 8);
      // An unsupported encoding is reported as a format error, whereas damaged fields of a
      // supported one are reported as a bad file.
      if (!((format == 1 && bits == 16) || (format == 0x11 && bits == 4))) return FMOD_ERR_FORMAT;
      if (!ValidFormat(channels, rate)) return FMOD_ERR_FILE_BAD;
      if (format == 0x11) {
        // Blocks of whole 4-byte groups per channel after the channel headers.
        if (blockAlign < 8 * channels || blockAlign % (4 * channels) != 0) return FMOD_ERR_FILE_BAD;
        blockFrames = IMAFramesPerBlock(blockAlign / channels);
        // Bytes 18 and 19 of the longer header state the frames per block. A value that disagrees
        // with the block size would make the length computed below wrong.
        if (chunk >= 20 && static_cast<uint32_t>(body[18] | body[19] << 8) != blockFrames) return FMOD_ERR_FILE_BAD;
      }
      haveFormat = true;
    } else if (std::memcmp(bytes + at, "fact", 4) == 0 && chunk >= 4) {
      Reader fr{body, chunk, 0};
      fr.Read32(&factFrames);
      haveFact = true;
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      if (!haveFormat) return FMOD_ERR_FILE_BAD;
      out->channels = static_cast<int32_t>(channels);
      out->rate = static_cast<int32_t>(rate);
      if (format == 0x11) {
        const uint64_t full = chunk / blockAlign;
        const uint32_t rest = chunk % blockAlign;
        uint64_t frames = full * blockFrames;
        // The last block may be short, but it needs at least the 4-byte header of each channel to
        // hold a frame.
        if (rest >= 4 * channels) frames += IMAFramesPerBlock(rest / channels);
        // The fact chunk's length drops the padding of the last block.
        if (haveFact && factFrames <= frames) frames = factFrames;
        // Tested while still 64 bits wide, before the count is narrowed and the decoder allocates
        // for it.
        if (frames * channels > kMaxDecodedSamples) return FMOD_ERR_FILE_BAD;
        out->frames = static_cast<uint32_t>(frames);
      } else {
        out->frames = static_cast<uint32_t>(chunk / 2 / channels);
      }
      out->loopStart = 0;
      out->loopEnd = out->frames ? out->frames - 1 : 0;
      if (format == 0x11) return DecodeIMAADPCM(body, chunk, channels, blockAlign, out->frames, out);
      return DecodePCM16(body, chunk, channels, out->frames, out);
    }
    // Chunks are padded to an even length: a 17-byte chunk at 12 puts the next one at 12 + 8 + 17
    // + 1 = 38. The pad byte can lead one past the end, which the next test catches.
    at += 8 + chunk + (chunk & 1);
    if (at > size) return FMOD_ERR_FILE_BAD;
  }
  // The chunks ran out without a "data" chunk.
  return FMOD_ERR_FILE_BAD;
}

}  // namespace

// Chooses the reader by the first four bytes and appends to `out`. A non-null `streamed` must be
// the vector that `bytes` points into; it makes Vorbis data stay encoded, while PCM and ADPCM are
// decoded either way. `isContainer` is set before parsing, so it is true for a damaged container
// as well.
FMOD_RESULT ReadSoundBytes(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                           bool* isContainer, const std::shared_ptr<const std::vector<uint8_t>>& streamed) {
  *isContainer = false;
  if (!bytes || size < 4) return FMOD_ERR_FILE_BAD;
  if (std::memcmp(bytes, "VSND", 4) == 0) {
    *isContainer = true;
    return ReadContainer(bytes, size, out, streamed);
  }
  if (std::memcmp(bytes, "RIFF", 4) == 0) {
    auto data = std::make_shared<SoundData>();
    if (FMOD_RESULT res = ReadWav(bytes, size, data.get())) return res;
    out->push_back(std::move(data));
    return FMOD_OK;
  }
  if (std::memcmp(bytes, "OggS", 4) == 0) {
    auto data = std::make_shared<SoundData>();
    if (streamed) {
      if (FMOD_RESULT res = ProbeVorbis(bytes, size, data.get())) return res;
      KeepEncoded(data.get(), streamed, bytes, size);
    } else if (FMOD_RESULT res = DecodeVorbis(bytes, size, data.get())) {
      return res;
    }
    out->push_back(std::move(data));
    return FMOD_OK;
  }
  // MPEG and tracker data: no decoder in this layer.
  return FMOD_ERR_FORMAT;
}

// --- writing and ADPCM ---------------------------------------------------------------------------

std::vector<uint8_t> WriteSoundContainer(const std::vector<ContainerEntry>& entries) {
  std::vector<uint8_t> bytes;
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (char c : {'V', 'S', 'N', 'D'}) bytes.push_back(static_cast<uint8_t>(c));
  put32(kContainerVersion);
  put32(static_cast<uint32_t>(entries.size()));
  // Payloads are built before the table, because each table row needs the size of its own payload
  // and of those before it.
  std::vector<std::vector<uint8_t>> payloads;
  for (const ContainerEntry& e : entries) {
    std::vector<uint8_t> payload;
    if (e.codec == kCodecVorbis) {
      payload = e.encoded;
    } else if (e.codec == kCodecIMAADPCM) {
      payload = EncodeIMAADPCM(e.pcm, e.channels, kIMABlockBytesPerChannel);
    } else {
      for (int16_t v : e.pcm) {
        payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
        payload.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
      }
    }
    payloads.push_back(std::move(payload));
  }
  // Offsets count from the start of the file. With two entries the first payload lies at 12 + 80 =
  // 92, and if it takes 100 bytes the second lies at 192.
  uint64_t offset = 12 + 40 * static_cast<uint64_t>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ContainerEntry& e = entries[i];
    const uint64_t size = payloads[i].size();
    // Vorbis bytes are copied without being opened, so their frame count has to come from the
    // caller; for the other codecs it is counted from the samples.
    const auto frames =
        e.codec == kCodecVorbis ? e.frames : static_cast<uint32_t>(e.channels ? e.pcm.size() / e.channels : 0);
    for (uint32_t v : {e.codec, e.channels, e.rate, frames, e.loopStart, e.loopEnd}) put32(v);
    put32(static_cast<uint32_t>(offset));
    put32(static_cast<uint32_t>(offset >> 32));
    put32(static_cast<uint32_t>(size));
    put32(static_cast<uint32_t>(size >> 32));
    offset += size;
  }
  for (const auto& payload : payloads) bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// Each block starts with a 4-byte header per channel (first sample, step index, zero), followed by
// 4-byte groups of 8 samples that alternate between channels. Below 8 bytes per channel there is
// no room for a header and one group, and the result is empty.
std::vector<uint8_t> EncodeIMAADPCM(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t bytesPerChannel) {
  std::vector<uint8_t> out;
  if (channels == 0 || bytesPerChannel < 8) return out;
  const size_t frames = pcm.size() / channels;
  const uint32_t perBlock = IMAFramesPerBlock(bytesPerChannel);
  std::vector<IMAState> states(channels);
  // Past the end it repeats the last frame, so padding in the final group stays close to the
  // signal and needs no large jump.
  auto sample = [&](size_t frame, uint32_t c) -> int16_t {
    return frame < frames ? pcm[frame * channels + c] : (frames ? pcm[(frames - 1) * channels + c] : 0);
  };
  for (size_t first = 0; first < frames; first += perBlock) {
    const size_t left = std::min<size_t>(perBlock, frames - first);
    // A short last block keeps whole groups of 8 samples.
    const size_t groups = (left - 1 + 7) / 8;
    for (uint32_t c = 0; c < channels; ++c) {
      const int16_t head = sample(first, c);
      // The predictor restarts from the exact sample in each block, while the step index carries
      // over from the previous block, so the step is already adapted to the signal.
      states[c].predictor = head;
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(head) & 0xFF));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(head) >> 8));
      out.push_back(static_cast<uint8_t>(states[c].index));
      out.push_back(0);
    }
    for (size_t g = 0; g < groups; ++g) {
      for (uint32_t c = 0; c < channels; ++c) {
        for (int b = 0; b < 4; ++b) {
          const size_t at = first + 1 + g * 8 + static_cast<size_t>(b) * 2;
          const uint8_t lo = states[c].Encode(sample(at, c));
          const uint8_t hi = states[c].Encode(sample(at + 1, c));
          // The earlier sample goes into the low nibble, the order in which DecodeIMAADPCM takes
          // them out.
          out.push_back(static_cast<uint8_t>(lo | hi << 4));
        }
      }
    }
  }
  return out;
}

// Decodes exactly `frames` frames and fills only the samples. The first frame of a block comes
// from its headers and each group adds 8: a mono block of 36 bytes has (36 - 4) / 4 = 8 groups, so
// 65 frames.
FMOD_RESULT DecodeIMAADPCM(const uint8_t* bytes, size_t size, uint32_t channels, uint32_t blockAlign, uint32_t frames,
                           SoundData* out) {
  if (channels == 0 || blockAlign < 8 * channels || blockAlign % (4 * channels) != 0) return FMOD_ERR_FILE_BAD;
  if (static_cast<uint64_t>(frames) * channels > kMaxDecodedSamples) return FMOD_ERR_FILE_BAD;
  out->samples.assign(static_cast<size_t>(frames) * channels, 0.0f);
  std::vector<IMAState> states(channels);
  size_t done = 0;
  for (size_t at = 0; done < frames && at < size; at += blockAlign) {
    // Only the last block can be shorter than `blockAlign`; it still has to consist of the headers
    // and whole groups for all channels.
    const size_t block = std::min<size_t>(blockAlign, size - at);
    if (block < 4 * channels || block % (4 * channels) != 0) return FMOD_ERR_FILE_BAD;
    const uint8_t* p = bytes + at;
    for (uint32_t c = 0; c < channels; ++c) {
      states[c].predictor = Read16(p + 4 * c);
      // The index comes straight from the data and selects from an 89-entry table, so a larger
      // value would read outside it.
      if (p[4 * c + 2] > 88) return FMOD_ERR_FILE_BAD;
      states[c].index = p[4 * c + 2];
      out->samples[done * channels + c] = static_cast<float>(states[c].predictor) / 32768.0f;
    }
    const size_t groups = (block - 4 * channels) / (4 * channels);
    const uint8_t* data = p + 4 * channels;
    const size_t first = done;
    for (size_t g = 0; g < groups; ++g) {
      for (uint32_t c = 0; c < channels; ++c) {
        // Groups alternate by channel: in stereo, group 1 of channel 1 starts (1 * 2 + 1) * 4 = 12
        // bytes after the headers.
        const uint8_t* group = data + (g * channels + c) * 4;
        for (int n = 0; n < 8; ++n) {
          const uint8_t nibble = (n & 1) ? group[n / 2] >> 4 : group[n / 2] & 0x0F;
          const int16_t v = states[c].Decode(nibble);
          const size_t frame = first + 1 + g * 8 + static_cast<size_t>(n);
          // The final group may run past the wanted length; those padding samples are decoded but
          // not stored.
          if (frame < frames) out->samples[frame * channels + c] = static_cast<float>(v) / 32768.0f;
        }
      }
    }
    done = std::min<size_t>(frames, first + 1 + groups * 8);
  }
  // The bytes ended before the promised length was reached.
  return done < frames ? FMOD_ERR_FILE_BAD : FMOD_OK;
}

// --- Vorbis and raw PCM --------------------------------------------------------------------------

FMOD_RESULT DecodeVorbis(const uint8_t* bytes, size_t size, SoundData* out) {
  MemoryStream stream{bytes, size};
  // No close callback: the stream only refers to memory that the caller owns.
  const ov_callbacks callbacks = {&StreamRead, &StreamSeek, nullptr, &StreamTell};
  OggVorbis_File file;
  const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, callbacks);
  // After a failed open there is nothing to clear. Data that isn't Vorbis gets its own result,
  // which ReadContainer turns into a bad file.
  if (opened != 0) return opened == OV_ENOTVORBIS ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
  FMOD_RESULT res = FMOD_OK;
  const vorbis_info* info = ov_info(&file, -1);
  if (!info || !ValidFormat(static_cast<uint32_t>(info->channels), static_cast<uint32_t>(info->rate))) {
    ov_clear(&file);
    return FMOD_ERR_FILE_BAD;
  }
  // Copied because `info` belongs to `file` and is gone after ov_clear, while both values are
  // still needed then.
  const int channels = info->channels;
  const long rate = info->rate;
  out->samples.clear();
  for (int holes = 0;;) {
    float** pcm = nullptr;
    int section = 0;
    const long got = ov_read_float(&file, &pcm, 4096, &section);
    if (got == 0) break;
    // The count covers the whole stream: 63 gaps are skipped, and the 64th falls through to the
    // error below.
    if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: the decoder resyncs
    if (got < 0) {
      res = FMOD_ERR_FILE_BAD;
      break;
    }
    // A chained stream of another format is refused.
    const vorbis_info* now = ov_info(&file, section);
    if (!now || now->channels != channels || now->rate != rate) {
      res = FMOD_ERR_FILE_BAD;
      break;
    }
    if (out->samples.size() + static_cast<size_t>(got) * channels > kMaxDecodedSamples) {
      res = FMOD_ERR_FILE_BAD;
      break;
    }
    const size_t base = out->samples.size();
    out->samples.resize(base + static_cast<size_t>(got) * channels);
    // libvorbisfile returns one array per channel, valid only until the next call, so the samples
    // are interleaved into our own buffer at once.
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < channels; ++c) out->samples[base + static_cast<size_t>(i) * channels + c] = pcm[c][i];
  }
  ov_clear(&file);
  if (res != FMOD_OK) return res;
  out->channels = channels;
  out->rate = static_cast<int32_t>(rate);
  out->frames = static_cast<uint32_t>(out->samples.size() / static_cast<size_t>(channels));
  out->loopStart = 0;
  out->loopEnd = out->frames ? out->frames - 1 : 0;
  return FMOD_OK;
}

// The data has no header, so a bad channel count or rate is the caller's parameter error, not a
// bad file. The length comes from the size, and an incomplete last frame is dropped: 20 bytes of
// stereo floats give 20 / 4 / 2 = 2 frames.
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
    // Floats are copied bit for bit in the host's byte order. memcpy needs no alignment of
    // `bytes`, and the copy is skipped for zero frames, where the pointers may be null.
    if (!out->samples.empty()) std::memcpy(out->samples.data(), bytes, out->samples.size() * 4);
  } else {
    return FMOD_ERR_FORMAT;
  }
  out->loopStart = 0;
  out->loopEnd = out->frames ? out->frames - 1 : 0;
  return FMOD_OK;
}

// --- the stream window ---------------------------------------------------------------------------

namespace {

const ov_callbacks kMemoryCallbacks = {&StreamRead, &StreamSeek, nullptr, &StreamTell};

// Format and length of a Vorbis stream without decoding it: every link of a chained stream must
// share the first one's format.
FMOD_RESULT ProbeVorbis(const uint8_t* bytes, size_t size, SoundData* out) {
  MemoryStream stream{bytes, size};
  OggVorbis_File file;
  const int opened = ov_open_callbacks(&stream, &file, nullptr, 0, kMemoryCallbacks);
  if (opened != 0) return opened == OV_ENOTVORBIS ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
  FMOD_RESULT res = FMOD_OK;
  const vorbis_info* info = ov_info(&file, -1);
  // Negative when the stream can't be measured, which the test below refuses.
  const ogg_int64_t total = ov_pcm_total(&file, -1);
  if (!info || !ValidFormat(static_cast<uint32_t>(info->channels), static_cast<uint32_t>(info->rate)) || total < 0 ||
      static_cast<uint64_t>(total) * static_cast<uint64_t>(info->channels) > kMaxDecodedSamples)
    res = FMOD_ERR_FILE_BAD;
  // Starts at 1 because `info` already describes the first link. StreamWindow relies on this
  // check, as it does not compare formats while decoding.
  for (long link = 1; res == FMOD_OK && link < ov_streams(&file); ++link) {
    const vorbis_info* other = ov_info(&file, static_cast<int>(link));
    if (!other || other->channels != info->channels || other->rate != info->rate) res = FMOD_ERR_FILE_BAD;
  }
  if (res == FMOD_OK) {
    out->channels = info->channels;
    out->rate = static_cast<int32_t>(info->rate);
    out->frames = static_cast<uint32_t>(total);
    out->loopStart = 0;
    out->loopEnd = out->frames ? out->frames - 1 : 0;
    out->samples.clear();
  }
  // Has to come after the fields are copied, since `info` points into `file`.
  ov_clear(&file);
  return res;
}

}  // namespace

// `file` keeps a pointer to `stream`, so a Decoder must stay at one address once opened; it is
// created on the heap and never copied.
struct StreamWindow::Decoder {
  MemoryStream stream{nullptr, 0};
  OggVorbis_File file{};
  bool open = false;
  bool failed = false;
  ~Decoder() {
    // ov_clear is called only for a file that was opened successfully.
    if (open) ov_clear(&file);
  }
};

// Needs a sound that still has its encoded bytes. Holding `m_Data` keeps them alive for the
// decoder, which reads them in place. If the open fails, the window still works but returns
// silence.
StreamWindow::StreamWindow(std::shared_ptr<const SoundData> data) : m_Data(std::move(data)), m_Decoder(new Decoder) {
  const size_t channels = static_cast<size_t>(std::max(m_Data->channels, 1));
  m_Window.assign(static_cast<size_t>(kFrames) * channels, 0.0f);
  Decoder& d = *m_Decoder;
  d.stream = MemoryStream{m_Data->encoded->data() + m_Data->encodedOffset, m_Data->encodedSize};
  d.open = ov_open_callbacks(&d.stream, &d.file, nullptr, 0, kMemoryCallbacks) == 0;
  d.failed = !d.open;
  if (d.open) m_DecoderAt = 0;
}

// Defined here, after Decoder, because destroying one needs the complete type.
StreamWindow::~StreamWindow() = default;

// Number of consecutive frames held from `first` on, or 0 outside the window. With start 100 and
// 50 held, frame 120 gives 30 and frame 150 gives 0.
int64_t StreamWindow::HeldFrom(int64_t first) const {
  if (first < m_Start || first >= m_Start + m_Held) return 0;
  return m_Start + m_Held - first;
}

// Returns interleaved frames from `first` on, valid until the next call, which may move or
// overwrite them. The window never grows beyond kFrames, so `count`, plus the lead-in after a
// seek, has to fit in it.
const float* StreamWindow::Frames(int64_t first, uint32_t count) {
  const auto channels = static_cast<size_t>(std::max(m_Data->channels, 1));
  if (HeldFrom(first) >= count) return m_Window.data() + static_cast<size_t>(first - m_Start) * channels;
  int64_t fill = kFrames;
  // Extending is possible only if the decoder stands exactly where the held frames end; otherwise
  // the new frames would not join the old ones.
  if (HeldFrom(first) > 0 && m_DecoderAt == m_Start + m_Held) {
    // Playing on: the frames still wanted move to the front, the decoder goes on after them.
    const int64_t keep = m_Start + m_Held - first;
    // The ranges may overlap; std::copy runs front to back, which suits a move towards the
    // beginning.
    std::copy(m_Window.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(first - m_Start) * channels),
              m_Window.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(m_Held) * channels), m_Window.begin());
    m_Start = first;
    m_Held = keep;
  } else {
    // Elsewhere: the window starts a few frames early (a resampler's neighbours before the
    // frame), and a seek decodes only a short stretch, which playing on then extends; a loop's
    // wrap asks for both of its sides in turn.
    const int64_t start = std::max<int64_t>(0, first - kSeekBack);
    m_Start = start;
    m_Held = 0;
    // When the decoder already stands at the new start, as on a first read from frame 0, no seek
    // is needed and the whole window is filled.
    if (m_DecoderAt != start) {
      Decoder& d = *m_Decoder;
      ++m_Seeks;
      fill = std::min<int64_t>(kFrames, (first - start) + count + kSeekFill);
      const bool inside = start < static_cast<int64_t>(m_Data->frames);
      // A start beyond the sound, a failed decoder or a failed seek all give -1, which makes
      // Decode return at once and leaves the request to the silence below.
      m_DecoderAt = inside && d.open && !d.failed && ov_pcm_seek(&d.file, start) == 0 ? start : -1;
    }
  }
  Decode(fill);
  // Past the end (or after an error) the window reads silence.
  const int64_t wanted = std::min<int64_t>(kFrames, std::max<int64_t>(m_Held, (first - m_Start) + count));
  // If a request at start 990 for 100 frames from 1000 gets only 60 decoded, then wanted is 10 +
  // 100 = 110 and frames 60 to 109 of the window are zeroed.
  std::fill(m_Window.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(m_Held) * channels),
            m_Window.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(wanted) * channels), 0.0f);
  if (m_Held < wanted) {
    // The silence counts as held, so repeated reads there are served directly. The decoder no
    // longer stands at the window's end, so its position is dropped and it isn't extended from
    // there.
    m_Held = wanted;
    m_DecoderAt = -1;
  }
  return m_Window.data() + static_cast<size_t>(first - m_Start) * channels;
}

// Fills the window from the decoder up to `fill` frames.
void StreamWindow::Decode(int64_t fill) {
  Decoder& d = *m_Decoder;
  if (m_DecoderAt < 0 || !d.open || d.failed) return;
  const int channels = m_Data->channels;
  for (int holes = 0; m_Held < fill;) {
    float** pcm = nullptr;
    int section = 0;
    // A call may return fewer frames than asked for, hence the loop. Asking for no more than `fill
    // - m_Held` keeps the writes inside the window.
    const long got = ov_read_float(&d.file, &pcm, static_cast<int>(fill - m_Held), &section);
    if (got == 0) {
      m_DecoderAt = -1;  // the end: frames past it are silence
      return;
    }
    if (got == OV_HOLE && ++holes < 64) continue;
    if (got < 0) {
      // Lasting, unlike the end of the stream above: after an error no further seek is tried,
      // while after the end a seek back can resume decoding.
      d.failed = true;
      m_DecoderAt = -1;
      return;
    }
    float* at = m_Window.data() + static_cast<size_t>(m_Held) * static_cast<size_t>(channels);
    for (long i = 0; i < got; ++i)
      for (int c = 0; c < channels; ++c)
        at[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = pcm[c][i];
    // Both advance together, which keeps the decoder position equal to the end of the held frames,
    // the condition Frames tests before extending.
    m_Held += got;
    m_DecoderAt += got;
  }
}

}  // namespace FMOD
