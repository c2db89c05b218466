// Loading a serialized file of 100k small objects through the persistent manager (open,
// produce by class id, read each object, register and wake them), against a plain reader written
// by hand for this one file layout, which reads the same bytes and decodes the same 100k objects
// into plain records (the floor without object creation and registration), and against a
// plain read of the bytes alone; these three report bytes per second of the file. A fourth runs
// the load's per-object table and lock work alone, without objects, so that the table shows
// how much of the load's time the loader's fixed rules for those tables take.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PersistentManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/InstanceIDMap.h"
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
    auto* asset = static_cast<BenchAsset*>(CreateObjectFromClassID(402, 0, kMemBaseObject, kCreateObjectDefault));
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

/// The bookkeeping that the loader's fixed rules ask of every object of the same load, alone:
/// the activation queue (an open-addressing table with the integer hash, grown at half full,
/// here reserved for the batch as the load does) found and filled under its recursive lock,
/// found again under it to mark the read, walked, sorted by id and cleared; then the instance-id
/// map filled under the object lock and searched once per object for its awake call. The ids are
/// the load's (a contiguous range); each round ends with the ids erased from the map, as the
/// load's own rounds leave it. No object is made, read or woken.
void BM_LoadBookkeepingAlone(benchmark::State& state) {
  struct ActivationHash {
    size_t operator()(int32_t id) const { return HashInstanceID(id); }
  };
  hash_map<int32_t, ActivationEntry, ActivationHash> queue(0, kMemSerialization);
  queue.set_empty_key(InstanceIDMap::kEmptyKey);
  queue.set_deleted_key(InstanceIDMap::kDeletedKey);
  InstanceIDMap map(kObjectCount, kMemSTL);
  Mutex queueLock, objectLock;
  constexpr size_t ahead = AwakeFromLoadQueue::kPrefetchDistance;
  std::vector<int32_t> ids(kObjectCount);
  // Stand-ins for the objects: the tables only store and hand back the pointers.
  std::vector<uint64_t> objects(kObjectCount);
  for (int i = 0; i < kObjectCount; ++i) ids[size_t(i)] = 200002 + 2 * i;
  int64_t woken = 0;
  for (auto _ : state) {
    {
      MutexLock lock(queueLock);
      queue.reserve(queue.size() + ids.size());
    }
    for (size_t i = 0; i < ids.size(); ++i) {
      {
        MutexLock lock(queueLock);
        if (i + ahead < ids.size()) queue.prefetch(ids[i + ahead]);
        if (queue.find(ids[i]) == queue.end()) {
          auto* object = reinterpret_cast<Object*>(&objects[i]);
          queue.insert(ids[i], ActivationEntry{ids[i], object, false, true});
        }
      }
      MutexLock lock(queueLock);
      auto it = queue.find(ids[i]);
      if (it != queue.end()) it->second.completed = true;
    }
    dynamic_array<AwakeFromLoadQueueItem> items(kMemTempAlloc);
    {
      MutexLock lock(queueLock);
      using Bucket = decltype(queue)::value_type;
      items.resize_uninitialized(queue.size() + 1);
      items.resize_uninitialized(queue.gather(
          items.data(),
          [](const Bucket& b) {
            return AwakeFromLoadQueueItem{b.second.object, b.first, 0};
          },
          [](const Bucket& b) { return b.second.object != nullptr; }));
      queue.clear();
    }
    AwakeFromLoadQueue::SortByInstanceID(items);
    {
      MutexLock lock(objectLock);
      map.Reserve(items.size());
      for (size_t i = 0; i < items.size(); ++i) {
        if (i + ahead < items.size()) map.Prefetch(items[i + ahead].instanceID);
        map.Insert(items[i].instanceID, items[i].object);
      }
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (i + ahead < items.size()) map.Prefetch(items[i + ahead].instanceID);
      woken += map.Find(items[i].instanceID) != nullptr;
    }
    state.PauseTiming();
    {
      MutexLock lock(objectLock);
      for (int32_t id : ids) map.Erase(id);
    }
    state.ResumeTiming();
  }
  if (woken != int64_t(state.iterations()) * kObjectCount) state.SkipWithError("an id went missing");
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

/// What the hand-written reader makes of one object.
struct DecodedAsset {
  int64_t pathID;
  int32_t value;
  float scale;
};

/// Bounds-checked little-endian cursor over the file's bytes.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_At(begin), m_End(end) {}
  template <class T>
  bool Read(T& value) {
    if (size_t(m_End - m_At) < sizeof(T)) return false;
    memcpy(&value, m_At, sizeof(T));
    m_At += sizeof(T);
    return true;
  }
  bool Skip(size_t bytes) {
    if (size_t(m_End - m_At) < bytes) return false;
    m_At += bytes;
    return true;
  }
  bool SkipCString() {
    const void* nul = memchr(m_At, 0, size_t(m_End - m_At));
    if (!nul) return false;
    m_At = static_cast<const uint8_t*>(nul) + 1;
    return true;
  }
  void Align4() { m_At = m_Begin + ((size_t(m_At - m_Begin) + 3) & ~size_t(3)); }

 private:
  const uint8_t* m_Begin;
  const uint8_t* m_At;
  const uint8_t* m_End;
};

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

