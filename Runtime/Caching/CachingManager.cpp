/*
 * Keeps a disk cache of entry folders under one root directory, bounded by a byte quota and an
 * expiry period. The manager owns the root and the current cache; the cache holds an index of its
 * entries, which a background thread fills by scanning the folder after SetPath. Small "__info"
 * text files carry times and file names between runs. The index thread and the callers meet at the
 * cache's mutex, which the SpaceLocked methods and WriteCacheInfoLocked expect to be held already.
 * That thread also reads the manager's root and clock, so a cache has to be stopped before either
 * goes away.
 */
#include "Runtime/Caching/CachingManager.h"

#include <cstdlib>
#include <ctime>

#include "Platform/Foundation/BundlePaths.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Hash/SHA1.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/RuntimeStatic.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/NumberText.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

namespace {
constexpr const char* kInfoFileName = "__info";
constexpr const char* kLockFileName = "__lock";
constexpr const char* kTempFolderName = "Temp";
constexpr const char* kSharedCacheName = "Shared";
constexpr const char* kRootFolderName = "VeltoCache";
constexpr uint32_t kInfoFileFlags = 10;

// Folder creation below the root is serialised process-wide.
Mutex& FolderCreationMutex() {
  static Mutex mutex;
  return mutex;
}

// Info files are split at "\n" with empty lines dropped; numbers are read as 64-bit integers,
// so times after 2038 and entries above 2 GiB keep their values.
std::vector<std::string> ReadInfoLines(const CoreString& path) {
  CoreString text;
  // An unreadable file gives the same empty list as an empty one, and callers treat both as "no
  // info".
  if (!ReadFileIntoString(text, path.c_str())) return {};
  return SplitString(text, '\n');
}

// Text that does not start with a number reads as 0, which ReadInfoFile then rejects as a first
// line.
int64_t InfoNumber(const std::string& line) { return int64_t(std::strtoll(line.c_str(), nullptr, 10)); }

// The version is the digits after the last '@': "pack@12" gives 12, while "pack", "pack@" and
// "pack@1x" all give 0.
int32_t VersionOfEntryName(const CoreString& folder) {
  CoreString name = LastPathComponent(folder);
  size_t at = name.rfind('@');
  if (at == CoreString::npos || at + 1 >= name.size()) return 0;
  for (size_t i = at + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  return int32_t(std::atol(name.c_str() + at + 1));
}

int64_t SystemNow() { return int64_t(std::time(nullptr)); }

}  // namespace

int64_t GetDirectorySizeRecursive(const char* path) {
  int64_t total = 0;
  FileEntryInfoList records(kMemFile);
  // Without a file system, or when the listing fails, the size is 0 rather than an error.
  if (!GetFileSystem() || !GetFileSystem()->Enumerate(path, records, true, 0)) return total;
  for (const FileEntryInfo& record : records)
    if (!record.m_IsDirectory) total += int64_t(GetFileLength(record.m_Path));
  return total;
}

// --- Cache ---------------------------------------------------------------------------------------

Cache::Cache(CachingManager& manager) : m_Manager(manager) { m_IndexThread.SetName("ReadCacheIndex"); }

Cache::~Cache() {
  m_Ready.store(true, std::memory_order_release);
  // The scan checks for the quit signal between child folders, so the wait below can last as long
  // as sizing one entry. The wait is needed because the thread works on this object.
  if (m_IndexThreadStarted) m_IndexThread.SignalQuit();
  WaitForIndex();
}

CoreString Cache::GetFolder() const { return JoinPath(m_Manager.GetCachingRoot(), m_Name); }

void Cache::SetQuota(int64_t bytes) {
  MutexLock lock(m_Mutex);
  m_Quota = bytes;
}

int64_t Cache::GetQuota() const { return m_Quota; }

int64_t Cache::GetBytesUsed() {
  MutexLock lock(m_Mutex);
  return m_BytesUsed;
}

int64_t Cache::GetExpiration() {
  MutexLock lock(m_Mutex);
  return m_Expiration;
}

void Cache::SetPath(const char* name, bool startIndex) {
  // The old scan must have ended before m_Name changes: the thread builds its folder from that
  // name and would otherwise add entries to the index cleared below.
  if (m_IndexThreadStarted) m_IndexThread.SignalQuit();
  WaitForIndex();
  m_Name = name ? name : "";
  {
    MutexLock lock(m_Mutex);
    // A default that ReadCacheInfo replaces when the folder has a readable info file.
    m_Expiration = m_Manager.Now() + kExpirationPeriod;
  }
  ReadCacheInfo();
  {
    MutexLock lock(m_Mutex);
    m_Ready.store(false, std::memory_order_release);
    m_BytesUsed = 0;
    m_Index.clear();
  }
  if (startIndex) {
    m_IndexThreadStarted = true;
    m_IndexThread.Run(&IndexThreadEntry, this);
  }
}

void Cache::WaitForIndex() {
  if (!m_IndexThreadStarted) return;
  m_IndexThread.WaitForExit(false);
  m_IndexThreadStarted = false;
}

void* Cache::IndexThreadEntry(void* self) {
  static_cast<Cache*>(self)->ReadCacheIndex();
  return nullptr;
}

void Cache::ReadCacheIndex() {
  FilePathSet children;
  EnumerateDirectoryToSet(GetFolder().c_str(), 0, children);
  for (const CoreString& child : children) {
    // A cancelled scan still falls through to the code below, so the info file is written and
    // m_Ready is set for a partial index too.
    if (m_IndexThread.IsQuitSignaled()) break;
    if (!DirectoryExists(child.c_str())) continue;
    AddEntry(child, GetDirectorySizeRecursive(child.c_str()));
  }
  // Taken only after the loop, since AddEntry locks the same mutex itself.
  MutexLock lock(m_Mutex);
  WriteCacheInfoLocked(false);
  m_Ready.store(true, std::memory_order_release);
}

void Cache::AddEntry(const CoreString& folder, int64_t size) {
  int64_t time = 0;
  if (!m_Manager.ReadInfoFile(folder, &time, nullptr)) time = 0;
  // A time of 0 means unknown and does not expire. The limit itself is kept: with a clock at 1000
  // and a period of 300, an entry of time 699 is deleted and one of 700 stays. If the deletion
  // fails, the entry is indexed as usual, so its bytes still count.
  if (time > 0 && time < m_Manager.Now() - kExpirationPeriod) {
    // An expired entry goes unless a user holds it or its files are still being written.
    MutexLock lock(m_Mutex);
    if (m_Locked.count(folder) == 0 && !IsFileLocked(folder.c_str()) && DeletePathRecursive(folder.c_str())) return;
  }
  CacheEntry entry;
  entry.path = folder;
  entry.size = size;
  entry.version = VersionOfEntryName(folder);
  entry.time = time;
  MutexLock lock(m_Mutex);
  m_BytesUsed += entry.size;
  m_Index.insert(std::move(entry));
}

void Cache::UpdateEntryTime(const CoreString& folder, int64_t time) {
  MutexLock lock(m_Mutex);
  for (auto it = m_Index.begin(); it != m_Index.end(); ++it) {
    if (it->path != folder) continue;
    // The entry is taken out and inserted again instead of being changed in place, so the index
    // can position it by its new time.
    CacheEntry entry = *it;
    m_Index.erase(it);
    entry.time = time;
    m_Index.insert(std::move(entry));
    return;
  }
}

// Drops the bookkeeping only; the files on disk are not touched.
void Cache::ForgetEntry(const CoreString& folder) {
  MutexLock lock(m_Mutex);
  for (auto it = m_Index.begin(); it != m_Index.end();) {
    if (it->path == folder) {
      m_BytesUsed -= it->size;
      it = m_Index.erase(it);
    } else {
      ++it;
    }
  }
}

// Locks are kept by path, not counted: locking a folder twice still takes one UnlockEntry to
// release it. The folder need not be in the index.
void Cache::LockEntry(const CoreString& folder) {
  MutexLock lock(m_Mutex);
  m_Locked.insert(folder);
}

void Cache::UnlockEntry(const CoreString& folder) {
  MutexLock lock(m_Mutex);
  m_Locked.erase(folder);
}

bool Cache::IsEntryLocked(const CoreString& folder) {
  MutexLock lock(m_Mutex);
  return m_Locked.count(folder) != 0;
}

std::vector<CacheEntry> Cache::GetEntries() {
  MutexLock lock(m_Mutex);
  return std::vector<CacheEntry>(m_Index.begin(), m_Index.end());
}

// Clamped at zero: with a quota of 100 and 120 bytes used the result is 0, not -20.
// AvailableSpaceLocked relies on this when it casts the value to unsigned.
int64_t Cache::QuotaSpaceLocked() const { return m_BytesUsed > m_Quota ? 0 : m_Quota - m_BytesUsed; }

int64_t Cache::AvailableSpaceLocked(bool askDisk) {
  int64_t quotaSpace = QuotaSpaceLocked();
  if (!askDisk) return quotaSpace;
  // Creates the root if needed, so the disk query has a folder to ask about. This takes the folder
  // creation mutex while the cache mutex is held; code that needs both must lock them in this
  // order.
  CoreString root = m_Manager.GetCacheFolder("", true);
  uint64_t disk = 0;
  // When the disk cannot be asked, the quota alone decides.
  if (root.empty() || !GetFileSystem() || !GetFileSystem()->GetAvailableSpace(root.c_str(), disk)) return quotaSpace;
  return disk < uint64_t(quotaSpace) ? int64_t(disk) : quotaSpace;
}

int64_t Cache::GetAvailableSpace() {
  MutexLock lock(m_Mutex);
  return AvailableSpaceLocked(true);
}

bool Cache::FreeSpaceLocked(int64_t bytes, bool askDisk) {
  int64_t available = AvailableSpaceLocked(askDisk);
  // Deletion starts at the front of the index, the end whose time WriteCacheInfoLocked records as
  // the oldest. Entries in use or not deletable are stepped over. For 50 bytes with 10 available
  // and entries of 30 (locked), 25 and 20, the walk skips the first and deletes the other two: 10,
  // 35, 55. On a false return, whatever was deleted stays deleted.
  auto it = m_Index.begin();
  while (available < bytes && it != m_Index.end()) {
    const CacheEntry& entry = *it;
    bool deletable = DirectoryExists(entry.path.c_str()) && m_Locked.count(entry.path) == 0 &&
                     !IsFileLocked(entry.path.c_str()) && DeletePathRecursive(entry.path.c_str());
    if (!deletable) {
      ++it;
      continue;
    }
    m_BytesUsed -= entry.size;
    available += entry.size;
    it = m_Index.erase(it);
  }
  return available >= bytes;
}

bool Cache::FreeSpace(int64_t bytes) {
  MutexLock lock(m_Mutex);
  return FreeSpaceLocked(bytes, true);
}

bool Cache::FreeSpaceWithinQuota(int64_t bytes) {
  MutexLock lock(m_Mutex);
  // Leaves free disk space out of the decision, so entries go only to make room under the quota.
  return FreeSpaceLocked(bytes, false);
}

bool Cache::ReadCacheInfo() {
  std::vector<std::string> lines = ReadInfoLines(JoinPath(GetFolder(), kInfoFileName));
  if (lines.empty()) return false;
  {
    MutexLock lock(m_Mutex);
    m_Expiration = InfoNumber(lines[0]);
  }
  if (lines.size() == 1) return true;
  // A lone expiration line is accepted; with more lines, the second must be at least 1 and a third
  // must follow, as WriteCacheInfoLocked writes them.
  return InfoNumber(lines[1]) >= 1 && lines.size() >= 3;
}

// Only the file name and the hash count, not the host or directory: "dir/b.bundle?x=1" is reduced
// to "b.bundle", a valid hash adds 32 hex digits, and the SHA-1 of that text is the name.
CoreString Cache::MakeEntryNameForURL(const CoreString& url, const Hash128& hash) {
  std::string text(url.c_str(), url.size());
  if (size_t slash = text.rfind('/'); slash != std::string::npos) text.erase(0, slash + 1);
  if (size_t query = text.find('?'); query != std::string::npos) text.erase(query);
  if (hash.IsValid()) text += BytesToHexString(hash.Bytes(), 16).c_str();
  return SHA1HexDigest(text.data(), text.size());
}

void Cache::WriteCacheInfo(bool refresh) {
  MutexLock lock(m_Mutex);
  WriteCacheInfoLocked(refresh);
}

void Cache::WriteCacheInfoLocked(bool refresh) {
  CoreString folder = GetFolder();
  // The folder is not created here, so a cache that has stored nothing leaves no trace on disk.
  if (!DirectoryExists(folder.c_str())) return;
  if (refresh) m_Expiration = m_Manager.Now() + kExpirationPeriod;
  unsigned long long oldest = m_Index.empty() ? 0 : (unsigned long long)m_Index.begin()->time;
  std::string text = FormatString("%llu\n%d\n%llu\n", (unsigned long long)m_Expiration, 1, oldest);
  CoreString path = JoinPath(folder, kInfoFileName);
  if (WriteBytesToFile(text.data(), text.size(), path.c_str()))
    SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
}

// --- CachingManager ------------------------------------------------------------------------------

CachingManager::CachingManager() = default;

CachingManager::~CachingManager() {
  // Deleting the cache joins its index thread, which still calls into this manager.
  if (m_Current) DeleteWithLabel(m_Current, kMemFile);
}

int64_t CachingManager::Now() const { return m_Clock ? m_Clock() : SystemNow(); }

void CachingManager::Init(const char* root) {
  if (m_Current) {
    DeleteWithLabel(m_Current, kMemFile);
    // Cleared because SetCurrentCache deletes whatever this still points at. The old cache goes
    // before m_Root changes, as its thread reads the root.
    m_Current = nullptr;
  }
  if (root) {
    m_Root = root;
  } else {
    const char* library = QueryCachesDirectory();
    m_Root = library && *library ? JoinPath(CoreString(library), kRootFolderName) : CoreString();
  }
  SetCurrentCache(kSharedCacheName, Cache::kUnlimitedQuota);
  CleanTempFolders();
  m_CompressNewEntries = true;
}

void CachingManager::SetCurrentCache(const char* name, int64_t quota) {
  if (m_Current) DeleteWithLabel(m_Current, kMemFile);
  m_Current = NewWithLabel<Cache>(kMemFile, *this);
  m_Current->SetQuota(quota);
  if (DirectoryExists(JoinPath(m_Root, name ? name : "").c_str())) {
    // The first SetPath only sets the name, so that WriteCacheInfo can find the folder and store a
    // renewed expiration. The second reads that value back and starts the scan. At time 1000 with
    // a period of 300, the file gets 1300 and the cache ends up with 1300. Starting the scan
    // earlier would let two writers meet on the info file.
    m_Current->SetPath(name, false);
    m_Current->WriteCacheInfo(true);
  }
  m_Current->SetPath(name, true);
}

// Without create the path is returned whether or not it exists; with create, an empty result means
// the folder could not be made.
CoreString CachingManager::GetCacheFolder(const char* relativeName, bool create) {
  CoreString name = relativeName ? relativeName : "";
  if (name.empty() && !create) return m_Root;
  CoreString folder = name.empty() ? m_Root : JoinPath(m_Root, name);
  if (!create) return folder;
  MutexLock lock(FolderCreationMutex());
  if (DirectoryExists(folder.c_str())) return folder;
  return CreateDirectoryRecursive(folder) ? folder : CoreString();
}

CoreString CachingManager::GetCachePath(Cache& cache, const char* name, bool create) {
  CoreString relative = cache.GetName();
  if (name && *name) relative = relative.empty() ? CoreString(name) : JoinPath(relative, name);
  return GetCacheFolder(relative.c_str(), create);
}

CoreString CachingManager::GetTempDirectory() {
  CoreString temp = m_Root.empty() ? CoreString() : GetCacheFolder(kTempFolderName, true);
  if (temp.empty()) {
    ErrorString("Failed to get Caching Temp directory!");
    return CoreString();
  }
  return CreateTemporaryCacheDirectory(temp + "/", 100);
}

void CachingManager::CleanTempFolders() {
  if (m_Root.empty()) return;
  FilePathSet children;
  EnumerateDirectoryToSet(JoinPath(m_Root, kTempFolderName).c_str(), 0, children);
  for (const CoreString& child : children) {
    CoreString lock = JoinPath(child, kLockFileName);
    // A lock file that merely exists is a leftover; only one that is still held protects its
    // folder.
    if (FileExists(lock.c_str()) && IsFileLocked(lock.c_str())) continue;
    DeletePathRecursive(child.c_str());
  }
}

bool CachingManager::MoveCacheFolder(const CoreString& from, const CoreString& to) {
  if (PathExists(to.c_str())) {
    ErrorString(FormatString("Unable to move cache folder '%s' to '%s': destination exists", from.c_str(), to.c_str()));
    return false;
  }
  FileEntry source(from.c_str());
  FileEntry destination(to.c_str());
  if (!source.MoveWithBackup(destination, 2)) {
    ErrorString(FormatString("Unable to move cache folder '%s' to '%s': error code - %d", from.c_str(), to.c_str(),
                             int(source.GetError())));
    return false;
  }
  SetFileFlags(to.c_str(), 1, 0);
  return true;
}

bool CachingManager::ReplaceCacheFolder(const CoreString& from, const CoreString& to) {
  if (!PathExists(to.c_str())) return MoveCacheFolder(from, to);
  CoreString aside = to + ".bak";
  // A leftover backup must go first, since MoveCacheFolder refuses an existing destination.
  if (PathExists(aside.c_str()) && !DeletePathRecursive(aside.c_str())) return false;
  if (!MoveCacheFolder(to, aside)) return false;
  if (!MoveCacheFolder(from, to)) {
    // Puts the old folder back, so a failed replacement leaves the previous entry in place.
    MoveCacheFolder(aside, to);
    return false;
  }
  // The index still describes the old content. The new folder is not added here; that is left to
  // the caller.
  m_Current->ForgetEntry(to);
  DeletePathRecursive(aside.c_str());
  return true;
}

bool CachingManager::ReadInfoFile(const CoreString& folder, int64_t* time, std::vector<CoreString>* files) {
  std::vector<std::string> lines = ReadInfoLines(JoinPath(folder, kInfoFileName));
  // A negative first line marks an entry's info file. The cache's own "__info" begins with its
  // expiration time there and is refused.
  if (lines.size() < 3 || InfoNumber(lines[0]) >= 0) return false;
  if (time) *time = InfoNumber(lines[1]);
  if (!files) return true;
  files->clear();
  // Asking for the names of an entry that lists none returns false, although the time has already
  // been stored.
  if (lines.size() < 4) return false;
  int64_t count = InfoNumber(lines[2]);
  for (int64_t i = 0; i < count && size_t(3 + i) < lines.size(); ++i) files->emplace_back(lines[size_t(3 + i)]);
  // Fewer names than announced means a cut-off file: a count of 3 followed by two names returns
  // false, with those two left in the list.
  return count < 1 || int64_t(files->size()) == count;
}

uint64_t CachingManager::WriteInfoFile(const CoreString& folder, const std::vector<CoreString>& files) {
  return WriteInfoFile(folder, files, Now());
}

uint64_t CachingManager::WriteInfoFile(const CoreString& folder, const std::vector<CoreString>& files, int64_t time) {
  // Time 1000 with files "a" and "b" gives the lines -1, 1000, 2, a, b: 14 bytes, which is also
  // the return value. Names must be non-empty and free of newlines, or ReadInfoFile would count
  // them wrongly. Zero is returned only on failure, as the text is never empty.
  std::string text = FormatString("-1\n%lld\n%d\n", static_cast<long long>(time), int(files.size()));
  for (const CoreString& name : files) {
    text.append(name.c_str(), name.size());
    text += '\n';
  }
  CoreString path = JoinPath(folder, kInfoFileName);
  if (!WriteBytesToFile(text.data(), text.size(), path.c_str())) return 0;
  SetFileFlags(path.c_str(), kInfoFileFlags, kInfoFileFlags);
  return text.size();
}

namespace {
// Made on first use; the shutdown table destroys it, which stops its cache's index thread.
RuntimeStatic<CachingManager> g_CachingManager(kMemFile, 16, "Caching", "CachingManager", kRuntimeStaticCreateOnDemand);
}  // namespace

CachingManager& GetCachingManager() {
  if (!g_CachingManager.IsCreated()) {
    g_CachingManager.Create();
    g_CachingManager->Init();
  }
  return *g_CachingManager;
}
