// 3D physics queries and the fixed step. Raycast and RaycastAll through the physics manager over
// 1000 static boxes in 32 layers, 10k rays an iteration under a layer mask, against Bullet's own
// rayTest (closest and all hits, the same boxes, the mask as the callback's filter mask) on a
// collision world of the same boxes; then the fixed step of 200 static boxes (the widget
// toolkit's case: buttons that are only cast against) against a raw stepSimulation of 200
// static bodies; then 200 box colliders of one kinematic body each moved once (a slide tween's
// frame) against Bullet's in-place child updates of a compound of 200 boxes; then 1000 rigid
// boxes settling on a floor for 500 fixed steps against raw stepSimulation of the same world,
// and 100 character controllers moving over a 1000-triangle mesh against the raw capsule sweeps
// of their passes; and a frame of a 32 x 32 skinned cloth (its set-up from the skinned vertices,
// the cloth scene's step, the write-back) against a btSoftBody patch of the same grid stepped in
// a soft-body world. Both sides run in this one program.
//
// Sections: the scenes: boxes, rays and Bullet's own world; raycasts and the fixed step; a
// compound's children moved; rigid bodies; character controllers; cloth; the physics world around
// the run.

#include <benchmark/benchmark.h>

#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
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
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ClothUpdate.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysXCallbacks.h"
#include "Runtime/Player/PlayerClasses.h"
#include "bench/Support/PhysicsBenchWorld.h"

// --- the scenes: boxes, rays and Bullet's own world ----------------------------------------------

namespace {

constexpr int kQueryBoxes = 1000;
constexpr int kRays = 10000;
constexpr int kStepBoxes = 200;
constexpr uint32_t kMask = 0xF0F0F0F0u;  // half the 32 layers
// Rays long enough to cross the world (it spans 100 units; rays start 60 from its middle). Both
// sides cast the same length: Bullet's convex-cast ray test grows its tolerance with the ray's
// length, so much longer rays make it report grazing hits a little outside the boxes.
constexpr float kFar = 200.0f;

struct BoxPlan {
  Vector3f position, size;
  uint32_t layer;
};
struct RayPlan {
  Vector3f origin, direction;
};

std::vector<BoxPlan> Boxes(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(-50, 50), size(0.5f, 3);
  std::vector<BoxPlan> boxes;
  for (int i = 0; i < count; ++i)
    boxes.push_back({Vector3f(place(random), place(random), place(random)),
                     Vector3f(size(random), size(random), size(random)), uint32_t(i % 32)});
  return boxes;
}

std::vector<RayPlan> Rays() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-50, 50);
  std::vector<RayPlan> rays;
  for (int i = 0; i < kRays; ++i) {
    const Vector3f from(place(random), place(random), -60);
    const Vector3f to(place(random), place(random), 60);
    rays.push_back({from, Normalize(to - from)});
  }
  return rays;
}

PhysicsManager* g_Manager = nullptr;

/// The boxes as game objects with box colliders in the manager's scene, for one benchmark.
class EngineBoxes {
 public:
  explicit EngineBoxes(const std::vector<BoxPlan>& boxes) {
    for (const BoxPlan& wanted : boxes) {
      GameObject* go = MakeGameObjectWithComponents("Box", "Transform", nullptr);
      go->SetLayer(wanted.layer);
      go->GetTransform()->SetLocalPosition(wanted.position);
      auto* box = static_cast<BoxCollider*>(AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr));
      box->SetSize(wanted.size);
      m_Objects.push_back(go);
    }
  }
  ~EngineBoxes() {
    for (GameObject* go : m_Objects) DestroyObjectChecked(go, false);
  }

 private:
  std::vector<GameObject*> m_Objects;
};

