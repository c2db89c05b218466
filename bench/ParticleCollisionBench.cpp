// Particle world collision. The voxel cache against std::unordered_map on the same 1M keys
// (inserts, then lookups); one collision step of 10k particles at High (every particle one ray
// of the batch through the physics kit over Bullet) against the same 10k segments through raw
// Bullet rayTest on a collision world of the same boxes; and frames of a system of 10k particles
// bouncing on the boxes at Medium under a 256-ray budget against the same system at High, with
// the rays each frame casts counted.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <atomic>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/InitialModule.h"
#include "Runtime/Particles/ParticleCollisionCache.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/QualitySettings.h"
#include "bench/Support/PhysicsBenchWorld.h"

namespace {

constexpr int kParticles = 10000;
constexpr int kCacheOperations = 1000000;
// One step length serves both sides: the engine step is given it directly, and the Bullet
// benchmark uses it to rebuild each particle's segment, so the lengths agree.
constexpr float kStep = 0.02f;

struct BoxPlan {
  Vector3f position, size;
};
// A floor and 200 boxes standing on it.
std::vector<BoxPlan> Boxes() {
  // The fixed seed makes every call return the same list, so the engine scene and the Bullet scene
  // match although each is built from its own call.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> place(-20, 20), size(0.5f, 3);
  // The floor is centred at y = -0.5 and is 1 high, which puts its top exactly at y = 0.
  std::vector<BoxPlan> boxes{{Vector3f(0, -0.5f, 0), Vector3f(100, 1, 100)}};
  for (int i = 0; i < 200; ++i) {
    // The height is drawn once because it sets both the size and the centre. With h = 2 the centre
    // is at 1 and the box spans 0 to 2, so it stands on the floor.
    const float h = size(random);
    boxes.push_back({Vector3f(place(random), h * 0.5f, place(random)), Vector3f(size(random), h, size(random))});
  }
  return boxes;
}

// 10k particles just below the floor's top, each having crossed it (or a box's inside) in its step.
struct ParticleSet {
  std::vector<Vector3f> position, velocity;
};
ParticleSet Particles() {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> place(-20, 20), speed(2, 6);
  ParticleSet set;
  for (int i = 0; i < kParticles; ++i) {
    // Stepping back by velocity times 0.02 must start above the floor. From y = -0.01, a speed of
    // 2 gives a start at 0.03 and a speed of 6 gives 0.11, so each segment crosses y = 0.
    const Vector3f v(0, -speed(random), 0);
    set.position.push_back(Vector3f(place(random), -0.01f, place(random)));
    set.velocity.push_back(v);
  }
  return set;
}

// Keeps the box plan alive as game objects for the length of a benchmark. It holds plain pointers
// and destroys the objects itself, so nothing else may destroy them first.
class EngineBoxes {
 public:
  explicit EngineBoxes(const std::vector<BoxPlan>& boxes) {
    for (const BoxPlan& wanted : boxes) {
      GameObject* go = MakeGameObjectWithComponents("Box", "Transform", nullptr);
      go->GetTransform()->SetLocalPosition(wanted.position);
      static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr))->SetSize(wanted.size);
      m_Objects.push_back(go);
    }
  }
  ~EngineBoxes() {
    for (GameObject* go : m_Objects) DestroyObjectChecked(go, false);
  }

 private:
  std::vector<GameObject*> m_Objects;
};

