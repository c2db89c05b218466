#pragma once
// The 2D physics manager: the rigid bodies filed by hierarchy depth, the fixed step of the
// world with the write-back of body poses into their Transforms (shallow depths first, so that
// a parent is placed before its children), and the interpolation or extrapolation of those
// poses between fixed steps. The player loop reaches it through its two 2D hooks, set while the
// world exists. Main thread only.

#include <cstdint>

class Rigidbody2D;

namespace Physics2DManager {
/// Files the body at the end of the list of its Transform's depth (63 and deeper share one).
void AddBodyToDepthList(Rigidbody2D& body);
void RemoveBody(Rigidbody2D& body);
/// One fixed step: the previous poses saved, the world stepped, the poses written back.
void Step();
/// Between fixed steps: the interpolated or extrapolated poses written to the Transforms.
void Interpolate();
/// False while the manager writes Transforms, so that colliders and bodies do not follow.
bool ColliderTransformMessagesEnabled();
}  // namespace Physics2DManager

/// Publishes the 2D module interface (the camera's 2D picking reaches the ray intersection
/// through it).
void PublishPhysics2DInterface();

/// Installs the manager's step and interpolation in the player loop's 2D hooks, or removes them.
void InstallPhysics2DHooks(bool install);
