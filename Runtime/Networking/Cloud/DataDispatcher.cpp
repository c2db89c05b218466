#include "Runtime/Networking/Cloud/DataDispatcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Networking/Cloud/CloudClock.h"
#include "Runtime/Networking/Cloud/CloudJobScheduler.h"

namespace VeltoEngine::CloudWebService {

namespace {
constexpr int32_t kDefaultRetryWait = 60;

/// The names of the folder's immediate sub-folders, in the order the file system gives them.
bool ListSubFolders(const std::string& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  const int dirFd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat info;
      isFolder = ::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    if (isFolder) names.emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

/// Puts block folders ("<id>.<header hash>", ids growing with creation) oldest first. The scan
/// stops at the block the producer is writing; in the file system's own order (a name hash on
/// ext4) that block can come first and hold back every older block for the whole session.
void SortOldestFirst(std::vector<std::string>::iterator first, std::vector<std::string>::iterator last) {
  auto id = [](const std::string& name) { return std::strtoull(name.c_str(), nullptr, 10); };
  std::stable_sort(first, last, [&](const std::string& a, const std::string& b) {
    const unsigned long long x = id(a), y = id(b);
    return x != y ? x < y : a < b;
  });
}

int64_t FolderModificationTime(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_mtime) : 0;
}
}  // namespace

DataDispatcher::DataDispatcher(IRestClient* client) : m_Client(client) { m_RequestDownloader.SetListener(this); }

bool DataDispatcher::Init(const std::string& archiveFolder, char* workBuffer, uint64_t workBufferSize,
                          CloudJobScheduler* scheduler) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (m_State.load() != kNotInitialized) return false;
  m_ArchiveFolder = archiveFolder;
  m_WorkBuffer = workBuffer;
  m_WorkBufferSize = workBufferSize;
  m_Scheduler = scheduler;
  m_ArchiveBlock.Reset();
  if (m_CurrentBlock && m_CurrentBlock != &m_ArchiveBlock) m_CurrentBlock->Reset();
  m_CurrentBlock = nullptr;
  m_ProducerBlockName.clear();
  m_ArchiveBlock.folder = archiveFolder;
  m_Client->SetDownloader(&m_RequestDownloader);
  m_State.store(kReady);
  return true;
}

bool DataDispatcher::Shutdown() {
  if (m_State.load() == kNotInitialized) return false;
  m_State.store(kNotInitialized);
  return true;
}

bool DataDispatcher::Start(const ServiceConfig* config) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  const int32_t state = m_State.load();
  if (state == kNotInitialized) return false;
  if (state == kRunning) return true;
  m_Config = config;
  m_Client->SetUrl(config->eventUrl);
  m_Client->SetRequestHeader("Accept", "*/*");
  m_Client->SetRequestHeader("Content-Type", "application/json");
  m_State.store(kRunning);
  if (!m_CurrentBlock) m_Scheduler->ScheduleJob(&PumpJob, this);
  return true;
}

bool DataDispatcher::Configure(ServiceConfig& target, const ServiceConfig& config, const WWWRestHeaderMap& headers) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (m_State.load() != kReady) return false;
  target = config;
  for (const auto& [name, value] : headers) m_Client->SetRequestHeader(name, value);
  return true;
}

bool DataDispatcher::Pause() {
  int32_t expected = kRunning;
  return m_State.compare_exchange_strong(expected, kPaused);
}

bool DataDispatcher::Stop() {
  int32_t state = m_State.load();
  while (state == kRunning || state == kPaused)
    if (m_State.compare_exchange_weak(state, kReady)) return true;
  return false;
}

void DataDispatcher::ResetNetworkRetryIndex() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_RetryIndex = 0;
  if (m_Wait != 0 && m_Config) {
    const std::vector<int32_t>& intervals = m_Config->retryIntervals;
    m_Wait = std::max(1, intervals.empty() ? kDefaultRetryWait : intervals[0]);
  }
}

bool DataDispatcher::IsIdle() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_Idle;
}

int32_t DataDispatcher::GetPendingWait() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_Wait;
}

int32_t DataDispatcher::GetContinuousRequests() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  return m_ContinuousRequests;
}

