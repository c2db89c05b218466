/*
 * Works out the per-user folders from the environment, falling back to the home folder and then to
 * the user database. Results are computed anew on each call and no folder is created here.
 * PreferenceStore keeps the path it first obtains, so the identity has to be set before that store
 * is used.
 */
#include "Platform/Foundation/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Guards both strings below. It is not recursive, so no function may call XdgFolder while holding
// it.
std::mutex g_OverrideMutex;
std::string g_DocumentsOverride;
std::string g_Identity;  // empty: the shared folder

// An XDG variable counts only when it holds an absolute path; otherwise the fallback
// below the home folder applies.
std::string XdgFolder(const char* variable, const char* homeRelative, bool perGame = false) {
  const char* value = std::getenv(variable);
  std::string base;
  if (value && value[0] == '/') {
    base = value;
  } else {
    std::string home = GetUserHomeDirectory();
    if (home.empty()) return std::string();
    base = home + "/" + homeRelative;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::lock_guard<std::mutex> lock(g_OverrideMutex);
  // With base "/cfg" and identity "game1", a per-game folder ends in "/game1" below the
  // application folder; other folders ignore the identity.
  return base + "/" + kApplicationFolderName + (!perGame || g_Identity.empty() ? "" : "/" + g_Identity);
}

// The name becomes a single path component: a slash, a leading dot or ".." anywhere is refused, so
// it cannot lead out of the application folder.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name.find("..") != std::string::npos || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

bool SetApplicationIdentity(const std::string& identifier) {
  const bool plain = IsPlainName(identifier);
  std::lock_guard<std::mutex> lock(g_OverrideMutex);
  // A refused name also clears the earlier identity, returning to the shared folder.
  g_Identity = plain ? identifier : std::string();
  return plain || identifier.empty();
}

std::string GetUserHomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry yields 0 with `found` null, hence both tests.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

std::string GetApplicationConfigDirectory() { return XdgFolder("XDG_CONFIG_HOME", ".config", true); }

std::string EngineGetDocumentsDirectory() {
  {
    // The inner scope releases the lock before XdgFolder takes it again.
    std::lock_guard<std::mutex> lock(g_OverrideMutex);
    if (!g_DocumentsOverride.empty()) return g_DocumentsOverride;
  }
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}

void SetDocumentsDirectoryOverride(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_OverrideMutex);
  // An empty path restores the default folder.
  g_DocumentsOverride = path;
}