// The same boxes in a bare Bullet collision world, with no dynamics. Bullet keeps plain pointers
// to everything it is given, so member order matters: the configuration, dispatcher and broadphase
// come before the world that uses them, and the shapes come before the objects that point to them.
class BulletBoxes {
 public:
  explicit BulletBoxes(const std::vector<BoxPlan>& boxes)
      : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Configuration) {
    for (const BoxPlan& wanted : boxes) {
      // btBoxShape takes half extents while the plan holds full sizes, hence the factor: the
      // floor's 100 x 1 x 100 becomes 50 x 0.5 x 50.
      auto shape = std::make_unique<btBoxShape>(btVector3(wanted.size.x, wanted.size.y, wanted.size.z) * 0.5f);
      auto object = std::make_unique<btCollisionObject>();
      btTransform pose;
      pose.setIdentity();
      pose.setOrigin(btVector3(wanted.position.x, wanted.position.y, wanted.position.z));
      object->setCollisionShape(shape.get());
      object->setWorldTransform(pose);
      // The shape and pose are set before this call because Bullet computes the object's
      // broadphase bounds from them as it is added.
      m_World.addCollisionObject(object.get());
      m_Shapes.push_back(std::move(shape));
      m_Objects.push_back(std::move(object));
    }
    m_World.updateAabbs();
  }
  ~BulletBoxes() {
    // The objects are declared after the world and so are freed before it. Taking them out here
    // keeps the world's own destructor from touching freed objects.
    for (auto& object : m_Objects) m_World.removeCollisionObject(object.get());
  }
  btCollisionWorld& World() { return m_World; }

 private:
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher;
  btDbvtBroadphase m_Broadphase;
  btCollisionWorld m_World;
  std::vector<std::unique_ptr<btBoxShape>> m_Shapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_Objects;
};

// Forwards to the physics module's batch and counts the rays handed to it.
class CountingRaycast final : public IRaycast {
 public:
  // Installs itself in place of the current interface, so the physics module must already have set
  // one. Instances have to be destroyed in reverse order of creation, or the wrong interface is
  // put back.
  CountingRaycast() : m_Real(GetRaycastInterface()) { SetRaycastInterface(this); }
  ~CountingRaycast() override { SetRaycastInterface(m_Real); }
  int32_t IntersectSegments(const RaycastSegment* segments, int32_t count, SegmentIntersectionHit* hits,
                            uint32_t layerMask, bool includeDynamic, int32_t maxShapes, int32_t triggerMode,
                            bool startHits) override {
    // Only the total matters, and no other data is published through it, so relaxed ordering is
    // enough even if batches arrive from several threads.
    rays.fetch_add(count, std::memory_order_relaxed);
    return m_Real->IntersectSegments(segments, count, hits, layerMask, includeDynamic, maxShapes, triggerMode,
                                     startHits);
  }
  std::atomic<int64_t> rays{0};

 private:
  IRaycast* m_Real;
};

// Sizes the storage to the set and overwrites the particle fields listed here, so it can be called
// again to put a used storage back to the starting state.
void FillStorage(ParticleStorage& ps, const ParticleSet& set) {
  ps.Resize(set.position.size());
  for (size_t i = 0; i < set.position.size(); ++i) {
    ps.position[i] = set.position[i];
    ps.velocity[i] = set.velocity[i];
    ps.animatedVelocity[i] = Vector3f(0, 0, 0);
    ps.rotation[2][i] = 0.0f;
    ps.size[i] = 0.1f;
    ps.color[i] = ColorRGBA32(255, 255, 255, 255);
    ps.randomSeed[i] = uint32_t(i);
    ps.lifetime[i] = 0.0f;
    // The inverse of a start lifetime of 100, far longer than the 5 seconds that 300 frames of
    // 1/60 s cover.
    ps.invStartLifetime[i] = 0.01f;
  }
}

void BM_CollisionStep10kHigh(benchmark::State& state) {
  EngineBoxes boxes(Boxes());
  const ParticleSet set = Particles();
  ParticleSystemMainSettings settings;
  settings.moveWithTransform = false;
  ParticleSystemRuntimeState runtime;
  ParticleStorage particles;
  // The quality is not set here, so the measurement follows the module's default. A change to that
  // default changes what this benchmark runs.
  CollisionModule module;
  module.enabled = true;
  module.type = CollisionModule::kTypeWorld;
  module.maxCollisionShapes = 1024;
  int64_t bounced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A step changes the particles that bounce, so the set is written afresh before each one,
    // outside the timing. Otherwise later iterations would start from particles that had already
    // left the floor.
    FillStorage(particles, set);
    state.ResumeTiming();
    module.Update(settings, runtime, particles, 0, kStep);
    bounced += particles.velocity[0].y > 0.0f;
  }
  benchmark::DoNotOptimize(bounced);
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_CollisionStep10kHigh)->Unit(benchmark::kMillisecond);

