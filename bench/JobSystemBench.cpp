// The job queue against a plain mutex-and-condition-variable pool with the same number of
// workers, and the command ring buffer's throughput against memcpy of the same bytes and against
// a bare two-thread ring (the cost of moving every line from the writer's core to the reader's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/CommandRingBuffer.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/Core/Threads/Thread.h"

namespace {
int BenchWorkerCount() { return std::clamp(QueryProcessorCount() - 1, 1, 128); }

// The peer: one locked deque of tasks; waiters sleep on a condition variable until their
// counter reaches zero.
class MutexPool {
 public:
  explicit MutexPool(int workers) {
    for (int i = 0; i < workers; ++i) m_Threads.emplace_back([this] { Work(); });
  }
  ~MutexPool() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Quit = true;
    }
    m_WorkAvailable.notify_all();
    for (std::thread& t : m_Threads) t.join();
  }
  struct Batch {
    int remaining = 0;
  };
  void Submit(Batch& batch, JobForEachFunc function, void* data, int count) {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      batch.remaining += count;
      for (int i = 0; i < count; ++i) m_Tasks.push_back(Task{function, data, unsigned(i), &batch});
    }
    if (count == 1)
      m_WorkAvailable.notify_one();
    else
      m_WorkAvailable.notify_all();
  }
  void Wait(Batch& batch) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Done.wait(lock, [&] { return batch.remaining == 0; });
  }

 private:
  struct Task {
    JobForEachFunc function;
    void* data;
    unsigned index;
    Batch* batch;
  };
  void Work() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
      m_WorkAvailable.wait(lock, [&] { return m_Quit || !m_Tasks.empty(); });
      if (m_Quit) return;
      Task task = m_Tasks.front();
      m_Tasks.pop_front();
      lock.unlock();
      task.function(task.data, task.index);
      lock.lock();
      if (--task.batch->remaining == 0) m_Done.notify_all();
    }
  }
  std::mutex m_Mutex;
  std::condition_variable m_WorkAvailable, m_Done;
  std::deque<Task> m_Tasks;
  bool m_Quit = false;
  std::vector<std::thread> m_Threads;
};

void EmptyJob(void*) {}
void EmptyForEach(void*, unsigned) {}

void BM_EmptyJobSubmitAndWait_JobQueue(benchmark::State& state) {
  JobQueue queue(BenchWorkerCount(), -1, 0, "Bench", "Worker Thread");
  JobCompletionToken token;
  for (auto _ : state) {
    queue.SubmitJob(token, &EmptyJob, nullptr);
    queue.WaitForJobCompletion(token);
  }
  state.counters["workers"] = queue.GetWorkerCount();
}
BENCHMARK(BM_EmptyJobSubmitAndWait_JobQueue)->UseRealTime();

void BM_EmptyJobSubmitAndWait_MutexPool(benchmark::State& state) {
  MutexPool pool(BenchWorkerCount());
  for (auto _ : state) {
    MutexPool::Batch batch;
    pool.Submit(batch, &EmptyForEach, nullptr, 1);
    pool.Wait(batch);
  }
  state.counters["workers"] = BenchWorkerCount();
}
BENCHMARK(BM_EmptyJobSubmitAndWait_MutexPool)->UseRealTime();

// The physics step's hand-off: the thread that submits a one-job group runs queued jobs itself
// until it has finished. Inside a helping scope the submission wakes no worker; without one each
// round wakes a sleeping worker, which then finds the job already taken. The peer hands the same
// empty job to a worker of the plain pool and sleeps until it is done.
void HelperSubmitsAndRunsItsJob(benchmark::State& state, bool helping) {
  JobQueue queue(BenchWorkerCount(), -1, 0, "Bench", "Worker Thread");
  JobCompletionToken token;
  for (auto _ : state) {
    std::optional<JobHelpingScope> scope;
    if (helping) scope.emplace(&queue);
    queue.SubmitJob(token, &EmptyJob, nullptr, kJobImmediate);
    while (!JobQueue::IsJobCompleted(token)) queue.ExecuteOneJob();
    token.Reset();
  }
  state.counters["workers"] = queue.GetWorkerCount();
}
void BM_HelperSubmitsAndRunsItsJob_JobQueue(benchmark::State& state) { HelperSubmitsAndRunsItsJob(state, true); }
BENCHMARK(BM_HelperSubmitsAndRunsItsJob_JobQueue)->UseRealTime();
void BM_HelperSubmitsAndRunsItsJob_WithoutHelpingScope(benchmark::State& state) {
  HelperSubmitsAndRunsItsJob(state, false);
}
BENCHMARK(BM_HelperSubmitsAndRunsItsJob_WithoutHelpingScope)->UseRealTime();

