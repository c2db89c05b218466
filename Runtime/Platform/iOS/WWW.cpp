/*
 * Runs one web request over HttpTransport and, when the body turns out to be an archive, passes
 * its bytes on to a WWWCached loader while they arrive. WWW::Create builds the request, which
 * starts its transfer in the constructor. The transport then drives the upload and download
 * handlers, and these report progress, ETA and new bytes back to the owning request through
 * FeedStream. Once a loader exists, it decides when the request is done, so the end of the
 * transfer alone is not enough. Progress values and the loader pointer are atomics, and the body
 * buffer has a mutex of its own. ScheduleCompletionCallback polls a request from the delayed call
 * manager until it is done.
 */
#include "Runtime/Platform/iOS/WWW.h"

#include <algorithm>
#include <mutex>

#include "Platform/Curl/WWWConnection.h"
#include "Platform/Foundation/TimeSinceStartup.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Runtime/StartupCallbacks.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Platform/iOS/HttpTransport.h"
#include "Runtime/Platform/iOS/WWWCached.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"
#include "Runtime/Scripting/WebRequestCompletion.h"

namespace {

std::mutex g_VersionMutex;
std::string g_EngineVersion = "1.0.0v1";

// Both handlers keep a plain pointer to their owner, without a reference. Their members that call
// it are defined after iPhoneWWW, where the class is complete.
class iPhoneWWW;

// Reports the bytes sent as the owner's upload progress.
class iPhoneWWWUploadHandler : public UploadHandlerRaw {
 public:
  iPhoneWWWUploadHandler(iPhoneWWW* owner, const void* data, uint64_t length)
      : UploadHandlerRaw(data, length), m_Owner(owner) {}
  void OnBytesSent(uint64_t bytesSent) override;

 private:
  iPhoneWWW* m_Owner;
};

// The body buffer that keeps the owner's ETA and feeds its stream loader.
class iPhoneWWWDownloadBuffer : public DownloadHandlerBuffer {
 public:
  explicit iPhoneWWWDownloadBuffer(iPhoneWWW* owner) : m_Owner(owner) {}
  size_t ReceiveData(const void* data, size_t length) override;
  void OnReceiveContentLength(uint64_t length) override;
  void OnCompleteContent() override;
  uint64_t GetContentLength() const override { return m_ContentLength.load(); }

 private:
  iPhoneWWW* m_Owner;
  std::atomic<uint64_t> m_ContentLength{0};
};

class iPhoneWWW final : public WWW {
 public:
  iPhoneWWW(const char* url, const void* postData, int32_t postLength, const StringMap& headers, bool cached,
            uint64_t hashFirst, uint64_t hashSecond, uint32_t crc)
      : WWW(cached, hashFirst, hashSecond, crc), m_StartTime(GetTimeSinceStartup()) {
    // Without data, or with a length of zero or less, the request stays a GET and m_Upload stays
    // null; the other uses of m_Upload test for that.
    int32_t method = HttpTransport::kGet;
    if (postData && postLength > 0) {
      m_Upload = NewWebRequestObject<iPhoneWWWUploadHandler>(this, postData, uint64_t(postLength));
      method = HttpTransport::kPost;
    }
    m_URL = url ? url : "";
    // Keys equal but for letter case: the first in byte-wise order stands.
    CaseInsensitiveStringMap requestHeaders;
    for (const auto& [key, value] : headers) requestHeaders.emplace(key, value);
    m_Download = NewWebRequestObject<iPhoneWWWDownloadBuffer>(this);
    m_Sink.status = &m_Status;
    m_Sink.headers = &m_ResponseHeaders;
    // Started last: the handlers may be called from here on, and they use the sink, the URL and
    // the progress fields set up above.
    m_Transport.Start(m_URL.c_str(), HttpTransport::kNotifyCompletion, method, std::string(), false, true,
                      &requestHeaders, m_Upload, m_Download, &m_Sink, false);
  }

  // The connection is cut off this request before its handlers go, so that no callback still
  // running can reach them.
  ~iPhoneWWW() override {
    m_Transport.Cancel();
    m_Transport.Destroy();
    if (m_Upload) m_Upload->Release();
    m_Download->Release();
  }

