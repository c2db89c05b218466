/*
 * Keeps secrets in one in-memory map that mirrors a private text file. Get, Set and Delete each
 * take the lock, load the file if that has not happened yet, and work on the map; a change then
 * rewrites the whole file. Reload only empties the map and clears the loaded flag, so the next
 * call reads again, from a freshly computed path.
 */
#include "Platform/Foundation/CredentialStore.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/Foundation/PrivateFile.h"

namespace {

constexpr const char* kCredentialFileName = "credentials";

// The helpers that take this state do not lock it themselves: their caller must hold the lock,
// which is not recursive.
struct CredentialState {
  std::mutex lock;
  bool loaded = false;
  std::string path;
  std::map<std::string, std::string> secrets;  // "service\naccount" -> secret
};

CredentialState& Credentials() {
  static CredentialState state;
  return state;
}

// The separator keeps the pairs "ab", "c" and "a", "bc" apart.
std::string CredentialKey(const std::string& service, const std::string& account) { return service + '\n' + account; }

// In hexadecimal, a newline or space inside a key or secret cannot be mistaken for the file's own
// separators.
std::string CredentialHexOf(const std::string& bytes) {
  static constexpr char kCredentialHexDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kCredentialHexDigits[c >> 4];
    out += kCredentialHexDigits[c & 15];
  }
  return out;
}

// Lower case only, as the writer above produces; "A" to "F" make the line unreadable.
int CredentialHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On failure out may hold the bytes decoded so far, so the caller must not use it. Example: "4a"
// gives 4 * 16 + 10 = 74, the letter "J".
bool CredentialBytesOfHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = CredentialHexDigit(hex[i]), low = CredentialHexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += char(high * 16 + low);
  }
  return true;
}

std::string CredentialFilePath() {
  const std::string preferences = PreferenceStore::GetFilePath();
  const size_t slash = preferences.find_last_of('/');
  if (preferences.empty() || slash == std::string::npos) return std::string();
  return preferences.substr(0, slash + 1) + kCredentialFileName;
}

// One entry a line: the hexadecimal key, a space, the hexadecimal secret. A line that does not
// read is skipped (and dropped at the next write).
void LoadCredentials(CredentialState& state) {
  if (state.loaded) return;
  // Set before the read, so a missing file counts as loaded and empty and is not tried again until
  // Reload.
  state.loaded = true;
  state.path = CredentialFilePath();
  state.secrets.clear();
  if (state.path.empty()) return;
  std::ifstream in(state.path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    std::string key, secret;
    // An empty secret is valid: its line ends right after the space, and the empty rest decodes to
    // no bytes.
    if (space == std::string::npos || !CredentialBytesOfHex(line.substr(0, space), key) ||
        !CredentialBytesOfHex(line.substr(space + 1), secret))
      continue;
    state.secrets[key] = secret;
  }
}

// The new contents replace the file atomically, in a private (0600) file.
bool WriteCredentials(const CredentialState& state) {
  // Without a path there is nothing to write and memory is the store, so this is success.
  if (state.path.empty()) return true;
  std::string contents;
  for (const auto& [key, secret] : state.secrets)
    contents += CredentialHexOf(key) + ' ' + CredentialHexOf(secret) + '\n';
  const std::string folder = state.path.substr(0, state.path.find_last_of('/'));
  if (!MakePrivateFolders(folder)) {
    FoundationReport("Failed to write the credential file: cannot create its folder (%s)", std::strerror(errno));
    return false;
  }
  // The error number comes back as the result, unlike the folder step above, which is reported
  // from errno.
  const int error = WritePrivateFileAtomically(state.path, contents);
  if (error != 0) FoundationReport("Failed to write the credential file: %s", std::strerror(error));
  return error == 0;
}

}  // namespace

bool CredentialStore::Get(const std::string& service, const std::string& account, std::string& secret) {
  CredentialState& state = Credentials();
  std::lock_guard<std::mutex> hold(state.lock);
  LoadCredentials(state);
  const auto found = state.secrets.find(CredentialKey(service, account));
  if (found == state.secrets.end()) return false;
  secret = found->second;
  return true;
}

bool CredentialStore::Set(const std::string& service, const std::string& account, const std::string& secret) {
  CredentialState& state = Credentials();
  std::lock_guard<std::mutex> hold(state.lock);
  LoadCredentials(state);
  // The map changes before the write: after a failed write Get still returns the new secret, and
  // the next successful write carries it to the file.
  state.secrets[CredentialKey(service, account)] = secret;
  return WriteCredentials(state);
}

bool CredentialStore::Delete(const std::string& service, const std::string& account) {
  CredentialState& state = Credentials();
  std::lock_guard<std::mutex> hold(state.lock);
  LoadCredentials(state);
  // Nothing was erased, so the file is left as it is.
  if (state.secrets.erase(CredentialKey(service, account)) == 0) return true;
  return WriteCredentials(state);
}

bool CredentialStore::UsesPrivateFile() { return true; }

// Computed anew at each call, so after the preference file moves it can differ from the path in
// use until Reload.
std::string CredentialStore::GetFilePath() { return CredentialFilePath(); }

// Secrets that never reached the file are lost here.
void CredentialStore::Reload() {
  CredentialState& state = Credentials();
  std::lock_guard<std::mutex> hold(state.lock);
  state.loaded = false;
  state.secrets.clear();
}