/// Decodes the bench file (format 15, little-endian metadata with type trees): header, types,
/// object table, then each object's two fields, the last 8 bytes of its data.
bool DecodeByHand(const std::vector<uint8_t>& file, std::vector<DecodedAsset>& out) {
  out.clear();
  if (file.size() < 20) return false;
  const uint32_t metadataSize = BigEndian32(&file[0]), dataOffset = BigEndian32(&file[12]);
  if (BigEndian32(&file[8]) != 15 || file[16] != 0 || 20 + uint64_t(metadataSize) > file.size() ||
      dataOffset > file.size())
    return false;
  ByteCursor metadata(file.data() + 20, file.data() + 20 + metadataSize);
  int32_t platform = 0, typeCount = 0, objectCount = 0;
  uint8_t hasTrees = 0;
  if (!metadata.SkipCString() || !metadata.Read(platform) || !metadata.Read(hasTrees) || !metadata.Read(typeCount))
    return false;
  for (int32_t t = 0; t < typeCount; ++t) {
    int32_t classID = 0;
    if (!metadata.Read(classID) || !metadata.Skip(classID < 0 ? 32 : 16)) return false;
    uint32_t nodes = 0, strings = 0;
    if (hasTrees && (!metadata.Read(nodes) || !metadata.Read(strings) || !metadata.Skip(size_t(nodes) * 24 + strings)))
      return false;
  }
  if (!metadata.Read(objectCount) || objectCount < 0) return false;
  out.reserve(size_t(objectCount));
  const uint8_t* data = file.data() + dataOffset;
  const size_t dataSize = file.size() - dataOffset;
  for (int32_t i = 0; i < objectCount; ++i) {
    int64_t pathID = 0;
    uint32_t start = 0, size = 0;
    int32_t typeID = 0;
    uint16_t classID = 0, scriptIndex = 0;
    uint8_t stripped = 0;
    metadata.Align4();
    if (!metadata.Read(pathID) || !metadata.Read(start) || !metadata.Read(size) || !metadata.Read(typeID) ||
        !metadata.Read(classID) || !metadata.Read(scriptIndex) || !metadata.Read(stripped))
      return false;
    if (size < 8 || start > dataSize || dataSize - start < size) return false;
    DecodedAsset asset{pathID, 0, 0};
    memcpy(&asset.value, data + start + size - 8, 4);
    memcpy(&asset.scale, data + start + size - 4, 4);
    out.push_back(asset);
  }
  return true;
}

void BM_DecodeTheSameObjectsByHand(benchmark::State& state) {
  std::vector<uint8_t> buffer(g_FileSize);
  std::vector<DecodedAsset> decoded;
  for (auto _ : state) {
    FILE* file = fopen(g_Path.c_str(), "rb");
    size_t read = fread(buffer.data(), 1, buffer.size(), file);
    fclose(file);
    if (read != buffer.size() || !DecodeByHand(buffer, decoded) || decoded.size() != size_t(kObjectCount) ||
        decoded.back().value != kObjectCount - 1) {
      state.SkipWithError("the bench file does not decode");
      break;
    }
    benchmark::DoNotOptimize(decoded.data());
    benchmark::ClobberMemory();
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
BENCHMARK(BM_LoadBookkeepingAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeTheSameObjectsByHand)->Unit(benchmark::kMillisecond);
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
