// The WebSocket client against the loopback game server: verified TLS (the test CA as trust
// anchor; another CA and a wrong host name refused), cookies in the handshake, text frames both
// ways, the close handshake with code and reason, a dropped TCP connection, and the URL rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/WebSocket/WebSocketClient.h"
#include "tests/TestSupport/WsPeer.h"

namespace {

// What the notifications reported, in order, with the thread they came on.
struct Recorder {
  // The message and close handlers write their fields under this mutex on the client's thread,
  // while WaitFor tests its predicate under it on the test's thread.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  std::vector<std::string> messages;
  // Runs parallel to events: Push adds one entry to both, so threads[i] is the thread that
  // reported events[i].
  std::vector<std::thread::id> threads;
  uint16_t closeCode = 0;
  std::string closeReason;
  std::string lastException;
  bool clean = false;

  // The handlers capture this recorder by pointer, so it must outlive the client that calls them.
  // The tests declare it before the client, or use the fixture's member, and it is therefore
  // destroyed later.
  WebSocketHandlers Handlers() {
    WebSocketHandlers h;
    h.onOpen = [this] { Add("open"); };
    // Takes the lock here and calls Push rather than Add, because std::mutex is not recursive. The
    // text and its event appear together to a waiter.
    h.onMessage = [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      messages.push_back(text);
      Push("message");
    };
    // The exception text is stored before Add records the event, so a waiter that has seen the
    // error event also finds its text.
    h.onError = [this](const std::string& message, const std::string& exception) {
      lastException = exception;
      Add("error:" + message);
    };
    // Code, reason and flag are set under the same lock as the event, so once Closed() returns
    // true all three belong to that close.
    h.onClose = [this](uint16_t code, const std::string& reason, bool isClean) {
      std::lock_guard<std::mutex> lock(mutex);
      closeCode = code;
      closeReason = reason;
      clean = isClean;
      Push("close");
    };
    return h;
  }
  // For callers that do not hold the mutex; the handlers that already hold it use Push.
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    Push(e);
  }
  // The mutex must be held by the caller, since both vectors grow here and WaitFor reads them
  // under it.
  void Push(const std::string& e) {
    events.push_back(e);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
  }
  // Waits (bounded, not timed) until the predicate holds.
  template <class P>
  bool WaitFor(P predicate) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate runs with the mutex held, so it has to read the fields directly; calling
    // MessageCount() inside it would lock the same mutex twice. The result is false if the
    // predicate still fails after 30 seconds.
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return predicate(); });
  }
  bool Closed() {
    // The close has to be the last event, not just one of them; an empty list counts as not
    // closed, which also keeps back() valid.
    return WaitFor([&] { return !events.empty() && events.back() == "close"; });
  }
  size_t MessageCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

// Polls every 5 ms, because the peer's log grows independently of the recorder and does not signal
// its condition variable. Gives up with false after 30 seconds.
bool LogHolds(const WsPeer& peer, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (peer.Log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class WebSocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs against a peer that did
    // not start.
    ASSERT_TRUE(peer.Start("game", "game_closes.json", "client"));
    // The CA file is set for the whole process, not for one client, so it is in place before a
    // test connects and is replaced in TearDown before the next test.
    SetWebSocketCAFile(peer.CAFile());
  }
  void TearDown() override {
    peer.Stop();
    SetWebSocketCAFile("");
  }
  WsPeer peer;
  Recorder recorder;
};

