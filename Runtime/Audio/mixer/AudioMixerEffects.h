#pragma once
// The mixer's own side-chain effects, as effect definitions the plug-in adapter wraps into kit
// units: "Duck Volume" (a compressor whose level detector listens to a side chain), "Receive" (adds
// its side chain to the signal) and "Send" (passes the signal on and adds it, at the send level, to
// another effect's side chain). Their process callbacks run on the kit's mixer thread; what they
// share with the main thread is in AudioMixerEffectRecord's atomics. Each receiving effect has one
// block-sized side-chain slice, a send's level is ramped across its block, and a receiver in a
// group mixed before its sender's hears it a block later.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct AudioEffectDefinition;

/// What one mixer effect's callbacks work on (the effect data of its unit's state).
struct AudioMixerEffectRecord {
  enum : int32_t { kDuckParameterCount = 7 };
  /// The send level for "Send" (gain), written by the main thread.
  std::atomic<float> wetLevel{0.0f};
  /// The send level the previous block ended on (mixer thread).
  float previousSendLevel = 0.0f;
  /// The side chain this effect reads ("Duck Volume", "Receive") or adds to ("Send"), and its
  /// length in floats.
  float* sideChain = nullptr;
  size_t sideChainSize = 0;
  /// "Duck Volume": its parameters (set through the kit under its lock), its detector envelope
  /// and the gain of the last sample (read by the main thread).
  float duckParameters[kDuckParameterCount] = {-10.0f, 2.0f, 0.1f, 0.3f, 0.0f, 10.0f, 1.0f};
  std::atomic<float> duckEnvelope{0.0f};
  std::atomic<float> duckGain{1.0f};
};

const AudioEffectDefinition& GetDuckVolumeDefinition();
const AudioEffectDefinition& GetReceiveDefinition();
const AudioEffectDefinition& GetSendDefinition();

/// The duck's level reading: its detector level and its gain, in dB.
void ReadDuckLevels(const AudioMixerEffectRecord& record, float* detectorDb, float* gainDb);

/// The fast power and logarithm of the mixer's dB conversions and detector coefficients.
float MixerFastExp2(float x);
float MixerFastLog2(float y);
