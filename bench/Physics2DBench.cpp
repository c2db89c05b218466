// 2D physics: fixed steps of 2000 falling Rigidbody2D boxes (the engine's step with its
// write-back and contact dispatch) against raw b2World::Step over the same bodies, and the
// contact listener's pair table against std::unordered_map with 10k pairs.
#include <benchmark/benchmark.h>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/TimeManager.h"

namespace {

constexpr int kBoxes = 2000;
// At 0.02 s a step this is 10 simulated seconds.
constexpr int kSteps = 500;
constexpr int kPairs = 10000;

/// Box i's starting place: a 40-wide grid of columns stacked above a floor.
b2Vec2 PlaceOf(int i) { return b2Vec2(float(i % 40) * 1.5f, 2.0f + float(i / 40) * 1.5f); }

// Each iteration builds a new scene and destroys it with the timer paused, so only the steps are
// timed. The 2000 boxes form 50 rows of 40, the last row starting at y = 2 + 49 * 1.5 = 75.5.
void BM_Rigidbody2DSteps2000Boxes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<GameObject*> objects;
    GameObject* floor = MakeGameObjectWithComponents("Floor", "Transform", nullptr);
    // The floor gets a collider but no Rigidbody2D, so it stays put. At 200 wide it reaches from
    // -100 to 100, past the last column at x = 58.5.
    static_cast<BoxCollider2D*>(AddComponentByClass(*floor, kBoxCollider2DClassID, nullptr, nullptr))
        ->SetSize(Vector2f(200, 1));
    for (int i = 0; i < kBoxes; ++i) {
      GameObject* go = MakeGameObjectWithComponents("Box", "Transform", nullptr);
      const b2Vec2 p = PlaceOf(i);
      // Placed before the physics components are added, so the body and collider find the box
      // already at its starting position.
      go->GetTransform()->SetPosition(Vector3f(p.x, p.y, 0));
      AddComponentByClass(*go, kRigidbody2DClassID, nullptr, nullptr);
      AddComponentByClass(*go, kBoxCollider2DClassID, nullptr, nullptr);
      objects.push_back(go);
    }
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) Physics2DManager::Step();
    state.PauseTiming();
    // Without this the next iteration would step the old boxes along with the new ones.
    for (GameObject* go : objects) DestroyObjectChecked(go, false);
    DestroyObjectChecked(floor, false);
    state.ResumeTiming();
  }
  // An item is one whole step of the scene, not one box, so the rate reads as steps per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_Rigidbody2DSteps2000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Box2DWorldStep2000Boxes(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    b2World world(b2Vec2(0, -9.81f));
    b2BodyDef floorDef;
    b2PolygonShape floorShape;
    // SetAsBox takes half extents, so this is the same 200 x 1 floor as in the engine scene. A
    // default body definition is static and sits at the origin.
    floorShape.SetAsBox(100, 0.5f);
    world.CreateBody(&floorDef)->CreateFixture(&floorShape, 0);
    for (int i = 0; i < kBoxes; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position = PlaceOf(i);
      // Box2D's own defaults are no angular damping and a friction of 0.2, so this damping and the
      // 0.4 friction below have to be set by hand.
      def.angularDamping = 0.05f;
      b2PolygonShape box;
      box.SetAsBox(0.5f, 0.5f);
      world.CreateBody(&def)->CreateFixture(&box, 1.0f)->SetFriction(0.4f);
    }
    state.ResumeTiming();
    // The 0.02 has to equal the fixed delta time set in main, or the two benchmarks simulate
    // different spans.
    for (int s = 0; s < kSteps; ++s) world.Step(0.02f, 8, 3);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
}
BENCHMARK(BM_Box2DWorldStep2000Boxes)->Unit(benchmark::kMillisecond)->Iterations(3);

/// Colliders standing in as pair keys: the table hashes their instance ids.
std::vector<BoxCollider2D*>& PairColliders() {
  // Filled by main before the benchmarks run. It must not be empty, since the lookups take indices
  // modulo its size, and it does not own the colliders.
  static std::vector<BoxCollider2D*> colliders;
  return colliders;
}

