// Fixed texts of the tweens.
#pragma once

namespace Tarq::Texts {
// The failed-add report of a tween's Begin: kTweenAddFailed + type + kTweenAddFailedOn + path.
inline constexpr char kTweenAddFailed[] = "Unable to add ";
inline constexpr char kTweenAddFailedOn[] = " to ";
}  // namespace Tarq::Texts
