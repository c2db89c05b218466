#pragma once
// The fuzz entry over the sound kit's reader of outside sound bytes (container with its three
// codecs, WAV with PCM16 or IMA ADPCM, Ogg Vorbis): any bytes decode or are refused, and what
// decodes is consistent.

#include <cstddef>
#include <cstdint>

#include "Platform/FMOD/SoundBytes.h"

inline bool FuzzSoundBytes(const uint8_t* data, size_t size) {
  std::vector<std::shared_ptr<FMOD::SoundData>> parts;
  bool container = false;
  if (FMOD::ReadSoundBytes(data, size, &parts, &container) != FMOD_OK) return true;
  for (const auto& part : parts) {
    if (part->samples.size() != static_cast<size_t>(part->frames) * static_cast<size_t>(part->channels)) return false;
    if (part->frames && part->loopEnd >= part->frames) return false;
  }
  return true;
}
