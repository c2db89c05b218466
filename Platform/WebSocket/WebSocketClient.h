#pragma once
// A WebSocket client (RFC 6455) for text messages over TLS. Only wss URLs are taken; the peer's
// certificate chain and host name are always checked, against the system's trust anchors and
// the CA file set with SetWebSocketCAFile. The four notifications (open, message, error,
// close) arrive on the client's own I/O thread, never on the caller's. Connect blocks until
// the opening handshake ends (run it on a worker); Send blocks until the frame is written;
// Close only starts the closing handshake, whose end is the close notification. No exception
// leaves the I/O thread: one raised there (a handshake request that cannot be built, a
// notification that throws) fails the connection with the error and close notifications.
//
// A client is used once: made, given its handlers and cookies, connected, closed. After
// DropHandlers returns no notification starts any more; the destructor drops them too and
// ends the I/O thread (so never destroy a client inside one of its own notifications).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

/// The longest cookie header a handshake sends ("a=1; b=2"): the header line that servers
/// commonly accept, far inside what the HTTP library can build (a field of 64 KiB).
constexpr size_t kWebSocketMaxCookieHeaderBytes = 8192;

struct WebSocketHandlers {
  std::function<void()> onOpen;
  std::function<void(const std::string& text)> onMessage;
  /// A failure the client met (handshake refused, read or write error, binary frame ignored).
  std::function<void(const std::string& message, const std::string& exception)> onError;
  /// Always the last notification: the close code (1006 when no close frame came), the reason
  /// and whether the closing handshake completed.
  std::function<void(uint16_t code, const std::string& reason, bool clean)> onClose;
};

/// What Send raises when the frame could not be written.
class WebSocketSendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WebSocketClient {
 public:
  /// `url` is wss://host[:port][/path]; subprotocols are offered in the handshake.
  WebSocketClient(const std::string& url, const std::vector<std::string>& subprotocols);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  /// Before Connect.
  void SetHandlers(WebSocketHandlers handlers);
  /// A cookie of the opening handshake (before Connect). The value is sent as given, so it
  /// must already be encoded: a name or value holding a control character, a space, '"', ',',
  /// ';' or '\' (or an empty name) is refused with false, and so is one that would take the
  /// cookie header past kWebSocketMaxCookieHeaderBytes.
  bool SetCookie(const std::string& name, const std::string& value);
  /// Messages longer than this fail the connection (a 1009 close towards the server; 16 MiB
  /// unless set; before Connect).
  void SetMaxMessageBytes(size_t bytes);
  /// Time allowed for name look-up, TCP connect and both handshakes together (10 s unless set).
  void SetConnectTimeoutSeconds(double seconds);

  /// Blocking: opens the connection; true once open (after the open notification ran). On
  /// failure the error and close (1006) notifications run and the answer is false. Once only.
  bool Connect();
  /// Blocking: writes one text frame; raises WebSocketSendError when the client is not open or
  /// the write failed.
  void Send(const std::string& text);
  /// Starts the closing handshake with the code and reason (reason cut to 123 bytes); does
  /// nothing when the client is not connecting or open. Connecting clients close once open.
  void Close(uint16_t code, const std::string& reason);
  /// No notification starts after this returns (one already running may still finish).
  void DropHandlers();

  const std::string& Url() const;
  /// The cookie header the handshake sends ("a=1; b=2"), for logs that redact it.
  std::string CookieHeader() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> m_Impl;
};

/// A PEM file of further trust anchors for every later connection; empty for none.
void SetWebSocketCAFile(const std::string& path);
std::string GetWebSocketCAFile();

/// Splits a wss URL; false for any other scheme or a malformed one.
bool ParseWebSocketUrl(const std::string& url, std::string& host, std::string& port, std::string& target);
