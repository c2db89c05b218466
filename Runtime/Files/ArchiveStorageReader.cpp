// Sections: life and files; the header and directory; blocks and reads; the block cache;
// decompression; reading the directory from a stream.

#include "Runtime/Files/ArchiveStorageReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Compression.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/MemoryFileStream.h"

// --- life and files ------------------------------------------------------------------------------

namespace {

// Opens an archive and serves reads at offsets of its uncompressed data space. ReadHeader builds
// running tables of block starts; Read looks an offset up in them and passes each block's share to
// ReadFromBlock, which reads stored blocks straight from the file and compressed ones through a
// pool of decoded buffers. m_PoolMutex guards who holds a buffer, while decoding runs outside it.
// If the directory lies inside the data, successful reads also feed its parser until it is
// complete. Internal results are 0 for done, 1 for too few bytes so far and negative for failure.
void LogWithPath(const char* format, const char* path) {
  char buffer[2048];
  snprintf(buffer, sizeof buffer, format, path);
  ErrorString(buffer);
}

// Block index of a buffer that holds nothing; threads that waited for a fill recognise its failure
// by it.
constexpr uint32_t kNoBlock = 0xFFFFFFFF;

}  // namespace

// Grows to exactly n bytes and keeps the first size bytes. On failure the old memory and capacity
// stay as they were, so the buffer remains usable.
bool ArchiveStorageReader::ByteBuffer::Reserve(uint64_t n) {
  if (n <= capacity) return true;
  void* fresh = AllocateMemoryWithOptions(size_t(n), 16, kMemDynamicArray, kAllocateOptionReturnNullIfOutOfMemory,
                                          __FILE__, __LINE__);
  if (!fresh) return false;
  if (data) {
    memcpy(fresh, data, size_t(size));
    FreeMemory(data, kMemDynamicArray);
  }
  data = static_cast<uint8_t*>(fresh);
  capacity = n;
  return true;
}

void ArchiveStorageReader::ByteBuffer::Free() {
  if (data) FreeMemory(data, kMemDynamicArray);
  data = nullptr;
  size = capacity = 0;
}

ArchiveStorageReader::ArchiveStorageReader(MemoryLabel label) : ThreadSharedObject(label) {}

ArchiveStorageReader::~ArchiveStorageReader() {
  if (m_DirectoryAccumulator) DeleteWithLabel(m_DirectoryAccumulator, kMemFile);
  // Must come before the decompressors are deleted: releasing a buffer's stream context goes
  // through the decompressor of its type.
  FreeCachedBlocks();
  for (IDecompressor*& d : m_Decompressors) {
    DeleteWithLabel(d, kMemFile);
    d = nullptr;
  }
  if (m_FileOpen) m_File.Close();
}

int ArchiveStorageReader::InitializeFromPath(const char* path, uint64_t basePosition) {
  FileEntry entry;
  entry.Init(path);
  return Initialize(entry, basePosition);
}

// On success the file stays open with one count held, which the owner gives back with CloseFile. A
// result of 1 is not logged, because a stream may simply not have delivered enough bytes yet.
int ArchiveStorageReader::Initialize(const FileEntry& entry, uint64_t basePosition) {
  m_Entry = entry;
  // An entry with an adapter but no handler keeps its file open through CloseFile, so a later
  // OpenFile finds it still open instead of opening the entry again.
  m_KeepFileOpen = m_Entry.GetHandler() == nullptr && m_Entry.GetAdapter() != nullptr;
  if (!OpenFile()) return -1;
  int result = ReadHeader(basePosition);
  if (result != 0) {
    if (result < 0) LogWithPath("Unable to read header from archive file: %s", m_Entry.GetPath());
    CloseFile();
    return result;
  }
  return 0;
}

bool ArchiveStorageReader::OpenFile() {
  MutexLock lock(m_FileMutex);
  // Opens are counted: only the call that raises the count from zero opens the file, and only if
  // it was not kept open.
  if (m_OpenCount++ == 0 && !m_FileOpen) {
    if (!m_File.Open(m_Entry, kFileOpenRead)) {
      LogWithPath("Unable to open archive file: %s", m_Entry.GetPath());
      m_File.Close();
      return false;
    }
    m_FileOpen = true;
  }
  return m_FileOpen;
}

// The call that drops the last count closes the file, unless it is to be kept open, and empties
// the block pool in either case. No read may be under way then, since buffers are freed whatever
// their user count.
void ArchiveStorageReader::CloseFile() {
  MutexLock lock(m_FileMutex);
  if (m_OpenCount <= 0 || --m_OpenCount > 0) return;
  if (m_FileOpen && !m_KeepFileOpen) {
    m_File.Close();
    m_FileOpen = false;
  }
  FreeCachedBlocks();
}

