/*
 * Builds an archive file from blocks of data and a list of named nodes. After Open, data goes in
 * through BeginBlock and WriteData, AddNode records the directory entries, and Finalize ends the
 * last block and writes the blocks info and header. Chunked data gathers in m_ChunkBuffer and
 * becomes one block record per chunk, while streamed data passes straight through WriteStream into
 * a record that grows until it is closed. Both paths add stored bytes to m_DataBytes and
 * uncompressed bytes to m_CRC, and Finalize compares the finished file's size with the former.
 */
#include "Runtime/Files/ArchiveWriter.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFileStream.h"

namespace {
// Block records keep both of their sizes in 32 bits, so neither may pass this value.
constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFu;
constexpr uint64_t kCopyPartSize = 0x8000;
}  // namespace

ArchiveWriter::ArchiveWriter() = default;

// Does not finalize: the header is written by Finalize alone, so a writer dropped before that
// leaves no readable archive.
ArchiveWriter::~ArchiveWriter() {
  ReleaseCompressor();
  m_File.Close();
}

void ArchiveWriter::LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = FormatStringV(format, args);
  va_end(args);
  ErrorString(message);
}

// The stream context belongs to the compressor that made it, so it has to be released first. The
// cleared pointer tells BeginBlock to create a new compressor.
void ArchiveWriter::ReleaseCompressor() {
  if (m_Compressor && m_StreamContext) m_Compressor->ReleaseStreamContext(m_StreamContext);
  m_StreamContext = nullptr;
  DeleteWithLabel(m_Compressor, kMemFile);
  m_Compressor = nullptr;
}

// Resets the lists, the checksum and the header, then picks the layout. The size of the blocks
// info is unknown until all data is written, so when it must come first the data goes to a ".tmp"
// file that Finalize copies behind it. Otherwise the data goes directly into the final file and
// the blocks info follows it.
bool ArchiveWriter::Open(const char* path, bool blocksInfoFirst, bool webCompatibleSignature) {
  m_Path = path;
  m_NodeNames.clear();
  m_BlocksInfo.m_Blocks.clear();
  memset(m_BlocksInfo.m_Hash, 0, sizeof m_BlocksInfo.m_Hash);
  m_Nodes.clear();
  m_DataBytes = 0;
  m_CRC = CRC32Begin();
  m_Header.InitDefault();
  m_BlocksInfoFirst = blocksInfoFirst;
  if (!blocksInfoFirst) m_Header.m_Flags |= kArchiveBlocksInfoAtEnd;
  if (webCompatibleSignature) m_Header.SetWebCompatible();

  m_OpenedPath = blocksInfoFirst ? m_Path + ".tmp" : m_Path;
  if (!m_File.OpenPath(m_OpenedPath.c_str(), kFileOpenWrite)) {
    m_File.Close();
    LogError("Unable to open archive file for writing: '%s'", m_OpenedPath.c_str());
    return false;
  }
  // Space for the header is kept free at the start and filled in last; the seek puts the first
  // data byte right behind it.
  if (!blocksInfoFirst && (!m_File.SetLength(m_Header.GetHeaderSize()) || !m_File.Seek(0, kSeekEnd))) {
    LogError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
    return false;
  }
  return true;
}

// A block that is still open is ended first, so blocks can follow one another without EndBlock
// between them. The compressor is kept while the type stays the same.
bool ArchiveWriter::BeginBlock(bool streamed, int32_t type, uint32_t level, uint32_t chunkSize) {
  if (m_BlockOpen && !EndBlock(true)) return false;
  // Switching to uncompressed data also ends up here, which leaves m_Compressor null; the write
  // methods take that to mean "store as is".
  if (m_Compressor && m_Compressor->GetCompressionType() != type) {
    ReleaseCompressor();
  } else if (m_StreamContext) {
    m_Compressor->ReleaseStreamContext(m_StreamContext);  // every streamed block is a stream of its own
    m_StreamContext = nullptr;
  }
  m_ChunkSize = chunkSize;
  m_Level = level;
  // With a chunk size of 0 the loop in WriteData would never have room and never end.
  if (!streamed && chunkSize == 0) return false;
  if (type != kArchiveCompressionNone && !m_Compressor) {
    m_Compressor = CreateCompressor(type, kMemFile);
    if (!m_Compressor) return false;
  }
  if (streamed && m_Compressor && !m_Compressor->CreateStreamContext(&m_StreamContext, level)) {
    m_StreamContext = nullptr;
    return false;
  }
  m_CurrentBlock =
      ArchiveBlock{0, 0, uint16_t((type & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0))};
  m_BlockOpen = true;
  return true;
}

