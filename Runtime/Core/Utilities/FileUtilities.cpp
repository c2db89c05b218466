/*
 * Implements path operations as checks layered over a replaceable table of file-system primitives.
 * The create, delete and move functions reach the file system through Fs() and add the rules the
 * primitives leave out, such as treating an existing target of the right kind as created. The
 * local primitives at the top call POSIX directly and serve as the default table.
 */
#include "Runtime/Core/Utilities/FileUtilities.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Platform/Foundation/StandardFolders.h"
#include "Runtime/Core/Hash/UUID.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"

namespace {

// --- Local primitives ----------------------------------------------------------------------------

bool LocalExists(const char* path) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link whose target is missing still counts as
  // existing.
  return lstat(path, &info) == 0 || stat(path, &info) == 0;
}

bool LocalIsDirectory(const char* path) {
  struct stat info {};
  // stat follows links, so a link to a directory counts as a directory here, unlike in
  // LocalDeletePath.
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool LocalCreateDirectory(const char* path) {
  if (mkdir(path, 0755) == 0) return true;
  PrintLog("CreateDirectory '%s' failed: %s\n", path, std::strerror(errno));
  return false;
}

bool LocalCreateFile(const char* path) {
  // The "x" mode makes fopen fail when the file already exists, so a file that appears after the
  // caller's check is not truncated.
  FILE* file = std::fopen(path, "wbx");
  if (!file) return false;
  return std::fclose(file) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return ::remove(path) == 0 ? 0 : -1; }

bool LocalDeletePath(const char* path, bool recursive) {
  struct stat info {};
  if (lstat(path, &info) != 0) return false;
  // A link to a directory is not S_ISDIR under lstat, so only the link is removed. Without the
  // recursive flag a directory goes only if it is empty.
  if (!S_ISDIR(info.st_mode) || !recursive) return ::remove(path) == 0;
  // Depth first, without following symbolic links out of the tree.
  return nftw(path, &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// Replaces an existing destination by first renaming it to a backup, so that a failed move can put
// it back. An existing backup is left alone and makes the move fail. Moving a path onto itself
// only reports whether it exists.
bool LocalMoveWithBackup(const char* from, const char* to) {
  if (std::strcmp(from, to) == 0) return LocalExists(from);
  if (!LocalExists(to)) return ::rename(from, to) == 0;
  const CoreString backup = AddFileExtension(to, "bak");
  if (LocalExists(backup.c_str()) || ::rename(to, backup.c_str()) != 0) return false;
  if (::rename(from, to) != 0) {
    ::rename(backup.c_str(), to);
    return false;
  }
  // The backup may be a whole directory, hence the recursive delete; its result does not affect
  // the move, which has already succeeded.
  LocalDeletePath(backup.c_str(), true);
  return true;
}

const FileSystemPrimitives kLocalPrimitives = {
    &LocalExists, &LocalIsDirectory, &LocalCreateDirectory, &LocalCreateFile, &LocalDeletePath, &LocalMoveWithBackup,
};

std::atomic<const FileSystemPrimitives*> g_Primitives{&kLocalPrimitives};

// Loads the table anew on each call; the acquire pairs with the release in
// SetFileSystemPrimitives, so a table filled in before it was installed is seen complete.
const FileSystemPrimitives& Fs() { return *g_Primitives.load(std::memory_order_acquire); }

bool EqualIgnoringAsciiCase(const CoreString& a, const CoreString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char ca = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
    char cb = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] + 32) : b[i];
    if (ca != cb) return false;
  }
  return true;
}

}  // namespace

void SetFileSystemPrimitives(const FileSystemPrimitives* primitives) {
  // Only the pointer is kept, so the caller's table must stay alive while installed. Null restores
  // the local primitives.
  g_Primitives.store(primitives ? primitives : &kLocalPrimitives, std::memory_order_release);
}

const FileSystemPrimitives& GetLocalFileSystemPrimitives() { return kLocalPrimitives; }

bool FileOrDirectoryExists(const CoreString& path) { return Fs().exists(path.c_str()); }
bool DirectoryExistsAtPath(const CoreString& path) { return Fs().isDirectory(path.c_str()); }
bool FileExistsAtPath(const CoreString& path) { return Fs().exists(path.c_str()) && !Fs().isDirectory(path.c_str()); }

bool CreateDirectoryAtPath(const CoreString& path, bool recursive) {
  // An existing directory counts as success, while an existing file in its place counts as
  // failure.
  if (Fs().exists(path.c_str())) return Fs().isDirectory(path.c_str());
  return recursive ? CreateDirectoryRecursive(path) : Fs().createDirectory(path.c_str());
}

// Creates missing parents first by calling itself on the path without its last component. For
// "a/b/c" with only "a" present, it makes "a/b" and then "a/b/c". An empty path succeeds.
bool CreateDirectoryRecursive(const CoreString& path) {
  if (path.empty() || DirectoryExistsAtPath(path)) return true;
  const CoreString parent = DeleteLastPathComponent(path, "/");
  if (!parent.empty() && !DirectoryExistsAtPath(parent) && !CreateDirectoryRecursive(parent)) return false;
  if (FileOrDirectoryExists(path)) return false;  // a file of that name stands in the way
  return Fs().createDirectory(path.c_str());
}

bool CreateFileAtPath(const CoreString& path) {
  if (Fs().exists(path.c_str())) return !Fs().isDirectory(path.c_str());
  return Fs().createFile(path.c_str());
}

bool DeleteFileOrDirectory(const CoreString& path, bool recursive) {
  if (!Fs().exists(path.c_str())) return false;
  return Fs().deletePath(path.c_str(), recursive);
}

bool MoveFileOrDirectory(const CoreString& source, const CoreString& destination) {
  const CoreString parent = DeleteLastPathComponent(destination, "/");
  if (!parent.empty() && !DirectoryExistsAtPath(parent)) return false;
  // A change of letter case only is a rename in place, whatever is at the destination.
  if (!EqualIgnoringAsciiCase(source, destination) && DirectoryExistsAtPath(destination)) return false;
  return Fs().moveWithBackup(source.c_str(), destination.c_str());
}

// Tries up to the given number of random names and returns the first directory it could create, or
// empty text when all attempts fail or the number is not positive.
CoreString CreateTemporaryCacheDirectory(const CoreString& base, int attempts) {
  char message[4096];
  for (int i = 0; i < attempts; ++i) {
    uint8_t uuid[16];
    GenerateUUID(uuid);
    CoreString path(base);
    // No separator is added, so the base must end with one for the directory to lie inside it.
    path += UUIDToHexText(uuid);
    if (FileOrDirectoryExists(path)) {
      std::snprintf(message, sizeof message, "Temporary cache directory '%s' exists", path.c_str());
      WarningString(message);
      continue;
    }
    if (!Fs().createDirectory(path.c_str())) {
      std::snprintf(message, sizeof message, "Failed to create temporary cache directory '%s'", path.c_str());
      WarningString(message);
      continue;
    }
    return path;
  }
  return CoreString();
}

CoreString GetSharedDataFolder() { return CoreString("Shared"); }

CoreString GetPersistentDataFolder() {
  const std::string documents = EngineGetDocumentsDirectory();
  if (documents.empty()) return CoreString();
  CoreString folder(documents.c_str(), documents.size());
  // The folder is returned only once it exists, so empty text covers both an unknown documents
  // directory and a failed creation.
  return CreateDirectoryRecursive(folder) ? folder : CoreString();
}