/// The same boxes in a Bullet collision world: one object per box, its group the layer's bit.
class BulletWorld {
 public:
  explicit BulletWorld(const std::vector<BoxPlan>& boxes, bool dynamics) : m_Dispatcher(&m_Configuration) {
    if (dynamics)
      m_World = std::make_unique<btDiscreteDynamicsWorld>(&m_Dispatcher, &m_Broadphase, &m_Solver, &m_Configuration);
    else
      m_World = std::make_unique<btCollisionWorld>(&m_Dispatcher, &m_Broadphase, &m_Configuration);
    for (const BoxPlan& wanted : boxes) {
      auto shape = std::make_unique<btBoxShape>(btVector3(wanted.size.x, wanted.size.y, wanted.size.z) * 0.5f);
      btTransform pose;
      pose.setIdentity();
      pose.setOrigin(btVector3(wanted.position.x, wanted.position.y, wanted.position.z));
      const int group = int(1u << wanted.layer);
      if (dynamics) {
        auto body = std::make_unique<btRigidBody>(0.0f, nullptr, shape.get());
        body->setWorldTransform(pose);
        static_cast<btDiscreteDynamicsWorld*>(m_World.get())->addRigidBody(body.get(), group, -1);
        m_Objects.push_back(std::move(body));
      } else {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        object->setWorldTransform(pose);
        m_World->addCollisionObject(object.get(), group, -1);
        m_Objects.push_back(std::move(object));
      }
      m_Shapes.push_back(std::move(shape));
    }
    m_World->updateAabbs();
  }
  ~BulletWorld() {
    for (auto& object : m_Objects) m_World->removeCollisionObject(object.get());
  }
  btCollisionWorld& World() { return *m_World; }
  btDiscreteDynamicsWorld& Dynamics() { return *static_cast<btDiscreteDynamicsWorld*>(m_World.get()); }

 private:
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher;
  btDbvtBroadphase m_Broadphase;
  btSequentialImpulseConstraintSolver m_Solver;
  std::unique_ptr<btCollisionWorld> m_World;
  std::vector<std::unique_ptr<btBoxShape>> m_Shapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_Objects;
};

// --- raycasts and the fixed step -----------------------------------------------------------------

