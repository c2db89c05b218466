// Sections: connecting (I/O thread); reading (I/O thread); writing and closing (I/O thread).

#include "Platform/WebSocket/WebSocketClient.h"

#include <openssl/ssl.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/asio/detail/handler_cont_helpers.hpp>
#include <cctype>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {
// Guards the process-wide CA file path. Each connect reads the path once, so a change affects
// later connects only.
std::mutex g_CAFileMutex;
std::string g_CAFile;

// Refuses the characters that would end or split a cookie pair in the header. Bytes from 0x80 up
// pass, which is why the loop variable is unsigned: as negative chars they would fall below 0x21.
// Empty text passes too.
bool IsCookieText(const std::string& text) {
  for (const unsigned char c : text)
    if (c < 0x21 || c == 0x7F || c == '"' || c == ',' || c == ';' || c == '\\') return false;
  return true;
}

// A move-only completion handler behind one type per signature. Invoking it first moves the
// wrapped handler out and frees the wrapper, as the I/O library does with its own operations;
// whether the wrapped handler continues an operation is kept for the scheduler's hint.
template <class... Args>
class ErasedHandler {
 public:
  // The constraint keeps this greedy constructor out of the way when an ErasedHandler is moved,
  // which would otherwise wrap the wrapper in another one.
  template <class Handler, class = std::enable_if_t<!std::is_same_v<std::decay_t<Handler>, ErasedHandler>>>
  explicit ErasedHandler(Handler&& handler)
      : m_Continuation(boost_asio_handler_cont_helpers::is_continuation(handler)),
        m_Held(std::make_unique<Held<std::decay_t<Handler>>>(std::forward<Handler>(handler))) {}
  ErasedHandler(ErasedHandler&&) noexcept = default;
  ErasedHandler& operator=(ErasedHandler&&) noexcept = default;

  // The raw pointer is taken first because the call moves the ownership into Invoke. Afterwards
  // this object is empty and must not be called again.
  void operator()(Args... args) {
    Base* held = m_Held.get();
    held->Invoke(std::move(m_Held), args...);
  }

  // The I/O library finds this by argument lookup. The answer was recorded at construction, since
  // the handler's real type is no longer known here.
  friend bool asio_handler_is_continuation(ErasedHandler* handler) { return handler->m_Continuation; }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void Invoke(std::unique_ptr<Base> self, Args... args) = 0;
  };
  template <class Handler>
  struct Held final : Base {
    explicit Held(Handler&& h) : handler(std::move(h)) {}
    explicit Held(const Handler& h) : handler(h) {}
    void Invoke(std::unique_ptr<Base> self, Args... args) override {
      // The handler moves to the stack and its heap block is freed before the call, so that an
      // operation started inside the call can reuse that memory.
      Handler local(std::move(handler));
      self.reset();
      local(args...);
    }
    Handler handler;
  };

  bool m_Continuation;
  std::unique_ptr<Base> m_Held;
};

using IoHandler = ErasedHandler<beast::error_code, std::size_t>;
using TeardownHandler = ErasedHandler<beast::error_code>;

// Copies the buffer descriptors, not the bytes. The memory they point to still belongs to the
// caller's operation and has to last until that operation completes.
template <class Buffer, class Buffers>
std::vector<Buffer> CopyBufferSequence(const Buffers& buffers) {
  std::vector<Buffer> copy;
  for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it)
    copy.push_back(Buffer(*it));
  return copy;
}

// A stream behind one handler type and one buffer sequence type per direction, over the stream
// it holds. The WebSocket stream's operations (frames, handshake, close, teardown) each call their
// next layer with a handler type of their own, and the TLS stream's operations do the same below
// them: over the streams directly, each of those instantiated the whole operation stack beneath
// it again, which made this unit the build's costliest. The bytes and their order are the same:
// the copied sequences hold the same buffers.
template <class Inner>
class ErasedStream {
 public:
  using next_layer_type = Inner;
  using executor_type = typename Inner::executor_type;

  // Passes the arguments down the layers: the I/O context and TLS context reach the TLS stream,
  // which builds the TCP layer from the I/O context.
  template <class... Args>
  explicit ErasedStream(Args&&... args) : m_Inner(std::forward<Args>(args)...) {}

