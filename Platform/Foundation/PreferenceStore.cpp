// Sections: the text form of one entry; Files; The store.

#include "Platform/Foundation/PreferenceStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Platform/Foundation/FoundationDiagnostics.h"
#include "Platform/Foundation/StandardFolders.h"

namespace {

constexpr const char kFileName[] = "preferences";
constexpr const char kHeader[] = "velto preferences 1";

// The type codes of the stored objects, as the getters see them: 32- and 64-bit integers, a
// char-sized number (booleans), float, double and text.
enum class ValueType : char { kString = 's', kInt = 'i', kInt64 = 'q', kChar = 'c', kFloat = 'f', kDouble = 'd' };

struct Value {
  ValueType type = ValueType::kString;
  std::string text;
  int64_t integer = 0;  // kInt, kInt64, kChar
  double real = 0;      // kFloat (a float's value), kDouble

  bool IsInteger() const { return type == ValueType::kInt || type == ValueType::kInt64 || type == ValueType::kChar; }
  bool IsReal() const { return type == ValueType::kFloat || type == ValueType::kDouble; }

  bool operator==(const Value& other) const {
    if (type != other.type) return false;
    if (type == ValueType::kString) return text == other.text;
    if (IsInteger()) return integer == other.integer;
    return std::memcmp(&real, &other.real, sizeof real) == 0;
  }
};

// --- the text form of one entry ------------------------------------------------------------------
// "<type>\t<key>\t<value>\n" with \\ \t \n \r \0 escaped.

void AppendEscaped(std::string& out, const std::string& text) {
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
}

bool Unescape(const char* begin, const char* end, std::string& out) {
  out.clear();
  for (const char* p = begin; p < end; ++p) {
    if (*p != '\\') {
      out += *p;
      continue;
    }
    if (++p == end) return false;
    switch (*p) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      default: return false;
    }
  }
  return true;
}

bool ParseEntry(const char* line, const char* end, std::string& key, Value& value) {
  const char* tab1 = static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(end - line)));
  if (!tab1 || tab1 != line + 1) return false;
  const char* keyStart = tab1 + 1;
  const char* tab2 = static_cast<const char*>(std::memchr(keyStart, '\t', static_cast<size_t>(end - keyStart)));
  if (!tab2 || !Unescape(keyStart, tab2, key)) return false;
  std::string text;
  if (!Unescape(tab2 + 1, end, text)) return false;
  value = Value();
  value.type = static_cast<ValueType>(line[0]);
  switch (value.type) {
    case ValueType::kString: value.text = std::move(text); return true;
    case ValueType::kInt:
    case ValueType::kInt64:
    case ValueType::kChar: {
      if (text.empty()) return false;
      errno = 0;
      char* stop = nullptr;
      const long long n = std::strtoll(text.c_str(), &stop, 10);
      if (errno || *stop) return false;
      if (value.type == ValueType::kInt && (n < INT32_MIN || n > INT32_MAX)) return false;
      if (value.type == ValueType::kChar && (n < INT8_MIN || n > INT8_MAX)) return false;
      value.integer = n;
      return true;
    }
    case ValueType::kFloat:
    case ValueType::kDouble: {
      if (text.empty()) return false;
      char* stop = nullptr;
      value.real = value.type == ValueType::kFloat ? static_cast<double>(std::strtof(text.c_str(), &stop))
                                                   : std::strtod(text.c_str(), &stop);
      return *stop == '\0';
    }
  }
  return false;
}

void AppendEntry(std::string& out, const std::string& key, const Value& value) {
  out += static_cast<char>(value.type);
  out += '\t';
  AppendEscaped(out, key);
  out += '\t';
  char number[64];
  switch (value.type) {
    case ValueType::kString: AppendEscaped(out, value.text); break;
    case ValueType::kInt:
    case ValueType::kInt64:
    case ValueType::kChar:
      std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value.integer));
      out += number;
      break;
    case ValueType::kFloat:
      // Nine significant digits bring every float back exactly, seventeen every double.
      std::snprintf(number, sizeof number, "%.9g", value.real);
      out += number;
      break;
    case ValueType::kDouble:
      std::snprintf(number, sizeof number, "%.17g", value.real);
      out += number;
      break;
  }
  out += '\n';
}

