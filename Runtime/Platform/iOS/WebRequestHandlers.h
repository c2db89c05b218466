#pragma once
// The small objects a web request keeps its bytes and response facts in, filled by the HTTP
// transport from its connection's callbacks: the upload handler that hands out the request
// body, the download handler that collects the response body, the status record and the
// header maps. Handlers are shared through atomic reference counts; they hold no locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"

/// ASCII letters folded to lower case, then unsigned byte order; a proper prefix sorts first.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

/// Request headers: keys compared byte by byte (unsigned), each key once.
using StringMap = std::map<std::string, std::string>;

/// Response headers: keys that differ only in letter case are one key.
class CaseInsensitiveStringMap : public std::map<std::string, std::string, CaseInsensitiveLess> {
 public:
  /// Replaces the value of an existing key (keeping its spelling), else inserts the pair.
  void Set(const std::string& key, const std::string& value);
};

/// Parses "Key: value" lines (CR, LF or both end a line; lines without ':' are skipped; the
/// key is not trimmed, the value loses its leading white space) into the map; a later equal
/// key replaces the earlier value.
void ParseHeaderLines(CaseInsensitiveStringMap& map, const char* text, size_t length);
void ParseHeaderLines(CaseInsensitiveStringMap& map, const char* text);
/// "key: value\r\n" per entry in map order.
std::string ResponseHeadersToText(const CaseInsensitiveStringMap& map);

/// A handler (or other web-request object) allocated under "WebRequest", as Release frees it.
template <class T, class... Args>
T* NewWebRequestObject(Args&&... args) {
  void* memory = AllocateMemory(sizeof(T), kMemWebRequest, alignof(T), __FILE__, __LINE__);
  return new (memory) T(static_cast<Args&&>(args)...);
}

class UploadHandler {
 public:
  /// What Read answers without a body: the 32-bit all-ones value.
  static constexpr size_t kReadFailed = 4294967295u;

  UploadHandler() = default;
  UploadHandler(const UploadHandler&) = delete;
  UploadHandler& operator=(const UploadHandler&) = delete;
  virtual ~UploadHandler() = default;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
  /// The release that leaves no reference destroys the handler.
  void Release();

  virtual void Reset() = 0;
  /// Copies up to elementSize * count bytes from the read position; 0 at the end,
  /// kReadFailed without a body.
  virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
  virtual uint64_t GetRemaining() const = 0;
  virtual const uint8_t* GetData() const = 0;
  virtual uint64_t GetBytesRead() const = 0;
  virtual float GetProgress() const = 0;
  /// Told how many body bytes went out so far.
  virtual void OnBytesSent(uint64_t /*bytesSent*/) {}

 private:
  std::atomic<int32_t> m_RefCount{1};
};

/// An upload handler over its own copy of the body.
class UploadHandlerRaw : public UploadHandler {
 public:
  /// Copies the bytes only when both the pointer and the length are non-zero.
  UploadHandlerRaw(const void* data, uint64_t length);
  ~UploadHandlerRaw() override;

  void Reset() override { m_Position = 0; }
  size_t Read(void* destination, size_t elementSize, size_t count) override;
  uint64_t GetRemaining() const override { return m_Position > m_Size ? 0 : m_Size - m_Position; }
  const uint8_t* GetData() const override { return m_Data; }
  uint64_t GetBytesRead() const override { return m_Position; }
  float GetProgress() const override { return m_Size == 0 ? 1.0f : float(m_Position) / float(m_Size); }
  uint64_t GetSize() const { return m_Size; }

 private:
  uint8_t* m_Data = nullptr;
  uint64_t m_Size = 0;
  uint64_t m_Position = 0;
};

class DownloadHandler {
 public:
  DownloadHandler() = default;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;
  virtual ~DownloadHandler() = default;

  void AddRef() { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
  void Release();

  /// Takes the bytes; answers how many it took.
  virtual size_t ReceiveData(const void* data, size_t length) = 0;
  virtual void OnReceiveContentLength(uint64_t length) = 0;
  virtual void OnCompleteContent() = 0;
  virtual const uint8_t* GetData() const = 0;
  virtual uint64_t GetContentLength() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual float GetProgress() const = 0;

  bool IsComplete() const { return m_Complete.load(); }
  uint64_t GetTotalReceived() const { return m_TotalReceived.load(); }

 protected:
  std::atomic<bool> m_Complete{false};
  std::atomic<uint64_t> m_TotalReceived{0};

 private:
  std::atomic<int32_t> m_RefCount{1};
};

/// A download handler that keeps the whole body in memory.
class DownloadHandlerBuffer : public DownloadHandler {
 public:
  size_t ReceiveData(const void* data, size_t length) override;
  /// Reserves at least that much, never beyond the connections' body limit.
  void OnReceiveContentLength(uint64_t length) override;
  void OnCompleteContent() override { m_Complete.store(true); }
  const uint8_t* GetData() const override { return m_Data.data(); }
  uint64_t GetContentLength() const override { return m_Capacity.load(); }
  uint64_t GetSize() const override { return m_Size.load(); }
  /// 1 once complete; else size over capacity; 0.5 while no capacity is known.
  float GetProgress() const override;

 private:
  dynamic_array<uint8_t> m_Data = dynamic_array<uint8_t>(kMemWebRequest);
  // Copies of the array's size and capacity for readers on other threads.
  std::atomic<uint64_t> m_Size{0};
  std::atomic<uint64_t> m_Capacity{0};
};

/// The response status; 0 until a response or a failure sets it.
class StatusHelper {
 public:
  virtual ~StatusHelper() = default;
  virtual int64_t GetStatus() const { return m_Status.load(); }
  virtual int SetStatus(int64_t code) {
    m_Status.store(code);
    return 0;
  }
  virtual bool IsError() const { return GetStatus() >= 400; }
  virtual bool IsFinalStatus() const;
  virtual bool IsRedirect() const { return IsRedirectStatus(GetStatus()); }
  /// 300 to 307 but neither 304 nor 306.
  static bool IsRedirectStatus(int64_t code) { return code >= 300 && code <= 307 && code != 304 && code != 306; }

 private:
  std::atomic<int64_t> m_Status{0};
};
