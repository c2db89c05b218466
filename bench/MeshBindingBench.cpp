// Mesh.vertices of 10000 vertices set and read back from managed code through the wrappers
// (the resolved internal calls, the script-access gate and the managed array) against the
// native mesh calls on a plain buffer, in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "Managed/Engine/Mesh.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelSetup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace {

// Times writing and reading back 10000 vertex positions, once through the managed mesh wrapper
// with a managed array and once on a native mesh with plain vectors. Both benchmarks build the
// same positions before their timed loop, do one set and one get per iteration, and destroy their
// mesh afterwards. main brings up the runtime, scripting, the classes and the object model before
// running them, since both create engine objects.
constexpr int32_t kVertexCount = 10000;

void BM_MeshVerticesSetGetManaged(benchmark::State& state) {
  auto* mesh = RuntimeApi::New<VeltoEngine::Mesh>();
  auto* positions = ManagedArrayOf<VeltoEngine::Vector3>::New(kVertexCount);
  for (int32_t i = 0; i < kVertexCount; ++i) positions->Data()[i] = VeltoEngine::Vector3{float(i), 1.0f, 2.0f};
  for (auto _ : state) {
    mesh->set_vertices(positions);
    benchmark::DoNotOptimize(mesh->get_vertices());
  }
  // The benchmark holds the managed wrapper, so the native object behind it is looked up and
  // destroyed explicitly.
  DestroyObject(NativeObjectFromScripting(mesh));
}
BENCHMARK(BM_MeshVerticesSetGetManaged);

void BM_MeshVerticesSetGetNative(benchmark::State& state) {
  Object* object = CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
  object->ResetToDefaults();
  auto* mesh = static_cast<Mesh*>(object);
  std::vector<Vector3f> positions(kVertexCount);
  for (int32_t i = 0; i < kVertexCount; ++i) positions[size_t(i)] = Vector3f(float(i), 1.0f, 2.0f);
  // Sized once outside the loop, so GetVertices writes into existing storage and the vector's
  // allocation is not timed.
  std::vector<Vector3f> out(kVertexCount);
  for (auto _ : state) {
    mesh->SetVertices(positions.data(), kVertexCount);
    mesh->GetVertices(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  DestroyObject(object);
}
BENCHMARK(BM_MeshVerticesSetGetNative);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"MeshBindingBench"};
  InitializeScriptingRuntime("", "", 1, arguments);
  RegisterPlayerClasses();
  InitializeObjectModel();
  GetScriptingManager();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Teardown mirrors startup: the object model, set up after scripting, is cleaned up before the
  // scripting runtime shuts down.
  CleanupObjectModel();
  ShutdownScriptingRuntime();
  return 0;
}