bool ArchiveWriter::RequireOpenBlock() {
  if (m_BlockOpen) return true;
  LogError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
  return false;
}

// Chunked data is written only when a chunk is full. With a chunk size of 100, a write of 250
// bytes puts out two chunks and leaves 50 bytes in the buffer for the next write or for EndBlock.
bool ArchiveWriter::WriteData(const void* bytes, uint64_t length) {
  if (!RequireOpenBlock()) return false;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  if (m_CurrentBlock.IsStreamed()) {
    if (!m_ChunkBuffer.empty()) {
      LogError("Compression buffer must not be used for the streamed block!");
      return false;
    }
    return WriteStream(in, length, false);
  }
  while (length > 0) {
    uint64_t room = m_ChunkSize - m_ChunkBuffer.size();
    uint64_t take = length < room ? length : room;
    size_t at = m_ChunkBuffer.size();
    m_ChunkBuffer.resize_uninitialized(at + size_t(take));
    memcpy(m_ChunkBuffer.data() + at, in, size_t(take));
    in += take;
    length -= take;
    if (m_ChunkBuffer.size() == m_ChunkSize && !WriteChunk()) return false;
  }
  return true;
}

// A short write counts as a failure; a length of 0 succeeds without touching the file.
bool ArchiveWriter::WriteOutput(const void* bytes, uint64_t length) {
  uint64_t written = 0;
  return length == 0 || (m_File.Write(length, bytes, &written) && written == length);
}

