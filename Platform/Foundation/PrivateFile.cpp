/*
 * Writes owner-only files and makes owner-only folders through direct POSIX calls, reporting
 * failures to the caller rather than logging them; neither function creates what the other needs,
 * so folders come first.
 */
#include "Platform/Foundation/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

int WritePrivateFileAtomically(const std::string& path, const std::string& contents) {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  // From here `error` keeps the first failure: later steps are skipped once it is set, but the
  // descriptor is still closed.
  int error = fchmod(fd, 0600) == 0 ? 0 : errno;
  const char* p = contents.data();
  size_t left = contents.size();
  while (error == 0 && left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in and ends the loop.
      error = n < 0 ? errno : EIO;
    } else {
      p += n;
      left -= size_t(n);
    }
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temp.c_str());
  return error;
}

bool MakePrivateFolders(const std::string& folder) {
  std::string partial;
  std::stringstream parts(folder);
  std::string part;
  if (!folder.empty() && folder[0] == '/') partial = "/";
  while (std::getline(parts, part, '/')) {
    // Empty parts are skipped: "/a//b" makes "/a", then "/a/b".
    if (part.empty()) continue;
    partial += part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    partial += '/';
  }
  return true;
}
