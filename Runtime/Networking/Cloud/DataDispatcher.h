#pragma once
// Sends a service's archived analytics events to its event URL: one block at a time, either
// the one the producer just closed or the next found in the archive folder, as JSON batch
// POSTs whose request headers carry "event_count", "data_block_id", "expired_session_dropped",
// "data_retry_count" and "continuous_request". Sent events leave the block, an empty block's
// folder is deleted, failed requests (a collector that never answers fails at the web
// request's stall limit) are retried after the configured waits for ever, and old
// or already-sent archived blocks are dropped unsent.
//
// Tick, the start, pause and stop run on the main thread; the scans, batch building and posts
// run as jobs on the service's scheduler thread. The client, the current block and the batch
// fields share one lock; the state is atomic.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Networking/Cloud/EventBlock.h"
#include "Runtime/Networking/Cloud/WWWRestClient.h"

namespace VeltoEngine::CloudWebService {

class CloudJobScheduler;

/// The dispatcher's configuration; the native form of the managed CloudServiceConfig.
struct ServiceConfig {
  int32_t maxNumberOfEventInRequest = 1;  // 0: no limit
  int32_t sessionExpiry = 2592000;        // seconds; 0 disables the check
  int32_t continuousRequestLimit = 20;    // 0 disables the pause
  int32_t continuousRequestPause = 60;    // seconds; 0 disables it
  std::string headerKey = "header";
  std::string eventsKey = "events";  // empty: one event per request
  std::string eventUrl;
  std::vector<int32_t> retryIntervals;  // seconds
};

class IDataProducerListener {
 public:
  virtual void OnBlockWriting(EventBlock* block) = 0;
  virtual void OnBlockClosed(EventBlock* block) = 0;
  virtual ~IDataProducerListener() = default;
};

class DataDispatcher : public IDataProducerListener, public IRestDownloaderListener {
 public:
  enum State : int32_t { kNotInitialized = 0, kRunning = 1, kPaused = 2, kReady = 3 };

  explicit DataDispatcher(IRestClient* client);
  DataDispatcher(const DataDispatcher&) = delete;
  DataDispatcher& operator=(const DataDispatcher&) = delete;
  ~DataDispatcher() override = default;

  bool Init(const std::string& archiveFolder, char* workBuffer, uint64_t workBufferSize, CloudJobScheduler* scheduler);
  bool Shutdown();
  bool Start(const ServiceConfig* config);
  /// Copies the configuration into `target` (the record Start is then given) and the header
  /// pairs into the client, under the dispatcher's lock; only while stopped or not yet
  /// started, since a running or paused dispatcher's jobs read both.
  bool Configure(ServiceConfig& target, const ServiceConfig& config, const WWWRestHeaderMap& headers);
  bool Pause();
  bool Stop();
  void ResetNetworkRetryIndex();
  /// Once per frame: polls the client and posts the request again when a wait is over.
  void Tick();

  void OnBlockWriting(EventBlock* block) override;
  void OnBlockClosed(EventBlock* block) override;
  void OnDownloadComplete(RestDownloader* downloader) override;

  int32_t GetState() const { return m_State.load(); }
  bool IsIdle();
  int32_t GetPendingWait();
  int32_t GetContinuousRequests();

  /// The next archived block to send, loaded into the archive block, or null. Scheduler
  /// thread (open for the benchmark and tests).
  EventBlock* FindNextArchivedBlock();

 private:
  static void PumpJob(void* self);
  static void SendJob(void* self);
  static void SendSucceededJob(void* self);
  void Pump();
  bool BeginBlock(EventBlock* block);
  size_t SendBatch(EventBlock* block);
  void PrepareRequest();
  void Send();
  void OnSendSucceeded();
  void ReleaseBlock(EventBlock* block);
  void FinishBlock(EventBlock* block);
  void SendDeleteFailureReport(EventBlock* block);
  bool IsActive() const {
    const int32_t state = m_State.load();
    return state == kRunning || state == kPaused;
  }
  void SetHeader(const char* name, int64_t value);

  std::recursive_mutex m_Lock;
  std::atomic<int32_t> m_State{kNotInitialized};
  const ServiceConfig* m_Config = nullptr;
  std::string m_ArchiveFolder;
  CloudJobScheduler* m_Scheduler = nullptr;
  std::string m_ProducerBlockName;
  bool m_Idle = true;
  char* m_WorkBuffer = nullptr;
  uint64_t m_WorkBufferSize = 0;
  uint64_t m_BatchEventCount = 0;
  uint64_t m_SendAttempts = 0;
  uint64_t m_RetryIndex = 0;
  double m_FailureTime = 0;
  int32_t m_Wait = 0;
  int32_t m_ContinuousRequests = 0;
  int32_t m_ExpiredSessionsDropped = 0;
  IRestClient* m_Client;
  RestDownloader m_RequestDownloader;
  std::string m_Body;
  EventBlock* m_CurrentBlock = nullptr;
  EventBlock m_ArchiveBlock;
  std::set<std::string> m_FailedDeletions;
};

}  // namespace VeltoEngine::CloudWebService