  executor_type get_executor() noexcept { return m_Inner.get_executor(); }
  // Beast's get_lowest_layer follows these accessors down to the tcp_stream, which is how the
  // client reaches the socket and its expiry through both wrappers.
  Inner& next_layer() noexcept { return m_Inner; }
  const Inner& next_layer() const noexcept { return m_Inner; }

  template <class MutableBuffers, class Handler>
  void async_read_some(const MutableBuffers& buffers, Handler&& handler) {
    ReadSome(CopyBufferSequence<asio::mutable_buffer>(buffers), IoHandler(std::forward<Handler>(handler)));
  }
  template <class ConstBuffers, class Handler>
  void async_write_some(const ConstBuffers& buffers, Handler&& handler) {
    WriteSome(CopyBufferSequence<asio::const_buffer>(buffers), IoHandler(std::forward<Handler>(handler)));
  }

 protected:
  // Takes concrete types only, so the inner stream's read is instantiated for one handler type and
  // one buffer type, whatever the caller passed in.
  void ReadSome(std::vector<asio::mutable_buffer> buffers, IoHandler handler) {
    m_Inner.async_read_some(std::move(buffers), std::move(handler));
  }
  void WriteSome(std::vector<asio::const_buffer> buffers, IoHandler handler) {
    m_Inner.async_write_some(std::move(buffers), std::move(handler));
  }

  Inner m_Inner;
};

// The TCP stream (with its expiry) under the TLS stream, which reaches the socket through it.
class ErasedTcpStream : public ErasedStream<beast::tcp_stream> {
 public:
  using ErasedStream::ErasedStream;
  using lowest_layer_type = beast::tcp_stream::socket_type;
  // Goes past the tcp_stream to the plain socket, unlike get_lowest_layer, which stops at the
  // tcp_stream.
  lowest_layer_type& lowest_layer() noexcept { return m_Inner.socket(); }
  const lowest_layer_type& lowest_layer() const noexcept { return m_Inner.socket(); }
};

// The TLS stream under the WebSocket stream.
class ErasedTlsStream : public ErasedStream<beast::ssl_stream<ErasedTcpStream>> {
 public:
  using ErasedStream::ErasedStream;
  void Teardown(beast::role_type role, TeardownHandler handler) {
    // Hands Beast the wrapped TLS stream itself, so that Beast's own teardown for TLS streams is
    // the one that runs.
    beast::async_teardown(role, m_Inner, std::move(handler));
  }
};

// The WebSocket stream tears its next layer down through this (found by argument lookup); the
// client uses no blocking operation, so no blocking teardown is needed.
template <class Handler>
void async_teardown(beast::role_type role, ErasedTlsStream& stream, Handler&& handler) {
  stream.Teardown(role, TeardownHandler(std::forward<Handler>(handler)));
}
}  // namespace

void SetWebSocketCAFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_CAFileMutex);
  g_CAFile = path;
}

std::string GetWebSocketCAFile() {
  std::lock_guard<std::mutex> lock(g_CAFileMutex);
  return g_CAFile;
}

// Splits a wss URL into what the resolver, the certificate check and the handshake need. The
// outputs may already be partly written when it returns false, so they count only after true.
bool ParseWebSocketUrl(const std::string& url, std::string& host, std::string& port, std::string& target) {
  static const std::string kScheme = "wss://";
  if (url.size() <= kScheme.size()) return false;
  // The scheme matches in any letter case; the cast keeps tolower defined for bytes above 0x7F.
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  const size_t authorityStart = kScheme.size();
  size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  const std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // User information before an '@' is refused, not stripped.
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  size_t colon = std::string::npos;
  if (authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // The brackets of an IPv6 literal come off here because the resolver and the certificate check
    // take the bare address; StartHandshake puts them back for the Host header.
    host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      colon = close + 1;
    }
  } else {
    colon = authority.rfind(':');
    // Without a colon rfind gives npos, and substr then takes the whole authority as the host. An
    // authority of "h:8443" gives host "h" and port "8443".
    host = authority.substr(0, colon);
  }
  port = colon == std::string::npos ? "443" : authority.substr(colon + 1);
  // At most five characters, all digits by the next check, means std::stoi below can neither throw
  // nor overflow; "70000" gets that far and fails the range check.
  if (host.empty() || port.empty() || port.size() > 5) return false;
  for (const char c : port)
    if (c < '0' || c > '9') return false;
  if (std::stoi(port) == 0 || std::stoi(port) > 65535) return false;
  // The target starts at the path or query and defaults to "/". A rest of "?a=1#b" becomes
  // "/?a=1#b" and, once the fragment is cut, "/?a=1".
  target = authorityEnd < url.size() && url[authorityEnd] != '#' ? url.substr(authorityEnd) : "/";
  if (target[0] == '?') target = "/" + target;
  const size_t fragment = target.find('#');
  if (fragment != std::string::npos) target.resize(fragment);
  // Spaces and control characters would break up the HTTP request line that carries the target.
  for (const unsigned char c : target)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

