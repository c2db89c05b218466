#pragma once
// The 2D physics manager: the rigid bodies filed by hierarchy depth, the fixed step of the
// world with the write-back of body poses into their Transforms (shallow depths first, so that
// a parent is placed before its children), and the interpolation or extrapolation of those
// poses between fixed steps. The player loop reaches it through its two 2D hooks, set while the
// world exists. Main thread only.
//
// A fixed step is split into up to 64 equal steps when an awake body would pass the library's
// compiled-in 2 units or quarter turn a step while within the settings' limits; it saves the
// previous poses, steps with the settings' iterations and writes back (z and the tilts about X
// and Y kept, poses that are not finite reset), the colliders' and bodies' transform handlers
// ignoring those writes. The world's contact filter needs a dynamic body, enabled colliders and
// layers the matrix lets collide. The queries answer the published IPhysics2D module's 2D picking
// (the rigid body's object when the collider has one) and its circle-cast batch for particle jobs
// (CircleCastBatch, safe for concurrent calls while no step runs, never writing past its limit).
// A script method that takes the collision gets a managed Collision2D built from the contact
// record through the factory the managed layer installs (SetManagedCollision2DFactory).

#include <cstdint>

class Rigidbody2D;
struct CircleCastSegment2D;
struct SegmentIntersectionHit;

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
/// One circle cast per segment over all depths, each first hit written (its position the
/// circle's centre at contact moved along the normal by the skin, z the segment's end) until
/// `limit` hits are written; returns the number written. Safe for concurrent calls while the
/// world is not stepping.
int32_t CircleCastBatch(const CircleCastSegment2D* segments, int32_t count, SegmentIntersectionHit* hits,
                        uint32_t layerMask, int32_t limit);
}  // namespace Physics2DManager

/// Builds the managed collision of a queued 2D collision message (the record seen from the side
/// its swap flag names); the managed layer installs it.
using ManagedCollision2DFactory = void* (*)(const struct ContactPair2D& record);
void SetManagedCollision2DFactory(ManagedCollision2DFactory factory);

/// Publishes the 2D module interface (the camera's 2D picking reaches the ray intersection
/// through it).
void PublishPhysics2DInterface();

/// Installs the manager's step and interpolation in the player loop's 2D hooks, or removes them.
void InstallPhysics2DHooks(bool install);
