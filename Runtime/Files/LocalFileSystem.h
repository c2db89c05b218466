#pragma once
// The device's own files: every path no other handler claims. POSIX and stdio underneath;
// an open entry keeps its stdio stream as its open file.

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

/// Adds the special folders and free-space query to the handler interface.
class LocalFileSystemHandler : public FileSystemHandler {
 public:
  virtual CoreString GetApplicationFolder() = 0;
  /// The folder that holds the "Data" folder.
  virtual CoreString GetApplicationContentsFolder() = 0;
  virtual CoreString GetManagedFolder() = 0;
  virtual CoreString GetDataFolder() = 0;
  virtual CoreString GetCachesFolder() = 0;
  virtual CoreString GetUserDataFolder() = 0;
  virtual CoreString GetUserConfigFolder() = 0;
  virtual CoreString GetLastErrorText() = 0;
  virtual uint64_t ReservedLocalQuery() = 0;
  virtual bool GetAvailableSpace(const char* path, uint64_t& bytes) = 0;
};

class LocalFileSystemPosix : public LocalFileSystemHandler {
 public:
  bool Open(FileEntry& entry, FileOpenMode mode, uint32_t flags) override;
  bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) override;
  bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) override;
  bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* count) override;
  bool Close(FileEntry& entry) override;
  bool Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) override;
  uint64_t Position(FileEntry& entry) override;
  bool SetLength(FileEntry& entry, uint64_t size) override;
  uint64_t Size(FileEntry& entry) override;

  bool HandlesPath(const char*) override { return true; }
  /// "~" expands to the home folder; other relative paths join the current directory.
  CoreString ToAbsolutePath(const char* path) override;
  bool IsAbsolutePath(const char* path) override { return path && path[0] == '/'; }
  const char* GetName() override { return "Local"; }
  bool GetParentDirectory(const char* path, CoreString& parent) override;
  const char* GetLastPathComponent(const char* path) override;
  bool IsDirectory(FileEntry& entry) override;
  bool QueryAttribute(FileEntry&) override { return false; }
  bool IsSymbolicLink(FileEntry& entry) override;
  FileTime GetModificationTime(FileEntry& entry) override;
  bool IsLocked(FileEntry& entry) override;
  bool SetFlags(FileEntry&, uint32_t, uint32_t) override { return true; }
  bool CreateFile(FileEntry& entry) override;
  bool CreateDirectory(FileEntry& entry) override;
  bool Delete(FileEntry& entry, bool recursive) override;
  bool ResolveLink(FileEntry& entry, FileEntry& target) override;
  bool Lock(FileEntry& entry, int32_t mode) override;
  bool Copy(FileEntry& source, FileEntry& destination) override;
  bool Move(FileEntry& source, FileEntry& destination) override;
  bool CheckAccess(FileEntry& entry, uint32_t mode) override;
  /// Lists a folder; a recursive walk descends into each folder (links included) once per
  /// descent path, so link cycles end.
  bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) override;
  bool Exists(FileEntry& entry) override;

  CoreString GetApplicationFolder() override;
  CoreString GetApplicationContentsFolder() override;
  CoreString GetManagedFolder() override;
  CoreString GetDataFolder() override;
  CoreString GetCachesFolder() override;
  CoreString GetUserDataFolder() override { return GetUserConfigFolder(); }
  CoreString GetUserConfigFolder() override;
  CoreString GetLastErrorText() override { return CoreString(); }
  uint64_t ReservedLocalQuery() override { return 0; }
  bool GetAvailableSpace(const char* path, uint64_t& bytes) override;

  /// The home folder ("HOME", else the password database); cached.
  CoreString GetHomeFolder();

 private:
  Mutex m_HomeMutex;
  CoreString m_HomeFolder;
};

/// The platform flavour: bundle, caches folder and the exclude-from-backup flag come from
/// the platform layer.
class LocalFileSystemiPhone : public LocalFileSystemPosix {
 public:
  CoreString GetApplicationFolder() override;
  CoreString GetApplicationContentsFolder() override { return GetApplicationFolder(); }
  CoreString GetCachesFolder() override;
  /// Flag values 1 and 8 set the exclude-from-backup attribute, their absence removes it.
  bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t values) override;
};

/// FileErrorCode of an errno value.
FileErrorCode FileErrorFromErrno(int error);
