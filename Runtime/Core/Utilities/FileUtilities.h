#pragma once
// File and folder helpers over the file system's primitives, the uniquely named temporary
// cache folders, and the application's data folders.

#include "Runtime/Core/Strings/CoreString.h"

/// The primitives the helpers below stand on. The engine's file system installs its own so
/// that every path goes through its handlers (and is made absolute there); until it does,
/// local POSIX calls serve, relative paths being relative to the working folder.
struct FileSystemPrimitives {
  bool (*exists)(const char* path);           // a file or a folder is there
  bool (*isDirectory)(const char* path);      // a folder is there
  bool (*createDirectory)(const char* path);  // one folder, its parent existing; prints its failure
  bool (*createFile)(const char* path);       // an empty file
  bool (*deletePath)(const char* path, bool recursive);
  /// Moves a file or folder; an existing destination is first moved aside under the name
  /// with ".bak" added and moved back when the move fails.
  bool (*moveWithBackup)(const char* from, const char* to);
};

/// Installs the primitives (null restores the local ones). Every member must be set.
void SetFileSystemPrimitives(const FileSystemPrimitives* primitives);
const FileSystemPrimitives& GetLocalFileSystemPrimitives();

bool FileOrDirectoryExists(const CoreString& path);
bool DirectoryExistsAtPath(const CoreString& path);
bool FileExistsAtPath(const CoreString& path);

/// True when the path already is a folder (false when it is a file); otherwise creates it,
/// with every missing parent when recursive.
bool CreateDirectoryAtPath(const CoreString& path, bool recursive);
/// True for the empty path or an existing folder; creates missing parents first; false when
/// a file stands in the way.
bool CreateDirectoryRecursive(const CoreString& path);
/// True when the path already is a file (false when it is a folder); otherwise creates an
/// empty file.
bool CreateFileAtPath(const CoreString& path);
/// False when nothing is at the path, else the file system's delete.
bool DeleteFileOrDirectory(const CoreString& path, bool recursive);
/// Moves a file or folder. False when the destination's parent is not an existing folder,
/// or when the destination is an existing folder (unless source and destination differ in
/// letter case only, which renames in place).
bool MoveFileOrDirectory(const CoreString& source, const CoreString& destination);

/// Creates a new folder named base + 32 hexadecimal digits of a random UUID, trying up to
/// attempts names; answers its path, or the empty text when every attempt failed (each
/// failure is logged as a warning).
CoreString CreateTemporaryCacheDirectory(const CoreString& base, int attempts);

/// "Shared": the relative name of the shared data folder.
CoreString GetSharedDataFolder();
/// The application's documents folder, created when missing; empty when the platform
/// reports none or it cannot be created.
CoreString GetPersistentDataFolder();
