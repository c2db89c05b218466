#pragma once
// Reading sound bytes into PCM: our container (a versioned subsound table), RIFF WAV (16-bit
// PCM or IMA ADPCM) and Ogg Vorbis (decoded by libvorbisfile). Every field is checked against
// the bytes; bad bytes fail with 19 (truncated or inconsistent) or 25 (a codec or format this
// layer cannot decode: MPEG and tracker data among them).
//
// Container layout (little-endian): "VSND", version u32 (1), subsound count u32, then per
// subsound: codec u32 (0 PCM16, 1 Vorbis, 2 IMA ADPCM), channels u32, rate u32, length u32
// (frames), loop start u32, loop end u32 (inclusive frame; 0 with start 0 = whole sound),
// payload offset u64 and payload size u64 (from the container's first byte).
// Payloads: PCM16 interleaved frames; Vorbis, a whole Ogg Vorbis stream of the entry's channels
// and rate holding at least its length; IMA ADPCM, blocks of kIMABlockBytesPerChannel bytes per
// channel laid out as in WAV's IMA ADPCM (per channel a 4-byte header: first sample s16, step
// index u8, zero u8; then 4-byte groups of 8 nibbles taking turns by channel), the last block
// possibly short.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/FMOD/FMOD.h"

namespace FMOD {

/// Decoded PCM, float interleaved.
struct SoundData {
  int32_t channels = 0;
  int32_t rate = 0;
  uint32_t frames = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;  // inclusive
  std::vector<float> samples;
};

inline constexpr uint32_t kContainerVersion = 1;
enum ContainerCodec : uint32_t { kCodecPCM16 = 0, kCodecVorbis = 1, kCodecIMAADPCM = 2 };
inline constexpr uint32_t kIMABlockBytesPerChannel = 256;
/// Frames a full IMA ADPCM block of `bytesPerChannel` bytes per channel holds.
constexpr uint32_t IMAFramesPerBlock(uint32_t bytesPerChannel) { return (bytesPerChannel - 4) * 2 + 1; }
/// The most samples (frames x channels) one sound may decode to.
inline constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 26;

/// Decodes container or WAV bytes into one entry per subsound (one for a WAV).
FMOD_RESULT ReadSoundBytes(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                           bool* isContainer);
/// One subsound to pack: PCM16 frames, interleaved, stored as PCM16 or IMA ADPCM; or, for
/// Vorbis, the Ogg Vorbis bytes in `encoded` with the frame count in `frames`.
struct ContainerEntry {
  uint32_t codec = kCodecPCM16;
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  std::vector<int16_t> pcm;
  std::vector<uint8_t> encoded;
  uint32_t frames = 0;
};
/// The container bytes of the entries.
std::vector<uint8_t> WriteSoundContainer(const std::vector<ContainerEntry>& entries);
/// IMA ADPCM blocks (the container's layout) of PCM16 interleaved frames.
std::vector<uint8_t> EncodeIMAADPCM(const std::vector<int16_t>& pcm, uint32_t channels, uint32_t bytesPerChannel);
/// Decodes IMA ADPCM blocks of `blockAlign` bytes into `frames` frames.
FMOD_RESULT DecodeIMAADPCM(const uint8_t* bytes, size_t size, uint32_t channels, uint32_t blockAlign, uint32_t frames,
                           SoundData* out);
/// Decodes a whole Ogg Vorbis stream.
FMOD_RESULT DecodeVorbis(const uint8_t* bytes, size_t size, SoundData* out);

/// Raw PCM bytes of the given format.
FMOD_RESULT ReadRawPCM(const uint8_t* bytes, size_t size, int32_t channels, int32_t rate, FMOD_SOUND_FORMAT format,
                       SoundData* out);

}  // namespace FMOD
