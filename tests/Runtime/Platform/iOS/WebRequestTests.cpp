// The HTTP transport and the web request over real HTTP and HTTPS to the loopback peer
// (tools/LocalServers/http_peer.py), whose certificate is signed by a CA made for the test run.
//
// Sections: The fixture; Frames, redirects, errors and TLS; Credentials, bodies and limits; Endless
// replies, stalls and time-outs; Methods, progress and cancelling.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Curl/WWWConnection.h"
#include "Platform/Foundation/AnswerGate.h"
#include "Runtime/Platform/iOS/HttpTransport.h"
#include "Runtime/Platform/iOS/WWW.h"
#include "Runtime/Platform/iOS/WebRequestHandlers.h"
#include "tests/TestSupport/HttpPeer.h"

// --- The fixture ---------------------------------------------------------------------------------

namespace {

// One transfer through the transport into a buffer, a status record and a header map.
struct Transfer {
  Transfer() { sink = {&status, &headers}; }
  ~Transfer() {
    transport.Destroy();
    download->Release();
    if (upload) upload->Release();
  }
  int Start(const std::string& url, bool blocking, int32_t method = HttpTransport::kGet,
            const CaseInsensitiveStringMap* requestHeaders = nullptr, const std::string& verb = std::string()) {
    const int result = transport.Start(url.c_str(), HttpTransport::kNotifyCompletion, method, verb, false, true,
                                       requestHeaders, upload, download, &sink, blocking);
    transport.WaitForCompletion();
    return result;
  }
  std::string Body() const {
    return std::string(reinterpret_cast<const char*>(download->GetData()), download->GetSize());
  }
  std::string Header(const std::string& key) const {
    auto found = headers.find(key);
    return found == headers.end() ? std::string("<none>") : found->second;
  }

  StatusHelper status;
  CaseInsensitiveStringMap headers;
  HttpTransport::ResponseSink sink;
  DownloadHandlerBuffer* download = NewWebRequestObject<DownloadHandlerBuffer>();
  UploadHandlerRaw* upload = nullptr;
  HttpTransport transport;
};

class WebRequest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(s_Peer.Start(true)) << "the loopback peer did not start"; }
  static void TearDownTestSuite() { s_Peer.Stop(); }
  void SetUp() override { SetWWWConnectionCAFile(s_Peer.CAFile()); }
  void TearDown() override { SetWWWConnectionCAFile(std::string()); }

  // A request's headers as the peer saw them (its /headers body).
  static std::string SeenHeaders(const std::string& url, const WWW::HeaderMap& headers) {
    WWW* request = WWW::Create(url.c_str(), nullptr, 0, headers);
    request->BlockUntilDone();
    const std::string seen(reinterpret_cast<const char*>(request->GetData()), request->GetSize());
    request->Release();
    return seen;
  }
  static std::string Body(WWW* request) {
    return std::string(reinterpret_cast<const char*>(request->GetData()), request->GetSize());
  }
  static std::string Error(WWW* request) {
    const char* error = request->GetError();
    return error ? error : "<none>";
  }

  static inline HttpPeer s_Peer;
};

// With the await-answers aid (on for the case, off again at its end) a frame begins only once
// the requests started before it are done, however slowly the server answers.
class WebRequestAwaitingAnswers : public WebRequest {
 protected:
  void TearDown() override {
    WebRequest::TearDown();
    ResetAnswerGate();
  }
};

// --- Frames, redirects, errors and TLS -----------------------------------------------------------

