/*
 * Owns the Box2D world that the rest of 2D physics works in, and decides which fixture pairs may
 * touch. Create and Destroy work as a pair on two statics, the world and its ground body, so a
 * pointer got from the accessors is stale once the world has been made anew. The contact filter
 * reads colliders from fixture user data and asks the settings about their layers.
 */
#include "Runtime/Physics2D/Physics2DWorld.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

namespace {

/// Decides the pairs in place of the library's category bits: one side must be dynamic or a
/// trigger, both colliders enabled, and their layers not ignored by the settings.
class ContactFilter2D final : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
    // Two bodies that are both not dynamic could not push each other apart, so such a pair counts
    // only when one of the fixtures is a sensor.
    if (a->GetBody()->GetType() != b2_dynamicBody && b->GetBody()->GetType() != b2_dynamicBody && !a->IsSensor() &&
        !b->IsSensor())
      return false;
    const auto* colliderA = reinterpret_cast<const Collider2D*>(a->GetUserData().pointer);
    const auto* colliderB = reinterpret_cast<const Collider2D*>(b->GetUserData().pointer);
    if (!colliderA || !colliderB || !colliderA->GetEnabled() || !colliderB->GetEnabled()) return false;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const GameObject* goA = colliderA->GetGameObjectPtr();
    const GameObject* goB = colliderB->GetGameObjectPtr();
    // Without settings or a game object there is no layer rule to apply, so the pair is let
    // through.
    if (!settings || !goA || !goB) return true;
    return !settings->GetIgnoreLayerCollision(int32_t(goA->GetLayer()), int32_t(goB->GetLayer()));
  }
};

b2World* s_World = nullptr;
b2Body* s_Ground = nullptr;
ContactFilter2D s_Filter;

void Create(const b2Vec2& gravity) {
  s_World = new b2World(gravity);
  s_World->SetContactFilter(&s_Filter);
  GetCollisionListener2D().Clear();
  s_World->SetContactListener(&GetCollisionListener2D());
  const b2BodyDef ground;  // static, at the origin, awake
  s_Ground = s_World->CreateBody(&ground);
}

void Destroy() {
  if (s_World && s_Ground) s_World->DestroyBody(s_Ground);
  s_Ground = nullptr;
  delete s_World;
  s_World = nullptr;
}

}  // namespace

b2World* Physics2DWorld::GetWorld() { return s_World; }
b2Body* Physics2DWorld::GetGroundBody() { return s_Ground; }

void CreatePhysics2DWorld() {
  if (!s_World) Create(b2Vec2(0, -9.81f));
}

void DestroyPhysics2DWorld() { Destroy(); }

void RecreatePhysics2DWorldIfEmpty() {
  // The ground body counts as one, hence the test against 1.
  if (!s_World || s_World->GetBodyCount() > 1 || s_World->GetJointCount() > 0) return;
  if (s_Ground && (s_Ground->GetFixtureList() || s_Ground->GetJointList())) return;
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  const b2Vec2 gravity = settings ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y) : b2Vec2(0, -9.81f);
  Destroy();
  Create(gravity);
}
