#pragma once
// The stream loader of a web request whose download is an asset bundle. It drives a bundle
// stream operation from the downloaded bytes as they arrive, so that the bundle is converted
// (into the download cache when the request caches) while the download still runs. Every
// loader sits in one global list that the player loop advances once a frame
// (UpdateCachedWWWRequests): a loader whose data has all arrived without failure becomes
// complete there and leaves the list.
//
// Threads: the web request makes its loader and feeds it on the transport thread, in arrival
// order; the per-frame update, the queries and the last release run on the main thread. One recursive mutex
// guards the list and every loader's reference count. The flags are atomic; the error text is
// written once, before the failed flag is raised, and read only after it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

class AssetBundleLoadFromStreamAsyncOperation;
struct Hash128;

class WWWCached {
 public:
  /// A new loader at the tail of the list, with no reference yet: its owner takes the first.
  /// The operation is named after the URL and converts on a worker thread; with `cached`,
  /// the bundle goes into the current download cache under the entry name of the URL and
  /// the version hash. A non-zero CRC is checked against the data.
  static WWWCached* Create(const char* url, const Hash128& hash, uint32_t crc, bool cached);

  WWWCached(const WWWCached&) = delete;
  WWWCached& operator=(const WWWCached&) = delete;

  void AddRef();
  /// The release that leaves no reference unlinks the loader and destroys it, dropping both
  /// references of its operation. The owner stops its connection first: the last release
  /// must not overlap a Feed.
  void Release();

  /// Connection thread: the bytes downloaded since the last call; `finished` with the last
  /// call, once the download is complete. A refused chunk or a failed finish makes the
  /// loader fail with the operation's error text. Nothing is taken after the end.
  void Feed(const void* data, size_t length, bool finished);
  /// Main thread, once a frame under the list mutex: complete once the data has all arrived
  /// without failure, and out of the list.
  void Update();
  /// Any thread but the connection's: waits for the end of the data, then updates once.
  void WaitUntilDone();

  /// Failed, or complete with all its data.
  bool IsDone() const;
  bool HasFailed() const { return m_Failed.load(); }
  /// True once the bundle was committed into the download cache.
  bool HasCachePath() const { return m_CachePath.load(); }
  /// The archive size the stream's header announced, 0 before it was read.
  uint64_t GetExpectedSize() const;
  void SetPriority(int32_t priority);
  /// The failure's text, empty unless the loader failed.
  std::string GetError() const;
  uint64_t GetBytesFed() const { return m_BytesFed.load(); }
  /// The stream operation; the loader holds its two references.
  AssetBundleLoadFromStreamAsyncOperation* GetOperation() const { return m_Operation; }

 private:
  friend struct CachedRequestList;

  explicit WWWCached(AssetBundleLoadFromStreamAsyncOperation* operation);
  ~WWWCached();
  void Fail();
  void MarkDataFinished();

  WWWCached* m_Previous = nullptr;
  WWWCached* m_Next = nullptr;
  int32_t m_RefCount = 0;  // under the list mutex
  std::atomic<uint64_t> m_BytesFed{0};
  std::atomic<bool> m_Complete{false};
  std::atomic<bool> m_DataFinished{false};
  std::atomic<bool> m_Failed{false};
  std::atomic<bool> m_CachePath{false};
  std::string m_Error;
  AssetBundleLoadFromStreamAsyncOperation* m_Operation;
  std::mutex m_WaitMutex;
  std::condition_variable m_DataFinishedSignal;
};

/// Main thread, once a frame: updates every listed loader.
void UpdateCachedWWWRequests();
/// How many loaders the list holds.
size_t GetCachedWWWRequestCount();
