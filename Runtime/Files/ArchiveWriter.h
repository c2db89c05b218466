#pragma once
// Writes a new "VeltoFS" archive: open, begin blocks with a compression type, pour data
// into them, register the directory nodes, finalize. Computes the CRC-32 of all the
// uncompressed data written. Only one chunk, or the bytes of one streamed write, is held
// in memory at a time.

#include <cstdint>
#include <functional>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"

class ICompressor;

class ArchiveWriter {
 public:
  /// Output of a streamed block leaves in parts of at most this size.
  static constexpr uint64_t kStreamOutputSize = 0x20000;

  ArchiveWriter();
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  /// With the blocks info first the data is gathered in path + ".tmp" and copied behind
  /// the blocks info at the end; otherwise the blocks info follows the data.
  bool Open(const char* path, bool blocksInfoFirst, bool webCompatibleSignature);
  /// Ends the open block and begins one: chunked blocks cut at the chunk size, or one
  /// streamed block. Fails for a type without compressor (or without stream support).
  bool BeginBlock(bool streamed, int32_t type, uint32_t level, uint32_t chunkSize);
  bool BeginChunkedBlocks(int32_t type, uint32_t level, uint32_t chunkSize) {
    return BeginBlock(false, type, level, chunkSize);
  }
  bool BeginStreamedBlock(int32_t type, uint32_t level) { return BeginBlock(true, type, level, 0xFFFFFFFF); }
  bool WriteData(const void* bytes, uint64_t length);
  /// Registers a directory node; refuses a repeated name and a range overlapping an
  /// earlier node.
  bool AddNode(const char* name, uint32_t flags, uint64_t offset, uint64_t size);
  /// Writes the last block, the blocks info with the directory and the header; the CRC-32
  /// of every byte passed to WriteData comes out.
  bool Finalize(uint32_t* crc);

  const ArchiveHeader& GetHeader() const { return m_Header; }
  const ArchiveBlocksInfo& GetBlocksInfo() const { return m_BlocksInfo; }
  const ArchiveNodeList& GetNodes() const { return m_Nodes; }

 private:
  bool RequireOpenBlock();
  bool EndBlock(bool final);
  bool WriteChunk();
  bool WriteStream(const uint8_t* bytes, uint64_t length, bool final);
  bool WriteOutput(const void* bytes, uint64_t length);
  void CloseStreamRecord();
  bool WriteBlocksInfo();
  void ReleaseCompressor();
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CoreString m_Path;
  CoreString m_OpenedPath;
  FileAccessor m_File;
  std::map<CoreString, int32_t, std::less<CoreString>, StlAllocator<std::pair<const CoreString, int32_t>, kMemFile>>
      m_NodeNames;
  ArchiveHeader m_Header;
  ArchiveBlocksInfo m_BlocksInfo;
  ArchiveNodeList m_Nodes = ArchiveNodeList(kMemFile);
  uint64_t m_DataBytes = 0;
  uint32_t m_CRC = 0;
  uint32_t m_Level = 5;
  uint64_t m_ChunkSize = 0;
  ICompressor* m_Compressor = nullptr;
  void* m_StreamContext = nullptr;
  dynamic_array<uint8_t> m_ChunkBuffer = dynamic_array<uint8_t>(kMemFile);
  dynamic_array<uint8_t> m_OutputBuffer = dynamic_array<uint8_t>(kMemFile);
  ArchiveBlock m_CurrentBlock = {0, 0, 0};
  bool m_BlockOpen = false;
  bool m_BlocksInfoFirst = false;
};
