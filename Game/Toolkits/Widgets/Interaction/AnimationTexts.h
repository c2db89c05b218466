// Fixed texts of animation playback and the play triggers.
#pragma once

namespace Tarq::Texts {
// Logged (with the object as context) when playback ends while another animation's finished
// callbacks are running: that end is not reported. kReportDroppedPrefix + object name + suffix.
inline constexpr char kReportDroppedPrefix[] = "ActiveAnimation: the finished report of '";
inline constexpr char kReportDroppedSuffix[] = "' was dropped while another animation was reporting";
}  // namespace Tarq::Texts
