#pragma once
// A CacheReaderBase over a file: two cache blocks, the next block read ahead while the
// current one is parsed. Reads go through a FileCacherReadService: the built-in one reads
// synchronously with POSIX calls; the asynchronous reader installs itself in its place so
// that read-ahead runs on its thread.

#include "Runtime/Core/Streams/CacheReaderBase.h"

/// One read of a byte range of a file, or a request to close the reader's cached open file.
struct FileCacherReadRequest {
  enum State : int32_t { kDone = 0, kQueued = 1, kFailed = 2, kIdle = 3 };
  CoreString path;
  void* buffer = nullptr;
  uint64_t size = 0;
  uint64_t offset = 0;
  int32_t state = kIdle;
};

class FileCacherReadService {
 public:
  virtual ~FileCacherReadService();
  /// Length of the file in bytes, 0 when it cannot be opened.
  virtual uint64_t GetFileLength(const char* path) = 0;
  /// Starts the read; sets the state to kQueued, or to the final state when done at once.
  virtual void Request(FileCacherReadRequest& request) = 0;
  /// Returns once the request is no longer queued.
  virtual void WaitForRequest(FileCacherReadRequest& request) = 0;
  /// Closes whatever open file the service keeps for the path.
  virtual void CloseCachedFile(const char* path) = 0;
};

FileCacherReadService& GetFileCacherReadService();
/// Installs a service; null restores the built-in synchronous one.
void SetFileCacherReadService(FileCacherReadService* service);

class FileCacherRead : public CacheReaderBase {
 public:
  /// Serialized files use 7168-byte blocks.
  FileCacherRead(const char* path, uint64_t blockSize);
  ~FileCacherRead() override;

  void DirectRead(void* destination, uint64_t position, uint64_t size) override;
  void LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) override;
  void UnlockCacheBlock(int64_t index) override;
  uint64_t GetCacheSize() const override { return m_BlockSize; }
  CoreString GetPathName() const override { return m_Path; }
  uint64_t GetFileLength() const override { return m_FileSize; }

 private:
  struct CacheBlock {
    uint8_t* data = nullptr;
    int64_t index = -1;
    int32_t locked = 0;
  };
  bool IsPending(int slot) const { return m_Requests[slot].state == FileCacherReadRequest::kQueued; }
  void IssueRead(int slot, int64_t index);

  uint64_t m_BlockSize;
  uint64_t m_FileSize;
  CoreString m_Path;
  CacheBlock m_Blocks[2];
  FileCacherReadRequest m_Requests[2];
  FileCacherReadRequest m_DirectRequest;
  FileCacherReadService* m_Service;
};
