#include "Runtime/Networking/Cloud/CloudWebServicesManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Networking/Cloud/CloudFileHelpers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/Transfers.h"

using namespace VeltoEngine::CloudWebService;

namespace {
constexpr size_t kWorkBufferSize = 2048;
const char* const kServiceFolderNames[kCloudServiceTypeCount] = {"UnknownType", "Analytics", "EditorAnalytics"};
CloudDownloadCallback s_DownloadCallback;

}  // namespace

void SetCloudDownloadCallback(const CloudDownloadCallback& callback) { s_DownloadCallback = callback; }

// --- CloudServiceHandler -------------------------------------------------------------------------

struct CloudServiceHandler::RestoreRequest {
  std::string fileName;
  CloudServiceHandler* handler;
};

CloudServiceHandler::CloudServiceHandler() : m_Dispatcher(&m_RestClient) {}

CloudServiceHandler::~CloudServiceHandler() {
  Shutdown();
  if (CloudWebServicesManager* manager = FindCloudWebServicesManager()) manager->RemoveHandler(this);
}

void CloudServiceHandler::Release() {
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  Shutdown();
  DeleteWithLabel(this, kMemCloudService);
}

void CloudServiceHandler::SetServiceType(int32_t type) {
  m_ServiceType = type;
  m_FolderName = type >= 0 && type < kCloudServiceTypeCount ? kServiceFolderNames[type] : kServiceFolderNames[0];
}

bool CloudServiceHandler::IsValidFileName(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos;
}

bool CloudServiceHandler::IsValidProjectId(const std::string& projectId) {
  if (projectId.empty()) return false;
  for (unsigned char c : projectId)
    if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
  return true;
}

void CloudServiceHandler::CreateServiceFolders() {
  const std::string persistent = GetPersistentDataFolder().c_str();
  m_ServiceFolder = FormatString("%s%c%s%c%s%c%s", persistent.c_str(), '/', "Velto", '/', m_ProjectId.c_str(), '/',
                                 m_FolderName.c_str());
  m_ArchiveFolder = JoinServicePath(m_ServiceFolder, "ArchivedEvents");
  EventBlock::SetReportPathPrefix(persistent);
  if (AnythingAt(m_ArchiveFolder)) return;
  const std::string legacy = FormatString("%s%c%s%c%s%c%s%c%s", persistent.c_str(), '/', "Velto", '/',
                                          m_ProjectId.c_str(), '/', "Cloud", '/', m_FolderName.c_str());
  if (AnythingAt(legacy)) MoveFileOrDirectory(CoreString(legacy.c_str()), CoreString(m_ServiceFolder.c_str()));
  CreateDirectoryRecursive(CoreString(m_ArchiveFolder.c_str()));
}

bool CloudServiceHandler::Initialize(const std::string& projectId) {
  if (m_Initialized) return false;
  // The project id becomes a folder name: nothing that could leave the service's folder.
  if (!IsValidProjectId(projectId)) return false;
  m_ProjectId = projectId;
  CreateServiceFolders();
  m_Scheduler.Start();
  m_WorkBuffer = static_cast<char*>(VELTO_MALLOC(kMemCloudService, kWorkBufferSize));
  m_Producer.Init(m_ArchiveFolder, &m_Scheduler);
  m_Dispatcher.Init(m_ArchiveFolder, m_WorkBuffer, kWorkBufferSize, &m_Scheduler);
  m_Producer.SetListener(&m_Dispatcher);
  if (CloudWebServicesManager* manager = FindCloudWebServicesManager()) manager->AddToUpdateList(this);
  m_Initialized = 1;
  return true;
}

bool CloudServiceHandler::Shutdown() {
  if (!m_Initialized) return false;
  m_Initialized = 0;
  if (CloudWebServicesManager* manager = FindCloudWebServicesManager()) manager->RemoveFromUpdateList(this);
  m_Producer.Shutdown();
  m_Dispatcher.Shutdown();
  m_Scheduler.Stop();
  VELTO_FREE(kMemCloudService, m_WorkBuffer);
  m_WorkBuffer = nullptr;
  for (WebFileDownloader* download : m_Downloads) DestroyDownload(download);
  m_Downloads.clear();
  return true;
}

bool CloudServiceHandler::StartEventHandler(const std::string& sessionHeader, int32_t eventsPerBlock,
                                            int32_t flushInterval) {
  return m_Initialized && m_Producer.Start(sessionHeader, eventsPerBlock, flushInterval);
}
bool CloudServiceHandler::PauseEventHandler(bool flush) { return m_Initialized && m_Producer.Pause(flush); }
bool CloudServiceHandler::StopEventHandler() { return m_Initialized && m_Producer.Stop(); }