TEST_F(WebSocketClientTest, OpensOverVerifiedTlsWithCookiesAndExchangesTextFrames) {
  WebSocketClient client(peer.Url("/game"), {});
  client.SetHandlers(recorder.Handlers());
  ASSERT_TRUE(client.SetCookie("acc", "A%201"));
  ASSERT_TRUE(client.SetCookie("lang", "en"));
  // Cookies are joined with "; " in the order they were set, and the percent sequence is kept as
  // given rather than decoded or encoded again.
  EXPECT_EQ(client.CookieHeader(), "acc=A%201; lang=en");
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 1; })) << "the ready message";
  EXPECT_NE(recorder.messages[0].find("\"type\": 300"), std::string::npos) << recorder.messages[0];
  EXPECT_EQ(recorder.events.front(), "open");
  for (const std::thread::id& id : recorder.threads) EXPECT_NE(id, std::this_thread::get_id());
  // The peer decodes what the client sent verbatim: in "A%201" the %20 is a space and the 1 stands
  // after it, giving "A 1".
  EXPECT_TRUE(LogHolds(peer, "\"account\": \"A 1\"")) << peer.Log();

  client.Send("{\"type\":104,\"rid\":9}");
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 2; }));
  // The request's rid comes back in the second message, which shows that the text frame reached
  // the server and was answered.
  EXPECT_NE(recorder.messages[1].find("\"rid\": 9"), std::string::npos) << recorder.messages[1];

  client.Close(1000, "bye");
  ASSERT_TRUE(recorder.Closed());
  EXPECT_EQ(recorder.closeCode, 1000);
  EXPECT_TRUE(recorder.clean);
  // The peer logs the same code, so the close is checked from both ends and not only in the
  // client's own notification.
  EXPECT_TRUE(LogHolds(peer, "\"closed\": 1000")) << peer.Log();
  EXPECT_THROW(client.Send("late"), WebSocketSendError);
}

TEST_F(WebSocketClientTest, TheServersCloseCodeAndReasonArriveInTheCloseNotification) {
  WebSocketClient client(peer.Url(), {});
  client.SetHandlers(recorder.Handlers());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.messages.empty(); }));
  // The cue is given only after the first message, when the session is known to be running.
  peer.Cue("close_kicked");
  ASSERT_TRUE(recorder.Closed());
  EXPECT_EQ(recorder.closeCode, 4002);
  // Clean refers to a completed close handshake, not to the code: 4002 is no normal closure and is
  // still clean.
  EXPECT_TRUE(recorder.clean);
}

TEST_F(WebSocketClientTest, ADroppedConnectionClosesWith1006Uncleanly) {
  WebSocketClient client(peer.Url(), {});
  client.SetHandlers(recorder.Handlers());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.messages.empty(); }));
  peer.Cue("drop");
  ASSERT_TRUE(recorder.Closed());
  // No close frame carries 1006; the client reports it itself when the connection ends without
  // one.
  EXPECT_EQ(recorder.closeCode, 1006);
  EXPECT_FALSE(recorder.clean);
}

TEST_F(WebSocketClientTest, ARefusedHandshakeFailsTheConnectWithErrorAndClose) {
  peer.Cue("refuse");
  // The cue takes effect on the peer's side in its own time. Connecting before the log shows it
  // could still meet a server that accepts.
  ASSERT_TRUE(LogHolds(peer, "refuse_reconnects"));
  WebSocketClient client(peer.Url(), {});
  client.SetHandlers(recorder.Handlers());
  EXPECT_FALSE(client.Connect());
  ASSERT_TRUE(recorder.Closed());
  EXPECT_EQ(recorder.closeCode, 1006);
  // Checked before events[0] is read; the error has to come first and the close after it.
  ASSERT_GE(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0], "error:WebSocket opening handshake failed");
}