// --- the header and directory --------------------------------------------------------------------

bool ArchiveStorageReader::NodesFitDataSpace(const ArchiveNodeList& nodes) const {
  uint64_t dataSize = GetDataSize();
  // Compares by subtraction because offset + size could wrap. With a data space of 100, a node at
  // 90 of size 20 fails (20 > 10), while an empty node at 100 passes.
  for (const ArchiveNode& node : nodes)
    if (node.m_Offset > dataSize || node.m_Size > dataSize - node.m_Offset) return false;
  return true;
}

int ArchiveStorageReader::ParseBlocksInfoAndDirectory(FileAccessor& file) {
  int result = ReadArchiveBlocksInfo(file, m_BlocksInfo);
  if (result != 0) return result;
  if (m_Header.m_Flags & kArchiveDirectoryInBlocksInfo) {
    result = ReadArchiveDirectory(file, m_Header, m_Nodes);
    // Release order publishes m_Nodes together with the flag: a thread that sees it through an
    // acquire load also sees the complete list.
    m_DirectoryReady.store(result == 0, std::memory_order_release);
    return result;
  }
  // Nothing more is to be looked for, so the directory counts as ready; otherwise every Read would
  // offer its bytes to the stream parser.
  m_DirectoryReady.store(true, std::memory_order_release);
  return 0;
}

// Parses everything that precedes the data and leaves the file at the first data byte, where a
// streaming caller takes its position. Offsets in the header are relative to base, the archive's
// start within the file.
int ArchiveStorageReader::ReadHeader(uint64_t base) {
  if (base > uint64_t(INT64_MAX) || !m_File.Seek(int64_t(base), kSeekBegin)) return -1;
  if (ReadArchiveSignature(m_File, m_Header) != 0) return -1;
  int result;
  if (m_Header.IsLegacyArchive() || m_Header.IsLegacyRaw()) {
    result = ReadLegacyArchiveHeader(m_File, m_Header, m_BlocksInfo, m_Nodes, base);
    m_DirectoryReady.store(result == 0, std::memory_order_release);
  } else if (m_Header.IsLegacyWeb()) {
    result = ReadLegacyWebHeader(m_File, m_Header, m_BlocksInfo);
    // The directory of this flavour is not parsed here; it is picked up from the first bytes of
    // the data as Read decodes them.
    m_DirectoryReady.store(false, std::memory_order_release);
  } else {
    result = ReadVeltoFSHeader(m_File, m_Header);
    if (result != 0) return result;
    int64_t blocksInfoOffset = m_Header.GetBlocksInfoOffset();
    if (blocksInfoOffset < 0) return -1;
    if (!m_File.Seek(int64_t(base + uint64_t(blocksInfoOffset)), kSeekBegin)) return 1;
    int32_t type = m_Header.GetBlocksInfoCompression();
    if (type == kArchiveCompressionNone) {
      result = ParseBlocksInfoAndDirectory(m_File);
    } else {
      uint64_t stored = m_Header.m_BlocksInfoCompressedSize, size = m_Header.m_BlocksInfoSize;
      uint64_t fileSize = m_File.Size(), position = m_File.Position();
      // Both sizes come from the file, so they are bounded before anything is allocated: the
      // unpacked size by a fixed limit, the stored size by the bytes that remain.
      if (size > kMaxArchiveBlockSize) return -1;
      if (position > fileSize || stored > fileSize - position) return 1;
      IDecompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
      if (!decompressor) return -1;
      int options = kAllocateOptionReturnNullIfOutOfMemory;
      // An empty size still asks for one byte, so a null pointer can only mean that memory ran
      // out.
      void* in = AllocateMemoryWithOptions(size_t(stored ? stored : 1), 16, kMemTempAlloc, options, __FILE__, __LINE__);
      void* out = AllocateMemoryWithOptions(size_t(size ? size : 1), 16, kMemTempAlloc, options, __FILE__, __LINE__);
      uint64_t count = 0;
      if (!in || !out) {
        result = -1;
      } else if (!m_File.Read(stored, in, &count) || count != stored) {
        result = 1;
      } else {
        uint64_t consumed = stored, produced = size;
        if (!decompressor->Decompress(in, &consumed, out, &produced) || produced != size) {
          result = 1;
        } else {
          // Parses straight from the decompressed bytes, so this file must be closed before out is
          // freed below.
          FileAccessor memory;
          memory.Open(CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, out, size, false), kFileOpenRead);
          result = ParseBlocksInfoAndDirectory(memory);
          memory.Close();
        }
      }
      FreeMemory(in, kMemTempAlloc);
      FreeMemory(out, kMemTempAlloc);
      DeleteWithLabel(decompressor, kMemTempAlloc);
    }
  }
  if (result != 0) return result;

  uint64_t dataOffset = m_Header.GetDataOffset();
  m_DataPosition = base + dataOffset;
  // The first comparison catches a sum that wrapped past 64 bits; the second keeps the position
  // within what the signed Seek can express.
  if (m_DataPosition < base || m_DataPosition > uint64_t(INT64_MAX) ||
      !m_File.Seek(int64_t(m_DataPosition), kSeekBegin))
    return 1;
  // The first block of this flavour begins with 5 property bytes and an 8-byte length that the
  // decoder must not see. The block is shortened by those 8 bytes and ReadRaw steps over them, so
  // a stored size of 100 becomes 92. Stored offsets from here on leave the gap out, and whoever
  // turns them into file positions has to add it back.
  if (m_Header.IsLegacyWeb() && !m_BlocksInfo.m_Blocks.empty() && m_BlocksInfo.m_Blocks[0].m_CompressedSize >= 9) {
    m_SkipLzmaLength = true;
    m_BlocksInfo.m_Blocks[0].m_CompressedSize -= 8;
  }

  const size_t count = m_BlocksInfo.m_Blocks.size();
  // One entry more than there are blocks, the last being the total. Blocks of 100 and 50 bytes
  // give 0, 100, 150, so block i spans entry i up to entry i + 1. The sums are 64-bit because many
  // 32-bit sizes can exceed 32 bits.
  m_UncompressedStarts.resize_uninitialized(count + 1);
  m_StoredStarts.resize_uninitialized(count + 1);
  m_UncompressedStarts[0] = m_StoredStarts[0] = 0;
  for (size_t i = 0; i < count; ++i) {
    m_UncompressedStarts[i + 1] = m_UncompressedStarts[i] + m_BlocksInfo.m_Blocks[i].m_UncompressedSize;
    m_StoredStarts[i + 1] = m_StoredStarts[i] + m_BlocksInfo.m_Blocks[i].m_CompressedSize;
  }
  // A node outside the data space is a damaged directory: refuse the archive. An archive
  // without blocks still opens with its nodes listed; reads of them fail.
  if (count > 0 && IsDirectoryReady() && !NodesFitDataSpace(m_Nodes)) return -1;
  return 0;
}

