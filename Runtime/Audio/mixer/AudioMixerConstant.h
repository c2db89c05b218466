#pragma once
// The mixer constant: a read-only, position-independent block (counts, records and arrays
// addressed by 64-bit offsets relative to the field that holds them). It is asset data, so
// the reader checks every offset and count against the block before anything is used and
// reads each field by copy (no alignment is assumed).
//
// Layout read here: 0 group count (u32), 8 group records (16 bytes: parent i32, volume
// parameter i32, pitch parameter i32, mute, solo, bypass-effects bytes), 16 group identifiers
// (16 bytes each), 24 effect count, 32 effect records (40 bytes), 48 side-chain buffer count,
// 56 snapshot count, 64 snapshot records (40 bytes), 88 group names, 120 effect names
// (consecutive zero-terminated texts), 128 exposed parameter count, 144 exposed parameter
// indices. Beyond those fields the block is ours: its size is at least 152 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct AudioMixerGroupIdentifier {
  uint32_t data[4];
  bool operator==(const AudioMixerGroupIdentifier&) const = default;
};

struct AudioMixerConstantGroup {
  int32_t parent = -1;
  int32_t volumeParameter = -1;
  int32_t pitchParameter = -1;
  bool mute = false;
  bool solo = false;
  bool bypassEffects = false;
  AudioMixerGroupIdentifier identifier{};
  std::string name;
};

struct AudioMixerConstantEffect {
  int32_t type = 0;
  int32_t group = 0;
  int32_t sendTarget = -1;
  int32_t wetParameter = -1;
  int32_t dryEffect = -1;
  bool bypass = false;
  std::vector<int32_t> parameters;
  std::string name;
};

struct AudioMixerConstantSnapshot {
  std::vector<float> values;
  int32_t interpolation = 0;
  std::vector<int32_t> overrideCodes;
  std::vector<int32_t> overrideParameters;
};

/// The constant as read and checked: every index names something that exists (or is -1
/// where the layout allows none), the group tree has group 0 as its only root and no cycles,
/// every snapshot has the mixer's parameter count and NaN values are 0 dB.
struct AudioMixerConstant {
  std::vector<AudioMixerConstantGroup> groups;
  std::vector<AudioMixerConstantEffect> effects;
  std::vector<AudioMixerConstantSnapshot> snapshots;
  std::vector<int32_t> exposedParameters;
  uint32_t sideChainCount = 0;
  int32_t parameterCount = 0;

  /// Reads a block; false with the reason when a field leaves the block or names what does
  /// not exist.
  static bool Read(const uint8_t* block, size_t size, AudioMixerConstant* out, std::string* error);
};
