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

/// Decoded PCM, float interleaved; or, for a streamed Vorbis sound, no samples but the encoded
/// bytes its channels decode from as they play (StreamWindow).
struct SoundData {
  int32_t channels = 0;
  int32_t rate = 0;
  uint32_t frames = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;  // inclusive
  std::vector<float> samples;
  std::shared_ptr<const std::vector<uint8_t>> encoded;  // the whole file the stream lies in
  size_t encodedOffset = 0;
  size_t encodedSize = 0;
  bool IsStreamed() const { return encoded != nullptr; }
};

/// One channel's decoded window over a streamed sound: the frames it asks for are decoded into
/// a window of kFrames frames, onwards from where the decoder stands (so playing forward only
/// ever decodes ahead), seeking only when asked for frames outside it (a seek, a loop's wrap,
/// reverse play). Frames past the stream's end, or after a decoding error, read as 0. Used under
/// the sound system's lock only.
class StreamWindow {
 public:
  static constexpr uint32_t kFrames = 8192;
  explicit StreamWindow(std::shared_ptr<const SoundData> data);
  ~StreamWindow();
  StreamWindow(const StreamWindow&) = delete;
  StreamWindow& operator=(const StreamWindow&) = delete;
  /// Frames [first, first + count) interleaved (count at most kFrames / 2; first >= 0).
  const float* Frames(int64_t first, uint32_t count);
  /// How many frames from `first` on the window holds now (0 when it does not hold `first`).
  int64_t HeldFrom(int64_t first) const;
  /// The window's room in samples, which never grows (for tests of the memory a stream takes).
  size_t CapacitySamples() const { return m_Window.capacity(); }
  /// Seeks made so far (for tests: playing forward makes none past the first fill).
  uint64_t Seeks() const { return m_Seeks; }

 private:
  static constexpr int64_t kSeekBack = 4;
  static constexpr int64_t kSeekFill = 1024;
  void Decode(int64_t fill);
  struct Decoder;
  std::shared_ptr<const SoundData> m_Data;
  std::unique_ptr<Decoder> m_Decoder;
  std::vector<float> m_Window;
  int64_t m_Start = 0;
  int64_t m_Held = 0;
  int64_t m_DecoderAt = -1;  // the frame the decoder reads next; -1 when it must seek
  uint64_t m_Seeks = 0;
};

inline constexpr uint32_t kContainerVersion = 1;
enum ContainerCodec : uint32_t { kCodecPCM16 = 0, kCodecVorbis = 1, kCodecIMAADPCM = 2 };
inline constexpr uint32_t kIMABlockBytesPerChannel = 256;
/// Frames a full IMA ADPCM block of `bytesPerChannel` bytes per channel holds.
constexpr uint32_t IMAFramesPerBlock(uint32_t bytesPerChannel) { return (bytesPerChannel - 4) * 2 + 1; }
/// The most samples (frames x channels) one sound may decode to.
inline constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 26;

/// Decodes container or WAV bytes into one entry per subsound (one for a WAV). With `streamed`
/// (the bytes themselves, `bytes` pointing into it) Vorbis sounds are left encoded in it: only
/// their format and length are read, their channels decode them as they play.
FMOD_RESULT ReadSoundBytes(const uint8_t* bytes, size_t size, std::vector<std::shared_ptr<SoundData>>* out,
                           bool* isContainer, const std::shared_ptr<const std::vector<uint8_t>>& streamed = nullptr);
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