void BM_Raycast(benchmark::State& state) {
  EngineBoxes boxes(Boxes(kQueryBoxes, 1));
  const std::vector<RayPlan> rays = Rays();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const RayPlan& ray : rays) {
      RaycastHit hit;
      hits += g_Manager->Raycast(Ray(ray.origin, ray.direction), kFar, hit, kMask, kQueryTriggerUseGlobal);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/iteration"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

void BM_BulletRayTestClosest(benchmark::State& state) {
  BulletWorld world(Boxes(kQueryBoxes, 1), false);
  const std::vector<RayPlan> rays = Rays();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const RayPlan& ray : rays) {
      const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
      const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kFar;
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      callback.m_collisionFilterMask = int(kMask);
      world.World().rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/iteration"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_BulletRayTestClosest)->Unit(benchmark::kMillisecond);

void BM_RaycastAll(benchmark::State& state) {
  EngineBoxes boxes(Boxes(kQueryBoxes, 1));
  const std::vector<RayPlan> rays = Rays();
  int64_t hits = 0;
  for (auto _ : state) {
    for (const RayPlan& ray : rays)
      hits +=
          int64_t(g_Manager->RaycastAll(Ray(ray.origin, ray.direction), kFar, kMask, kQueryTriggerUseGlobal).size());
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/iteration"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_RaycastAll)->Unit(benchmark::kMillisecond);

void BM_BulletRayTestAll(benchmark::State& state) {
  BulletWorld world(Boxes(kQueryBoxes, 1), false);
  const std::vector<RayPlan> rays = Rays();
  int64_t hits = 0;
  btCollisionWorld::AllHitsRayResultCallback callback(btVector3(0, 0, 0), btVector3(0, 0, 1));
  for (auto _ : state) {
    for (const RayPlan& ray : rays) {
      const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
      const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kFar;
      // One callback reused, its arrays emptied (capacity kept), as the engine reuses its buffer.
      callback.m_rayFromWorld = from;
      callback.m_rayToWorld = to;
      callback.m_collisionObjects.resize(0);
      callback.m_hitFractions.resize(0);
      callback.m_hitNormalWorld.resize(0);
      callback.m_hitPointWorld.resize(0);
      callback.m_closestHitFraction = 1;
      callback.m_collisionObject = nullptr;
      callback.m_collisionFilterMask = int(kMask);
      world.World().rayTest(from, to, callback);
      hits += callback.m_collisionObjects.size();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hits/iteration"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
BENCHMARK(BM_BulletRayTestAll)->Unit(benchmark::kMillisecond);

void BM_FixedStep200StaticBoxes(benchmark::State& state) {
  EngineBoxes boxes(Boxes(kStepBoxes, 2));
  for (auto _ : state) g_Manager->FixedStep();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FixedStep200StaticBoxes)->Unit(benchmark::kMicrosecond);

void BM_BulletStepSimulation200StaticBoxes(benchmark::State& state) {
  BulletWorld world(Boxes(kStepBoxes, 2), true);
  for (auto _ : state) world.Dynamics().stepSimulation(0.02f, 0);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_BulletStepSimulation200StaticBoxes)->Unit(benchmark::kMicrosecond);

// --- a compound's children moved -----------------------------------------------------------------

constexpr int kCompoundChildren = 200;

/// Where a tween frame places child i of the compound: along x, bobbing in y by the frame.
Vector3f CompoundChildPlace(int i, int frame) {
  return Vector3f(float(i) * 1.5f, std::sin(float(frame) * 0.05f + float(i)) * 0.5f, 0);
}

// The widget case: a kinematic body whose children each carry a box collider, every child moved
// once a frame as a slide tween moves it (the transform's change reaching its collider, the
// shape's pose within the body, the body's bounds).
void BM_KinematicCompound200ChildrenMovedOnce(benchmark::State& state) {
  GameObject* root = MakeGameObjectWithComponents("Root", "Transform", nullptr);
  static_cast<Rigidbody*>(AddComponentByClass(*root, kRigidbodyClassID, nullptr, nullptr))->SetIsKinematic(true);
  std::vector<Transform*> children;
  for (int i = 0; i < kCompoundChildren; ++i) {
    GameObject* go = MakeGameObjectWithComponents("Child", "Transform", nullptr);
    go->GetTransform()->SetParent(root->GetTransform());
    go->GetTransform()->SetLocalPosition(CompoundChildPlace(i, 0));
    AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr);
    children.push_back(go->GetTransform());
  }
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kCompoundChildren; ++i) children[size_t(i)]->SetLocalPosition(CompoundChildPlace(i, frame));
  }
  benchmark::DoNotOptimize(children.back()->GetPosition());
  state.SetItemsProcessed(int64_t(state.iterations()) * kCompoundChildren);
  DestroyObjectChecked(root, false);
}
BENCHMARK(BM_KinematicCompound200ChildrenMovedOnce)->Unit(benchmark::kMicrosecond);

// The same moves on a kinematic Bullet body carrying a compound of 200 unit boxes: each child's
// transform updated in place (the compound's local bounds recalculated) and the body's bounds
// updated in the world.
void BM_BulletCompound200ChildTransformsUpdated(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  btCompoundShape compound(false, kCompoundChildren);
  const auto place = [](int i, int frame) {
    const Vector3f p = CompoundChildPlace(i, frame);
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(btVector3(p.x, p.y, p.z));
    return pose;
  };
  for (int i = 0; i < kCompoundChildren; ++i) compound.addChildShape(place(i, 0), &box);
  btRigidBody body(0.0f, nullptr, &compound);
  body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  body.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&body);
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kCompoundChildren; ++i) {
      compound.updateChildTransform(i, place(i, frame), true);
      world.updateSingleAabb(&body);
    }
  }
  benchmark::DoNotOptimize(compound.getChildTransform(kCompoundChildren - 1));
  state.SetItemsProcessed(int64_t(state.iterations()) * kCompoundChildren);
  world.removeRigidBody(&body);
}
BENCHMARK(BM_BulletCompound200ChildTransformsUpdated)->Unit(benchmark::kMicrosecond);

// --- rigid bodies --------------------------------------------------------------------------------

constexpr int kBodies = 1000;
constexpr int kSettleSteps = 500;

/// Where the settling boxes start: a 10 x 10 grid, 10 layers high, a little apart.
Vector3f BodyStart(int i) {
  return Vector3f(float(i % 10) * 1.5f, 1.0f + float(i / 100) * 1.5f, float((i / 10) % 10) * 1.5f);
}

void BM_Rigidbody1000BoxesSettle500Steps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<GameObject*> objects;
    GameObject* floor = MakeGameObjectWithComponents("Floor", "Transform", nullptr);
    floor->GetTransform()->SetLocalPosition(Vector3f(7, -0.5f, 7));
    static_cast<BoxCollider*>(AddComponentByClass(*floor, kBoxColliderClassID, nullptr, nullptr))
        ->SetSize(Vector3f(40, 1, 40));
    objects.push_back(floor);
    for (int i = 0; i < kBodies; ++i) {
      GameObject* go = MakeGameObjectWithComponents("Body", "Transform", nullptr);
      go->GetTransform()->SetLocalPosition(BodyStart(i));
      AddComponentByClass(*go, kRigidbodyClassID, nullptr, nullptr);
      AddComponentByClass(*go, kBoxColliderClassID, nullptr, nullptr);
      objects.push_back(go);
    }
    state.ResumeTiming();
    for (int step = 0; step < kSettleSteps; ++step) g_Manager->FixedStep();
    state.PauseTiming();
    benchmark::DoNotOptimize(objects.back()->GetTransform()->GetPosition());
    int asleep = 0;
    for (GameObject* go : objects)
      if (auto* body = static_cast<Rigidbody*>(go->QueryComponentExactClass(kRigidbodyClassID)))
        asleep += body->IsSleeping();
    state.counters["asleep"] = asleep;
    for (GameObject* go : objects) DestroyObjectChecked(go, false);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSettleSteps);
}
BENCHMARK(BM_Rigidbody1000BoxesSettle500Steps)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulletStepSimulation1000BoxesSettle500Steps(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 6;
    btBoxShape floorShape(btVector3(20, 0.5f, 20));
    btRigidBody floor(0.0f, nullptr, &floorShape);
    floor.getWorldTransform().setOrigin(btVector3(7, -0.5f, 7));
    world.addRigidBody(&floor);
    // The world the kit builds: each body its box (a lone box at the body frame needs no
    // compound), the kit's sleep speeds and the rigid body's default angular drag of 0.05
    // (Bullet's own damping here, which the kit applies itself); the box's exact inertia.
    btBoxShape unit(btVector3(0.5f, 0.5f, 0.5f));
    const btVector3 inertia(1.0f / 6, 1.0f / 6, 1.0f / 6);
    const float sleepSpeed = std::sqrt(2.0f * 0.005f);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
      auto body = std::make_unique<btRigidBody>(1.0f, nullptr, &unit, inertia);
      body->setSleepingThresholds(sleepSpeed, sleepSpeed);
      body->setDamping(0, 0.05f);
      const Vector3f p = BodyStart(i);
      body->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
    state.ResumeTiming();
    for (int step = 0; step < kSettleSteps; ++step) world.stepSimulation(0.02f, 0, 0.02f);
    state.PauseTiming();
    benchmark::DoNotOptimize(bodies.back()->getWorldTransform().getOrigin());
    int asleep = 0;
    for (auto& body : bodies) asleep += !body->isActive();
    state.counters["asleep"] = asleep;
    for (auto& body : bodies) world.removeRigidBody(body.get());
    world.removeRigidBody(&floor);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSettleSteps);
}
BENCHMARK(BM_BulletStepSimulation1000BoxesSettle500Steps)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- character controllers -----------------------------------------------------------------------