void BM_BulletRayTest10kSegments(benchmark::State& state) {
  BulletBoxes world(Boxes());
  const ParticleSet set = Particles();
  int64_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kParticles; ++i) {
      const Vector3f& p = set.position[size_t(i)];
      // The particle's position one step earlier. With p.y = -0.01 and a velocity of -4, the ray
      // runs from y = 0.07 down to -0.01.
      const Vector3f from3 = p - set.velocity[size_t(i)] * kStep;
      const btVector3 from(from3.x, from3.y, from3.z), to(p.x, p.y, p.z);
      // A new callback for each ray, because it keeps the closest hit fraction found so far and a
      // reused one would cut the next ray short.
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.World().rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/iteration"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_BulletRayTest10kSegments)->Unit(benchmark::kMillisecond);

// Frames of one system of 10k particles falling onto the boxes and bouncing, at a quality.
void CollidingFrames(benchmark::State& state, int32_t quality) {
  EngineBoxes boxes(Boxes());
  auto* qualitySettings = static_cast<QualitySettings*>(
      CreateObjectFromClassID(kQualitySettingsClassID, 0, kMemBaseObject, kCreateObjectDefault));
  // Set for both qualities, so the two runs differ only in the quality value and the ray counters
  // show its effect.
  qualitySettings->GetCurrentLevel().particleRaycastBudget = 256;
  SetManagerInSlot(kQualitySettingsSlot, qualitySettings);
  GameObject* go = MakeGameObjectWithComponents("PS", "Transform", nullptr);
  auto* system = static_cast<ParticleSystem*>(AddComponentByClass(*go, kParticleSystemClassID, nullptr, nullptr));
  system->GetMainSettings().moveWithTransform = false;
  system->GetMainSettings().randomSeed = 9;
  system->GetShapeModule().enabled = false;
  InitialModule& initial = system->GetInitialModule();
  // The cap equals the number of particles FillStorage writes, so the system starts full.
  initial.maxNumParticles = kParticles;
  initial.startLifetime.scalar = 1000.0f;
  // The scalar was changed directly, so the data derived from it has to be rebuilt. The bounce
  // curve below needs the same.
  initial.startLifetime.RebuildPolynomials();
  initial.gravityModifier = 1.0f;
  CollisionModule& collision = system->GetCollisionModule();
  collision.enabled = true;
  collision.type = CollisionModule::kTypeWorld;
  collision.quality = quality;
  collision.maxCollisionShapes = 1024;
  collision.m_Bounce.scalar = 0.8f;
  collision.m_Bounce.RebuildPolynomials();
  system->OnLoadComplete(1);
  ParticleStorage& ps = system->GetParticles();
  ParticleSet set = Particles();
  // Lifts the particles above the boxes, which are at most 3 high. Even the slowest, at 2 units a
  // second and without gravity, would cover 8 units in 4 of the run's 5 seconds, so the frames
  // include both falling and bouncing.
  for (Vector3f& p : set.position) p.y = 8.0f;
  system->Play();
  FillStorage(ps, set);
  CountingRaycast counter;
  // A fixed frame time makes the simulated motion independent of how long a frame takes to
  // compute. The plus turns the lambda into a plain function pointer.
  SetParticleFrameClock(+[] { return 1.0f / 60.0f; });
  int64_t frames = 0, mostRays = 0;
  for (auto _ : state) {
    const int64_t before = counter.rays.load();
    ParticlesBeginUpdateHook();
    ParticlesEndUpdateHook();
    // The peak is kept beside the average, because an average could hide a single frame that casts
    // far more rays than the others.
    mostRays = std::max(mostRays, counter.rays.load() - before);
    ++frames;
  }
  state.counters["rays/frame"] = double(counter.rays.load()) / double(frames);
  state.counters["most rays/frame"] = double(mostRays);
  state.counters["particles"] = double(ps.Count());
  SetParticleFrameClock(nullptr);
  // Update jobs must finish before the system they work on is destroyed, and before the counter
  // goes out of scope and restores the real raycast interface.
  ParticleSystem::WaitForUpdateJobs();
  DestroyObjectChecked(go, false);
  // The slot is emptied before the settings are destroyed, so it never points to a dead object.
  SetManagerInSlot(kQualitySettingsSlot, nullptr);
  DestroyObject(qualitySettings);
}
void BM_Colliding10kMedium256Rays(benchmark::State& state) { CollidingFrames(state, CollisionModule::kQualityMedium); }
void BM_Colliding10kHigh(benchmark::State& state) { CollidingFrames(state, CollisionModule::kQualityHigh); }
// The frame count is fixed because the system is not reset between frames. Both qualities then
// cover the same 5 simulated seconds.
BENCHMARK(BM_Colliding10kMedium256Rays)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_Colliding10kHigh)->Unit(benchmark::kMillisecond)->Iterations(300);