  const uint8_t* GetData() override { return m_Download->GetData(); }
  const uint8_t* GetPartialData() override { return GetData(); }
  uint64_t GetSize() override { return m_Download->GetSize(); }
  uint64_t GetPartialSize() override { return GetSize(); }
  double GetETA() override { return m_Download->IsComplete() ? 0.0 : m_ETA.load(); }
  // Readers of the partial data on other threads (an audio clip streaming the body) hold the
  // buffer still while the transport appends to it.
  void LockPartialData() override { m_PartialDataMutex.lock(); }
  void UnlockPartialData() override { m_PartialDataMutex.unlock(); }
  void Cancel() override { m_Transport.Abort(); }
  // Progress of the body alone; the work of a stream loader is not included.
  float GetProgress() override { return m_Download->GetProgress(); }
  // The first body bytes received put the upload at 1, whatever fraction was last reported.
  float GetUploadProgress() override { return m_DownloadStarted.load() ? 1.0f : float(m_UploadProgress.load()); }
  const char* GetError() override {
    // The copy keeps the returned pointer valid until the next GetError call. No error is answered
    // as null, not as an empty text.
    m_ErrorCopy = m_Transport.GetError();
    return m_ErrorCopy.empty() ? nullptr : m_ErrorCopy.c_str();
  }
  const char* GetUrl() override { return m_URL.c_str(); }
  std::string GetResponseHeaders() override {
    // The sink lets the transport fill m_ResponseHeaders, so they are turned into text under the
    // transport's own response mutex.
    std::lock_guard<std::mutex> lock(m_Transport.GetResponseMutex());
    return ResponseHeadersToText(m_ResponseHeaders);
  }
  bool IsDownloadComplete() override { return m_Download->IsComplete(); }
  void BlockUntilDone() override {
    m_Transport.WaitForCompletion();
    // An aborted transfer never finishes its data: its loader is not waited for.
    if (WWWCached* loader = GetCachedRequest(); loader && !m_Transport.IsAborted()) loader->WaitUntilDone();
  }
  int GetType() override { return 1; }
  // An abort counts as done at once. Otherwise the transport must have let go of its request and
  // the body must be complete; either one alone is not enough.
  bool IsTransferDone() override {
    return m_Transport.IsAborted() || (m_Transport.HasNoRequest() && m_Download->IsComplete());
  }
  uint64_t GetExpectedLength() const { return m_Download->GetContentLength(); }

  // Takes totals, not the size of the last chunk. With 1000 of 3000 bytes after 2 seconds the
  // speed is 500 bytes per second and the ETA 2000 / 500 = 4 seconds. Elapsed time counts as at
  // least 0.1 seconds, which avoids a division by zero at the start. An unknown length (0) gives
  // an ETA of 0.
  void OnReceived(uint64_t size, uint64_t expected) {
    m_DownloadStarted.store(true);
    const double elapsed = std::max(GetTimeSinceStartup() - m_StartTime, 0.1);
    const double speed = double(size) / elapsed;
    const double remaining = expected > size ? double(expected - size) : 0.0;
    m_ETA.store(speed > 0.0 ? remaining / speed : 0.0);
  }
  void SetUploadProgress(double progress) { m_UploadProgress.store(progress); }
  std::recursive_mutex& GetPartialDataMutex() { return m_PartialDataMutex; }
  uint64_t GetUploadSize() const { return m_Upload ? m_Upload->GetSize() : 0; }

