#pragma once
// Receives an archive as a stream of bytes in arrival order (a download) and stores it at
// a destination, either as it comes or rewritten into a "VeltoFS" archive of stored or
// LZ4 blocks that can be read at random. The header is parsed as soon as its bytes are
// there; the listener then chooses the destination; data is copied while the rest still
// arrives, on a worker thread or inside each feed.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/ArchiveFormat.h"

class ArchiveStorageConverter;
class ArchiveStorageReader;
class ArchiveWriter;
class FileAccessor;
class MemoryFile;
class RingBufferMemoryFileData;

class IArchiveStorageConverterListener {
 public:
  virtual ~IArchiveStorageConverterListener() = default;
  /// Once the header and blocks info are parsed; must call OpenDestination. False aborts.
  virtual bool OnArchiveHeader(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
  /// Once the reader's directory is ready. False aborts.
  virtual bool OnArchiveDirectory(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

class ArchiveStorageConverter {
 public:
  static constexpr uint64_t kIncomingBlockSize = 0x10000;

  ArchiveStorageConverter(IArchiveStorageConverterListener* listener, bool useWorker);
  ~ArchiveStorageConverter();
  ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
  ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

  /// 0 or 1 success (1: synchronous mode waits for more data), -1 failure.
  int FeedData(const void* bytes, uint64_t length);
  /// Chooses the destination (from OnArchiveHeader): copied as it comes when every block
  /// already suits the target type, else rewritten with that type and chunk size.
  bool OpenDestination(const char* path, int32_t targetType, uint32_t chunkSize);
  /// Converts what is left and completes the destination. The CRC is that of the data
  /// space for a rewrite and 0 for a plain copy.
  bool Finish(uint32_t* crc);

  const ArchiveNodeList* GetNodes() const;
  uint64_t GetTotalSize() const;
  uint64_t GetRequiredSpace() const;
  float GetProgress() const;
  void SetPriority(int32_t priority) { m_Worker.SetPriority(priority); }

 private:
  static void* WorkerEntry(void* self);
  void WorkerLoop();
  void StopWorker();
  int Step();
  int ParseHeader();
  /// Gives the incoming store back up to the bytes the reader will not read again.
  void ReleaseConsumed();

  IArchiveStorageConverterListener* m_Listener;
  RingBufferMemoryFileData* m_Incoming;
  std::atomic<uint64_t> m_BytesReceived{0};
  uint64_t m_ReleasedUpTo = 0;
  MemoryFile* m_IncomingFile;
  ArchiveStorageReader* m_Reader = nullptr;
  uint64_t m_HeaderBytesNeeded = 0;
  std::atomic<uint64_t> m_BytesConverted{0};
  std::atomic<uint64_t> m_BytesToConvert{0};
  std::atomic<bool> m_HeaderParsed{false};
  bool m_DirectoryAnnounced = false;
  FileAccessor* m_PlainCopyFile = nullptr;
  ArchiveWriter* m_Writer = nullptr;
  dynamic_array<uint8_t> m_CopyBuffer = dynamic_array<uint8_t>(kMemFile);
  uint32_t m_ChunkSize = 0;
  Thread m_Worker;
  Semaphore m_DataArrived;  // the worker sleeps on it until more data (or the end) comes
  std::atomic<bool> m_InputFinished{false};
  bool m_UseWorker;
  std::atomic<bool> m_WorkerFailed{false};
};