void DataDispatcher::Tick() {
  if (m_State.load() != kRunning) return;
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_Client->Update();
  if (m_Wait != 0 && std::floor(GetTimeSinceStartup() - m_FailureTime) >= double(m_Wait)) {
    m_Wait = 0;
    m_Scheduler->ScheduleJob(&SendJob, this);
  }
}

void DataDispatcher::OnBlockWriting(EventBlock* block) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_ProducerBlockName = block->name;
}

void DataDispatcher::OnBlockClosed(EventBlock* block) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  m_ProducerBlockName.clear();
  if (m_Idle) BeginBlock(block);
}

void DataDispatcher::OnDownloadComplete(RestDownloader* downloader) {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  if (!IsActive()) return;
  if (!downloader->HasFailed()) {
    m_Wait = 0;
    m_RetryIndex = 0;
    m_Scheduler->ScheduleJob(&SendSucceededJob, this);
    return;
  }
  if (!m_Config) return;
  const std::vector<int32_t>& intervals = m_Config->retryIntervals;
  if (m_RetryIndex + 1 < intervals.size()) ++m_RetryIndex;
  m_FailureTime = GetTimeSinceStartup();
  // A wait of 0 would mean "none pending": the batch would never go out again.
  m_Wait = std::max(1, intervals.empty() ? kDefaultRetryWait : intervals[size_t(m_RetryIndex)]);
}

void DataDispatcher::PumpJob(void* self) { static_cast<DataDispatcher*>(self)->Pump(); }
void DataDispatcher::SendJob(void* self) {
  DataDispatcher* dispatcher = static_cast<DataDispatcher*>(self);
  std::lock_guard<std::recursive_mutex> lock(dispatcher->m_Lock);
  dispatcher->Send();
}
void DataDispatcher::SendSucceededJob(void* self) { static_cast<DataDispatcher*>(self)->OnSendSucceeded(); }

void DataDispatcher::Pump() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  while (!m_CurrentBlock) {
    EventBlock* block = IsActive() ? FindNextArchivedBlock() : nullptr;
    if (!block) {
      m_Idle = true;
      m_ContinuousRequests = 0;
      return;
    }
    BeginBlock(block);
  }
}

bool DataDispatcher::BeginBlock(EventBlock* block) {
  if (!IsActive()) return false;
  m_Idle = false;
  block->inUse = true;
  block->taken = true;
  m_CurrentBlock = block;
  if (SendBatch(block) > 0) return true;
  if (!block->name.empty()) block->DeleteFolder(block->name);
  block->Reset();
  m_CurrentBlock = nullptr;
  m_Idle = true;
  return false;
}

size_t DataDispatcher::SendBatch(EventBlock* block) {
  if (!m_Config) return 0;
  size_t count = block->events.size();
  if (m_Config->maxNumberOfEventInRequest != 0 && count > size_t(m_Config->maxNumberOfEventInRequest))
    count = size_t(m_Config->maxNumberOfEventInRequest);
  m_BatchEventCount = count;
  if (count == 0) return 0;
  if (!m_Config->eventsKey.empty()) {
    block->WriteBatchBody(count, m_Config->headerKey, m_Config->eventsKey, m_Body);
  } else {
    m_Client->SetUrl(block->key.empty() ? m_Config->eventUrl
                                        : FormatString("%s/%s", m_Config->eventUrl.c_str(), block->key.c_str()));
    m_Body = block->events[0]->text;
    m_BatchEventCount = 1;
  }
  PrepareRequest();
  ++m_ContinuousRequests;
  if (m_Config->continuousRequestLimit != 0 && m_ContinuousRequests > m_Config->continuousRequestLimit &&
      m_Config->continuousRequestPause != 0) {
    m_Wait = m_Config->continuousRequestPause;
    m_FailureTime = GetTimeSinceStartup();
    m_ContinuousRequests = 1;
  } else {
    Send();
  }
  return size_t(m_BatchEventCount);
}

void DataDispatcher::SetHeader(const char* name, int64_t value) {
  m_Client->SetRequestHeader(name, FormatString("%d", int(value)));
}