TEST_F(WebRequestAwaitingAnswers, AFrameBeginsOnceTheRunningRequestsAreDone) {
  EnableAnswerGate();
  WWW* slow = WWW::Create(s_Peer.Url("/drip?n=5&ms=20").c_str(), nullptr, 0, WWW::HeaderMap());
  WWW* quick = WWW::Create(s_Peer.Url("/b").c_str(), nullptr, 0, WWW::HeaderMap());
  const int64_t frame = AnswerGateFrame();
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), frame + 1);
  EXPECT_TRUE(slow->IsDone());
  EXPECT_TRUE(quick->IsDone());
  EXPECT_EQ(Body(slow), "ddddd");
  EXPECT_EQ(Body(quick), "this is b");
  slow->Release();
  quick->Release();
  // A request that failed is done too; with nothing running the next frame begins at once.
  WWW* refused = WWW::Create("https://127.0.0.1:1/none", nullptr, 0, WWW::HeaderMap());
  AwaitAnswers();
  EXPECT_TRUE(refused->IsDone());
  EXPECT_NE(Error(refused), "<none>");
  refused->Release();
  AwaitAnswers();
  EXPECT_EQ(AnswerGateFrame(), frame + 3);
  EXPECT_TRUE(AnswerGateEnabled());
}

TEST_F(WebRequest, ARedirectEndsABlockingTransferAndIsFollowedOtherwise) {
  Transfer blocking;
  EXPECT_EQ(blocking.Start(s_Peer.Url("/a"), true), 0);
  EXPECT_EQ(blocking.status.GetStatus(), 302);
  EXPECT_EQ(blocking.Header("Location"), s_Peer.Url("/b")) << "absolute";
  EXPECT_EQ(blocking.Header("Status"), "HTTP/1.1 302 Found");
  EXPECT_EQ(blocking.download->GetSize(), 0u) << "no body";
  EXPECT_TRUE(blocking.transport.HasNoRequest());

  Transfer following;
  EXPECT_EQ(following.Start(s_Peer.Url("/a"), false), 0);
  EXPECT_EQ(following.status.GetStatus(), 200);
  EXPECT_EQ(following.Body(), "this is b");
  EXPECT_TRUE(following.download->IsComplete());

  // A redirect response that is not followed keeps its status; its body is dropped.
  Transfer unfollowed;
  unfollowed.Start(s_Peer.Url("/status?code=300&body=choices"), false);
  EXPECT_EQ(unfollowed.status.GetStatus(), 300);
  EXPECT_EQ(unfollowed.download->GetSize(), 0u);

  Transfer chain;
  chain.Start(s_Peer.Url("/to?url=/to%3Furl%3D/a"), false);
  EXPECT_EQ(chain.status.GetStatus(), 200) << "three redirects, within ten";
  EXPECT_EQ(chain.Body(), "this is b");
}

TEST_F(WebRequest, AnErrorStatusGivesItsReasonAsTheErrorAndKeepsTheBody) {
  Transfer missing;
  missing.Start(s_Peer.Url("/nothing"), false);
  EXPECT_EQ(missing.status.GetStatus(), 404);
  EXPECT_EQ(missing.transport.GetError(), "Not Found");
  EXPECT_EQ(missing.Body(), "not here");
  EXPECT_EQ(missing.Header("Status"), "HTTP/1.1 404 Not Found") << "the fixed table, not the peer's text";
  Transfer teapot;
  teapot.Start(s_Peer.Url("/status?code=418&reason=Teapot&body=t"), false);
  EXPECT_EQ(teapot.transport.GetError(), "Client Error");
  EXPECT_EQ(teapot.Body(), "t");
}

