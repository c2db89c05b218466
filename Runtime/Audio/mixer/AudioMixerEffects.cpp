/*
 * Implements the signal processing of the duck, receive and send effects and builds the static
 * definitions that expose it. The callbacks find their AudioMixerEffectRecord through the state's
 * effectdata; without one, the signal passes unchanged. SendProcess adds its scaled input to a
 * side-chain buffer, which DuckProcess or ReceiveProcess reads when its record points at the same
 * memory. The duck's envelope carries over from block to block in the record, where ReadDuckLevels
 * picks it up with the last gain.
 */
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Audio/AudioEffectPlugin.h"

float MixerFastExp2(float x) {
  x = std::max(x, -127.0f);
  const float whole = std::floor(x);
  const float f = x - whole;
  return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, static_cast<int>(whole));
}

// Takes the exponent from the float's bits and approximates the logarithm of the mantissa with a
// cubic: 3 is 2 x 1.5, giving 1 + 0.5852. The sign bit is ignored and 0 yields -127 rather than
// minus infinity, so pass positive values.
float MixerFastLog2(float y) {
  uint32_t bits = 0;
  std::memcpy(&bits, &y, sizeof bits);
  const auto exponent = static_cast<float>((bits >> 23) & 0xFFu);
  const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
  float mantissa = 0.0f;
  std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
  const float m = mantissa - 1.0f;
  return (exponent - 127.0f) + m * 1.4379071f + m * m * (0.19438113f * m - 0.6322882f);
}

namespace {

constexpr float kLog2Of10Threshold = 3.322996f;
constexpr float kLog2Of10Gain = 3.3219281f;

AudioMixerEffectRecord* RecordOf(AudioEffectState* state) {
  return state ? static_cast<AudioMixerEffectRecord*>(state->effectdata) : nullptr;
}

/// 1 - 0.01^(1 / (seconds x rate x channels)); 1 for no time.
float DetectorCoefficient(float seconds, float rate, float channels) {
  // The envelope steps once per interleaved float, hence the channel factor: 0.1 s at 48000 Hz in
  // stereo is 9600 steps, after which about 99% of a level change has been followed.
  const float samples = seconds * rate * channels;
  if (!(samples > 0.0f)) return 1.0f;
  return 1.0f - MixerFastExp2(-6.643856f / samples);  // log2(0.01) = -6.643856
}

int32_t DuckProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inchannels, int32_t) {
  AudioMixerEffectRecord* record = RecordOf(state);
  const auto channels = static_cast<size_t>(std::max(inchannels, 1));
  const size_t n = static_cast<size_t>(length) * channels;
  if (!record) {
    std::memcpy(out, in, n * sizeof(float));
    return 0;
  }
  const float* p = record->duckParameters;
  // The ratio is held at 0.2 or more because the slope divides by it.
  const float threshold = p[0], ratio = std::max(p[1], 0.2f), makeup = p[4], knee = p[5], mix = p[6];
  const auto rate = static_cast<float>(state->samplerate ? state->samplerate : 48000u);
  const float rise = DetectorCoefficient(p[2], rate, static_cast<float>(channels));
  const float fall = DetectorCoefficient(p[3], rate, static_cast<float>(channels));
  // The envelope is a power, so dB are scaled by 0.1 here and by 0.05 for the make-up amplitude. A
  // threshold of -10 dB gives a scale of about 10, which puts an envelope of 0.1 at level 1.
  const float thresholdScale = MixerFastExp2(-0.1f * threshold * kLog2Of10Threshold);
  const float kneeLow = MixerFastExp2(-0.1f * knee * kLog2Of10Gain);
  const float kneeHigh = MixerFastExp2(0.1f * knee * kLog2Of10Gain);
  const float makeupGain = MixerFastExp2(0.05f * makeup * kLog2Of10Gain);
  // The half turns a power logarithm into an amplitude one. At ratio 2 the slope is -0.25, so a
  // level of 4 (6 dB over) gets a gain of 2^-0.5, or -3 dB.
  const float slope = (1.0f / ratio - 1.0f) * 0.5f;
  const float* sideChain = record->sideChain;
  const size_t sideChainSize = sideChain ? record->sideChainSize : 0;
  float envelope = record->duckEnvelope.load(std::memory_order_relaxed);
  float gain = makeupGain;
  for (size_t i = 0; i < n; ++i) {
    const float x = in[i];
    // Floats beyond the side chain's length count as silence.
    const float s = i < sideChainSize ? sideChain[i] : 0.0f;
    const float detected = x + (s - x) * mix;
    // The small bias keeps the detected power above zero during silence.
    const float power = detected * detected + 1e-11f;
    // The envelope uses the attack coefficient while the power is above it and the release
    // coefficient otherwise.
    envelope += (power - envelope) * (power > envelope ? rise : fall);
    const float level = envelope * thresholdScale;
    gain = makeupGain;
    if (level >= kneeLow) {
      if (level < kneeHigh) {
        // Inside the knee the exponent grows with the square of the distance into it.
        const float w = 10.0f * MixerFastLog2(level) / kLog2Of10Gain + knee;
        // w runs from 0 to twice the knee, so the curve starts flat and meets the straight line.
        // With a 10 dB knee both give an exponent of 3.32 x slope at level 10.
        gain *= MixerFastExp2(w * (slope * 0.025f / std::max(knee, 1.0f) * w) * kLog2Of10Gain);
      } else {
        gain *= MixerFastExp2(slope * MixerFastLog2(level));
      }
    }
    out[i] = x * gain;
  }
  record->duckEnvelope.store(envelope, std::memory_order_relaxed);
  record->duckGain.store(gain, std::memory_order_relaxed);
  return 0;
}

