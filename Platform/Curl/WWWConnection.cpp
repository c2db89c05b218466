// Sections: the connection delegate; limits and the transport thread; responses and curl's
// callbacks; the C entry points; settings and texts.

#include "Platform/Curl/WWWConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "Platform/Foundation/AnswerGate.h"
#include "Platform/Foundation/FoundationDiagnostics.h"

// --- the connection delegate ---------------------------------------------------------------------

namespace {
// Connections started and not completed, for the await-answers aid's probe, and when each was
// started (the aid's clock), under their lock.
std::atomic<int64_t> g_Running{0};
std::mutex g_StartsLock;
std::multiset<double> g_Starts;
AnswerWait AnyConnectionRunning() {
  AnswerWait wait;
  wait.holds = g_Running.load() > 0;
  std::lock_guard<std::mutex> guard(g_StartsLock);
  if (!g_Starts.empty()) wait.since = *g_Starts.begin();
  return wait;
}
}  // namespace

// One request's connection. The caller holds one reference, the transport thread another
// while the easy handle sits in the multi handle.
class VeltoWWWConnectionDelegate {
 public:
  void AddRef() { m_References.fetch_add(1); }
  void Release() {
    if (m_References.fetch_sub(1) == 1) delete this;
  }

  ~VeltoWWWConnectionDelegate() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }

  // Clears the request and wakes a waiter; the first call only.
  void Complete() {
    bool ended = false;
    {
      std::lock_guard<std::mutex> lock(conditionMutex);
      ended = hasRequest && running;
      hasRequest = false;
      condition.notify_all();
    }
    if (!ended) return;
    {
      std::lock_guard<std::mutex> guard(g_StartsLock);
      if (auto at = g_Starts.find(startedAt); at != g_Starts.end()) g_Starts.erase(at);
    }
    g_Running.fetch_sub(1);
    WakeAnswerGate();
  }
  bool HasRequest() {
    std::lock_guard<std::mutex> lock(conditionMutex);
    return hasRequest;
  }
  // Counts the started request among the running ones until it completes.
  void CountRunning() {
    std::lock_guard<std::mutex> lock(conditionMutex);
    if (!hasRequest || running) return;
    running = true;
    startedAt = AnswerGateNow();
    {
      std::lock_guard<std::mutex> guard(g_StartsLock);
      g_Starts.insert(startedAt);
    }
    g_Running.fetch_add(1);
  }

  // Calls into the transport unless the delegate was cut off it. The lock is recursive: a
  // report may release the request, which destroys the delegate's hold on the transport.
  template <class Report>
  void Reach(Report report) {
    std::lock_guard<std::recursive_mutex> lock(udataMutex);
    if (udata) report(udata);
  }

  // Caller's side.
  std::recursive_mutex udataMutex;
  void* udata = nullptr;
  std::mutex conditionMutex;
  std::condition_variable condition;
  bool hasRequest = false;
  bool running = false;  // counted in g_Running
  double startedAt = 0;  // among g_Starts while running
  std::atomic<bool> shouldAbort{false};
  bool manuallyHandleRedirect = false;
  bool started = false;

  // The request, built on the caller's thread before the start hands it over.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::vector<uint8_t> body;
  std::string url;
  std::string user;
  std::string password;
  std::string verb;
  bool secure = false;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The transport thread's: the response being read.
  int64_t status = 0;
  WWWHeaderDictionary responseHeaders;
  bool responseReported = false;
  bool finished = false;
  uint64_t estimatedLength = 0;
  uint64_t received = 0;
  uint64_t uploaded = 0;
  uint64_t headerBytes = 0;   // of the response being read
  std::string contentLength;  // the first Content-Length value of the response being read
  // The last time a byte went either way (or the connection joined the transport).
  std::chrono::steady_clock::time_point lastActivity;
  int64_t failCode = 0;  // set when the delegate itself ended the connection with an error
  std::string failText;

 private:
  std::atomic<int32_t> m_References{1};
};

// --- limits and the transport thread -------------------------------------------------------------