TEST_F(WebRequest, TlsIsVerifiedAgainstTheAddedAnchorAndNeverDowngradesOnARedirect) {
  Transfer trusted;
  trusted.Start(s_Peer.SecureUrl("/ok"), false);
  EXPECT_EQ(trusted.status.GetStatus(), 200);
  EXPECT_EQ(trusted.transport.GetError(), "");
  EXPECT_EQ(trusted.Body(), "héllo wörld");

  Transfer downgrade;
  downgrade.Start(s_Peer.SecureUrl("/to?url=" + s_Peer.Url("/b")), false);
  EXPECT_NE(downgrade.transport.GetError(), "") << "https to http is refused";
  EXPECT_EQ(downgrade.download->GetSize(), 0u);
  EXPECT_TRUE(downgrade.download->IsComplete()) << "a failure completes the content";

  Transfer upgrade;
  upgrade.Start(s_Peer.Url("/to?url=" + s_Peer.SecureUrl("/b")), false);
  EXPECT_EQ(upgrade.Body(), "this is b") << "http to https is followed";

  SetWWWConnectionCAFile(std::string());
  Transfer untrusted;
  untrusted.Start(s_Peer.SecureUrl("/ok"), false);
  EXPECT_NE(untrusted.transport.GetError(), "");
  EXPECT_FALSE(untrusted.status.GetStatus() >= 200 && untrusted.status.GetStatus() < 300);
  EXPECT_EQ(untrusted.download->GetSize(), 0u) << "no body bytes";
  EXPECT_EQ(untrusted.download->GetTotalReceived(), 0u);
}

TEST_F(WebRequest, TheEngineVersionHeaderGoesToHttpUrlsAndRequestHeadersAreOnePerFoldedKey) {
  const std::string version = "[\"X-Velto-Version\", \"" + WWW::GetEngineVersionText() + "\"]";
  EXPECT_NE(SeenHeaders(s_Peer.SecureUrl("/headers"), {}).find(version), std::string::npos);
  EXPECT_NE(SeenHeaders(s_Peer.Url("/headers"), {{"X-Velto-Version", "mine"}}).find(version), std::string::npos)
      << "the caller's value is replaced";
  const std::string upper = SeenHeaders("HTTP://127.0.0.1:" + std::to_string(s_Peer.Port()) + "/headers", {});
  EXPECT_NE(upper.find("Host"), std::string::npos) << "the request arrived";
  EXPECT_EQ(upper.find("X-Velto-Version"), std::string::npos) << upper;

  const std::string accept = SeenHeaders(s_Peer.Url("/headers"), {{"Accept", "a"}, {"accept", "b"}});
  EXPECT_NE(accept.find("[\"Accept\", \"a\"]"), std::string::npos) << accept;
  EXPECT_EQ(accept.find("\"b\""), std::string::npos) << accept;

  // Only http and https are fetched; a URL that does not parse fails like any connection.
  for (const char* url : {"ftp://127.0.0.1:1/file", "http://[::1/x", "", "file:///etc/passwd"}) {
    WWW* request = WWW::Create(url, nullptr, 0, {});
    request->BlockUntilDone();
    EXPECT_NE(Error(request), "<none>") << url;
    EXPECT_TRUE(request->IsDone()) << url;
    EXPECT_EQ(request->GetSize(), 0u) << url;
    request->Release();
  }
}

// --- Credentials, bodies and limits --------------------------------------------------------------

TEST_F(WebRequest, CredentialsInTheUrlAnswerAChallengeOverHttpsOnlyAndTheQueryStays) {
  struct Case {
    std::string url;
    int64_t status;
    const char* body;
  } const cases[] = {
      {"https://user:secret@127.0.0.1:" + std::to_string(s_Peer.SecurePort()) + "/auth?x=1", 200, "welcome"},
      {"http://user:secret@127.0.0.1:" + std::to_string(s_Peer.Port()) + "/auth?x=2", 401, "who are you"},
      {"https://user:@127.0.0.1:" + std::to_string(s_Peer.SecurePort()) + "/auth?x=3", 401, "who are you"},
      {"https://user:wrong@127.0.0.1:" + std::to_string(s_Peer.SecurePort()) + "/auth?x=4", 401, "who are you"},
  };
  for (const Case& c : cases) {
    Transfer transfer;
    transfer.Start(c.url, false);
    EXPECT_EQ(transfer.status.GetStatus(), c.status) << c.url;
    EXPECT_EQ(transfer.Body(), c.body) << c.url;
  }
  const std::string log = s_Peer.Log();
  EXPECT_NE(log.find("\"path\": \"/auth?x=1\""), std::string::npos) << "the query is kept";
  EXPECT_NE(log.find("\"path\": \"/auth?x=2\""), std::string::npos);
  // Only the https request with a password answers the challenge (once, and not unasked).
  size_t answers = 0;
  for (size_t at = log.find("\"Authorization\""); at != std::string::npos; at = log.find("\"Authorization\"", at + 1))
    ++answers;
  EXPECT_EQ(answers, 2u) << log;
}

