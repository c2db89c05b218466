#pragma once
// The engine's web request: one reference-counted object per URL whose transfer starts when it
// is created (WWW::Create) and whose response body is collected in memory. When the first
// downloaded bytes show an archive signature, a stream loader (WWWCached) is attached and fed
// every further chunk as it arrives; the request is then done only once the loader is.
//
// Creation, queries, Cancel and the per-frame loader update run on the owner's (main) thread;
// the transfer's callbacks on the transport thread. The reference count is atomic, so the last
// Release may come from any thread: it cuts the connection off first, so no callback reaches
// the freed request. Data, headers and the error text are complete once IsDone answers true;
// progress, sizes and the ETA may be read at any time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class Object;
class WWWCached;

class WWW {
 public:
  /// Request header names to values, ordered byte by byte.
  using HeaderMap = std::map<std::string, std::string>;

  /// A new request with one reference, its transfer started: a POST of the body when the
  /// pointer is set and the length positive, else a GET. When the URL begins with the bytes
  /// "http", "X-Velto-Version" carries the engine version text (replacing a caller's value).
  /// `flag` has no effect; the cache options (cached, hash halves, crc) go to a stream loader.
  static WWW* Create(const char* url, const void* postData, int32_t postLength, const HeaderMap& headers,
                     bool flag = false, bool cached = false, uint64_t hashFirst = 0, uint64_t hashSecond = 0,
                     uint32_t crc = 0);
  /// Runs callback(behaviour, userData) once the request is done, polled in every frame's pass
  /// after the Update behaviours from the next frame on; cleanup(userData) runs afterwards in
  /// every case, also when the behaviour is destroyed first (the callback then never runs).
  /// The schedule holds a reference on the request. Main thread.
  static void ScheduleCompletionCallback(WWW* request, void (*callback)(Object* behaviour, void* userData),
                                         Object* behaviour, void* userData, void (*cleanup)(void* userData));
  /// The version text the engine-version header carries.
  static void SetEngineVersionText(const std::string& version);
  static std::string GetEngineVersionText();

  WWW(const WWW&) = delete;
  WWW& operator=(const WWW&) = delete;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
  /// The release that leaves no reference destroys the request. Inline, like the rest of
  /// what holders of a request call, so that they need not link the transport.
  void Release() {
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1) delete this;
  }

  virtual const uint8_t* GetData() = 0;
  virtual const uint8_t* GetPartialData() = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetPartialSize() = 0;
  /// Estimated seconds until the download ends; 0 once it has, and before data arrived.
  virtual double GetETA() = 0;
  /// Holds the partial data still against the transfer's appends until the unlock (readers on
  /// other threads while the download runs).
  virtual void LockPartialData() = 0;
  virtual void UnlockPartialData() = 0;
  /// Stops the transfer: later data is ignored and the transfer counts as done at once.
  virtual void Cancel() = 0;
  /// The stream loader's answer when there is one, else whether the transfer is done.
  virtual bool IsDone();
  virtual float GetProgress() = 0;
  virtual float GetUploadProgress() = 0;
  /// Null while there is no error.
  virtual const char* GetError();
  virtual void SetError(const std::string& error) { m_Error = error; }
  virtual const char* GetUrl() = 0;
  /// "Key: value\r\n" per response header (the status under "Status"), in case-insensitive
  /// key order.
  virtual std::string GetResponseHeaders() { return m_ResponseHeaderText; }
  virtual bool IsDownloadComplete() = 0;
  /// Waits (never on the transport thread) for the transfer, then for the stream loader.
  virtual void BlockUntilDone() = 0;
  /// 1: access to the data is allowed.
  virtual int GetSecurityPolicy() { return 1; }
  /// 1: a plain request (2 would be one whose data may only be taken as an asset bundle).
  virtual int GetType() = 0;
  virtual WWWCached* GetCachedRequest() { return m_StreamLoader.load(); }
  virtual bool IsCached();
  virtual int32_t GetPriority() { return m_Priority.load(); }
  virtual void SetPriority(int32_t priority);
  virtual void* GetOwner() { return m_Owner; }
  virtual void SetOwner(void* owner) { m_Owner = owner; }
  /// Completed, failed or aborted.
  virtual bool IsTransferDone() = 0;

  /// Probes the first downloaded bytes for an archive once, then feeds a stream loader what
  /// arrived since the last call. Transport thread.
  void FeedStream(bool finished);
  /// The archive size a stream loader's header announced, 0 without loader.
  uint64_t GetStreamExpectedSize() const;

 protected:
  WWW(bool cached, uint64_t hashFirst, uint64_t hashSecond, uint32_t crc);
  virtual ~WWW();

 private:
  std::atomic<WWWCached*> m_StreamLoader{nullptr};
  bool m_StreamProbed = false;
  uint64_t m_BytesFed = 0;
  void* m_Owner = nullptr;
  std::string m_Error;
  bool m_Cached;
  uint64_t m_Hash[2];
  uint32_t m_CRC;
  std::atomic<int32_t> m_Priority{2};
  std::string m_ResponseHeaderText;
  std::atomic<int32_t> m_RefCount{1};
};
