#pragma once
// The open-file object most of the engine uses: an entry, an accessor and a position.
// Not shared between threads.

#include <cstdint>

#include "Runtime/Files/FileTypes.h"

class FileEntry;
class FileAccessor;

/// Open flag: retry a failing open (5 attempts, 0.2 seconds apart) while another process
/// may hold the file.
constexpr uint32_t kFileOpenRetry = 2;

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Destroy(); }

  void Init();
  bool IsOpen() const { return m_Entry && m_Accessor; }
  bool Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags = 0);
  bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags = 0);
  /// Reads at an offset; the position becomes offset + count. Returns the count.
  uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size);
  /// Reads at the open file's own position; the handle's position advances by the count.
  uint64_t Read(void* buffer, uint64_t size);
  /// True when every byte was written.
  bool Write(const void* buffer, uint64_t size);
  /// Writes at an offset; the position becomes offset + count. True when every byte was written.
  bool WriteAt(uint64_t offset, const void* buffer, uint64_t size);
  uint64_t Size();
  bool Lock(int32_t mode);
  /// False only when closing the file failed ("Closing file " and the path are logged).
  bool Close();
  void Destroy() { Close(); }

  uint64_t GetPosition() const { return m_Position; }
  FileEntry* GetEntry() const { return m_Entry; }

  /// The sleep between retried opens; tests replace it.
  using SleepFunction = void (*)(double seconds);
  static void SetRetrySleep(SleepFunction sleep);

 private:
  FileEntry* m_Entry = nullptr;
  FileAccessor* m_Accessor = nullptr;
  uint64_t m_Position = 0;
};