 private:
  iPhoneWWWUploadHandler* m_Upload = nullptr;
  iPhoneWWWDownloadBuffer* m_Download = nullptr;
  HttpTransport::ResponseSink m_Sink;
  std::string m_URL;
  StatusHelper m_Status;
  CaseInsensitiveStringMap m_ResponseHeaders;
  HttpTransport m_Transport;
  double m_StartTime;
  std::atomic<double> m_ETA{0.0};
  std::atomic<double> m_UploadProgress{0.0};
  std::atomic<bool> m_DownloadStarted{false};
  std::string m_ErrorCopy;  // what GetError last answered, owner thread
  // Recursive, so a thread that already holds the partial data can lock it again.
  std::recursive_mutex m_PartialDataMutex;
};

void iPhoneWWWUploadHandler::OnBytesSent(uint64_t bytesSent) {
  const uint64_t size = GetSize();
  // 256 of 1024 bytes sent gives 0.25. An empty upload is skipped, as it would divide by zero.
  if (size) m_Owner->SetUploadProgress(double(float(bytesSent) / float(size)));
}

size_t iPhoneWWWDownloadBuffer::ReceiveData(const void* data, size_t length) {
  size_t taken = 0;
  {
    // Held for the append alone and released before FeedStream, so readers of the partial data do
    // not wait while the loader takes its bytes.
    std::lock_guard<std::recursive_mutex> lock(m_Owner->GetPartialDataMutex());
    taken = DownloadHandlerBuffer::ReceiveData(data, length);
  }
  m_Owner->OnReceived(GetSize(), GetContentLength());
  m_Owner->FeedStream(false);
  return taken;
}

// A length the response did not announce is the archive size a stream loader read.
void iPhoneWWWDownloadBuffer::OnReceiveContentLength(uint64_t length) {
  // Without a loader the answer is 0 again, and the length stays unknown.
  if (length == 0) length = m_Owner->GetStreamExpectedSize();
  m_ContentLength.store(length);
  std::lock_guard<std::recursive_mutex> lock(m_Owner->GetPartialDataMutex());
  DownloadHandlerBuffer::OnReceiveContentLength(length);
}

void iPhoneWWWDownloadBuffer::OnCompleteContent() {
  // The loader gets its last bytes before the base completes the content. A body first probed here
  // thus has its loader in place by then; in the other order IsDone could answer true from the
  // transfer and then false from the new loader.
  m_Owner->FeedStream(true);
  DownloadHandlerBuffer::OnCompleteContent();
}

// Whether the bytes start with an archive signature and its terminating zero.
bool StartsWithArchiveSignature(const uint8_t* data, uint64_t size) {
  if (!data || size == 0) return false;
  FileAccessor memory;
  // The entry is opened for reading only, so casting const away does not lead to a write into the
  // body.
  memory.Open(CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, const_cast<uint8_t*>(data), size, false),
              kFileOpenRead);
  const bool archive = IsArchiveSignature(memory);
  memory.Close();
  return archive;
}

// A scheduled completion callback: the request it holds a reference on and the caller's call.
struct CompletionRecord {
  WWW* request;
  void (*callback)(Object*, void*);
  void* userData;
  void (*cleanup)(void*);
};

// Matches by record address, so cancelling one wait leaves other waits of the same behaviour
// scheduled.
bool IsRecord(void* userData, void* record) { return userData == record; }

void PollCompletion(Object* behaviour, void* userData) {
  auto* record = static_cast<CompletionRecord*>(userData);
  // A null request counts as done: its callback runs on the first pass.
  if (record->request && !record->request->IsDone()) return;
  record->callback(behaviour, record->userData);
  // Cancelling comes last, because the callback still needs the record and CleanUpCompletion,
  // registered with the call, deletes it. Do not touch the record after this line.
  GetDelayedCallManager().CancelCalls(behaviour, &PollCompletion, &IsRecord, record);
}

void CleanUpCompletion(void* userData) {
  auto* record = static_cast<CompletionRecord*>(userData);
  // Gives back the reference taken in ScheduleCompletionCallback, which kept the request alive
  // while it was polled.
  if (record->request) record->request->Release();
  if (record->cleanup) record->cleanup(record->userData);
  delete record;
}

// Coroutines that yield a request are resumed through the completion callback while the
// runtime is up.
void InstallCompletionScheduler(void*) { SetWebRequestCompletionScheduler(&WWW::ScheduleCompletionCallback); }
void RemoveCompletionScheduler(void*) { SetWebRequestCompletionScheduler(nullptr); }
StartupCallbackRegistration g_RegisterCompletionScheduler(&InstallCompletionScheduler, &RemoveCompletionScheduler, 0);

}  // namespace

void WWW::ScheduleCompletionCallback(WWW* request, void (*callback)(Object*, void*), Object* behaviour, void* userData,
                                     void (*cleanup)(void*)) {
  auto* record = new CompletionRecord{request, callback, userData, cleanup};
  if (request) request->AddRef();
  // From the next frame on, in the passes after the Update behaviours; repeating every pass.
  GetDelayedCallManager().ScheduleCall(&PollCompletion, behaviour, record, &CleanUpCompletion,
                                       kDelayedCallFrame | kDelayedCallNextFrame, 0.0f, -1.0f);
}

