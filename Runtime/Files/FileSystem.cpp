/*
 * Routes paths to file-system handlers through one global front and keeps the current directory of
 * the process. CreateFileSystem builds the front and then installs the Front helpers, which make a
 * path absolute, bind a FileEntry to it and let the entry forward the request. The front's mutex
 * guards the mounted list, while the current directory has its own store and mutex and works
 * without a front. DestroyFileSystem undoes the set-up in reverse order.
 */
#include "Runtime/Files/FileSystem.h"

#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/HandlerChain.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"

namespace {

FileSystem* g_FileSystem = nullptr;

struct CurrentDirectory {
  Mutex mutex;
  CoreString path;
};

// Built on first use and independent of the front, so the directory can be set before
// CreateFileSystem and survives DestroyFileSystem.
CurrentDirectory& GetCurrentDirectoryStore() {
  static CurrentDirectory store;
  return store;
}

// The engine's file and folder helpers go through the front once it exists.
bool FrontExists(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.Exists();
}

bool FrontIsDirectory(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.IsExistingDirectory();
}

bool FrontCreateDirectory(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  if (entry.CreateDirectory()) return true;
  CoreString reason = GetFileSystem() ? GetFileSystem()->GetLastErrorText() : CoreString();
  PrintLog("CreateDirectory '%s' failed: %s\n", absolute.c_str(), reason.c_str());
  return false;
}

bool FrontCreateFile(const char* path) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.CreateFile();
}

bool FrontDeletePath(const char* path, bool recursive) {
  CoreString absolute = ToAbsolutePathInFileSystem(path);
  FileEntry entry(absolute.c_str());
  return entry.Delete(recursive);
}

bool FrontMoveWithBackup(const char* from, const char* to) {
  CoreString source = ToAbsolutePathInFileSystem(from), destination = ToAbsolutePathInFileSystem(to);
  FileEntry a(source.c_str()), b(destination.c_str());
  // Flags 2 keeps an existing destination as a ".bak" until the move has succeeded.
  return a.MoveWithBackup(b, 2);
}

// The entries are matched by position, so their order must follow the members of
// FileSystemPrimitives.
const FileSystemPrimitives kFrontPrimitives = {
    &FrontExists, &FrontIsDirectory, &FrontCreateDirectory, &FrontCreateFile, &FrontDeletePath, &FrontMoveWithBackup,
};

}  // namespace

// The memory file system is created here but not mounted, so FindHandler does not consult it until
// MountMemoryFileSystem is called.
FileSystem::FileSystem() : m_Mounted(kMemFile) {
  m_LocalHandler = NewWithLabel<LocalFileSystemiPhone>(kMemFile);
  m_RootHandler = m_LocalHandler;
  m_MemoryFileSystem = NewWithLabel<MemoryFileSystem>(kMemFile, "mem:/");
}

// Handlers still in the mounted list are not deleted, since they belong to whoever mounted them.
FileSystem::~FileSystem() {
  DeleteWithLabel(m_MemoryFileSystem, kMemFile);
  DeleteWithLabel(m_DataArchiveChain, kMemFile);
  DeleteWithLabel(m_DataArchiveHandler, kMemFile);
  DeleteWithLabel(m_LocalHandler, kMemFile);
}

void FileSystem::MountHandler(FileSystemHandler* handler) {
  if (!handler) return;
  MutexLock lock(m_Mutex);
  m_Mounted.push_back(handler);
}

void FileSystem::UnmountHandler(FileSystemHandler* handler) {
  MutexLock lock(m_Mutex);
  // Walking backwards keeps the remaining indices valid after an erase, and the test before the
  // decrement copes with an empty list.
  for (size_t i = m_Mounted.size(); i-- > 0;)
    if (m_Mounted[i] == handler) m_Mounted.erase(m_Mounted.begin() + i);
}

