#pragma once
// Path helpers the cloud services share: joining with one "/", and what is at a path.

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace VeltoEngine::CloudWebService {

// Excluded from backups: the file entry's flag mask and value.
inline constexpr uint32_t kNoBackupFlags = 10;

inline std::string JoinServicePath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  return a.back() == '/' ? a + b : a + "/" + b;
}

inline bool IsFolderAt(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Anything at all (a dangling link included).
inline bool AnythingAt(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace VeltoEngine::CloudWebService