// --- Files ---------------------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string& contents, int& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return false;
  }
  char buffer[16384];
  error = 0;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return error == 0;
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !CreateFolders(path.substr(0, slash))) return false;
  // Settings may hold account values: the folders are the user's alone.
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The new contents go to an unnamed file in the target's folder (O_TMPFILE), flushed to disk,
// then linked under a temporary name and renamed over the target: readers see the old or the
// new file, never a partial one, and a process killed while writing leaves no partial file
// anywhere (the unnamed file vanishes with it). Where the file system has no unnamed files, a
// named temporary file (mkstemp) is written instead and removed on failure.
int OpenUnnamedFile(const std::string& folder) {
#ifdef O_TMPFILE
  return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file a unique temporary name beside the target; false when it cannot.
bool LinkUnnamedFile(int fd, const std::string& path, std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp = path + ".XXXXXX";
    // A unique name: made (and removed at once) by mkstemp, then claimed by the link, which
    // fails rather than replace anything if another process took the name in between.
    int probe = mkstemp(temp.data());
    if (probe < 0) return false;
    close(probe);
    unlink(temp.c_str());
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ReplaceFileAtomically(const std::string& path, const std::string& data) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  if (slash != std::string::npos && slash > 0 && !CreateFolders(folder)) {
    FoundationReport("Failed to write preferences file '%s': cannot create its folder (%s)", path.c_str(),
                     std::strerror(errno));
    return false;
  }
  std::string temp;
  bool named = false;
  int fd = OpenUnnamedFile(folder);
  if (fd < 0) {
    temp = path + ".XXXXXX";
    fd = mkstemp(temp.data());
    named = true;
  }
  if (fd < 0) {
    FoundationReport("Failed to write preferences file '%s': %s", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, data) && fsync(fd) == 0;
  int error = errno;
  if (ok && !named) {
    ok = LinkUnnamedFile(fd, path, temp);
    error = errno;
    named = ok;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    if (named) unlink(temp.c_str());
    FoundationReport("Failed to write preferences file '%s': %s", path.c_str(), std::strerror(error));
    return false;
  }
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

// --- The store -----------------------------------------------------------------------------------

struct Store {
  std::mutex mutex;
  // Looked up far more often than listed: hashed here, sorted by key only when written.
  std::unordered_map<std::string, Value> values;
  bool loaded = false;
  bool dirty = false;
  bool pathChosen = false;
  // Set when the file exists but cannot be read, or an unreadable file could not be kept
  // aside: the store then stops writing to it rather than lose what it holds.
  bool writeBlocked = false;
  std::string path;

  void ChoosePath() {
    if (pathChosen) return;
    pathChosen = true;
    std::string folder = GetApplicationConfigDirectory();
    if (folder.empty()) {
      FoundationReport("No home folder is known; preferences are kept in memory only");
      path.clear();
    } else {
      path = folder + "/" + kFileName;
    }
  }

  void LoadIfNeeded() {
    if (loaded) return;
    loaded = true;
    ChoosePath();
    if (path.empty()) return;
    RemoveLeftTemporaries();
    std::string contents;
    int error = 0;
    if (!ReadWholeFile(path, contents, error)) {
      if (error == ENOENT || error == ENOTDIR) return;  // nothing stored yet
      // Something is there that cannot be read: never overwrite it.
      FoundationReport("Failed to read preferences file '%s': %s; changes stay in memory", path.c_str(),
                       std::strerror(error));
      writeBlocked = true;
      return;
    }
    Parse(contents);
  }

  void Parse(const std::string& contents) {
    const char* p = contents.data();
    const char* end = p + contents.size();
    size_t unreadable = 0;
    bool header = false;
    while (p < end) {
      const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!lineEnd) lineEnd = end;  // a last line without its line feed is still read
      if (!header) {
        header = true;
        if (std::string(p, lineEnd) != kHeader) {
          unreadable = 1;
          values.clear();
          break;
        }
      } else if (lineEnd > p) {
        std::string key;
        Value value;
        if (ParseEntry(p, lineEnd, key, value))
          values[key] = std::move(value);
        else
          ++unreadable;
      }
      p = lineEnd + 1;
    }
    if (contents.empty() || unreadable == 0) return;
    // Keep the original for whoever wants to recover it, under a name no earlier original has,
    // then write what was understood over the file: at every moment a complete file stands under
    // the store's name, so a kill in between loses nothing.
    std::string aside;
    if (!KeepAside(contents, aside)) {
      FoundationReport(
          "Preferences file '%s' has unreadable content and cannot be kept aside (%s); changes stay "
          "in memory",
          path.c_str(), std::strerror(errno));
      writeBlocked = true;
      return;
    }
    FoundationReport("Preferences file '%s' had unreadable content; the original is kept as '%s'", path.c_str(),
                     aside.c_str());
    dirty = true;
    Save();
  }

  // A second name for the unreadable file (a hard link, else a copy): "<file>.unreadable", or
  // "<file>.unreadable.N" when earlier ones are kept already.
  bool KeepAside(const std::string& contents, std::string& aside) {
    for (int n = 1; n <= 1000; ++n) {
      aside = path + ".unreadable" + (n == 1 ? std::string() : "." + std::to_string(n));
      if (link(path.c_str(), aside.c_str()) == 0) return true;
      if (errno == EEXIST) continue;
      // No hard links here: a copy under a name that is free.
      const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return false;
      }
      const bool written = WriteAll(fd, contents) && fsync(fd) == 0;
      close(fd);
      if (!written) unlink(aside.c_str());
      return written;
    }
    errno = EEXIST;
    return false;
  }

  // Temporary files a killed process left beside the store's file ("<file>.XXXXXX", the names
  // the atomic replace makes) are removed before the store is read.
  void RemoveLeftTemporaries() {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
      if (std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                      [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }

  bool Save() {
    if (!dirty) return true;
    if (path.empty() || writeBlocked) return false;
    std::string data = kHeader;
    data += '\n';
    std::vector<const std::pair<const std::string, Value>*> sorted;
    sorted.reserve(values.size());
    for (const auto& entry : values) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : sorted) AppendEntry(data, entry->first, entry->second);
    if (!ReplaceFileAtomically(path, data)) return false;
    dirty = false;
    return true;
  }

  void Set(const std::string& key, Value value) {
    LoadIfNeeded();
    auto it = values.find(key);
    if (it != values.end()) {
      if (it->second == value) return;
      it->second = std::move(value);
    } else {
      values.emplace(key, std::move(value));
    }
    dirty = true;  // written at the next Synchronize
  }

  const Value* Find(const std::string& key) {
    LoadIfNeeded();
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

Store& GetStore() {
  static Store store;
  return store;
}

}  // namespace

bool PreferenceStore::GetString(const std::string& key, std::string& value) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Value* v = s.Find(key);
  if (!v || v->type != ValueType::kString) return false;
  value = v->text;
  return true;
}

bool PreferenceStore::GetInt(const std::string& key, int32_t& value) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Value* v = s.Find(key);
  if (!v || !v->IsInteger()) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->integer)));  // the low 32 bits
  return true;
}