bool CloudServiceHandler::StartEventDispatcher(const ServiceConfig& config, const WWWRestHeaderMap& headers) {
  if (!m_Initialized) return false;
  // The events go to https endpoints only (loopback http in test mode).
  if (!IsAllowedServiceUrl(config.eventUrl)) return false;
  // A running or paused dispatcher keeps the configuration it was started with.
  m_Dispatcher.Configure(m_Config, config, headers);
  return m_Dispatcher.Start(&m_Config);
}
bool CloudServiceHandler::PauseEventDispatcher() { return m_Initialized && m_Dispatcher.Pause(); }
bool CloudServiceHandler::StopEventDispatcher() { return m_Initialized && m_Dispatcher.Stop(); }
void CloudServiceHandler::ResetNetworkRetryIndex() {
  if (m_Initialized) m_Dispatcher.ResetNetworkRetryIndex();
}
bool CloudServiceHandler::QueueEvent(CloudEvent* event) { return m_Initialized && m_Producer.QueueEvent(event); }

void CloudServiceHandler::ConvertHeaderPairs(const std::vector<std::string>& pairs, WWWRestHeaderMap& out) {
  out.clear();
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) out[pairs[i]] = pairs[i + 1];
}

bool CloudServiceHandler::QueueDownload(const std::string& fileName, const std::string& url,
                                        const WWWRestHeaderMap& headers, uint32_t target, const std::string& method) {
  if (!m_Initialized || !IsValidFileName(fileName)) {
    if (target && s_DownloadCallback.freeHandle) s_DownloadCallback.freeHandle(target);
    return false;
  }
  WebFileDownloader* download = NewWithLabel<WebFileDownloader>(kMemCloudService);
  download->client.SetUrl(url);
  download->client.SetDownloader(download);
  download->fileName = fileName;
  download->SetFilePath(JoinServicePath(m_ServiceFolder, fileName));
  download->callbackTarget = target;
  download->callbackMethod = method;
  for (const auto& [name, value] : headers) download->client.SetRequestHeader(name, value);
  m_Downloads.push_back(download);
  if (m_Downloads.size() == 1) download->client.SendRequest();
  return true;
}

bool CloudServiceHandler::SaveFileFromServer(const std::string& fileName, const std::string& url,
                                             const WWWRestHeaderMap& headers, uint32_t target,
                                             const std::string& method) {
  return QueueDownload(fileName, url, headers, target, method);
}

bool CloudServiceHandler::SaveFileFromServerNative(const std::string& fileName, const std::string& url,
                                                   const WWWRestHeaderMap& headers) {
  return QueueDownload(fileName, url, headers, 0, std::string());
}

void CloudServiceHandler::DestroyDownload(WebFileDownloader* download) {
  if (download->callbackTarget && s_DownloadCallback.freeHandle)
    s_DownloadCallback.freeHandle(download->callbackTarget);
  DeleteWithLabel(download, kMemCloudService);
}

void CloudServiceHandler::UpdateDownloads() {
  if (m_Downloads.empty()) return;
  WebFileDownloader* download = m_Downloads.front();
  download->client.Update();
  // A request that could not even start (a refused URL) ends as a failure.
  if (!download->IsDone() && !download->client.HasRequest()) download->OnFailure();
  if (!download->IsDone()) return;
  download->changed = true;
  if (const std::string* eTag = download->client.GetResponseHeader("ETag")) {
    // The header line's carriage return is no part of the tag: with it no tag would ever
    // equal the one sent back.
    download->eTag = *eTag;
    if (!download->eTag.empty() && download->eTag.back() == '\r') download->eTag.pop_back();
    if (const std::string* sent = download->client.GetRequestHeader("If-None-Match"))
      download->changed = *sent != download->eTag;
  }
  const int32_t status = download->client.GetStatusCode();
  if (download->callbackTarget && !download->callbackMethod.empty() && s_DownloadCallback.invoke)
    s_DownloadCallback.invoke(download->callbackTarget, download->callbackMethod, download->fileName, download->eTag,
                              download->changed, status);
  if (m_Listener) m_Listener->OnFileDownloaded(download->fileName, download->eTag, download->changed, status);
  m_Downloads.erase(m_Downloads.begin());
  DestroyDownload(download);
  if (!m_Downloads.empty()) m_Downloads.front()->client.SendRequest();
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const std::string& data) {
  return SaveFileBytes(fileName, data.data(), data.size());
}

