#pragma once
// The cloud services' small REST layer over the engine's web request: a client that wraps one
// WWW at a time, keeps request and response headers in maps and derives a status code and a
// success flag (200 to 204 only) from the finished request; and downloaders that receive the
// response body (dropping it, or writing it to a file) and tell a listener the request ended.
// Each instance is used by one owner; the dispatcher guards its client with its own lock.

#include <cstdint>
#include <map>
#include <string>

class WWW;

namespace VeltoEngine::CloudWebService {

/// Header names to values, ordered byte by byte.
using WWWRestHeaderMap = std::map<std::string, std::string>;

class RestDownloader;

class IRestDownloaderListener {
 public:
  virtual void OnDownloadComplete(RestDownloader* downloader) = 0;
  virtual ~IRestDownloaderListener() = default;
};

class IRestClient {
 public:
  virtual void SetUrl(const std::string& url) = 0;
  virtual void SetBody(const void* bytes, uint64_t length) = 0;
  virtual void Reset() = 0;
  virtual bool Get() = 0;
  virtual bool Post() = 0;
  virtual bool IsDone() = 0;
  virtual void Cancel() = 0;
  virtual bool CanUpdate() const = 0;
  virtual void Update() = 0;
  virtual int32_t GetStatusCode() = 0;
  virtual void SetDownloader(RestDownloader* downloader) = 0;
  virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
  virtual const std::string* GetRequestHeader(const std::string& name) const = 0;
  virtual const std::string* GetResponseHeader(const std::string& name) const = 0;
  virtual ~IRestClient() = default;
  virtual const WWWRestHeaderMap& GetRequestHeaders() const = 0;
  virtual const WWWRestHeaderMap& GetResponseHeaders() = 0;
};

template <class HeaderMap>
class RestClient : public IRestClient {
 public:
  void SetUrl(const std::string& url) override { m_Url = url; }
  void SetBody(const void* bytes, uint64_t length) override {
    m_Body = static_cast<const uint8_t*>(bytes);
    m_BodyLength = length;
  }
  bool CanUpdate() const override { return false; }
  void Update() override {}
  void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
  void SetRequestHeader(const std::string& name, const std::string& value) override { m_RequestHeaders[name] = value; }
  const std::string* GetRequestHeader(const std::string& name) const override {
    auto found = m_RequestHeaders.find(name);
    return found == m_RequestHeaders.end() ? nullptr : &found->second;
  }
  const std::string* GetResponseHeader(const std::string& name) const override;
  const std::string& GetUrl() const { return m_Url; }

 protected:
  std::string m_Url;
  const uint8_t* m_Body = nullptr;
  uint64_t m_BodyLength = 0;
  RestDownloader* m_Downloader = nullptr;
  HeaderMap m_RequestHeaders;
  HeaderMap m_ResponseHeaders;
};

class WWWRestClient : public RestClient<WWWRestHeaderMap> {
 public:
  WWWRestClient() = default;
  WWWRestClient(const WWWRestClient&) = delete;
  WWWRestClient& operator=(const WWWRestClient&) = delete;
  ~WWWRestClient() override;

  void Reset() override;
  bool Get() override { return SendRequest(); }
  bool Post() override { return SendRequest(); }
  bool IsDone() override;
  void Cancel() override {}
  bool CanUpdate() const override { return true; }
  /// Once per frame by the owner: a finished request hands its body to the downloader and
  /// reports success or failure.
  void Update() override;
  int32_t GetStatusCode() override;
  const WWWRestHeaderMap& GetRequestHeaders() const override { return m_RequestHeaders; }
  const WWWRestHeaderMap& GetResponseHeaders() override;

  /// Drops any previous request and starts a new one (a POST when the body is not empty).
  /// False when the URL is not one the services may use.
  bool SendRequest();
  bool HasRequest() const { return m_Request != nullptr; }

 private:
  void ParseResponse();
  void ReleaseRequest();

  WWW* m_Request = nullptr;
  int32_t m_StatusCode = 0;
  int32_t m_ResponseState = 0;  // 0 not parsed, 1 success, 2 failure
};

/// Parses response header text: "HTTP" status lines (when the previous line was no header),
/// "Name: value" lines with upper-cased names; the error text's leading number overrides the
/// status; without either the status is 200. False when the text has no lines.
bool ParseResponseHeaders(const std::string& text, WWWRestHeaderMap& map, int32_t& status, const char* errorText);

class RestDownloader {
 public:
  RestDownloader() = default;
  RestDownloader(const RestDownloader&) = delete;
  RestDownloader& operator=(const RestDownloader&) = delete;
  virtual ~RestDownloader() = default;
  /// Takes the bytes; answers how many were kept.
  virtual uint64_t OnData(const uint8_t* bytes, uint64_t length) {
    (void)bytes;
    return length;
  }
  virtual void SetClient(void* client) { (void)client; }
  virtual void OnSuccess();
  virtual void OnFailure();
  virtual bool IsDone() const { return m_Done; }
  virtual bool HasFailed() const { return m_Failed; }
  virtual void Reset() {
    m_Done = false;
    m_Failed = false;
  }

  void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

 protected:
  bool m_Done = false;
  bool m_Failed = false;
  IRestDownloaderListener* m_Listener = nullptr;
};

class RestFileDownloader : public RestDownloader {
 public:
  ~RestFileDownloader() override;
  uint64_t OnData(const uint8_t* bytes, uint64_t length) override;
  void SetClient(void* client) override { m_Client = client; }
  void OnSuccess() override;
  void OnFailure() override;
  /// Closes an open file, creates an empty one at the path when nothing is there; false when
  /// that fails or the path is a folder.
  virtual bool SetFilePath(const std::string& path);
  uint64_t GetBytesWritten() const { return m_BytesWritten; }
  const std::string& GetFilePath() const { return m_FilePath; }

 protected:
  void CloseFile();

  bool m_PathSet = false;
  bool m_FileOpen = false;
  bool m_OpenFailed = false;
  std::string m_FilePath;
  int m_File = -1;
  void* m_Client = nullptr;
  uint64_t m_BytesWritten = 0;
};

/// One queued file download of a service: its own client, the response's ETag, whether the
/// file changed, the name it was asked under, and the managed callback (a GC handle of the
/// target, 0 for none, freed by the owner).
template <class Client, class HeaderMap>
class WebFileDownloader : public RestFileDownloader {
 public:
  WebFileDownloader() { SetClient(&client); }
  // The client goes first and must not reach back into this downloader as it does.
  ~WebFileDownloader() override { client.SetDownloader(nullptr); }

  Client client;
  std::string eTag;
  bool changed = false;
  uint32_t callbackTarget = 0;
  std::string callbackMethod;
  std::string fileName;
};

using WWWWebFileDownloader = WebFileDownloader<WWWRestClient, WWWRestHeaderMap>;

}  // namespace VeltoEngine::CloudWebService
