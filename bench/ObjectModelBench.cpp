// The object model's hot paths, each against a standard peer in the same run:
// - instance-id lookup: the engine's instance-id map (raw, and through the registry lookup that
//   every reference dereference takes) against std::unordered_map, at 10k and 1M live objects,
//   looking ids up in a shuffled order;
// - local-to-world matrices of a deep transform chain against a plain loop of glm matrix
//   products over the same local poses (translate x rotate x scale per level).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"

namespace {

// --- instance-id lookup --------------------------------------------------------------------------

// Run-time ids as the engine hands them out: -12, -14, ...
std::vector<int32_t> MakeIDs(size_t count) {
  std::vector<int32_t> ids(count);
  for (size_t i = 0; i < count; ++i) ids[i] = -12 - 2 * int32_t(i);
  return ids;
}

std::vector<int32_t> Shuffled(std::vector<int32_t> ids) {
  std::mt19937 random(12345);
  std::shuffle(ids.begin(), ids.end(), random);
  return ids;
}

// The lookups never dereference what they find, so the objects are stand-in addresses.
Object* FakeObject(int32_t id) { return reinterpret_cast<Object*>(uintptr_t(uint32_t(id)) << 4); }

template <class Lookup>
void RunLookups(benchmark::State& state, const std::vector<int32_t>& order, Lookup lookup) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(order[i]));
    if (++i == order.size()) i = 0;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_InstanceIDMapFind(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  InstanceIDMap map(131072);
  for (int32_t id : ids) map.Insert(id, FakeObject(id));
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [&](int32_t id) { return map.Find(id); });
}

void BM_RegistryLookup(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  InstanceIDMap& map = *GetInstanceIDMap();
  {
    ObjectRegistryLock lock;
    for (int32_t id : ids) map.Insert(id, FakeObject(id));
  }
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [](int32_t id) { return InstanceIDToObjectIfLive(id); });
  ObjectRegistryLock lock;
  for (int32_t id : ids) map.Erase(id);
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const size_t count = size_t(state.range(0));
  std::vector<int32_t> ids = MakeIDs(count);
  std::unordered_map<int32_t, Object*> map;
  map.reserve(131072);
  for (int32_t id : ids) map.emplace(id, FakeObject(id));
  std::vector<int32_t> order = Shuffled(ids);
  RunLookups(state, order, [&](int32_t id) {
    auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
  });
}

// --- transform chains ----------------------------------------------------------------------------

struct Pose {
  Vector3f position;
  Quaternionf rotation;
  Vector3f scale;
};

Pose PoseOfLevel(int i) {
  const float f = float(i);
  return Pose{Vector3f(0.5f + 0.01f * f, 0.25f, -0.1f * float(i % 7)),
              NormalizeSafe(Quaternionf(0.05f * float(i % 5), 0.1f, 0.02f * float(i % 3), 1.0f)),
              Vector3f(1.0f + 0.001f * float(i % 4), 1.0f, 1.0f - 0.001f * float(i % 2))};
}

/// A chain of game objects, each the child of the previous one, with the poses above.
class Chain {
 public:
  explicit Chain(int depth) {
    for (int i = 0; i < depth; ++i) {
      GameObject* gameObject = MakeGameObjectWithComponents("level", "Transform", nullptr);
      Transform* t = gameObject->GetTransform();
      if (!m_Transforms.empty()) t->SetParent(m_Transforms.back(), 0);
      const Pose pose = PoseOfLevel(i);
      t->SetLocalTRS(pose.position, pose.rotation, pose.scale);
      m_Transforms.push_back(t);
    }
  }
  ~Chain() { DestroyObjectChecked(m_Transforms.front()->GetGameObjectPtr(), 0); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  Transform& Root() { return *m_Transforms.front(); }
  Transform& Leaf() { return *m_Transforms.back(); }
  const std::vector<Transform*>& Levels() const { return m_Transforms; }

 private:
  std::vector<Transform*> m_Transforms;
};

std::vector<Pose> Poses(int depth) {
  std::vector<Pose> poses;
  for (int i = 0; i < depth; ++i) poses.push_back(PoseOfLevel(i));
  return poses;
}

glm::mat4 GlmTRS(const Pose& p) {
  return glm::translate(glm::mat4(1.0f), glm::vec3(p.position.x, p.position.y, p.position.z)) *
         glm::mat4_cast(glm::quat(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z)) *
         glm::scale(glm::mat4(1.0f), glm::vec3(p.scale.x, p.scale.y, p.scale.z));
}

// The leaf's matrix after the whole chain was invalidated: every level is rebuilt.
void BM_TransformLeafMatrix(benchmark::State& state) {
  Chain chain(int(state.range(0)));
  Matrix4x4f out;
  for (auto _ : state) {
    chain.Root().InvalidateSubtree();
    chain.Leaf().CalculateLocalToWorld(out);
    benchmark::DoNotOptimize(out.m_Data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Moving the root: the change notification walks the chain, then the leaf's matrix is rebuilt.
void BM_TransformLeafMatrixAfterRootMove(benchmark::State& state) {
  Chain chain(int(state.range(0)));
  Matrix4x4f out;
  float x = 0.0f;
  for (auto _ : state) {
    x += 1.0f;
    chain.Root().SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
    chain.Leaf().CalculateLocalToWorld(out);
    benchmark::DoNotOptimize(out.m_Data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every level's matrix, root first, after invalidation (each query reuses its father's cache).
void BM_TransformAllLevelMatrices(benchmark::State& state) {
  Chain chain(int(state.range(0)));
  Matrix4x4f out;
  for (auto _ : state) {
    chain.Root().InvalidateSubtree();
    for (Transform* t : chain.Levels()) {
      t->CalculateLocalToWorld(out);
      benchmark::DoNotOptimize(out.m_Data);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The peer: the same product as a plain loop of glm TRS matrices, keeping every level's result.
void BM_GlmChainProducts(benchmark::State& state) {
  const std::vector<Pose> poses = Poses(int(state.range(0)));
  std::vector<glm::mat4> world(poses.size());
  for (auto _ : state) {
    glm::mat4 m(1.0f);
    for (size_t i = 0; i < poses.size(); ++i) {
      m = m * GlmTRS(poses[i]);
      world[i] = m;
    }
    benchmark::DoNotOptimize(world.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_InstanceIDMapFind)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_RegistryLookup)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_UnorderedMapFind)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_TransformLeafMatrix)->Arg(32)->Arg(256)->Arg(1024);
BENCHMARK(BM_TransformLeafMatrixAfterRootMove)->Arg(32)->Arg(256)->Arg(1024);
BENCHMARK(BM_TransformAllLevelMatrices)->Arg(32)->Arg(256)->Arg(1024);
BENCHMARK(BM_GlmChainProducts)->Arg(32)->Arg(256)->Arg(1024);

int main(int argc, char** argv) {
  InitializeRuntime();
  InitializeObjectModel();
  InitializeObjectModelGraphics();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupObjectModel();
  CleanupRuntime();
  return 0;
}
