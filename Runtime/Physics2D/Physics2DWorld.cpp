#include "Runtime/Physics2D/Physics2DWorld.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Runtime/Physics2D/Physics2DSettings.h"

namespace {

b2World* s_World = nullptr;
b2Body* s_Ground = nullptr;

void Create(const b2Vec2& gravity) {
  s_World = new b2World(gravity);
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
  if (!s_World || s_World->GetBodyCount() > 1 || s_World->GetJointCount() > 0) return;
  if (s_Ground && (s_Ground->GetFixtureList() || s_Ground->GetJointList())) return;
  const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
  const b2Vec2 gravity = settings ? b2Vec2(settings->m_Gravity.x, settings->m_Gravity.y) : b2Vec2(0, -9.81f);
  Destroy();
  Create(gravity);
}