WWW* WWW::Create(const char* url, const void* postData, int32_t postLength, const HeaderMap& headers, bool, bool cached,
                 uint64_t hashFirst, uint64_t hashSecond, uint32_t crc) {
  StringMap copy(headers);
  if (url && std::char_traits<char>::length(url) >= 4 && std::char_traits<char>::compare(url, "http", 4) == 0)
    copy["X-Velto-Version"] = GetEngineVersionText();
  return new iPhoneWWW(url, postData, postLength, copy, cached, hashFirst, hashSecond, crc);
}

void WWW::SetEngineVersionText(const std::string& version) {
  std::lock_guard<std::mutex> lock(g_VersionMutex);
  g_EngineVersion = version;
}

std::string WWW::GetEngineVersionText() {
  // The text is returned by value, so the caller's copy does not change when another thread sets a
  // new version.
  std::lock_guard<std::mutex> lock(g_VersionMutex);
  return g_EngineVersion;
}

WWW::WWW(bool cached, uint64_t hashFirst, uint64_t hashSecond, uint32_t crc)
    : m_Cached(cached), m_Hash{hashFirst, hashSecond}, m_CRC(crc) {}

WWW::~WWW() {
  // Releases the reference FeedStream took. A derived class must have stopped its transfer by now,
  // since FeedStream uses the loader and the derived class's virtual methods.
  if (WWWCached* loader = m_StreamLoader.exchange(nullptr)) loader->Release();
}

bool WWW::IsDone() {
  if (WWWCached* loader = m_StreamLoader.load()) return loader->IsDone();
  return IsTransferDone();
}

const char* WWW::GetError() {
  // The first loader failure is kept and answered again, so the text is built once and its pointer
  // stays the same between calls.
  if (!m_Error.empty()) return m_Error.c_str();
  if (WWWCached* loader = m_StreamLoader.load(); loader && loader->HasFailed()) {
    m_Error = loader->GetError() + " URL: " + RedactURLUserInfo(GetUrl());
    return m_Error.c_str();
  }
  return nullptr;
}

bool WWW::IsCached() {
  if (WWWCached* loader = m_StreamLoader.load()) return loader->HasCachePath();
  return m_Cached;
}

void WWW::SetPriority(int32_t priority) {
  // Stored even without a loader: FeedStream applies the stored value when it creates one.
  m_Priority.store(priority);
  if (WWWCached* loader = m_StreamLoader.load()) loader->SetPriority(priority);
}

uint64_t WWW::GetStreamExpectedSize() const {
  WWWCached* loader = m_StreamLoader.load();
  return loader ? loader->GetExpectedSize() : 0;
}

void WWW::FeedStream(bool finished) {
  // The archive test runs once, on the bytes present at the first call; its result holds for the
  // rest of the transfer.
  if (!m_StreamProbed) {
    LockPartialData();
    const bool archive = StartsWithArchiveSignature(GetPartialData(), GetPartialSize());
    UnlockPartialData();
    if (archive) {
      // The loader's operation names the bundle by URL in its messages: never with user-info.
      const std::string name = RedactURLUserInfo(GetUrl());
      WWWCached* loader = WWWCached::Create(name.c_str(), Hash128(m_Hash[0], m_Hash[1]), m_CRC, m_Cached);
      loader->SetPriority(m_Priority.load());
      // This reference belongs to the request and is taken before the pointer is published to
      // other threads.
      loader->AddRef();
      m_StreamLoader.store(loader);
    }
    m_StreamProbed = true;
  }
  WWWCached* loader = m_StreamLoader.load();
  if (!loader) return;
  const uint64_t size = GetPartialSize();
  // Passes on just the bytes that are new since the last call. After chunks of 1000 and 500 bytes
  // the calls pass 1000 bytes from offset 0, then 500 from offset 1000. The finishing call may
  // pass none and still has to be made, as it carries the finished flag.
  loader->Feed(GetPartialData() + m_BytesFed, size_t(size - m_BytesFed), finished);
  m_BytesFed = size;
}
