#pragma once
// The interface every file-system handler implements. A handler claims paths
// (HandlesPath), binds entries to itself (AttachEntry) and serves their I/O; the base class
// answers the optional operations with "not supported".

#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileTypes.h"

using FileEntryInfoList = dynamic_array<FileEntryInfo>;

/// The open-file operations. Each works on the entry's open file; every count pointer may
/// be null.
class FileAccessorHandler {
 public:
  virtual ~FileAccessorHandler() = default;
  virtual bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) = 0;
  virtual bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) = 0;
  virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) = 0;
  virtual bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) = 0;
  virtual bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* count) = 0;
  /// True when nothing is open.
  virtual bool Close(FileEntry& entry) = 0;
  virtual bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) = 0;
  virtual uint64_t Position(FileEntry& entry) = 0;
  virtual bool SetLength(FileEntry& entry, uint64_t size) = 0;
  virtual uint64_t Size(FileEntry& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler {
 public:
  /// This handler claims the path.
  virtual bool HandlesPath(const char* path) = 0;
  virtual CoreString ToAbsolutePath(const char* path) = 0;
  virtual bool IsAbsolutePath(const char* path) = 0;
  /// Records the owning handler and adapter in a new or copied entry; by default both are
  /// this handler.
  virtual void AttachEntry(FileEntry& entry);
  virtual void DetachEntry(FileEntry&) {}
  /// "Local", "Chain", "Memory", "Archive", "ArchiveRedirect".
  virtual const char* GetName() = 0;
  virtual bool GetParentDirectory(const char* path, CoreString& parent);
  /// Pointer into the path after its last separator; null for none.
  virtual const char* GetLastPathComponent(const char* path);
  virtual bool IsDirectory(FileEntry& entry) = 0;
  virtual bool QueryAttribute(FileEntry& entry);
  virtual bool IsSymbolicLink(FileEntry& entry);
  virtual FileTime GetModificationTime(FileEntry& entry);
  /// The file, or any file in the folder, is in use.
  virtual bool IsLocked(FileEntry& entry);
  virtual bool ChangeAttribute(FileEntry& entry, uint32_t value);
  virtual bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t values);
  /// Creates an empty file.
  virtual bool CreateFile(FileEntry& entry);
  /// Creates one folder level.
  virtual bool CreateDirectory(FileEntry& entry) = 0;
  virtual bool Delete(FileEntry& entry, bool recursive) = 0;
  /// Delete with recursive true; its result.
  virtual bool DeleteRecursive(FileEntry& entry);
  virtual bool ResolveLink(FileEntry& entry, FileEntry& target);
  virtual bool Lock(FileEntry& entry, int32_t mode);
  /// Copy and move inside this handler.
  virtual bool Copy(FileEntry& source, FileEntry& destination);
  virtual bool Move(FileEntry& source, FileEntry& destination);
  virtual std::pair<uint64_t, uint64_t> QueryPair(FileEntry& entry);
  virtual bool CheckAccess(FileEntry& entry, uint32_t mode);
  /// Appends the records of the folder to the list.
  virtual bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) = 0;
  virtual bool ReservedOperation(FileEntry& entry);
  virtual bool Exists(FileEntry& entry) = 0;
};

/// Appends a listing record. A path longer than an entry holds is refused (false, nothing
/// appended), so that no listing hands out a cut path.
bool AppendFileEntryInfo(FileEntryInfoList& list, const char* path, size_t length, FileTime time, bool isDirectory,
                         bool isSymbolicLink, bool isHidden);
