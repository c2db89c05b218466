/*
 * Runs one HTTP transfer by joining a request's handlers to a platform connection. Start creates
 * the connection with this object as its context, reads the upload body into memory and sets the
 * transfer going. The HttpTransportReport functions at the end cast that context back and forward
 * each report to the matching On method, which updates the sink or a handler. Abort and Cancel
 * stop the connection but keep it, and Destroy releases it, at the latest from the destructor.
 */
#include "Runtime/Platform/iOS/HttpTransport.h"

#include "Platform/Curl/WWWConnection.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"

namespace {
// The transport thread ends before every other clean-up (the stream loaders' list is next): it
// allocates through the memory manager and feeds loaders.
void ShutdownConnections(void*) { ShutdownWWWConnections(); }
constexpr int kConnectionsShutdownOrder = 101;
// Registers only a shutdown step; the null stands in the place of a start-up callback.
StartupCallbackRegistration g_RegisterConnectionsShutdown(nullptr, &ShutdownConnections, kConnectionsShutdownOrder);

// Flattens the map into a list in the map's own iteration order.
WWWHeaderDictionary BuildHeaderDictionary(const CaseInsensitiveStringMap& map) {
  WWWHeaderDictionary dictionary;
  dictionary.reserve(map.size());
  for (const auto& entry : map) dictionary.push_back(entry);
  return dictionary;
}
}  // namespace

HttpTransport::~HttpTransport() { Destroy(); }

const char* HttpTransport::VerbOf(int32_t method, const std::string& customVerb) {
  switch (method) {
    case kGet: return "GET";
    case kPost: return "POST";
    case kPut: return "PUT";
    case kHead: return "HEAD";
    // Points into the caller's string, so the result is valid only as long as customVerb is left
    // unchanged.
    case kCustom: return customVerb.c_str();
    default: return "unknown";
  }
}

int HttpTransport::Start(const char* url, int64_t completionMarker, int32_t method, const std::string& customVerb, bool,
                         bool, const CaseInsensitiveStringMap* headers, UploadHandler* upload,
                         DownloadHandler* download, ResponseSink* sink, bool blocking) {
  // One connection at a time: a second Start is refused until Destroy has cleared the delegate.
  // The aborted flag is not cleared again, so an aborted transport stays refused even after
  // Destroy.
  if (m_Aborted.load() || m_Delegate) return kStartRefused;
  const WWWHeaderDictionary dictionary = headers ? BuildHeaderDictionary(*headers) : WWWHeaderDictionary();
  // Stored before the connection is created, so its reports find the handlers and the sink in
  // place.
  m_Upload = upload;
  m_Download = download;
  m_Sink = sink;
  // Needs a download handler as well as the marker, which lets OnFinished use m_Download without a
  // check.
  m_CompletionPending = completionMarker == kNotifyCompletion && download;
  m_Delegate = WWWConnectionCreate(this, VerbOf(method, customVerb), headers ? &dictionary : nullptr, url);

  uint8_t* body = nullptr;
  uint64_t length = 0;
  if (upload) {
    const uint64_t wanted = upload->GetRemaining();
    if (wanted > 0) {
      body = static_cast<uint8_t*>(AllocateMemory(size_t(wanted), kMemTempAlloc, 16, __FILE__, __LINE__));
      // Reads may come in pieces. If 10 bytes are wanted and the reads give 4, 4 and 0, the loop
      // ends and a body of 8 bytes is sent.
      while (length < wanted) {
        const size_t read = upload->Read(body + length, 1, size_t(wanted - length));
        // Tested before the sum, since the failure value is not a byte count. The connection made
        // above stays in m_Delegate, unstarted, until Destroy.
        if (read == UploadHandler::kReadFailed) {
          FreeMemory(body, kMemTempAlloc);
          return kStartRefused;
        }
        if (read == 0) break;
        length += read;
      }
    }
  }
  WWWConnectionStart(m_Delegate, body, length, blocking);
  // The buffer belongs to this function and ends here, also for a transfer that goes on in the
  // background.
  if (body) FreeMemory(body, kMemTempAlloc);
  return 0;
}