constexpr int kControllers = 100;
constexpr int kGridX = 25, kGridZ = 20;  // 2 x 25 x 20 = 1000 triangles

std::vector<Vector3f> TerrainVertices() {
  std::vector<Vector3f> vertices;
  for (int z = 0; z <= kGridZ; ++z)
    for (int x = 0; x <= kGridX; ++x)
      vertices.emplace_back(float(x) * 2 - 25, 0.3f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.5f),
                            float(z) * 2 - 20);
  return vertices;
}
std::vector<int32_t> TerrainIndices() {
  std::vector<int32_t> indices;
  for (int z = 0; z < kGridZ; ++z)
    for (int x = 0; x < kGridX; ++x) {
      const int32_t a = z * (kGridX + 1) + x, b = a + 1, c = a + kGridX + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  return indices;
}
Vector3f ControllerStart(int i) { return Vector3f(float(i % 10) * 4 - 20, 1.5f, float(i / 10) * 3.5f - 18); }
const Vector3f kStride(0.05f, -0.05f, 0.02f);

void BM_CharacterControllers100MovesOver1000Triangles(benchmark::State& state) {
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const std::vector<Vector3f> vertices = TerrainVertices();
  std::vector<int32_t> indices = TerrainIndices();
  mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
  mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, kMeshTriangles);
  GameObject* ground = MakeGameObjectWithComponents("Terrain", "Transform", nullptr);
  static_cast<MeshCollider*>(AddComponentByClass(*ground, kMeshColliderClassID, nullptr, nullptr))
      ->SetSharedMesh(mesh->GetInstanceID());
  std::vector<CharacterController*> controllers;
  for (int i = 0; i < kControllers; ++i) {
    GameObject* go = MakeGameObjectWithComponents("Walker", "Transform", nullptr);
    go->GetTransform()->SetLocalPosition(ControllerStart(i));
    controllers.push_back(
        static_cast<CharacterController*>(AddComponentByClass(*go, kCharacterControllerClassID, nullptr, nullptr)));
  }
  int64_t grounded = 0;
  for (auto _ : state)
    for (CharacterController* controller : controllers) grounded += (controller->Move(kStride) & 4) != 0;
  benchmark::DoNotOptimize(grounded);
  state.counters["grounded/move"] = double(grounded) / double(state.iterations() * kControllers);
  state.SetItemsProcessed(int64_t(state.iterations()) * kControllers);
  for (CharacterController* controller : controllers) DestroyObjectChecked(controller->GetGameObjectPtr(), false);
  DestroyObjectChecked(ground, false);
  DestroyObject(mesh);
}
BENCHMARK(BM_CharacterControllers100MovesOver1000Triangles)->Unit(benchmark::kMicrosecond);