// --- blocks and reads ----------------------------------------------------------------------------

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const {
  for (const ArchiveBlock& block : m_BlocksInfo.m_Blocks)
    if (block.GetCompression() != kArchiveCompressionNone && block.IsStreamed()) return true;
  return false;
}

// Answers the block count, not an error, for an offset at or past the end or when the tables were
// not built; callers test for that.
size_t ArchiveStorageReader::FindBlock(uint64_t offset) const {
  const size_t blockCount = m_BlocksInfo.m_Blocks.size();
  if (m_UncompressedStarts.size() != blockCount + 1 || offset >= m_UncompressedStarts[blockCount]) return blockCount;
  const uint64_t* starts = m_UncompressedStarts.data();
  // Takes the last block that starts at or before the offset, which passes over empty blocks: with
  // starts 0, 100, 100, 150, offset 100 gives block 2, not the empty block 1.
  return size_t(std::upper_bound(starts, starts + blockCount + 1, offset) - starts) - 1;
}

// Tells how far a read from offset may go when only the first available bytes of the file are
// there. An answer equal to offset means that nothing can be read yet.
uint64_t ArchiveStorageReader::GetReadableEnd(uint64_t offset, uint64_t available) const {
  const size_t blockCount = m_BlocksInfo.m_Blocks.size();
  uint64_t end = offset;
  for (size_t block = FindBlock(offset); block < blockCount; ++block) {
    const ArchiveBlock& info = m_BlocksInfo.m_Blocks[block];
    // Stored starts leave out the skipped 8-byte length, so it is added to get the true end in the
    // file. With data at 50 and a stored end of 40, the block has arrived once 90 bytes are there.
    bool arrived = m_DataPosition + m_StoredStarts[block + 1] + (m_SkipLzmaLength ? 8 : 0) <= available;
    bool wholeCompressed = info.GetCompression() != kArchiveCompressionNone && !info.IsStreamed();
    if (wholeCompressed && !arrived) break;
    // A stored or streamed block counts to its end even if it has arrived only in part, because
    // Read can return fewer bytes for it. Nothing after such a block is counted.
    end = m_UncompressedStarts[block + 1];
    if (!arrived) break;
  }
  return end;
}

uint64_t ArchiveStorageReader::GetBlockFilePosition(uint64_t offset) const {
  size_t block = FindBlock(offset);
  // An offset at the end of the data gives the block count, still a valid index thanks to the
  // extra entry, and so yields the end of the last block. Only missing tables take this return.
  if (block >= m_StoredStarts.size()) return m_DataPosition;
  // The skipped length lies inside block 0, so it shifts the later blocks but not the start of the
  // first.
  return m_DataPosition + m_StoredStarts[block] + (m_SkipLzmaLength && block > 0 ? 8 : 0);
}

