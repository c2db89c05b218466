/*
 * Ties paths to the file system handlers that serve them. A FileEntry resolves its path to a
 * handler through the front file system and forwards queries to it; a FileAccessor keeps its own
 * copy of an entry and sends opening, reading and writing to that entry's adapter. An entry
 * without a handler or adapter answers false or 0 instead of failing harder. Handlers are told of
 * entries through AttachEntry and DetachEntry, so a Release must come before an entry's handler is
 * replaced. The defaults at the end let a handler implement just the operations it supports.
 */
#include "Runtime/Files/FileEntry.h"

#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/PathText.h"

// Expects a bare name, not a path, because only the first character decides whether it is hidden.
// The filter bits name what to skip, so 0 lets everything through.
bool PassesEnumerationFilter(const char* name, bool isDirectory, uint32_t filter) {
  if (filter == 0) return true;
  bool hidden = name[0] == '.';
  if (isDirectory) {
    if (hidden && (filter & kEnumerateSkipHiddenDirectories)) return false;
    if (!hidden && (filter & kEnumerateSkipVisibleDirectories)) return false;
  } else {
    if (hidden && (filter & kEnumerateSkipHiddenFiles)) return false;
    if (!hidden && (filter & kEnumerateSkipVisibleFiles)) return false;
  }
  // Applies to files and directories alike: ".git", "CVS" and "notes.txt~" are all dropped.
  if (filter & kEnumerateSkipDotCvsAndBackupNames) {
    size_t n = strlen(name);
    if (hidden || PathText::CompareIgnoreCase(name, "cvs") == 0 || (n > 0 && name[n - 1] == '~')) return false;
  }
  // A directory called "cache.tmp" still passes.
  if ((filter & kEnumerateSkipTempFiles) && !isDirectory && PathText::EndsWithIgnoreCase(name, ".tmp")) return false;
  return true;
}

bool AppendFileEntryInfo(FileEntryInfoList& list, const char* path, size_t length, FileTime time, bool isDirectory,
                         bool isSymbolicLink, bool isHidden) {
  // Refused before the list grows, so a failed call leaves no half-filled entry. length excludes
  // the terminator, and path need not have one.
  if (length > kMaxFilePathLength) return false;
  FileEntryInfo& info = list.emplace_back();
  memcpy(info.m_Path, path, length);
  info.m_Path[length] = '\0';
  info.m_ModificationTime = time;
  info.m_IsDirectory = isDirectory;
  info.m_IsSymbolicLink = isSymbolicLink;
  info.m_IsHidden = isHidden;
  return true;
}

// --- FileEntry -----------------------------------------------------------------------------------

FileEntry& FileEntry::operator=(const FileEntry& other) {
  // Self-assignment must be skipped, as it would detach the entry and copy the path onto itself.
  if (this != &other) {
    Release();
    Copy(other);
  }
  return *this;
}

// Does not detach: calling it before Release would drop the handler without telling it.
void FileEntry::Clear() {
  m_Path[0] = '\0';
  m_Handler = nullptr;
  m_Adapter = nullptr;
  m_OpenFile = nullptr;
  m_Error = kFileErrorNone;
}

bool FileEntry::Init(const char* path) { return Resolve(path); }

// False only means that the path is too long. A path that no handler serves still gives true, and
// the entry's queries then answer false. The path must not point into this entry, because Clear
// empties m_Path before the length is taken.
bool FileEntry::Resolve(const char* path) {
  Release();
  Clear();
  size_t length = path ? strlen(path) : 0;
  if (length > kMaxFilePathLength) {
    m_Error = kFileErrorFailed;
    return false;
  }
  if (length) memcpy(m_Path, path, length);
  m_Path[length] = '\0';
  PathText::NormalizeSeparators(m_Path);
  FileSystem* front = GetFileSystem();
  FileSystemHandler* handler = front ? front->FindHandler(path ? path : "") : nullptr;
  if (handler) handler->AttachEntry(*this);
  return true;
}

// Overwrites the handler without detaching the old one, so callers holding a handler must call
// Release first. The open file is not shared: the copy starts with none and with no error.
void FileEntry::Copy(const FileEntry& source) {
  memcpy(m_Path, source.m_Path, strlen(source.m_Path) + 1);
  m_Handler = source.m_Handler;
  m_Adapter = source.m_Adapter;
  m_OpenFile = nullptr;
  m_Error = kFileErrorNone;
  if (m_Handler) m_Handler->AttachEntry(*this);
}

void FileEntry::Release() {
  if (m_Handler) m_Handler->DetachEntry(*this);
}

// A backslash counts only when there is no slash: "a/b\c" gives "b\c", and "a/" gives an empty
// name. The result points into m_Path and changes with it.
const char* FileEntry::GetFileName() const {
  const char* slash = strrchr(m_Path, '/');
  if (slash) return slash + 1;
  const char* backslash = strrchr(m_Path, '\\');
  return backslash ? backslash + 1 : m_Path;
}

bool FileEntry::Exists() { return m_Handler && m_Handler->Exists(*this); }
bool FileEntry::IsDirectory() { return m_Handler && m_Handler->IsDirectory(*this); }
bool FileEntry::IsLocked() { return m_Handler && m_Handler->IsLocked(*this); }
bool FileEntry::CreateFile() { return m_Handler && m_Handler->CreateFile(*this); }
bool FileEntry::CreateDirectory() { return m_Handler && m_Handler->CreateDirectory(*this); }
bool FileEntry::Delete(bool recursive) { return m_Handler && m_Handler->Delete(*this, recursive); }
bool FileEntry::SetFlags(uint32_t mask, uint32_t values) {
  return m_Handler && m_Handler->SetFlags(*this, mask, values);
}
uint64_t FileEntry::Size() { return m_Adapter ? m_Adapter->Size(*this) : 0; }

