/*
 * Finds the executable's folder and the caches folder, and keeps the no-backup mark of paths. Each
 * folder query computes its text once, into a static that is never freed, so the returned pointer
 * stays good for the whole process and a later change of the environment goes unseen. For the
 * mark, the flag operation boils its bits down to one yes or no, the setter tries the disk first
 * and then notes the state under a mutex, and the state query answers from that note alone.
 */
#include "Platform/Foundation/BundlePaths.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace {

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink adds no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  std::string path(buffer, size_t(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For "/player" the slash is at 0 and a plain substr would give the empty text, which stands for
  // failure here.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// mkdir -p: creates every missing folder of an absolute path.
void CreateFolders(const std::string& path) {
  // Starts at 1 to pass over the leading slash: "/a/b" makes "/a" at i = 2, then "/a/b" at i = 4.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
  }
}

std::string CachesFolder() {
  const char* xdg = getenv("XDG_CACHE_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] == '\0') return std::string();
    base = std::string(home) + "/.cache";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string folder = base + "/velto3d";
  CreateFolders(folder);
  return folder;
}

struct BackupRecord {
  std::mutex mutex;
  std::map<std::string, bool> excluded;
};

BackupRecord& GetBackupRecord() {
  static BackupRecord* record = new BackupRecord;  // lives for the process, used at exit too
  return *record;
}

}  // namespace

const char* QueryBundlePath() {
  static const std::string* path = new std::string(ExecutableFolder());
  return path->c_str();
}

const char* QueryCachesDirectory() {
  static const std::string* path = new std::string(CachesFolder());
  return path->c_str();
}

bool SetExcludedFromBackup(const char* path, bool exclude) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return false;
  // The attribute on disk where the file system takes it; the record stands in where it is
  // refused (no user attributes on this file system, or a file we may not change).
  const uint8_t one = 1;
  const int status =
      exclude ? setxattr(path, kNoBackupAttributeName, &one, 1, 0) : removexattr(path, kNoBackupAttributeName);
  if (status != 0) {
    // Removing a mark that was never there already gives the state asked for, so it counts as
    // success.
    const bool alreadyAbsent = !exclude && errno == ENODATA;
    const bool refused = errno == ENOTSUP || errno == EPERM || errno == EACCES;
    if (!alreadyAbsent && !refused) return false;
  }
  BackupRecord& record = GetBackupRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  // The key is the path's text as given: two spellings of one file have separate entries.
  record.excluded[path] = exclude;
  return true;
}

int GetExcludedFromBackupState(const char* path) {
  BackupRecord& record = GetBackupRecord();
  std::lock_guard<std::mutex> lock(record.mutex);
  auto it = record.excluded.find(path ? path : "");
  return it == record.excluded.end() ? -1 : (it->second ? 1 : 0);
}

bool ApplyNoBackupAttribute(const char* path, uint32_t mask, uint32_t values) {
  const uint32_t kFlags = 1 | 8;
  if ((mask & kFlags) == 0) return true;
  if ((mask & 8) == 0 && (values & kFlags) == 0) return true;
  // The values are not cut down to the mask: mask 8 with values 1 still sets the mark, while mask
  // 8 with values 0 removes it.
  return SetExcludedFromBackup(path, (values & kFlags) != 0);
}
