/*
 * Runs one HTTP transfer per request on a detached thread while other threads watch it. Create
 * fills a State and shares its ownership between the returned handle and the thread, so the state
 * lives until both have let go. On the transfer's thread libcurl hands headers and body to
 * callbacks that store them under the state's mutex, and the getters copy out under that same
 * mutex, so partial results can be read. Cancel only raises an atomic flag that the progress
 * callback polls. The error text and the done flag are set in one locked step at the end, after
 * which the results no longer change.
 */
#include "Platform/WebRequest/WWW.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <thread>

struct WWW::State {
  // These four request fields are filled before the thread starts and only read after that, so
  // they need no lock.
  std::string url;
  std::vector<char> body;
  bool hasBody = false;
  HeaderMap requestHeaders;

  // Guards the result fields below; the cancel flag is atomic instead, so polling it takes no
  // lock.
  mutable std::mutex mutex;
  bool done = false;
  std::string error;
  std::vector<uint8_t> data;
  HeaderMap responseHeaders;
  int32_t status = 0;
  std::string reason;
  std::atomic<bool> cancel{false};
};

namespace {

std::mutex s_VersionMutex;
std::string s_EngineVersion = "1.0.0v1";

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<WWW::State*>(user);
  std::lock_guard<std::mutex> lock(state->mutex);
  state->data.insert(state->data.end(), reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + size * count);
  // libcurl aborts the transfer when a callback reports fewer bytes than it was given, so the full
  // count is returned, also for header lines that are skipped.
  return size * count;
}

/// One header line; a status line starts the headers of a new response (after a redirect).
size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
  auto* state = static_cast<WWW::State*>(user);
  std::string line(bytes, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> lock(state->mutex);
  if (line.rfind("HTTP/", 0) == 0) {
    // Dropping the earlier headers leaves only those of the last response in a redirect chain.
    state->responseHeaders.clear();
    const size_t code = line.find(' ');
    state->status = code == std::string::npos ? 0 : std::atoi(line.c_str() + code + 1);
    // For "HTTP/1.1 404 Not Found" the first space is at 8 and the second at 12, giving status 404
    // and reason "Not Found". A line without a second space leaves the reason empty.
    const size_t reason = code == std::string::npos ? std::string::npos : line.find(' ', code + 1);
    state->reason = reason == std::string::npos ? std::string() : line.substr(reason + 1);
    return size * count;
  }
  const size_t colon = line.find(':');
  // Also skips the blank line that ends a header block.
  if (colon == std::string::npos || colon == 0) return size * count;
  size_t value = colon + 1;
  while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
  // A header repeated with the same spelling keeps its last value.
  state->responseHeaders[line.substr(0, colon)] = line.substr(value);
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero answer makes libcurl end the transfer with an error.
  return static_cast<WWW::State*>(user)->cancel.load() ? 1 : 0;
}

// Takes the shared pointer by value: libcurl gets raw pointers into the state, which must stay
// alive until the transfer returns.
void RunTransfer(std::shared_ptr<WWW::State> state) {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  CURLcode result = CURLE_FAILED_INIT;
  if (curl) {
    for (const auto& [name, value] : state->requestHeaders) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, state->url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for time-outs, which would not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, state.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, state.get());
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state.get());
    // The progress callback is called only when this option is 0; without it Cancel would have no
    // effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (state->hasBody) {
      // The explicit size lets the body hold zero bytes. libcurl does not copy the body, so it
      // stays in the state.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(state->body.size()));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, state->body.data());
    }
    result = curl_easy_perform(curl);
  }
  std::lock_guard<std::mutex> lock(state->mutex);
  if (result != CURLE_OK) {
    // A cancelled transfer gets its own text instead of libcurl's. A transfer that finished well
    // before the flag was noticed is not reported as cancelled.
    state->error = state->cancel.load() ? "The request was cancelled." : curl_easy_strerror(result);
  } else if (state->status >= 400) {
    state->error = std::to_string(state->status) + (state->reason.empty() ? "" : " " + state->reason);
  }
  state->done = true;
  curl_slist_free_all(headers);
  if (curl) curl_easy_cleanup(curl);
}

}  // namespace

void WWW::SetEngineVersionText(const std::string& version) {
  std::lock_guard<std::mutex> lock(s_VersionMutex);
  s_EngineVersion = version;
}

WWW* WWW::Create(const char* url, const char* body, int64_t length, const HeaderMap& headers) {
  static std::once_flag s_Global;
  // libcurl's global set-up has to come before the first transfer, and once is enough for all
  // requests.
  std::call_once(s_Global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto state = std::make_shared<State>();
  state->url = url ? url : "";
  state->requestHeaders = headers;
  // The comparison is case-sensitive and also matches "https"; a URL shorter than four characters
  // does not match.
  if (state->url.compare(0, 4, "http") == 0) {
    std::lock_guard<std::mutex> lock(s_VersionMutex);
    state->requestHeaders["X-Velto-Version"] = s_EngineVersion;
  }
  if (body && length > 0) {
    state->body.assign(body, body + length);
    state->hasBody = true;
  }
  std::thread(&RunTransfer, state).detach();
  return new WWW(state);
}

WWW::~WWW() = default;

void WWW::Release() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes the other threads' earlier use of the object visible before it is
  // deleted.
  if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool WWW::IsDone() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return m_State->done;
}
std::string WWW::GetError() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return m_State->error;
}
std::vector<uint8_t> WWW::GetData() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return m_State->data;
}
int64_t WWW::GetBytesDownloaded() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  return int64_t(m_State->data.size());
}
std::string WWW::GetResponseHeaders() const {
  std::lock_guard<std::mutex> lock(m_State->mutex);
  HeaderMap all = m_State->responseHeaders;
  // Status 0 means no status line has arrived yet, so no Status line is made. The entry goes into
  // a copy of the map, sorts among the other names and replaces a server header spelled "Status".
  if (m_State->status != 0)
    all["Status"] = "HTTP/1.1 " + std::to_string(m_State->status) + (m_State->reason.empty() ? "" : " " + m_State->reason);
  std::string text;
  for (const auto& [name, value] : all) text += name + ": " + value + "\r\n";
  return text;
}
void WWW::Cancel() { m_State->cancel.store(true); }