// With A mounted before B and both claiming a path, B is returned. The lock ends with the call, so
// a handler must outlive any use of the returned pointer, even after it is unmounted.
FileSystemHandler* FileSystem::FindHandler(const char* path) {
  MutexLock lock(m_Mutex);
  for (size_t i = m_Mounted.size(); i-- > 0;)
    if (m_Mounted[i]->HandlesPath(path)) return m_Mounted[i];
  return m_RootHandler;
}

FileSystemHandler* FileSystem::GetRootHandler() {
  MutexLock lock(m_Mutex);
  return m_RootHandler;
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem() {
  MutexLock lock(m_Mutex);
  // Only the call that finds the count at 0 adds the handler, so repeated calls do not list it
  // twice.
  if (m_MemoryMountCount++ == 0) m_Mounted.push_back(m_MemoryFileSystem);
  return m_MemoryFileSystem;
}

bool FileSystem::IsAbsolutePath(const char* path) {
  {
    // The inner scope releases the lock before the local handler is asked.
    MutexLock lock(m_Mutex);
    for (size_t i = m_Mounted.size(); i-- > 0;)
      if (m_Mounted[i]->IsAbsolutePath(path)) return true;
  }
  return m_LocalHandler->IsAbsolutePath(path);
}

CoreString FileSystem::ToAbsolutePath(const char* path) {
  if (IsAbsolutePath(path)) return CoreString(path);
  return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t filter) {
  FileEntry entry(path);
  FileSystemHandler* handler = entry.GetHandler();
  return handler && handler->Enumerate(entry, list, recursive, filter);
}

CoreString FileSystem::GetLastErrorText() { return m_LocalHandler->GetLastErrorText(); }

bool FileSystem::GetAvailableSpace(const char* path, uint64_t& bytes) {
  return m_LocalHandler->GetAvailableSpace(path, bytes);
}

CoreString FileSystem::GetCurrentDirectory() {
  CurrentDirectory& store = GetCurrentDirectoryStore();
  MutexLock lock(store.mutex);
  return store.path;
}

static CoreString StoreCurrentDirectory(const char* path) {
  CurrentDirectory& store = GetCurrentDirectoryStore();
  MutexLock lock(store.mutex);
  CoreString previous = store.path;
  size_t length = path ? strlen(path) : 0;
  // A null path counts as length 0 and clears the directory. A path of exactly kMaxFilePathLength
  // is accepted; a longer one changes nothing, yet the current value is still returned as the
  // previous one.
  if (length <= kMaxFilePathLength) store.path.assign(path ? path : "", length);
  return previous;
}

CoreString FileSystem::SetCurrentDirectory(const char* path) { return StoreCurrentDirectory(path); }

void CreateFileSystem() {
  if (g_FileSystem) return;
  g_FileSystem = NewWithLabel<FileSystem>(kMemFile);
  // Installed last, because the helpers reach the front through the global, which must be set by
  // then.
  SetFileSystemPrimitives(&kFrontPrimitives);
}

void DestroyFileSystem() {
  // The helpers are withdrawn while the front still exists, so they are not left installed over a
  // deleted object.
  if (g_FileSystem) SetFileSystemPrimitives(nullptr);
  DeleteWithLabel(g_FileSystem, kMemFile);
  g_FileSystem = nullptr;
}

FileSystem* GetFileSystem() { return g_FileSystem; }

CoreString ToAbsolutePathInFileSystem(const char* path) {
  FileSystem* front = GetFileSystem();
  // Without a front the path comes back unchanged, even when it is relative.
  return front ? front->ToAbsolutePath(path) : CoreString(path);
}

void SetCurrentDirectory(const char* path) { StoreCurrentDirectory(path); }

void ResetCurrentDirectory() {
  CurrentDirectory& store = GetCurrentDirectoryStore();
  MutexLock lock(store.mutex);
  CoreString().swap(store.path);  // gives the storage back before the allocators go
}
