#pragma once
// Reading sound bytes into PCM: our container (a versioned subsound table) and RIFF WAV.
// Every field is checked against the bytes; bad bytes fail with 19 (truncated or inconsistent)
// or 25 (a codec or format this layer cannot decode).
//
// Container layout (little-endian): "VSND", version u32 (1), subsound count u32, then per
// subsound: codec u32 (0 PCM16, 1 Vorbis, 2 IMA ADPCM), channels u32, rate u32, length u32
// (frames), loop start u32, loop end u32 (inclusive frame; 0 with start 0 = whole sound),
// payload offset u64 and payload size u64 (from the container's first byte).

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

/// Decodes container or WAV bytes into one entry per subsound (one for a WAV).
FMOD_RESULT ReadSoundBytes(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                           bool* isContainer);
/// One subsound to pack: PCM16 frames, interleaved.
struct ContainerEntry {
  uint32_t channels = 1;
  uint32_t rate = 48000;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  std::vector<int16_t> pcm;
};
/// The container bytes of the entries (codec 0, PCM16).
std::vector<uint8_t> WriteSoundContainer(const std::vector<ContainerEntry>& entries);

/// Raw PCM bytes of the given format.
FMOD_RESULT ReadRawPCM(const uint8_t* bytes, size_t size, int32_t channels, int32_t rate, FMOD_SOUND_FORMAT format,
                       SoundData* out);

}  // namespace FMOD
