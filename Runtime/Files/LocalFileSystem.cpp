/*
 * Implements the file system on POSIX calls, with buffered stdio streams for open files, plus the
 * iOS overrides at the end. A file entry carries the path, the open stream and the last error:
 * Open stores the stream there and later operations take it from there. Size and SetLength go to
 * the system by path instead, so they flush the stream first to agree with what was written.
 * System errors reach the entry through one errno mapping.
 */
#include "Runtime/Files/LocalFileSystem.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathText.h"

FileErrorCode FileErrorFromErrno(int error) {
  switch (error) {
    case 0: return kFileErrorNone;
    case EPERM:
    case EACCES: return kFileErrorAccessDenied;
    case ENOENT: return kFileErrorNotFound;
    case EXDEV: return kFileErrorCrossDevice;
    default: return kFileErrorFailed;
  }
}

namespace {

FILE* StreamOf(FileEntry& entry) { return static_cast<FILE*>(entry.GetOpenFile()); }

// Decides by the stream's error flag, not by the byte count, so a short read at the end of a file
// is no error. A set flag with errno 0 becomes EIO, since 0 would map to no error.
void SetStreamError(FileEntry& entry, FILE* stream) {
  entry.SetError(ferror(stream) ? FileErrorFromErrno(errno ? errno : EIO) : kFileErrorNone);
}

}  // namespace

// --- open-file operations ------------------------------------------------------------------------

bool LocalFileSystemPosix::Open(FileEntry& entry, FileOpenMode mode, uint32_t) {
  // Indexed by the mode, so the order must follow FileOpenMode; the range test below keeps other
  // values out of the table.
  static const char* const kModes[] = {"rb", "wb", "r+b", "ab"};
  entry.SetHandler(this);
  entry.SetAdapter(this);
  entry.SetOpenFile(nullptr);
  if (mode < kFileOpenRead || mode > kFileOpenAppend) {
    entry.SetError(kFileErrorFailed);
    return false;
  }
  errno = 0;
  FILE* stream = fopen(entry.GetPath(), kModes[mode]);
  // r+b keeps existing contents but does not create a file, so w+b is tried second to create it.
  if (!stream && mode == kFileOpenReadWrite) stream = fopen(entry.GetPath(), "w+b");
  // Makes Position report the end at once; where an append stream starts is up to the C library.
  if (stream && mode == kFileOpenAppend) fseeko(stream, 0, SEEK_END);
  entry.SetOpenFile(stream);
  entry.SetError(stream ? kFileErrorNone : FileErrorFromErrno(errno));
  return stream != nullptr;
}

// Moves the stream's position too. Reading 20 bytes at offset 90 of a 100-byte file succeeds with
// a count of 10; a Read after that gets 0 bytes and returns false with no error set.
bool LocalFileSystemPosix::ReadAt(FileEntry& entry, uint64_t offset, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FILE* stream = StreamOf(entry);
  if (!stream) return false;
  clearerr(stream);
  if (fseeko(stream, off_t(offset), SEEK_SET) != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  size_t n = fread(buffer, 1, size_t(size), stream);
  if (count) *count = n;
  SetStreamError(entry, stream);
  return entry.GetError() == kFileErrorNone;
}

bool LocalFileSystemPosix::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FILE* stream = StreamOf(entry);
  if (!stream) return false;
  clearerr(stream);
  size_t n = fread(buffer, 1, size_t(size), stream);
  if (count) *count = n;
  SetStreamError(entry, stream);
  return entry.GetError() == kFileErrorNone && n > 0;
}

bool LocalFileSystemPosix::WriteAt(FileEntry& entry, uint64_t offset, uint64_t size, const void* buffer,
                                   uint64_t* count) {
  if (count) *count = 0;
  FILE* stream = StreamOf(entry);
  if (!stream) return false;
  if (fseeko(stream, off_t(offset), SEEK_SET) != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  return Write(entry, size, buffer, count);
}

bool LocalFileSystemPosix::Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* count) {
  if (count) *count = 0;
  FILE* stream = StreamOf(entry);
  if (!stream) return false;
  clearerr(stream);
  size_t n = fwrite(buffer, 1, size_t(size), stream);
  if (count) *count = n;
  SetStreamError(entry, stream);
  return entry.GetError() == kFileErrorNone && n == size;
}

