/*
 * Wraps one open file as a heap-allocated entry and accessor plus a position that callers can
 * query. Open replaces whatever the handle held and builds both objects, and reads and writes then
 * go through the accessor, whose reported byte count moves the position. Close frees both objects
 * and nulls the pointers, which is what IsOpen tests, so it can run again from the destructor
 * without effect.
 */
#include "Runtime/Files/FileHandle.h"

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileEntry.h"

namespace {

void SleepSeconds(double seconds) { ThreadSleep(seconds); }

FileHandle::SleepFunction g_RetrySleep = &SleepSeconds;

// Counts the first try, so a failing open with kFileOpenRetry sleeps four times, 0.8 seconds in
// total, on the calling thread.
constexpr int kOpenAttempts = 5;
constexpr double kOpenRetryDelay = 0.2;

}  // namespace

void FileHandle::SetRetrySleep(SleepFunction sleep) { g_RetrySleep = sleep ? sleep : &SleepSeconds; }

void FileHandle::Init() {
  m_Entry = nullptr;
  m_Accessor = nullptr;
  m_Position = 0;
}

bool FileHandle::Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags) {
  if (m_Entry) m_Entry->Release();
  DeleteWithLabel(m_Entry, kMemResource);
  DeleteWithLabel(m_Accessor, kMemResource);
  m_Position = 0;
  m_Entry = NewWithLabel<FileEntry>(kMemResource, entry);
  m_Accessor = NewWithLabel<FileAccessor>(kMemResource);
  int attempts = (flags & kFileOpenRetry) ? kOpenAttempts : 1;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) g_RetrySleep(kOpenRetryDelay);
    if (m_Accessor->Open(*m_Entry, mode, flags)) return true;
  }
  // The accessor and entry exist even though the open failed, so Close must free them or IsOpen
  // would answer true.
  Close();
  return false;
}

bool FileHandle::OpenPath(const char* path, FileOpenMode mode, uint32_t flags) {
  FileEntry entry(path);
  return Open(entry, mode, flags);
}

uint64_t FileHandle::ReadAt(uint64_t offset, void* buffer, uint64_t size) {
  if (!IsOpen()) return 0;
  uint64_t count = 0;
  // The result is dropped because the count carries it: a failure that transfers nothing returns 0
  // and leaves the position at offset.
  m_Accessor->ReadAt(offset, size, buffer, &count);
  m_Position = offset + count;
  return count;
}

uint64_t FileHandle::Read(void* buffer, uint64_t size) {
  if (!IsOpen()) return 0;
  uint64_t count = 0;
  m_Accessor->Read(size, buffer, &count);
  m_Position += count;
  return count;
}

bool FileHandle::Write(const void* buffer, uint64_t size) {
  if (!IsOpen()) return false;
  uint64_t count = 0;
  bool ok = m_Accessor->Write(size, buffer, &count);
  m_Position += count;
  // A short write can still report success, so the count is compared too; the position has already
  // moved by what was written.
  return ok && count == size;
}

bool FileHandle::WriteAt(uint64_t offset, const void* buffer, uint64_t size) {
  if (!IsOpen()) return false;
  uint64_t count = 0;
  const bool ok = m_Accessor->WriteAt(offset, size, buffer, &count);
  m_Position = offset + count;
  return ok && count == size;
}

uint64_t FileHandle::Size() { return m_Entry ? m_Entry->Size() : 0; }

bool FileHandle::Lock(int32_t mode) { return m_Entry && m_Entry->Lock(mode, nullptr); }

bool FileHandle::Close() {
  bool ok = true;
  if (m_Accessor && !m_Accessor->Close()) {
    ok = false;
    // The message is built before the entry is deleted, since the path lives inside it.
    CoreString message("Closing file ");
    if (m_Entry) message += m_Entry->GetPath();
    ErrorString(message.c_str());
  }
  if (m_Entry) m_Entry->Release();
  DeleteWithLabel(m_Entry, kMemResource);
  DeleteWithLabel(m_Accessor, kMemResource);
  m_Entry = nullptr;
  m_Accessor = nullptr;
  return ok;
}