bool ArchiveStorageReader::IsInsideStreamedBlock(uint64_t offset) const {
  size_t block = FindBlock(offset);
  // Strictly greater: at a block's very first byte none of its output has been passed yet, so its
  // stored bytes may still be needed.
  return block < m_BlocksInfo.m_Blocks.size() && m_BlocksInfo.m_Blocks[block].IsStreamed() &&
         offset > m_UncompressedStarts[block];
}

IDecompressor* ArchiveStorageReader::GetDecompressor(int32_t type) {
  if (type < 0 || type > kArchiveCompressionCount) return nullptr;
  // Decompressors are made on first use and then shared by all threads. The lock keeps two threads
  // from creating the same one twice.
  MutexLock lock(m_DecompressorMutex);
  if (!m_Decompressors[type]) m_Decompressors[type] = CreateDecompressor(type, kMemFile);
  return m_Decompressors[type];
}

// Succeeds with a smaller count when the bytes run out, so the caller can go on from there later.
// It fails for an offset at or past the end, and after a failure count is 0 even if part of the
// destination was written.
bool ArchiveStorageReader::Read(uint64_t offset, uint64_t length, void* destination, uint64_t* count) {
  if (count) *count = 0;
  const size_t blockCount = m_BlocksInfo.m_Blocks.size();
  if (blockCount == 0 || m_UncompressedStarts.size() != blockCount + 1) return false;
  const uint64_t* starts = m_UncompressedStarts.data();
  // Entry 0 is 0, so the index found is at least 1 and index - 1 is the block that holds the
  // offset. The last block and offsets past the end take the other branch, where the range is
  // checked.
  size_t index = size_t(std::upper_bound(starts, starts + blockCount + 1, offset) - starts);
  size_t first;
  if (index < blockCount) {
    first = index - 1;
  } else {
    first = blockCount - 1;
    if (offset < starts[first] || offset >= starts[blockCount]) return false;
  }
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint64_t done = 0;
  for (size_t block = first; block < blockCount && done < length; ++block) {
    uint64_t blockSize = m_BlocksInfo.m_Blocks[block].m_UncompressedSize;
    if (blockSize == 0) continue;
    // Only the first block is entered in its middle. With blocks of 100 bytes, offset 90 and
    // length 30, the loop takes 10 bytes from the first and 20 from the second.
    uint64_t inside = block == first ? offset - starts[first] : 0;
    uint64_t amount = std::min(length - done, blockSize - inside);
    uint32_t got = 0;
    if (!ReadFromBlock(uint32_t(block), uint32_t(inside), uint32_t(amount), out + done, got)) return false;
    done += got;
    // A short block ends the read: going on with the next one would leave a hole in the
    // destination.
    if (got < amount) break;
  }
  if (done > 0 && !IsDirectoryReady()) TryReadDirectoryFromStream(offset, destination, done);
  if (count) *count = done;
  return true;
}

bool ArchiveStorageReader::ReadFromBlock(uint32_t blockIndex, uint32_t inside, uint32_t amount, uint8_t* destination,
                                         uint32_t& out) {
  out = 0;
  const ArchiveBlock& block = m_BlocksInfo.m_Blocks[blockIndex];
  // Stored data needs no buffer and is read straight into the destination.
  if (block.GetCompression() == kArchiveCompressionNone) {
    if (block.m_CompressedSize != block.m_UncompressedSize) return true;  // refused: an empty read
    uint64_t got = 0;
    bool ok = ReadRaw(m_StoredStarts[blockIndex] + inside, amount, destination, got);
    out = uint32_t(got);
    return ok;
  }
  int status = 0;
  CachedBlock* buffer = FindCachedBlock(blockIndex, inside);
  if (!buffer) buffer = AcquireCachedBlock(blockIndex, status);
  // A fill that merely lacked bytes is an empty read, not a failure; only a negative status makes
  // the call fail.
  if (!buffer) return status >= 0;
  uint32_t copied = 0;
  // Copies what the decoded window covers and moves a streamed block's window on until the request
  // is met. Windows only go forward, so a fresh buffer asked for a late offset decodes and drops
  // everything before it.
  while (copied < amount) {
    uint64_t position = uint64_t(inside) + copied;
    uint64_t windowEnd = uint64_t(buffer->windowStart) + buffer->data.size;
    if (position >= buffer->windowStart && position < windowEnd) {
      uint64_t n = std::min<uint64_t>(amount - copied, windowEnd - position);
      memcpy(destination + copied, buffer->data.data + (position - buffer->windowStart), size_t(n));
      copied += uint32_t(n);
      continue;
    }
    // A whole block is already decoded in full, so there is no further window to fetch.
    if (!block.IsStreamed()) break;
    status = DecompressStreamedBlock(buffer);
    // Bytes decoded before the input ran short stay in the window, where a later read at that
    // offset can pick them up.
    if (status != 0 || buffer->data.size == 0) break;
  }
  ReleaseCachedBlock(buffer);
  out = copied;
  return status >= 0;
}