namespace {

std::mutex g_SettingsMutex;
std::string g_CAFile;
std::atomic<uint64_t> g_BodyLimit{kWWWConnectionDefaultBodyLimit};
std::atomic<double> g_StallLimit{60.0};
// The transport's own bound on one response's header lines together; curl refuses a single
// line past its own 100 KiB with an out-of-memory code, which is reported under this reason.
constexpr uint64_t kResponseHeaderLimit = 256 * 1024;
constexpr uint64_t kCurlHeaderLineLimit = 100 * 1024;

std::string HeaderLimitText() {
  return "The response headers are larger than the limit of " + std::to_string(kResponseHeaderLimit) +
         " bytes (one line at most " + std::to_string(kCurlHeaderLineLimit) + ").";
}
std::string BodyLimitText(uint64_t limit) {
  return "The response body is larger than the limit of " + std::to_string(limit) + " bytes.";
}

void NoteActivity(VeltoWWWConnectionDelegate* delegate) { delegate->lastActivity = std::chrono::steady_clock::now(); }

void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The transport thread and its multi handle; commands reach it through a queue and a wakeup.
class TransportThread {
 public:
  // Started by the first connection after start-up or after a shutdown.
  static TransportThread& Get() {
    std::lock_guard<std::mutex> lock(s_InstanceMutex);
    if (!s_Instance) s_Instance.reset(new TransportThread);
    return *s_Instance;
  }
  static void Shutdown() {
    std::unique_ptr<TransportThread> instance;
    {
      std::lock_guard<std::mutex> lock(s_InstanceMutex);
      instance.swap(s_Instance);
    }
  }

  void Add(VeltoWWWConnectionDelegate* delegate) { Post({true, delegate}); }
  void Remove(VeltoWWWConnectionDelegate* delegate) { Post({false, delegate}); }
  bool IsCurrent() const { return std::this_thread::get_id() == m_Thread.get_id(); }

  ~TransportThread() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    curl_multi_wakeup(m_Multi);
    if (m_Thread.joinable()) m_Thread.join();
    curl_multi_cleanup(m_Multi);
  }

 private:
  struct Command {
    bool add;
    VeltoWWWConnectionDelegate* delegate;
  };

  TransportThread() {
    InitialiseCurl();
    m_Multi = curl_multi_init();
    m_Thread = std::thread([this] { Run(); });
  }

  void Post(Command command) {
    command.delegate->AddRef();
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Commands.push_back(command);
    }
    curl_multi_wakeup(m_Multi);
  }

  void Run() {
    for (;;) {
      std::deque<Command> commands;
      bool stop = false;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        commands.swap(m_Commands);
        stop = m_Stop;
      }
      for (const Command& command : commands) {
        if (command.add && !command.delegate->shouldAbort.load()) {
          // The running set keeps the command's reference.
          curl_easy_setopt(command.delegate->easy, CURLOPT_PRIVATE, command.delegate);
          NoteActivity(command.delegate);
          if (curl_multi_add_handle(m_Multi, command.delegate->easy) == CURLM_OK) {
            m_Running.insert(command.delegate);
            continue;
          }
          Fail(command.delegate, -int64_t(CURLE_FAILED_INIT), "The connection could not be started.");
          command.delegate->Complete();
        } else if (!command.add) {
          Leave(command.delegate);
        }
        command.delegate->Release();
      }
      if (stop) break;
      int active = 0;
      curl_multi_perform(m_Multi, &active);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(m_Multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        VeltoWWWConnectionDelegate* delegate = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&delegate));
        Finish(delegate, message->data.result);
        Leave(delegate);
      }
      EndStalledConnections();
      // Woken often enough to end a stalled connection soon after its limit.
      const double limit = GetWWWConnectionStallLimit();
      const int wait = int(std::clamp(limit * 250.0, 5.0, 1000.0));
      curl_multi_poll(m_Multi, nullptr, 0, wait, nullptr);
    }
    std::deque<Command> left;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      left.swap(m_Commands);
    }
    for (const Command& command : left) {
      command.delegate->Complete();
      command.delegate->Release();
    }
    for (VeltoWWWConnectionDelegate* delegate : m_Running) {
      curl_multi_remove_handle(m_Multi, delegate->easy);
      delegate->Complete();
      delegate->Release();
    }
    m_Running.clear();
  }

  // The easy handle leaves the multi handle here, on the transport thread, before the
  // delegate can go.
  void Leave(VeltoWWWConnectionDelegate* delegate) {
    if (m_Running.erase(delegate) == 0) return;
    curl_multi_remove_handle(m_Multi, delegate->easy);
    delegate->Complete();
    delegate->Release();
  }

  static void Fail(VeltoWWWConnectionDelegate* delegate, int64_t code, const std::string& text);
  static void Finish(VeltoWWWConnectionDelegate* delegate, CURLcode result);

  // Connections through which nothing went for the stall limit end with its error; curl's own
  // time-outs cover connecting only, so a server that accepts and goes quiet is caught here.
  void EndStalledConnections() {
    const double limit = GetWWWConnectionStallLimit();
    const auto now = std::chrono::steady_clock::now();
    std::vector<VeltoWWWConnectionDelegate*> stalled;
    for (VeltoWWWConnectionDelegate* delegate : m_Running)
      if (std::chrono::duration<double>(now - delegate->lastActivity).count() >= limit) stalled.push_back(delegate);
    for (VeltoWWWConnectionDelegate* delegate : stalled) {
      Fail(delegate, kWWWConnectionStalledCode, WWWConnectionStallText(limit));
      Leave(delegate);
    }
  }

  static inline std::mutex s_InstanceMutex;
  static inline std::unique_ptr<TransportThread> s_Instance;

  CURLM* m_Multi = nullptr;
  std::thread m_Thread;
  std::mutex m_Mutex;
  std::deque<Command> m_Commands;
  bool m_Stop = false;
  std::unordered_set<VeltoWWWConnectionDelegate*> m_Running;  // transport thread only
};