// No exception leaves the client's thread: a handshake request the HTTP library cannot build
// (a header past its 64 KiB field) and a notification that throws each fail the connection
// with its error and a 1006 close, and the process goes on to open the next one.
TEST_F(WebSocketClientTest, AnExceptionOnTheClientsThreadFailsTheConnectionNotTheProcess) {
  {
    // 70000 bytes exceed 64 KiB (65,536) by 4,464, so the request already fails while it is being
    // built.
    WebSocketClient client(peer.Url(), {std::string(70000, 'p')});
    client.SetHandlers(recorder.Handlers());
    EXPECT_FALSE(client.Connect());
    ASSERT_TRUE(recorder.Closed());
    // Comparing the whole list also rules out an "open" event or a second error.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:WebSocket opening handshake failed", "close"}));
    EXPECT_EQ(recorder.lastException, "field value too large");
    EXPECT_EQ(recorder.closeCode, 1006);
  }
  {
    // A fresh recorder is needed because the fixture's one already ends in "close", and Closed()
    // on it would return true at once.
    Recorder thrown;
    WebSocketClient client(peer.Url(), {});
    WebSocketHandlers handlers = thrown.Handlers();
    // This replaces the recorder's own open handler, so no "open" is recorded. The handshake
    // itself succeeded, which is why the error below is the I/O one.
    handlers.onOpen = [] { throw std::runtime_error("the open handler failed"); };
    client.SetHandlers(handlers);
    EXPECT_FALSE(client.Connect());
    ASSERT_TRUE(thrown.Closed());
    EXPECT_EQ(thrown.events, (std::vector<std::string>{"error:WebSocket I/O failed", "close"}));
    EXPECT_EQ(thrown.lastException, "the open handler failed");
    EXPECT_EQ(thrown.closeCode, 1006);
  }
  Recorder next;
  WebSocketClient client(peer.Url(), {});
  client.SetHandlers(next.Handlers());
  EXPECT_TRUE(client.Connect());
  client.Close(1000, "bye");
  ASSERT_TRUE(next.Closed());
  EXPECT_EQ(next.closeCode, 1000);
}

// Verification is never off: an unknown CA and a name the certificate does not hold fail.
TEST_F(WebSocketClientTest, CertificatesOfAnotherCaAndWrongHostNamesAreRefused) {
  struct Case {
    const char* what;
    std::string caFile;
    std::string url;
  };
  // Each row changes one thing: the first two keep the peer's URL and vary the anchor, the third
  // keeps the right anchor and varies the host name.
  const Case cases[] = {
      {"no trust anchor", "", peer.Url()},
      {"another CA", peer.OtherCAFile(), peer.Url()},
      {"a name the certificate lacks", peer.CAFile(), "wss://localhost:" + std::to_string(peer.Port()) + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWebSocketCAFile(c.caFile);
    Recorder r;
    WebSocketClient client(c.url, {});
    client.SetHandlers(r.Handlers());
    EXPECT_FALSE(client.Connect());
    ASSERT_TRUE(r.Closed());
    EXPECT_EQ(r.closeCode, 1006);
    // The failure is reported at the TLS step, with a different text from a refused opening
    // handshake, so the two causes cannot be confused.
    EXPECT_EQ(r.events[0], "error:WebSocket TLS handshake failed");
    EXPECT_TRUE(r.messages.empty());
  }
}

// The client fails the connection with 1009 towards the server; what its own read reports
// after that is the TLS layer's end, so the notification only promises an unclean close.
TEST_F(WebSocketClientTest, MessagesOverTheSizeCapEndTheConnectionUncleanly) {
  // A second peer beside the fixture's one. The CA file is not set again, so this peer's
  // certificate has to verify against the anchor from SetUp.
  WsPeer faults;
  ASSERT_TRUE(faults.Start("game", "game_faults.json", "faults"));
  WebSocketClient client(faults.Url(), {});
  // 1 << 20 is 1,048,576 bytes.
  client.SetMaxMessageBytes(1 << 20);
  client.SetHandlers(recorder.Handlers());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.messages.empty(); }));
  faults.Cue("oversize");
  ASSERT_TRUE(recorder.Closed());
  EXPECT_FALSE(recorder.clean);
  EXPECT_TRUE(LogHolds(faults, "\"closed\": 1009")) << faults.Log();
  // The count stays at the one message received before the cue: nothing of the oversized message
  // is delivered.
  EXPECT_EQ(recorder.MessageCount(), 1u);
}

TEST_F(WebSocketClientTest, BinaryFramesAreReportedAndSkipped) {
  WsPeer faults;
  ASSERT_TRUE(faults.Start("game", "game_faults.json", "binary"));
  WebSocketClient client(faults.Url(), {});
  client.SetHandlers(recorder.Handlers());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.messages.empty(); }));
  faults.Cue("binary");
  faults.Cue("type_zero");
  // The second text message arrives behind the binary frame on the same connection, so once it is
  // here the error for the binary frame has been recorded too, and the connection has survived it.
  ASSERT_TRUE(recorder.WaitFor([&] { return recorder.messages.size() >= 2; }));
  EXPECT_NE(std::find(recorder.events.begin(), recorder.events.end(), "error:WebSocket binary frame ignored"),
            recorder.events.end());
  client.Close(1000, "");
  ASSERT_TRUE(recorder.Closed());
}

