/*
 * Flattens an AudioMixerConstant into one byte block, which the tests read back through
 * AudioMixerConstant::Read or damage on purpose. The header and the effect and snapshot records
 * are reserved as zeros and patched afterwards, so bytes that are not written stay 0. Places are
 * kept as indices, not pointers, because an append can reallocate the vector.
 */
#pragma once
// Our writer of mixer constants for the tests: the named fields where the reader expects them,
// every array appended after the 152-byte header and named by an offset relative to its field.

#include <cstring>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

inline std::vector<uint8_t> WriteAudioMixerConstant(const AudioMixerConstant& c) {
  std::vector<uint8_t> b(152, 0);
  auto put = [&b](size_t at, const void* data, size_t size) {
    if (b.size() < at + size) b.resize(at + size, 0);
    std::memcpy(b.data() + at, data, size);
  };
  auto put32 = [&put](size_t at, uint32_t v) { put(at, &v, 4); };
  // Appends `size` bytes (8-aligned) and points the relative offset at `field` to them.
  auto append = [&b, &put](size_t field, const void* data, size_t size) {
    // Rounds up to a multiple of 8: a block of 153 bytes continues at 160. The first append lands
    // at 152, so the field at 8 receives the offset 144.
    const size_t at = (b.size() + 7) & ~size_t{7};
    b.resize(at + size, 0);
    // Null data only reserves zeroed space. An empty array copies nothing, yet its field still
    // gets an offset.
    if (size && data) std::memcpy(b.data() + at, data, size);
    const int64_t offset = static_cast<int64_t>(at) - static_cast<int64_t>(field);
    put(field, &offset, 8);
    return at;
  };
  const auto groups = static_cast<uint32_t>(c.groups.size());
  put32(0, groups);
  std::vector<uint8_t> records(groups * 16), ids(groups * 16);
  std::string names;
  for (uint32_t i = 0; i < groups; ++i) {
    const AudioMixerConstantGroup& g = c.groups[i];
    std::memcpy(&records[i * 16], &g.parent, 4);
    std::memcpy(&records[i * 16 + 4], &g.volumeParameter, 4);
    std::memcpy(&records[i * 16 + 8], &g.pitchParameter, 4);
    records[i * 16 + 12] = g.mute;
    records[i * 16 + 13] = g.solo;
    records[i * 16 + 14] = g.bypassEffects;
    std::memcpy(&ids[i * 16], &g.identifier, 16);
    names += g.name;
    // Names carry no index, so even an empty one needs its terminator to keep the later names
    // matched to their groups.
    names.push_back('\0');
  }
  append(8, records.data(), records.size());
  append(16, ids.data(), ids.size());
  append(88, names.data(), names.size());
  const auto effects = static_cast<uint32_t>(c.effects.size());
  put32(24, effects);
  // All records are reserved before the loop so that they stay contiguous; the parameter arrays
  // appended inside it land behind them.
  const size_t effectAt = append(32, nullptr, effects * 40);
  std::string effectNames;
  for (uint32_t i = 0; i < effects; ++i) {
    const AudioMixerConstantEffect& e = c.effects[i];
    const size_t at = effectAt + i * 40;
    put(at, &e.type, 4);
    put(at + 4, &e.group, 4);
    put(at + 8, &e.sendTarget, 4);
    put(at + 12, &e.wetParameter, 4);
    put(at + 16, &e.dryEffect, 4);
    const uint8_t bypass = e.bypass;
    put(at + 20, &bypass, 1);
    const auto count = static_cast<int32_t>(e.parameters.size());
    put(at + 24, &count, 4);
    // The offset counts from this record's own field, not from the start of the block.
    append(at + 32, e.parameters.data(), e.parameters.size() * 4);
    if (e.type >= 1000) {
      effectNames += e.name;
      effectNames.push_back('\0');
    }
  }
  // An extra zero ends the list, so it holds one byte even when no effect contributes a name.
  effectNames.push_back('\0');
  append(120, effectNames.data(), effectNames.size());
  put32(48, c.sideChainCount);
  const auto snapshots = static_cast<uint32_t>(c.snapshots.size());
  put32(56, snapshots);
  const size_t snapshotAt = append(64, nullptr, snapshots * 40);
  for (uint32_t i = 0; i < snapshots; ++i) {
    const AudioMixerConstantSnapshot& s = c.snapshots[i];
    const size_t at = snapshotAt + i * 40;
    const auto count = static_cast<int32_t>(s.values.size());
    put(at + 4, &count, 4);
    append(at + 8, s.values.data(), s.values.size() * 4);
    put(at + 16, &s.interpolation, 4);
    const auto overrides = static_cast<int32_t>(s.overrideCodes.size());
    put(at + 20, &overrides, 4);
    append(at + 24, s.overrideCodes.data(), s.overrideCodes.size() * 4);
    // Shares the count at 20 with the codes, so both arrays must have equal length.
    append(at + 32, s.overrideParameters.data(), s.overrideParameters.size() * 4);
  }
  put32(128, static_cast<uint32_t>(c.exposedParameters.size()));
  append(144, c.exposedParameters.data(), c.exposedParameters.size() * 4);
  return b;
}