// The connection's state, shared by the client, the I/O thread and each pending operation, whose
// handlers hold a shared pointer to it. One thread runs the I/O context, so handlers never overlap
// and the fields they use need no lock among themselves.
struct WebSocketClient::Impl : std::enable_shared_from_this<Impl> {
  enum class State { kIdle, kConnecting, kOpen, kClosing, kClosed };
  struct PendingWrite {
    std::string text;
    std::promise<std::string> done;  // empty text: written
  };

  asio::io_context ioc;
  // Keeps the I/O loop running while no operation is pending; the client's destructor resets it so
  // that the thread can end.
  asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(ioc);
  asio::ssl::context tls{asio::ssl::context::tls_client};
  // Null until StartConnect builds it, so code that may run earlier has to check it.
  std::unique_ptr<websocket::stream<ErasedTlsStream>> ws;
  tcp::resolver resolver{ioc};
  beast::flat_buffer buffer;
  std::thread thread;

  std::string url, host, port, target, cookies, subprotocols;
  bool urlValid = false;
  // 16 << 20 is 16,777,216 bytes, or 16 MiB.
  size_t maxMessageBytes = 16u << 20;
  double connectTimeout = 10.0;

  std::mutex handlerMutex;
  WebSocketHandlers handlers;
  // Stays true once set, so handlers installed later are not called either.
  bool dropped = false;

  // I/O thread only, except `state` (guarded by stateMutex for the callers' checks).
  std::mutex stateMutex;
  State state = State::kIdle;
  bool closeRequested = false;
  uint16_t closeCode = 1000;
  std::string closeReason;
  // The front entry is the frame being written and stays queued until its write completes: the
  // WebSocket stream allows only one write at a time.
  std::deque<std::shared_ptr<PendingWrite>> writes;
  // Set before onClose is called, so a handler that throws cannot cause a second close
  // notification.
  bool closeNotified = false;
  // The connect's answer, set once (I/O thread).
  std::shared_ptr<std::promise<bool>> connected;