int32_t DuckSetParameter(AudioEffectState* state, int32_t index, float value) {
  AudioMixerEffectRecord* record = RecordOf(state);
  // A bad index or a non-finite value is ignored, yet the call still returns 0. A NaN let in here
  // could stay in the envelope from block to block.
  if (record && index >= 0 && index < AudioMixerEffectRecord::kDuckParameterCount && std::isfinite(value))
    record->duckParameters[index] = value;
  return 0;
}

int32_t DuckGetParameter(AudioEffectState* state, int32_t index, float* value, char* valuestr) {
  AudioMixerEffectRecord* record = RecordOf(state);
  if (valuestr) valuestr[0] = '\0';
  if (record && value && index >= 0 && index < AudioMixerEffectRecord::kDuckParameterCount)
    *value = record->duckParameters[index];
  return 0;
}

int32_t NoOp(AudioEffectState*) { return 0; }

int32_t ReceiveProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inchannels, int32_t) {
  const AudioMixerEffectRecord* record = RecordOf(state);
  const size_t n = static_cast<size_t>(length) * static_cast<size_t>(std::max(inchannels, 1));
  const size_t size = record && record->sideChain ? record->sideChainSize : 0;
  // The side chain is read but not cleared, and SendProcess accumulates into it, so it must be
  // zeroed elsewhere between blocks.
  for (size_t i = 0; i < n; ++i) out[i] = in[i] + (i < size ? record->sideChain[i] : 0.0f);
  return 0;
}

int32_t SendProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inchannels, int32_t) {
  AudioMixerEffectRecord* record = RecordOf(state);
  const auto channels = static_cast<size_t>(std::max(inchannels, 1));
  const size_t n = static_cast<size_t>(length) * channels;
  std::memcpy(out, in, n * sizeof(float));
  // Leaving early keeps previousSendLevel, so the next block that does send ramps from the last
  // level used.
  if (!record || !record->sideChain || length == 0) return 0;
  const float from = record->previousSendLevel;
  const float to = record->wetLevel.load(std::memory_order_relaxed);
  const size_t limit = std::min(n, record->sideChainSize);
  for (size_t i = 0; i < limit; ++i) {
    // Integer division gives all channels of a frame the same level. Over 4 frames from 0 to 1 the
    // levels are 0.25, 0.5, 0.75 and 1, ending exactly on the new level.
    const float t = static_cast<float>(i / channels + 1) / static_cast<float>(length);
    record->sideChain[i] += (from + (to - from) * t) * in[i];
  }
  record->previousSendLevel = to;
  return 0;
}

AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, const char* description, float min,
                                             float max, float defaultValue, float scale, float exponent) {
  AudioEffectParameterDefinition d{};
  // Copying one byte less than the field holds leaves the zeroed last byte as terminator, so long
  // names are cut short.
  std::strncpy(d.name, name, sizeof d.name - 1);
  std::strncpy(d.unit, unit, sizeof d.unit - 1);
  d.description = description;
  d.min = min;
  d.max = max;
  d.defaultval = defaultValue;
  d.displayscale = scale;
  d.displayexponent = exponent;
  return d;
}

AudioEffectDefinition BaseDefinition(const char* name) {
  AudioEffectDefinition d{};
  d.structsize = sizeof(AudioEffectDefinition);
  d.paramstructsize = sizeof(AudioEffectParameterDefinition);
  std::strncpy(d.name, name, sizeof d.name - 1);
  return d;
}

}  // namespace

const AudioEffectDefinition& GetDuckVolumeDefinition() {
  // The order must match the indices DuckProcess reads, and the defaults repeat the initial values
  // of duckParameters, so change them together. The array is static because the definition keeps a
  // pointer to it.
  static AudioEffectParameterDefinition parameters[] = {
      DuckParameter("Threshold", "dB", "Sidechain threshold above which ducking is applied", -80, 0, -10, 1, 1),
      DuckParameter("Ratio", "%", "Ducking ratio", 0.2f, 10, 2, 1, 1),
      DuckParameter("Attack Time", "s", "Attack time for sidechain level detector", 0, 10, 0.1f, 1, 3),
      DuckParameter("Release Time", "s", "Release time for sidechain level detector", 0, 10, 0.3f, 1, 3),
      DuckParameter("Make-up Gain", "dB", "Make-up gain", -80, 40, 0, 1, 1),
      DuckParameter("Knee", "dB", "Sharpness of compression curve knee", 0, 50, 10, 1, 1),
      DuckParameter("Sidechain Mix", "%",
                    "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.",
                    0, 1, 1, 100, 1),
  };
  static const AudioEffectDefinition definition = [] {
    AudioEffectDefinition d = BaseDefinition("Duck Volume");
    d.flags = AudioEffectDefinition::kFlagSideChain;
    d.numparameters = AudioMixerEffectRecord::kDuckParameterCount;
    d.paramdefs = parameters;
    d.create = &NoOp;
    d.release = &NoOp;
    d.process = &DuckProcess;
    d.setfloatparameter = &DuckSetParameter;
    d.getfloatparameter = &DuckGetParameter;
    return d;
  }();
  return definition;
}

const AudioEffectDefinition& GetReceiveDefinition() {
  static const AudioEffectDefinition definition = [] {
    AudioEffectDefinition d = BaseDefinition("Receive");
    d.flags = AudioEffectDefinition::kFlagSideChain;
    d.process = &ReceiveProcess;
    return d;
  }();
  return definition;
}

const AudioEffectDefinition& GetSendDefinition() {
  static const AudioEffectDefinition definition = [] {
    AudioEffectDefinition d = BaseDefinition("Send");
    d.process = &SendProcess;
    return d;
  }();
  return definition;
}

void ReadDuckLevels(const AudioMixerEffectRecord& record, float* detectorDb, float* gainDb) {
  // The floors avoid the logarithm of zero: an untouched envelope reads as -300 dB. The two loads
  // are separate, so the values may come from different blocks.
  const float envelope = std::max(record.duckEnvelope.load(std::memory_order_relaxed), 1e-30f);
  const float gain = std::max(record.duckGain.load(std::memory_order_relaxed), 1e-30f);
  if (detectorDb) *detectorDb = 10.0f * std::log10(envelope);
  if (gainDb) *gainDb = 20.0f * std::log10(gain);
}