// Seeded, so the cache and the map receive the same million points in the same order.
std::vector<std::pair<Vector3f, Vector3f>> CachePoints() {
  // About 37k distinct voxel-and-face keys, below the cache's cap, visited again and again.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-8, 8), height(-6, 6), dir(-1, 1);
  std::vector<std::pair<Vector3f, Vector3f>> points;
  for (int i = 0; i < kCacheOperations; ++i)
    points.push_back(
        {Vector3f(place(random), height(random), place(random)), Vector3f(dir(random), dir(random), dir(random))});
  return points;
}

void BM_VoxelCacheInsertLookup1M(benchmark::State& state) {
  const auto points = CachePoints();
  int64_t found = 0;
  for (auto _ : state) {
    // Built inside the loop so that every iteration starts empty. The map benchmark does the same,
    // so growth and teardown are timed in both.
    ParticleCollisionCache cache;
    for (const auto& [p, d] : points) cache.Insert(p, d, Vector3f(0, 1, 0), p.y, 1, 2, 0.5f);
    Vector3f normal;
    float distance;
    int32_t collider, body;
    for (const auto& [p, d] : points) found += cache.Lookup(p, d, 0.5f, normal, distance, collider, body);
    state.counters["entries"] = double(cache.Size());
  }
  benchmark::DoNotOptimize(found);
  // Each point is inserted once and looked up once, which makes 2,000,000 items an iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * kCacheOperations * 2);
}
BENCHMARK(BM_VoxelCacheInsertLookup1M)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapInsertLookup1M(benchmark::State& state) {
  const auto points = CachePoints();
  int64_t found = 0;
  for (auto _ : state) {
    std::unordered_map<uint64_t, CollisionCacheEntry> map;
    for (const auto& [p, d] : points) {
      // Using the cache's own key function with the same 0.5 gives both tables the same keys and
      // charges both for computing them.
      const uint64_t key = ParticleCollisionCache::Key(p, d, 0.5f);
      // A repeated key overwrites its entry, so the map's final size is the number of distinct
      // keys.
      map[key] = CollisionCacheEntry{key, Vector3f(0, 1, 0), p.y, 1, 2};
    }
    for (const auto& [p, d] : points) found += map.count(ParticleCollisionCache::Key(p, d, 0.5f));
    state.counters["entries"] = double(map.size());
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(int64_t(state.iterations()) * kCacheOperations * 2);
}
BENCHMARK(BM_UnorderedMapInsertLookup1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The world must be running before any benchmark creates objects. Particle classes are
  // registered through the callback, as part of that startup.
  StartPhysicsBenchWorld(+[] { RegisterParticleSystemClasses(); });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  EndPhysicsBenchWorld();
  return 0;
}
