#pragma once
// Random access to the uncompressed data space of one archive of any flavour. Stored
// blocks are read straight from the file; compressed blocks are decompressed into a
// shared pool of cached buffers; streamed blocks are decoded in windows as reads move on.
// Shared by reference count between threads (loading, asynchronous reads, main thread),
// which may all read at once.

#include <atomic>
#include <condition_variable>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"

class IDecompressor;
class MemoryFile;

class ArchiveStorageReader : public ThreadSharedObject {
 public:
  /// Windows of streamed blocks, and parts of their stored input, are this large.
  static constexpr uint32_t kStreamWindowSize = 0x20000;

  /// The reader is freed with this label when the last reference goes.
  explicit ArchiveStorageReader(MemoryLabel label = kMemFile);
  ~ArchiveStorageReader() override;

  /// Opens the archive at a path (starting at a position inside the file).
  int InitializeFromPath(const char* path, uint64_t basePosition);
  /// Opens the archive and reads its header, blocks info and (when it can) directory.
  /// 0 on success with the file left open (open count 1); 1 when bytes were missing; -1
  /// when the file cannot be opened or is not a readable archive (logged).
  int Initialize(const FileEntry& entry, uint64_t basePosition);

  /// Users open and close the file in pairs around their use; the cached buffers are
  /// freed when the count returns to 0.
  bool OpenFile();
  void CloseFile();

  /// Reads data-space bytes [offset, offset + length). False for an offset at or past the
  /// end of the data space, or a failed read; fewer bytes come back at the end.
  bool Read(uint64_t offset, uint64_t length, void* destination, uint64_t* count);
  bool HasStreamedCompressedBlocks() const;

  /// For an archive file that arrives front to back: how far from data-space `offset` reads
  /// can go once the file's first `available` bytes are there. A whole compressed block counts
  /// only when all its stored bytes are in, because it is decoded in one piece; a stored or
  /// streamed block counts in full, since its reads stop short where the bytes end.
  uint64_t GetReadableEnd(uint64_t offset, uint64_t available) const;
  /// File position of the first stored byte of the block that holds data-space `offset`
  /// (the end of the block data for the end of the data space).
  uint64_t GetBlockFilePosition(uint64_t offset) const;
  /// Whether data-space `offset` lies past the start of a streamed block.
  bool IsInsideStreamedBlock(uint64_t offset) const;

  const ArchiveHeader& GetHeader() const { return m_Header; }
  const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
  /// The directory; complete once IsDirectoryReady.
  const ArchiveNodeList& GetNodes() const { return m_Nodes; }
  bool IsDirectoryReady() const { return m_DirectoryReady.load(std::memory_order_acquire); }
  /// Size of the uncompressed data space.
  uint64_t GetDataSize() const { return m_UncompressedStarts.empty() ? 0 : m_UncompressedStarts.back(); }
  const CoreString& GetMountPrefix() const { return m_MountPrefix; }
  void SetMountPrefix(const char* prefix) { m_MountPrefix = prefix ? prefix : ""; }
  const char* GetPathName() const { return m_Entry.GetPath(); }
  /// Buffers in the pool, and how many of them hold the block (for diagnostics and tests).
  size_t GetCachedBlockCount();
  size_t GetCachedBlockCountFor(uint32_t blockIndex);

 private:
  struct ByteBuffer {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    bool Reserve(uint64_t n);  // may fail: sizes come from the archive
    void Free();
  };
  struct CachedBlock {
    uint32_t blockIndex = 0xFFFFFFFF;
    uint32_t windowStart = 0xFFFFFFFF;
    ByteBuffer data;
    std::atomic<int32_t> users{0};
    std::atomic<int32_t> busy{1};
    uint64_t stamp = 0;
    void* streamContext = nullptr;
    ByteBuffer input;
    uint32_t inputConsumed = 0;
    uint32_t inputLoaded = 0;
  };

  int ReadHeader(uint64_t basePosition);
  int ParseBlocksInfoAndDirectory(FileAccessor& file);
  /// Index of the block that holds data-space `offset`; the block count at or past the end.
  size_t FindBlock(uint64_t offset) const;
  bool NodesFitDataSpace(const ArchiveNodeList& nodes) const;
  bool ReadFromBlock(uint32_t block, uint32_t offsetInside, uint32_t amount, uint8_t* destination, uint32_t& out);
  bool ReadRaw(uint64_t position, uint64_t amount, void* destination, uint64_t& out);
  CachedBlock* FindCachedBlock(uint32_t block, uint32_t offsetInside);
  CachedBlock* AcquireCachedBlock(uint32_t block, int& status);
  void ReleaseCachedBlock(CachedBlock* buffer);
  void ResetCachedBlock(CachedBlock* buffer, uint32_t block);
  void FreeCachedBlock(CachedBlock* buffer);
  void FreeCachedBlocks();
  int DecompressBlock(CachedBlock* buffer);
  int DecompressStreamedBlock(CachedBlock* buffer);
  IDecompressor* GetDecompressor(int32_t type);
  void TryReadDirectoryFromStream(uint64_t offset, const void* bytes, uint64_t count);
  bool TryParseDirectory(MemoryFile& file);

  ArchiveHeader m_Header;
  ArchiveBlocksInfo m_BlocksInfo;
  ArchiveNodeList m_Nodes = ArchiveNodeList(kMemFile);
  dynamic_array<uint64_t> m_UncompressedStarts = dynamic_array<uint64_t>(kMemFile);
  dynamic_array<uint64_t> m_StoredStarts = dynamic_array<uint64_t>(kMemFile);
  MemoryFile* m_DirectoryAccumulator = nullptr;
  std::atomic<bool> m_DirectoryReady{false};
  bool m_DirectoryFailed = false;
  Mutex m_DirectoryMutex;

  FileEntry m_Entry;
  FileAccessor m_File;
  bool m_FileOpen = false;
  // Entries of memory files belonging to no handler cannot be reopened once closed, so
  // their file stays open until the reader goes.
  bool m_KeepFileOpen = false;
  uint64_t m_DataPosition = 0;
  int32_t m_OpenCount = 0;
  Mutex m_FileMutex;

  CoreString m_MountPrefix;
  bool m_SkipLzmaLength = false;

  dynamic_array<CachedBlock*> m_Pool = dynamic_array<CachedBlock*>(kMemFile);
  Mutex m_PoolMutex;
  std::condition_variable_any m_FillDone;  // a whole block's fill finished (under m_PoolMutex)
  uint64_t m_NextStamp = 0;                // one sequence for every use: the least recently used has the smallest

  IDecompressor* m_Decompressors[kArchiveCompressionCount + 1] = {};
  Mutex m_DecompressorMutex;
};