TEST_F(WebRequest, BodiesArriveWholeWithAndWithoutLengthAndAnOversizedOneFails) {
  Transfer chunked;
  chunked.Start(s_Peer.Url("/chunked?parts=5&size=1000"), false);
  EXPECT_EQ(chunked.download->GetSize(), 5000u);
  EXPECT_EQ(chunked.Body().substr(995, 10), "0000011111");

  Transfer unannounced;
  unannounced.Start(s_Peer.Url("/nolength?size=3000"), false);
  EXPECT_EQ(unannounced.Body(), std::string(3000, 'n'));

  CaseInsensitiveStringMap tagged;
  tagged.Set("If-None-Match", "\"v1\"");
  Transfer notModified;
  notModified.Start(s_Peer.Url("/etag"), false, HttpTransport::kGet, &tagged);
  EXPECT_EQ(notModified.status.GetStatus(), 304);
  EXPECT_EQ(notModified.transport.GetError(), "");
  EXPECT_EQ(notModified.Header("ETag"), "\"v1\"");

  Transfer dropped;
  dropped.Start(s_Peer.Url("/drop"), false);
  EXPECT_NE(dropped.transport.GetError(), "") << "a dropped connection reports an error";
  EXPECT_LT(dropped.status.GetStatus(), 0);
  EXPECT_EQ(dropped.Body(), std::string(100, 'y')) << "what arrived before";
  EXPECT_TRUE(dropped.download->IsComplete());

  const uint64_t limit = GetWWWConnectionBodyLimit();
  SetWWWConnectionBodyLimit(2000);
  Transfer announced;
  announced.Start(s_Peer.Url("/bytes?n=5000"), false);
  EXPECT_NE(announced.transport.GetError().find("limit of 2000 bytes"), std::string::npos);
  EXPECT_EQ(announced.download->GetSize(), 0u);
  Transfer streamed;
  streamed.Start(s_Peer.Url("/chunked?parts=5&size=1000"), false);
  EXPECT_NE(streamed.transport.GetError().find("limit of 2000 bytes"), std::string::npos);
  EXPECT_LE(streamed.download->GetSize(), 2000u);
  EXPECT_TRUE(streamed.download->IsComplete());
  SetWWWConnectionBodyLimit(limit);
}