bool LocalFileSystemPosix::Close(FileEntry& entry) {
  FILE* stream = StreamOf(entry);
  if (!stream) return true;
  entry.SetError(kFileErrorNone);
  // The entry forgets the stream before fclose, which ends the stream even when it fails. Buffered
  // bytes are written out there, so a full disk may show up as late as this.
  entry.SetOpenFile(nullptr);
  if (fclose(stream) != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool LocalFileSystemPosix::Seek(FileEntry& entry, int64_t offset, SeekOrigin origin) {
  FILE* stream = StreamOf(entry);
  if (!stream) return false;
  int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  return fseeko(stream, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::Position(FileEntry& entry) {
  FILE* stream = StreamOf(entry);
  if (!stream) return 0;
  off_t position = ftello(stream);
  return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntry& entry, uint64_t size) {
  if (FILE* stream = StreamOf(entry)) fflush(stream);  // buffered bytes land before the cut
  if (truncate(entry.GetPath(), off_t(size)) != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  return true;
}

uint64_t LocalFileSystemPosix::Size(FileEntry& entry) {
  // Bytes still in the stream's buffer must be written out for stat to count them. A failure gives
  // 0, the same as an empty file.
  if (FILE* stream = StreamOf(entry)) fflush(stream);
  struct stat st;
  if (stat(entry.GetPath(), &st) != 0) return 0;
  return uint64_t(st.st_size);
}

// --- paths ---------------------------------------------------------------------------------------

CoreString LocalFileSystemPosix::GetHomeFolder() {
  // The lock guards the cached folder. HOME wins over the user database; when neither gives a
  // folder, nothing is cached and the next call asks again.
  MutexLock lock(m_HomeMutex);
  if (m_HomeFolder.empty()) {
    const char* home = getenv("HOME");
    if (home && home[0]) {
      m_HomeFolder = home;
    } else if (struct passwd* pw = getpwuid(getuid())) {
      if (pw->pw_dir) m_HomeFolder = pw->pw_dir;
    }
  }
  return m_HomeFolder;
}

CoreString LocalFileSystemPosix::ToAbsolutePath(const char* path) {
  if (IsAbsolutePath(path)) return CoreString(path);
  if (path[0] == '~') {
    CoreString result = GetHomeFolder();
    result.append(path + 1);
    return result;
  }
  FileSystem* front = GetFileSystem();
  CoreString current = front ? front->GetCurrentDirectory() : CoreString();
  return PathText::Join(current.c_str(), path);
}

// Returns false and leaves parent alone when no slash remains after trailing ones are stripped:
// a/b/ gives a, /usr gives an empty parent with true, and both name and / give false.
bool LocalFileSystemPosix::GetParentDirectory(const char* path, CoreString& parent) {
  CoreString text(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  while (!text.empty() && text.back() == '/') text.pop_back();
  size_t slash = text.rfind('/');
  if (slash == CoreString::npos) return false;
  parent.assign(text.c_str(), slash);
  return true;
}

// Backslashes count just when the path has no slash: in a/b\c the last component is b\c. The
// result points into the argument and lives no longer than it; a trailing slash gives an empty
// string.
const char* LocalFileSystemPosix::GetLastPathComponent(const char* path) {
  const char* slash = strrchr(path, '/');
  if (slash) return slash + 1;
  const char* backslash = strrchr(path, '\\');
  return backslash ? backslash + 1 : path;
}

bool LocalFileSystemPosix::IsDirectory(FileEntry& entry) {
  struct stat st;
  return stat(entry.GetPath(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymbolicLink(FileEntry& entry) {
  struct stat st;
  return lstat(entry.GetPath(), &st) == 0 && S_ISLNK(st.st_mode);
}

FileTime LocalFileSystemPosix::GetModificationTime(FileEntry& entry) {
  struct stat st;
  if (stat(entry.GetPath(), &st) != 0) return FileTime();
  return FileTimeFromSeconds(uint64_t(st.st_mtime));
}

bool LocalFileSystemPosix::IsLocked(FileEntry& entry) {
  const char* path = entry.GetPath();
  if (DirectoryExists(path)) {
    FilePathSet paths;
    EnumerateDirectoryToSet(path, 0, paths);
    for (const CoreString& child : paths) {
      // Linked folders are not descended into: a walk over real folders cannot cycle.
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && DirectoryExists(child.c_str())) continue;
      if (IsFileLocked(child.c_str())) return true;
    }
    return false;
  }
  if (!FileExists(path)) return false;
  // A copy is opened, so the entry's own stream is left alone. flock belongs to the open file, not
  // to the process, so the probe is also refused by a lock that this process holds through another
  // stream. A file that cannot be opened counts as locked.
  FileEntry copy(entry);
  if (!Open(copy, kFileOpenRead, 0)) return true;
  int fd = fileno(StreamOf(copy));
  bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!locked) flock(fd, LOCK_UN | LOCK_NB);
  Close(copy);
  return locked;
}

bool LocalFileSystemPosix::CreateFile(FileEntry& entry) {
  FILE* stream = fopen(entry.GetPath(), "w");
  if (!stream) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  fclose(stream);
  return true;
}

bool LocalFileSystemPosix::CreateDirectory(FileEntry& entry) {
  if (mkdir(entry.GetPath(), 0755) != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool LocalFileSystemPosix::Delete(FileEntry& entry, bool recursive) {
  const char* path = entry.GetPath();
  struct stat st;
  bool isDirectory = stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  bool isLink = IsSymbolicLink(entry);
  int result;
  // A link to a folder is removed as a link, so the folder it points to keeps its contents.
  if (isDirectory && !isLink) {
    if (recursive) {
      FileEntryInfoList records(kMemDynamicArray);
      Enumerate(entry, records, false, 0);
      for (const FileEntryInfo& record : records) {
        FileEntry child;
        if (child.Init(record.m_Path)) child.Delete(true);
      }
    }
    // rmdir refuses a folder that still has entries, so a child that could not be deleted surfaces
    // here.
    result = rmdir(path);
  } else {
    result = unlink(path);
  }
  if (result != 0) {
    entry.SetError(FileErrorFromErrno(errno));
    return false;
  }
  return true;
}

bool LocalFileSystemPosix::ResolveLink(FileEntry& entry, FileEntry& target) {
  if (!IsSymbolicLink(entry)) {
    target.Resolve(entry.GetPath());
    return true;
  }
  char buffer[1024];
  ssize_t n = readlink(entry.GetPath(), buffer, sizeof buffer);
  // readlink cuts long targets silently and adds no terminator. A result of 1024 bytes may be cut
  // and is refused; 1023 still leaves room for the terminator.
  if (n < 0 || size_t(n) >= sizeof buffer) return false;
  buffer[n] = '\0';
  return target.Resolve(buffer);
}

// The mode is handed to flock as it is, and LOCK_NB makes a held lock fail at once instead of
// waiting. The lock lives on the entry's open stream: a refused lock closes the entry, and so does
// a successful release.
bool LocalFileSystemPosix::Lock(FileEntry& entry, int32_t mode) {
  if (mode != kFileLockRelease) {
    if (!StreamOf(entry) && !Open(entry, kFileOpenReadWrite, 0)) return false;
    if (flock(fileno(StreamOf(entry)), mode | LOCK_NB) == 0) return true;
    Close(entry);
    return false;
  }
  FILE* stream = StreamOf(entry);
  if (stream && flock(fileno(stream), LOCK_UN) == 0) return Close(entry);
  return false;
}

bool LocalFileSystemPosix::Copy(FileEntry& source, FileEntry& destination) {
  FileAccessor in, out;
  // The source is opened first, so a missing one does not empty the destination.
  if (!in.OpenPath(source.GetPath(), kFileOpenRead)) return false;
  if (!out.OpenPath(destination.GetPath(), kFileOpenWrite)) return false;
  return CopyOpenFile(in, out);
}

bool LocalFileSystemPosix::Move(FileEntry& source, FileEntry& destination) {
  CoreString from = ToAbsolutePath(source.GetPath());
  CoreString to = ToAbsolutePath(destination.GetPath());
  // errno is read just on failure, as success does not reset it. rename replaces an existing
  // destination file but cannot cross file systems; that case becomes kFileErrorCrossDevice, so a
  // caller can tell it from other failures.
  int error = rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  source.SetError(FileErrorFromErrno(error));
  return error == 0;
}

bool LocalFileSystemPosix::CheckAccess(FileEntry& entry, uint32_t mode) {
  if (mode & 1) return false;
  return Exists(entry);
}

namespace {

struct DirectoryId {
  dev_t device;
  ino_t inode;
};

// One level of the listing; `ancestors` holds the folders of the current descent path.
bool EnumerateFolder(const char* folder, FileEntryInfoList& list, bool recursive, uint32_t filter,
                     std::vector<DirectoryId>& ancestors) {
  DIR* dir = opendir(folder);
  if (!dir) return false;
  CoreString prefix(folder);
  if (prefix.empty() || prefix.back() != '/') prefix.push_back('/');
  bool ok = true;
  while (struct dirent* record = readdir(dir)) {
    const char* name = record->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    CoreString path = prefix + name;
    struct stat st;
    // stat follows links, so a link to a folder is listed as a folder; a dangling link is listed
    // as a non-folder with a default time.
    bool statOk = stat(path.c_str(), &st) == 0;
    bool isDirectory = statOk && S_ISDIR(st.st_mode);
    if (filter != 0 && !PassesEnumerationFilter(name, isDirectory, filter)) continue;
    FileTime time = statOk ? FileTimeFromSeconds(uint64_t(st.st_mtime)) : FileTime();
    if (!AppendFileEntryInfo(list, path.c_str(), path.size(), time, isDirectory, false, name[0] == '.')) {
      ok = false;  // a path too long for an entry is not handed out cut
      continue;
    }
    // Only folders on the current path are compared, by device and inode: two sibling links to one
    // folder are both entered, while a link to a parent is listed but not entered.
    if (recursive && isDirectory) {
      bool onPath = false;
      for (const DirectoryId& id : ancestors)
        if (id.device == st.st_dev && id.inode == st.st_ino) onPath = true;
      if (onPath) continue;  // a link back up the tree: already being listed
      ancestors.push_back({st.st_dev, st.st_ino});
      bool inner = EnumerateFolder(path.c_str(), list, recursive, filter, ancestors);
      ancestors.pop_back();
      // A false from a subfolder ends the listing at the levels above it as well; entries added
      // until then stay in the list.
      if (!inner) {
        closedir(dir);
        return false;
      }
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

bool LocalFileSystemPosix::Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t filter) {
  std::vector<DirectoryId> ancestors;
  struct stat st;
  // The start folder goes in first, so that a link back to it is recognised too.
  if (stat(entry.GetPath(), &st) == 0) ancestors.push_back({st.st_dev, st.st_ino});
  return EnumerateFolder(entry.GetPath(), list, recursive, filter, ancestors);
}

bool LocalFileSystemPosix::Exists(FileEntry& entry) { return access(entry.GetPath(), F_OK) == 0; }

// --- special folders -----------------------------------------------------------------------------

CoreString LocalFileSystemPosix::GetApplicationFolder() { return CoreString(); }

CoreString LocalFileSystemPosix::GetApplicationContentsFolder() {
  CoreString app = GetApplicationFolder();
  return PathText::Parent(app.c_str());
}

CoreString LocalFileSystemPosix::GetDataFolder() {
  CoreString contents = GetApplicationContentsFolder();
  return PathText::Join(contents.c_str(), "Data");
}

CoreString LocalFileSystemPosix::GetManagedFolder() {
  CoreString data = GetDataFolder();
  return PathText::Join(data.c_str(), "Managed");
}

CoreString LocalFileSystemPosix::GetCachesFolder() {
  CoreString user = GetUserDataFolder();
  if (user.empty()) return CoreString();
  CoreString caches = PathText::Join(user.c_str(), "Caches");
  CreateDirectoryIfMissing(caches.c_str());
  return caches;
}

CoreString LocalFileSystemPosix::GetUserConfigFolder() {
  const char* home = getenv("HOME");
  if (!home || home[0] == '\0') return CoreString();
  CoreString folder = PathText::Join(home, ".config/velto3d");
  if (!DirectoryExists(folder.c_str())) {
    PrintLog("Creating user config folder: %s\n", folder.c_str());
    CoreString config = PathText::Join(home, ".config");
    // The results are ignored, since an existing parent makes mkdir fail as well; the path is
    // returned even if the folder could not be created.
    mkdir(config.c_str(), 0700);  // the usual parent may be missing on a fresh account
    mkdir(folder.c_str(), 0700);
  }
  return folder;
}

bool LocalFileSystemPosix::GetAvailableSpace(const char* path, uint64_t& bytes) {
  struct statvfs info;
  if (statvfs(path, &info) != 0) {
    PrintLog("statvfs failed with errno=%d; path was %s\n", errno, path);
    return false;
  }
  // f_bavail counts blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096 bytes
  // give 4096000. Both are widened first, so the product is not limited to 32 bits.
  bytes = uint64_t(info.f_frsize) * uint64_t(info.f_bavail);
  return true;
}

CoreString LocalFileSystemiPhone::GetApplicationFolder() { return CoreString(QueryBundlePath()); }

CoreString LocalFileSystemiPhone::GetCachesFolder() { return CoreString(QueryCachesDirectory()); }

// Failure is told by the result alone; the entry's error stays as it was.
bool LocalFileSystemiPhone::SetFlags(FileEntry& entry, uint32_t mask, uint32_t values) {
  return ApplyNoBackupAttribute(entry.GetPath(), mask, values);
}