// --- responses and curl's callbacks --------------------------------------------------------------

void ReportResponse(VeltoWWWConnectionDelegate* delegate);
bool EqualsIgnoringCase(const std::string& a, const char* b) { return curl_strequal(a.c_str(), b) != 0; }

// The delegate's own failure: reported with the final events, as a failed connection is.
void TransportThread::Fail(VeltoWWWConnectionDelegate* delegate, int64_t code, const std::string& text) {
  if (delegate->finished || delegate->shouldAbort.load()) return;
  delegate->finished = true;
  delegate->Reach([&](void* udata) {
    HttpTransportReportError(udata, code, text.c_str());
    HttpTransportReportFinished(udata);
  });
  delegate->Complete();
}

void TransportThread::Finish(VeltoWWWConnectionDelegate* delegate, CURLcode result) {
  if (delegate->finished || delegate->shouldAbort.load()) return;
  if (delegate->failCode != 0) {
    Fail(delegate, delegate->failCode, delegate->failText);
    return;
  }
  if (result == CURLE_OK && !delegate->responseReported) ReportResponse(delegate);
  if (delegate->finished || delegate->shouldAbort.load()) return;
  if (result == CURLE_OUT_OF_MEMORY && !delegate->responseReported) {
    // Said by curl of a header line past its limit; what a user needs is that reason.
    Fail(delegate, -int64_t(CURLE_FILESIZE_EXCEEDED), HeaderLimitText());
    return;
  }
  if (result != CURLE_OK) {
    Fail(delegate, -int64_t(result), delegate->errorBuffer[0] ? delegate->errorBuffer : curl_easy_strerror(result));
    return;
  }
  delegate->finished = true;
  delegate->Reach([](void* udata) { HttpTransportReportFinished(udata); });
  delegate->Complete();
}