// Responses the transport refuses, each with the reason a user can act on: a body announced
// past the limit (refused before any room is reserved for it), a streamed body that outgrows
// it (the buffer never grows past the limit), two lengths that disagree, header lines past the
// header limits (which curl itself calls "Out of memory").
TEST_F(WebRequest, ResponsesPastTheLimitsOrWithConflictingLengthsFailWithTheirReason) {
  struct Restore {
    uint64_t limit = GetWWWConnectionBodyLimit();
    ~Restore() { SetWWWConnectionBodyLimit(limit); }
  } restore;
  struct Case {
    const char* path;
    uint64_t limit;
    const char* error;  // a part of the error text; empty: none
    const char* body;   // what the download holds
  };
  const Case cases[] = {
      {"/announce?n=1073741824&send=10", 512ull * 1024 * 1024, "larger than the limit of 536870912 bytes", ""},
      {"/chunked?parts=8&size=1000", 5000, "larger than the limit of 5000 bytes", nullptr},
      {"/chunked?parts=5&size=1000", 5000, "", nullptr},
      {"/lengths?a=5&b=6", 512ull * 1024 * 1024, "conflicting Content-Length headers (5 and 6)", ""},
      {"/lengths?a=6&b=5", 512ull * 1024 * 1024, "conflicting Content-Length headers (6 and 5)", ""},
      {"/lengths?a=5&b=5", 512ull * 1024 * 1024, "", "LLLLL"},
      {"/lengths?a=5&b=5,%205", 512ull * 1024 * 1024, "", "LLLLL"},
      {"/lengths?a=5&b=5,6", 512ull * 1024 * 1024, "conflicting Content-Length headers (5 and 6)", ""},
      {"/bigheader?size=1048576", 512ull * 1024 * 1024, "response headers are larger than the limit", ""},
      {"/bigheader?size=200000", 512ull * 1024 * 1024, "response headers are larger than the limit", ""},
      {"/bigheader?size=90000&count=4", 512ull * 1024 * 1024, "response headers are larger than the limit", ""},
      {"/bigheader?size=90000&count=2", 512ull * 1024 * 1024, "", "ok"},
  };
  for (const Case& c : cases) {
    SetWWWConnectionBodyLimit(c.limit);
    Transfer transfer;
    transfer.Start(s_Peer.Url(c.path), false);
    const std::string error = transfer.transport.GetError();
    EXPECT_TRUE(transfer.download->IsComplete()) << c.path;
    EXPECT_LE(transfer.download->GetContentLength(), c.limit) << c.path << ": room reserved past the limit";
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
      EXPECT_LT(transfer.status.GetStatus(), 0) << c.path;
    } else {
      EXPECT_EQ(error, "") << c.path;
      EXPECT_EQ(transfer.status.GetStatus(), 200) << c.path;
    }
    if (c.body) {
      EXPECT_EQ(transfer.Body(), c.body) << c.path;
    }
  }
  SetWWWConnectionBodyLimit(512ull * 1024 * 1024);
  Transfer announced;
  announced.Start(s_Peer.Url("/announce?n=1073741824&send=10"), false);
  EXPECT_EQ(announced.download->GetContentLength(), 0u) << "nothing reserved for a refused body";
}

// --- Endless replies, stalls and time-outs -------------------------------------------------------

namespace {
// A field of /proc/self/status in KiB ("VmRSS", "VmHWM": the peak resident size).
uint64_t StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stoull(line.substr(field.size() + 1));
  return 0;
}
}  // namespace

// A reply that never ends (a hostile or broken server) stops at the default limit, a few MiB,
// with its error: the process's peak resident size, reset before the request, grows by a small
// multiple of the limit at most (the buffer's doublings, the TLS and socket buffers, and under
// the address sanitizer its quarantine of the freed doublings; it once buffered 512 MiB and
// peaked near 2 GB).
TEST_F(WebRequest, AnEndlessReplyStopsAtTheDefaultLimitAndTheProcessStaysSmall) {
  ASSERT_EQ(GetWWWConnectionBodyLimit(), kWWWConnectionDefaultBodyLimit);
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak resident size from here on
  const uint64_t before = StatusKiB("VmRSS");
  WWW* endless = WWW::Create(s_Peer.SecureUrl("/endless").c_str(), nullptr, 0, {});
  endless->BlockUntilDone();
  const uint64_t peak = StatusKiB("VmHWM");
  EXPECT_EQ(Error(endless), "The response body is larger than the limit of " +
                                std::to_string(kWWWConnectionDefaultBodyLimit) + " bytes.");
  EXPECT_LE(endless->GetSize(), kWWWConnectionDefaultBodyLimit);
  endless->Release();
  ASSERT_GT(before, 0u) << "no VmRSS in /proc/self/status";
  EXPECT_LE(peak - before, 8 * kWWWConnectionDefaultBodyLimit / 1024) << "peak " << peak << " KiB, before " << before;
  // The transfer stopped there: the peer saw the client go (bounded, not timed).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (s_Peer.Log().find("\"ended\": ") == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_NE(s_Peer.Log().find("\"ended\": "), std::string::npos) << "the client kept reading the endless reply";
}

