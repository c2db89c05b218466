#pragma once
// One fuzz input for an audio source's distance curves: a rolloff mode byte, the minimum and
// maximum distance and the rolloff scale, the two wrap modes, then keys of four floats. The
// curve is held to shape and evaluated at distances taken from the input; false when a result
// leaves its range. What is left then feeds the first stored form's rolloff builder (volume,
// factor, volume limits, maximum distance), whose keys must stay few and in order.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Audio/AudioCurves.h"

inline bool FuzzAudioCurve(const uint8_t* data, size_t size) {
  auto takeFloat = [&](float fallback) {
    if (size < 4) return fallback;
    float value;
    std::memcpy(&value, data, 4);
    data += 4;
    size -= 4;
    return value;
  };
  auto takeInt = [&]() {
    if (size < 4) return int32_t{0};
    int32_t value;
    std::memcpy(&value, data, 4);
    data += 4;
    size -= 4;
    return value;
  };
  const int32_t mode = size ? int32_t{data[0] % 4} : 0;
  if (size) ++data, --size;
  float minDistance = takeFloat(1.0f), maxDistance = takeFloat(500.0f);
  const float scale = takeFloat(1.0f);
  // The component holds these before any evaluation.
  if (!std::isfinite(minDistance)) minDistance = 1.0f;
  if (!std::isfinite(maxDistance)) maxDistance = 500.0f;
  minDistance = minDistance < 0.0f ? 0.0f : minDistance;
  maxDistance = maxDistance < minDistance + 0.000001f ? minDistance + 0.000001f : maxDistance;
  AnimationCurve curve;
  curve.SetPreInfinity(takeInt());
  curve.SetPostInfinity(takeInt());
  for (int i = 0; i < 64 && size >= 16; ++i) {
    AnimationCurve::Keyframe key;
    key.time = takeFloat(0);
    key.value = takeFloat(0);
    key.inSlope = takeFloat(0);
    key.outSlope = takeFloat(0);
    curve.GetKeys().push_back(key);
  }
  SanitiseAudioCurve(curve, 1.0f, 1.1f);
  for (size_t i = 1; i < curve.GetKeyCount(); ++i)
    if (!(curve.GetKey(i - 1).time < curve.GetKey(i).time)) return false;
  for (size_t i = 0; i < curve.GetKeyCount(); ++i)
    if (!std::isfinite(curve.GetKey(i).value)) return false;
  if (curve.GetKeyCount() == 1 && !(curve.GetKey(0).value >= 0.0f && curve.GetKey(0).value <= 1.1f)) return false;
  const float distances[] = {0.0f, 0.5f, minDistance, maxDistance, maxDistance * 2.0f, std::fabs(takeFloat(3.0f))};
  for (float distance : distances) {
    if (std::isnan(EvaluateAudioCurve(curve, distance, maxDistance))) return false;
    const float attenuation = EvaluateAudioRolloff(mode, minDistance, maxDistance, scale, curve, distance);
    if (!(attenuation >= 0.0f && attenuation <= 1.0f)) return false;
  }
  const float volume = takeFloat(1.0f), factor = takeFloat(0.1f), low = takeFloat(0.0f), high = takeFloat(1.0f);
  AnimationCurve legacy;
  BuildLegacyRolloffCurve(legacy, volume, takeFloat(maxDistance), factor, low, high);
  if (legacy.GetKeyCount() > 140) return false;
  for (size_t i = 1; i < legacy.GetKeyCount(); ++i)
    if (!(legacy.GetKey(i - 1).time < legacy.GetKey(i).time) && !std::isnan(legacy.GetKey(0).time)) return false;
  SanitiseAudioCurve(legacy, 1.0f, 1.0f);
  for (float distance : distances)
    if (std::isnan(EvaluateAudioRolloff(2, minDistance, maxDistance, scale, legacy, distance))) return false;
  return true;
}