bool PreferenceStore::GetFloat(const std::string& key, float& value) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Value* v = s.Find(key);
  if (!v || !v->IsReal()) return false;
  value = static_cast<float>(v->real);
  return true;
}

char PreferenceStore::GetTypeCode(const std::string& key) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  const Value* v = s.Find(key);
  return v ? static_cast<char>(v->type) : '\0';
}

namespace {
void SetValue(const std::string& key, Value value) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Set(key, std::move(value));
}
Value MakeInteger(ValueType type, int64_t number) {
  Value v;
  v.type = type;
  v.integer = number;
  return v;
}
Value MakeReal(ValueType type, double number) {
  Value v;
  v.type = type;
  v.real = number;
  return v;
}
}  // namespace

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
  Value v;
  v.type = ValueType::kString;
  v.text = value;
  SetValue(key, std::move(v));
}

void PreferenceStore::SetInt(const std::string& key, int32_t value) {
  SetValue(key, MakeInteger(ValueType::kInt, value));
}
void PreferenceStore::SetInt64(const std::string& key, int64_t value) {
  SetValue(key, MakeInteger(ValueType::kInt64, value));
}
void PreferenceStore::SetBool(const std::string& key, bool value) {
  SetValue(key, MakeInteger(ValueType::kChar, value ? 1 : 0));
}
void PreferenceStore::SetFloat(const std::string& key, float value) {
  SetValue(key, MakeReal(ValueType::kFloat, static_cast<double>(value)));
}
void PreferenceStore::SetDouble(const std::string& key, double value) {
  SetValue(key, MakeReal(ValueType::kDouble, value));
}

bool PreferenceStore::HasKey(const std::string& key) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.Find(key) != nullptr;
}

void PreferenceStore::DeleteKey(const std::string& key) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.LoadIfNeeded();
  if (s.values.erase(key) != 0) s.dirty = true;
}

void PreferenceStore::DeleteAll() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.LoadIfNeeded();
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
}

bool PreferenceStore::Synchronize() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.LoadIfNeeded();
  return s.Save();
}

bool PreferenceStore::HasUnsavedChanges() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.dirty;
}

std::string PreferenceStore::GetFilePath() {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.ChoosePath();
  return s.path;
}

void PreferenceStore::SetFilePath(const std::string& path) {
  Store& s = GetStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // What the old file has not received yet is written first: switching files loses nothing.
  s.Save();
  s.values.clear();
  s.loaded = false;
  s.dirty = false;
  s.writeBlocked = false;
  s.pathChosen = !path.empty();
  s.path = path;
}
