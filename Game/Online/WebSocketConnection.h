#pragma once
// The connection behaviour both server clients derive from: one WebSocket carrying JSON text
// messages, numbered requests completed by their answers or after a 10-second time-out, every
// socket notification moved onto the main thread through a queue drained once a frame, the idle
// close after 120 s, reconnects after an abnormal close, and the close codes turned into texts
// for the player. It owns the outgoing envelope and the incoming `ServerMessage` with the order
// in which an incoming message's records reach their owners.
//
// Threads: the socket's I/O thread only appends to the action queue (under the re-entrant queue
// lock); each connect attempt blocks on a worker thread of its own; everything else runs on the
// main thread (Update, Send, callbacks). Each socket carries a generation number: notifications
// of a replaced socket are dropped and that socket is closed. Time-outs, the idle close and the
// reconnect delay count ticks (100 ns) of an injectable clock, not game time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Game/Online/OnlineJson.h"

class WebSocketClient;

namespace Game {

/// A list of callbacks raised in registration order; Add answers a token for Remove.
template <class... Args>
class Event {
 public:
  int Add(std::function<void(Args...)> callback) {
    m_Entries.push_back({m_Next, std::move(callback)});
    return m_Next++;
  }
  void Remove(int token) {
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
      if (it->first == token) {
        m_Entries.erase(it);
        return;
      }
  }
  bool HasSubscribers() const { return !m_Entries.empty(); }
  void Raise(const Args&... args) const {
    const auto copy = m_Entries;  // callbacks may add or remove callbacks
    for (const auto& entry : copy)
      if (entry.second) entry.second(args...);
  }

 private:
  std::vector<std::pair<int, std::function<void(Args...)>>> m_Entries;
  int m_Next = 1;
};

/// 100-ns ticks of the local clock.
using TickClock = std::function<int64_t()>;
int64_t SteadyTicks();

/// What the connection asks of the game around it (the game root, localisation, the waiting
/// indicator, the event bus and the records' owners). Unset hooks do nothing; the record hooks
/// default to the game's state holders (see OnlineRecords.h).
struct OnlineServices {
  /// A message box with a localised text.
  std::function<void(const std::string& text)> showMessageBox;
  /// The localised text of a key (the key itself when unset).
  std::function<std::string(const std::string& key)> localize;
  std::function<void(int64_t requestId)> showWaiting;
  std::function<void(int64_t requestId)> hideWaiting;
  /// Game event 101 (the server is ready).
  std::function<void()> dispatchReady;
  std::function<void(const Json&)> applyPlayerRecord, applyClockRecord, applyRoomRecord, applyMatchRecord,
      applyTableRecord;
};

/// The services of a real run: the waiting indicator, the state holders and the log.
OnlineServices DefaultOnlineServices();

/// A pooled pending request: when it was sent and whom to tell.
struct PendingRequest {
  int64_t startTicks = 0;
  std::function<void(bool)> callback;
};

class WebSocketConnection {
 public:
  using Callback = std::function<void(bool)>;
  using Handler = std::function<void()>;

  static constexpr int64_t kRequestTimeoutTicks = 100000000;  // 10 s
  static constexpr int64_t kIdleTicks = 1200000000;           // 120 s
  static constexpr int64_t kReconnectDelayTicks = 1000000;    // 0.1 s
  static constexpr int32_t kRetries = 3;

  explicit WebSocketConnection(std::string logPrefix);
  virtual ~WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  void SetServices(OnlineServices services) { m_Services = std::move(services); }
  void SetClock(TickClock clock) { m_Clock = std::move(clock); }
  bool logSends = false;
  bool verbose = false;

  void Connect(const std::string& url);
  /// Nothing while connected; otherwise makes a new socket (replacing the stored one) and runs
  /// its blocking connect on a worker.
  void OpenSocket();
  /// While connected (or connecting), closes with 1000 and the reason.
  void Close(const std::string& reason);
  /// The teardown form, with the default reason.
  void Close();
  bool IsConnected() const { return m_Connected; }