void DataDispatcher::PrepareRequest() {
  m_SendAttempts = 0;
  SetHeader("event_count", int64_t(m_BatchEventCount));
  m_Client->SetBody(m_Body.data(), m_Body.size());
  const Hash128 hash = ComputeHash128(m_Body.data(), m_Body.size());
  m_Client->SetRequestHeader("data_block_id", FormatHash128Hex(hash).c_str());
  SetHeader("expired_session_dropped", m_ExpiredSessionsDropped);
  m_ExpiredSessionsDropped = 0;
}

void DataDispatcher::Send() {
  ++m_SendAttempts;
  SetHeader("data_retry_count", int64_t(m_SendAttempts));
  SetHeader("continuous_request", m_ContinuousRequests);
  m_Client->Post();
}

void DataDispatcher::OnSendSucceeded() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  EventBlock* block = m_CurrentBlock;
  if (!block) {
    Pump();
    return;
  }
  block->RemoveFirstEvents(size_t(m_BatchEventCount));
  if (!IsActive()) {
    ReleaseBlock(block);
    return;
  }
  if (SendBatch(block) > 0) return;
  FinishBlock(block);
}

void DataDispatcher::ReleaseBlock(EventBlock* block) {
  if (block->dirty) {
    if (!block->events.empty())
      block->Write();
    else if (!block->name.empty())
      block->DeleteFolder(block->name);
  }
  block->Reset();
  m_CurrentBlock = nullptr;
  m_Idle = true;
}

void DataDispatcher::FinishBlock(EventBlock* block) {
  if (block->name.empty() || block->DeleteFolder(block->name)) {
    block->Reset();
    m_CurrentBlock = nullptr;
    m_Idle = true;
    Pump();
    return;
  }
  block->WriteSentMarker(block->name);
  SendDeleteFailureReport(block);
}

void DataDispatcher::SendDeleteFailureReport(EventBlock* block) {
  m_FailedDeletions.insert(block->name);
  block->WriteDeleteFailureBody(m_Config->headerKey, m_Config->eventsKey, m_Body);
  m_BatchEventCount = 1;
  block->Reset();
  m_CurrentBlock = nullptr;
  m_Idle = true;
  PrepareRequest();
  Send();
}

EventBlock* DataDispatcher::FindNextArchivedBlock() {
  std::lock_guard<std::recursive_mutex> lock(m_Lock);
  std::vector<std::string> names;
  if (!ListSubFolders(m_ArchiveFolder, names) || names.empty()) return nullptr;
  SortOldestFirst(names.begin(), names.end());
  const int64_t now = GetWallClockSeconds();
  const int64_t expiry = m_Config ? m_Config->sessionExpiry : 0;
  size_t firstListing = names.size();
  for (size_t i = 0;; ++i) {
    if (i == names.size()) {
      // Exhausted once: list again, appended, and scan again from the start.
      if (firstListing == 0) return nullptr;
      firstListing = 0;
      const size_t appended = names.size();
      if (!ListSubFolders(m_ArchiveFolder, names)) return nullptr;
      SortOldestFirst(names.begin() + std::ptrdiff_t(appended), names.end());
      i = 0;
      if (names.empty()) return nullptr;
    }
    if (!IsActive()) return nullptr;
    const std::string& name = names[i];
    if (name == m_ProducerBlockName) return nullptr;
    if (m_FailedDeletions.find(name) == m_FailedDeletions.end()) {
      const int64_t modified = FolderModificationTime(m_ArchiveBlock.GetPath(name));
      if (now > modified && expiry != 0 && modified != 0 && now - modified > expiry) {
        ++m_ExpiredSessionsDropped;
      } else if (!m_ArchiveBlock.HasSentMarker(name)) {
        m_ArchiveBlock.Reset();
        if (m_ArchiveBlock.Load(name, m_WorkBuffer, size_t(m_WorkBufferSize))) return &m_ArchiveBlock;
      }
    }
    if (m_ArchiveBlock.DeleteFolder(name))
      m_FailedDeletions.erase(name);
    else
      m_FailedDeletions.insert(name);
  }
}

}  // namespace VeltoEngine::CloudWebService