bool ArchiveStorageReader::ReadRaw(uint64_t position, uint64_t amount, void* destination, uint64_t& out) {
  out = 0;
  uint8_t* dest = static_cast<uint8_t*>(destination);
  // All threads share one file object, so file reads take turns here. The pool lock is not held at
  // this point, which lets reads of cached blocks continue.
  MutexLock lock(m_FileMutex);
  if (!m_FileOpen) return false;
  if (m_SkipLzmaLength) {
    // A legacy stream keeps an 8-byte length after its 5 property bytes; it is skipped.
    if (position <= 4) {
      // A read that starts in the properties is split at the gap. Position 3 with amount 10 takes
      // 2 bytes at 3 and 4, then 8 bytes from 13 on.
      uint64_t n = std::min<uint64_t>(amount, 5 - position), got = 0;
      if (!m_File.ReadAt(m_DataPosition + position, n, dest, &got)) return false;
      out += got;
      if (got < n) return true;
      dest += got;
      amount -= got;
      position += got;
    }
    position += 8;
  }
  if (amount == 0) return true;
  uint64_t got = 0;
  if (!m_File.ReadAt(m_DataPosition + position, amount, dest, &got)) return false;
  out += got;
  return true;
}

// --- the block cache -----------------------------------------------------------------------------

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t blockIndex, uint32_t inside) {
  // Streamed and whole blocks are shared differently. A streamed buffer has a decoder position and
  // belongs to one reader until released, so busy stays set throughout. A whole block is read by
  // many at once, and busy is set only while it is being filled.
  bool streamed = m_BlocksInfo.m_Blocks[blockIndex].IsStreamed();
  std::unique_lock<Mutex> lock(m_PoolMutex);
  for (CachedBlock* buffer : m_Pool) {
    if (buffer->blockIndex != blockIndex) continue;
    if (streamed) {
      int32_t expected = 0;
      // A streamed buffer in use is passed over rather than waited for; the second reader gets a
      // buffer and decoder state of its own.
      if (!buffer->busy.compare_exchange_strong(expected, 1)) continue;
      // The end of the window is included so that a sequential reader carries on decoding where it
      // stopped. A window of 50 bytes at 100 serves offsets 100 to 150; an earlier offset needs a
      // fresh start.
      if (buffer->windowStart <= inside && uint64_t(inside) <= uint64_t(buffer->windowStart) + buffer->data.size) {
        buffer->users.fetch_add(1);
        buffer->stamp = m_NextStamp++;
        return buffer;
      }
      buffer->busy.store(0);
      continue;
    }
    // Count as a user before letting go of the pool lock, so nobody can take the buffer
    // for another block while this thread waits for its fill.
    buffer->users.fetch_add(1);
    // The wait gives up the pool lock, which the filling thread needs in order to clear busy.
    m_FillDone.wait(lock, [buffer] { return buffer->busy.load() == 0; });
    if (buffer->blockIndex != blockIndex) {  // the fill failed
      buffer->users.fetch_sub(1);
      return nullptr;
    }
    buffer->stamp = m_NextStamp++;
    return buffer;
  }
  return nullptr;
}

ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t blockIndex, int& status) {
  // Reuses the idle buffer with the oldest stamp and adds one only when none is idle, so the pool
  // grows with the number of simultaneous readers, not with the number of blocks.
  const ArchiveBlock& block = m_BlocksInfo.m_Blocks[blockIndex];
  CachedBlock* buffer = nullptr;
  {
    MutexLock lock(m_PoolMutex);
    for (CachedBlock* candidate : m_Pool) {
      int32_t expected = 0;
      // Setting busy claims the candidate. The scan keeps a single claim, on the oldest so far,
      // and gives back each one it rejects.
      if (!candidate->busy.compare_exchange_strong(expected, 1)) continue;
      if (candidate->users.load() != 0) {
        candidate->busy.store(0);
        continue;
      }
      if (!buffer) {
        buffer = candidate;
      } else if (candidate->stamp < buffer->stamp) {
        buffer->busy.store(0);
        buffer = candidate;
      } else {
        candidate->busy.store(0);
      }
    }
    if (!buffer) {
      buffer = NewWithLabel<CachedBlock>(kMemFile);
      buffer->stamp = m_NextStamp++;
      m_Pool.push_back(buffer);
    }
    // The new index is set under the lock before the fill begins, so other threads that want this
    // whole block find the buffer and wait instead of decoding it too.
    ResetCachedBlock(buffer, blockIndex);
    buffer->users.store(1);
  }
  // Decodes without the pool lock, so a slow fill does not stop readers of other blocks.
  status = block.IsStreamed() ? DecompressStreamedBlock(buffer) : DecompressBlock(buffer);
  // A whole block that came up short is useless and is dropped. A streamed one is kept, because
  // its decoder can continue from where the input ended.
  if (status < 0 || (status == 1 && !block.IsStreamed())) {
    {
      MutexLock lock(m_PoolMutex);
      // The index is cleared before busy, so woken waiters see that the fill failed. The user
      // count is lowered by one rather than zeroed, as those waiters are still counted in it.
      ResetCachedBlock(buffer, kNoBlock);
      buffer->users.fetch_sub(1);
      buffer->busy.store(0);
    }
    m_FillDone.notify_all();
    return nullptr;
  }
  if (!block.IsStreamed()) {
    {
      MutexLock lock(m_PoolMutex);
      // From here on the decoded block is shared. A streamed buffer skips this step and stays busy
      // until ReleaseCachedBlock.
      buffer->busy.store(0);
    }
    m_FillDone.notify_all();
  }
  return buffer;
}