void BM_BulletCapsuleSweeps100Over1000Triangles(benchmark::State& state) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  const std::vector<Vector3f> vertices = TerrainVertices();
  const std::vector<int32_t> indices = TerrainIndices();
  btTriangleIndexVertexArray array(int(indices.size() / 3), const_cast<int32_t*>(indices.data()),
                                   3 * int(sizeof(int32_t)), int(vertices.size()), const_cast<float*>(&vertices[0].x),
                                   int(sizeof(Vector3f)));
  btBvhTriangleMeshShape terrain(&array, true);
  btCollisionObject ground;
  ground.setCollisionShape(&terrain);
  world.addCollisionObject(&ground);
  world.updateAabbs();
  // An added controller fits itself to radius 0.5 and height 2: a cylinder of 1 between the caps.
  const btCapsuleShape capsule(0.5f, 1.0f);
  std::vector<btVector3> positions;
  for (int i = 0; i < kControllers; ++i) {
    const Vector3f p = ControllerStart(i);
    positions.emplace_back(p.x, p.y, p.z);
  }
  const float lift = 0.3f, skin = 0.08f;
  int64_t grounded = 0;
  for (auto _ : state) {
    for (btVector3& p : positions) {
      // The three passes of a move: up by the step, sideways, down by the step and the fall.
      const btVector3 passes[3] = {btVector3(0, lift, 0), btVector3(kStride.x, 0, kStride.z),
                                   btVector3(0, kStride.y - lift, 0)};
      for (const btVector3& d : passes) {
        const btVector3 to = p + d + d.normalized() * skin;
        btCollisionWorld::ClosestConvexResultCallback callback(p, to);
        world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), p),
                              btTransform(btQuaternion::getIdentity(), to), callback);
        const float length = d.length() + skin;
        const float travel =
            callback.hasHit() ? std::max(0.0f, callback.m_closestHitFraction * length - skin) : d.length();
        p += d.normalized() * std::min(travel, d.length());
        if (&d == &passes[2]) grounded += callback.hasHit();
      }
    }
  }
  benchmark::DoNotOptimize(grounded);
  state.counters["grounded/move"] = double(grounded) / double(state.iterations() * kControllers);
  state.SetItemsProcessed(int64_t(state.iterations()) * kControllers);
  world.removeCollisionObject(&ground);
}
BENCHMARK(BM_BulletCapsuleSweeps100Over1000Triangles)->Unit(benchmark::kMicrosecond);

// --- cloth ---------------------------------------------------------------------------------------

constexpr int kClothGrid = 32;
constexpr float kClothSpacing = 0.1f;
constexpr float kClothFrame = 1.0f / 60;
// The engine's default solver frequency over a frame of 1/60 s: five iterations, as the soft
// body's position iterations below.
constexpr int kClothIterations = 5;