// The stall limit ends a connection through which nothing moved for that long; every byte
// starts it again. The peer's silences are far longer, or far shorter, than the limits set.
TEST_F(WebRequest, AStalledOrDrippingServerEndsTheRequestWithATimeOutError) {
  struct Restore {
    double limit = GetWWWConnectionStallLimit();
    ~Restore() { SetWWWConnectionStallLimit(limit); }
  } restore;
  struct Case {
    const char* path;
    double limit;
    bool stalls;
    const char* body;  // what arrived
  };
  const Case cases[] = {
      {"/stall?ms=30000", 0.3, true, ""},
      {"/drip?n=20&ms=1000", 0.3, true, "d"},
      {"/drip?n=5&ms=20", 3.0, false, "ddddd"},
  };
  for (const Case& c : cases) {
    SetWWWConnectionStallLimit(c.limit);
    Transfer transfer;
    transfer.Start(s_Peer.Url(c.path), false);
    EXPECT_TRUE(transfer.download->IsComplete()) << c.path;
    if (c.stalls) {
      EXPECT_EQ(transfer.transport.GetError(), WWWConnectionStallText(c.limit)) << c.path;
      EXPECT_EQ(transfer.status.GetStatus(), kWWWConnectionStalledCode) << c.path;
    } else {
      EXPECT_EQ(transfer.transport.GetError(), "") << c.path;
      EXPECT_EQ(transfer.status.GetStatus(), 200) << c.path;
    }
    EXPECT_EQ(transfer.Body(), c.body) << c.path;
  }

  // What a script's request sees: done, with the error.
  SetWWWConnectionStallLimit(0.3);
  WWW* stalled = WWW::Create(s_Peer.Url("/stall?ms=30000").c_str(), nullptr, 0, {});
  stalled->BlockUntilDone();
  EXPECT_TRUE(stalled->IsDone());
  EXPECT_EQ(Error(stalled), WWWConnectionStallText(0.3));
  stalled->Release();

  SetWWWConnectionStallLimit(0);
  SetWWWConnectionStallLimit(-1);
  EXPECT_EQ(GetWWWConnectionStallLimit(), 0.3) << "a limit that is not positive is refused";
}

// --- Methods, progress and cancelling ------------------------------------------------------------

TEST_F(WebRequest, MethodCodesChooseTheVerbAndABodyGoesOutWhole) {
  struct Case {
    int32_t method;
    const char* verb;
    const char* expected;
  } const cases[] = {{HttpTransport::kGet, "", "GET"},           {HttpTransport::kPost, "", "POST"},
                     {HttpTransport::kPut, "", "PUT"},           {HttpTransport::kHead, "", "HEAD"},
                     {HttpTransport::kCustom, "PATCH", "PATCH"}, {7, "", "unknown"}};
  for (const Case& c : cases) EXPECT_STREQ(HttpTransport::VerbOf(c.method, c.verb), c.expected);

  Transfer put;
  const std::string body(70000, 'p');
  put.upload = NewWebRequestObject<UploadHandlerRaw>(body.data(), body.size());
  put.Start(s_Peer.Url("/echo"), false, HttpTransport::kPut);
  EXPECT_EQ(put.Body().substr(0, 4), "PUT\n");
  EXPECT_EQ(put.Body().size(), body.size() + std::string("PUT\n-\n-\n").size());

  Transfer head;
  head.Start(s_Peer.Url("/ok"), false, HttpTransport::kHead);
  EXPECT_EQ(head.status.GetStatus(), 200);
  EXPECT_EQ(head.download->GetSize(), 0u);

  // An upload handler with an empty body is not read: the POST goes out without a body.
  Transfer empty;
  empty.upload = NewWebRequestObject<UploadHandlerRaw>(nullptr, 0);
  EXPECT_EQ(empty.Start(s_Peer.Url("/echo"), false, HttpTransport::kPost), 0);
  EXPECT_EQ(empty.Body(), "POST\n-\n-\n");
  Transfer aborted;
  aborted.transport.Abort();
  EXPECT_EQ(aborted.Start(s_Peer.Url("/ok"), false), 0) << "no connection to abort yet";
  aborted.transport.Abort();
  EXPECT_EQ(aborted.Start(s_Peer.Url("/ok"), false), HttpTransport::kStartRefused);
}