// The final response, once its body starts or the connection ends: status, header text and
// expected length; a status of 400 or more reports its reason text as the error first.
void ReportResponse(VeltoWWWConnectionDelegate* delegate) {
  delegate->responseReported = true;
  delegate->received = 0;
  delegate->estimatedLength = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(delegate->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const int64_t status = delegate->status;
  if (length >= 1 && !(status >= 300 && status <= 399)) delegate->estimatedLength = uint64_t(length);
  // A body announced past the limit is refused before the download reserves room for it.
  const uint64_t limit = GetWWWConnectionBodyLimit();
  if (delegate->estimatedLength > limit) {
    delegate->estimatedLength = 0;
    if (delegate->failCode == 0) {
      delegate->failCode = -int64_t(CURLE_FILESIZE_EXCEEDED);
      delegate->failText = BodyLimitText(limit);
    }
  }
  const std::string text = BuildResponseHeaderText(status, delegate->responseHeaders);
  delegate->Reach([&](void* udata) {
    if (status >= 400) HttpTransportReportError(udata, status, HttpStatusReasonText(status));
    HttpTransportReportResponse(udata, status, delegate->estimatedLength, text.c_str());
  });
}

// The values of a Content-Length header (a list of equal values is one length); false when
// they differ from each other or from an earlier header's.
bool AcceptContentLength(VeltoWWWConnectionDelegate* delegate, const std::string& value) {
  size_t at = 0;
  while (at <= value.size()) {
    size_t end = value.find(',', at);
    if (end == std::string::npos) end = value.size();
    size_t first = at, last = end;
    while (first < last && (value[first] == ' ' || value[first] == '\t')) ++first;
    while (last > first && (value[last - 1] == ' ' || value[last - 1] == '\t')) --last;
    const std::string one = value.substr(first, last - first);
    if (delegate->contentLength.empty())
      delegate->contentLength = one;
    else if (one != delegate->contentLength) {
      delegate->failCode = -int64_t(CURLE_WEIRD_SERVER_REPLY);
      delegate->failText =
          "The response has conflicting Content-Length headers (" + delegate->contentLength + " and " + one + ").";
      return false;
    }
    at = end + 1;
  }
  return true;
}

// A Location resolved against the URL that answered it.
std::string AbsoluteURL(CURL* easy, const std::string& location) {
  char* base = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &base);
  std::string result = location;
  CURLU* url = curl_url();
  if (base && curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* resolved = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK) result = resolved;
    curl_free(resolved);
  }
  curl_url_cleanup(url);
  return result;
}

size_t OnHeaderLine(char* bytes, size_t size, size_t count, void* user) {
  auto* delegate = static_cast<VeltoWWWConnectionDelegate*>(user);
  const size_t length = size * count;
  if (delegate->shouldAbort.load() || delegate->finished) return 0;
  NoteActivity(delegate);
  delegate->headerBytes += length;
  if (delegate->headerBytes > kResponseHeaderLimit) {
    delegate->failCode = -int64_t(CURLE_FILESIZE_EXCEEDED);
    delegate->failText = HeaderLimitText();
    return 0;
  }
  std::string line(bytes, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after a 1xx, a followed redirect or an answered challenge).
    delegate->responseHeaders.clear();
    delegate->contentLength.clear();
    delegate->headerBytes = length;
    const size_t space = line.find(' ');
    delegate->status = space == std::string::npos ? 0 : std::strtoll(line.c_str() + space + 1, nullptr, 10);
    return length;
  }
  if (line.empty()) {
    // The end of a response's headers: a blocking request stops at a redirect.
    std::string* location = nullptr;
    for (auto& [key, value] : delegate->responseHeaders)
      if (curl_strequal(key.c_str(), "Location")) location = &value;
    if (delegate->manuallyHandleRedirect && delegate->status >= 300 && delegate->status <= 399 && location) {
      *location = AbsoluteURL(delegate->easy, *location);
      ReportResponse(delegate);
      delegate->finished = true;
      delegate->Complete();
      return 0;
    }
    return length;
  }
  if ((line[0] == ' ' || line[0] == '\t') && !delegate->responseHeaders.empty()) {
    delegate->responseHeaders.back().second += line;  // a folded continuation
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return length;
  size_t value = colon + 1;
  while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
  delegate->responseHeaders.emplace_back(line.substr(0, colon), line.substr(value));
  // Two lengths that differ leave no way to tell where the body ends (a smuggling vector).
  if (EqualsIgnoringCase(delegate->responseHeaders.back().first, "Content-Length") &&
      !AcceptContentLength(delegate, delegate->responseHeaders.back().second))
    return 0;
  return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto* delegate = static_cast<VeltoWWWConnectionDelegate*>(user);
  const size_t length = size * count;
  if (delegate->shouldAbort.load() || delegate->finished) return 0;
  NoteActivity(delegate);
  if (!delegate->responseReported) ReportResponse(delegate);
  if (delegate->failCode != 0 || delegate->finished) return 0;
  const uint64_t limit = GetWWWConnectionBodyLimit();
  if (delegate->received + length > limit) {
    delegate->failCode = -int64_t(CURLE_FILESIZE_EXCEEDED);
    delegate->failText = BodyLimitText(limit);
    return 0;
  }
  delegate->received += length;
  delegate->Reach(
      [&](void* udata) { HttpTransportReportData(udata, bytes, uint64_t(length), delegate->estimatedLength); });
  return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploadNow) {
  auto* delegate = static_cast<VeltoWWWConnectionDelegate*>(user);
  if (delegate->shouldAbort.load()) return 1;
  if (uploadNow > 0 && uint64_t(uploadNow) != delegate->uploaded) {
    NoteActivity(delegate);
    delegate->uploaded = uint64_t(uploadNow);
    delegate->Reach([&](void* udata) { HttpTransportReportUploadProgress(udata, delegate->uploaded); });
  }
  return 0;
}