  void SetState(State s) {
    std::lock_guard<std::mutex> lock(stateMutex);
    state = s;
  }
  State GetState() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return state;
  }

  template <class F>
  void Notify(F&& call) {
    // The handlers are copied under the lock and called outside it, so a handler may itself call
    // SetHandlers or DropHandlers without deadlock. A call that has already taken its copy can
    // still run while DropHandlers returns.
    WebSocketHandlers copy;
    {
      std::lock_guard<std::mutex> lock(handlerMutex);
      if (dropped) return;
      copy = handlers;
    }
    call(copy);
  }
  void NotifyError(const std::string& message, const std::string& exception) {
    if (closeNotified) return;  // the close notification is always the last
    Notify([&](WebSocketHandlers& h) {
      if (h.onError) h.onError(message, exception);
    });
  }
  void NotifyClose(uint16_t code, const std::string& reason, bool clean) {
    if (closeNotified) return;
    closeNotified = true;
    // The state changes before the queue is failed, so a Send posted meanwhile finds the
    // connection closed. Waiting senders are released before onClose runs.
    SetState(State::kClosed);
    FailWrites("the connection is closed");
    Notify([&](WebSocketHandlers& h) {
      if (h.onClose) h.onClose(code, reason, clean);
    });
  }
  void FailWrites(const std::string& why) {
    while (!writes.empty()) {
      // An empty text would tell the sender that its frame was written, so an empty reason is
      // replaced.
      writes.front()->done.set_value(why.empty() ? std::string("write failed") : why);
      writes.pop_front();
    }
  }

  void SettleConnect(bool open) {
    // The promise is dropped after its first answer; setting it again would throw, and Fail also
    // runs for connections that opened long ago.
    if (!connected) return;
    connected->set_value(open);
    connected.reset();
  }

  // Ends the connection from whatever step it had reached. The handlers hear the error and then
  // the close before a waiting Connect gets false. 1006 is the WebSocket code for a connection
  // that ended without a close frame.
  void Fail(const char* step, const std::string& why) {
    if (ws) beast::get_lowest_layer(*ws).close();  // and its expiry timer
    NotifyError(std::string("WebSocket ") + step + " failed", why);
    NotifyClose(1006, "", false);
    SettleConnect(false);
  }
  void Fail(const char* step, const beast::error_code& ec) { Fail(step, ec.message()); }

  // The I/O thread's loop. An exception out of a handler (a request the HTTP library cannot
  // build, a notification that throws) fails the connection like any I/O error and the loop
  // goes on, so that no exception ever leaves the thread.
  void Run() {
    for (;;) {
      try {
        // Returns normally once the guard is reset and no work is left, which ends the thread.
        // After an exception it may be called again without a restart.
        ioc.run();
        return;
      } catch (const std::exception& e) {
        Fail("I/O", e.what());
      } catch (...) {
        Fail("I/O", "an unknown exception");
      }
    }
  }

  // --- connecting (I/O thread) -------------------------------------------------------------------
  void StartConnect() {
    auto self = shared_from_this();
    // The constructor accepts a bad URL silently; it is reported here, so the caller hears of it
    // through the handlers and Connect's result like other failures.
    if (!urlValid) {
      NotifyError("WebSocket connect refused: not a wss URL", url);
      NotifyClose(1006, "", false);
      SettleConnect(false);
      return;
    }
    tls.set_verify_mode(asio::ssl::verify_peer);
    beast::error_code ec;
    tls.set_default_verify_paths(ec);
    const std::string caFile = GetWebSocketCAFile();
    if (!caFile.empty()) {
      // The file adds to the system's default trust anchors and does not replace them. One that
      // cannot be loaded fails the connect.
      tls.load_verify_file(caFile, ec);
      if (ec) return Fail("trust anchor load", ec);
    }
    ws = std::make_unique<websocket::stream<ErasedTlsStream>>(ioc, tls);
    // A larger message ends the read with message_too_big, which ReadNext reports as code 1009.
    ws->read_message_max(maxMessageBytes);
    // Sends each text as a single frame.
    ws->auto_fragment(false);
    // The connect time-out is the TCP stream's expiry, across all steps up to the opening
    // handshake; the stream arms no timers of its own, so a torn-down client has none pending.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = websocket::stream_base::none();
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws->set_option(timeouts);
    const std::string cookieHeader = cookies, protocols = subprotocols;
    // The decorator runs when the handshake request is built and works on its own copies of the
    // texts. Empty ones add no header.
    ws->set_option(websocket::stream_base::decorator([cookieHeader, protocols](websocket::request_type& request) {
      if (!cookieHeader.empty()) request.set(beast::http::field::cookie, cookieHeader);
      if (!protocols.empty()) request.set(beast::http::field::sec_websocket_protocol, protocols);
    }));
    auto& sslStream = ws->next_layer().next_layer();
    sslStream.set_verify_mode(asio::ssl::verify_peer);
    // A valid chain is not enough: the certificate must also name the host being connected to.
    sslStream.set_verify_callback(asio::ssl::host_name_verification(host));
    // Parsed only to learn whether the host is a literal address. An error means it is a name, and
    // only names are sent as the TLS server name.
    asio::ip::make_address(host, ec);
    if (ec && !SSL_set_tlsext_host_name(sslStream.native_handle(), host.c_str()))
      return Fail("server name set-up",
                  beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
    // The clock starts before the name look-up, so time spent there is taken from what the later
    // steps have. 10.0 seconds becomes 10000 milliseconds.
    beast::get_lowest_layer(*ws).expires_after(std::chrono::milliseconds(static_cast<int64_t>(connectTimeout * 1000)));
    // Each step starts in the completion of the one before: look-up, TCP, TLS, then the WebSocket
    // handshake. The captured pointer keeps the state alive across them, and the first error ends
    // the chain through Fail.
    resolver.async_resolve(host, port, [self](beast::error_code e, tcp::resolver::results_type results) {
      if (e) return self->Fail("name look-up", e);
      beast::get_lowest_layer(*self->ws).async_connect(results, [self](beast::error_code e2, const tcp::endpoint&) {
        if (e2) return self->Fail("TCP connect", e2);
        self->ws->next_layer().next_layer().async_handshake(asio::ssl::stream_base::client,
                                                            [self](beast::error_code e3) {
                                                              if (e3) return self->Fail("TLS handshake", e3);
                                                              self->StartHandshake();
                                                            });
      });
    });
  }

  void StartHandshake() {
    auto self = shared_from_this();
    // A colon in the host marks an IPv6 literal, which needs its brackets again. The port is
    // written out even when it is the default: host "h" gives "h:443".
    const std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]:" + port : host + ":" + port;
    try {
      // The request is built here, its decorator run: a header the HTTP library refuses
      // ("field value too large") fails the connect with its reason.
      ws->async_handshake(hostHeader, target, [self](beast::error_code e4) {
        if (e4) return self->Fail("opening handshake", e4);
        // Without this the connect's deadline would still be armed and would cut off the open
        // connection.
        beast::get_lowest_layer(*self->ws).expires_never();
        self->ws->text(true);
        // Set before onOpen, so the handler already sees an open connection. onOpen in turn
        // finishes before Connect returns true.
        self->SetState(State::kOpen);
        self->Notify([](WebSocketHandlers& h) {
          if (h.onOpen) h.onOpen();
        });
        self->SettleConnect(true);
        self->ReadNext();
        // Carries out a Close that was asked for while the handshake was still running.
        if (self->closeRequested) self->StartClose();
      });
    } catch (const std::exception& e) {
      Fail("opening handshake", e.what());
    }
  }

  // --- reading (I/O thread) ----------------------------------------------------------------------
  void ReadNext() {
    // Keeps one read pending at a time; each completion starts the next until the connection has
    // ended.
    auto self = shared_from_this();
    ws->async_read(buffer, [self](beast::error_code ec, size_t) {
      if (ec) {
        if (ec == websocket::error::closed) {
          const websocket::close_reason& r = self->ws->reason();
          // 1005 is the WebSocket code for a close frame that carried no code.
          self->NotifyClose(r.code == websocket::close_code::none ? 1005 : static_cast<uint16_t>(r.code),
                            std::string(r.reason.data(), r.reason.size()), true);
          return;
        }
        const websocket::close_reason& got = self->ws->reason();
        if (got.code != websocket::close_code::none && ec != websocket::error::message_too_big) {
          // The close frame came (the TLS layer's end may still report an error after it).
          self->NotifyClose(static_cast<uint16_t>(got.code), std::string(got.reason.data(), got.reason.size()), true);
          return;
        }
        self->NotifyError("WebSocket read failed", ec.message());
        const websocket::close_reason& r = self->ws->reason();
        // An oversized message reports 1009 whatever the peer sent; otherwise the peer's code is
        // used if there is one, else 1006.
        const uint16_t code = ec == websocket::error::message_too_big ? 1009
                              : r.code != websocket::close_code::none ? static_cast<uint16_t>(r.code)
                                                                      : 1006;
        self->NotifyClose(code, "", false);
        return;
      }
      if (self->ws->got_text()) {
        const std::string text = beast::buffers_to_string(self->buffer.data());
        // The buffer has to be emptied after each message, or the next one would be appended to
        // it. The text was copied out first.
        self->buffer.consume(self->buffer.size());
        self->Notify([&](WebSocketHandlers& h) {
          if (h.onMessage) h.onMessage(text);
        });
      } else {
        const size_t size = self->buffer.size();
        self->buffer.consume(size);
        // A binary message is dropped and reported as an error, but the connection stays open and
        // reading goes on.
        self->NotifyError("WebSocket binary frame ignored", std::to_string(size) + " bytes");
      }
      if (!self->closeNotified) self->ReadNext();
    });
  }

  // --- writing and closing (I/O thread) ----------------------------------------------------------
  void WriteNext() {
    if (writes.empty()) return;
    auto self = shared_from_this();
    // The write buffer points into this entry's text, so the completion handler holds the entry
    // even if the queue is emptied meanwhile.
    auto write = writes.front();
    ws->async_write(asio::buffer(write->text), [self, write](beast::error_code ec, size_t) {
      // FailWrites may have emptied the queue while the write ran, so the entry is removed only if
      // it is still the front one.
      if (!self->writes.empty() && self->writes.front() == write) self->writes.pop_front();
      write->done.set_value(ec ? ec.message() : std::string());
      if (!self->writes.empty()) {
        // A close requested while frames were queued was put off by StartClose and begins here,
        // after the last of them.
        self->WriteNext();
      } else if (self->closeRequested && self->GetState() == State::kOpen) {
        self->StartClose();
      }
    });
  }

  // May be called too early without harm: while connecting, or with frames still queued, it
  // returns, and the handshake's or the last write's completion calls it again.
  void StartClose() {
    if (GetState() != State::kOpen) return;
    if (!writes.empty()) return;  // after the queued frames
    // From here on Send is refused, so no frame can follow the close frame.
    SetState(State::kClosing);
    auto self = shared_from_this();
    // A control frame holds at most 125 bytes, two of them the close code, which leaves 123 for
    // the reason. The cut counts bytes, not characters.
    std::string reason = closeReason.substr(0, 123);
    ws->async_close(websocket::close_reason(static_cast<websocket::close_code>(closeCode), reason),
                    [self](beast::error_code ec) {
                      // error::closed is a normal end of the closing handshake. This handler never
                      // notifies the close itself; the pending read in ReadNext does so when it
                      // ends, which closing the socket brings about after a failure.
                      if (ec && ec != websocket::error::closed) {
                        self->NotifyError("WebSocket close failed", ec.message());
                        beast::get_lowest_layer(*self->ws).close();
                      }
                    });
  }
};

