#pragma once
// The engine side of a web request's HTTP transfer, embedded in each request: it maps the
// method code to a verb, reads the whole upload body, starts the platform connection
// (Platform/Curl) and turns the connection's reports into calls on the upload handler, the
// download handler, the status record and the response header map.
//
// Start, Abort, Cancel and destruction run on the request's owner thread; the On* reports on
// the transport thread. The error text and the response sink are written under the
// transport's mutex, so that a reader may take them while the transfer runs.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CaseInsensitiveStringMap;
class DownloadHandler;
class StatusHelper;
class UploadHandler;
class VeltoWWWConnectionDelegate;

class HttpTransport {
 public:
  /// Where the response's status and headers go.
  struct ResponseSink {
    StatusHelper* status = nullptr;
    CaseInsensitiveStringMap* headers = nullptr;
  };
  enum Method : int32_t { kGet = 0, kPost = 1, kPut = 2, kHead = 3, kCustom = 4 };
  /// Start's answer when the transport was aborted first or the upload body could not be read.
  static constexpr int kStartRefused = 17;
  /// The completion marker that has the download handler told when the content is complete.
  static constexpr int64_t kNotifyCompletion = -1;

  HttpTransport() = default;
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;
  ~HttpTransport();

  /// Starts the transfer (the two flags have no meaning here). Answers 0 or kStartRefused.
  int Start(const char* url, int64_t completionMarker, int32_t method, const std::string& customVerb, bool, bool,
            const CaseInsensitiveStringMap* headers, UploadHandler* upload, DownloadHandler* download,
            ResponseSink* sink, bool blocking);
  /// Stops the transfer for good: later data is ignored.
  void Abort();
  /// Stops the connection without raising the aborted flag.
  void Cancel();
  /// Cuts the connection off this transport (waiting for a report in progress) and drops it.
  void Destroy();
  void WaitForCompletion();
  bool HasNoRequest() const;
  bool IsAborted() const { return m_Aborted.load(); }
  std::string GetError() const;
  /// Guards the response sink's contents while the transfer may still write them.
  std::mutex& GetResponseMutex() const { return m_Mutex; }

  /// The verb of a method code ("unknown" for codes not listed).
  static const char* VerbOf(int32_t method, const std::string& customVerb);

  // Reports of the connection, on the transport thread.
  void OnResponse(int64_t status, uint64_t expectedLength, const char* headerText);
  void OnError(int64_t code, const char* message);
  void OnData(const void* bytes, uint64_t length, uint64_t expectedLength);
  void OnFinished();
  void OnUploadProgress(uint64_t totalBytesWritten);

 private:
  UploadHandler* m_Upload = nullptr;
  DownloadHandler* m_Download = nullptr;
  ResponseSink* m_Sink = nullptr;
  mutable std::mutex m_Mutex;
  std::string m_Error;
  VeltoWWWConnectionDelegate* m_Delegate = nullptr;
  std::atomic<bool> m_Aborted{false};
  bool m_CompletionPending = false;
};