bool CloudServiceHandler::SaveFileBytes(const std::string& fileName, const void* bytes, uint64_t length) {
  if (!m_Initialized || !IsValidFileName(fileName)) return false;
  RestFileDownloader writer;
  if (!writer.SetFilePath(JoinServicePath(m_ServiceFolder, fileName))) return false;
  return writer.OnData(static_cast<const uint8_t*>(bytes), length) == length;
}

bool CloudServiceHandler::RestoreFile(const std::string& fileName, std::string& out) {
  if (!m_Initialized || !IsValidFileName(fileName)) return false;
  const int fd = ::open(JoinServicePath(m_ServiceFolder, fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  if (ok) {
    out.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ok = done == out.size();
  }
  ::close(fd);
  return ok;
}

bool CloudServiceHandler::RestoreFileAsync(const std::string& fileName) {
  if (!m_Initialized) return false;
  RestoreRequest* request = NewWithLabel<RestoreRequest>(kMemCloudService, RestoreRequest{fileName, this});
  m_Scheduler.ScheduleJob(&RestoreJob, request);
  return true;
}

void CloudServiceHandler::RestoreJob(void* data) {
  RestoreRequest* request = static_cast<RestoreRequest*>(data);
  std::string contents;
  const bool result = request->handler->RestoreFile(request->fileName, contents);
  if (CloudServiceListener* listener = request->handler->m_Listener)
    listener->OnFileRestored(request->fileName, contents, result);
  DeleteWithLabel(request, kMemCloudService);
}

bool CloudServiceHandler::Update() {
  if (!m_Initialized || m_ServiceType == kCloudServiceEditorAnalytics) return true;
  UpdateDownloads();
  m_Producer.Tick();
  m_Dispatcher.Tick();
  return false;
}

// --- CloudWebServicesManager ---------------------------------------------------------------------

CloudWebServicesManager::CloudWebServicesManager(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {
  GetPlayerLoopHooks().cloudWebServicesUpdate = &CloudWebServicesUpdateHook;
}

CloudWebServicesManager::~CloudWebServicesManager() { Cleanup(); }

void CloudWebServicesManager::Cleanup() {
  const std::map<int32_t, CloudServiceHandler*> handlers = m_Handlers;
  for (const auto& [type, handler] : handlers) {
    handler->Shutdown();
    m_Handlers.erase(type);  // the map's reference goes now
    handler->Release();
  }
  m_Handlers.clear();
  m_UpdateList.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetServiceHandler(int32_t type) {
  auto found = m_Handlers.find(type);
  if (found != m_Handlers.end()) return found->second;
  if (type <= kCloudServiceNone || type >= kCloudServiceTypeCount) return nullptr;
  CloudServiceHandler* handler = NewWithLabel<CloudServiceHandler>(kMemCloudService);
  m_Handlers[type] = handler;
  handler->SetServiceType(type);
  return handler;
}

void CloudWebServicesManager::UpdateHandlers() {
  for (auto it = m_UpdateList.begin(); it != m_UpdateList.end();) {
    if ((*it)->Update())
      it = m_UpdateList.erase(it);
    else
      ++it;
  }
}

void CloudWebServicesManager::AddToUpdateList(CloudServiceHandler* handler) { m_UpdateList.push_back(handler); }
void CloudWebServicesManager::RemoveFromUpdateList(CloudServiceHandler* handler) { m_UpdateList.remove(handler); }
void CloudWebServicesManager::RemoveHandler(CloudServiceHandler* handler) {
  for (auto it = m_Handlers.begin(); it != m_Handlers.end(); ++it)
    if (it->second == handler) {
      m_Handlers.erase(it);
      return;
    }
}

CloudWebServicesManager& GetCloudWebServicesManager() {
  return *static_cast<CloudWebServicesManager*>(GetManagerBySlot(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager* FindCloudWebServicesManager() {
  return dynamic_object_cast<CloudWebServicesManager>(FindManagerBySlot(kCloudWebServicesManagerSlot));
}

void CloudWebServicesUpdateHook() {
  if (CloudWebServicesManager* manager = FindCloudWebServicesManager()) manager->UpdateHandlers();
}

VELTO_INSTANTIATE_TRANSFER(CloudWebServicesManager)
VELTO_IMPLEMENT_TRANSFER_SLOTS(CloudWebServicesManager)

void RegisterCloudWebServicesClasses() {
  AddClassImplementation(MakeClassImplementation<CloudWebServicesManager>(nullptr, nullptr, nullptr));
}
