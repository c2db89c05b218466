#pragma once
// The cloud web services: a global manager (class 301, slot 20) that owns one handler per
// service type, made when a managed cloud service first asks for it and updated once per
// frame from the player loop's cloud-services hook; and the handler, the native half of one
// managed cloud service, with its folders under the persistent data path ("Velto/<project
// id>/<service folder>", archived events in "ArchivedEvents"), its scheduler, event producer,
// dispatcher and REST client, its queue of file downloads with ETag change detection, and the
// small files it saves and restores.
//
// Everything runs on the main thread except the restore job of RestoreFileAsync, which runs
// on the service's scheduler thread. Reference counts are atomic.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Networking/Cloud/DataDispatcher.h"
#include "Runtime/Networking/Cloud/CloudJobScheduler.h"
#include "Runtime/Networking/Cloud/SessionEventHandler.h"
#include "Runtime/Networking/Cloud/WWWRestClient.h"
#include "Runtime/Objects/GameManager.h"

/// Service types: 0 none, 1 analytics, 2 editor analytics; 3 is the count.
enum CloudServiceType : int32_t {
  kCloudServiceNone = 0,
  kCloudServiceAnalytics = 1,
  kCloudServiceEditorAnalytics = 2,
  kCloudServiceTypeCount = 3,
};

class CloudServiceListener {
 public:
  virtual void OnFileDownloaded(const std::string& fileName, const std::string& eTag, bool changed,
                                int32_t statusCode) = 0;
  virtual void OnFileRestored(const std::string& fileName, const std::string& contents, bool success) = 0;
  virtual ~CloudServiceListener() = default;
};

class ICloudServiceHandler {
 public:
  using ServiceConfig = VeltoEngine::CloudWebService::ServiceConfig;
  using WWWRestHeaderMap = VeltoEngine::CloudWebService::WWWRestHeaderMap;
  using CloudEvent = VeltoEngine::CloudWebService::CloudEvent;

  virtual void SetServiceType(int32_t type) = 0;
  virtual void SetListener(CloudServiceListener* listener) = 0;
  virtual bool Initialize(const std::string& projectId) = 0;
  virtual bool Shutdown() = 0;
  virtual bool StartEventHandler(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t flushInterval) = 0;
  virtual bool PauseEventHandler(bool flush) = 0;
  virtual bool StopEventHandler() = 0;
  virtual bool StartEventDispatcher(const ServiceConfig& config, const WWWRestHeaderMap& headers) = 0;
  virtual bool PauseEventDispatcher() = 0;
  virtual bool StopEventDispatcher() = 0;
  virtual void ResetNetworkRetryIndex() = 0;
  virtual bool QueueEvent(CloudEvent* event) = 0;
  virtual bool SaveFileFromServerNative(const std::string& fileName, const std::string& url,
                                        const WWWRestHeaderMap& headers) = 0;
  virtual bool SaveFile(const std::string& fileName, const std::string& data) = 0;
  virtual bool SaveFileBytes(const std::string& fileName, const void* bytes, uint64_t length) = 0;
  virtual bool RestoreFile(const std::string& fileName, std::string& out) = 0;
  virtual bool RestoreFileAsync(const std::string& fileName) = 0;
  virtual ~ICloudServiceHandler() = default;
};

/// The managed callback of a download: invoked with (file name, ETag, changed, status code)
/// on the target's method. Installed by the managed cloud-service binding.
struct CloudDownloadCallback {
  void (*invoke)(uint32_t targetHandle, const std::string& method, const std::string& fileName, const std::string& eTag,
                 bool changed, int32_t statusCode) = nullptr;
  void (*freeHandle)(uint32_t targetHandle) = nullptr;
};
void SetCloudDownloadCallback(const CloudDownloadCallback& callback);

class CloudServiceHandler : public ICloudServiceHandler {
 public:
  CloudServiceHandler();
  CloudServiceHandler(const CloudServiceHandler&) = delete;
  CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;
  ~CloudServiceHandler() override;

