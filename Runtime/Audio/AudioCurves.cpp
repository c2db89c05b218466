/*
 * Cleans distance curves, evaluates them and the rolloff modes, and builds rolloff keys from the
 * older volume settings. Sanitising comes before evaluation, which reads the curve as it stands
 * and only guards against empty curves, zero ranges and undefined results. Distances are divided
 * by the maximum distance before a curve is read, whereas the legacy builder places its keys in
 * world units.
 */
#include "Runtime/Audio/AudioCurves.h"

#include <algorithm>
#include <cmath>

void SanitiseAudioCurve(AnimationCurve& curve, float fallback, float maximum) {
  auto& keys = curve.GetKeys();
  for (AnimationCurve::Keyframe& key : keys) {
    // Times are repaired before the sort because a NaN would break the ordering that
    // std::stable_sort requires. A repaired key lands at 0 and may then be dropped as a duplicate.
    if (!std::isfinite(key.time)) key.time = 0.0f;
    if (!std::isfinite(key.value)) key.value = fallback;
    if (!std::isfinite(key.inSlope)) key.inSlope = 0.0f;
    if (!std::isfinite(key.outSlope)) key.outSlope = 0.0f;
  }
  // Stability decides which duplicate survives: keys at times 1, 0, 1 with values a, b, c become
  // 0:b and 1:a, the first stored winning.
  std::stable_sort(keys.begin(), keys.end(), [](const AnimationCurve::Keyframe& a, const AnimationCurve::Keyframe& b) {
    return a.time < b.time;
  });
  auto last = std::unique(
      keys.begin(), keys.end(),
      [](const AnimationCurve::Keyframe& a, const AnimationCurve::Keyframe& b) { return a.time == b.time; });
  keys.erase(last, keys.end());
  // A lone key is returned by EvaluateAudioCurve without interpolation, so its value is limited
  // here; curves with more keys keep theirs. The maximum must not be negative, or std::clamp is
  // undefined.
  if (keys.size() == 1) keys[0].value = std::clamp(keys[0].value, 0.0f, maximum);
  auto wrap = [](int32_t mode) {
    return mode == kInternalPingPong || mode == kInternalRepeat ? mode : int32_t{kInternalClamp};
  };
  curve.SetPreInfinity(wrap(curve.GetPreInfinity()));
  curve.SetPostInfinity(wrap(curve.GetPostInfinity()));
  // The keys were edited in place through the reference, so anything cached from the old ones is
  // stale.
  curve.InvalidateCache();
}

float EvaluateAudioCurve(const AnimationCurve& curve, float distance, float maxDistance) {
  if (curve.GetKeyCount() == 0) return 0.0f;
  if (maxDistance > 0.0f && curve.GetKeyCount() != 1) {
    // Extreme slopes can still make a segment undefined: the first key stands in.
    const float value = curve.Evaluate(distance / maxDistance);
    if (!std::isnan(value)) return value;
  }
  return curve.GetKey(0).value;
}

float EvaluateAudioRolloff(int32_t mode, float minDistance, float maxDistance, float rolloffScale,
                           const AnimationCurve& custom, float distance) {
  float result = 1.0f;
  switch (mode) {
    case 0:
      // With minimum 1, scale 2 and distance 3, the distance becomes 1 + 2 x 2 = 5 and the result
      // 0.2. Closer than the minimum the quotient exceeds 1 and is clamped at the end; the tiny
      // floor avoids dividing by zero.
      if (rolloffScale != 1.0f && distance > minDistance)
        distance = minDistance + rolloffScale * (distance - minDistance);
      result = minDistance / std::max(distance, 0.000001f);
      break;
    case 1:
      // An empty or inverted range gives full volume instead of a division by zero. From 1 to 11,
      // distance 6 gives 0.5.
      result = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance);
      break;
    case 2: result = maxDistance > 0.0f ? custom.Evaluate(distance / maxDistance) : 1.0f; break;
    default: break;
  }
  // NaN is tested first because std::clamp would hand it through.
  return std::isnan(result) ? 1.0f : std::clamp(result, 0.0f, 1.0f);
}

void BuildLegacyRolloffCurve(AnimationCurve& curve, float volume, float maxDistance, float factor, float minVolume,
                             float maxVolume) {
  curve.GetKeys().clear();
  auto value = [&](float t) {
    // With factor 0.5, t = 3 gives d = 2 and a gain of 0.5.
    const float d = (t - 1.0f) * factor + 1.0f;
    const float g = d > 0.0f ? 1.0f / d : 1.0f;
    return std::min(std::max(volume * g, minVolume), maxVolume);
  };
  curve.AddKey(AnimationCurve::Keyframe(0.0f, value(0.0f), 0.0f, 0.0f));
  // Doubling from 0.1 passes any finite maximum within 130 steps and ends at infinity.
  for (float t = 0.1f; t < maxDistance; t *= 2.0f) {
    // The two slopes are taken separately, so a key next to a volume limit can be flat on one side
    // and steep on the other. For a maximum of 1 the keys fall at 0, 0.1, 0.2, 0.4, 0.8 and 1.
    const float step = t / 10.0f;
    curve.AddKey(AnimationCurve::Keyframe(t, value(t), (value(t) - value(t - step)) / step,
                                          (value(t + step) - value(t)) / step));
  }
  curve.AddKey(AnimationCurve::Keyframe(maxDistance, value(maxDistance), 0.0f, 0.0f));
}
