#pragma once
// The widget toolkit's fixed texts: message, layer and object names, separators and log
// messages. Every toolkit class takes its literals from here.

namespace Tarq::Texts {

// The message broadcast down a hierarchy after sizes or the UI scale change; the name of the
// method of every anchored rectangle that answers it.
inline constexpr char kAnchorUpdateMessage[] = "RefreshAnchors";
// Between the byte groups of a binary text.
inline constexpr char kBinaryGroupSeparator[] = " ";
// Logged, followed by the layer number, when no camera draws a transform's layer.
inline constexpr char kNoCameraForLayer[] = "No camera found for layer ";
// Logged by UIRoot::Broadcast when its argument is missing.
inline constexpr char kBroadcastNullArgument[] = "Broadcast: the message argument is null; nothing was sent";
// Logged by a root that finds an orthographic-camera component under it (the root scales itself).
inline constexpr char kRootDisablesOrthoCamera[] = "UIRoot scales its hierarchy itself: the orthographic camera component below it is disabled";

}  // namespace Tarq::Texts