// Takes user and password out of the URL, keeping everything else (the query too).
void ExtractUserInfo(VeltoWWWConnectionDelegate* delegate, const char* url) {
  delegate->url = url ? url : "";
  CURLU* parsed = curl_url();
  if (curl_url_set(parsed, CURLUPART_URL, delegate->url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
      delegate->secure = EqualsIgnoringCase(part, "https");
      if (EqualsIgnoringCase(part, "http"))
        FoundationReport(
            "You are using download over http. Currently velto adds NSAllowsArbitraryLoads to Info.plist to "
            "simplify transition, but it will be removed soon. Please consider updating to https.");
      curl_free(part);
    }
    char* user = nullptr;
    char* password = nullptr;
    const bool hasUser = curl_url_get(parsed, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK;
    if (hasUser) {
      delegate->user = user;
      if (curl_url_get(parsed, CURLUPART_PASSWORD, &password, CURLU_URLDECODE) == CURLUE_OK)
        delegate->password = password;
      curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
      curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
      char* rebuilt = nullptr;
      if (curl_url_get(parsed, CURLUPART_URL, &rebuilt, 0) == CURLUE_OK) delegate->url = rebuilt;
      curl_free(rebuilt);
    }
    curl_free(user);
    curl_free(password);
  }
  curl_url_cleanup(parsed);
}

}  // namespace

// --- the C entry points --------------------------------------------------------------------------

VeltoWWWConnectionDelegate* WWWConnectionCreate(void* transport, const char* verb, const WWWHeaderDictionary* headers,
                                                const char* url) {
  InitialiseCurl();
  auto* delegate = new VeltoWWWConnectionDelegate;
  delegate->udata = transport;
  delegate->verb = verb ? verb : "GET";
  ExtractUserInfo(delegate, url);
  delegate->hasRequest = true;
  CURL* easy = curl_easy_init();
  delegate->easy = easy;
  if (!easy) return delegate;
  bool typed = false;
  if (headers)
    for (const auto& [key, value] : *headers) {
      delegate->headerList = curl_slist_append(delegate->headerList, (key + ": " + value).c_str());
      typed = typed || curl_strequal(key.c_str(), "Content-Type");
    }
  // Bodies go out at once, without waiting for a 100-continue, and with no content type but
  // the caller's.
  delegate->headerList = curl_slist_append(delegate->headerList, "Expect:");
  if (!typed) delegate->headerList = curl_slist_append(delegate->headerList, "Content-Type:");
  curl_easy_setopt(easy, CURLOPT_URL, delegate->url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, delegate->headerList);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, delegate->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, delegate);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, delegate);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, delegate);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  {
    std::lock_guard<std::mutex> lock(g_SettingsMutex);
    if (!g_CAFile.empty()) {
      // Added to the system's anchors, not in their place.
      std::ifstream file(g_CAFile, std::ios::binary);
      std::stringstream pem;
      pem << file.rdbuf();
      const std::string text = pem.str();
      curl_blob blob{const_cast<char*>(text.data()), text.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
  }
  // Credentials answer a server's challenge (never sent unasked), over https only.
  if (delegate->secure && !delegate->user.empty() && !delegate->password.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, delegate->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, delegate->password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  }
  if (delegate->verb == "HEAD")
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  else if (delegate->verb != "GET" && delegate->verb != "POST")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, delegate->verb.c_str());
  else if (delegate->verb == "POST")
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  return delegate;
}