// Writes the buffered bytes as one block record, compressed only if that makes them smaller. A
// chunk of 1000 bytes that compresses to 1000 is stored as is. An empty buffer adds no record.
bool ArchiveWriter::WriteChunk() {
  uint64_t size = m_ChunkBuffer.size();
  if (size == 0) return true;
  m_CRC = CRC32Update(m_CRC, m_ChunkBuffer.data(), size_t(size));
  int32_t usedType = kArchiveCompressionNone;
  const void* out = m_ChunkBuffer.data();
  uint64_t outSize = size;
  if (m_Compressor) {
    m_OutputBuffer.resize_uninitialized(size_t(size));
    // Goes in as the room in the output buffer and comes back as the compressed size. Room for the
    // input size is enough, since a larger result would not be used.
    uint64_t compressed = size;
    if (m_Compressor->Compress(m_ChunkBuffer.data(), size, m_OutputBuffer.data(), &compressed, m_Level) &&
        compressed < size) {
      out = m_OutputBuffer.data();
      outSize = compressed;
      usedType = m_Compressor->GetCompressionType();
    }
  }
  if (!WriteOutput(out, outSize)) {
    LogError("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
    return false;
  }
  // Only this record gets the type really used; m_CurrentBlock keeps the requested one, so the
  // next chunk tries compression again.
  uint16_t flags = uint16_t((m_CurrentBlock.m_Flags & ~kArchiveBlockCompressionMask) | usedType);
  m_BlocksInfo.m_Blocks.push_back(ArchiveBlock{uint32_t(size), uint32_t(outSize), flags});
  m_DataBytes += outSize;
  m_ChunkBuffer.clear();
  m_CurrentBlock.m_UncompressedSize = 0;
  m_CurrentBlock.m_CompressedSize = 0;
  return true;
}

// Skips a record with no bytes on either side, so an empty stored stream leaves no trace in the
// block list. The flags stay, so a following record continues in the same way.
void ArchiveWriter::CloseStreamRecord() {
  if (m_CurrentBlock.m_UncompressedSize == 0 && m_CurrentBlock.m_CompressedSize == 0) return;
  m_BlocksInfo.m_Blocks.push_back(m_CurrentBlock);
  m_CurrentBlock.m_UncompressedSize = 0;
  m_CurrentBlock.m_CompressedSize = 0;
}

// An empty call does nothing unless it is the final one, which flushes the compressor and closes
// the record.
bool ArchiveWriter::WriteStream(const uint8_t* bytes, uint64_t length, bool final) {
  if (length == 0 && !final) return true;
  if (!m_Compressor) {
    // Stored stream: the bytes are the output. A record never grows past 32-bit sizes; a
    // full one is closed and the stream goes on in a new record with the same flags.
    while (length > 0) {
      // For example, a record holding 0xFFFFFF00 bytes has room for 0xFF more; a write of 0x200
      // bytes fills it and puts the other 0x101 into a new record.
      uint64_t room = kMaxBlockSize - m_CurrentBlock.m_UncompressedSize;
      if (room == 0) {
        CloseStreamRecord();
        continue;
      }
      uint64_t part = length < room ? length : room;
      m_CRC = CRC32Update(m_CRC, bytes, size_t(part));
      if (!WriteOutput(bytes, part)) {
        LogError("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
        return false;
      }
      m_DataBytes += part;
      m_CurrentBlock.m_UncompressedSize += uint32_t(part);
      m_CurrentBlock.m_CompressedSize += uint32_t(part);
      bytes += part;
      length -= part;
    }
    if (final) CloseStreamRecord();
    return true;
  }
  m_OutputBuffer.resize_uninitialized(size_t(kStreamOutputSize));
  for (;;) {
    // Both are in and out values: the input offered and the output room go in, the amounts really
    // used come back.
    uint64_t consumed = length, produced = kStreamOutputSize;
    // The end is signalled only once all input has been taken.
    bool last = final && length == 0;
    if (!m_Compressor->CompressStream(m_StreamContext, length ? bytes : nullptr, &consumed, m_OutputBuffer.data(),
                                      &produced, last)) {
      LogError("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
      return false;
    }
    // A compressed stream cannot go on in a second record as a stored one does, so outgrowing 32
    // bits is an error. Checking before the additions keeps the sizes and the remaining length
    // from wrapping.
    if (consumed > length || m_CurrentBlock.m_UncompressedSize + consumed > kMaxBlockSize ||
        m_CurrentBlock.m_CompressedSize + produced > kMaxBlockSize) {
      LogError("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
      return false;
    }
    m_CRC = CRC32Update(m_CRC, bytes, size_t(consumed));
    if (!WriteOutput(m_OutputBuffer.data(), produced)) {
      LogError("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
      return false;
    }
    m_DataBytes += produced;
    m_CurrentBlock.m_UncompressedSize += uint32_t(consumed);
    m_CurrentBlock.m_CompressedSize += uint32_t(produced);
    bytes += consumed;
    length -= consumed;
    // On the final call the loop runs on after the input is gone, until the compressor has nothing
    // left to give out.
    if (produced == 0 && consumed == 0) break;
    if (length == 0 && !final) break;
  }
  if (final) CloseStreamRecord();
  return true;
}

// For a chunked block this writes the rest as a shorter chunk, whatever `final` says. For a
// streamed one `final` finishes the stream and adds its record. The block counts as closed even
// when writing fails.
bool ArchiveWriter::EndBlock(bool final) {
  if (!RequireOpenBlock()) return false;
  bool ok = m_CurrentBlock.IsStreamed() ? WriteStream(nullptr, 0, final) : WriteChunk();
  m_BlockOpen = false;
  return ok;
}

bool ArchiveWriter::AddNode(const char* name, uint32_t flags, uint64_t offset, uint64_t size) {
  CoreString key(name);
  if (m_NodeNames.find(key) != m_NodeNames.end()) {
    LogError("Node '%s' already exists in the archive", name);
    return false;
  }
  m_NodeNames[key] = int32_t(m_Nodes.size());
  for (const ArchiveNode& earlier : m_Nodes) {
    // Ranges are half open, so nodes may touch: after a node at 0 of size 100, one at offset 100
    // is accepted and one at 99 is refused.
    if (earlier.m_Offset < offset + size && offset < earlier.m_Offset + earlier.m_Size) {
      LogError("Node '%s' overlaps with existing node '%s' in the archive", name, earlier.m_Path.c_str());
      return false;
    }
  }
  ArchiveNode node;
  node.m_Offset = offset;
  node.m_Size = size;
  node.m_Flags = flags;
  node.m_Path = key;
  m_Nodes.push_back(std::move(node));
  return true;
}

// Serialises the block list and directory together into memory, compresses them if that saves
// space, and writes them at the current file position. It also fills in the header's sizes and
// flags, so the header can only be written afterwards.
bool ArchiveWriter::WriteBlocksInfo() {
  uint64_t size = m_BlocksInfo.GetSize() + GetArchiveDirectorySize(m_Nodes);
  // The header stores this size in 32 bits.
  if (size > 0xFFFFFFFFu) return false;
  uint8_t* serialised = static_cast<uint8_t*>(AllocateMemory(size_t(size), kMemTempAlloc, 16, __FILE__, __LINE__));
  bool ok;
  {
    FileAccessor memory;
    memory.Open(CreateMemoryFileEntry(kMemTempAlloc, kFileOpenReadWrite, serialised, size, false), kFileOpenReadWrite);
    ok = WriteArchiveBlocksInfo(memory, m_BlocksInfo) && WriteArchiveDirectory(memory, m_Nodes);
    memory.Close();
  }
  const uint8_t* out = serialised;
  uint64_t outSize = size;
  uint32_t compressionFlags = 0;
  uint8_t* compressed = nullptr;
  if (ICompressor* compressor = CreateCompressor(kArchiveCompressionLz4HC, kMemTempAlloc)) {
    compressed = static_cast<uint8_t*>(AllocateMemory(size_t(size), kMemTempAlloc, 16, __FILE__, __LINE__));
    uint64_t compressedSize = size;
    if (compressor->Compress(serialised, size, compressed, &compressedSize, 5) && compressedSize < size) {
      out = compressed;
      outSize = compressedSize;
      compressionFlags = kArchiveCompressionLz4HC;
    }
    DeleteWithLabel(compressor, kMemTempAlloc);
  }
  ok = ok && WriteOutput(out, outSize);
  m_Header.m_Flags = (m_Header.m_Flags & ~0x7Fu) | kArchiveDirectoryInBlocksInfo | compressionFlags;
  m_Header.m_BlocksInfoCompressedSize = uint32_t(outSize);
  m_Header.m_BlocksInfoSize = uint32_t(size);
  m_Header.m_TotalSize = outSize + m_Header.GetHeaderSize() + m_DataBytes;
  if (compressed) FreeMemory(compressed, kMemTempAlloc);
  FreeMemory(serialised, kMemTempAlloc);
  return ok;
}

// Needs a block that is still open, and ends it itself. The order matters: the blocks info needs
// the complete block list, the copied data must follow it, and the header needs the sizes found on
// the way.
bool ArchiveWriter::Finalize(uint32_t* crc) {
  if (!EndBlock(true)) {
    LogError("Unable to process final block of to archive file: '%s'", m_Path.c_str());
    return false;
  }
  if (m_BlocksInfoFirst) {
    if (!m_File.Close()) {
      LogError("Failed to close temporary archive file: '%s'", m_Path.c_str());
      return false;
    }
    if (!m_File.OpenPath(m_Path.c_str(), kFileOpenWrite)) {
      LogError("Unable to open final archive file for writing: %s", m_Path.c_str());
      return false;
    }
    if (!m_File.SetLength(m_Header.GetHeaderSize()) || !m_File.Seek(0, kSeekEnd)) {
      LogError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
      return false;
    }
  }
  // Covers the uncompressed block data only, not the header, blocks info or directory.
  uint32_t result = CRC32End(m_CRC);
  if (!WriteBlocksInfo()) {
    LogError("Unable to write directory to archive file: '%s'", m_Path.c_str());
    return false;
  }
  if (m_BlocksInfoFirst) {
    FileAccessor temp;
    if (!temp.OpenPath(m_OpenedPath.c_str(), kFileOpenRead)) {
      LogError("Unable to open temporary archive file for reading: '%s'", m_OpenedPath.c_str());
      return false;
    }
    void* part = AllocateMemory(size_t(kCopyPartSize), kMemTempAlloc, 16, __FILE__, __LINE__);
    uint64_t copied = 0;
    for (;;) {
      uint64_t got = 0;
      // The end of the file and a read error both stop the loop; the comparison of `copied` with
      // m_DataBytes tells them apart.
      if (!temp.Read(kCopyPartSize, part, &got) || got == 0) break;
      if (!WriteOutput(part, got)) break;
      copied += got;
    }
    FreeMemory(part, kMemTempAlloc);
    if (copied != m_DataBytes) {
      LogError("Copying data failed when creating archive file: '%s'", m_Path.c_str());
      return false;
    }
    temp.Close();
    // The temporary file goes only after every data byte has reached the final one.
    DeletePath(m_OpenedPath.c_str(), true);
  }
  if (!m_File.Seek(0, kSeekBegin)) {
    LogError("Unable to seek archive file: '%s'", m_Path.c_str());
    return false;
  }
  if (!WriteArchiveHeader(m_File, m_Header)) {
    LogError("Unable to write header to archive file: '%s'", m_Path.c_str());
    return false;
  }
  // The header overwrites its reserved space and adds no length. A header of 50 bytes, blocks info
  // stored in 200 and 1000 data bytes must give a file of 1250.
  uint64_t expected = m_DataBytes + m_Header.GetHeaderSize() + m_Header.m_BlocksInfoCompressedSize;
  uint64_t actual = m_File.Size();
  if (actual != expected) {
    LogError("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(), (unsigned long long)expected,
             (unsigned long long)actual);
    return false;
  }
  if (!m_File.Close()) {
    LogError("Failed to close archive file: '%s'", m_Path.c_str());
    return false;
  }
  // Set only when everything succeeded; callers that don't need the checksum may pass null.
  if (crc) *crc = result;
  return true;
}
