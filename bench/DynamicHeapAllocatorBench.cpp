// The TLSF-pooled heap against the C library's malloc/free on the same request patterns:
// batches of small, medium and large blocks allocated and then freed in shuffled order,
// a steady churn of mixed sizes with a live working set, and one allocate-free pair on one and
// on four threads sharing one heap (its lock is the only synchronisation). The batches also run
// at the TLSF's own 8-byte unit, to show what the 16-byte alignment of every request costs, and
// as malloc under the same kind of lock, to show what the heap's lock pair per call costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace {

constexpr size_t kPoolSize = 1048576;
constexpr size_t kAlignment = 16;  // what the memory manager asks of every allocator

struct HeapPeer {
  DynamicHeapAllocator heap{kPoolSize, 0, true, "ALLOC_BENCH"};
  void* Allocate(size_t size) { return heap.Allocate(size, kAlignment); }
  void Free(void* p) { heap.Deallocate(p); }
};

// The same heap asked for the TLSF unit of 8 bytes: the plain search, without the room for an
// alignment step and the split-off leading gap that every 16-byte request pays.
struct HeapPeerUnitAligned {
  DynamicHeapAllocator heap{kPoolSize, 0, true, "ALLOC_BENCH"};
  void* Allocate(size_t size) { return heap.Allocate(size, 8); }
  void Free(void* p) { heap.Deallocate(p); }
};

// The same heap whose system hooks keep the memory of a released pool for the next pool
// instead of giving it back to the C library: the pools are still made and released as the
// heap's rule asks, but the 1 MB system block (an mmap, its first-touch page faults and a
// munmap with malloc's default threshold) is not paid again each round. It isolates what
// releasing an empty pool at once costs a batch that makes its pools again every round.
struct KeptPoolMemory {
  std::vector<void*> blocks;  // released blocks of kPoolSize, reused first
  ~KeptPoolMemory() {
    for (void* p : blocks) free(p);
  }
  static void* Malloc(void* self, size_t size) {
    auto& kept = static_cast<KeptPoolMemory*>(self)->blocks;
    if (size == kPoolSize && !kept.empty()) {
      void* p = kept.back();
      kept.pop_back();
      return p;
    }
    return malloc(size);
  }
  static void Free(void* self, void* p, size_t size) {
    if (size == kPoolSize)
      static_cast<KeptPoolMemory*>(self)->blocks.push_back(p);
    else
      free(p);
  }
  static void Sleep(void*, double) {}
};

struct HeapPeerPoolMemoryKept {
  KeptPoolMemory kept;  // declared first: outlives the heap, which frees into it
  DynamicHeapAllocator heap{kPoolSize, 0, true, "ALLOC_BENCH"};
  HeapPeerPoolMemoryKept() {
    kept.blocks.reserve(16);
    heap.SetSystemHooks({&KeptPoolMemory::Malloc, &KeptPoolMemory::Free, &KeptPoolMemory::Sleep, &kept});
  }
  void* Allocate(size_t size) { return heap.Allocate(size, kAlignment); }
  void Free(void* p) { heap.Deallocate(p); }
};

struct MallocPeer {
  void* Allocate(size_t size) { return malloc(size); }
  void Free(void* p) { free(p); }
};

// The C library's malloc and free, each under a lock pair of the engine's recursive mutex as the
// heap takes one per call: the lock the heap's locking flag asks for, without the heap.
struct MallocPeerUnderLock {
  Mutex mutex;
  void* Allocate(size_t size) {
    MutexLock lock(mutex);
    return malloc(size);
  }
  void Free(void* p) {
    MutexLock lock(mutex);
    free(p);
  }
};

struct Pattern {
  size_t minSize;
  size_t maxSize;
  size_t batch;
};

// Small: records and strings; medium: buffers; large: above a quarter of a pool.
constexpr Pattern kPatterns[] = {{8, 256, 1024}, {1024, 16384, 256}, {300000, 2000000, 16}};

std::vector<size_t> Sizes(const Pattern& pattern, size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> dist(pattern.minSize, pattern.maxSize);
  std::vector<size_t> sizes(count);
  for (size_t& s : sizes) s = dist(rng);
  return sizes;
}

template <class Peer>
void BatchAllocateFree(benchmark::State& state) {
  const Pattern& pattern = kPatterns[state.range(0)];
  Peer peer;
  std::vector<size_t> sizes = Sizes(pattern, pattern.batch, 1);
  std::vector<size_t> order(pattern.batch);
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(2));
  std::vector<void*> blocks(pattern.batch);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      blocks[i] = peer.Allocate(sizes[i]);
      *static_cast<char*>(blocks[i]) = 1;
    }
    benchmark::ClobberMemory();
    for (size_t i : order) peer.Free(blocks[i]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pattern.batch));
}

template <class Peer>
void SteadyChurn(benchmark::State& state) {
  const Pattern& pattern = kPatterns[state.range(0)];
  Peer peer;
  const size_t live = pattern.batch;
  std::vector<size_t> sizes = Sizes(pattern, 4096, 3);
  std::vector<size_t> victims(4096);
  std::mt19937 rng(4);
  for (size_t& v : victims) v = rng() % live;
  std::vector<void*> blocks(live);
  for (size_t i = 0; i < live; ++i) blocks[i] = peer.Allocate(sizes[i % sizes.size()]);
  size_t step = 0;
  for (auto _ : state) {
    size_t k = victims[step % victims.size()];
    peer.Free(blocks[k]);
    blocks[k] = peer.Allocate(sizes[step % sizes.size()]);
    benchmark::DoNotOptimize(blocks[k]);
    ++step;
  }
  for (void* p : blocks) peer.Free(p);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// One heap for every thread of a multi-threaded run, as the fallback heap is shared.
DynamicHeapAllocator& SharedHeap() {
  static DynamicHeapAllocator heap{kPoolSize, 0, true, "ALLOC_BENCH_SHARED"};
  return heap;
}

struct SharedHeapPeer {
  static void* Allocate(size_t size) { return SharedHeap().Allocate(size, kAlignment); }
  static void Free(void* p) { SharedHeap().Deallocate(p); }
};

struct SharedMallocPeer {
  static void* Allocate(size_t size) { return malloc(size); }
  static void Free(void* p) { free(p); }
};

template <class Peer>
void Pair(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Peer::Allocate(size);
    benchmark::DoNotOptimize(p);
    *static_cast<volatile char*>(p) = 1;
    Peer::Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

void PatternArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("small0_medium1_large2");
  for (int i = 0; i < 3; ++i) b->Arg(i);
}

}  // namespace

BENCHMARK_TEMPLATE(BatchAllocateFree, HeapPeer)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(BatchAllocateFree, HeapPeerUnitAligned)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(BatchAllocateFree, HeapPeerPoolMemoryKept)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(BatchAllocateFree, MallocPeer)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(BatchAllocateFree, MallocPeerUnderLock)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(SteadyChurn, HeapPeer)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(SteadyChurn, MallocPeer)->Apply(PatternArgs);
BENCHMARK_TEMPLATE(Pair, SharedHeapPeer)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(Pair, SharedMallocPeer)->Arg(256)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