  void SetServiceType(int32_t type) override;
  void SetListener(CloudServiceListener* listener) override { m_Listener = listener; }
  /// Refuses project ids that are empty or hold anything but letters, digits, '_' and '-'.
  bool Initialize(const std::string& projectId) override;
  bool Shutdown() override;
  bool StartEventHandler(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t flushInterval) override;
  bool PauseEventHandler(bool flush) override;
  bool StopEventHandler() override;
  bool StartEventDispatcher(const ServiceConfig& config, const WWWRestHeaderMap& headers) override;
  bool PauseEventDispatcher() override;
  bool StopEventDispatcher() override;
  void ResetNetworkRetryIndex() override;
  bool QueueEvent(CloudEvent* event) override;
  /// Queues a download with a managed callback (a GC handle the queue then owns; 0 none).
  bool SaveFileFromServer(const std::string& fileName, const std::string& url, const WWWRestHeaderMap& headers,
                          uint32_t target, const std::string& method);
  bool SaveFileFromServerNative(const std::string& fileName, const std::string& url,
                                const WWWRestHeaderMap& headers) override;
  bool SaveFile(const std::string& fileName, const std::string& data) override;
  bool SaveFileBytes(const std::string& fileName, const void* bytes, uint64_t length) override;
  bool RestoreFile(const std::string& fileName, std::string& out) override;
  bool RestoreFileAsync(const std::string& fileName) override;

  /// Once per frame: true when the handler leaves the update list.
  bool Update();
  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
  void Release();

  int32_t GetServiceType() const { return m_ServiceType; }
  bool IsInitialized() const { return m_Initialized != 0; }
  const std::string& GetServiceFolder() const { return m_ServiceFolder; }
  const std::string& GetArchiveFolder() const { return m_ArchiveFolder; }
  const ServiceConfig& GetConfig() const { return m_Config; }
  size_t GetDownloadCount() const { return m_Downloads.size(); }
  VeltoEngine::CloudWebService::SessionEventHandler& GetProducer() { return m_Producer; }
  VeltoEngine::CloudWebService::DataDispatcher& GetDispatcher() { return m_Dispatcher; }

  /// Builds a header map from managed-style name/value pairs (later names replace values; an
  /// odd last element is ignored).
  static void ConvertHeaderPairs(const std::vector<std::string>& pairs, WWWRestHeaderMap& out);
  /// A file name the handler accepts: not empty, no '/', '\\', ".." or NUL.
  static bool IsValidFileName(const std::string& name);
  static bool IsValidProjectId(const std::string& projectId);

 private:
  using WebFileDownloader = VeltoEngine::CloudWebService::WWWWebFileDownloader;
  struct RestoreRequest;
  static void RestoreJob(void* data);
  void CreateServiceFolders();
  void UpdateDownloads();
  bool QueueDownload(const std::string& fileName, const std::string& url, const WWWRestHeaderMap& headers,
                     uint32_t target, const std::string& method);
  void DestroyDownload(WebFileDownloader* download);

  int32_t m_ServiceType = 0;
  std::string m_ProjectId;
  std::string m_FolderName;
  std::string m_ServiceFolder;
  std::string m_ArchiveFolder;
  ServiceConfig m_Config;
  VeltoEngine::CloudWebService::CloudJobScheduler m_Scheduler;
  VeltoEngine::CloudWebService::SessionEventHandler m_Producer;
  // The dispatcher before its client: the client, destroyed first, still resets the
  // dispatcher's downloader.
  VeltoEngine::CloudWebService::DataDispatcher m_Dispatcher;
  VeltoEngine::CloudWebService::WWWRestClient m_RestClient;
  char* m_WorkBuffer = nullptr;
  int32_t m_Initialized = 0;
  std::atomic<int32_t> m_RefCount{1};
  std::vector<WebFileDownloader*> m_Downloads;
  CloudServiceListener* m_Listener = nullptr;
};

class CloudWebServicesManager : public GlobalGameManager {
  VELTO_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)

 public:
  CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode);
  ~CloudWebServicesManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    Super::Transfer(transfer);
  }

  /// The handler of the type, made on first request; null for types 0 and 3 (and others
  /// outside the table).
  CloudServiceHandler* GetServiceHandler(int32_t type);
  void UpdateHandlers();
  void AddToUpdateList(CloudServiceHandler* handler);
  void RemoveFromUpdateList(CloudServiceHandler* handler);
  void RemoveHandler(CloudServiceHandler* handler);
  /// Shuts every handler down and gives back the map's references.
  void Cleanup();

 private:
  std::map<int32_t, CloudServiceHandler*> m_Handlers;
  std::list<CloudServiceHandler*> m_UpdateList;
};

CloudWebServicesManager& GetCloudWebServicesManager();
CloudWebServicesManager* FindCloudWebServicesManager();
/// The player loop's cloud-services hook.
void CloudWebServicesUpdateHook();
void RegisterCloudWebServicesClasses();