void BM_PairTableFind10kPairs(benchmark::State& state) {
  // The listener's table is filled through real contacts once; lookups are what steps repeat.
  CollisionListener2D& listener = GetCollisionListener2D();
  const std::vector<BoxCollider2D*>& colliders = PairColliders();
  size_t found = 0;
  for (auto _ : state) {
    // Main leaves 250 colliders here, so i = 40 asks for the pair (40, 281 % 250 = 31). A pair
    // that is not in the table adds zero.
    for (int i = 0; i < kPairs; ++i)
      found += listener.FindPair(*colliders[size_t(i) % colliders.size()],
                                 *colliders[size_t(i * 7 + 1) % colliders.size()]) != nullptr;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_PairTableFind10kPairs);

void BM_UnorderedMapFind10kPairs(benchmark::State& state) {
  std::unordered_map<uint64_t, ContactPair2D> map;
  const std::vector<BoxCollider2D*>& colliders = PairColliders();
  // The first id fills the upper 32 bits and the second the lower, so ids 1 and 2 give
  // 0x0000000100000002 and swapping them gives another key. Casting to uint32_t first stops a
  // negative id from spreading its sign bits into the other half.
  const auto key = [](const Object* a, const Object* b) {
    return (uint64_t(uint32_t(a->GetInstanceID())) << 32) | uint32_t(b->GetInstanceID());
  };
  for (int i = 0; i < kPairs; ++i)
    map[key(colliders[size_t(i) % colliders.size()], colliders[size_t(i * 3) % colliders.size()])];
  size_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPairs; ++i)
      found += map.count(key(colliders[size_t(i) % colliders.size()], colliders[size_t(i * 7 + 1) % colliders.size()]));
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_UnorderedMapFind10kPairs);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  RegisterPlayerClasses();
  RegisterPhysics2DClasses();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  // The managers are created, reset and put in their slots before the first game object exists, so
  // the physics setup below finds them in place.
  Object* tags = CreateObjectFromClassID(TagManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  tags->ResetToDefaults();
  SetManagerInSlot(kTagManagerSlot, static_cast<GameManager*>(tags));
  auto* settings = static_cast<Physics2DSettings*>(
      CreateObjectFromClassID(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  settings->ResetToDefaults();
  SetManagerInSlot(kPhysics2DSettingsSlot, settings);
  auto* time = static_cast<TimeManager*>(
      CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
  time->ResetToDefaults();
  // Physics2DManager::Step takes no length, so the step is fixed here, to the same 0.02 that the
  // raw world is given.
  time->SetFixedDeltaTime(0.02f);
  SetManagerInSlot(kTimeManagerSlot, time);

  // 10k touching pairs: 200 static triggers under 50 floating bodies each side by side.
  std::vector<GameObject*> pairObjects;
  // No object here is given a position, so they all overlap at the same place and each of the 200
  // triggers touches each of the 50 bodies: 200 * 50 = 10,000 pairs.
  for (int i = 0; i < 200; ++i) {
    GameObject* go = MakeGameObjectWithComponents("Trigger", "Transform", nullptr);
    auto* box = static_cast<BoxCollider2D*>(AddComponentByClass(*go, kBoxCollider2DClassID, nullptr, nullptr));
    // A trigger reports contact without pushing back, so the overlaps are not forced apart.
    box->SetIsTrigger(true);
    box->SetSize(Vector2f(0.1f, 0.1f));
    PairColliders().push_back(box);
    pairObjects.push_back(go);
  }
  for (int i = 0; i < 50; ++i) {
    GameObject* go = MakeGameObjectWithComponents("Body", "Transform", nullptr);
    // Without gravity the bodies do not fall away from the triggers.
    static_cast<Rigidbody2D*>(AddComponentByClass(*go, kRigidbody2DClassID, nullptr, nullptr))->SetGravityScale(0);
    static_cast<BoxCollider2D*>(AddComponentByClass(*go, kBoxCollider2DClassID, nullptr, nullptr))
        ->SetSize(Vector2f(1, 1));
    PairColliders().push_back(static_cast<BoxCollider2D*>(go->QueryComponentExactClass(kBoxCollider2DClassID)));
    pairObjects.push_back(go);
  }
  // Contacts are only found during a step, so this one fills the listener's table before the
  // lookups are timed.
  Physics2DWorld::GetWorld()->Step(0.02f, 8, 3);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Teardown runs roughly in reverse: objects go while their managers are still in place, then the
  // slots are cleared, then the object model and the runtime. The pointers in PairColliders are
  // dead from here on.
  for (GameObject* go : pairObjects) DestroyObjectChecked(go, false);
  SetManagerInSlot(kTimeManagerSlot, nullptr);
  SetManagerInSlot(kPhysics2DSettingsSlot, nullptr);
  SetManagerInSlot(kTagManagerSlot, nullptr);
  CleanupObjectModel();
  CleanupRuntime();
  return 0;
}
