// Once the systems are warmed up, a frame of particle updates asks the heap for nothing: storage
// keeps its capacity, mesh shapes hold a reference to the mesh's vertex data instead of copying
// it, and the skinned surface keeps its bone matrices between updates. The engine's allocators
// take their blocks from the C heap, so counting the heap calls of the process counts every
// engine allocation. The systems are updated in place, as one
// update job would: the job queue's group records are pooled on their own schedule and are not
// what this measures. Under a sanitizer the sanitizer owns the heap and the count is off.
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Particles/ParticleModules.h"
#include "tests/Runtime/Particles/ParticleWindTestSupport.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELTO_PARTICLE_HEAP_COUNT 0
#else
#define VELTO_PARTICLE_HEAP_COUNT 1
#include "bench/Support/HeapCallCounter.h"
#endif

namespace {

#if VELTO_PARTICLE_HEAP_COUNT
Mesh* MakeQuadMesh() {
  auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(kMeshClassID, 0, kMemBaseObject, kCreateObjectDefault));
  const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
  const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  const int32_t indices[] = {0, 1, 2, 1, 3, 2};
  mesh->SetVertices(vertices, 4);
  mesh->SetNormals(normals, 4);
  mesh->SetColors32(colors, 4);
  mesh->SetTriangles(indices, 6, 0);
  // One bone carries every vertex, so the skinned surface has matrices to apply.
  BoneInfluence skin[4];
  for (BoneInfluence& influence : skin) influence.weight[0] = 1.0f;
  mesh->SetSkin(skin, 4);
  const Matrix4x4f bindPose(Matrix4x4f::kInitIdentity);
  mesh->SetBindPose(&bindPose, 1);
  return mesh;
}
#endif

TEST_F(ParticleTest, SteadyFramesOfShapeAndMeshSystemsMakeNoHeapCalls) {
#if !VELTO_PARTICLE_HEAP_COUNT
  GTEST_SKIP() << "the sanitizer owns the heap";
#else
  Mesh* mesh = MakeQuadMesh();
  GameObject* drawn = MakeGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
  static_cast<MeshFilter*>(drawn->QueryComponentExactClass(kMeshFilterClassID))->SetSharedMesh(mesh);
  Component* renderer = drawn->QueryComponentExactClass(kMeshRendererClassID);
  GameObject* skinnedObject = MakeGameObjectWithComponents("Skinned", "Transform", "SkinnedMeshRenderer", nullptr);
  auto* skinned =
      static_cast<SkinnedMeshRenderer*>(skinnedObject->QueryComponentExactClass(kSkinnedMeshRendererClassID));
  skinned->SetMesh(mesh->GetInstanceID());
  GameObject* bone = MakeGameObjectWithComponents("Bone", "Transform", nullptr);
  bone->GetTransform()->SetLocalPosition(Vector3f(0, 0, 5));
  skinned->GetBones().push_back(PPtr<Transform>(bone->GetTransform()->GetInstanceID()));

  const int32_t types[] = {kShapeConeBase, kShapeSphereVolume, kShapeMeshSurface, kShapeMeshRendererSurface,
                           kShapeSkinnedMeshRendererSurface};
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 10; ++i) {
    ParticleSystem* system = MakeSystem(Vector3f(float(i), 0, 0));
    system->GetMainSettings().randomSeed = uint32_t(10 + i);
    system->GetEmissionModule().rate.scalar = 200.0f;
    system->GetInitialModule().startLifetime.scalar = 0.5f;
    ShapeModule& shape = system->GetShapeModule();
    shape.type = types[i % 5];
    shape.placementMode = i % 3;
    shape.m_Mesh.SetInstanceID(mesh->GetInstanceID());
    shape.m_MeshRenderer.SetInstanceID(renderer->GetInstanceID());
    shape.m_SkinnedMeshRenderer.SetInstanceID(skinned->GetInstanceID());
    Load(*system);
    systems.push_back(system);
  }
  // Each system's begin, update and end, as the frame's hooks run them.
  auto frames = [&systems](int count) {
    for (int frame = 0; frame < count; ++frame)
      for (ParticleSystem* system : systems) system->UpdateImmediate(false, false, 1.0f / 60.0f);
  };
  frames(90);  // past a lifetime: births match deaths
  for (ParticleSystem* system : systems) {
    ShapeModule& shape = system->GetShapeModule();
    if (shape.type != kShapeSkinnedMeshRendererSurface) continue;
    shape.AcquireMeshData(system->GetState().worldToLocal);
    EXPECT_NE(shape.skinData, nullptr) << "the skinned surface skins its vertices";
    shape.ReleaseMeshData();
  }
  const uint64_t before = g_HeapCalls.load();
  frames(30);
  const uint64_t calls = g_HeapCalls.load() - before;
  EXPECT_EQ(calls, 0u) << "heap calls over 30 steady frames of " << systems.size() << " systems";
  for (ParticleSystem* system : systems) EXPECT_GT(system->GetParticleCount(), 50u) << system->GetShapeModule().type;
#endif
}

TEST_F(ParticleTest, SteadyFramesOfTheMotionModulesAndTheProceduralPathMakeNoHeapCalls) {
#if !VELTO_PARTICLE_HEAP_COUNT
  GTEST_SKIP() << "the sanitizer owns the heap";
#else
  FixedWindSources wind;
  WindSourceReading directional, spherical;
  directional.mainStrength = spherical.mainStrength = 2.0f;
  spherical.mode = 1;
  spherical.radius = 20.0f;
  wind.sources = {directional, spherical};
  WindListScope scope(&wind);
  std::vector<ParticleSystem*> systems;
  for (int i = 0; i < 8; ++i) {
    ParticleSystem* system = MakeSystem(Vector3f(float(i), 0, 0));
    system->GetMainSettings().randomSeed = uint32_t(30 + i);
    system->GetEmissionModule().rate.scalar = 200.0f;
    system->GetInitialModule().startLifetime.scalar = 0.5f;
    switch (i) {
      case 0: system->GetRotationModule().enabled = system->GetRotationBySpeedModule().enabled = true; break;
      case 1: system->GetVelocityModule().enabled = true; break;
      case 2:
        system->GetMainSettings().moveWithTransform = false;
        system->GetInheritVelocityModule().enabled = true;
        system->GetInheritVelocityModule().m_Curve.minMaxState = kMMCurve;
        break;
      case 3: system->GetForceModule().enabled = system->GetForceModule().randomizePerFrame = true; break;
      case 4: system->GetExternalForcesModule().enabled = true; break;
      case 5: system->GetClampVelocityModule().enabled = true; break;
      default:
        system->GetRotationModule().enabled = system->GetVelocityModule().enabled = true;
        system->GetForceModule().enabled = true;
        break;
    }
    Load(*system);
    systems.push_back(system);
  }
  // The last two take the procedural path, as a catch-up of a long span would.
  auto frames = [&systems](int count) {
    for (int frame = 0; frame < count; ++frame)
      for (size_t i = 0; i < systems.size(); ++i) systems[i]->UpdateImmediate(false, i >= 6, 1.0f / 60.0f);
  };
  frames(90);
  const uint64_t before = g_HeapCalls.load();
  frames(30);
  const uint64_t calls = g_HeapCalls.load() - before;
  EXPECT_EQ(calls, 0u) << "heap calls over 30 steady frames of " << systems.size() << " systems";
  for (ParticleSystem* system : systems) EXPECT_GT(system->GetParticleCount(), 50u);
#endif
}

}  // namespace
