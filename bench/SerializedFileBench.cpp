// Loading a serialized file of 100k small objects through the persistent manager (open,
// produce by class id, read each object, register and wake them), against a plain read of
// the same file's bytes into memory. Both report bytes per second of the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {

constexpr int kObjectCount = 100000;

/// A small asset: two numbers (class id 402, outside the class list).
class BenchAsset : public EditorExtension {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(BenchAsset, EditorExtension, 402)

 public:
  BenchAsset(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
  VELTO_INLINE_TRANSFER_SLOTS

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
  }
  int32_t m_Value = 0;
  float m_Scale = 0;
};

std::string g_Path;
size_t g_FileSize = 0;

void WriteBenchFile() {
  char folder[] = "/tmp/velto-bench-XXXXXX";
  if (!mkdtemp(folder)) return;
  g_Path = std::string(folder) + "/objects.assets";
  SerializedFileWriter writer(15);
  std::vector<BenchAsset*> assets;
  for (int i = 0; i < kObjectCount; ++i) {
    auto* asset =
        static_cast<BenchAsset*>(CreateObjectFromClassID(402, 0, kMemBaseObject, kCreateObjectDefault));
    asset->m_Value = i;
    asset->m_Scale = float(i) * 0.5f;
    writer.AddObject(i + 1, *asset);
    assets.push_back(asset);
  }
  std::vector<uint8_t> bytes = writer.Build();
  g_FileSize = bytes.size();
  FILE* file = fopen(g_Path.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  for (BenchAsset* asset : assets) DestroyObject(asset);
}

void DestroyBenchObjects() {
  dynamic_array<Object*> objects(kMemTempAlloc);
  FindObjectsOfClass(402, objects, false);
  for (Object* object : objects) DestroyObject(object);
}

void BM_LoadFileOfSmallObjects(benchmark::State& state) {
  PersistentManager& manager = *GetPersistentManager();
  for (auto _ : state) {
    manager.LoadFileCompletely(g_Path, nullptr, nullptr, -1, true, nullptr);
    manager.AwakeQueuedObjects();
    state.PauseTiming();
    DestroyBenchObjects();
    manager.UnloadFile(g_Path, true);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_FileSize));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_PlainReadOfTheSameBytes(benchmark::State& state) {
  std::vector<uint8_t> buffer(g_FileSize);
  for (auto _ : state) {
    FILE* file = fopen(g_Path.c_str(), "rb");
    size_t read = fread(buffer.data(), 1, buffer.size(), file);
    fclose(file);
    benchmark::DoNotOptimize(read);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_FileSize));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

BENCHMARK(BM_LoadFileOfSmallObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  CreateFileSystem();
  RegisterAllNativeClasses();
  RegisterClassCallbacks(
      402, [] { RegisterClassTypeInfo<BenchAsset>(); }, nullptr, nullptr, nullptr);
  InitializeAllClasses();
  CreatePersistentManager();
  WriteBenchFile();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  DestroyPersistentManager();
  unlink(g_Path.c_str());
  rmdir(g_Path.substr(0, g_Path.rfind('/')).c_str());
  DestroyFileSystem();
  CleanupRuntime();
  return 0;
}
