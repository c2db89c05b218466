// The particle showcase: a fountain's continuous emission rising from a point, a burst that
// piles its particles on one point every loop, and rain falling onto a collision plane that
// kills it, each hit a birth for the splash sub-emitter. Every particle is a camera-facing quad
// drawn flat in its system's colour (unlit); the camera sees 40 pixels per unit at 320 x 240.
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/SubModule.h"
#include "tools/PlayerData/Showcase/Showcase.h"
#include "tools/PlayerData/Showcase/ShowcaseScene.h"

namespace showcase {
namespace {

/// A particle system emitting along the object's +z (no shape: every particle starts at the
/// system's position), turned by `pitch` degrees about x, drawn with the material.
ParticleSystem* AddSystem(Scene& scene, const char* name, const Vector3f& position, float pitch, Material* material,
                          float speed, float lifetime, float size, float rate) {
  // The particle system brings its renderer with it.
  GameObject* object = scene.AddObject(name, {"ParticleSystem"}, position);
  object->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(pitch * float(M_PI) / 180.0f, 0, 0), kOrderZXY));
  auto* system = ComponentOf<ParticleSystem>(*object, kParticleSystemClassID);
  system->GetShapeModule().enabled = false;
  InitialModule& initial = system->GetInitialModule();
  initial.startSpeed.scalar = speed;
  initial.startLifetime.scalar = lifetime;
  initial.startSize.scalar = size;
  initial.gravityModifier = 0;
  system->GetEmissionModule().rate.scalar = rate;
  auto* renderer = ComponentOf<Renderer>(*object, kParticleSystemRendererClassID);
  renderer->SetMaterialCount(1);
  renderer->SetMaterialRefAt(material->GetInstanceID(), 0);
  return system;
}

}  // namespace

bool BuildParticles(Scene& scene) {
  FlatPalette colour;
  if (!AddFlatPaletteAndCamera(scene, colour)) return false;

  // The fountain at (-2, 0) rises at 1 unit a second for 1.5 seconds, 40 quads of 0.3 a second:
  // a solid column from y = 0 to 1.5 once it has run that long.
  AddSystem(scene, "Fountain", Vector3f(-2, 0, 0), -90, colour.yellow, 1, 1.5f, 0.3f, 40);

  // The burst: 20 particles at the start of every one-second loop that stay put for 10 seconds,
  // a square of 0.6 about (1.5, 2.5).
  ParticleSystem* burst = AddSystem(scene, "Burst", Vector3f(1.5f, 2.5f, 0), 0, colour.red, 0, 10, 0.6f, 0);
  burst->GetMainSettings().lengthInSec = 1;
  EmissionModule& bursts = burst->GetEmissionModule();
  bursts.m_BurstCount = 1;
  bursts.time[0] = 0;
  bursts.cnt[0] = bursts.cntmax[0] = 20;

  // The rain falls from (0, 3) at 2 units a second onto a plane at y = 1.5 that takes all its
  // lifetime; every hit starts four splashes there.
  ParticleSystem* splash = AddSystem(scene, "Splash", Vector3f(0, 1.5f, 0), -90, colour.white, 0.5f, 0.3f, 0.15f, 0);
  EmissionModule& splashes = splash->GetEmissionModule();
  splashes.m_BurstCount = 1;
  splashes.time[0] = 0;
  splashes.cnt[0] = splashes.cntmax[0] = 4;
  ParticleSystem* rain = AddSystem(scene, "Rain", Vector3f(0, 3, 0), 90, colour.blue, 2, 3, 0.2f, 30);
  GameObject* plane = scene.AddObject("Rain Plane", {}, Vector3f(0, 1.5f, 0));
  CollisionModule& collision = rain->GetCollisionModule();
  collision.enabled = true;
  collision.type = CollisionModule::kTypePlanes;
  collision.planes[0] = PPtr<Transform>(plane->GetTransform());
  collision.m_Bounce.scalar = 0;
  collision.m_EnergyLossOnCollision.scalar = 1;
  SubModule& sub = rain->GetSubModule();
  sub.enabled = true;
  sub.subEmitterCollision = PPtr<ParticleSystem>(splash);
  return true;
}

}  // namespace showcase