bool FileEntry::Lock(int32_t mode, FileAccessor* accessor) {
  if (!m_Handler || !m_Handler->Lock(*this, mode)) return false;
  if (accessor) {
    accessor->m_Entry.Release();
    accessor->m_Entry.Copy(*this);
    // Copy cleared the open file, so it is handed over afterwards. With m_Opened false, the
    // accessor's Close and destructor do not close it through the adapter.
    accessor->m_Entry.m_OpenFile = m_OpenFile;
    accessor->m_Opened = false;
  }
  return true;
}

// --- FileAccessor --------------------------------------------------------------------------------

FileAccessor::~FileAccessor() {
  // Closing comes before Release, while the entry is still attached to its handler.
  if (m_Opened && m_Entry.GetAdapter()) m_Entry.GetAdapter()->Close(m_Entry);
  m_Entry.Release();
}

bool FileAccessor::Open(const FileEntry& entry, FileOpenMode mode, uint32_t flags) {
  if (m_Opened) Close();
  m_Entry.Release();
  m_Entry.Copy(entry);
  m_Entry.SetOpenFile(nullptr);
  // Set before the adapter tries, so even a failed open is followed by a Close on the adapter,
  // which must accept such an entry.
  m_Opened = true;
  FileAccessorHandler* adapter = m_Entry.GetAdapter();
  return adapter && adapter->Open(m_Entry, mode, flags);
}

bool FileAccessor::OpenPath(const char* path, FileOpenMode mode, uint32_t flags) {
  // The temporary entry may go at the end of the call, since Open works on a copy.
  FileEntry entry(path);
  return Open(entry, mode, flags);
}

bool FileAccessor::Close() {
  if (!m_Opened) return true;
  // Cleared first, so a close that fails is not tried again: a second Close returns true.
  m_Opened = false;
  FileAccessorHandler* adapter = m_Entry.GetAdapter();
  return adapter ? adapter->Close(m_Entry) : true;
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* count) {
  // Zeroed up front, so the caller reads 0 even when there is no adapter. The other transfer calls
  // do the same.
  if (count) *count = 0;
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->Read(m_Entry, size, buffer, count);
}
bool FileAccessor::Write(uint64_t size, const void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->Write(m_Entry, size, buffer, count);
}
bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->ReadAt(m_Entry, offset, size, buffer, count);
}
bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->WriteAt(m_Entry, offset, size, buffer, count);
}
bool FileAccessor::Seek(int64_t offset, SeekOrigin origin) {
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->Seek(m_Entry, offset, origin);
}
uint64_t FileAccessor::Position() {
  FileAccessorHandler* a = m_Entry.GetAdapter();
  // 0 can mean the start of the file or no adapter at all.
  return a ? a->Position(m_Entry) : 0;
}
bool FileAccessor::SetLength(uint64_t size) {
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a && a->SetLength(m_Entry, size);
}
uint64_t FileAccessor::Size() {
  FileAccessorHandler* a = m_Entry.GetAdapter();
  return a ? a->Size(m_Entry) : 0;
}

// --- FileSystemHandler defaults ------------------------------------------------------------------

void FileSystemHandler::AttachEntry(FileEntry& entry) {
  // By default the handler also serves as the adapter for reading and writing; one that leaves
  // this to another object must override the method.
  entry.SetHandler(this);
  entry.SetAdapter(this);
}
bool FileSystemHandler::GetParentDirectory(const char*, CoreString&) { return false; }
const char* FileSystemHandler::GetLastPathComponent(const char*) { return nullptr; }
bool FileSystemHandler::QueryAttribute(FileEntry& entry) {
  // The error lets a caller tell an operation the handler lacks from one that was tried and
  // failed.
  entry.SetError(kFileErrorNotSupported);
  return false;
}
bool FileSystemHandler::IsSymbolicLink(FileEntry& entry) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
FileTime FileSystemHandler::GetModificationTime(FileEntry& entry) {
  entry.SetError(kFileErrorNotSupported);
  return FileTime();
}
bool FileSystemHandler::IsLocked(FileEntry& entry) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
// Unlike their neighbours, this default and the next two leave the entry's error as it was.
bool FileSystemHandler::ChangeAttribute(FileEntry&, uint32_t) { return false; }
bool FileSystemHandler::SetFlags(FileEntry&, uint32_t, uint32_t) { return false; }
bool FileSystemHandler::CreateFile(FileEntry&) { return false; }
// Goes through the handler's own Delete, so overriding that is enough.
bool FileSystemHandler::DeleteRecursive(FileEntry& entry) { return Delete(entry, true); }
bool FileSystemHandler::ResolveLink(FileEntry& entry, FileEntry&) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
bool FileSystemHandler::Lock(FileEntry& entry, int32_t) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
bool FileSystemHandler::Copy(FileEntry& source, FileEntry&) {
  // The error is put on the source entry; the destination is not touched.
  source.SetError(kFileErrorNotSupported);
  return false;
}
bool FileSystemHandler::Move(FileEntry& source, FileEntry&) {
  source.SetError(kFileErrorNotSupported);
  return false;
}
std::pair<uint64_t, uint64_t> FileSystemHandler::QueryPair(FileEntry&) { return {0, 0}; }
bool FileSystemHandler::CheckAccess(FileEntry& entry, uint32_t) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
bool FileSystemHandler::ReservedOperation(FileEntry& entry) {
  entry.SetError(kFileErrorNotSupported);
  return false;
}