WebSocketClient::WebSocketClient(const std::string& url, const std::vector<std::string>& subprotocols)
    : m_Impl(std::make_shared<Impl>()) {
  m_Impl->url = url;
  m_Impl->urlValid = ParseWebSocketUrl(url, m_Impl->host, m_Impl->port, m_Impl->target);
  // Joins the names as the header expects them: "a" and "b" give "a, b".
  for (const std::string& p : subprotocols) m_Impl->subprotocols += (m_Impl->subprotocols.empty() ? "" : ", ") + p;
}

WebSocketClient::~WebSocketClient() {
  // Comes first, so that ending the connection below starts no further calls into the owner's
  // handlers.
  DropHandlers();
  std::shared_ptr<Impl> impl = m_Impl;
  if (!impl->thread.joinable()) return;  // never connected: nothing runs
  // The socket, the queue and the guard belong to the I/O thread, so the shutdown is posted to it.
  // Closing the socket ends the pending operations, failing the writes releases blocked senders,
  // and without the guard the loop returns once those operations have completed.
  asio::post(impl->ioc, [impl] {
    impl->resolver.cancel();
    if (impl->ws) beast::get_lowest_layer(*impl->ws).close();
    impl->FailWrites("the client is gone");
    impl->guard.reset();
  });
  // A handler may destroy the client on the I/O thread, which cannot join itself. Detaching is
  // possible because the thread's function holds its own pointer to the state.
  if (impl->thread.get_id() == std::this_thread::get_id())
    impl->thread.detach();
  else
    impl->thread.join();
}