void HttpTransport::Abort() {
  if (!m_Delegate) return;
  WWWConnectionAbort(m_Delegate);
  m_Aborted.store(true);
}

// Data that still arrives after this reaches the download handler, because OnData checks only the
// aborted flag.
void HttpTransport::Cancel() {
  if (m_Delegate) WWWConnectionAbort(m_Delegate);
}

// May be called repeatedly, since the cleared delegate makes later calls do nothing.
void HttpTransport::Destroy() {
  if (!m_Delegate) return;
  WWWConnectionDestroy(m_Delegate);
  m_Delegate = nullptr;
}

void HttpTransport::WaitForCompletion() {
  if (m_Delegate) WWWConnectionWaitForCompletion(m_Delegate);
}

bool HttpTransport::HasNoRequest() const { return WWWConnectionHasNoRequest(m_Delegate); }

// Returns a copy taken under the lock, as OnError may replace the text on the transport thread.
std::string HttpTransport::GetError() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Error;
}

void HttpTransport::OnResponse(int64_t status, uint64_t expectedLength, const char* headerText) {
  if (m_Sink) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Sink->status) m_Sink->status->SetStatus(status);
    if (headerText && m_Sink->headers) ParseHeaderLines(*m_Sink->headers, headerText);
  }
  // Outside the lock, so the download handler is not called with the response mutex held. A length
  // of 0 is not passed on.
  if (expectedLength != 0 && m_Download) m_Download->OnReceiveContentLength(expectedLength);
}

// The error code takes the place of the HTTP status in the sink. A null message leaves the earlier
// error text as it was.
void HttpTransport::OnError(int64_t code, const char* message) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Sink && m_Sink->status) m_Sink->status->SetStatus(code);
  if (message) m_Error = message;
}

void HttpTransport::OnData(const void* bytes, uint64_t length, uint64_t expectedLength) {
  if (m_Aborted.load()) return;
  const int64_t status = m_Sink && m_Sink->status ? m_Sink->status->GetStatus() : -1;
  // The body of a redirect answer is not the requested content, so it is dropped before it reaches
  // the handler.
  if (StatusHelper::IsRedirectStatus(status)) return;
  if (!m_Download) return;
  // Repeated for each piece of data and ahead of it, so the handler knows the expected length
  // before the bytes arrive.
  m_Download->OnReceiveContentLength(expectedLength);
  m_Download->ReceiveData(bytes, size_t(length));
}

void HttpTransport::OnFinished() {
  if (m_CompletionPending) {
    // Cleared before the call, so the handler is told at most once per Start even if the finish is
    // reported again.
    m_CompletionPending = false;
    m_Download->OnCompleteContent();
  }
  // Data or lengths reported after the end find no handler and are ignored.
  m_Download = nullptr;
}

void HttpTransport::OnUploadProgress(uint64_t totalBytesWritten) {
  if (m_Upload) m_Upload->OnBytesSent(totalBytesWritten);
}

// The untyped pointer must be the HttpTransport that Start passed to WWWConnectionCreate; this
// holds for the four functions below too.
void HttpTransportReportResponse(void* transport, int64_t status, uint64_t expectedLength, const char* headerText) {
  static_cast<HttpTransport*>(transport)->OnResponse(status, expectedLength, headerText);
}
void HttpTransportReportError(void* transport, int64_t code, const char* message) {
  static_cast<HttpTransport*>(transport)->OnError(code, message);
}
void HttpTransportReportData(void* transport, const void* bytes, uint64_t length, uint64_t expectedLength) {
  static_cast<HttpTransport*>(transport)->OnData(bytes, length, expectedLength);
}
void HttpTransportReportFinished(void* transport) { static_cast<HttpTransport*>(transport)->OnFinished(); }
void HttpTransportReportUploadProgress(void* transport, uint64_t totalBytesWritten) {
  static_cast<HttpTransport*>(transport)->OnUploadProgress(totalBytesWritten);
}