TEST(WebSocketUrl, OnlyWellFormedWssUrlsAreTaken) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* port;
    const char* target;
  };
  // The accepted rows show the normalising: port 443 by default, any case in the scheme, brackets
  // taken off an IPv6 host, the fragment dropped, and "/" put before a bare query. The refused
  // ones include user info, ports outside 1 to 65535, an empty host and a space.
  const Case cases[] = {
      {"wss://example.org/game?x=1", true, "example.org", "443", "/game?x=1"},
      {"WSS://127.0.0.1:9000", true, "127.0.0.1", "9000", "/"},
      {"wss://[::1]:8443/a#frag", true, "::1", "8443", "/a"},
      {"wss://h?q", true, "h", "443", "/?q"},
      {"ws://127.0.0.1:9000/", false, "", "", ""},
      {"https://127.0.0.1/", false, "", "", ""},
      {"wss://user:pw@host/", false, "", "", ""},
      {"wss://host:99999/", false, "", "", ""},
      {"wss://host:0/", false, "", "", ""},
      {"wss://:80/", false, "", "", ""},
      {"wss://host/a b", false, "", "", ""},
      {"wss://", false, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string host, port, target;
    const bool ok = ParseWebSocketUrl(c.url, host, port, target);
    EXPECT_EQ(ok, c.ok) << c.url;
    // The three outputs are compared only on success; nothing is promised about them after a
    // refusal.
    if (ok && c.ok) {
      EXPECT_EQ(host, c.host) << c.url;
      EXPECT_EQ(port, c.port) << c.url;
      EXPECT_EQ(target, c.target) << c.url;
    }
  }
}

TEST(WebSocketUrl, APlainWsUrlFailsTheConnectWithoutTouchingTheNetwork) {
  Recorder r;
  WebSocketClient client("ws://127.0.0.1:1/", {});
  client.SetHandlers(r.Handlers());
  EXPECT_FALSE(client.Connect());
  // Even a URL refused up front ends in a close notification, so callers can rely on the same
  // ending as for a failed connection.
  ASSERT_TRUE(r.Closed());
  EXPECT_EQ(r.events[0], "error:WebSocket connect refused: not a wss URL");
}

TEST(WebSocketCookies, TextsThatWouldBreakTheHeaderAreRefused) {
  WebSocketClient client("wss://127.0.0.1:1/", {});
  // A semicolon would begin another cookie, and CR LF would begin another header line.
  for (const char* bad : {"a;b", "a b", "a\r\nX: y", "a,b", "\"q\""}) EXPECT_FALSE(client.SetCookie("n", bad)) << bad;
  EXPECT_FALSE(client.SetCookie("", "v"));
  EXPECT_FALSE(client.SetCookie("a=b", "v"));
  EXPECT_TRUE(client.SetCookie("n", "%3B%20ok"));
  // The refused cookies have left no trace in the header.
  EXPECT_EQ(client.CookieHeader(), "n=%3B%20ok");
  // The header never passes its bound: a cookie that would take it past is refused whole.
  const std::string fits(kWebSocketMaxCookieHeaderBytes - client.CookieHeader().size() - 4, 'v');
  // The header holds 10 bytes so far and the 4 subtracted above are "; m=", so fits fills it
  // exactly to the bound and one more byte is too many.
  EXPECT_FALSE(client.SetCookie("m", fits + "v"));
  EXPECT_EQ(client.CookieHeader(), "n=%3B%20ok");
  EXPECT_TRUE(client.SetCookie("m", fits));
  EXPECT_EQ(client.CookieHeader().size(), kWebSocketMaxCookieHeaderBytes);
  // An empty value still needs the 4 bytes of "; x=", and the header is full.
  EXPECT_FALSE(client.SetCookie("x", ""));
}

}  // namespace
