#pragma once
// Reads byte ranges of files on a background thread named "AsyncReadManager", so the main
// and loading threads can ask for data and go on. Up to five files stay open between
// commands; the least recently used one is closed to make room.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileHandle.h"

enum AsyncReadStatus : int32_t {
  kAsyncReadDone = 0,
  kAsyncReadQueued = 1,  // queued or in progress
  kAsyncReadFailed = 2,
  kAsyncReadIdle = 3,  // never queued
};

enum AsyncReadKind : int32_t {
  kAsyncReadKindRead = 0,
  kAsyncReadKindCloseFile = 1,  // close the cached file of the path
  kAsyncReadKindCloseAll = 2,   // close every cached file
};

/// One request, owned by the caller. Its buffer belongs to the read thread from queueing
/// until the status leaves kAsyncReadQueued; it may be queued again after that.
struct AsyncReadCommand {
  CoreString path;
  void* buffer = nullptr;
  uint64_t size = 0;
  uint64_t offset = 0;
  std::atomic<int32_t> status{kAsyncReadIdle};
  int32_t kind = kAsyncReadKindRead;
  void* userData = nullptr;
  bool waiting = false;
  Semaphore semaphore;
};

class AsyncReadManager {
 public:
  static constexpr int kCachedFileCount = 5;

  AsyncReadManager();
  ~AsyncReadManager();
  AsyncReadManager(const AsyncReadManager&) = delete;
  AsyncReadManager& operator=(const AsyncReadManager&) = delete;

  /// Queues the command; a manager that is shutting down fails it at once.
  void QueueRequest(AsyncReadCommand& command);
  /// Returns once the command is no longer queued (at once for an idle or finished one).
  void WaitForCompletion(AsyncReadCommand& command);

  /// The same on the singleton; without one, a queued command fails at once.
  static void Request(AsyncReadCommand& command);
  static void WaitForRequest(AsyncReadCommand& command);
  /// Closes the cached handle of the path before returning.
  static void CloseFileSync(const char* path);

  /// Stops the thread: what is pending when it wakes is still served; commands left
  /// after it stopped, and any queued later, fail.
  void Shutdown();

  const char* GetThreadName() const { return "AsyncReadManager"; }

 private:
  static void* ThreadEntry(void* self);
  void ThreadLoop();
  void CompleteRequest(AsyncReadCommand& command, int32_t status);
  FileHandle* OpenCachedFile(const CoreString& path);
  void CloseCachedFile(const CoreString& path);
  void CloseAllCachedFiles();

  dynamic_array<AsyncReadCommand*> m_Pending = dynamic_array<AsyncReadCommand*>(kMemDynamicArray);
  Mutex m_Mutex;
  Thread m_Thread;
  Semaphore m_Semaphore;
  bool m_ShuttingDown = false;
  FileHandle m_Files[kCachedFileCount];
  CoreString m_Paths[kCachedFileCount];
  uint32_t m_Stamps[kCachedFileCount] = {};
  uint32_t m_UseCounter = 0;
};

/// Makes the singleton and starts its thread.
void CreateAsyncReadManager();
/// Stops the thread, fails what is left, closes the cached files and frees the singleton.
void DestroyAsyncReadManager();
AsyncReadManager* GetAsyncReadManager();
