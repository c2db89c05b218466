/*
 * Serves a file as fixed-size blocks from two buffers, so that one can be parsed while the service
 * fills the other with the following block. LockCacheBlock finds or requests the block, starts the
 * read-ahead and only then waits; the state and size of the request decide how many bytes are
 * handed out. A reader picks up its service at construction and keeps it, so installing another
 * one affects later readers only.
 */
#include "Runtime/Core/Streams/FileCacherRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"

FileCacherReadService::~FileCacherReadService() = default;

namespace {

// Reads on the calling thread; every request is final when Request returns.
class SynchronousFileReadService final : public FileCacherReadService {
 public:
  uint64_t GetFileLength(const char* path) override {
    struct stat info;
    // A missing path or anything but a regular file counts as length 0, which makes every block of
    // the reader empty.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return uint64_t(info.st_size);
  }
  void Request(FileCacherReadRequest& request) override {
    // Set up front, so that a failed open or a short read leaves failure as the final state.
    request.state = FileCacherReadRequest::kFailed;
    int fd = open(request.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t* out = static_cast<uint8_t*>(request.buffer);
    uint64_t done = 0;
    while (done < request.size) {
      // pread may deliver fewer bytes than asked, so the next round continues after what has
      // arrived.
      ssize_t got = pread(fd, out + done, size_t(request.size - done), off_t(request.offset + done));
      if (got <= 0) break;
      done += uint64_t(got);
    }
    close(fd);
    if (done == request.size) request.state = FileCacherReadRequest::kDone;
  }
  void WaitForRequest(FileCacherReadRequest&) override {}
  void CloseCachedFile(const char*) override {}
};

SynchronousFileReadService g_SynchronousService;
FileCacherReadService* g_Service = nullptr;

}  // namespace

FileCacherReadService& GetFileCacherReadService() { return g_Service ? *g_Service : g_SynchronousService; }
void SetFileCacherReadService(FileCacherReadService* service) { g_Service = service; }

FileCacherRead::FileCacherRead(const char* path, uint64_t blockSize)
    : m_BlockSize(blockSize), m_Path(path), m_Service(&GetFileCacherReadService()) {
  m_FileSize = m_Service->GetFileLength(path);
  for (CacheBlock& block : m_Blocks)
    block.data = static_cast<uint8_t*>(AllocateMemory(size_t(blockSize), kMemFile, 16, __FILE__, __LINE__));
}

FileCacherRead::~FileCacherRead() {
  // A queued request may still be writing into its block, so both must finish before the buffers
  // are freed.
  for (int i = 0; i < 2; ++i) m_Service->WaitForRequest(m_Requests[i]);
  for (CacheBlock& block : m_Blocks) FreeMemory(block.data, kMemFile);
  m_Service->CloseCachedFile(m_Path.c_str());
}

void FileCacherRead::IssueRead(int slot, int64_t index) {
  uint64_t offset = uint64_t(index) * m_BlockSize;
  if (offset >= m_FileSize) return;  // nothing to read; the slot keeps what it held
  FileCacherReadRequest& request = m_Requests[slot];
  request.path = m_Path;
  request.buffer = m_Blocks[slot].data;
  request.offset = offset;
  // The last block is short: for a 10000-byte file with 7168-byte blocks, block 1 asks for 2832
  // bytes.
  request.size = std::min(m_BlockSize, m_FileSize - offset);
  m_Blocks[slot].index = index;
  m_Service->Request(request);
}

void FileCacherRead::LockCacheBlock(int64_t index, uint8_t** start, uint8_t** end) {
  int slot = -1;
  for (int i = 0; i < 2; ++i)
    if (m_Blocks[i].index == index) slot = i;
  if (slot < 0) {
    // A slot with a queued read cannot be reused, as its buffer is still being filled. When both
    // are busy, waiting for slot 0 frees one.
    if (!IsPending(1)) {
      slot = 1;
    } else if (!IsPending(0)) {
      slot = 0;
    } else {
      m_Service->WaitForRequest(m_Requests[0]);
      slot = 0;
    }
    IssueRead(slot, index);
  }
  int other = 1 - slot;
  // Requested before the wait below, so both reads can be in flight together. Reading from the
  // start, block 0 goes to slot 1 and block 1 to slot 0; locking block 1 then finds it there and
  // requests block 2 into slot 1.
  if (!IsPending(other) && m_Blocks[other].index != index + 1) IssueRead(other, index + 1);

  m_Service->WaitForRequest(m_Requests[slot]);
  CacheBlock& block = m_Blocks[slot];
  block.locked = 1;
  *start = block.data;
  // A block past the end, or one whose read failed, is handed out empty: the cursor then
  // reads zeros there instead of another block's bytes.
  bool valid = block.index == index && m_Requests[slot].state == FileCacherReadRequest::kDone &&
               uint64_t(index) * m_BlockSize < m_FileSize;
  *end = valid ? block.data + m_Requests[slot].size : block.data;
}

void FileCacherRead::UnlockCacheBlock(int64_t index) {
  // The data and index stay in place, so locking the same block again needs no new read until its
  // slot is reused.
  for (CacheBlock& block : m_Blocks)
    if (block.index == index && block.locked) block.locked = 0;
}

void FileCacherRead::DirectRead(void* destination, uint64_t position, uint64_t size) {
  if (position > m_FileSize || m_FileSize - position < size)
    EmitLogEntry("m_FileSize - position < size", 0, __FILE__, __LINE__, kLogModeSeriousErrorReport, 0, 0, 0);
  // A request of its own leaves both cache blocks and any read-ahead under way undisturbed.
  m_DirectRequest.path = m_Path;
  m_DirectRequest.buffer = destination;
  m_DirectRequest.size = size;
  m_DirectRequest.offset = position;
  m_Service->Request(m_DirectRequest);
  m_Service->WaitForRequest(m_DirectRequest);
}