// Must be called once for each buffer obtained from FindCachedBlock or AcquireCachedBlock; a
// buffer with users left is never given to another block.
void ArchiveStorageReader::ReleaseCachedBlock(CachedBlock* buffer) {
  MutexLock lock(m_PoolMutex);
  buffer->stamp = m_NextStamp++;
  buffer->users.fetch_sub(1);
  if (m_BlocksInfo.m_Blocks[buffer->blockIndex].IsStreamed()) buffer->busy.store(0);
}

void ArchiveStorageReader::ResetCachedBlock(CachedBlock* buffer, uint32_t blockIndex) {
  const ArchiveBlock* old =
      buffer->blockIndex < m_BlocksInfo.m_Blocks.size() ? &m_BlocksInfo.m_Blocks[buffer->blockIndex] : nullptr;
  const ArchiveBlock* fresh = blockIndex < m_BlocksInfo.m_Blocks.size() ? &m_BlocksInfo.m_Blocks[blockIndex] : nullptr;
  // A context belongs to the decompressor of the block it was made for, so it is released through
  // the old block's type before the index changes. It is kept only when the new block is streamed
  // with the same type.
  if (buffer->streamContext && old &&
      (!fresh || !fresh->IsStreamed() || fresh->GetCompression() != old->GetCompression())) {
    if (IDecompressor* d = GetDecompressor(old->GetCompression())) d->ReleaseStreamContext(buffer->streamContext);
    buffer->streamContext = nullptr;
  }
  buffer->blockIndex = blockIndex;
  buffer->windowStart = 0;
  // Only the sizes are reset; the memory stays with the buffer for the next block.
  buffer->data.size = 0;
  if (fresh && fresh->IsStreamed() && fresh->GetCompression() != kArchiveCompressionNone) {
    if (IDecompressor* d = GetDecompressor(fresh->GetCompression())) {
      if (d->CreateStreamContext(&buffer->streamContext))
        d->SetStreamOutputLimit(buffer->streamContext, fresh->m_UncompressedSize);
    }
  }
  buffer->input.size = 0;
  buffer->inputConsumed = 0;
  buffer->inputLoaded = 0;
  buffer->stamp = m_NextStamp++;
}

// Finds the context's decompressor through the block index, so the blocks info must still be the
// one the buffer was filled from.
void ArchiveStorageReader::FreeCachedBlock(CachedBlock* buffer) {
  if (buffer->streamContext && buffer->blockIndex < m_BlocksInfo.m_Blocks.size()) {
    if (IDecompressor* d = GetDecompressor(m_BlocksInfo.m_Blocks[buffer->blockIndex].GetCompression()))
      d->ReleaseStreamContext(buffer->streamContext);
  }
  buffer->data.Free();
  buffer->input.Free();
  DeleteWithLabel(buffer, kMemFile);
}

void ArchiveStorageReader::FreeCachedBlocks() {
  MutexLock lock(m_PoolMutex);
  for (CachedBlock* buffer : m_Pool) FreeCachedBlock(buffer);
  m_Pool.clear();
}

size_t ArchiveStorageReader::GetCachedBlockCount() {
  MutexLock lock(m_PoolMutex);
  return m_Pool.size();
}

