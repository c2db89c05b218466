#pragma once
// The download cache: folders of downloaded or generated data below the caching root, indexed
// in memory, evicted least recently used first when space is needed, deleted once expired,
// and working folders ("Temp") for writes in progress. Layout:
//
//   root/Shared/__info          cache info: expiration, 1, last-used time of the oldest entry
//   root/Shared/<entry>/__info  entry info: -1, last-used time, file count, file names
//   root/Shared/<entry>/...     the entry's data files
//   root/Temp/<32 hex digits>/  a working folder; its "__lock" is held open while written
//
// The index is read on the "ReadCacheIndex" thread; users may call in meanwhile and see a
// partial index. Every index change happens under the cache's mutex.

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

class CachingManager;
struct Hash128;

struct CacheEntry {
  CoreString path;  // the entry's folder (full path)
  int64_t size = 0;
  int32_t version = 0;
  int64_t time = 0;  // last use, seconds since 1970
};

class Cache {
 public:
  static constexpr int32_t kExpirationPeriod = 12960000;  // 150 days
  static constexpr int64_t kUnlimitedQuota = INT64_MAX;

  explicit Cache(CachingManager& manager);
  /// Stops the index thread first.
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  /// Names the cache's folder (relative to the root), takes its expiration from its info file
  /// and, with startIndex, reads the index on the "ReadCacheIndex" thread.
  void SetPath(const char* name, bool startIndex);
  const CoreString& GetName() const { return m_Name; }
  /// root/name.
  CoreString GetFolder() const;
  void SetQuota(int64_t bytes);
  int64_t GetQuota() const;
  int64_t GetBytesUsed();
  int64_t GetExpiration();
  bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
  /// Joins the index thread (returns at once when none runs).
  void WaitForIndex();

  /// Indexes an entry folder of `size` bytes, or deletes it when its info file says it
  /// expired.
  void AddEntry(const CoreString& folder, int64_t size);
  /// The entry becomes the most recently used (time in seconds since 1970).
  void UpdateEntryTime(const CoreString& folder, int64_t time);
  /// Takes an entry out of the index (its folder was replaced or removed).
  void ForgetEntry(const CoreString& folder);
  /// Locked entries (a loaded bundle reads from them) are never evicted.
  void LockEntry(const CoreString& folder);
  void UnlockEntry(const CoreString& folder);
  bool IsEntryLocked(const CoreString& folder);
  /// The index, least recently used first.
  std::vector<CacheEntry> GetEntries();

  /// Bytes still allowed: quota minus bytes used (0 when over), limited by the free disk space.
  int64_t GetAvailableSpace();
  /// Evicts least recently used entries that are neither locked nor in use until `bytes` are
  /// available; true when they are.
  bool FreeSpace(int64_t bytes);
  /// The same against the quota alone.
  bool FreeSpaceWithinQuota(int64_t bytes);

  bool ReadCacheInfo();
  void WriteCacheInfo(bool refresh);

  /// The entry name of a download: the SHA-1 (40 hex digits) of the URL's last path component,
  /// cut at its first "?", followed by the version hash's 16 bytes as hex when it is not zero.
  static CoreString MakeEntryNameForURL(const CoreString& url, const Hash128& hash);

 private:
  static void* IndexThreadEntry(void* self);
  void ReadCacheIndex();
  int64_t QuotaSpaceLocked() const;
  int64_t AvailableSpaceLocked(bool askDisk);
  bool FreeSpaceLocked(int64_t bytes, bool askDisk);
  void WriteCacheInfoLocked(bool refresh);

  struct ByTime {
    bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.time < b.time; }
  };

  CachingManager& m_Manager;
  CoreString m_Name;
  int64_t m_Expiration = 2147483647;
  int64_t m_BytesUsed = 0;
  int64_t m_Quota = kUnlimitedQuota;
  std::atomic<bool> m_Ready{false};
  std::multiset<CacheEntry, ByTime> m_Index;
  std::set<CoreString> m_Locked;
  Mutex m_Mutex;
  Thread m_IndexThread;
  bool m_IndexThreadStarted = false;
};

class CachingManager {
 public:
  using Clock = int64_t (*)();

  CachingManager();
  ~CachingManager();
  CachingManager(const CachingManager&) = delete;
  CachingManager& operator=(const CachingManager&) = delete;

  /// Selects the cache "Shared" with an unlimited quota, deletes stale working folders and
  /// turns compression of new entries on. The root is "VeltoCache" in the platform's library
  /// folder unless one is given.
  void Init(const char* root = nullptr);
  /// Replaces the current cache by a new one over root/name.
  void SetCurrentCache(const char* name, int64_t quota);
  Cache& GetCurrentCache() { return *m_Current; }

  const CoreString& GetCachingRoot() const { return m_Root; }
  /// The root alone for an empty name without create; else root/name, created with its
  /// parents when asked ("" when that fails).
  CoreString GetCacheFolder(const char* relativeName, bool create);
  /// The path of name inside the cache's folder.
  CoreString GetCachePath(Cache& cache, const char* name, bool create);
  /// A new empty working folder in root/Temp, or "" (logged) when none can be made.
  CoreString GetTempDirectory();
  /// Deletes the working folders whose "__lock" is not held by a live writer.
  void CleanTempFolders();
  /// Moves a finished entry into place; refuses an existing destination.
  bool MoveCacheFolder(const CoreString& from, const CoreString& to);
  /// Moves a finished entry into place over an existing one: the old folder is moved aside,
  /// deleted once the new one is in place, and moved back when the move fails.
  bool ReplaceCacheFolder(const CoreString& from, const CoreString& to);

  /// Entry info file of a folder; either output may be null.
  bool ReadInfoFile(const CoreString& folder, int64_t* time, std::vector<CoreString>* files);
  /// Writes folder/__info with the current time; the bytes written, 0 on failure.
  uint64_t WriteInfoFile(const CoreString& folder, const std::vector<CoreString>& files);
  uint64_t WriteInfoFile(const CoreString& folder, const std::vector<CoreString>& files, int64_t time);
  void UnlockEntry(const CoreString& folder) { m_Current->UnlockEntry(folder); }

  /// Read by conversions on their worker threads.
  bool GetCompressNewEntries() const { return m_CompressNewEntries.load(std::memory_order_relaxed); }
  void SetCompressNewEntries(bool compress) { m_CompressNewEntries.store(compress, std::memory_order_relaxed); }

  /// Seconds since 1970 (the clock can be replaced, null restores the system's).
  int64_t Now() const;
  void SetClock(Clock clock) { m_Clock = clock; }

 private:
  CoreString m_Root;
  Cache* m_Current = nullptr;
  std::atomic<bool> m_CompressNewEntries{false};
  Clock m_Clock = nullptr;
};

/// The process-wide manager, made and initialised on first call (main thread), destroyed with
/// the runtime.
CachingManager& GetCachingManager();

/// Bytes of every file below a folder.
int64_t GetDirectorySizeRecursive(const char* path);
