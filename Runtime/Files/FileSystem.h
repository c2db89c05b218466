#pragma once
// The file-system front: the one global object that gives every path to the handler that
// claims it. Handlers mounted later shadow earlier ones; a path nobody claims goes to the
// root handler (the local files, or the player data archive in front of them).

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Files/FileSystemHandler.h"

class LocalFileSystemHandler;
class MemoryFileSystem;
class ArchiveFileSystem;
class HandlerChain;

class FileSystem {
 public:
  FileSystem();
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  /// Appends a handler (null is ignored); the caller keeps ownership.
  void MountHandler(FileSystemHandler* handler);
  /// Removes every occurrence of the handler.
  void UnmountHandler(FileSystemHandler* handler);
  /// The handler that owns a path: the last mounted handler that claims it, else the root.
  FileSystemHandler* FindHandler(const char* path);
  /// Counts the call and mounts the memory file system the first time.
  MemoryFileSystem* MountMemoryFileSystem();

  bool IsAbsolutePath(const char* path);
  CoreString ToAbsolutePath(const char* path);
  bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t filter);

  LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
  MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }
  ArchiveFileSystem* GetDataArchiveHandler() { return m_DataArchiveHandler; }
  FileSystemHandler* GetRootHandler();
  CoreString GetLastErrorText();
  bool GetAvailableSpace(const char* path, uint64_t& bytes);

  /// The process-wide current directory that relative local paths are joined to.
  CoreString GetCurrentDirectory();
  /// Stores a new current directory and returns the previous one. A path longer than an
  /// entry holds is refused: the current directory stays as it was.
  CoreString SetCurrentDirectory(const char* path);

 private:
  friend bool MountPlayerDataArchive(FileSystem& front, const char* dataFolder, const char* archivePath);

  // Guards the mounted list, the root handler and the memory mount count: bundles mount
  // and unmount while other threads resolve paths.
  Mutex m_Mutex;
  dynamic_array<FileSystemHandler*> m_Mounted;
  FileSystemHandler* m_RootHandler = nullptr;
  LocalFileSystemHandler* m_LocalHandler = nullptr;
  ArchiveFileSystem* m_DataArchiveHandler = nullptr;
  HandlerChain* m_DataArchiveChain = nullptr;
  MemoryFileSystem* m_MemoryFileSystem = nullptr;
  int32_t m_MemoryMountCount = 0;
};

/// Creates the global front with its local handler and memory file system ("mem:/").
/// Runtime initialisation calls it once; a second call changes nothing.
void CreateFileSystem();
/// Destroys the front and the handlers it created; clears the global.
void DestroyFileSystem();
/// The global front, or null outside CreateFileSystem/DestroyFileSystem.
FileSystem* GetFileSystem();

/// The path unchanged when a mounted handler calls it absolute, else the local handler's
/// absolute form.
CoreString ToAbsolutePathInFileSystem(const char* path);

/// Engine start-up: the data folder becomes the current directory.
void SetCurrentDirectory(const char* path);
/// Runtime clean-up: the current directory becomes empty.
void ResetCurrentDirectory();

/// Mounts "data.velto3d"-style player data archives in front of the local files: every
/// path nobody else claims is then served by the archive when it holds it, else locally.
/// A missing archive file is no failure (false, nothing changes).
bool MountPlayerDataArchive(FileSystem& front, const char* dataFolder, const char* archivePath);

/// Name of the player data archive inside the data folder.
constexpr const char* kPlayerDataArchiveName = "data.velto3d";