void BM_Cloth32x32Frame(benchmark::State& state) {
  std::vector<Vector3f> vertices, normals;
  for (int r = 0; r < kClothGrid; ++r)
    for (int c = 0; c < kClothGrid; ++c) {
      vertices.emplace_back(float(c) * kClothSpacing, 0.0f, float(r) * kClothSpacing);
      normals.emplace_back(0.0f, 1.0f, 0.0f);
    }
  std::vector<int32_t> indices;
  for (int r = 0; r + 1 < kClothGrid; ++r)
    for (int c = 0; c + 1 < kClothGrid; ++c) {
      const int32_t a = r * kClothGrid + c, b = a + 1, d = a + kClothGrid, e = d + 1;
      indices.insert(indices.end(), {a, d, b, b, d, e});
    }
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
  mesh->SetNormals(normals.data(), uint32_t(normals.size()));
  mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, kMeshTriangles);
  GameObject* go = MakeGameObjectWithComponents("Cloth", "Transform", nullptr);
  auto* renderer =
      static_cast<SkinnedMeshRenderer*>(AddComponentByClass(*go, kSkinnedMeshRendererClassID, nullptr, nullptr));
  renderer->SetMesh(mesh->GetInstanceID());
  auto* cloth = static_cast<Cloth*>(AddComponentByClass(*go, kClothClassID, nullptr, nullptr));
  std::vector<ClothConstrainCoefficients> coefficients(vertices.size());
  for (int c = 0; c < kClothGrid; ++c) coefficients[size_t(c)].maxDistance = 0;
  cloth->SetCoefficients(coefficients);
  cloth->InitializeFromSkinnedMesh();
  // The skinned vertices as the renderer's cloth pass leaves them: the mesh's own stream.
  const VertexData& data = mesh->GetVertexData();
  const StreamInfo& stream = data.GetStream(0);
  dynamic_array<uint8_t>& skinned = renderer->GetWritableSkinnedVertices();
  skinned.resize_uninitialized(size_t(stream.stride) * vertices.size());
  std::memcpy(skinned.data(), data.GetDataPtr() + stream.offset, skinned.size());
  const uint32_t normalOffset = data.GetChannel(kShaderChannelNormal).offset;
  physx::PxScene* scene = ClothUpdate::GetClothScene();
  for (auto _ : state) {
    cloth->SetupFromSkinnedVertices(skinned.data(), skinned.data() + normalOffset, int32_t(stream.stride));
    PhysXCallbacks::SimulateHelping(*scene, kClothFrame, PhysXCallbacks::GetClothCompletion());
    scene->fetchResults(true);
    cloth->WriteBack();
  }
  benchmark::DoNotOptimize(cloth->GetBoundsCenter());
  state.counters["lowest"] = cloth->GetBoundsCenter().y - cloth->GetBoundsExtents().y;
  state.SetItemsProcessed(int64_t(state.iterations()));
  DestroyObjectChecked(go, false);
  DestroyObject(mesh);
}
BENCHMARK(BM_Cloth32x32Frame)->Unit(benchmark::kMicrosecond);

void BM_BulletSoftBody32x32Frame(benchmark::State& state) {
  btSoftBodyRigidBodyCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, -9.81f, 0));
  btSoftBodyWorldInfo& info = world.getWorldInfo();
  info.m_gravity = btVector3(0, -9.81f, 0);
  info.m_sparsesdf.Initialize();
  const float size = float(kClothGrid - 1) * kClothSpacing;
  btSoftBody* patch =
      btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(size, 0, 0), btVector3(0, 0, size),
                                     btVector3(size, 0, size), kClothGrid, kClothGrid, 0, true);
  for (int c = 0; c < kClothGrid; ++c) patch->setMass(c, 0);
  patch->m_cfg.piterations = kClothIterations;
  patch->m_cfg.kDP = 0;
  world.addSoftBody(patch);
  for (auto _ : state) world.stepSimulation(kClothFrame, 0, kClothFrame);
  btScalar lowest = 0;
  for (int i = 0; i < patch->m_nodes.size(); ++i) lowest = std::min(lowest, patch->m_nodes[i].m_x.y());
  state.counters["lowest"] = lowest;
  state.SetItemsProcessed(int64_t(state.iterations()));
  world.removeSoftBody(patch);
  delete patch;
}
BENCHMARK(BM_BulletSoftBody32x32Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

// --- the physics world around the run ------------------------------------------------------------

int main(int argc, char** argv) {
  g_Manager = StartPhysicsBenchWorld(+[] {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  EndPhysicsBenchWorld();
  return 0;
}