void WWWConnectionStart(VeltoWWWConnectionDelegate* delegate, const void* body, uint64_t length, bool blocking) {
  if (!delegate || delegate->started) return;
  delegate->started = true;
  delegate->CountRunning();
  if (AnswerGateEnabled()) AddAnswerProbe(&AnyConnectionRunning);
  CURL* easy = delegate->easy;
  if (easy && body && length != 0) {
    delegate->body.assign(static_cast<const uint8_t*>(body), static_cast<const uint8_t*>(body) + length);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(length));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, delegate->body.data());
  } else if (easy && delegate->verb == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  }
  if (easy) {
    delegate->manuallyHandleRedirect = blocking;
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, blocking ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, delegate->secure ? "https" : "http,https");
  }
  if (!easy) {
    delegate->Reach([](void* udata) {
      HttpTransportReportError(udata, -int64_t(CURLE_FAILED_INIT), "The connection could not be created.");
      HttpTransportReportFinished(udata);
    });
    delegate->Complete();
    return;
  }
  TransportThread::Get().Add(delegate);
  if (blocking) WWWConnectionWait(delegate);
}

void WWWConnectionWait(VeltoWWWConnectionDelegate* delegate) {
  if (!delegate) return;
  std::unique_lock<std::mutex> lock(delegate->conditionMutex);
  delegate->condition.wait(lock, [delegate] { return !delegate->hasRequest; });
}

void WWWConnectionWaitForCompletion(VeltoWWWConnectionDelegate* delegate) { WWWConnectionWait(delegate); }

bool WWWConnectionHasNoRequest(VeltoWWWConnectionDelegate* delegate) { return !delegate || !delegate->HasRequest(); }

void WWWConnectionAbort(VeltoWWWConnectionDelegate* delegate) {
  if (!delegate) return;
  delegate->shouldAbort.store(true);
  if (delegate->started && delegate->easy) TransportThread::Get().Remove(delegate);
  delegate->Complete();
}

void WWWConnectionDestroy(VeltoWWWConnectionDelegate* delegate) {
  if (!delegate) return;
  WWWConnectionAbort(delegate);
  {
    std::lock_guard<std::recursive_mutex> lock(delegate->udataMutex);
    delegate->udata = nullptr;
  }
  delegate->Release();
}

void ShutdownWWWConnections() { TransportThread::Shutdown(); }

// --- settings and texts --------------------------------------------------------------------------

void SetWWWConnectionCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_SettingsMutex);
  g_CAFile = path;
}

uint64_t GetWWWConnectionBodyLimit() { return g_BodyLimit.load(); }
void SetWWWConnectionBodyLimit(uint64_t bytes) { g_BodyLimit.store(bytes); }

double GetWWWConnectionStallLimit() { return g_StallLimit.load(); }
void SetWWWConnectionStallLimit(double seconds) {
  // A limit that is not a positive number keeps the one in force.
  if (std::isfinite(seconds) && seconds > 0) g_StallLimit.store(seconds);
}

std::string WWWConnectionStallText(double seconds) {
  char number[32];
  std::snprintf(number, sizeof number, "%g", seconds);
  return std::string("No data arrived for ") + number + " seconds; the request timed out.";
}

const char* HttpStatusReasonText(int64_t status) {
  struct Reason {
    int64_t code;
    const char* text;
  };
  static constexpr Reason kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
  };
  for (const Reason& reason : kReasons)
    if (reason.code == status) return reason.text;
  if (status >= 100 && status < 200) return "Informational";
  if (status >= 200 && status < 300) return "Success";
  if (status >= 300 && status < 400) return "Redirected";
  if (status >= 400 && status < 500) return "Client Error";
  if (status >= 500 && status < 600) return "Server Error";
  return "Unknown";
}

std::string BuildResponseHeaderText(int64_t status, const WWWHeaderDictionary& headers) {
  std::string text;
  text.reserve(1024);
  text += "Status: HTTP/1.1 ";
  text += std::to_string(status);
  text += ' ';
  text += HttpStatusReasonText(status);
  text += '\n';
  for (const auto& [key, value] : headers) {
    text += key;
    text += ": ";
    text += value;
    text += '\n';
  }
  return text;
}

std::string RedactURLUserInfo(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t authority = scheme + 3;
  const size_t end = url.find_first_of("/?#", authority);
  const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at == std::string::npos || at < authority) return url;
  return url.substr(0, authority) + "***" + url.substr(at);
}
