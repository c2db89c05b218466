// Fixed texts of the scroll view.
#pragma once

namespace Tarq::Texts {
// Broadcast to each scroll bar's hierarchy when the view couples it, so that its widgets join
// their panel at once (answered by UIWidget::FindOrCreatePanel).
inline constexpr char kScrollBarCoupledMessage[] = "FindOrCreatePanel";
}  // namespace Tarq::Texts
