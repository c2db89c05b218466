// Fixed texts of the tweens.
#pragma once

namespace Tarq::Texts {
// The failed-add report of a tween's Begin: kTweenAddFailed + type + kTweenAddFailedOn + path.
inline constexpr char kTweenAddFailed[] = "Unable to add ";
inline constexpr char kTweenAddFailedOn[] = " to ";
}  // namespace Tarq::Texts

namespace Tarq::Texts {
// Logged by a volume tween on an object without an audio source.
inline constexpr char kTweenVolumeNoSource[] = "A volume tween needs an audio source on its object";
}  // namespace Tarq::Texts
