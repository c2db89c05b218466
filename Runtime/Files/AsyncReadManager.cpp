#include "Runtime/Files/AsyncReadManager.h"

#include <cstdio>

#include <unordered_map>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/FileCacherRead.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"

namespace {
std::atomic<AsyncReadManager*> g_AsyncReadManager{nullptr};

// The block readers of serialized files read ahead through the read thread, and every path
// goes through the file-system front (so "archive:/" and "mem:/" files are readable too).
// Each pending block request has a command of its own until its reader waits for it; only
// the waiting thread writes the request's state.
class AsyncFileCacherService final : public FileCacherReadService {
 public:
  uint64_t GetFileLength(const char* path) override { return ::GetFileLength(path); }
  void Request(FileCacherReadRequest& request) override {
    AsyncReadCommand* command = NewWithLabel<AsyncReadCommand>(kMemFile);
    command->path = request.path;
    command->buffer = request.buffer;
    command->size = request.size;
    command->offset = request.offset;
    {
      MutexLock lock(m_Mutex);
      m_Commands[&request] = command;
    }
    request.state = FileCacherReadRequest::kQueued;
    AsyncReadManager::Request(*command);
  }
  void WaitForRequest(FileCacherReadRequest& request) override {
    AsyncReadCommand* command = nullptr;
    {
      MutexLock lock(m_Mutex);
      auto it = m_Commands.find(&request);
      if (it == m_Commands.end()) return;
      command = it->second;
      m_Commands.erase(it);
    }
    AsyncReadManager::WaitForRequest(*command);
    request.state =
        command->status.load() == kAsyncReadDone ? FileCacherReadRequest::kDone : FileCacherReadRequest::kFailed;
    DeleteWithLabel(command, kMemFile);
  }
  void CloseCachedFile(const char* path) override { AsyncReadManager::CloseFileSync(path); }

 private:
  Mutex m_Mutex;
  std::unordered_map<FileCacherReadRequest*, AsyncReadCommand*> m_Commands;
};

// Made once and never destroyed: a run that ends by exit() while a read-ahead is still queued
// keeps the pending commands reachable, and no reader meets a destroyed map.
AsyncFileCacherService& FileCacherService() {
  static AsyncFileCacherService* service = new AsyncFileCacherService();
  return *service;
}
}  // namespace

AsyncReadManager::AsyncReadManager() {
  m_Pending.reserve(16);
  m_Thread.SetName(GetThreadName());
  m_Thread.Run(&ThreadEntry, this, 0, -1);
}

AsyncReadManager::~AsyncReadManager() {
  Shutdown();
  CloseAllCachedFiles();
}

void AsyncReadManager::Shutdown() {
  {
    MutexLock lock(m_Mutex);
    if (m_ShuttingDown) return;
    m_ShuttingDown = true;
  }
  m_Thread.SignalQuit();
  m_Semaphore.Signal();
  m_Thread.WaitForExit(false);
  // Whoever still waits on a command hears of it: nothing will serve it now.
  dynamic_array<AsyncReadCommand*> left(kMemDynamicArray);
  {
    MutexLock lock(m_Mutex);
    left.swap(m_Pending);
  }
  for (AsyncReadCommand* command : left) CompleteRequest(*command, kAsyncReadFailed);
}

void* AsyncReadManager::ThreadEntry(void* self) {
  static_cast<AsyncReadManager*>(self)->ThreadLoop();
  return nullptr;
}

void AsyncReadManager::QueueRequest(AsyncReadCommand& command) {
  {
    MutexLock lock(m_Mutex);
    if (!m_ShuttingDown) {
      command.status.store(kAsyncReadQueued);
      m_Pending.push_back(&command);
      m_Semaphore.Signal();
      return;
    }
  }
  CompleteRequest(command, kAsyncReadFailed);
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command) {
  if (command.status.load() != kAsyncReadQueued) return;
  m_Mutex.Lock();
  if (command.status.load() == kAsyncReadQueued) {
    command.waiting = true;
    m_Mutex.Unlock();
    command.semaphore.WaitForSignal();
    MutexLock lock(m_Mutex);
    command.waiting = false;
    return;
  }
  m_Mutex.Unlock();
}

void AsyncReadManager::CompleteRequest(AsyncReadCommand& command, int32_t status) {
  MutexLock lock(m_Mutex);
  // A caller that does not wait may free the command as soon as the status changes, so
  // nothing of it is touched after the store unless someone waits on it.
  bool wake = command.waiting;
  command.status.store(status);
  if (wake) command.semaphore.Signal();
}