// Can exceed 1: readers of a streamed block may each have a buffer, and two threads that miss a
// whole block at the same moment each fill one.
size_t ArchiveStorageReader::GetCachedBlockCountFor(uint32_t blockIndex) {
  MutexLock lock(m_PoolMutex);
  size_t n = 0;
  for (CachedBlock* buffer : m_Pool) n += buffer->blockIndex == blockIndex;
  return n;
}

// --- decompression -------------------------------------------------------------------------------

int ArchiveStorageReader::DecompressBlock(CachedBlock* buffer) {
  const ArchiveBlock& block = m_BlocksInfo.m_Blocks[buffer->blockIndex];
  int32_t type = block.GetCompression();
  IDecompressor* decompressor = GetDecompressor(type);
  if (!decompressor && type != kArchiveCompressionNone) return -1;
  uint64_t size = block.m_UncompressedSize, stored = block.m_CompressedSize;
  // Checked before reserving, since both sizes are taken from the archive.
  if (size > kMaxArchiveBlockSize || stored > kMaxArchiveBlockSize) return -1;
  if (!buffer->data.Reserve(size)) return -1;
  buffer->data.size = 0;
  uint64_t position = m_StoredStarts[buffer->blockIndex];
  // Equal sizes mean the block was stored as it is, despite its compression type, so the bytes are
  // read directly into place.
  if (!decompressor || stored == size) {
    uint64_t got = 0;
    if (!ReadRaw(position, stored, buffer->data.data, got)) return -2;
    if (got < stored) return 1;
  } else {
    if (!buffer->input.Reserve(stored)) return -1;
    uint64_t got = 0;
    if (!ReadRaw(position, stored, buffer->input.data, got)) return -2;
    if (got < stored) return 1;
    buffer->input.size = got;
    uint64_t consumed = stored, produced = size;
    // The output must be exactly the declared size: the block tables are built on it, and fewer
    // bytes would leave part of the buffer undefined.
    if (!decompressor->Decompress(buffer->input.data, &consumed, buffer->data.data, &produced) || produced != size)
      return -1;
  }
  buffer->windowStart = 0;
  buffer->data.size = size;
  return 0;
}

// Replaces the buffer's window with the next one, going on with the same decoder and whatever
// input is left. A result of 1 keeps all progress, so the call can be repeated once more bytes
// have arrived.
int ArchiveStorageReader::DecompressStreamedBlock(CachedBlock* buffer) {
  const ArchiveBlock& block = m_BlocksInfo.m_Blocks[buffer->blockIndex];
  int32_t type = block.GetCompression();
  IDecompressor* decompressor = GetDecompressor(type);
  if (!decompressor && type != kArchiveCompressionNone) return -1;
  if (decompressor && !buffer->streamContext) return -1;
  // The next window starts where the last one really ended, even if it was cut short: after 60
  // bytes at 100 it starts at 160.
  buffer->windowStart += uint32_t(buffer->data.size);
  uint64_t window = std::min<uint64_t>(block.m_UncompressedSize - buffer->windowStart, kStreamWindowSize);
  buffer->data.size = 0;
  // The block is used up; the empty window tells ReadFromBlock to stop.
  if (window == 0) return 0;
  if (!buffer->data.Reserve(kStreamWindowSize) || !buffer->input.Reserve(kStreamWindowSize)) return -1;
  uint64_t produced = 0;
  int result = 0;
  while (produced < window) {
    uint64_t left = buffer->input.size - buffer->inputConsumed;
    // A decoder that has consumed nothing yet needs the stream's start (the LZMA
    // properties) in one call; until they have all arrived it waits like any short input.
    bool unstarted = decompressor && buffer->inputLoaded == left;
    uint64_t needed = unstarted ? kLzmaPropertiesSize : 1;
    if (left < needed && buffer->inputLoaded < block.m_CompressedSize) {
      // Keep what is left unconsumed and load the next part after it.
      memmove(buffer->input.data, buffer->input.data + buffer->inputConsumed, size_t(left));
      // Loads no more than the block still has and the buffer can hold behind the leftover bytes.
      uint64_t part = std::min<uint64_t>(block.m_CompressedSize - buffer->inputLoaded, kStreamWindowSize - left);
      uint64_t got = 0;
      if (!ReadRaw(m_StoredStarts[buffer->blockIndex] + buffer->inputLoaded, part, buffer->input.data + left, got)) {
        result = -2;
        break;
      }
      left += got;
      buffer->input.size = left;
      buffer->inputConsumed = 0;
      buffer->inputLoaded += uint32_t(got);
    }
    if (left < needed && unstarted && buffer->inputLoaded < block.m_CompressedSize) {
      result = 1;
      break;
    }
    bool inputUsed = left == 0;
    bool lastWindow = uint64_t(buffer->windowStart) + window == block.m_UncompressedSize;
    // Once all input is used, the decoder gets one more kind of call, without input and marked
    // final, to hand out output it still holds for the last window.
    bool final = lastWindow && buffer->inputLoaded >= block.m_CompressedSize && inputUsed;
    if (inputUsed && (!final || !decompressor)) {
      result = 1;
      break;
    }
    if (!decompressor) {
      uint64_t n = std::min(left, window - produced);
      memcpy(buffer->data.data + produced, buffer->input.data + buffer->inputConsumed, size_t(n));
      buffer->inputConsumed += uint32_t(n);
      produced += n;
      continue;
    }
    uint64_t consumed = left, made = window - produced;
    const uint8_t* in = left ? buffer->input.data + buffer->inputConsumed : nullptr;
    if (!decompressor->DecompressStream(buffer->streamContext, in, &consumed, buffer->data.data + produced, &made,
                                        final)) {
      result = -1;
      break;
    }
    // Neither input taken nor output made: another round would be the same, so the loop ends here
    // instead of spinning.
    if (consumed == 0 && made == 0) {
      result = 1;
      break;
    }
    buffer->inputConsumed += uint32_t(consumed);
    produced += made;
  }
  // Set on every way out of the loop, so output made before a shortage is kept and counted.
  buffer->data.size = produced;
  return result;
}

