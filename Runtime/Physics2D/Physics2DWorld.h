#pragma once
// The one Box2D world of 2D physics and its static ground body (the body of colliders without a
// rigid body): made by the 2D settings' class initialisation with gravity (0, -9.81), destroyed
// by their class cleanup, and made anew after a scene unload that left it empty. Main thread
// only.

class b2Body;
class b2World;

namespace Physics2DWorld {
/// The world, or null outside class initialisation and cleanup.
b2World* GetWorld();
b2Body* GetGroundBody();
}  // namespace Physics2DWorld

void CreatePhysics2DWorld();
void DestroyPhysics2DWorld();
/// After scenes unload: a world holding nothing but a bare ground body (no other body, no joint,
/// no fixture on the ground) is made anew with the settings' gravity.
void RecreatePhysics2DWorldIfEmpty();