void WebSocketClient::SetHandlers(WebSocketHandlers handlers) {
  std::lock_guard<std::mutex> lock(m_Impl->handlerMutex);
  m_Impl->handlers = std::move(handlers);
}

bool WebSocketClient::SetCookie(const std::string& name, const std::string& value) {
  // A '=' in the name would move the split between name and value; in the value it is allowed.
  if (name.empty() || !IsCookieText(name) || !IsCookieText(value) || name.find('=') != std::string::npos) return false;
  std::string& header = m_Impl->cookies;
  // The size is checked before anything is appended, so a refused cookie leaves the header as it
  // was. Adding b=22 to "a=1" gives 3 + 2 + 1 + 1 + 2 = 9, the length of "a=1; b=22".
  const size_t grown = header.size() + (header.empty() ? 0 : 2) + name.size() + 1 + value.size();
  if (grown > kWebSocketMaxCookieHeaderBytes) return false;
  header += (header.empty() ? "" : "; ") + name + "=" + value;
  return true;
}

// This and the time-out are plain fields that the I/O thread reads in StartConnect, so they must
// be set before Connect.
void WebSocketClient::SetMaxMessageBytes(size_t bytes) { m_Impl->maxMessageBytes = bytes; }
void WebSocketClient::SetConnectTimeoutSeconds(double seconds) { m_Impl->connectTimeout = seconds; }

