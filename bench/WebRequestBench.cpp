// Web requests against the loopback peer (tools/LocalServers/http_peer.py): a 50 MB download into the
// request's download buffer, and 200 small requests in flight at once through WWW, each against
// the same transfers through bare libcurl (an easy handle appending to a vector; one multi
// handle driving 200 easy handles) in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Platform/iOS/WWW.h"
#include "tests/TestSupport/HttpPeerProcess.h"

namespace {

constexpr size_t kLargeBytes = 50u * 1024 * 1024;
constexpr int kInFlight = 200;

// The peer for the whole run, stopped at exit.
class Peer {
 public:
  // The peer starts on the first call and is stopped by the static's destructor at exit. The
  // benchmarks call this before any other network work, so libcurl's global setup in the
  // constructor comes ahead of the first handle.
  static Peer& Get() {
    static Peer peer;
    return peer;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
  bool Up() const { return m_Port > 0; }
  ~Peer() { m_Process.Stop(); }

 private:
  Peer() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The process reports its port as text. atoi turns empty or non-numeric text into 0, which
    // Up() reads as not started.
    m_Port = std::atoi(m_Process.Start(VELTO_BENCH_HTTP_PEER, {}).c_str());
  }
  HttpPeerProcess m_Process;
  int m_Port = 0;
};

// libcurl hands over a body in pieces, so this appends. It must return the number of bytes taken,
// as any other number makes libcurl abort the transfer.
size_t AppendToVector(char* bytes, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<uint8_t>*>(user);
  body->insert(body->end(), bytes, bytes + size * count);
  return size * count;
}

// The body is held by pointer and must outlive the transfer, while libcurl keeps its own copy of
// the URL. Numeric options are passed as long because curl_easy_setopt is variadic and reads them
// as that type.
CURL* NewEasy(const std::string& url, std::vector<uint8_t>* body) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToVector);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, body);
  return easy;
}

void BM_WWWDownload50MB(benchmark::State& state) {
  if (!Peer::Get().Up()) return state.SkipWithError("the loopback peer did not start");
  const std::string url = Peer::Get().Url("/bytes?n=" + std::to_string(kLargeBytes));
  for (auto _ : state) {
    WWW* request = WWW::Create(url.c_str(), nullptr, 0, {});
    request->BlockUntilDone();
    // SkipWithError marks the run as failed but does not leave the loop body, so the request is
    // still released below.
    if (request->GetSize() != kLargeBytes || request->GetError()) state.SkipWithError("the download failed");
    request->Release();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_CurlEasyDownload50MB(benchmark::State& state) {
  if (!Peer::Get().Up()) return state.SkipWithError("the loopback peer did not start");
  const std::string url = Peer::Get().Url("/bytes?n=" + std::to_string(kLargeBytes));
  for (auto _ : state) {
    // A new, unreserved vector for each download, so the cost of growing it to 52,428,800 bytes is
    // part of the time.
    std::vector<uint8_t> body;
    CURL* easy = NewEasy(url, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body.size() != kLargeBytes) state.SkipWithError("the download failed");
    curl_easy_cleanup(easy);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_WWW200InFlight(benchmark::State& state) {
  if (!Peer::Get().Up()) return state.SkipWithError("the loopback peer did not start");
  const std::string url = Peer::Get().Url("/bytes?n=1000");
  std::vector<WWW*> requests(kInFlight);
  for (auto _ : state) {
    // All 200 are created before the first wait. Joining the two loops would run the requests one
    // after another and measure something else.
    for (WWW*& request : requests) request = WWW::Create(url.c_str(), nullptr, 0, {});
    for (WWW* request : requests) {
      request->BlockUntilDone();
      if (request->GetSize() != 1000) state.SkipWithError("a request failed");
      request->Release();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInFlight);
}

void BM_CurlMulti200InFlight(benchmark::State& state) {
  if (!Peer::Get().Up()) return state.SkipWithError("the loopback peer did not start");
  const std::string url = Peer::Get().Url("/bytes?n=1000");
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    // Made at full length up front, because each handle keeps the address of its vector. Adding
    // bodies one by one could move them and leave those pointers dangling.
    std::vector<std::vector<uint8_t>> bodies(kInFlight);
    std::vector<CURL*> handles;
    for (auto& body : bodies) {
      handles.push_back(NewEasy(url, &body));
      curl_multi_add_handle(multi, handles.back());
    }
    // Starts at 1 only to enter the loop; curl_multi_perform then sets the real count. The poll
    // sleeps until a socket is ready, for at most 1,000 ms, and is left out once nothing runs, so
    // no idle wait follows the last transfer.
    int running = 1;
    while (running) {
      curl_multi_perform(multi, &running);
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (size_t i = 0; i < handles.size(); ++i) {
      if (bodies[i].size() != 1000) state.SkipWithError("a request failed");
      // An easy handle is taken out of the multi handle before it is cleaned up, and the multi
      // handle goes last, as libcurl requires.
      curl_multi_remove_handle(multi, handles[i]);
      curl_easy_cleanup(handles[i]);
    }
    curl_multi_cleanup(multi);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kInFlight);
}

}  // namespace

// Much of a transfer is waiting for the peer, which is another process, so wall time is measured;
// processor time would leave that out.
BENCHMARK(BM_WWWDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlEasyDownload50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WWW200InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurlMulti200InFlight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
