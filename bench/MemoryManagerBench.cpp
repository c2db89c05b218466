// The memory manager's allocator set against the C library's malloc/free: the default label,
// the thread's temporary stack allocator, the job-temp linear allocator and the global
// new/delete, each on one allocate-free pair, a batch freed in reverse order (the temporary
// pattern) and, for every allocator of the set, the pair on one and on four threads at once,
// so that a lock-bound path shows. A second peer, malloc and free each inside one lock pair of
// the engine's mutex, is the floor that an allocator locking once per call cannot go below.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ThreadIdentity.h"

namespace {

struct DefaultLabel {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemDefault, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemDefault); }
};

// The other allocators of the set, reached through one of their labels.
struct GameObjectLabel {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemBaseObject, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemBaseObject); }
};

struct GfxLabel {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemTexture, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemTexture); }
};

struct ProfilerLabel {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemProfiler, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemProfiler); }
};

struct TempAlloc {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemTempAlloc, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemTempAlloc); }
};

struct TempJobAlloc {
  static void* Allocate(size_t size) { return AllocateMemory(size, kMemTempJobAlloc, 16, "", 0); }
  static void Free(void* p) { FreeMemory(p, kMemTempJobAlloc); }
};

struct NewDelete {
  static void* Allocate(size_t size) { return ::operator new(size); }
  static void Free(void* p) { ::operator delete(p); }
};

struct Malloc {
  static void* Allocate(size_t size) { return std::malloc(size); }
  static void Free(void* p) { std::free(p); }
};

Mutex g_PeerLock;
struct MallocUnderLock {
  static void* Allocate(size_t size) {
    MutexLock lock(g_PeerLock);
    return std::malloc(size);
  }
  static void Free(void* p) {
    MutexLock lock(g_PeerLock);
    std::free(p);
  }
};

// Engine threads get their temporary allocator at start; the benchmark's extra threads too.
struct ThreadScope {
  ThreadScope() {
    if (!CurrentThreadIsMainThread()) GetMemoryManager().ThreadInitialize(0);
  }
  ~ThreadScope() {
    if (!CurrentThreadIsMainThread()) GetMemoryManager().ThreadCleanup();
  }
};

template <class Peer>
void Pair(benchmark::State& state) {
  ThreadScope scope;
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Peer::Allocate(size);
    benchmark::DoNotOptimize(p);
    *static_cast<volatile char*>(p) = 1;
    Peer::Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

// The same pair while 1024 blocks of the same allocator stay live around it, as in a running
// game: the lone pair above also pays for the block registry's tables, which a block alone in
// its address range creates on allocation and releases on free.
template <class Peer>
void PairAmongLive(benchmark::State& state) {
  ThreadScope scope;
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<void*> live(1024);
  for (void*& p : live) p = Peer::Allocate(size);
  for (auto _ : state) {
    void* p = Peer::Allocate(size);
    benchmark::DoNotOptimize(p);
    *static_cast<volatile char*>(p) = 1;
    Peer::Free(p);
  }
  for (void* p : live) Peer::Free(p);
  state.SetItemsProcessed(state.iterations());
}

template <class Peer>
void ReverseBatch(benchmark::State& state) {
  ThreadScope scope;
  constexpr size_t kBatch = 64;
  std::vector<size_t> sizes(kBatch);
  for (size_t i = 0; i < kBatch; ++i) sizes[i] = 16 + (i * 97) % 1024;
  void* blocks[kBatch];
  for (auto _ : state) {
    for (size_t i = 0; i < kBatch; ++i) {
      blocks[i] = Peer::Allocate(sizes[i]);
      *static_cast<volatile char*>(blocks[i]) = 1;
    }
    benchmark::ClobberMemory();
    for (size_t i = kBatch; i-- > 0;) Peer::Free(blocks[i]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("bytes");
  for (int size : {16, 256, 4096}) b->Arg(size);
}

}  // namespace

BENCHMARK_TEMPLATE(Pair, DefaultLabel)->Apply(Sizes);
BENCHMARK_TEMPLATE(Pair, TempAlloc)->Apply(Sizes);
BENCHMARK_TEMPLATE(Pair, TempJobAlloc)->Apply(Sizes);
BENCHMARK_TEMPLATE(Pair, NewDelete)->Apply(Sizes);
BENCHMARK_TEMPLATE(Pair, Malloc)->Apply(Sizes);
BENCHMARK_TEMPLATE(Pair, MallocUnderLock)->Apply(Sizes);
BENCHMARK_TEMPLATE(PairAmongLive, DefaultLabel)->Apply(Sizes);
BENCHMARK_TEMPLATE(PairAmongLive, Malloc)->Apply(Sizes);

BENCHMARK_TEMPLATE(ReverseBatch, DefaultLabel);
BENCHMARK_TEMPLATE(ReverseBatch, TempAlloc);
BENCHMARK_TEMPLATE(ReverseBatch, TempJobAlloc);
BENCHMARK_TEMPLATE(ReverseBatch, NewDelete);
BENCHMARK_TEMPLATE(ReverseBatch, Malloc);

// Per-thread contention: the same pair on one and on four threads, for every allocator.
void Contention(benchmark::internal::Benchmark* b) { b->Arg(256)->Threads(1)->Threads(4)->UseRealTime(); }
BENCHMARK_TEMPLATE(Pair, DefaultLabel)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, GameObjectLabel)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, GfxLabel)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, ProfilerLabel)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, TempAlloc)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, TempJobAlloc)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, NewDelete)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, Malloc)->Apply(Contention);
BENCHMARK_TEMPLATE(Pair, MallocUnderLock)->Apply(Contention);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  InitializeRuntime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CleanupRuntime();
  return 0;
}