// Blocks until the connection is open or has failed. A client connects once: the state never
// returns to idle, so a second call gets false.
bool WebSocketClient::Connect() {
  {
    std::lock_guard<std::mutex> lock(m_Impl->stateMutex);
    if (m_Impl->state != Impl::State::kIdle) return false;
    m_Impl->state = Impl::State::kConnecting;
  }
  m_Impl->connected = std::make_shared<std::promise<bool>>();
  std::future<bool> result = m_Impl->connected->get_future();
  std::shared_ptr<Impl> impl = m_Impl;
  // Posted before the thread exists; the work waits in the context until the loop starts.
  asio::post(impl->ioc, [impl] { impl->StartConnect(); });
  impl->thread = std::thread([impl] { impl->Run(); });
  try {
    return result.get();
  } catch (const std::future_error&) {
    return false;
  }
}

// Blocks until the I/O thread has written the frame or given it up, and throws in the second case.
// It must not be called from a handler: handlers run on the I/O thread, which would then wait for
// itself.
void WebSocketClient::Send(const std::string& text) {
  if (m_Impl->GetState() != Impl::State::kOpen) throw WebSocketSendError("the WebSocket is not open");
  auto write = std::make_shared<Impl::PendingWrite>();
  write->text = text;
  std::future<std::string> done = write->done.get_future();
  std::shared_ptr<Impl> impl = m_Impl;
  asio::post(impl->ioc, [impl, write] {
    // Checked again because the connection may have closed between the caller's check and this
    // point.
    if (impl->GetState() != Impl::State::kOpen) {
      write->done.set_value("the WebSocket is not open");
      return;
    }
    impl->writes.push_back(write);
    // A size of 1 means no write was running, so one starts; otherwise the completion of the
    // current write goes on to this entry.
    if (impl->writes.size() == 1) impl->WriteNext();
  });
  std::string error;
  try {
    error = done.get();
  } catch (const std::future_error&) {
    error = "the client is gone";
  }
  if (!error.empty()) throw WebSocketSendError(error);
}

// Returns at once and leaves the closing to the I/O thread. The first request's code and reason
// hold; later ones are ignored, as are calls on a client that is idle, closing or closed.
void WebSocketClient::Close(uint16_t code, const std::string& reason) {
  const Impl::State state = m_Impl->GetState();
  if (state != Impl::State::kConnecting && state != Impl::State::kOpen) return;
  std::shared_ptr<Impl> impl = m_Impl;
  asio::post(impl->ioc, [impl, code, reason] {
    if (impl->closeRequested) return;
    impl->closeRequested = true;
    impl->closeCode = code;
    impl->closeReason = reason;
    impl->StartClose();  // a connecting client closes once its handshake ends
  });
}

void WebSocketClient::DropHandlers() {
  std::lock_guard<std::mutex> lock(m_Impl->handlerMutex);
  // Replacing the handlers as well frees whatever they had captured, except in copies that a
  // running notification still holds.
  m_Impl->dropped = true;
  m_Impl->handlers = WebSocketHandlers();
}

const std::string& WebSocketClient::Url() const { return m_Impl->url; }
std::string WebSocketClient::CookieHeader() const { return m_Impl->cookies; }