TEST_F(WebRequest, ARequestReportsProgressHeadersAndUploadProgress) {
  const std::string form = "a=1&b=2";
  WWW* post = WWW::Create(s_Peer.Url("/echo").c_str(), form.data(), int32_t(form.size()), {});
  EXPECT_EQ(post->GetType(), 1);
  EXPECT_EQ(post->GetSecurityPolicy(), 1);
  EXPECT_EQ(post->GetPriority(), 2);
  post->BlockUntilDone();
  EXPECT_TRUE(post->IsDone());
  EXPECT_EQ(Body(post), "POST\n" + WWW::GetEngineVersionText() + "\n-\na=1&b=2") << "no content type unasked";
  EXPECT_FLOAT_EQ(post->GetUploadProgress(), 1.0f);
  EXPECT_FLOAT_EQ(post->GetProgress(), 1.0f);
  EXPECT_EQ(post->GetETA(), 0.0);
  EXPECT_EQ(Error(post), "<none>");
  post->Release();

  WWW* get = WWW::Create(s_Peer.Url("/ok").c_str(), nullptr, 0, {});
  get->BlockUntilDone();
  const std::string text = get->GetResponseHeaders();
  EXPECT_EQ(text.substr(0, text.find("Date")), "Content-Length: 13\r\nContent-Type: text/plain; charset=utf-8\r\n");
  EXPECT_NE(text.find("\r\nStatus: HTTP/1.1 200 OK\r\nX-Test: a\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_FALSE(get->IsCached());
  EXPECT_EQ(get->GetCachedRequest(), nullptr);
  get->Release();

  WWW* missing = WWW::Create(s_Peer.Url("/missing").c_str(), nullptr, 0, {});
  missing->BlockUntilDone();
  EXPECT_EQ(Error(missing), "Not Found");
  EXPECT_EQ(Body(missing), "not here");
  missing->Release();

  WWW* dropped = WWW::Create(s_Peer.Url("/drop").c_str(), nullptr, 0, {});
  dropped->BlockUntilDone();
  EXPECT_TRUE(dropped->IsDone());
  EXPECT_NE(Error(dropped), "<none>");
  dropped->Release();
}

TEST_F(WebRequest, ACancelledOrReleasedRequestEndsAtOnceWithoutReachingItsObjects) {
  // The peer holds the body's last piece until the request is cancelled: it is surely running.
  WWW* slow = WWW::Create(s_Peer.Url("/slow?hold=cancel").c_str(), nullptr, 0, {});
  while (slow->GetSize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(slow->IsDone());
  EXPECT_GT(slow->GetETA(), 0.0);
  slow->Cancel();
  EXPECT_TRUE(slow->IsDone()) << "at once";
  EXPECT_TRUE(slow->IsTransferDone());
  slow->BlockUntilDone();
  slow->Release();
  WWW* release = WWW::Create(s_Peer.Url("/release?key=cancel").c_str(), nullptr, 0, {});
  release->BlockUntilDone();
  release->Release();

  // Released while data arrives: the connection is cut off first, so no callback reaches the
  // freed request (the sanitizer builds watch this).
  for (int i = 0; i < 20; ++i) {
    WWW* request = WWW::Create(s_Peer.Url(i % 2 ? "/chunked?parts=50&size=2000" : "/slow").c_str(), nullptr, 0, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(i));
    request->Release();
  }
  WWW* late = WWW::Create(s_Peer.Url("/delay?ms=50").c_str(), nullptr, 0, {});
  late->BlockUntilDone();
  EXPECT_EQ(Body(late), "late") << "the transport goes on serving";
  late->Release();
}

}  // namespace