// A parallel-for over one million items, split into the same blocks for both pools.
constexpr int kItems = 1000000;
struct ForData {
  std::vector<float> in, out;
  BlockRange ranges[16];
  ForData() : in(kItems, 1.5f), out(kItems) {}
};
void ScaleBlock(void* data, unsigned block) {
  ForData* d = static_cast<ForData*>(data);
  const BlockRange& r = d->ranges[block];
  const float* in = d->in.data() + r.startIndex;
  float* out = d->out.data() + r.startIndex;
  for (int64_t i = 0; i < r.rangeSize; ++i) out[i] = in[i] * 2.0f + 1.0f;
}

void BM_ParallelFor1e6_JobQueue(benchmark::State& state) {
  JobQueue queue(BenchWorkerCount(), -1, 0, "Bench", "Worker Thread");
  ForData data;
  int blocks = SplitWorkIntoBlocks(data.ranges, kItems, ComputeJobCount(kItems, 4096, queue.GetWorkerCount()));
  JobCompletionToken token;
  for (auto _ : state) {
    queue.SubmitParallelForJob(token, &ScaleBlock, &data, blocks);
    queue.WaitForJobCompletion(token);
    benchmark::DoNotOptimize(data.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["blocks"] = blocks;
}
BENCHMARK(BM_ParallelFor1e6_JobQueue)->UseRealTime();

void BM_ParallelFor1e6_MutexPool(benchmark::State& state) {
  MutexPool pool(BenchWorkerCount());
  ForData data;
  int blocks = SplitWorkIntoBlocks(data.ranges, kItems, ComputeJobCount(kItems, 4096, BenchWorkerCount()));
  for (auto _ : state) {
    MutexPool::Batch batch;
    pool.Submit(batch, &ScaleBlock, &data, blocks);
    pool.Wait(batch);
    benchmark::DoNotOptimize(data.out.data());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
  state.counters["blocks"] = blocks;
}
BENCHMARK(BM_ParallelFor1e6_MutexPool)->UseRealTime();

// 16 MB per iteration in records of the given size: through a 1 MB ring to a reader thread
// that copies them out, against memcpy of the same records.
constexpr uint32_t kStreamBytes = 16u << 20;
struct RingReader {
  CommandRingBuffer* ring;
  uint32_t recordSize;
  std::atomic<int> iterations{0};
  std::vector<uint8_t> sink;
};
void* ReadRecords(void* data) {
  RingReader* r = static_cast<RingReader*>(data);
  r->sink.resize(r->recordSize);
  // Held in locals, as the bare ring's reader holds them: the copies below could otherwise
  // alias the reader's fields and make every record reload them.
  CommandRingBuffer& ring = *r->ring;
  const uint32_t recordSize = r->recordSize;
  uint8_t* sink = r->sink.data();
  for (;;) {
    uint32_t count = ring.ReadValue<uint32_t>();
    if (count == 0) break;
    for (uint32_t i = 0; i < count; ++i) {
      memcpy(sink, ring.GetReadDataPointer(recordSize, 16), recordSize);
      if ((i & 63) == 63) ring.CommitRead();
    }
    ring.CommitRead();
  }
  ring.CommitRead();
  return nullptr;
}

void BM_RingBufferThroughput(benchmark::State& state) {
  uint32_t recordSize = uint32_t(state.range(0));
  uint32_t records = kStreamBytes / recordSize;
  std::vector<uint8_t> source(recordSize, 0x5a);
  CommandRingBuffer ring;
  ring.Create(CommandRingBuffer::kModeThreaded, 1u << 20);
  RingReader reader{&ring, recordSize};
  Thread thread;
  thread.SetName("RingReader");
  thread.Run(&ReadRecords, &reader);
  for (auto _ : state) {
    ring.WriteValue(records);
    for (uint32_t i = 0; i < records; ++i) {
      memcpy(ring.GetWriteDataPointer(recordSize, 16), source.data(), recordSize);
      if ((i & 63) == 63) ring.CommitWrite();
    }
    ring.CommitWrite();
  }
  ring.WriteValue(uint32_t(0));
  ring.CommitWrite();
  thread.WaitForExit();
  state.SetBytesProcessed(int64_t(state.iterations()) * records * recordSize);
}
BENCHMARK(BM_RingBufferThroughput)->Arg(64)->Arg(1024)->UseRealTime();

void BM_RingBufferThroughput_Memcpy(benchmark::State& state) {
  uint32_t recordSize = uint32_t(state.range(0));
  uint32_t records = kStreamBytes / recordSize;
  std::vector<uint8_t> source(recordSize, 0x5a), buffer(1u << 20), sink(recordSize);
  for (auto _ : state) {
    uint32_t position = 0;
    for (uint32_t i = 0; i < records; ++i) {
      if (position + recordSize > buffer.size()) position = 0;
      memcpy(buffer.data() + position, source.data(), recordSize);
      memcpy(sink.data(), buffer.data() + position, recordSize);
      position += recordSize;
    }
    benchmark::DoNotOptimize(sink.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * records * recordSize);
}
BENCHMARK(BM_RingBufferThroughput_Memcpy)->Arg(64)->Arg(1024)->UseRealTime();

// The floor of any two-thread hand-over of the same records: a bare ring of the same size whose
// sides publish their byte totals every 64 records and spin while the other side is behind.
struct BareRing {
  explicit BareRing(uint32_t size) : buffer(size) {}
  alignas(64) std::atomic<uint64_t> written{0};
  alignas(64) std::atomic<uint64_t> read{0};
  alignas(64) std::atomic<bool> done{false};
  // Never raised here: read after each commit the way the command ring reads its sleep flags.
  alignas(64) std::atomic<int> readerWaiting{0};
  alignas(64) std::atomic<int> writerWaiting{0};
  std::vector<uint8_t> buffer;
};

void Relax(int& spins) {
  if (++spins < 256) return;
  spins = 0;
  std::this_thread::yield();
}

// How a side publishes its byte total: a release store, or as the command ring commits, with a
// sequentially consistent store (a full barrier) followed by the sequentially consistent read
// of the other side's waiting flag that its sleep protocol needs.
struct ReleaseCommit {
  static void Publish(std::atomic<uint64_t>& total, uint64_t value, const std::atomic<int>&) {
    total.store(value, std::memory_order_release);
  }
};
struct FullBarrierCommit {
  static void Publish(std::atomic<uint64_t>& total, uint64_t value, const std::atomic<int>& otherWaiting) {
    total.store(value, std::memory_order_seq_cst);
    benchmark::DoNotOptimize(otherWaiting.load(std::memory_order_seq_cst));
  }
};

template <class Commit>
void BareTwoThreadRing(benchmark::State& state) {
  const uint32_t recordSize = uint32_t(state.range(0));
  const uint32_t records = kStreamBytes / recordSize;
  const uint64_t size = 1u << 20, mask = size - 1;
  std::vector<uint8_t> source(recordSize, 0x5a);
  BareRing ring{uint32_t(size)};
  std::thread reader([&ring, recordSize, mask] {
    std::vector<uint8_t> sink(recordSize);
    uint64_t position = 0;
    uint32_t count = 0;
    int spins = 0;
    for (;;) {
      const uint64_t available = ring.written.load(std::memory_order_acquire);
      if (available == position) {
        if (ring.done.load(std::memory_order_acquire) && ring.written.load(std::memory_order_acquire) == position)
          break;
        Relax(spins);
        continue;
      }
      for (; position < available; position += recordSize) {
        memcpy(sink.data(), ring.buffer.data() + (position & mask), recordSize);
        if ((++count & 63) == 0) Commit::Publish(ring.read, position + recordSize, ring.writerWaiting);
      }
      Commit::Publish(ring.read, position, ring.writerWaiting);
      benchmark::DoNotOptimize(sink.data());
    }
  });
  uint64_t position = 0;
  for (auto _ : state) {
    int spins = 0;
    for (uint32_t i = 0; i < records; ++i) {
      while (position + recordSize - ring.read.load(std::memory_order_acquire) > size) Relax(spins);
      memcpy(ring.buffer.data() + (position & mask), source.data(), recordSize);
      position += recordSize;
      if ((i & 63) == 63) Commit::Publish(ring.written, position, ring.readerWaiting);
    }
    Commit::Publish(ring.written, position, ring.readerWaiting);
  }
  ring.done.store(true, std::memory_order_release);
  reader.join();
  state.SetBytesProcessed(int64_t(state.iterations()) * records * recordSize);
}
void BM_RingBufferThroughput_BareTwoThreadRing(benchmark::State& state) { BareTwoThreadRing<ReleaseCommit>(state); }
BENCHMARK(BM_RingBufferThroughput_BareTwoThreadRing)->Arg(64)->Arg(1024)->UseRealTime();
// The same bare ring with every commit made as the command ring makes it.
void BM_RingBufferThroughput_BareRingFullBarrierCommits(benchmark::State& state) {
  BareTwoThreadRing<FullBarrierCommit>(state);
}
BENCHMARK(BM_RingBufferThroughput_BareRingFullBarrierCommits)->Arg(64)->Arg(1024)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
