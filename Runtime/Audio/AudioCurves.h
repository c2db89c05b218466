#pragma once
// The distance curves and rolloff of an audio source, apart from the component: curves come
// from asset data, so they are held to what the evaluation relies on before use.

#include <cstdint>

#include "Runtime/Core/Curves/AnimationCurve.h"

/// Sorts the keys by time, gives NaN or infinite values the fallback (and bad times and slopes
/// 0, duplicates of a time dropped), holds a single key's value to [0, maximum] and the wrap
/// modes to the known ones.
void SanitiseAudioCurve(AnimationCurve& curve, float fallback, float maximum);
/// A distance curve's value: at distance / maxDistance when maxDistance > 0 and the curve has
/// other than one key, else (and where that is undefined) its first key's value (0 without
/// keys).
float EvaluateAudioCurve(const AnimationCurve& curve, float distance, float maxDistance);
/// The attenuation in [0, 1] of rolloff mode 0 (logarithmic, scaled by the rolloff scale past
/// the minimum distance), 1 (linear) or 2 (the custom curve); any other mode gives 1.
float EvaluateAudioRolloff(int32_t mode, float minDistance, float maxDistance, float rolloffScale,
                           const AnimationCurve& custom, float distance);
/// The first stored form's rolloff as keys in world units: value(t) = volume x g(t) held to
/// [minVolume, maxVolume] (the upper limit winning when they cross), g(t) = 1 / ((t - 1) factor
/// + 1) where that is positive, else 1; keys at 0, at 0.1 doubling while below maxDistance (with
/// slopes over a tenth of t on each side) and at maxDistance, the end keys flat. At most 140 keys.
void BuildLegacyRolloffCurve(AnimationCurve& curve, float volume, float maxDistance, float factor, float minVolume,
                             float maxVolume);
