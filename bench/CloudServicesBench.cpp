// The cloud services' two hot paths, each against a standard peer in the same run: queueing an
// analytics event (a reference, a job record and a post to the service's one-worker scheduler,
// where the event joins its block) against a bare post to the main-thread job queue drained by
// its owner; and the archive scan over 10 000 block folders (the listing of every sub-folder
// and the load of the block it finds) against counting the same folders with
// std::filesystem::directory_iterator.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Runtime/Core/Containers/MainThreadJobQueue.h"
#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Networking/Cloud/CloudJobScheduler.h"
#include "Runtime/Networking/Cloud/DataDispatcher.h"
#include "Runtime/Networking/Cloud/SessionEventHandler.h"

using namespace VeltoEngine::CloudWebService;

namespace {

constexpr int kBatch = 256;
constexpr int kFolders = 10000;

std::string ScratchFolder(const char* name) {
  const std::string folder =
      std::filesystem::temp_directory_path().string() + "/velto-cloud-bench-" + std::to_string(::getpid()) + "-" + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

void BM_QueueEvent(benchmark::State& state) {
  const std::string archive = ScratchFolder("queue");
  CloudJobScheduler scheduler;
  scheduler.Start();
  SessionEventHandler producer;
  producer.Init(archive, &scheduler);
  producer.Start("{}", 1 << 30, 1 << 30);  // one block that never fills
  CloudEvent* event = CloudEvent::Create("{\"type\":\"custom\",\"n\":1}", 0);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) producer.QueueEvent(event);
    while (producer.GetPendingJobs() != 0) std::this_thread::yield();
    // The block's events go, so every batch starts from the same block size.
    state.PauseTiming();
    producer.Stop();
    producer.Start("{}", 1 << 30, 1 << 30);
    state.ResumeTiming();
  }
  event->Release();
  producer.Shutdown();
  scheduler.Stop();
  std::filesystem::remove_all(archive);
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_QueueEvent)->UseRealTime();

std::atomic<int> s_Ran{0};
void CountJob() { s_Ran.fetch_add(1, std::memory_order_relaxed); }

void BM_MainThreadJobQueuePost(benchmark::State& state) {
  MainThreadJobQueue queue;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) queue.Post(&CountJob);
    queue.RunAll();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
}
BENCHMARK(BM_MainThreadJobQueuePost)->UseRealTime();

struct Archive {
  Archive() : folder(ScratchFolder("scan")) {
    for (int i = 0; i < kFolders; ++i) {
      const std::string block = folder + "/" + std::to_string(1700000000ull * 100000u + unsigned(i)) + ".0badf00d";
      std::filesystem::create_directory(block);
      FILE* events = std::fopen((block + "/e").c_str(), "wb");
      std::fputs("{\"type\":\"custom\"}\n", events);
      std::fclose(events);
      FILE* header = std::fopen((block + "/s").c_str(), "wb");
      std::fputs("{\"session\":1}", header);
      std::fclose(header);
    }
  }
  ~Archive() { std::filesystem::remove_all(folder); }
  std::string folder;
};

Archive& GetArchive() {
  static Archive archive;
  return archive;
}

void BM_FindNextArchivedBlock10kFolders(benchmark::State& state) {
  Archive& archive = GetArchive();
  // The scheduler is never started, so the start's scan runs in place; the configuration has
  // no usable URL, so nothing is sent.
  CloudJobScheduler scheduler;
  WWWRestClient client;
  DataDispatcher dispatcher(&client);
  char buffer[2048];
  dispatcher.Init(archive.folder, buffer, sizeof buffer, &scheduler);
  ServiceConfig config;
  config.sessionExpiry = 0;
  dispatcher.Start(&config);
  for (auto _ : state) benchmark::DoNotOptimize(dispatcher.FindNextArchivedBlock());
  dispatcher.Stop();
  client.SetDownloader(nullptr);  // the dispatcher's downloader goes before the client
  state.SetItemsProcessed(int64_t(state.iterations()) * kFolders);
}
BENCHMARK(BM_FindNextArchivedBlock10kFolders)->Unit(benchmark::kMicrosecond);

void BM_DirectoryIterator10kFolders(benchmark::State& state) {
  Archive& archive = GetArchive();
  for (auto _ : state) {
    size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archive.folder)) folders += entry.is_directory();
    benchmark::DoNotOptimize(folders);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFolders);
}
BENCHMARK(BM_DirectoryIterator10kFolders)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  InitializeRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