  /// type, data (none when null is not wanted: pass nullptr), callback (may be empty), waiting.
  void Send(int32_t type, const Json* data, Callback callback, bool showWaiting);
  void MarkReady();

  int AddReadyHandler(Handler h) { return Add(m_Ready, std::move(h)); }
  void RemoveReadyHandler(int token) { Remove(m_Ready, token); }
  int AddDisconnectedHandler(Handler h) { return Add(m_Disconnected, std::move(h)); }
  void RemoveDisconnectedHandler(int token) { Remove(m_Disconnected, token); }
  int AddClosedHandler(Handler h) { return Add(m_Closed, std::move(h)); }
  void RemoveClosedHandler(int token) { Remove(m_Closed, token); }

  /// Per frame, main thread: idle close, drain, time-out sweep, reconnect step.
  void Update();

  // --- read by tests and tools ---
  size_t PendingCount() const { return m_Pending.size(); }
  int64_t RequestCounter() const { return m_RequestCounter; }
  int32_t RetriesLeft() const { return m_RetriesLeft; }
  int32_t StatusNumber() const { return m_StatusNumber; }
  const std::string& Url() const { return m_Url; }
  /// Sockets made so far (connect attempts).
  int64_t SocketsMade() const { return m_Generation; }
  bool ReconnectPending() const { return m_ReconnectAt >= 0; }
  /// Main-thread work queued and not yet drained.
  size_t QueuedActions();

 protected:
  /// The subclass' dispatch; false when the message is malformed for its type (it is then
  /// logged, and its request completes with false).
  virtual bool HandleMessage(const ServerMessage& message);
  void Receive(const std::string& text);
  void HandleClose(int32_t code, const std::string& reason);
  void EnqueueMainThread(std::function<void()> action);
  void Log(const std::string& line) const;
  void Warn(const std::string& line) const;
  void Error(const std::string& line) const;
  int64_t Now() const { return m_Clock ? m_Clock() : SteadyTicks(); }

  std::map<std::string, std::string> headerValues;
  OnlineServices m_Services;

 private:
  struct HandlerEntry {
    int token;
    Handler handler;
  };
  int Add(std::vector<HandlerEntry>& list, Handler h);
  void Remove(std::vector<HandlerEntry>& list, int token);
  void Raise(const std::vector<HandlerEntry>& list);
  void Sweep();
  void Complete(int32_t requestId, bool result);
  void RetireSocket();
  void ShowCloseText(int32_t code);

  std::shared_ptr<WebSocketClient> m_Socket;
  std::vector<std::shared_ptr<WebSocketClient>> m_Retired;  // released outside the queue lock
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> m_Workers;
  // Work for the next frame (a send's failure callback), moved into the queue by Update.
  std::vector<std::function<void()>> m_NextFrame;
  int32_t m_RetriesLeft = kRetries;
  std::recursive_mutex m_QueueLock;
  std::deque<std::function<void()>> m_Actions;
  int32_t m_StatusNumber = 0;
  int64_t m_LastMessageTicks = 0;
  std::vector<int64_t> m_ExpiredIds;
  int64_t m_RequestCounter = 0;
  std::map<int64_t, PendingRequest> m_Pending;
  std::string m_LogPrefix;
  std::string m_Url;
  Json m_Envelope = Json::object();
  std::vector<HandlerEntry> m_Ready, m_Disconnected, m_Closed;
  int m_NextToken = 1;
  bool m_Connected = false;
  int64_t m_Generation = 0;  // of the stored socket
  int64_t m_ReconnectAt = -1;
  TickClock m_Clock;
};

/// Percent-encoding of a cookie value: letters, digits and - _ . ! ~ * ' ( ) stay, every other
/// UTF-8 byte becomes %XX (upper-case hex).
std::string EscapeDataString(const std::string& text);

}  // namespace Game
