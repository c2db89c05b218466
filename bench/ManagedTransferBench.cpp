// Managed-object serialization: a script's list of 1e5 floats and its array of 1e4 small
// nested objects written and read through the command lists of their classes, against the
// native transfer of the same data (a std::vector field and a vector of native records) and
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "bench/ManagedTransferBench.h"

namespace {

using namespace BenchTransfer;

// Times one set of data through three routes: managed objects via their class's command list,
// native records via their own Transfer, and a plain memcpy of the same size. The Make functions
// build equal contents on both sides, WriteInto and ReadFrom wrap a memory buffer in a binary
// transfer, and the templated runners loop over them. Read runners first fill the buffer with one
// untimed write, so they depend on the write path being right. Setup stays outside the timed
// loops, and main must bring up the scripting runtime and its images before a benchmark runs.
constexpr int64_t kFloatCount = 100000;
constexpr int64_t kItemCount = 10000;

/// The native peers: the same fields as native records with their own Transfer.
struct NativeItem {
  int32_t id = 0;
  float weight = 0;
  int16_t flags = 0;
  static const char* GetTypeString() { return "Item"; }
  template <class T>
  void Transfer(T& transfer) {
    // One function serves both reading and writing, so the order of these calls is the byte layout
    // in both directions.
    transfer.Transfer(id, "id");
    transfer.Transfer(weight, "weight");
    transfer.Transfer(flags, "flags");
    // The fields take 4 + 4 + 2 = 10 bytes; aligning pads the record to 12, the per-item size that
    // kItemBytes assumes.
    transfer.Align();
  }
};
struct NativeFloats {
  std::vector<float> values;
  template <class T>
  void Transfer(T& transfer) {
    transfer.Transfer(values, "values");
  }
};
struct NativeItems {
  std::vector<NativeItem> items;
  template <class T>
  void Transfer(T& transfer) {
    transfer.Transfer(items, "items");
  }
};

FloatListHolder* MakeManagedFloats() {
  auto* holder = RuntimeApi::New<FloatListHolder>();
  holder->values = RuntimeApi::New<System::Collections::Generic::List<float>>();
  // Halves of integers below 100000 are exact in a float, for example index 3 gives 1.5, and
  // MakeNativeFloats repeats the same formula so both sides carry equal values.
  for (int64_t i = 0; i < kFloatCount; ++i) holder->values->Add(float(i) * 0.5f);
  return holder;
}
ItemsHolder* MakeManagedItems() {
  auto* holder = RuntimeApi::New<ItemsHolder>();
  holder->items = ManagedArrayOf<Item*>::New(int32_t(kItemCount));
  for (int64_t i = 0; i < kItemCount; ++i) {
    // The array holds pointers, so every slot needs an object of its own; the native peer instead
    // keeps its records side by side in one vector.
    Item* item = RuntimeApi::New<Item>();
    item->id = int32_t(i);
    item->weight = float(i);
    // Flags cycle through 0 to 7: item 9 gets id 9, weight 9.0 and flags 1.
    item->flags = int16_t(i & 7);
    holder->items->Data()[i] = item;
  }
  return holder;
}
NativeFloats MakeNativeFloats() {
  NativeFloats floats;
  for (int64_t i = 0; i < kFloatCount; ++i) floats.values.push_back(float(i) * 0.5f);
  return floats;
}
NativeItems MakeNativeItems() {
  NativeItems items;
  // The braces fill id, weight and flags in declaration order, and the casts are needed because
  // brace initialization rejects narrowing from int64_t.
  for (int64_t i = 0; i < kItemCount; ++i) items.items.push_back(NativeItem{int32_t(i), float(i), int16_t(i & 7)});
  return items;
}

/// Writes through either a managed command list or a native Transfer into `buffer`.
template <class Write>
void WriteInto(SerializedByteBuffer& buffer, Write write) {
  // Every pass starts from an empty buffer, so output of an earlier iteration is not left in front
  // of the new bytes.
  buffer.resize_uninitialized(0);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer;
  transfer.GetCache().Init(&writer);
  write(transfer);
  // The cache was given a pointer to the local writer, so it has to be ended before this function
  // returns and the writer is destroyed.
  transfer.GetCache().End();
}
template <class Read>
void ReadFrom(const SerializedByteBuffer& buffer, Read read) {
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer;
  // The readable range is exactly what was written, from offset 0 to the buffer's current size.
  transfer.GetCache().Init(&reader, 0, buffer.size());
  read(transfer);
  transfer.GetCache().End();
}

template <class T>
void ManagedWrite(benchmark::State& state, T* holder, int64_t bytes) {
  // The record is fetched once, ahead of the loop, so its lookup does not count towards the
  // transfer time.
  ScriptTransferCacheRecord* record = GetScriptTransferCacheRecord(ClassOf<T>());
  SerializedByteBuffer buffer(kMemTempAlloc);
  for (auto _ : state) {
    WriteInto(buffer, [&](BinaryWriteTransfer& t) { TransferScriptingObjectWrite(t, holder, ClassOf<T>(), record); });
    // Making the data pointer observable stops the compiler from discarding the write as unused.
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
template <class T>
void ManagedRead(benchmark::State& state, T* holder, int64_t bytes) {
  ScriptTransferCacheRecord* record = GetScriptTransferCacheRecord(ClassOf<T>());
  SerializedByteBuffer buffer(kMemTempAlloc);
  WriteInto(buffer, [&](BinaryWriteTransfer& t) { TransferScriptingObjectWrite(t, holder, ClassOf<T>(), record); });
  // Reads go into a second object, not the source holder. It is reused, so only the first
  // iteration meets a freshly created target.
  T* target = RuntimeApi::New<T>();
  for (auto _ : state) {
    ReadFrom(buffer, [&](BinaryReadTransfer& t) { TransferScriptingObjectRead(t, target, ClassOf<T>(), record); });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
template <class T>
void NativeWrite(benchmark::State& state, T& data, int64_t bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  for (auto _ : state) {
    WriteInto(buffer, [&](BinaryWriteTransfer& t) { data.Transfer(t); });
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
template <class T>
void NativeRead(benchmark::State& state, T& data, int64_t bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  // The buffer is filled once by the native writer; the timed loop then reads these same bytes
  // again and again.
  WriteInto(buffer, [&](BinaryWriteTransfer& t) { data.Transfer(t); });
  T target;
  for (auto _ : state) {
    ReadFrom(buffer, [&](BinaryReadTransfer& t) { target.Transfer(t); });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
void Memcpy(benchmark::State& state, int64_t bytes) {
  // Filling both vectors touches their memory before timing starts, which keeps first-access page
  // costs out of the loop.
  std::vector<uint8_t> source(size_t(bytes), 1);
  std::vector<uint8_t> target(static_cast<size_t>(bytes), 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size_t(bytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

constexpr int64_t kFloatBytes = kFloatCount * 4;
// Counts element bytes only: 10000 items of 12 bytes make 120000, and the float list makes 400000.
// All routes for one data shape share the figure, so their throughputs compare directly.
constexpr int64_t kItemBytes = kItemCount * 12;

// The holder is built while the argument is evaluated, before the runner's loop begins, so the
// 100000 Add calls are not timed.
void BM_ManagedWriteFloatList(benchmark::State& state) { ManagedWrite(state, MakeManagedFloats(), kFloatBytes); }
void BM_ManagedReadFloatList(benchmark::State& state) { ManagedRead(state, MakeManagedFloats(), kFloatBytes); }
void BM_NativeWriteFloatList(benchmark::State& state) {
  NativeFloats data = MakeNativeFloats();
  NativeWrite(state, data, kFloatBytes);
}
void BM_NativeReadFloatList(benchmark::State& state) {
  NativeFloats data = MakeNativeFloats();
  NativeRead(state, data, kFloatBytes);
}
void BM_MemcpyFloatList(benchmark::State& state) { Memcpy(state, kFloatBytes); }

void BM_ManagedWriteItems(benchmark::State& state) { ManagedWrite(state, MakeManagedItems(), kItemBytes); }
void BM_ManagedReadItems(benchmark::State& state) { ManagedRead(state, MakeManagedItems(), kItemBytes); }
void BM_NativeWriteItems(benchmark::State& state) {
  NativeItems data = MakeNativeItems();
  NativeWrite(state, data, kItemBytes);
}
void BM_NativeReadItems(benchmark::State& state) {
  NativeItems data = MakeNativeItems();
  NativeRead(state, data, kItemBytes);
}
void BM_MemcpyItems(benchmark::State& state) { Memcpy(state, kItemBytes); }

BENCHMARK(BM_ManagedWriteFloatList);
BENCHMARK(BM_ManagedReadFloatList);
BENCHMARK(BM_NativeWriteFloatList);
BENCHMARK(BM_NativeReadFloatList);
BENCHMARK(BM_MemcpyFloatList);
BENCHMARK(BM_ManagedWriteItems);
BENCHMARK(BM_ManagedReadItems);
BENCHMARK(BM_NativeWriteItems);
BENCHMARK(BM_NativeReadItems);
BENCHMARK(BM_MemcpyItems);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  const char* arguments[] = {"ManagedTransferBench"};
  // The scripting runtime gets a fixed argument list; the real command line is left for the
  // benchmark library.
  InitializeScriptingRuntime("", "", 1, arguments);
  ScriptingImagePtr images[] = {RuntimeApi::OpenAssembly("VeltoEngine.dll"),
                                RuntimeApi::OpenAssembly("BenchTransfer.dll")};
  // The count must match the array above. The images are set before any benchmark runs because the
  // benchmark bodies create managed objects and look up their classes.
  SetScriptingAssemblyImages(images, 2);
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it recognizes from argv, so whatever remains is an unknown option
  // and ends the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownScriptingRuntime();
  return 0;
}