// --- reading the directory from a stream ---------------------------------------------------------

void ArchiveStorageReader::TryReadDirectoryFromStream(uint64_t offset, const void* bytes, uint64_t count) {
  MutexLock lock(m_DirectoryMutex);
  // Read tests readiness without this lock, so another thread may have finished the directory, or
  // given up on it, in the meantime.
  if (IsDirectoryReady() || m_DirectoryFailed) return;
  // First tries the caller's own bytes without copying them. Only if the directory is longer than
  // this read does the accumulator come into play.
  if (offset == 0 && !m_DirectoryAccumulator) {
    SingleBlockMemoryFileData* view =
        NewWithLabel<SingleBlockMemoryFileData>(kMemTempAlloc, kMemTempAlloc, const_cast<void*>(bytes), count, false);
    MemoryFile file(kMemTempAlloc, view, kFileOpenRead);
    view->Release();
    if (TryParseDirectory(file) || m_DirectoryFailed) return;
  }
  if (!m_DirectoryAccumulator) {
    MultiBlocksMemoryFileData* store = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile);
    m_DirectoryAccumulator = NewWithLabel<MemoryFile>(kMemFile, kMemFile, store, kFileOpenReadWrite);
    store->Release();
  }
  uint64_t size = m_DirectoryAccumulator->Size();
  // Takes only bytes that extend the gathered start without a gap. With 100 bytes held, a read of
  // 50 at 80 is accepted and makes 130; one at 120 or one of 50 at 20 is ignored.
  if (offset > size || offset + count <= size) return;
  if (offset + count > kMaxArchiveBlockSize) {
    // No directory parses from this much of the stream: it is damaged.
    m_DirectoryFailed = true;
  } else {
    m_DirectoryAccumulator->WriteAt(offset, count, bytes, nullptr);
    // Parses again from the beginning after each addition; while bytes are still lacking, the
    // accumulator is kept for the next read.
    if (!TryParseDirectory(*m_DirectoryAccumulator) && !m_DirectoryFailed) return;
  }
  DeleteWithLabel(m_DirectoryAccumulator, kMemFile);
  m_DirectoryAccumulator = nullptr;
}

bool ArchiveStorageReader::TryParseDirectory(MemoryFile& file) {
  FileAccessor accessor;
  accessor.Open(CreateMemoryFileStream(kMemTempAlloc, &file, false), kFileOpenRead);
  accessor.Seek(0, kSeekBegin);
  // Parses into a local list, so an attempt that runs out of bytes leaves m_Nodes untouched.
  ArchiveNodeList nodes(kMemFile);
  int result = ReadArchiveDirectory(accessor, m_Header, nodes);
  accessor.Close();
  if (result == 0 && !NodesFitDataSpace(nodes)) {
    LogWithPath("Unable to read header from archive file: %s", m_Entry.GetPath());
    // More bytes would not change nodes that lie outside the data space, so no further attempt is
    // made.
    m_DirectoryFailed = true;
    return false;
  }
  if (result != 0) {
    // Only a negative result is final; 1 means the directory goes on beyond the bytes gathered so
    // far.
    if (result < 0) m_DirectoryFailed = true;
    return false;
  }
  // The list has to be in place before the flag is set, because readers that see the flag use the
  // nodes without taking m_DirectoryMutex.
  m_Nodes.swap(nodes);
  m_DirectoryReady.store(true, std::memory_order_release);
  return true;
}