void AsyncReadManager::Request(AsyncReadCommand& command) {
  if (AsyncReadManager* manager = g_AsyncReadManager.load()) {
    manager->QueueRequest(command);
  } else {
    command.status.store(kAsyncReadFailed);
  }
}

void AsyncReadManager::WaitForRequest(AsyncReadCommand& command) {
  if (AsyncReadManager* manager = g_AsyncReadManager.load()) manager->WaitForCompletion(command);
}

void AsyncReadManager::CloseFileSync(const char* path) {
  AsyncReadCommand command;
  command.path = path;
  command.kind = kAsyncReadKindCloseFile;
  Request(command);
  WaitForRequest(command);
}

void AsyncReadManager::ThreadLoop() {
  dynamic_array<AsyncReadCommand*> batch(kMemFile);
  batch.reserve(16);
  while (!m_Thread.IsQuitSignaled()) {
    m_Semaphore.WaitForSignal();
    {
      MutexLock lock(m_Mutex);
      batch.swap(m_Pending);
    }
    for (AsyncReadCommand* command : batch) {
      int32_t status = kAsyncReadFailed;
      if (command->kind == kAsyncReadKindCloseAll) {
        CloseAllCachedFiles();
        status = kAsyncReadDone;
      } else if (command->kind == kAsyncReadKindCloseFile) {
        CloseCachedFile(command->path);
        status = kAsyncReadDone;
      } else if (command->kind == kAsyncReadKindRead) {
        // The range must lie inside the file (64-bit arithmetic, no wrap) before any byte is
        // read into the caller's buffer.
        FileHandle* file = command->buffer || command->size == 0 ? OpenCachedFile(command->path) : nullptr;
        const uint64_t length = file ? file->Size() : 0;
        if (file && command->offset <= length && command->size <= length - command->offset &&
            file->ReadAt(command->offset, command->buffer, command->size) == command->size)
          status = kAsyncReadDone;
      }
      CompleteRequest(*command, status);
    }
    batch.clear();
  }
}

FileHandle* AsyncReadManager::OpenCachedFile(const CoreString& path) {
  if (++m_UseCounter == 0) m_UseCounter = 1;  // stamp 0 marks a free slot
  for (int i = 0; i < kCachedFileCount; ++i) {
    if (m_Stamps[i] != 0 && m_Paths[i] == path) {
      m_Stamps[i] = m_UseCounter;
      return &m_Files[i];
    }
  }
  int slot = 0;
  for (int i = 1; i < kCachedFileCount; ++i)
    if (m_Stamps[i] < m_Stamps[slot]) slot = i;
  if (m_Files[slot].IsOpen()) m_Files[slot].Close();
  if (m_Files[slot].OpenPath(path.c_str(), kFileOpenRead, 0)) {
    m_Stamps[slot] = m_UseCounter;
    m_Paths[slot] = path;
    return &m_Files[slot];
  }
  char message[2048];
  snprintf(message, sizeof message, "Could not open file %s for read", path.c_str());
  ErrorString(message);
  m_Stamps[slot] = 0;
  m_Paths[slot].clear();
  return nullptr;
}

void AsyncReadManager::CloseCachedFile(const CoreString& path) {
  for (int i = 0; i < kCachedFileCount; ++i) {
    if (m_Stamps[i] != 0 && m_Paths[i] == path) {
      m_Files[i].Close();
      m_Paths[i].clear();
      m_Stamps[i] = 0;
    }
  }
}

void AsyncReadManager::CloseAllCachedFiles() {
  for (int i = 0; i < kCachedFileCount; ++i) {
    if (m_Files[i].IsOpen()) m_Files[i].Close();
    m_Paths[i].clear();
    m_Stamps[i] = 0;
  }
}

void CreateAsyncReadManager() {
  if (g_AsyncReadManager.load()) return;
  g_AsyncReadManager.store(new AsyncReadManager());
  SetFileCacherReadService(&FileCacherService());
}

void DestroyAsyncReadManager() {
  AsyncReadManager* manager = g_AsyncReadManager.load();
  if (!manager) return;
  SetFileCacherReadService(nullptr);
  manager->Shutdown();
  g_AsyncReadManager.store(nullptr);
  delete manager;
}

AsyncReadManager* GetAsyncReadManager() { return g_AsyncReadManager.load(); }
