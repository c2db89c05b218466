// The audio benchmarks' test sound: a sine tone as mono 16-bit samples and the kit sound made
// from them in memory.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Platform/FMOD/FMOD.h"

inline std::vector<int16_t> BenchTone(int frames, float hz, int rate) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    pcm[static_cast<size_t>(i)] = static_cast<int16_t>(8000.0 * std::sin(2 * M_PI * hz * i / rate));
  return pcm;
}

/// A raw in-memory sound of `pcm` at `rate` opened with `mode` besides memory and raw; the
/// samples must outlive it.
inline FMOD::Sound* CreateBenchSound(FMOD::System* system, const std::vector<int16_t>& pcm, int rate, FMOD_MODE mode) {
  FMOD_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned int>(pcm.size() * 2);
  info.numchannels = 1;
  info.defaultfrequency = rate;
  info.format = FMOD_SOUND_FORMAT_PCM16;
  FMOD::Sound* sound = nullptr;
  system->createSound(reinterpret_cast<const char*>(pcm.data()), FMOD_OPENMEMORY | FMOD_OPENRAW | mode, &info, &sound);
  return sound;
}
